// The simulated terminal's execution of the orders the module sent: each accepted transaction is
// filled at once, whole, at its own price, into the client's positions and money.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "hostsim.h"

namespace {

// Roles of a transaction field (HOST_TRANS_FIELD::roleFlags).
constexpr int kRoleSec = 0x1, kRoleClass = 0x800, kRoleAccount = 0x1000, kRolePrice = 0x10000;
// Each role is a separate bit, so one field can carry several roles and FillSentOrder tests them
// one by one with a mask.
constexpr int kRoleQty = 0x20000, kRoleSide = 0x40000, kRoleClient = 0x400000, kRoleFirm = 0x100000;
constexpr const char* kFieldSeparator = "[]|";

// A code that fills its whole array may have no terminating zero, so the length is bounded by the
// array's size.
std::string RowCode(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The security's trade currency, else its face currency; roubles for a security without one.
std::string TradeCurrency(const HOST_SEC_ROW& sec) {
    std::string currency = RowCode(sec.secondCurrency, sizeof sec.secondCurrency);
    if (currency.empty()) currency = RowCode(sec.faceCurrency, sizeof sec.faceCurrency);
    return currency.empty() ? std::string("SUR") : currency;
}

}  // namespace

// "NAME=VALUE" pieces of a transaction text by name.
std::map<std::string, std::string> SplitTransactionText(const std::string& text) {
    // Only the first '=' of a piece splits it, a piece without one is dropped, and a repeated name
    // keeps its last value: "A=1[]|junk[]|B=x=y" gives A as "1" and B as "x=y".
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(kFieldSeparator, start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals != std::string::npos) fields[piece.substr(0, equals)] = piece.substr(equals + 1);
        // After the last piece this steps past the end of the text, which ends the loop.
        start = end + strlen(kFieldSeparator);
    }
    return fields;
}

// The client's first money row in the currency, of any tag and kind; a new one of kind 0 when none.
SimMoneyPosition& HostMarket::MoneyFor(const std::string& firm, const std::string& client, const std::string& currency) {
    for (SimMoneyPosition& m : moneyPositions) {
        if (m.firm == firm && RowCode(m.row.clientCode, sizeof m.row.clientCode) == client &&
            RowCode(m.row.currency, sizeof m.row.currency) == currency) {
            return m;
        }
    }
    return AddMoneyPosition(firm, client, "", currency, 0, 0);
}

// Looks for the client among the clients, then the money rows, then the depo rows. The first firm
// found is kept unless the class's firm also turns up, which then wins. A client known under firms
// A and B gets B in a class of B, but A in a class of C. A client found nowhere gets the class's
// firm.
std::string HostMarket::FirmOfClient(const std::string& client, const std::string& classFirm) const {
    std::string own;
    auto consider = [&](const std::string& firm) {
        if (own.empty() || firm == classFirm) own = firm;
    };
    for (const SimClient& c : clients) {
        if (c.code == client) consider(c.firm);
    }
    for (const SimMoneyPosition& m : moneyPositions) {
        if (RowCode(m.row.clientCode, sizeof m.row.clientCode) == client) consider(m.firm);
    }
    for (const SimDepoPosition& p : depoPositions) {
        if (RowCode(p.row.clientCode, sizeof p.row.clientCode) == client) consider(p.firm);
    }
    return own.empty() ? classFirm : own;
}

// filledTransactions persists between calls, so each call goes on where the last one stopped. It
// also moves past a transaction that could not be filled, so this loop does not try that one
// again; the result counts only the booked ones.
int HostMarket::FillSentOrders() {
    int filled = 0;
    for (; filledTransactions < sentTransactions.size(); ++filledTransactions) {
        if (FillSentOrder(filledTransactions)) ++filled;
    }
    return filled;
}

