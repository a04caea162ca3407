// Entries of the terminal's marginal calculation: rows and assets of a client, the calculation with
// the planned trades it pulls from the plug-in, and the reads of the results (the model is described
// in market.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

#include "hostsim.h"

using namespace hostsim;

namespace {

// The longest list of planned trades the terminal pulls; a callback that never ends cannot hang a test.
constexpr int kMaxPulledTrades = 100000;
// The status of a single requested parameter; the read call as a whole still returns 0.
constexpr int kStatusNotFound = -5;

// Row texts are fixed arrays that may be filled to the last character without a terminating null,
// so the scan stops at the size as well as at a null.
std::string SizedRowText(const char* text, size_t size) {
    size_t length = 0;
    while (length < size && text[length]) ++length;
    return std::string(text, length);
}

// An empty currency on either side means no conversion. Entry 271 calculates with an empty
// currency, so all its rates are 1.
double Rate(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty() || _stricmp(from.c_str(), to.c_str()) == 0) return 1.0;
    return Market().CrossRate(from, to);
}

// The class index of a security: the position's class when it names one, else the first class that
// lists the code.
int FindSecurity(const std::string& classCode, const std::string& secCode, int* classIndex) {
    HostMarket& m = Market();
    if (!classCode.empty()) {
        *classIndex = m.ClassIndex(classCode);
        // A class that was named but does not exist, or does not list the code, ends the search
        // with -1; other classes are not tried.
        return *classIndex >= 0 ? m.SecIndex(classCode, secCode) : -1;
    }
    for (size_t c = 0; c < m.classes.size(); ++c) {
        const std::string code = SizedRowText(m.classes[c].row.code, sizeof m.classes[c].row.code);
        const int sec = m.SecIndex(code, secCode);
        if (sec >= 0) {
            *classIndex = static_cast<int>(c);
            return sec;
        }
    }
    // *classIndex is not written on this path, so callers set it to -1 before the call.
    return -1;
}

// Indices of -1 mean that the security is not resolved, and Value passes such a holding over. The
// quantity is in pieces, not lots, and is negative for a short position.
struct Holding {
    int classIndex = -1;
    int secIndex = -1;
    double quantity = 0;
};

// The value of one unit of a security in its trade currency at a price as the market quotes it.
double UnitValue(int classIndex, int secIndex, double price) {
    const HostMarket& m = Market();
    const HOST_SEC_ROW& sec = m.securities[secIndex].row;
    // In classes with this flag the price is a percentage of the face value: 98.5 with a face
    // value of 1000 is worth 985.
    if (classIndex >= 0 && (m.classes[classIndex].row.kindFlags & 0x400) != 0) return price / 100 * sec.faceValue;
    return price;
}

// A missing or zero LAST falls back to PREVPRICE. With neither the price is 0, and a holding then
// adds nothing to the figures.
double QuotedPrice(int secIndex) {
    const SimSecParam* last = Market().FindSecParam(secIndex, "LAST");
    if (last && last->number != 0) return last->number;
    const SimSecParam* prev = Market().FindSecParam(secIndex, "PREVPRICE");
    return prev ? prev->number : 0;
}

// The second currency wins over the face currency. The result is empty when both are, and callers
// must allow for that.
std::string TradeCurrency(int secIndex) {
    const HOST_SEC_ROW& sec = Market().securities[secIndex].row;
    const std::string second = SizedRowText(sec.secondCurrency, sizeof sec.secondCurrency);
    return second.empty() ? SizedRowText(sec.faceCurrency, sizeof sec.faceCurrency) : second;
}

// The lot is used as a factor and as a divisor, so anything below 1 is taken as 1.
int LotOf(int secIndex) {
    const int lot = Market().securities[secIndex].row.lotSize;
    return lot >= 1 ? lot : 1;
}

// The default of 1 requires the full value as margin. The found flag keeps a missing entry apart
// from a real discount of 1, because Value treats the two differently for money.
struct Discounts {
    double initialLong = 1, initialShort = 1, minimalLong = 1, minimalShort = 1;
    bool found = false;
};

Discounts FindDiscounts(const SimMarginalRow& row, const std::string& code, int kind) {
    Discounts d;
    const SimDiscount* entry = static_cast<const HostMarket&>(Market()).discounts.FindDiscount(row.firm, row.client, code, kind);
    if (!entry) return d;
    d.initialLong = entry->initialLong;
    d.initialShort = entry->initialShort;
    d.minimalLong = entry->minimalLong;
    d.minimalShort = entry->minimalShort;
    d.found = true;
    return d;
}

// The portfolio of a row after the planned trades, valued in the currency.
struct Portfolio {
    std::map<std::string, double> money;     // by currency
    std::map<std::string, Holding> holdings;  // by security code
    // Contracts that the planned trades in futures and options bought (sold negative), by security code.
    std::map<std::string, double> plannedContracts;
    // The limit kind under which Value looks up discounts.
    int kind = 0;
};

// Rows made by entry 233 take positions of every limit kind; the others only those of their own
// kind.
bool KindMatches(const SimMarginalRow& row, int kind) { return row.anyKind || kind == row.kind; }

