// How the writer's two enqueue operations fill their records from a client's margin row.
#include "delivery/db_client.h"

#include <cstdio>
#include <iterator>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "model/margin_row.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

// A text cut to the room of a fixed field.
std::string Cut(const std::string& text, size_t length) { return text.size() > length ? text.substr(0, length) : text; }

// What the record of a kind that keeps one risk parameter's value carries, by the kind's value slot: the
// parameter whose value is its margin, and the level that parameter is held to (none for the planned net
// positions).
struct DB_VALUE_SLOT_VALUES {
    MCALL_VALUE_SLOT slot;
    int (*param)();
    double (*level)(const CVantrel_DBRowValues& row);
};
template <RiskParamId id>
int DbRiskParam() {
    return id;
}
double DbPlannedCollateralLevel(const CVantrel_DBRowValues&) { return CVantrel_MarginCallKinds::GetECLGOLevel(); }
double DbChosenParamLevel(const CVantrel_DBRowValues&) { return CVantrel_MarginCallKinds::GetUPLevel(); }
double DbGrossLimit(const CVantrel_DBRowValues& row) { return row.GetGrossLimitOfClient(); }
constexpr DB_VALUE_SLOT_VALUES kDbValueSlotValues[] = {
    {kPlannedNettoValue, DbRiskParam<kRiskPlannedNettoPositions>, nullptr},
    {kPlannedCollateralValue, DbRiskParam<kRiskPlannedCollateralRatio>, DbPlannedCollateralLevel},
    {kChosenParamValue, CVantrel_MarginCallKinds::GetUPParam, DbChosenParamLevel},
    {kGrossValue, DbRiskParam<kRiskGrossValue>, DbGrossLimit},
};

// What the record of a funds adequacy kind carries, by the kind's level set: the parameter whose value is
// its margin, and the set's level of the row's status.
struct DB_FUNDS_LEVEL_VALUES {
    RiskParamId param;
    double (*level)(int status);
};
constexpr DB_FUNDS_LEVEL_VALUES kDbFundsLevelValues[] = {
    {kRiskFundsAdequacy, CVantrel_MarginCallKinds::GetSFRLevel},        // all positions
    {kRiskFundsAdequacyOpen, CVantrel_MarginCallKinds::GetSFRLevelFp},  // open positions
};

// A row of values for every value slot in slot order, and for the level set of every kind that has one: a
// kind whose slot has no values is not built.
constexpr bool EveryKindSlotHasDbValues() {
    for (size_t slot = 0; slot < std::size(kDbValueSlotValues); ++slot) {
        if (kDbValueSlotValues[slot].slot != static_cast<int>(slot)) return false;
    }
    for (const MCALL_KIND_FACTS& facts : kMarginCallKindFacts) {
        const bool value = facts.memory == MCALL_MEMORY::kValue;
        const bool level = facts.memory == MCALL_MEMORY::kFundsLevel;
        const size_t rows = value ? std::size(kDbValueSlotValues) : level ? std::size(kDbFundsLevelValues) : 0;
        if ((value || level) && (facts.slot < 0 || static_cast<size_t>(facts.slot) >= rows)) return false;
    }
    return true;
}
static_assert(std::size(kDbValueSlotValues) == kValueSlotCount, "the values of every value slot");
static_assert(EveryKindSlotHasDbValues(), "the values of every kind's slot, in slot order");

void FillPortfolioValuationValues(const CVantrel_DBRowValues& row, MCALL_DB_ITEM& item) {
    item.Equity = row.GetSpotAssets();
    item.Margin = row.GetSpotStartMargin();
    item.MinMargin = row.GetSpotMinMargin();
}

