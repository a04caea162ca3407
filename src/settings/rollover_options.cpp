/*
 * Carries the rollovers' options between the ini file, the one settings object and the code that
 * asks for them. Loads and saves run the key tables through setting_keys::Load and
 * setting_keys::Save, while sections with one key per firm or client go through text maps that are
 * parsed or formatted here. The static getters look up the one settings object and fall back to a
 * default for a kind or slot that has no value; the setters work on the object they are called on.
 * Most options sit in arrays indexed by rollover kind, so the kind is tested before the index is
 * used. Rates, discounts and broker references sit one level deeper, in a map of parameter slots
 * per kind, where reading creates no slot but most setters do.
 */
#include "settings/rollover_options.h"

#include "framework/host/text_utils.h"
#include "framework/support/ini_file.h"
#include "resources/number_fields.h"
#include "resources/resource.h"
#include "resources/margin_rollover_pages_ids.h"
#include "resources/rollover_pages_ids.h"
#include "settings/access_helpers.h"
#include "settings/fx_settings.h"
#include "settings/ini_formats.h"
#include "settings/main_section.h"
#include "settings/vantrel_settings.h"

using namespace main_section;
using namespace settings_access;

namespace {

// One key per firm code; the value is that firm's donor client codes joined by commas.
const char kDonorsSection[] = "Vantrel2_Donors";
const char kSecPrioritySection[] = "Vantrel2_ClientsSecPriority";
const char kIntClientsQuotesSection[] = "Vantrel2_IntClientsQuotes";
using RolloverOptionsTextMap = std::map<std::string, std::string>;

// Looks a slot up without creating it, which operator[] would do, so it also works on a const map.
// The pointer leads into the map and is good only as long as that entry stays there.
const ROLLOVER_PARAM_VALUE* FindSlot(const std::map<int, ROLLOVER_PARAM_VALUE>& slots, int slot) {
    auto it = slots.find(slot);
    return it == slots.end() ? nullptr : &it->second;
}

}  // namespace

// The lists of a margin rollover kind's keys, in the order of the file.
struct CVantrel_RolloverOptions::MARGIN_ROLLOVER_KEYS {
    // The lists are held as functions, so the constants below store just addresses and a list is
    // asked for only when a load or save calls for it.
    const std::vector<setting_keys::ROW<KeySection>>& (*filter)();
    const std::vector<setting_keys::ROW<KeySection>>& (*classes)();
    // The classes are a remembered value of the rollover dialog: read with its other remembered values
    // and written with them, not by a save.
    bool classesRemembered;
    // Read apart from the filter and the classes, by LoadMarginRolloverKind, which lets a caller
    // read other keys of the section in between. A save writes these right after the filter.
    const std::vector<setting_keys::ROW<KeySection>>& (*rest)();
    // The kind's leverage templates, into the leverage filter the load is handed; null for none.
    const char* leverageTemplates;

    // Only declared here: the struct is still incomplete inside its own body, so its constants
    // have to be defined after it.
    static const MARGIN_ROLLOVER_KEYS kMarginPositions;
    static const MARGIN_ROLLOVER_KEYS kOtc;
};

// The margin-position kind remembers its classes and has leverage templates; the OTC kind below
// does neither, so its classes go out with every save and its leverage key is null.
const CVantrel_RolloverOptions::MARGIN_ROLLOVER_KEYS CVantrel_RolloverOptions::MARGIN_ROLLOVER_KEYS::kMarginPositions = {
    &MarginalRolloverFilterKeys, &MarginalRolloverClassKeys, true, &MarginalRolloverKeys, "MarginalRolloverTemplates"};
const CVantrel_RolloverOptions::MARGIN_ROLLOVER_KEYS CVantrel_RolloverOptions::MARGIN_ROLLOVER_KEYS::kOtc = {
    &OtcRolloverFilterKeys, &OtcRolloverClassKeys, false, &OtcRolloverKeys, nullptr};

// Positions in this array are not kind numbers: index 0 is the margin-position rollover, kind 1,
// and index 1 the OTC rollover, kind 2.
const CVantrel_RolloverOptions::MARGIN_ROLLOVER_KEYS* const CVantrel_RolloverOptions::kMarginRolloverKinds[2] = {
    &MARGIN_ROLLOVER_KEYS::kMarginPositions, &MARGIN_ROLLOVER_KEYS::kOtc};

// Gives each kind its filter at once, because the setters and GetCodesFilterFile use the pointer
// without testing it for null.
CVantrel_RolloverOptions::CVantrel_RolloverOptions() {
    for (auto& filter : m_clientFilters) filter = std::make_unique<CODES_FILTER>();
}

// ----- load and save ---------------------------------------------------------------------------------

