// The sender of every kind: the status, the templates and subject, the manual dialogs, the message-window
// line, the channels and the notice memory, each as the kind's row of the table says. A notice that no
// channel took (the database log is one) leaves the memory as it was, so that the repeat rules do not keep
// the client silent about a notice it never got; the attempt is remembered instead, and the automatic
// check of the first pass after the retry delay that still finds it due sends it again. A more severe
// status than the attempt's is a notice of its own and does not wait.
#include "margincall/mc_senders.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "framework/host/module_identity.h"
#include "margincall/mc_kind_names.h"
#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "framework/support/notices.h"
#include "margincall/mc_channels.h"
#include "margincall/mc_dispatch.h"
#include "margincall/mc_notice_line.h"
#include "margincall/mc_rules.h"
#include "model/margin_row.h"
#include "resources/resource.h"
#include "settings/settings_decisions.h"
#include "settings/vantrel_settings.h"

namespace {

const std::string kEmptyText;

// Undelivered notices by firm, client, tag, limit kind and margin-call kind: the time of the attempt
// and its status (kinds without one keep -1).
using UndeliveredKey = std::tuple<std::string, std::string, std::string, int, int>;
constexpr int kNoAttemptStatus = -1;
struct UndeliveredAttempt {
    int64_t time = 0;
    int status = kNoAttemptStatus;
};
std::map<UndeliveredKey, UndeliveredAttempt> g_undelivered;

UndeliveredKey KeyOf(const CVantrel_MarginRow& row, int kind) {
    return UndeliveredKey(row.GetFirmCode(), row.GetClientCode(), row.GetTag(), row.GetKind(), kind);
}

int64_t RetryDelay() {
    return std::max<int64_t>(CVantrel_MainMarginCalls::GetMinSendingTimeDelta(), kUndeliveredRetrySeconds);
}

// Statuses 0 to 2 of kinds 0 and 2 (3 none), levels 0 and 1 of kinds 5 and 6 (2 none).
bool IsMoreSevere(int kind, int status, int than) {
    if (status == kNoAttemptStatus || than == kNoAttemptStatus) return false;
    return IsFundsAdequacyKind(kind) ? IsLevelStatusAbove(status, than) : IsStatusAbove(status, than);
}

// An automatic notice that no channel took a moment ago waits for the retry delay, unless its status
// has become more severe since.
bool IsRetryHeldBack(const CVantrel_MarginRow& row, int kind, int sendType, int64_t now,
                     int status = kNoAttemptStatus) {
    if (sendType != MCALL_AUTO) return false;
    auto it = g_undelivered.find(KeyOf(row, kind));
    if (it == g_undelivered.end() || now - it->second.time >= RetryDelay()) return false;
    return !IsMoreSevere(kind, status, it->second.status);
}

// The message-window line names the client and kind once, until a notice of the kind gets through, and
// says when it is tried again: no pass before the retry delay sends it, and none after it unless it is
// still due then.
void NoteDelivery(const CVantrel_MarginRow& row, int kind, bool taken, int64_t now, int status = kNoAttemptStatus) {
    const UndeliveredKey key = KeyOf(row, kind);
    if (taken) {
        g_undelivered.erase(key);
        return;
    }
    const bool known = g_undelivered.count(key) != 0;
    g_undelivered[key] = UndeliveredAttempt{now, status};
    if (known) return;
    char text[kChannelErrorSize + 1];
    snprintf(text, sizeof text, LoadResString(IDS_MC_NOT_DELIVERED).c_str(),
             LoadResString(MarginCallKindNameId(kind)).c_str(),
             row.ToString(CVantrel_FileOnlyValues::GetOfflineMode()).c_str(), static_cast<int>(RetryDelay()));
    PostNotice(text, kNoticeWarning, kNoticeFlagClear, GetModuleCaption(), "Margin Call", false);
}

const char* FirmOrDefault(const char* firmCode) { return firmCode ? firmCode : ""; }

// The kind's use-SMS-template flag for the firm, status or level.
bool UsesSmsTemplate(const char* firmCode, int kind, const int* status) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    return entry && entry->usesSmsTemplate(FirmOrDefault(firmCode), status);
}

