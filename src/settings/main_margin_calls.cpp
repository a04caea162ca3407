/*
 * Loads, saves and answers questions about the margin-call options: the sending rules, the notices
 * by margin level, the templates named by firm code and the clients who get no notice. Load and
 * save share the key tables and spell the remaining keys, which carry a status index or a firm
 * code, by hand in the same way. The static getters find the settings object themselves; the
 * setters change memory alone, and the save methods bring the values to the file. Of a template,
 * the file's name is read and written here, not its text.
 */
#include "settings/main_margin_calls.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/support/ini_file.h"
#include "framework/support/logger.h"
#include "records/static_tables.h"
#include "records/time_windows.h"
#include "resources/mc_spot_pages_ids.h"
#include "resources/resource.h"
#include "settings/access_helpers.h"
#include "settings/ini_formats.h"
#include "settings/main_section.h"
#include "settings/vantrel_settings.h"

using namespace main_section;
using namespace settings_access;

namespace {

const char kDisabledClientsSection[] = "Vantrel2_DisabledClients";
// Default bodies of the margin-level statuses, the statuses by discount and the short position.
const char* const kMlStatusDefaults[kStatusCount] = {"MargRestBody.txt", "MargDemandBody.txt", "MargCloseBody.txt"};
const char* const kMdStatusDefaults[kStatusCount] = {"DiscRestBody.txt", "DiscDemandBody.txt", "DiscCloseBody.txt"};
const char kShortDefault[] = "ForbShortBody.txt";
// One constant for the read, the note about an unreadable value and the save, so the three cannot
// drift apart.
constexpr char kScheduleKey[] = "SwitchMCModeSchedule";

// Counterpart of LoadTemplatePath: the member stays absolute, and only the text written to the
// file is made relative.
void WriteTemplatePath(const char* file, const char* key, const std::string& path) {
    WriteText(file, key, MakeTemplatePathRelative(path));
}
// The schedule's stored form: its windows as numbers, separated by commas.
std::string StoredSchedule(const std::set<int64_t>& windows) {
    std::vector<std::string> items;
    // The set is ascending and a window's begin time is its leading part, so the windows are
    // stored by begin time. The window from 10:00:00 to 18:30:00 is 100000 * 1000000 + 183000 and
    // is written as 100000183000.
    for (int64_t window : windows) items.push_back(std::to_string(window));
    return Join(items, ",");
}

// A template file name; an empty one becomes the default file of the templates folder when a default is
// given. Held absolute.
std::string LoadTemplatePath(const char* file, const char* key, const char* defaultName) {
    // The stored text decides whether the default applies, so it is tested for emptiness before it
    // is made absolute.
    std::string path = ReadText(file, key);
    if (path.empty() && defaultName) path = CVantrel_Settings::DefaultTemplatePath(defaultName);
    return MakeTemplatePathAbsolute(path);
}

}  // namespace

// ----- load and save ---------------------------------------------------------------------------------

CVantrel_MainMarginCalls* CVantrel_MainMarginCalls::One() { return SettingsSection<CVantrel_MainMarginCalls>(); }

const std::vector<setting_keys::ROW<CVantrel_MainMarginCalls>>& CVantrel_MainMarginCalls::Keys() {
    VANTREL_KEY_TABLE(VANTREL_MARGIN_CALL_KEYS);
}
// Kept apart from Keys() because these rows stand further down in the file: load and save walk
// this table after the templates and the margin-level statuses.
const std::vector<setting_keys::ROW<CVantrel_MainMarginCalls>>& CVantrel_MainMarginCalls::UnusedGlobalLimitKeys() {
    VANTREL_KEY_TABLE(VANTREL_UNUSED_GLOBAL_LIMIT_KEYS);
}

