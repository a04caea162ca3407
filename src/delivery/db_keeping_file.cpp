// The keeping file's lines and the file's own operations.
#include "delivery/db_keeping_file.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "framework/host/plugin_module.h"
#include "framework/support/file_replace.h"
#include "framework/support/logger.h"

namespace {

// A record's line; an earlier version's lines carry the first tag, and no commit of theirs was ever noted.
constexpr char kKeptTag[] = "VDB2";
constexpr char kUnnotedKeptTag[] = "VDB1";
constexpr char kNoteTag[] = "VDBC";

// Tabs, line ends and backslashes escaped: one record, one line. Appended to `line`, the runs between
// them whole: each notice the writer cannot write at once is made into a line on its enqueue.
void AppendEscaped(std::string& line, const char* text, size_t length) {
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != '\\' && c != '\t' && c != '\n' && c != '\r') continue;
        line.append(text + run, i - run);
        line += '\\';
        line += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        run = i + 1;
    }
    line.append(text + run, length - run);
}

void AppendEscaped(std::string& line, const char* text) { AppendEscaped(line, text, strlen(text)); }

bool Unescape(const std::string& text, std::string& plain) {
    plain.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
        case '\\': plain += '\\'; break;
        case 't': plain += '\t'; break;
        case 'n': plain += '\n'; break;
        case 'r': plain += '\r'; break;
        default: return false;
        }
    }
    return true;
}

// A text that reads back as the same number; an older keeping file's 17 digits read as well. Most of a
// record's numbers are not set (1e50), whole, or of a few decimals (money, levels): those are written from
// their digits, which costs a notice far less than the search for the shortest form that the others take.
void AppendNumber(std::string& line, double x) {
    char text[64];
    if (x == 1e50) {
        line += "1e+50";
        return;
    }
    static const double kScales[] = {1, 10, 100, 1000, 10000};
    for (int decimals = 0; std::fabs(x) < 1e14 && decimals < 5; ++decimals) {
        // The decimal digits·10^-decimals read back as the double nearest to them, which is the division's
        // correctly rounded result: x itself when it equals that.
        const double digits = std::round(x * kScales[decimals]);
        if (digits / kScales[decimals] != x || (x == 0 && std::signbit(x))) continue;
        const long long whole = static_cast<long long>(std::fabs(digits));
        if (x < 0) line += '-';
        char* end = std::to_chars(text, text + sizeof text, whole).ptr;
        const int length = static_cast<int>(end - text);
        if (decimals == 0) {
            line.append(text, end);
            return;
        }
        // The digits with the point before the last `decimals` of them, zeros leading where they are fewer.
        if (length <= decimals) {
            line += "0.";
            line.append(static_cast<size_t>(decimals - length), '0');
            line.append(text, end);
        } else {
            line.append(text, text + (length - decimals));
            line += '.';
            line.append(text + (length - decimals), end);
        }
        return;
    }
    line.append(text, std::to_chars(text, text + sizeof text, x).ptr);
}

void AppendInt(std::string& line, int x) {
    char text[16];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, x);
    line.append(text, written.ptr);
}

bool ParseNumber(const std::string& text, double& x) {
    if (text.empty()) return false;
    char* end = nullptr;
    x = strtod(text.c_str(), &end);
    return end && *end == '\0';
}

bool ParseInt(const std::string& text, int& x) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long long value = strtoll(text.c_str(), &end, 10);
    if (!end || *end != '\0' || value < INT_MIN || value > INT_MAX) return false;
    x = static_cast<int>(value);
    return true;
}

// A text into a fixed field: false when it does not fit, for a line that is no record of ours.
template <size_t N>
bool SetField(char (&field)[N], const std::string& text) {
    if (text.size() >= N || text.find('\0') != std::string::npos) return false;
    CopyTextToBuffer(field, N, text.c_str());
    return true;
}

constexpr size_t kKeptNumbers = 17;
constexpr size_t kKeptInts = 7;

}  // namespace

