#include "settings/vantrel_settings.h"

#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "framework/host/module_identity.h"
#include "framework/host/front_client.h"
#include "framework/host/host_rows.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/ini_file.h"
#include "framework/support/logger.h"
#include "framework/support/numbers.h"
#include "framework/support/protected_values.h"
#include "framework/support/user_file.h"
#include "framework/host/text_utils.h"
#include "framework/support/notices.h"
#include "resources/resource.h"
#include "settings/access_helpers.h"
#include "settings/ini_formats.h"
#include "settings/main_section.h"
#include "settings/settings_decisions.h"

using namespace main_section;
using settings_access::ModuleIniFile;

namespace {

const char kTemplatesFolderName[] = "VantrelTemplates";
// Every section of the module's own begins so ("Vantrel", "Vantrel2", "Vantrel2_Donors", "VantrelFX", ...).
const char kModuleSectionStem[] = "Vantrel";
using VantrelSettingsTextMap = std::map<std::string, std::string>;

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

// The system's text of an error on one line, without its closing full stop; its number when it has none.
std::string SystemErrorText(DWORD error) {
    char reason[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                   sizeof reason, nullptr);
    std::string why = reason;
    for (char& c : why) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    while (!why.empty() && (why.back() == ' ' || why.back() == '.')) why.pop_back();
    if (why.empty()) why = "error " + std::to_string(error);
    return why;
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

// Each value of the load that did not read as its key's kind or lay outside its range, once, with what was
// taken instead, and each text cut to its room or holding a control character, naming the file and the
// key; a file that could not be read, with the reason; and a file in which no section of the module's was
// found, or one that is not there.
void TellUnreadSettings(const char* file, const IniReadCheck& reads, DWORD readError, bool exists) {
    if (readError) {
        ShowNotice(FormatResText(IDS_SETTINGS_NOT_READ, file, SystemErrorText(readError).c_str()));
        return;
    }
    if (*file && !exists) {
        ShowNotice(FormatResText(IDS_SETTINGS_MISSING, file));
        return;
    }
    static const int kKindNames[] = {IDS_INI_KIND_FLAG, IDS_INI_KIND_INTEGER, IDS_INI_KIND_NUMBER,
                                     IDS_INI_KIND_TIMES_OF_DAY, IDS_INI_KIND_TIME_WINDOWS};
    for (const IniReadCheck::Unreadable& unread : reads.Found()) {
        const std::string section = ShownFileText(unread.section);
        const std::string value = ShownFileText(unread.value);
        const std::string key = ShownFileText(unread.key);
        if (unread.outOfRange) {
            const std::string taken = ShownFileText(unread.taken);
            ShowNotice(unread.highest.empty()
                           ? FormatResText(IDS_SETTINGS_VALUE_BELOW_RANGE, file, section.c_str(), key.c_str(),
                                           value.c_str(), unread.lowest.c_str(), taken.c_str())
                           : FormatResText(IDS_SETTINGS_VALUE_OUT_OF_RANGE, file, section.c_str(), key.c_str(),
                                           value.c_str(), unread.lowest.c_str(), unread.highest.c_str(),
                                           taken.c_str()));
            continue;
        }
        if (unread.kind == kIniText) {
            ShowNotice(unread.inPart ? FormatResText(IDS_SETTINGS_VALUE_CUT, file, section.c_str(), key.c_str(),
                                                     static_cast<int>(unread.value.size()),
                                                     static_cast<int>(unread.taken.size()))
                                     : FormatResText(IDS_SETTINGS_VALUE_CONTROL_CHARACTER, file, section.c_str(),
                                                     key.c_str(), value.c_str()));
            continue;
        }
        const std::string kind = LoadResString(kKindNames[unread.kind]);
        if (unread.inPart) {
            ShowNotice(FormatResText(IDS_SETTINGS_VALUE_READ_IN_PART, file, section.c_str(), key.c_str(),
                                     value.c_str(), ShownFileText(unread.taken).c_str()));
            continue;
        }
        ShowNotice(unread.taken.empty()
                                 ? FormatResText(IDS_SETTINGS_VALUE_NOT_READ_EMPTY, file, section.c_str(),
                                                 value.c_str(), key.c_str(), kind.c_str())
                                 : FormatResText(IDS_SETTINGS_VALUE_NOT_READ, file, section.c_str(), value.c_str(),
                                                 key.c_str(), kind.c_str(), ShownFileText(unread.taken).c_str()));
    }
    if (*file && !HasModuleSection(file)) ShowNotice(FormatResText(IDS_SETTINGS_NO_MODULE_SECTION, file));
}

// The values of the file that go into a transaction field of fixed room: the references, the codes and
// the orders' comments. Each is kept as the file holds it, so that no order goes out with a reference or
// a code cut; one longer than its room is said here once, and the dialog or page that shows it refuses it
// at OK. A comment is free text: the orders go with it cut to their field, which is said too.
void TellTooLongTransactionTexts(const char* file) {
    static const struct {
        const char* section;
        const char* key;
        int room;
        bool comment;
    } kTexts[] = {
        {kMainSection, "LastMatchRef", kNegDealReferenceLength, false},
        {kMainSection, "LastMoveMarginalMatchref", kNegDealReferenceLength, false},
        {kMainSection, "LastMoveMarginalDonor", kNegDealCodeLength, false},
        {kMainSection, "LastDonorAccount", kNegDealCodeLength, false},
        {kMainSection, "LastPartnerCode", kNegDealCodeLength, false},
        {kMainSection, "BrokerRef0", kOrderCommentLength, true},
        {kMainSection, "BrokerRef1", kOrderCommentLength, true},
        {kMainSection, "MoveMarginalBrokerRef0", kOrderCommentLength, true},
        {kMainSection, "MoveMarginalBrokerRef1", kOrderCommentLength, true},
        {kMainSection, "OTCBrokerRef0", kOrderCommentLength, true},
        {kMainSection, "OTCBrokerRef1", kOrderCommentLength, true},
        {"VantrelFX", "BrokerRef", kOrderCommentLength, true},
        {"VantrelFX", "BrokerRef0", kOrderCommentLength, true},
        {"VantrelFX", "BrokerRef1", kOrderCommentLength, true},
        {"VantrelFX", "Partner", kNegDealCodeLength, false},
    };
    for (const auto& text : kTexts) {
        const std::string value = ReadIniText(text.section, text.key, "", file);
        if (value.size() <= static_cast<size_t>(text.room)) continue;
        ShowNotice(FormatResText(text.comment ? IDS_SETTINGS_COMMENT_TOO_LONG : IDS_SETTINGS_VALUE_TOO_LONG, file,
                                 text.section, text.key, ShownFileText(value).c_str(), text.room));
    }
}

}  // namespace

// ----- life ------------------------------------------------------------------------------------------

CVantrel_Settings::CVantrel_Settings(ClientSink clientSink) {
    m_clientSink = std::move(clientSink);
    m_wholeModule = true;
}

CVantrel_Settings::~CVantrel_Settings() {
    // A loader's map has nowhere to go once the settings are gone.
    StopPairFileLoaders(kPairLoaderStopWaitMs);
    m_wholeModule = false;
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

// ----- load ------------------------------------------------------------------------------------------

bool CVantrel_Settings::Load(const char* fileName, bool generalOnly) {
    const char* file = fileName ? fileName : "";
    // Every key of the load is read from one reading of the file, which waits for a file that another
    // program holds for a moment; its values are not known while it is held longer.
    IniFileInMemory text(file);
    if (generalOnly) {
        // The terminal's options keep what they held rather than take the defaults of a file not read.
        if (*file && text.ReadError()) return false;
        return LoadHostSections(fileName);
    }
    m_loadReadError = text.ReadError();
    // The settings hold the file's values now, or the defaults of a file that no save writes over.
    m_changesUnwritten = false;
    // What was read before the load (the menus are built first) may have met the file held: the load's
    // own reading is the one the module keeps.
    ForgetValuesReadOnFirstUse();
    IniReadCheck reads;
    VantrelSettingsTextMap section;
    ReadIniSectionToMap(section, file, kMainSection);
    const std::string templatesFolder = GetTemplatesFolder();

    LoadMarginCallArea(file, section, LeverageFilterSlot(0));
    LoadChannels(file);
    StartPairFileLoaders(false);
    LoadPositionRollover(file);
    LoadMarginCallSettings(*this, file, templatesFolder);
    LoadFxSettings(*this, file);
    LoadClosingArea(file);
    NoteKnownIniKey(kMainSection, "ClosePositionStyle");
    if (IsClosePositionStyleTypeS()) {
        for (const MARGIN_ROLLOVER_KEYS* keys : kMarginRolloverKinds) {
            if (LoadMarginRolloverClasses(file, *keys)) LoadRememberedMarginalRollover(file);
            LoadMarginRolloverKind(file, *keys, LeverageFilterSlot(5));
        }
    } else {
        AskMarginRolloverKeys(file);
    }
    ReloadTemplates(false);
    TellUnreadSettings(file, reads, m_loadReadError, text.Exists());
    TellTooLongTransactionTexts(file);
    NoteUnknownKeys(file, reads);
    // A value out of its range is written as the setting holds it: the file held what the module cannot.
    m_unreadAtLoad.clear();
    for (const IniReadCheck::Unreadable& unread : reads.Found()) {
        if (!unread.outOfRange) m_unreadAtLoad.push_back(unread);
    }
    // The values kept for the life of the process once read are the load's: none from a file not read.
    if (m_loadReadError) {
        ForgetValuesReadOnFirstUse();
    } else {
        GetOfflineMode();
    }
    const bool loaded = LoadHostSections(fileName);
    // A password the file held plain and marked for protection was protected as it was read; should the
    // file refuse the protected form, the next load tries again.
    if (text.Changed()) text.Store();
    return loaded;
}

namespace {

// The margin position rollovers' options, read only for the keys they ask for.
struct MarginRolloverKeysOnly : CVantrel_RolloverOptions, CVantrel_RememberedValues {
    using CVantrel_RememberedValues::LoadRememberedMarginalRollover;
    using CVantrel_RolloverOptions::LoadMarginRolloverClasses;
    using CVantrel_RolloverOptions::LoadMarginRolloverKind;
};

}  // namespace

void CVantrel_Settings::AskMarginRolloverKeys(const char* file) {
    // Read into settings of their own, with their faults unsaid: the keys are the module's, which the save
    // leaves out with another closing style, though this one takes none of their values.
    IniReadCheck unsaid;
    MarginRolloverKeysOnly scratch;
    CVantrel_LeverageFilter filter;
    for (const MARGIN_ROLLOVER_KEYS* keys : kMarginRolloverKinds) {
        if (scratch.LoadMarginRolloverClasses(file, *keys)) scratch.LoadRememberedMarginalRollover(file);
        scratch.LoadMarginRolloverKind(file, *keys, filter);
    }
}

bool CVantrel_Settings::SectionWrittenWhole(const char* section) const {
    if (_stricmp(section, kMainSection) == 0 || _stricmp(section, kFxSection) == 0) return true;
    for (const CLOSE_POS_RULE& rule : m_closePosRules) {
        if (_stricmp(section, MakeClosePosRuleSectionName(rule.ClosingType, rule.Name).c_str()) == 0) return true;
    }
    return false;
}

void CVantrel_Settings::NoteUnknownKeys(const char* file, const IniReadCheck& reads) {
    m_unknownAtLoad.clear();
    std::vector<char> names;
    if (!*file || !ReadIniSectionNames(file, names)) return;
    std::set<std::string> seen, told;
    for (const char* name = names.data(); *name; name += strlen(name) + 1) {
        if (!SectionWrittenWhole(name)) continue;
        // A section that stands twice is read and written in its first place only; the save leaves the
        // others as they stand, and what they hold is said once.
        std::string lower = name;
        CharLowerBuffA(&lower[0], static_cast<DWORD>(lower.size()));
        if (!seen.insert(lower).second) {
            if (!told.insert(lower).second) continue;
            std::string later;
            for (const std::string& key : LaterIniSectionKeys(file, name)) {
                later += (later.empty() ? "" : ", ") + ShownFileText(key);
            }
            if (!later.empty()) {
                ShowNotice(
                    FormatResText(IDS_SETTINGS_SECTION_TWICE, file, ShownFileText(name).c_str(), later.c_str()));
            }
            continue;
        }
        std::vector<char> entries;
        GetIniSection(file, name, entries);
        std::string listed;
        for (const char* entry = entries.data(); *entry; entry += strlen(entry) + 1) {
            const char* equals = strchr(entry, '=');
            if (!equals || equals == entry) continue;
            const std::string key(entry, equals);
            if (reads.Asked(name, key)) continue;
            m_unknownAtLoad.emplace_back(name, key);
            listed += (listed.empty() ? "" : ", ") + ShownFileText(key);
        }
        if (!listed.empty()) {
            ShowNotice(FormatResText(IDS_SETTINGS_UNKNOWN_KEYS, file, ShownFileText(name).c_str(), listed.c_str()));
        }
    }
}

void CVantrel_Settings::LoadClosingArea(const char* file) {
    LoadFileOnlyValues(file);
    LoadRememberedRollover(file);
    LoadRememberedClosing(file);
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
    // Settings that hold the defaults of a file never read would replace every value it holds.
    if (m_loadReadError) return LoadAgainBeforeSave(target);
    bool stored = true;
    if (!WriteEverything(target, nullptr, &stored)) return false;
    m_saved = true;
    return CSettings::Save(fileName) && stored;
}

bool CVantrel_Settings::WriteEverything(const char* target, const std::function<void(const char* file)>& also,
                                        bool* stored) {
    m_passwordsWritten.clear();
    bool all = true;
    const bool written = RewriteWhole(target, [&](const char* file) {
        all = WriteAll(file);
        if (also) also(file);
    });
    // The settings keep what the file could not take, and the next write that can takes it.
    m_changesUnwritten = !written;
    if (!written) return false;
    for (const auto& password : m_passwordsWritten) m_passwordsInFile[password.first] = password.second;
    if (stored) *stored = all;
    return true;
}

bool CVantrel_Settings::WriteRemembered(const char* target, const std::function<void(const char* file)>& write) {
    if (m_changesUnwritten) return WriteEverything(target, write, nullptr);
    return RewriteWhole(target, write);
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
            KeepUnreadValues(target);
            KeepUnknownKeys(target);
            error = writes.Error() ? writes.Error() : text.Store();
        }
        if (!error) TellReplacedValues(target, text);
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

namespace {

// Whether two texts of a key's kind hold the same value: a flag on or off alike, the same integer or number.
bool SameIniValue(IniValueKind kind, const std::string& a, const std::string& b) {
    if (a == b) return true;
    switch (kind) {
        case kIniFlag:
        case kIniInteger: {
            long long x = 0, y = 0;
            if (ReadIniIntegerText(a.c_str(), &x) != kIniReadWhole || ReadIniIntegerText(b.c_str(), &y) != kIniReadWhole) {
                return false;
            }
            return kind == kIniFlag ? (x != 0) == (y != 0) : x == y;
        }
        case kIniNumber: {
            double x = 0, y = 0;
            return ReadIniNumberText(a.c_str(), &x, nullptr) == kIniReadWhole &&
                   ReadIniNumberText(b.c_str(), &y, nullptr) == kIniReadWhole && x == y;
        }
        case kIniTimesOfDay:
        case kIniTimeWindows:
        case kIniText:
            break;
    }
    return false;
}

}  // namespace

void CVantrel_Settings::KeepUnreadValues(const char* file) {
    for (auto unread = m_unreadAtLoad.begin(); unread != m_unreadAtLoad.end();) {
        const char* section = unread->section.c_str();
        const char* key = unread->key.c_str();
        std::string now;
        // A key this write left alone, or did not write at all, keeps what the file holds.
        if (!FindIniValue(section, key, file, now) || now == unread->value) {
            ++unread;
            continue;
        }
        if (!SameIniValue(unread->kind, now, unread->taken)) {
            unread = m_unreadAtLoad.erase(unread);
            continue;
        }
        if (!RestoreIniValue(section, key, file)) WriteIniString(section, key, unread->value.c_str(), file);
        ++unread;
    }
}

void CVantrel_Settings::KeepUnknownKeys(const char* file) {
    for (const auto& unknown : m_unknownAtLoad) {
        const char* section = unknown.first.c_str();
        const char* key = unknown.second.c_str();
        std::string now;
        // A section that the save removed takes nothing back.
        if (FindIniValue(section, key, file, now) || !IniSectionExists(file, section)) continue;
        RestoreIniValue(section, key, file);
    }
}

void CVantrel_Settings::TellReplacedValues(const char* file, const IniFileInMemory& text) {
    for (const auto& replaced : text.ReplacedValues()) {
        ShowNotice(FormatResText(IDS_SETTINGS_FOREIGN_VALUE_REPLACED, file, ShownFileText(replaced.first).c_str(),
                                 ShownFileText(replaced.second).c_str()));
    }
}

void CVantrel_Settings::ReportSaveFailure(const char* file, DWORD error) {
    const std::string text = FormatResText(IDS_SETTINGS_NOT_SAVED, file, SystemErrorText(error).c_str());
    LogWrite(1, "CVantrel_Settings::ReportSaveFailure", __LINE__, "%s", text.c_str());
    ShowNotice(text);
}

bool CVantrel_Settings::FileReadAtLoad(const char* file) {
    if (!m_loadReadError) return true;
    const std::string text =
        FormatResText(IDS_SETTINGS_NOT_READ_NOT_SAVED, file, SystemErrorText(m_loadReadError).c_str());
    LogWrite(1, "CVantrel_Settings::FileReadAtLoad", __LINE__, "%s", text.c_str());
    ShowNotice(text);
    return false;
}

bool CVantrel_Settings::LoadAgainBeforeSave(const char* file) {
    DWORD error = 0;
    {
        IniFileInMemory text(file);
        error = text.ReadError();
    }
    if (!error) {
        Load(file, false);
        // A file taken again in the meantime was said by the load itself.
        if (m_loadReadError) return false;
        const std::string text = FormatResText(IDS_SETTINGS_READ_AT_LAST, file);
        LogWrite(1, "CVantrel_Settings::LoadAgainBeforeSave", __LINE__, "%s", text.c_str());
        ShowNotice(text);
        // The module applies what the file holds as it applies a save.
        m_saved = true;
        return false;
    }
    m_loadReadError = error;
    m_lastSaveError = error;
    FileReadAtLoad(file);
    return false;
}

bool CVantrel_Settings::WriteAll(const char* file) {
    VantrelSettingsTextMap old;
    ReadIniSectionToMap(old, file, kMainSection);
    WriteIniSectionValues(kMainSection, "\0", file);

    SaveMarginCallArea(file, LeverageFilterSlot(0));
    const bool stored = SaveChannels(file, old);
    SavePositionRollover(file);
    SaveClosingArea(file);
    SaveMarginCallSettings(*this, file);
    SaveFxSettings(*this, file);
    WriteBackFileOnlyValues(file, old);
    // The dialogs' remembered values are otherwise written only at shut-down: a crash in between
    // would lose them with the emptied section.
    WriteRememberedRollover(file);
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

void CVantrel_Settings::SaveClosingArea(const char* file) {
    SaveClosePosRules(m_closePosRules, file);
    SaveClosing(file);
}

// ----- remembered values -----------------------------------------------------------------------------

void CVantrel_Settings::SaveLastValues() {
    // No loader may hand a map to a module that is shutting down.
    StopPairFileLoaders(kPairLoaderStopWaitMs);
    const std::string iniFile = ModuleIniFile();
    if (iniFile.empty() || !FileReadAtLoad(iniFile.c_str())) return;
    // Written as a save writes: a disk that fails midway leaves the file as it was, and says so once.
    WriteRemembered(iniFile.c_str(), [this](const char* file) {
        WriteRememberedRollover(file);
        SaveDisabledClients(file);
        SaveFxLastValues(*this, file);
        WriteRememberedClosing(file);
    });
}

void CVantrel_Settings::SaveMarginalRolloverLastValues(const char* file) {
    if (!file || !file[0] || !FileReadAtLoad(file)) return;
    WriteRemembered(file, [this](const char* text) { WriteRememberedMarginalRollover(text, m_classes[1]); });
}

void settings_testing::SetLoadReadRetries(int tries, std::function<void()> wait) {
    if (!wait) {
        user_file_testing::SetHeldFileWait(nullptr);
        return;
    }
    user_file_testing::SetHeldFileWait([wait](DWORD) { wait(); }, tries < 1 ? 1 : tries);
}