// Declared through the row RUN(SwitchMCModeSchedule) of the key list, so its name must match that
// row. The member is emptied first and filled only by a schedule that passes the checks; otherwise
// it stays empty.
void CVantrel_MainMarginCalls::LoadSwitchMCModeSchedule(const char* file) {
    // An older file gives one window by its two times.
    std::map<std::string, std::string> section;
    ReadIniSectionToMap(section, file, kMainSection);
    m_switchMCModeSchedule.clear();
    // Both old keys must be there; with just one of them the schedule is read from the newer key.
    if (FindIniKey(section, "SwitchMCModeBeginTime") != section.end() &&
        FindIniKey(section, "SwitchMCModeEndTime") != section.end()) {
        const int begin = ReadInt(file, "SwitchMCModeBeginTime", 0);
        const int end = ReadInt(file, "SwitchMCModeEndTime", 0);
        // Equal times describe no interval, so they leave the schedule empty instead of storing a
        // window of no length.
        if (begin != end) m_switchMCModeSchedule.insert(PackTimeWindow(begin, end));
    } else {
        // Collected apart from the member, because whether the windows overlap can be told only
        // when the whole list is in. An item given twice counts once in the set and so does not
        // overlap with itself.
        std::set<int64_t> schedule;
        const std::string text = ReadLongText(file, kScheduleKey);
        bool everyItemRead = true;
        for (const std::string& item : SplitAll(text, ',')) {
            int64_t window = 0;
            if (ReadStoredTimeWindow(item, window)) {
                schedule.insert(window);
            } else {
                // One bad item costs only itself: the good windows around it are still kept, but
                // the value as a whole is noted below as not fully read.
                everyItemRead = false;
                LogWrite(1, "CVantrel_MainMarginCalls::LoadMarginCallArea", __LINE__,
                         "SwitchMCModeSchedule: item '%s' is no time window, dropped", item.c_str());
            }
        }
        // Overlap drops the whole schedule, not just the windows concerned: with 09:00-12:00,
        // 11:00-13:00 and 15:00-16:00 the third goes too, and the member stays empty as cleared
        // above.
        if (TimeWindowsDisjoint(schedule)) {
            m_switchMCModeSchedule = schedule;
        } else {
            everyItemRead = false;
            LogWrite(1, "CVantrel_MainMarginCalls::LoadMarginCallArea", __LINE__,
                     "SwitchMCModeSchedule has overlapping intervals");
        }
        // Passes on the text as it was read together with the form SaveSwitchMCModeSchedule would
        // write for the windows kept. Both come from StoredSchedule, so a change of the stored
        // form must be made there.
        if (!everyItemRead) {
            NoteUnreadableIniValue(kMainSection, kScheduleKey, text, kIniTimeWindows,
                                   StoredSchedule(m_switchMCModeSchedule));
        }
    }
}

void CVantrel_MainMarginCalls::SaveSwitchMCModeSchedule(const char* file) {
    WriteText(file, kScheduleKey, StoredSchedule(m_switchMCModeSchedule));
}

// The section map serves LoadLeverageTemplates alone, which needs the names of the keys present to
// find out which templates exist. The values themselves are read from the file key by key. The
// steps follow the order in which the keys stand in the file.
void CVantrel_MainMarginCalls::LoadMarginCallArea(const char* file, const std::map<std::string, std::string>& section,
                                                  CVantrel_LeverageFilter& leverageFilter) {
    setting_keys::Load(kMainSection, Keys(), *this, file);
    ReadLeverageFilter(file, "MCallLeverageTemplates", leverageFilter);
    LoadLeverageTemplates(file, section);

    for (int s = 0; s < kStatusCount; ++s) {
        STATUS_SEND_PARAMS& status = m_mlStatus[s];
        status.send = ReadFlag(file, Indexed("SendMLStatus", s).c_str(), 0);
        // The body has a default file for each status, the SMS text has none: null leaves an empty
        // SMS path without a substitute.
        status.templateFile = LoadTemplatePath(file, Indexed("MLStatusTemplateFile", s).c_str(), kMlStatusDefaults[s]);
        status.useSmsTemplate = ReadFlag(file, Indexed("MLStatusUseSmsTemplate", s).c_str(), 0);
        status.smsTemplateFile = LoadTemplatePath(file, Indexed("MLStatusSmsTemplateFile", s).c_str(), nullptr);
    }
    setting_keys::Load(kMainSection, UnusedGlobalLimitKeys(), *this, file);
    ReadSendOptions(file, kMainSection, "ScheduledSendML", "ScheduleML", "EmailSubjectML", KindSendOptions(2));
}

