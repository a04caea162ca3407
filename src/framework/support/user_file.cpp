// The one reader of the files a user hands the module (user_file.h).
#include "framework/support/user_file.h"

#include <algorithm>
#include <new>
#include <utility>

#include "framework/host/text_utils.h"
#include "framework/support/logger.h"

namespace {

std::function<void(DWORD ms)> g_heldFileWait;
int g_heldFileTries = 0;

int HeldFileTries() {
    // 9500 / 500 + 1 makes 20 tries, with 19 waits of half a second between them: 9.5 seconds in
    // all.
    return g_heldFileTries > 0 ? g_heldFileTries : static_cast<int>(kHeldUserFileWaitMs / kHeldUserFileRetryMs) + 1;
}

bool IsHeld(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

constexpr DWORD kReadChunk = 64 * 1024;

// One try: the file's bytes, or the error that stopped the read (nothing is kept then). A file of a known
// size larger than `largest` is not read; a stream (a pipe, a slow share) is read to its end, and a reading
// no longer wanted keeps what it read.
DWORD ReadOnce(const std::string& path, int64_t largest, const std::function<bool()>& cancelled, USER_FILE& file) {
    file.bytes.clear();
    // All three share modes are given, so that a program which already has the file open for
    // writing or deletion does not by that alone make the open fail.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD error = 0;
    LARGE_INTEGER size = {};
    // Where the size cannot be told, it stays 0: nothing is reserved, and the limit is applied
    // only as the bytes come in.
    if (GetFileSizeEx(handle, &size)) {
        file.size = size.QuadPart;
        if (size.QuadPart > largest) error = ERROR_FILE_TOO_LARGE;
    }
    // Both the reserve and the appends can run out of memory; catching that here lets the handle
    // be closed and turns it into an error code.
    try {
        if (!error && size.QuadPart > 0) file.bytes.reserve(static_cast<size_t>(size.QuadPart));
        std::string chunk(kReadChunk, '\0');
        while (!error) {
            DWORD read = 0;
            if (!ReadFile(handle, &chunk[0], kReadChunk, &read, nullptr)) {
                const DWORD failed = GetLastError();
                // These two codes mean that the data has ended, for instance that a pipe's writer
                // closed it, so what was read stands.
                if (failed != ERROR_BROKEN_PIPE && failed != ERROR_HANDLE_EOF) error = failed;
                break;
            }
            if (read == 0) break;
            file.bytes.append(chunk, 0, read);
            // Checked again after each chunk, because a file can grow while it is read and a
            // stream may have told no size.
            if (static_cast<int64_t>(file.bytes.size()) > largest) {
                file.size = static_cast<int64_t>(file.bytes.size());
                error = ERROR_FILE_TOO_LARGE;
            }
            if (cancelled && cancelled()) break;
        }
    } catch (const std::bad_alloc&) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    }
    CloseHandle(handle);
    if (error) file.bytes.clear();
    else file.size = std::max(file.size, static_cast<int64_t>(file.bytes.size()));
    return error;
}

}  // namespace

USER_FILE ReadUserFile(const std::string& path, int64_t largest, const std::function<bool()>& cancelled, bool wait) {
    USER_FILE file;
    if (path.empty()) {
        file.error = ERROR_FILE_NOT_FOUND;
        return file;
    }
    const int tries = wait ? HeldFileTries() : 1;
    for (int attempt = 1;; ++attempt) {
        file.error = ReadOnce(path, largest, cancelled, file);
        // Only a held file is worth another try; any other error, or success, ends the loop at
        // once. Cancelling is asked before the wait, so it cannot cut short a wait that has begun.
        if (!IsHeld(file.error) || attempt >= tries || (cancelled && cancelled())) break;
        LogWrite(2, "ReadUserFile", __LINE__, "'%s' is held by another program (error %lu); trying again",
                 path.c_str(), static_cast<unsigned long>(file.error));
        if (g_heldFileWait) g_heldFileWait(kHeldUserFileRetryMs);
        else Sleep(kHeldUserFileRetryMs);
    }
    if (file.error) {
        LogWrite(1, "ReadUserFile", __LINE__, "'%s' was not read (error %lu)", path.c_str(),
                 static_cast<unsigned long>(file.error));
        return file;
    }
    // Reached only after a successful read; a failed one keeps the default form.
    file.form = UserTextFormOf(file.bytes);
    return file;
}

std::string UserFileText(const USER_FILE& file, bool* whole, size_t* lacking) {
    if (lacking) *lacking = 0;
    // Code-page bytes are returned as they are, without a round trip through wide text that could
    // change them.
    if (file.form == TEXT_FORM::kCodePage) {
        if (whole) *whole = true;
        return file.bytes;
    }
    return TextInCodePage(DecodedText(file.bytes, file.form, whole), lacking);
}

size_t UserTextEnd(const std::string& text, char* ended, bool* more) {
    // The lengths are given because a literal read as a C string would end at its first zero byte.
    static const std::string kEnds("\0\x1A", 2);
    static const std::string kAfterEnd(" \t\r\n\0\x1A", 6);
    const size_t end = text.find_first_of(kEnds);
    if (ended) *ended = end == std::string::npos ? '\0' : text[end];
    // For "ab", 0x1A and a line end, the end is 2 and `more` is false; one more letter after the
    // line end makes it true.
    if (more) *more = end != std::string::npos && text.find_first_not_of(kAfterEnd, end) != std::string::npos;
    return end;
}

std::string UserFileErrorText(DWORD error) {
    // The code is handed over as the thread's last error, so the value that stood there before is
    // lost.
    SetLastError(error);
    return LastErrorText(true);
}

namespace user_file_testing {
void SetHeldFileWait(std::function<void(DWORD ms)> wait, int tries) {
    // Both values are replaced together: a call with a null `wait` and no `tries` brings back
    // sleeping and the computed number of tries.
    g_heldFileWait = std::move(wait);
    g_heldFileTries = tries;
}
}  // namespace user_file_testing