// Sums the client's positions as they stand before planned trades. Several rows for one currency
// or one security add up in a single entry.
Portfolio Collect(const SimMarginalRow& row, const std::string& tag) {
    Portfolio p;
    p.kind = row.kind;
    HostMarket& m = Market();
    for (size_t i : m.MoneyRowsOf(row.firm, row.client)) {
        const SimMoneyPosition& money = m.moneyPositions[i];
        if (!KindMatches(row, money.row.limitKind)) continue;
        // An empty tag lets every money row through. The tag filters money only; securities are
        // taken whatever the tag.
        if (!tag.empty() && _stricmp(SizedRowText(money.row.tag, kCurrencySize).c_str(), tag.c_str()) != 0) continue;
        const std::string currency = SizedRowText(money.row.currency, kCurrencySize);
        // Money rows hold integers in the currency's smallest unit: with 2 decimals, 12345 is
        // 123.45.
        const double scale = std::pow(10.0, m.CurrencyDecimals(currency));
        // The same combination of values 1, 2 and 3 gives the balance for securities below and in
        // entry 333, so a change here belongs there as well.
        p.money[currency] += (money.row.values[2] + money.row.values[3] - money.row.values[1]) / scale;
    }
    for (size_t i : m.DepoRowsOf(row.firm, row.client)) {
        const SimDepoPosition& depo = m.depoPositions[i];
        if (!KindMatches(row, depo.row.limitKind)) continue;
        const std::string code = SizedRowText(depo.row.secCode, kCodeSize);
        Holding& h = p.holdings[code];
        // The security is looked up until one row resolves it, and later rows of the same code
        // keep that row's class. The quantity is added even if the code stays unresolved.
        if (h.secIndex < 0) h.secIndex = FindSecurity(depo.classCode, code, &h.classIndex);
        h.quantity += depo.row.values[2] + depo.row.values[3] - depo.row.values[1];
    }
    return p;
}

// Pulls the planned trades and applies them; false when the terminal cannot place one.
bool ApplyPlannedTrades(SimMarginalRow& row, Portfolio& p, const std::string& currency, PlannedTradeCallback callback,
                        void* userData) {
    // Cleared before the callback is tested, so that a calculation without planned trades does not
    // leave the previous ones for SoldPieces and the recorded count.
    row.pulledTrades.clear();
    if (!callback) return true;
    for (int i = 0; i < kMaxPulledTrades; ++i) {
        PLANNED_TRADE trade{};
        // Each call gets a fresh trade with the version and kind preset, so nothing from the
        // previous trade shows through fields the callback leaves alone.
        trade.version = kPlannedTradeVersion;
        trade.kind = -1;
        if (!callback(i, &trade, userData)) break;
        // Stored before the security is looked up, so the recorded number of trades includes the
        // one that could not be placed.
        row.pulledTrades.push_back(trade);
        const std::string classCode = SizedRowText(trade.classCode, kCodeSize);
        const std::string secCode = SizedRowText(trade.secCode, kCodeSize);
        int classIndex = -1;
        const int secIndex = FindSecurity(classCode, secCode, &classIndex);
        // One unknown security fails the whole calculation: entries 270 and 271 then return 0 and
        // leave no results.
        if (secIndex < 0) return false;
        const int type = Market().securities[secIndex].row.type;
        // Futures and options change neither money nor holdings. Their contracts are kept apart,
        // signed by direction, and enter through FutHoldings.
        if (type == 3 || type == 4) {
            p.plannedContracts[secCode] += (trade.operation == 'S' ? -1.0 : 1.0) *
                                           static_cast<double>(trade.lots) * LotOf(secIndex);
            continue;
        }
        // Type 2 takes the trade's price as it stands, while the types not named here have it in
        // hundredths: 25050 means 250.5.
        const double quoted = (type == 2 || type == 3 || type == 4) ? trade.price : trade.price / 100;
        const double units = static_cast<double>(trade.lots) * LotOf(secIndex);
        const double sign = trade.operation == 'S' ? -1 : 1;
        Holding& h = p.holdings[secCode];
        // A security not held before takes its indices from the trade; one already resolved keeps
        // the class of its position.
        if (h.secIndex < 0) {
            h.secIndex = secIndex;
            h.classIndex = classIndex;
        }
        h.quantity += sign * units;
        const std::string tradeCurrency = TradeCurrency(secIndex);
        // Money moves against the securities: buying 2 lots of 10 at a unit value of 250 adds 20
        // pieces and takes 5000. Without a trade currency the amount goes to the currency of the
        // calculation.
        p.money[tradeCurrency.empty() ? currency : tradeCurrency] -=
            sign * units * UnitValue(classIndex, secIndex, quoted);
    }
    return true;
}

// Sums in the currency of the calculation. Assets are signed, while gross adds up the size of
// every holding and of negative money only.
struct Figures {
    double assets = 0, initial = 0, minimal = 0, gross = 0;
};

