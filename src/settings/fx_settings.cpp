/*
 * Moves the FX rollover options between the INI file and the settings object, and hands them to
 * the rest of the program through free functions. Loading and saving walk one key table, which
 * calls the Load and Save methods below at their places for values that need several keys or a
 * section of their own. The dialog's last-used values go the same way, but can also be saved
 * alone. The getters look up the one settings object at each call and fall back to false, empty or
 * spare values without it, while the setters work on the object they are given.
 */
#include "settings/fx_settings.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/host/plugin_module.h"
#include "framework/support/ini_file.h"
#include "framework/support/logger.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "settings/ini_formats.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr char kPairsSection[] = "VantrelFX_Pairs";
constexpr char kDonorAccountSection[] = "VantrelFX_DonorAccount";
constexpr char kFxLeverageTemplatesKey[] = "FxRolloverTemplates";

constexpr char kDefaultFxPairs[] = "SUR=USD000TODTOM,,EUR000TODTOM,";

constexpr size_t kMaxCodeLength = 12;     // client codes, accounts, class and partner codes
constexpr size_t kMaxCurrencyLength = 4;  // currencies and position tags
constexpr int kLastValuePrecision = 8;

// A part of "LastDonorAccount": empty when longer than a code may be, else trimmed.
std::string DonorPart(const std::string& part) {
    // The length is tested before trimming, so padding counts: an 11-character code with two
    // spaces is 13 long and gives an empty part.
    if (part.size() > kMaxCodeLength) return "";
    std::string trimmed = part;
    TrimString(trimmed, true, true);
    return trimmed;
}

std::string StepKey(const char* stem, int step) { return MakeIndexedKey(stem, step); }
std::string ValueKey(int step, int index) {
    // Step and index are appended in turn: step 1, index 0 gives "LastPriceValue1", then
    // "LastPriceValue10".
    return MakeIndexedKey(MakeIndexedKey("LastPriceValue", step).c_str(), index);
}

void RefillCodeSet(std::set<std::string>& set, const char* text) {
    set.clear();
    SplitStringToSet(&set, text ? text : "", static_cast<int>(kMaxCurrencyLength), ',', true);
}

// The one settings object's FX record; null while there is none.
FX_SETTINGS* OneFx() {
    CVantrel_FxSettings* section = SettingsSection<CVantrel_FxSettings>();
    return section ? &section->Fx() : nullptr;
}

const std::set<std::string>& EmptySet() {
    static const std::set<std::string> empty;
    return empty;
}

}  // namespace

// ----- last-used values ---------------------------------------------------------------------------

std::string FX_LAST_VALUES::GetDonorAccount(const char* clientCode) const {
    CODE_PAIR key;
    // Only the client code is filled in, so the search relies on CODE_PAIR being ordered by its
    // first code alone.
    key.SetFirst(clientCode);
    const auto found = donorAccounts.find(key);
    return found == donorAccounts.end() ? std::string() : std::string(found->second);
}

void FX_LAST_VALUES::SetDonorAccount(const char* clientCode, const char* account) {
    lastDonor.SetFirst(clientCode);
    lastDonor.SetSecond(account);
    // A set's insert leaves an equal element as it is, so the client's former pair must be erased
    // first or the new account would be lost.
    donorAccounts.erase(lastDonor);
    donorAccounts.insert(lastDonor);
}

void LoadFxLastValues(FX_LAST_VALUES& values, const char* file) {
    CopyTextToBuffer(values.currency, sizeof values.currency, ReadIniText(kFxSection, "LastCurrCode", "", file).c_str());

    const std::string donor = ReadIniText(kFxSection, "LastDonorAccount", "", file);
    // The text is split at its first comma, so "C1,A1" makes C1 the client and A1 the account.
    // Without a comma, or with either part empty, the last donor stays as it was.
    const size_t comma = donor.find(',');
    if (comma != std::string::npos) {
        const std::string client = DonorPart(donor.substr(0, comma));
        const std::string account = DonorPart(donor.substr(comma + 1));
        if (!client.empty() && !account.empty()) values.SetDonorAccount(client.c_str(), account.c_str());
    }

    std::map<std::string, std::string> accounts;
    ReadCodeKeyedSection(accounts, file, kDonorAccountSection);
    for (const auto& entry : accounts) {
        // Inserted directly rather than through SetDonorAccount, which would make each client in
        // turn the last donor and overwrite the account set above.
        CODE_PAIR pair;
        pair.SetFirst(entry.first.c_str());
        pair.SetSecond(entry.second.c_str());
        values.donorAccounts.insert(pair);  // the account of "LastDonorAccount" stays
    }

    for (int step = 0; step < 2; ++step) {
        FX_LAST_STEP& s = values.steps[step];
        // Keys end in the zero-based step, "LastStepEnable0" and "LastStepEnable1". A step with no
        // keys in the file comes back enabled, in mode 1 and with unset values.
        s.enabled = ReadIniFlag(kFxSection, StepKey("LastStepEnable", step).c_str(), 1, file);
        s.mode = ReadIniInt(kFxSection, StepKey("LastPriceMode", step).c_str(), 1, file);
        for (int i = 0; i < 2; ++i) {
            s.values[i] = ReadIniDouble(kFxSection, ValueKey(step, i).c_str(), kNotSetValue, kLastValuePrecision, file);
        }
        s.defaultValues = ReadIniFlag(kFxSection, StepKey("LastDefaultRate", step).c_str(), 0, file);
    }
}

