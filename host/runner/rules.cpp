// What must hold on every day: the rules of rules.h, each reckoned from the simulated terminal's tables
// (as the step found them), the transactions it received, the module's windows and dialogs as the user
// reads them, and the notices' outputs.
#include "rules.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runner.h"
#include "rules_text.h"

namespace runner {

// A planned or prepared order as a list shows it.
struct ListedOrder {
    std::string client, classCode, secCode, account;
    bool sell = false;
    double lots = 0, volume = 0;
    bool hasVolume = false;
};

namespace {

constexpr double kTolerance = 1e-6;

std::string Code(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A user's file in the terminal's code page: read as UTF-16 or UTF-8 when its mark says so, as UTF-8
// without the mark when its bytes are UTF-8 and not plain ASCII (as editors save it today; a code-page text
// with letters past ASCII is practically never valid UTF-8), else as written; empty when it cannot be read.
std::string CodePageText(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    std::wstring wide;
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
        const bool big = bytes[0] == '\xFE';
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            wide += static_cast<wchar_t>(big ? (a << 8 | b) : (b << 8 | a));
        }
    } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, static_cast<int>(bytes.size() - 3), nullptr, 0);
        wide.assign(static_cast<size_t>(n > 0 ? n : 0), L'\0');
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, static_cast<int>(bytes.size() - 3), &wide[0], n);
    } else {
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
        const int n = ascii ? 0
                            : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                                  static_cast<int>(bytes.size()), nullptr, 0);
        if (n <= 0) return bytes;
        wide.assign(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], n);
    }
    if (wide.empty()) return std::string();
    const int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(m > 0 ? m : 0), '\0');
    if (m > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &ansi[0], m, nullptr, nullptr);
    return ansi;
}

}  // namespace

// The readers of the module's lists below are shared with the other rules' files (rules_text.h).

// A text of the module written here in UTF-8, in the terminal's code page as its windows show it.
std::string Ansi(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], n);
    const int m = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(m > 0 ? m : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &ansi[0], m, nullptr, nullptr);
    return std::string(ansi.c_str());
}

// The cells of a list line as ListLines writes it, each trimmed.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find(" | ", start);
        cells.push_back(Trim(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos) break;
        start = bar + 3;
    }
    return cells;
}

// The column of a header by its caption in either language; -1 when the list has none.
int ColumnOf(const std::vector<std::string>& header, const char* russian, const char* english) {
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == Ansi(russian) || header[i] == english) return static_cast<int>(i);
    }
    return -1;
}

std::string Cell(const std::vector<std::string>& cells, int column) {
    return column >= 0 && static_cast<size_t>(column) < cells.size() ? cells[column] : std::string();
}

// A number as the module's lists show it: a decimal comma, groups of thousands apart; false when the cell
// holds none.
bool Number(const std::string& cell, double* value) {
    std::string text;
    for (size_t i = 0; i < cell.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(cell[i]);
        if (c == ' ' || c == 0xA0) {  // a space or a no-break space between groups
        } else {
            text += c == ',' ? '.' : static_cast<char>(c);
        }
    }
    if (text.empty()) return false;
    char* end = nullptr;
    *value = strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(*value);
}

namespace {

double Quantity(const SimDepoPosition& row) { return row.row.values[2] + row.row.values[3] - row.row.values[1]; }

bool IsWhole(double value) { return std::fabs(value - std::round(value)) < kTolerance; }

std::string Text(double value) {
    char text[64];
    snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string ProfileValue(const Day& day, const char* section, const std::string& key) {
    char value[4096] = {};
    GetPrivateProfileStringA(section, key.c_str(), "", value, sizeof value, day.iniPath.c_str());
    return value;
}

std::string Setting(const Day& day, const char* key);

// Whether the set of notices of the firm sends a notice of each short position: the firm's own set, a key
// of its own ("SendShortMCall_FIRM"), else the default set when the firm has no set of its own.
bool SendsShortNotices(const Day& day, const std::string& firm) {
    const std::string own = ProfileValue(day, "Vantrel2", "SendShortMCall_" + firm);
    if (!own.empty()) return atoi(own.c_str()) != 0;
    std::vector<char> section(65536);
    const DWORD size = GetPrivateProfileSectionA("Vantrel2", section.data(), static_cast<DWORD>(section.size()), day.iniPath.c_str());
    const std::string suffix = "_" + firm + "=";
    for (const char* entry = section.data(); entry < section.data() + size && *entry; entry += strlen(entry) + 1) {
        if (std::string(entry).find(suffix) != std::string::npos) return false;  // a set of its own, unknown here
    }
    return atoi(Setting(day, "SendShortMCall").c_str()) != 0;
}

std::string Setting(const Day& day, const char* key) {
    char value[512] = {};
    GetPrivateProfileStringA("Vantrel2", key, "", value, sizeof value, day.iniPath.c_str());
    return value;
}

// The security of that code in the class, else in the first class that lists it; -1 when none.
int FindSecurity(const HostMarket& market, const std::string& classCode, const std::string& secCode) {
    if (!classCode.empty()) {
        const int index = market.SecIndex(classCode, secCode);
        if (index >= 0) return index;
    }
    for (const SimClass& cls : market.classes) {
        const int index = market.SecIndex(Code(cls.row.code, sizeof cls.row.code), secCode);
        if (index >= 0) return index;
    }
    return -1;
}

int LotOf(const HostMarket& market, int secIndex) {
    if (secIndex < 0) return 1;
    const int lot = market.securities[secIndex].row.lotSize;
    return lot >= 1 ? lot : 1;
}

double QuotedPrice(const HostMarket& market, int secIndex) {
    if (secIndex < 0) return 0;
    const SimSecParam* last = market.FindSecParam(secIndex, "LAST");
    if (last && last->number != 0) return last->number;
    const SimSecParam* previous = market.FindSecParam(secIndex, "PREVPRICE");
    return previous ? previous->number : 0;
}

// The firm of a client's own rows: its margin row's, else the terminal's first.
std::string FirmOf(const HostMarket& market, const std::string& client) {
    for (const SimMarginClient& row : market.marginClients) {
        if (row.client == client) return row.firm;
    }
    return market.FirmOfClient(client, "");
}

// Russian and English captions and words of the module that the rules read.
// "Ошибка отправки маржин-колла" and "по e-mail"
#define RU_SEND_FAILED \
    "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 \xD0\xBE\xD1\x82\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB8 \xD0\xBC\xD0\xB0\xD1\x80\xD0\xB6\xD0\xB8\xD0\xBD-\xD0\xBA\xD0\xBE\xD0\xBB\xD0\xBB\xD0\xB0"
#define RU_BY_MAIL "\xD0\xBF\xD0\xBE e-mail"
#define RU_LESS_MARGIN "(\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x8C\xD1\x88\xD0\xB5 "  // "(меньше " of "(меньше начальной маржи)"
#define RU_NOT_ENOUGH_ROLLOVER_ASSETS                                                                                       \
    "\xD0\x9D\xD0\xB5\xD0\xB4\xD0\xBE\xD1\x81\xD1\x82\xD0\xB0\xD1\x82\xD0\xBE\xD1\x87\xD0\xBD\xD0\xBE " \
    "\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB8\xD0\xB2\xD0\xBE\xD0\xB2"  // "Недостаточно активов"
#define RU_FOR_CLIENTS "\xD0\x94\xD0\xBB\xD1\x8F \xD0\xBA\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82\xD0\xBE\xD0\xB2:"  // "Для клиентов:"
// "Отправка маржин-колла (" and "не отправлен ни по одному каналу"
#define RU_NOTICE_SENT \
    "\xD0\x9E\xD1\x82\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB0 \xD0\xBC\xD0\xB0\xD1\x80\xD0\xB6\xD0\xB8\xD0\xBD-\xD0\xBA\xD0\xBE\xD0\xBB\xD0\xBB\xD0\xB0 ("
#define RU_SHORT_KIND \
    "\xD0\x9F\xD0\xBE \xD0\xBD\xD0\xB5\xD0\xB4\xD0\xBE\xD0\xBF\xD1\x83\xD1\x81\xD1\x82\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xB9 " \
    "\xD0\xBA\xD0\xBE\xD1\x80\xD0\xBE\xD1\x82\xD0\xBA\xD0\xBE\xD0\xB9 \xD0\xBF\xD0\xBE\xD0\xB7\xD0\xB8\xD1\x86\xD0\xB8\xD0\xB8"  // "По недопустимой короткой позиции"
#define RU_NOT_DELIVERED                                                                                    \
    "\xD0\xBD\xD0\xB5 \xD0\xBE\xD1\x82\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBB\xD0\xB5\xD0\xBD \xD0\xBD\xD0\xB8 " \
    "\xD0\xBF\xD0\xBE \xD0\xBE\xD0\xB4\xD0\xBD\xD0\xBE\xD0\xBC\xD1\x83 \xD0\xBA\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB\xD1\x83"


// The rows of one list block of the close-positions dialog's lines (its header first), from `at`.
std::vector<ListedOrder> ClosingRows(const std::vector<std::string>& lines, size_t at, std::vector<std::string>* qtyTexts) {
    std::vector<ListedOrder> orders;
    if (at >= lines.size()) return orders;
    const std::vector<std::string> header = Cells(lines[at]);
    const int client = ColumnOf(header, RU_CLIENT_CODE, "Client code");
    const int cls = ColumnOf(header, RU_CLASS_CODE, "Class code");
    const int sec = ColumnOf(header, RU_SEC_CODE, "Instrument code");
    const int operation = ColumnOf(header, RU_OPERATION, "Operation");
    const int qty = ColumnOf(header, RU_QTY, "Qty");
    const int volume = ColumnOf(header, RU_VOLUME, "Volume");
    const int account = ColumnOf(header, RU_ACCOUNT, "Account");
    for (size_t i = at + 1; i < lines.size() && lines[i].find(" | ") != std::string::npos; ++i) {
        const std::vector<std::string> cells = Cells(lines[i]);
        ListedOrder order;
        order.client = Cell(cells, client);
        order.classCode = Cell(cells, cls);
        order.secCode = Cell(cells, sec);
        order.account = Cell(cells, account);
        order.sell = Cell(cells, operation) == Ansi(RU_SELL) || Cell(cells, operation) == "Sell";
        if (!Number(Cell(cells, qty), &order.lots)) order.lots = NAN;
        if (qtyTexts) qtyTexts->push_back(Cell(cells, qty));
        order.hasVolume = Number(Cell(cells, volume), &order.volume);
        orders.push_back(order);
    }
    return orders;
}

// The clients a "For the clients:" text lists after its count.
// Whether the text holds the code as a word of its own (not inside a longer code).
bool ContainsWord(const std::string& text, const std::string& code) {
    const auto isCodeChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = text.find(code); at != std::string::npos; at = text.find(code, at + 1)) {
        const bool before = at == 0 || !isCodeChar(text[at - 1]);
        const size_t end = at + code.size();
        if (before && (end == text.size() || !isCodeChar(text[end]))) return true;
    }
    return false;
}

std::set<std::string> ListedClients(const std::string& line) {
    std::set<std::string> clients;
    const std::string russian = Ansi(RU_FOR_CLIENTS);
    size_t at = line.find(russian);
    size_t skip = russian.size();
    if (at == std::string::npos) {
        at = line.find("For the clients:");
        skip = strlen("For the clients:");
    }
    if (at == std::string::npos) return clients;
    for (const std::string& code : SplitText(line.substr(at + skip), ',')) {
        if (!Trim(code).empty()) clients.insert(Trim(code));
    }
    return clients;
}

// The client's assets in the terminal's margin model (host/sim/market.h) with these orders filled at
// their volumes (at the quoted price where a row gives none), and what they are measured against: for a
// client judged by funds its initial margin, the funds level being their ratio, which must reach 1; for
// one judged by margin a hundredth of its gross exposure, the margin level reaching 100. A client with a
// debt and nothing left to margin stays beyond either.
struct Standing {
    double assets, base, trigger;
};
// The limit kind of a client's rows that its margin row names (the closing collects the rows of that
// kind), else the first kind its rows hold.
int KindOf(const HostMarket& market, const std::vector<SimDepoPosition>& depo, const std::vector<SimMoneyPosition>& money,
           const std::string& firm, const std::string& client) {
    for (const SimMarginClient& row : market.marginClients) {
        if (row.firm == firm && row.client == client) return row.limitKind;
    }
    int kind = INT_MAX;
    auto take = [&](const std::string& rowFirm, const char (&code)[kCodeSize], int rowKind) {
        if (rowFirm == firm && Code(code, sizeof code) == client && rowKind >= 0) kind = std::min(kind, rowKind);
    };
    for (const SimDepoPosition& row : depo) take(row.firm, row.row.clientCode, row.row.limitKind);
    for (const SimMoneyPosition& row : money) take(row.firm, row.row.clientCode, row.row.limitKind);
    return kind == INT_MAX ? 0 : kind;
}

Standing LevelAfter(const HostMarket& market, const std::vector<SimDepoPosition>& depo,
                                     const std::vector<SimMoneyPosition>& money, const std::string& firm,
                                     const std::string& client, const std::vector<ListedOrder>& orders) {
    const int kind = KindOf(market, depo, money, firm, client);
    double cash = 0;
    for (const SimMoneyPosition& row : money) {
        if (row.firm != firm || Code(row.row.clientCode, sizeof row.row.clientCode) != client || row.row.limitKind != kind) continue;
        const std::string currency = Code(row.row.currency, sizeof row.row.currency);
        const double amount = (row.row.values[2] + row.row.values[3] - row.row.values[1]) / std::pow(10.0, market.CurrencyDecimals(currency));
        const double rate = currency == "SUR" ? 1 : market.CrossRate(currency, "SUR");
        cash += amount * rate;
    }
    std::map<std::string, std::pair<int, double>> holdings;  // security code: index, units
    for (const SimDepoPosition& row : depo) {
        if (row.firm != firm || Code(row.row.clientCode, sizeof row.row.clientCode) != client || row.row.limitKind != kind) continue;
        const std::string code = Code(row.row.secCode, sizeof row.row.secCode);
        auto found = holdings.find(code);
        if (found == holdings.end()) found = holdings.emplace(code, std::make_pair(FindSecurity(market, row.classCode, code), 0.0)).first;
        found->second.second += Quantity(row);
    }
    for (const ListedOrder& order : orders) {
        const int index = FindSecurity(market, order.classCode, order.secCode);
        const double units = order.lots * LotOf(market, index);
        auto& holding = holdings[order.secCode];
        holding.first = index;
        holding.second += order.sell ? -units : units;
        const double value = order.hasVolume ? order.volume : units * QuotedPrice(market, index);
        cash += order.sell ? value : -value;
    }
    double assets = cash, initial = 0, gross = cash < 0 ? -cash : 0;
    for (const auto& [code, holding] : holdings) {
        if (holding.first < 0 || std::fabs(holding.second) < kTolerance) continue;
        const double value = holding.second * QuotedPrice(market, holding.first);
        const SimDiscount* discount = market.discounts.FindDiscount(firm, client, code, kind);
        const double rate = !discount ? 1 : value >= 0 ? discount->initialLong : discount->initialShort;
        assets += value;
        gross += std::fabs(value);
        initial += std::fabs(value) * rate;
    }
    const SimMarginClient* row = nullptr;
    for (const SimMarginClient& candidate : market.marginClients) {
        if (candidate.firm == firm && candidate.client == client) row = &candidate;
    }
    const bool byFunds = !row || row->clientType == 4 || row->clientType == 5;
    if (byFunds) return {assets, initial, 1.0};
    return {assets, gross / 100, 100.0};
}

}  // namespace

