// The senders of the twelve margin-call kinds: each composes its kind's notice for one margin row,
// shows it, hands it to the channels and, unless the send is scheduled, writes the row's notice memory.
// The send type is that of the check that found the notice due; the text is the common text of send
// type 3, or null.
#pragma once

#include <windows.h>

#include <string>

class CVantrel_MarginRow;

void SendPortfolioValuationMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendShortPositionMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendMarginLevelMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendUnusedQuotaMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendNegativeFundsMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
// Level set 0 (kind 5) or 1 (kind 6).
void SendFundsAdequacyMCall(int levelSet, CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendCollateralRatioMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendPlannedCollateralRatioMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendCompositeCriterionMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendRiskParamMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendGrossLimitMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);

// The template of a kind for the firm (null: the default parameter set), e-mail or SMS, and the
// status or level where the kind has one; an empty text when none.
const std::string& GetMarginCallTemplate(const char* firmCode, int kind, bool forSms, const int* status);
// The kind's template holds none of the placeholders its composer knows: one text serves every client.
bool IsMarginCallTemplatePlain(const char* firmCode, int kind, bool forSms, const int* status);
// The subject template (not composed); the general "EmailSubject" when the kind has none.
std::string BuildMarginCallSubject(const char* firmCode, int kind, const int* status);
// Composes a template for the kind (5 and 6 pick the funds-adequacy variant); true when some
// placeholder was found.
bool ComposeMarginCallText(int kind, const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out);

// The manual text dialog: true when the user pressed Send; the text is edited in place. The module
// installs it (the dialog is a window of the layer above); without one no text goes out by hand.
using MarginCallTextDialog = bool (*)(HWND owner, int kind, bool forSms, const char* clientCode, std::string& text);
void SetMarginCallTextDialog(MarginCallTextDialog dialog);

// A notice that no enabled channel took is tried again no sooner than this many seconds, or
// "MinSendingTimeDelta" when that is longer.
constexpr int kUndeliveredRetrySeconds = 60;

namespace margincall_testing {
// Stands in for the manual text dialog while set (null: the installed dialog).
void SetTextDialog(MarginCallTextDialog dialog);
// Forgets the undelivered notices.
void ResetUndelivered();
}  // namespace margincall_testing
