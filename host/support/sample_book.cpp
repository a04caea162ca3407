// The sample book read into the simulated terminal.
#include "sample_book.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "trans_roles.h"

namespace sample_book {

std::string ReadBook(const std::string& book, const char* section, const char* key, const char* fallback) {
    char value[1024] = {};
    GetPrivateProfileStringA(section, key, fallback, value, sizeof value, book.c_str());
    return value;
}

int ReadBookInt(const std::string& book, const char* section, const char* key, int fallback) {
    const std::string text = ReadBook(book, section, key, "");
    return text.empty() ? fallback : static_cast<int>(strtol(text.c_str(), nullptr, 0));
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

// ----- the terminal's instruments: classes, securities, trade accounts and transaction forms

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

namespace {
// A form of the class's transactions, named by its action, with its fields by role, as the terminal lists
// them.
SimTransForm& AddForm(HostMarket& market, const std::string& classCode, int kind, int flags, const char* action,
                      const std::vector<std::pair<const char*, int>>& fields) {
    SimTransForm& form = market.AddTransaction(classCode, kind, flags);
    form.desc.extra = 1;
    snprintf(form.desc.actionName, sizeof form.desc.actionName, "%s", action);
    for (const auto& field : fields) form.AddField(field.first, 0).field.roleFlags = field.second;
    return form;
}
}  // namespace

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
    // "RepoClasses" (CODE:FIRM:KIND KIND...,...): the REPO classes of a firm with the rollover's order
    // kinds (1 RPS, 2 RPS with CCP, 3 REPO, 4 ORCB REPO, 5 REPO with CCP) and a transaction form for each;
    // the clients of the book's own firm trade its own REPO classes.
    for (const std::string& item : SplitText(ReadBook(book, "Market", "RepoClasses", ""), ',')) {
        const std::vector<std::string> f = SplitText(item, ':');
        if (f.size() < 3 || f[0].empty()) continue;
        std::vector<int> kinds;
        for (const std::string& kind : SplitText(f[2], ' ')) {
            if (!kind.empty()) kinds.push_back(atoi(kind.c_str()));
        }
        market.AddRepoClass(f[0], f[1], kinds);
        if (f[1] == firm) classList += "|" + f[0];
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
    for (const std::string& classCode : SplitText(ReadBook(book, "Market", "Forms", ""), ',')) {
        if (classCode.empty()) continue;
        AddForm(market, classCode, 1, 4, "NEW_ORDER",
                {{"CLASSCODE", kRoleClass}, {"SECCODE", kRoleSec}, {"ACCOUNT", kRoleAccount}, {"OPERATION", kRoleSide},
                 {"PRICE", kRolePrice}, {"QUANTITY", kRoleQty}, {"TYPE", kRoleType}, {"CLIENT_CODE", kRoleClient}});
        AddForm(market, classCode, 2, 1, "KILL_ORDER", {{"ORDER_KEY", kRoleOrderNumber}});
    }
    // "SmsForms" (CLASS[:TEXT-LENGTH],...): the classes whose form of SMS notices the terminal lists (form
    // flag 0x200): the user id (field 33) and the text (field 34, of the declared length, 140 without one).
    // The class that sends SMS is the one whose kind flags hold 0x4000000 (a "Classes" item).
    for (const std::string& item : SplitText(ReadBook(book, "Market", "SmsForms", ""), ',')) {
        const std::vector<std::string> f = SplitText(item, ':');
        if (f.empty() || f[0].empty()) continue;
        SimTransForm& form = AddForm(market, f[0], 0, kSmsFormFlag, "SEND_SMS", {});
        form.AddField("UID", kSmsUidField);
        form.AddField("TEXT", kSmsTextField).field.maxLength = static_cast<int16_t>(f.size() > 1 ? atoi(f[1].c_str()) : 140);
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
namespace {

// The margin clients of a firm ("<prefix>1" ... as "CLIENT:CURRENCY:TAG:KIND:MARKET-TYPE:CLIENT-TYPE:CASH").
void LoadMarginClients(const std::string& book, const std::string& prefix, const std::string& firm, HostMarket& market) {
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", (prefix + std::to_string(n)).c_str(), ""), ':');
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
}

// The security positions of a firm's clients ("<prefix>1" ... as
// "CLIENT:ACCOUNT:SECURITY:KIND:BALANCE[:FLAGS]"). The flags are the position's parameter 8 (entry 324), under the tag of the client's margin row of
// that kind: for a client judged by margin level, 1 or 4 marks a marginable security.
void LoadPositions(const std::string& book, const std::string& prefix, const std::string& firm, HostMarket& market) {
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", (prefix + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 5) break;
        const int kind = atoi(f[3].c_str());
        const std::string classCode = ClassOfSecurity(market, f[2]);
        market.AddDepoPosition(firm, f[0], f[1], f[2], kind, atof(f[4].c_str())).classCode = classCode;
        if (f.size() < 6 || f[5].empty()) continue;
        std::string tag;
        for (const SimMarginClient& client : market.marginClients) {
            if (client.firm == firm && client.client == f[0] && client.limitKind == kind) tag = client.tag;
        }
        const double flags = static_cast<double>(strtol(f[5].c_str(), nullptr, 0));
        market.SetPositionParam(firm, f[0], tag, kind, f[2], classCode, 8, flags, true);
    }
}

// The partner firm of the margin positions rollover ("PartnerFirm" as "CODE:NAME"), which owns the REPO
// classes: its clients ("PartnerClient1" ...) with the tag under which the terminal keeps their positions
// in every class (entry 274), and their positions ("PartnerPosition1" ...).
void LoadPartnerFirm(const std::string& book, HostMarket& market) {
    const std::vector<std::string> f = SplitText(ReadBook(book, "Market", "PartnerFirm", ""), ':');
    if (f.empty() || f[0].empty()) return;
    const std::string firm = f[0];
    std::string classList;
    for (const SimClass& cls : market.classes) {
        if (firm == cls.row.firmCode) classList += "|" + std::string(cls.row.code);
    }
    market.AddFirm(firm, f.size() > 1 ? f[1] : firm, classList);
    market.AddFirmId(firm);
    const size_t first = market.marginClients.size();
    LoadMarginClients(book, "PartnerClient", firm, market);
    for (size_t i = first; i < market.marginClients.size(); ++i) {
        const SimMarginClient& client = market.marginClients[i];
        if (client.tag.empty()) continue;
        for (const SimClass& cls : market.classes) {
            for (int32_t secIndex : cls.securities) {
                market.positionTags.push_back({firm, client.client, cls.row.ownIndex, secIndex, 0, client.tag});
            }
        }
    }
    LoadPositions(book, "PartnerPosition", firm, market);
}

// The day's earlier trades ("Trade1" ... as "FIRM:CLIENT:CLASS:SECURITY:AMOUNT:COMMENT"): the terminal's
// table 15 with each trade's comment (entry 321), the amount in roubles.
void LoadTrades(const std::string& book, HostMarket& market) {
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", ("Trade" + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 6) break;
        const std::string code = "T" + std::to_string(n);
        HOST_TRADE_ROW& row = market.AddTrade(f[0], f[1], f[1] + "/" + code);
        snprintf(row.tradeCode, sizeof row.tradeCode, "%s", code.c_str());
        snprintf(row.firmCode, sizeof row.firmCode, "%s", f[0].c_str());
        snprintf(row.clientCode, sizeof row.clientCode, "%s", f[1].c_str());
        snprintf(row.currency, sizeof row.currency, "%s", "SUR");
        row.secIndex = market.SecIndex(f[2], f[3]);
        row.amount = atof(f[4].c_str()) * 100;
        market.tradeComments[code] = f[5];
    }
}

// The derivatives market: futures ("Futures1" ... as "CLASS:CODE:BASE-CLASS:BASE:EXPIRY:DEPOSIT[:DEPTH]",
// the deposit per contract on either side and the contracts bid and offered at the quotes), the
// clients' holdings on their derivatives accounts, named by the client code ("Holding1" ... as
// "CLIENT:SECURITY:NET"), and the accounts' limit of open positions and liquid collateral ("FutAccount1"
// ... as "CLIENT:LIMIT:LIQUID", the client's coefficient 1).
void LoadDerivatives(const std::string& book, const std::string& firm, HostMarket& market) {
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", ("Futures" + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 6) break;
        market.AddFutures(f[0], f[1], f[2], f[3], atoi(f[4].c_str()));
        const int index = market.SecIndex(f[0], f[1]);
        for (const char* name : {"SELLDEPO", "BUYDEPO"}) market.SetSecParam(index, name, atof(f[5].c_str()));
        if (f.size() < 7) continue;
        for (const char* name : {"BIDDEPTH", "OFFERDEPTH"}) market.SetSecParam(index, name, atof(f[6].c_str()));
    }
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", ("Holding" + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 3) break;
        market.AddHoldingEx(firm, f[0], f[1], atoi(f[2].c_str()), 0, 0, n);
    }
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", ("FutAccount" + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 3) break;
        market.futAccounts[firm + "|" + f[0]] = {atof(f[1].c_str()), atof(f[2].c_str())};
        market.SetFutCoefficient(firm, f[0], 1);
    }
}

