// Stand-in of the host maker's mail library. A started channel accepts messages and writes each one as
// an RFC 5322 message file (.eml) into the outbox folder instead of talking to an SMTP server; tests
// make starts or messages fail and report later errors through a channel's handler.
#define ZAZEV_API __declspec(dllexport)
#include "zazev_control.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One channel of g_channels. It begins without a handler and not up; a successful Start sets `up`
// and the sender together, and WriteMessage takes the From line from that stored sender.
struct Channel {
    ZAZEV_ERROR_HANDLER handler = nullptr;
    bool up = false;
    std::string sender;
};

struct Refusals {
    int count = 0;
    std::string text;
};

// Guards the globals below. It is not recursive: each exported function takes it once (YMLStartId
// and YMLStartIdEx inside Start), and the helpers that touch the globals expect it to be held
// already, so a helper must not lock it again.
std::mutex g_lock;
std::map<int, Channel> g_channels;
// Ids count up from 1 and ZazevReset does not rewind them, so the id of a stopped or forgotten
// channel does not come to mean a newer one.
int g_nextId = 1;
int g_nextFile = 1;
std::string g_outbox;
int g_date = 0;  // YYYYMMDD of the messages' date line; 0: the machine's
Refusals g_refusedStarts;
Refusals g_refusedMessages;
ZAZEV_COUNTS g_counts = {};
WORD g_language = LANG_ENGLISH;

// The stand-in's own texts, in the terminal's language as the terminal's library speaks it: English, or
// Russian in code page 1251.
enum TextId { kNoChannel, kNoServer, kNoIdPlace, kNotStarted, kNoRecipient, kOutboxNotWritten, kFileNotWritten };
// Rows follow the order of TextId and columns are English, then Russian; Text indexes both
// directly, so a new id needs its row at the same position. The two outbox texts end in a blank
// because WriteMessage appends the folder or path.
const char* const kTexts[][2] = {
    {"No such channel", "\xCD\xE5\xF2 \xF2\xE0\xEA\xEE\xE3\xEE \xEA\xE0\xED\xE0\xEB\xE0"},
    {"No SMTP server or sender address", "\xCD\xE5 \xE7\xE0\xE4\xE0\xED\xFB SMTP-\xF1\xE5\xF0\xE2\xE5\xF0 \xE8\xEB\xE8 \xE0\xE4\xF0\xE5\xF1 \xEE\xF2\xEF\xF0\xE0\xE2\xE8\xF2\xE5\xEB\xFF"},
    {"No place for the channel id", "\xCD\xE5\xF2 \xEC\xE5\xF1\xF2\xE0 \xE4\xEB\xFF \xED\xEE\xEC\xE5\xF0\xE0 \xEA\xE0\xED\xE0\xEB\xE0"},
    {"The channel is not started", "\xCA\xE0\xED\xE0\xEB \xED\xE5 \xE7\xE0\xEF\xF3\xF9\xE5\xED"},
    {"No recipient", "\xCD\xE5\xF2 \xEF\xEE\xEB\xF3\xF7\xE0\xF2\xE5\xEB\xFF"},
    {"Cannot write to the outbox ", "\xCD\xE5 \xF3\xE4\xE0\xEB\xEE\xF1\xFC \xE7\xE0\xEF\xE8\xF1\xE0\xF2\xFC \xE2 \xEF\xE0\xEF\xEA\xF3 \xE8\xF1\xF5\xEE\xE4\xFF\xF9\xE8\xF5 "},
    {"Cannot write ", "\xCD\xE5 \xF3\xE4\xE0\xEB\xEE\xF1\xFC \xE7\xE0\xEF\xE8\xF1\xE0\xF2\xFC "},
};

const char* Text(TextId id) { return kTexts[id][g_language == LANG_RUSSIAN ? 1 : 0]; }

// The caller's buffer must hold kZazevErrorSize bytes; longer text is cut to fit and still ends in
// a zero. A null buffer means the caller wants no text.
void CopyError(char* error, const std::string& text) {
    if (error) snprintf(error, kZazevErrorSize, "%s", text.c_str());
}

// Null is stored as an empty string, and text too long for the field is cut: a 64-byte field keeps
// 63 characters.
void CopyField(char* field, size_t size, const char* text) { snprintf(field, size, "%s", text ? text : ""); }

// Takes one refusal when any is left; its text then goes into the error buffer.
bool TakeRefusal(Refusals& refusals, char* error) {
    if (refusals.count <= 0) return false;
    --refusals.count;
    CopyError(error, refusals.text);
    return true;
}

