#include "settings/vantrel_settings.h"

#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/host/module_identity.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/ini_file.h"
#include "framework/support/logger.h"
#include "framework/support/numbers.h"
#include "framework/support/protected_values.h"
#include "framework/host/text_utils.h"
#include "framework/support/notices.h"
#include "records/time_windows.h"
#include "resources/resource.h"
#include "settings/access_helpers.h"
#include "settings/ini_formats.h"
#include "settings/main_section.h"
#include "settings/settings_decisions.h"

CVantrel_Settings* g_vantrelSettings = nullptr;

using namespace main_section;
using settings_access::ModuleIniFile;

namespace {

const char kTemplatesFolderName[] = "VantrelTemplates";
const char kDisabledClientsSection[] = "Vantrel2_DisabledClients";
// Every section of the module's own begins so ("Vantrel", "Vantrel2", "Vantrel2_Donors", "VantrelFX", ...).
const char kModuleSectionStem[] = "Vantrel";
// Default bodies of the margin-level statuses, the statuses by discount and the short position.
const char* const kMlStatusDefaults[kStatusCount] = {"MargRestBody.txt", "MargDemandBody.txt", "MargCloseBody.txt"};
const char* const kMdStatusDefaults[kStatusCount] = {"DiscRestBody.txt", "DiscDemandBody.txt", "DiscCloseBody.txt"};
const char kShortDefault[] = "ForbShortBody.txt";
const char kUnusedGlobalLimitDefault[] = "UGLBody.txt";
// Keys that only the file sets: a save copies their old text back and never writes them from memory.
// "SuspendedMakeOrdersDelayMs" is read by its getter at every use, so it must survive a save as well.
const char* const kPreservedKeys[] = {"SilentPeriodSeconds",    "MaxSilentPeriodSeconds",   "LimitChangeMiliSeconds",
                                      "VirtualCombo",           "ClosePosCalcualteOnlyByCalcBtn", "DebugLevel",
                                      "ZAzevLogFile",           "ZAzevLogLevel",            "ZAzevEnableLogRotation",
                                      "ZAzevLogDepth",          "OfflineMode",              "SuspendedMakeOrdersDelayMs"};
using TextMap = std::map<std::string, std::string>;

// ----- the text forms of section "Vantrel2"

void WritePath(const char* file, const char* key, const std::string& path) {
    WriteText(file, key, MakeTemplatePathRelative(path));
}
// The schedule's stored form: its windows as numbers, separated by commas.
std::string StoredSchedule(const std::set<int64_t>& windows) {
    std::vector<std::string> items;
    for (int64_t window : windows) items.push_back(std::to_string(window));
    return Join(items, ",");
}

// A text of the file as a message shows it: a control character as '?', cut after 64 characters.
std::string ShownFileText(const std::string& text) {
    constexpr size_t kShownLength = 64;
    std::string shown = text.substr(0, kShownLength);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    if (text.size() > kShownLength) shown += "...";
    return shown;
}

// False only for a file that is there and holds no section of the module's.
bool HasModuleSection(const char* file) {
    std::vector<char> names;
    if (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES || !ReadIniSectionNames(file, names)) return true;
    for (const char* name = names.data(); *name; name += strlen(name) + 1) {
        if (_strnicmp(name, kModuleSectionStem, strlen(kModuleSectionStem)) == 0) return true;
    }
    return false;
}

// Each value of the load that did not read as its key's kind, once, with what was taken instead; and a
// file in which no section of the module's was found.
void TellUnreadSettings(const char* file, const IniReadCheck& reads) {
    static const int kKindNames[] = {IDS_INI_KIND_FLAG, IDS_INI_KIND_INTEGER, IDS_INI_KIND_NUMBER,
                                     IDS_INI_KIND_TIMES_OF_DAY, IDS_INI_KIND_TIME_WINDOWS};
    for (const IniReadCheck::Unreadable& unread : reads.Found()) {
        const std::string kind = LoadResString(kKindNames[unread.kind]);
        const std::string section = ShownFileText(unread.section);
        const std::string value = ShownFileText(unread.value);
        const std::string key = ShownFileText(unread.key);
        ShowNotice(unread.taken.empty()
                                 ? FormatResText(IDS_SETTINGS_VALUE_NOT_READ_EMPTY, section.c_str(), value.c_str(),
                                                 key.c_str(), kind.c_str())
                                 : FormatResText(IDS_SETTINGS_VALUE_NOT_READ, section.c_str(), value.c_str(), key.c_str(),
                                                 kind.c_str(), ShownFileText(unread.taken).c_str()));
    }
    if (*file && !HasModuleSection(file)) ShowNotice(FormatResText(IDS_SETTINGS_NO_MODULE_SECTION, file));
}

}  // namespace

