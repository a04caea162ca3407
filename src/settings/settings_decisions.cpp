/*
 * Decides from the settings whether a margin call is sent, and which repo rate, client filter,
 * parameter or priority list applies to a client. The lookups are free functions working on maps
 * passed to them; the CVantrel_Settings methods check the settings object or the kind where needed
 * and then pass in the stored maps. ROLLOVER_KIND_SETTINGS gathers one kind's values first, and
 * its own methods then run on those instead of on the settings. A lookup returning a pointer gives
 * null when nothing matches, so callers must test it.
 */
#include "settings/settings_decisions.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "framework/host/text_utils.h"
#include "records/currency_record.h"
#include "settings/rollover_kind_settings.h"
#include "settings/vantrel_settings.h"

const char kRepoTemplateFallbackClient[] = "__TEMPLATE__";

namespace {

const char kDefaultPriorityClient[] = "DEFAULT_CLIENT";
constexpr int kScheduledSending = 1;
constexpr int kScheduledSendingItem = 0;  // the scheduled-sending switch of a template's options

bool IsManualSending(int sendType) { return sendType == 2 || sendType == 3; }

// The kinds sent by a leverage template send only when its scheduled sending covers the given time; the
// other ways of sending do not look at the time.
bool PassesTiming(const MD_TEMPLATE_SETTINGS& settings, int sendType, const int* time) {
    if (sendType != kScheduledSending) return true;
    const MCALL_SEND_OPTIONS* options = settings.GetSendDescriptors();
    // A null time fails here, so a scheduled sending without a time is refused. The null tests
    // must stay ahead of the uses of options and time.
    return time && options && options->IsChecked(kScheduledSendingItem) && options->HasTime(*time);
}

bool TemplateSends(const MD_TEMPLATE_SETTINGS& settings, MCALL_SENDING sending, int sendType, const int* time) {
    if (!PassesTiming(settings, sendType, time)) return false;
    if (sending == MCALL_SENDING::kParamSetShort) return settings.GetSendShortMCall();
    // One of the three statuses switched on is enough; the short margin call above has its own
    // switch and ignores them.
    return settings.GetSendStatus(0) || settings.GetSendStatus(1) || settings.GetSendStatus(2);
}

// The map is walked in name order, so a client listed in two templates, say "A" and "B", gets "A".
// The pointer points into the caller's map and lasts no longer than that entry.
const REPO_TEMPLATE* FindTemplateOf(const std::map<std::string, REPO_TEMPLATE>& templates, const char* clientCode) {
    for (const auto& entry : templates) {
        if (entry.second.clients.count(clientCode) != 0) return &entry.second;
    }
    return nullptr;
}

}  // namespace

// ----- margin-call sending ---------------------------------------------------------------------------

bool CVantrel_Settings::IsSendEnabled(const char* templateName, int kind, int sendType, const int* time) {
    // This comes before the kind and the template are looked at, so with the permission on, a
    // manual sending passes whatever their own switches say.
    if (IsManualSending(sendType) && GetAlwaysAllowManualSending()) return true;
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(kind);
    if (!facts) return false;
    switch (facts->sending) {
        case MCALL_SENDING::kParamSetStatuses:
        case MCALL_SENDING::kParamSetShort: {
            if (templateName) {
                // A named template answers for itself alone: when it is not found the result is
                // false, and the other parameter sets are not tried.
                const MD_TEMPLATE_SETTINGS* settings = FindParamSet(templateName, 1);
                return settings && TemplateSends(*settings, facts->sending, sendType, time);
            }
            // Without a name the question is whether at least one parameter set would send.
            for (const auto& entry : GetParamSets()) {
                if (TemplateSends(entry.second, facts->sending, sendType, time)) return true;
            }
            return false;
        }
        // From here on the switches belong to the settings as a whole, so templateName and time
        // play no part.
        case MCALL_SENDING::kMarginLevelStatuses:
            return GetSendMLStatus(0) || GetSendMLStatus(1) || GetSendMLStatus(2);
        case MCALL_SENDING::kOwnSwitch:
            return GetSendMsg(kind);
        case MCALL_SENDING::kFundsLevels:
            return facts->slot == 0 ? GetSendSFRMsg(0) || GetSendSFRMsg(1) : GetSendSFRMsgFp(0) || GetSendSFRMsgFp(1);
        case MCALL_SENDING::kCriterionSlots:
            return GetSendMLMsg(0) || GetSendMLMsg(1) || GetSendMLMsg(2);
    }
    return false;
}