Figures Value(const SimMarginalRow& row, const Portfolio& p, const std::string& currency) {
    Figures f;
    for (const auto& [code, amount] : p.money) {
        const double value = amount * Rate(code, currency);
        f.assets += value;
        // The value is negative here, so subtracting it raises gross by the size of the debt.
        if (value < 0) f.gross -= value;
        // Money in the calculation's own currency needs no margin, so it skips the discounts after
        // counting as assets.
        if (!currency.empty() && _stricmp(code.c_str(), currency.c_str()) == 0) continue;
        const Discounts d = FindDiscounts(row, code, p.kind);
        // A foreign currency without a discount entry requires nothing. A security without one,
        // below, keeps the defaults of 1 and requires its full value.
        if (!d.found) continue;
        f.initial += std::fabs(value) * (value >= 0 ? d.initialLong : d.initialShort);
        f.minimal += std::fabs(value) * (value >= 0 ? d.minimalLong : d.minimalShort);
    }
    for (const auto& [code, h] : p.holdings) {
        if (h.secIndex < 0 || h.quantity == 0) continue;
        const double value = h.quantity * UnitValue(h.classIndex, h.secIndex, QuotedPrice(h.secIndex)) *
                             Rate(TradeCurrency(h.secIndex), currency);
        const Discounts d = FindDiscounts(row, code, p.kind);
        f.assets += value;
        f.gross += std::fabs(value);
        // The sign of the value picks the discount: 1000 held long at 0.2 requires 200, and 1000
        // held short at 0.3 requires 300. The minimal figure works alike.
        f.initial += std::fabs(value) * (value >= 0 ? d.initialLong : d.initialShort);
        f.minimal += std::fabs(value) * (value >= 0 ? d.minimalLong : d.minimalShort);
    }
    return f;
}

// ----- the derivatives values (market.h, SimFutAccount)

// The client's derivatives account: its second code (entry 277) when it has one, else its code.
std::string FutAccountOf(const SimMarginalRow& row) {
    const SimClient* client = Market().FindClient(row.firm, row.client);
    return client && !client->secondCode.empty() ? client->secondCode : row.client;
}

// Net is positive for long and negative for short, and includes planned trades; active orders are
// counted separately and do not change it.
struct FutHolding {
    int secIndex = -1;
    double net = 0;
    double active = 0;  // contracts in active buys and sells
    double activeBuy = 0, activeSell = 0;
};

// The holdings of the row's derivatives account after the planned trades, by security code.
std::map<std::string, FutHolding> FutHoldings(const SimMarginalRow& row, const Portfolio& p, bool* any) {
    HostMarket& m = Market();
    const std::string account = FutAccountOf(row);
    std::map<std::string, FutHolding> result;
    *any = m.futAccounts.count(row.firm + "|" + account) != 0;
    for (const SimHolding& holding : m.holdings) {
        if (holding.firm != row.firm || SizedRowText(holding.row.tradeAccount, kCodeSize) != account) continue;
        *any = true;
        FutHolding& h = result[SizedRowText(holding.row.secCode, kCodeSize)];
        h.net += holding.row.netPosition;
        h.activeBuy += holding.row.value64;
        h.activeSell += holding.row.value68;
    }
    // Planned contracts join the net position but do not set *any: with neither an account nor a
    // holding on record, a planned trade alone leads to no derivatives values.
    for (const auto& [code, contracts] : p.plannedContracts) result[code].net += contracts;
    for (auto& [code, h] : result) {
        int classIndex = -1;
        // Holdings carry no class, so the first class that lists the code is taken. An unresolved
        // code keeps -1 and is skipped by AddDerivativesValues.
        h.secIndex = FindSecurity("", code, &classIndex);
        h.active = h.activeBuy + h.activeSell;
    }
    return result;
}

double FutDeposit(int secIndex, double net) {
    const HostMarket& m = Market();
    // Options (type 4) use one parameter whatever the direction; for other types the sign of the
    // net position chooses, and a net of zero takes BUYDEPO. A missing parameter gives a deposit
    // of 0.
    const char* name = m.securities[secIndex].row.type == 4 ? "BGONP" : net > 0 ? "SELLDEPO" : "BUYDEPO";
    const SimSecParam* param = m.FindSecParam(secIndex, name);
    return param ? param->number : 0;
}

// Table 10's coefficient of the account, as the module reads parameter 29; 1 without one.
double FutCoefficient(const SimMarginalRow& row) {
    const std::string account = FutAccountOf(row);
    for (const SimClientAccount& entry : Market().clientAccounts) {
        if (entry.firm != row.firm || SizedRowText(entry.row.code, kCodeSize) != account) continue;
        // The coefficient is stored in percent: 150 gives 1.5. Rows of the account with a non-zero
        // value26 are passed over, and the first one that fits decides.
        if (entry.row.value26 == 0) return entry.row.value44 / 100.0;
    }
    return 1;
}

