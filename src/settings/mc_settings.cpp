// Section "Vantrel" reads and writes its list (VANTREL_MARGIN_CALL_KIND_KEYS, settings/margin_call_kinds.h);
// here are the runs of keys that are not one value each.
#include "settings/mc_settings.h"

#include <map>
#include <string>
#include <vector>

#include "framework/host/text_utils.h"
#include "framework/support/ini_file.h"
#include "records/send_options.h"
#include "resources/mc_kind_pages_ids.h"
#include "settings/ini_formats.h"
#include "settings/margin_call_kinds.h"
#include "settings/vantrel_settings.h"

const char kMarginCallSection[] = "Vantrel";

namespace {

// Used for both reading and writing, so the two agree on the decimals. Rows of the key list give
// their own precision in Number(), so a change here doesn't reach them.
constexpr int kNumberPrecision = 2;

// The sending options of kinds 5 and 6: the schedule flag and e-mail subject of each level, by level, and
// the times the levels share.
struct LEVEL_SCHEDULE_KEYS {
    // The map keys are the slot numbers in the kind's sending options, 0 for the warning level and
    // 1 for the critical one.
    std::map<int, std::string> flagKeys;
    const char* timesKey;
    std::map<int, std::string> subjectKeys;
};
// Level 0 takes its flag from "UseSFRWarnSchedule" and its subject from "SFRTopic", level 1 from
// "UseSFRCritSchedule" and "SFRTopic2"; the times under "SFRSchedule" serve both.
const LEVEL_SCHEDULE_KEYS kSFRScheduleKeys = {
    {{0, "UseSFRWarnSchedule"}, {1, "UseSFRCritSchedule"}}, "SFRSchedule", {{0, "SFRTopic"}, {1, "SFRTopic2"}}};
const LEVEL_SCHEDULE_KEYS kSFRScheduleKeysFp = {{{0, "UseSFRWarnSchedule_fp"}, {1, "UseSFRCritSchedule_fp"}},
                                                "SFRSchedule_fp",
                                                {{0, "SFRTopic_fp"}, {1, "SFRTopic2_fp"}}};

void ReadLevelSchedule(const char* file, const LEVEL_SCHEDULE_KEYS& keys, MCALL_SEND_OPTIONS& options) {
    ReadSendOptionsEx(file, kMarginCallSection, keys.flagKeys, keys.timesKey, keys.subjectKeys, options);
}
void WriteLevelSchedule(const char* file, const LEVEL_SCHEDULE_KEYS& keys, const MCALL_SEND_OPTIONS& options) {
    WriteSendOptionsEx(options, file, kMarginCallSection, keys.flagKeys, keys.timesKey, keys.subjectKeys);
}

// The keys of one criterion slot of kind 9.
struct CRITERION_SLOT_KEYS {
    const char* sendKey;
    const char* paramKey;
    // Stands in only for a missing first parameter; the second and third default to 0.
    int defaultParam;
    const char* valKey;
    const char* param2Key;
    const char* val2Key;
    const char* param3Key;
    const char* val3Key;
};

// The row number is the criterion slot, so reordering rows would load one slot's keys into
// another. The names are spelled out because they don't follow one pattern: the first value of
// slot 1 is kept under "MLLevel", not under a name ending in "ValML".
const CRITERION_SLOT_KEYS kCriterionSlotKeys[kCompCriterionSlotCount] = {
    {"SendMLMsgMD", "CompCriterionRiskParamMD", 28, "CompCriterionRiskParamValMD", "CompCriterionRiskParam2MD",
     "CompCriterionRiskParamVal2MD", "CompCriterionRiskParam3MD", "CompCriterionRiskParamVal3MD"},
    {"SendMLMsgML", "CompCriterionRiskParamML", 30, "MLLevel", "CompCriterionRiskParam2ML",
     "CompCriterionRiskParamVal2ML", "CompCriterionRiskParam3ML", "CompCriterionRiskParamVal3ML"},
    {"SendMLMsgF", "CompCriterionRiskParamF", 28, "CompCriterionRiskParamValF", "CompCriterionRiskParam2F",
     "CompCriterionRiskParamVal2F", "CompCriterionRiskParam3F", "CompCriterionRiskParamVal3F"},
};

// The older single flag of kind 9, read only from files that have none of the slot flags.
constexpr char kOldMLSendKey[] = "SendMLMsg";

// "CLGOLimitType" as stored: 2 for limit kind 4, 1 for limit kind 5.
constexpr int kStoredOpenPosLimitType = 2;
// Also the default when the key is missing, so such a file gives limit kind 5.
constexpr int kStoredOpenLimitsLimitType = 1;

bool ReadMcFlag(const char* file, const char* key) { return ReadIniFlag(kMarginCallSection, key, 0, file); }

int ReadMcInt(const char* file, const char* key, int defaultValue) {
    return ReadIniInt(kMarginCallSection, key, defaultValue, file);
}

double ReadMcNumber(const char* file, const char* key, double defaultValue) {
    return ReadIniDouble(kMarginCallSection, key, defaultValue, kNumberPrecision, file);
}

void WriteMcFlag(const char* file, const char* key, bool value) { WriteIniFlag(kMarginCallSection, key, value, file); }

void WriteMcNumber(const char* file, const char* key, double value) {
    WriteIniDouble(kMarginCallSection, key, value, kNumberPrecision, file);
}

// Goes through the number writer with no decimals; a double holds every 32-bit int exactly, so
// nothing is lost on the way.
void WriteMcInt(const char* file, const char* key, int value) {
    WriteIniDouble(kMarginCallSection, key, value, 0, file);
}

// Key names compare without regard to case in an INI file.
bool HasKey(const std::map<std::string, std::string>& section, const char* key) {
    // A plain scan, because the map orders its names with regard to case and a lookup would miss a
    // key typed in another case.
    for (const auto& entry : section) {
        if (lstrcmpiA(entry.first.c_str(), key) == 0) return true;
    }
    return false;
}

}  // namespace