// Matches the names in the sent text against the field descriptions of the class's transaction to
// learn which value plays which role, then hands the order to BookFill. Every refusal comes before
// BookFill, so a false result leaves positions and money as they were.
bool HostMarket::FillSentOrder(size_t index) {
    {
        if (index >= sentTransactions.size()) return false;
        const SimSentTransaction sent = sentTransactions[index];
        if (sent.requestId <= 0 || sent.classIndex < 0 || sent.classIndex >= static_cast<int>(classes.size())) return false;
        const SimClass& cls = classes[sent.classIndex];
        if (sent.position < 0 || sent.position >= static_cast<int>(cls.transactions.size())) return false;
        const std::map<std::string, std::string> values = SplitTransactionText(sent.text);
        std::map<int, std::string> byRole;
        for (const SimTransField& field : cls.transactions[sent.position].fields) {
            const std::string name = RowCode(field.field.apiName, sizeof field.field.apiName);
            const auto value = values.find(name);
            if (value == values.end()) continue;
            for (int role : {kRoleSec, kRoleClass, kRoleAccount, kRolePrice, kRoleQty, kRoleSide, kRoleClient,
                             kRoleFirm}) {
                // A value goes under every role its field carries; when two fields share a role,
                // the later field wins.
                if (field.field.roleFlags & role) byRole[role] = value->second;
            }
        }
        // These three have no fallback, whereas class, client, firm and price are filled in below
        // when the order leaves them out.
        if (!byRole.count(kRoleSec) || !byRole.count(kRoleQty) || !byRole.count(kRoleSide)) return false;
        const std::string classCode = RowCode(cls.row.code, sizeof cls.row.code);
        const int secIndex = SecIndex(byRole.count(kRoleClass) ? byRole[kRoleClass] : classCode, byRole[kRoleSec]);
        if (secIndex < 0) return false;
        std::string client = byRole.count(kRoleClient) ? byRole[kRoleClient] : std::string();
        // Only the part before the slash is the client: "C7/note" becomes "C7". Without a slash,
        // find returns npos and the whole text stays.
        client = client.substr(0, client.find('/'));
        const std::string account = byRole.count(kRoleAccount) ? byRole[kRoleAccount] : std::string();
        if (client.empty()) client = account;
        // An order that names no firm is the client's: the terminal books it to the client's own
        // positions, also in a class that a partner firm keeps.
        const std::string firm =
            byRole.count(kRoleFirm) ? byRole[kRoleFirm] : FirmOfClient(client, RowCode(cls.row.firmCode, sizeof cls.row.firmCode));

        // A missing price, or text that atof cannot read, becomes 0, which BookFill replaces with
        // the last price.
        const double price = byRole.count(kRolePrice) ? atof(byRole[kRolePrice].c_str()) : 0;
        // Only exactly "S" sells; any other side value buys. The quantity is passed on in lots.
        BookFill(firm, client, account, secIndex, byRole[kRoleSide] == "S", atof(byRole[kRoleQty].c_str()), price);
        // `sent` is a copy, so the flag has to be set on the stored element.
        sentTransactions[index].booked = true;
        return true;
    }
}

// Books a trade from plain arguments instead of a sent transaction: it checks them, moves the
// positions through BookFill, then adds the row to the trades.
bool HostMarket::BookClientTrade(const std::string& firm, const std::string& client, const std::string& account,
                                 const std::string& classCode, const std::string& secCode, bool sell, double lots,
                                 double price) {
    const int secIndex = SecIndex(classCode, secCode);
    // The isfinite checks are needed because NaN compares false with everything and would pass
    // both range tests.
    if (secIndex < 0 || client.empty() || !std::isfinite(lots) || lots <= 0 || !std::isfinite(price) || price < 0) {
        return false;
    }
    BookFill(firm, client, account, secIndex, sell, lots, price);
    // The terminal lists the trade among the day's trades, with no comment of a rollover.
    const std::string code = "E" + std::to_string(trades.size() + 1);
    // The code was numbered before this call adds the row, so the first trade is E1, and for
    // client C7 the last argument is "C7/E1".
    HOST_TRADE_ROW& row = AddTrade(firm, client, client + "/" + code);
    snprintf(row.tradeCode, sizeof row.tradeCode, "%s", code.c_str());
    snprintf(row.firmCode, sizeof row.firmCode, "%s", firm.c_str());
    snprintf(row.clientCode, sizeof row.clientCode, "%s", client.c_str());
    const HOST_SEC_ROW& sec = securities[secIndex].row;
    const std::string currency = TradeCurrency(sec);
    const double units = lots * (sec.lotSize > 0 ? sec.lotSize : 1);
    snprintf(row.currency, sizeof row.currency, "%s", currency.c_str());
    row.secIndex = secIndex;
    row.flags = sell ? 0x4 : 0;
    row.quantity = std::llround(units);
    // The amount is in the currency's smallest units: 3 lots of 10 at 2.5 make 75, stored as 7500
    // with two decimals.
    row.amount = std::round(units * price * std::pow(10.0, CurrencyDecimals(currency)));
    return true;
}

