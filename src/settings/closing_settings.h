// The closing options in section "Vantrel2": which positions the closing engine closes and how, its client
// filter, spreads and comment, and the class codes of its small lots (market slot 1) and of FX closing
// (market slot 2) with that market's currency pairs. A base of the settings object, whose static getters
// read the one object.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "records/currency_record.h"
#include "settings/codes_filter.h"
#include "settings/currency_sections.h"
#include "settings/setting_keys.h"

// The FX-market closing's default pair, USD with USD000UTSTOM; the closing dialogs reset to it.
CURRENCY_RECORD_SET MakeDefaultCurrencyPairs();
// Section "Vantrel2_CurrencyPairs" of the FX-market closing (market slot 2).
void LoadClosingCurrencyPairs(const char* file, CURRENCY_RECORD_SET& records);
void SaveClosingCurrencyPairs(const char* file, const CURRENCY_RECORD_SET& records);

// The closing keys of section "Vantrel2" in the order of the file, one row each (settings/setting_keys.h).
#define VANTREL_CLOSING_KEYS(KEY, ROW, RUN) \
    KEY(GetLoadCloseCodesFilter, SetLoadCloseCodesFilter, Flag(0), "LoadCloseCodesFilter", m_closeFilter->enabled) \
    KEY(GetCloseCodesFilterFile, SetCloseCodesFilterFile, Text(), "CloseCodesFilterFile", m_closeFilter->fileName) \
    KEY(GetCloseByDiscounts, SetCloseByDiscounts, Flag(1), "CloseByDiscounts", m_closeByDiscounts) \
    KEY(GetCloseByMarginLevel, SetCloseByMarginLevel, Flag(0), "CloseByMarginLevel", m_closeByMarginLevel) \
    KEY(GetCloseLongNonMarginPositions, SetCloseLongNonMarginPositions, \
        Flag(0), "CloseLongNonMarginPositions", m_closeLongNonMarginPositions) \
    KEY(GetCloseLongWithCurrencyPos, SetCloseLongWithCurrencyPos, \
        Flag(0), "CloseLongWithCurrencyPos", m_closeLongWithCurrencyPos) \
    KEY(GetCloseCurrencyPositions, SetCloseCurrencyPositions, \
        Flag(0), "CloseCurrencyPositions", m_closeCurrencyPositions) \
    ROW(GetUseSpecialLotsClass(1), Flag(0), "EnableSmallLots", m_enableSmallLots) \
    ROW(GetSpecialLotsClassCode(1), \
        Text(DefaultClosingSpecialLotsClassCode(1)), "SmallLotsClassCode", m_smallLotsClassCode) \
    KEY(GetCloseFuturesBySpotRiskParams, SetCloseFuturesBySpotRiskParams, \
        Flag(0), "CloseFuturesBySpotRiskParams", m_closeFuturesBySpotRiskParams) \
    KEY(GetCloseFuturesByFutRiskParams, SetCloseFuturesByFutRiskParams, \
        Flag(0), "CloseFuturesByFutRiskParams", m_closeFuturesByFutRiskParams) \
    KEY(GetCloseOptionsPositions, SetCloseOptionsPositions, Flag(0), "CloseOptionsPositions", m_closeOptionsPositions) \
    KEY(GetUseTheoreticalPrice, SetUseTheoreticalPrice, Flag(0), "UseTheoreticalPrice", m_useTheoreticalPrice) \
    KEY(GetSkipOppositePositions, SetSkipOppositePositions, Flag(0), "SkipOppositePositions", m_skipOppositePositions) \
    ROW(GetConsiderActiveOrders(3), Flag(1), "ConsiderActiveOrders", m_considerActiveOrders[3]) \
    RUN(ActiveOrdersOfEverySlot) \
    KEY(GetCloseSubbrokerViaSubclients, SetCloseSubbrokerViaSubclients, \
        Flag(0), "CloseSubbrokerViaSubclients", m_closeSubbrokerViaSubclients) \
    KEY(GetMainClosePositionCurrencyCode, SetMainClosePositionCurrencyCode, \
        Text("SUR"), "MainClosePositionCurrencyCode", m_mainClosePositionCurrencyCode) \
    ROW(GetCloseSpread(false), \
        Number(0, 4).OfField(IDD_CLOSE_ORDER_PARAMS_PAGE, IDC_OP_SPREAD), "CloseSpread", m_closeSpread) \
    ROW(GetCloseSpread(true), \
        Number::OrAbove(4).OfField(IDD_CLOSE_ORDER_PARAMS_PAGE, IDC_OP_SMALL_SPREAD), "CloseSmalSpread", \
        m_closeSmallSpread) \
    KEY(GetComment, SetComment, Text(), "Comment", m_comment) \
    KEY(GetCloseMktClasses, SetCloseMktClasses, List(12), "CloseMktClasses", m_closeMktClasses) \
    RUN(CurrencyPairs) \
    ROW(GetMarketClassCode(kFxClosingMarketSlot), \
        Text(DefaultClosingClassCode(kFxClosingMarketSlot)), "CurrencyClassCode", m_currencyClassCode) \
    ROW(GetUseSpecialLotsClass(kFxClosingMarketSlot), Flag(0), "UseCloseFxFractQtyClass", m_useCloseFxFractQtyClass) \
    ROW(GetSpecialLotsClassCode(kFxClosingMarketSlot), \
        Text(DefaultClosingSpecialLotsClassCode(kFxClosingMarketSlot)), "CloseFxFractQtyClassCode", \
        m_closeFxFractQtyClassCode)

