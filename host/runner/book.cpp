// The sample book: its market, and the files the day leaves behind.
#include "runner.h"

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

namespace runner {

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

// "Classes" (CODE:NAME[:KIND:FLAGS:KIND-FLAGS],...), "RepoClasses", "Partners", "Security1" ... (CLASS:CODE:TYPE:LOT:PRICE-DECIMALS), "TradeAccounts"
// (ACCOUNT:CLASS|CLASS,...) and "Forms" (the classes whose closing orders and kills the terminal takes).
// Every client of the firm trades every class of the book.
void LoadInstruments(const std::string& book, const std::string& firm, HostMarket& market) {
    std::string classList;
    for (const std::string& item : SplitText(ReadBook(book, "Market", "Classes", ""), ',')) {
        const std::vector<std::string> f = SplitText(item, ':');
        if (f.empty() || f[0].empty()) continue;
        SimClass& added = market.AddClass(f[0], f.size() > 1 ? f[1] : f[0], firm);
        // The row's kind, flags and kind flags, which the settings pages filter the classes on.
        if (f.size() > 2) added.row.type = static_cast<int16_t>(strtol(f[2].c_str(), nullptr, 0));
        if (f.size() > 3) added.row.flags = strtoll(f[3].c_str(), nullptr, 0);
        if (f.size() > 4) added.row.kindFlags = static_cast<int32_t>(strtoul(f[4].c_str(), nullptr, 0));
        classList += "|" + f[0];
    }
    // "RepoClasses" (CODE:KIND|KIND,...): classes of negotiated REPO deals and the rollover order kinds
    // each offers (1 RPS, 2 RPS with CCP, 3 REPO, 4 ORCB REPO, 5 REPO with CCP).
    for (const std::string& item : SplitText(ReadBook(book, "Market", "RepoClasses", ""), ',')) {
        const std::vector<std::string> f = SplitText(item, ':');
        if (f.size() < 2 || f[0].empty()) continue;
        std::vector<int> kinds;
        for (const std::string& kind : SplitText(f[1], '|')) kinds.push_back(atoi(kind.c_str()));
        market.AddRepoClass(f[0], firm, kinds);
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
    // "Partners" (CODE:NAME:|CLASS|CLASS,...): other firms with the classes they trade.
    for (const std::string& item : SplitText(ReadBook(book, "Market", "Partners", ""), ',')) {
        const std::vector<std::string> f = SplitText(item, ':');
        if (f.size() == 3 && !f[0].empty()) market.AddFirm(f[0], f[1], f[2]);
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
    // The terminal's list of firm codes, which the firm chooser of the settings offers.
    market.AddFirmId(firm);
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