// Adds the derivatives parameters to a row whose other values are already set or cleared. It works
// on the row's own map, so the caller has to clear old values first.
void AddDerivativesValues(SimMarginalRow& row, const Portfolio& p, int excludeActiveOrders) {
    bool any = false;
    const std::map<std::string, FutHolding> holdings = FutHoldings(row, p, &any);
    // Leaving the ids out of the map, rather than writing zeros, makes a read of them report that
    // they were not found.
    if (!any) return;
    const double k = FutCoefficient(row);
    double net = 0, planned = 0;
    for (const auto& [code, h] : holdings) {
        if (h.secIndex < 0) continue;
        const double deposit = FutDeposit(h.secIndex, h.net);
        // Margin of the position: 4 contracts at a deposit of 2000 with a coefficient of 1.5 make
        // 12000, for long and short alike.
        net += k * std::fabs(h.net) * deposit;
        // Active orders add margin only when the caller did not ask to exclude them, at the
        // deposit chosen by the net position.
        if (excludeActiveOrders == 0) planned += k * h.active * deposit;
    }
    // The planned margin contains the net margin, so it must be completed only after the loop has
    // summed both.
    planned += net;
    SimFutAccount account;
    const auto found = Market().futAccounts.find(row.firm + "|" + FutAccountOf(row));
    if (found != Market().futAccounts.end()) account = found->second;
    row.values[63] = net;
    row.values[62] = planned;
    row.values[60] = account.limit;
    row.values[61] = account.limit;
    // Zero while the limit covers the margin, otherwise the shortfall as a negative number: a
    // limit of 10000 against 12000 gives -2000.
    row.values[69] = std::min(0.0, account.limit - net);
    // Without margin there is nothing to divide by: the limit ratios then become infinity, and the
    // liquidity ratios below become 1.
    row.values[70] = net > 0 ? account.limit / net : kHostInfinity;
    row.values[71] = planned > 0 ? account.limit / planned : kHostInfinity;
    row.values[72] = net > 0 ? account.liquid / net : 1;
    row.values[73] = planned > 0 ? account.liquid / planned : 1;
}

// The largest closing of a futures or option holding: long contracts to sell, short ones to buy back,
// and what the account may open beyond that.
bool AnswerFutAsset(SimMarginalAsset& asset, const Portfolio& p, int excludeActiveOrders) {
    const HOST_SEC_ROW& sec = Market().securities[asset.secIndex].row;
    // False hands the asset back to entry 271, which goes on with the ordinary calculation.
    if (sec.type != 3 && sec.type != 4) return false;
    bool any = false;
    const std::map<std::string, FutHolding> holdings = FutHoldings(*asset.row, p, &any);
    const auto held = holdings.find(SizedRowText(sec.code, kCodeSize));
    // With no holding this stays all zeros, so only what the account may open is left to answer.
    FutHolding h;
    if (held != holdings.end()) h = held->second;
    // Only one of the two can be above zero: a net of 5 gives sell 5 and buy 0, a net of -5 the
    // reverse.
    double sell = std::max(h.net, 0.0), buy = std::max(-h.net, 0.0);
    if (excludeActiveOrders == 0) {
        // Active orders reduce the closing part to zero at most, before the openable part is
        // added. A net of 5 with 2 in active sells and 10 openable gives 3 + 10 = 13.
        sell = std::max(sell - h.activeSell, 0.0);
        buy = std::max(buy - h.activeBuy, 0.0);
    }
    const auto account = Market().futAccounts.find(asset.row->firm + "|" + FutAccountOf(*asset.row));
    if (account != Market().futAccounts.end()) {
        sell += account->second.openable;
        buy += account->second.openable;
    }
    const int lot = LotOf(asset.secIndex);
    // Contracts are turned into pieces, whichever unit the firm counts in.
    asset.values[6] = buy * lot;
    asset.values[7] = sell * lot;
    asset.values[8] = sec.type;
    asset.values[29] = 0;
    asset.calculated = true;
    return true;
}

// Finds the function set for this firm and client, which replaces the portfolio model in entries
// 270 and 271. An entry that holds no function counts as none.
const SimResponse* FindResponse(const SimMarginalRow& row) {
    const auto& responses = Market().responses;
    if (responses.empty()) return nullptr;
    const auto it = responses.find(row.firm + "|" + row.client);
    return it != responses.end() && it->second ? &it->second : nullptr;
}

// Pieces sold by the trades of the last calculation; buys count negative.
double SoldPieces(const SimMarginalRow& row) {
    // Works from row.pulledTrades, so ApplyPlannedTrades must have run first. With a lot of 10,
    // selling 3 lots and buying 1 gives 20.
    double sold = 0;
    for (const PLANNED_TRADE& trade : row.pulledTrades) {
        int classIndex = -1;
        const int secIndex =
            FindSecurity(SizedRowText(trade.classCode, kCodeSize), SizedRowText(trade.secCode, kCodeSize), &classIndex);
        if (secIndex < 0) continue;
        const double pieces = static_cast<double>(trade.lots) * LotOf(secIndex);
        sold += trade.operation == 'S' ? pieces : -pieces;
    }
    return sold;
}

// The largest buy and sell are answered in pieces, or in lots where the class's firm counts in lots.
double AssetUnit(const SimMarginalAsset& asset) {
    const HostMarket& m = Market();
    // An index outside the list of classes has no firm to ask, so the answer is the lot size.
    if (asset.classIndex >= 0 && asset.classIndex < static_cast<int>(m.classes.size())) {
        const int firm = m.FirmIndex(SizedRowText(m.classes[asset.classIndex].row.firmCode, kCodeSize));
        if (firm >= 0 && m.firms[firm].qtyInLots) return 1;
    }
    return LotOf(asset.secIndex);
}

