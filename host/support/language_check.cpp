#include "language_check.h"

#include <algorithm>
#include <cstring>

namespace language_check {

namespace {

// Code page 1251: Cyrillic letters are 0xC0 to 0xFF, with 0xA8 and 0xB8 (Ё and ё) among the rest.
bool IsCyrillic(unsigned char c) { return c >= 0xC0 || c == 0xA8 || c == 0xB8; }
bool IsSmallLatin(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsCapitalLatin(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return IsCyrillic(c) || IsSmallLatin(c) || IsCapitalLatin(c); }

const char* const kRussianKeeps[] = {"Margin", "Call", "e-mail", "Matchref", "Vantrel", "Workstation", "tri"};

// A word as it stands between blanks, without the marks around it.
std::string Trimmed(const std::string& word) {
    auto inWord = [](char c) { return IsLetter(static_cast<unsigned char>(c)) || IsDigit(static_cast<unsigned char>(c)); };
    size_t begin = 0, end = word.size();
    while (begin < end && !inWord(word[begin])) ++begin;
    while (end > begin && !inWord(word[end - 1])) --end;
    return word.substr(begin, end - begin);
}

// A name as settings keys and tables are written: Latin letters and digits, with a capital inside it
// besides the first letter (MinSendingThreshold, MCalls, PortfolioLog). No word of a sentence is so. A
// user's key that the module cannot show whole, a byte of it damaged or lacking in the code page, shows
// "?" in its place and is a name all the same ("Cur?rencyClassCode").
bool IsWrittenAsName(const std::string& word) {
    if (word.size() < 2 || !IsCapitalLatin(static_cast<unsigned char>(word[0]))) return false;
    bool innerCapital = false;
    for (size_t i = 0; i < word.size(); ++i) {
        const unsigned char c = word[i];
        if (!IsSmallLatin(c) && !IsCapitalLatin(c) && !IsDigit(c) && c != '?') return false;
        innerCapital = innerCapital || (i > 0 && IsCapitalLatin(c));
    }
    return innerCapital;
}

bool IsData(const std::string& word) {
    if (word.empty()) return true;
    if (IsWrittenAsName(word)) return true;
    bool capitalsOnly = true;
    for (unsigned char c : word) {
        if (IsDigit(c)) return true;
        if (IsSmallLatin(c) || IsCyrillic(c)) capitalsOnly = false;
    }
    if (capitalsOnly) return true;
    // A file name: letters after its last dot.
    const size_t dot = word.rfind('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < word.size();
}

// A word kept as it stands, or made of such words and Russian ones joined by hyphens ("tri-файлов").
bool IsKeptInRussian(const std::string& word) {
    auto kept = [](const std::string& part) {
        for (const char* name : kRussianKeeps) {
            if (part == name) return true;
        }
        for (unsigned char c : part) {
            if (IsSmallLatin(c)) return false;
        }
        return true;
    };
    if (kept(word)) return true;
    for (size_t begin = 0; begin <= word.size();) {
        const size_t hyphen = std::min(word.find('-', begin), word.size());
        if (!kept(word.substr(begin, hyphen - begin))) return false;
        begin = hyphen + 1;
    }
    return true;
}

// A printf field ("%s", "%.*f", "%llu", "%%") is where data goes, not a word.
std::string WithoutFormatFields(const std::string& text) {
    std::string rest;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            rest += text[i];
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && strchr("-+ #0123456789.*hlIzjt", text[j])) ++j;
        if (j < text.size() && (IsLetter(static_cast<unsigned char>(text[j])) || text[j] == '%')) {
            rest += ' ';
            i = j;
        } else {
            rest += text[i];
        }
    }
    return rest;
}

// The texts, the longer first, so that a text inside another is not cut out of it.
std::vector<std::string> LongerFirst(const std::set<std::string>& texts) {
    std::vector<std::string> byLength(texts.begin(), texts.end());
    std::stable_sort(byLength.begin(), byLength.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return byLength;
}

// Each place where the text stands, a blank instead.
void CutOut(std::string& rest, const std::string& text) {
    if (text.empty()) return;
    for (size_t at = rest.find(text); at != std::string::npos; at = rest.find(text, at)) rest.replace(at, text.size(), " ");
}

}  // namespace

std::vector<std::string> ForeignWords(const std::string& text, LANGID language, const std::set<std::string>& names,
                                      const std::set<std::string>& userValues) {
    std::vector<std::string> found;
    const WORD primary = PRIMARYLANGID(language);
    if (primary != LANG_RUSSIAN && primary != LANG_ENGLISH) return found;
    std::string rest = WithoutFormatFields(text);
    // A user's value only where the text quotes it ("bcc", 'Codes', [Codes], «true»): the same word
    // unquoted is the module's own.
    static const char* const kQuotes[][2] = {{"\"", "\""}, {"'", "'"}, {"[", "]"}, {"\xAB", "\xBB"}};
    for (const std::string& value : LongerFirst(userValues)) {
        if (value.empty()) continue;
        for (const auto& quote : kQuotes) CutOut(rest, quote[0] + value + quote[1]);
    }
    for (const std::string& name : LongerFirst(names)) CutOut(rest, name);
    size_t at = 0;
    while (at < rest.size()) {
        const size_t begin = rest.find_first_not_of(" \t\r\n", at);
        if (begin == std::string::npos) break;
        const size_t end = rest.find_first_of(" \t\r\n", begin);
        at = end == std::string::npos ? rest.size() : end;
        const std::string raw = rest.substr(begin, at - begin);
        // A driver's diagnostic ("[unixODBC][Driver Manager]Data source ...") is data to its line's end.
        const size_t tagEnd = raw[0] == '[' ? raw.find(']') : std::string::npos;
        if (tagEnd != std::string::npos && tagEnd + 1 < raw.size() &&
            (raw[tagEnd + 1] == '[' || IsLetter(static_cast<unsigned char>(raw[tagEnd + 1])))) {
            const size_t lineEnd = rest.find('\n', begin);
            at = lineEnd == std::string::npos ? rest.size() : lineEnd;
            continue;
        }
        // Paths and file patterns are data as a whole.
        if (raw.find_first_of("\\/*|") != std::string::npos) continue;
        const std::string word = Trimmed(raw);
        if (IsData(word)) continue;
        bool foreign = false;
        for (unsigned char c : word) {
            if (primary == LANG_ENGLISH ? IsCyrillic(c) : IsSmallLatin(c)) foreign = true;
        }
        if (foreign && (primary == LANG_ENGLISH || !IsKeptInRussian(word))) found.push_back(word);
    }
    return found;
}

}  // namespace language_check
