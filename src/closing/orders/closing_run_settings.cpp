// The only place of the closing engine that reads the module's settings object.
#include "closing/orders/closing_run_settings.h"

#include "closing/orders/close_order.h"
#include "settings/vantrel_settings.h"

namespace {

// The slot's class codes may be absent: they are then empty.
std::string ClassCode(const char* code) { return code ? code : ""; }

// Both class codes go through ClassCode into strings of the record's own, so a null code reads as
// empty and the record keeps its text when the settings change.
CLOSING_MARKET_SETTINGS MarketFromSettings(int marketSlot) {
    CLOSING_MARKET_SETTINGS market;
    market.classCode = ClassCode(CVantrel_MarketSlots::GetMarketClassCode(marketSlot));
    market.useSpecialLotsClass = CVantrel_MarketSlots::GetUseSpecialLotsClass(marketSlot);
    market.specialLotsClassCode = ClassCode(CVantrel_MarketSlots::GetSpecialLotsClassCode(marketSlot));
    market.currencies = CVantrel_MarketSlots::GetCurrencyPairs(marketSlot);
    return market;
}

}  // namespace

// Each value is read here once, and everything but the store is held by value. The store stays a
// pointer, so it has to live as long as the record is used.
CLOSING_RUN_SETTINGS CLOSING_RUN_SETTINGS::FromSettings(CVantrel_StoredRows* store) {
    CLOSING_RUN_SETTINGS settings;
    settings.store = store;
    settings.offlineMode = CVantrel_FileOnlyValues::GetOfflineMode();
    settings.useQualClients = CSettings::GetUseQualClients() != 0;
    settings.closeSubbrokerViaSubclients = CVantrel_ClosingSettings::GetCloseSubbrokerViaSubclients();
    settings.closeByMarginLevel = CVantrel_ClosingSettings::GetCloseByMarginLevel();
    settings.closeByDiscounts = CVantrel_ClosingSettings::GetCloseByDiscounts();
    settings.closeFuturesBySpotRiskParams = CVantrel_ClosingSettings::GetCloseFuturesBySpotRiskParams();
    settings.closeCurrencyPositions = CVantrel_ClosingSettings::GetCloseCurrencyPositions();
    settings.closeFuturesEnabled = CVantrel_Settings::IsCloseFuturesEnabled();
    settings.closeFuturesByFutRiskParams = CVantrel_ClosingSettings::GetCloseFuturesByFutRiskParams();
    settings.useTheoreticalPrice = CVantrel_ClosingSettings::GetUseTheoreticalPrice();
    settings.closeOptionsPositions = CVantrel_ClosingSettings::GetCloseOptionsPositions();
    settings.skipOppositePositions = CVantrel_ClosingSettings::GetSkipOppositePositions();
    // The array's size drives the loop, giving slots 0 to 3. ConsiderActiveOrders checks against
    // the same size, so a larger array needs no other change here.
    for (size_t slot = 0; slot < settings.considerActiveOrders.size(); ++slot) {
        settings.considerActiveOrders[slot] = CVantrel_ClosingSettings::GetConsiderActiveOrders(static_cast<int>(slot));
    }
    // The argument is the small-lots flag, the same one the record's CloseSpread takes to choose
    // between the two values.
    settings.closeSpread = CVantrel_ClosingSettings::GetCloseSpread(false);
    settings.closeSmallSpread = CVantrel_ClosingSettings::GetCloseSpread(true);
    settings.comment = CVantrel_ClosingSettings::GetComment();
    settings.mainClosePositionCurrencyCode = ClassCode(CVantrel_ClosingSettings::GetMainClosePositionCurrencyCode());
    settings.closeMktClasses = CVantrel_ClosingSettings::GetCloseMktClasses();
    settings.stockMarket = MarketFromSettings(kCloseMarketStock);
    settings.fxMarket = MarketFromSettings(kCloseMarketFx);
    settings.closePosRules = CVantrel_CloseRules::GetClosePosRules();
    return settings;
}

const CLOSING_MARKET_SETTINGS& CLOSING_RUN_SETTINGS::Market(int marketSlot) const {
    // Static because a reference is returned: a local record would be gone when the caller reads
    // it. All slots other than the two known ones share it.
    static const CLOSING_MARKET_SETTINGS kNone;
    switch (marketSlot) {
        case kCloseMarketStock: return stockMarket;
        case kCloseMarketFx: return fxMarket;
        default: return kNone;
    }
}

// The pointer leads into this record's closePosRules, so it is good only while this record lives
// and its rules are not replaced. A copy of the settings has rules at other addresses.
const CLOSE_POS_RULE* CLOSING_RUN_SETTINGS::FindClientRule(int closingType, const char* clientCode) const {
    // A null code means no own rule, not an error; FindRule then goes on to the all-clients rule.
    if (!clientCode) return nullptr;
    return FindClosePosRuleByKey(closePosRules, kRuleClient, closingType, clientCode);
}

const CLOSE_POS_RULE* CLOSING_RUN_SETTINGS::FindDefaultRule(int closingType) const {
    return FindClosePosRuleByKey(closePosRules, kRuleAllClients, closingType, "");
}

// The client's rule replaces the all-clients rule as a whole: no field is filled in from the
// other. A client with a rule for one closing type still gets the all-clients rule for another
// type.
const CLOSE_POS_RULE* CLOSING_RUN_SETTINGS::FindRule(int closingType, const char* clientCode) const {
    const CLOSE_POS_RULE* rule = FindClientRule(closingType, clientCode);
    return rule ? rule : FindDefaultRule(closingType);
}