// The tag, the database's state and reason, the table, the numbers, the codes and texts, and the
// message-text pieces, tab-separated.
// Made as each notice of a pass is kept, so written field by field into one text.
std::string FormatKeptRecord(const MCALL_DB_ITEM& item, const char* sqlState, const char* reason) {
    std::string line;
    line.reserve(320);
    line += kKeptTag;
    for (const char* text : {sqlState ? sqlState : "", reason ? reason : "", static_cast<const char*>(item.TableName)}) {
        line += '\t';
        AppendEscaped(line, text);
    }
    for (int value : {item.ItemKind, item.TDate, item.Time, item.RiskParam, item.MCKind, item.SubType, item.RecordType}) {
        line += '\t';
        AppendInt(line, value);
    }
    for (double value : {item.Equity, item.Margin, item.MinMargin, item.CorrMargin, item.Rcv1, item.Rcv2, item.VarMargin,
                         item.FutMrkAssets, item.CbplUsed, item.CbplUsedForPos, item.MCLevel, item.LimitMargin,
                         item.TargetMargin, item.DepoValue, item.MoneyValue, item.InitMargin, item.FutRateAssetOpen,
                         }) {
        line += '\t';
        AppendNumber(line, value);
    }
    for (const char* text : {item.ClientCode, item.FirmCode, item.SubjText, item.EMails, item.MarginType}) {
        line += '\t';
        AppendEscaped(line, text);
    }
    for (const std::optional<std::string>* text : {&item.FuturesCode, &item.LimitKind}) {
        line += '\t';
        line += *text ? '1' : '0';
        if (*text) AppendEscaped(line, (*text)->data(), (*text)->size());
    }
    for (const std::string& piece : item.MsgTexts) {
        line += '\t';
        AppendEscaped(line, piece.data(), piece.size());
    }
    line += '\n';
    return line;
}

bool ParseKeptRecord(const std::string& text, KEPT_RECORD& kept) {
    std::string line = text;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    for (size_t begin = 0;;) {
        const size_t tab = line.find('\t', begin);
        fields.push_back(line.substr(begin, tab == std::string::npos ? std::string::npos : tab - begin));
        if (tab == std::string::npos) break;
        begin = tab + 1;
    }
    const size_t fixed = 4 + kKeptInts + kKeptNumbers + 7;
    if (fields.size() < fixed || fields.size() > fixed + kMsgTextColumnCount ||
        (fields[0] != kKeptTag && fields[0] != kUnnotedKeptTag)) {
        return false;
    }
    KEPT_RECORD record;
    record.noted = fields[0] == kKeptTag;
    MCALL_DB_ITEM& item = record.item;
    std::string plain;
    size_t next = 1;
    auto text_ = [&](std::string& out) { return Unescape(fields[next++], out); };
    if (!text_(record.sqlState) || !text_(record.reason) || !text_(plain) || !SetField(item.TableName, plain)) {
        return false;
    }
    for (int* value : {&item.ItemKind, &item.TDate, &item.Time, &item.RiskParam, &item.MCKind, &item.SubType,
                       &item.RecordType}) {
        if (!ParseInt(fields[next++], *value)) return false;
    }
    if (item.ItemKind != 0 && item.ItemKind != 1) return false;
    for (double* value : {&item.Equity, &item.Margin, &item.MinMargin, &item.CorrMargin, &item.Rcv1, &item.Rcv2,
                          &item.VarMargin, &item.FutMrkAssets, &item.CbplUsed, &item.CbplUsedForPos, &item.MCLevel,
                          &item.LimitMargin, &item.TargetMargin, &item.DepoValue, &item.MoneyValue, &item.InitMargin,
                          &item.FutRateAssetOpen}) {
        if (!ParseNumber(fields[next++], *value)) return false;
    }
    if (!text_(plain) || !SetField(item.ClientCode, plain)) return false;
    if (!text_(plain) || !SetField(item.FirmCode, plain)) return false;
    if (!text_(plain) || !SetField(item.SubjText, plain)) return false;
    if (!text_(plain) || !SetField(item.EMails, plain)) return false;
    if (!text_(plain) || !SetField(item.MarginType, plain)) return false;
    for (std::optional<std::string>* optional : {&item.FuturesCode, &item.LimitKind}) {
        const std::string& field = fields[next++];
        if (field == "0") {
            optional->reset();
        } else if (!field.empty() && field[0] == '1' && Unescape(field.substr(1), plain)) {
            *optional = plain;
        } else {
            return false;
        }
    }
    while (next < fields.size()) {
        if (!text_(plain)) return false;
        item.MsgTexts.push_back(plain);
    }
    kept = std::move(record);
    return true;
}

