// Entries of the skip lists of a closing run.
#pragma once

#include <map>
#include <string>

#include "closing/orders/position_record.h"

struct SEC_INFO;

// A code entered twice keeps one entry with the latest text.
void AddSkipEntry(std::map<std::string, std::string>& list, const SEC_INFO& security);