bool EditText(const MCALL_SEND_PORTS& ports, int kind, bool forSms, const CVantrel_MarginRow& row,
              std::string& text) {
    return ports.dialog && ports.dialog(CFrontClient::GetParentWindow(), kind, forSms, row.GetClientCode(), text);
}

std::string ComposeSubject(int kind, const CVantrel_MarginRow& row, const int* status,
                           const CVantrel_StoredRows* stored) {
    std::string subject;
    if (CVantrel_NoticeChannels::GetSendMCByEMail()) {
        ComposeMarginCallText(kind, BuildMarginCallSubject(row.GetFirmCode(), kind, status), &row, stored, subject);
    }
    return subject;
}

// The row's notified flag is set for the kinds that have one.
void SaveNoticeMemory(CVantrel_MarginRow& row, const MCALL_KIND_ENTRY& entry, int kind, int64_t now) {
    entry.saveMemory(row, now);
    row.SetNotified(kind, true);
}

// Kinds 0, 2 and 4 to 11.
void SendOneNotice(CVantrel_MarginRow& row, int kind, int sendType, const std::string* common,
                   const MCALL_SEND_PORTS& ports) {
    const MCALL_KIND_ENTRY& entry = *MarginCallKindEntry(kind);
    const int64_t now = MarginCallNow();
    const int status = entry.status ? entry.status(row) : 0;
    const int* statusPtr = entry.status ? &status : nullptr;
    const int attemptStatus = statusPtr ? status : kNoAttemptStatus;
    if (IsRetryHeldBack(row, kind, sendType, now, attemptStatus)) return;
    const char* firm = row.GetFirmCode();
    std::string subject = ComposeSubject(kind, row, statusPtr, ports.stored);
    std::string body;
    std::string sms;
    if (sendType == MCALL_MANUAL_ALL && common) {
        body = sms = *common;
    } else {
        ComposeMarginCallText(kind, GetMarginCallTemplate(firm, kind, false, statusPtr), &row, ports.stored, body);
        ComposeMarginCallText(kind, GetMarginCallTemplate(firm, kind, true, statusPtr), &row, ports.stored, sms);
    }
    if (sendType == MCALL_MANUAL) {
        if (SmsOnlyChannel(kind)) {
            if (!EditText(ports, kind, true, row, sms)) return;
        } else {
            if (!EditText(ports, kind, false, row, body)) return;
            const bool smsEdited = !MarginCallSmsOn(kind) || !UsesSmsTemplate(firm, kind, statusPtr) ||
                                   EditText(ports, kind, true, row, sms);
            if (!smsEdited) return;
        }
    }
    // A notice without a text is not said to be sent: it tells no one anything, and is tried again.
    if (HasNoticeText(kind, body, sms)) ShowMCallNotice(row, kind, "", sendType);
    const bool taken = SendMCallNotice(ports.delivery, row, kind, status, &subject, &body, &sms);
    if (sendType == MCALL_SCHEDULED) return;
    NoteDelivery(row, kind, taken, now, attemptStatus);
    if (taken) SaveNoticeMemory(row, entry, kind, MarginCallNow());
}

// The texts that a manual send of kinds 1 and 3 offers once for all positions: only plain templates.
struct PositionTexts {
    bool hasBody = false;
    bool hasSms = false;
    std::string body;
    std::string sms;
};

bool OfferPlainTexts(CVantrel_MarginRow& row, int kind, const MCALL_SEND_PORTS& ports, PositionTexts& texts) {
    const char* firm = row.GetFirmCode();
    if (SmsOnlyChannel(kind)) {
        if (IsMarginCallTemplatePlain(firm, kind, true, nullptr)) {
            texts.sms = GetMarginCallTemplate(firm, kind, true, nullptr);
            if (!EditText(ports, kind, true, row, texts.sms)) return false;
            texts.hasSms = true;
        }
        return true;
    }
    if (IsMarginCallTemplatePlain(firm, kind, false, nullptr)) {
        texts.body = GetMarginCallTemplate(firm, kind, false, nullptr);
        if (!EditText(ports, kind, false, row, texts.body)) return false;
        texts.hasBody = true;
        if (MarginCallSmsOn(kind) && UsesSmsTemplate(firm, kind, nullptr) &&
            IsMarginCallTemplatePlain(firm, kind, true, nullptr)) {
            texts.sms = GetMarginCallTemplate(firm, kind, true, nullptr);
            if (!EditText(ports, kind, true, row, texts.sms)) return false;
            texts.hasSms = true;
        }
    }
    return true;
}

