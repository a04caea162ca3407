// Small text functions: in-place edits of C texts, delimited lists, currency codes, the client-code
// field of transactions, system error texts and a word search filter.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

// In place; each returns its text (null stays null).
char* ReplaceChar(char* text, char from, char to);
// Removes every blank and line feed (tabs and carriage returns stay).
char* RemoveBlanks(char* text);
// Null or empty.
inline bool IsEmptyText(const char* text) { return !text || !*text; }
// A blank or a tab.
inline bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }
// Characters below 0x20, and 0x7F: none of them is text a user means.
inline bool IsControlCharacter(unsigned char c) { return c < 0x20 || c == 0x7F; }
// The text with every run of control characters made one blank; with `keepLayout` the line ends and
// tabs of a message's own lines stay as they are.
std::string CleanControlCharacters(const std::string& text, bool keepLayout = false);
// The first character of a line of text that a text file line may not hold: a zero byte or a control
// character other than tab; -1 when there is none. The line comes without its line feed and without
// the carriage return before it.
int FindControlCharacter(const char* line, size_t length);
// Only the blank counts.
char* TrimRight(char* text);
char* TrimLeft(char* text);
char* Trim(char* text);
// Removes blanks, tabs, line feeds and carriage returns from the chosen ends.
void TrimString(std::string& text, bool leading, bool trailing);

// Copies the text up to the separator (or its end) into the buffer and returns the rest after the
// separator, or the end of the text. Null for a null or empty text and for a part that does not fit.
const char* GetNextToken(const char* text, char* buffer, size_t size, char separator);
// Splits at the separator (one at the very start is skipped) into trimmed parts; with `skipEmpty` the
// empty ones are left out. A part longer than a positive `maxItemLength` ends the split with false,
// the parts before it kept. True when at least one part was taken. The container may be null.
bool SplitStringToList(std::vector<std::string>* list, const char* text, int maxItemLength, char separator,
                       bool skipEmpty);
bool SplitStringToSet(std::set<std::string>* set, const char* text, int maxItemLength, char separator,
                      bool skipEmpty);
// True when a trimmed item of the list equals the value.
bool IsInList(const char* value, char separator, const char* list, bool caseSensitive);

// Formats (at most 1023 characters; a longer text is dropped) and appends to the buffer, cut to its size.
void AppendFormat(char* buffer, size_t size, const char* format, ...);

// kept == text, without measuring the text first: for the short codes compared row after row, the
// runtime's length and compare calls cost more than the compare itself. The text must not be null.
inline bool SameText(const std::string& kept, const char* text) {
    const char* chars = kept.data();
    const size_t length = kept.size();
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != chars[i] || text[i] == '\0') return false;
    }
    return text[length] == '\0';
}

// "RUR", "RUB" and "SUR" name one currency.
bool IsRoubleCode(const char* code);
bool SameCurrencyCode(const char* a, const char* b);

// Joins the first `limit` items of a container in its order (each visited item counts towards the
// limit, empty or not) with the separator between the texts written; with skipEmpty an empty item adds
// nothing. A container with more items than the limit gets the separator and "..." at the end.
template <class Container>
std::string JoinTextItems(const Container& items, const char* separator, bool skipEmpty, unsigned long long limit) {
    const char* sep = separator ? separator : "";
    std::string result;
    unsigned long long taken = 0;
    for (auto it = items.begin(); it != items.end() && taken < limit; ++it, ++taken) {
        if (it->empty() && skipEmpty) continue;
        if (!result.empty()) result += sep;
        result += *it;
    }
    if (items.size() > limit) {
        result += sep;
        result += "...";
    }
    return result;
}

// The client-code field of a transaction: the client code and the comment joined by "/", at most
// kOrderCommentLength characters, which is also the longest comment the settings pages take for an order.
// Flag 0x200 marks classes whose field always carries the code's own "/". The comment is free text: its
// control characters become blanks; the code stays as given, for the order's own check.
constexpr int kOrderCommentLength = 34;
constexpr int kClientCodeSlashFlag = 0x200;
std::string ComposeClientCodeComment(int flags, const char* clientCode, const char* comment);
// The same field as it would be whole, neither code nor comment cut: longer than kOrderCommentLength
// when the field cannot carry it.
std::string ComposeWholeClientCodeComment(int flags, const char* clientCode, const char* comment);
// The length of the code as that whole field opens with it (with its own "/" in a class of flag 0x200):
// a field too short for the whole text keeps the code whole and cuts what follows it, the comment.
size_t ClientCodePartLength(int flags, const char* clientCode);

// A value of a transaction text, whose "NAME=value" fields each end with the separator: true when it
// holds neither the separator, which would add fields of its own, nor a control character (a line end
// starts another transaction in a file, and no field means one). Else false with the reason naming the
// field and showing the value with its control characters as blanks.
bool CheckTransValue(const std::string& value, const std::string& field, const char* separator, std::string& error);

// The system's text for the calling thread's last error; with `clean` on one trimmed line.
std::string LastErrorText(bool clean);
// The platform's upper case of ANSI text; empty for null.
std::string ToUpperString(const char* text);

// Matches texts that contain the whole search text, or every one of its words.
struct TEXT_SEARCH_FILTER {
    std::string text;             // upper case
    std::set<std::string> words;  // upper case; only when the text has a blank

    void Init(const char* searchText);
    // `upperText` must already be in upper case.
    bool Matches(const char* upperText) const;
};
