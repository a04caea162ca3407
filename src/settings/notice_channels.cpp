/*
 * Loads and saves the notice channels' settings through a table of keys, and gives checked access
 * to them. Plain keys are handled by their table rows; the port and the two passwords have load
 * and save functions of their own, run at their place in the table. Loading notes for each
 * password whether it could be read and whether it was stored protected, and saving decides by
 * these notes whether to copy the old text back or protect the password anew. SaveChannels lends
 * the section's old text to the password savers and collects their results.
 */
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
    // Reads into locals first, so a failed read leaves password and isProtected as they were and
    // clears known alone. That flag later keeps SavePassword from writing a value that was never
    // read.
    std::string value;
    bool valueProtected = false;
    char error[257] = {};
    if (!ReadProtectedIniValue(file, kMainSection, key, &value, &valueProtected, error, sizeof error)) {
        // The user is told just when a channel that is on needs the password; otherwise the
        // failure shows only in known.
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
    // Only a password found protected is remembered here. One read in clear must not match in
    // SavePassword, or its clear text would be copied back as unchanged.
    if (valueProtected) m_passwordsInFile[key] = value;
    else m_passwordsInFile.erase(key);
    return true;
}

namespace {
constexpr char kSmtpServerPortKey[] = "SmtpServerPort";
constexpr char kSmtpServerPwdKey[] = "SmtpServerPwd";
constexpr char kDbPwdKey[] = "DbPwd";
}  // namespace

CVantrel_NoticeChannels* CVantrel_NoticeChannels::One() { return SettingsSection<CVantrel_NoticeChannels>(); }

const std::vector<setting_keys::ROW<CVantrel_NoticeChannels>>& CVantrel_NoticeChannels::Keys() {
    VANTREL_KEY_TABLE(VANTREL_NOTICE_CHANNEL_KEYS);
}

void CVantrel_NoticeChannels::LoadChannels(const char* file) { setting_keys::Load(kMainSection, Keys(), *this, file); }

bool CVantrel_NoticeChannels::SaveChannels(const char* file, const std::map<std::string, std::string>& old) {
    // Borrowed for the duration of the save: the password savers dereference it, so they must run
    // between this line and the reset below.
    m_savedOver = &old;
    // Starts as true and is lowered by a password saver that fails, so one failure is enough to
    // make the result false.
    m_passwordsStored = true;
    setting_keys::Save(kMainSection, Keys(), *this, file);
    m_savedOver = nullptr;
    return m_passwordsStored;
}

void CVantrel_NoticeChannels::LoadSmtpServerPort(const char* file) {
    const int port = ReadInt(file, kSmtpServerPortKey, 25);
    // Checked before the cast to uint16_t: 70000 would otherwise become 4464.
    if (port >= 1 && port <= 65535) {
        m_smtpServerPort = static_cast<uint16_t>(port);
    } else {
        // A port out of range would wrap into another port: keep the default instead.
        m_smtpServerPort = 25;
        std::string text;
        // Fetches the value again as text, so that the note shows what the file holds and not the
        // converted number.
        FindIniValue(kMainSection, kSmtpServerPortKey, file, text);
        NoteOutOfRangeIniValue(kMainSection, kSmtpServerPortKey, text, "25", "1", "65535");
    }
}
void CVantrel_NoticeChannels::SaveSmtpServerPort(const char* file) { WriteInt(file, kSmtpServerPortKey, m_smtpServerPort); }

void CVantrel_NoticeChannels::LoadSmtpServerPwd(const char* file) {
    // Uses the e-mail and authentication switches, so their rows must be loaded before this one.
    ReadPassword(file, kSmtpServerPwdKey, IDS_NO_SMTP_PASSWORD, m_sendMCByEMail && m_useSmtpServerAuth, m_smtpServerPwd,
                 m_smtpPwdKnown, m_smtpPwdProtected);
}
void CVantrel_NoticeChannels::SaveSmtpServerPwd(const char* file) {
    // SavePassword stands before the && so that it runs even when an earlier password has failed;
    // the other way round, this password would be skipped and missing from the saved keys.
    m_passwordsStored = SavePassword(file, kSmtpServerPwdKey, IDS_SMTP_PASSWORD_KEPT, m_smtpServerPwd, m_smtpPwdKnown,
                                     m_smtpPwdProtected, *m_savedOver) &&
                        m_passwordsStored;
}

void CVantrel_NoticeChannels::LoadDbPwd(const char* file) {
    // One password serves both database logs, so either of them being on makes it needed.
    ReadPassword(file, kDbPwdKey, IDS_NO_DB_PASSWORD, m_dbLog[0].store || m_dbLog[1].store, m_dbPwd, m_dbPwdKnown,
                 m_dbPwdProtected);
}
void CVantrel_NoticeChannels::SaveDbPwd(const char* file) {
    m_passwordsStored =
        SavePassword(file, kDbPwdKey, IDS_DB_PASSWORD_KEPT, m_dbPwd, m_dbPwdKnown, m_dbPwdProtected, *m_savedOver) &&
        m_passwordsStored;
}

