// hostsim.exe: the simulated terminal loads the risk-manager module with a sample book and plays a
// trading day, then prints what happened and leaves its outputs in one folder.
//
//   hostsim.exe BOOK.ini OUTPUT-FOLDER
#include <windows.h>
#include <commctrl.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "hostsim.h"
#include "platform/vovuv.h"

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

// A menu as the terminal shows it: its items with their check marks, and greyed where the module
// disabled their commands (entry 11) or the item itself.
std::vector<std::string> MenuItems(HMENU menu) {
    const HostSim& sim = HostSim::Instance();
    std::vector<std::string> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        if (GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION) <= 0) {
            items.push_back("----");
            continue;
        }
        const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        const int id = static_cast<int>(GetMenuItemID(menu, i));
        auto command = sim.CommandStates().find(id);
        const bool disabled = (state & MF_GRAYED) || (command != sim.CommandStates().end() && !command->second);
        std::string line = std::string((state & MF_CHECKED) ? "[x] " : "") + text + (disabled ? " (disabled)" : "");
        items.push_back(line);
        if (HMENU sub = GetSubMenu(menu, i)) {
            for (const std::string& item : MenuItems(sub)) items.push_back("    " + item);
        }
    }
    return items;
}

// The module's toolbar bands: each button's text, image, check state and whether its command is enabled.
std::vector<std::string> ToolbarButtons() {
    const HostSim& sim = HostSim::Instance();
    std::vector<std::string> lines;
    for (const auto& band : sim.ToolbarBands()) {
        HWND toolbar = band.second.toolbar;
        if (!toolbar || !IsWindow(toolbar)) continue;
        const int count = static_cast<int>(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            TBBUTTON button = {};
            SendMessageA(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
            char text[256] = {};
            SendMessageA(toolbar, TB_GETBUTTONTEXTA, button.idCommand, reinterpret_cast<LPARAM>(text));
            const bool checked = SendMessageA(toolbar, TB_ISBUTTONCHECKED, button.idCommand, 0) != 0;
            auto command = sim.CommandStates().find(button.idCommand);
            const bool disabled = command != sim.CommandStates().end() && !command->second;
            lines.push_back(std::string(checked ? "[x] " : "[ ] ") + text + " (image " + std::to_string(button.iBitmap) +
                            ")" + (disabled ? " (disabled)" : ""));
        }
    }
    return lines;
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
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

// ----- the terminal's instruments: classes, securities, trade accounts and transaction forms

// The class that lists the security code; empty when none does.
std::string ClassOfSecurity(const HostMarket& market, const std::string& secCode) {
    for (const SimClass& cls : market.classes) {
        for (int32_t index : cls.securities) {
            if (index >= 0 && index < static_cast<int32_t>(market.securities.size()) &&
                secCode == market.securities[static_cast<size_t>(index)].row.code) {
                return cls.row.code;
            }
        }
    }
    return "";
}

// A form of the class's transactions with its fixed action and fields by role, as the terminal lists them.
SimTransForm& AddForm(HostMarket& market, const std::string& classCode, int kind, int flags, const char* action,
                      const std::vector<std::pair<const char*, int>>& fields) {
    SimTransForm& form = market.AddTransaction(classCode, kind, flags);
    form.desc.extra = 1;
    auto add = [&form](const char* name, int roles, const char* value) {
        SimTransField& field = form.AddField(name, 0);
        field.field.roleFlags = roles;
        strncpy(field.field.defaultValue, value, sizeof field.field.defaultValue - 1);
    };
    add("ACTION", 0, action);
    for (const auto& field : fields) add(field.first, field.second, "");
    return form;
}

// "Classes" (CODE:NAME,...), "Security1" ... (CLASS:CODE:TYPE:LOT:PRICE-DECIMALS), "TradeAccounts"
// (ACCOUNT:CLASS|CLASS,...) and "Forms" (the classes whose closing orders and kills the terminal takes).
// Every client of the firm trades every class of the book.
void LoadInstruments(const std::string& book, const std::string& firm, HostMarket& market) {
    std::string classList;
    for (const std::string& item : SplitText(ReadBook(book, "Market", "Classes", ""), ',')) {
        const std::vector<std::string> f = SplitText(item, ':');
        if (f.empty() || f[0].empty()) continue;
        market.AddClass(f[0], f.size() > 1 ? f[1] : f[0], firm);
        classList += "|" + f[0];
    }
    if (SimFirm* found = [&]() -> SimFirm* {
            for (SimFirm& f : market.firms) {
                if (firm == f.row.code) return &f;
            }
            return nullptr;
        }()) {
        found->classList = classList;
    }
    for (SimClient& client : market.clients) {
        if (client.firm != firm) continue;
        client.classList.clear();
        for (const std::string& code : SplitText(classList, '|')) {
            if (!code.empty()) client.classList += (client.classList.empty() ? "" : ",") + code;
        }
    }
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", ("Security" + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 5) break;
        SimSecurity& security = market.AddSecurity(f[0], f[1]);
        security.row.type = static_cast<uint16_t>(atoi(f[2].c_str()));
        security.row.lotSize = atoi(f[3].c_str());
        security.row.priceScale = static_cast<uint16_t>(atoi(f[4].c_str()));
        security.row.priceStep = 1;
        snprintf(security.row.faceCurrency, sizeof security.row.faceCurrency, "%s", "SUR");
    }
    for (const std::string& item : SplitText(ReadBook(book, "Market", "TradeAccounts", ""), ',')) {
        const std::vector<std::string> f = SplitText(item, ':');
        if (f.size() == 2) market.AddTradeAccount(firm, f[0], f[1]);
    }
    constexpr int kRoleClass = 0x800, kRoleSec = 0x1, kRolePrice = 0x10000, kRoleQty = 0x20000, kRoleSide = 0x40000;
    constexpr int kRoleType = 0x800000, kRoleClient = 0x400000, kRoleAccount = 0x1000, kRoleOrderNumber = 0x4000;
    for (const std::string& classCode : SplitText(ReadBook(book, "Market", "Forms", ""), ',')) {
        if (classCode.empty()) continue;
        AddForm(market, classCode, 1, 4, "NEW_ORDER",
                {{"CLASSCODE", kRoleClass}, {"SECCODE", kRoleSec}, {"ACCOUNT", kRoleAccount}, {"OPERATION", kRoleSide},
                 {"PRICE", kRolePrice}, {"QUANTITY", kRoleQty}, {"TYPE", kRoleType}, {"CLIENT_CODE", kRoleClient}});
        AddForm(market, classCode, 2, 1, "KILL_ORDER", {{"ORDER_KEY", kRoleOrderNumber}});
    }
}

// The prices move: the model's price by security code and the securities' quotes alike.
void SetQuotes(HostMarket& market, const std::string& secCode, double price) {
    for (size_t i = 0; i < market.securities.size(); ++i) {
        if (secCode != market.securities[i].row.code) continue;
        for (const char* name : {"LAST", "BID", "OFFER", "PREVPRICE"}) market.SetSecParam(static_cast<int>(i), name, price);
    }
}

// "Order1" ... (CLIENT:SECURITY:ORDER-NUMBER): the clients' active orders.
void LoadActiveOrders(const std::string& book, const std::string& firm, HostMarket& market) {
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", ("Order" + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 3) break;
        HOST_ORDER_ROW& row = market.AddOrder(firm, f[0], f[0] + "/" + std::to_string(n), true);
        row.key = n;
        row.orderNumber = strtoull(f[2].c_str(), nullptr, 10);
        row.secIndex = market.SecIndex(ClassOfSecurity(market, f[1]), f[1]);
    }
}