class CVantrel_ClosingSettings {
public:
    using KeySection = CVantrel_ClosingSettings;

    CVantrel_ClosingSettings();

    // Client slots 0 to 3 of the closing engine; 4 means none.
    static bool GetConsiderActiveOrders(int clientSlot);
    void SetConsiderActiveOrders(int clientSlot, bool value);
    // false: "CloseSpread", true: "CloseSmalSpread".
    static double GetCloseSpread(bool smallLots);
    void SetCloseSpread(bool smallLots, double value);

    // Market slots 1 (small lots) and 2 (FX closing); an empty view for another slot.
    MARKET_SLOT ClosingMarketSlot(int marketSlot);
    // The slots' values without the key: null for a slot that has none.
    static const char* DefaultClosingClassCode(int marketSlot);
    static const char* DefaultClosingSpecialLotsClassCode(int marketSlot);
    // The records the FX market page resets to: USD with USD000UTSTOM, EUR with EUR_RUB__TOM and GBP with
    // GBPRUB_TOM (a missing section still loads USD alone).
    static CURRENCY_RECORD_SET DefaultClosingMarketClassSet();

protected:
    // The closing keys of the main section and the FX closing's currency pairs; the close-position rules
    // are the caller's.
    void LoadClosing(const char* file);
    void SaveClosing(const char* file);
    VANTREL_CLOSING_KEYS(VANTREL_KEY_NONE, VANTREL_KEY_NONE, VANTREL_KEY_RUN_DECLARED)

    // The one settings object's; null while there is none.
    static KeySection* One();
    static const std::vector<setting_keys::ROW<KeySection>>& Keys();

    std::unique_ptr<CODES_FILTER> m_closeFilter;
    bool m_closeByDiscounts = true;
    bool m_closeByMarginLevel = false;
    bool m_closeLongNonMarginPositions = false;
    bool m_closeFuturesByFutRiskParams = false;
    bool m_closeOptionsPositions = false;
    bool m_useTheoreticalPrice = false;
    bool m_skipOppositePositions = false;
    bool m_considerActiveOrders[4] = {true, true, true, true};
    bool m_closeSubbrokerViaSubclients = false;
    std::string m_mainClosePositionCurrencyCode = "SUR";
    bool m_closeCurrencyPositions = false;
    bool m_closeFuturesBySpotRiskParams = false;
    bool m_closeLongWithCurrencyPos = false;
    // FX closing (market slot 2).
    CURRENCY_RECORD_SET m_currencyPairs;
    char m_currencyClassCode[13] = {};
    // Small lots (market slot 1).
    bool m_enableSmallLots = false;
    char m_smallLotsClassCode[13] = {};
    // Spreads, comment, closing market classes.
    double m_closeSpread = 0;
    double m_closeSmallSpread = 0;
    std::string m_comment;
    std::set<std::string> m_closeMktClasses;
    // The fractional-quantity class of FX closing (slot 2).
    bool m_useCloseFxFractQtyClass = false;
    char m_closeFxFractQtyClassCode[13] = {};

public:
    VANTREL_CLOSING_KEYS(VANTREL_KEY_ACCESSORS, VANTREL_KEY_NONE, VANTREL_KEY_NONE)
};
