// A book checked before its day starts: the runner reads a numbered row only up to the first it cannot
// read, takes a missing file as an empty one and skips a step it does not know, so a broken book would
// play a different day without a word. Each fault is named with the file and the key instead.
#include "runner.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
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

// A whole number the terminal's rows hold in 32 bits (a lot, a kind, a date): signed, or a mask of flags.
bool IsInteger32(const std::string& text) {
    if (!IsInteger(text)) return false;
    const long long value = strtoll(text.c_str(), nullptr, 0);
    return value >= INT32_MIN && value <= static_cast<long long>(UINT32_MAX);
}

// Any number, as the steps the user types take it ("1e400" and "nan" among them).
bool IsNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    strtod(text.c_str(), &end);
    return *end == '\0';
}

// A number the terminal gives: none is not a number, infinite or past what a double holds ("1e400").
bool IsFiniteNumber(const std::string& text) { return IsNumber(text) && std::isfinite(strtod(text.c_str(), nullptr)); }

// What is wrong with a number the terminal would give, named `what`; empty when nothing is.
std::string FiniteFault(const std::string& text, const std::string& what) {
    if (!IsNumber(text)) return what + " \"" + text + "\" is not a number";
    if (!IsFiniteNumber(text)) return what + " \"" + text + "\" is not a finite number";
    return std::string();
}

// The fields of a row: each named, numbers marked 'i' (a whole number of 32 bits), 'w' (a whole number of
// 64 bits), 'n' (a finite number) or 'p' (a price: a finite number, not negative), the rest text.
struct RowFormat {
    const char* prefix;  // the numbered key's name before its number, or a list key's whole name
    bool numbered;       // "Client1", "Client2", ...; else one key holding a list separated by ','
    char separator;
    const char* fields;  // "NAME:NAME:..." as the book's header writes it
    const char* kinds;   // one letter per field: t text, i whole of 32 bits, w whole of 64 bits, n finite number,
                         // p price
    size_t required;     // fields a row must have; the rest may be left out
};

const RowFormat kRows[] = {
    {"Client", true, ':', "CLIENT:CURRENCY:TAG:KIND:MARKET-TYPE:CLIENT-TYPE:CASH", "tttiiin", 7},
    {"PartnerClient", true, ':', "CLIENT:CURRENCY:TAG:KIND:MARKET-TYPE:CLIENT-TYPE:CASH", "tttiiin", 7},
    {"FxClient", true, ':', "CLIENT:CURRENCY:TAG:KIND:MARKET-TYPE:CLIENT-TYPE:CASH", "tttiiin", 7},
    {"Position", true, ':', "CLIENT:ACCOUNT:SECURITY:KIND:BALANCE:FLAGS", "tttini", 5},
    {"PartnerPosition", true, ':', "CLIENT:ACCOUNT:SECURITY:KIND:BALANCE:FLAGS", "tttini", 5},
    {"Security", true, ':', "CLASS:CODE:TYPE:LOT:PRICE-DECIMALS", "ttiii", 5},
    {"Order", true, ':', "CLIENT:SECURITY:ORDER-NUMBER", "ttw", 3},
    {"Futures", true, ':', "CLASS:CODE:BASE-CLASS:BASE:EXPIRY:DEPOSIT:DEPTH", "ttttipi", 6},
    {"Holding", true, ':', "CLIENT:SECURITY:NET", "tti", 3},
    {"FutAccount", true, ':', "CLIENT:LIMIT:LIQUID", "tnn", 3},
    {"Trade", true, ':', "FIRM:CLIENT:CLASS:SECURITY:AMOUNT:COMMENT", "ttttnt", 6},
    {"FxSwap", true, ':', "CLASS:CODE:BASE:QUOTE:LOT:PRICE-DECIMALS:FIRST-DATE:SECOND-DATE:BASEPRICE:SETTLECODE",
     "ttttiiiint", 10},
    {"FxMoney", true, ':', "CLIENT:TAG:CURRENCY:BALANCE", "tttn", 4},
    {"Classes", false, ':', "CODE:NAME:KIND:FLAGS:KIND-FLAGS", "ttiwi", 2},
    {"Discounts", false, ':', "CODE:INITIAL-LONG:INITIAL-SHORT:MINIMAL-LONG:MINIMAL-SHORT:FLAGS", "tnnnni", 6},
    {"Prices", false, '=', "SECURITY=PRICE", "tp", 2},
    {"SmsForms", false, ':', "CODE:TEXT-LENGTH", "ti", 1},
    {"ClientParam", true, ':', "CLIENT:KIND:CODE:VALUE", "tiin", 4},
    {"GlobalLimit", true, ':', "CLIENT:KIND:CODE:QUOTA", "titn", 4},
};