// The sample market of section [Market]: the firm, its margin clients ("Client1" ... as
// "CLIENT:CURRENCY:TAG:KIND:MARKET-TYPE:CLIENT-TYPE:CASH"), their security positions ("Position1" ... as
// "CLIENT:ACCOUNT:SECURITY:KIND:BALANCE") and the prices ("Prices" as "SEC=PRICE,...").
void LoadMarket(const std::string& book, HostMarket& market) {
    const std::string firm = ReadBook(book, "Market", "Firm", "");
    if (firm.empty()) return;
    market.AddFirm(firm);
    for (int n = 1;; ++n) {
        const std::vector<std::string> f = SplitText(ReadBook(book, "Market", ("Client" + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 7) break;
        // The client's limit kinds (entry 203): the kind of its margin row.
        std::vector<int>& kinds = market.AddClient(firm, f[0]).limitKinds;
        if (std::find(kinds.begin(), kinds.end(), atoi(f[3].c_str())) == kinds.end()) kinds.push_back(atoi(f[3].c_str()));
        SimMarginClient client;
        client.firm = firm;
        client.client = f[0];
        client.currency = f[1];
        client.tag = f[2];
        client.limitKind = atoi(f[3].c_str());
        client.marketType = atoi(f[4].c_str());
        client.clientType = atoi(f[5].c_str());
        client.cash = atof(f[6].c_str());
        market.marginClients.push_back(client);
        // The cash is the client's money position too, which the terminal's marginal calculation values.
        if (client.cash != 0) market.AddMoneyPosition(firm, client.client, client.tag, client.currency, client.limitKind, client.cash);
    }
    LoadInstruments(book, firm, market);
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", ("Position" + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 5) break;
        market.AddDepoPosition(firm, f[0], f[1], f[2], atoi(f[3].c_str()), atof(f[4].c_str())).classCode =
            ClassOfSecurity(market, f[2]);
    }
    LoadActiveOrders(book, firm, market);
    // "Discounts" (CODE:INITIAL-LONG:INITIAL-SHORT:MINIMAL-LONG:MINIMAL-SHORT:FLAGS,...): the discounts of
    // each margin client for its kind, by security or currency code (flag 8 marginable, 0x10 blocked).
    for (const std::string& item : SplitText(ReadBook(book, "Market", "Discounts", ""), ',')) {
        const std::vector<std::string> f = SplitText(item, ':');
        if (f.size() < 6) continue;
        for (const SimMarginClient& client : market.marginClients) {
            SimDiscount discount;
            discount.firm = firm;
            discount.client = client.client;
            discount.code = f[0];
            discount.limitKind = client.limitKind;
            discount.initialLong = atof(f[1].c_str());
            discount.initialShort = atof(f[2].c_str());
            discount.minimalLong = atof(f[3].c_str());
            discount.minimalShort = atof(f[4].c_str());
            discount.flags = static_cast<int>(strtol(f[5].c_str(), nullptr, 0));
            market.discounts.push_back(discount);
        }
    }
}

void SetPrices(HostMarket& market, const std::string& text) {
    for (const std::string& pair : SplitText(text, ',')) {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) continue;
        market.prices[pair.substr(0, equals)] = atof(pair.substr(equals + 1).c_str());
        SetQuotes(market, pair.substr(0, equals), atof(pair.substr(equals + 1).c_str()));
    }
}

// The entries of a status-change journal, one line each; empty when the file is missing or broken.
std::vector<std::string> JournalLines(const std::string& path, bool* readable) {
    std::vector<std::string> lines;
    *readable = false;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return lines;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    SimDataStore store;
    void* root = store.Open(bytes.data(), bytes.size(), nullptr);
    int type = 0, length = 0, end = 0, error = 0;
    void* list = root ? const_cast<void*>(store.Next(root, &type, &length, &end, &error)) : nullptr;
    if (!list || error || type != 8) return lines;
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
        char line[256];
        snprintf(line, sizeof line, "%s [%s] %s view, client type %d: %s (%.2f) -> %s (%.2f)", texts[1].c_str(),
                 texts[0].c_str(), view ? "derivatives" : "spot", static_cast<int>(numbers[4]), level(numbers[5]),
                 numbers[6], level(numbers[7]), numbers[8]);
        lines.push_back(line);
    }
    return lines;
}


// The mail library's stand-in, which the module loads from the terminal's folder: its messages are
// written as .eml files into the output folder's "outbox".
void SetMailOutbox(const std::string& folder) {
    HMODULE library = LoadLibraryA("ZAZEV.DLL");
    auto setOutbox = library ? reinterpret_cast<void (*)(const char*)>(GetProcAddress(library, "ZazevSetOutbox")) : nullptr;
    if (setOutbox) setOutbox(folder.c_str());
}

// The names of the folder's files that match the pattern, in the order the file system gives them.
std::vector<std::string> FilesIn(const std::string& folder, const char* pattern) {
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return files;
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

// The terminal hands the module the commands that reach its main window, among them the notices that
// the module's worker threads send there (loaded pair files, the mail and database workers' events).
PLUGIN_CALLBACK_TABLE* g_forwardTo = nullptr;
WNDPROC g_mainFrameProc = nullptr;
LRESULT CALLBACK ForwardingFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && g_forwardTo && g_forwardTo->OnWindowMessage &&
        g_forwardTo->OnWindowMessage(window, message, wParam, lParam)) {
        return 0;
    }
    return CallWindowProcA(g_mainFrameProc, window, message, wParam, lParam);
}

