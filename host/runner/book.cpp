// The sample book: its market, and the files the day leaves behind.
#include "runner.h"

#include <windows.h>
#include <commctrl.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hostsim.h"
#include "platform/vovuv.h"

namespace runner {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string ExeFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return FolderOf(path);
}

std::string ToUtf8(const std::string& ansi) {
    if (ansi.empty()) return ansi;
    std::wstring wide(ansi.size(), L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0],
                                      static_cast<int>(wide.size()));
    std::string utf8(static_cast<size_t>(n) * 3, '\0');
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, &utf8[0], static_cast<int>(utf8.size()), nullptr,
                                      nullptr);
    utf8.resize(m > 0 ? m : 0);
    return utf8;
}

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// "FIRM:CLIENT:CURRENCY:TAG:KIND" as the terminal's client record.
HOST_CLIENT_RECORD ClientRecord(const std::string& text) {
    HOST_CLIENT_RECORD record = {};
    const std::vector<std::string> f = SplitText(text, ':');
    auto copy = [](char* field, size_t size, const std::string& value) { snprintf(field, size, "%s", value.c_str()); };
    if (f.size() > 0) copy(record.firmCode, sizeof record.firmCode, f[0]);
    if (f.size() > 1) copy(record.clientCode, sizeof record.clientCode, f[1]);
    if (f.size() > 2) copy(record.currency, sizeof record.currency, f[2]);
    if (f.size() > 3) copy(record.tag, sizeof record.tag, f[3]);
    if (f.size() > 4) record.limitKind = atoi(f[4].c_str());
    return record;
}

// Copies the files of a folder into another one, created when missing; the number copied.
int CopyFolderFiles(const std::string& from, const std::string& to) {
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int copied = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (CopyFileA((from + "\\" + found.cFileName).c_str(), (to + "\\" + found.cFileName).c_str(), FALSE)) ++copied;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return copied;
}

// Every section of an INI file with its keys and values.
using IniContent = std::map<std::string, std::map<std::string, std::string>>;

IniContent ReadIniContent(const std::string& file) {
    IniContent content;
    // The day reads the module's file after every step, a section at a time: the buffers are made once
    // and not cleared, the calls end what they write with two zeros (clearing a megabyte for each section
    // cost the day seconds).
    constexpr DWORD kNamesSize = 65536, kLinesSize = 1 << 20;
    const std::unique_ptr<char[]> names(new char[kNamesSize]);
    const std::unique_ptr<char[]> lines(new char[kLinesSize]);
    names[0] = names[1] = '\0';
    GetPrivateProfileSectionNamesA(names.get(), kNamesSize, file.c_str());
    for (const char* name = names.get(); *name; name += strlen(name) + 1) {
        lines[0] = lines[1] = '\0';
        GetPrivateProfileSectionA(name, lines.get(), kLinesSize, file.c_str());
        auto& section = content[name];
        for (const char* line = lines.get(); *line; line += strlen(line) + 1) {
            const char* equals = strchr(line, '=');
            if (equals) section[std::string(line, equals)] = equals + 1;
        }
    }
    return content;
}

size_t CountKeys(const IniContent& content) {
    size_t keys = 0;
    for (const auto& section : content) keys += section.second.size();
    return keys;
}

// The keys whose value changed, appeared or vanished, as "section/key".
std::vector<std::string> ChangedKeys(const IniContent& before, const IniContent& after) {
    std::vector<std::string> changed;
    auto compare = [&](const IniContent& a, const IniContent& b, bool reportDifferent) {
        for (const auto& section : a) {
            auto other = b.find(section.first);
            for (const auto& key : section.second) {
                const bool missing = other == b.end() || !other->second.count(key.first);
                const bool different = !missing && other->second.at(key.first) != key.second;
                if (missing || (reportDifferent && different)) changed.push_back(section.first + "/" + key.first);
            }
        }
    };
    compare(before, after, true);
    compare(after, before, false);
    return changed;
}

namespace {

// A number of 1e50 and beyond is the module's "not set": shown so, not as its fifty-one digits.
std::string ShownIniValue(const std::string& value) {
    char* end = nullptr;
    const double number = strtod(value.c_str(), &end);
    if (!value.empty() && end && *end == '\0' && std::fabs(number) >= 1e50) return "(not set)";
    return value;
}

}  // namespace