const std::vector<setting_keys::ROW<CVantrel_MarginCallKinds>>& CVantrel_MarginCallKinds::Keys() {
    // The list that builds this table also declares the runs' load and save methods in the class,
    // so a new RUN needs both a Load and a Save body here.
    VANTREL_KEY_TABLE(VANTREL_MARGIN_CALL_KIND_KEYS);
}

// ----- the runs

void CVantrel_MarginCallKinds::LoadSFRSchedule(const char* file) {
    // The options are made on first use, so this works on a settings object that has none yet for
    // the kind. Saving makes them too, and then writes them as newly made.
    ReadLevelSchedule(file, kSFRScheduleKeys, KindSendOptions(MCALL_FUNDS_ADEQUACY));
}
void CVantrel_MarginCallKinds::SaveSFRSchedule(const char* file) {
    WriteLevelSchedule(file, kSFRScheduleKeys, KindSendOptions(MCALL_FUNDS_ADEQUACY));
}
void CVantrel_MarginCallKinds::LoadSFRScheduleFp(const char* file) {
    ReadLevelSchedule(file, kSFRScheduleKeysFp, KindSendOptions(MCALL_FUNDS_ADEQUACY_OPEN));
}
void CVantrel_MarginCallKinds::SaveSFRScheduleFp(const char* file) {
    WriteLevelSchedule(file, kSFRScheduleKeysFp, KindSendOptions(MCALL_FUNDS_ADEQUACY_OPEN));
}

void CVantrel_MarginCallKinds::LoadCLGOLimitType(const char* file) {
    // Only a stored 2 means open positions; anything else falls to open limits. A stored 7, for
    // example, loads as limit kind 5 and is saved back as 1.
    m_mc.clgoLimitType = ReadMcInt(file, "CLGOLimitType", kStoredOpenLimitsLimitType) == kStoredOpenPosLimitType
                             ? kCLGOLimitTypeOpenPos
                             : kCLGOLimitTypeOpenLimits;
}
void CVantrel_MarginCallKinds::SaveCLGOLimitType(const char* file) {
    // The fallback is the other way round from loading: only limit kind 5 is stored as 1, and any
    // other value in memory as 2.
    const int stored =
        m_mc.clgoLimitType == kCLGOLimitTypeOpenLimits ? kStoredOpenLimitsLimitType : kStoredOpenPosLimitType;
    WriteIniText(kMarginCallSection, "CLGOLimitType", std::to_string(stored), file);
}

