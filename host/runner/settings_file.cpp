// The module's settings file as the user wrote it: the runner writes its own keys into it line by line,
// in the file's own encoding and line ends, and tells at the day's end whether every byte outside the keys
// that changed is as the book gave it.
#include "runner.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace runner {

namespace {

// The bytes whole through a neighbour, so that a file that could not be written whole leaves the one
// before it.
bool WriteBytesWhole(const std::string& path, const std::string& bytes) {
    const std::string partial = path + ".partial";
    FILE* file = fopen(partial.c_str(), "wb");
    if (!file) return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = fclose(file) == 0 && written;
    if (!written || !MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (size_t read; (read = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, read);
        fclose(file);
    }
    return bytes;
}

namespace {

// The file's text as code units, each a byte of the code page or of UTF-8, or a unit of UTF-16, after the
// encoding's mark: the lines' structure ("[", "]", "=", the line ends) is ASCII in every encoding, so the
// lines are found and written back unit for unit, every byte as it was.
class SettingsText {
public:
    explicit SettingsText(const std::string& bytes) {
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            m_form = Form::kUtf8;
            m_mark = bytes.substr(0, 3);
        } else if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
            m_form = bytes[0] == '\xFF' ? Form::kUtf16Le : Form::kUtf16Be;
            m_mark = bytes.substr(0, 2);
        } else {
            m_form = UnmarkedUtf16(bytes);
        }
        const size_t unit = Unit();
        const size_t whole = m_mark.size() + (bytes.size() - m_mark.size()) / unit * unit;
        std::wstring text;
        for (size_t at = m_mark.size(); at < whole; at += unit) {
            const unsigned char a = bytes[at], b = unit == 2 ? bytes[at + 1] : 0;
            text += static_cast<wchar_t>(unit == 1 ? a : m_form == Form::kUtf16Le ? (a | b << 8) : (a << 8 | b));
        }
        m_oddByte = bytes.substr(whole);
        Split(text);
    }

    const std::string& Mark() const { return m_mark; }
    std::string Bytes() const {
        std::string bytes = m_mark;
        for (const Line& line : m_lines) bytes += Encoded(line.content + line.end);
        return bytes + m_oddByte;
    }

    // The key's line in the first section of the name gets the value after its "=" and the blanks that
    // follow it; a key the section lacks gets a line after the section's last line that is not blank, a
    // section the file lacks a header at the file's end.
    void Set(const std::string& section, const std::string& key, const std::string& value) {
        const std::wstring units = Units(value);
        size_t begin = 0, end = 0;
        if (!SectionLines(section, begin, end)) {
            if (!m_lines.empty()) {
                EndLine(m_lines.size() - 1);
                m_lines.push_back({std::wstring(), LineEnd()});
            }
            m_lines.push_back({L"[" + std::wstring(section.begin(), section.end()) + L"]", std::wstring()});
            begin = end = m_lines.size();
        }
        for (size_t i = begin; i < end; ++i) {
            size_t valueAt = 0;
            if (KeyOf(m_lines[i].content, &valueAt) == Lower(key)) {
                m_lines[i].content = m_lines[i].content.substr(0, valueAt) + units;
                return;
            }
        }
        size_t at = end;
        while (at > begin && Blank(m_lines[at - 1].content)) --at;
        if (at > 0) EndLine(at - 1);
        const bool last = at == m_lines.size();
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at),
                       {std::wstring(key.begin(), key.end()) + L"=" + units, last ? std::wstring() : LineEnd()});
    }

    // Each line as "section|key" for a key's line (lower case, the first of its name in the first section
    // of its name), "[section" for a header, and "" for any other line, beside its text and line end.
    struct Entry {
        std::string name;
        std::string value;  // of a key's line, without the blanks around it
        std::wstring content, end;
        int number;  // in the file, from 1
    };
    std::vector<Entry> Entries() const {
        std::vector<Entry> entries;
        std::string section;
        std::vector<std::string> seen;
        bool firstOfName = true;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const std::wstring& content = m_lines[i].content;
            Entry entry{std::string(), std::string(), content, m_lines[i].end, static_cast<int>(i + 1)};
            std::string header;
            size_t valueAt = 0;
            if (Header(content, &header)) {
                section = header;
                firstOfName = std::find(seen.begin(), seen.end(), header) == seen.end();
                seen.push_back(header);
                entry.name = "[" + header;
            } else if (const std::string key = KeyOf(content, &valueAt); !key.empty() && firstOfName) {
                entry.name = section + "|" + key;
                entry.value = Narrow(Trimmed(content.substr(valueAt)));
                for (const Entry& earlier : entries) {
                    if (earlier.name == entry.name) entry.name.clear();
                }
            }
            entries.push_back(entry);
        }
        return entries;
    }
    std::string Narrow(const std::wstring& units) const {
        std::wstring wide = units;
        if (m_form == Form::kCodePage) return std::string(units.begin(), units.end());
        if (m_form == Form::kUtf8) {
            const std::string utf8(units.begin(), units.end());
            const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
            wide.assign(static_cast<size_t>(std::max(n, 0)), L'\0');
            if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
        }
        const int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<size_t>(std::max(m, 0)), '\0');
        if (m > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &text[0], m, nullptr, nullptr);
        return text;
    }

