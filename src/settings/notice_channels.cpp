#include "settings/notice_channels.h"

#include <cstdio>

#include "framework/host/resources.h"
#include "framework/host/text_utils.h"
#include "framework/support/ini_file.h"
#include "framework/support/logger.h"
#include "framework/support/protected_values.h"
#include "resources/resource.h"
#include "settings/access_helpers.h"
#include "settings/ini_formats.h"
#include "settings/main_section.h"
#include "settings/vantrel_settings.h"

using namespace main_section;
using namespace settings_access;

namespace {
bool IsDbLog(int log) { return log >= 0 && log < kDbLogCount; }
}  // namespace

// ----- load and save ---------------------------------------------------------------------------------

bool CVantrel_NoticeChannels::ReadPassword(const char* file, const char* key, int messageId, bool needed,
                                     std::string& password, bool& known, bool& isProtected) {
    std::string value;
    bool valueProtected = false;
    char error[257] = {};
    if (!ReadProtectedIniValue(file, kMainSection, key, &value, &valueProtected, error, sizeof error)) {
        if (needed) {
            std::string text = LoadResString(messageId);
            if (error[0]) text += std::string(" ") + error;
            ShowNotice(text);
        }
        known = false;
        return false;
    }
    password = value;
    isProtected = valueProtected;
    known = true;
    if (valueProtected) m_passwordsInFile[key] = value;
    else m_passwordsInFile.erase(key);
    return true;
}

void CVantrel_NoticeChannels::LoadChannels(const char* file) {
    m_sendMCByEMail = ReadFlag(file, "SendMCByEMail", 0);
    m_useSmtpServerAuth = ReadFlag(file, "UseSmtpServerAuth", 0);
    ReadPassword(file, "SmtpServerPwd", IDS_NO_SMTP_PASSWORD, m_sendMCByEMail && m_useSmtpServerAuth, m_smtpServerPwd,
                 m_smtpPwdKnown, m_smtpPwdProtected);
    m_smtpServerUrl = ReadText(file, "SmtpServerUrl", "127.0.0.1");
    const int port = ReadInt(file, "SmtpServerPort", 25);
    if (port >= 1 && port <= 65535) {
        m_smtpServerPort = static_cast<uint16_t>(port);
    } else {
        // A port out of range would wrap into another port: keep the default instead.
        m_smtpServerPort = 25;
        std::string text;
        FindIniValue(kMainSection, "SmtpServerPort", file, text);
        NoteOutOfRangeIniValue(kMainSection, "SmtpServerPort", text, "25", "1", "65535");
    }
    m_smtpSenderAddress = ReadText(file, "SmtpSenderAddress");
    m_smtpServerLogin = ReadText(file, "SmtpServerLogin");
    m_emailSubject = ReadText(file, "EmailSubject");
    m_codeEMailsPairsFile = ReadText(file, "CodeEMailsPairsFile");
    ReadIniList(m_copyEmails, file, "CopyEmails", nullptr, ',', -1);
    m_hiddenEmailCopy = ReadFlag(file, "HiddenEmailCopy", 0);
    m_sendIfIndividualMissed = ReadFlag(file, "SendIfIndividualMissed", 0);
    m_individualMails = ReadFlag(file, "IndividualMails", 0);
    m_sendMCByTraderMsg = ReadFlag(file, "SendMCByTraderMsg", 0);
    m_sendMCByMC2Y = ReadFlag(file, "SendMCByMC2Y", 0);
    m_sendMc2yEmails = ReadFlag(file, "SendMc2yEmails", 0);
    ReadIniList(m_mc2yEmails, file, "Mc2yEmails", nullptr, ',', -1);
    m_sendMCBySMS = ReadFlag(file, "SendMCBySMS", 0);
    m_codeUIDsPairsFile = ReadText(file, "CodeUIDsPairsFile");
    ReadIniList(m_mc2yFolders, file, "MC2YFolders", nullptr, ';', -1);
    m_dbLog[0].store = ReadFlag(file, "SaveMCToDB", 0);
    m_dbLog[1].store = ReadFlag(file, "SaveCLosingLogToDB", 0);
    ReadPassword(file, "DbPwd", IDS_NO_DB_PASSWORD, m_dbLog[0].store || m_dbLog[1].store, m_dbPwd, m_dbPwdKnown,
                 m_dbPwdProtected);
    m_dbLog[0].tableName = ReadText(file, "DBTableName", "MCalls");
    m_dbLog[1].tableName = ReadText(file, "ClosingLogDBTableName", "PortfolioLog");
    m_dbDSN = ReadText(file, "DbDSN");
    m_dbLogin = ReadText(file, "DbLogin");
}

