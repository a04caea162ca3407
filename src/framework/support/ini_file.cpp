#include "framework/support/ini_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "framework/support/file_replace.h"
#include "framework/support/text_encoding.h"
#include "platform/vazozu.h"
#include "framework/host/text_utils.h"

namespace {

constexpr size_t kIniFileNumberTextSize = 65;  // at most 64 characters
constexpr size_t kLongestNumberText = 4096;
constexpr DWORD kFirstNamesBuffer = 100000;
constexpr DWORD kMaxNamesBuffer = 10000000;
constexpr DWORD kFirstSectionBuffer = 100000;
constexpr DWORD kFirstValueBuffer = 1000;
constexpr size_t kMaxSectionNameLength = 512;

bool Given(const char* name) { return name && *name; }

// A buffer that holds no answer still reads as an empty value and as an empty list, so that a caller
// that uses it without looking at the result finds "" rather than no characters at all.
void MakeEmpty(std::vector<char>& buffer) {
    buffer.clear();
    try {
        buffer.assign(2, '\0');
    } catch (const std::bad_alloc&) {
    }
}

// Reads into a buffer that starts at `first` characters and doubles, up to `limit`, while the answer
// fills it (`shortBy` characters less than the buffer is the platform's sign of a cut answer).
template <class Read>
DWORD ReadGrowing(std::vector<char>& buffer, DWORD first, DWORD limit, DWORD shortBy, Read read) {
    try {
        DWORD size = std::max(first, shortBy);
        for (;;) {
            buffer.assign(size, '\0');
            const DWORD length = read(buffer.data(), size);
            if (length + shortBy != size || size >= limit) return std::min(length, size - 1);
            size = static_cast<DWORD>(std::min<uint64_t>(uint64_t{size} * 2, limit));
        }
    } catch (const std::bad_alloc&) {
        MakeEmpty(buffer);
        return 0;
    }
}

// The buffer limit for a file: its size plus 2, within what a DWORD count can say.
DWORD FileBufferLimit(const char* file) {
    const int64_t sizePlusOne = GetFileSizePlusOne(file);
    if (sizePlusOne <= 0) return 0;
    return static_cast<DWORD>(std::min<int64_t>(sizePlusOne + 1, INT_MAX));
}

}  // namespace

// ----- the file's text in memory ------------------------------------------------------------------

// The file as lines of its own bytes, each read as the platform's profile functions read it: its characters
// as wide ones (in the module's code page, or in UTF-8 or UTF-16 by the file's mark), a leading part without
// a header, then sections, each line a header, a key with or without a value, or a line the functions pass
// over (blank, or a nameless key after another). A name or value ends at its first zero character (so a line
// of zero bytes is a blank key that no list shows). A write changes the line of its own key only, or adds a
// line in the file's encoding and with the file's line end; every other line keeps its bytes, and so does a
// key's line that a write gives the value the module read in it (a character the code page cannot carry,
// quotes, what follows a zero character).
class IniFileInMemory::Text {
public:
    using Form = TEXT_FORM;

    void Take(std::string bytes, bool exists) {
        m_exists = exists;
        m_read = std::move(bytes);
        Split();
    }
    // The file's bytes as the writes left them.
    std::string Bytes() const {
        size_t size = m_mark.size();
        for (const Line& line : m_lines) size += line.content.size() + line.end.size();
        std::string bytes;
        bytes.reserve(size);
        bytes += m_mark;
        for (const Line& line : m_lines) {
            if (!line.gone) bytes.append(line.content).append(line.end);
        }
        return bytes;
    }

    DWORD String(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size) const {
        if (!buffer || size == 0) return 0;
        std::string fallback = defaultValue ? defaultValue : "";
        // The platform drops blanks that end the default, though never its first character.
        size_t end = fallback.size();
        while (end > 1 && fallback[end - 1] == ' ') --end;
        fallback.resize(end);
        const Line* found = Find(AskedName(section), AskedName(key));
        const std::string answer = Entry(found && found->now.hasValue ? Narrow(found->now.value) : fallback, size);
        memcpy(buffer, answer.c_str(), answer.size() + 1);
        return static_cast<DWORD>(answer.size());
    }
    // A value whole; empty when the key or its value is missing.
    std::string Value(const char* section, const char* key) const {
        const Line* found = Find(AskedName(section), AskedName(key));
        if (!found || !found->now.hasValue) return std::string();
        const std::string value = Narrow(found->now.value);
        return Entry(value, value.size() + 2);
    }
    // The value as its line holds it, when the reads end it at a zero character that more than blanks and
    // zeros follow.
    bool PastZero(const char* section, const char* key, std::string& whole) const {
        const Line* found = Find(AskedName(section), AskedName(key));
        if (!found || !found->now.hasValue) return false;
        const std::wstring& line = found->now.whole;
        if (std::all_of(line.begin() + found->now.value.size(), line.end(),
                        [](wchar_t c) { return c == L'\0' || IsSpace(c); })) {
            return false;
        }
        whole = Narrow(line);
        return true;
    }
    // "key=value" entries each ended by a zero character, of the first section of the name.
    std::string Section(const char* name) const {
        const std::wstring asked = Wide(name);
        size_t begin = 0, end = 0;
        if (!SectionLines([&](const std::wstring& header) { return SameName(header, asked); }, begin, end)) return "";
        std::string list;
        for (size_t i = begin; i < end; ++i) {
            const Parsed& k = m_lines[i].now;
            if (m_lines[i].gone || k.kind != kKey) continue;
            if ((k.name.empty() && !k.hasValue) || (!k.name.empty() && k.name[0] == L';')) continue;
            list += Narrow(k.name);
            if (k.hasValue) list += "=" + Narrow(k.value);
            list += '\0';
        }
        return list;
    }
    // The names of the keys with a value of the sections of the name after the first.
    std::vector<std::string> LaterKeys(const char* name) const {
        const AskedName asked(name);
        std::vector<std::string> keys;
        int sections = 0;
        bool later = false;
        for (const Line& line : m_lines) {
            const Parsed& k = line.now;
            if (line.gone) continue;
            if (k.kind == kHeader) {
                const bool named = asked.Names(k.name);
                later = named && sections > 0;
                sections += named ? 1 : 0;
            } else if (later && NamedValue(k)) {
                keys.push_back(Narrow(k.name));
            }
        }
        return keys;
    }
    std::string SectionNames() const {
        std::string list;
        for (const Line& line : m_lines) {
            if (!line.gone && line.now.kind == kHeader && !line.now.name.empty()) list += Narrow(line.now.name) + '\0';
        }
        return list;
    }

