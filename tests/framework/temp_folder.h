// A folder of its own under the temporary folder for tests that write files; removed with its files.
#pragma once

#include <windows.h>

#include <string>

inline void WriteFileBytes(const std::string& path, const std::string& bytes);

class TempFolder {
public:
    TempFolder() {
        char base[MAX_PATH] = {};
        GetTempPathA(sizeof base, base);
        char name[MAX_PATH] = {};
        GetTempFileNameA(base, "vtl", 0, name);  // creates a file of a unique name
        DeleteFileA(name);
        // The platform may give a removed folder's name again; the profile functions' cache would then
        // take a new file at an old path for the earlier one. A folder's path is never used twice in a run.
        static unsigned s_folders = 0;
        m_path = std::string(name) + "_" + std::to_string(++s_folders);
        CreateDirectoryA(m_path.c_str(), nullptr);
    }
    ~TempFolder() { Remove(m_path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "\\" + name; }
    // A file of a name not used before in this folder, holding the bytes. The platform's profile
    // functions cache INI files: a file written again at the same path within the same instant and
    // with the same size may read back as the earlier one.
    std::string NewFile(const std::string& stem, const std::string& extension, const std::string& bytes) {
        const std::string path = File(stem + std::to_string(++m_files) + extension);
        WriteFileBytes(path, bytes);
        return path;
    }

private:
    static void Remove(const std::string& folder) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                if (name == "." || name == "..") continue;
                const std::string path = folder + "\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    Remove(path);
                } else {
                    DeleteFileA(path.c_str());
                }
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(folder.c_str());
    }

    std::string m_path;
    int m_files = 0;
};

// The file's bytes, read while others may still write it; empty when it cannot be opened.
inline std::string ReadFileBytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read) bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
