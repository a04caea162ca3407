// The words of the margin statuses, one copy for every place that shows a status: the margin-call
// notices, the settings pages and the status-changes window, so that all of them word a status alike.
#pragma once

#include <string>

// Statuses 0 to 3: restriction, demand, closing, normal; empty for any other.
std::string MarginStatusText(int status);
// The margin a status of 0 to 2 fell under; empty for any other (normal included). A status with its
// condition is written "%s (%s)", the status first.
std::string StatusConditionText(int status);
std::string ShortPositionText();
// The derivatives funds levels 0 to 2: dangerous, critical, normal; empty for any other.
std::string FundsStatusText(int level);
