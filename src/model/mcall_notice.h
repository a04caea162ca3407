// The line a margin-call notice leaves in the host's message window: the row, the status the notice
// is about and why it went out. The senders compose and deliver the notice itself.
#pragma once

#include <string>

class CVantrel_MarginRow;

// "Automatically", "Schedule", "Manually"; empty for another send type.
std::string MCallReasonText(int sendType);

// The status text of a notice's message-window line.
std::string MCallStatusText(CVantrel_MarginRow& row, int kind, const std::string& extra);
