/*
 * Reads and writes the class codes, special-lots settings and currency pairs of a market slot
 * through a view of pointers into the record that owns the slot. Setters take the view from the
 * object they are called on, while the static getters go through OneSlot to the one settings
 * object. A null pointer in the view means the slot has no such field, so a setter then stores
 * nothing. The defaults at the end are picked by slot number alone and need no settings object.
 */
#include "settings/market_slots.h"

#include "framework/host/text_utils.h"
#include "settings/access_helpers.h"
#include "settings/vantrel_settings.h"

using settings_access::Text;

namespace {

// A null code clears the target just as an empty one does.
void CopyClassCode(char* target, const char* code) { CopyTextToBuffer(target, kMarketClassCodeSize, code ? code : ""); }

}  // namespace

// Each slot is its owner's: the closing's slots 1 and 2, the FX rollover's slot 6.
MARKET_SLOT CVantrel_MarketSlots::Slot(int marketSlot) {
    // Any number but the rollover's goes to the closing's record, unknown ones included.
    return marketSlot == kFxRolloverMarketSlot ? FxMarketSlot() : ClosingMarketSlot(marketSlot);
}

MARKET_SLOT CVantrel_MarketSlots::OneSlot(int marketSlot) {
    CVantrel_MarketSlots* self = SettingsSection<CVantrel_MarketSlots>();
    return self ? self->Slot(marketSlot) : MARKET_SLOT();
}

const char* CVantrel_MarketSlots::GetMarketClassCode(int marketSlot) { return OneSlot(marketSlot).classCode; }
void CVantrel_MarketSlots::SetMarketClassCode(int marketSlot, const char* code) {
    if (char* target = Slot(marketSlot).classCode) CopyClassCode(target, code);
}

bool CVantrel_MarketSlots::GetUseSpecialLotsClass(int marketSlot) {
    const bool* use = OneSlot(marketSlot).useSpecialLots;
    return use && *use;
}
void CVantrel_MarketSlots::SetUseSpecialLotsClass(int marketSlot, bool use) {
    if (bool* target = Slot(marketSlot).useSpecialLots) *target = use;
}

const char* CVantrel_MarketSlots::GetSpecialLotsClassCode(int marketSlot) {
    const char* code = OneSlot(marketSlot).specialLotsClassCode;
    return code ? code : Text(g_emptyString);
}
void CVantrel_MarketSlots::SetSpecialLotsClassCode(int marketSlot, const char* code) {
    if (char* target = Slot(marketSlot).specialLotsClassCode) CopyClassCode(target, code);
}

const CURRENCY_RECORD_SET& CVantrel_MarketSlots::GetCurrencyPairs(int marketSlot) {
    const CURRENCY_RECORD_SET* pairs = OneSlot(marketSlot).currencyPairs;
    // The result is a reference, so the fallback has to be a set that outlives this call.
    return pairs ? *pairs : EmptyValue<CURRENCY_RECORD_SET>();
}
void CVantrel_MarketSlots::SetCurrencyPairs(int marketSlot, const CURRENCY_RECORD_SET& pairs) {
    if (CURRENCY_RECORD_SET* target = Slot(marketSlot).currencyPairs) *target = pairs;
}

const CURRENCY_RECORD* CVantrel_MarketSlots::FindCurrencyPair(int marketSlot, const char* currencyCode) {
    // The record found belongs to the slot's own set, so don't keep the pointer across
    // SetCurrencyPairs, which replaces the contents.
    return FindCurrencyRecord(GetCurrencyPairs(marketSlot), currencyCode);
}
const CURRENCY_RECORD* CVantrel_MarketSlots::FindMarketClass(int marketSlot, const char* currencyCode) {
    return FindCurrencyPair(marketSlot, currencyCode);
}

const char* CVantrel_MarketSlots::GetDefaultMarketClassCode(int marketSlot) {
    if (marketSlot == kFxRolloverMarketSlot) return kDefaultFxClassCode;
    const char* code = DefaultClosingClassCode(marketSlot);
    return code ? code : "Unknown";
}
CURRENCY_RECORD_SET CVantrel_MarketSlots::GetDefaultMarketClassSet(int marketSlot) {
    if (marketSlot == kFxRolloverMarketSlot) return GetDefaultFxCurrencyPairs();
    // Slot 1 gets an empty set, since only slots 2 and 6 have default pairs.
    if (marketSlot == kFxClosingMarketSlot) return DefaultClosingMarketClassSet();
    return CURRENCY_RECORD_SET();
}
const char* CVantrel_MarketSlots::GetDefaultSpecialLotsClassCode(int marketSlot) {
    if (marketSlot == kFxRolloverMarketSlot) return kDefaultFxFractQtyClassCode;
    const char* code = DefaultClosingSpecialLotsClassCode(marketSlot);
    return code ? code : "";
}