bool CVantrel_RolloverOptions::GetRolloverSpot() {
    const CVantrel_RolloverOptions* self = SettingsSection<CVantrel_RolloverOptions>();
    if (!self) return false;
    // kNotSetInt is a third state beside 0 and 1. While it holds, each call reads the ini file
    // afresh, with 1 for a missing key, and keeps nothing; once a value is set the file is no
    // longer asked.
    if (self->m_rolloverSpot == kNotSetInt) {
        return ReadIniFlag(kMainSection, kRolloverSpotKey, 1, ModuleIniFile().c_str());
    }
    return self->m_rolloverSpot != 0;
}

void CVantrel_RolloverOptions::SetRolloverSpot(bool value) { m_rolloverSpot = value ? 1 : 0; }

// Creates the slot with its default values when it is missing and tests neither argument. A caller
// has to check the kind, which indexes an array, and the slot, which would otherwise be added to
// the map whatever its number.
ROLLOVER_PARAM_VALUE& CVantrel_RolloverOptions::RolloverSlot(int kind, int slot) { return m_rolloverParams[kind][slot]; }

// The kind must be a valid one, as it indexes the array directly. The old map is emptied before
// the parse, so a client whose key has gone from the file does not linger after a reload.
void CVantrel_RolloverOptions::LoadClientsRepoParams(const char* file, int kind) {
    RolloverOptionsTextMap texts;
    ReadCodeKeyedSection(texts, file, RolloverKindFacts(kind).clientParamsSection);
    m_clientsRepoParams[kind].clear();
    ParseClientsRepoParams(kind, texts, m_clientsRepoParams[kind]);
}

CVantrel_RolloverOptions* CVantrel_RolloverOptions::One() { return SettingsSection<CVantrel_RolloverOptions>(); }

// The load and the save below share this one list, so a key added to it is both read and written,
// and its place in the list is its place in the order of both.
const std::vector<setting_keys::ROW<CVantrel_RolloverOptions>>& CVantrel_RolloverOptions::PositionRolloverKeys() {
    VANTREL_KEY_TABLE(VANTREL_POSITION_ROLLOVER_KEYS);
}

void CVantrel_RolloverOptions::LoadPositionRollover(const char* file) {
    setting_keys::Load(kMainSection, PositionRolloverKeys(), *this, file);
}

void CVantrel_RolloverOptions::SavePositionRollover(const char* file) {
    setting_keys::Save(kMainSection, PositionRolloverKeys(), *this, file);
}

void CVantrel_RolloverOptions::LoadPositionClientsRepoParams(const char* file) { LoadClientsRepoParams(file, kRolloverPosition); }
void CVantrel_RolloverOptions::SavePositionClientsRepoParams(const char* file) { SaveClientsRepoParams(file, kRolloverPosition); }

// Rebuilds the clients' shares from the file, entry by entry. A text read only in part keeps the
// number that was found, is noted and still has to pass the range test; a text that is no number
// counts as 0. With the field's limits of above 0 up to 100, an entry of 150 is noted as out of
// range and stored as 0, while 40 is stored as it is.
void CVantrel_RolloverOptions::LoadIntClientsQuotes(const char* file) {
    RolloverOptionsTextMap quotes;
    ReadCodeKeyedSection(quotes, file, kIntClientsQuotesSection);
    m_intClientsQuotes.clear();
    // The limits come from the page's own input field, so the file and the page cannot drift apart
    // when the field's rule changes.
    const NUMBER_RULE& share = NumberFieldOf(IDD_CLIENT_ASSET_PERCENT, IDC_ASSET_PERCENT).rule;
    for (const auto& entry : quotes) {
        double quote = 0;
        std::string read;
        const IniRead how = ReadIniNumberText(entry.second.c_str(), &quote, &read);
        if (how == kIniReadInPart) {
            NotePartlyReadIniValue(kIntClientsQuotesSection, entry.first.c_str(), entry.second, kIniNumber, read);
        } else if (how == kIniNotRead) {
            // Set again whatever the reader may have left in it, so that the stored share agrees
            // with the "0" the notice names.
            quote = 0;
            NoteUnreadableIniValue(kIntClientsQuotesSection, entry.first.c_str(), entry.second, kIniNumber, "0");
        }
        // A share the page would refuse (its field takes above 0 up to 100 %) pools nothing; 0 is none.
        if (how != kIniNotRead && quote != 0 && !NumberKeptWithin(share, quote)) {
            // An unreadable text never gets here, so one entry does not raise two notices. A plain
            // 0 is let through without one, although the field's rule would refuse it.
            NoteOutOfRangeIniValue(kIntClientsQuotesSection, entry.first.c_str(), entry.second, "0",
                                   NumberRuleLowestText(share), NumberRuleHighestText(share));
            quote = 0;
        }
        // A refused entry is stored too, with 0: the client stays in the map, and the next save
        // writes its key again with a zero share.
        m_intClientsQuotes[entry.first] = quote;
    }
}