// Works in three steps: it gathers the template names from the "SendMDStatus" keys, takes out and
// reports the names that cannot be used, then reads the full set of keys for each name left. A
// template is therefore found by its "SendMDStatus" keys alone; other keys with its suffix do not
// bring it into being.
void CVantrel_MainMarginCalls::LoadLeverageTemplates(const char* file, const std::map<std::string, std::string>& section) {
    // The empty name is there from the start, so the default template is read even from a file
    // that has none of its keys, and then gets its default bodies.
    std::set<std::string> names = {std::string()};
    std::map<std::string, std::string> skipped;  // name in the key -> the code it was written for
    std::set<std::string> tooLong;
    static const char kStem[] = "SendMDStatus";
    for (const auto& entry : section) {
        const std::string& key = entry.first;
        if (_strnicmp(key.c_str(), kStem, sizeof kStem - 1) != 0) continue;
        int status = 0;
        char name[64] = {};
        int used = 0;
        // Two conversions mean a number and a name; %n is not counted. "SendMDStatus1_ABC" gives 1
        // and "ABC", while "SendMDStatus1", a key of the default template, gives only the number
        // and is passed over. The width of 63 leaves room for the terminating zero in name.
        if (sscanf(key.c_str(), "SendMDStatus%d_%63[^ ]%n", &status, name, &used) != 2) continue;
        // A template is named by a firm code, which the terminal's rows hold in 12 characters: a longer
        // name would never meet a firm's clients, and the user is told so rather than left waiting.
        if (strlen(name) > FIRM_CLIENT::kCodeLength) {
            tooLong.insert(name);
            continue;
        }
        // A firm code that cannot be a key would read back as another firm's, or with its files lost.
        std::string code;
        // A line "SendMDStatus0_A=B=1" arrives as the key "SendMDStatus0_A" with the value "B=1".
        // From the two the call restores the code "A=B" and refuses it, so skipped holds "A" with
        // "A=B": the first is needed to match keys, the second to tell the user.
        if (!ReadBackSettingsKeyCode(name, entry.second, code)) {
            skipped.emplace(name, code);
            continue;
        }
        // The three status keys of a template give the same name, which the set holds once.
        names.insert(name);
    }
    // The keys of a template left out are the module's own, which the save keeps as they stand.
    for (const auto& entry : section) {
        const std::string& key = entry.first;
        // The first underscore ends the stem, since the stems of the template keys hold none. A
        // name may hold one itself: "SendMDStatus0_A_B" gives "A_B", just as the scan above reads
        // it.
        const size_t underscore = key.find('_');
        if (underscore == std::string::npos) continue;
        const std::string name = key.substr(underscore + 1);
        // Looks at the suffix alone, so it also covers the other keys of a template left out, such
        // as "MDStatusTemplateFile0_ABC" or "ScheduleMD_ABC".
        if (skipped.count(name) || tooLong.count(name)) NoteKnownIniKey(kMainSection, key.c_str());
    }
    for (const auto& entry : skipped) {
        // The name may also have been accepted through another of its keys: of
        // "SendMDStatus0_A=B=1" and "SendMDStatus1_A=1" the second is in order and adds "A". The
        // refusal wins, whichever key came first.
        names.erase(entry.first);
        ReportSkippedSettingsKey(file, kMainSection, entry.second);
    }
    for (const std::string& name : tooLong) {
        ReportTooLongFirmCode(file, kMainSection, name, static_cast<int>(FIRM_CLIENT::kCodeLength));
    }
    for (const std::string& name : names) {
        // Creates the entry if it is new. A pass over names that were all checked above keeps
        // refused templates out of the map, and so out of the next save.
        MD_TEMPLATE_SETTINGS& settings = m_mdTemplates[name];
        // The suffix follows the status index where there is one: "ABC" gives
        // "MDStatusTemplateFile0_ABC" and "SendShortMCall_ABC", the default template
        // "MDStatusTemplateFile0" and "SendShortMCall". SaveMarginCallArea builds the same names,
        // and the two must change together.
        const std::string suffix = name.empty() ? std::string() : "_" + name;
        const bool isDefault = name.empty();
        for (int s = 0; s < kStatusCount; ++s) {
            const std::string index = std::to_string(s) + suffix;
            settings.SetSendStatus(s, ReadFlag(file, ("SendMDStatus" + index).c_str(), 0));
            // Only the default template falls back to the supplied body files; a named one is
            // given no substitute for an empty path.
            settings.SetTemplateFile(s, LoadTemplatePath(file, ("MDStatusTemplateFile" + index).c_str(),
                                                         isDefault ? kMdStatusDefaults[s] : nullptr));
            settings.SetUseSmsTemplate(s, ReadFlag(file, ("MDStatusUseSmsTemplate" + index).c_str(), 0));
            settings.SetSmsTemplateFile(s, LoadTemplatePath(file, ("MDStatusSmsTemplateFile" + index).c_str(), nullptr));
        }
        settings.SetSendShortMCall(ReadFlag(file, ("SendShortMCall" + suffix).c_str(), 0));
        settings.SetShortMCallTemplateFile(
            LoadTemplatePath(file, ("ShortMCallTemplateFile" + suffix).c_str(), isDefault ? kShortDefault : nullptr));
        settings.SetShortMCallUseSmsTemplate(ReadFlag(file, ("ShortMCallUseSmsTemplate" + suffix).c_str(), 0));
        settings.SetShortMCallSmsTemplateFile(
            LoadTemplatePath(file, ("ShortMCallSmsTemplateFile" + suffix).c_str(), nullptr));
        ReadSendOptions(file, kMainSection, ("ScheduledSendMD" + suffix).c_str(), ("ScheduleMD" + suffix).c_str(),
                        ("EmailSubjectMD" + suffix).c_str(), *settings.GetSendDescriptors());
    }
}