    // A key's value (null: the key's lines taken out; a null key: the section's header and lines taken out),
    // in the first section of the name, the one the reads find.
    void Set(const char* section, const char* key, const char* value) {
        size_t begin = 0, end = 0;
        const bool found = SectionLines(AskedName(section), begin, end);
        if (!key) {
            if (!found) return;
            for (size_t i = begin ? begin - 1 : 0; i < end; ++i) m_lines[i].gone = true;
            return;
        }
        if (!value) {
            // Every line of the key: one after the first would be read in its place.
            const AskedName keyName(key);
            for (size_t at = found ? KeyLine(begin, end, keyName, false) : kNone; at != kNone;
                 at = KeyLine(at + 1, end, keyName, false)) {
                m_lines[at].gone = true;
            }
            return;
        }
        Assign(Made(section, key), section, value);
    }
    // Takes out the lines of the keys of the first section of the name, which the module writes anew; the
    // first line of a key comes back in its place when the key is written again. The section's other lines
    // stay: comments, blank lines, lines without a key's name or value.
    void SetSection(const char* section, const char* values) {
        size_t begin = 0, end = 0;
        if (SectionLines(AskedName(section), begin, end)) {
            for (size_t i = begin; i < end; ++i) {
                const Parsed& k = m_lines[i].now;
                if (NamedValue(k)) m_lines[i].gone = true;
            }
        }
        for (const char* entry = values; *entry; entry += strlen(entry) + 1) {
            const char* equals = strchr(entry, '=');
            if (!equals) continue;
            const std::string key(entry, equals);
            Assign(Made(section, key.c_str()), section, equals + 1);
        }
    }
    // Gives every line of the key in the section the bytes it held when the file was read; false when no
    // line held a value of the key then.
    bool Restore(const char* section, const char* key) {
        size_t begin = 0, end = 0;
        if (!SectionLines(AskedName(section), begin, end)) return false;
        const AskedName keyName(key);
        bool restored = false;
        for (size_t i = begin; i < end; ++i) {
            Line& line = m_lines[i];
            if (!line.wasRead || line.was.kind != kKey || !line.was.hasValue || !keyName.Names(line.was.name)) continue;
            Revert(line);
            restored = true;
        }
        return restored;
    }
    // Appends an empty section's header as EnsureIniSection appends it to the file as it stands: on a line
    // of its own after a blank one, in the file's encoding and line end, the header itself without one.
    void AppendSection(const char* section) { AppendHeader(Wide(section)); }
    bool Changed() const { return Bytes() != m_read; }
    // Whether the file was there when it was read.
    bool Exists() const { return m_exists; }
    const std::vector<std::pair<std::string, std::string>>& Replaced() const { return m_replaced; }

private:
    enum Kind { kBlank, kPassed, kHeader, kKey };
    // A line as the profile functions read it.
    struct Parsed {
        Kind kind = kBlank;
        std::wstring name;   // of the section or key
        bool hasValue = false;
        std::wstring value;  // up to its first zero character
        std::wstring whole;  // the value with what follows that zero
        size_t valueAt = 0;  // the value's first byte in the line; kNone without "="
    };
    struct Line {
        std::string content;  // the line's bytes in the file's encoding
        std::string end;      // and its line end; empty for the file's last line without one
        Parsed now;
        bool gone = false;  // taken out by a write, kept for a write or restore that puts it back
        bool wasRead = false;
        std::string readContent;  // the bytes and the reading of a line the file held
        Parsed was;
    };
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // A key's line with a name and a value, not a comment: what a section's keys are.
    static bool NamedValue(const Parsed& k) {
        return k.kind == kKey && k.hasValue && !k.name.empty() && k.name[0] != L';';
    }