bool CVantrel_Settings::IsAnySendEnabled(int sendType) {
    // Without a channel to deliver or store the message the kinds' switches do not matter.
    // IsSendEnabled does not test the channels itself.
    const bool anyChannel = GetSendMCByEMail() || GetSendMCByTraderMsg() || GetSendMCByMC2Y() || GetSendMCBySMS() ||
                            GetSaveToDB(0);
    if (!anyChannel) return false;
    for (int kind = 0; kind < kMarginCallKindCount; ++kind) {
        // No time is passed, so for scheduled sending PassesTiming refuses each parameter set and
        // the answer rests on the kinds with switches of their own.
        if (IsSendEnabled(nullptr, kind, sendType, nullptr)) return true;
    }
    return false;
}

// Level 2 has the highest number but ranks lowest, so it is handled before the plain comparison:
// (1, 0) and (0, 2) give true, (2, 0) and (2, 2) give false.
bool IsLevelStatusAbove(int a, int b) {
    if (b == 2) return a == 0 || a == 1;
    if (a == 2) return false;
    return a > b;
}

// ----- repo templates --------------------------------------------------------------------------------

double LookUpRepoTemplateRate(bool use, const std::map<std::string, REPO_TEMPLATE>& templates, const char* clientCode,
                              int64_t amount, bool isLong) {
    if (!use) return kNotSetValue;
    const REPO_TEMPLATE* found = clientCode ? FindTemplateOf(templates, clientCode) : nullptr;
    // The fallback replaces a missing template, not a missing rate: a client whose own template
    // has no threshold low enough gets kNotSetValue.
    if (!found) found = FindTemplateOf(templates, kRepoTemplateFallbackClient);
    if (!found) return kNotSetValue;
    // Long rates are used alone once there are some; an amount below their lowest threshold does
    // not go back to the general rates.
    const std::map<int64_t, double>& rates = isLong && !found->longRates.empty() ? found->longRates : found->rates;
    // The greatest threshold not above the amount.
    auto it = rates.upper_bound(amount);
    // With thresholds 0 and 1000, amount 999 takes the rate at 0 and amount 1000 the one at 1000,
    // while -1 finds begin and has no rate. An empty map also ends here, which keeps std::prev
    // valid.
    if (it == rates.begin()) return kNotSetValue;
    return std::prev(it)->second;
}

double CVantrel_Settings::GetRepoTemplateRate(int kind, const char* clientCode, int64_t amount, bool isLong) {
    // An unknown kind gives 0.0, whereas a known kind without a rate gives kNotSetValue.
    if (!IsRolloverKind(kind)) return 0.0;
    return LookUpRepoTemplateRate(GetUseRepoTemplates(kind), GetRepoTemplates(kind), clientCode, amount, isLong);
}

// ----- client filters --------------------------------------------------------------------------------

bool CVantrel_Settings::CodesFilterAllows(int kind, const char* clientCode) {
    const CVantrel_Settings* self = VantrelSettings();
    // The kind is checked before it indexes m_clientFilters; without settings no client is
    // allowed.
    if (!self || !IsRolloverKind(kind)) return false;
    return self->m_clientFilters[kind]->Allows(clientCode);
}

const CODES_FILTER* CVantrel_Settings::FindCodesFilter(int kind) {
    const CVantrel_Settings* self = VantrelSettings();
    if (!self || !IsRolloverKind(kind)) return nullptr;
    // The settings keep ownership, so the caller must not delete the filter or hold the pointer
    // after they replace it.
    return self->m_clientFilters[kind].get();
}

bool CVantrel_Settings::IsExcludedFromLongRollover(int kind, const char* clientCode) {
    const CVantrel_Settings* self = VantrelSettings();
    // Kinds whose facts lack filterExcludesLong exclude nobody, whatever their filter holds.
    if (!self || !RolloverKindFacts(kind).filterExcludesLong) return false;
    return self->m_clientFilters[kind]->IsExcludedForLong(clientCode);
}