// The margin level with the settings' levels of the client's kind, qualified or not.
void FillMarginLevelValues(const CVantrel_DBRowValues& row, MCALL_DB_ITEM& item) {
    const bool qualified = CSettings::GetUseQualClients() && row.GetHostParam36Flag();
    item.Equity = row.GetSpotAssets();
    item.Margin = row.GetSpotMargin();
    item.MinMargin = qualified ? CSettings::GetQualClosingMarginLevel() : CSettings::GetClosingMarginLevel();
    item.LimitMargin = qualified ? CSettings::GetQualRestrictionMarginLevel() : CSettings::GetRestrictionMarginLevel();
    item.TargetMargin = qualified ? CSettings::GetQualDemandMarginLevel() : CSettings::GetDemandMarginLevel();
    item.DepoValue = row.GetSpotValue6() + row.GetSpotValue5();
    item.MoneyValue = row.GetSpotValue43() + row.GetSpotValue44();
}

// The values of the kind's notice from the row, as the record its notices keep in the row tells: its
// margin and level, and for some kinds the equity and levels of the margin. Every record the kinds' facts
// name has its case: the switch takes no default, and one that leaves out a record is not built.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
void FillKindValues(int kind, const std::string& firm, const CVantrel_DBRowValues& row, MCALL_DB_ITEM& item) {
    item.Margin = 0;
    item.MinMargin = 0;
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(kind);
    if (!facts) return;
    switch (facts->memory) {
    case MCALL_MEMORY::kSpotLevel:
        FillPortfolioValuationValues(row, item);
        break;
    case MCALL_MEMORY::kSpotMarginLevel:
        FillMarginLevelValues(row, item);
        break;
    case MCALL_MEMORY::kValue: {
        const DB_VALUE_SLOT_VALUES& values = kDbValueSlotValues[facts->slot];
        if (values.level) item.MCLevel = values.level(row);
        item.Margin = row.GetValue(values.param());
        break;
    }
    case MCALL_MEMORY::kFundsLevel: {
        const DB_FUNDS_LEVEL_VALUES& values = kDbFundsLevelValues[facts->slot];
        const bool automatic = CVantrel_Settings::IsSendEnabled(firm.c_str(), kind, 0, nullptr);
        item.MCLevel = values.level(row.GetDerivativesLevel(facts->slot, automatic));
        item.Margin = row.GetValue(values.param);
        break;
    }
    case MCALL_MEMORY::kCollateralRatio: {
        const double value = row.GetValue(kRiskCollateralRatio);
        const bool below = DoubleLess(value, CVantrel_MarginCallKinds::GetCLGOLevel());
        item.MCLevel = below ? 0.0 : 1.0;
        item.Margin = below ? value : row.GetSumValue();
        break;
    }
    case MCALL_MEMORY::kCompositeCriterion:
        item.RiskParam = CVantrel_MarginCallKinds::GetCompCriterionRiskParam(row.GetRowKind());
        if (item.RiskParam == kRiskPortfolioValue) {
            FillPortfolioValuationValues(row, item);
        } else {
            item.MCLevel = CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal(row.GetRowKind());
            item.Margin = row.GetValue(item.RiskParam);
        }
        break;
    case MCALL_MEMORY::kShortPositions:
    case MCALL_MEMORY::kQuotas:  // a notice per position writes no values
        break;
    }
}
#pragma GCC diagnostic pop

// The futures values both records carry for a row whose market takes in the futures (types 1 and 2).
void FillFuturesValues(const CVantrel_DBRowValues& row, MCALL_DB_ITEM& item) {
    item.VarMargin = row.GetValue(kRiskVariationMargin);
    item.FutMrkAssets = row.GetValue(kRiskDerivativesAssets);
    item.CbplUsed = row.GetValue(kRiskNettoPositions);
    item.CbplUsedForPos = row.GetValue(kRiskClearPositions);
}

}  // namespace