    static bool IsSpace(wchar_t c) {
        // The platform's blanks and the old end-of-file mark.
        return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x1A;
    }
    // Names are told apart ignoring the case of Latin letters only, as the platform's profile functions do.
    static bool SameName(const std::wstring& name, const std::wstring& asked) {
        if (name.size() != asked.size()) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            if (AsciiLower(name[i]) != AsciiLower(asked[i])) return false;
        }
        return true;
    }
    static wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
    // A name as the platform looks it up: without the blanks around it.
    static std::wstring Trimmed(const std::wstring& name) {
        size_t begin = 0, end = name.size();
        while (begin < end && IsSpace(name[begin])) ++begin;
        while (end > begin && IsSpace(name[end - 1])) --end;
        return name.substr(begin, end - begin);
    }
    // A section or key name the module asks for, trimmed as the platform looks it up. The module's names
    // are ASCII, which every code page holds as it stands: such a name is compared as it is given, without
    // a wide copy of it, as a save looks up every key it writes; any other name is made wide.
    class AskedName {
    public:
        explicit AskedName(const char* name) {
            const char* begin = name ? name : "";
            const char* end = begin + strlen(begin);
            m_ascii = std::all_of(begin, end, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            if (!m_ascii) {
                m_wide = Trimmed(Wide(begin));
                return;
            }
            while (begin < end && IsSpace(static_cast<unsigned char>(*begin))) ++begin;
            while (end > begin && IsSpace(static_cast<unsigned char>(end[-1]))) --end;
            m_begin = begin;
            m_size = static_cast<size_t>(end - begin);
        }
        bool Names(const std::wstring& name) const {
            if (!m_ascii) return SameName(name, m_wide);
            if (name.size() != m_size) return false;
            for (size_t i = 0; i < m_size; ++i) {
                if (AsciiLower(name[i]) != AsciiLower(static_cast<unsigned char>(m_begin[i]))) return false;
            }
            return true;
        }
        bool operator()(const std::wstring& name) const { return Names(name); }
        std::wstring AsWide() const { return m_ascii ? std::wstring(m_begin, m_begin + m_size) : m_wide; }

    private:
        bool m_ascii = true;
        const char* m_begin = "";
        size_t m_size = 0;
        std::wstring m_wide;
    };
    // A value as the platform hands it out into `size` characters: a value quoted whole with ' or " loses
    // its quotes.
    static std::string Entry(const std::string& value, size_t size) {
        const bool quoted =
            value.size() > 1 && (value[0] == '\'' || value[0] == '"') && value.back() == value[0];
        const std::string rest = quoted ? value.substr(1) : value;
        std::string answer = rest.substr(0, size - 1);
        if (quoted && size >= rest.size() && !answer.empty()) answer.pop_back();
        return answer;
    }
    // Text of the module's code page as the platform's functions of that text take it, and back. Every
    // code page holds the ASCII characters as they are, which most texts are made of alone.
    static std::wstring Wide(const char* text) {
        if (!text || !*text) return std::wstring();
        const int length = static_cast<int>(strlen(text));
        if (std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            return std::wstring(text, text + length);
        }
        const int size = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
        std::wstring wide(size > 0 ? size : 0, L'\0');
        if (size > 0) MultiByteToWideChar(CP_ACP, 0, text, length, &wide[0], size);
        return wide;
    }
    static std::string Narrow(const std::wstring& wide, UINT codePage = CP_ACP) {
        if (wide.empty()) return std::string();
        if (std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c < 0x80; })) {
            return std::string(wide.begin(), wide.end());
        }
        const int length = static_cast<int>(wide.size());
        const int size = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? size : 0, '\0');
        if (size > 0) WideCharToMultiByte(codePage, 0, wide.data(), length, &text[0], size, nullptr, nullptr);
        return text;
    }
    // Whether the code page holds every character of the text.
    static bool Carried(const std::wstring& wide) {
        return std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c < 0x80; }) ||
               Wide(Narrow(wide).c_str()) == wide;
    }

    // The lines of the first section whose name `names` takes, from the line after its header (the file's
    // first for the leading part, whose name is empty) to the next header; false without one. The lines of
    // a section a write took out belong to none.
    template <class Names>
    bool SectionLines(const Names& names, size_t& begin, size_t& end) const {
        static const std::wstring kLeading;
        const std::wstring* name = &kLeading;
        size_t from = 0;
        for (size_t i = 0;; ++i) {
            const bool last = i == m_lines.size();
            if (!last && m_lines[i].now.kind != kHeader) continue;
            if (name && names(*name)) {
                begin = from;
                end = i;
                return true;
            }
            if (last) return false;
            name = m_lines[i].gone ? nullptr : &m_lines[i].now.name;
            from = i + 1;
        }
    }
    // The first line of the key among these, in the file or taken out by a write; kNone without one.
    size_t KeyLine(size_t begin, size_t end, const AskedName& key, bool gone) const {
        for (size_t i = begin; i < end; ++i) {
            if (m_lines[i].gone == gone && m_lines[i].now.kind == kKey && key.Names(m_lines[i].now.name)) return i;
        }
        return kNone;
    }
    const Line* Find(const AskedName& section, const AskedName& key) const {
        size_t begin = 0, end = 0;
        if (!SectionLines(section, begin, end)) return nullptr;
        const size_t at = KeyLine(begin, end, key, false);
        return at == kNone ? nullptr : &m_lines[at];
    }
    // The line a write of the key sets: the key's line, or one a write took out, in the first section of
    // the name; else a new one after the section's last line that is not blank (a new section at the
    // file's end).
    size_t Made(const char* section, const char* key) {
        const AskedName sectionName(section);
        const AskedName keyName(key);
        size_t begin = 0, end = 0;
        if (SectionLines(sectionName, begin, end)) {
            size_t at = KeyLine(begin, end, keyName, false);
            if (at == kNone) at = KeyLine(begin, end, keyName, true);
            if (at != kNone) return at;
        } else {
            AppendHeader(sectionName.AsWide());
            begin = end = m_lines.size();
        }
        size_t after = end;
        while (after > begin && m_lines[after - 1].now.kind == kBlank) --after;
        if (after > 0) EndLine(after - 1);
        Line line = MadeLine(keyName.AsWide() + L"=");
        line.end = LineEnd();
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(after), std::move(line));
        return after;
    }
    // Sets the line's value from the module's text. A value that reads as what the module read in the line
    // (a value the code page cannot carry reached the module changed, a quoted one without its quotes, one
    // with a zero character cut there) keeps the line as the file held it; a value the code page could not
    // carry that another replaces is noted.
    void Assign(size_t at, const char* section, const char* value) {
        Line& line = m_lines[at];
        while (IsSpace(static_cast<unsigned char>(*value))) ++value;
        const std::wstring wide = Wide(value);
        if (line.wasRead && line.was.kind == kKey && line.was.hasValue) {
            const std::string read = Narrow(line.was.value);
            if (read == value || Entry(read, read.size() + 2) == value) {
                Revert(line);
                return;
            }
            if (!Carried(line.was.value) && !(line.now.hasValue && line.now.value == wide)) {
                const std::pair<std::string, std::string> name(Narrow(Trimmed(Wide(section))), Narrow(line.was.name));
                if (std::find(m_replaced.begin(), m_replaced.end(), name) == m_replaced.end()) m_replaced.push_back(name);
            }
        }
        line.gone = false;
        if (line.now.hasValue && line.now.value == wide && line.now.whole == wide) return;
        const std::string kept = line.now.valueAt == kNone ? Encoded(line.now.name + L"=")
                                                           : line.content.substr(0, line.now.valueAt);
        line.content = kept + Encoded(wide);
        line.now = Read(line.content, false);
    }
    void Revert(Line& line) {
        line.gone = false;
        line.content = line.readContent;
        line.now = line.was;
    }
    // A header of a section of the name at the file's end, after a blank line unless the file is empty.
    void AppendHeader(const std::wstring& name) {
        const bool empty = std::all_of(m_lines.begin(), m_lines.end(), [](const Line& line) { return line.gone; });
        if (!m_lines.empty()) EndLine(m_lines.size() - 1);
        if (!empty) {
            Line blank;
            blank.end = LineEnd();
            m_lines.push_back(std::move(blank));
        }
        m_lines.push_back(MadeLine(L"[" + name + L"]"));
    }
    // A line that another follows ends as the file's lines end.
    void EndLine(size_t at) {
        if (m_lines[at].end.empty()) m_lines[at].end = LineEnd();
    }
    std::string LineEnd() const { return m_lineEnd.empty() ? Encoded(L"\r\n") : m_lineEnd; }
    Line MadeLine(const std::wstring& text) const {
        Line line;
        line.content = Encoded(text);
        line.now = Read(line.content, false);
        return line;
    }

    // The file's bytes as lines: each line's bytes up to its line end (CR LF, LF or CR) and that end, read
    // by code units of the file's encoding, after its mark.
    void Split() {
        m_form = TextFormOf(m_read);
        const size_t unit = Unit();
        m_mark = m_read.substr(0, m_form == Form::kUtf8 ? 3 : m_form == Form::kCodePage ? 0 : 2);
        m_lines.clear();
        m_lineEnd.clear();
        const size_t whole = m_mark.size() + (m_read.size() - m_mark.size()) / unit * unit;
        Parsed lastKey;
        lastKey.name = L"-";
        for (size_t at = m_mark.size(); at < whole;) {
            size_t stop = at;
            while (stop < whole && UnitAt(m_read, stop) != L'\r' && UnitAt(m_read, stop) != L'\n') stop += unit;
            size_t next = stop;
            if (next < whole) {
                const bool cr = UnitAt(m_read, next) == L'\r';
                next += unit;
                if (cr && next < whole && UnitAt(m_read, next) == L'\n') next += unit;
            }
            Line line;
            line.content = m_read.substr(at, stop - at);
            line.end = m_read.substr(stop, next - stop);
            if (m_lineEnd.empty()) m_lineEnd = line.end;
            // The platform passes over a nameless key that follows another in its section.
            line.now = Read(line.content, lastKey.kind == kKey && lastKey.name.empty());
            if (line.now.kind == kHeader) lastKey = Parsed();
            if (line.now.kind == kKey) lastKey = line.now;
            m_lines.push_back(std::move(line));
            at = next;
        }
        // The odd last byte of a text in UTF-16 stays where it stood.
        if (whole < m_read.size()) {
            if (m_lines.empty() || !m_lines.back().end.empty()) m_lines.emplace_back();
            m_lines.back().content += m_read.substr(whole);
        }
        for (Line& line : m_lines) {
            line.wasRead = true;
            line.readContent = line.content;
            line.was = line.now;
        }
    }
    size_t Unit() const { return m_form == Form::kUtf16Le || m_form == Form::kUtf16Be ? 2 : 1; }
    wchar_t UnitAt(const std::string& bytes, size_t at) const {
        const unsigned char a = bytes[at];
        if (Unit() == 1) return a;
        const unsigned char b = bytes[at + 1];
        return static_cast<wchar_t>(m_form == Form::kUtf16Le ? a | b << 8 : b | a << 8);
    }
    // A line's bytes as the profile functions read them.
    Parsed Read(const std::string& content, bool afterNameless) const {
        const std::wstring text = DecodedText(m_mark + content, m_form);
        Parsed line = Parse(text, afterNameless);
        line.valueAt = kNone;
        if (line.kind != kKey || !line.hasValue) return line;
        // The value's first byte: after the line's first "=" and the blanks after it.
        const size_t unit = Unit();
        size_t at = 0;
        while (at + unit <= content.size() && UnitAt(content, at) != L'=') at += unit;
        at += unit;
        while (at + unit <= content.size() && IsSpace(UnitAt(content, at))) at += unit;
        line.valueAt = std::min(at, content.size());
        return line;
    }
    // A name or value as the platform keeps it: up to its first zero character.
    static std::wstring UpToZero(const wchar_t* begin, const wchar_t* end) {
        return std::wstring(begin, std::find(begin, end, L'\0'));
    }
    static Parsed Parse(const std::wstring& text, bool afterNameless) {
        Parsed line;
        const wchar_t* start = text.c_str();
        const wchar_t* stop = start + text.size();
        while (start < stop && IsSpace(*start)) ++start;
        while (stop > start && IsSpace(stop[-1])) --stop;
        if (start >= stop) return line;
        if (*start == L'[') {
            const wchar_t* close = stop;
            while (close > start && close[-1] != L']') --close;
            if (close > start) {
                const wchar_t* name = start + 1;
                const wchar_t* nameEnd = close - 1;
                while (name < nameEnd && IsSpace(*name)) ++name;
                while (nameEnd > name && IsSpace(nameEnd[-1])) --nameEnd;
                line.kind = kHeader;
                line.name = UpToZero(name, nameEnd);
                return line;
            }
        }
        const wchar_t* equals = std::find(start, stop, L'=');
        if (equals == stop) equals = nullptr;
        const wchar_t* nameEnd = equals ? equals : stop;
        while (equals && nameEnd > start && IsSpace(nameEnd[-1])) --nameEnd;
        if (nameEnd == start && afterNameless) {
            line.kind = kPassed;
            return line;
        }
        line.kind = kKey;
        line.name = UpToZero(start, nameEnd);
        line.hasValue = equals != nullptr;
        if (equals) {
            const wchar_t* value = equals + 1;
            while (value < stop && IsSpace(*value)) ++value;
            line.value = UpToZero(value, stop);
            line.whole.assign(value, stop);
        }
        return line;
    }

    // The text in the file's encoding, without its mark.
    std::string Encoded(const std::wstring& wide) const {
        return m_form == Form::kCodePage ? Narrow(wide) : EncodedText(wide, m_form, false);
    }

    bool m_exists = false;
    Form m_form = Form::kCodePage;
    std::string m_read;  // the file's bytes as they were read
    std::string m_mark;  // the encoding's mark they start with
    std::string m_lineEnd;  // the file's first line end
    std::vector<Line> m_lines;
    // Values the file held with characters the code page cannot carry that a write replaced (section, key).
    std::vector<std::pair<std::string, std::string>> m_replaced;
};