void CVantrel_RolloverOptions::SaveIntClientsQuotes(const char* file) {
    RolloverOptionsTextMap quotes;
    for (const auto& entry : m_intClientsQuotes) {
        quotes[entry.first] = FormatIniDouble(entry.second, 4);
    }
    WriteMapToIniSection(quotes, file, kIntClientsQuotesSection);
}

// Gathers the donors by firm, one key each. Donors F1/A, F2/C and F1/B become F1=A,B and F2=C: the
// order within a firm is kept, but the order between firms is not, and a later load brings the
// donors back grouped by firm.
void CVantrel_RolloverOptions::SaveDonors(const char* file) {
    RolloverOptionsTextMap donors;
    for (const FIRM_CLIENT& donor : m_donors) {
        std::string& codes = donors[donor.GetFirmCode()];
        // The first code of a firm finds the string that operator[] has just created empty, so a
        // comma goes only between codes, never in front.
        if (!codes.empty()) codes += ",";
        codes += donor.GetClientCode();
    }
    WriteMapToIniSection(donors, file, kDonorsSection);
}

// The codes are joined in the order of the list, since that order is the priority itself.
void CVantrel_RolloverOptions::SaveSecPriorities(const char* file) {
    RolloverOptionsTextMap priorities;
    for (const auto& entry : m_clientsSecPriority) priorities[entry.first] = Join(entry.second, ",");
    WriteMapToIniSection(priorities, file, kSecPrioritySection);
}

// The reverse of SaveDonors: each firm's key is split into its codes and every code becomes a
// donor of its own. A value SplitCodes rejects adds no donor, and the other firms are still read.
void CVantrel_RolloverOptions::LoadDonors(const char* file) {
    m_donors.clear();
    RolloverOptionsTextMap section;
    ReadCodeKeyedSection(section, file, kDonorsSection);
    std::vector<std::string> codes;
    for (const auto& entry : section) {
        if (!SplitCodes(entry.second, codes)) continue;
        for (const std::string& code : codes) {
            m_donors.emplace_back(entry.first.c_str(), code.c_str(), 0, 4);
            // The sink is optional and gets a reference to the element just added. The next
            // emplace_back may move the vector's elements, so a sink must not hold on to that
            // reference after it returns.
            if (m_clientSink) m_clientSink(m_donors.back());
        }
    }
}

void CVantrel_RolloverOptions::LoadSecPriorities(const char* file) {
    m_clientsSecPriority.clear();
    RolloverOptionsTextMap section;
    ReadCodeKeyedSection(section, file, kSecPrioritySection);
    std::vector<std::string> codes;
    for (const auto& entry : section) {
        if (!SplitCodes(entry.second, codes)) continue;
        // A code named twice would otherwise hold two places in the client's order of priority.
        RemoveDuplicateCodes(codes);
        m_clientsSecPriority[entry.first] = codes;
    }
}

// The first half of a margin kind's load; LoadMarginRolloverKind does the rest. The result reports
// no success or failure: it tells the caller whether this kind's classes count as remembered
// values, true for margin positions and false for OTC.
bool CVantrel_RolloverOptions::LoadMarginRolloverClasses(const char* file, const MARGIN_ROLLOVER_KEYS& keys) {
    setting_keys::Load(kMainSection, keys.filter(), *this, file);
    setting_keys::Load(kMainSection, keys.classes(), *this, file);
    return keys.classesRemembered;
}

void CVantrel_RolloverOptions::LoadMarginRolloverKind(const char* file, const MARGIN_ROLLOVER_KEYS& keys,
                                                      CVantrel_LeverageFilter& leverageFilter) {
    setting_keys::Load(kMainSection, keys.rest(), *this, file);
    // For a kind without templates the caller's leverage filter is left exactly as it was handed
    // in.
    if (keys.leverageTemplates) ReadLeverageFilter(file, keys.leverageTemplates, leverageFilter);
}

void CVantrel_RolloverOptions::SaveClientsRepoParams(const char* file, int kind) const {
    RolloverOptionsTextMap texts;
    FormatClientsRepoParams(m_clientsRepoParams[kind], texts);
    WriteMapToIniSection(texts, file, RolloverKindFacts(kind).clientParamsSection);
}

// Writes both halves of the load in one go. For the margin-position kind this alone does not put
// the classes into the file: they are the business of WriteRememberedMarginalRollover, and a save
// that empties the section has to call that as well.
void CVantrel_RolloverOptions::SaveMarginRolloverKind(const char* file, const MARGIN_ROLLOVER_KEYS& keys,
                                                      const CVantrel_LeverageFilter& leverageFilter) {
    setting_keys::Save(kMainSection, keys.filter(), *this, file);
    setting_keys::Save(kMainSection, keys.rest(), *this, file);
    if (keys.leverageTemplates) {
        // Written whatever the filter holds, so a filter that has been emptied replaces the old
        // templates in the file too.
        WriteText(file, keys.leverageTemplates, FormatLeverageFilter(leverageFilter, '.', ",", -1));
    }
    // Remembered classes are written with the dialog's other remembered values, never by a save.
    if (!keys.classesRemembered) setting_keys::Save(kMainSection, keys.classes(), *this, file);
}