bool CVantrel_NoticeChannels::SaveChannels(const char* file, const std::map<std::string, std::string>& old) {
    WriteFlag(file, "SendMCByEMail", m_sendMCByEMail != 0);
    WriteText(file, "SmtpServerUrl", m_smtpServerUrl);
    WriteInt(file, "SmtpServerPort", m_smtpServerPort);
    WriteText(file, "SmtpSenderAddress", m_smtpSenderAddress);
    WriteFlag(file, "UseSmtpServerAuth", m_useSmtpServerAuth != 0);
    WriteText(file, "SmtpServerLogin", m_smtpServerLogin);
    bool stored = SavePassword(file, "SmtpServerPwd", IDS_SMTP_PASSWORD_KEPT, m_smtpServerPwd, m_smtpPwdKnown,
                               m_smtpPwdProtected, old);
    WriteText(file, "EmailSubject", m_emailSubject);
    WriteText(file, "CodeEMailsPairsFile", m_codeEMailsPairsFile);
    WriteText(file, "CopyEmails", Join(m_copyEmails, ","));
    WriteFlag(file, "HiddenEmailCopy", m_hiddenEmailCopy);
    WriteFlag(file, "SendIfIndividualMissed", m_sendIfIndividualMissed);
    WriteFlag(file, "IndividualMails", m_individualMails);
    WriteFlag(file, "SendMCByTraderMsg", m_sendMCByTraderMsg != 0);
    WriteFlag(file, "SendMCByMC2Y", m_sendMCByMC2Y != 0);
    WriteFlag(file, "SendMc2yEmails", m_sendMc2yEmails != 0);
    WriteText(file, "Mc2yEmails", Join(m_mc2yEmails, ","));
    WriteFlag(file, "SendMCBySMS", m_sendMCBySMS != 0);
    WriteText(file, "CodeUIDsPairsFile", m_codeUIDsPairsFile);
    WriteText(file, "MC2YFolders", JoinMc2yFolders());
    WriteFlag(file, "SaveMCToDB", m_dbLog[0].store);
    WriteText(file, "DBTableName", m_dbLog[0].tableName);
    WriteFlag(file, "SaveCLosingLogToDB", m_dbLog[1].store);
    WriteText(file, "ClosingLogDBTableName", m_dbLog[1].tableName);
    WriteText(file, "DbDSN", m_dbDSN);
    WriteText(file, "DbLogin", m_dbLogin);
    stored = SavePassword(file, "DbPwd", IDS_DB_PASSWORD_KEPT, m_dbPwd, m_dbPwdKnown, m_dbPwdProtected, old) && stored;
    return stored;
}

// A password is stored only in protected form. When protection fails the stored text stays as it was
// and the user is told that the new password was not saved; a password that could not be read at
// load is copied back unchanged. A clear password an administrator put in the file is written back
// protected, and the log says so.
bool CVantrel_NoticeChannels::SavePassword(const char* file, const char* key, int keptMessageId, const std::string& password,
                                     bool known, bool& isProtected, const std::map<std::string, std::string>& old) {
    auto keepOld = [&] {
        auto it = FindIniKey(old, key);
        if (it != old.end()) WriteText(file, key, it->second);
    };
    if (!known) {
        keepOld();
        return true;
    }
    const auto inFile = m_passwordsInFile.find(key);
    if (isProtected && inFile != m_passwordsInFile.end() && inFile->second == password &&
        FindIniKey(old, key) != old.end()) {
        // Unchanged: protected again it would differ in every save, and a failure would be reported
        // for a password nobody touched.
        keepOld();
        return true;
    }
    char error[257] = {};
    IniWriteCheck fileWrite;
    if (WriteProtectedIniValue(file, kMainSection, key, password.c_str(), true, error, sizeof error)) {
        if (!isProtected) {
            LogWrite(1, "CVantrel_NoticeChannels::SavePassword", __LINE__,
                     "%s was read in clear; it is now stored protected", key);
            isProtected = true;
        }
        m_passwordsWritten[key] = password;
        return true;
    }
    // The file refused the write: the whole save fails and says so once.
    if (fileWrite.Error()) return true;
    keepOld();
    char text[1024];
    snprintf(text, sizeof text, LoadResString(IDS_PASSWORD_STORE_FAILED).c_str(), error);
    ShowNotice(std::string(text) + " " + LoadResString(keptMessageId));
    LogWrite(1, "CVantrel_NoticeChannels::SavePassword", __LINE__, "%s was not stored: %s", key, error);
    return false;
}