DayRules::Rule& DayRules::RuleById(const char* id) {
    for (Rule& rule : m_rules) {
        if (strcmp(rule.id, id) == 0) return rule;
    }
    return m_rules.front();
}

void DayRules::AddBreach(Rule& rule, int step, const std::string& what) { rule.breaches.push_back({step, what}); }

double DayRules::Held(const HostMarket& market, const std::string& client, const std::string& secCode) const {
    const std::string firm = FirmOf(market, client);
    std::map<int, double> byKind;
    for (const SimDepoPosition& row : m_depo) {
        if (row.firm == firm && Code(row.row.clientCode, sizeof row.row.clientCode) == client &&
            Code(row.row.secCode, sizeof row.row.secCode) == secCode && row.row.limitKind >= 0) {
            byKind[row.row.limitKind] += Quantity(row);
        }
    }
    double held = byKind.empty() ? 0 : byKind.begin()->second;
    for (const auto& [kind, units] : byKind) held = std::max(held, units);
    return held;
}

namespace {

double ModuleSeconds() {
    const FILETIME now = HostSim::ModuleClock();
    return static_cast<double>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 1e7;
}

}  // namespace

void DayRules::BeforeStep(Day& day) {
    const HostMarket& market = day.sim.Market();
    m_clocks[day.step] = {ModuleSeconds(), ModuleSeconds()};
    m_depo = market.depoPositions;
    m_money = market.moneyPositions;
    m_sentBefore = market.sentTransactions.size();
    m_callsBefore = day.sim.Calls().size();
    m_planned.clear();
    m_tables = Tables(market);
    CheckCollectors(day);
    if (day.stepText.substr(0, day.stepText.find(' ')) == "pass") {
        RecordPass(day);
        RecordFigures(day);
    }
}

// The short rows a pass step notifies one by one, as the step begins: those of a client judged by its funds
// (types 4 and 5) of its own limit kind whose host flags leave the short unallowed; a client whose notices
// the settings or the terminal hold back apart (one the settings switch off, a global-limit row, a
// qualified client, one without parameter 80, one whose firm's set of notices sends none of short
// positions).
void DayRules::RecordPass(Day& day) {
    const HostMarket& market = day.sim.Market();
    constexpr int kShortAllowed = 0x10;
    for (const SimMarginClient& client : market.marginClients) {
        if ((client.clientType != 4 && client.clientType != 5) || client.marketType == 2 || m_donors.count(client.client)) continue;
        const std::vector<std::string> disabled = SplitText(ProfileValue(day, "Vantrel2_DisabledClients", client.firm), ',');
        if (std::find(disabled.begin(), disabled.end(), client.client) != disabled.end()) continue;
        const bool global = std::any_of(market.clients.begin(), market.clients.end(), [&](const SimClient& c) {
            return c.firm == client.firm && c.code == client.client && (c.globalLimit || !c.globalLimitKinds.empty());
        });
        const bool heldBack = std::any_of(market.clientParams.begin(), market.clientParams.end(), [&](const SimClientParam& p) {
            return p.firm == client.firm && p.client == client.client && ((p.code == 36 && p.value != 0) || (p.code == 80 && p.value == 0));
        });
        if (global || heldBack || !SendsShortNotices(day, client.firm)) continue;
        const int kind = KindOf(market, m_depo, m_money, client.firm, client.client);
        for (const SimDepoPosition& row : m_depo) {
            if (row.firm != client.firm || Code(row.row.clientCode, sizeof row.row.clientCode) != client.client ||
                row.row.limitKind != kind || Quantity(row) > -1e-8) {
                continue;
            }
            const std::string code = Code(row.row.secCode, sizeof row.row.secCode);
            const SimDiscount* discount = market.discounts.FindDiscount(client.firm, client.client, code, kind);
            if (discount && (discount->flags & kShortAllowed)) continue;
            m_shortsAtPass[day.step][client.client + " [" + client.firm + "]"].insert(code);
        }
    }
}

void DayRules::AfterStep(Day& day, const std::string& verb, const std::string& args) {
    m_stepTexts[day.step] = day.stepText;
    m_clocks[day.step].second = ModuleSeconds();
    if (verb == "marginrollover") {
        m_donors.insert(Setting(day, "LastMoveMarginalDonor"));
        CheckDonor(day);
    }
    if (verb == "rollover") {
        const std::vector<std::string> words = SplitText(args, ' ');
        RolloverChoice choice;
        m_shortRollover = ReadRolloverChoice(words, choice) && (choice.side == "short" || choice.side == "all");
        m_internalShares.clear();
        if (m_shortRollover && choice.internal) {
            // The step ticks every client the dialog offers for it: those the settings give a share, a
            // client of the derivatives market apart. The shares as the run reads them.
            std::vector<char> section(32768);
            const DWORD size = GetPrivateProfileSectionA("Vantrel2_IntClientsQuotes", section.data(),
                                                         static_cast<DWORD>(section.size()), day.iniPath.c_str());
            const std::vector<SimMarginClient>& clients = day.sim.Market().marginClients;
            for (const char* entry = section.data(); entry < section.data() + size && *entry; entry += strlen(entry) + 1) {
                const char* equals = strchr(entry, '=');
                if (!equals) continue;
                const std::string code(entry, equals);
                const bool offered = std::any_of(clients.begin(), clients.end(), [&](const SimMarginClient& client) {
                    return client.client == code && client.marketType != 2;
                });
                if (offered) m_internalShares[code] = atof(equals + 1);
            }
        }
    }
    if (verb == "orderstable" && args.rfind("send", 0) == 0 && m_shortRollover) {
        CheckShortRollover(day);
        m_shortRollover = false;
        m_internalShares.clear();
    }
    if (verb == "fxrollover") {
        const std::vector<std::string> words = SplitText(args, ' ');
        if (words.size() > 1) m_donors.insert(words[1]);
    }
    if (verb == "closepositions" && day.criterionPlanned) CheckCriterionClosing(day);
    if (!day.closingLines.empty() && day.closingLines != m_closingChecked) {
        CheckClosing(day);
        m_closingChecked = day.closingLines;
    }
    CheckOrders(day);
    CheckWalks(day);
    CheckValuesAfter(day);
    m_messageEnds.emplace_back(day.step, day.sim.MessageWindowCopy().size());
    auto on = [&day](const char* key) { return GetPrivateProfileIntA("Vantrel2", key, 0, day.iniPath.c_str()) != 0; };
    m_channels[day.step] = (on("SendMCByEMail") ? kMail : 0) | (on("SendMCByMC2Y") ? kUidFile : 0) |
                           (on("SendMCByTraderMsg") ? kTraderMessage : 0) | (on("SaveMCToDB") && day.databaseReady ? kDatabase : 0);
    if (!on("SystemMsgOnMCall")) {
        m_noticeLineOff = true;
        m_silentChannels &= m_channels[day.step];
        m_silentSteps.insert(day.step);
    }
    // The step each UID file and e-mail first showed after, and the trader messages after the step.
    for (const char* folder : {"\\mc2y", "\\outbox"}) {
        for (const std::string& name : FilesIn(day.out + folder, folder[1] == 'm' ? "*.txt" : "*.eml")) m_outputSteps.emplace(name, day.step);
    }
    m_traderMessageEnds.emplace_back(day.step, day.sim.CallsTo(host_entry::SendUserMessage).size());
}

// The rows of the tables whose rows the module collects per client, each with its owner: securities and
// money positions by firm and client, holdings by firm and trade account.
std::vector<DayRules::OwnedTable> DayRules::Tables(const HostMarket& market) {
    std::vector<OwnedTable> tables = {{kTableSecurityPositions, "securities", {}},
                                      {kTableMoneyPositions, "money", {}},
                                      {kTableAccountPositions, "holdings", {}}};
    for (const SimDepoPosition& p : market.depoPositions) {
        const std::string owner = p.firm + ":" + Code(p.row.clientCode, sizeof p.row.clientCode);
        tables[0].rows.push_back({owner, owner + ":" + Code(p.row.tradeAccount, sizeof p.row.tradeAccount) + ":" +
                                             Code(p.row.secCode, sizeof p.row.secCode) + ":" + std::to_string(p.row.limitKind)});
    }
    for (const SimMoneyPosition& m : market.moneyPositions) {
        const std::string owner = m.firm + ":" + Code(m.row.clientCode, sizeof m.row.clientCode);
        tables[1].rows.push_back({owner, owner + ":" + Code(m.row.currency, sizeof m.row.currency) + ":" +
                                             Code(m.row.tag, sizeof m.row.tag) + ":" + std::to_string(m.row.limitKind)});
    }
    for (const SimHolding& h : market.holdings) {
        const std::string owner = h.firm + ":" + Code(h.row.tradeAccount, sizeof h.row.tradeAccount);
        tables[2].rows.push_back({owner, owner + ":" + Code(h.row.secCode, sizeof h.row.secCode)});
    }
    return tables;
}

// The module collects a client's rows walking from its first row and stops at the first row of another
// client: a row of the client beyond that is one the module never sees.
void DayRules::CheckCollectors(Day& day) {
    Rule& rule = RuleById("collectors");
    for (const OwnedTable& table : m_tables) {
        const std::vector<OwnedRow>& rows = table.rows;
        std::map<std::string, size_t> first;
        for (size_t i = 0; i < rows.size(); ++i) first.emplace(rows[i].owner, i);
        std::set<size_t> reached;
        for (const auto& [owner, start] : first) {
            for (size_t i = start; i < rows.size() && rows[i].owner == owner; ++i) reached.insert(i);
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string id = std::string(table.name) + " row " + rows[i].id;
            rule.cases.insert(id);
            if (reached.count(i) || !m_hiddenRows.insert(id).second) continue;
            AddBreach(rule, day.step, id + " (row " + std::to_string(i) + ") lies after another client's rows, below its first row " +
                                          std::to_string(first[rows[i].owner]));
        }
    }
}

