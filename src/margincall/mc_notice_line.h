// The line a margin-call notice leaves in the host's message window: the row, the status the notice
// is about and why it went out; and the margin-call sound. The senders compose and deliver the notice
// itself.
#pragma once

#include <string>

class CVantrel_MarginRow;

// The label of the margin calls' lines in the host's message window.
extern const char kMarginCallNoticeLabel[];

// "Automatically", "Schedule", "Manually"; empty for another send type.
std::string MCallReasonText(int sendType);

// The status text of a notice's message-window line.
std::string MCallStatusText(CVantrel_MarginRow& row, int kind, const std::string& extra);

// The notice's line in the host's message window and the margin-call sound, as the settings ask for
// them; `extra` names the position of kinds 1 and 3.
void ShowMCallNotice(CVantrel_MarginRow& row, int kind, const char* extra, int sendType);