// Each margin kind has three lists instead of one because its classes may have to be left out of a
// save while the filter and the other keys are written.
const std::vector<setting_keys::ROW<CVantrel_RolloverOptions>>& CVantrel_RolloverOptions::MarginalRolloverFilterKeys() {
    VANTREL_KEY_TABLE(VANTREL_MARGINAL_ROLLOVER_FILTER_KEYS);
}
const std::vector<setting_keys::ROW<CVantrel_RolloverOptions>>& CVantrel_RolloverOptions::MarginalRolloverClassKeys() {
    VANTREL_KEY_TABLE(VANTREL_MARGINAL_ROLLOVER_CLASS_KEYS);
}
const std::vector<setting_keys::ROW<CVantrel_RolloverOptions>>& CVantrel_RolloverOptions::MarginalRolloverKeys() {
    VANTREL_KEY_TABLE(VANTREL_MARGINAL_ROLLOVER_KEYS);
}
const std::vector<setting_keys::ROW<CVantrel_RolloverOptions>>& CVantrel_RolloverOptions::OtcRolloverFilterKeys() {
    VANTREL_KEY_TABLE(VANTREL_OTC_ROLLOVER_FILTER_KEYS);
}
const std::vector<setting_keys::ROW<CVantrel_RolloverOptions>>& CVantrel_RolloverOptions::OtcRolloverClassKeys() {
    VANTREL_KEY_TABLE(VANTREL_OTC_ROLLOVER_CLASS_KEYS);
}
const std::vector<setting_keys::ROW<CVantrel_RolloverOptions>>& CVantrel_RolloverOptions::OtcRolloverKeys() {
    VANTREL_KEY_TABLE(VANTREL_OTC_ROLLOVER_KEYS);
}

// The numbers are rollover kinds: 1 for margin positions, 2 for OTC. They choose both the array
// element and, through RolloverKindFacts, the section of the file.
void CVantrel_RolloverOptions::LoadMarginalClientsRepoParams(const char* file) { LoadClientsRepoParams(file, 1); }
void CVantrel_RolloverOptions::SaveMarginalClientsRepoParams(const char* file) { SaveClientsRepoParams(file, 1); }
void CVantrel_RolloverOptions::LoadOtcClientsRepoParams(const char* file) { LoadClientsRepoParams(file, 2); }
void CVantrel_RolloverOptions::SaveOtcClientsRepoParams(const char* file) { SaveClientsRepoParams(file, 2); }

// ----- access ----------------------------------------------------------------------------------------

const std::map<std::string, double>& CVantrel_RolloverOptions::GetIntClientsQuotes() {
    // Handed out by reference, so a later set or load changes the map under a caller that still
    // holds it; copy it to keep a fixed state.
    return SettingOr(&CVantrel_RolloverOptions::m_intClientsQuotes);
}
// Takes the shares as they come. The range test belongs to the load from the file, so a caller has
// to bring values the page's field would accept.
void CVantrel_RolloverOptions::SetIntClientsQuotes(const std::map<std::string, double>& quotes) { m_intClientsQuotes = quotes; }

// ----- position rollover -----------------------------------------------------------------------------


const char* CVantrel_RolloverOptions::GetDonorMoneyPosCurrCode() {
    return SettingOr(&CVantrel_RolloverOptions::m_donorMoneyPosCurrCode);
}
void CVantrel_RolloverOptions::SetDonorMoneyPosCurrCode(const char* code) {
    // Null leaves the present code alone, unlike the file and folder setters further down, where
    // null empties the text. The sizeof gives the room in the buffer only because the member is an
    // array; turned into a pointer, it would give the pointer's size.
    if (code) CopyTextToBuffer(m_donorMoneyPosCurrCode, sizeof m_donorMoneyPosCurrCode, code);
}
const char* CVantrel_RolloverOptions::GetDonorMoneyPosTag() {
    return SettingOr(&CVantrel_RolloverOptions::m_donorMoneyPosTag);
}
void CVantrel_RolloverOptions::SetDonorMoneyPosTag(const char* tag) {
    if (tag) CopyTextToBuffer(m_donorMoneyPosTag, sizeof m_donorMoneyPosTag, tag);
}

const std::vector<FIRM_CLIENT>& CVantrel_RolloverOptions::GetDonors() {
    return SettingOr(&CVantrel_RolloverOptions::m_donors);
}
// Replaces the whole list and, unlike LoadDonors, does not pass the new donors to m_clientSink.
void CVantrel_RolloverOptions::SetDonors(const std::vector<FIRM_CLIENT>& donors) { m_donors = donors; }
const std::map<std::string, std::vector<std::string>>& CVantrel_RolloverOptions::GetClientsSecPriority() {
    return SettingOr(&CVantrel_RolloverOptions::m_clientsSecPriority);
}
void CVantrel_RolloverOptions::SetClientsSecPriority(const std::map<std::string, std::vector<std::string>>& priorities) {
    m_clientsSecPriority = priorities;
}