// One position's notice of kind 1 or 3; the composer fills a template for the position.
bool SendPositionNotice(CVantrel_MarginRow& row, int kind, int sendType, const std::string* common,
                        const PositionTexts& texts, const std::string& extra, const DELIVERY_PORT& delivery,
                        const MarginCallPositionCompose& compose) {
    const char* firm = row.GetFirmCode();
    std::string subject;
    if (CVantrel_NoticeChannels::GetSendMCByEMail()) compose(BuildMarginCallSubject(firm, kind, nullptr), subject);
    std::string body;
    std::string sms;
    if (sendType == MCALL_MANUAL_ALL && common) {
        body = sms = *common;
    } else {
        if (texts.hasBody) body = texts.body;
        else compose(GetMarginCallTemplate(firm, kind, false, nullptr), body);
        if (texts.hasSms) sms = texts.sms;
        else compose(GetMarginCallTemplate(firm, kind, true, nullptr), sms);
    }
    if (HasNoticeText(kind, body, sms)) ShowMCallNotice(row, kind, extra.c_str(), sendType);
    return SendMCallNotice(delivery, row, kind, 0, &subject, &body, &sms);
}

// The kinds that notify a row's positions one by one (1 and 3): the kind's walk hands each due position
// to the send below, whose notice is named in the message-window line and composed for the position.
void SendPositionNotices(CVantrel_MarginRow& row, int kind, int sendType, const std::string* common,
                         const MCALL_SEND_PORTS& ports, MarginCallPositionWalk eachDue) {
    const int64_t now = MarginCallNow();
    if (IsRetryHeldBack(row, kind, sendType, now)) return;
    PositionTexts texts;
    if (sendType == MCALL_MANUAL && !OfferPlainTexts(row, kind, ports, texts)) return;
    bool any = false;
    bool all = true;
    eachDue(row, sendType, now, ports.stored, [&](const std::string& name, const MarginCallPositionCompose& compose) {
        const bool taken = SendPositionNotice(row, kind, sendType, common, texts, name, ports.delivery, compose);
        any = true;
        all = all && taken;
        return taken && sendType != MCALL_SCHEDULED;
    });
    if (any && sendType != MCALL_SCHEDULED) NoteDelivery(row, kind, all, now);
}

}  // namespace

const std::string& GetMarginCallTemplate(const char* firmCode, int kind, bool forSms, const int* status) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    if (!entry) return kEmptyText;
    return entry->templateOf(FirmOrDefault(firmCode), forSms && UsesSmsTemplate(firmCode, kind, status), status);
}

bool ComposeMarginCallText(int kind, const std::string& tmpl, const CVantrel_MarginRow* row,
                           const CVantrel_StoredRows* stored, std::string& out) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    if (entry) return entry->compose(tmpl, row, stored, out);
    out = tmpl;
    return false;
}

bool IsMarginCallTemplatePlain(const char* firmCode, int kind, bool forSms, const int* status) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    if (!entry) return false;
    if (entry->templateOfParamSet && CVantrel_MainMarginCalls::GetParamSets().size() > 1) return false;
    if (entry->templateByStatus && !status) return false;
    const std::string& tmpl = GetMarginCallTemplate(firmCode, kind, forSms, status);
    std::string out;
    return !ComposeMarginCallText(kind, tmpl, nullptr, nullptr, out);
}

std::string BuildMarginCallSubject(const char* firmCode, int kind, const int* status) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    if (!entry) return std::string();
    std::string subject = entry->subject(FirmOrDefault(firmCode), status);
    if (subject.empty()) subject = CVantrel_NoticeChannels::GetEmailSubject();
    return subject;
}

void SendMarginCall(int kind, int sendType, CVantrel_MarginRow& row, const std::string* text,
                    const MCALL_SEND_PORTS& ports) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    if (!entry) return;
    if (entry->eachDuePosition) {
        SendPositionNotices(row, kind, sendType, text, ports, entry->eachDuePosition);
    } else {
        SendOneNotice(row, kind, sendType, text, ports);
    }
}

namespace margincall_testing {
void ResetUndelivered() { g_undelivered.clear(); }
}  // namespace margincall_testing