std::string PriceFault(const std::string& text, const std::string& what);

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
        if ((kind == 'i' || kind == 'w') && !IsInteger(f[i])) return names[i] + " \"" + f[i] + "\" is not a whole number";
        if (kind == 'i' && !IsInteger32(f[i])) return names[i] + " \"" + f[i] + "\" is past what 32 bits hold";
        const std::string fault = kind == 'n' ? FiniteFault(f[i], names[i]) : kind == 'p' ? PriceFault(f[i], names[i]) : "";
        if (!fault.empty()) return fault;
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

// ----- a step's arguments, as the header of samples/book.ini writes them for its verb

// The words of the arguments, split at blanks.
std::vector<std::string> SplitWords(const std::string& args) {
    std::vector<std::string> words;
    for (const std::string& word : SplitText(args, ' ')) {
        if (!word.empty()) words.push_back(word);
    }
    return words;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A whole number of at least `least`; the fault names it as `what`, a number of `unit`.
std::string WholeFault(const std::string& text, const std::string& what, long long least = 0, const char* unit = "") {
    if (!IsInteger(text)) return what + " " + Quoted(text) + " is not a whole number" + unit;
    if (strtoll(text.c_str(), nullptr, 0) < least) return what + " " + Quoted(text) + " is below " + std::to_string(least);
    return std::string();
}

std::string PriceFault(const std::string& text, const std::string& what) {
    const std::string fault = FiniteFault(text, what);
    if (fault.empty() && strtod(text.c_str(), nullptr) < 0) return what + " " + Quoted(text) + " is negative";
    return fault;
}

// The terminal's answers, "3,6,-1": whole numbers separated by commas.
std::string AnswersFault(const std::string& text) {
    for (const std::string& answer : SplitText(text, ',')) {
        if (!IsInteger(answer)) return "the answers " + Quoted(text) + " are not whole numbers separated by commas";
    }
    return std::string();
}

std::string CountFault(const std::vector<std::string>& words, size_t least, size_t most, const char* form) {
    if (words.size() >= least && words.size() <= most) return std::string();
    return std::to_string(words.size()) + (words.size() == 1 ? " argument" : " arguments") + " where the verb takes " +
           form;
}

// One whole number, named `what`.
std::string OneWholeFault(const std::vector<std::string>& words, const char* what, const char* unit = "") {
    const std::string fault = CountFault(words, 1, 1, what);
    return fault.empty() ? WholeFault(words[0], what, 0, unit) : fault;
}

// "FIRM:CLIENT:CURRENCY:TAG:KIND,...", the client rows of a pass or of the selection.
std::string ClientRowsFault(const std::string& rows) {
    for (const std::string& row : SplitText(rows, ',')) {
        const std::vector<std::string> f = SplitText(row, ':');
        if (f.size() != 5 || f[0].empty() || f[1].empty()) return "the row " + Quoted(row) + " is not FIRM:CLIENT:CURRENCY:TAG:KIND";
        const std::string fault = WholeFault(f[4], "its KIND");
        if (!fault.empty()) return "the row " + Quoted(row) + ": " + fault;
    }
    return std::string();
}

// "NAME=VALUE;...", each name as the check takes it (it says what is wrong with one, empty when nothing is).
std::string ChangesFault(const std::string& changes, std::string (*nameFault)(const std::string& name)) {
    for (const std::string& change : SplitText(changes, ';')) {
        const size_t equals = change.find('=');
        if (equals == std::string::npos || equals == 0) return "the change " + Quoted(change) + " is not NAME=VALUE";
        const std::string fault = nameFault(change.substr(0, equals));
        if (!fault.empty()) return "the change " + Quoted(change) + ": " + fault;
    }
    return std::string();
}

std::string ControlIdFault(const std::string& name) { return WholeFault(name, "the control id"); }

std::string SheetNameFault(const std::string& name) {
    for (const char* key : {"firm", "file", "client", "ini", "picture"}) {
        if (name == key) return std::string();
    }
    if (IsInteger(name)) return std::string();
    return "the name " + Quoted(name) + " is neither a control id nor firm, file, client, ini or picture";
}

std::string SettingNameFault(const std::string& name) {
    const size_t slash = name.find('/');
    if (slash != std::string::npos && slash > 0 && slash + 1 < name.size()) return std::string();
    return "the key " + Quoted(name) + " is not SECTION/KEY";
}

// The arguments of a step as the checks take them: its words, and the whole text after the verb.
using Words = const std::vector<std::string>&;
using Args = const std::string&;

std::string NoArguments(Words words, Args) { return words.empty() ? std::string() : "the verb takes no arguments"; }
std::string OnePosition(Words words, Args) { return OneWholeFault(words, "the position"); }

struct VerbArguments {
    const char* verb;
    std::string (*fault)(Words words, Args args);
};

const VerbArguments kVerbArguments[] = {
    {"connect", NoArguments},
    {"disconnect", NoArguments},
    {"tick", NoArguments},
    {"prices", NoArguments},
    {"quickcommands", NoArguments},
    {"closingreport", NoArguments},
    {"rolloverreport", NoArguments},
    {"fxmarket", NoArguments},
    {"fxrolloverreport", NoArguments},
    {"margintable", NoArguments},
    {"transactions", NoArguments},
    {"menu", OnePosition},
    {"toolbar", OnePosition},
    {"click", [](Words words, Args args) {
         const size_t dot = args.find('.');
         if (words.size() != 1 || dot == std::string::npos) return OnePosition(words, args);
         const std::string fault = WholeFault(args.substr(0, dot), "the position");
         return fault.empty() ? WholeFault(args.substr(dot + 1), "the submenu's position") : fault;
     }},
    {"contextmenu", [](Words words, Args) { return OneWholeFault(words, "the kind of table"); }},
    {"wait", [](Words words, Args) { return OneWholeFault(words, "the wait", " of seconds"); }},
    {"pass", [](Words words, Args args) {
         const std::string fault = CountFault(words, 0, 1, "none or the client rows FIRM:CLIENT:CURRENCY:TAG:KIND,...");
         return fault.empty() && !words.empty() ? ClientRowsFault(args) : fault;
     }},
    {"select", [](Words words, Args args) {
         const std::string fault = CountFault(words, 1, 1, "the client rows FIRM:CLIENT:CURRENCY:TAG:KIND,...");
         return fault.empty() ? ClientRowsFault(args) : fault;
     }},
    {"price", [](Words words, Args args) {
         std::string fault = CountFault(words, 1, 1, "the prices SECURITY=PRICE,...");
         for (const std::string& item : SplitText(args, ',')) {
             const size_t equals = item.find('=');
             if (fault.empty() && (equals == std::string::npos || equals == 0)) {
                 fault = "the item " + Quoted(item) + " is not SECURITY=PRICE";
             }
             if (fault.empty()) fault = PriceFault(item.substr(equals + 1), "the price of " + item.substr(0, equals));
         }
         return fault;
     }},
    {"event", [](Words words, Args) {
         std::string fault = CountFault(words, 1, 4, "the event's code and up to three whole numbers");
         for (size_t i = 0; fault.empty() && i < words.size(); ++i) {
             fault = WholeFault(words[i], i ? "the argument" : "the code", LLONG_MIN);
         }
         return fault;
     }},
    {"trade", [](Words words, Args args) {
         const std::vector<std::string> f = SplitText(args, ':');
         if (words.size() != 1 || f.size() != 7) {
             return "the order " + Quoted(args) + " is not CLIENT:ACCOUNT:CLASS:SECURITY:B|S:LOTS:PRICE";
         }
         if (f[4] != "B" && f[4] != "S") return "the side " + Quoted(f[4]) + " is neither B nor S";
         if (!IsFiniteNumber(f[5]) || !(strtod(f[5].c_str(), nullptr) > 0)) {
             return "the lots " + Quoted(f[5]) + " are not a finite number above 0";
         }
         return PriceFault(f[6], "the price");
     }},
    {"schedule", [](Words words, Args) {
         std::string fault = CountFault(words, 3, 3, "PAGE IN LENGTH");
         for (size_t i = 0; fault.empty() && i < words.size(); ++i) {
             fault = WholeFault(words[i], i == 0 ? "the page" : i == 1 ? "the opening" : "the length", 0, i ? " of seconds" : "");
         }
         return fault;
     }},
    {"until", [](Words, Args args) {
         return args == "open" || args == "close" ? std::string() : "the verb takes \"open\" or \"close\"";
     }},
    {"dialog", [](Words, Args args) {
         return args == "ok" || args == "cancel" ? std::string() : "the verb takes \"ok\" or \"cancel\"";
     }},
    {"settings", [](Words words, Args args) {
         return words.empty() ? "the verb takes the changes SECTION/KEY=VALUE;..." : ChangesFault(args, SettingNameFault);
     }},
    {"sheet", [](Words, Args args) {
         const std::string cancel = " cancel";
         const bool cancelled = args.size() >= cancel.size() && args.compare(args.size() - cancel.size(), cancel.size(), cancel) == 0;
         const std::string changes = cancelled ? args.substr(0, args.size() - cancel.size()) : args;
         const size_t bar = changes.find('|');
         const std::string fault = WholeFault(changes.substr(0, bar), "the page");
         if (!fault.empty() || bar == std::string::npos || bar + 1 == changes.size()) return fault;
         return ChangesFault(changes.substr(bar + 1), SheetNameFault);
     }},
    {"windows", [](Words words, Args) {
         const bool fits = words.empty() || (words.size() == 2 && words[0] == "picture");
         return fits ? std::string() : "the verb takes nothing or \"picture NAME\"";
     }},
    {"columns", [](Words words, Args args) {
         const size_t bar = args.find('|');
         if (words.size() != 1 || bar == std::string::npos) return std::string("the verb takes W[.L]|C,C,...");
         const std::vector<std::string> window = SplitText(args.substr(0, bar), '.');
         std::string fault = window.size() > 2 ? "the window " + Quoted(args.substr(0, bar)) + " is not W[.L]" : "";
         for (size_t i = 0; fault.empty() && i < window.size(); ++i) fault = WholeFault(window[i], i ? "the list" : "the window", 1);
         for (const std::string& column : SplitText(args.substr(bar + 1), ',')) {
             if (fault.empty()) fault = WholeFault(column, "the column");
         }
         return fault;
     }},
    {"marginrollover", [](Words words, Args args) {
         if (words.empty()) return std::string("the verb takes the menu position and the edits ID=VALUE;...");
         const std::string fault = WholeFault(words[0], "the position");
         const size_t space = args.find(' ');
         return fault.empty() && space != std::string::npos ? ChangesFault(args.substr(space + 1), ControlIdFault) : fault;
     }},
    {"orderstable", [](Words words, Args) {
         const std::string command = words.empty() ? std::string() : words[0];
         if (command == "send") {
             const std::string fault = CountFault(words, 2, 2, "\"send\" and the answers R,...");
             return fault.empty() ? AnswersFault(words[1]) : fault;
         }
         if (command == "kill") {
             std::string fault = CountFault(words, 3, 3, "\"kill\", the line and the answers K,...");
             if (fault.empty()) fault = WholeFault(words[1], "the line", 1);
             return fault.empty() ? AnswersFault(words[2]) : fault;
         }
         if (command != "export") return std::string("the verb takes \"send\", \"kill\" or \"export\"");
         const std::string fault = CountFault(words, 2, 3, "\"export\", the file's name and how its disk fails");
         if (!fault.empty() || words.size() == 2 || words[2] == "full" || words[2] == "read-only" || words[2] == "removed") {
             return fault;
         }
         return "the disk " + Quoted(words[2]) + " is neither full, read-only nor removed";
     }},
    {"rollover", [](Words words, Args) {
         RolloverChoice choice;
         return ReadRolloverChoice(words, choice) ? std::string()
                                                  : std::string("the verb takes [long|short|all] [PARTNER] [internal]");
     }},
    {"closepositions", [](Words words, Args) {
         std::string fault = CountFault(words, 1, 5, "N C FROM TO [PARAMETER]");
         if (fault.empty()) fault = WholeFault(words[0], "the position");
         if (fault.empty() && words.size() > 1 && words[1] != "1" && words[1] != "2" && words[1] != "3") {
             fault = "the criterion " + Quoted(words[1]) + " is not 1, 2 or 3";
         }
         for (size_t i = 2; fault.empty() && i < words.size() && i < 4; ++i) {
             if (!IsNumber(words[i])) fault = "the bound " + Quoted(words[i]) + " is not a number";
         }
         if (fault.empty() && words.size() == 5) {
             fault = words[1] == "3" ? WholeFault(words[4], "the risk parameter") : "only criterion 3 takes a risk parameter";
         }
         return fault;
     }},
    {"closing", [](Words words, Args) {
         if (words.empty()) return std::string();
         if (words[0] != "execute") return std::string("the verb takes nothing or \"execute R,... K,...\"");
         std::string fault = CountFault(words, 1, 3, "\"execute\" and the answers R,... K,...");
         for (size_t i = 1; fault.empty() && i < words.size(); ++i) fault = AnswersFault(words[i]);
         return fault;
     }},
    {"fxrollover", [](Words words, Args) { return CountFault(words, 3, 3, "CURRENCY DONOR ACCOUNT"); }},
};

// What is wrong with the step's arguments for its verb; empty when nothing is, or the verb is not known.
std::string StepArgumentsFault(const std::string& verb, const std::string& args) {
    for (const VerbArguments& entry : kVerbArguments) {
        if (verb == entry.verb) return entry.fault(SplitWords(args), args);
    }
    return std::string();
}

// The classes a market's rows name are ones it declares: a transaction form of a class that is not
// there has no class to be added to (the runner ended on it, uncaught), a security of one would belong
// to no class, and a swap of a class that is not a swap class has no row for its legs.
void ClassProblems(const std::vector<std::pair<std::string, std::string>>& market, std::vector<std::string>& problems) {
    std::map<std::string, std::string> lists;  // key (lower case) -> value
    for (const auto& [key, value] : market) {
        std::string lower = key;
        for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        lists[lower] = value;
    }
    if (lists["firm"].empty()) return;
    auto codes = [&lists](const char* key) {
        std::set<std::string> found;
        for (const std::string& item : SplitText(lists[key], ',')) {
            const std::string code = item.substr(0, item.find(':'));
            if (!code.empty()) found.insert(code);
        }
        return found;
    };
    std::set<std::string> classes = codes("classes");
    if (classes.empty()) {
        problems.push_back("[Market]: no Classes (CODE:NAME,...), so the firm's market has no class to trade in");
    }
    const std::set<std::string> repo = codes("repoclasses"), swaps = codes("fxclasses");
    classes.insert(repo.begin(), repo.end());
    auto unknown = [&problems](const std::string& where, const std::string& code, const char* declaring) {
        problems.push_back("[Market] " + where + ": the class " + Quoted(code) + " is in no " + declaring + " row");
    };
    for (const std::string& code : SplitText(lists["forms"], ',')) {
        if (!code.empty() && !classes.count(code)) unknown("Forms=" + lists["forms"], code, "Classes or RepoClasses");
    }
    for (const std::string& item : SplitText(lists["smsforms"], ',')) {
        const std::string code = item.substr(0, item.find(':'));
        if (!code.empty() && !classes.count(code)) unknown("SmsForms=" + lists["smsforms"], code, "Classes or RepoClasses");
    }
    for (const auto& [key, value] : market) {
        const std::string code = value.substr(0, value.find(':'));
        if ((KeyNumber(key, "Security") > 0 || KeyNumber(key, "Futures") > 0) && !classes.count(code)) {
            unknown(key + "=" + value, code, "Classes or RepoClasses");
        } else if (KeyNumber(key, "FxSwap") > 0 && !swaps.count(code)) {
            unknown(key + "=" + value, code, "FxClasses");
        }
    }
}

// A line before the book's first section header is in no section: the terminal's profile reads never
// reach it, so a key there would be left out without a word (the day played in the terminal's own
// language, with the sample's settings file, ...). Blank lines and comments may stand there.
void LinesBeforeAnyHeader(const std::string& book, std::vector<std::string>& problems) {
    std::string bytes = ReadBytes(book);
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    // A line ends at a line feed, a carriage return or both.
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i] == '\r' ? '\n' : bytes[i];
    }
    int number = 0;
    for (const std::string& line : SplitText(text, '\n')) {
        ++number;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';') continue;
        if (line[first] == '[') return;
        problems.push_back("line " + std::to_string(number) + " " + Quoted(line) +
                           " stands before any section header, where no section holds it");
    }
}

}  // namespace