// ----- life ------------------------------------------------------------------------------------------

CVantrel_Settings::CVantrel_Settings(ClientSink clientSink) {
    m_clientSink = std::move(clientSink);
    m_fx = std::make_unique<FX_SETTINGS>();
    g_vantrelSettings = this;
}

CVantrel_Settings::~CVantrel_Settings() {
    // A loader's map has nowhere to go once the settings are gone.
    StopPairFileLoaders(kPairLoaderStopWaitMs);
    if (g_vantrelSettings == this) g_vantrelSettings = nullptr;
}

std::string CVantrel_Settings::GetTemplatesFolder() {
    const std::string parent = CFrontClient::GetHostString(1);
    char folder[MAX_PATH] = {};
    if (!PathCombineA(folder, parent.c_str(), kTemplatesFolderName)) return kTemplatesFolderName;
    return folder;
}

std::string CVantrel_Settings::DefaultTemplatePath(const char* fileName) {
    char path[MAX_PATH] = {};
    if (!PathCombineA(path, GetTemplatesFolder().c_str(), fileName)) return std::string();
    return path;
}

bool CVantrel_Settings::TakeSavedFlag() {
    const bool saved = m_saved;
    m_saved = false;
    return saved;
}

bool CVantrel_Settings::IsClosePositionStyleTypeS() {
    CVantrel_Settings* self = g_vantrelSettings;
    if (!self) return false;
    if (self->m_closePositionStyle == kNotSetInt) {
        // Without the module's file there is nothing to read yet, and nothing is kept.
        const std::string file = ModuleIniFile();
        if (file.empty()) return false;
        char text[129] = {};
        GetIniProfileString(kMainSection, "ClosePositionStyle", "", text, sizeof text, file.c_str());
        self->m_closePositionStyle = _stricmp(text, "TypeS") == 0 ? 1 : 0;
    }
    return self->m_closePositionStyle == 1;
}

MCALL_SEND_OPTIONS& CVantrel_Settings::KindSendOptions(int kind) {
    std::unique_ptr<MCALL_SEND_OPTIONS>& options = m_sendOptions[kind];
    if (!options) {
        options = std::make_unique<MCALL_SEND_OPTIONS>(kind == 5 || kind == 6 ? std::set<int>{0, 1} : MakeSingleLevelSet());
    }
    return *options;
}

CVantrel_LeverageFilter& CVantrel_Settings::LeverageFilterSlot(int slot) {
    std::unique_ptr<CVantrel_LeverageFilter>& filter = m_leverageFilters[slot];
    if (!filter) filter = std::make_unique<CVantrel_LeverageFilter>();
    return *filter;
}

// ----- load ------------------------------------------------------------------------------------------

