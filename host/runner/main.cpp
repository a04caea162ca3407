// hostsim.exe: the simulated terminal loads the risk-manager module with a sample book and plays a
// trading day, then prints what happened and leaves its outputs in one folder.
//
//   hostsim.exe BOOK.ini OUTPUT-FOLDER
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hostsim.h"

namespace {

std::string ReadBook(const std::string& book, const char* section, const char* key, const char* fallback) {
    char value[1024] = {};
    GetPrivateProfileStringA(section, key, fallback, value, sizeof value, book.c_str());
    return value;
}

int ReadBookInt(const std::string& book, const char* section, const char* key, int fallback) {
    const std::string text = ReadBook(book, section, key, "");
    return text.empty() ? fallback : static_cast<int>(strtol(text.c_str(), nullptr, 0));
}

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

class Report {
public:
    explicit Report(const std::string& path) : m_file(fopen(path.c_str(), "wb")) {}
    ~Report() {
        if (m_file) fclose(m_file);
    }
    // The module's texts are ANSI (code page 1251); the report is UTF-8 for the terminal and the file.
    void Line(const std::string& ansi) {
        const std::string text = ToUtf8(ansi);
        printf("%s\n", text.c_str());
        fflush(stdout);
        if (m_file) fprintf(m_file, "%s\r\n", text.c_str());
    }

private:
    FILE* m_file;
};

std::vector<std::string> MenuItems(HMENU menu) {
    std::vector<std::string> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        if (GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION) <= 0) {
            items.push_back("----");
            continue;
        }
        const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        items.push_back(std::string(text) + ((state & MF_GRAYED) ? " (disabled)" : ""));
    }
    return items;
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
    std::vector<char> names(65536);
    GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()), file.c_str());
    for (const char* name = names.data(); *name; name += strlen(name) + 1) {
        std::vector<char> lines(1 << 20);
        GetPrivateProfileSectionA(name, lines.data(), static_cast<DWORD>(lines.size()), file.c_str());
        auto& section = content[name];
        for (const char* line = lines.data(); *line; line += strlen(line) + 1) {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: hostsim BOOK.ini OUTPUT-FOLDER\n");
        return 2;
    }
    const std::string book = argv[1];
    const std::string out = argv[2];
    if (GetFileAttributesA(book.c_str()) == INVALID_FILE_ATTRIBUTES) {
        fprintf(stderr, "hostsim: the book %s does not exist\n", book.c_str());
        return 2;
    }
    CreateDirectoryA(out.c_str(), nullptr);
    Report report(out + "\\summary.txt");

    HostSim& sim = HostSim::Instance();
    sim.Script().language = static_cast<WORD>(ReadBookInt(book, "Terminal", "Language", LANG_RUSSIAN));
    sim.Script().subLanguage = static_cast<WORD>(ReadBookInt(book, "Terminal", "SubLanguage", SUBLANG_DEFAULT));
    const int interfaceVersion = ReadBookInt(book, "Terminal", "InterfaceVersion", kHostInterfaceVersion);

    // The module's settings file lives in the output folder, so a run never changes the sample.
    const std::string iniName = ReadBook(book, "Terminal", "ModuleIni", "vantrel.ini");
    const std::string iniPath = out + "\\" + iniName;
    CopyFileA((FolderOf(book) + "\\" + iniName).c_str(), iniPath.c_str(), FALSE);
    const IniContent settingsBefore = ReadIniContent(iniPath);
    // The message templates' folder "VantrelTemplates" lies in the output folder, filled from the sample's.
    sim.Script().templatesParentFolder = out;
    const int templates = CopyFolderFiles(FolderOf(book) + "\\VantrelTemplates", out + "\\VantrelTemplates");

    const std::string library = ExeFolder() + "\\" + ReadBook(book, "Terminal", "Module", "Vantrel.dll");
    PluginHost host;
    std::string error;
    if (!host.Load(library, &error)) {
        report.Line("hostsim: " + error);
        return 1;
    }
    report.Line("Loaded " + library);

    const PluginHost::StartResult start = host.StartEx(iniPath, interfaceVersion);
    if (!start.result) {
        report.Line("Start-up refused: error " + std::to_string(start.errorCode) + ": " + start.errorText);
        return 1;
    }
    char accepted[64];
    snprintf(accepted, sizeof accepted, "Start-up: accepted (interface 0x%X)", interfaceVersion);
    report.Line(accepted);

    int moduleVersion = 0;
    if (host.Callbacks().OnHostRequest(kRequestInterfaceVersion, &moduleVersion, sizeof moduleVersion)) {
        char text[64];
        snprintf(text, sizeof text, "Module interface version: 0x%X", moduleVersion);
        report.Line(text);
    }
    report.Line("Message templates: " + std::to_string(templates) + " files in VantrelTemplates");
    report.Line("Settings loaded from " + iniName + ": " + std::to_string(settingsBefore.size()) + " sections, " +
                std::to_string(CountKeys(settingsBefore)) + " keys");
    for (const HostMessageLine& line : sim.MessageWindow()) report.Line("Message window: " + line.text);
    report.Line("Command ids registered: " + std::to_string(sim.LiveCommandIds().size()));
    for (const auto& menu : sim.Menus()) {
        report.Line("Menu \"" + menu.first + "\":");
        for (const std::string& item : MenuItems(menu.second)) report.Line("  " + item);
    }

    const bool shutDown = host.Shutdown();
    report.Line(std::string("Shut-down: ") + (shutDown ? "done" : "refused"));
    const std::vector<std::string> changed = ChangedKeys(settingsBefore, ReadIniContent(iniPath));
    if (changed.empty()) {
        report.Line("Settings file after shut-down: every key unchanged");
    } else {
        report.Line("Settings file after shut-down: " + std::to_string(changed.size()) + " keys changed:");
        for (const std::string& key : changed) report.Line("  " + key);
    }
    report.Line("Menus left in the terminal: " + std::to_string(sim.Menus().size()) +
                ", command ids left: " + std::to_string(sim.LiveCommandIds().size()));
    host.Unload();
    report.Line("Outputs are in " + out);
    return 0;
}