namespace {

thread_local IniFileInMemory* t_iniInMemory = nullptr;

// The whole file's bytes; 0, or the error that stopped the read (nothing is read then).
DWORD ReadWholeFile(const std::string& file, std::string& bytes) {
    bytes.clear();
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD error = 0;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(handle, &size)) {
        error = GetLastError();
    } else if (size.QuadPart >= INT_MAX) {
        error = ERROR_FILE_TOO_LARGE;
    } else {
        try {
            bytes.resize(static_cast<size_t>(size.QuadPart));
            DWORD read = 0;
            if (!bytes.empty() && !ReadFile(handle, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr)) {
                error = GetLastError();
            } else if (read != bytes.size()) {
                error = ERROR_READ_FAULT;
            }
        } catch (const std::bad_alloc&) {
            error = ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    CloseHandle(handle);
    if (error) bytes.clear();
    return error;
}

}  // namespace

IniFileInMemory::Text* HeldIniText(const char* file) {
    if (!file || !*file) return nullptr;
    for (IniFileInMemory* held = t_iniInMemory; held; held = held->m_outer) {
        if (_stricmp(held->m_file.c_str(), file) == 0) return held->m_text.get();
    }
    return nullptr;
}

IniFileInMemory::IniFileInMemory(const char* file)
    : m_outer(t_iniInMemory), m_file(file ? file : ""), m_text(std::make_unique<Text>()) {
    std::string bytes;
    const DWORD error = ReadWholeFile(m_file, bytes);
    // A file not made yet reads as an empty one.
    m_readError = error == ERROR_FILE_NOT_FOUND ? 0 : error;
    m_text->Take(std::move(bytes), error == 0);
    t_iniInMemory = this;
}

IniFileInMemory::~IniFileInMemory() { t_iniInMemory = m_outer; }

bool IniFileInMemory::Changed() const { return m_text->Changed(); }

const std::vector<std::pair<std::string, std::string>>& IniFileInMemory::ReplacedValues() const {
    return m_text->Replaced();
}

DWORD IniFileInMemory::Store() {
    if (m_readError) return m_readError;
    const std::string bytes = m_text->Bytes();
    if (bytes.size() > MAXDWORD) return ERROR_FILE_TOO_LARGE;
    return ReplaceFileWhole(m_file, bytes.data(), static_cast<DWORD>(bytes.size()));
}

namespace {
void NoteAskedIniKey(const char* section, const char* key);
}  // namespace

DWORD GetIniProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                          const char* file) {
    NoteAskedIniKey(section, key);
    if (IniFileInMemory::Text* text = HeldIniText(file)) {
        if (section && key) return text->String(section, key, defaultValue, buffer, size);
    }
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, file);
}