// What the module's closing or margin rollover saw of each client it planned an order for in the step,
// by the rows it asked the terminal for: it collects every row of the client before it plans, so each
// row of the client's run of securities and money rows was read in the step (a search that stops at
// the row it wants reads fewer, hence only the planned clients). A table whose rows moved in the step
// (a trade booked) is left out: its row numbers changed under the module.
void DayRules::CheckWalks(Day& day) {
    Rule& rule = RuleById("collectors");
    const std::vector<HostCall>& calls = day.sim.Calls();
    std::map<int, std::set<int>> read;  // table: row numbers
    for (size_t i = std::min(m_callsBefore, calls.size()); i < calls.size(); ++i) {
        if (calls[i].entry != host_entry::GetTableRow) continue;
        const std::vector<std::string> args = SplitText(calls[i].args, '|');
        if (args.size() > 2) read[atoi(args[0].c_str())].insert(atoi(args[2].c_str()));
    }
    const HostMarket& market = day.sim.Market();
    std::set<std::string> planned;
    for (const std::string& client : m_planned) {
        if (!m_donors.count(client)) planned.insert(FirmOf(market, client) + ":" + client);
    }
    const std::vector<OwnedTable> now = Tables(market);
    for (size_t t = 0; t < m_tables.size(); ++t) {
        const std::vector<OwnedRow>& rows = m_tables[t].rows;
        if (m_tables[t].id == kTableAccountPositions || now[t].rows != rows) continue;
        const std::set<int>& seen = read[m_tables[t].id];
        std::set<std::string> walked;
        for (size_t start = 0; start < rows.size();) {
            size_t end = start + 1;
            while (end < rows.size() && rows[end].owner == rows[start].owner) ++end;
            const std::string& owner = rows[start].owner;
            if (planned.count(owner) && walked.insert(owner).second) {
                rule.cases.insert("step " + std::to_string(day.step) + " " + m_tables[t].name + " of " + owner);
                std::string missed;
                for (size_t i = start; i < end; ++i) {
                    if (!seen.count(static_cast<int>(i))) missed += (missed.empty() ? "" : ", ") + rows[i].id + " (row " + std::to_string(i) + ")";
                }
                if (!missed.empty()) {
                    AddBreach(rule, day.step, "the module planned for " + owner + " and never read its " + m_tables[t].name + " rows " + missed);
                }
            }
            start = end;
        }
    }
}

// What the overnight lenders can lend of a security: the clients of the terminal's own firms (the donor's
// partner firm, the donor's code and the derivatives market apart) whose rows of limit kind 0 owe nothing, neither money
// nor a short, each long row of the security in whole lots of its overnight class, a row worth less
// than the minimal overnight order left out.
double DayRules::LendersOffer(const HostMarket& market, const std::string& partner, const std::string& donor, const std::string& code,
                              const std::vector<std::string>& overnightClasses, double minimalValue) const {
    constexpr int kDerivativesMarket = 2;
    int secIndex = -1;
    for (const std::string& cls : overnightClasses) {
        if (secIndex < 0) secIndex = market.SecIndex(cls, code);
    }
    if (secIndex < 0) return 0;
    const int lot = LotOf(market, secIndex);
    const double price = QuotedPrice(market, FindSecurity(market, "", code));
    double offered = 0;
    for (const SimMarginClient& lender : market.marginClients) {
        if (lender.limitKind != 0 || lender.marketType == kDerivativesMarket || lender.firm == partner || lender.client == donor) continue;
        auto own = [&](const std::string& firm, const char* client, int kind) {
            return firm == lender.firm && Code(client, kCodeSize) == lender.client && kind == 0;
        };
        bool money = false, owes = false;
        for (const SimMoneyPosition& row : m_money) {
            if (!own(row.firm, row.row.clientCode, row.row.limitKind) || Code(row.row.currency, sizeof row.row.currency) != "SUR") continue;
            money = true;
            if (row.row.values[2] + row.row.values[3] - row.row.values[1] < -kTolerance) owes = true;
        }
        double held = 0;
        for (const SimDepoPosition& row : m_depo) {
            if (!own(row.firm, row.row.clientCode, row.row.limitKind)) continue;
            if (Quantity(row) < -kTolerance) owes = true;
            if (Code(row.row.secCode, sizeof row.row.secCode) != code || Code(row.row.tradeAccount, sizeof row.row.tradeAccount).empty()) continue;
            const double whole = std::floor(Quantity(row) / lot + kTolerance) * lot;
            if (whole > 0 && (minimalValue <= kTolerance || whole * price >= minimalValue - kTolerance)) held += whole;
        }
        if (money && !owes) offered += held;
    }
    return offered;
}

// How far above 0 the donor may end in a security it borrowed overnight: one lot (a short of N units needs
// N + 1), or the raised quantity of the minimal overnight order when its last overnight order is that.
double DayRules::AboveNeed(const HostMarket& market, const std::string& code, int lot, double lastOvernightUnits, double minimalValue) {
    double allowed = lot;
    const double price = QuotedPrice(market, FindSecurity(market, "", code));
    if (minimalValue > kTolerance && price > kTolerance) {
        const double raised = std::ceil(std::ceil(minimalValue / price - kTolerance) / lot - kTolerance) * lot;
        if (std::fabs(lastOvernightUnits - raised) < kTolerance) allowed = std::max(allowed, raised);
    }
    return allowed;
}

// The margin rollover's orders as its window lists them, the donor's against the donor's positions in the
// partner firm as the run found them, account by account (phase 2 borrows for each of the donor's short
// positions on its own account, and what the donor takes in on another account, as the money debt's
// REPO, covers none of it): each security and account in which the donor covered a client's short or
// borrowed overnight ends at 0 or above, and where it borrowed overnight, at most one lot above what it
// needed (a short of N units needs N + 1), or the raised quantity of the minimal overnight order. One
// left short must have taken all the lenders hold.
void DayRules::CheckDonor(Day& day) {
    const HostMarket& market = day.sim.Market();
    Rule& rule = RuleById("donor");
    const std::vector<ShownWindow> windows = ModuleWindows(day.sim.MdiClient());
    const ShownWindow* shown = nullptr;
    for (const ShownWindow& window : windows) {
        if (window.lists.size() > 1) shown = &window;
    }
    if (!shown) return;
    const std::vector<std::string> orders = ListLines(shown->lists.back(), 40);
    if (orders.empty()) return;
    const size_t rows = orders.size() - 1;
    const size_t from = m_marginOrdersSeen <= rows ? m_marginOrdersSeen : 0;
    m_marginOrdersSeen = rows;
    const std::string donor = Setting(day, "LastMoveMarginalDonor"), partner = Setting(day, "LastMoveMarginalFirm");
    const std::vector<std::string> overnightClasses = SplitText(Setting(day, "LastOTCClass"), ',');
    const double minimalValue = atof(Setting(day, "OTCMinOrderValue").c_str()) * 100;
    const std::vector<std::string> header = Cells(orders[0]);
    const int client = ColumnOf(header, RU_CLIENT_CODE, "Client code"), sec = ColumnOf(header, RU_SEC_CODE, "Instrument code");
    const int cls = ColumnOf(header, RU_CLASS_CODE, "Class code"), qty = ColumnOf(header, RU_QTY, "Qty");
    const int side = ColumnOf(header, RU_SIDE, "Side"), account = ColumnOf(header, RU_ACCOUNT, "Account");
    struct Security {
        double net = 0;
        bool covered = false, overnight = false;
        int lot = 1;
        double lastOvernightUnits = 0;
        int secIndex = -1;
    };
    std::map<std::pair<std::string, std::string>, Security> securities;  // by security and donor account
    std::map<std::string, double> lent;  // by security: the units the lenders' overnight orders take
    std::vector<DonorOrder> donorOrders;  // the donor's, in the window's order
    std::map<std::pair<std::string, std::string>, double> boughtBack;  // by client and security: the units its buys take
    Rule& lots = RuleById("lots");
    for (size_t i = 1 + from; i < orders.size(); ++i) {
        const std::vector<std::string> cells = Cells(orders[i]);
        const std::string classCode = Cell(cells, cls), secCode = Cell(cells, sec);
        double quantity = 0;
        const bool known = Number(Cell(cells, qty), &quantity);
        m_planned.insert(Cell(cells, client));
        const std::string id = "step " + std::to_string(day.step) + " margin rollover order " + Cell(cells, 0);
        lots.cases.insert(id);
        if (!known || quantity <= 0 || !IsWhole(quantity)) {
            AddBreach(lots, day.step, "the margin rollover window's order " + Cell(cells, 0) + " of " + Cell(cells, client) + " in " +
                                          secCode + " has the quantity \"" + Cell(cells, qty) + "\", not a whole number of lots");
        }
        const bool overnightClass = std::find(overnightClasses.begin(), overnightClasses.end(), classCode) != overnightClasses.end();
        const bool sells = Cell(cells, side) == Ansi(RU_SELL) || Cell(cells, side) == "Sell";
        if (Cell(cells, client) != donor) {
            if (overnightClass && sells && known) lent[secCode] += quantity * LotOf(market, market.SecIndex(classCode, secCode));
            if (!sells && known) boughtBack[{Cell(cells, client), secCode}] += quantity * LotOf(market, market.SecIndex(classCode, secCode));
            continue;
        }
        Security& s = securities[{secCode, Cell(cells, account)}];
        s.secIndex = market.SecIndex(classCode, secCode);
        s.lot = LotOf(market, s.secIndex);
        const double units = quantity * s.lot;
        s.net += sells ? -units : units;
        if (known) donorOrders.push_back({Cell(cells, 0), secCode, Cell(cells, account), sells, overnightClass, units});
        if (overnightClass) {
            s.overnight = true;
            s.lastOvernightUnits = units;
        } else if (sells) {
            s.covered = true;
        }
    }
    for (const auto& [key, s] : securities) {
        const auto& [code, where] = key;
        if (!s.covered && !s.overnight) continue;
        rule.cases.insert("step " + std::to_string(day.step) + " " + code + " " + where);
        double start = 0;
        for (const SimDepoPosition& row : m_depo) {
            if (row.firm == partner && Code(row.row.clientCode, sizeof row.row.clientCode) == donor &&
                Code(row.row.secCode, sizeof row.row.secCode) == code && row.row.limitKind == 0 &&
                (where.empty() || Code(row.row.tradeAccount, sizeof row.row.tradeAccount) == where)) {
                start += Quantity(row);
            }
        }
        const double end = start + s.net;
        const std::string told = donor + " in " + code + " on " + where + ": holds " + Text(start) +
                                 " units, its orders of the run net " + Text(s.net) + ", it ends at " + Text(end);
        if (end < -kTolerance) {
            const double offered = LendersOffer(market, partner, donor, code, overnightClasses, minimalValue);
            if (lent[code] < offered - kTolerance) {
                AddBreach(rule, day.step, told + ", short, while the lenders' overnight orders take " + Text(lent[code]) +
                                              " units of the " + Text(offered) + " that clients owing nothing hold in whole lots");
            }
        } else if (s.overnight) {
            const double allowed = AboveNeed(market, code, s.lot, s.lastOvernightUnits, minimalValue);
            if (end > allowed + kTolerance) {
                AddBreach(rule, day.step, told + ", more than one lot (" + Text(allowed) + ") above the short it borrowed for");
            }
        }
    }
    CheckDonorAccounts(day, donor, partner, donorOrders, minimalValue);
    CheckMarginShorts(day, donor, boughtBack);
}