// Waits the seconds while the terminal's window messages run, as the user's terminal would: worker
// threads' notices and loaded pair files reach the module in that time.
void WaitMilliseconds(int milliseconds) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    while (static_cast<int>(end - GetTickCount()) > 0) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(20);
    }
}

// ----- the module's windows in the terminal

// The module's table windows: each sits in a frame of class "HostWindow" in the MDI client, with the
// host's list control ("MultiList") inside.
struct ShownWindow {
    HWND frame;
    HWND list;
    std::string title;
};

std::vector<ShownWindow> ModuleWindows(HWND mdiClient) {
    std::vector<ShownWindow> windows;
    for (HWND child = GetWindow(mdiClient, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[64] = {};
        GetClassNameA(child, name, sizeof name);
        if (strcmp(name, "HostWindow") != 0) continue;
        ShownWindow shown{child, FindWindowExA(child, nullptr, "MultiList", nullptr), std::string()};
        if (!shown.list) {
            // The list may sit one level down, in the module's own window.
            for (HWND inner = GetWindow(child, GW_CHILD); inner && !shown.list; inner = GetWindow(inner, GW_HWNDNEXT)) {
                shown.list = FindWindowExA(inner, nullptr, "MultiList", nullptr);
            }
        }
        char title[256] = {};
        GetWindowTextA(child, title, sizeof title);
        shown.title = title;
        windows.push_back(shown);
    }
    return windows;
}

// The lines of a list as the user reads them: the header line first, cells joined by " | ".
std::vector<std::string> ListLines(HWND list, int maxColumns) {
    std::vector<std::string> lines;
    if (!list) return lines;
    const int count = GetNRows(list);
    for (int line = 0; line < count; ++line) {
        std::string text;
        for (int column = 0; column < maxColumns; ++column) {
            char cell[256] = {};
            if (!GetCellText(list, line, column, cell, sizeof cell)) break;
            if (column) text += " | ";
            text += cell;
        }
        lines.push_back(text);
    }
    return lines;
}

// A picture of the window as the screen shows it, written as a PNG file (RGB, stored deflate blocks:
// no compression library needed); false when the window could not be copied.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBigEndian(out, Crc32(body.data(), body.size()));
}

bool SaveWindowPicture(HWND window, const std::string& path) {
    RECT rect = {};
    if (!window || !GetWindowRect(window, &rect)) return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top line first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
        SelectObject(memory, old);
    }
    std::vector<uint8_t> raw;
    if (copied) {
        const uint8_t* pixels = static_cast<const uint8_t*>(bits);
        raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
        for (int y = 0; y < height; ++y) {
            raw.push_back(0);  // no filter
            for (int x = 0; x < width; ++x) {
                const uint8_t* bgra = pixels + (static_cast<size_t>(y) * width + x) * 4;
                raw.push_back(bgra[2]);
                raw.push_back(bgra[1]);
                raw.push_back(bgra[0]);
            }
        }
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!copied) return false;

    // zlib stream of stored blocks, with its Adler-32.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t size = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + size == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(size));
        z.push_back(static_cast<uint8_t>(size >> 8));
        z.push_back(static_cast<uint8_t>(~size));
        z.push_back(static_cast<uint8_t>(~size >> 8));
        z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + size));
        at += size;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", {});
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
    return fclose(file) == 0 && written;
}

void WaitSeconds(int seconds) { WaitMilliseconds(seconds * 1000); }

}  // namespace

// ----- the database of the module's records: an SQLite file behind the data source the settings name

// The data source `dsn` in the ODBC file that ODBCINI names (a Linux path; the database lies beside it),
// with the closing log's table as the broker's database has it. False without ODBCINI.
bool PrepareDatabase(const std::string& dsn, const std::string& table) {
    char ini[MAX_PATH] = {};
    if (dsn.empty() || !GetEnvironmentVariableA("ODBCINI", ini, sizeof ini)) return false;
    const std::string path = ini;
    const std::string folder = path.substr(0, path.rfind('/'));
    std::string windows = "Z:" + folder + "/vantrel.db";
    for (char& c : windows) c = c == '/' ? '\\' : c;
    DeleteFileA(windows.c_str());
    FILE* file = fopen(("Z:" + path).c_str(), "wb");
    if (!file) return false;
    fprintf(file, "[%s]\nDriver=SQLite3\nDatabase=%s/vantrel.db\n", dsn.c_str(), folder.c_str());
    fclose(file);
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const SQLRETURN r = SQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)"", SQL_NTS, (SQLCHAR*)"", SQL_NTS);
    bool made = false;
    if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
        const std::string sql = "CREATE TABLE " + table +
                                " (TDate,TimeStamp,RecordType,ClientCode,FirmID,FuturesCode,LimitKind,MarginType,Assets,"
                                "Margin,InitMargin,MinMargin,CorrMargin,VarMargin,RCV1,RCV2,FutRateAssetOpen,"
                                "FutMrkAssets,CbplUsed,CbplUsedForPos)";
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        const SQLRETURN created = SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
        made = created == SQL_SUCCESS || created == SQL_SUCCESS_WITH_INFO;
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return made;
}

// The rows of the closing log's table, one line each; waits up to five seconds for `expected` rows, as
// the module's database writer works on its own thread.
std::vector<std::string> DatabaseRows(const std::string& dsn, const std::string& table, size_t expected) {
    std::vector<std::string> rows;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const SQLRETURN r = SQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)"", SQL_NTS, (SQLCHAR*)"", SQL_NTS);
    if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
        const std::string sql = "SELECT TDate, TimeStamp, ClientCode, FirmID, LimitKind, Assets, InitMargin, MinMargin FROM " +
                                table + " ORDER BY rowid";
        const DWORD start = GetTickCount();
        do {
            rows.clear();
            SQLHSTMT st = SQL_NULL_HSTMT;
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
            if (SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS) == SQL_SUCCESS) {
                while (SQLFetch(st) == SQL_SUCCESS) {
                    std::string line;
                    for (SQLUSMALLINT column = 1; column <= 8; ++column) {
                        char value[128] = {};
                        SQLLEN length = 0;
                        SQLGetData(st, column, SQL_C_CHAR, value, sizeof value, &length);
                        line += (column > 1 ? " | " : "") + std::string(length == SQL_NULL_DATA ? "" : value);
                    }
                    rows.push_back(line);
                }
            }
            SQLFreeHandle(SQL_HANDLE_STMT, st);
            if (rows.size() < expected) Sleep(50);
        } while (rows.size() < expected && GetTickCount() - start < 5000);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rows;
}