// Where each handle stands in the list of everything made, as the terminal finds its objects by their
// handles without a walk. The list only grows through this file, but a test or benchmark may clear it:
// an answer is taken only when the list holds the handle there, and a handle not listed is looked for
// once more in an index built anew.
template <class Made>
struct HANDLE_INDEX {
    // From an object's address to its place in the list. The address is only a key; the object is
    // reached through the list.
    std::unordered_map<const void*, size_t> places;
    // How many objects from the front of the list are already indexed.
    size_t listed = 0;

    Made* Find(const std::vector<std::unique_ptr<Made>>& made, const void* handle) {
        if (!handle) return nullptr;
        // A list shorter than the indexed part must have been cleared, and the stored places could
        // lie beyond its end.
        if (listed > made.size()) Restart();
        auto found = Follow(made).find(handle);
        // A list cleared and filled again to the same length is not caught by the size, so the
        // place is compared with the handle. A mismatch or an unknown handle rebuilds the index
        // once.
        if (found == places.end() || made[found->second].get() != handle) {
            Restart();
            found = Follow(made).find(handle);
            if (found == places.end()) return nullptr;
        }
        Made* object = made[found->second].get();
        // A released object remains in the list and is still found here, but is answered as null
        // like an unknown handle.
        return object->live ? object : nullptr;
    }
    std::unordered_map<const void*, size_t>& Follow(const std::vector<std::unique_ptr<Made>>& made) {
        // Only objects added since the last call are indexed, so repeated lookups do not walk the
        // list again.
        for (; listed < made.size(); ++listed) places[made[listed].get()] = listed;
        return places;
    }
    void Restart() {
        places.clear();
        listed = 0;
    }
};

SimMarginalRow* LiveRow(void* handle) {
    // The index outlives single calls and also a clearing of the market's list, which Find detects
    // by itself.
    static HANDLE_INDEX<SimMarginalRow> index;
    return index.Find(Market().marginalRows, handle);
}

SimMarginalAsset* LiveAsset(void* handle) {
    static HANDLE_INDEX<SimMarginalAsset> index;
    return index.Find(Market().marginalAssets, handle);
}

void* NewRow(const char* firm, const char* client, int kind, bool anyKind) {
    if (Market().marginal.refuseRows) return nullptr;
    auto row = std::make_unique<SimMarginalRow>();
    row->firm = Str(firm);
    row->client = Str(client);
    row->kind = kind;
    row->anyKind = anyKind;
    Market().marginalRows.push_back(std::move(row));
    // The handle is the address of the object behind the unique_ptr, so it stays valid when the
    // vector grows.
    return Market().marginalRows.back().get();
}

void* Entry211_CreateRow(const char* firm, const char* client, int kind) {
    SIM_RECORD(host_entry::YMCreateMarginalRow, Text(firm) + "|" + Text(client) + "|" + std::to_string(kind));
    return NewRow(firm, client, kind, false);
}

void* Entry233_CreateRowFut(const char* firm, const char* client) {
    SIM_RECORD(host_entry::YMCreateMarginalRowFut, Text(firm) + "|" + Text(client));
    // The row sums positions of every limit kind, and its discounts are looked up under kind 0.
    return NewRow(firm, client, 0, true);
}

void Entry212_ReleaseRow(void* handle) {
    SIM_RECORD(host_entry::YMReleaseMarginalRow, handle ? "row" : "(null)");
    SimMarginalRow* row = LiveRow(handle);
    if (!row) {
        // Null, an unknown handle and a second release of the same row all count as errors.
        ++Market().marginal.releaseErrors;
        return;
    }
    // The row is only marked and stays in the list, so assets that point to it keep a valid
    // pointer and later uses of the handle are refused.
    row->live = false;
}