void SaveFxLastValues(const FX_LAST_VALUES& values, const char* file) {
    EnsureIniSection(file, kFxSection);
    WriteIniText(kFxSection, "LastCurrCode", values.currency, file);
    // With both codes empty this writes a lone ",", which the loader ignores because neither part
    // holds a code.
    WriteIniText(kFxSection, "LastDonorAccount", std::string(values.lastDonor.first) + "," + values.lastDonor.second, file);

    EnsureIniSection(file, kDonorAccountSection);
    for (const CODE_PAIR& pair : values.donorAccounts) {
        WriteIniString(kDonorAccountSection, pair.first, pair.second, file);
    }

    for (int step = 0; step < 2; ++step) {
        const FX_LAST_STEP& s = values.steps[step];
        WriteIniFlag(kFxSection, StepKey("LastStepEnable", step).c_str(), s.enabled, file);
        WriteIniInt(kFxSection, StepKey("LastPriceMode", step).c_str(), s.mode, file);
        for (int i = 0; i < 2; ++i) {
            const std::string key = ValueKey(step, i);
            if (DoubleEqual(s.values[i], kNotSetValue)) {
                // A value written by an earlier run would otherwise come back at the next start.
                WriteIniString(kFxSection, key.c_str(), nullptr, file);
            } else {
                WriteIniDouble(kFxSection, key.c_str(), s.values[i], kLastValuePrecision, file);
            }
        }
        WriteIniFlag(kFxSection, StepKey("LastDefaultRate", step).c_str(), s.defaultValues, file);
    }
}

void SaveFxLastValues(CVantrel_Settings& settings, const char* file) {
    if (settings.Fx().lastValues) SaveFxLastValues(*settings.Fx().lastValues, file);
}

// ----- currency pairs -------------------------------------------------------------------------------

CURRENCY_RECORD_SET GetDefaultFxCurrencyPairs() {
    CURRENCY_RECORD_SET records;
    // The parser gets a list of NUL-ended entries that closes with an empty one: the appended NUL
    // and the one of c_str() together form that ending.
    const std::string entries = std::string(kDefaultFxPairs) + '\0';
    ParseCurrencyRecords(kFxRolloverMarketSlot, entries.c_str(), records);
    return records;
}

// ----- section "VantrelFX" --------------------------------------------------------------------------

const std::vector<setting_keys::ROW<CVantrel_Settings>>& CVantrel_Settings::FxKeys() {
    VANTREL_KEY_TABLE(VANTREL_FX_KEYS);
}

void LoadFxSettings(CVantrel_Settings& settings, const char* file) {
    setting_keys::Load(kFxSection, CVantrel_Settings::FxKeys(), settings, file);
}

void SaveFxSettings(CVantrel_Settings& settings, const char* file) {
    EnsureIniSection(file, kFxSection);
    // The literal holds two NULs, which is an empty key list. The section must be emptied before
    // the table is saved, or the new values would be wiped too. The pairs and donor accounts have
    // their own sections and are not touched by this step.
    WriteIniSectionValues(kFxSection, "\0", file);
    // Emptying the section took the dialog's last-used values with it; they are written again in their
    // place, or a crash before shut-down would lose them.
    setting_keys::Save(kFxSection, CVantrel_Settings::FxKeys(), settings, file);
}

void CVantrel_Settings::LoadFxLeverageTemplates(const char* file) {
    std::vector<char> buffer;
    GetIniString(file, kFxSection, kFxLeverageTemplatesKey, buffer);
    std::string templates = buffer.data();
    TrimString(templates, true, true);
    // A missing or blank key leaves the filter as it is instead of clearing it.
    if (templates.empty()) return;
    std::vector<std::string> items;
    SplitStringToList(&items, templates.c_str(), 0, ',', true);
    // Items the parser refuses are dropped from the filter; the log keeps what was lost.
    if (!ParseFxLeverageFilter(items))
        LogWrite(1, "LoadFxSettings", __LINE__, "FxRolloverTemplates: invalid items dropped from '%s'",
                 templates.c_str());
}

