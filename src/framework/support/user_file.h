// The files a user hands the module: its settings file, the message templates, the pair files of e-mail
// addresses and user ids, the REPO templates files of the rollovers, the donors file, the codes-filter
// files and the gross-limit clients file. Each is read here and nowhere else (tools/check-user-files): whole,
// tried again while another program holds it without letting it be read (a backup, a virus scan), and taken
// in the encoding its bytes are in. What the text says (its lines, sections and keys) is its own reader's,
// which names the file in every notice; nothing here keeps a file's text, so that a file that could not be
// read is read again at its next use.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "framework/support/text_encoding.h"

// How long a file that another program holds is tried again, and the wait between two tries.
constexpr DWORD kHeldUserFileWaitMs = 9500;
constexpr DWORD kHeldUserFileRetryMs = 500;
// No file a user hands the module comes near this size; a larger one is not read.
constexpr int64_t kLargestUserFile = int64_t{1} << 30;

// A file as the reader found it.
struct USER_FILE {
    // 0 when it was read whole; else what stopped the read: ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND
    // for a file that is not there, ERROR_SHARING_VIOLATION or ERROR_LOCK_VIOLATION for one still held
    // when the wait ran out, ERROR_FILE_TOO_LARGE for one larger than its reader takes.
    DWORD error = 0;
    // Its size in bytes, when it could be opened.
    int64_t size = 0;
    // Its bytes as they stand, mark and all; none unless it was read.
    std::string bytes;
    // The encoding its bytes are in: the one its mark names; without a mark UTF-8 or UTF-16 when the bytes
    // are that (UserTextFormOf), else the code page.
    TEXT_FORM form = TEXT_FORM::kCodePage;

    bool Read() const { return error == 0; }
    bool Missing() const { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
    bool Held() const { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }
};

// Reads the file whole, trying it again every half second for 9.5 seconds while another program holds it
// (no longer once `cancelled`, when given, says so; not at all without `wait`, for a reading again in the
// background, which the next one follows); a file larger than `largest` bytes is not read.
USER_FILE ReadUserFile(const std::string& path, int64_t largest = kLargestUserFile,
                       const std::function<bool()>& cancelled = nullptr, bool wait = true);

// The file's characters in the module's code page, after its mark. `whole` (when given) says whether its
// bytes are all in the encoding they are taken in (a broken UTF-8 sequence, an odd last byte or a lone
// surrogate of UTF-16 are not); `lacking` (when given) counts the characters the code page lacks, each of
// which stands as "?".
std::string UserFileText(const USER_FILE& file, bool* whole = nullptr, size_t* lacking = nullptr);

// Where a text file's text ends: at its first zero byte or the old end-of-file character 0x1A; npos when
// it holds neither. `ended` (when given) is that character; `more` (when given) says whether anything but
// blanks, tabs, line ends and such characters follows it, which a text cut there would lose.
size_t UserTextEnd(const std::string& text, char* ended = nullptr, bool* more = nullptr);

// The system's text of an error on one line.
std::string UserFileErrorText(DWORD error);

namespace user_file_testing {
// The wait between two tries of a held file: `wait` is handed the milliseconds in place of sleeping them
// (null: they are slept), and `tries`, when above 0, takes the place of the number the wait allows.
void SetHeldFileWait(std::function<void(DWORD ms)> wait, int tries = 0);
}  // namespace user_file_testing
