#include "settings/market_slots.h"

#include "framework/host/text_utils.h"
#include "settings/access_helpers.h"
#include "settings/vantrel_settings.h"

using settings_access::Text;

namespace {

constexpr size_t kClassCodeSize = 13;  // at most 12 characters

void CopyClassCode(char* target, const char* code) { CopyTextToBuffer(target, kClassCodeSize, code ? code : ""); }

}  // namespace

const char* CVantrel_MarketSlots::GetMarketClassCode(int marketSlot) {
    const CVantrel_MarketSlots* self = SettingsSection<CVantrel_MarketSlots>();
    if (!self) return nullptr;
    if (marketSlot == kFxClosingMarketSlot) return self->m_currencyClassCode;
    if (marketSlot == kFxRolloverMarketSlot) return self->m_fx->classCode;
    return nullptr;
}
void CVantrel_MarketSlots::SetMarketClassCode(int marketSlot, const char* code) {
    if (marketSlot == kFxClosingMarketSlot) CopyClassCode(m_currencyClassCode, code);
    if (marketSlot == kFxRolloverMarketSlot) CopyClassCode(m_fx->classCode, code);
}

bool CVantrel_MarketSlots::GetUseSpecialLotsClass(int marketSlot) {
    const CVantrel_MarketSlots* self = SettingsSection<CVantrel_MarketSlots>();
    if (!self) return false;
    switch (marketSlot) {
        case 1: return self->m_enableSmallLots;
        case kFxClosingMarketSlot: return self->m_useCloseFxFractQtyClass;
        case kFxRolloverMarketSlot: return self->m_fx->useFractQtyClass;
        default: return false;
    }
}
void CVantrel_MarketSlots::SetUseSpecialLotsClass(int marketSlot, bool use) {
    switch (marketSlot) {
        case 1: m_enableSmallLots = use; break;
        case kFxClosingMarketSlot: m_useCloseFxFractQtyClass = use; break;
        case kFxRolloverMarketSlot: m_fx->useFractQtyClass = use; break;
        default: break;
    }
}

const char* CVantrel_MarketSlots::GetSpecialLotsClassCode(int marketSlot) {
    const CVantrel_MarketSlots* self = SettingsSection<CVantrel_MarketSlots>();
    if (!self) return Text(g_emptyString);
    switch (marketSlot) {
        case 1: return self->m_smallLotsClassCode;
        case kFxClosingMarketSlot: return self->m_closeFxFractQtyClassCode;
        case kFxRolloverMarketSlot: return self->m_fx->fractQtyClassCode;
        default: return Text(g_emptyString);
    }
}
void CVantrel_MarketSlots::SetSpecialLotsClassCode(int marketSlot, const char* code) {
    switch (marketSlot) {
        case 1: CopyClassCode(m_smallLotsClassCode, code); break;
        case kFxClosingMarketSlot: CopyClassCode(m_closeFxFractQtyClassCode, code); break;
        case kFxRolloverMarketSlot: CopyClassCode(m_fx->fractQtyClassCode, code); break;
        default: break;
    }
}

const CURRENCY_RECORD_SET& CVantrel_MarketSlots::GetCurrencyPairs(int marketSlot) {
    const CVantrel_MarketSlots* self = SettingsSection<CVantrel_MarketSlots>();
    if (self && marketSlot == kFxClosingMarketSlot) return self->m_currencyPairs;
    if (self && marketSlot == kFxRolloverMarketSlot) return self->m_fx->currencyPairs;
    return EmptyValue<CURRENCY_RECORD_SET>();
}
void CVantrel_MarketSlots::SetCurrencyPairs(int marketSlot, const CURRENCY_RECORD_SET& pairs) {
    if (marketSlot == kFxClosingMarketSlot) m_currencyPairs = pairs;
    if (marketSlot == kFxRolloverMarketSlot) m_fx->currencyPairs = pairs;
}

const CURRENCY_RECORD* CVantrel_MarketSlots::FindCurrencyPair(int marketSlot, const char* currencyCode) {
    return FindCurrencyRecord(GetCurrencyPairs(marketSlot), currencyCode);
}
const CURRENCY_RECORD* CVantrel_MarketSlots::FindMarketClass(int marketSlot, const char* currencyCode) {
    return FindCurrencyPair(marketSlot, currencyCode);
}

const char* CVantrel_MarketSlots::GetDefaultMarketClassCode(int marketSlot) {
    if (marketSlot == kFxClosingMarketSlot) return "CETS";
    if (marketSlot == kFxRolloverMarketSlot) return "CNGD";
    return "Unknown";
}
CURRENCY_RECORD_SET CVantrel_MarketSlots::GetDefaultMarketClassSet(int marketSlot) {
    if (marketSlot == kFxRolloverMarketSlot) return GetDefaultFxCurrencyPairs();
    CURRENCY_RECORD_SET records;
    if (marketSlot != kFxClosingMarketSlot) return records;
    const char* const defaults[][2] = {{"USD", "USD000UTSTOM"}, {"EUR", "EUR_RUB__TOM"}, {"GBP", "GBPRUB_TOM"}};
    for (const auto& entry : defaults) {
        CURRENCY_RECORD record(kFxClosingMarketSlot, entry[0]);
        record.SetCodes({entry[1]});
        records.insert(record);
    }
    return records;
}
const char* CVantrel_MarketSlots::GetDefaultSpecialLotsClassCode(int marketSlot) {
    switch (marketSlot) {
        case 1: return "SMAL";
        case kFxClosingMarketSlot: return "CETS_SU";
        case kFxRolloverMarketSlot: return "CNGD_SU";
        default: return "";
    }
}