// ----- per rollover kind -----------------------------------------------------------------------------

bool CVantrel_RolloverOptions::GetAutoSelectRepoRateSign(int kind) {
    // The kind is tested before the array is indexed. The getters of this group answer a wrong
    // kind with false or an empty value, and the setters ignore it.
    if (!IsRolloverKind(kind)) return false;
    return SettingOr(&CVantrel_RolloverOptions::m_autoSelectRepoRateSign)[kind];
}
void CVantrel_RolloverOptions::SetAutoSelectRepoRateSign(int kind, bool value) {
    if (IsRolloverKind(kind)) m_autoSelectRepoRateSign[kind] = value;
}
bool CVantrel_RolloverOptions::GetUseRepoTemplates(int kind) {
    if (!IsRolloverKind(kind)) return false;
    return SettingOr(&CVantrel_RolloverOptions::m_useRepoTemplates)[kind];
}
void CVantrel_RolloverOptions::SetUseRepoTemplates(int kind, bool value) {
    if (IsRolloverKind(kind)) m_useRepoTemplates[kind] = value;
}
const char* CVantrel_RolloverOptions::GetRepoTemplatesFile(int kind) {
    if (!IsRolloverKind(kind)) return Text(g_emptyString);
    return Text(SettingOr(&CVantrel_RolloverOptions::m_repoTemplatesFile)[kind]);
}
void CVantrel_RolloverOptions::SetRepoTemplatesFile(int kind, const char* file) {
    // Null clears the file name instead of keeping the old one.
    if (IsRolloverKind(kind)) m_repoTemplatesFile[kind] = TextOrEmpty(file);
}
const std::map<std::string, REPO_TEMPLATE>& CVantrel_RolloverOptions::GetRepoTemplates(int kind) {
    // The result is a reference, so a wrong kind needs an empty map that outlives the call; a
    // local one would be gone on return.
    if (!IsRolloverKind(kind)) return EmptyValue<std::map<std::string, REPO_TEMPLATE>>();
    return SettingOr(&CVantrel_RolloverOptions::m_repoTemplates)[kind];
}
void CVantrel_RolloverOptions::SetRepoTemplates(int kind, const std::map<std::string, REPO_TEMPLATE>& templates) {
    if (IsRolloverKind(kind)) m_repoTemplates[kind] = templates;
}
bool CVantrel_RolloverOptions::GetLoadCodesFilter(int kind) {
    if (!IsRolloverKind(kind)) return false;
    const CODES_FILTER* filter = SettingOr(&CVantrel_RolloverOptions::m_clientFilters)[kind].get();
    // The constructor fills the filters of a real settings object; the null test covers what
    // SettingOr answers when there is none.
    return filter && filter->IsEnabled();
}
void CVantrel_RolloverOptions::SetLoadCodesFilter(int kind, bool value) {
    if (IsRolloverKind(kind)) m_clientFilters[kind]->SetEnabled(value);
}
const std::string& CVantrel_RolloverOptions::GetCodesFilterFile(int kind) {
    const CVantrel_RolloverOptions* self = SettingsSection<CVantrel_RolloverOptions>();
    // The object and the kind are both tested before the filter is reached, as the pointer is
    // followed here without a test of its own.
    return self && IsRolloverKind(kind) ? self->m_clientFilters[kind]->GetFileName() : g_emptyString;
}
void CVantrel_RolloverOptions::SetCodesFilterFile(int kind, const char* file) {
    if (IsRolloverKind(kind)) m_clientFilters[kind]->SetFileName(TextOrEmpty(file));
}
const std::set<std::string>& CVantrel_RolloverOptions::GetRolloverClasses(int kind) {
    if (!IsRolloverKind(kind)) return EmptyValue<std::set<std::string>>();
    return SettingOr(&CVantrel_RolloverOptions::m_classes)[kind];
}
void CVantrel_RolloverOptions::SetRolloverClasses(int kind, const std::set<std::string>& classes) {
    // The setter asks whether the kind has classes at all, the getter only whether the kind is
    // valid. Setting classes for a kind without them therefore changes nothing.
    if (RolloverKindFacts(kind).rolloverClasses) m_classes[kind] = classes;
}
const std::map<std::string, CLIENT_REPO_PARAMS>& CVantrel_RolloverOptions::GetClientsRepoParams(int kind) {
    if (!IsRolloverKind(kind)) return EmptyValue<std::map<std::string, CLIENT_REPO_PARAMS>>();
    return SettingOr(&CVantrel_RolloverOptions::m_clientsRepoParams)[kind];
}
void CVantrel_RolloverOptions::SetClientsRepoParams(int kind, const std::map<std::string, CLIENT_REPO_PARAMS>& params) {
    if (IsRolloverKind(kind)) m_clientsRepoParams[kind] = params;
}

