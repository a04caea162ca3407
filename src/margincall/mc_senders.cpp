// The senders: per kind the status, the templates and subject, the manual dialogs, the message-window
// line, the channels and the notice memory. A notice that no channel took (the database log is one)
// leaves the memory as it was, so that the repeat rules do not keep the client silent about a notice
// it never got; the attempt is remembered instead, and the automatic check of the first pass after
// the retry delay that still finds it due sends it again. A more severe status than the attempt's is
// a notice of its own and does not wait.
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
#include "margincall/mc_criteria.h"
#include "margincall/mc_dispatch.h"
#include "margincall/mc_notice_line.h"
#include "margincall/mc_rules.h"
#include "margincall/mc_texts.h"
#include "model/margin_row.h"
#include "model/positions.h"
#include "resources/resource.h"
#include "settings/settings_decisions.h"
#include "settings/vantrel_settings.h"

namespace {

const std::string kEmptyText;
constexpr size_t kPositionNameLength = 32;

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
    return kind == 5 || kind == 6 ? IsLevelStatusAbove(status, than) : IsStatusAbove(status, than);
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

bool SmsOn(int kind) {
    return CVantrel_NoticeChannels::GetSendMCBySMS() &&
           (kind != kGrossLimitKind || CVantrel_MarginCallKinds::GetGrossLimitSendBySMS());
}

bool SmsOnlyChannel(int kind) {
    return SmsOn(kind) && !CVantrel_NoticeChannels::GetSendMCByEMail() &&
           !CVantrel_NoticeChannels::GetSendMCByTraderMsg() && !CVantrel_NoticeChannels::GetSendMCByMC2Y() &&
           !CVantrel_NoticeChannels::GetSaveToDB(0);
}

const char* FirmOrDefault(const char* firmCode) { return firmCode ? firmCode : ""; }

// The kind's use-SMS-template flag for the firm, status or level.
bool UsesSmsTemplate(const char* firmCode, int kind, const int* status) {
    const char* firm = FirmOrDefault(firmCode);
    switch (kind) {
        case 0: return status && CVantrel_Settings::GetMDStatusUseSmsTemplate(firm, 1, *status);
        case 1: return CVantrel_MainMarginCalls::GetShortMCallUseSmsTemplate(firm, 1);
        case 2: return status && CVantrel_Settings::GetMLStatusUseSmsTemplate(*status);
        case 5: return status && CVantrel_MarginCallKinds::GetUseSmsSFRFile(*status);
        case 6: return status && CVantrel_MarginCallKinds::GetUseSmsSFRFileFp(*status);
        default: return CVantrel_Settings::GetUseSmsTemplate(kind);
    }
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

// The status or level of the kinds that have one.
bool NoticeStatus(CVantrel_MarginRow& row, int kind, int& status) {
    const char* firm = row.GetFirmCode();
    switch (kind) {
        case 0:
            status = row.GetSpotLevel(CVantrel_Settings::IsSendEnabled(firm, 0, MCALL_AUTO, nullptr));
            return true;
        case 2:
            status = row.GetSpotMarginLevel(CVantrel_MainMarginCalls::GetSendMLStatus(0) ||
                                            CVantrel_MainMarginCalls::GetSendMLStatus(1) ||
                                            CVantrel_MainMarginCalls::GetSendMLStatus(2));
            return true;
        case 5:
        case 6:
            status = row.GetDerivativesLevel(kind - 5, CVantrel_Settings::IsSendEnabled(firm, kind, MCALL_AUTO, nullptr));
            return true;
        default:
            return false;
    }
}

void SaveNoticeMemory(CVantrel_MarginRow& row, int kind, int64_t now) {
    switch (kind) {
        case 0: row.SaveSpotLevelSnapshot(now, false); return;
        case 2: row.SaveSpotMarginLevelSnapshot(now, false); return;
        case 5:
        case 6: row.SaveDerivLevelSnapshot(kind - 5, now, false); break;
        case 7: row.SaveType7Snapshot(now); break;
        case 9: row.SaveType9Snapshot(now); break;
        default: row.SaveTypeSnapshot(kind, now); break;
    }
    if (kind >= 4 && kind <= 10) row.SetNotified(kind, true);
}

// Kinds 0, 2 and 4 to 11.
void SendOneNotice(CVantrel_MarginRow& row, int kind, int sendType, const std::string* common,
                   const MCALL_SEND_PORTS& ports) {
    const int64_t now = MarginCallNow();
    int status = 0;
    const int* statusPtr = NoticeStatus(row, kind, status) ? &status : nullptr;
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
            if (SmsOn(kind) && UsesSmsTemplate(firm, kind, statusPtr) && !EditText(ports, kind, true, row, sms)) {
                return;
            }
        }
    }
    ShowMCallNotice(row, kind, "", sendType);
    const bool taken = SendMCallNotice(row, kind, status, &subject, &body, &sms);
    if (sendType == MCALL_SCHEDULED) return;
    NoteDelivery(row, kind, taken, now, attemptStatus);
    if (taken) SaveNoticeMemory(row, kind, MarginCallNow());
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
        if (SmsOn(kind) && UsesSmsTemplate(firm, kind, nullptr) && IsMarginCallTemplatePlain(firm, kind, true, nullptr)) {
            texts.sms = GetMarginCallTemplate(firm, kind, true, nullptr);
            if (!EditText(ports, kind, true, row, texts.sms)) return false;
            texts.hasSms = true;
        }
    }
    return true;
}