private:
    enum class Form { kCodePage, kUtf8, kUtf16Le, kUtf16Be };
    struct Line {
        std::wstring content, end;
    };

    // A file without a mark is UTF-16 when every other byte of it is zero, as a text of Latin letters,
    // digits and marks saved so is: the zeros of one byte order outnumber the other's four to one.
    static Form UnmarkedUtf16(const std::string& bytes) {
        if (bytes.size() < 2 || bytes.size() % 2 != 0) return Form::kCodePage;
        size_t even = 0, odd = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0') ++(i % 2 ? odd : even);
        }
        if (odd * 2 >= bytes.size() / 2 && odd > 4 * even) return Form::kUtf16Le;
        if (even * 2 >= bytes.size() / 2 && even > 4 * odd) return Form::kUtf16Be;
        return Form::kCodePage;
    }
    size_t Unit() const { return m_form == Form::kUtf16Le || m_form == Form::kUtf16Be ? 2 : 1; }

    void Split(const std::wstring& text) {
        for (size_t at = 0; at < text.size();) {
            const size_t stop = std::min(text.find_first_of(L"\r\n", at), text.size());
            size_t next = stop;
            if (next < text.size()) next += text[next] == L'\r' && next + 1 < text.size() && text[next + 1] == L'\n' ? 2 : 1;
            m_lines.push_back({text.substr(at, stop - at), text.substr(stop, next - stop)});
            if (m_lineEnd.empty()) m_lineEnd = m_lines.back().end;
            at = next;
        }
    }
    std::wstring LineEnd() const { return m_lineEnd.empty() ? std::wstring(L"\r\n") : m_lineEnd; }
    void EndLine(size_t at) {
        if (m_lines[at].end.empty()) m_lines[at].end = LineEnd();
    }

    static bool Blank(const std::wstring& content) { return Trimmed(content).empty(); }
    static std::wstring Trimmed(const std::wstring& text) {
        const size_t first = text.find_first_not_of(L" \t");
        if (first == std::wstring::npos) return std::wstring();
        return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
    }
    // A name as the platform looks it up, ASCII letters in lower case; a unit past ASCII stands as its
    // number, so that names of other characters stay apart.
    static std::string Lower(const std::wstring& name) {
        std::string lower;
        for (wchar_t c : name) {
            if (c >= 0x80) lower += "&" + std::to_string(static_cast<unsigned>(c)) + ";";
            else lower += static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
        }
        return lower;
    }
    static std::string Lower(const std::string& name) { return Lower(std::wstring(name.begin(), name.end())); }
    static bool Header(const std::wstring& content, std::string* name) {
        const std::wstring line = Trimmed(content);
        const size_t close = line.find(L']');
        if (line.empty() || line[0] != L'[' || close == std::wstring::npos) return false;
        *name = Lower(Trimmed(line.substr(1, close - 1)));
        return true;
    }
    // The key's name of a line "KEY=VALUE" (empty for any other line) and where its value starts.
    static std::string KeyOf(const std::wstring& content, size_t* valueAt) {
        const size_t equals = content.find(L'=');
        const std::wstring key = equals == std::wstring::npos ? std::wstring() : Trimmed(content.substr(0, equals));
        if (key.empty() || key[0] == L';' || key[0] == L'[') return std::string();
        *valueAt = equals + 1;
        while (*valueAt < content.size() && (content[*valueAt] == L' ' || content[*valueAt] == L'\t')) ++*valueAt;
        return Lower(key);
    }
    bool SectionLines(const std::string& section, size_t& begin, size_t& end) const {
        std::string name;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (!Header(m_lines[i].content, &name) || name != Lower(section)) continue;
            begin = end = i + 1;
            while (end < m_lines.size() && !Header(m_lines[end].content, &name)) ++end;
            return true;
        }
        return false;
    }

    // A text of the terminal's code page as units of the file's encoding.
    std::wstring Units(const std::string& text) const {
        if (m_form == Form::kCodePage) return std::wstring(text.begin(), text.end());
        const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(std::max(n, 0)), L'\0');
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
        if (m_form != Form::kUtf8) return wide;
        const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<size_t>(std::max(m, 0)), '\0');
        if (m > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], m, nullptr, nullptr);
        return std::wstring(utf8.begin(), utf8.end());
    }
    std::string Encoded(const std::wstring& units) const {
        std::string bytes;
        for (wchar_t c : units) {
            const unsigned value = static_cast<unsigned>(c) & 0xFFFF;
            if (Unit() == 1) {
                bytes += static_cast<char>(value);
            } else if (m_form == Form::kUtf16Le) {
                bytes += static_cast<char>(value & 0xFF);
                bytes += static_cast<char>(value >> 8);
            } else {
                bytes += static_cast<char>(value >> 8);
                bytes += static_cast<char>(value & 0xFF);
            }
        }
        return bytes;
    }

    Form m_form = Form::kCodePage;
    std::string m_mark;
    std::string m_oddByte;  // an odd last byte of a text in UTF-16 stays where it stood
    std::wstring m_lineEnd;
    std::vector<Line> m_lines;
};

}  // namespace

