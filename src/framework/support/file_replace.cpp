#include "framework/support/file_replace.h"

std::string ReplacementFileFor(const std::string& path) { return path + ".new"; }

DWORD ReplaceFileWhole(const std::string& path, const void* bytes, DWORD length) {
    const DWORD error = WriteReplacement(path, bytes, length);
    return error ? error : PutReplacementInPlace(ReplacementFileFor(path), path);
}

DWORD WriteReplacement(const std::string& path, const void* bytes, DWORD length) {
    const std::string replacement = ReplacementFileFor(path);
    HANDLE file = CreateFileA(replacement.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD written = 0;
    const BOOL ok = length == 0 || WriteFile(file, bytes, length, &written, nullptr);
    DWORD error = ok ? 0 : GetLastError();
    // A write may store fewer bytes than asked and still answer success.
    if (!error && length != 0 && written != length) error = ERROR_DISK_FULL;
    if (!FlushFileBuffers(file) && !error) error = GetLastError();
    if (!CloseHandle(file) && !error) error = GetLastError();
    if (error) DeleteFileA(replacement.c_str());
    return error;
}

DWORD PutReplacementInPlace(const std::string& replacement, const std::string& path) {
    // The new file takes the user's marks of the one it replaces (read-only, hidden, system), so that they
    // stay; a read-only file gives up its mark only for the move itself. A file without any, the usual
    // case, costs no attribute call beyond the look.
    const DWORD marks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD kept = marks | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool marked = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        (attributes & marks);
    const bool readOnly = marked && (attributes & FILE_ATTRIBUTE_READONLY);
    if (marked) SetFileAttributesA(replacement.c_str(), attributes & kept);
    if (readOnly) SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (MoveFileExA(replacement.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD error = GetLastError();
    if (readOnly) SetFileAttributesA(path.c_str(), attributes);
    SetFileAttributesA(replacement.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(replacement.c_str());
    return error ? error : ERROR_WRITE_FAULT;
}

DWORD AppendWhole(const std::string& path, const void* bytes, DWORD length) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    LARGE_INTEGER held = {};
    DWORD error = SetFilePointerEx(file, LARGE_INTEGER{}, &held, FILE_END) ? 0 : GetLastError();
    DWORD written = 0;
    if (!error && length != 0 && !WriteFile(file, bytes, length, &written, nullptr)) error = GetLastError();
    // A write may store fewer bytes than asked and still answer success.
    if (!error && written != length) error = ERROR_DISK_FULL;
    if (!error && !FlushFileBuffers(file)) error = GetLastError();
    if (error && SetFilePointerEx(file, held, nullptr, FILE_BEGIN)) SetEndOfFile(file);
    if (!CloseHandle(file) && !error) error = GetLastError();
    if (error && made) DeleteFileA(path.c_str());
    return error;
}