namespace {

// The leading integer of a text as the platform's integer read takes it: blanks and control characters
// skipped, a sign, a prefix 0b, 0o or 0x for another base, then digits up to the first that is not one.
// `digits` tells whether one stood there; the value is kept in 32 bits, as the platform keeps it, and
// `within` tells whether it fitted from INT_MIN to UINT_MAX.
UINT LeadingPlatformInteger(const char* text, const char** end, bool* digits, bool* within) {
    const char* c = text;
    while (*c && static_cast<unsigned char>(*c) <= ' ') ++c;
    const bool negative = *c == '-';
    if (*c == '+' || *c == '-') ++c;
    unsigned base = 10;
    if (c[0] == '0' && (c[1] == 'b' || c[1] == 'o' || c[1] == 'x')) {
        base = c[1] == 'b' ? 2 : c[1] == 'o' ? 8 : 16;
        c += 2;
    }
    const char* first = c;
    uint64_t value = 0;
    bool fits = true;
    for (;; ++c) {
        unsigned digit = base;
        if (*c >= '0' && *c <= '9') digit = *c - '0';
        else if (*c >= 'a' && *c <= 'z') digit = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'Z') digit = *c - 'A' + 10;
        if (digit >= base) break;
        value = value * base + digit;
        if (value > (negative ? uint64_t{1} << 31 : uint64_t{UINT_MAX})) fits = false;
        value &= 0xFFFFFFFFFFull;  // never more than 32 bits and a digit's
    }
    // A prefix without a digit after it is the digit 0 and a letter after it.
    if (c == first && base != 10) c = first - 1;
    if (end) *end = c;
    if (digits) *digits = c > first || base != 10;
    if (within) *within = fits;
    const UINT kept = static_cast<UINT>(value);
    return negative ? 0u - kept : kept;
}

}  // namespace

UINT GetIniProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
    if (!HeldIniText(file) || !section || !key) return GetPrivateProfileIntA(section, key, defaultValue, file);
    char text[30] = {};
    if (GetIniProfileString(section, key, "", text, sizeof text, file) == 0) return static_cast<UINT>(defaultValue);
    return LeadingPlatformInteger(text, nullptr, nullptr, nullptr);
}

