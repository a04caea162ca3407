// The profile writes on the text of an INI file held in memory: each changes the lines of its own key or
// section only, and every other line keeps its bytes.
#include "framework/support/ini_text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Applies profile writes to the lines in m_lines and joins the result into bytes again. A removed
// line is only marked gone and left out here, so a later write or Restore can bring it back with
// its old bytes. Set and SetSection get a line's index from Made, which finds or inserts the key,
// and pass it straight to Assign, since another insertion could shift it. Split must have filled
// the lines first.
std::string IniFileInMemory::Text::Bytes() const {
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

void IniFileInMemory::Text::Set(const char* section, const char* key, const char* value) {
    size_t begin = 0, end = 0;
    const bool found = SectionLines(AskedName(section), begin, end);
    if (!key) {
        if (!found) return;
        // begin is the line after the header, so starting one earlier removes the header as well.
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

void IniFileInMemory::Text::SetSection(const char* section, const char* values) {
    size_t begin = 0, end = 0;
    if (SectionLines(AskedName(section), begin, end)) {
        for (size_t i = begin; i < end; ++i) {
            const Parsed& k = m_lines[i].now;
            // The old keys go first; Assign then clears the mark on those the new list names
            // again.
            if (NamedValue(k)) m_lines[i].gone = true;
        }
    }
    // The list is zero-terminated entries closed by an empty one, as in a=1, zero, b=2, zero,
    // zero. values must not be null.
    for (const char* entry = values; *entry; entry += strlen(entry) + 1) {
        const char* equals = strchr(entry, '=');
        if (!equals) continue;
        const std::string key(entry, equals);
        Assign(Made(section, key.c_str()), section, equals + 1);
    }
}

bool IniFileInMemory::Text::Restore(const char* section, const char* key) {
    size_t begin = 0, end = 0;
    if (!SectionLines(AskedName(section), begin, end)) return false;
    const AskedName keyName(key);
    bool restored = false;
    for (size_t i = begin; i < end; ++i) {
        Line& line = m_lines[i];
        // Tests the name as it was read, so removed and rewritten lines are found too, and every
        // duplicate of the key is put back.
        if (!line.wasRead || line.was.kind != kKey || !line.was.hasValue || !keyName.Names(line.was.name)) continue;
        Revert(line);
        restored = true;
    }
    return restored;
}

size_t IniFileInMemory::Text::Made(const char* section, const char* key) {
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
    // Steps back over blank lines so that they stay between sections: with [A], x=1, a blank line
    // and [B], end is 3 and the new key goes in at 2.
    size_t after = end;
    while (after > begin && m_lines[after - 1].now.kind == kBlank) --after;
    // The line above may be the last of the file, or a header just appended, with no line end yet;
    // the key would run on in it.
    if (after > 0) EndLine(after - 1);
    Line line = MadeLine(keyName.AsWide() + L"=");
    line.end = LineEnd();
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(after), std::move(line));
    return after;
}

void IniFileInMemory::Text::Assign(size_t at, const char* section, const char* value) {
    Line& line = m_lines[at];
    while (IsSpace(static_cast<unsigned char>(*value))) ++value;
    const std::wstring wide = Wide(value);
    if (line.wasRead && line.was.kind == kKey && line.was.hasValue) {
        const std::string read = Narrow(line.was.value);
        // Writing back what a read returned counts as no change: if the file holds "abc" in
        // quotes, the value abc restores the original bytes, quotes included.
        if (read == value || Entry(read, read.size() + 2) == value) {
            Revert(line);
            return;
        }
        // The old value has characters the code page cannot hold and is about to be replaced by
        // another, so its section and key are noted, once each.
        if (!Carried(line.was.value) && !(line.now.hasValue && line.now.value == wide)) {
            const std::pair<std::string, std::string> name(Narrow(Trimmed(Wide(section))), Narrow(line.was.name));
            if (std::find(m_replaced.begin(), m_replaced.end(), name) == m_replaced.end()) m_replaced.push_back(name);
        }
    }
    line.gone = false;
    if (line.now.hasValue && line.now.value == wide && line.now.whole == wide) return;
    // Keeps the key's spelling and spacing: writing 7 to "Key = 5" keeps the 6 bytes "Key = " and
    // gives "Key = 7". A line without "=" is built anew from its name.
    const std::string kept = line.now.valueAt == kNone ? Encoded(line.now.name + L"=")
                                                       : line.content.substr(0, line.now.valueAt);
    line.content = kept + Encoded(wide);
    line.now = Read(line.content, false);
}

void IniFileInMemory::Text::Revert(Line& line) {
    line.gone = false;
    line.content = line.readContent;
    line.now = line.was;
}

void IniFileInMemory::Text::AppendHeader(const std::wstring& name) {
    // Also true when there are no lines at all; a blank line is put before the header only when
    // some line remains above it.
    const bool empty = std::all_of(m_lines.begin(), m_lines.end(), [](const Line& line) { return line.gone; });
    if (!m_lines.empty()) EndLine(m_lines.size() - 1);
    if (!empty) {
        Line blank;
        blank.end = LineEnd();
        m_lines.push_back(std::move(blank));
    }
    m_lines.push_back(MadeLine(L"[" + name + L"]"));
}

IniFileInMemory::Text::Line IniFileInMemory::Text::MadeLine(const std::wstring& text) const {
    Line line;
    line.content = Encoded(text);
    line.now = Read(line.content, false);
    return line;
}