// What the margin rollover saw of its clients' shorts: each short of a client of the stock market judged by its
// funds in its rows of limit kind 0, as the run found them, is bought back by the client's orders of the run in
// whole lots, but for a client the run said it had not the assets to roll over in full, and a short the run
// said it could not roll over.
void DayRules::CheckMarginShorts(Day& day, const std::string& donor,
                                 const std::map<std::pair<std::string, std::string>, double>& boughtBack) {
    const HostMarket& market = day.sim.Market();
    Rule& rule = RuleById("collectors");
    const std::vector<HostMessageLine> window = day.sim.MessageWindowCopy();
    const size_t stepStart = m_messageEnds.empty() ? 0 : std::min(m_messageEnds.back().second, window.size());
    const std::string lacking = Ansi(RU_NOT_ENOUGH_ROLLOVER_ASSETS);
    std::map<std::pair<std::string, std::string>, double> shorts;
    for (const SimMarginClient& client : market.marginClients) {
        // A client judged by its margin level rolls over its marginal positions only, as the terminal marks them.
        if ((client.clientType != 4 && client.clientType != 5) || client.marketType == 2 || client.client == donor ||
            m_donors.count(client.client)) {
            continue;
        }
        bool said = false;
        for (size_t i = stepStart; i < window.size() && !said; ++i) {
            said = (window[i].text.find(lacking) != std::string::npos || window[i].text.find("Not enough assets") != std::string::npos) &&
                   ContainsWord(window[i].text, client.client);
        }
        if (said) continue;
        for (const SimDepoPosition& row : m_depo) {
            if (row.firm != client.firm || Code(row.row.clientCode, sizeof row.row.clientCode) != client.client || row.row.limitKind != 0) continue;
            const double units = Quantity(row);
            if (units <= -1) shorts[{client.client, Code(row.row.secCode, sizeof row.row.secCode)}] += -std::floor(units + kTolerance);
        }
    }
    for (const auto& [key, units] : shorts) {
        // A short the run said it could not roll over (no instrument, price or lot; its security's price not
        // known) is left.
        bool refused = false;
        for (size_t i = stepStart; i < window.size() && !refused; ++i) {
            const std::string& text = window[i].text;
            refused = (ContainsWord(text, key.first) && ContainsWord(text, key.second)) || text.find("'" + key.second + "'") != std::string::npos;
        }
        if (refused) continue;
        rule.cases.insert("step " + std::to_string(day.step) + " margin rollover short " + key.first + " " + key.second);
        const auto found = boughtBack.find(key);
        const double bought = found == boughtBack.end() ? 0 : found->second;
        if (bought < units - kTolerance) {
            AddBreach(rule, day.step, "the margin rollover leaves " + key.first + " short: its rows hold " + Text(-units) + " units of " +
                                          key.second + " and its orders of the run buy " + Text(bought));
        }
    }
}

// The donor over all its accounts in the partner firm, as the run found them: a covering sell goes to an
// account that still holds the security where one does, and what the donor borrows overnight in a security
// leaves all its accounts together, less its covering sells, at most one lot (or the raised minimal
// overnight order) above 0 (what it takes in from a client's money-debt REPO covers none of a short).
void DayRules::CheckDonorAccounts(Day& day, const std::string& donor, const std::string& partner,
                                  const std::vector<DonorOrder>& orders, double minimalValue) {
    const HostMarket& market = day.sim.Market();
    Rule& rule = RuleById("donor");
    std::map<std::string, std::map<std::string, double>> balance;  // security: account: units
    for (const SimDepoPosition& row : m_depo) {
        if (row.firm != partner || Code(row.row.clientCode, sizeof row.row.clientCode) != donor || row.row.limitKind != 0) continue;
        balance[Code(row.row.secCode, sizeof row.row.secCode)][Code(row.row.tradeAccount, sizeof row.row.tradeAccount)] += Quantity(row);
    }
    struct Total {
        double start = 0, net = 0, lastOvernight = 0;
        bool overnight = false;
        int lot = 1;
    };
    std::map<std::string, Total> totals;
    for (const auto& [code, accounts] : balance) {
        for (const auto& [account, units] : accounts) totals[code].start += units;
    }
    for (const DonorOrder& order : orders) {
        std::map<std::string, double>& accounts = balance[order.secCode];
        Total& total = totals[order.secCode];
        if (order.sells && !order.overnight) {
            rule.cases.insert("step " + std::to_string(day.step) + " " + order.secCode + " order " + order.id);
            const double here = accounts[order.account];
            for (const auto& [account, units] : accounts) {
                if (here > kTolerance || units <= kTolerance || account == order.account) continue;
                AddBreach(rule, day.step, donor + " sells " + Text(order.units) + " units of " + order.secCode + " (order " + order.id +
                                              ") from " + order.account + ", where it holds " + Text(here) + ", while " + account +
                                              " holds " + Text(units));
                break;
            }
        }
        const double signedUnits = order.sells ? -order.units : order.units;
        accounts[order.account] += signedUnits;
        // What the donor takes in from a client's money-debt REPO covers none of its shorts.
        if (order.sells || order.overnight) total.net += signedUnits;
        if (order.overnight) {
            total.overnight = true;
            total.lastOvernight = order.units;
            total.lot = LotOf(market, FindSecurity(market, "", order.secCode));
        }
    }
    for (const auto& [code, total] : totals) {
        if (!total.overnight) continue;
        rule.cases.insert("step " + std::to_string(day.step) + " " + code + " on all accounts");
        const double end = total.start + total.net;
        const double allowed = AboveNeed(market, code, total.lot, total.lastOvernight, minimalValue);
        if (end > allowed + kTolerance) {
            AddBreach(rule, day.step, donor + " in " + code + " borrows overnight while its accounts together hold " + Text(total.start) +
                                          " units, its covering sells and overnight orders of the run net " + Text(total.net) + ": they end at " + Text(end) +
                                          ", more than one lot (" + Text(allowed) + ") above 0");
        }
    }
}

// An executed closing: the clients of the first calculation, each with its orders filled, against the
// closing result's clients whose orders "did not close positions in full".
void DayRules::CheckClosing(Day& day) {
    const std::vector<std::string>& lines = day.closingLines;
    size_t calculated = lines.size(), result = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (calculated == lines.size() && lines[i].compare(0, 11, "Calculated:") == 0) calculated = i + 1;
        if (result == lines.size() && lines[i] == "Closing result as opened:") result = i;
    }
    if (calculated >= lines.size()) return;
    std::vector<std::string> qtyTexts;
    const std::vector<ListedOrder> orders = ClosingRows(lines, calculated, &qtyTexts);
    for (const ListedOrder& order : orders) m_planned.insert(order.client);
    CheckPlanLots(day, orders, qtyTexts, "closing");
    std::map<std::string, std::vector<ListedOrder>> byClient;
    for (const ListedOrder& order : orders) byClient[order.client].push_back(order);
    const HostMarket& market = day.sim.Market();
    // The clients the dialog offered that are judged by their funds level, as they stand: one outside the
    // bounds the closing was given is not planned for; one strictly between them is chosen, planned for
    // or not, and checked with the planned ones once the closing was executed.
    Rule& rule = RuleById("closing");
    double from = 0, to = 0;
    const bool band = Number(day.closingBand.first, &from) && Number(day.closingBand.second, &to);
    for (const std::string& offered : day.closingOffered) {
        const std::string client = Trim(offered.substr(0, offered.find(" [")));
        const Standing standing = LevelAfter(market, m_depo, m_money, FirmOf(market, client), client, {});
        if (!band || standing.trigger >= 50 || standing.base <= kTolerance) continue;
        const double level = standing.assets / standing.base;
        if (level > from + kTolerance && level < to - kTolerance) {
            byClient[client];
        } else if (level < from - kTolerance || level > to + kTolerance) {
            rule.cases.insert("step " + std::to_string(day.step) + " " + client);
            if (byClient.count(client)) {
                AddBreach(rule, day.step, client + " is planned for at the funds level " + Text(std::round(level * 10000) / 10000) +
                                              ", outside the bounds " + Text(from) + " and " + Text(to) + " the closing was given");
            }
        }
    }
    const ClosingSays says = StepClosingSays(day);
    for (const auto& [client, own] : byClient) CheckClosingSaw(day, client, own, says);
    if (result + 3 >= lines.size()) return;  // not executed: nothing counted
    std::set<std::string> counted = ListedClients(lines[result + 3]);
    // A client the closing could plan no order for is not in the result, whose lines are its orders: the
    // closing names it short of assets in the message window instead, in this step.
    const std::vector<HostMessageLine> window = day.sim.MessageWindowCopy();
    const size_t stepStart = m_messageEnds.empty() ? 0 : std::min(m_messageEnds.back().second, window.size());
    for (size_t i = stepStart; i < window.size(); ++i) {
        const std::string& text = window[i].text;
        if (text.find("has not enough assets to close positions") == std::string::npos &&
            text.find("не хватает активов для закрытия позиций") == std::string::npos) {
            continue;
        }
        for (const auto& entry : byClient) {
            if (entry.second.empty() && ContainsWord(text, entry.first)) counted.insert(entry.first);
        }
    }
    for (const auto& [client, own] : byClient) {
        rule.cases.insert("step " + std::to_string(day.step) + " " + client);
        const Standing standing = LevelAfter(market, m_depo, m_money, FirmOf(market, client), client, own);
        const double trigger = standing.trigger;
        // The default template of the client's kind closes to its target: the trigger raised by the
        // template's reserve, or the target value it names. A client left between the trigger and the
        // target may be counted either way; one beyond the trigger must be, one at its target must not.
        const bool byFunds = trigger < 50;
        const std::string section = byFunds ? "Vantrel2_ClosePosRules_AllClients" : "Vantrel2_ClosePosRules_M_AllClients";
        char value[64] = {};
        GetPrivateProfileStringA(section.c_str(), "Reserve", "0", value, sizeof value, day.iniPath.c_str());
        const bool toTarget = GetPrivateProfileIntA(section.c_str(), "UpToTargetFundsLevel", 0, day.iniPath.c_str()) != 0;
        const double target = byFunds && toTarget ? std::max(trigger, atof(value)) : trigger * (1 + std::max(0.0, atof(value)) / 100);
        const bool beyond = standing.assets < trigger * standing.base - kTolerance;
        const bool reached = standing.assets >= target * standing.base - kTolerance;
        const std::string level = standing.base > kTolerance ? "level " + Text(std::round(standing.assets / standing.base * 10000) / 10000)
                                                            : "assets " + Text(standing.assets) + " and nothing to margin";
        const std::string told = client + " after its " + std::to_string(own.size()) + (own.size() == 1 ? " order" : " orders") +
                                 ": " + level + " against the trigger " + Text(trigger) + " and the target " + Text(target);
        CheckSpareLot(day, client, own, target);
        if (beyond && !counted.count(client)) AddBreach(rule, day.step, told + ", beyond the trigger, and not counted as not closed in full");
        if (reached && counted.count(client)) AddBreach(rule, day.step, told + ", at its target, yet counted as not closed in full");
    }
    for (const std::string& client : counted) {
        if (!byClient.count(client)) AddBreach(rule, day.step, client + " is counted as not closed in full, and the closing did not choose it");
    }
}

// What this step's message window said of the closing's clients: those it named short of assets on the
// stock market (or on both markets), and the lines naming a client's positions it skipped (closing not
// allowed, no counter offer, no trading).
DayRules::ClosingSays DayRules::StepClosingSays(Day& day) const {
    ClosingSays says;
    const std::vector<HostMessageLine> window = day.sim.MessageWindowCopy();
    const size_t stepStart = m_messageEnds.empty() ? 0 : std::min(m_messageEnds.back().second, window.size());
    auto clientAfter = [](const std::string& text, size_t at) { return Trim(text.substr(at, text.find(" [", at) - at)); };
    for (size_t i = stepStart; i < window.size(); ++i) {
        const std::string& text = window[i].text;
        for (const char* heading : {"Пропущены позиции клиента ", "Positions of client "}) {
            if (text.compare(0, strlen(heading), heading) == 0) says.skipped[clientAfter(text, strlen(heading))] += text;
        }
        if (text.find("на срочном рынке") != std::string::npos || text.find("on drivatives market") != std::string::npos) continue;
        for (const auto& [word, tail] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"У клиента ", "не хватает активов для закрытия позиций"}, {"Client ", "has not enough assets to close positions"}}) {
            if (text.compare(0, strlen(word), word) == 0 && text.find(tail) != std::string::npos) says.short_.insert(clientAfter(text, strlen(word)));
        }
    }
    return says;
}

// What the closing saw of a client it could not bring within its trigger (as the terminal's rows reckon it, or
// as the step's window names it short of assets): every security the client's rows of the closing's limit kind
// hold a whole lot of, as the terminal shows them, is among its planned sells, unless the window said the
// closing skipped the client's positions in it.
void DayRules::CheckClosingSaw(Day& day, const std::string& client, const std::vector<ListedOrder>& own, const ClosingSays& says) {
    const HostMarket& market = day.sim.Market();
    const std::string firm = FirmOf(market, client);
    if (!says.short_.count(client)) {
        const Standing standing = LevelAfter(market, m_depo, m_money, firm, client, own);
        if (standing.assets >= standing.trigger * standing.base - kTolerance) return;
    }
    Rule& rule = RuleById("collectors");
    const int kind = KindOf(market, m_depo, m_money, firm, client);
    std::map<std::string, double> lots;  // by security: the whole lots of the client's long rows
    for (const SimDepoPosition& row : m_depo) {
        if (row.firm != firm || Code(row.row.clientCode, sizeof row.row.clientCode) != client || row.row.limitKind != kind) continue;
        const std::string code = Code(row.row.secCode, sizeof row.row.secCode);
        const double units = Quantity(row);
        if (units > 0) lots[code] += std::floor(units / LotOf(market, FindSecurity(market, row.classCode, code)) + kTolerance);
    }
    const auto skipped = says.skipped.find(client);
    for (const auto& [code, whole] : lots) {
        if (whole < 1 || (skipped != says.skipped.end() && ContainsWord(skipped->second, code))) continue;
        rule.cases.insert("step " + std::to_string(day.step) + " closing saw " + client + " " + code);
        const bool sold = std::any_of(own.begin(), own.end(), [&](const ListedOrder& order) { return order.sell && order.secCode == code; });
        if (!sold) {
            AddBreach(rule, day.step, "the closing leaves " + client + " short of its trigger and plans no sell of " + code +
                                          ", of which its rows hold " + Text(whole) + " whole lot(s)");
        }
    }
}