template <size_t N>
std::string Field(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// What the terminal's marginal calculation gives beyond its model: "ClientParam1" ... (CLIENT:KIND:CODE:VALUE)
// the client's portfolio parameter of that code for its row of that kind (entry 325; 62, the planned netto
// positions, below 0 for a client that owes), and "GlobalLimit1" ... (CLIENT:KIND:CODE:QUOTA) the client's
// row of that kind a global-limit row (entry 217), its position of that kind in the currency or security
// CODE holding the quota QUOTA (the row's first value).
void LoadTerminalValues(const std::string& book, const std::string& firm, HostMarket& market) {
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", ("ClientParam" + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 4) break;
        const int kind = atoi(f[1].c_str()), code = atoi(f[2].c_str());
        std::string tag;
        for (const SimMarginClient& client : market.marginClients) {
            if (client.firm == firm && client.client == f[0] && client.limitKind == kind) tag = client.tag;
        }
        // The client's and market's types are whole numbers, as the model gives them.
        const bool integer = code == 58 || code == 77 || code == 78 || code == 79 || code == 80;
        market.SetClientParam(firm, f[0], tag, kind, code, atof(f[3].c_str()), integer);
    }
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", ("GlobalLimit" + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 4) break;
        const int kind = atoi(f[1].c_str());
        SimClient* client = market.FindClient(firm, f[0]);
        if (!client) client = &market.AddClient(firm, f[0]);
        client->globalLimitKinds.push_back(kind);
        const double quota = atof(f[3].c_str());
        for (SimMoneyPosition& money : market.moneyPositions) {
            if (money.firm == firm && Field(money.row.clientCode) == f[0] && Field(money.row.currency) == f[2] &&
                money.row.limitKind == kind) {
                money.row.values[0] = std::round(quota * std::pow(10.0, market.CurrencyDecimals(f[2])));
            }
        }
        for (SimDepoPosition& depo : market.depoPositions) {
            if (depo.firm == firm && Field(depo.row.clientCode) == f[0] && Field(depo.row.secCode) == f[2] &&
                depo.row.limitKind == kind) {
                depo.row.values[0] = quota;
            }
        }
    }
}

}  // namespace

