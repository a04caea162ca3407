// The closing options in section "Vantrel2": which positions the closing engine closes and how, its client
// filter, spreads and comment, and the class codes of its small lots (market slot 1) and of FX closing
// (market slot 2) with that market's currency pairs. A base of the settings object, whose static getters
// read the one object.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "records/currency_record.h"
#include "settings/codes_filter.h"
#include "settings/currency_sections.h"

// The FX-market closing's default pair, USD with USD000UTSTOM; the closing dialogs reset to it.
CURRENCY_RECORD_SET MakeDefaultCurrencyPairs();
// Section "Vantrel2_CurrencyPairs" of the FX-market closing (market slot 2).
void LoadClosingCurrencyPairs(const char* file, CURRENCY_RECORD_SET& records);
void SaveClosingCurrencyPairs(const char* file, const CURRENCY_RECORD_SET& records);

class CVantrel_ClosingSettings {
public:
    CVantrel_ClosingSettings();

    static bool GetLoadCloseCodesFilter();
    void SetLoadCloseCodesFilter(bool value);
    static const std::string& GetCloseCodesFilterFile();
    void SetCloseCodesFilterFile(const char* file);
    static bool GetCloseByDiscounts();
    void SetCloseByDiscounts(bool value);
    static bool GetCloseByMarginLevel();
    void SetCloseByMarginLevel(bool value);
    static bool GetCloseLongNonMarginPositions();
    void SetCloseLongNonMarginPositions(bool value);
    static bool GetCloseLongWithCurrencyPos();
    void SetCloseLongWithCurrencyPos(bool value);
    static bool GetCloseCurrencyPositions();
    void SetCloseCurrencyPositions(bool value);
    static bool GetCloseFuturesBySpotRiskParams();
    void SetCloseFuturesBySpotRiskParams(bool value);
    static bool GetCloseFuturesByFutRiskParams();
    void SetCloseFuturesByFutRiskParams(bool value);
    static bool GetCloseOptionsPositions();
    void SetCloseOptionsPositions(bool value);
    static bool GetUseTheoreticalPrice();
    void SetUseTheoreticalPrice(bool value);
    static bool GetSkipOppositePositions();
    void SetSkipOppositePositions(bool value);
    // Client slots 0 to 3 of the closing engine; 4 means none.
    static bool GetConsiderActiveOrders(int clientSlot);
    void SetConsiderActiveOrders(int clientSlot, bool value);
    static bool GetCloseSubbrokerViaSubclients();
    void SetCloseSubbrokerViaSubclients(bool value);
    static const char* GetMainClosePositionCurrencyCode();
    void SetMainClosePositionCurrencyCode(const char* code);
    // false: "CloseSpread", true: "CloseSmalSpread".
    static double GetCloseSpread(bool smallLots);
    void SetCloseSpread(bool smallLots, double value);
    static const char* GetComment();
    void SetComment(const char* text);
    static const std::set<std::string>& GetCloseMktClasses();
    void SetCloseMktClasses(const std::set<std::string>& classes);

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
    void SaveClosing(const char* file) const;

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
};