// A closing's planned orders (the clients' own, a derivatives order listing no client apart): each quantity
// a whole number of lots, and no client planned to sell more than it holds, whatever the user then makes of
// the plan.
void DayRules::CheckPlanLots(Day& day, const std::vector<ListedOrder>& orders, const std::vector<std::string>& qtyTexts, const char* what) {
    const HostMarket& market = day.sim.Market();
    Rule& lots = RuleById("lots");
    std::map<std::pair<std::string, std::string>, double> planned;
    for (size_t i = 0; i < orders.size(); ++i) {
        const ListedOrder& order = orders[i];
        if (order.client.empty()) continue;
        lots.cases.insert("step " + std::to_string(day.step) + " " + what + " order " + std::to_string(i + 1));
        if (std::isnan(order.lots) || order.lots <= 0 || !IsWhole(order.lots)) {
            AddBreach(lots, day.step, std::string("the ") + what + "'s order " + std::to_string(i + 1) + " of " + order.client + " in " +
                                          order.secCode + " has the quantity \"" + qtyTexts[i] + "\", not a whole number of lots");
        }
        if (order.sell && !std::isnan(order.lots)) {
            planned[{order.client, order.secCode}] += order.lots * LotOf(market, FindSecurity(market, order.classCode, order.secCode));
        }
    }
    for (const auto& [key, units] : planned) {
        const double held = Held(market, key.first, key.second);
        if (units > held + kTolerance) {
            AddBreach(lots, day.step, std::string("the ") + what + " plans " + key.first + " to sell " + Text(units) + " units of " + key.second +
                                          " and it held " + Text(held));
        }
    }
}

// A closing by a criterion, calculated: its plan in whole lots within what each client holds (CheckPlanLots),
// and each client it named short of assets has a sell planned in every
// security it holds a whole lot of (CheckClosingSaw).
void DayRules::CheckCriterionClosing(Day& day) {
    std::vector<std::string> qtyTexts;
    const std::vector<ListedOrder> orders = ClosingRows(day.criterionRows, 0, &qtyTexts);
    CheckPlanLots(day, orders, qtyTexts, "criterion closing");
    CheckDerivativesPlan(day, orders, qtyTexts);
    const ClosingSays says = StepClosingSays(day);
    for (const std::string& client : says.short_) {
        std::vector<ListedOrder> own;
        for (const ListedOrder& order : orders) {
            if (order.client == client) own.push_back(order);
        }
        CheckClosingSaw(day, client, own, says);
    }
}

// A closing's orders of the derivatives market (they name the derivatives account and no client): each in
// whole lots, closing part or all of a holding the account has (a sell of a long one, a buy of a short one,
// no more contracts than it holds). Where the derivatives template of every client closes by the net
// positions (k x the sum of |net| x the deposit per contract of each holding, as the terminal reckons them),
// the account's orders bring that value to the template's reserve or close every holding they touch, and
// their last one a lot smaller would not.
void DayRules::CheckDerivativesPlan(Day& day, const std::vector<ListedOrder>& orders, const std::vector<std::string>& qtyTexts) {
    const HostMarket& market = day.sim.Market();
    Rule& rule = RuleById("closing");
    Rule& lots = RuleById("lots");
    // The net contracts of each holding of an account, by security.
    auto holdingsOf = [&market](const std::string& account, std::string* firm) {
        std::map<std::string, double> nets;
        for (const SimHolding& holding : market.holdings) {
            if (Code(holding.row.tradeAccount, sizeof holding.row.tradeAccount) != account) continue;
            nets[Code(holding.row.secCode, sizeof holding.row.secCode)] += holding.row.netPosition;
            *firm = holding.firm;
        }
        return nets;
    };
    std::map<std::string, std::vector<size_t>> byAccount;
    for (size_t i = 0; i < orders.size(); ++i) {
        const ListedOrder& order = orders[i];
        const int index = FindSecurity(market, order.classCode, order.secCode);
        if (!order.client.empty() || index < 0 || (market.securities[index].row.type != 3 && market.securities[index].row.type != 4)) continue;
        const std::string what = "the derivatives closing's order " + std::to_string(i + 1) + " for " + order.account + " in " + order.secCode;
        lots.cases.insert("step " + std::to_string(day.step) + " derivatives order " + std::to_string(i + 1));
        if (std::isnan(order.lots) || order.lots <= 0 || !IsWhole(order.lots)) {
            AddBreach(lots, day.step, what + " has the quantity \"" + qtyTexts[i] + "\", not a whole number of lots");
            continue;
        }
        std::string firm;
        const double net = holdingsOf(order.account, &firm)[order.secCode];
        const double contracts = order.lots * LotOf(market, index);
        if (net == 0 || order.sell != (net > 0) || contracts > std::fabs(net) + kTolerance) {
            AddBreach(lots, day.step, what + (order.sell ? " sells " : " buys ") + Text(contracts) + " contracts, where the account holds " +
                                          Text(net) + ": it does not close that holding");
            continue;
        }
        byAccount[order.account].push_back(i);
    }
    // The templates of the derivatives market: reckoned only when the one for all clients is the only one
    // and closes by the net positions.
    std::vector<char> names(65536);
    const DWORD size = GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()), day.iniPath.c_str());
    int templates = 0;
    for (const char* name = names.data(); name < names.data() + size && *name; name += strlen(name) + 1) {
        templates += strncmp(name, "Vantrel2_ClosePosRules_F_", 25) == 0;
    }
    const char* section = "Vantrel2_ClosePosRules_F_AllClients";
    char reserveText[64] = {};
    GetPrivateProfileStringA(section, "Reserve", "", reserveText, sizeof reserveText, day.iniPath.c_str());
    double reserve = 0;
    if (templates != 1 || !Number(reserveText, &reserve) || GetPrivateProfileIntA(section, "FutRiskParam", 6, day.iniPath.c_str()) != 6) return;
    for (const auto& [account, indices] : byAccount) {
        std::string firm;
        const std::map<std::string, double> nets = holdingsOf(account, &firm);
        double k = 1;
        for (const SimClientAccount& entry : market.clientAccounts) {
            if (entry.firm == firm && Code(entry.row.code, sizeof entry.row.code) == account && entry.row.value26 == 0) {
                k = entry.row.value44 / 100.0;
                break;
            }
        }
        // The net positions after the orders, the last one `less` lots smaller; whether they close every
        // holding they touch.
        auto after = [&](double less, bool* whole) {
            std::map<std::string, double> left = nets;
            for (size_t n = 0; n < indices.size(); ++n) {
                const ListedOrder& order = orders[indices[n]];
                const double lotsOrdered = order.lots - (n + 1 == indices.size() ? less : 0);
                const double contracts = lotsOrdered * LotOf(market, FindSecurity(market, order.classCode, order.secCode));
                left[order.secCode] += order.sell ? -contracts : contracts;
            }
            double value = 0;
            *whole = true;
            for (const auto& [code, net] : left) {
                const int index = FindSecurity(market, "", code);
                if (index < 0) continue;
                const bool touched = std::any_of(indices.begin(), indices.end(), [&](size_t i) { return orders[i].secCode == code; });
                if (touched && std::fabs(net) > kTolerance) *whole = false;
                const bool option = market.securities[index].row.type == 4;
                const SimSecParam* deposit = market.FindSecParam(index, option ? "BGONP" : net > 0 ? "SELLDEPO" : "BUYDEPO");
                value += k * std::fabs(net) * (deposit ? deposit->number : 0);
            }
            return value;
        };
        rule.cases.insert("step " + std::to_string(day.step) + " derivatives " + account);
        bool whole = false, wholeSmaller = false;
        const double value = after(0, &whole), smaller = after(1, &wholeSmaller);
        const std::string told = account + "'s " + std::to_string(indices.size()) + " derivatives order(s) leave net positions of " + Text(value);
        if (value > reserve + 0.005 && !whole) AddBreach(rule, day.step, told + ", above the template's reserve " + Text(reserve) + ", with contracts left to close");
        if (smaller <= reserve + 0.005) {
            AddBreach(rule, day.step, told + ", and one lot less would leave " + Text(smaller) + ", within the template's reserve " + Text(reserve) +
                                          ": a whole lot to spare");
        }
    }
}

// A closing reaches its target and no further than it must: an order of the client's last position (the walk
// closes the ones before it as far as it may) one lot smaller must leave the client short of its target,
// whether it leaves the client part of the position (a sell of fewer units than its rows of the closing's
// limit kind hold on the order's account, a buy of fewer than they are short there) or closes it whole. The
// walk searches a position's whole lots and closes its odd pieces only with all of them, where the whole lots
// alone fall short: an order of the odd pieces beside a closing of the whole position must be needed whole.
void DayRules::CheckSpareLot(Day& day, const std::string& client, const std::vector<ListedOrder>& own, double target) {
    const HostMarket& market = day.sim.Market();
    Rule& rule = RuleById("closing");
    const std::string firm = FirmOf(market, client);
    const int kind = KindOf(market, m_depo, m_money, firm, client);
    std::map<std::pair<std::string, std::string>, double> held, traded;  // by security and account: units
    for (const SimDepoPosition& row : m_depo) {
        if (row.firm == firm && Code(row.row.clientCode, sizeof row.row.clientCode) == client && row.row.limitKind == kind) {
            held[{Code(row.row.secCode, sizeof row.row.secCode), Code(row.row.tradeAccount, sizeof row.row.tradeAccount)}] += Quantity(row);
        }
    }
    for (const ListedOrder& order : own) {
        const double units = order.lots * LotOf(market, FindSecurity(market, order.classCode, order.secCode));
        traded[{order.secCode, order.account}] += order.sell ? units : -units;
    }
    for (size_t i = 0; i < own.size(); ++i) {
        const ListedOrder& order = own[i];
        if (std::isnan(order.lots) || order.lots < 1 - kTolerance || !IsWhole(order.lots)) continue;
        // The walk closes each position as far as it may until one reaches the target: only the last one's
        // orders (its whole lots and their odd pieces) are sized by the target.
        if (order.secCode != own.back().secCode || order.account != own.back().account) continue;
        const double heldUnits = held[{order.secCode, order.account}], tradedUnits = traded[{order.secCode, order.account}];
        // A closing of the whole position weighs its whole lots one by one, and the odd pieces below a lot
        // that go to the special-lot class beside them all at once: they are sold with all of them or not at all.
        const bool partial = order.sell ? tradedUnits < heldUnits - kTolerance : -tradedUnits < -heldUnits - kTolerance;
        const int lot = LotOf(market, FindSecurity(market, order.classCode, order.secCode));
        const bool oddPieces = std::any_of(own.begin(), own.end(), [&](const ListedOrder& other) {
            return other.secCode == order.secCode && other.account == order.account &&
                   LotOf(market, FindSecurity(market, other.classCode, other.secCode)) > lot;
        });
        // The odd pieces beside a whole closing go only where all the whole lots fall short of the target.
        const bool odd = !partial && oddPieces;
        rule.cases.insert("step " + std::to_string(day.step) + " " + client + " " + order.secCode + " " + order.account +
                          (odd ? " odd pieces" : " one lot less"));
        std::vector<ListedOrder> smaller = own;
        smaller[i].lots -= odd ? order.lots : 1;
        if (order.hasVolume) smaller[i].volume = order.volume * smaller[i].lots / order.lots;
        const Standing standing = LevelAfter(market, m_depo, m_money, firm, client, smaller);
        if (standing.base <= kTolerance) continue;
        const double level = standing.assets / standing.base;
        if (level >= target + 1e-9 * std::max(1.0, std::fabs(target))) {
            AddBreach(rule, day.step, client + " " + (order.sell ? "sells " : "buys ") + Text(order.lots) + " lots of " + order.secCode +
                                          (odd ? " in odd pieces beside all its whole lots, and without them it would be at the level "
                                               : ", and one lot less would leave it at the level ") +
                                          Text(std::round(level * 10000) / 10000) +
                                          ", at its target " + Text(target) + (odd ? ": odd pieces to spare" : ": a whole lot to spare"));
        }
    }
}

