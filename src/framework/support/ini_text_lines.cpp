// The text of an INI file held in memory as lines, each read as the platform's profile functions read it,
// and what the profile reads find in them.
#include "framework/support/ini_text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Cuts the bytes in m_read into lines and answers profile reads from them. Split must come first:
// it fills m_lines, with Read and Parse classing each line as blank, header, key or passed over.
// The reads then look up a section's range and narrow what they find, and those that build lists
// skip lines marked gone. A line holds its parsed state twice, now for the current content and was
// for what the file held, so that a write can be undone.
IniFileInMemory::Text::AskedName::AskedName(const char* name) {
    const char* begin = name ? name : "";
    const char* end = begin + strlen(begin);
    m_ascii = std::all_of(begin, end, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!m_ascii) {
        m_wide = Trimmed(Wide(begin));
        return;
    }
    while (begin < end && IsSpace(static_cast<unsigned char>(*begin))) ++begin;
    while (end > begin && IsSpace(static_cast<unsigned char>(end[-1]))) --end;
    // An ASCII name is not copied: only its place and length are kept, so the caller's string must
    // outlive this object.
    m_begin = begin;
    m_size = static_cast<size_t>(end - begin);
}

DWORD IniFileInMemory::Text::String(const char* section, const char* key, const char* defaultValue, char* buffer,
                                    DWORD size) const {
    if (!buffer || size == 0) return 0;
    std::string fallback = defaultValue ? defaultValue : "";
    // The platform drops blanks that end the default, though never its first character.
    size_t end = fallback.size();
    while (end > 1 && fallback[end - 1] == ' ') --end;
    fallback.resize(end);
    const Line* found = Find(AskedName(section), AskedName(key));
    // A key line without "=" counts as not found and gives the default, while "key=" gives an
    // empty answer. Narrowing comes before Entry because size counts bytes of the code page, and
    // Entry strips quotes from the default too.
    const std::string answer = Entry(found && found->now.hasValue ? Narrow(found->now.value) : fallback, size);
    // Entry returns at most size - 1 bytes, so the terminating zero still fits the buffer.
    memcpy(buffer, answer.c_str(), answer.size() + 1);
    return static_cast<DWORD>(answer.size());
}

std::string IniFileInMemory::Text::Value(const char* section, const char* key) const {
    const Line* found = Find(AskedName(section), AskedName(key));
    if (!found || !found->now.hasValue) return std::string();
    const std::string value = Narrow(found->now.value);
    // Two more than the length means Entry cuts nothing and only drops the quotes.
    return Entry(value, value.size() + 2);
}

bool IniFileInMemory::Text::PastZero(const char* section, const char* key, std::string& whole) const {
    const Line* found = Find(AskedName(section), AskedName(key));
    if (!found || !found->now.hasValue) return false;
    const std::wstring& line = found->now.whole;
    // The value is the start of whole up to its first zero, so its length is the offset of the
    // rest. For ab, a zero, then cd, the rest holds c and the answer is true; without a zero the
    // rest is empty and it is false.
    if (std::all_of(line.begin() + found->now.value.size(), line.end(),
                    [](wchar_t c) { return c == L'\0' || IsSpace(c); })) {
        return false;
    }
    whole = Narrow(line);
    return true;
}

std::string IniFileInMemory::Text::Section(const char* name) const {
    const std::wstring asked = Wide(name);
    size_t begin = 0, end = 0;
    if (!SectionLines([&](const std::wstring& header) { return SameName(header, asked); }, begin, end)) return "";
    std::string list;
    for (size_t i = begin; i < end; ++i) {
        const Parsed& k = m_lines[i].now;
        if (m_lines[i].gone || k.kind != kKey) continue;
        // Lines that start with ";" are parsed as keys, so they are left out here. A nameless key
        // with a value stays and is listed as "=value".
        if ((k.name.empty() && !k.hasValue) || (!k.name.empty() && k.name[0] == L';')) continue;
        list += Narrow(k.name);
        if (k.hasValue) list += "=" + Narrow(k.value);
        // Each entry carries its own zero, and a section without entries gives an empty list.
        list += '\0';
    }
    return list;
}

std::vector<std::string> IniFileInMemory::Text::LaterKeys(const char* name) const {
    const AskedName asked(name);
    std::vector<std::string> keys;
    int sections = 0;
    bool later = false;
    for (const Line& line : m_lines) {
        const Parsed& k = line.now;
        if (line.gone) continue;
        if (k.kind == kHeader) {
            const bool named = asked.Names(k.name);
            // Decided before the count goes up, so the first section of that name is not later
            // than itself. With [A] x=1, [B] y=2, [A] z=3 and A asked for, only z is returned.
            later = named && sections > 0;
            sections += named ? 1 : 0;
        } else if (later && NamedValue(k)) {
            keys.push_back(Narrow(k.name));
        }
    }
    return keys;
}

