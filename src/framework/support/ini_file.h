// INI files read as the platform's profile functions read them: doubles at a fixed number of decimals,
// section names, sections and values of any length, and the time of a file's last change. Every read
// answers from the file's text in memory: the one an IniFileInMemory of the thread holds, else the file
// read for that read alone through the reader of the files users hand the module (user_file.h), which then
// does not wait for a file another program holds; no read of the platform's reaches a file. Every function
// answers 0, false or an empty result for a missing file or section and for a null or empty name; none of
// them shows a message. A buffer without an answer holds an empty text, which is also an empty list.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A file made of many profile writes is kept only when every one of them was stored: while one of these
// lives, the first write of its thread that the platform refuses is kept with its error (an inner check
// hands its failure on to the one around it). Every write below is noted.
class IniWriteCheck {
public:
    IniWriteCheck();
    ~IniWriteCheck();
    IniWriteCheck(const IniWriteCheck&) = delete;
    IniWriteCheck& operator=(const IniWriteCheck&) = delete;

    // 0 while every write was stored, else the first refusal's error.
    DWORD Error() const { return m_error; }
    void NoteFailure(DWORD error);

private:
    IniWriteCheck* m_outer;
    DWORD m_error = 0;
};

// While one of these lives, this thread's profile reads and writes of its file through the functions below
// are answered from the file's text held in memory, read once when it was made through the reader of the
// files users hand the module (which waits for a file another program holds), just as the platform
// answers them from the file (the same values, defaults, quotes, blanks, case and order, zero bytes);
// Store() writes the text whole in place of the file, once. A write changes the line of its own key only:
// every other byte stays as the file held it (other sections, comments, blanks, blank lines, line ends,
// zero bytes, a section that stands twice), and a line the module adds takes the file's line end. A file
// in UTF-8 or UTF-16, with its mark or without, is read and written back in its own encoding (a file
// whose bytes look like no other encoding is the code page's, byte for byte); the module sees its
// values in the code page, and a value written back as the module read it (one the code page cannot
// carry, one quoted, one the reads cut at a zero character) keeps its line as the file held it.
class IniFileInMemory {
public:
    // Without `wait`, a file another program holds is tried once (ReadUserFile).
    explicit IniFileInMemory(const char* file, bool wait = true);
    ~IniFileInMemory();
    IniFileInMemory(const IniFileInMemory&) = delete;
    IniFileInMemory& operator=(const IniFileInMemory&) = delete;

    // 0 when the file was read whole or is not there; else the error that stopped the read (the text is
    // then empty).
    DWORD ReadError() const { return m_readError; }
    // Whether the file was there and read.
    bool Exists() const;
    // Whether a write changed the text since it was read.
    bool Changed() const;
    // Puts the text in place of the file by ReplaceFileWhole: 0, or the failed step's error.
    DWORD Store();
    // The values the file held with characters the code page cannot carry that a write replaced by
    // another value (section, key), each once.
    const std::vector<std::pair<std::string, std::string>>& ReplacedValues() const;

    class Text;

private:
    friend Text* HeldIniText(const char* file);
    IniFileInMemory* m_outer;
    std::string m_file;
    DWORD m_readError = 0;
    std::unique_ptr<Text> m_text;
};

// The platform's GetPrivateProfileString and GetPrivateProfileInt, section and key given (else both answer
// the default).
DWORD GetIniProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                          const char* file);
UINT GetIniProfileInt(const char* section, const char* key, int defaultValue, const char* file);

// The kinds of value a key holds: the typed reads below read the first three, the settings the lists of
// times of day ("hh:mm,...") and of the "Margin Call" mode's time windows; a text is any value.
enum IniValueKind : int { kIniFlag, kIniInteger, kIniNumber, kIniTimesOfDay, kIniTimeWindows, kIniText };

// While one of these lives, a read of its thread that finds a value which does not read as its key's kind
// takes the key's default and notes the key here, once per section and key, for its maker to tell; so
// does a read that takes a number from the start of a value and leaves the rest, a text read cut to its
// room or holding a control character, and a reader that finds a value outside its key's range.
class IniReadCheck {
public:
    struct Unreadable {
        std::string section;
        std::string key;
        std::string value;  // the text as the file holds it
        IniValueKind kind;
        std::string taken;  // the default taken, as text; or what was read, with inPart
        bool inPart;        // the value's leading number was read, the rest ignored; a text was cut
        // A value read whole that its key cannot hold, replaced by `taken`: the lowest value it can, and
        // the highest (empty for no bound).
        bool outOfRange = false;
        std::string lowest = std::string();
        std::string highest = std::string();
    };

    IniReadCheck();
    ~IniReadCheck();
    IniReadCheck(const IniReadCheck&) = delete;
    IniReadCheck& operator=(const IniReadCheck&) = delete;

    const std::vector<Unreadable>& Found() const { return m_found; }
    void Note(Unreadable unreadable);

    // Whether a read of the thread asked for the key (a value's read, present or not) while this lived, or
    // a check inside it did: a key of the file that none asked for is one its reader does not know.
    bool Asked(const std::string& section, const std::string& key) const;
    void NoteAsked(const char* section, const char* key);

private:
    IniReadCheck* m_outer;
    std::vector<Unreadable> m_found;
    std::set<std::string> m_asked;  // "section]key" in lower case
};

// Notes a value that does not read as its key's kind with the thread's innermost check; nothing without one.
void NoteUnreadableIniValue(const char* section, const char* key, const std::string& value, IniValueKind kind,
                            const std::string& taken);
// Notes a value of which only the leading number was read (`read`, as text).
void NotePartlyReadIniValue(const char* section, const char* key, const std::string& value, IniValueKind kind,
                            const std::string& read);
