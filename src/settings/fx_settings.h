// The FX rollover's own options of section "VantrelFX" and the FX dialog's last-used values.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "records/code_pair.h"
#include "records/currency_record.h"
#include "records/settings_records.h"
#include "settings/currency_sections.h"

class CVantrel_Settings;

// The FX rollover's section. Its keys are interleaved with those of the records that keep the FX kind's
// rollover options and leverage filter; LoadFxSettings and SaveFxSettings read and write them in the
// file's order, each record's keys through that record.
constexpr char kFxSection[] = "VantrelFX";

// The keys of section "VantrelFX" in the order of the file, one row each (settings/setting_keys.h), over
// the whole settings object: the FX record's own, and in their places the runs of the records that keep
// the FX kind's rollover options (its Fx...Keys), its leverage templates, and the FX record's currency
// pairs and dialog's last-used values.
#define VANTREL_FX_KEYS(KEY, ROW, RUN) \
    ROW(IsFxRolloverEnabled(), Flag(0), kRolloverFxKey, m_fx->rolloverEnabled) \
    RUN(FxFilterKeys) \
    RUN(FxLeverageTemplates) \
    ROW(GetFxCurrencies(), CodeSet(4, "EUR,SUR,USD"), "Currencies", m_fx->currencies) \
    ROW(GetFxCheckTags(), CodeSet(4, "EQTV"), "CheckTags", m_fx->checkTags) \
    ROW(GetFxUseTwoStepSchema(), Flag(0), "UseTwoStepSchema", m_fx->useTwoStepSchema) \
    ROW(GetFxRolloverFirstByClearingRequirements(), \
        Flag(0), "RolloverFxFirstByClearingRquirements", m_fx->firstByClearingRequirements) \
    RUN(FxSlotKeys) \
    ROW(GetFxPartner(), Text(), "Partner", m_fx->partner) \
    RUN(FxRepoKeys) \
    RUN(FxPairs) \
    ROW(GetMarketClassCode(kFxRolloverMarketSlot), \
        Text(CVantrel_FxSettings::kDefaultFxClassCode), "DefClassCode", m_fx->classCode) \
    ROW(GetUseSpecialLotsClass(kFxRolloverMarketSlot), Flag(0), "UseRolloverFxFractQtyClass", m_fx->useFractQtyClass) \
    ROW(GetSpecialLotsClassCode(kFxRolloverMarketSlot), \
        Text(CVantrel_FxSettings::kDefaultFxFractQtyClassCode), "RolloverFxFractQtyClassCode", \
        m_fx->fractQtyClassCode) \
    RUN(FxLast)

// One step of the FX rollover dialog as last run: its two values are those of its mode (prices in
// price mode 1, rates in rate mode 2); kNotSetValue when not given.
struct FX_LAST_STEP {
    bool enabled = true;
    int mode = 1;
    double values[2] = {kNotSetValue, kNotSetValue};
    bool defaultValues = false;
};

// The FX rollover dialog's last-used values.
struct FX_LAST_VALUES {
    // The account last used for the donor client; empty when there is none.
    std::string GetDonorAccount(const char* clientCode) const;
    // The last donor becomes (client, account), which also replaces the client's remembered account.
    void SetDonorAccount(const char* clientCode, const char* account);

    char currency[5] = {};
    CODE_PAIR lastDonor;
    std::set<CODE_PAIR> donorAccounts;  // one per donor client
    FX_LAST_STEP steps[2];
};

// The FX-only members of the settings object.
struct FX_SETTINGS {
    int rolloverEnabled = kNotSetInt;  // "RolloverFx", read from the file on first use
    std::set<std::string> currencies;  // at most 4 characters each
    std::set<std::string> checkTags;   // at most 4 characters each
    bool useTwoStepSchema = false;
    bool firstByClearingRequirements = false;
    std::string partner;  // as the file holds it: a longer code is refused where it is shown and sent
    CURRENCY_RECORD_SET currencyPairs;  // market slot 6, kind-6 records
    char classCode[13] = {};            // market slot 6 ("DefClassCode")
    bool useFractQtyClass = false;      // market slot 6 small lots
    char fractQtyClassCode[13] = {};
    std::unique_ptr<FX_LAST_VALUES> lastValues = std::make_unique<FX_LAST_VALUES>();
};

// Section "VantrelFX" with its companion sections, read within the settings' full load and written
// within their save.
void LoadFxSettings(CVantrel_Settings& settings, const char* file);
// Writes the options and, so that a crash before shut-down does not lose them, the last-used values.
void SaveFxSettings(CVantrel_Settings& settings, const char* file);
// The last-used values ("Last..." keys of "VantrelFX" and section "VantrelFX_DonorAccount").
void LoadFxLastValues(FX_LAST_VALUES& values, const char* file);
void SaveFxLastValues(const FX_LAST_VALUES& values, const char* file);
void SaveFxLastValues(CVantrel_Settings& settings, const char* file);

// The FX rollover's default pair: SUR with USD000TODTOM and EUR000TODTOM.
CURRENCY_RECORD_SET GetDefaultFxCurrencyPairs();

// FX accessors on the one settings object. The getters never fail: without a settings object they
// give false or empty values.
// Before the settings are loaded the menu asks it, so it reads "RolloverFx" itself on first use.
bool IsFxRolloverEnabled();
void SetFxRolloverEnabled(CVantrel_Settings& settings, int value);
const std::set<std::string>& GetFxCurrencies();
const std::set<std::string>& GetFxCheckTags();
// Refill from a list separated by ","; an item longer than 4 characters ends the list.
void SetFxCurrencies(CVantrel_Settings& settings, const char* text);
void SetFxCheckTags(CVantrel_Settings& settings, const char* text);
bool GetFxUseTwoStepSchema();
bool GetFxRolloverFirstByClearingRequirements();
void SetFxUseTwoStepSchema(CVantrel_Settings& settings, bool value);
void SetFxRolloverFirstByClearingRequirements(CVantrel_Settings& settings, bool value);
const char* GetFxPartner();
void SetFxPartner(CVantrel_Settings& settings, const char* code);
FX_LAST_VALUES& GetFxLastValues();

// The FX rollover's record of the settings object: its options, its market slot (6) and the dialog's
// last-used values, read and written by LoadFxSettings and SaveFxSettings within the settings' load and
// save. A base of the settings object; the accessors above read and set the one object's through Fx().
class CVantrel_FxSettings {
public:
    FX_SETTINGS& Fx() { return *m_fx; }
    const FX_SETTINGS& Fx() const { return *m_fx; }
    // Market slot 6 and its values without the key.
    MARKET_SLOT FxMarketSlot();
    static constexpr const char* kDefaultFxClassCode = "CNGD";
    static constexpr const char* kDefaultFxFractQtyClassCode = "CNGD_SU";
    static constexpr const char* kRolloverFxKey = "RolloverFx";

    // The runs of section "VantrelFX" that are this record's: "VantrelFX_Pairs" and the last-used values.
    void LoadFxPairs(const char* file);
    void SaveFxPairs(const char* file);
    void LoadFxLast(const char* file);
    void SaveFxLast(const char* file);

protected:
    std::unique_ptr<FX_SETTINGS> m_fx = std::make_unique<FX_SETTINGS>();
};
