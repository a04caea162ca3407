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

// Database logs: 0 margin calls, 1 closings.
constexpr int kDbLogCount = 2;

class CVantrel_NoticeChannels {
public:
    static int GetSendMCByEMail();
    void SetSendMCByEMail(int value);
    static const char* GetSmtpServerUrl();
    void SetSmtpServerUrl(const char* value);
    static uint16_t GetSmtpServerPort();
    void SetSmtpServerPort(uint16_t value);
    static const char* GetSmtpSenderAddress();
    void SetSmtpSenderAddress(const char* value);
    static int GetUseSmtpServerAuth();
    void SetUseSmtpServerAuth(int value);
    static const char* GetSmtpServerLogin();
    void SetSmtpServerLogin(const char* value);
    static const char* GetEmailSubject();
    void SetEmailSubject(const char* value);
    static const char* GetCodeEMailsPairsFile();
    void SetCodeEMailsPairsFile(const char* value);
    static const std::vector<std::string>& GetCopyEmails();
    void SetCopyEmails(const std::vector<std::string>& list);
    static bool GetHiddenEmailCopy();
    void SetHiddenEmailCopy(bool value);
    static bool GetSendIfIndividualMissed();
    void SetSendIfIndividualMissed(bool value);
    static bool GetIndividualMails();
    void SetIndividualMails(bool value);
    static int GetSendMCByTraderMsg();
    void SetSendMCByTraderMsg(int value);
    static int GetSendMCByMC2Y();
    void SetSendMCByMC2Y(int value);
    static int GetSendMc2yEmails();
    void SetSendMc2yEmails(int value);
    static const std::vector<std::string>& GetMc2yEmails();
    void SetMc2yEmails(const std::vector<std::string>& list);
    static int GetSendMCBySMS();
    void SetSendMCBySMS(int value);
    static const char* GetCodeUIDsPairsFile();
    void SetCodeUIDsPairsFile(const char* value);
    static const std::vector<std::string>& GetMC2YFolders();
    void SetMC2YFolders(const std::vector<std::string>& list);
    // Database logs: 0 margin calls, 1 closings.
    static bool GetSaveToDB(int log);
    void SetSaveToDB(int log, bool value);
    static const char* GetDBTableName(int log);
    void SetDBTableName(int log, const char* name);
    static const char* GetDbDSN();
    void SetDbDSN(const char* value);
    static const char* GetDbLogin();
    void SetDbLogin(const char* value);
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
    void LoadPairFileAsync(const char* fileName, int kind, bool quiet);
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

private:
    // False, with the user told, when the password could not be read.
    bool ReadPassword(const char* file, const char* key, int messageId, bool needed, std::string& password,
                      bool& known, bool& isProtected);
    bool SavePassword(const char* file, const char* key, int keptMessageId, const std::string& password, bool known,
                      bool& isProtected, const std::map<std::string, std::string>& old);
};