void CVantrel_Settings::SaveFxLeverageTemplates(const char* file) {
    WriteIniText(kFxSection, kFxLeverageTemplatesKey, FormatFxLeverageFilter(), file);
}

void CVantrel_FxSettings::LoadFxPairs(const char* file) {
    LoadCurrencyRecordsSection(kFxRolloverMarketSlot, file, kPairsSection, kDefaultFxPairs, m_fx->currencyPairs);
}
void CVantrel_FxSettings::SaveFxPairs(const char* file) {
    SaveCurrencyRecordsSection(file, kPairsSection, m_fx->currencyPairs);
}
void CVantrel_FxSettings::LoadFxLast(const char* file) {
    if (m_fx->lastValues) LoadFxLastValues(*m_fx->lastValues, file);
}
void CVantrel_FxSettings::SaveFxLast(const char* file) {
    if (m_fx->lastValues) SaveFxLastValues(*m_fx->lastValues, file);
}

MARKET_SLOT CVantrel_FxSettings::FxMarketSlot() {
    MARKET_SLOT slot;
    slot.classCode = m_fx->classCode;
    // The addresses stored in the slot point into this object's record, so writing through them
    // changes the settings, and they must not be used after the record is gone.
    slot.useSpecialLots = &m_fx->useFractQtyClass;
    slot.specialLotsClassCode = m_fx->fractQtyClassCode;
    slot.currencyPairs = &m_fx->currencyPairs;
    return slot;
}

// ----- accessors ------------------------------------------------------------------------------------

bool IsFxRolloverEnabled() {
    FX_SETTINGS* fx = OneFx();
    // kNotSetInt marks a value not read yet; with any other value the file is not asked again.
    if (fx && fx->rolloverEnabled != kNotSetInt) return fx->rolloverEnabled != 0;
    // Without a file name the answer is false but is not remembered, so a later call can still
    // read the file.
    if (!g_pluginModule || g_pluginModule->GetIniFileName().empty()) return false;
    const bool enabled =
        ReadIniFlag(kFxSection, CVantrel_FxSettings::kRolloverFxKey, 0, g_pluginModule->GetIniFileName().c_str());
    if (fx) fx->rolloverEnabled = enabled ? 1 : 0;
    return enabled;
}

void SetFxRolloverEnabled(CVantrel_Settings& settings, int value) {
    // The cast keeps the low eight bits, so -1 is held as 255 and still reads as enabled.
    settings.Fx().rolloverEnabled = static_cast<unsigned char>(value);
}

const std::set<std::string>& GetFxCurrencies() {
    const FX_SETTINGS* fx = OneFx();
    return fx ? fx->currencies : EmptySet();
}

const std::set<std::string>& GetFxCheckTags() {
    const FX_SETTINGS* fx = OneFx();
    return fx ? fx->checkTags : EmptySet();
}

void SetFxCurrencies(CVantrel_Settings& settings, const char* text) { RefillCodeSet(settings.Fx().currencies, text); }

void SetFxCheckTags(CVantrel_Settings& settings, const char* text) { RefillCodeSet(settings.Fx().checkTags, text); }

bool GetFxUseTwoStepSchema() {
    const FX_SETTINGS* fx = OneFx();
    return fx && fx->useTwoStepSchema;
}

bool GetFxRolloverFirstByClearingRequirements() {
    const FX_SETTINGS* fx = OneFx();
    return fx && fx->firstByClearingRequirements;
}

void SetFxUseTwoStepSchema(CVantrel_Settings& settings, bool value) { settings.Fx().useTwoStepSchema = value; }

void SetFxRolloverFirstByClearingRequirements(CVantrel_Settings& settings, bool value) {
    settings.Fx().firstByClearingRequirements = value;
}

const char* GetFxPartner() {
    const FX_SETTINGS* fx = OneFx();
    // The pointer belongs to the partner string and is good only until the partner is set again or
    // the settings object goes.
    return fx ? fx->partner.c_str() : "";
}

void SetFxPartner(CVantrel_Settings& settings, const char* code) { settings.Fx().partner = code ? code : ""; }

FX_LAST_VALUES& GetFxLastValues() {
    FX_SETTINGS* fx = OneFx();
    // The caller gets the live values and may change them in place. The spare lasts for the whole
    // run, but saving a settings object does not write it.
    if (fx && fx->lastValues) return *fx->lastValues;
    static FX_LAST_VALUES spare;  // only without a settings object
    return spare;
}
