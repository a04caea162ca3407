// The table of the margin-call kinds: each kind's test and gates, the walk over its due positions (kinds
// 1 and 3), market, title, status, template choice, composer, subject, message-window status text, notice
// memory, and database type in one row. Whatever differs between kinds is read from here; the sender, the
// notice line, the repeat rules and the database record walk the same steps for every kind.
#include <iterator>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "margincall/mc_criteria.h"
#include "margincall/mc_dispatch.h"
#include "margincall/mc_rules.h"
#include "margincall/mc_senders.h"
#include "margincall/mc_texts.h"
#include "model/margin_row.h"
#include "model/market_table.h"
#include "model/positions.h"
#include "model/risk_params.h"
#include "resources/resource.h"
#include "resources/status_texts.h"
#include "settings/vantrel_settings.h"

namespace {

// The template functions return a reference, so their "no template" answer must be an object that
// outlives the call; a temporary would leave the reference dangling.
const std::string kNoTemplate;
constexpr int kLeverageFilterSlot = 0;
// Counts characters without the terminator; PositionName adds one byte for it.
constexpr size_t kPositionNameLength = 32;

// ----- tests and their gates

bool SpotOrFxEnabled() { return IsMarketEnabled(kStockMarketId) || IsMarketEnabled(kFxMarketId); }
bool DerivativesEnabled() { return IsMarketEnabled(kDerivativesMarketId); }

// Kinds 0 to 3 reach only clients whose leverage passes the margin-call leverage filter, once it holds
// anything; a client without a leverage never passes a filter that does.
bool PassesLeverageGate(const CVantrel_MarginRow& row) {
    // This has to come first: with an empty filter a row without a leverage passes too, and the
    // next test would turn it away.
    if (!CVantrel_LeverageFilters::HasLeverageFilter(kLeverageFilterSlot)) return true;
    const double leverage = row.GetLeverage();
    // The mark for a missing value is itself a number, so it is caught here before the filter
    // could compare it as a real leverage.
    if (DoubleEqualPrec(leverage, kMarginNoValue, 2)) return false;
    return CVantrel_LeverageFilters::LeverageFilterMatches(kLeverageFilterSlot, leverage);
}

// The gates in front of a row's test; a market that is off is asked before the row. Kinds 0 and 1: the
// row, then the leverage filter.
template <auto check>
bool LeverageDue(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    // The check is a template argument, so each instantiation is a plain function that fits the
    // table's check field. When the check says no, the leverage is not looked at.
    return check(kind, row, sendType, answers) && PassesLeverageGate(row);
}
// Kinds 2 and 3: the stock or the FX market, then as kinds 0 and 1.
template <auto check>
bool SpotOrFxDue(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    // One of the two markets is enough: with stocks off and FX on, kinds 2 and 3 still reach the
    // row's check, although their table rows name the stock market.
    return SpotOrFxEnabled() && LeverageDue<check>(kind, row, sendType, answers);
}
// Kinds 4 to 11: the derivatives market, then the row.
template <auto check>
bool DerivativesDue(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers) {
    // The leverage filter has no part here. The kind is handed on to the check, which lets kinds 5
    // and 6 share one check function.
    return DerivativesEnabled() && check(kind, row, sendType, answers);
}

// ----- the due positions of the kinds that notify positions one by one

std::string PositionName(const DEPO_ROW& position) {
    // The zeroed buffer is 33 bytes, and sizeof passes that full size, terminator included. A
    // lookup that succeeds but leaves an empty name counts as no name, so the notice falls back to
    // the security code.
    char name[kPositionNameLength + 1] = {};
    if (GetDepoRowSecName(position, name, sizeof name) && name[0]) return name;
    return position.secCode;
}

// Kind 1: each short position, named by its security's name.
void EachDueShortPosition(CVantrel_MarginRow& row, int sendType, int64_t now, const CVantrel_StoredRows* stored,
                          const MarginCallPositionSend& send) {
    // Walks the client's security positions and offers each due one to the caller's send, together
    // with a function that composes its text once a template is known.
    for (const auto& entry : CollectClientDepoAssets(row, row.GetKind())) {
        const DEPO_ROW& position = entry.second;
        if (!IsShortPositionDue(row, position, sendType)) continue;
        // The lambda captures the position and the row by reference, so send has to use it before
        // returning and must not keep it for later.
        if (send(PositionName(position), [&](const std::string& tmpl, std::string& out) {
                ComposeShortPositionText(tmpl, &row, stored, &position, out);
            })) {
            // Saved only after send reports success; a position whose notice did not go out keeps
            // its former memory. The save is made per position, which is why the kind's table row
            // has no saveMemory.
            row.SaveShortPositionSnapshot(position, now, false);
        }
    }
}

// Kind 3: the currency positions, then the security positions, whose quota is used too little.
void EachDueQuota(CVantrel_MarginRow& row, int sendType, int64_t now, const CVantrel_StoredRows*,
                  const MarginCallPositionSend& send) {
    // Two walks in a fixed order, each with its own due test, composer and snapshot. Both go
    // through the same send, so the caller need not know which sort of position it is handling.
    for (const auto& entry : CollectClientMoneyAssets(row, row.GetTag(), row.GetKind())) {
        const CVantrel_MoneyAsset& position = entry.second;
        if (!IsCurrencyQuotaDue(row, position, sendType, now)) continue;
        // A currency position is named by its currency code, and the composer gets the position
        // itself, so the text is about this currency and not the whole client.
        if (send(GetKeyCurrencyCode(position), [&](const std::string& tmpl, std::string& out) {
                ComposeCurrencyQuotaText(tmpl, &row, &position, out);
            })) {
            // As in kind 1, a failed send leaves the earlier snapshot in place. The time saved is
            // the same one the due test was given.
            row.SaveCurrencyQuotaSnapshot(position, now, false);
        }
    }
    for (const auto& entry : CollectClientDepoAssets(row, row.GetKind())) {
        const DEPO_ROW& position = entry.second;
        if (!IsSecurityQuotaDue(row, position, sendType, now)) continue;
        // Securities go by their code here, while kind 1 tries the security's name first.
        if (send(position.secCode, [&](const std::string& tmpl, std::string& out) {
                ComposeSecurityQuotaText(tmpl, &row, &position, out);
            })) {
            row.SaveSecurityQuotaSnapshot(position, now, false);
        }
    }
}

// ----- the status or level a notice is about, as the automatic sending of the kind sets the row's levels

bool SendsAutomatically(const CVantrel_MarginRow& row, int kind) {
    // Asks about automatic sending whatever way the notice at hand is sent, so a level does not
    // depend on the send type. The answer is for the row's own firm and the given kind.
    return CVantrel_Settings::IsSendEnabled(row.GetFirmCode(), kind, MCALL_AUTO, nullptr);
}
// Serves both as the table's status for kind 0 and as the source of its window text, so the two
// are worked out in the same way.
int SpotStatus(const CVantrel_MarginRow& row) {
    return row.GetSpotLevel(SendsAutomatically(row, MCALL_PORTFOLIO_VALUATION));
}
// The kind 2 counterpart of SpotStatus, with the automatic-sending flag of kind 2; the two levels
// can therefore follow different settings for one row.
int SpotMarginLevel(const CVantrel_MarginRow& row) {
    return row.GetSpotMarginLevel(SendsAutomatically(row, MCALL_MARGIN_LEVEL));
}
template <int kind>
int FundsLevel(const CVantrel_MarginRow& row) {
    // FundsAdequacyLevelSet turns the kind into the set of levels to read. SaveFundsLevel uses the
    // same mapping, and the two must stay in step or the saved level would belong to another set.
    return row.GetDerivativesLevel(FundsAdequacyLevelSet(kind), SendsAutomatically(row, kind));
}

// ----- templates: the kind's use-SMS-template flag, and its template for e-mail or SMS

bool PortfolioValuationUsesSms(const char* firm, const int* status) {
    // The status is tested before it is dereferenced; without one the answer is false, which means
    // the SMS template is not used.
    return status && CVantrel_Settings::GetMDStatusUseSmsTemplate(firm, 1, *status);
}
// Kind 1 has no status function in the table, so the flag hangs on the firm alone and the status
// argument is ignored.
bool ShortPositionUsesSms(const char* firm, const int*) {
    return CVantrel_MainMarginCalls::GetShortMCallUseSmsTemplate(firm, 1);
}
// The reverse of kind 1: the flag is kept per margin level, and the firm plays no part.
bool MarginLevelUsesSms(const char*, const int* status) {
    return status && CVantrel_Settings::GetMLStatusUseSmsTemplate(*status);
}
bool FundsAdequacyUsesSms(const char*, const int* status) {
    return status && CVantrel_MarginCallKinds::GetUseSmsSFRFile(*status);
}
// Kinds 5 and 6 keep separate flags for the same level number, so this one must be paired with
// FundsAdequacyOpenTemplate in the table, not with the kind 5 template.
bool FundsAdequacyOpenUsesSms(const char*, const int* status) {
    return status && CVantrel_MarginCallKinds::GetUseSmsSFRFileFp(*status);
}
// Kinds 3, 4 and 7 to 11 keep one template of their own, with its SMS twin.
template <int kind>
bool OwnTemplateUsesSms(const char*, const int*) {
    // The kind is a template parameter because the shared signature has no room for it.
    return CVantrel_Settings::GetUseSmsTemplate(kind);
}

const std::string& PortfolioValuationTemplate(const char* firm, bool sms, const int* status) {
    // Two lacks end in the same empty template: no status to choose by, or no parameter set for
    // the firm. Both are settled before any text is asked for.
    if (!status || !CVantrel_MainMarginCalls::FindParamSet(firm, 1)) return kNoTemplate;
    return sms ? CVantrel_Settings::GetMDStatusSmsBodyText(firm, 1, *status)
               : CVantrel_Settings::GetMDStatusBodyText(firm, 1, *status);
}
// The text is chosen by firm and by e-mail or SMS; there is no level to choose by, so a null
// status is normal here.
const std::string& ShortPositionTemplate(const char* firm, bool sms, const int*) {
    return sms ? CVantrel_MainMarginCalls::GetShortMCallSmsText(firm, 1)
               : CVantrel_MainMarginCalls::GetShortMCallText(firm, 1);
}
const std::string& MarginLevelTemplate(const char*, bool sms, const int* status) {
    // The level selects the text, so without one there is nothing to look up, and reading it would
    // dereference null.
    if (!status) return kNoTemplate;
    return sms ? CVantrel_Settings::GetMLStatusSmsBodyText(*status) : CVantrel_Settings::GetMLStatusBodyText(*status);
}
const std::string& FundsAdequacyTemplate(const char*, bool sms, const int* status) {
    if (!status) return kNoTemplate;
    return sms ? CVantrel_MarginCallKinds::GetSmsSFRBody(*status) : CVantrel_MarginCallKinds::GetSFRBody(*status);
}
const std::string& FundsAdequacyOpenTemplate(const char*, bool sms, const int* status) {
    if (!status) return kNoTemplate;
    return sms ? CVantrel_MarginCallKinds::GetSmsSFRBodyFp(*status) : CVantrel_MarginCallKinds::GetSFRBodyFp(*status);
}
template <int kind>
const std::string& OwnTemplate(const char*, bool sms, const int*) {
    // One function per kind is made from this, each reading the two texts stored under its own
    // kind number.
    return sms ? CVantrel_Settings::GetSmsBodyText(kind) : CVantrel_Settings::GetBodyText(kind);
}

// ----- composers with one signature

bool ComposePortfolioValuation(const std::string& tmpl, const CVantrel_MarginRow* row,
                               const CVantrel_StoredRows* stored, std::string& out) {
    return ComposePortfolioValuationText(tmpl, row, stored, out);
}
bool ComposeShortPosition(const std::string& tmpl, const CVantrel_MarginRow* row, const CVantrel_StoredRows* stored,
                          std::string& out) {
    // No position is given here; EachDueShortPosition calls the same composer with the position it
    // has reached.
    return ComposeShortPositionText(tmpl, row, stored, nullptr, out);
}
// Either kind-3 composer knows the same tokens.
bool ComposeUnusedQuota(const std::string& tmpl, const CVantrel_MarginRow* row, const CVantrel_StoredRows*,
                        std::string& out) {
    // The null stands where EachDueQuota passes a position, so this text is composed from the row
    // alone.
    return ComposeSecurityQuotaText(tmpl, row, nullptr, out);
}
template <int kind>
bool ComposeFundsAdequacy(const std::string& tmpl, const CVantrel_MarginRow* row, const CVantrel_StoredRows*,
                          std::string& out) {
    // One composer serves two kinds; the comparison gives false for kind 5 and true for kind 6,
    // and that flag is all that tells them apart.
    return ComposeFundsAdequacyText(tmpl, row, kind == MCALL_FUNDS_ADEQUACY_OPEN, out);
}
// The composers that need neither the firms' currencies nor anything but the row.
template <bool (*compose)(const std::string&, const CVantrel_MarginRow*, std::string&)>
bool ComposeByRow(const std::string& tmpl, const CVantrel_MarginRow* row, const CVantrel_StoredRows*,
                  std::string& out) {
    return compose(tmpl, row, out);
}

// ----- subjects: the text of a slot of the kind's sending options

std::string ParamSetSubject(const char* firm, const int*) {
    // Kinds 0 and 1 both come here, so within one firm they share a subject. A firm without
    // sending options gets an empty subject.
    const MCALL_SEND_OPTIONS* options = CVantrel_Settings::GetMDSendDescriptors(firm, 1);
    return options ? options->GetText(0) : std::string();
}
std::string SlotSubject(int optionsKind, int slot) {
    // The settings object may not exist yet, so it is tested before use; the options are tested
    // too, despite the getter's name. Either lack gives an empty subject.
    if (!VantrelSettings()) return std::string();
    const MCALL_SEND_OPTIONS* options = VantrelSettings()->GetSendScheduleOrEmpty(optionsKind);
    return options ? options->GetText(slot) : std::string();
}
// Kinds 2 and 4 to 11 (5 and 6 by their levels below); kind 3 takes the subject of kind 2.
template <int optionsKind>
std::string KindSubject(const char*, const int*) {
    return SlotSubject(optionsKind, 0);
}
template <int kind>
std::string LevelSubject(const char*, const int* status) {
    // The level is also the text slot: level 2 of kind 5 reads slot 2 of the options of kind 5.
    // Levels and slots must therefore be numbered alike.
    return status ? SlotSubject(kind, *status) : std::string();
}

// ----- status texts of the message-window line

std::string ParamCaption(int paramId) { return LoadResString(GetRiskParamCaptionId(paramId)); }
// The text is taken by value, so the caller's string is left alone. For example "Short" with extra
// "ABC" becomes "Short (ABC)", and with an empty extra stays "Short" without empty brackets.
std::string WithExtra(std::string text, const std::string& extra) {
    if (!extra.empty()) text += " (" + extra + ")";
    return text;
}

std::string PortfolioValuationStatus(const CVantrel_MarginRow& row, const std::string&) {
    // The level is read once and used for both the name and the condition, so the two halves of
    // the text cannot disagree.
    const int level = SpotStatus(row);
    return MarginStatusText(level) + " (" + StatusConditionText(level) + ")";
}
// The row is not read; what tells one line from another is the extra text that the caller passes
// in.
std::string ShortPositionStatus(const CVantrel_MarginRow&, const std::string& extra) {
    return WithExtra(ShortPositionText(), extra);
}
std::string MarginLevelStatus(const CVantrel_MarginRow& row, const std::string&) {
    return MarginLevelStatusText(SpotMarginLevel(row));
}
std::string UnusedQuotaStatus(const CVantrel_MarginRow&, const std::string& extra) {
    char number[64];
    // The quota is kept as a fraction and shown as a percentage: 0.25 is formatted as 25. The
    // buffer's size goes along to bound the write.
    CVemoPluginModule::FormatDouble(number, sizeof number, CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota() * 100,
                                    2, true, true);
    return WithExtra(GlobalQuotaConditionText() + " " + number, extra);
}
// Each resource id makes its own function, so a kind whose status text never varies can still fill
// the table's function field.
template <int textId>
std::string FixedStatus(const CVantrel_MarginRow&, const std::string&) {
    return LoadResString(textId);
}
// The kind picks the level and the parameter picks the caption, and nothing here ties them
// together. The table has to pair them rightly: kind 5 with kRiskFundsAdequacy, kind 6 with
// kRiskFundsAdequacyOpen.
template <int kind, int paramId>
std::string FundsAdequacyStatus(const CVantrel_MarginRow& row, const std::string&) {
    return ParamCaption(paramId) + ": " + FundsStatusText(FundsLevel<kind>(row));
}
std::string CollateralRatioStatus(const CVantrel_MarginRow& row, const std::string&) {
    std::string text = ParamCaption(kRiskCollateralRatio);
    // Kind 7 has a second ground besides the ratio, as CollateralRatioStands shows. When the ratio
    // is not below its level, the caption of the other limit is added: with a level of 100, a
    // ratio of 120 adds it, while 80 leaves the ratio's caption alone, even if both grounds hold.
    if (!DoubleLess(row.GetValue(kRiskCollateralRatio, false), CVantrel_MarginCallKinds::GetCLGOLevel())) {
        text += " (" + ParamCaption(CVantrel_MarginCallKinds::GetCLGOLimitType()) + ")";
    }
    return text;
}
std::string PlannedCollateralRatioStatus(const CVantrel_MarginRow&, const std::string&) {
    return ParamCaption(kRiskPlannedCollateralRatio);
}
std::string CompositeCriterionStatus(const CVantrel_MarginRow& row, const std::string&) {
    // The row's kind, not the margin-call kind, selects which composite criterion applies;
    // CompositeCriterionStands picks its criterion in the same way.
    const int slot = row.GetRowKind();
    std::string text = LoadResString(IDS_MC_COMPOSITE) + " (" +
                       ParamCaption(CVantrel_MarginCallKinds::GetCompCriterionRiskParam(slot));
    // The first parameter is named unconditionally, while zero marks the second or third as
    // unused. With ids 5, 0 and 7 the text lists the captions of 5 and 7, with a single comma
    // between them.
    for (int param : {CVantrel_MarginCallKinds::GetCompCriterionRiskParam2(slot),
                      CVantrel_MarginCallKinds::GetCompCriterionRiskParam3(slot)}) {
        if (param != 0) text += ", " + ParamCaption(param);
    }
    return text + ")";
}
// The parameter is chosen in the settings, so its caption is added to show which one the notice
// concerns.
std::string RiskParamStatus(const CVantrel_MarginRow&, const std::string&) {
    return LoadResString(IDS_MC_ARBITRARY_PARAM) + " (" + ParamCaption(CVantrel_MarginCallKinds::GetUPParam()) + ")";
}

// ----- notice memory: what a notice leaves in the row (not in scheduled mode)

void SaveSpotStatus(CVantrel_MarginRow& row, int64_t now) { row.SaveSpotLevelSnapshot(now, false); }
void SaveSpotMarginLevel(CVantrel_MarginRow& row, int64_t now) { row.SaveSpotMarginLevelSnapshot(now, false); }
template <int kind>
void SaveFundsLevel(CVantrel_MarginRow& row, int64_t now) {
    // Kinds 5 and 6 save under different level sets, so a notice of one does not overwrite the
    // level remembered for the other.
    row.SaveDerivLevelSnapshot(FundsAdequacyLevelSet(kind), now, false);
}
// Kinds 7 and 9 are judged by several saved values, so each has a snapshot of its own in place of
// the single value that SaveValue leaves.
void SaveCollateralRatio(CVantrel_MarginRow& row, int64_t now) { row.SaveType7Snapshot(now); }
void SaveCompositeCriterion(CVantrel_MarginRow& row, int64_t now) { row.SaveType9Snapshot(now); }
template <int kind>
void SaveValue(CVantrel_MarginRow& row, int64_t now) {
    // Stored under the kind's number and read back with GetSnapshotValue under the same number, so
    // the save and the test of a table row must name the same kind.
    row.SaveTypeSnapshot(kind, now);
}

// ----- does the last notice still stand: the saved values against the kind's threshold

bool NegativeFundsStands(CVantrel_MarginRow& row) { return BelowAtTwo(row.GetSnapshotValue(MCALL_NEGATIVE_FUNDS), 0); }
bool CollateralRatioStands(CVantrel_MarginRow& row) {
    const KIND7_SNAPSHOT* saved = row.GetKind7Snapshot();
    // Without a snapshot there is no notice that could stand. With one, either ground is enough:
    // the ratio below its level, or the sum below zero.
    return saved && (BelowAtTwo(saved->collateralRatio, CVantrel_MarginCallKinds::GetCLGOLevel()) ||
                     BelowAtTwo(saved->sumValue, 0));
}
bool PlannedCollateralRatioStands(CVantrel_MarginRow& row) {
    // The level is read from the settings now, while the value is the saved one. A saved 90 stands
    // against a level of 100, but no longer once the level is lowered to 80.
    return BelowAtTwo(row.GetSnapshotValue(MCALL_PLANNED_COLLATERAL_RATIO), CVantrel_MarginCallKinds::GetECLGOLevel());
}
bool CompositeCriterionStands(CVantrel_MarginRow& row) {
    const KIND9_SNAPSHOT* saved = row.GetKind9Snapshot();
    // Applies the criterion to the saved values and the saved corrected margin, so later changes
    // in the row do not alter the answer. The null test must precede the reads.
    return saved && IsCompositeCriterionMet(row.GetRowKind(), saved->values, saved->correctedMargin);
}
bool RiskParamStands(CVantrel_MarginRow& row) {
    const int param = CVantrel_MarginCallKinds::GetUPParam();
    // The saved value stands when it is outside the threshold. Both the parameter and its level
    // are taken from the current settings.
    return !IsWithinThreshold(row.GetSnapshotValue(MCALL_RISK_PARAM), CVantrel_MarginCallKinds::GetUPLevel(), param);
}
bool GrossLimitStands(CVantrel_MarginRow& row) {
    // The same test as kind 10, but the parameter is fixed and the limit belongs to the client's
    // row, not to the settings.
    return !IsWithinThreshold(row.GetSnapshotValue(MCALL_GROSS_LIMIT), row.GetGrossLimitOfClient(), kRiskGrossValue);
}

}  // namespace