std::string CVantrel_NoticeChannels::JoinMc2yFolders() const { return Join(m_mc2yFolders, ";"); }

std::vector<std::string> CVantrel_NoticeChannels::ParseMc2yFolders(const char* text) {
    std::vector<std::string> folders;
    SplitStringToList(&folders, text ? text : "", -1, ';', true);
    return folders;
}

// ----- access ----------------------------------------------------------------------------------------

int CVantrel_NoticeChannels::GetSendMCByEMail() { return SettingOr(&CVantrel_NoticeChannels::m_sendMCByEMail); }
void CVantrel_NoticeChannels::SetSendMCByEMail(int value) { m_sendMCByEMail = value; }
const char* CVantrel_NoticeChannels::GetSmtpServerUrl() { return Text(SettingOr(&CVantrel_NoticeChannels::m_smtpServerUrl)); }
void CVantrel_NoticeChannels::SetSmtpServerUrl(const char* value) { m_smtpServerUrl = TextOrEmpty(value); }
uint16_t CVantrel_NoticeChannels::GetSmtpServerPort() { return SettingOr(&CVantrel_NoticeChannels::m_smtpServerPort); }
void CVantrel_NoticeChannels::SetSmtpServerPort(uint16_t value) { m_smtpServerPort = value; }
const char* CVantrel_NoticeChannels::GetSmtpSenderAddress() { return Text(SettingOr(&CVantrel_NoticeChannels::m_smtpSenderAddress)); }
void CVantrel_NoticeChannels::SetSmtpSenderAddress(const char* value) { m_smtpSenderAddress = TextOrEmpty(value); }
int CVantrel_NoticeChannels::GetUseSmtpServerAuth() { return SettingOr(&CVantrel_NoticeChannels::m_useSmtpServerAuth); }
void CVantrel_NoticeChannels::SetUseSmtpServerAuth(int value) { m_useSmtpServerAuth = value; }
const char* CVantrel_NoticeChannels::GetSmtpServerLogin() { return Text(SettingOr(&CVantrel_NoticeChannels::m_smtpServerLogin)); }
void CVantrel_NoticeChannels::SetSmtpServerLogin(const char* value) { m_smtpServerLogin = TextOrEmpty(value); }
const char* CVantrel_NoticeChannels::GetEmailSubject() { return Text(SettingOr(&CVantrel_NoticeChannels::m_emailSubject)); }
void CVantrel_NoticeChannels::SetEmailSubject(const char* value) { m_emailSubject = TextOrEmpty(value); }
const char* CVantrel_NoticeChannels::GetCodeEMailsPairsFile() { return Text(SettingOr(&CVantrel_NoticeChannels::m_codeEMailsPairsFile)); }
void CVantrel_NoticeChannels::SetCodeEMailsPairsFile(const char* value) { m_codeEMailsPairsFile = TextOrEmpty(value); }
const std::vector<std::string>& CVantrel_NoticeChannels::GetCopyEmails() {
    return SettingOr(&CVantrel_NoticeChannels::m_copyEmails);
}
void CVantrel_NoticeChannels::SetCopyEmails(const std::vector<std::string>& list) { m_copyEmails = list; }
bool CVantrel_NoticeChannels::GetHiddenEmailCopy() { return SettingOr(&CVantrel_NoticeChannels::m_hiddenEmailCopy); }
void CVantrel_NoticeChannels::SetHiddenEmailCopy(bool value) { m_hiddenEmailCopy = value; }
bool CVantrel_NoticeChannels::GetSendIfIndividualMissed() { return SettingOr(&CVantrel_NoticeChannels::m_sendIfIndividualMissed); }
void CVantrel_NoticeChannels::SetSendIfIndividualMissed(bool value) { m_sendIfIndividualMissed = value; }
bool CVantrel_NoticeChannels::GetIndividualMails() { return SettingOr(&CVantrel_NoticeChannels::m_individualMails); }
void CVantrel_NoticeChannels::SetIndividualMails(bool value) { m_individualMails = value; }
int CVantrel_NoticeChannels::GetSendMCByTraderMsg() { return SettingOr(&CVantrel_NoticeChannels::m_sendMCByTraderMsg); }
void CVantrel_NoticeChannels::SetSendMCByTraderMsg(int value) { m_sendMCByTraderMsg = value; }
int CVantrel_NoticeChannels::GetSendMCByMC2Y() { return SettingOr(&CVantrel_NoticeChannels::m_sendMCByMC2Y); }
void CVantrel_NoticeChannels::SetSendMCByMC2Y(int value) { m_sendMCByMC2Y = value; }
int CVantrel_NoticeChannels::GetSendMc2yEmails() { return SettingOr(&CVantrel_NoticeChannels::m_sendMc2yEmails); }
void CVantrel_NoticeChannels::SetSendMc2yEmails(int value) { m_sendMc2yEmails = value; }
const std::vector<std::string>& CVantrel_NoticeChannels::GetMc2yEmails() {
    return SettingOr(&CVantrel_NoticeChannels::m_mc2yEmails);
}
void CVantrel_NoticeChannels::SetMc2yEmails(const std::vector<std::string>& list) { m_mc2yEmails = list; }
int CVantrel_NoticeChannels::GetSendMCBySMS() { return SettingOr(&CVantrel_NoticeChannels::m_sendMCBySMS); }
void CVantrel_NoticeChannels::SetSendMCBySMS(int value) { m_sendMCBySMS = value; }
const char* CVantrel_NoticeChannels::GetCodeUIDsPairsFile() { return Text(SettingOr(&CVantrel_NoticeChannels::m_codeUIDsPairsFile)); }
void CVantrel_NoticeChannels::SetCodeUIDsPairsFile(const char* value) { m_codeUIDsPairsFile = TextOrEmpty(value); }
const std::vector<std::string>& CVantrel_NoticeChannels::GetMC2YFolders() {
    return SettingOr(&CVantrel_NoticeChannels::m_mc2yFolders);
}
void CVantrel_NoticeChannels::SetMC2YFolders(const std::vector<std::string>& list) { m_mc2yFolders = list; }