// Kind 9: files written before the criterion had slots keep one flag for all of them.
void CVantrel_MarginCallKinds::LoadCompCriterion(const char* file) {
    std::map<std::string, std::string> section;
    // The section is read whole to learn which keys exist, since ReadMcFlag gives the same answer
    // for a missing flag as for one set to 0.
    ReadIniSectionToMap(section, file, kMarginCallSection);
    bool hasSlotFlags = false;
    for (const CRITERION_SLOT_KEYS& keys : kCriterionSlotKeys) {
        // One slot flag is enough to count the file as the newer form. With only "SendMLMsgML" set
        // to 1, slot 1 sends, slots 0 and 2 don't, and the single flag is not looked at.
        hasSlotFlags = hasSlotFlags || HasKey(section, keys.sendKey);
    }
    // With no slot flags and "SendMLMsg" set to 1, every slot is switched on; with that key
    // missing as well, every slot is off.
    const bool oldFlag = !hasSlotFlags && ReadMcFlag(file, kOldMLSendKey);
    for (int slot = 0; slot < kCompCriterionSlotCount; ++slot) {
        const CRITERION_SLOT_KEYS& keys = kCriterionSlotKeys[slot];
        COMP_CRITERION_SLOT& criterion = m_mc.compCriterion[slot];
        criterion.send = hasSlotFlags ? ReadMcFlag(file, keys.sendKey) : oldFlag;
        // When the key is missing, slots 0 and 2 get parameter 28 and slot 1 gets 30.
        criterion.riskParam = ReadMcInt(file, keys.paramKey, keys.defaultParam);
        criterion.riskParamVal = ReadMcNumber(file, keys.valKey, 0);
        criterion.riskParam2 = ReadMcInt(file, keys.param2Key, 0);
        criterion.riskParamVal2 = ReadMcNumber(file, keys.val2Key, 0);
        criterion.riskParam3 = ReadMcInt(file, keys.param3Key, 0);
        criterion.riskParamVal3 = ReadMcNumber(file, keys.val3Key, 0);
    }
}
void CVantrel_MarginCallKinds::SaveCompCriterion(const char* file) {
    bool anySlot = false;
    // The single flag is saved as on when at least one slot sends. If only slot 2 sends, it is
    // written as on, though slots 0 and 1 are off.
    for (const COMP_CRITERION_SLOT& criterion : m_mc.compCriterion) anySlot = anySlot || criterion.send;
    WriteMcFlag(file, kOldMLSendKey, anySlot);
    for (int slot = 0; slot < kCompCriterionSlotCount; ++slot) {
        const CRITERION_SLOT_KEYS& keys = kCriterionSlotKeys[slot];
        const COMP_CRITERION_SLOT& criterion = m_mc.compCriterion[slot];
        // Once a slot flag is in the file, the next load goes by the slot flags and ignores the
        // single one written above.
        WriteMcFlag(file, keys.sendKey, criterion.send);
        WriteMcInt(file, keys.paramKey, criterion.riskParam);
        WriteMcNumber(file, keys.valKey, criterion.riskParamVal);
        WriteMcInt(file, keys.param2Key, criterion.riskParam2);
        WriteMcNumber(file, keys.val2Key, criterion.riskParamVal2);
        WriteMcInt(file, keys.param3Key, criterion.riskParam3);
        WriteMcNumber(file, keys.val3Key, criterion.riskParamVal3);
    }
}

// Kind 10: a parameter outside 0 to kMaxUPParam is none.
void CVantrel_MarginCallKinds::LoadUPParam(const char* file) {
    const int upParam = ReadMcInt(file, "UPParam", 0);
    // Both ends of the range are kept: kMaxUPParam itself stays, while -1 or kMaxUPParam + 1
    // becomes 0. The check is made on loading only; saving writes whatever is in memory.
    m_mc.upParam = (upParam < 0 || upParam > kMaxUPParam) ? 0 : upParam;
}
void CVantrel_MarginCallKinds::SaveUPParam(const char* file) { WriteMcInt(file, "UPParam", m_mc.upParam); }

void CVantrel_MarginCallKinds::LoadGrossLimitUIDs(const char* file) {
    std::vector<char> uids;
    GetIniString(file, kMarginCallSection, "GrossLimitUIDs", uids);
    // An empty vector may have a null data pointer, from which a string must not be built, so that
    // case is handled apart. Otherwise the text is taken up to its first zero character.
    std::string uidText = uids.empty() ? std::string() : std::string(uids.data());
    TrimString(uidText, true, true);
    // The false picks "," as the separator whatever the regional settings are, so the list reads
    // the same on another machine. SaveGrossLimitUIDs has to pass the same value, or the ids would
    // not split again.
    SetGrossLimitUIDs(uidText.c_str(), false);
}
void CVantrel_MarginCallKinds::SaveGrossLimitUIDs(const char* file) {
    std::string uids;
    FormatGrossLimitUIDs(uids, false);
    WriteIniText(kMarginCallSection, "GrossLimitUIDs", uids, file);
}

// ----- section "Vantrel"

void LoadMarginCallSettings(CVantrel_MarginCallKinds& settings, const char* file, const std::string& templatesFolder) {
    // With no file name the settings stay as they are; nothing is reset to defaults.
    if (!file || !*file) return;
    // Keys() is protected, which is why this function and the saving one are friends of the class.
    setting_keys::Load(kMarginCallSection, CVantrel_MarginCallKinds::Keys(), settings, file, &templatesFolder);
}

void SaveMarginCallSettings(CVantrel_MarginCallKinds& settings, const char* file) {
    if (!file || !*file) return;
    // The section is seen to before any key is written, and the rows and runs then follow in the
    // order of the list.
    EnsureIniSection(file, kMarginCallSection);
    setting_keys::Save(kMarginCallSection, CVantrel_MarginCallKinds::Keys(), settings, file);
}