// A currency pair moves two money rows, types 3 and 4 move a net holding, and the rest move a depo
// row and money. The arguments are not checked here: secIndex must be valid, and a sale may take a
// position below zero.
void HostMarket::BookFill(const std::string& firm, const std::string& client, const std::string& account, int secIndex,
                          bool sell, double lots, double price) {
    const HOST_SEC_ROW& sec = securities[secIndex].row;
    const std::string secCode = RowCode(sec.code, sizeof sec.code);
    const int firmIndex = FirmIndex(firm);
    const bool inLots = firmIndex >= 0 && firms[firmIndex].qtyInLots;
    const double units = lots * (sec.lotSize > 0 ? sec.lotSize : 1);
    const double sign = sell ? -1 : 1;
    // Without a LAST parameter the price stays 0, so the position moves but the money does not.
    if (price == 0) {
        const SimSecParam* last = FindSecParam(secIndex, "LAST");
        price = last ? last->number : 0;
    }

    std::string base, quote;
    if (PairCurrencies(secIndex, base, quote)) {
        // Buying 2 lots of 1000 at 90.5, with two decimals on both sides, adds 200000 to the base
        // row and takes 18100000 from the quote row.
        MoneyFor(firm, client, base).row.values[2] += std::round(sign * units * std::pow(10.0, CurrencyDecimals(base)));
        MoneyFor(firm, client, quote).row.values[2] -=
            std::round(sign * units * price * std::pow(10.0, CurrencyDecimals(quote)));
        return;
    }

    if (sec.type == 3 || sec.type == 4) {
        const std::string holder = account.empty() ? client : account;
        SimHolding* holding = nullptr;
        for (SimHolding& h : holdings) {
            if (h.firm == firm && RowCode(h.row.tradeAccount, sizeof h.row.tradeAccount) == holder &&
                RowCode(h.row.secCode, sizeof h.row.secCode) == secCode) {
                holding = &h;
                break;
            }
        }
        if (!holding) holding = &AddHolding(firm, holder, secCode, 0);
        // The net position is kept in units even for a firm with qtyInLots, and no money row moves
        // on this path.
        holding->row.netPosition += static_cast<int32_t>(std::lround(sign * units));
        return;
    }

    // The terminal keeps a position per trade account: the fill moves the row of the order's account,
    // whatever the client holds of the security on its other accounts; a new row takes the limit kind
    // and the class of the client's first row of the security.
    SimDepoPosition* depo = nullptr;
    const SimDepoPosition* first = nullptr;
    for (SimDepoPosition& p : depoPositions) {
        if (p.firm != firm || RowCode(p.row.clientCode, sizeof p.row.clientCode) != client ||
            RowCode(p.row.secCode, sizeof p.row.secCode) != secCode) {
            continue;
        }
        if (!first) first = &p;
        // An order without an account takes the client's first row of the security.
        if (account.empty() || RowCode(p.row.tradeAccount, sizeof p.row.tradeAccount) == account) {
            depo = &p;
            break;
        }
    }
    if (!depo) {
        // Both values are copied out before AddDepoPosition, so `first` is not read after the list
        // has grown.
        const int kind = first ? first->row.limitKind : 0;
        const std::string classCode = first ? first->classCode : std::string();
        depo = &AddDepoPosition(firm, client, account, secCode, kind, 0);
        depo->classCode = classCode;
    }
    // For 3 lots of 10 the row moves by 3 when the firm counts in lots and by 30 otherwise; an
    // unknown firm counts in units.
    depo->row.values[2] += sign * (inLots ? lots : units);

    const std::string currency = TradeCurrency(sec);
    // Money follows the units whichever way the position is counted, so a sale of those 3 lots at
    // 2.5 adds 7500 with two decimals.
    MoneyFor(firm, client, currency).row.values[2] -= std::round(sign * units * price * std::pow(10.0, CurrencyDecimals(currency)));
}