// The section has one entry per firm with its clients as a list: "F1=10,11" becomes the two pairs
// F1/10 and F1/11. The clear at the top makes the file replace the clients held before, not add to
// them.
void CVantrel_MainMarginCalls::LoadDisabledClients(const char* file) {
    m_disabledClients.clear();
    std::map<std::string, std::string> section;
    ReadCodeKeyedSection(section, file, kDisabledClientsSection);
    std::vector<std::string> codes;
    for (const auto& entry : section) {
        // An entry whose value cannot be split into codes is passed over, and the other firms are
        // still read.
        if (!SplitCodes(entry.second, codes)) continue;
        for (const std::string& code : codes) m_disabledClients.insert(FIRM_CLIENT(entry.first.c_str(), code.c_str()));
    }
}

// Mirror of LoadMarginCallArea: the same tables, stems and suffixes. A key added to one of the two
// must be added to the other, or its value is lost between runs.
void CVantrel_MainMarginCalls::SaveMarginCallArea(const char* file, const CVantrel_LeverageFilter& leverageFilter) {
    setting_keys::Save(kMainSection, Keys(), *this, file);
    WriteText(file, "MCallLeverageTemplates", FormatLeverageFilter(leverageFilter, '.', ",", -1));

    // The default template (the empty name) sorts first.
    for (const auto& entry : m_mdTemplates) {
        const MD_TEMPLATE_SETTINGS& settings = entry.second;
        const std::string suffix = entry.first.empty() ? std::string() : "_" + entry.first;
        for (int s = 0; s < kStatusCount; ++s) {
            const std::string index = std::to_string(s) + suffix;
            WriteFlag(file, ("SendMDStatus" + index).c_str(), settings.GetSendStatus(s));
            WriteTemplatePath(file, ("MDStatusTemplateFile" + index).c_str(), settings.GetTemplateFile(s));
            WriteFlag(file, ("MDStatusUseSmsTemplate" + index).c_str(), settings.GetUseSmsTemplate(s));
            WriteTemplatePath(file, ("MDStatusSmsTemplateFile" + index).c_str(), settings.GetSmsTemplateFile(s));
        }
        WriteFlag(file, ("SendShortMCall" + suffix).c_str(), settings.GetSendShortMCall());
        WriteTemplatePath(file, ("ShortMCallTemplateFile" + suffix).c_str(), settings.GetShortMCallTemplateFile());
        WriteFlag(file, ("ShortMCallUseSmsTemplate" + suffix).c_str(), settings.GetShortMCallUseSmsTemplate());
        WriteTemplatePath(file, ("ShortMCallSmsTemplateFile" + suffix).c_str(), settings.GetShortMCallSmsTemplateFile());
        WriteSendOptions(*settings.GetSendDescriptors(), file, kMainSection, ("ScheduledSendMD" + suffix).c_str(),
                         ("ScheduleMD" + suffix).c_str(), ("EmailSubjectMD" + suffix).c_str());
    }

    for (int s = 0; s < kStatusCount; ++s) {
        const STATUS_SEND_PARAMS& status = m_mlStatus[s];
        // The member is a number while the file holds a flag, so whatever is not 0 is written as
        // set.
        WriteFlag(file, Indexed("SendMLStatus", s).c_str(), status.send != 0);
        WriteTemplatePath(file, Indexed("MLStatusTemplateFile", s).c_str(), status.templateFile);
        WriteFlag(file, Indexed("MLStatusUseSmsTemplate", s).c_str(), status.useSmsTemplate);
        WriteTemplatePath(file, Indexed("MLStatusSmsTemplateFile", s).c_str(), status.smsTemplateFile);
    }
    setting_keys::Save(kMainSection, UnusedGlobalLimitKeys(), *this, file);
    WriteSendOptions(KindSendOptions(2), file, kMainSection, "ScheduledSendML", "ScheduleML", "EmailSubjectML");
}