IniRead ReadIniIntegerText(const char* text, long long* value) {
    if (!text) return kIniNotRead;
    const char* end = nullptr;
    bool digits = false, within = false;
    const UINT read = LeadingPlatformInteger(text, &end, &digits, &within);
    if (!digits || !within) return kIniNotRead;
    if (value) *value = static_cast<int>(read);
    while (IsBlankOrTab(*end)) ++end;
    return *end ? kIniReadInPart : kIniReadWhole;
}

IniRead ReadIniNumberText(const char* text, double* value, std::string* read) {
    if (!text) return kIniNotRead;
    char* end = nullptr;
    const double number = strtod(text, &end);
    if (end == text || !std::isfinite(number)) return kIniNotRead;
    if (value) *value = number;
    if (read) {
        const char* begin = text;
        while (begin < end && static_cast<unsigned char>(*begin) <= ' ') ++begin;
        read->assign(begin, static_cast<const char*>(end));
    }
    while (IsBlankOrTab(*end)) ++end;
    return *end ? kIniReadInPart : kIniReadWhole;
}

std::string FormatIniDouble(double value, int precision) {
    char text[kIniFileNumberTextSize];
    const int length = snprintf(text, sizeof text, "%.*f", precision < 0 ? 0 : precision, value);
    if (length > 0 && static_cast<size_t>(length) < sizeof text && strtod(text, nullptr) == value) return text;
    // Too long for a field, or its decimals would change the value on every load and save.
    for (int digits = 15; digits <= 17; ++digits) {
        snprintf(text, sizeof text, "%.*g", digits, value);
        if (strtod(text, nullptr) == value) break;
    }
    return text;
}

namespace {

thread_local IniReadCheck* t_iniReadCheck = nullptr;

// What a read finds for a missing key: no value of a file holds it.
const char kMissingValue[] = "\x01\x02missing";

// The text of a key read whole up to `longest` characters; false when the file has no such key.
bool ReadIniValue(const char* section, const char* key, const char* file, size_t first, size_t longest,
                  std::string& value) {
    std::vector<char> text(first);
    for (;;) {
        const DWORD length =
            GetIniProfileString(section, key, kMissingValue, text.data(), static_cast<DWORD>(text.size()), file);
        if (length + 1 < text.size() || text.size() >= longest) break;
        text.assign(text.size() * 2, '\0');
    }
    value = text.data();
    return value != kMissingValue;
}

// The value of a key of the file held in memory as its line holds it, when the reads end it at a zero
// character that more than blanks follow: the module did not read it whole. False for any other.
bool ValuePastZero(const char* section, const char* key, const char* file, std::string& whole) {
    const IniFileInMemory::Text* text = HeldIniText(file);
    return text && text->PastZero(section, key, whole);
}

int ReadIniInteger(const char* section, const char* key, int defaultValue, const char* file, IniValueKind kind) {
    if (!Given(section) || !Given(key) || !Given(file)) return defaultValue;
    std::string text, whole;
    if (!ReadIniValue(section, key, file, kIniFileNumberTextSize, kLongestNumberText, text)) return defaultValue;
    const bool cut = ValuePastZero(section, key, file, whole);
    // An empty value is taken as no value, as the platform's integer read takes it.
    if (text.empty() && !cut) return defaultValue;
    if (!cut) whole = text;
    long long value = 0;
    switch (ReadIniIntegerText(text.c_str(), &value)) {
        case kIniReadWhole:
            if (cut) NotePartlyReadIniValue(section, key, whole, kind, std::to_string(value));
            return static_cast<int>(value);
        case kIniReadInPart:
            NotePartlyReadIniValue(section, key, whole, kind, std::to_string(value));
            return static_cast<int>(value);
        case kIniNotRead:
            break;
    }
    NoteUnreadableIniValue(section, key, whole, kind, std::to_string(defaultValue));
    return defaultValue;
}

}  // namespace

IniReadCheck::IniReadCheck() : m_outer(t_iniReadCheck) { t_iniReadCheck = this; }

IniReadCheck::~IniReadCheck() {
    t_iniReadCheck = m_outer;
    if (m_outer) m_outer->m_asked.insert(m_asked.begin(), m_asked.end());
}

void IniReadCheck::Note(Unreadable unreadable) {
    for (const Unreadable& found : m_found) {
        if (_stricmp(found.section.c_str(), unreadable.section.c_str()) == 0 &&
            _stricmp(found.key.c_str(), unreadable.key.c_str()) == 0) {
            return;
        }
    }
    m_found.push_back(std::move(unreadable));
}

namespace {

// A section and key as one text, in lower case: the platform finds them without regard to case.
std::string AskedKeyName(const std::string& section, const std::string& key) {
    std::string name = section + "]" + key;
    CharLowerBuffA(&name[0], static_cast<DWORD>(name.size()));
    return name;
}

void NoteAskedIniKey(const char* section, const char* key) {
    if (t_iniReadCheck && section && key) t_iniReadCheck->NoteAsked(section, key);
}

}  // namespace

void NoteKnownIniKey(const char* section, const char* key) { NoteAskedIniKey(section, key); }

bool IniReadCheck::Asked(const std::string& section, const std::string& key) const {
    return m_asked.count(AskedKeyName(section, key)) != 0;
}

void IniReadCheck::NoteAsked(const char* section, const char* key) { m_asked.insert(AskedKeyName(section, key)); }

void NoteUnreadableIniValue(const char* section, const char* key, const std::string& value, IniValueKind kind,
                            const std::string& taken) {
    if (t_iniReadCheck) t_iniReadCheck->Note({section ? section : "", key ? key : "", value, kind, taken, false});
}

void NotePartlyReadIniValue(const char* section, const char* key, const std::string& value, IniValueKind kind,
                            const std::string& read) {
    if (t_iniReadCheck) t_iniReadCheck->Note({section ? section : "", key ? key : "", value, kind, read, true});
}