// The tag, the note's number, the table's largest Id before the commit (empty when not known), and the
// records' hashes, in hexadecimal, tab-separated.
std::string FormatKeptNote(const KEPT_NOTE& note) {
    char number[24];
    std::string line = kNoteTag;
    line += '\t';
    line.append(number, std::to_chars(number, number + sizeof number, note.id, 16).ptr);
    line += '\t';
    if (note.largestId) line.append(number, std::to_chars(number, number + sizeof number, *note.largestId).ptr);
    line += '\t';
    for (size_t i = 0; i < note.records.size(); ++i) {
        if (i) line += ',';
        line.append(number, std::to_chars(number, number + sizeof number, note.records[i], 16).ptr);
    }
    line += '\n';
    return line;
}

bool ParseKeptNote(const std::string& text, KEPT_NOTE& note) {
    std::string_view line = text;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view tag = std::string_view(kNoteTag);
    if (line.size() < tag.size() + 1 || line.substr(0, tag.size()) != tag || line[tag.size()] != '\t') return false;
    line.remove_prefix(tag.size() + 1);
    auto field = [&line](std::string_view& out, char end) {
        const size_t at = line.find(end);
        if (at == std::string_view::npos && end != '\0') return false;
        out = line.substr(0, at);
        line.remove_prefix(at == std::string_view::npos ? line.size() : at + 1);
        return true;
    };
    auto whole = [](std::string_view digits, auto& value, int base) {
        const std::from_chars_result read = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        return !digits.empty() && read.ec == std::errc() && read.ptr == digits.data() + digits.size();
    };
    KEPT_NOTE read;
    std::string_view id, largest, records;
    if (!field(id, '\t') || !field(largest, '\t') || !field(records, '\0') || !whole(id, read.id, 16)) return false;
    if (!largest.empty()) {
        int64_t value = 0;
        if (!whole(largest, value, 10)) return false;
        read.largestId = value;
    }
    for (;;) {
        const size_t comma = records.find(',');
        uint64_t hash = 0;
        if (!whole(records.substr(0, comma), hash, 16)) return false;
        read.records.push_back(hash);
        if (comma == std::string_view::npos) break;
        records.remove_prefix(comma + 1);
    }
    note = std::move(read);
    return true;
}

// Eight bytes at a time: a note names hundreds of records, each on the writer's thread before its commit.
uint64_t KeptLineHash(std::string_view line) {
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ line.size();
    size_t at = 0;
    for (; at + 8 <= line.size(); at += 8) {
        uint64_t word = 0;
        memcpy(&word, line.data() + at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    uint64_t rest = 0;
    memcpy(&rest, line.data() + at, line.size() - at);
    hash = (hash ^ rest) * 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 29;
    hash *= 0xFF51AFD7ED558CCDull;
    return hash ^ (hash >> 32);
}

// ----- the file's operations

bool ReplaceKeptLines(const std::string& path, const std::string& lines) {
    if (lines.empty()) return DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    const DWORD error = ReplaceFileWhole(path, lines.data(), static_cast<DWORD>(lines.size()));
    SetLastError(error);
    return error == 0;
}

bool ReadWholeFile(const std::string& path, std::string& text, bool& missing) {
    missing = false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        missing = GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
        return false;
    }
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1LL << 30);
    if (ok) {
        text.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = text.empty() || (ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &read, nullptr) &&
                              read == text.size());
    }
    CloseHandle(file);
    return ok;
}

std::vector<std::string> WholeLines(const std::string& text, bool& torn) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        lines.push_back(text.substr(begin, end + 1 - begin));
    }
    torn = begin < text.size();
    return lines;
}