void CVantrel_MainMarginCalls::SaveDisabledClients(const char* file) {
    std::map<std::string, std::string> section;
    for (const FIRM_CLIENT& client : m_disabledClients) {
        // The first client of a firm creates its empty text, and the comma is put only before
        // later ones: clients 10 and 11 of F1 give "10,11", which LoadDisabledClients takes apart
        // again.
        std::string& codes = section[client.GetFirmCode()];
        if (!codes.empty()) codes += ",";
        codes += client.GetClientCode();
    }
    // The section is replaced as a whole, so a firm disappears from the file once its last
    // disabled client has been enabled again.
    WriteMapToIniSection(section, file, kDisabledClientsSection);
}

// ----- access ----------------------------------------------------------------------------------------

// ----- Margin Call mode and sending rules ---------------------------------------------------------------

const std::set<int64_t>& CVantrel_MainMarginCalls::GetSwitchMCModeSchedule() {
    return SettingOr(&CVantrel_MainMarginCalls::m_switchMCModeSchedule);
}
// Stores the windows unchecked. The caller has to bring disjoint ones, because the load discards a
// schedule with an overlap as a whole.
void CVantrel_MainMarginCalls::SetSwitchMCModeSchedule(const std::set<int64_t>& schedule) { m_switchMCModeSchedule = schedule; }

// The two thresholds are separate values, each with its own key and its own "in units" flag;
// inMoney picks one and does not convert between them. Without a settings object the threshold is
// 0.
double CVantrel_MainMarginCalls::GetMinSendingThreshold(bool inMoney) {
    const CVantrel_MainMarginCalls* self = SettingsSection<CVantrel_MainMarginCalls>();
    if (!self) return 0;
    return inMoney ? self->m_minSendingThreshold : self->m_minSendingDimensionlessThreshold;
}
// The conditional expression names the member itself, not a copy, so the assignment lands in the
// chosen one.
void CVantrel_MainMarginCalls::SetMinSendingThreshold(bool inMoney, double value) {
    (inMoney ? m_minSendingThreshold : m_minSendingDimensionlessThreshold) = value;
}
bool CVantrel_MainMarginCalls::GetMinSendingThresholdInUnits(bool inMoney) {
    const CVantrel_MainMarginCalls* self = SettingsSection<CVantrel_MainMarginCalls>();
    if (!self) return false;
    return inMoney ? self->m_minSendingThresholdInUnits : self->m_minSendingDimensionlessThresholdInUnits;
}
void CVantrel_MainMarginCalls::SetMinSendingThresholdInUnits(bool inMoney, bool value) {
    (inMoney ? m_minSendingThresholdInUnits : m_minSendingDimensionlessThresholdInUnits) = value;
}


// ----- margin-level statuses --------------------------------------------------------------------------

bool CVantrel_MainMarginCalls::GetSendMLStatus(int status) {
    // Tested before the array is touched: 0 to 2 may index it, while -1 or 3 answers false. The
    // setters below ignore such a status without telling the caller.
    if (!IsNoticeStatus(status)) return false;
    return SettingOr(&CVantrel_MainMarginCalls::m_mlStatus)[status].send != 0;
}
void CVantrel_MainMarginCalls::SetSendMLStatus(int status, bool send) {
    if (IsNoticeStatus(status)) m_mlStatus[status].send = send;
}
void CVantrel_MainMarginCalls::SetMLStatusTemplateFile(int status, const std::string& file) {
    if (IsNoticeStatus(status)) m_mlStatus[status].templateFile = file;
}
// Changes only the text in memory. SaveMarginCallArea writes the name of the template file, so a
// save of this section does not keep the new body.
void CVantrel_MainMarginCalls::SetMLStatusBodyText(int status, const std::string& text) {
    if (IsNoticeStatus(status)) m_mlStatus[status].templateText = text;
}
void CVantrel_MainMarginCalls::SetMLStatusUseSmsTemplate(int status, bool use) {
    if (IsNoticeStatus(status)) m_mlStatus[status].useSmsTemplate = use;
}
void CVantrel_MainMarginCalls::SetMLStatusSmsTemplateFile(int status, const std::string& file) {
    if (IsNoticeStatus(status)) m_mlStatus[status].smsTemplateFile = file;
}
void CVantrel_MainMarginCalls::SetMLStatusSmsBodyText(int status, const std::string& text) {
    if (IsNoticeStatus(status)) m_mlStatus[status].smsTemplateText = text;
}