std::map<std::string, std::vector<std::string>> ChangedKeysBySection(const IniContent& before, const IniContent& after,
                                                                     const std::set<std::string>& first) {
    // The keys the step names first, then those whose value it changed, then those written for the first
    // time (a first save writes every key of its section with its default).
    std::map<std::string, std::vector<std::pair<int, std::string>>> ranked;
    for (const std::string& key : ChangedKeys(before, after)) {
        const size_t slash = key.find('/');
        const std::string section = key.substr(0, slash);
        const std::string name = key.substr(slash + 1);
        auto was = before.find(section);
        const int rank = first.count(key) ? 0 : was != before.end() && was->second.count(name) ? 1 : 2;
        auto now = after.find(section);
        if (now == after.end() || !now->second.count(name)) {
            ranked[section].push_back({rank, name + " removed"});
        } else {
            ranked[section].push_back({rank, name + "=" + ShownIniValue(now->second.at(name))});
        }
    }
    std::map<std::string, std::vector<std::string>> changed;
    for (auto& section : ranked) {
        std::stable_sort(section.second.begin(), section.second.end(),
                         [](const std::pair<int, std::string>& a, const std::pair<int, std::string>& b) { return a.first < b.first; });
        for (auto& entry : section.second) changed[section.first].push_back(std::move(entry.second));
    }
    return changed;
}

// The entries of a status-change journal, one line each; empty when the file is missing or broken.
std::vector<std::string> JournalLines(const std::string& path, bool* readable) {
    std::vector<std::string> lines;
    *readable = false;
    SimDataStore store;
    void* list = store.OpenFileList(path);
    if (!list) return lines;
    int type = 0, length = 0, end = 0, error = 0;
    *readable = true;
    static const char* const kLevels[2][4] = {{"restriction", "demand", "closing", "normal"},
                                              {"dangerous", "critical", "normal", "?"}};
    while (!store.AtEnd(list)) {
        void* entry = const_cast<void*>(store.Next(list, &type, &length, &end, &error));
        if (!entry || error || type != 8) break;
        std::vector<std::string> texts;
        std::vector<double> numbers;
        while (!store.AtEnd(entry)) {
            const void* value = store.Next(entry, &type, &length, &end, &error);
            if (error || !value) break;
            if (type == 6) texts.emplace_back(static_cast<const char*>(value), static_cast<size_t>(length));
            else if (type == 3) numbers.push_back(*static_cast<const int32_t*>(value));
            else if (type == 5) numbers.push_back(*static_cast<const double*>(value));
        }
        if (texts.size() != 2 || numbers.size() != 9) break;
        // numbers: number, date, time, view, client type, previous level, previous value, new level, new value
        const int view = static_cast<int>(numbers[3]) == 1 ? 1 : 0;
        auto level = [&](double l) { return l >= 0 && l <= 3 ? kLevels[view][static_cast<int>(l)] : "none"; };
        // A value that is not set (1e50 and beyond) is shown as nothing, as the module's window shows it.
        auto value = [](double v) {
            char text[32] = "";
            if (std::fabs(v) < 1e50) snprintf(text, sizeof text, " (%.2f)", v);
            return std::string(text);
        };
        char line[256];
        snprintf(line, sizeof line, "%s [%s] %s view, client type %d: %s%s -> %s%s", texts[1].c_str(), texts[0].c_str(),
                 view ? "derivatives" : "spot", static_cast<int>(numbers[4]), level(numbers[5]), value(numbers[6]).c_str(),
                 level(numbers[7]), value(numbers[8]).c_str());
        lines.push_back(line);
    }
    return lines;
}


// The mail library's stand-in, which the module loads from the terminal's folder: its messages are
// written as .eml files into the output folder's "outbox".
namespace {

// A function of the mail stand-in's own controls; null when the library or the function is missing.
template <typename Function>
Function MailControl(const char* name) {
    HMODULE library = LoadLibraryA("ZAZEV.DLL");
    return library ? reinterpret_cast<Function>(GetProcAddress(library, name)) : nullptr;
}

}  // namespace

void SetMailOutbox(const std::string& folder) {
    if (auto setOutbox = MailControl<void (*)(const char*)>("ZazevSetOutbox")) setOutbox(folder.c_str());
}

void SetMailLanguage(int language) {
    if (auto setLanguage = MailControl<void (*)(int)>("ZazevSetLanguage")) setLanguage(language);
}

void SetMailDate(int date) {
    if (auto setDate = MailControl<void (*)(int)>("ZazevSetDate")) setDate(date);
}

// The header line of an .eml file that starts with the name ("To: ..."); empty when none.
std::string MailHeader(const std::string& path, const char* name) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return std::string();
    char line[1024];
    std::string found;
    const size_t length = strlen(name);
    while (fgets(line, sizeof line, file)) {
        if (line[0] == '\r' || line[0] == '\n') break;
        if (strncmp(line, name, length) == 0) {
            found = line;
            while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
            break;
        }
    }
    fclose(file);
    return found;
}

}  // namespace runner