// One position's notice of kind 1 or 3; the composer fills a template for the position.
template <typename Compose>
bool SendPositionNotice(CVantrel_MarginRow& row, int kind, int sendType, const std::string* common,
                        const PositionTexts& texts, const std::string& extra, Compose compose) {
    const char* firm = row.GetFirmCode();
    std::string subject;
    if (CVantrel_NoticeChannels::GetSendMCByEMail()) compose(BuildMarginCallSubject(firm, kind, nullptr), subject);
    std::string body;
    std::string sms;
    if (kind == 1 && sendType == MCALL_MANUAL_ALL && common) {
        body = sms = *common;
    } else {
        if (texts.hasBody) body = texts.body;
        else if (kind == 3 && common) body = *common;
        else compose(GetMarginCallTemplate(firm, kind, false, nullptr), body);
        if (texts.hasSms) sms = texts.sms;
        else if (kind == 3 && common) sms = *common;
        else compose(GetMarginCallTemplate(firm, kind, true, nullptr), sms);
    }
    ShowMCallNotice(row, kind, extra.c_str(), sendType);
    return SendMCallNotice(row, kind, 0, &subject, &body, &sms);
}

std::string PositionName(const DEPO_ROW& position) {
    char name[kPositionNameLength + 1] = {};
    if (GetDepoRowSecName(position, name, sizeof name) && name[0]) return name;
    return position.secCode;
}

}  // namespace

const std::string& GetMarginCallTemplate(const char* firmCode, int kind, bool forSms, const int* status) {
    const char* firm = FirmOrDefault(firmCode);
    const bool sms = forSms && UsesSmsTemplate(firmCode, kind, status);
    switch (kind) {
        case 0:
            if (!status || !CVantrel_MainMarginCalls::FindParamSet(firm, 1)) return kEmptyText;
            return sms ? CVantrel_Settings::GetMDStatusSmsBodyText(firm, 1, *status)
                       : CVantrel_Settings::GetMDStatusBodyText(firm, 1, *status);
        case 1:
            return sms ? CVantrel_MainMarginCalls::GetShortMCallSmsText(firm, 1)
                       : CVantrel_MainMarginCalls::GetShortMCallText(firm, 1);
        case 2:
            if (!status) return kEmptyText;
            return sms ? CVantrel_Settings::GetMLStatusSmsBodyText(*status) : CVantrel_Settings::GetMLStatusBodyText(*status);
        case 3: case 4: case 7: case 8: case 9: case 10: case 11:
            return sms ? CVantrel_Settings::GetSmsBodyText(kind) : CVantrel_Settings::GetBodyText(kind);
        case 5:
            if (!status) return kEmptyText;
            return sms ? CVantrel_MarginCallKinds::GetSmsSFRBody(*status)
                       : CVantrel_MarginCallKinds::GetSFRBody(*status);
        case 6:
            if (!status) return kEmptyText;
            return sms ? CVantrel_MarginCallKinds::GetSmsSFRBodyFp(*status)
                       : CVantrel_MarginCallKinds::GetSFRBodyFp(*status);
        default:
            return kEmptyText;
    }
}