// ----- leverage templates ----------------------------------------------------------------------------

const std::map<std::string, MD_TEMPLATE_SETTINGS>& CVantrel_MainMarginCalls::GetParamSets() {
    return SettingOr(&CVantrel_MainMarginCalls::m_mdTemplates);
}

// Ends the life of the old entries: pointers from FindParamSet and references from
// GetOrAddParamSet must not be used after this call.
void CVantrel_MainMarginCalls::SetParamSets(const std::map<std::string, MD_TEMPLATE_SETTINGS>& templates) {
    m_mdTemplates = templates;
}

// A new name gets an entry with the initial values of MD_TEMPLATE_SETTINGS. The reference stays
// good when other templates are added, since a map does not move its entries.
MD_TEMPLATE_SETTINGS& CVantrel_MainMarginCalls::GetOrAddParamSet(const std::string& name) { return m_mdTemplates[name]; }

// The pointer leads into the map, so a change made through it changes the settings themselves. The
// result is null without a settings object, and also when the fallback is asked for but no default
// template has been loaded or added yet.
MD_TEMPLATE_SETTINGS* CVantrel_MainMarginCalls::FindParamSet(const char* name, int useDefault) {
    CVantrel_MainMarginCalls* self = SettingsSection<CVantrel_MainMarginCalls>();
    if (!self) return nullptr;
    auto& templates = self->m_mdTemplates;
    auto it = templates.find(TextOrEmpty(name));
    if (it == templates.end() && useDefault == 1) it = templates.find(std::string());
    return it == templates.end() ? nullptr : &it->second;
}

namespace {
// Has no fallback, so a setter called for an unknown firm cannot change the default template by
// mistake. The empty name still finds the default template. Null is tested first because a
// std::string must not be built from it.
MD_TEMPLATE_SETTINGS* FindExactParamSet(std::map<std::string, MD_TEMPLATE_SETTINGS>& templates, const char* name) {
    if (!name) return nullptr;
    auto it = templates.find(name);
    return it == templates.end() ? nullptr : &it->second;
}
}  // namespace

