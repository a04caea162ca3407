// The INI files a user hands the module beside its settings file: the REPO templates files of the
// rollovers, the donors file, the codes-filter files and the gross-limit clients file. Each is read once,
// whole, through the reader of the files users hand the module (framework/support/user_file.h): while one of
// these lives, the profile reads of its thread (IniSectionExists, ReadIniSectionNames, ...) answer from
// that reading.
#pragma once

#include <map>
#include <string>

#include "framework/support/ini_file.h"

class USER_INI_FILE {
public:
    // Without `wait`, for a reading again in the background, a file another program holds is tried once.
    explicit USER_INI_FILE(const std::string& path, bool wait = true);
    USER_INI_FILE(const USER_INI_FILE&) = delete;
    USER_INI_FILE& operator=(const USER_INI_FILE&) = delete;

    // Whether the file was there and read (a file another program held is waited for); else
    // `errorText` says so, naming the file and the system's reason (IDS_FILE_OPEN_ERROR).
    bool Read(std::string& errorText) const;
    // Whether another program held the file past the reader's wait.
    bool Held() const;
    const std::string& Path() const { return m_path; }

    // A section's values by key, each trimmed, of equal keys the first (ParseIniSectionCallback's form). A
    // value that a zero byte or the end-of-file character cuts with more after it, and an entry with a
    // character the code page lacks, which no code of the terminal's holds, are left out and said, naming
    // the file, the section and the key.
    std::map<std::string, std::string> Section(const char* name) const;

private:
    std::string m_path;
    IniFileInMemory m_text;
};