bool IsAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Text that decodes as UTF-8 is UTF-8; any other 8-bit text is the module's ANSI code page 1251.
bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        // Number of continuation bytes the lead byte promises; 9 marks a byte that cannot lead a
        // sequence, such as a stray continuation byte 0x80 to 0xBF.
        size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        // A two-byte lead below 0xC2 would be an overlong form of an ASCII character, and a
        // sequence must not run past the end of the text. Example: CD E5 passes here, but E5 is no
        // continuation byte, so the loop below rejects it and Charset answers windows-1251.
        if (extra == 9 || (extra == 1 && c < 0xC2) || i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

const char* Charset(const std::string& text) {
    // ASCII is tested first because it is also valid UTF-8 and would otherwise be labelled utf-8.
    if (IsAscii(text)) return "us-ascii";
    return IsUtf8(text) ? "utf-8" : "windows-1251";
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string EncodeBase64(const std::string& data) {
    std::string text;
    const size_t size = data.size();
    for (size_t i = 0; i < size; i += 3) {
        // Packs three bytes into 24 bits, with zeros for those past the end, then cuts them into
        // four 6-bit indexes. "Ma" gives 0x4D6100, indexes 19, 22 and 4, and so "TWE=": the last
        // place has no byte behind it and becomes padding.
        const unsigned n = static_cast<unsigned char>(data[i]) << 16 |
                           (i + 1 < size ? static_cast<unsigned char>(data[i + 1]) << 8 : 0) |
                           (i + 2 < size ? static_cast<unsigned char>(data[i + 2]) : 0);
        text += kBase64[n >> 18 & 63];
        text += kBase64[n >> 12 & 63];
        text += i + 1 < size ? kBase64[n >> 6 & 63] : '=';
        text += i + 2 < size ? kBase64[n & 63] : '=';
    }
    return text;
}

// A header value: ASCII as it stands (line breaks become blanks), anything else as an encoded word.
std::string HeaderText(const std::string& value) {
    if (IsAscii(value)) {
        std::string text = value;
        for (char& c : text) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        return text;
    }
    // The raw bytes are encoded without conversion, so the charset named here must be the one they
    // are really in. Line breaks in such a value vanish into the base64 text and need no
    // replacing.
    return std::string("=?") + Charset(value) + "?B?" + EncodeBase64(value) + "?=";
}

// An address list separated by ";" or ",", written with ", "; empty items are dropped.
std::string AddressList(const char* list) {
    std::string result;
    std::string item;
    // Ends the current item: trims blanks and line ends at both its sides and adds it unless
    // nothing is left. " a@x ;; b@y" becomes "a@x, b@y".
    auto flush = [&] {
        const size_t first = item.find_first_not_of(" \t\r\n");
        if (first != std::string::npos) {
            const size_t last = item.find_last_not_of(" \t\r\n");
            if (!result.empty()) result += ", ";
            result += item.substr(first, last - first + 1);
        }
        item.clear();
    };
    for (const char* p = list ? list : ""; *p; ++p) {
        if (*p == ';' || *p == ',') {
            flush();
        } else {
            item += *p;
        }
    }
    // The last item has no separator after it, so it is added here.
    flush();
    return result;
}

// Quoted-printable body with CRLF line ends and soft breaks before 76 characters.
std::string QuotedPrintable(const std::string& body) {
    std::string out;
    size_t column = 0;
    auto put = [&](const std::string& piece) {
        // Breaks before a piece that would pass column 75, which leaves room for the "=" of the
        // soft break within 76. Escapes come as one three-character piece and are never split: at
        // column 72 one still fits, at 73 it moves to the next line.
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (size_t i = 0; i < body.size(); ++i) {
        const unsigned char c = body[i];
        // The CR of a CRLF is dropped and the LF writes the pair, so bodies with LF or CRLF line
        // ends come out alike. A CR on its own is escaped as =0D.
        if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
        if (c == '\n') {
            out += "\r\n";
            column = 0;
            continue;
        }
        // A blank at the end of a line is written as =20, since mail transport may strip trailing
        // blanks.
        const bool lineEnd = i + 1 == body.size() || body[i + 1] == '\n' || body[i + 1] == '\r';
        if ((c >= 33 && c <= 126 && c != '=') || (c == ' ' && !lineEnd)) {
            put(std::string(1, static_cast<char>(c)));
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "=%02X", c);
            put(hex);
        }
    }
    return out;
}

std::string DateHeader() {
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME local;
    GetLocalTime(&local);
    // Splits YYYYMMDD by division: 20240315 gives 2024, 3 and 15. The time of day stays the
    // machine's.
    if (g_date > 0) {
        SYSTEMTIME day = local;
        day.wYear = static_cast<WORD>(g_date / 10000);
        day.wMonth = static_cast<WORD>(g_date / 100 % 100);
        day.wDay = static_cast<WORD>(g_date % 100);
        // Through a file time and back, which also gives the day of the week; a date that is none is left out.
        FILETIME time;
        if (SystemTimeToFileTime(&day, &time)) FileTimeToSystemTime(&time, &local);
    }
    TIME_ZONE_INFORMATION zone;
    const DWORD zoneKind = GetTimeZoneInformation(&zone);
    // Windows counts the bias as UTC minus local time in minutes, the opposite of the header's
    // sign: -180 is written +0300, and 210 is written -0330.
    long bias = zone.Bias + (zoneKind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : 0);
    const char sign = bias <= 0 ? '+' : '-';
    if (bias < 0) bias = -bias;
    char text[64];
    snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.wDayOfWeek % 7],
             local.wDay, kMonths[(local.wMonth + 11) % 12], local.wYear, local.wHour, local.wMinute, local.wSecond,
             sign, bias / 60, bias % 60);
    return text;
}