// ----- the manual closing: the close-positions dialog driven as the risk manager does it

// Control ids of the close-positions dialog that the closing step touches.
constexpr int kClosePosByFundsLevel = 1143;
constexpr int kClosePosCalculate = 1164;
constexpr int kClosePosResults = 1158;
constexpr int kClosePosResultQty = 10;
constexpr int kClosePosCancelOrders = 1486;
std::string WindowText(HWND window);
// The closing result dialog's counts and clients, and its refresh timer.
constexpr int kResultSent = 1508, kResultSentClients = 1509, kResultRejectedClients = 1512, kResultRejected = 1513;
constexpr int kResultPartial = 1514, kResultPartialClients = 1516;
constexpr UINT_PTR kResultTimer = 1000;

int ResultColumnOf(HWND list, int id) {
    for (int i = 0; i < GetNColumns(list); ++i) {
        if (GetProperty(list, 0, i, kListPropData) == id) return i;
    }
    return -1;
}

// Keys through the dialog manager, as the terminal's modal loop hands them on.
void PressKey(HWND dialog, HWND target, UINT key) {
    PostMessageA(target, WM_KEYDOWN, key, 1);
    PostMessageA(target, WM_KEYUP, key, 0xC0000001);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (IsDialogMessageA(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Inside the dialog: closing by funds level with the remembered bounds, "Calculate", the first order's
// quantity halved in place (double click, type, Enter), the second order removed with Delete, then
// Cancel: nothing is sent. The list's rows go to the report after each change.
void DriveClosePositions(HWND dialog, std::vector<std::string>& lines, bool execute, PluginHost& host) {
    auto click = [dialog](int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); };
    auto show = [&lines](HWND list, const char* what) {
        const std::vector<std::string> rows = ListLines(list, 14);
        lines.push_back(std::string(what) + ": " + std::to_string(rows.empty() ? 0 : rows.size() - 1) + " orders");
        for (const std::string& row : rows) lines.push_back("  " + row);
    };
    click(kClosePosByFundsLevel);
    click(kClosePosCalculate);
    HWND list = GetDlgItem(dialog, kClosePosResults);
    show(list, "Calculated");
    const int qty = ResultColumnOf(list, kClosePosResultQty);
    if (GetNRows(list) > 1 && qty >= 0) {
        RECT cell = {};
        GetItemRect(list, 1, qty, &cell);
        const LPARAM point = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
        SendMessageA(list, WM_LBUTTONUP, 0, point);
        SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
        HWND edit = GetWindow(list, GW_CHILD);
        if (edit) {
            char text[64] = {};
            GetCellText(list, 1, qty, text, sizeof text);
            const double half = atof(text) / 2;
            snprintf(text, sizeof text, "%.0f", half < 1 ? 1 : half);
            SendMessageA(edit, EM_SETSEL, 0, -1);
            for (const char* p = text; *p; ++p) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*p), 1);
            PressKey(dialog, edit, VK_RETURN);
            show(list, (std::string("First order's quantity set to ") + text).c_str());
        }
    }
    if (GetNRows(list) > 2) {
        SetSelection(list, 2, 0);
        SetFocus(list);
        PressKey(dialog, list, VK_DELETE);
        show(list, "Second order removed");
    }
    if (!execute) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return;
    }
    // "Execute" with active orders in the way cancelled first; the terminal answers while the closing
    // result dialog is open, which counts the answers at its next refresh.
    HostSim& sim = HostSim::Instance();
    if (IsDlgButtonChecked(dialog, kClosePosCancelOrders) != BST_CHECKED) {
        SendMessageA(GetDlgItem(dialog, kClosePosCancelOrders), BM_CLICK, 0, 0);
    }
    bool resultShown = false;
    const size_t boxes = sim.MessageBoxes().size();
    sim.Script().modalActions.push_front([&lines, &host, &resultShown](HWND result) {
        resultShown = true;
        auto counts = [&lines, result](const char* when) {
            lines.push_back(std::string("Closing result ") + when + ":");
            for (const auto& pair : {std::make_pair(kResultSent, kResultSentClients),
                                     std::make_pair(kResultRejected, kResultRejectedClients),
                                     std::make_pair(kResultPartial, kResultPartialClients)}) {
                const std::string clients = WindowText(GetDlgItem(result, pair.second));
                const bool none = clients.empty() || clients.back() == ' ';
                lines.push_back("  " + WindowText(GetDlgItem(result, pair.first)) + (none ? "" : " " + clients));
            }
        };
        counts("as opened");
        host.AnswerTransactions();
        SendMessageA(result, WM_TIMER, kResultTimer, 0);
        counts("after the terminal's answers");
        SendMessageA(result, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(result, IDOK)));
    });
    sim.Script().messageBoxAnswers.push_back(IDYES);  // the group confirmation, when asked
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    sim.Script().messageBoxAnswers.clear();
    for (size_t i = boxes; i < sim.MessageBoxes().size(); ++i) {
        std::string text = sim.MessageBoxes()[i].text;
        std::replace(text.begin(), text.end(), '\n', ' ');
        lines.insert(lines.end() - (resultShown ? 8 : 0), "\"Execute\" asked: " + text + " Yes");
    }
    if (!resultShown) {
        sim.Script().modalActions.clear();
        lines.push_back("\"Execute\" sent nothing");
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    }
}

// What the terminal received since `from` (closing orders and kills) and how it answered each.
void ReportTransactions(Report& report, size_t from, std::deque<int> orderReplies, std::deque<int> killReplies) {
    const auto& sent = HostSim::Instance().Market().sentTransactions;
    report.Line("  The terminal received " + std::to_string(sent.size() - from) + " transactions:");
    for (size_t i = from; i < sent.size(); ++i) {
        const std::string& text = sent[i].text;
        auto value = [&text](const char* key) {
            const size_t at = text.find(key);
            if (at == std::string::npos) return std::string();
            const size_t start = at + strlen(key);
            std::string item = text.substr(start, text.find("[]|", start) - start);
            return item;
        };
        const std::string action = text.compare(0, 7, "ACTION=") == 0 ? value("ACTION=") : value("[]|ACTION=");
        const bool kill = action.compare(0, 5, "KILL_") == 0;
        std::string line = "    " + action;
        if (kill) {
            line += " " + value("[]|ORDER_KEY=");
        } else {
            std::string client = value("[]|CLIENT_CODE=");
            client = client.substr(0, client.find('/'));  // the code without the order's comment
            line += " " + client + " " + value("[]|OPERATION=") + " " + value("[]|SECCODE=") + " " +
                    value("[]|QUANTITY=") + " at " + value("[]|PRICE=");
        }
        std::deque<int>& script = kill ? killReplies : orderReplies;
        int status = 3;
        if (!script.empty()) {
            status = script.front();
            script.pop_front();
        }
        if (sent[i].requestId == 0) line += ": refused when sent";
        else if (status < 0) line += ": no answer";
        else line += std::string(": answered ") + (status == 3 ? "done (3)" : "rejected (" + std::to_string(status) + ")");
        report.Line(line);
    }
}

