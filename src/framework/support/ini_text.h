// The text of an INI file held in memory (IniFileInMemory::Text), which ini_file.cpp's profile reads and
// writes answer from while an IniFileInMemory holds the file; nothing else needs it. Its units: the
// lines as the platform's profile functions read them and what the reads find in them
// (ini_text_lines.cpp), the text between the file's encoding and the module's code page
// (ini_text_encoding.cpp), and the writes that change lines and the bytes they leave (ini_text_writes.cpp).
//
// The file as lines of its own bytes, each read as the platform's profile functions read it: its characters
// as wide ones (in the module's code page, or in UTF-8 or UTF-16 by the file's mark or, without a mark, by
// its bytes), a leading part without
// a header, then sections, each line a header, a key with or without a value, or a line the functions pass
// over (blank, or a nameless key after another). A name or value ends at its first zero character (so a line
// of zero bytes is a blank key that no list shows). A write changes the line of its own key only, or adds a
// line in the file's encoding and with the file's line end; every other line keeps its bytes, and so does a
// key's line that a write gives the value the module read in it (a character the code page cannot carry,
// quotes, what follows a zero character).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/support/ini_file.h"
#include "framework/support/text_encoding.h"

class IniFileInMemory::Text {
public:
    using Form = TEXT_FORM;

    // The file's bytes, in the encoding the reader found them in (user_file.h).
    void Take(std::string bytes, bool exists, Form form) {
        m_exists = exists;
        m_read = std::move(bytes);
        m_form = form;
        Split();
    }
    // The file's bytes as the writes left them.
    std::string Bytes() const;

    DWORD String(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size) const;
    // A value whole; empty when the key or its value is missing.
    std::string Value(const char* section, const char* key) const;
    // The value as its line holds it, when the reads end it at a zero character that more than blanks and
    // zeros follow.
    bool PastZero(const char* section, const char* key, std::string& whole) const;
    // "key=value" entries each ended by a zero character, of the first section of the name.
    std::string Section(const char* name) const;
    // The names of the keys with a value of the sections of the name after the first.
    std::vector<std::string> LaterKeys(const char* name) const;
    // The entries with a value of the first section of the name, as UserIniSection gives them.
    std::vector<USER_INI_ENTRY> UserEntries(const char* name) const;
    std::string SectionNames() const;

    // A key's value (null: the key's lines taken out; a null key: the section's header and lines taken out),
    // in the first section of the name, the one the reads find.
    void Set(const char* section, const char* key, const char* value);
    // Takes out the lines of the keys of the first section of the name, which the module writes anew; the
    // first line of a key comes back in its place when the key is written again. The section's other lines
    // stay: comments, blank lines, lines without a key's name or value.
    void SetSection(const char* section, const char* values);
    // Gives every line of the key in the section the bytes it held when the file was read; false when no
    // line held a value of the key then.
    bool Restore(const char* section, const char* key);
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
        explicit AskedName(const char* name);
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

    // ----- the text between the file's encoding and the module's code page (ini_text_encoding.cpp)
    // A value as the platform hands it out into `size` characters: a value quoted whole with ' or " loses
    // its quotes.
    static std::string Entry(const std::string& value, size_t size);
    // Text of the module's code page as the platform's functions of that text take it, and back. Every
    // code page holds the ASCII characters as they are, which most texts are made of alone.
    static std::wstring Wide(const char* text);
    static std::string Narrow(const std::wstring& wide, UINT codePage = CP_ACP);
    // Whether the code page holds every character of the text.
    static bool Carried(const std::wstring& wide);
    // The text in the file's encoding, without its mark.
    std::string Encoded(const std::wstring& wide) const;
    size_t Unit() const { return m_form == Form::kUtf16Le || m_form == Form::kUtf16Be ? 2 : 1; }
    wchar_t UnitAt(const std::string& bytes, size_t at) const {
        const unsigned char a = bytes[at];
        if (Unit() == 1) return a;
        const unsigned char b = bytes[at + 1];
        return static_cast<wchar_t>(m_form == Form::kUtf16Le ? a | b << 8 : b | a << 8);
    }

    // ----- the lines as the profile functions read them (ini_text_lines.cpp)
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
    const Line* Find(const AskedName& section, const AskedName& key) const;
    // The file's bytes as lines: each line's bytes up to its line end (CR LF, LF or CR) and that end, read
    // by code units of the file's encoding, after its mark when it has one.
    void Split();
    // A line's bytes as the profile functions read them.
    Parsed Read(const std::string& content, bool afterNameless) const;
    // A name or value as the platform keeps it: up to its first zero character.
    static std::wstring UpToZero(const wchar_t* begin, const wchar_t* end);
    static Parsed Parse(const std::wstring& text, bool afterNameless);

    // ----- the writes (ini_text_writes.cpp)
    // The line a write of the key sets: the key's line, or one a write took out, in the first section of
    // the name; else a new one after the section's last line that is not blank (a new section at the
    // file's end).
    size_t Made(const char* section, const char* key);
    // Sets the line's value from the module's text. A value that reads as what the module read in the line
    // (a value the code page cannot carry reached the module changed, a quoted one without its quotes, one
    // with a zero character cut there) keeps the line as the file held it; a value the code page could not
    // carry that another replaces is noted.
    void Assign(size_t at, const char* section, const char* value);
    void Revert(Line& line);
    // A header of a section of the name at the file's end, after a blank line unless the file is empty.
    void AppendHeader(const std::wstring& name);
    // A line that another follows ends as the file's lines end.
    void EndLine(size_t at) {
        if (m_lines[at].end.empty()) m_lines[at].end = LineEnd();
    }
    std::string LineEnd() const { return m_lineEnd.empty() ? Encoded(L"\r\n") : m_lineEnd; }
    Line MadeLine(const std::wstring& text) const;

    bool m_exists = false;
    Form m_form = Form::kCodePage;
    std::string m_read;  // the file's bytes as they were read
    std::string m_mark;  // the encoding's mark they start with
    std::string m_lineEnd;  // the file's first line end
    std::vector<Line> m_lines;
    // Values the file held with characters the code page cannot carry that a write replaced (section, key).
    std::vector<std::pair<std::string, std::string>> m_replaced;
};
