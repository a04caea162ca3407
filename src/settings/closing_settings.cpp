/*
 * Loads, saves and serves the closing options. Keys() holds one table of rows, and LoadClosing and
 * SaveClosing both run it on this object, so a key is read and written by the same row. The Load
 * and Save pairs without a row of their own cover what one key can't: the order flags of the
 * client slots and the section of currency pairs. The setters and ClosingMarketSlot work on the
 * object they are called on, while the static getters look up the one settings object.
 */
#include "settings/closing_settings.h"

#include "framework/host/text_utils.h"
#include "resources/resource.h"
#include "settings/access_helpers.h"
#include "settings/ini_formats.h"
#include "settings/main_section.h"
#include "settings/vantrel_settings.h"

#include <vector>

using namespace settings_access;

namespace {

constexpr char kClosingPairsSection[] = "Vantrel2_CurrencyPairs";
// Used twice: MakeDefaultCurrencyPairs parses it, and LoadClosingCurrencyPairs passes it on for a
// missing section. It must keep the "code=codes" form that both parsers split.
constexpr char kDefaultClosingPairs[] = "USD=USD000UTSTOM";

// Guards the index into m_considerActiveOrders, which has four elements; slot 4, meaning none,
// fails here.
bool IsClosingClientSlot(int slot) { return slot >= 0 && slot <= 3; }

}  // namespace

CURRENCY_RECORD_SET MakeDefaultCurrencyPairs() {
    CURRENCY_RECORD_SET records;
    std::map<std::string, std::string> entries;
    // The parser takes entries that each end in a zero, with an empty entry at the end. The added
    // zero ends the entry and the one from c_str() ends the list; without the first, the parser
    // would run past the text.
    const std::string list = std::string(kDefaultClosingPairs) + '\0';
    ParseIniSectionCallback(entries, list.c_str());
    for (const auto& entry : entries) {
        std::vector<std::string> items;
        SplitStringToList(&items, entry.second.c_str(), 0, ',', true);
        CURRENCY_RECORD record(kFxClosingMarketSlot, entry.first.c_str());
        record.SetCodes(std::list<std::string>(items.begin(), items.end()));
        records.insert(record);
    }
    return records;
}

void LoadClosingCurrencyPairs(const char* file, CURRENCY_RECORD_SET& records) {
    LoadCurrencyRecordsSection(kFxClosingMarketSlot, file, kClosingPairsSection, kDefaultClosingPairs, records);
}

void SaveClosingCurrencyPairs(const char* file, const CURRENCY_RECORD_SET& records) {
    SaveCurrencyRecordsSection(file, kClosingPairsSection, records);
}

// The filter must exist before the first load or save, since two key rows reach through
// m_closeFilter to its fields.
CVantrel_ClosingSettings::CVantrel_ClosingSettings() : m_closeFilter(std::make_unique<CODES_FILTER>()) {}

// ----- load and save ---------------------------------------------------------------------------------

const std::vector<setting_keys::ROW<CVantrel_ClosingSettings>>& CVantrel_ClosingSettings::Keys() {
    // Order matters: the step ActiveOrdersOfEverySlot has to follow the "ConsiderActiveOrders"
    // row, whose value it copies.
    VANTREL_KEY_TABLE(VANTREL_CLOSING_KEYS);
}

void CVantrel_ClosingSettings::LoadClosing(const char* file) { setting_keys::Load(kMainSection, Keys(), *this, file); }
void CVantrel_ClosingSettings::SaveClosing(const char* file) { setting_keys::Save(kMainSection, Keys(), *this, file); }

void CVantrel_ClosingSettings::LoadActiveOrdersOfEverySlot(const char*) {
    // The file has a single flag, read into element 3. A 0 there turns all four slots off,
    // whatever slots 0 to 2 held before.
    for (int slot : {0, 1, 2}) m_considerActiveOrders[slot] = m_considerActiveOrders[3];
}
// Nothing to write, as the row of element 3 saves the single flag. A value set for slots 0 to 2
// alone therefore lasts only until the next load.
void CVantrel_ClosingSettings::SaveActiveOrdersOfEverySlot(const char*) {}
void CVantrel_ClosingSettings::LoadCurrencyPairs(const char* file) { LoadClosingCurrencyPairs(file, m_currencyPairs); }
void CVantrel_ClosingSettings::SaveCurrencyPairs(const char* file) { SaveClosingCurrencyPairs(file, m_currencyPairs); }

// ----- access ----------------------------------------------------------------------------------------

CVantrel_ClosingSettings* CVantrel_ClosingSettings::One() { return SettingsSection<CVantrel_ClosingSettings>(); }

bool CVantrel_ClosingSettings::GetConsiderActiveOrders(int clientSlot) {
    if (!IsClosingClientSlot(clientSlot)) return false;
    return SettingOr(&CVantrel_ClosingSettings::m_considerActiveOrders)[clientSlot];
}
void CVantrel_ClosingSettings::SetConsiderActiveOrders(int clientSlot, bool value) {
    if (IsClosingClientSlot(clientSlot)) m_considerActiveOrders[clientSlot] = value;
}

double CVantrel_ClosingSettings::GetCloseSpread(bool smallLots) {
    const CVantrel_ClosingSettings* self = SettingsSection<CVantrel_ClosingSettings>();
    if (!self) return 0;
    return smallLots ? self->m_closeSmallSpread : self->m_closeSpread;
}
void CVantrel_ClosingSettings::SetCloseSpread(bool smallLots, double value) {
    (smallLots ? m_closeSmallSpread : m_closeSpread) = value;
}

// ----- market slots 1 and 2 ----------------------------------------------------------------------------

MARKET_SLOT CVantrel_ClosingSettings::ClosingMarketSlot(int marketSlot) {
    // The fields start as null and only those the slot has are filled, so slot 1 offers neither a
    // class code nor pairs. They point into this object: writing through them changes the
    // settings, and they must not outlive it.
    MARKET_SLOT slot;
    if (marketSlot == 1) {
        slot.useSpecialLots = &m_enableSmallLots;
        slot.specialLotsClassCode = m_smallLotsClassCode;
    } else if (marketSlot == kFxClosingMarketSlot) {
        slot.classCode = m_currencyClassCode;
        slot.useSpecialLots = &m_useCloseFxFractQtyClass;
        slot.specialLotsClassCode = m_closeFxFractQtyClassCode;
        slot.currencyPairs = &m_currencyPairs;
    }
    return slot;
}

const char* CVantrel_ClosingSettings::DefaultClosingClassCode(int marketSlot) {
    // Slot 1 gets null, matching ClosingMarketSlot, which gives it no class code.
    return marketSlot == kFxClosingMarketSlot ? "CETS" : nullptr;
}

const char* CVantrel_ClosingSettings::DefaultClosingSpecialLotsClassCode(int marketSlot) {
    if (marketSlot == 1) return "SMAL";
    return marketSlot == kFxClosingMarketSlot ? "CETS_SU" : nullptr;
}

CURRENCY_RECORD_SET CVantrel_ClosingSettings::DefaultClosingMarketClassSet() {
    CURRENCY_RECORD_SET records;
    const char* const defaults[][2] = {{"USD", "USD000UTSTOM"}, {"EUR", "EUR_RUB__TOM"}, {"GBP", "GBPRUB_TOM"}};
    for (const auto& entry : defaults) {
        CURRENCY_RECORD record(kFxClosingMarketSlot, entry[0]);
        record.SetCodes({entry[1]});
        records.insert(record);
    }
    return records;
}
