// What the sender of the margin-call kinds (SendMarginCall, mc_dispatch.h) asks of a kind's texts: its
// templates, whether one text serves every client, its subject and its composer; and the retry of a
// notice that no channel took.
#pragma once

#include <string>

#include "margincall/mc_dispatch.h"

class CVantrel_MarginRow;
class CVantrel_StoredRows;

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
