#include "settings/closing_settings.h"

#include "framework/host/text_utils.h"
#include "settings/access_helpers.h"
#include "settings/ini_formats.h"
#include "settings/main_section.h"
#include "settings/vantrel_settings.h"

using namespace settings_access;

namespace {

constexpr char kClosingPairsSection[] = "Vantrel2_CurrencyPairs";
constexpr char kDefaultClosingPairs[] = "USD=USD000UTSTOM";

bool IsClosingClientSlot(int slot) { return slot >= 0 && slot <= 3; }

}  // namespace

CURRENCY_RECORD_SET MakeDefaultCurrencyPairs() {
    CURRENCY_RECORD_SET records;
    std::map<std::string, std::string> entries;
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

CVantrel_ClosingSettings::CVantrel_ClosingSettings() : m_closeFilter(std::make_unique<CODES_FILTER>()) {}

// ----- load and save ---------------------------------------------------------------------------------

void CVantrel_ClosingSettings::LoadClosing(const char* file) {
    using namespace main_section;
    m_closeFilter->SetEnabled(ReadFlag(file, "LoadCloseCodesFilter", 0));
    m_closeFilter->SetFileName(ReadText(file, "CloseCodesFilterFile"));
    m_closeByDiscounts = ReadFlag(file, "CloseByDiscounts", 1);
    m_closeByMarginLevel = ReadFlag(file, "CloseByMarginLevel", 0);
    m_closeLongNonMarginPositions = ReadFlag(file, "CloseLongNonMarginPositions", 0);
    m_closeLongWithCurrencyPos = ReadFlag(file, "CloseLongWithCurrencyPos", 0);
    m_closeCurrencyPositions = ReadFlag(file, "CloseCurrencyPositions", 0);
    m_enableSmallLots = ReadFlag(file, "EnableSmallLots", 0);
    CopyCode(m_smallLotsClassCode, sizeof m_smallLotsClassCode,
             ReadText(file, "SmallLotsClassCode", DefaultClosingSpecialLotsClassCode(1)));
    m_closeFuturesBySpotRiskParams = ReadFlag(file, "CloseFuturesBySpotRiskParams", 0);
    m_closeFuturesByFutRiskParams = ReadFlag(file, "CloseFuturesByFutRiskParams", 0);
    m_closeOptionsPositions = ReadFlag(file, "CloseOptionsPositions", 0);
    m_useTheoreticalPrice = ReadFlag(file, "UseTheoreticalPrice", 0);
    m_skipOppositePositions = ReadFlag(file, "SkipOppositePositions", 0);
    const bool considerActiveOrders = ReadFlag(file, "ConsiderActiveOrders", 1);
    for (int slot : {3, 0, 1, 2}) m_considerActiveOrders[slot] = considerActiveOrders;
    m_closeSubbrokerViaSubclients = ReadFlag(file, "CloseSubbrokerViaSubclients", 0);
    m_mainClosePositionCurrencyCode = ReadText(file, "MainClosePositionCurrencyCode", "SUR");
    m_closeSpread = ReadDouble(file, "CloseSpread", 0, 4);
    m_closeSmallSpread = ReadDouble(file, "CloseSmalSpread", m_closeSpread, 4);
    m_comment = ReadText(file, "Comment");
    ReadIniSet(m_closeMktClasses, file, "CloseMktClasses", nullptr, ',', 12);
    LoadClosingCurrencyPairs(file, m_currencyPairs);
    CopyCode(
        m_currencyClassCode, sizeof m_currencyClassCode,
        ReadText(file, "CurrencyClassCode", DefaultClosingClassCode(kFxClosingMarketSlot)));
    m_useCloseFxFractQtyClass = ReadFlag(file, "UseCloseFxFractQtyClass", 0);
    CopyCode(m_closeFxFractQtyClassCode, sizeof m_closeFxFractQtyClassCode,
             ReadText(file, "CloseFxFractQtyClassCode",
                      DefaultClosingSpecialLotsClassCode(kFxClosingMarketSlot)));
}

void CVantrel_ClosingSettings::SaveClosing(const char* file) const {
    using namespace main_section;
    WriteFlag(file, "LoadCloseCodesFilter", m_closeFilter->IsEnabled());
    WriteText(file, "CloseCodesFilterFile", m_closeFilter->GetFileName());
    WriteFlag(file, "CloseByDiscounts", m_closeByDiscounts);
    WriteFlag(file, "CloseByMarginLevel", m_closeByMarginLevel);
    WriteFlag(file, "CloseLongNonMarginPositions", m_closeLongNonMarginPositions);
    WriteFlag(file, "CloseLongWithCurrencyPos", m_closeLongWithCurrencyPos);
    WriteFlag(file, "CloseCurrencyPositions", m_closeCurrencyPositions);
    WriteFlag(file, "EnableSmallLots", m_enableSmallLots);
    WriteText(file, "SmallLotsClassCode", m_smallLotsClassCode);
    WriteFlag(file, "CloseFuturesBySpotRiskParams", m_closeFuturesBySpotRiskParams);
    WriteFlag(file, "CloseFuturesByFutRiskParams", m_closeFuturesByFutRiskParams);
    WriteFlag(file, "CloseOptionsPositions", m_closeOptionsPositions);
    WriteFlag(file, "UseTheoreticalPrice", m_useTheoreticalPrice);
    WriteFlag(file, "SkipOppositePositions", m_skipOppositePositions);
    WriteFlag(file, "ConsiderActiveOrders", m_considerActiveOrders[3]);
    WriteFlag(file, "CloseSubbrokerViaSubclients", m_closeSubbrokerViaSubclients);
    WriteText(file, "MainClosePositionCurrencyCode", m_mainClosePositionCurrencyCode);
    WriteDouble(file, "CloseSpread", m_closeSpread, 4);
    WriteDouble(file, "CloseSmalSpread", m_closeSmallSpread, 4);
    WriteText(file, "Comment", m_comment);
    WriteText(file, "CloseMktClasses", Join(m_closeMktClasses, ","));
    SaveClosingCurrencyPairs(file, m_currencyPairs);
    WriteText(file, "CurrencyClassCode", m_currencyClassCode);
    WriteFlag(file, "UseCloseFxFractQtyClass", m_useCloseFxFractQtyClass);
    WriteText(file, "CloseFxFractQtyClassCode", m_closeFxFractQtyClassCode);
}

// ----- access ----------------------------------------------------------------------------------------

bool CVantrel_ClosingSettings::GetLoadCloseCodesFilter() {
    const CODES_FILTER* filter = SettingOr(&CVantrel_ClosingSettings::m_closeFilter).get();
    return filter && filter->IsEnabled();
}
void CVantrel_ClosingSettings::SetLoadCloseCodesFilter(bool value) { m_closeFilter->SetEnabled(value); }
const std::string& CVantrel_ClosingSettings::GetCloseCodesFilterFile() {
    const CVantrel_ClosingSettings* self = SettingsSection<CVantrel_ClosingSettings>();
    return self ? self->m_closeFilter->GetFileName() : g_emptyString;
}
void CVantrel_ClosingSettings::SetCloseCodesFilterFile(const char* file) { m_closeFilter->SetFileName(TextOrEmpty(file)); }

bool CVantrel_ClosingSettings::GetCloseByDiscounts() { return SettingOr(&CVantrel_ClosingSettings::m_closeByDiscounts); }
void CVantrel_ClosingSettings::SetCloseByDiscounts(bool value) { m_closeByDiscounts = value; }
bool CVantrel_ClosingSettings::GetCloseByMarginLevel() { return SettingOr(&CVantrel_ClosingSettings::m_closeByMarginLevel); }
void CVantrel_ClosingSettings::SetCloseByMarginLevel(bool value) { m_closeByMarginLevel = value; }
bool CVantrel_ClosingSettings::GetCloseLongNonMarginPositions() { return SettingOr(&CVantrel_ClosingSettings::m_closeLongNonMarginPositions); }
void CVantrel_ClosingSettings::SetCloseLongNonMarginPositions(bool value) { m_closeLongNonMarginPositions = value; }
bool CVantrel_ClosingSettings::GetCloseLongWithCurrencyPos() { return SettingOr(&CVantrel_ClosingSettings::m_closeLongWithCurrencyPos); }
void CVantrel_ClosingSettings::SetCloseLongWithCurrencyPos(bool value) { m_closeLongWithCurrencyPos = value; }
bool CVantrel_ClosingSettings::GetCloseCurrencyPositions() { return SettingOr(&CVantrel_ClosingSettings::m_closeCurrencyPositions); }
void CVantrel_ClosingSettings::SetCloseCurrencyPositions(bool value) { m_closeCurrencyPositions = value; }
bool CVantrel_ClosingSettings::GetCloseFuturesBySpotRiskParams() { return SettingOr(&CVantrel_ClosingSettings::m_closeFuturesBySpotRiskParams); }
void CVantrel_ClosingSettings::SetCloseFuturesBySpotRiskParams(bool value) { m_closeFuturesBySpotRiskParams = value; }
bool CVantrel_ClosingSettings::GetCloseFuturesByFutRiskParams() { return SettingOr(&CVantrel_ClosingSettings::m_closeFuturesByFutRiskParams); }
void CVantrel_ClosingSettings::SetCloseFuturesByFutRiskParams(bool value) { m_closeFuturesByFutRiskParams = value; }
bool CVantrel_ClosingSettings::GetCloseOptionsPositions() { return SettingOr(&CVantrel_ClosingSettings::m_closeOptionsPositions); }
void CVantrel_ClosingSettings::SetCloseOptionsPositions(bool value) { m_closeOptionsPositions = value; }
bool CVantrel_ClosingSettings::GetUseTheoreticalPrice() { return SettingOr(&CVantrel_ClosingSettings::m_useTheoreticalPrice); }
void CVantrel_ClosingSettings::SetUseTheoreticalPrice(bool value) { m_useTheoreticalPrice = value; }
bool CVantrel_ClosingSettings::GetSkipOppositePositions() { return SettingOr(&CVantrel_ClosingSettings::m_skipOppositePositions); }
void CVantrel_ClosingSettings::SetSkipOppositePositions(bool value) { m_skipOppositePositions = value; }

bool CVantrel_ClosingSettings::GetConsiderActiveOrders(int clientSlot) {
    if (!IsClosingClientSlot(clientSlot)) return false;
    return SettingOr(&CVantrel_ClosingSettings::m_considerActiveOrders)[clientSlot];
}
void CVantrel_ClosingSettings::SetConsiderActiveOrders(int clientSlot, bool value) {
    if (IsClosingClientSlot(clientSlot)) m_considerActiveOrders[clientSlot] = value;
}

bool CVantrel_ClosingSettings::GetCloseSubbrokerViaSubclients() { return SettingOr(&CVantrel_ClosingSettings::m_closeSubbrokerViaSubclients); }
void CVantrel_ClosingSettings::SetCloseSubbrokerViaSubclients(bool value) { m_closeSubbrokerViaSubclients = value; }
const char* CVantrel_ClosingSettings::GetMainClosePositionCurrencyCode() {
    return Text(SettingOr(&CVantrel_ClosingSettings::m_mainClosePositionCurrencyCode));
}
void CVantrel_ClosingSettings::SetMainClosePositionCurrencyCode(const char* code) {
    m_mainClosePositionCurrencyCode = TextOrEmpty(code);
}
double CVantrel_ClosingSettings::GetCloseSpread(bool smallLots) {
    const CVantrel_ClosingSettings* self = SettingsSection<CVantrel_ClosingSettings>();
    if (!self) return 0;
    return smallLots ? self->m_closeSmallSpread : self->m_closeSpread;
}
void CVantrel_ClosingSettings::SetCloseSpread(bool smallLots, double value) {
    (smallLots ? m_closeSmallSpread : m_closeSpread) = value;
}
const char* CVantrel_ClosingSettings::GetComment() { return Text(SettingOr(&CVantrel_ClosingSettings::m_comment)); }
void CVantrel_ClosingSettings::SetComment(const char* text) { m_comment = TextOrEmpty(text); }
const std::set<std::string>& CVantrel_ClosingSettings::GetCloseMktClasses() {
    return SettingOr(&CVantrel_ClosingSettings::m_closeMktClasses);
}
void CVantrel_ClosingSettings::SetCloseMktClasses(const std::set<std::string>& classes) { m_closeMktClasses = classes; }

// ----- market slots 1 and 2 ----------------------------------------------------------------------------

MARKET_SLOT CVantrel_ClosingSettings::ClosingMarketSlot(int marketSlot) {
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
