// The class codes of the markets that the closing and the FX rollover trade on, by market slot: 1 small lots
// of the securities market, 2 closing on the currency market, 6 FX rollover. The closing's record keeps
// slots 1 and 2, the FX rollover's slot 6, each handing out its slots' view (MARKET_SLOT); this record only
// picks the owner. A base of the settings object, whose static getters read the one object.
#pragma once

#include "records/currency_record.h"
#include "settings/closing_settings.h"
#include "settings/fx_settings.h"

class CVantrel_MarketSlots : public CVantrel_ClosingSettings, public CVantrel_FxSettings {
public:
    // Class codes are kept to 12 characters.
    static const char* GetMarketClassCode(int marketSlot);
    void SetMarketClassCode(int marketSlot, const char* code);
    static bool GetUseSpecialLotsClass(int marketSlot);
    void SetUseSpecialLotsClass(int marketSlot, bool use);
    static const char* GetSpecialLotsClassCode(int marketSlot);
    void SetSpecialLotsClassCode(int marketSlot, const char* code);
    static const CURRENCY_RECORD_SET& GetCurrencyPairs(int marketSlot);
    void SetCurrencyPairs(int marketSlot, const CURRENCY_RECORD_SET& pairs);
    // The slot's record of the currency; null for a null code or when absent. FindMarketClass is the same.
    static const CURRENCY_RECORD* FindCurrencyPair(int marketSlot, const char* currencyCode);
    static const CURRENCY_RECORD* FindMarketClass(int marketSlot, const char* currencyCode);
    static const char* GetDefaultMarketClassCode(int marketSlot);
    static const char* GetDefaultSpecialLotsClassCode(int marketSlot);
    // The records the FX market page resets to: for slot 2 USD with USD000UTSTOM, EUR with EUR_RUB__TOM
    // and GBP with GBPRUB_TOM (a missing section still loads USD alone); the rollover's pair for slot 6.
    static CURRENCY_RECORD_SET GetDefaultMarketClassSet(int marketSlot);

private:
    MARKET_SLOT Slot(int marketSlot);
    // The one settings object's; an empty view while there is none.
    static MARKET_SLOT OneSlot(int marketSlot);
};