namespace {

// The UTF-8 text in the terminal's code page; false when it holds a character the code page has not.
bool InCodePage(const std::string& utf8, std::string* text) {
    text->clear();
    if (utf8.empty()) return true;
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, &wide[0], length);
    text->resize(wide.size() * 2);
    BOOL lost = FALSE;
    const int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, &(*text)[0],
                                            static_cast<int>(text->size()), nullptr, &lost);
    text->resize(written > 0 ? static_cast<size_t>(written) : 0);
    return written > 0 && !lost;
}

}  // namespace

std::string BookInCodePage(const std::string& book, const std::string& copy, std::string* fault) {
    std::string bytes = ReadBytes(book);
    const std::string codePage = "code page " + std::to_string(GetACP());
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
        *fault = "it is saved as UTF-16, which the runner does not read: save it as UTF-8 or in " + codePage;
        return std::string();
    }
    const bool marked = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (marked) bytes.erase(0, 3);
    // Without the mark a book is UTF-8 when its bytes read so: Cyrillic text in code page 1251 never
    // does, as its letters' bytes follow one another where UTF-8 wants a lead byte and its followers.
    const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const bool utf8 = plain || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                                   static_cast<int>(bytes.size()), nullptr, 0) > 0;
    if (!marked && (plain || !utf8)) return book;
    if (!utf8) {
        *fault = "it starts with the mark of UTF-8, but its text is not UTF-8";
        return std::string();
    }
    // Line by line, so that a character the code page has not is named with its line.
    std::string converted;
    const std::vector<std::string> lines = SplitText(bytes, '\n');
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string text;
        if (!InCodePage(lines[i], &text)) {
            std::string shown = lines[i];
            if (!shown.empty() && shown.back() == '\r') shown.pop_back();
            *fault = "it is saved as UTF-8, and its line " + std::to_string(i + 1) + " \"" + shown +
                     "\" holds a character that " + codePage + " does not have";
            return std::string();
        }
        converted += text + (i + 1 < lines.size() ? "\n" : "");
    }
    CreateDirectoryA(FolderOf(copy).c_str(), nullptr);
    FILE* file = fopen(copy.c_str(), "wb");
    bool saved = file && fwrite(converted.data(), 1, converted.size(), file) == converted.size();
    if (file) saved = fclose(file) == 0 && saved;
    if (!saved) {
        *fault = "it is saved as UTF-8, and its copy in " + codePage + " could not be written to " + copy;
        return std::string();
    }
    return copy;
}

