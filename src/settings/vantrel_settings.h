// The module's settings: every option of the risk manager in memory, loaded from and saved to the one
// INI file that the host names. One object per process; the rest of the module reads it through the
// static getters, which read the one object through SettingOr (framework/support/settings.h).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/support/ini_file.h"
#include "framework/support/settings.h"
#include "settings/main_margin_calls.h"
#include "records/send_options.h"
#include "records/client_keys.h"
#include "settings/leverage_filters.h"
#include "settings/market_slots.h"
#include "settings/codes_filter.h"
#include "records/currency_record.h"
#include "settings/close_rules.h"
#include "settings/file_only_values.h"
#include "settings/md_template_settings.h"
#include "settings/notice_channels.h"
#include "settings/remembered_values.h"
#include "settings/rollover_options.h"
#include "settings/repo_templates.h"
#include "settings/setting_keys.h"
#include "records/settings_records.h"

class CVantrel_Settings : public CSettings, public CVantrel_RememberedValues, public CVantrel_RolloverOptions,
                          public CVantrel_NoticeChannels, public CVantrel_MarketSlots,
                          public CVantrel_CloseRules, public CVantrel_MainMarginCalls,
                          public CVantrel_FileOnlyValues, public CVantrel_LeverageFilters {
public:
    // The sections' lists of keys name their owner so; the whole object's are those of the sections whose
    // keys several records keep.
    using KeySection = CVantrel_Settings;
    static const std::vector<setting_keys::ROW<KeySection>>& FxKeys();
    // The FX kind's leverage templates, "FxRolloverTemplates" of section "VantrelFX".
    void LoadFxLeverageTemplates(const char* file);
    void SaveFxLeverageTemplates(const char* file);

    // `clientSink` learns of the donors as they are loaded; without one nobody is told.
    explicit CVantrel_Settings(ClientSink clientSink = nullptr);
    ~CVantrel_Settings() override;

    bool Save(const char* fileName) override;
    DWORD GetLastSaveError() const { return m_lastSaveError; }
    bool Load(const char* fileName, bool generalOnly) override;

    // The folder of the message templates: "VantrelTemplates" in the folder the host names.
    static std::string GetTemplatesFolder();
    // A default template file: its name in the templates folder.
    static std::string DefaultTemplatePath(const char* fileName);

    // Read and cleared in one call.
    bool TakeSavedFlag();

    // The dialogs' remembered values, written at shut-down; and every value, when a save before could not
    // write them.
    void SaveLastValues();
    // The margin position rollover dialog's remembered values (and every value, as above), written each
    // time it is confirmed: the file is written once, whole, or stays as it was and the user is told once.
    void SaveMarginalRolloverLastValues(const char* file);

    // ----- access -----
    // Static getters read the one settings object through SettingOr; without one they answer
    // like an index out of range: false, 0, the empty text or a shared empty container. Setters act on
    // the instance. A text or container handed out stays valid until the value is set or loaded again.

    // ----- decisions drawn from several settings; none of them changes anything -----
    // Send types: 0 automatic, 1 scheduled (with the time hhmm), 2 manual to selected clients, 3 manual
    // to a table's or all clients.
    static bool IsSendEnabled(const char* templateName, int kind, int sendType, const int* time);
    static bool IsAnySendEnabled(int sendType);
    // kNotSetValue when no template answers; 0.0 for a kind outside 0 to 3.
    static double GetRepoTemplateRate(int kind, const char* clientCode, int64_t amount, bool isLong);
    static bool CodesFilterAllows(int kind, const char* clientCode);
    // The kind's client filter; null without a settings object or for another kind.
    static const CODES_FILTER* FindCodesFilter(int kind);
    static bool IsExcludedFromLongRollover(int kind, const char* clientCode);
    static bool CloseCodesFilterAllows(const char* clientCode);
    static const ROLLOVER_PARAM_VALUE* FindClientRepoParam(int kind, const char* clientCode, int slot);
    // The client's own list, else that of "DEFAULT_CLIENT".
    static const std::vector<std::string>* FindClientSecPriority(const char* clientCode);
    static double GetIntClientQuote(const char* clientCode);
    static bool IsCloseFuturesEnabled();
    // ----- end of access -----

protected:
    void LoadClosingArea(const char* file);

    // Every value into the file (its text held in memory); false when a password could not be protected.
    bool WriteAll(const char* file);
    // Reads the file once, lets `write` change its text in memory and writes the text whole in the file's
    // place only when every write was taken; otherwise the file stays as it was and the user is told
    // once. False on failure.
    bool RewriteWhole(const char* target, const std::function<void(const char* file)>& write);
    // Every value as a save writes them, and `also` (null: nothing more); false when the file stayed as it
    // was. `stored` (may be null) learns whether every password could be protected.
    bool WriteEverything(const char* target, const std::function<void(const char* file)>& also, bool* stored);
    // The dialogs' remembered values by `write`, with every value when a save before could not write them.
    bool WriteRemembered(const char* target, const std::function<void(const char* file)>& write);
    void ReportSaveFailure(const char* file, DWORD error);
    // True when the last full load read the file; otherwise says once that nothing is written into it.
    bool FileReadAtLoad(const char* file);
    // A save of settings whose load could not read the file: the file is loaded again instead of written,
    // and the user told that the changes made on the defaults were not saved; false, nothing written.
    bool LoadAgainBeforeSave(const char* file);
    // Puts back, as they stood, the values the last load could not read at all or read only in part whose
    // settings still hold what was taken; a setting the user changed since is written as it is, and no
    // longer kept.
    void KeepUnreadValues(const char* file);
    // With a closing style other than "TypeS": the keys that style reads, asked for and not taken.
    void AskMarginRolloverKeys(const char* file);
    // Whether the save writes the section whole from what the settings hold: a key it does not know would
    // be lost there.
    bool SectionWrittenWhole(const char* section) const;
    // The keys of the sections written whole that no read of the load asked for (a newer version's, or the
    // user's own): each section's are said in one notice.
    void NoteUnknownKeys(const char* file, const IniReadCheck& reads);
    // Puts back, as they stood, the keys of the last load's that the module does not know.
    void KeepUnknownKeys(const char* file);
    // Tells the user of each value the file held with characters the code page cannot carry that the save
    // replaced by what the settings now hold.
    static void TellReplacedValues(const char* file, const IniFileInMemory& text);
    void SaveClosingArea(const char* file);

    // ----- templates and repo templates -----
public:
    // Message templates of kinds 3, 4 and 7 to 11; any other kind gives the empty text or false.
    static const std::string& GetTemplateFile(int kind);
    static const std::string& GetBodyText(int kind);
    static bool GetUseSmsTemplate(int kind);
    static const std::string& GetSmsTemplateFile(int kind);
    static const std::string& GetSmsBodyText(int kind);
    // Margin-level statuses 0 to 2 (kind 2).
    static const std::string& GetMLStatusTemplateFile(int status);
    static const std::string& GetMLStatusBodyText(int status);
    static bool GetMLStatusUseSmsTemplate(int status);
    static const std::string& GetMLStatusSmsTemplateFile(int status);
    static const std::string& GetMLStatusSmsBodyText(int status);
    // Statuses by discount (kind 0) of a leverage template; with `useDefault` a name that is not found
    // falls back to the unnamed template.
    // (FindParamSet: useDefault exactly 1).
    static const std::string& GetMDStatusBodyText(const char* name, int useDefault, int status);
    static const std::string& GetMDStatusSmsBodyText(const char* name, int useDefault, int status);
    static bool GetMDStatusUseSmsTemplate(const char* name, int useDefault, int status);
    // The exact name only.
    static const std::string& GetMDStatusTemplateFile(const char* name, int status);
    // The template's sending options, or the shared default ones.
    static MCALL_SEND_OPTIONS* GetMDSendDescriptors(const char* name, int useDefault);
    // Kinds 2 and 4 to 11, made on first use; null (or the shared empty record) for the others.
    MCALL_SEND_OPTIONS* GetSendSchedule(int kind);
    MCALL_SEND_OPTIONS* GetSendScheduleOrEmpty(int kind);
    // Reads every template that can be sent again and restarts the pair-file loaders of the channels
    // that are on; quiet: no messages, and a loader only when its file changed (or could not be read).
    // Each file is read once, its text given to every template that names it.
    void ReloadTemplates(bool quiet);
    // The files that could not be read when last asked for, at their next use: the templates that can be
    // sent and have no text or could not be read, and the gross-limit clients file; quietly, as their
    // failure was said.
    void ReadUnreadFiles();

    // Repo-template files and codes-filter files of the rollover kinds 0 to 3.
    bool ReadRepoTemplatesFile(int rolloverKind, std::string& errorText);
    bool ReadCodesFilterFile(int rolloverKind, std::string& errorText);
    bool ReadCloseCodesFilterFile(std::string& errorText);

protected:
    void ReadStatusBodies(STATUS_SEND_PARAMS& status, bool quiet);
    // The templates of ReloadTemplates; with `unreadOnly`, only those whose file could not be read when last
    // asked for.
    void ReadTemplates(bool quiet, bool unreadOnly);

    // ----- end of templates and repo templates -----

    // Set by Save, taken by the module when it applies changes.
    bool m_saved = false;
    // The system's error of the last Save that left the file as it was; 0 after one that replaced it.
    DWORD m_lastSaveError = 0;
    // Set while the settings hold changes that a save could not write into the file.
    bool m_changesUnwritten = false;
    // The error that kept the last full load from reading the file; 0 when it was read or is not there.
    DWORD m_loadReadError = 0;
    // The values the last load could not read at all or read only in part, with what was taken
    // (KeepUnreadValues).
    std::vector<IniReadCheck::Unreadable> m_unreadAtLoad;
    // The keys the last load did not know (section, key), kept by every save (KeepUnknownKeys).
    std::vector<std::pair<std::string, std::string>> m_unknownAtLoad;
};

// The settings object this thread's getters read (the one object, SettingsOfThisThread) seen whole; null
// while there is none, or while the one there is holds the terminal's options alone (a test's).
inline CVantrel_Settings* VantrelSettings() {
    CSettings* settings = SettingsOfThisThread();
    return settings && settings->IsWholeModule() ? static_cast<CVantrel_Settings*>(settings) : nullptr;
}

// Every section of the module's settings is a base of the whole object.
template <class Section>
Section* SettingsSection() {
    return VantrelSettings();
}

// Whether status a (0 restriction, 1 demand, 2 close, 3 none, 4 neither) is more severe than status b.
bool IsStatusAbove(int a, int b);

namespace settings_testing {
// How often the reader of the files users hand the module tries a file that another program holds, and
// what is done between tries in place of the wait (user_file.h); a null `wait` gives back the module's own.
void SetLoadReadRetries(int tries, std::function<void()> wait);
}  // namespace settings_testing