std::string Outbox() {
    if (!g_outbox.empty()) return g_outbox;
    return "outbox";
}

bool WriteMessage(const Channel& channel, const char* to, const char* cc, const char* bcc, const char* subject,
                  const char* body, std::string& error) {
    const std::string folder = Outbox();
    // The result is not checked, because the call also fails when the folder already exists; a
    // folder that cannot be used shows up when the file is created below.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string bodyText = body ? body : "";
    std::string text;
    text += "Date: " + DateHeader() + "\r\n";
    text += "From: " + AddressList(channel.sender.c_str()) + "\r\n";
    text += "To: " + AddressList(to) + "\r\n";
    // Tests the cleaned list rather than the pointer, so null, an empty string and a list of bare
    // separators all leave the header out.
    if (!AddressList(cc).empty()) text += "Cc: " + AddressList(cc) + "\r\n";
    if (!AddressList(bcc).empty()) text += "Bcc: " + AddressList(bcc) + "\r\n";
    text += "Subject: " + HeaderText(subject ? subject : "") + "\r\n";
    char id[96];
    // Uses the file number before the loop below advances it, so the two differ when existing
    // files are skipped: with msg000001.eml present, the id starts with 1 and the file is
    // msg000002.eml.
    snprintf(id, sizeof id, "<%d.%lu.%lu@zazev.invalid>", g_nextFile, GetCurrentProcessId(), GetTickCount());
    text += std::string("Message-ID: ") + id + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += std::string("Content-Type: text/plain; charset=") + Charset(bodyText) + "\r\n";
    text += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    text += QuotedPrintable(bodyText) + "\r\n";
    for (;;) {
        char name[32];
        snprintf(name, sizeof name, "\\msg%06d.eml", g_nextFile++);
        const std::string path = folder + name;
        // CREATE_NEW refuses a name already taken, so messages left by an earlier run are kept and
        // the loop tries the next number. Any other error ends the attempt.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            error = Text(kOutboxNotWritten) + folder;
            return false;
        }
        DWORD written = 0;
        const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                        written == text.size();
        CloseHandle(file);
        if (!ok) error = Text(kFileNotWritten) + path;
        return ok;
    }
}

// Common to both start calls; a null login marks a start without one. The request is counted and
// recorded before any check, so failed starts show in the counts too.
int Start(int id, const char* server, uint16_t port, const char* login, const char* sender, char* error) {
    std::lock_guard<std::mutex> guard(g_lock);
    CopyError(error, "");
    ++g_counts.starts;
    if (login) {
        ++g_counts.loginStarts;
        CopyField(g_counts.lastLogin, sizeof g_counts.lastLogin, login);
    }
    CopyField(g_counts.lastServer, sizeof g_counts.lastServer, server);
    g_counts.lastPort = port;
    auto found = g_channels.find(id);
    if (found == g_channels.end()) {
        CopyError(error, Text(kNoChannel));
        return 0;
    }
    if (!server || !server[0] || !sender || !sender[0]) {
        CopyError(error, Text(kNoServer));
        return 0;
    }
    // Comes after the argument checks, so a start that fails on its own uses up no refusal. A
    // refused start leaves the channel as it was, still up if it had been started before.
    if (TakeRefusal(g_refusedStarts, error)) return 0;
    found->second.up = true;
    found->second.sender = sender;
    return 1;
}

}  // namespace