std::vector<std::string> BookProblems(const std::string& book, const std::string& folder,
                                      const std::function<bool(const std::string&)>& knownVerb) {
    std::vector<std::string> problems;
    LinesBeforeAnyHeader(book, problems);
    // The files the book names lie beside it.
    std::vector<std::pair<const char*, const char*>> files = {{"ModuleIni", "vantrel.ini"}};
    for (const BookFile& file : kBookFiles) files.emplace_back(file.bookKey, "");
    for (const auto& [key, fallback] : files) {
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
    ClassProblems(market, problems);
    // The steps.
    std::vector<int> steps;
    for (const auto& [key, value] : SectionKeys(book, "Day")) {
        const int number = KeyNumber(key, "Step");
        if (number <= 0) continue;
        steps.push_back(number);
        const size_t space = value.find(' ');
        const std::string verb = value.substr(0, space);
        const std::string fault = StepArgumentsFault(verb, space == std::string::npos ? std::string() : value.substr(space + 1));
        if (verb.empty()) {
            problems.push_back("[Day] " + key + "=: the step is empty");
        } else if (!knownVerb(verb)) {
            problems.push_back("[Day] " + key + "=" + value + ": unknown verb \"" + verb + "\"");
        } else if (!fault.empty()) {
            problems.push_back("[Day] " + key + "=" + value + ": " + fault);
        }
    }
    if (steps.empty()) problems.push_back("[Day]: no steps (Step1, Step2, ...), so there is no day to play");
    CheckNumbering("Day", "Step", steps, problems);
    return problems;
}

}  // namespace runner