std::vector<USER_INI_ENTRY> IniFileInMemory::Text::UserEntries(const char* name) const {
    const AskedName asked(name);
    size_t begin = 0, end = 0;
    std::vector<USER_INI_ENTRY> entries;
    if (!SectionLines(asked, begin, end)) return entries;
    for (size_t i = begin; i < end; ++i) {
        const Parsed& k = m_lines[i].now;
        if (m_lines[i].gone || !NamedValue(k)) continue;
        // The value as its line holds it, up to where a text file ends when nothing but blanks and such
        // characters follows.
        const std::wstring& whole = k.whole;
        // npos is the largest size_t, so the minimum is the nearer of the two characters, or npos
        // when neither occurs and the whole value is taken.
        const size_t stop = std::min(whole.find(L'\0'), whole.find(static_cast<wchar_t>(0x1A)));
        const bool more =
            stop != std::wstring::npos &&
            std::any_of(whole.begin() + stop, whole.end(), [](wchar_t c) { return c != L'\0' && !IsSpace(c); });
        std::wstring value = whole.substr(0, stop);
        while (!value.empty() && IsSpace(value.back())) value.pop_back();
        USER_INI_ENTRY entry;
        entry.key = Narrow(k.name);
        entry.value = Narrow(value);
        entry.cut = more;
        // A value cut at a zero also gives 0 here, so only the cut field tells it from a value
        // that was not cut.
        entry.ended = more ? static_cast<char>(whole[stop]) : 0;
        entry.lacking = !Carried(k.name) || !Carried(value);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string IniFileInMemory::Text::SectionNames() const {
    std::string list;
    for (const Line& line : m_lines) {
        if (!line.gone && line.now.kind == kHeader && !line.now.name.empty()) list += Narrow(line.now.name) + '\0';
    }
    return list;
}

// The pointer goes into m_lines and lasts only until a line is added there. The line found may
// have no value, so callers check hasValue.
const IniFileInMemory::Text::Line* IniFileInMemory::Text::Find(const AskedName& section,
                                                              const AskedName& key) const {
    size_t begin = 0, end = 0;
    if (!SectionLines(section, begin, end)) return nullptr;
    const size_t at = KeyLine(begin, end, key, false);
    return at == kNone ? nullptr : &m_lines[at];
}

void IniFileInMemory::Text::Split() {
    const size_t unit = Unit();
    const bool marked = m_form != Form::kCodePage && TextFormOf(m_read) == m_form;
    m_mark = marked ? m_read.substr(0, m_form == Form::kUtf8 ? 3 : 2) : std::string();
    m_lines.clear();
    m_lineEnd.clear();
    // Rounds down to whole units: 9 bytes with a 2-byte mark and 2-byte units leave 7, of which 6
    // are split, so whole is 8 and one byte remains.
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
            // CR LF is one line end, but a lone CR or LF is one too. Text that finishes with a
            // line end gets no empty line after it.
            if (cr && next < whole && UnitAt(m_read, next) == L'\n') next += unit;
        }
        Line line;
        line.content = m_read.substr(at, stop - at);
        line.end = m_read.substr(stop, next - stop);
        if (m_lineEnd.empty()) m_lineEnd = line.end;
        // The platform passes over a nameless key that follows another in its section.
        line.now = Read(line.content, lastKey.kind == kKey && lastKey.name.empty());
        if (line.now.kind == kHeader) lastKey = Parsed();
        // Passed lines and blank lines leave lastKey alone, so of "=a", "=b", "=c" in one section
        // only the first is a key.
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
        // Taken once the odd byte has joined its line, so readContent and end together still give
        // back every byte after the mark.
        line.wasRead = true;
        line.readContent = line.content;
        line.was = line.now;
    }
}

IniFileInMemory::Text::Parsed IniFileInMemory::Text::Read(const std::string& content,
                                                          bool afterNameless) const {
    const std::wstring text = DecodedText(m_mark + content, m_form);
    Parsed line = Parse(text, afterNameless);
    line.valueAt = kNone;
    if (line.kind != kKey || !line.hasValue) return line;
    // The value's first byte: after the line's first "=" and the blanks after it.
    const size_t unit = Unit();
    // valueAt counts bytes in content, not characters of the decoded text: in "key = 5" it is 6
    // with one-byte units and 12 with two-byte units. Assign keeps the bytes before it.
    size_t at = 0;
    while (at + unit <= content.size() && UnitAt(content, at) != L'=') at += unit;
    at += unit;
    while (at + unit <= content.size() && IsSpace(UnitAt(content, at))) at += unit;
    line.valueAt = std::min(at, content.size());
    return line;
}

std::wstring IniFileInMemory::Text::UpToZero(const wchar_t* begin, const wchar_t* end) {
    return std::wstring(begin, std::find(begin, end, L'\0'));
}

IniFileInMemory::Text::Parsed IniFileInMemory::Text::Parse(const std::wstring& text, bool afterNameless) {
    Parsed line;
    const wchar_t* start = text.c_str();
    const wchar_t* stop = start + text.size();
    while (start < stop && IsSpace(*start)) ++start;
    while (stop > start && IsSpace(stop[-1])) --stop;
    if (start >= stop) return line;
    if (*start == L'[') {
        // Searches from the end, so the last "]" closes the name and text after it is ignored:
        // "[a]b] x" names the section "a]b". Without a "]" the line falls through and is read as a
        // key.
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
    // The first "=" divides the line, so "a=b=c" has the name a and the value "b=c".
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
        // Unlike value, whole runs on past a zero, which lets PastZero and UserEntries see the
        // text behind it.
        line.whole.assign(value, stop);
    }
    return line;
}