void NoteOutOfRangeIniValue(const char* section, const char* key, const std::string& value, const std::string& taken,
                            const std::string& lowest, const std::string& highest) {
    if (!t_iniReadCheck) return;
    IniReadCheck::Unreadable unreadable{section ? section : "", key ? key : "", value, kIniInteger, taken, false};
    unreadable.outOfRange = true;
    unreadable.lowest = lowest;
    unreadable.highest = highest;
    t_iniReadCheck->Note(std::move(unreadable));
}

bool FindIniValue(const char* section, const char* key, const char* file, std::string& value) {
    value.clear();
    if (!Given(section) || !Given(key) || !Given(file)) return false;
    return ReadIniValue(section, key, file, kFirstValueBuffer, SIZE_MAX / 4, value);
}

bool RestoreIniValue(const char* section, const char* key, const char* file) {
    IniFileInMemory::Text* text = HeldIniText(file);
    return text && Given(section) && Given(key) && text->Restore(section, key);
}

double ReadIniDouble(const char* section, const char* key, double defaultValue, int precision, const char* file) {
    if (!Given(section) || !Given(key) || !Given(file)) return defaultValue;
    const int defaultLength = snprintf(nullptr, 0, "%.*f", precision, defaultValue);
    std::string defaultText(defaultLength > 0 ? static_cast<size_t>(defaultLength) + 1 : 1, '\0');
    if (defaultLength > 0) snprintf(&defaultText[0], defaultText.size(), "%.*f", precision, defaultValue);
    defaultText.resize(strlen(defaultText.c_str()));
    const double taken = strtod(defaultText.c_str(), nullptr);
    // Values written before in a longer form are read whole.
    std::string text, whole;
    if (!ReadIniValue(section, key, file, kIniFileNumberTextSize, kLongestNumberText, text)) return taken;
    if (!ValuePastZero(section, key, file, whole)) {
        if (text.empty()) return 0;  // an empty number is 0, as it always read
        return TakeIniNumberText(section, key, text, taken, defaultText);
    }
    double value = taken;
    std::string read;
    if (ReadIniNumberText(text.c_str(), &value, &read) == kIniNotRead) {
        NoteUnreadableIniValue(section, key, whole, kIniNumber, defaultText);
        return taken;
    }
    NotePartlyReadIniValue(section, key, whole, kIniNumber, read);
    return value;
}

double TakeIniNumberText(const char* section, const char* key, const std::string& text, double fallback,
                         const std::string& fallbackText) {
    double value = fallback;
    std::string read;
    switch (ReadIniNumberText(text.c_str(), &value, &read)) {
        case kIniReadWhole:
            return value;
        case kIniReadInPart:
            NotePartlyReadIniValue(section, key, text, kIniNumber, read);
            return value;
        case kIniNotRead:
            break;
    }
    NoteUnreadableIniValue(section, key, text, kIniNumber, fallbackText);
    return fallback;
}

namespace {

thread_local IniWriteCheck* t_iniWriteCheck = nullptr;

BOOL NoteIniWrite(BOOL ok) {
    if (!ok && t_iniWriteCheck) t_iniWriteCheck->NoteFailure(GetLastError());
    return ok;
}

}  // namespace

IniWriteCheck::IniWriteCheck() : m_outer(t_iniWriteCheck) { t_iniWriteCheck = this; }

IniWriteCheck::~IniWriteCheck() {
    t_iniWriteCheck = m_outer;
    if (m_outer && m_error) m_outer->NoteFailure(m_error);
}

void IniWriteCheck::NoteFailure(DWORD error) {
    if (!m_error) m_error = error ? error : ERROR_WRITE_FAULT;
}

namespace {

// A line end would close the line there and start another: a value could plant keys or whole sections.
bool BreaksLine(const char* text) { return text && strpbrk(text, "\r\n"); }

BOOL RefuseLineBreak() {
    SetLastError(ERROR_INVALID_DATA);
    return NoteIniWrite(FALSE);
}

}  // namespace

BOOL WriteIniString(const char* section, const char* key, const char* value, const char* file) {
    if (BreaksLine(section) || BreaksLine(key) || BreaksLine(value)) return RefuseLineBreak();
    if (IniFileInMemory::Text* text = HeldIniText(file)) {
        if (!section) return FALSE;
        text->Set(section, key, value);
        return TRUE;
    }
    return NoteIniWrite(WritePrivateProfileStringA(section, key, value, file));
}

BOOL WriteIniSectionValues(const char* section, const char* values, const char* file) {
    if (BreaksLine(section)) return RefuseLineBreak();
    for (const char* entry = values; entry && *entry; entry += strlen(entry) + 1) {
        if (BreaksLine(entry)) return RefuseLineBreak();
    }
    if (IniFileInMemory::Text* text = HeldIniText(file)) {
        if (!section) return FALSE;
        if (values) text->SetSection(section, values);
        else text->Set(section, nullptr, nullptr);
        return TRUE;
    }
    return NoteIniWrite(WritePrivateProfileSectionA(section, values, file));
}

BOOL WriteIniDouble(const char* section, const char* key, double value, int precision, const char* file) {
    if (!Given(section) || !Given(key) || !Given(file)) return FALSE;
    return WriteIniString(section, key, FormatIniDouble(value, precision).c_str(), file);
}

bool ReadIniFlag(const char* section, const char* key, int defaultValue, const char* file) {
    return ReadIniInteger(section, key, defaultValue, file, kIniFlag) != 0;
}

int ReadIniInt(const char* section, const char* key, int defaultValue, const char* file) {
    return ReadIniInteger(section, key, defaultValue, file, kIniInteger);
}

