// The senders of the twelve margin-call kinds: each composes its kind's notice for one margin row,
// shows it, hands it to the channels and, unless the send is scheduled, writes the row's notice memory.
// The send type is that of the check that found the notice due; the text is the common text of send
// type 3, or null; the ports' dialog shows the user each text of a send by hand to one client (type 2)
// before it goes, and without one no text goes out by hand.
#pragma once

#include <string>

#include "margincall/mc_dispatch.h"

class CVantrel_MarginRow;
class CVantrel_StoredRows;

void SendPortfolioValuationMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                                 const MCALL_SEND_PORTS& ports);
void SendShortPositionMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                            const MCALL_SEND_PORTS& ports);
void SendMarginLevelMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                          const MCALL_SEND_PORTS& ports);
void SendUnusedQuotaMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                          const MCALL_SEND_PORTS& ports);
void SendNegativeFundsMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                            const MCALL_SEND_PORTS& ports);
// Level set 0 (kind 5) or 1 (kind 6).
void SendFundsAdequacyMCall(int levelSet, CVantrel_MarginRow& row, int sendType, const std::string* text,
                            const MCALL_SEND_PORTS& ports);
void SendCollateralRatioMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                              const MCALL_SEND_PORTS& ports);
void SendPlannedCollateralRatioMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                                     const MCALL_SEND_PORTS& ports);
void SendCompositeCriterionMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                                 const MCALL_SEND_PORTS& ports);
void SendRiskParamMCall(CVantrel_MarginRow& row, int sendType, const std::string* text, const MCALL_SEND_PORTS& ports);
void SendGrossLimitMCall(CVantrel_MarginRow& row, int sendType, const std::string* text, const MCALL_SEND_PORTS& ports);

// The template of a kind for the firm (null: the default parameter set), e-mail or SMS, and the
// status or level where the kind has one; an empty text when none.
const std::string& GetMarginCallTemplate(const char* firmCode, int kind, bool forSms, const int* status);
// The kind's template holds none of the placeholders its composer knows: one text serves every client.
bool IsMarginCallTemplatePlain(const char* firmCode, int kind, bool forSms, const int* status);
// The subject template (not composed); the general "EmailSubject" when the kind has none.
std::string BuildMarginCallSubject(const char* firmCode, int kind, const int* status);
// Composes a template for the kind (5 and 6 pick the funds-adequacy variant), with the firms' currencies
// of `stored`; true when some placeholder was found.
bool ComposeMarginCallText(int kind, const std::string& tmpl, const CVantrel_MarginRow* row,
                           const CVantrel_StoredRows* stored, std::string& out);

// A notice that no enabled channel took is tried again by the first automatic check, no sooner than
// this many seconds or "MinSendingTimeDelta" when that is longer, that still finds it due.
constexpr int kUndeliveredRetrySeconds = 60;

namespace margincall_testing {
// Forgets the undelivered notices.
void ResetUndelivered();
}  // namespace margincall_testing