bool CVantrel_RolloverOptions::GetConsiderLongAndShortPosSummary(int kind) {
    // RolloverKindFacts says which kinds have the option. A kind without it answers false whatever
    // the member holds, and the setter leaves the member alone; the options below follow the same
    // pattern.
    if (!RolloverKindFacts(kind).sumsLongAndShort) return false;
    return SettingOr(&CVantrel_RolloverOptions::m_considerLongAndShortPosSummary)[kind];
}
void CVantrel_RolloverOptions::SetConsiderLongAndShortPosSummary(int kind, bool value) {
    if (RolloverKindFacts(kind).sumsLongAndShort) m_considerLongAndShortPosSummary[kind] = value;
}
const char* CVantrel_RolloverOptions::GetSummarizeCurrCode(int kind) {
    if (!RolloverKindFacts(kind).summingCurrency) return Text(g_emptyString);
    // There is one code for all kinds that sum in a currency, not one each: setting it for one
    // such kind changes it for the others. The previous-volume and marginal-clients options below
    // are shared in the same way.
    return Text(SettingOr(&CVantrel_RolloverOptions::m_summarizeCurrCode));
}
void CVantrel_RolloverOptions::SetSummarizeCurrCode(int kind, const char* code) {
    if (RolloverKindFacts(kind).summingCurrency && code) m_summarizeCurrCode = code;
}
bool CVantrel_RolloverOptions::GetMarginalRolloverTakePrevRoVolume(int kind) {
    if (!RolloverKindFacts(kind).takesPreviousVolumes) return false;
    return SettingOr(&CVantrel_RolloverOptions::m_takePrevRolloverVolume);
}
void CVantrel_RolloverOptions::SetMarginalRolloverTakePrevRoVolume(int kind, bool value) {
    if (RolloverKindFacts(kind).takesPreviousVolumes) m_takePrevRolloverVolume = value;
}
bool CVantrel_RolloverOptions::GetOnlyMarginalClients(int kind) {
    if (!RolloverKindFacts(kind).onlyMarginalClientsOption) return false;
    return SettingOr(&CVantrel_RolloverOptions::m_onlyMarginalClients);
}
void CVantrel_RolloverOptions::SetOnlyMarginalClients(int kind, bool value) {
    if (RolloverKindFacts(kind).onlyMarginalClientsOption) m_onlyMarginalClients = value;
}
bool CVantrel_RolloverOptions::GetExcludeRolloverLongPositions(int kind) {
    if (!RolloverKindFacts(kind).filterExcludesLong) return false;
    const CODES_FILTER* filter = SettingOr(&CVantrel_RolloverOptions::m_clientFilters)[kind].get();
    // The switch is kept in the kind's codes filter, not in a member of its own, so it goes
    // wherever that filter goes.
    return filter && filter->GetExcludeLong();
}
void CVantrel_RolloverOptions::SetExcludeRolloverLongPositions(int kind, bool value) {
    if (RolloverKindFacts(kind).filterExcludesLong) m_clientFilters[kind]->SetExcludeLong(value);
}

// ----- parameter slots -------------------------------------------------------------------------------

const ROLLOVER_PARAM_VALUE* CVantrel_RolloverOptions::SlotValue(int kind, int slot) {
    // Null stands for a wrong kind as well as for a slot nobody has filled, and each getter below
    // turns it into its own default. The slot number needs no range test, as an unknown one is
    // simply not found.
    if (!IsRolloverKind(kind)) return nullptr;
    return FindSlot(SettingOr(&CVantrel_RolloverOptions::m_rolloverParams)[kind], slot);
}