bool CVantrel_DBClient::EnqueueMarginCall(int kind, int subType, const char* text, const char* subject,
                                          const char* emails, const CVantrel_DBRowValues& row, int time) {
    if (!text || !subject) return false;
    const std::string firm = row.GetFirmCode();
    MCALL_DB_ITEM item(0, CVantrel_NoticeChannels::GetDBTableName(0), time, firm.c_str(), row.GetClientCode().c_str());
    FillKindValues(kind, firm, row, item);
    const int marketType = row.GetMarketType();
    const int clientType = row.GetClientType();
    if ((marketType == 0 || marketType == 1) && (clientType == 4 || clientType == 5)) {
        item.Rcv1 = row.GetSpotNcr1();
        item.Rcv2 = row.GetSpotNcr2();
    }
    if (marketType == 1 || marketType == 2) FillFuturesValues(row, item);
    item.MCKind = kind;
    item.MCType = m_dbTypeOfKind ? m_dbTypeOfKind(kind) : -1;
    item.SubType = subType;
    item.CorrMargin = row.GetSpotLevel0Limit();

    // The text goes to the database as it is: it is bound as a parameter, so its quotes stay single.
    // It is kept whole, the last piece taking the rest: the statement cuts it to the columns the table
    // has when it is written, and says so.
    std::string rest = text;
    for (size_t n = 0; n < kMsgTextColumnCount && !rest.empty(); ++n) {
        int size = GetMsgTextSize(MsgTextColumnName(n));
        if (size <= 0 || n + 1 == kMsgTextColumnCount) size = static_cast<int>(rest.size());
        item.MsgTexts.push_back(rest.substr(0, static_cast<size_t>(size)));
        rest.erase(0, static_cast<size_t>(size));
    }
    CopyTextToBuffer(item.SubjText, sizeof item.SubjText, subject);
    CopyTextToBuffer(item.EMails, sizeof item.EMails, emails ? emails : "");
    AddToQueue(std::move(item), "Margin Call");
    return true;
}

bool CVantrel_DBClient::EnqueuePortfolioLog(const CVantrel_DBRowValues& row, int time) {
    MCALL_DB_ITEM item(1, CVantrel_NoticeChannels::GetDBTableName(1), time, row.GetFirmCode().c_str(),
                       row.GetClientCode().c_str());
    item.RecordType = 1;
    const int marketType = row.GetMarketType();
    const int clientType = row.GetClientType();
    const bool spot = marketType == 0 || marketType == 1;
    if (marketType == 1) item.FuturesCode = Cut(row.GetLinkedCode(), 12);
    if (spot) {
        char kind[32];
        snprintf(kind, sizeof kind, "T%ld", static_cast<long>(row.GetKind()));
        item.LimitKind = Cut(kind, 4);
    }
    int marginTypeId = 0;
    if (spot) {
        static const int kByClientType[] = {0, IDS_MARGIN_TYPE_ML, IDS_MARGIN_TYPE_MP, IDS_MARGIN_TYPE_MOP,
                                            IDS_MARGIN_TYPE_MD, IDS_MARGIN_TYPE_MD_PLUS};
        if (clientType >= 1 && clientType <= 5) marginTypeId = kByClientType[clientType];
    } else if (marketType == 2) {
        marginTypeId = IDS_MARGIN_TYPE_F;
    }
    if (marginTypeId) CopyTextToBuffer(item.MarginType, sizeof item.MarginType, LoadResString(marginTypeId).c_str());
    item.Equity = row.GetSpotAssets();
    if (spot && clientType >= 0 && clientType <= 3) item.Margin = row.GetSpotMargin();
    if (spot && (clientType == 4 || clientType == 5)) {
        item.InitMargin = row.GetSpotStartMargin();
        item.MinMargin = row.GetSpotMinMargin();
        item.CorrMargin = row.GetSpotLevel0Limit();
        item.Rcv1 = row.GetSpotNcr1();
        item.Rcv2 = row.GetSpotNcr2();
    }
    if (marketType == 1 || marketType == 2) {
        FillFuturesValues(row, item);
        item.FutRateAssetOpen = row.GetValue(kRiskFundsAdequacyOpen);
    }
    AddToQueue(std::move(item), LoadResString(IDS_CLOSING).c_str());
    return true;
}