void LoadMarket(const std::string& book, HostMarket& market) {
    const std::string firm = ReadBook(book, "Market", "Firm", "");
    if (firm.empty()) return;
    market.AddFirm(firm);
    // The terminal's list of firm codes, which the firm chooser of the settings offers.
    market.AddFirmId(firm);
    LoadMarginClients(book, "Client", firm, market);
    LoadInstruments(book, firm, market);
    LoadPositions(book, "Position", firm, market);
    LoadTerminalValues(book, firm, market);
    LoadDerivatives(book, firm, market);
    LoadPartnerFirm(book, market);
    LoadTrades(book, market);
    LoadActiveOrders(book, firm, market);
    // "Discounts" (CODE:INITIAL-LONG:INITIAL-SHORT:MINIMAL-LONG:MINIMAL-SHORT:FLAGS,...): the discounts of
    // each margin client for its kind, by security or currency code (flag 8 marginable, 0x10 blocked).
    for (const std::string& item : SplitText(ReadBook(book, "Market", "Discounts", ""), ',')) {
        const std::vector<std::string> f = SplitText(item, ':');
        if (f.size() < 6) continue;
        for (const SimMarginClient& client : market.marginClients) {
            SimDiscount discount;
            discount.firm = client.firm;
            discount.client = client.client;
            discount.code = f[0];
            discount.limitKind = client.limitKind;
            discount.initialLong = atof(f[1].c_str());
            discount.initialShort = atof(f[2].c_str());
            discount.minimalLong = atof(f[3].c_str());
            discount.minimalShort = atof(f[4].c_str());
            discount.flags = static_cast<int>(strtol(f[5].c_str(), nullptr, 0));
            market.discounts.AddDiscount(discount);
        }
    }
}