double CVantrel_RolloverOptions::GetRepoRate(int kind, int slot) {
    const ROLLOVER_PARAM_VALUE* value = SlotValue(kind, slot);
    // A missing slot gives 0.0, but a slot whose rate was never given can hold kNotSetValue, which
    // is passed on as it is; a caller has to tell the two apart.
    return value ? value->repoRate : 0.0;
}
double CVantrel_RolloverOptions::GetRefundRate(int kind, int slot) {
    const ROLLOVER_PARAM_VALUE* value = SlotValue(kind, slot);
    return value ? value->refundRate : 0.0;
}
const char* CVantrel_RolloverOptions::GetBrokerRef(int kind, int slot) {
    const ROLLOVER_PARAM_VALUE* value = SlotValue(kind, slot);
    // The pointer leads into the stored string and is good only until that reference is set or
    // loaded again.
    return value ? value->brokerRef.c_str() : Text(g_emptyString);
}
bool CVantrel_RolloverOptions::GetAutoRolloverDiscount(int kind, int slot) {
    const ROLLOVER_PARAM_VALUE* value = SlotValue(kind, slot);
    return value && value->autoRolloverDiscount;
}
double CVantrel_RolloverOptions::GetMinRolloverDiscount(int kind, int slot) {
    const ROLLOVER_PARAM_VALUE* value = SlotValue(kind, slot);
    return value ? value->minRolloverDiscount : 0.0;
}
bool CVantrel_RolloverOptions::GetAllowRolloverByOtherSecs(int kind, int slot) {
    // The default here is to allow. A kind without this choice answers true, and so does a missing
    // slot; only an existing slot with the flag off forbids it.
    if (!RolloverKindFacts(kind).otherSecsBySlots) return true;
    const ROLLOVER_PARAM_VALUE* value = SlotValue(kind, slot);
    return !value || value->allowRolloverByOtherSecs;
}
bool CVantrel_RolloverOptions::GetSaveDonorsOrdersTri(int kind) {
    if (!RolloverKindFacts(kind).donorsOrdersFile) return false;
    // The transaction file's switch and folder are kept in a slot of their own, kTriFileSlot,
    // beside the slots of the long and short sides.
    const ROLLOVER_PARAM_VALUE* value = SlotValue(kind, kTriFileSlot);
    return value && value->saveToTriFile;
}
const char* CVantrel_RolloverOptions::GetDonorsOrdersTri(int kind) {
    if (!RolloverKindFacts(kind).donorsOrdersFile) return Text(g_emptyString);
    const ROLLOVER_PARAM_VALUE* value = SlotValue(kind, kTriFileSlot);
    return value ? Text(value->triFileFolder) : Text(g_emptyString);
}

void CVantrel_RolloverOptions::SetRepoRate(int kind, int slot, double value) {
    // Both tests have to come before RolloverSlot, which would index the array with a wrong kind
    // or add an entry for a wrong slot.
    if (IsRolloverKind(kind) && IsParameterSlot(slot)) RolloverSlot(kind, slot).repoRate = value;
}
void CVantrel_RolloverOptions::SetRefundRate(int kind, int slot, double value) {
    if (IsRolloverKind(kind) && IsParameterSlot(slot)) RolloverSlot(kind, slot).refundRate = value;
}
void CVantrel_RolloverOptions::SetBrokerRef(int kind, int slot, const char* ref) {
    if (IsRolloverKind(kind) && IsParameterSlot(slot)) RolloverSlot(kind, slot).SetBrokerRef(ref ? ref : "");
}
void CVantrel_RolloverOptions::SetAutoRolloverDiscount(int kind, int slot, bool value) {
    if (!IsRolloverKind(kind)) return;
    // Changes only a slot that exists already and drops the value otherwise, as does
    // SetMinRolloverDiscount. With no slot 1 in kind 0, setting its minimum discount to 2.5 has no
    // effect and the getter still gives 0.0; after SetRepoRate(0, 1, ...) has created the slot,
    // the same call takes hold.
    auto it = m_rolloverParams[kind].find(slot);
    if (it != m_rolloverParams[kind].end()) it->second.autoRolloverDiscount = value;
}
void CVantrel_RolloverOptions::SetMinRolloverDiscount(int kind, int slot, double value) {
    if (!IsRolloverKind(kind)) return;
    auto it = m_rolloverParams[kind].find(slot);
    if (it != m_rolloverParams[kind].end()) it->second.minRolloverDiscount = value;
}
void CVantrel_RolloverOptions::SetAllowRolloverByOtherSecs(int kind, int slot, bool value) {
    if (IsRolloverKind(kind) && IsParameterSlot(slot)) RolloverSlot(kind, slot).allowRolloverByOtherSecs = value;
}
void CVantrel_RolloverOptions::SetSaveDonorsOrdersTri(int kind, bool value) {
    // The kind's facts serve as the guard here. The slot is a fixed one and is created on first
    // use, so the switch and the folder can be set in either order.
    if (RolloverKindFacts(kind).donorsOrdersFile) RolloverSlot(kind, kTriFileSlot).saveToTriFile = value;
}
void CVantrel_RolloverOptions::SetDonorsOrdersTri(int kind, const char* folder) {
    if (RolloverKindFacts(kind).donorsOrdersFile) RolloverSlot(kind, kTriFileSlot).triFileFolder = TextOrEmpty(folder);
}

// ----- margin-position rollover ----------------------------------------------------------------------

double CVantrel_RolloverOptions::GetMoveMarginalMoneyCoeff() { return SettingOr(&CVantrel_RolloverOptions::m_moveMarginalMoneyCoeff); }
void CVantrel_RolloverOptions::SetMoveMarginalMoneyCoeff(double value) { m_moveMarginalMoneyCoeff = value; }
const std::set<std::string>& CVantrel_RolloverOptions::GetMoveMarginalAccounts() {
    return SettingOr(&CVantrel_RolloverOptions::m_moveMarginalAccounts);
}
void CVantrel_RolloverOptions::SetMoveMarginalAccounts(const std::set<std::string>& accounts) {
    m_moveMarginalAccounts = accounts;
}
double CVantrel_RolloverOptions::GetOTCMinOrderValue() { return SettingOr(&CVantrel_RolloverOptions::m_otcMinOrderValue); }
void CVantrel_RolloverOptions::SetOTCMinOrderValue(double value) { m_otcMinOrderValue = value; }