namespace {

// An order the terminal received in the step, by the roles of its form's fields.
struct SentOrder {
    std::string id;      // "transaction N"
    std::string client;  // the client field's code, else the trade account
    std::string secCode, side, quantityText;
    double lots = 0;
    bool wholeLots = false;
    int secIndex = -1;  // in the order's class
};

// The orders of the transactions from `from` on; kills and transactions of no known form left out.
std::vector<SentOrder> SentOrders(const HostMarket& market, size_t from) {
    constexpr int kRoleSec = 0x1, kRoleClass = 0x800, kRoleAccount = 0x1000, kRoleQty = 0x20000, kRoleSide = 0x40000,
                  kRoleClient = 0x400000;
    std::vector<SentOrder> orders;
    for (size_t i = from; i < market.sentTransactions.size(); ++i) {
        const SimSentTransaction& sent = market.sentTransactions[i];
        if (sent.classIndex < 0 || sent.classIndex >= static_cast<int>(market.classes.size())) continue;
        const SimClass& cls = market.classes[sent.classIndex];
        if (sent.position < 0 || sent.position >= static_cast<int>(cls.transactions.size())) continue;
        const std::map<std::string, std::string> values = SplitTransactionText(sent.text);
        std::map<int, std::string> byRole;
        for (const SimTransField& field : cls.transactions[sent.position].fields) {
            const auto value = values.find(Code(field.field.apiName, sizeof field.field.apiName));
            if (value == values.end()) continue;
            for (int role : {kRoleSec, kRoleClass, kRoleAccount, kRoleQty, kRoleSide, kRoleClient}) {
                if (field.field.roleFlags & role) byRole[role] = value->second;
            }
        }
        if (!byRole.count(kRoleSec) || !byRole.count(kRoleQty)) continue;  // a kill
        SentOrder order;
        order.id = "transaction " + std::to_string(i + 1);
        order.quantityText = byRole[kRoleQty];
        char* end = nullptr;
        order.lots = strtod(order.quantityText.c_str(), &end);
        order.wholeLots = end && !*end && order.lots > 0 && IsWhole(order.lots);
        order.client = byRole.count(kRoleClient) ? byRole[kRoleClient] : std::string();
        order.client = order.client.substr(0, order.client.find('/'));
        if (order.client.empty()) order.client = byRole.count(kRoleAccount) ? byRole[kRoleAccount] : std::string();
        order.secCode = byRole[kRoleSec];
        order.side = byRole[kRoleSide];
        order.secIndex = market.SecIndex(byRole.count(kRoleClass) ? byRole[kRoleClass] : Code(cls.row.code, sizeof cls.row.code),
                                         order.secCode);
        orders.push_back(order);
    }
    return orders;
}

}  // namespace

// The orders the terminal received in the step: each quantity a whole number of lots, and the sells of
// each client (a rollover's donor apart, whom the run itself covers) within what it held as the step began.
void DayRules::CheckOrders(Day& day) {
    const HostMarket& market = day.sim.Market();
    Rule& rule = RuleById("lots");
    std::map<std::pair<std::string, std::string>, double> sold;  // (client, security): units
    std::map<std::pair<std::string, std::string>, std::string> soldIn;
    for (const SentOrder& order : SentOrders(market, m_sentBefore)) {
        rule.cases.insert(order.id);
        if (!order.wholeLots) {
            AddBreach(rule, day.step, order.id + " (" + order.client + " in " + order.secCode + ") has the quantity \"" +
                                          order.quantityText + "\", not a whole number of lots");
            continue;
        }
        if (order.side != "S" || m_donors.count(order.client)) continue;
        std::string base, quote;
        if (order.secIndex < 0 || market.PairCurrencies(order.secIndex, base, quote)) continue;  // a currency is money, not a position
        const std::pair<std::string, std::string> key{order.client, order.secCode};
        sold[key] += order.lots * LotOf(market, order.secIndex);
        soldIn[key] += (soldIn[key].empty() ? "" : ", ") + order.id;
    }
    for (const auto& [key, units] : sold) {
        const double held = Held(market, key.first, key.second);
        if (units > held + kTolerance) {
            AddBreach(rule, day.step, key.first + " sells " + Text(units) + " units of " + key.second + " (" + soldIn[key] +
                                          ") and held " + Text(held));
        }
    }
}

// The position rollover's short side, as the rollover orders window sends its orders: every short row of
// limit kind 0 (the run's settlement day) is borrowed for, each one's rest raised to whole units and then to
// whole lots on its own. With internal closing, per security, the internal clients' shares of their long
// rows pool what covers the shorts with no order first, and only what the pool leaves of them is borrowed.
// So the units the short clients buy on the first legs are no fewer than the rest and fewer than the rest
// plus a lot per short row; nothing when the pool covers every short. Without internal closing the pool is
// empty, and each short client buys no less than its own shorts of the security.
void DayRules::CheckShortRollover(Day& day) {
    const HostMarket& market = day.sim.Market();
    Rule& rule = RuleById("internal");
    struct Security {
        double pool = 0, shorts = 0, borrowed = 0;
        int shortRows = 0;
        int lot = 1;  // of the class the orders borrow in
        std::map<std::string, std::pair<double, double>> clients;  // the short ones: their shorts, what they bought
    };
    std::map<std::string, Security> securities;
    std::map<std::string, std::string> firms;  // each client's own firm, looked up once
    for (const SimDepoPosition& row : m_depo) {
        if (row.row.limitKind != 0) continue;
        const std::string client = Code(row.row.clientCode, sizeof row.row.clientCode);
        auto firm = firms.find(client);
        if (firm == firms.end()) firm = firms.emplace(client, FirmOf(market, client)).first;
        if (row.firm != firm->second) continue;
        const double units = Quantity(row);
        Security& security = securities[Code(row.row.secCode, sizeof row.row.secCode)];
        const auto share = m_internalShares.find(client);
        if (share != m_internalShares.end() && units > 0) security.pool += units * share->second;
        if (units <= -1 && !m_donors.count(client)) {
            security.shorts += -std::floor(units + kTolerance);
            ++security.shortRows;
            security.clients[client].first += -std::floor(units + kTolerance);
        }
    }
    for (const SentOrder& order : SentOrders(market, m_sentBefore)) {
        if (order.side != "B" || !order.wholeLots || order.secIndex < 0) continue;
        const auto security = securities.find(order.secCode);
        if (security == securities.end() || !security->second.clients.count(order.client)) continue;
        security->second.lot = LotOf(market, order.secIndex);
        security->second.borrowed += order.lots * security->second.lot;
        security->second.clients[order.client].second += order.lots * security->second.lot;
    }
    // A run with no short to borrow for makes no order, rightly: the run is the case.
    bool anyShort = false;
    for (const auto& [code, security] : securities) anyShort = anyShort || security.shortRows > 0;
    if (!anyShort) rule.cases.insert("step " + std::to_string(day.step) + ": no short of limit kind 0");
    for (const auto& [code, security] : securities) {
        if (!security.shortRows) continue;
        rule.cases.insert("step " + std::to_string(day.step) + " " + code);
        const double rest = std::max(0.0, security.shorts - security.pool);
        // The most whole units below the rest plus a lot per short row: a fractional rest (a pool of 22.5 against
        // 23 short) is a whole unit more before it is whole lots.
        const double most = rest > kTolerance ? std::ceil(rest + security.lot * security.shortRows - kTolerance) - 1 : 0;
        if (security.borrowed < rest - kTolerance || security.borrowed > most + kTolerance) {
            AddBreach(rule, day.step, code + ": shorts of " + Text(security.shorts) + " units in " + std::to_string(security.shortRows) +
                                          " row(s) against a pool of " + Text(security.pool) + " borrowed " + Text(security.borrowed) +
                                          " units, where " + Text(rest) + " to " + Text(most) + " are left");
        }
        if (!m_internalShares.empty()) continue;
        for (const auto& [client, own] : security.clients) {
            if (own.second < own.first - kTolerance) {
                AddBreach(rule, day.step, client + " is short of " + Text(own.first) + " units of " + code + " and buys " + Text(own.second) +
                                              " of them on the rollover's first legs");
            }
        }
    }
}

namespace {

// A pair file as the module reads it: each line "CLIENT[,FIRM]=A,B,..." gives the client's recipients in
// that firm, or, without a firm, in every firm that has no line of its own. The file is read in the
// encoding its mark names; a line ends at a line feed, a carriage return or both, loses its blanks and
// tabs, and is passed over when it holds another control character. The first line of a client and firm
// counts; a line whose list names no one is none. The list ends at an item too long for its channel
// (256 characters an address, 12 a user id), and a user id is a whole number above 0 that 32 bits hold.
class PairLines {
public:
    PairLines(const std::string& path, bool userIds) {
        std::string text = CodePageText(path);
        for (char& c : text) {
            if (c == '\r') c = '\n';
        }
        for (std::string line : SplitText(text, '\n')) {
            const size_t end = line.find_first_of(std::string("\0\x1A", 2));
            if (end != std::string::npos && line.find_first_not_of(std::string(" \t\0\x1A", 4), end) == std::string::npos) {
                line.resize(end);
            }
            if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; })) continue;
            line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; }), line.end());
            const size_t equals = line.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = line.substr(0, equals);
            const size_t comma = key.find(',');
            const std::pair<std::string, std::string> owner{key.substr(0, comma), comma == std::string::npos ? std::string() : key.substr(comma + 1)};
            std::vector<std::string> items = Items(line.substr(equals + 1), userIds);
            if (!items.empty() && !m_lines.count(owner)) {
                m_named.insert(items.begin(), items.end());
                m_lines.emplace(owner, std::move(items));
            }
        }
    }
    // The recipients of the client in the firm: its own line, else the line without a firm.
    const std::vector<std::string>& Of(const std::string& client, const std::string& firm) const {
        static const std::vector<std::string> none;
        auto found = m_lines.find({client, firm});
        if (found == m_lines.end()) found = m_lines.find({client, std::string()});
        return found == m_lines.end() ? none : found->second;
    }
    // Whether some line names the recipient.
    bool Names(const std::string& recipient) const { return m_named.count(recipient) != 0; }
    // Each recipient with the codes of the clients whose lines name it.
    std::map<std::string, std::set<std::string>> Owners() const {
        std::map<std::string, std::set<std::string>> owners;
        for (const auto& [owner, recipients] : m_lines) {
            for (const std::string& recipient : recipients) owners[recipient].insert(owner.first);
        }
        return owners;
    }

private:
    static std::vector<std::string> Items(std::string list, bool userIds) {
        std::vector<std::string> items;
        if (!list.empty() && list[0] == ',') list.erase(0, 1);
        for (const std::string& item : SplitText(list, ',')) {
            if (item.empty()) continue;
            if (item.size() > (userIds ? 12u : 256u)) break;
            if (!userIds) {
                items.push_back(item);
                continue;
            }
            const bool digits = std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
            const long long uid = digits ? strtoll(item.c_str(), nullptr, 10) : 0;
            const std::string decimal = std::to_string(uid);
            if (uid > 0 && uid <= INT_MAX && std::find(items.begin(), items.end(), decimal) == items.end()) items.push_back(decimal);
        }
        return items;
    }

    std::map<std::pair<std::string, std::string>, std::vector<std::string>> m_lines;  // (client, firm): recipients
    std::set<std::string> m_named;
};

}  // namespace