// A password is stored only in protected form. When protection fails the stored text stays as it was
// and the user is told that the new password was not saved; a password that could not be read at
// load is copied back unchanged. A clear password an administrator put in the file is written back
// protected, and the log says so.
bool CVantrel_NoticeChannels::SavePassword(const char* file, const char* key, int keptMessageId, const std::string& password,
                                     bool known, bool& isProtected, const std::map<std::string, std::string>& old) {
    // Writes nothing when the old section lacks the key, so a missing password stays missing.
    auto keepOld = [&] {
        auto it = FindIniKey(old, key);
        if (it != old.end()) WriteText(file, key, it->second);
    };
    // Counts as success: the old text is preserved and no new password was lost.
    if (!known) {
        keepOld();
        return true;
    }
    // Three things must hold to keep the stored form: the password was protected, it equals what
    // the file gave at load, and the old section still has the key. Without the key there would be
    // nothing to copy back, so the password is protected anew.
    const auto inFile = m_passwordsInFile.find(key);
    if (isProtected && inFile != m_passwordsInFile.end() && inFile->second == password &&
        FindIniKey(old, key) != old.end()) {
        // Unchanged: protected again it would differ in every save, and a failure would be reported
        // for a password nobody touched.
        keepOld();
        return true;
    }
    char error[257] = {};
    // Its Error() below tells a failed file write from a failed protection, which are reported
    // differently.
    IniWriteCheck fileWrite;
    if (WriteProtectedIniValue(file, kMainSection, key, password.c_str(), true, error, sizeof error)) {
        if (!isProtected) {
            LogWrite(1, "CVantrel_NoticeChannels::SavePassword", __LINE__,
                     "%s was read in clear; it is now stored protected", key);
            // From now on the password counts as protected, so the next save does not log the
            // change again.
            isProtected = true;
        }
        // Kept apart from m_passwordsInFile, because the new file may still fail to replace the
        // old one.
        m_passwordsWritten[key] = password;
        return true;
    }
    // The file refused the write: the whole save fails and says so once.
    if (fileWrite.Error()) return true;
    // Puts the former text back under the key, so the file keeps its old password while memory
    // holds the new one.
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
    // A null text gives an empty list. For example, "a; ;b" gives the two folders a and b.
    SplitStringToList(&folders, text ? text : "", -1, ';', true);
    return folders;
}

// ----- access ----------------------------------------------------------------------------------------

uint16_t CVantrel_NoticeChannels::GetSmtpServerPort() { return SettingOr(&CVantrel_NoticeChannels::m_smtpServerPort); }
void CVantrel_NoticeChannels::SetSmtpServerPort(uint16_t value) { m_smtpServerPort = value; }

bool CVantrel_NoticeChannels::GetSaveToDB(int log) {
    if (!IsDbLog(log)) return false;
    return SettingOr(&CVantrel_NoticeChannels::m_dbLog)[log].store;
}
// A log number other than 0 or 1 is ignored here and reads as false in GetSaveToDB.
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

const char* CVantrel_NoticeChannels::GetSmtpServerPwd() { return Text(SettingOr(&CVantrel_NoticeChannels::m_smtpServerPwd)); }
// A password typed by the user replaces one that could not be read, so it is marked known and the
// next save no longer copies the old text back. Setting the same password again still keeps its
// stored form.
void CVantrel_NoticeChannels::SetSmtpServerPwd(const char* value) {
    m_smtpServerPwd = TextOrEmpty(value);
    m_smtpPwdKnown = true;
    m_smtpPwdProtected = true;  // written protected from now on
}
bool CVantrel_NoticeChannels::IsSmtpServerPwdKnown() { return SettingOr(&CVantrel_NoticeChannels::m_smtpPwdKnown); }
const char* CVantrel_NoticeChannels::GetDbPwd() { return Text(SettingOr(&CVantrel_NoticeChannels::m_dbPwd)); }
// Does not touch m_dbPwdChanged; the caller reports a change through SetDbPwdChanged.
void CVantrel_NoticeChannels::SetDbPwd(const char* value) {
    m_dbPwd = TextOrEmpty(value);
    m_dbPwdKnown = true;
    m_dbPwdProtected = true;  // written protected from now on
}
// False after a failed load until SetDbPwd is called, which tells an unreadable password from an
// empty one.
bool CVantrel_NoticeChannels::IsDbPwdKnown() { return SettingOr(&CVantrel_NoticeChannels::m_dbPwdKnown); }