// ----- the FX rollover's keys of section "VantrelFX" -----

const std::vector<setting_keys::ROW<CVantrel_RolloverOptions>>& CVantrel_RolloverOptions::FxFilterKeys() {
    VANTREL_KEY_TABLE(VANTREL_FX_ROLLOVER_FILTER_KEYS);
}
const std::vector<setting_keys::ROW<CVantrel_RolloverOptions>>& CVantrel_RolloverOptions::FxSlotKeys() {
    VANTREL_KEY_TABLE(VANTREL_FX_ROLLOVER_SLOT_KEYS);
}
const std::vector<setting_keys::ROW<CVantrel_RolloverOptions>>& CVantrel_RolloverOptions::FxRepoKeys() {
    VANTREL_KEY_TABLE(VANTREL_FX_ROLLOVER_REPO_KEYS);
}

void CVantrel_RolloverOptions::LoadFxFilterKeys(const char* file) { setting_keys::Load(kFxSection, FxFilterKeys(), *this, file); }
void CVantrel_RolloverOptions::SaveFxFilterKeys(const char* file) { setting_keys::Save(kFxSection, FxFilterKeys(), *this, file); }
void CVantrel_RolloverOptions::LoadFxSlotKeys(const char* file) { setting_keys::Load(kFxSection, FxSlotKeys(), *this, file); }
void CVantrel_RolloverOptions::SaveFxSlotKeys(const char* file) { setting_keys::Save(kFxSection, FxSlotKeys(), *this, file); }
void CVantrel_RolloverOptions::LoadFxRepoKeys(const char* file) { setting_keys::Load(kFxSection, FxRepoKeys(), *this, file); }
void CVantrel_RolloverOptions::SaveFxRepoKeys(const char* file) { setting_keys::Save(kFxSection, FxRepoKeys(), *this, file); }

void CVantrel_RolloverOptions::LoadFxBrokerRefs(const char* file) {
    // Asking for both slots creates them, so after this load the setters that need an existing
    // slot find one on either side.
    ROLLOVER_PARAM_VALUE& longSide = RolloverSlot(kRolloverFx, kLongSlot);
    ROLLOVER_PARAM_VALUE& shortSide = RolloverSlot(kRolloverFx, kShortSlot);
    // An older file holds one comment, the short side's; the next save splits it into the two keys.
    const std::string singleRef = ReadIniText(kFxSection, "BrokerRef", "", file);
    // While the single key has a text it wins: the two newer keys are not read, and the long side
    // keeps the reference it had.
    if (!singleRef.empty()) {
        shortSide.SetBrokerRef(singleRef.c_str());
    } else {
        longSide.SetBrokerRef(ReadIniText(kFxSection, "BrokerRef0", "", file).c_str());
        shortSide.SetBrokerRef(ReadIniText(kFxSection, "BrokerRef1", "", file).c_str());
    }
}
void CVantrel_RolloverOptions::SaveFxBrokerRefs(const char* file) {
    // Looks the slots up instead of creating them, so a save leaves the settings unchanged; a side
    // without a slot is written as an empty text.
    const ROLLOVER_PARAM_VALUE* longSide = FindSlot(m_rolloverParams[kRolloverFx], kLongSlot);
    const ROLLOVER_PARAM_VALUE* shortSide = FindSlot(m_rolloverParams[kRolloverFx], kShortSlot);
    WriteIniText(kFxSection, "BrokerRef0", longSide ? longSide->brokerRef.c_str() : "", file);
    WriteIniText(kFxSection, "BrokerRef1", shortSide ? shortSide->brokerRef.c_str() : "", file);
}

void CVantrel_RolloverOptions::LoadFxClientsRepoParams(const char* file) {
    RolloverOptionsTextMap texts;
    ReadCodeKeyedSection(texts, file, RolloverKindFacts(kRolloverFx).clientParamsSection);
    std::map<std::string, CLIENT_REPO_PARAMS> clients;
    ParseClientsRepoParams(kRolloverFx, texts, clients);
    // The map parsed from the file replaces the old one as a whole, so clients no longer in the
    // file disappear here too.
    m_clientsRepoParams[kRolloverFx] = clients;
}
void CVantrel_RolloverOptions::SaveFxClientsRepoParams(const char* file) {
    RolloverOptionsTextMap texts;
    FormatClientsRepoParams(m_clientsRepoParams[kRolloverFx], texts);
    WriteMapToIniSection(texts, file, RolloverKindFacts(kRolloverFx).clientParamsSection);
}