// Runs the calculation in a fixed order: positions, then planned trades, then the values. It
// returns 1 only when the row can be read through entry 214.
int Entry270_CalcRow(void* handle, const char* currency, const char* tag, int reserved, int excludeActiveOrders,
                     PlannedTradeCallback callback, void* userData) {
    SimMarginalRow* row = LiveRow(handle);
    std::string args = (row ? row->firm + "|" + row->client : std::string("(no row)")) + "|" + Text(currency) + "|" +
                       Text(tag) + "|" + std::to_string(reserved) + "|" + std::to_string(excludeActiveOrders);
    if (!row) {
        SIM_RECORD(host_entry::VEMO_YMCalcMarginalRowEx2, args);
        return 0;
    }
    // Old results are dropped first, so that after a failed calculation the row cannot be read
    // with stale numbers.
    row->calculated = false;
    row->values.clear();
    ++Market().marginal.calculations[row->firm + "|" + row->client];
    Portfolio p = Collect(*row, Str(tag));
    const bool placed = ApplyPlannedTrades(*row, p, Str(currency), callback, userData);
    // Recorded after the trades are pulled because the record includes their number. The branch
    // without a row therefore records its own call.
    SIM_RECORD(host_entry::VEMO_YMCalcMarginalRowEx2, args + "|trades " + std::to_string(row->pulledTrades.size()));
    // A scripted failure takes effect only here, so the plug-in's callback has been called and the
    // calculation counted by then.
    if (!placed || Market().marginal.failCalculations) return 0;
    if (const SimResponse* response = FindResponse(*row)) {
        // The response turns the pieces sold into a deficit. With no margin required, assets of
        // minus the deficit express it: a deficit of 500 gives -500 in value 7 and 500 in values 8
        // and 57.
        const double deficit = (*response)(SoldPieces(*row));
        row->values[7] = -deficit;
        row->values[52] = 0;
        row->values[53] = 0;
        row->values[8] = deficit;
        row->values[57] = deficit;
        AddDerivativesValues(*row, p, excludeActiveOrders);
        row->calculated = true;
        return 1;
    }
    const Figures f = Value(*row, p, Str(currency));
    row->values[7] = f.assets;
    row->values[52] = f.initial;
    row->values[53] = f.minimal;
    // Assets as a percentage of gross: 600 against 1000 gives 60. With nothing held and no debt
    // the result is infinity.
    row->values[8] = f.gross > 0 ? 100 * f.assets / f.gross : kHostInfinity;
    row->values[57] = f.initial > 0 ? f.assets / f.initial : kHostInfinity;
    AddDerivativesValues(*row, p, excludeActiveOrders);
    row->calculated = true;
    return 1;
}

// Fills each request on its own and returns 0 even when some were not found; the caller has to
// look at each status. A null list does nothing.
int ReadValues(const std::map<int, double>& values, bool integers(int), MARGINAL_PARAM_REQUEST* items, int count) {
    for (int i = 0; items && i < count; ++i) {
        auto it = values.find(items[i].id);
        // Ids listed in missingParams are reported as not found even when the calculation produced
        // them.
        if (it == values.end() || Market().marginal.missingParams.count(items[i].id)) {
            items[i].status = kStatusNotFound;
            continue;
        }
        items[i].status = 0;
        // The caller must read the same member that is written here. The cast drops a fraction
        // towards zero.
        if (integers(items[i].id)) items[i].value.integer64 = static_cast<int64_t>(it->second);
        else items[i].value.number = it->second;
    }
    return 0;
}

bool NoIntegers(int) { return false; }
// Asset parameters handed out as integers; a new whole-number asset value has to be added here.
bool AssetIntegers(int id) { return id == 6 || id == 7 || id == 8 || id == 29; }

int Entry214_ReadRow(void* handle, MARGINAL_PARAM_REQUEST* items, int count) {
    SIM_RECORD(host_entry::VEMO_GetYMarginRowParamsEx, (handle ? std::string("row") : std::string("(null)")) + "|" + std::to_string(count));
    // A scripted read error comes before any check of the handle.
    if (Market().marginal.readError) return Market().marginal.readError;
    SimMarginalRow* row = LiveRow(handle);
    // A row that exists but was not calculated, or whose last calculation failed, gives the same
    // answer as an unknown one.
    if (!row || !row->calculated) return kYmParamRowNotFound;
    return ReadValues(row->values, NoIntegers, items, count);
}

void* Entry240_CreateAsset(void* handle, int classIndex, int secIndex, int flag) {
    SIM_RECORD(host_entry::VEMO_YMCreateMarginalActv, std::to_string(classIndex) + "|" + std::to_string(secIndex) + "|" + std::to_string(flag));
    SimMarginalRow* row = LiveRow(handle);
    if (!row || Market().marginal.refuseRows) return nullptr;
    // Later calculations index the securities with this number without another check, so a bad one
    // is refused here.
    if (secIndex < 0 || secIndex >= static_cast<int>(Market().securities.size())) return nullptr;
    auto asset = std::make_unique<SimMarginalAsset>();
    // The asset borrows the row. Releasing the row does not release the asset, but calls that need
    // both then fail.
    asset->row = row;
    asset->classIndex = classIndex;
    asset->secIndex = secIndex;
    Market().marginalAssets.push_back(std::move(asset));
    return Market().marginalAssets.back().get();
}

void Entry241_ReleaseAsset(void* handle) {
    SIM_RECORD(host_entry::VEMO_YMReleaseMarginalActv, handle ? "asset" : "(null)");
    SimMarginalAsset* asset = LiveAsset(handle);
    if (!asset) {
        ++Market().marginal.releaseErrors;
        return;
    }
    asset->live = false;
}