// False means either that the switch is off or that no template was found; the caller cannot tell
// which. With useDefault 1 a firm without a template of its own gets the default template's
// answer.
bool CVantrel_MainMarginCalls::GetSendMDStatus(const char* name, int useDefault, int status) {
    const MD_TEMPLATE_SETTINGS* settings = FindParamSet(name, useDefault);
    return settings && settings->GetSendStatus(status);
}
bool CVantrel_MainMarginCalls::GetSendShortMCall(const char* name, int useDefault) {
    const MD_TEMPLATE_SETTINGS* settings = FindParamSet(name, useDefault);
    return settings && settings->GetSendShortMCall();
}
bool CVantrel_MainMarginCalls::GetShortMCallUseSmsTemplate(const char* name, int useDefault) {
    const MD_TEMPLATE_SETTINGS* settings = FindParamSet(name, useDefault);
    return settings && settings->GetShortMCallUseSmsTemplate();
}
// Hands out a reference into the template, or to the shared empty text when there is none, so the
// result can be used without a test. Copy it if it must outlast a change of the templates.
const std::string& CVantrel_MainMarginCalls::GetShortMCallText(const char* name, int useDefault) {
    const MD_TEMPLATE_SETTINGS* settings = FindParamSet(name, useDefault);
    return settings ? settings->GetShortMCallText() : g_emptyString;
}
const std::string& CVantrel_MainMarginCalls::GetShortMCallSmsText(const char* name, int useDefault) {
    const MD_TEMPLATE_SETTINGS* settings = FindParamSet(name, useDefault);
    return settings ? settings->GetShortMCallSmsText() : g_emptyString;
}
// Looks for the exact name, unlike the text getters above: a firm without its own template gives
// the empty text, not the default template's file.
const std::string& CVantrel_MainMarginCalls::GetShortMCallTemplateFile(const char* name) {
    CVantrel_MainMarginCalls* self = SettingsSection<CVantrel_MainMarginCalls>();
    const MD_TEMPLATE_SETTINGS* settings = self ? FindExactParamSet(self->m_mdTemplates, name) : nullptr;
    return settings ? settings->GetShortMCallTemplateFile() : g_emptyString;
}
const std::string& CVantrel_MainMarginCalls::GetShortMCallSmsTemplateFile(const char* name) {
    CVantrel_MainMarginCalls* self = SettingsSection<CVantrel_MainMarginCalls>();
    const MD_TEMPLATE_SETTINGS* settings = self ? FindExactParamSet(self->m_mdTemplates, name) : nullptr;
    return settings ? settings->GetShortMCallSmsTemplateFile() : g_emptyString;
}
// Falls back to the shared default options both for an unknown name and for a template without
// options of its own. The default template's schedule is not taken in its place.
const MCALL_SEND_OPTIONS& CVantrel_MainMarginCalls::GetTemplateSchedule(const char* name) {
    CVantrel_MainMarginCalls* self = SettingsSection<CVantrel_MainMarginCalls>();
    const MD_TEMPLATE_SETTINGS* settings = self ? FindExactParamSet(self->m_mdTemplates, name) : nullptr;
    if (!settings || !settings->GetSendDescriptors()) return g_defaultSendOptions;
    return *settings->GetSendDescriptors();
}

void CVantrel_MainMarginCalls::SetSendMDStatus(const char* name, int status, bool send) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) settings->SetSendStatus(status, send);
}
void CVantrel_MainMarginCalls::SetSendShortMCall(const char* name, bool send) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) settings->SetSendShortMCall(send);
}
void CVantrel_MainMarginCalls::SetShortMCallTemplateFile(const char* name, const std::string& file) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) settings->SetShortMCallTemplateFile(file);
}
void CVantrel_MainMarginCalls::SetShortMCallUseSmsTemplate(const char* name, bool use) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) settings->SetShortMCallUseSmsTemplate(use);
}
void CVantrel_MainMarginCalls::SetShortMCallSmsTemplateFile(const char* name, const std::string& file) {
    if (MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name)) {
        settings->SetShortMCallSmsTemplateFile(file);
    }
}
// Unlike the setters above it reports whether the template exists, so the caller learns when the
// text was not taken. It adds no template; GetOrAddParamSet does that.
bool CVantrel_MainMarginCalls::SetShortMCallText(const char* name, const std::string& text) {
    MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name);
    if (!settings) return false;
    settings->SetShortMCallText(text);
    return true;
}
bool CVantrel_MainMarginCalls::SetShortMCallSmsText(const char* name, const std::string& text) {
    MD_TEMPLATE_SETTINGS* settings = FindExactParamSet(m_mdTemplates, name);
    if (!settings) return false;
    settings->SetShortMCallSmsText(text);
    return true;
}

// ----- disabled clients ------------------------------------------------------------------------------

bool CVantrel_MainMarginCalls::IsClientEnabled(const char* firmCode, const char* clientCode) {
    if (!firmCode || !clientCode) return false;
    const CVantrel_MainMarginCalls* self = SettingsSection<CVantrel_MainMarginCalls>();
    // Asked for every row and notice kind of a pass: with no client disabled no key is built.
    if (!self || self->m_disabledClients.empty()) return true;
    // The key is built from firm and client together, so disabling client 10 of one firm leaves
    // client 10 of another enabled.
    return self->m_disabledClients.count(FIRM_CLIENT(firmCode, clientCode)) == 0;
}

// Repeating a call is harmless: erasing an absent key or inserting a present one changes nothing.
// The change reaches the file with SaveDisabledClients.
void CVantrel_MainMarginCalls::SetClientEnabled(const char* firmCode, const char* clientCode, bool enabled) {
    if (!firmCode || !clientCode) return;
    const FIRM_CLIENT key(firmCode, clientCode);
    if (enabled) {
        m_disabledClients.erase(key);
    } else {
        m_disabledClients.insert(key);
    }
}
