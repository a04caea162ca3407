// A book checked before its day starts: the runner reads a numbered row only up to the first it cannot
// read, takes a missing file as an empty one and skips a step it does not know, so a broken book would
// play a different day without a word. Each fault is named with the file and the key instead.
#include "runner.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace runner {

namespace {

// Every KEY=VALUE of the section, in the file's order.
std::vector<std::pair<std::string, std::string>> SectionKeys(const std::string& book, const char* section) {
    std::vector<char> buffer(1 << 16);
    DWORD size = 0;
    for (;;) {
        size = GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()), book.c_str());
        if (size + 2 < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
    }
    std::vector<std::pair<std::string, std::string>> keys;
    for (const char* entry = buffer.data(); *entry; entry += strlen(entry) + 1) {
        const std::string text = entry;
        const size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        std::string key = text.substr(0, equals), value = text.substr(equals + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        value.erase(0, value.find_first_not_of(' '));
        keys.emplace_back(key, value);
    }
    return keys;
}

bool IsInteger(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    strtoll(text.c_str(), &end, 0);
    return *end == '\0' && errno == 0;
}

// A price past what a double holds ("1e400") is a number still: the runner's own books use it.
bool IsNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    strtod(text.c_str(), &end);
    return *end == '\0';
}

// The fields of a row: each named, numbers marked 'i' (integer) or 'n' (number), the rest text.
struct RowFormat {
    const char* prefix;  // the numbered key's name before its number, or a list key's whole name
    bool numbered;       // "Client1", "Client2", ...; else one key holding a list separated by ','
    char separator;
    const char* fields;  // "NAME:NAME:..." as the book's header writes it
    const char* kinds;   // one letter per field: t text, i integer, n number
    size_t required;     // fields a row must have; the rest may be left out
};

const RowFormat kRows[] = {
    {"Client", true, ':', "CLIENT:CURRENCY:TAG:KIND:MARKET-TYPE:CLIENT-TYPE:CASH", "tttiiin", 7},
    {"PartnerClient", true, ':', "CLIENT:CURRENCY:TAG:KIND:MARKET-TYPE:CLIENT-TYPE:CASH", "tttiiin", 7},
    {"FxClient", true, ':', "CLIENT:CURRENCY:TAG:KIND:MARKET-TYPE:CLIENT-TYPE:CASH", "tttiiin", 7},
    {"Position", true, ':', "CLIENT:ACCOUNT:SECURITY:KIND:BALANCE", "tttin", 5},
    {"PartnerPosition", true, ':', "CLIENT:ACCOUNT:SECURITY:KIND:BALANCE", "tttin", 5},
    {"Security", true, ':', "CLASS:CODE:TYPE:LOT:PRICE-DECIMALS", "ttiii", 5},
    {"Order", true, ':', "CLIENT:SECURITY:ORDER-NUMBER", "tti", 3},
    {"Trade", true, ':', "FIRM:CLIENT:CLASS:SECURITY:AMOUNT:COMMENT", "ttttnt", 6},
    {"FxSwap", true, ':', "CLASS:CODE:BASE:QUOTE:LOT:PRICE-DECIMALS:FIRST-DATE:SECOND-DATE:BASEPRICE:SETTLECODE",
     "ttttiiiint", 10},
    {"FxMoney", true, ':', "CLIENT:TAG:CURRENCY:BALANCE", "tttn", 4},
    {"Classes", false, ':', "CODE:NAME:KIND:FLAGS:KIND-FLAGS", "ttiii", 2},
    {"Discounts", false, ':', "CODE:INITIAL-LONG:INITIAL-SHORT:MINIMAL-LONG:MINIMAL-SHORT:FLAGS", "tnnnni", 6},
    {"Prices", false, '=', "SECURITY=PRICE", "tn", 2},
};