// Notes a key as one its reader knows, though it does not read the value now.
void NoteKnownIniKey(const char* section, const char* key);
// Notes a value read whole that lies outside its key's range, from `lowest` to `highest` (empty: no
// upper bound), with the value taken instead.
void NoteOutOfRangeIniValue(const char* section, const char* key, const std::string& value, const std::string& taken,
                            const std::string& lowest, const std::string& highest);

// How much of a text reads as a number: whole (blanks and tabs may end it), its start only, or none.
enum IniRead : int { kIniReadWhole, kIniReadInPart, kIniNotRead };
// The text's leading integer as the platform's integer read takes it (blanks and control characters
// skipped, a sign, a prefix 0b, 0o or 0x for another base, the digits up to the first that is not one),
// from INT_MIN to UINT_MAX and kept in 32 bits as the platform keeps it; not read without a digit or
// past that range.
IniRead ReadIniIntegerText(const char* text, long long* value);
// The text's leading finite number with '.' as its decimal point, and that number's text as `read`.
IniRead ReadIniNumberText(const char* text, double* value, std::string* read);
// A key's number as ReadIniNumberText takes it; a number read in part is noted with what was read, one
// that does not read at all is noted with `fallbackText` and gives `fallback`.
double TakeIniNumberText(const char* section, const char* key, const std::string& text, double fallback,
                         const std::string& fallbackText);

// The platform's profile writes: a key's value (a null value removes the key, a null key the section)
// and a whole section from "key=value" texts each ended by a zero character (the section's keys are
// written anew, and its other lines stay where they stand). A file that no IniFileInMemory of the thread
// holds is read for the write, written in memory in its own encoding and stored whole; one that could not
// be read is not written (its error is noted). A section name, key or
// value holding a line end (CR or LF) is refused and noted as a failed write (ERROR_INVALID_DATA):
// written, it would end its line and start keys or sections of its own.
BOOL WriteIniString(const char* section, const char* key, const char* value, const char* file);
BOOL WriteIniSectionValues(const char* section, const char* values, const char* file);

// The value's leading number as a double with '.' as the decimal point, read at any length; 0 for an
// empty value; the default (as its text at the precision reads) when the key is missing or its value does
// not start with a finite number.
double ReadIniDouble(const char* section, const char* key, double defaultValue, int precision, const char* file);
// Writes the value as FormatIniDouble gives it; the platform's result.
BOOL WriteIniDouble(const char* section, const char* key, double value, int precision, const char* file);
// The double as INI text that reads back as the same value: with `precision` decimals when that form
// does and fits in 64 characters, else the shortest of "%.15g" to "%.17g" that does (at most 24).
std::string FormatIniDouble(double value, int precision);

// The module's plain text forms: a flag is any non-zero integer and is written "1" or "0"; an integer
// is written "%d"; a flag or an integer is its value's leading integer (ReadIniIntegerText), and one that
// is missing, empty or has none takes the default; a text is read into 1023 characters (a longer value is
// cut, and noted with what was kept; a value with a control character is noted as it stands) and written
// as held.
bool ReadIniFlag(const char* section, const char* key, int defaultValue, const char* file);
int ReadIniInt(const char* section, const char* key, int defaultValue, const char* file);
std::string ReadIniText(const char* section, const char* key, const char* defaultValue, const char* file);
BOOL WriteIniText(const char* section, const char* key, const std::string& value, const char* file);
BOOL WriteIniFlag(const char* section, const char* key, bool value, const char* file);
BOOL WriteIniInt(const char* section, const char* key, int value, const char* file);

// The names of all sections, each ended by a zero character, the list by one more.
bool ReadIniSectionNames(const char* file, std::vector<char>& buffer);
// True when one of the file's sections has this name, ignoring case.
bool IniSectionExists(const char* file, const char* section);
// Appends an empty section when the file has none of this name, in the file's own encoding; false when the
// file cannot be opened or written.
bool EnsureIniSection(const char* file, const char* section);

// The key's value whole, as the profile read hands it out; false when the file has no such key.
bool FindIniValue(const char* section, const char* key, const char* file, std::string& value);
// Gives the key of the file held in memory the value it held, as it stood, when the file was read; false
// without such a file or value.
bool RestoreIniValue(const char* section, const char* key, const char* file);

// The whole section as "key=value" strings, each ended by a zero character; the number of characters.
DWORD GetIniSection(const char* file, const char* section, std::vector<char>& buffer);
// A section's entries with a value, in the order the file holds them (of the first section of the name), as
// a file a user hands the module gives them: the key and the value trimmed of blanks, the value ending
// where a text file ends (at a zero byte or the end-of-file character 0x1A that only blanks and such
// characters follow). `cut` says that the value's text file ends with more after it, which a value cut
// there would lose, `ended` being the character it ends at; `lacking` says that the key or value holds a
// character the code page lacks. None for a missing section.
struct USER_INI_ENTRY {
    std::string key;
    std::string value;
    bool cut = false;
    char ended = 0;
    bool lacking = false;
};
std::vector<USER_INI_ENTRY> UserIniSection(const char* file, const char* section);
// The names of the keys with a value of the sections of the name after the first, which no read finds, in
// a file held in memory; none for a file not held.
std::vector<std::string> LaterIniSectionKeys(const char* file, const char* section);
// One value of any length; its length, 0 when it is missing or empty.
DWORD GetIniString(const char* file, const char* section, const char* key, std::vector<char>& buffer);

// The time of the file's last change in seconds since 1970; 0 when it cannot be examined.
int64_t GetFileModifiedTime(const char* file);