// ----- manual closing: the close-positions dialog as the user fills it --------------------------------

std::string WindowText(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

void ClickItem(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// The user picks the client-table context entry at `position` (the dialog opens modally), shows the
// clients the combo offers, chooses the criterion with its bounds, the first template of the chooser
// and the stock-positions filter, presses "Calculate", then "Cancel". Control ids are the dialog's.
// The client-table context entry at the position, as the user would pick it.
void ClickTableContextEntry(HostSim& sim, PLUGIN_CALLBACK_TABLE& cb, Report& report, int position) {
    HMENU menu = CreatePopupMenu();
    cb.AddTableContextMenu(19, menu);
    const int id = static_cast<int>(GetMenuItemID(menu, position));
    char buffer[256] = {};
    GetMenuStringA(menu, position, buffer, sizeof buffer, MF_BYPOSITION);
    const UINT state = GetMenuState(menu, position, MF_BYPOSITION);
    DestroyMenu(menu);
    if (id <= 0 || (state & MF_GRAYED)) {
        report.Line("  \"" + std::string(buffer) + "\" is not available: nothing happens");
    } else {
        const int handled = cb.OnWindowMessage(sim.MainWindow(), WM_COMMAND, id, 0);
        report.Line("  \"" + std::string(buffer) + "\": " + (handled ? "done" : "not handled"));
    }
}

void RunClosingStep(HostSim& sim, PLUGIN_CALLBACK_TABLE& cb, Report& report, const std::vector<std::string>& f) {
    const int position = f.size() > 0 ? atoi(f[0].c_str()) : 1;
    const int criterion = f.size() > 1 ? atoi(f[1].c_str()) : 1;
    const std::string from = f.size() > 2 ? f[2] : "";
    const std::string to = f.size() > 3 ? f[3] : "";
    bool opened = false;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        opened = true;
        report.Line("  Dialog \"" + WindowText(dialog) + "\"");
        HWND combo = GetDlgItem(dialog, 1068);
        report.Line("  Clients shown: " + WindowText(combo));
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1068, CBN_DROPDOWN), reinterpret_cast<LPARAM>(combo));
        const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        std::vector<std::string> offered;
        for (LRESULT i = 0; i < count; ++i) {
            // The row that counts the chosen clients is not a client.
            if (SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == -1) continue;
            char text[256] = {};
            SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            offered.push_back(text);
        }
        report.Line("  Clients offered: " + std::to_string(offered.size()));
        for (const std::string& text : offered) report.Line("    " + text);
        ClickItem(dialog, 1142 + criterion);
        const int bounds[][2] = {{0, 0}, {1151, 1154}, {1153, 1157}, {1156, 1160}};
        if (criterion >= 1 && criterion <= 3) {
            SetDlgItemTextA(dialog, bounds[criterion][0], from.c_str());
            SetDlgItemTextA(dialog, bounds[criterion][1], to.c_str());
        }
        // The template chooser: the first listed template.
        sim.Script().modalActions.push_front([&](HWND chooser) {
            HWND list = GetDlgItem(chooser, 1169);
            SetSelection(list, 1, 0);
            ClickItem(chooser, IDOK);
        });
        ClickItem(dialog, 1223);
        // The filters: clients holding stock positions.
        sim.Script().modalActions.push_front([&](HWND filters) {
            if (IsDlgButtonChecked(filters, 1399) != BST_CHECKED) ClickItem(filters, 1399);
            ClickItem(filters, IDOK);
        });
        ClickItem(dialog, 1392);
        report.Line("  Filters: " + WindowText(GetDlgItem(dialog, 1555)));
        report.Line("  Template: " + WindowText(GetDlgItem(dialog, 1222)));
        const size_t boxes = sim.MessageBoxes().size();
        ClickItem(dialog, 1164);
        for (size_t i = boxes; i < sim.MessageBoxes().size(); ++i) report.Line("  Message box: " + sim.MessageBoxes()[i].text);
        report.Line(std::string("  Calculated; \"Execute\" is ") + (IsWindowEnabled(GetDlgItem(dialog, IDOK)) ? "enabled" : "disabled"));
        ClickItem(dialog, IDCANCEL);
    });
    ClickTableContextEntry(sim, cb, report, position);
    if (!opened) {
        sim.Script().modalActions.clear();
        report.Line("  The close-positions dialog did not open");
    }
}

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
    // The closing log's database: the settings' data source, an SQLite file in the output folder.
    char setting[256] = {};
    GetPrivateProfileStringA("Vantrel2", "DbDSN", "", setting, sizeof setting, iniPath.c_str());
    const std::string databaseDsn = setting;
    GetPrivateProfileStringA("Vantrel2", "ClosingLogDBTableName", "PortfolioLog", setting, sizeof setting, iniPath.c_str());
    const std::string closingLogTable = setting;
    const bool databaseReady = GetPrivateProfileIntA("Vantrel2", "SaveCLosingLogToDB", 0, iniPath.c_str()) != 0 &&
                               PrepareDatabase(databaseDsn, closingLogTable);
    // Margin-call notices: the clients' e-mail and user-id pair files and the UID message folder lie in
    // the output folder too, and the mail library writes its messages there.
    const char kChannelsSection[] = "Vantrel2";
    const std::string outbox = out + "\\outbox";
    const std::string uidFolder = out + "\\mc2y";
    CreateDirectoryA(uidFolder.c_str(), nullptr);
    // The summary counts this day's notices only: an earlier run's messages go first.
    for (const auto& [folder, pattern] : {std::make_pair(outbox, "*.eml"), std::make_pair(uidFolder, "*.txt")}) {
        for (const std::string& name : FilesIn(folder, pattern)) DeleteFileA((folder + "\\" + name).c_str());
    }
    WritePrivateProfileStringA(kChannelsSection, "MC2YFolders", uidFolder.c_str(), iniPath.c_str());
    for (const auto& pair : {std::make_pair("EMailPairs", "CodeEMailsPairsFile"), std::make_pair("UIDPairs", "CodeUIDsPairsFile")}) {
        const std::string name = ReadBook(book, "Terminal", pair.first, "");
        if (name.empty()) continue;
        CopyFileA((FolderOf(book) + "\\" + name).c_str(), (out + "\\" + name).c_str(), FALSE);
        WritePrivateProfileStringA(kChannelsSection, pair.second, (out + "\\" + name).c_str(), iniPath.c_str());
    }
    SetMailOutbox(outbox);

    // "Margin Call" mode's schedule: one window a given number of seconds after the day starts, so that
    // the day sees the mode switched at both of its edges whatever the clock says.
    DWORD scheduleOpen = 0;
    DWORD scheduleClose = 0;
    {
        const std::vector<std::string> f = SplitText(ReadBook(book, "Terminal", "ModeScheduleWindow", ""), ' ');
        if (f.size() == 2) {
            const int in = atoi(f[0].c_str());
            const int length = atoi(f[1].c_str());
            SYSTEMTIME now;
            GetLocalTime(&now);
            const int seconds = now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
            auto hhmmss = [](int t) {
                t = ((t % 86400) + 86400) % 86400;
                return static_cast<long long>(t / 3600 * 10000 + t / 60 % 60 * 100 + t % 60);
            };
            const long long begin = hhmmss(seconds + in);
            const long long end = hhmmss(seconds + in + length);
            WritePrivateProfileStringA("Vantrel2", "SwitchMCModeInTimeInterval", "1", iniPath.c_str());
            WritePrivateProfileStringA("Vantrel2", "SwitchMCModeSchedule", std::to_string(begin * 1000000 + end).c_str(),
                                       iniPath.c_str());
            WritePrivateProfileStringA(nullptr, nullptr, nullptr, iniPath.c_str());
            const DWORD ticks = GetTickCount();
            scheduleOpen = ticks + static_cast<DWORD>(in + 1) * 1000;
            scheduleClose = ticks + static_cast<DWORD>(in + length + 1) * 1000;
            char line[160];
            snprintf(line, sizeof line, "Schedule of \"Margin Call\" mode: %02lld:%02lld:%02lld - %02lld:%02lld:%02lld",
                     begin / 10000, begin / 100 % 100, begin % 100, end / 10000, end / 100 % 100, end % 100);
            report.Line(line);
        }
    }
    const IniContent settingsBefore = ReadIniContent(iniPath);
    // The message templates' folder "VantrelTemplates" lies in the output folder, filled from the sample's.
    sim.Script().templatesParentFolder = out;
    const int templates = CopyFolderFiles(FolderOf(book) + "\\VantrelTemplates", out + "\\VantrelTemplates");

    sim.SetTradeDate(ReadBookInt(book, "Terminal", "TradeDate", 0));
    LoadMarket(book, sim.Market());
    SetPrices(sim.Market(), ReadBook(book, "Market", "Prices", ""));
    // The module keeps its journal beside the terminal's program; the day starts without one.
    const std::string journal = ExeFolder() + "\\Vantrel.dat";
    if (DeleteFileA(journal.c_str())) report.Line("Journal of an earlier run removed");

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
    size_t messagesShown = sim.MessageWindow().size();
    report.Line("Command ids registered: " + std::to_string(sim.LiveCommandIds().size()));
    // The menu and the toolbar go to the summary when they differ from what it showed last, so that
    // the steps of the day are not lost among their repeats.
    std::vector<std::string> menusShown;
    auto showMenus = [&]() {
        std::vector<std::string> lines;
        for (const auto& menu : sim.Menus()) {
            lines.push_back("Menu \"" + menu.first + "\":");
            for (const std::string& item : MenuItems(menu.second)) lines.push_back("  " + item);
        }
        const std::vector<std::string> buttons = ToolbarButtons();
        lines.push_back("Toolbar: " + std::to_string(buttons.size()) + " buttons");
        for (const std::string& button : buttons) lines.push_back("  " + button);
        if (lines == menusShown) return;
        for (const std::string& line : lines) report.Line(line);
        menusShown = std::move(lines);
    };
    showMenus();
    // The terminal tells the module its fonts and list metrics, which size the columns of its tables.
    if (host.Callbacks().SetHostAppearance) {
        HOST_APPEARANCE look = {};
        look.size = sizeof look;
        HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        look.listFirstColumnFont = look.listHeaderFont = look.listTextFont = look.listNumberFont = font;
        look.dialogFont = look.dialogFont2 = font;
        look.lineHeight1 = look.lineHeight2 = 18;
        look.textCharWidth = 7;
        look.numberCharWidth = 7;
        host.Callbacks().SetHostAppearance(&look);
        report.Line("Appearance: list lines of 18 pixels, characters 7 pixels wide");
    }
    host.Callbacks().SubscribeHostData(0);
    if (host.Callbacks().LoadStatusChanges) host.Callbacks().LoadStatusChanges();

    // The day: each step is "<verb> <arguments>" in section [Day], keys Step1, Step2, ... in order.
    PLUGIN_CALLBACK_TABLE& cb = host.Callbacks();
    g_forwardTo = &cb;
    g_mainFrameProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(sim.MainWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForwardingFrameProc)));
    std::vector<std::string> closingLines;  // the close-positions dialog's rows, for the summary
    size_t closingLogRows = 0;              // rows of the closing log read back after "Execute"
    // The closing step's execution: where the terminal's transactions of the step begin, its answers.
    size_t closingSentFrom = 0;
    bool closingExecuted = false;
    std::deque<int> closingReplies, closingKillReplies;
    for (int n = 1;; ++n) {
        const std::string step = ReadBook(book, "Day", ("Step" + std::to_string(n)).c_str(), "");
        if (step.empty()) break;
        const size_t space = step.find(' ');
        const std::string verb = step.substr(0, space);
        const std::string args = space == std::string::npos ? std::string() : step.substr(space + 1);
        report.Line("Step " + std::to_string(n) + ": " + step);
        bool showState = false;
        if (verb == "connect" || verb == "disconnect") {
            sim.Market().connected = verb == "connect";
            cb.OnHostEvent(verb == "connect" ? 1 : 2, nullptr, nullptr, nullptr);
            showState = true;
        } else if (verb == "pass" && args.empty()) {
            report.Line("  " + std::to_string(host.RunMarginalPass()) + " client rows reported");
        } else if (verb == "price") {
            SetPrices(sim.Market(), args);
        } else if (verb == "pass") {
            // A marginal-calculation pass over the listed client rows.
            cb.OnHostEvent(16, nullptr, nullptr, nullptr);
            int argument = 0;
            for (const std::string& row : SplitText(args, ',')) {
                if (row.empty()) continue;
                HOST_CLIENT_RECORD record = ClientRecord(row);
                cb.OnHostEvent(32, &record, reinterpret_cast<void*>(static_cast<INT_PTR>(argument++)), nullptr);
            }
            cb.OnHostEvent(17, nullptr, nullptr, nullptr);
        } else if (verb == "event") {
            const std::vector<std::string> f = SplitText(args, ' ');
            auto arg = [&](size_t i) { return reinterpret_cast<void*>(static_cast<INT_PTR>(i < f.size() ? atoi(f[i].c_str()) : 0)); };
            cb.OnHostEvent(atoi(f[0].c_str()), arg(1), arg(2), arg(3));
            showState = true;
        } else if (verb == "menu" || verb == "toolbar") {
            // The user clicks the menu item (by position) or the toolbar button (by position).
            int id = 0;
            std::string text;
            const int position = atoi(args.c_str());
            if (verb == "menu" && !sim.Menus().empty()) {
                HMENU menu = sim.Menus().begin()->second;
                id = static_cast<int>(GetMenuItemID(menu, position));
                char buffer[256] = {};
                GetMenuStringA(menu, position, buffer, sizeof buffer, MF_BYPOSITION);
                text = buffer;
            } else if (verb == "toolbar" && !sim.ToolbarBands().empty()) {
                HWND toolbar = sim.ToolbarBands().begin()->second.toolbar;
                TBBUTTON button = {};
                SendMessageA(toolbar, TB_GETBUTTON, position, reinterpret_cast<LPARAM>(&button));
                id = button.idCommand;
                char buffer[256] = {};
                SendMessageA(toolbar, TB_GETBUTTONTEXTA, id, reinterpret_cast<LPARAM>(buffer));
                text = buffer;
            }
            auto state = sim.CommandStates().find(id);
            if (id <= 0 || (state != sim.CommandStates().end() && !state->second)) {
                report.Line("  \"" + text + "\" is disabled: nothing happens");
            } else {
                const int handled = verb == "menu" ? cb.OnWindowMessage(sim.MainWindow(), WM_COMMAND, id, 0)
                                                   : cb.OnWindowMessage(sim.MainWindow(), WM_COMMAND, id,
                                                                        reinterpret_cast<LPARAM>(sim.MainWindow()));
                report.Line("  \"" + text + "\": " + (handled ? "done" : "not handled"));
            }
            showState = true;
        } else if (verb == "select") {
            // The rows the user selected in the terminal's client table.
            sim.Script().selectionDelivered = true;
            sim.Script().selection.clear();
            for (const std::string& row : SplitText(args, ',')) {
                if (!row.empty()) sim.Script().selection.push_back(ClientRecord(row));
            }
        } else if (verb == "contextmenu") {
            HMENU menu = CreatePopupMenu();
            AppendMenuA(menu, MF_STRING, 1, "Copy");
            cb.AddTableContextMenu(atoi(args.c_str()), menu);
            report.Line("  Context menu:");
            for (const std::string& item : MenuItems(menu)) report.Line("    " + item);
            DestroyMenu(menu);
        } else if (verb == "click") {
            // The client-table context entry at that position, as the user would pick it.
            ClickTableContextEntry(sim, cb, report, atoi(args.c_str()));
        } else if (verb == "closepositions") {
            RunClosingStep(sim, cb, report, SplitText(args, ' '));
        } else if (verb == "wait") {
            WaitSeconds(atoi(args.c_str()));
        } else if (verb == "tick") {
            cb.OnTick(nullptr, nullptr);
        } else if (verb == "prices") {
            cb.OnPricesRequest();
        } else if (verb == "quickcommands") {
            QUICK_COMMANDS_RECORD record = {};
            cb.OnHostRequest(17235, reinterpret_cast<int*>(&record), sizeof record);
            report.Line("  Quick commands of \"" + std::string(record.caption ? record.caption : "") + "\":");
            for (int64_t i = 0; i < record.count; ++i) report.Line("    " + std::string(record.entries[i].text));
        } else if (verb == "settings") {
            // The module's settings are opened and the host's settings file changes ("section/key=value;...").
            char request[24] = {};
            cb.OnHostRequest(17232, reinterpret_cast<int*>(request), sizeof request);
            for (const std::string& change : SplitText(args, ';')) {
                const size_t slash = change.find('/');
                const size_t equals = change.find('=');
                if (slash == std::string::npos || equals == std::string::npos) continue;
                WritePrivateProfileStringA(change.substr(0, slash).c_str(), change.substr(slash + 1, equals - slash - 1).c_str(),
                                           change.substr(equals + 1).c_str(), iniPath.c_str());
            }
            cb.OnSettingsFileChanged();
            showState = true;
        } else if (verb == "until") {
            // Waits, with the terminal's messages running, until the schedule's window has opened
            // ("until open") or closed ("until close"), a second past the edge.
            const DWORD deadline = args == "close" ? scheduleClose : scheduleOpen;
            if (deadline) {
                const int left = static_cast<int>(deadline - GetTickCount());
                if (left > 0) WaitMilliseconds(left);
            } else {
                report.Line("  no schedule window in the book");
            }
        } else if (verb == "dialog") {
            // The user answers the next dialog the module shows with OK or Cancel.
            const int button = args == "cancel" ? IDCANCEL : IDOK;
            sim.Script().modalActions.push_back([button](HWND dialog) {
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
            });
        } else if (verb == "closing") {
            // The next dialog is the close-positions dialog: the risk manager calculates, edits one
            // quantity, removes one order and cancels; the rows go to the summary after the step.
            // "closing execute REPLIES KILL-REPLIES": then "Execute", with the terminal's answers to the
            // closing orders and to the kills in that order (3 done, 2 4 5 6 8 14 rejected, -1 no answer).
            closingLines.clear();
            const std::vector<std::string> f = SplitText(args, ' ');
            const bool execute = !f.empty() && f[0] == "execute";
            SimClosingAnswers& answers = sim.Script().closingAnswers;
            answers.orderReplies.clear();
            answers.killReplies.clear();
            for (size_t k = 1; execute && k < 3 && k < f.size(); ++k) {
                for (const std::string& status : SplitText(f[k], ',')) {
                    if (!status.empty()) (k == 1 ? answers.orderReplies : answers.killReplies).push_back(atoi(status.c_str()));
                }
            }
            closingReplies = answers.orderReplies;
            closingKillReplies = answers.killReplies;
            answers.answered = sim.Market().sentTransactions.size();
            closingSentFrom = sim.Market().sentTransactions.size();
            closingExecuted = execute;
            sim.Script().modalActions.push_back([&closingLines, execute, &host](HWND dialog) {
                DriveClosePositions(dialog, closingLines, execute, host);
            });
        } else if (verb == "closingreport") {
            if (closingLines.empty()) report.Line("  the close-positions dialog did not open");
            for (const std::string& line : closingLines) report.Line("  " + line);
            if (closingExecuted) ReportTransactions(report, closingSentFrom, closingReplies, closingKillReplies);
            if (closingExecuted && databaseReady) {
                // The portfolios of the clients to close, logged before the orders went out.
                const std::vector<std::string> rows = DatabaseRows(databaseDsn, closingLogTable, 1);
                closingLogRows = rows.size();
                report.Line("  Database table " + closingLogTable + ": " + std::to_string(rows.size()) +
                            " rows (date | time | client | firm | kind | assets | initial margin | minimal margin)");
                for (const std::string& row : rows) report.Line("    " + row);
            } else if (closingExecuted) {
                report.Line("  The closing log's database is not set up (no ODBCINI, data source or SQLite driver)");
            }
        } else if (verb == "windows") {
            // The module's windows as the user sees them; "windows picture NAME" also saves each as NAME-n.png.
            const std::vector<ShownWindow> windows = ModuleWindows(sim.MdiClient());
            report.Line("  Module windows open: " + std::to_string(windows.size()));
            int n = 0;
            for (const ShownWindow& shown : windows) {
                const std::vector<std::string> lines = ListLines(shown.list, 13);
                report.Line("  \"" + shown.title + "\": " +
                            std::to_string(lines.empty() ? 0 : lines.size() - 1) + " rows");
                for (const std::string& line : lines) report.Line("    " + line);
                if (args.compare(0, 8, "picture ") == 0) {
                    // The terminal on the screen, the window filling its MDI client, painted.
                    ShowWindow(sim.MainWindow(), SW_SHOWNORMAL);
                    SetWindowPos(sim.MainWindow(), HWND_TOP, 0, 0, 1000, 500, SWP_SHOWWINDOW);
                    ShowWindow(shown.frame, SW_SHOW);
                    SendMessageA(sim.MdiClient(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(shown.frame), 0);
                    RedrawWindow(sim.MainWindow(), nullptr, nullptr,
                                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
                    WaitSeconds(1);
                    const std::string name = args.substr(8) + "-" + std::to_string(++n) + ".png";
                    const bool saved = SaveWindowPicture(shown.frame, out + "\\" + name);
                    report.Line(std::string("    picture: ") + (saved ? name : "could not be taken"));
                }
            }
        } else {
            report.Line("  unknown step");
        }
        for (; messagesShown < sim.MessageWindow().size(); ++messagesShown) {
            report.Line("  Message window: " + sim.MessageWindow()[messagesShown].text);
        }
        if (showState) showMenus();
    }

    SetWindowLongPtrA(sim.MainWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainFrameProc));
    g_forwardTo = nullptr;
    const bool shutDown = host.Shutdown();
    report.Line(std::string("Shut-down: ") + (shutDown ? "done" : "refused"));
    const std::vector<std::string> changed = ChangedKeys(settingsBefore, ReadIniContent(iniPath));
    if (changed.empty()) {
        report.Line("Settings file after shut-down: every key unchanged");
    } else {
        report.Line("Settings file after shut-down: " + std::to_string(changed.size()) + " keys changed:");
        for (const std::string& key : changed) report.Line("  " + key);
    }
    // What the close-positions dialog remembers for its next opening.
    for (const char* key : {"ClosePosLastCriticFundsLevel", "ClosePosLastDangerFundsLevel", "ClosePosLastClosingMarginLevel",
                            "ClosePosLastRestrictionMarginLevel", "ClosePosLastFutParam"}) {
        char value[256] = {};
        GetPrivateProfileStringA("Vantrel2", key, "", value, sizeof value, iniPath.c_str());
        report.Line(std::string("Remembered closing value ") + key + "=" + value);
    }
    report.Line("Menus left in the terminal: " + std::to_string(sim.Menus().size()) +
                ", command ids left: " + std::to_string(sim.LiveCommandIds().size()) +
                ", toolbar bands left: " + std::to_string(sim.ToolbarBands().size()));
    host.Unload();

    bool readable = false;
    const std::vector<std::string> changes = JournalLines(journal, &readable);
    CopyFileA(journal.c_str(), (out + "\\Vantrel.dat").c_str(), FALSE);
    report.Line(readable ? "Status changes of the day (journal Vantrel.dat): " + std::to_string(changes.size())
                         : std::string("Status-change journal: not written"));
    for (const std::string& line : changes) report.Line("  " + line);
    // A restart reads the journal back and writes it again at its shut-down.
    if (readable && host.Load(library, &error) && host.StartEx(iniPath, interfaceVersion).result) {
        if (host.Callbacks().LoadStatusChanges) host.Callbacks().LoadStatusChanges();
        host.Shutdown();
        host.Unload();
        bool again = false;
        const std::vector<std::string> kept = JournalLines(journal, &again);
        report.Line("After a restart the journal holds " + std::to_string(kept.size()) + " status changes" +
                    (kept == changes ? ", the same as before" : ", NOT the same as before"));
    }
    const std::vector<HostCall> traderMessages = sim.CallsTo(156);
    report.Line("Trader messages: " + std::to_string(traderMessages.size()));
    for (const HostCall& call : traderMessages) {
        const std::string shown = call.args.substr(0, call.args.find('\n'));
        report.Line("  " + shown + (shown.size() < call.args.size() ? " ..." : ""));
    }
    const std::vector<std::string> mails = FilesIn(outbox, "*.eml");
    report.Line("E-mails in the outbox: " + std::to_string(mails.size()));
    for (const std::string& name : mails) {
        report.Line("  " + name + ": " + MailHeader(outbox + "\\" + name, "To: ") + "; " +
                    MailHeader(outbox + "\\" + name, "Subject: "));
    }
    const std::vector<std::string> uidFiles = FilesIn(uidFolder, "*.txt");
    report.Line("UID message files: " + std::to_string(uidFiles.size()));
    for (const std::string& name : uidFiles) report.Line("  " + name);
    // What a fresh machine must show: every library the module asked the terminal for was there, and the
    // closing log reached its database.
    report.Line("Libraries the terminal could not load: " + std::to_string(sim.LibraryFailures().size()));
    for (const std::string& text : sim.LibraryFailures()) report.Line("  " + text);
    report.Line("Closing-log rows in the database: " + std::to_string(closingLogRows));
    report.Line("Outputs are in " + out);
    return 0;
}