// A client's notice of short positions that no channel took is tried again only by the first pass after the
// retry delay that the window's line "not delivered by any channel" names, counted from the last attempt that
// no channel took; one that a channel took ends the wait. A pass step is in the wait when the line was said
// for the client before it, no notice of short positions to the client is said in the step, and the module's
// clock as the step begins may still be within the delay of the end of that last attempt's step. An attempt
// no channel took is one each of whose channels switched on (e-mail, those by user id) said it failed; the
// log of notices keeps none of short positions. Once the delay has passed, a whole pass is the one the line
// said would try again (`due`), whatever else it sends.
std::set<std::pair<int, std::string>> DayRules::ShortNoticesHeld(const std::vector<HostMessageLine>& lines, const std::vector<int>& stepOfLine,
                                                                 std::set<std::pair<int, std::string>>* due) const {
    const std::string shortStatus = Ansi(RU_UNALLOWABLE_SHORT) + " (", shortStatusEnglish = "Unallowable short position (";
    const std::string failed = Ansi(RU_SEND_FAILED), failedByMail = Ansi(RU_SEND_FAILED " " RU_BY_MAIL);
    // What the window says of each client's notices of short positions, in its order: an attempt (whether
    // no channel took it), or the line "not delivered by any channel" with its delay.
    struct Said {
        int step;
        bool line;
        bool none;
        double delay;
    };
    std::map<std::string, std::vector<Said>> said;
    auto quoted = [](const std::string& text, size_t n) {
        std::vector<size_t> quotes;
        for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) quotes.push_back(at);
        return quotes.size() < 2 * n ? std::string() : text.substr(quotes[2 * n - 2] + 1, quotes[2 * n - 1] - quotes[2 * n - 2] - 1);
    };
    // The attempt in the making: its client and step, and the channels the lines after it said failed.
    std::string client;
    int step = 0, failures = 0;
    auto closeAttempt = [&]() {
        if (client.empty()) return;
        const int on = ChannelsOn(step);
        const bool byMail = (on & kMail) && !(failures & kMail), byId = (on & (kUidFile | kTraderMessage)) && !(failures & kUidFile);
        said[client].push_back({step, false, !byMail && !byId, 0});
        client.clear();
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i].text;
        if (text.compare(0, failedByMail.size(), failedByMail) == 0 || text.compare(0, 34, "Fail sending margin call by e-mail") == 0 ||
            text.compare(0, 43, "The margin call could not be sent by e-mail") == 0) {
            failures |= kMail;
            continue;
        }
        if (text.compare(0, failed.size(), failed) == 0 || text.compare(0, 24, "Fail sending margin call") == 0 ||
            text.compare(0, 43, "The margin call could not be sent to client") == 0) {
            failures |= kUidFile;
            continue;
        }
        closeAttempt();
        if (text.find(Ansi(RU_NOTICE_SENT)) != std::string::npos || text.find("Sending Margin Call (") != std::string::npos) {
            const std::string status = quoted(text, 2);
            if (status.compare(0, shortStatus.size(), shortStatus) != 0 && status.compare(0, shortStatusEnglish.size(), shortStatusEnglish) != 0) continue;
            client = quoted(text, 1);
            step = stepOfLine[i];
            failures = 0;
        } else if (text.find(Ansi(RU_NOT_DELIVERED)) != std::string::npos || text.find("was not delivered by any channel") != std::string::npos) {
            const std::string kind = quoted(text, 1), named = quoted(text, 2);
            if (kind != Ansi(RU_SHORT_KIND) && kind != "On unallowable short position") continue;
            const std::string rest = text.substr(text.find('"' + named + '"') + named.size() + 2);
            const size_t digit = rest.find_first_of("0123456789");
            said[named].push_back({stepOfLine[i], true, true, digit == std::string::npos ? 0.0 : atof(rest.c_str() + digit)});
        }
    }
    closeAttempt();
    auto clock = [this](int at, bool end) {
        const auto found = m_clocks.find(at);
        return found == m_clocks.end() ? 0.0 : end ? found->second.second : found->second.first;
    };
    std::set<std::pair<int, std::string>> held;
    for (const auto& [passStep, clients] : m_shortsAtPass) {
        for (const auto& entry : clients) {
            const std::string& named = entry.first;
            bool on = false, triedNow = false;
            double since = 0, delay = 0;
            for (const Said& event : said[named]) {
                if (event.step >= passStep) {
                    triedNow = triedNow || (event.step == passStep && !event.line);
                    continue;
                }
                if (event.line) {
                    on = true;
                    delay = event.delay;
                    since = clock(event.step, true);
                } else if (on) {
                    on = event.none;
                    since = clock(event.step, true);
                }
            }
            if (on && !triedNow && clock(passStep, false) - since < delay) held.insert({passStep, named});
            // Past the delay, the pass of every client is the one the line said would try again.
            if (on && clock(passStep, false) - since >= delay && StepText(passStep) == "pass") due->insert({passStep, named});
        }
    }
    return held;
}

// Each short position a pass notifies on its own: a pass that sent notices of the stock market (of a
// portfolio's valuation or of a short position) has noticed each short row the terminal gave a client judged
// by its funds as the pass began, in the pass or before it, by the security's code or name, unless the
// settings send no notice of short positions. With leverage templates, which may send none, only a client
// that was sent one that day is held to it.
void DayRules::CheckShortNotices(Day& day, const std::vector<HostMessageLine>& lines) {
    Rule& rule = RuleById("notices");
    const bool templates = !Trim(Setting(day, "MCallLeverageTemplates")).empty();
    if (m_shortsAtPass.empty()) return;
    const HostMarket& market = day.sim.Market();
    const std::string shortStatus = Ansi(RU_UNALLOWABLE_SHORT) + " (", shortStatusEnglish = "Unallowable short position (";
    // The step each line was said in.
    std::vector<int> stepOfLine(lines.size(), 0);
    for (size_t i = 0, s = 0; i < lines.size(); ++i) {
        while (s < m_messageEnds.size() && i >= m_messageEnds[s].second) ++s;
        if (s < m_messageEnds.size()) stepOfLine[i] = m_messageEnds[s].first;
    }
    std::map<int, std::set<std::string>> stockNotified;               // step: clients sent a notice of kind 0 or 1
    std::map<std::string, std::map<std::string, int>> shortNoticed;   // client: security: the first step it was noticed in
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i].text;
        if (text.find(Ansi(RU_NOTICE_SENT)) == std::string::npos && text.find("Sending Margin Call (") == std::string::npos) continue;
        std::vector<size_t> quotes;
        for (size_t at = text.find('"'); at != std::string::npos && quotes.size() < 4; at = text.find('"', at + 1)) quotes.push_back(at);
        if (quotes.size() < 4) continue;
        const std::string client = text.substr(quotes[0] + 1, quotes[1] - quotes[0] - 1);
        const std::string status = text.substr(quotes[2] + 1, quotes[3] - quotes[2] - 1);
        const bool valuation = status.find(Ansi(RU_LESS_MARGIN)) != std::string::npos || status.find("(less than ") != std::string::npos;
        for (const std::string& heading : {shortStatus, shortStatusEnglish}) {
            if (status.compare(0, heading.size(), heading) != 0 || status.back() != ')') continue;
            const std::string name = status.substr(heading.size(), status.size() - heading.size() - 1);
            shortNoticed[client].emplace(name, stepOfLine[i]);
            stockNotified[stepOfLine[i]].insert(client);
        }
        if (valuation) stockNotified[stepOfLine[i]].insert(client);
    }
    std::set<std::pair<int, std::string>> due;
    const std::set<std::pair<int, std::string>> held = ShortNoticesHeld(lines, stepOfLine, &due);
    m_shortsHeld = held;
    for (const auto& [step, clients] : m_shortsAtPass) {
        for (const auto& [client, codes] : clients) {
            // The pass sent notices of the stock market (to this client, or to another with the client's own
            // due only to its shorts), or is the one the client's retry waited for; with leverage templates,
            // the client's own template sends them.
            if ((stockNotified[step].empty() && !due.count({step, client})) || (templates && !shortNoticed.count(client))) continue;
            for (const std::string& code : codes) {
                rule.cases.insert("step " + std::to_string(step) + " short " + client + " " + code);
                const int index = FindSecurity(market, "", code);
                std::set<std::string> names = {code};
                if (index >= 0) {
                    names.insert(Code(market.securities[index].row.shortName, sizeof market.securities[index].row.shortName));
                    names.insert(Code(market.securities[index].row.name, sizeof market.securities[index].row.name));
                }
                bool noticed = false;
                for (const std::string& name : names) {
                    const auto found = shortNoticed[client].find(name);
                    noticed = noticed || (found != shortNoticed[client].end() && found->second <= step);
                }
                if (!noticed && !held.count({step, client})) {
                    AddBreach(rule, step, client + " is short of " + code + " as the pass begins, which sends notices of the stock market, "
                                          "yet it has no notice of its short position in " + code + " by the pass's end");
                }
            }
        }
    }
}

// The longest text of the template of short positions' notices between its placeholders, which every
// notice of a short position holds and no other notice; empty when the template cannot be read.
static std::string ShortNoticeText(const Day& day) {
    std::string path = Setting(day, "ShortMCallTemplateFile");
    const std::string folder = day.iniPath.substr(0, day.iniPath.find_last_of("\\/") + 1);
    if (path.empty()) path = "VantrelTemplates\\ForbShortBody.txt";
    if (path.size() < 2 || (path[1] != ':' && path[0] != '\\')) path = folder + path;
    const std::string text = CodePageText(path);
    std::string longest;
    const std::vector<std::string> pieces = SplitText(text, '%');
    for (size_t i = 0; i < pieces.size(); ++i) {
        size_t start = 0;  // a placeholder's name begins each piece but the first
        while (i > 0 && start < pieces[i].size() && (std::isalnum(static_cast<unsigned char>(pieces[i][start])) || pieces[i][start] == '.')) {
            ++start;
        }
        std::string literal = pieces[i].substr(start);
        literal = literal.substr(0, literal.find_first_of("\r\n"));
        if (literal.size() > longest.size()) longest = literal;
    }
    return longest.size() >= 8 ? longest : std::string();
}