bool EndOfWholeLines(HANDLE file, LONGLONG size, LONGLONG& whole) {
    char chunk[4096];
    for (LONGLONG end = size; end > 0;) {
        const LONGLONG begin = end > static_cast<LONGLONG>(sizeof chunk) ? end - static_cast<LONGLONG>(sizeof chunk) : 0;
        LARGE_INTEGER at = {};
        at.QuadPart = begin;
        DWORD read = 0;
        const DWORD wanted = static_cast<DWORD>(end - begin);
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadFile(file, chunk, wanted, &read, nullptr) ||
            read != wanted) {
            return false;
        }
        for (DWORD i = read; i > 0; --i) {
            if (chunk[i - 1] == '\n') {
                whole = begin + i;
                return true;
            }
        }
        end = begin;
    }
    whole = 0;
    return true;
}

size_t AppendToKeptFile(HANDLE file, const std::string& path, const std::vector<std::string>& lines, bool checkTail,
                        bool flush, DWORD& error, LONGLONG& end) {
    error = 0;
    if (lines.empty()) return 0;
    LARGE_INTEGER size = {}, whole = {};
    size.QuadPart = end;
    if (checkTail && !GetFileSizeEx(file, &size)) {
        error = GetLastError();
        return 0;
    }
    whole = size;
    if (checkTail && (!EndOfWholeLines(file, size.QuadPart, whole.QuadPart) ||
                      (whole.QuadPart != size.QuadPart && (!SetFilePointerEx(file, whole, nullptr, FILE_BEGIN) ||
                                                           !SetEndOfFile(file))))) {
        error = GetLastError();
        return 0;
    }
    if (whole.QuadPart != size.QuadPart) {
        LogWrite(1, "AppendToKeptFile", __LINE__, "A part of a line (%lld bytes) cut from the end of '%s'",
                 static_cast<long long>(size.QuadPart - whole.QuadPart), path.c_str());
    }
    if (checkTail && !SetFilePointerEx(file, whole, nullptr, FILE_BEGIN)) {
        error = GetLastError();
        return 0;
    }
    // One line, as an enqueue keeps it, goes as it is.
    std::string joined;
    if (lines.size() > 1) {
        for (const std::string& line : lines) joined += line;
    }
    const std::string& bytes = lines.size() > 1 ? joined : lines.front();
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        error = GetLastError();
    } else if (written != bytes.size()) {
        // A write may store fewer bytes than asked and still answer success.
        error = ERROR_DISK_FULL;
    }
    if (!error && flush && !FlushFileBuffers(file)) error = GetLastError();
    end = whole.QuadPart + static_cast<LONGLONG>(bytes.size());
    if (!error) return lines.size();
    // The lines that reached the file whole stay; the part of the next one is cut away.
    LARGE_INTEGER now = {};
    const LONGLONG landed = GetFileSizeEx(file, &now) ? now.QuadPart - whole.QuadPart : 0;
    LONGLONG length = 0;
    size_t kept = 0;
    while (kept < lines.size() && length + static_cast<LONGLONG>(lines[kept].size()) <= landed) {
        length += static_cast<LONGLONG>(lines[kept++].size());
    }
    LARGE_INTEGER cut = {};
    cut.QuadPart = whole.QuadPart + length;
    end = cut.QuadPart;
    if (!SetFilePointerEx(file, cut, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
        LogWrite(1, "AppendToKeptFile", __LINE__, "'%s' could not be cut back to its whole lines (error %lu)",
                 path.c_str(), GetLastError());
    }
    FlushFileBuffers(file);
    return kept;
}

HANDLE OpenKeptFile(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void RemoveIfEmpty(HANDLE file, const std::string& path) {
    LARGE_INTEGER size = {};
    const bool empty = GetFileSizeEx(file, &size) && size.QuadPart == 0;
    CloseHandle(file);
    if (empty) DeleteFileA(path.c_str());
}

// The keeping file is held open between appends, which cost a notice far less so; it is closed before
