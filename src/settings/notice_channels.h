// The channels of the margin-call notices in section "Vantrel2": e-mail, trader messages, UID files, SMS
// transactions and the database logs, with the two passwords they need (stored protected), and the pair
// files that route a client's notices to its addresses and user ids. A base of the settings object, whose
// static getters read the one object.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/client_keys.h"
#include "settings/pair_files.h"
#include "settings/setting_keys.h"

// Database logs: 0 margin calls, 1 closings.
constexpr int kDbLogCount = 2;

// The message channels' keys of section "Vantrel2" in the order of the file, one row each
// (settings/setting_keys.h). A password is read after the switches of its channel, which say whether a
// password that cannot be read is told.
#define VANTREL_NOTICE_CHANNEL_KEYS(KEY, ROW, RUN) \
    KEY(GetSendMCByEMail, SetSendMCByEMail, Flag(0), "SendMCByEMail", m_sendMCByEMail) \
    KEY(GetSmtpServerUrl, SetSmtpServerUrl, Text("127.0.0.1"), "SmtpServerUrl", m_smtpServerUrl) \
    RUN(SmtpServerPort) \
    KEY(GetSmtpSenderAddress, SetSmtpSenderAddress, Text(), "SmtpSenderAddress", m_smtpSenderAddress) \
    KEY(GetUseSmtpServerAuth, SetUseSmtpServerAuth, Flag(0), "UseSmtpServerAuth", m_useSmtpServerAuth) \
    KEY(GetSmtpServerLogin, SetSmtpServerLogin, Text(), "SmtpServerLogin", m_smtpServerLogin) \
    RUN(SmtpServerPwd) \
    KEY(GetEmailSubject, SetEmailSubject, Text(), "EmailSubject", m_emailSubject) \
    KEY(GetCodeEMailsPairsFile, SetCodeEMailsPairsFile, Text(), "CodeEMailsPairsFile", m_codeEMailsPairsFile) \
    KEY(GetCopyEmails, SetCopyEmails, List(-1), "CopyEmails", m_copyEmails) \
    KEY(GetHiddenEmailCopy, SetHiddenEmailCopy, Flag(0), "HiddenEmailCopy", m_hiddenEmailCopy) \
    KEY(GetSendIfIndividualMissed, SetSendIfIndividualMissed, \
        Flag(0), "SendIfIndividualMissed", m_sendIfIndividualMissed) \
    KEY(GetIndividualMails, SetIndividualMails, Flag(0), "IndividualMails", m_individualMails) \
    KEY(GetSendMCByTraderMsg, SetSendMCByTraderMsg, Flag(0), "SendMCByTraderMsg", m_sendMCByTraderMsg) \
    KEY(GetSendMCByMC2Y, SetSendMCByMC2Y, Flag(0), "SendMCByMC2Y", m_sendMCByMC2Y) \
    KEY(GetSendMc2yEmails, SetSendMc2yEmails, Flag(0), "SendMc2yEmails", m_sendMc2yEmails) \
    KEY(GetMc2yEmails, SetMc2yEmails, List(-1), "Mc2yEmails", m_mc2yEmails) \
    KEY(GetSendMCBySMS, SetSendMCBySMS, Flag(0), "SendMCBySMS", m_sendMCBySMS) \
    KEY(GetCodeUIDsPairsFile, SetCodeUIDsPairsFile, Text(), "CodeUIDsPairsFile", m_codeUIDsPairsFile) \
    KEY(GetMC2YFolders, SetMC2YFolders, List(-1, nullptr, ';'), "MC2YFolders", m_mc2yFolders) \
    ROW(GetSaveToDB(0), Flag(0), "SaveMCToDB", m_dbLog[0].store) \
    ROW(GetDBTableName(0), Text("MCalls"), "DBTableName", m_dbLog[0].tableName) \
    ROW(GetSaveToDB(1), Flag(0), "SaveCLosingLogToDB", m_dbLog[1].store) \
    ROW(GetDBTableName(1), Text("PortfolioLog"), "ClosingLogDBTableName", m_dbLog[1].tableName) \
    KEY(GetDbDSN, SetDbDSN, Text(), "DbDSN", m_dbDSN) \
    KEY(GetDbLogin, SetDbLogin, Text(), "DbLogin", m_dbLogin) \
    RUN(DbPwd)

class CVantrel_NoticeChannels {
public:
    using KeySection = CVantrel_NoticeChannels;

    static uint16_t GetSmtpServerPort();
    void SetSmtpServerPort(uint16_t value);
    // Database logs: 0 margin calls, 1 closings.
    static bool GetSaveToDB(int log);
    void SetSaveToDB(int log, bool value);
    static const char* GetDBTableName(int log);
    void SetDBTableName(int log, const char* name);
    bool GetDbPwdChanged() const { return m_dbPwdChanged; }
    void SetDbPwdChanged(bool changed) { m_dbPwdChanged = changed; }
    // The platform's ODBC administrator ran from the sheet: the data sources may differ under the same
    // name, so the database writer restarts as for a new password.
    bool GetOdbcSourcesEdited() const { return m_odbcSourcesEdited; }
    void SetOdbcSourcesEdited(bool edited) { m_odbcSourcesEdited = edited; }
    // Storing a password makes it known again.
    static const char* GetSmtpServerPwd();
    void SetSmtpServerPwd(const char* value);
    static bool IsSmtpServerPwdKnown();
    static const char* GetDbPwd();
    void SetDbPwd(const char* value);
    static bool IsDbPwdKnown();
    // "MC2YFolders" joined by ";".
    std::string JoinMc2yFolders() const;
    // A folder list as the user types it: split at ";" into trimmed folders, empty ones left out.
    static std::vector<std::string> ParseMc2yFolders(const char* text);