void DayRules::CheckNotices(Day& day, const NoticeOutputs& outputs) {
    CheckShortNotices(day, outputs.messageLines);
    Rule& rule = RuleById("notices");
    auto stepOf = [this](size_t line) {
        for (const auto& [step, end] : m_messageEnds) {
            if (line < end) return step;
        }
        return 0;
    };
    // The code of the client that a quoted "CODE [FIRM]" names, the n-th quoted text of the line.
    auto quotedClient = [](const std::string& line, size_t n) {
        std::vector<size_t> quotes;
        for (size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at + 1)) quotes.push_back(at);
        if (quotes.size() < 2 * n) return std::string();
        const std::string quoted = line.substr(quotes[2 * n - 2] + 1, quotes[2 * n - 1] - quotes[2 * n - 2] - 1);
        return Trim(quoted.substr(0, quoted.find(" [")));
    };
    // The firm of the first quoted "CODE [FIRM]" of the line.
    auto quotedFirm = [](const std::string& line) {
        const size_t open = line.find('"'), close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) return std::string();
        const std::string quoted = line.substr(open + 1, close - open - 1);
        const size_t bracket = quoted.rfind(" [");
        return bracket == std::string::npos || quoted.back() != ']' ? std::string() : quoted.substr(bracket + 2, quoted.size() - bracket - 3);
    };
    // Each notice the window reported, with the channels it said failed for it: the e-mail, the channels
    // by user id (UID file, trader message), or every one ("not delivered by any channel").
    struct Notice {
        std::string client;
        std::string firm;
        int step;
        std::string status;  // the status the line names, without the security a short position adds
        bool mailFailed = false, uidFailed = false, undelivered = false;
    };
    std::vector<Notice> notices;
    const std::string failed = Ansi(RU_SEND_FAILED), failedByMail = Ansi(RU_SEND_FAILED " " RU_BY_MAIL);
    // The channels a line of the window said failed for a client it names as 'CODE[FIRM]': "e-mail CODE",
    // "user id CODE" (the UID files and trader messages).
    std::set<std::string> failedFor;
    auto failure = [&failedFor](const std::string& text, const char* channel) {
        const size_t open = text.find('\'');
        if (open == std::string::npos) return;
        const size_t bracket = text.find('[', open), end = text.find('\'', open + 1);
        if (bracket < end && end != std::string::npos) failedFor.insert(std::string(channel) + " " + Trim(text.substr(open + 1, bracket - open - 1)));
    };
    for (size_t i = 0; i < outputs.messageLines.size(); ++i) {
        const std::string& text = outputs.messageLines[i].text;
        if (text.compare(0, failedByMail.size(), failedByMail) == 0 || text.compare(0, 34, "Fail sending margin call by e-mail") == 0 ||
            text.compare(0, 43, "The margin call could not be sent by e-mail") == 0) {
            failure(text, "e-mail");
        } else if (text.compare(0, failed.size(), failed) == 0 || text.compare(0, 24, "Fail sending margin call") == 0 ||
                   text.compare(0, 43, "The margin call could not be sent to client") == 0) {
            failure(text, "user id");
        }
        if (text.find(Ansi(RU_NOTICE_SENT)) != std::string::npos || text.find("Sending Margin Call (") != std::string::npos) {
            const std::string status = quotedClient(text, 2);
            notices.push_back({quotedClient(text, 1), quotedFirm(text), stepOf(i), status.substr(0, status.find(" ("))});
        } else if (text.find(Ansi(RU_NOT_DELIVERED)) != std::string::npos ||
                   text.find("was not delivered by any channel") != std::string::npos) {
            // The line follows the notice of its kind that no channel took, and speaks for it and for the
            // notices of the same status just before it (a short position in two securities is one kind);
            // the client's other notices of the pass may have been taken (by the database log).
            const std::string client = quotedClient(text, 2);
            const int step = stepOf(i);
            std::string status;
            for (auto notice = notices.rbegin(); notice != notices.rend(); ++notice) {
                if (notice->client != client || notice->step != step) continue;
                if (!status.empty() && notice->status != status) break;
                status = notice->status;
                notice->undelivered = true;
            }
        } else if (!notices.empty() && (text.compare(0, failedByMail.size(), failedByMail) == 0 ||
                                        text.compare(0, 34, "Fail sending margin call by e-mail") == 0 ||
                                        text.compare(0, 43, "The margin call could not be sent by e-mail") == 0)) {
            notices.back().mailFailed = true;
        } else if (!notices.empty() && (text.compare(0, failed.size(), failed) == 0 ||
                                        text.compare(0, 24, "Fail sending margin call") == 0 ||
                                        text.compare(0, 43, "The margin call could not be sent to client") == 0)) {
            notices.back().uidFailed = true;
        }
    }
    m_failedFor = failedFor;
    const PairLines mailLines(Setting(day, "CodeEMailsPairsFile"), false), uidLines(Setting(day, "CodeUIDsPairsFile"), true);
    // What each output holds, by channel and recipient: an e-mail once for each address of its "To:"
    // header, a UID file for the client its name ends with, a trader message for its user id, a
    // database row for its client. An address no pair file names is the copy list's.
    using Recipients = std::map<std::string, int>;
    std::map<std::string, Recipients> held, need, may;  // channel: recipient: notices
    std::map<std::string, std::set<std::string>> clientsOf;  // "channel recipient": the clients it serves
    for (std::string to : outputs.mailRecipients) {
        if (to.compare(0, 4, "To: ") == 0) to.erase(0, 4);
        // The copy list's addresses share one e-mail: it holds the notice once, however many copies it names.
        bool copies = false;
        for (const std::string& address : SplitText(to, ',')) {
            if (Trim(address).empty()) continue;
            if (mailLines.Names(Trim(address))) {
                ++held["e-mail"][Trim(address)];
            } else {
                copies = true;
            }
        }
        if (copies) ++held["e-mail"]["(copy list)"];
    }
    for (const std::string& name : outputs.uidFiles) {
        const size_t dash = name.rfind('-'), dot = name.rfind('.');
        if (dash != std::string::npos && dot != std::string::npos && dot > dash) ++held["UID file"][name.substr(dash + 1, dot - dash - 1)];
    }
    for (const std::string& message : outputs.traderMessages) ++held["trader message"][message.substr(0, message.find('|'))];
    for (const std::string& row : outputs.databaseRows) {
        const std::vector<std::string> cells = SplitText(row, '|');
        if (cells.size() > 3) ++held["database row"][Trim(cells[3])];
    }
    // Each notice the window reported sent, and not said failed there, may stand in each channel switched
    // on for its client, once for each of its recipients; in the e-mails, the UID files and the trader
    // messages it must (a client with no address is sent the copies alone, and the log of notices keeps
    // some kinds of notice only).
    auto require = [&](const std::string& client, const std::string& firm, int on, bool mailFailed, bool uidFailed) {
        const std::string named = client + (firm.empty() ? "" : " [" + firm + "]");
        auto add = [&](const char* channel, const std::string& recipient, bool required) {
            ++may[channel][recipient];
            if (required) ++need[channel][recipient];
            clientsOf[std::string(channel) + " " + recipient].insert(named);
        };
        if ((on & kMail) && !mailFailed) {
            for (const std::string& address : mailLines.Of(client, firm)) add("e-mail", address, true);
            if (mailLines.Of(client, firm).empty()) add("e-mail", "(copy list)", false);
        }
        const std::vector<std::string>& uids = uidLines.Of(client, firm);
        if (!uidFailed && !uids.empty()) {
            if (on & kUidFile) add("UID file", client, true);
            for (const std::string& uid : uids) {
                if (on & kTraderMessage) add("trader message", uid, true);
            }
        }
        if (on & kDatabase) add("database row", client, false);
    };
    std::map<std::string, int> reported;  // client: notices the window reported that some channel took
    for (const Notice& notice : notices) {
        if (notice.undelivered) continue;
        ++reported[notice.client];
        require(notice.client, notice.firm, ChannelsOn(notice.step), notice.mailFailed, notice.uidFailed);
    }
    for (const Notice& notice : notices) rule.cases.insert(notice.client + " [" + notice.firm + "]");
    // Steps with the window's line of notices off sent notices it did not report: each client's are as many
    // as the channel that holds most of them shows beyond the reported ones (its log of notices in the
    // database, its UID files, the e-mails to an address and the trader messages to a user id that are its
    // alone), and each of them must stand in every other channel switched on in those steps, unless a line
    // of the window said that channel failed for the client.
    if (m_noticeLineOff) {
        std::map<std::string, int> shown;  // client: notices the fullest channel shows
        auto show = [&shown](const std::string& client, int count) { shown[client] = std::max(shown[client], count); };
        for (const std::string& row : outputs.databaseRows) {
            const std::vector<std::string> cells = SplitText(row, '|');
            if (cells.size() > 3 && Trim(cells[2]) != "11") ++shown[Trim(cells[3])];  // type 11 goes to the broker's users
        }
        if (held.count("UID file")) {
            for (const auto& [client, count] : held.at("UID file")) show(client, count);
        }
        auto heldBy = [&held](const char* channel, const std::string& recipient) {
            const auto found = held.find(channel);
            if (found == held.end()) return 0;
            const auto count = found->second.find(recipient);
            return count == found->second.end() ? 0 : count->second;
        };
        for (const auto& [address, owners] : mailLines.Owners()) {
            if (owners.size() == 1) show(*owners.begin(), heldBy("e-mail", address));
        }
        for (const auto& [uid, owners] : uidLines.Owners()) {
            if (owners.size() == 1) show(*owners.begin(), heldBy("trader message", uid));
        }
        // The log of notices keeps no notice of a short position: a client's notices are at least its rows
        // there and the notices of its short positions that the trader messages to a user id of its alone hold.
        const std::string shortText = ShortNoticeText(day);
        if (!shortText.empty()) {
            std::map<std::string, int> logged, shorts;  // client: rows in the log; short notices to one user id
            for (const std::string& row : outputs.databaseRows) {
                const std::vector<std::string> cells = SplitText(row, '|');
                if (cells.size() > 3 && Trim(cells[2]) != "11") ++logged[Trim(cells[3])];
            }
            std::map<std::string, int> byUid;
            for (const std::string& message : outputs.traderMessages) {
                if (message.find(shortText) != std::string::npos) ++byUid[message.substr(0, message.find('|'))];
            }
            for (const auto& [uid, owners] : uidLines.Owners()) {
                if (owners.size() == 1) shorts[*owners.begin()] = std::max(shorts[*owners.begin()], byUid[uid]);
            }
            for (const auto& [client, count] : shorts) show(client, logged[client] + count);
        }
        for (const auto& [client, count] : shown) {
            const int unreported = count - reported[client];
            const std::string firm = FirmOf(day.sim.Market(), client);
            for (int n = 0; n < unreported; ++n) {
                require(client, firm, m_silentChannels, failedFor.count("e-mail " + client) != 0, failedFor.count("user id " + client) != 0);
            }
            if (unreported > 0) rule.cases.insert(client + " [" + firm + "]");
        }
    }
    // With the window's line of notices off in some step, its notices went unreported: what the
    // outputs hold beyond the reported ones is not known to be too many.
    const bool allReported = !m_noticeLineOff;
    for (const auto& [channel, recipients] : held) {
        for (const auto& [recipient, count] : recipients) {
            rule.cases.insert(channel + " " + recipient);
            const int allowed = may[channel][recipient];
            if (allReported && count > allowed) {
                AddBreach(rule, 0, std::to_string(count) + " " + channel + "s to " + recipient + ", where the message window reported " +
                                       std::to_string(allowed) + " sent there that it did not say failed");
            }
        }
    }
    for (const auto& [channel, recipients] : need) {
        for (const auto& [recipient, count] : recipients) {
            const int found = held[channel][recipient];
            if (found >= count) continue;
            std::string clients;
            for (const std::string& client : clientsOf[channel + " " + recipient]) clients += (clients.empty() ? "" : ", ") + client;
            AddBreach(rule, 0, clients + ": the message window reported " + std::to_string(count) + " sent through the " + channel +
                                   " to " + recipient + " that it did not say failed there, the " + channel + "s hold " + std::to_string(found));
        }
    }
}

// A pass step with the message window's line of notices off, whose UID files or trader messages hold some
// notice, has named each short row of a client judged by its funds as the pass began, in the pass or before
// it, in each channel switched on that carries the client's notices and that the window did not say failed
// for it: its UID files, the trader messages to each of its user ids, the e-mails to each of its addresses
// (whose sender may write them steps later: by the day's end). A client whose notices of short positions
// wait out the retry delay is excused; with leverage templates, one that no channel named a short of.
void DayRules::CheckSilentShortNotices(Day& day, const ShortTexts& named, const std::set<int>& sending) {
    Rule& rule = RuleById("notices");
    const bool templates = !Trim(Setting(day, "MCallLeverageTemplates")).empty();
    const PairLines mailLines(Setting(day, "CodeEMailsPairsFile"), false), uidLines(Setting(day, "CodeUIDsPairsFile"), true);
    std::set<std::string> namedShort;  // the clients some channel named a short position of
    for (const auto& [key, codes] : named) namedShort.insert(key.substr(key.find('|') + 1));
    for (const auto& [step, clients] : m_shortsAtPass) {
        if (!m_silentSteps.count(step) || !sending.count(step)) continue;
        const int on = ChannelsOn(step);
        for (const auto& [client, codes] : clients) {
            const size_t bracket = client.find(" [");
            const std::string code = client.substr(0, bracket), firm = client.substr(bracket + 2, client.size() - bracket - 3);
            if (m_shortsHeld.count({step, client}) || (templates && !namedShort.count(code))) continue;
            std::vector<std::string> channels;  // "channel recipient" of each channel that must carry the notice
            const bool byId = !m_failedFor.count("user id " + code), byMail = (on & kMail) && !m_failedFor.count("e-mail " + code);
            if (byId && (on & kUidFile) && !uidLines.Of(code, firm).empty()) channels.push_back("UID file " + code);
            for (const std::string& uid : uidLines.Of(code, firm)) {
                if (byId && (on & kTraderMessage)) channels.push_back("trader message " + uid);
            }
            for (const std::string& address : mailLines.Of(code, firm)) {
                if (byMail) channels.push_back("e-mail " + address);
            }
            for (const std::string& security : codes) {
                rule.cases.insert("step " + std::to_string(step) + " short " + client + " " + security);
                for (const std::string& channel : channels) {
                    const auto texts = named.find(channel + "|" + code);
                    if (texts != named.end() && texts->second.count(security) && texts->second.at(security) <= step) continue;
                    AddBreach(rule, step, client + " is short of " + security + " as the pass begins, which sends notices with the message "
                                          "window's line of notices off, yet no " + channel + " by the pass's end names its short position in " +
                                          security);
                }
            }
        }
    }
}

bool DayRules::Show(Day& day) const {
    size_t cases = 0, breaches = 0;
    for (const Rule& rule : m_rules) {
        cases += rule.cases.size();
        breaches += rule.breaches.size();
    }
    Report& report = day.report;
    report.Line("What must hold: " + std::to_string(m_rules.size()) + " rules, " + std::to_string(cases) + " cases, " +
                std::to_string(breaches) + (breaches == 1 ? " breach" : " breaches"));
    for (const Rule& rule : m_rules) {
        report.Line("  " + std::string(rule.id) + ": " + rule.statement + ": " + std::to_string(rule.cases.size()) + (rule.cases.size() == 1 ? " case, " : " cases, ") +
                    (rule.breaches.empty() ? std::string("held") : std::to_string(rule.breaches.size()) + " breached"));
        for (const Breach& breach : rule.breaches) {
            const std::string where = breach.step ? "Step " + std::to_string(breach.step) + " (" + StepText(breach.step) + ")"
                                                  : std::string("The day's end");
            const std::string key = std::string(rule.id) + "@" + (breach.step ? std::to_string(breach.step) : std::string("end"));
            report.Line("    BREACH " + key + ": " + where + ": " + breach.what);
        }
    }
    return breaches == 0;
}

}  // namespace runner