std::vector<std::string> LoadFxMarket(const std::string& book, HostMarket& market) {
    std::vector<std::string> clients;
    const std::string firm = ReadBook(book, "Market", "Firm", "");
    if (firm.empty()) return clients;
    // "FxClasses" (CODE:NAME,...): the firm's currency swap classes, marked for the FX rollover; their
    // orders go by the form of the negotiated deals (RPS).
    for (const std::string& item : SplitText(ReadBook(book, "Market", "FxClasses", ""), ',')) {
        const std::vector<std::string> f = SplitText(item, ':');
        if (f.empty() || f[0].empty()) continue;
        SimClass& cls = market.AddRepoClass(f[0], firm, {1});
        cls.row.type = kClassKindFx;
        cls.row.optionFlags |= kClassFxRolloverFlag;
        snprintf(cls.row.name, sizeof cls.row.name, "%s", f.size() > 1 ? f[1].c_str() : f[0].c_str());
    }
    // "FxSwap1" ... (CLASS:CODE:BASE:QUOTE:LOT:PRICE-DECIMALS:FIRST-DATE:SECOND-DATE:BASEPRICE:SETTLECODE).
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", ("FxSwap" + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 10) break;
        SimSecurity& swap = market.AddCurrencySwap(f[0], f[1], f[2], f[3], atoi(f[4].c_str()), atoi(f[6].c_str()),
                                                   atoi(f[7].c_str()));
        swap.row.priceScale = static_cast<uint16_t>(atoi(f[5].c_str()));
        swap.row.priceStep = 1;
        const int index = market.SecIndex(f[0], f[1]);
        market.SetSecParam(index, "BASEPRICE", atof(f[8].c_str()));
        market.SetSecParamText(index, "SETTLECODE", f[9]);
    }
    // "FxTradeAccounts" (ACCOUNT:|CLASS|CLASS,...).
    for (const std::string& item : SplitText(ReadBook(book, "Market", "FxTradeAccounts", ""), ',')) {
        const size_t colon = item.find(':');
        if (colon != std::string::npos) market.AddTradeAccount(firm, item.substr(0, colon), item.substr(colon + 1));
    }
    const size_t before = market.marginClients.size();
    LoadMarginClients(book, "FxClient", firm, market);
    for (size_t i = before; i < market.marginClients.size(); ++i) clients.push_back(market.marginClients[i].client);
    // "FxMoney1" ... (CLIENT:TAG:CURRENCY:BALANCE): the clients' money positions by currency.
    for (int n = 1;; ++n) {
        const std::vector<std::string> f =
            SplitText(ReadBook(book, "Market", ("FxMoney" + std::to_string(n)).c_str(), ""), ':');
        if (f.size() < 4) break;
        market.AddMoneyPosition(firm, f[0], f[1], f[2], 0, atof(f[3].c_str()));
    }
    return clients;
}

void SetPrices(HostMarket& market, const std::string& text) {
    for (const std::string& pair : SplitText(text, ',')) {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) continue;
        market.prices[pair.substr(0, equals)] = atof(pair.substr(equals + 1).c_str());
        SetQuotes(market, pair.substr(0, equals), atof(pair.substr(equals + 1).c_str()));
    }
}

}  // namespace sample_book