bool CVantrel_Settings::Load(const char* fileName, bool generalOnly) {
    if (generalOnly) return LoadHostSections(fileName);
    const char* file = fileName ? fileName : "";
    // Every key of the load is read from one reading of the file.
    IniFileInMemory text(file);
    IniReadCheck reads;
    TextMap section;
    ReadIniSectionToMap(section, file, kMainSection);
    const std::string templatesFolder = GetTemplatesFolder();

    LoadMarginCallArea(file, section);
    LoadChannels(file);
    if (m_sendMCByEMail) LoadPairFileAsync(m_codeEMailsPairsFile.c_str(), kEMailPairKind, false);
    if (m_sendMCByTraderMsg || m_sendMCByMC2Y || m_sendMCBySMS) {
        LoadPairFileAsync(m_codeUIDsPairsFile.c_str(), kUIDPairKind, false);
    }
    LoadPositionRollover(file);
    LoadMarginCallSettings(*this, file, templatesFolder);
    LoadFxSettings(*this, file);
    LoadClosingArea(file);
    if (IsClosePositionStyleTypeS()) {
        for (const MARGIN_ROLLOVER_KEYS* keys : kMarginRolloverKinds) {
            if (LoadMarginRolloverClasses(file, *keys)) LoadRememberedMarginalRollover(file);
            LoadMarginRolloverKind(file, *keys, LeverageFilterSlot(5));
        }
    }
    ReloadTemplates(false);
    TellUnreadSettings(file, reads);
    const bool loaded = LoadHostSections(fileName);
    // A password the file held plain and marked for protection was protected as it was read; should the
    // file refuse the protected form, the next load tries again.
    if (text.Changed()) text.Store();
    return loaded;
}

void CVantrel_Settings::LoadMarginCallArea(const char* file, const std::map<std::string, std::string>& section) {
    m_switchMCModeAtStart = ReadFlag(file, "SwitchMCModeAtStart", 1);
    m_switchMCModeInTimeInterval = ReadFlag(file, "SwitchMCModeInTimeInterval", 0);
    m_switchMCModeSchedule.clear();
    if (section.count("SwitchMCModeBeginTime") && section.count("SwitchMCModeEndTime")) {
        const int begin = ReadInt(file, "SwitchMCModeBeginTime", 0);
        const int end = ReadInt(file, "SwitchMCModeEndTime", 0);
        if (begin != end) m_switchMCModeSchedule.insert(PackTimeWindow(begin, end));
    } else {
        std::set<int64_t> schedule;
        const std::string text = ReadLongText(file, "SwitchMCModeSchedule");
        bool everyItemRead = true;
        for (const std::string& item : SplitAll(text, ',')) {
            int64_t window = 0;
            if (ReadStoredTimeWindow(item, window)) {
                schedule.insert(window);
            } else {
                everyItemRead = false;
                LogWrite(1, "CVantrel_Settings::Load", __LINE__,
                         "SwitchMCModeSchedule: item '%s' is no time window, dropped", item.c_str());
            }
        }
        if (TimeWindowsDisjoint(schedule)) {
            m_switchMCModeSchedule = schedule;
        } else {
            everyItemRead = false;
            LogWrite(1, "CVantrel_Settings::Load", __LINE__, "SwitchMCModeSchedule has overlapping intervals");
        }
        if (!everyItemRead) {
            NoteUnreadableIniValue(kMainSection, "SwitchMCModeSchedule", text, kIniTimeWindows,
                                   StoredSchedule(m_switchMCModeSchedule));
        }
    }
    m_minSendingTimeDelta = ReadInt(file, "MinSendingTimeDelta", 0);
    m_minSendingThreshold = ReadDouble(file, "MinSendingThreshold", 0, 4);
    m_minSendingThresholdInUnits = ReadFlag(file, "MinSendingThresholdInUnits", 1);
    m_minSendingDimensionlessThreshold = ReadDouble(file, "MinSendingDimensionlessThreshold", 0, 4);
    m_minSendingDimensionlessThresholdInUnits = ReadFlag(file, "MinSendingDimensionlessThresholdInUnits", 1);
    m_minSendingFundsLevelDelta = ReadDouble(file, "MinSendingFundsLevelDelta", 0, 2);
    m_disableSendAfterTempImprove = ReadFlag(file, "DisableSendAfterTempImprove", 0);
    m_systemMsgOnMCall = ReadFlag(file, "SystemMsgOnMCall", 0);
    m_playSoundOnMCall = ReadFlag(file, "PlaySoundOnMCall", 0);
    m_playSoundOnMCallFromFile = ReadFlag(file, "PlaySoundOnMCallFromFile", 0);
    m_playSoundOnMCallFile = ReadText(file, "PlaySoundOnMCallFile");
    LoadDisabledClients(file);
    m_clearDisabledClientsAtTradeSession = ReadFlag(file, "ClearDisabledClientsAtTradeSession", 0);
    ReadLeverageFilter(file, "MCallLeverageTemplates", LeverageFilterSlot(0));
    LoadLeverageTemplates(file, section);

    for (int s = 0; s < kStatusCount; ++s) {
        STATUS_SEND_PARAMS& status = m_mlStatus[s];
        status.send = ReadFlag(file, Indexed("SendMLStatus", s).c_str(), 0);
        status.templateFile = LoadTemplatePath(file, Indexed("MLStatusTemplateFile", s).c_str(), kMlStatusDefaults[s]);
        status.useSmsTemplate = ReadFlag(file, Indexed("MLStatusUseSmsTemplate", s).c_str(), 0);
        status.smsTemplateFile = LoadTemplatePath(file, Indexed("MLStatusSmsTemplateFile", s).c_str(), nullptr);
    }
    m_sendMCall[3] = ReadFlag(file, "SendUnsedGlobalLimit", 0);
    m_mcallTemplateFile[3] = LoadTemplatePath(file, "UnsedGlobalLimitTemplateFile", kUnusedGlobalLimitDefault);
    m_mcallUseSmsTemplate[3] = ReadFlag(file, "UnusedGlobalLimitUseSmsTemplate", 0);
    m_mcallSmsTemplateFile[3] = LoadTemplatePath(file, "UnusedGlobalLimitSmsTemplateFile", nullptr);
    m_unusedGlobalLimitQuota = ReadDouble(file, "UnsedGlobalLimitQuota", 0, 4);
    ReadSendOptions(file, kMainSection, "ScheduledSendML", "ScheduleML", "EmailSubjectML", KindSendOptions(2));
}