bool CVantrel_Settings::CloseCodesFilterAllows(const char* clientCode) {
    const CVantrel_Settings* self = VantrelSettings();
    return self && self->m_closeFilter->Allows(clientCode);
}

// ----- lookups ---------------------------------------------------------------------------------------

const ROLLOVER_PARAM_VALUE* LookUpClientRepoParam(const std::map<std::string, CLIENT_REPO_PARAMS>& clients,
                                                  const char* clientCode, int slot) {
    if (!clientCode) return nullptr;
    auto client = clients.find(clientCode);
    if (client == clients.end()) return nullptr;
    auto value = client->second.slots.find(slot);
    return value == client->second.slots.end() ? nullptr : &value->second;
}

const ROLLOVER_PARAM_VALUE* CVantrel_Settings::FindClientRepoParam(int kind, const char* clientCode, int slot) {
    const CVantrel_Settings* self = VantrelSettings();
    if (!self || !IsRolloverKind(kind)) return nullptr;
    return LookUpClientRepoParam(self->m_clientsRepoParams[kind], clientCode, slot);
}

// ----- one rollover kind's settings, taken for a run -------------------------------------------------

ROLLOVER_KIND_SETTINGS ROLLOVER_KIND_SETTINGS::FromSettings(int kind) {
    ROLLOVER_KIND_SETTINGS taken;
    for (int slot = kLongSlot; slot <= kShortSlot; ++slot) {
        taken.repoRate[slot] = CVantrel_RolloverOptions::GetRepoRate(kind, slot);
    }
    for (int slot = kLongSlot; slot <= kTriFileSlot; ++slot) {
        taken.brokerRef[slot] = CVantrel_RolloverOptions::GetBrokerRef(kind, slot);
    }
    taken.loadCodesFilter = CVantrel_RolloverOptions::GetLoadCodesFilter(kind);
    // When no filter is found codesFilter stays unset, and CodesFilterAllows below then refuses
    // each client, as the method of the settings does.
    if (const CODES_FILTER* filter = CVantrel_Settings::FindCodesFilter(kind)) taken.codesFilter = *filter;
    taken.clientsRepoParams = CVantrel_RolloverOptions::GetClientsRepoParams(kind);
    return taken;
}

const ROLLOVER_PARAM_VALUE* ROLLOVER_KIND_SETTINGS::FindClientRepoParam(const char* clientCode, int slot) const {
    return LookUpClientRepoParam(clientsRepoParams, clientCode, slot);
}

bool ROLLOVER_KIND_SETTINGS::CodesFilterAllows(const char* clientCode) const {
    return codesFilter && codesFilter->Allows(clientCode);
}

const std::vector<std::string>* LookUpClientSecPriority(
    const std::map<std::string, std::vector<std::string>>& priorities, const char* clientCode) {
    // A null code goes straight to the default client, since a std::string key cannot be built
    // from null. A client with an empty list of its own keeps it; only a missing entry leads to
    // the default.
    auto it = clientCode ? priorities.find(clientCode) : priorities.end();
    if (it == priorities.end()) it = priorities.find(kDefaultPriorityClient);
    return it == priorities.end() ? nullptr : &it->second;
}

const std::vector<std::string>* CVantrel_Settings::FindClientSecPriority(const char* clientCode) {
    const CVantrel_Settings* self = VantrelSettings();
    return self ? LookUpClientSecPriority(self->m_clientsSecPriority, clientCode) : nullptr;
}

double CVantrel_Settings::GetIntClientQuote(const char* clientCode) {
    const CVantrel_Settings* self = VantrelSettings();
    if (!self || !clientCode) return 0.0;
    auto it = self->m_intClientsQuotes.find(clientCode);
    // 0.0 stands for no quote, so a stored quote of 0.0 cannot be told from a missing one.
    return it == self->m_intClientsQuotes.end() ? 0.0 : it->second;
}

bool CVantrel_Settings::IsCloseFuturesEnabled() {
    return GetCloseFuturesBySpotRiskParams() || GetCloseFuturesByFutRiskParams();
}

// ----- text operations -------------------------------------------------------------------------------

std::string JoinWithCommaSpace(const std::list<std::string>& items) { return JoinStringsAll(items, ", ", true); }

bool SplitSemicolonList(std::vector<std::string>& list, const char* text) {
    return SplitStringToList(&list, text, -1, ';', true);
}