int Entry271_CalcAsset(void* handle, void* assetHandle, double price, int a, int b, int c, int excludeActiveOrders,
                       PlannedTradeCallback callback, void* userData) {
    char numbers[96];
    snprintf(numbers, sizeof numbers, "%g|%d|%d|%d|%d", price, a, b, c, excludeActiveOrders);
    SimMarginalRow* row = LiveRow(handle);
    SimMarginalAsset* asset = LiveAsset(assetHandle);
    // An asset can be calculated only with the row it was created from.
    if (!row || !asset || asset->row != row) {
        SIM_RECORD(host_entry::VEMO_YMCalcMarginalActvEx, numbers);
        return 0;
    }
    asset->calculated = false;
    asset->values.clear();
    // The empty tag takes the client's money under every tag.
    Portfolio p = Collect(*row, "");
    const bool placed = ApplyPlannedTrades(*row, p, "", callback, userData);
    SIM_RECORD(host_entry::VEMO_YMCalcMarginalActvEx, std::string(numbers) + "|trades " + std::to_string(row->pulledTrades.size()));
    if (!placed || Market().marginal.failCalculations) return 0;
    // Derivatives are answered before a scripted response is looked for, so a response does not
    // affect them.
    if (AnswerFutAsset(*asset, p, excludeActiveOrders)) return 1;
    const HOST_SEC_ROW& sec = Market().securities[asset->secIndex].row;
    if (FindResponse(*row)) {
        const auto held = p.holdings.find(SizedRowText(sec.code, kCodeSize));
        double pieces = held != p.holdings.end() ? std::max(held->second.quantity, 0.0) : 0.0;
        // A currency pair sells the client's base currency: its money less what the planned trades in
        // the pair already sold.
        std::string base, quote;
        if (Market().PairCurrencies(asset->secIndex, base, quote)) {
            const auto money = p.money.find(base);
            const double sold = held != p.holdings.end() ? held->second.quantity : 0.0;
            // The pair's quantity is signed, so sales by planned trades lower the sum: 1000 of the
            // base currency and a quantity of -300 leave 700.
            pieces = std::max((money != p.money.end() ? money->second : 0.0) + sold, 0.0);
        }
        const auto active = Market().activeSellPieces.find(row->firm + "|" + row->client);
        if (excludeActiveOrders == 0 && active != Market().activeSellPieces.end()) {
            // Pieces already in active sell orders cannot be sold again, unless the caller
            // excludes active orders.
            pieces = std::max(pieces - active->second, 0.0);
        }
        asset->values[6] = 0;
        // Where the firm counts in lots, a rest smaller than a lot is dropped: 57 pieces with a
        // lot of 10 give 5. Otherwise the pieces are answered as they are.
        asset->values[7] = AssetUnit(*asset) == 1 ? std::floor(pieces / LotOf(asset->secIndex)) : pieces;
        asset->values[8] = sec.type;
        asset->values[29] = 0;
        asset->calculated = true;
        return 1;
    }
    const Figures f = Value(*row, p, "");
    const std::string code = SizedRowText(sec.code, kCodeSize);
    const Discounts d = FindDiscounts(*row, code, row->kind);
    // A price of 0 asks for the market's own price.
    const double quoted = price != 0 ? price : QuotedPrice(asset->secIndex);
    const double lotValue = UnitValue(asset->classIndex, asset->secIndex, quoted) * LotOf(asset->secIndex);
    // What is left of the assets after the initial margin of the whole portfolio, planned trades
    // included.
    const double free = f.assets - f.initial;
    auto lotsFor = [&](double discount) {
        // Whole lots that the free assets can carry: 10000 free, a lot worth 2500 and a discount
        // of 0.5 give 10000 / 1250 = 8. The tests keep zero or negative figures out of the
        // division.
        return free > 0 && discount > 0 && lotValue > 0 ? std::floor(free / (lotValue * discount)) : 0.0;
    };
    const auto held = p.holdings.find(code);
    const double longLots = held != p.holdings.end() && held->second.quantity > 0
                                ? std::floor(held->second.quantity / LotOf(asset->secIndex))
                                : 0;
    const double unit = AssetUnit(*asset);
    asset->values[6] = lotsFor(d.initialLong) * unit;
    // A sell first closes the long position and then opens a short one, so the two parts add up.
    // The unit turns lots into pieces or, when it is 1, leaves them as lots.
    asset->values[7] = (longLots + lotsFor(d.initialShort)) * unit;
    asset->values[8] = sec.type;
    asset->values[29] = 0;
    asset->calculated = true;
    return 1;
}

int Entry243_ReadAsset(void* handle, void* assetHandle, MARGINAL_PARAM_REQUEST* items, int count) {
    SIM_RECORD(host_entry::VEMO_GetYMActvParamsEx, std::to_string(count));
    if (Market().marginal.readError) return Market().marginal.readError;
    SimMarginalRow* row = LiveRow(handle);
    SimMarginalAsset* asset = LiveAsset(assetHandle);
    if (!row || !asset || asset->row != row) return kYmParamRowNotFound;
    // The status tells an asset that is not calculated from a wrong handle or a row that does not
    // match.
    if (!asset->calculated) return kYmParamSecNotFound;
    return ReadValues(asset->values, AssetIntegers, items, count);
}