bool ComposeMarginCallText(int kind, const std::string& tmpl, const CVantrel_MarginRow* row,
                           const CVantrel_StoredRows* stored, std::string& out) {
    switch (kind) {
        case 0: return ComposePortfolioValuationText(tmpl, row, stored, out);
        case 1: return ComposeShortPositionText(tmpl, row, stored, nullptr, out);
        case 2: return ComposeMarginLevelText(tmpl, row, out);
        case 3: return ComposeSecurityQuotaText(tmpl, row, nullptr, out);
        case 4: return ComposeNegativeFundsText(tmpl, row, out);
        case 5: return ComposeFundsAdequacyText(tmpl, row, false, out);
        case 6: return ComposeFundsAdequacyText(tmpl, row, true, out);
        case 7: return ComposeCollateralRatioText(tmpl, row, out);
        case 8: return ComposePlannedCollateralRatioText(tmpl, row, out);
        case 9: return ComposeCompositeCriterionText(tmpl, row, out);
        case 10: return ComposeRiskParamText(tmpl, row, out);
        case 11: return ComposeGrossLimitText(tmpl, row, out);
        default: out = tmpl; return false;
    }
}

bool IsMarginCallTemplatePlain(const char* firmCode, int kind, bool forSms, const int* status) {
    if (kind == 0 && CVantrel_MainMarginCalls::GetParamSets().size() > 1) return false;
    const std::string& tmpl = GetMarginCallTemplate(firmCode, kind, forSms, status);
    if ((kind == 0 || kind == 2) && !status) return false;
    if (kind < 0 || kind > 11) return false;
    std::string out;
    if (kind == 3) {
        // Either kind-3 composer knows the same tokens.
        return !ComposeSecurityQuotaText(tmpl, nullptr, nullptr, out);
    }
    return !ComposeMarginCallText(kind, tmpl, nullptr, nullptr, out);
}

std::string BuildMarginCallSubject(const char* firmCode, int kind, const int* status) {
    if (kind < 0 || kind > 11) return std::string();
    std::string subject;
    if (kind == 0 || kind == 1) {
        if (const MCALL_SEND_OPTIONS* options = CVantrel_Settings::GetMDSendDescriptors(FirmOrDefault(firmCode), 1)) {
            subject = options->GetText(0);
        }
    } else if (VantrelSettings()) {
        const int scheduleKind = kind == 3 ? 2 : kind;
        int slot = 0;
        if (kind == 5 || kind == 6) {
            if (!status) return CVantrel_NoticeChannels::GetEmailSubject();
            slot = *status;
        }
        if (const MCALL_SEND_OPTIONS* options = VantrelSettings()->GetSendScheduleOrEmpty(scheduleKind)) {
            subject = options->GetText(slot);
        }
    }
    if (subject.empty()) subject = CVantrel_NoticeChannels::GetEmailSubject();
    return subject;
}

void SendPortfolioValuationMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                                 const MCALL_SEND_PORTS& ports) {
    SendOneNotice(row, 0, sendType, text, ports);
}

void SendShortPositionMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                            const MCALL_SEND_PORTS& ports) {
    const int64_t now = MarginCallNow();
    if (IsRetryHeldBack(row, 1, sendType, now)) return;
    PositionTexts texts;
    if (sendType == MCALL_MANUAL && !OfferPlainTexts(row, 1, ports, texts)) return;
    bool any = false;
    bool all = true;
    for (const auto& entry : CollectClientDepoAssets(row, row.GetKind())) {
        const DEPO_ROW& position = entry.second;
        if (!IsShortPositionDue(row, position, sendType)) continue;
        const bool taken = SendPositionNotice(row, 1, sendType, text, texts, PositionName(position),
                                              [&](const std::string& tmpl, std::string& out) {
                                                  ComposeShortPositionText(tmpl, &row, ports.stored, &position, out);
                                              });
        any = true;
        all = all && taken;
        if (sendType != MCALL_SCHEDULED && taken) row.SaveShortPositionSnapshot(position, now, false);
    }
    if (any && sendType != MCALL_SCHEDULED) NoteDelivery(row, 1, all, now);
}

void SendMarginLevelMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                          const MCALL_SEND_PORTS& ports) {
    SendOneNotice(row, 2, sendType, text, ports);
}

void SendUnusedQuotaMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                          const MCALL_SEND_PORTS& ports) {
    const int64_t now = MarginCallNow();
    if (IsRetryHeldBack(row, 3, sendType, now)) return;
    PositionTexts texts;
    if (sendType == MCALL_MANUAL && !OfferPlainTexts(row, 3, ports, texts)) return;
    bool any = false;
    bool all = true;
    for (const auto& entry : CollectClientMoneyAssets(row, row.GetTag(), row.GetKind())) {
        const CVantrel_MoneyAsset& position = entry.second;
        if (!IsCurrencyQuotaDue(row, position, sendType, now)) continue;
        const bool taken = SendPositionNotice(row, 3, sendType, text, texts, GetKeyCurrencyCode(position),
                                              [&](const std::string& tmpl, std::string& out) {
                                                  ComposeCurrencyQuotaText(tmpl, &row, &position, out);
                                              });
        any = true;
        all = all && taken;
        if (sendType != MCALL_SCHEDULED && taken) row.SaveCurrencyQuotaSnapshot(position, now, false);
    }
    for (const auto& entry : CollectClientDepoAssets(row, row.GetKind())) {
        const DEPO_ROW& position = entry.second;
        if (!IsSecurityQuotaDue(row, position, sendType, now)) continue;
        const bool taken = SendPositionNotice(row, 3, sendType, text, texts, position.secCode,
                                              [&](const std::string& tmpl, std::string& out) {
                                                  ComposeSecurityQuotaText(tmpl, &row, &position, out);
                                              });
        any = true;
        all = all && taken;
        if (sendType != MCALL_SCHEDULED && taken) row.SaveSecurityQuotaSnapshot(position, now, false);
    }
    if (any && sendType != MCALL_SCHEDULED) NoteDelivery(row, 3, all, now);
}

void SendNegativeFundsMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                            const MCALL_SEND_PORTS& ports) {
    SendOneNotice(row, 4, sendType, text, ports);
}
void SendFundsAdequacyMCall(int levelSet, CVantrel_MarginRow& row, int sendType, const std::string* text,
                            const MCALL_SEND_PORTS& ports) {
    if (levelSet != 0 && levelSet != 1) return;
    SendOneNotice(row, 5 + levelSet, sendType, text, ports);
}
void SendCollateralRatioMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                              const MCALL_SEND_PORTS& ports) {
    SendOneNotice(row, 7, sendType, text, ports);
}
void SendPlannedCollateralRatioMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                                     const MCALL_SEND_PORTS& ports) {
    SendOneNotice(row, 8, sendType, text, ports);
}
void SendCompositeCriterionMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                                 const MCALL_SEND_PORTS& ports) {
    SendOneNotice(row, 9, sendType, text, ports);
}
void SendRiskParamMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                        const MCALL_SEND_PORTS& ports) {
    SendOneNotice(row, 10, sendType, text, ports);
}
void SendGrossLimitMCall(CVantrel_MarginRow& row, int sendType, const std::string* text,
                         const MCALL_SEND_PORTS& ports) {
    SendOneNotice(row, 11, sendType, text, ports);
}

namespace margincall_testing {
void ResetUndelivered() { g_undelivered.clear(); }
}  // namespace margincall_testing