// What is wrong with one row of the format; empty when nothing is.
std::string RowFault(const RowFormat& format, const std::string& row) {
    const std::vector<std::string> names = SplitText(format.fields, format.separator);
    const std::vector<std::string> f = SplitText(row, format.separator);
    if (f.size() < format.required || f.size() > names.size()) {
        return std::to_string(f.size()) + (f.size() == 1 ? " field" : " fields") + " where " + format.fields + " has " +
               (format.required == names.size() ? "" : std::to_string(format.required) + " to ") +
               std::to_string(names.size());
    }
    if (f[0].empty()) return names[0] + " is empty";
    for (size_t i = 0; i < f.size(); ++i) {
        const char kind = format.kinds[i];
        if (kind == 'i' && !IsInteger(f[i])) return names[i] + " \"" + f[i] + "\" is not a whole number";
        if (kind == 'n' && !IsNumber(f[i])) return names[i] + " \"" + f[i] + "\" is not a number";
    }
    return std::string();
}

// The number after the prefix when the key is PREFIX followed by digits only; 0 otherwise.
int KeyNumber(const std::string& key, const std::string& prefix) {
    if (key.size() <= prefix.size() || _strnicmp(key.c_str(), prefix.c_str(), prefix.size()) != 0) return 0;
    for (size_t i = prefix.size(); i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return 0;
    }
    return atoi(key.c_str() + prefix.size());
}

// Numbered keys are read from 1 until the first missing one: a key past a gap would be left out.
void CheckNumbering(const std::string& section, const std::string& prefix, const std::vector<int>& numbers,
                    std::vector<std::string>& problems) {
    std::map<int, bool> present;
    for (int n : numbers) present[n] = true;
    int read = 0;
    while (present.count(read + 1)) ++read;
    for (const auto& number : present) {
        if (number.first <= read) continue;
        problems.push_back("[" + section + "] " + prefix + std::to_string(number.first) + ": there is no " + prefix +
                           std::to_string(read + 1) + ", so the runner stops before it" +
                           (read ? " at " + prefix + std::to_string(read) : std::string()));
        return;
    }
}

}  // namespace

std::vector<std::string> BookProblems(const std::string& book, const std::function<bool(const std::string&)>& knownVerb) {
    std::vector<std::string> problems;
    // The files the book names lie beside it.
    const std::string folder = FolderOf(book);
    for (const auto& [key, fallback] : {std::make_pair("ModuleIni", "vantrel.ini"), std::make_pair("EMailPairs", ""),
                                        std::make_pair("UIDPairs", ""), std::make_pair("MarginRepoTemplates", "")}) {
        const std::string name = ReadBook(book, "Terminal", key, fallback);
        if (name.empty()) continue;
        const std::string path = folder + "\\" + name;
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            problems.push_back(std::string("[Terminal] ") + key + "=" + name + ": there is no file " + path);
        }
    }
    // The market's rows.
    const std::vector<std::pair<std::string, std::string>> market = SectionKeys(book, "Market");
    for (const RowFormat& format : kRows) {
        std::vector<int> numbers;
        for (const auto& [key, value] : market) {
            const int number = format.numbered ? KeyNumber(key, format.prefix) : 0;
            if (format.numbered ? number <= 0 : _stricmp(key.c_str(), format.prefix) != 0) continue;
            if (number > 0) numbers.push_back(number);
            for (const std::string& row : format.numbered ? std::vector<std::string>{value} : SplitText(value, ',')) {
                if (!format.numbered && row.empty()) continue;
                const std::string fault = RowFault(format, row);
                if (!fault.empty()) {
                    problems.push_back("[Market] " + key + "=" + value + (format.numbered ? "" : ": the item \"" + row + "\"") +
                                       ": " + fault);
                }
            }
        }
        if (format.numbered) CheckNumbering("Market", format.prefix, numbers, problems);
    }
    // The steps.
    std::vector<int> steps;
    for (const auto& [key, value] : SectionKeys(book, "Day")) {
        const int number = KeyNumber(key, "Step");
        if (number <= 0) continue;
        steps.push_back(number);
        const std::string verb = value.substr(0, value.find(' '));
        if (verb.empty()) {
            problems.push_back("[Day] " + key + "=: the step is empty");
        } else if (!knownVerb(verb)) {
            problems.push_back("[Day] " + key + "=" + value + ": unknown verb \"" + verb + "\"");
        }
    }
    if (steps.empty()) problems.push_back("[Day]: no steps (Step1, Step2, ...), so there is no day to play");
    CheckNumbering("Day", "Step", steps, problems);
    return problems;
}

}  // namespace runner