int64_t Entry333_GetMaxOrderQty(int reserved, const char* firm, const char* classCode, const char* secCode,
                                 const char* client, const char* account, double price, int reserved2, int buy,
                                 int reserved3, int reserved4, int reserved5, void* outRecord, int reserved6,
                                 int reserved7, int excludeActiveOrders, int16_t* scale) {
    (void)reserved, (void)reserved2, (void)reserved3, (void)reserved4, (void)reserved5, (void)outRecord,
        (void)reserved6, (void)reserved7;
    char numbers[64];
    snprintf(numbers, sizeof numbers, "%g|%d|%d", price, buy, excludeActiveOrders);
    SIM_RECORD(host_entry::GetMaxOrderQty, Text(firm) + "|" + Text(classCode) + "|" + Text(secCode) + "|" + Text(client) + "|" +
                          Text(account) + "|" + numbers);
    HostMarket& m = Market();
    m.lastMaxOrderExclude = excludeActiveOrders;
    // Set before any return, so a plain answer is read as whole lots.
    if (scale) *scale = 0;
    for (const SimMaxOrderQty& entry : m.maxOrderQty) {
        // The first scripted entry for the firm, client and security decides; class, account,
        // price and direction are not compared.
        if (entry.firm != Str(firm) || entry.client != Str(client) || entry.secCode != Str(secCode)) continue;
        if (entry.failed) return 0;
        if (scale) *scale = static_cast<int16_t>(entry.scale);
        // The quantity is an integer with a scale: 2.5 lots at scale 1 return 25. Rounding guards
        // against a product that lands just below the whole number.
        return static_cast<int64_t>(std::llround(entry.lots * std::pow(10.0, entry.scale)));
    }
    // Without a scripted entry only sells are worked out from positions; a buy answers 0.
    if (buy) return 0;
    int classIndex = -1;
    const int secIndex = FindSecurity(Str(classCode), Str(secCode), &classIndex);
    if (secIndex < 0) return 0;
    double pieces = 0;
    std::string base, quote;
    if (m.PairCurrencies(secIndex, base, quote)) {
        // A currency pair sells the client's base currency.
        for (size_t i : m.MoneyRowsOf(Str(firm), Str(client))) {
            const SimMoneyPosition& money = m.moneyPositions[i];
            if (SizedRowText(money.row.currency, kCurrencySize) != base) continue;
            pieces += (money.row.values[2] + money.row.values[3] - money.row.values[1]) /
                      std::pow(10.0, m.CurrencyDecimals(base));
        }
    }
    for (size_t i : m.DepoRowsOf(Str(firm), Str(client))) {
        const SimDepoPosition& depo = m.depoPositions[i];
        if (SizedRowText(depo.row.secCode, kCodeSize) != Str(secCode)) continue;
        // For a currency pair this adds to the money counted above; for other securities it is the
        // whole amount.
        pieces += depo.row.values[2] + depo.row.values[3] - depo.row.values[1];
    }
    // Whole lots only: 57 pieces with a lot of 10 give 5, and a short or empty position gives 0.
    return pieces > 0 ? static_cast<int64_t>(std::floor(pieces / LotOf(secIndex))) : 0;
}

}  // namespace

int SimMarginalScript::Calculations(const std::string& firm, const std::string& client) const {
    // Looked up with find so that asking about a client does not add an entry to the map.
    const auto it = calculations.find(firm + "|" + client);
    return it != calculations.end() ? it->second : 0;
}

// Runs the derivatives model on a temporary row outside the market's list, with no planned trades
// and with active orders counted. It returns false, leaving *value alone, when the client has no
// derivatives account or holding, or the code is not a value that AddDerivativesValues sets.
bool HostMarket::ModelDerivativesParam(const std::string& firm, const std::string& client, int limitKind, int code,
                                       double* value) const {
    SimMarginalRow row;
    row.firm = firm;
    row.client = client;
    row.kind = limitKind;
    Portfolio none;
    none.kind = limitKind;
    AddDerivativesValues(row, none, 0);
    const auto found = row.values.find(code);
    if (found == row.values.end()) return false;
    *value = found->second;
    return true;
}

int HostMarket::LiveMarginalRows() const {
    int live = 0;
    // Released rows remain in the list, so its size would count them too; only the flag tells how
    // many the plug-in still holds.
    for (const auto& row : marginalRows) live += row->live ? 1 : 0;
    return live;
}

int HostMarket::LiveMarginalAssets() const {
    int live = 0;
    for (const auto& asset : marginalAssets) live += asset->live ? 1 : 0;
    return live;
}

void InstallMarginalEntries(HOST_FUNCTION_TABLE& t) {
    SetHostEntry<host_entry::YMCreateMarginalRow>(t, Entry211_CreateRow);
    SetHostEntry<host_entry::YMReleaseMarginalRow>(t, Entry212_ReleaseRow);
    SetHostEntry<host_entry::VEMO_GetYMarginRowParamsEx>(t, Entry214_ReadRow);
    SetHostEntry<host_entry::YMCreateMarginalRowFut>(t, Entry233_CreateRowFut);
    SetHostEntry<host_entry::VEMO_YMCreateMarginalActv>(t, Entry240_CreateAsset);
    SetHostEntry<host_entry::VEMO_YMReleaseMarginalActv>(t, Entry241_ReleaseAsset);
    SetHostEntry<host_entry::VEMO_GetYMActvParamsEx>(t, Entry243_ReadAsset);
    SetHostEntry<host_entry::VEMO_YMCalcMarginalRowEx2>(t, Entry270_CalcRow);
    SetHostEntry<host_entry::VEMO_YMCalcMarginalActvEx>(t, Entry271_CalcAsset);
    SetHostEntry<host_entry::GetMaxOrderQty>(t, Entry333_GetMaxOrderQty);
}