// A row for each kind in kind order, each made at compile time from the fields it sets; a field left
// out is the kind's lack of it (mc_dispatch.h).
constexpr MCALL_KIND_ENTRY kMarginCallKindTable[] = {
    // MCALL_PORTFOLIO_VALUATION
    [] {
        // The empty braces give each field its default first, so whatever the row does not set
        // below has a defined value that readers of the table can test.
        MCALL_KIND_ENTRY k{};
        k.check = LeverageDue<CheckPortfolioValuationMCall>;
        k.market = kStockMarketId;
        k.titleId = IDS_MC_KIND_0;
        k.status = SpotStatus;
        k.templateOf = PortfolioValuationTemplate;
        k.usesSmsTemplate = PortfolioValuationUsesSms;
        k.compose = ComposePortfolioValuation;
        k.subject = ParamSetSubject;
        k.statusText = PortfolioValuationStatus;
        k.saveMemory = SaveSpotStatus;
        k.logged = true;
        // Database types are a numbering of their own and do not follow the kind: kind 0 is 8,
        // kind 2 is 0, kind 6 is 9. Take the type from here and never compute it from the kind.
        k.dbType = 8;
        k.templateByStatus = true;
        // Set for this kind alone; its template function yields nothing for a firm without a
        // parameter set.
        k.templateOfParamSet = true;
        return k;
    }(),
    // MCALL_SHORT_POSITION
    [] {
        MCALL_KIND_ENTRY k{};
        k.check = LeverageDue<CheckShortPositionMCall>;
        // The walk saves each position's snapshot itself, so this row sets neither saveMemory nor
        // a status.
        k.eachDuePosition = EachDueShortPosition;
        k.market = kStockMarketId;
        k.titleId = IDS_MC_KIND_1;
        k.templateOf = ShortPositionTemplate;
        k.usesSmsTemplate = ShortPositionUsesSms;
        k.compose = ComposeShortPosition;
        k.subject = ParamSetSubject;
        k.statusText = ShortPositionStatus;
        return k;
    }(),
    // MCALL_MARGIN_LEVEL
    [] {
        MCALL_KIND_ENTRY k{};
        // The gate accepts stocks or FX, whereas the market field can name just one, so the field
        // alone does not tell whether the kind is active.
        k.check = SpotOrFxDue<CheckMarginLevelMCall>;
        k.market = kStockMarketId;
        k.titleId = IDS_MC_KIND_2;
        k.status = SpotMarginLevel;
        k.templateOf = MarginLevelTemplate;
        k.usesSmsTemplate = MarginLevelUsesSms;
        k.compose = ComposeByRow<ComposeMarginLevelText>;
        k.subject = KindSubject<MCALL_MARGIN_LEVEL>;
        k.statusText = MarginLevelStatus;
        k.saveMemory = SaveSpotMarginLevel;
        k.logged = true;
        // Zero is a real database type here, so it cannot double as a mark for "no type".
        k.dbType = 0;
        k.templateByStatus = true;
        return k;
    }(),
    // MCALL_UNUSED_QUOTA
    [] {
        MCALL_KIND_ENTRY k{};
        k.check = SpotOrFxDue<CheckUnusedQuotaMCall>;
        k.eachDuePosition = EachDueQuota;
        k.market = kStockMarketId;
        k.titleId = IDS_MC_KIND_3;
        k.templateOf = OwnTemplate<MCALL_UNUSED_QUOTA>;
        k.usesSmsTemplate = OwnTemplateUsesSms<MCALL_UNUSED_QUOTA>;
        k.compose = ComposeUnusedQuota;
        // Deliberately another kind's number: the subject comes from the options of kind 2, so
        // editing that subject changes both kinds.
        k.subject = KindSubject<MCALL_MARGIN_LEVEL>;
        k.statusText = UnusedQuotaStatus;
        return k;
    }(),
    // MCALL_NEGATIVE_FUNDS
    [] {
        MCALL_KIND_ENTRY k{};
        k.check = DerivativesDue<CheckNegativeFundsMCall>;
        k.market = kDerivativesMarketId;
        k.titleId = IDS_MC_KIND_4;
        k.templateOf = OwnTemplate<MCALL_NEGATIVE_FUNDS>;
        k.usesSmsTemplate = OwnTemplateUsesSms<MCALL_NEGATIVE_FUNDS>;
        k.compose = ComposeByRow<ComposeNegativeFundsText>;
        k.subject = KindSubject<MCALL_NEGATIVE_FUNDS>;
        k.statusText = FixedStatus<IDS_MC_NEG_FUNDS>;
        k.saveMemory = SaveValue<MCALL_NEGATIVE_FUNDS>;
        // Works together with SaveValue above: the value that one stores for kind 4 is the value
        // this one tests. The kinds with a level set no such test.
        k.stillStands = NegativeFundsStands;
        k.logged = true;
        k.dbType = 1;
        return k;
    }(),
    // MCALL_FUNDS_ADEQUACY
    [] {
        MCALL_KIND_ENTRY k{};
        k.check = DerivativesDue<CheckFundsAdequacyMCall>;
        k.market = kDerivativesMarketId;
        k.titleId = IDS_MC_KIND_5;
        k.status = FundsLevel<MCALL_FUNDS_ADEQUACY>;
        k.templateOf = FundsAdequacyTemplate;
        k.usesSmsTemplate = FundsAdequacyUsesSms;
        k.compose = ComposeFundsAdequacy<MCALL_FUNDS_ADEQUACY>;
        k.subject = LevelSubject<MCALL_FUNDS_ADEQUACY>;
        k.statusText = FundsAdequacyStatus<MCALL_FUNDS_ADEQUACY, kRiskFundsAdequacy>;
        k.saveMemory = SaveFundsLevel<MCALL_FUNDS_ADEQUACY>;
        k.logged = true;
        k.dbType = 2;
        return k;
    }(),
    // MCALL_FUNDS_ADEQUACY_OPEN
    [] {
        MCALL_KIND_ENTRY k{};
        // The same check as kind 5; the kind number passed at the call is what distinguishes them.
        k.check = DerivativesDue<CheckFundsAdequacyMCall>;
        k.market = kDerivativesMarketId;
        k.titleId = IDS_MC_KIND_6;
        k.status = FundsLevel<MCALL_FUNDS_ADEQUACY_OPEN>;
        k.templateOf = FundsAdequacyOpenTemplate;
        k.usesSmsTemplate = FundsAdequacyOpenUsesSms;
        k.compose = ComposeFundsAdequacy<MCALL_FUNDS_ADEQUACY_OPEN>;
        k.subject = LevelSubject<MCALL_FUNDS_ADEQUACY_OPEN>;
        k.statusText = FundsAdequacyStatus<MCALL_FUNDS_ADEQUACY_OPEN, kRiskFundsAdequacyOpen>;
        k.saveMemory = SaveFundsLevel<MCALL_FUNDS_ADEQUACY_OPEN>;
        k.logged = true;
        k.dbType = 9;
        return k;
    }(),
    // MCALL_COLLATERAL_RATIO
    [] {
        MCALL_KIND_ENTRY k{};
        k.check = DerivativesDue<CheckCollateralRatioMCall>;
        k.market = kDerivativesMarketId;
        k.titleId = IDS_MC_KIND_7;
        k.templateOf = OwnTemplate<MCALL_COLLATERAL_RATIO>;
        k.usesSmsTemplate = OwnTemplateUsesSms<MCALL_COLLATERAL_RATIO>;
        k.compose = ComposeByRow<ComposeCollateralRatioText>;
        k.subject = KindSubject<MCALL_COLLATERAL_RATIO>;
        k.statusText = CollateralRatioStatus;
        k.saveMemory = SaveCollateralRatio;
        // Reads the snapshot that SaveCollateralRatio leaves, so changing one of the pair means
        // changing the other.
        k.stillStands = CollateralRatioStands;
        k.logged = true;
        k.dbType = 3;
        return k;
    }(),
    // MCALL_PLANNED_COLLATERAL_RATIO
    [] {
        MCALL_KIND_ENTRY k{};
        k.check = DerivativesDue<CheckPlannedCollateralRatioMCall>;
        k.market = kDerivativesMarketId;
        k.titleId = IDS_MC_KIND_8;
        k.templateOf = OwnTemplate<MCALL_PLANNED_COLLATERAL_RATIO>;
        k.usesSmsTemplate = OwnTemplateUsesSms<MCALL_PLANNED_COLLATERAL_RATIO>;
        k.compose = ComposeByRow<ComposePlannedCollateralRatioText>;
        k.subject = KindSubject<MCALL_PLANNED_COLLATERAL_RATIO>;
        k.statusText = PlannedCollateralRatioStatus;
        k.saveMemory = SaveValue<MCALL_PLANNED_COLLATERAL_RATIO>;
        k.stillStands = PlannedCollateralRatioStands;
        k.logged = true;
        k.dbType = 4;
        return k;
    }(),
    // MCALL_COMPOSITE_CRITERION
    [] {
        MCALL_KIND_ENTRY k{};
        k.check = DerivativesDue<CheckCompositeCriterionMCall>;
        k.market = kDerivativesMarketId;
        k.titleId = IDS_MC_KIND_9;
        k.templateOf = OwnTemplate<MCALL_COMPOSITE_CRITERION>;
        k.usesSmsTemplate = OwnTemplateUsesSms<MCALL_COMPOSITE_CRITERION>;
        k.compose = ComposeByRow<ComposeCompositeCriterionText>;
        k.subject = KindSubject<MCALL_COMPOSITE_CRITERION>;
        k.statusText = CompositeCriterionStatus;
        k.saveMemory = SaveCompositeCriterion;
        // Depends on the kind 9 snapshot, so it must stay paired with SaveCompositeCriterion.
        k.stillStands = CompositeCriterionStands;
        k.logged = true;
        k.dbType = 5;
        return k;
    }(),
    // MCALL_RISK_PARAM
    [] {
        MCALL_KIND_ENTRY k{};
        k.check = DerivativesDue<CheckRiskParamMCall>;
        k.market = kDerivativesMarketId;
        k.titleId = IDS_MC_KIND_10;
        k.templateOf = OwnTemplate<MCALL_RISK_PARAM>;
        k.usesSmsTemplate = OwnTemplateUsesSms<MCALL_RISK_PARAM>;
        k.compose = ComposeByRow<ComposeRiskParamText>;
        k.subject = KindSubject<MCALL_RISK_PARAM>;
        k.statusText = RiskParamStatus;
        k.saveMemory = SaveValue<MCALL_RISK_PARAM>;
        k.stillStands = RiskParamStands;
        k.logged = true;
        k.dbType = 6;
        return k;
    }(),
    // MCALL_GROSS_LIMIT
    [] {
        MCALL_KIND_ENTRY k{};
        k.check = DerivativesDue<CheckGrossLimitMCall>;
        k.market = kDerivativesMarketId;
        k.titleId = IDS_MC_KIND_11;
        k.templateOf = OwnTemplate<MCALL_GROSS_LIMIT>;
        k.usesSmsTemplate = OwnTemplateUsesSms<MCALL_GROSS_LIMIT>;
        k.compose = ComposeByRow<ComposeGrossLimitText>;
        k.subject = KindSubject<MCALL_GROSS_LIMIT>;
        k.statusText = FixedStatus<IDS_MC_GROSS_EXCESS>;
        k.saveMemory = SaveValue<MCALL_GROSS_LIMIT>;
        k.stillStands = GrossLimitStands;
        // The only row that sets this, which makes kind 11 the one for which IsMarginCallToBroker
        // answers true.
        k.toBroker = true;
        k.logged = true;
        k.dbType = 11;
        return k;
    }(),
};
const size_t kMarginCallKindTableCount = std::size(kMarginCallKindTable);
// The table is indexed by kind, so a row's place is its kind number. This catches a missing or
// surplus row, but not two rows that have changed places.
static_assert(std::size(kMarginCallKindTable) == kMarginCallKinds, "one entry per kind");
// A new kind needs an entry in the facts as well as a row here, or the build stops.
static_assert(std::size(kMarginCallKindFacts) == kMarginCallKinds, "the facts of every kind");

// The range test covers both ends, so -1 and 12 give null, and callers must test for it. The
// pointer leads into the constant table and is not the caller's to free.
const MCALL_KIND_ENTRY* MarginCallKindEntry(int kind) {
    return kind >= 0 && kind < kMarginCallKinds ? &kMarginCallKindTable[kind] : nullptr;
}

bool IsMarginCallToBroker(int kind) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    return entry && entry->toBroker;
}

// An unknown kind gives -1, since 0 is the type of kind 2. Kinds 1 and 3 set no type, so they
// return the field's default.
int MarginCallKindToDbType(int kind) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    return entry ? entry->dbType : -1;
}