std::string ReadIniText(const char* section, const char* key, const char* defaultValue, const char* file) {
    if (!Given(section) || !Given(key) || !Given(file)) return defaultValue ? defaultValue : "";
    char text[1024] = {};
    const DWORD length = GetIniProfileString(section, key, defaultValue ? defaultValue : "", text, sizeof text, file);
    if (t_iniReadCheck) {
        // What the module holds of the value differs from what the file holds, or a settings page will
        // refuse it: the load says so.
        std::string whole = text;
        if (!ValuePastZero(section, key, file, whole) && length + 1 >= sizeof text) {
            FindIniValue(section, key, file, whole);
        }
        if (whole.size() > length) {
            NotePartlyReadIniValue(section, key, whole, kIniText, text);
        } else if (std::any_of(whole.begin(), whole.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
            NoteUnreadableIniValue(section, key, whole, kIniText, whole);
        }
    }
    return text;
}

BOOL WriteIniText(const char* section, const char* key, const std::string& value, const char* file) {
    if (!Given(section) || !Given(key) || !Given(file)) return FALSE;
    return WriteIniString(section, key, value.c_str(), file);
}

BOOL WriteIniFlag(const char* section, const char* key, bool value, const char* file) {
    return WriteIniText(section, key, value ? "1" : "0", file);
}

BOOL WriteIniInt(const char* section, const char* key, int value, const char* file) {
    return WriteIniText(section, key, std::to_string(value), file);
}

bool ReadIniSectionNames(const char* file, std::vector<char>& buffer) {
    MakeEmpty(buffer);
    if (!Given(file)) return false;
    try {
        if (const IniFileInMemory::Text* text = HeldIniText(file)) {
            const std::string names = text->SectionNames();
            buffer.assign(names.begin(), names.end());
            buffer.push_back('\0');
            return true;
        }
        DWORD size = kFirstNamesBuffer;
        for (;;) {
            buffer.assign(size, '\0');
            const DWORD length = GetPrivateProfileSectionNamesA(buffer.data(), size, file);
            if (length + 2 != size) {
                buffer.resize(std::min(length, size - 1) + 1);
                return true;
            }
            if (size >= kMaxNamesBuffer) break;
            size *= 2;
        }
    } catch (const std::bad_alloc&) {
    }
    MakeEmpty(buffer);
    return false;
}

bool IniSectionExists(const char* file, const char* section) {
    if (!Given(section)) return false;
    std::vector<char> names;
    if (!ReadIniSectionNames(file, names)) return false;
    // Each name is compared whole: a comma inside a section name is part of the name.
    for (const char* name = names.data(); *name; name += strlen(name) + 1) {
        if (strlen(name) > kMaxSectionNameLength) return false;
        if (lstrcmpiA(name, section) == 0) return true;
    }
    return false;
}

bool EnsureIniSection(const char* file, const char* section) {
    if (!Given(file) || !Given(section)) return false;
    if (IniSectionExists(file, section)) return true;
    if (IniFileInMemory::Text* held = HeldIniText(file)) {
        if (!held->Exists()) return false;
        held->AppendSection(section);
        return true;
    }
    // The header goes after the file's last character in the file's own encoding, which the file's
    // text in memory knows.
    std::string bytes;
    if (ReadWholeFile(file, bytes)) return false;
    IniFileInMemory::Text text;
    const size_t size = bytes.size();
    text.Take(std::move(bytes), true);
    text.AppendSection(section);
    const std::string added = text.Bytes().substr(size);
    return AppendWhole(file, added.data(), static_cast<DWORD>(added.size())) == 0;
}

DWORD GetIniSection(const char* file, const char* section, std::vector<char>& buffer) {
    MakeEmpty(buffer);
    if (!Given(file) || !Given(section)) return 0;
    if (const IniFileInMemory::Text* held = HeldIniText(file)) {
        const std::string list = held->Section(section);
        try {
            buffer.assign(list.begin(), list.end());
            buffer.insert(buffer.end(), 2, '\0');
        } catch (const std::bad_alloc&) {
            MakeEmpty(buffer);
            return 0;
        }
        return static_cast<DWORD>(list.size());
    }
    const DWORD limit = FileBufferLimit(file);
    if (!limit) return 0;
    return ReadGrowing(buffer, std::min(limit, kFirstSectionBuffer), limit, 2, [&](char* data, DWORD size) {
        return YGetPrivateProfileSection(file, section, data, size);
    });
}

std::vector<std::string> LaterIniSectionKeys(const char* file, const char* section) {
    const IniFileInMemory::Text* held = HeldIniText(file);
    return held && Given(section) ? held->LaterKeys(section) : std::vector<std::string>();
}

DWORD GetIniString(const char* file, const char* section, const char* key, std::vector<char>& buffer) {
    MakeEmpty(buffer);
    if (!Given(file) || !Given(section) || !Given(key)) return 0;
    NoteAskedIniKey(section, key);
    if (const IniFileInMemory::Text* held = HeldIniText(file)) {
        const std::string value = held->Value(section, key);
        try {
            buffer.assign(value.begin(), value.end());
            buffer.push_back('\0');
        } catch (const std::bad_alloc&) {
            MakeEmpty(buffer);
            return 0;
        }
        return static_cast<DWORD>(value.size());
    }
    const DWORD limit = FileBufferLimit(file);
    if (!limit) return 0;
    return ReadGrowing(buffer, std::min(limit, kFirstValueBuffer), limit, 1, [&](char* data, DWORD size) {
        return YGetPrivateProfileString(file, section, key, "", data, size);
    });
}

int64_t GetFileSizePlusOne(const char* file) {
    if (!Given(file)) return 0;
    HANDLE handle = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size = {};
    const BOOL ok = GetFileSizeEx(handle, &size);
    CloseHandle(handle);
    return ok ? size.QuadPart + 1 : 0;
}

int64_t GetFileModifiedTime(const char* file) {
    if (!Given(file)) return 0;
    struct _stat64 info = {};
    if (_stat64(file, &info) != 0) return 0;
    return info.st_mtime;
}