extern "C" {

int YMLCreateId(int* id, char* error) {
    std::lock_guard<std::mutex> guard(g_lock);
    CopyError(error, "");
    if (!id) {
        CopyError(error, Text(kNoIdPlace));
        return 0;
    }
    ++g_counts.creates;
    *id = g_nextId++;
    g_channels[*id] = Channel();
    return 1;
}

int YMLSetErrorHandlerIdEx(int id, ZAZEV_ERROR_HANDLER handler, char* error) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = g_channels.find(id);
    if (found == g_channels.end()) {
        CopyError(error, Text(kNoChannel));
        return 0;
    }
    found->second.handler = handler;
    return 1;
}

int YMLStartId(int id, const char* server, uint16_t port, const char* sender, char* error) {
    return Start(id, server, port, nullptr, sender, error);
}

int YMLStartIdEx(int id, const char* server, uint16_t port, const char* login, const char* password,
                 const char* sender, char* error) {
    // A null login becomes an empty one, so that Start still counts this as a start with a login.
    return Start(id, server, port, login ? login : "", sender, error);
}

int YMLStopId(int id) {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_counts.stops;
    // Erasing the channel drops its handler and sender as well; the id then answers as unknown.
    // The stop is counted even if there was no such channel.
    return g_channels.erase(id) ? 1 : 0;
}

int YMLAddMsgIdEx(int id, const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
                  int64_t option, char* error, int reserved) {
    std::lock_guard<std::mutex> guard(g_lock);
    CopyError(error, "");
    auto found = g_channels.find(id);
    if (found == g_channels.end() || !found->second.up) {
        CopyError(error, Text(kNotStarted));
        return 0;
    }
    // One recipient in any of the three lists is enough; To may be empty.
    if (AddressList(to).empty() && AddressList(cc).empty() && AddressList(bcc).empty()) {
        CopyError(error, Text(kNoRecipient));
        return 0;
    }
    // Only a message that passed the checks above uses up a refusal, and a refused one is neither
    // written nor counted.
    if (TakeRefusal(g_refusedMessages, error)) return 0;
    std::string reason;
    if (!WriteMessage(found->second, to, cc, bcc, subject, body, reason)) {
        CopyError(error, reason);
        return 0;
    }
    ++g_counts.messages;
    for (const char* header : {to, cc, bcc, subject}) {
        if (header && strpbrk(header, "\r\n")) {
            ++g_counts.headerLineBreaks;
            // Counts the message once, however many of its headers hold a line break.
            break;
        }
    }
    return 1;
}

int LogEnableEx(const char* file, int level, BYTE rotation, int depth) {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_counts.logEnables;
    CopyField(g_counts.logFile, sizeof g_counts.logFile, file);
    g_counts.logLevel = level;
    g_counts.logRotation = rotation;
    g_counts.logDepth = depth;
    return 1;
}

void ZazevSetOutbox(const char* folder) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_outbox = folder ? folder : "";
    // Creates only the last folder of the path; its parent must exist.
    if (!g_outbox.empty()) CreateDirectoryA(g_outbox.c_str(), nullptr);
}

void ZazevSetLanguage(int language) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Must be the bare primary id: Text compares it with LANG_RUSSIAN as a whole, so a full
    // language id with a sublanguage would select English.
    g_language = static_cast<WORD>(language);
}

void ZazevSetDate(int date) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_date = date;
}

void ZazevRefuseStarts(int count, const char* text) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Replaces what was left of an earlier request rather than adding to it; zero or less ends the
    // refusals.
    g_refusedStarts.count = count;
    g_refusedStarts.text = text ? text : "";
}

void ZazevRefuseMessages(int count, const char* text) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_refusedMessages.count = count;
    g_refusedMessages.text = text ? text : "";
}

int ZazevReportError(int id, const char* text) {
    // The handler is copied out under the lock and called after its release, on the caller's
    // thread; called while the lock is held, a handler that used the library would block on it.
    ZAZEV_ERROR_HANDLER handler = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto found = g_channels.find(id);
        if (found != g_channels.end()) handler = found->second.handler;
    }
    // Outside the lock: the handler may well call back into the library.
    if (!handler) return 0;
    handler(text, nullptr);
    return 1;
}

void ZazevGetCounts(ZAZEV_COUNTS* counts) {
    if (!counts) return;
    std::lock_guard<std::mutex> guard(g_lock);
    *counts = g_counts;
    // Taken from the map at the time of the call; the field in g_counts itself is not kept up to
    // date.
    counts->liveChannels = static_cast<int>(g_channels.size());
}

// The file number, like the channel ids, carries on, so messages written after a reset do not
// start again at 1.
void ZazevReset() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_channels.clear();
    g_refusedStarts = Refusals();
    g_refusedMessages = Refusals();
    g_counts = ZAZEV_COUNTS();
    g_outbox.clear();
    g_date = 0;
    g_language = LANG_ENGLISH;
}

}  // extern "C"