bool CVantrel_NoticeChannels::GetSaveToDB(int log) {
    if (!IsDbLog(log)) return false;
    return SettingOr(&CVantrel_NoticeChannels::m_dbLog)[log].store;
}
void CVantrel_NoticeChannels::SetSaveToDB(int log, bool value) {
    if (IsDbLog(log)) m_dbLog[log].store = value;
}
const char* CVantrel_NoticeChannels::GetDBTableName(int log) {
    if (!IsDbLog(log)) return Text(g_emptyString);
    return Text(SettingOr(&CVantrel_NoticeChannels::m_dbLog)[log].tableName);
}
void CVantrel_NoticeChannels::SetDBTableName(int log, const char* name) {
    if (IsDbLog(log)) m_dbLog[log].tableName = TextOrEmpty(name);
}
const char* CVantrel_NoticeChannels::GetDbDSN() { return Text(SettingOr(&CVantrel_NoticeChannels::m_dbDSN)); }
void CVantrel_NoticeChannels::SetDbDSN(const char* value) { m_dbDSN = TextOrEmpty(value); }
const char* CVantrel_NoticeChannels::GetDbLogin() { return Text(SettingOr(&CVantrel_NoticeChannels::m_dbLogin)); }
void CVantrel_NoticeChannels::SetDbLogin(const char* value) { m_dbLogin = TextOrEmpty(value); }

const char* CVantrel_NoticeChannels::GetSmtpServerPwd() { return Text(SettingOr(&CVantrel_NoticeChannels::m_smtpServerPwd)); }
void CVantrel_NoticeChannels::SetSmtpServerPwd(const char* value) {
    m_smtpServerPwd = TextOrEmpty(value);
    m_smtpPwdKnown = true;
    m_smtpPwdProtected = true;  // written protected from now on
}
bool CVantrel_NoticeChannels::IsSmtpServerPwdKnown() { return SettingOr(&CVantrel_NoticeChannels::m_smtpPwdKnown); }
const char* CVantrel_NoticeChannels::GetDbPwd() { return Text(SettingOr(&CVantrel_NoticeChannels::m_dbPwd)); }
void CVantrel_NoticeChannels::SetDbPwd(const char* value) {
    m_dbPwd = TextOrEmpty(value);
    m_dbPwdKnown = true;
    m_dbPwdProtected = true;  // written protected from now on
}
bool CVantrel_NoticeChannels::IsDbPwdKnown() { return SettingOr(&CVantrel_NoticeChannels::m_dbPwdKnown); }