std::string CVantrel_Settings::LoadTemplatePath(const char* file, const char* key, const char* defaultName) {
    std::string path = ReadText(file, key);
    if (path.empty() && defaultName) path = DefaultTemplatePath(defaultName);
    return MakeTemplatePathAbsolute(path);
}

void CVantrel_Settings::LoadLeverageTemplates(const char* file, const std::map<std::string, std::string>& section) {
    std::set<std::string> names = {std::string()};
    std::map<std::string, std::string> skipped;  // name in the key -> the code it was written for
    static const char kStem[] = "SendMDStatus";
    for (const auto& entry : section) {
        const std::string& key = entry.first;
        if (_strnicmp(key.c_str(), kStem, sizeof kStem - 1) != 0) continue;
        int status = 0;
        char name[64] = {};
        int used = 0;
        if (sscanf(key.c_str(), "SendMDStatus%d_%63[^ ]%n", &status, name, &used) != 2) continue;
        // A template name is at most 12 characters; a longer one would come back cut and name
        // another template.
        if (strlen(name) > 12) {
            LogWrite(1, "CVantrel_Settings::Load", __LINE__, "Leverage template name too long in key %s",
                     key.c_str());
            continue;
        }
        // A firm code that cannot be a key would read back as another firm's, or with its files lost.
        std::string code;
        if (!ReadBackSettingsKeyCode(name, entry.second, code)) {
            skipped.emplace(name, code);
            continue;
        }
        names.insert(name);
    }
    for (const auto& entry : skipped) {
        names.erase(entry.first);
        ReportSkippedSettingsKey(file, kMainSection, entry.second);
    }
    for (const std::string& name : names) {
        MD_TEMPLATE_SETTINGS& settings = m_mdTemplates[name];
        const std::string suffix = name.empty() ? std::string() : "_" + name;
        const bool isDefault = name.empty();
        for (int s = 0; s < kStatusCount; ++s) {
            const std::string index = std::to_string(s) + suffix;
            settings.SetSendStatus(s, ReadFlag(file, ("SendMDStatus" + index).c_str(), 0));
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

void CVantrel_Settings::LoadDisabledClients(const char* file) {
    m_disabledClients.clear();
    TextMap section;
    ReadCodeKeyedSection(section, file, kDisabledClientsSection);
    std::vector<std::string> codes;
    for (const auto& entry : section) {
        if (!SplitCodes(entry.second, codes)) continue;
        for (const std::string& code : codes) m_disabledClients.insert(FIRM_CLIENT(entry.first.c_str(), code.c_str()));
    }
}

void CVantrel_Settings::LoadClosingArea(const char* file) {
    m_silentPeriodSeconds = ReadInt(file, "SilentPeriodSeconds", 60);
    m_maxSilentPeriodSeconds = ReadInt(file, "MaxSilentPeriodSeconds", 300);
    m_limitChangeMiliSeconds = ReadInt(file, "LimitChangeMiliSeconds", 1500);
    LoadRememberedRollover(file);
    m_lastChangePosType = ReadInt(file, "LastChangePosType", 0);
    m_virtualCombo = ReadFlag(file, "VirtualCombo", 1);
    m_closePosCalculateOnlyByCalcBtn = ReadFlag(file, "ClosePosCalcualteOnlyByCalcBtn", 1);
    LoadRememberedClosing(file);
    m_debugLevel = ReadInt(file, "DebugLevel", 0);
    m_zazevLogFile = ReadText(file, "ZAzevLogFile");
    m_zazevLogLevel = ReadInt(file, "ZAzevLogLevel", 1);
    m_zazevLogRotation = ReadFlag(file, "ZAzevEnableLogRotation", 0);
    m_zazevLogDepth = ReadInt(file, "ZAzevLogDepth", 5);

    LoadClosePosRules(file, m_closePosRules);
    LoadClosing(file);
}

// ----- save ------------------------------------------------------------------------------------------

// The settings are written into the file's text in memory, which takes the file's place whole only when
// every write was taken: a disk that fills, turns read-only or loses its folder leaves the file as it was,
// and the user is told once, by the file's name and the system's error, that nothing was saved.
bool CVantrel_Settings::Save(const char* fileName) {
    const char* target = fileName ? fileName : "";
    if (!target[0]) return false;
    m_passwordsWritten.clear();
    bool stored = true;
    if (!RewriteWhole(target, [&](const char* file) { stored = WriteAll(file); })) return false;
    for (const auto& written : m_passwordsWritten) m_passwordsInFile[written.first] = written.second;
    m_saved = true;
    return CSettings::Save(fileName) && stored;
}

bool CVantrel_Settings::RewriteWhole(const char* target, const std::function<void(const char* file)>& write) {
    m_lastSaveError = 0;
    DWORD error = 0;
    {
        // The writes change the file's text in memory, which is written once, whole, in the file's place.
        IniFileInMemory text(target);
        error = text.ReadError();
        if (!error) {
            IniWriteCheck writes;
            // A file without the main section takes it at its end.
            EnsureIniSection(target, kMainSection);
            write(target);
            error = writes.Error() ? writes.Error() : text.Store();
        }
    }
    if (error) {
        m_lastSaveError = error;
        ReportSaveFailure(target, error);
        return false;
    }
    // The platform may still hold the file as it was before.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, target);
    return true;
}

void CVantrel_Settings::ReportSaveFailure(const char* file, DWORD error) {
    char reason[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                   sizeof reason, nullptr);
    std::string why = reason;
    for (char& c : why) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    while (!why.empty() && (why.back() == ' ' || why.back() == '.')) why.pop_back();
    if (why.empty()) why = "error " + std::to_string(error);
    const std::string text = FormatResText(IDS_SETTINGS_NOT_SAVED, file, why.c_str());
    LogWrite(1, "CVantrel_Settings::Save", __LINE__, "%s", text.c_str());
    ShowNotice(text);
}

bool CVantrel_Settings::WriteAll(const char* file) {
    TextMap old;
    ReadIniSectionToMap(old, file, kMainSection);
    WriteIniSectionValues(kMainSection, "\0", file);

    SaveMarginCallArea(file);
    const bool stored = SaveChannels(file, old);
    SavePositionRollover(file);
    SaveClosingArea(file);
    SaveMarginCallSettings(*this, file);
    SaveFxSettings(*this, file);
    for (const char* key : kPreservedKeys) {
        auto it = old.find(key);
        if (it != old.end()) WriteText(file, key, it->second);
    }
    // The dialogs' remembered values are otherwise written only at shut-down: a crash in between
    // would lose them with the emptied section.
    WriteRememberedRollover(file);
    WriteInt(file, "LastChangePosType", m_lastChangePosType);
    WriteRememberedClosing(file);
    if (IsClosePositionStyleTypeS()) {
        WriteText(file, "ClosePositionStyle", "TypeS");
        for (const MARGIN_ROLLOVER_KEYS* keys : kMarginRolloverKinds) {
            SaveMarginRolloverKind(file, *keys, LeverageFilterSlot(5));
        }
        WriteRememberedMarginalRollover(file, m_classes[1]);
    }
    return stored;
}

void CVantrel_Settings::SaveMarginCallArea(const char* file) {
    WriteFlag(file, "SwitchMCModeAtStart", m_switchMCModeAtStart != 0);
    WriteFlag(file, "SwitchMCModeInTimeInterval", m_switchMCModeInTimeInterval != 0);
    WriteText(file, "SwitchMCModeSchedule", StoredSchedule(m_switchMCModeSchedule));
    WriteInt(file, "MinSendingTimeDelta", m_minSendingTimeDelta);
    WriteDouble(file, "MinSendingThreshold", m_minSendingThreshold, 4);
    WriteFlag(file, "MinSendingThresholdInUnits", m_minSendingThresholdInUnits);
    WriteDouble(file, "MinSendingDimensionlessThreshold", m_minSendingDimensionlessThreshold, 4);
    WriteFlag(file, "MinSendingDimensionlessThresholdInUnits", m_minSendingDimensionlessThresholdInUnits);
    WriteDouble(file, "MinSendingFundsLevelDelta", m_minSendingFundsLevelDelta, 2);
    WriteFlag(file, "DisableSendAfterTempImprove", m_disableSendAfterTempImprove);
    WriteFlag(file, "SystemMsgOnMCall", m_systemMsgOnMCall);
    WriteFlag(file, "PlaySoundOnMCall", m_playSoundOnMCall);
    WriteFlag(file, "PlaySoundOnMCallFromFile", m_playSoundOnMCallFromFile);
    WriteText(file, "PlaySoundOnMCallFile", m_playSoundOnMCallFile);
    SaveDisabledClients(file);
    WriteFlag(file, "ClearDisabledClientsAtTradeSession", m_clearDisabledClientsAtTradeSession);
    WriteText(file, "MCallLeverageTemplates", FormatLeverageFilter(LeverageFilterSlot(0), '.', ",", -1));

    // The default template (the empty name) sorts first.
    for (const auto& entry : m_mdTemplates) {
        const MD_TEMPLATE_SETTINGS& settings = entry.second;
        const std::string suffix = entry.first.empty() ? std::string() : "_" + entry.first;
        for (int s = 0; s < kStatusCount; ++s) {
            const std::string index = std::to_string(s) + suffix;
            WriteFlag(file, ("SendMDStatus" + index).c_str(), settings.GetSendStatus(s));
            WritePath(file, ("MDStatusTemplateFile" + index).c_str(), settings.GetTemplateFile(s));
            WriteFlag(file, ("MDStatusUseSmsTemplate" + index).c_str(), settings.GetUseSmsTemplate(s));
            WritePath(file, ("MDStatusSmsTemplateFile" + index).c_str(), settings.GetSmsTemplateFile(s));
        }
        WriteFlag(file, ("SendShortMCall" + suffix).c_str(), settings.GetSendShortMCall());
        WritePath(file, ("ShortMCallTemplateFile" + suffix).c_str(), settings.GetShortMCallTemplateFile());
        WriteFlag(file, ("ShortMCallUseSmsTemplate" + suffix).c_str(), settings.GetShortMCallUseSmsTemplate());
        WritePath(file, ("ShortMCallSmsTemplateFile" + suffix).c_str(), settings.GetShortMCallSmsTemplateFile());
        WriteSendOptions(*settings.GetSendDescriptors(), file, kMainSection, ("ScheduledSendMD" + suffix).c_str(),
                         ("ScheduleMD" + suffix).c_str(), ("EmailSubjectMD" + suffix).c_str());
    }

    for (int s = 0; s < kStatusCount; ++s) {
        const STATUS_SEND_PARAMS& status = m_mlStatus[s];
        WriteFlag(file, Indexed("SendMLStatus", s).c_str(), status.send != 0);
        WritePath(file, Indexed("MLStatusTemplateFile", s).c_str(), status.templateFile);
        WriteFlag(file, Indexed("MLStatusUseSmsTemplate", s).c_str(), status.useSmsTemplate);
        WritePath(file, Indexed("MLStatusSmsTemplateFile", s).c_str(), status.smsTemplateFile);
    }
    WriteFlag(file, "SendUnsedGlobalLimit", m_sendMCall[3]);
    WritePath(file, "UnsedGlobalLimitTemplateFile", m_mcallTemplateFile[3]);
    WriteFlag(file, "UnusedGlobalLimitUseSmsTemplate", m_mcallUseSmsTemplate[3]);
    WritePath(file, "UnusedGlobalLimitSmsTemplateFile", m_mcallSmsTemplateFile[3]);
    WriteDouble(file, "UnsedGlobalLimitQuota", m_unusedGlobalLimitQuota, 4);
    WriteSendOptions(KindSendOptions(2), file, kMainSection, "ScheduledSendML", "ScheduleML", "EmailSubjectML");
}

void CVantrel_Settings::SaveDisabledClients(const char* file) const {
    TextMap section;
    for (const FIRM_CLIENT& client : m_disabledClients) {
        std::string& codes = section[client.GetFirmCode()];
        if (!codes.empty()) codes += ",";
        codes += client.GetClientCode();
    }
    WriteMapToIniSection(section, file, kDisabledClientsSection);
}

void CVantrel_Settings::SaveClosingArea(const char* file) {
    SaveClosePosRules(m_closePosRules, file);
    SaveClosing(file);
}

// ----- remembered values -----------------------------------------------------------------------------

void CVantrel_Settings::SaveLastValues() {
    // No loader may hand a map to a module that is shutting down.
    StopPairFileLoaders(kPairLoaderStopWaitMs);
    const std::string iniFile = ModuleIniFile();
    if (iniFile.empty()) return;
    // Written as a save writes: a disk that fails midway leaves the file as it was, and says so once.
    RewriteWhole(iniFile.c_str(), [this](const char* file) {
        WriteRememberedRollover(file);
        SaveDisabledClients(file);
        WriteInt(file, "LastChangePosType", m_lastChangePosType);
        SaveFxLastValues(*this, file);
        WriteRememberedClosing(file);
    });
}

void CVantrel_Settings::SaveMarginalRolloverLastValues(const char* file) {
    if (!file || !file[0]) return;
    RewriteWhole(file, [this](const char* text) { WriteRememberedMarginalRollover(text, m_classes[1]); });
}