    // Pair files (kind 0 e-mail, 1 user ids): a loader per kind on its own thread, its map installed
    // by ApplyPairFileMaps on the user-interface thread.
    // `again`: the file is read again at its next use, changed or not, as it could not be read before.
    void LoadPairFileAsync(const char* fileName, int kind, bool quiet, bool again = false);
    // Takes the answer; installs the job its loader left.
    void ApplyPairFileMaps(PAIR_FILE_ANSWER* answer);
    // Whether the installed list of a kind can say that a client has no entry; asked when a notice needs
    // the list, it installs a result whose answer was lost and reads a list again that never arrived.
    PAIR_LIST_STATE PairListState(int kind);
    // The file the kind's setting names.
    const std::string& PairFileName(int kind) const;
    // The entry of (firm, client), else of (no firm, client); null when none.
    const std::vector<std::string>* FindClientEMails(const char* clientCode, const char* firmCode) const;
    const std::set<int>* FindClientUIDs(const char* clientCode, const char* firmCode) const;
    // Tells running loaders that their result is no longer wanted and waits for them at most
    // `waitMilliseconds`; a loader that outlasts the wait ends on its own and hands nothing over.
    static void StopPairFileLoaders(DWORD waitMilliseconds);

protected:
    // The channels' keys; the pair files they name are loaded by StartPairFileLoaders. The passwords are read as
    // they are needed by the channels that are on: one that could not be read is said.
    void LoadChannels(const char* file);
    // False when a password could not be stored protected; `old` is the section's text before the save.
    bool SaveChannels(const char* file, const std::map<std::string, std::string>& old);
    // Starts the loaders of the pair files that the channels which are on send by; quiet: no messages, and
    // a loader only when its file changed.
    void StartPairFileLoaders(bool quiet);
    void CollectEndedLoader(int kind);
    void InstallPairMap(const PAIR_FILE_JOB& job);
    // Whether the installed map of the kind was read from this file, and stays while it cannot be read.
    bool KeepsPairs(int kind, const std::string& file) const;
    VANTREL_NOTICE_CHANNEL_KEYS(VANTREL_KEY_NONE, VANTREL_KEY_NONE, VANTREL_KEY_RUN_DECLARED)
    // The one settings object's; null while there is none.
    static KeySection* One();
    static const std::vector<setting_keys::ROW<KeySection>>& Keys();

    // E-mail.
    int m_sendMCByEMail = 0;
    std::string m_smtpServerUrl = "127.0.0.1";
    uint16_t m_smtpServerPort = 25;
    std::string m_smtpSenderAddress;
    int m_useSmtpServerAuth = 0;
    std::string m_smtpServerLogin;
    std::string m_smtpServerPwd;
    bool m_smtpPwdKnown = true;
    bool m_smtpPwdProtected = false;
    std::string m_emailSubject;
    std::string m_codeEMailsPairsFile;
    std::map<FIRM_CLIENT, std::vector<std::string>> m_codeEMails;
    std::vector<std::string> m_copyEmails;
    bool m_hiddenEmailCopy = false;
    bool m_sendIfIndividualMissed = false;
    bool m_individualMails = false;
    // Other channels.
    int m_sendMCByTraderMsg = 0;
    int m_sendMCByMC2Y = 0;
    int m_sendMc2yEmails = 0;
    std::vector<std::string> m_mc2yEmails;
    int m_sendMCBySMS = 0;
    std::string m_codeUIDsPairsFile;
    std::map<FIRM_CLIENT, std::set<int>> m_codeUIDs;
    std::vector<std::string> m_mc2yFolders;
    // The file each installed pair map came from, and whether it could be read.
    std::string m_pairMapFiles[kPairKindCount];
    PAIR_LIST_STATE m_pairListStates[kPairKindCount] = {PAIR_LIST_STATE::kNotLoaded, PAIR_LIST_STATE::kNotLoaded};
    // Whether the last reading of a kind's file could not read it: it is read again at its next use.
    bool m_pairFileUnread[kPairKindCount] = {};
    // Database log: 0 margin calls, 1 closings.
    struct DB_LOG {
        bool store = false;
        std::string tableName;
    };
    DB_LOG m_dbLog[kDbLogCount];
    std::string m_dbDSN;
    std::string m_dbLogin;
    std::string m_dbPwd;
    bool m_dbPwdKnown = true;
    bool m_dbPwdProtected = false;
    bool m_dbPwdChanged = false;
    bool m_odbcSourcesEdited = false;
    // The passwords the file holds protected, by key, as they read: one the user did not change keeps its
    // stored form. Those a Save protected anew count only once the file is replaced.
    std::map<std::string, std::string> m_passwordsInFile;
    std::map<std::string, std::string> m_passwordsWritten;
    // While a save writes the keys: the section's text before it, and whether every password was stored.
    const std::map<std::string, std::string>* m_savedOver = nullptr;
    bool m_passwordsStored = true;

private:
    // False, with the user told, when the password could not be read.
    bool ReadPassword(const char* file, const char* key, int messageId, bool needed, std::string& password,
                      bool& known, bool& isProtected);
    bool SavePassword(const char* file, const char* key, int keptMessageId, const std::string& password, bool known,
                      bool& isProtected, const std::map<std::string, std::string>& old);

public:
    VANTREL_NOTICE_CHANNEL_KEYS(VANTREL_KEY_ACCESSORS, VANTREL_KEY_NONE, VANTREL_KEY_NONE)
};