bool WriteSettingsKey(const std::string& path, const std::string& section, const std::string& key, const std::string& value) {
    SettingsText text(ReadBytes(path));
    text.Set(section, key, value);
    return WriteBytesWhole(path, text.Bytes());
}

namespace {

using Entries = std::vector<SettingsText::Entry>;

Entries::const_iterator Named(const Entries& entries, const std::string& name) {
    return std::find_if(entries.begin(), entries.end(), [&](const SettingsText::Entry& e) { return e.name == name; });
}

// Adds the keys whose value differs between the two, or that one of them lacks.
void AddChangedKeys(const Entries& a, const Entries& b, std::vector<std::string>& changed) {
    for (const auto& [side, other] : {std::make_pair(&a, &b), std::make_pair(&b, &a)}) {
        for (const SettingsText::Entry& entry : *side) {
            if (entry.name.empty() || entry.name[0] == '[') continue;
            const auto match = Named(*other, entry.name);
            const bool moved = match == other->end() || match->value != entry.value;
            if (moved && std::find(changed.begin(), changed.end(), entry.name) == changed.end()) changed.push_back(entry.name);
        }
    }
}

// The lines that stay: not a changed key's, not the header of a section that appeared, nor the blank line
// before such a header.
Entries Kept(const Entries& entries, const std::vector<std::string>& changed, const Entries& given) {
    auto appeared = [&](const std::string& name) { return !name.empty() && name[0] == '[' && Named(given, name) == given.end(); };
    Entries rest;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        const bool beforeAppeared = name.empty() && entries[i].content.empty() && i + 1 < entries.size() && appeared(entries[i + 1].name);
        if (appeared(name) || beforeAppeared || std::find(changed.begin(), changed.end(), name) != changed.end()) continue;
        rest.push_back(entries[i]);
    }
    return rest;
}

}  // namespace

std::vector<std::string> SettingsBytesMoved(const std::string& given, const std::string& handed, const std::string& after,
                                            size_t* keysChanged) {
    const SettingsText was(given), now(after);
    const Entries first = was.Entries(), middle = SettingsText(handed).Entries(), last = now.Entries();
    // The keys the runner wrote before the module started, and those written while the day played.
    std::vector<std::string> changed;
    AddChangedKeys(first, middle, changed);
    AddChangedKeys(middle, last, changed);
    if (keysChanged) *keysChanged = changed.size();
    const Entries a = Kept(first, changed, first), b = Kept(last, changed, first);
    auto shown = [](const SettingsText& text, const SettingsText::Entry* entry) {
        if (!entry) return std::string("(none)");
        std::string end;
        for (wchar_t c : entry->end) end += c == L'\r' ? "\\r" : "\\n";
        return "line " + std::to_string(entry->number) + " \"" + text.Narrow(entry->content) + "\"" +
               (end.empty() ? std::string(" without a line end") : " " + end);
    };
    std::vector<std::string> moved;
    if (was.Mark() != now.Mark()) moved.push_back("the mark of its encoding is not as it was");
    for (size_t i = 0; i < std::max(a.size(), b.size()) && moved.size() < 5; ++i) {
        const SettingsText::Entry* x = i < a.size() ? &a[i] : nullptr;
        const SettingsText::Entry* y = i < b.size() ? &b[i] : nullptr;
        // A line that ended the file may have a line end now that lines follow it.
        if (x && y && x->content == y->content && (x->end == y->end || x->end.empty())) continue;
        moved.push_back("was " + shown(was, x) + ", now " + shown(now, y));
    }
    return moved;
}

}  // namespace runner
