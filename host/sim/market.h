// The simulated terminal's market: the rows of its tables laid out as the terminal lays them out
// (framework/host/host_rows.h), with the texts and arrays the rows point to, and the data behind its
// lookups, parameters, rights and lists. Tests and the sample book fill it with the Add helpers and
// change any field of a row directly.
//
// Rows are handed out as copies whose pointers (class lists, security indices, firm texts,
// transaction fields) point into this data: they stay valid until the market changes.
//
// Conventions of the simulation, where the real terminal's behaviour is its own business:
// - codes are compared exactly as written; a row's own index is its position;
// - money position values are stored as the terminal does, times 10 to the currency's decimals
//   (2 unless currencyDecimals says otherwise);
// - a cross rate is found in either direction (the reverse gives 1 / rate), else it is 0;
// - a fee is |price x quantity| x commissionRate; while currencyFeeRate is set, the fee of a currency
//   pair is charged in roubles on the value of its units instead (see CurrencyPairFee);
// - name lists 1 (clients) and 3 (firms) default to table 5 and table 1 when not set;
// - an item is allowed when the user has full access to its kind or it is in allowedItems.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/host/host_api.h"

struct SimTransField {
    HOST_TRANS_FIELD field{};
    std::vector<std::pair<std::string, std::string>> values;  // the field's value pairs
    // What the terminal hands out, rebuilt from `values` on every request.
    std::vector<HOST_TRANS_VALUE_PAIR> pairs;
    std::vector<HOST_TRANS_VALUE_PAIR*> pairPointers;
};

struct SimTransForm {
    HOST_TRANS_DESC desc{};
    std::vector<SimTransField> fields;
    std::vector<HOST_TRANS_FIELD*> fieldPointers;  // handed out, rebuilt on every request

    SimTransField& AddField(const std::string& apiName, int id,
                            std::vector<std::pair<std::string, std::string>> values = {});
};

struct SimFirm {
    HOST_FIRM_ROW row{};
    std::string classList;  // "|TQBR|SPBFUT": the row's text; entry 253 answers it comma-separated
    bool qtyInLots = false;
};

struct SimClass {
    HOST_CLASS_ROW row{};
    std::vector<int32_t> securities;
    std::vector<SimTransForm> transactions;
    std::vector<HOST_CLASS_PARAM_DESC> params;
};

struct SimSecurity {
    HOST_SEC_ROW row{};
    std::vector<std::array<uint8_t, kSecElementSize>> elements;
};

struct SimTradeAccount {
    std::string firm;
    HOST_TRD_ACC_ROW row{};
    std::string classList;
};

struct SimFirmId {
    HOST_FIRM_ID_ROW row{};
    std::string text;
    bool hasText = true;  // rows without a text do not count
};

struct SimMoneyPosition {
    std::string firm;
    HOST_MONEY_POS_ROW row{};
};

struct SimDepoPosition {
    std::string firm;
    HOST_DEPO_POS_ROW row{};
    std::string classCode;  // entry 311; empty: the terminal does not answer
};

struct SimHolding {
    std::string firm;
    HOST_HOLDING_ROW row{};
};

struct SimClientAccount {
    std::string firm;
    HOST_CLIENT_ACCOUNT_ROW row{};
};

// A client of a firm and what the terminal knows of it.
struct SimClient {
    std::string firm;
    std::string code;
    std::string name;          // entries 197 and 198
    std::string secondCode;    // entry 277; empty: none
    std::string parentCode;    // entry 256; empty: none
    std::string classList;     // entry 322, comma-separated
    std::vector<int> limitKinds;  // entry 203
    bool globalLimit = false;            // entry 217: every row of the client is a global-limit row
    std::vector<int> globalLimitKinds;   // or the rows of these limit kinds
};

// The client that owns the rows with a client-side code (entry 148).
struct SimOrderOwner {
    std::string firm;
    std::string clientSideCode;
    std::string client;
};

enum class SimValueKind { kNumber, kInteger, kText };

// A current parameter of a security by name (entries 43, 287, 237).
struct SimSecParam {
    int secIndex;
    std::string name;
    SimValueKind kind;
    double number;
    std::string text;
};

// A client parameter (entry 325) or position parameter (entry 324); integers answer in the first
// four bytes of the value.
struct SimClientParam {
    std::string firm, client, tag;
    int limitKind;
    int code;
    bool integer;
    double value;
};

// A client of the terminal's marginal calculation: the row it reports in each pass (event 32) and the
// parameters of the margin model, which answers the client's portfolio request (entry 325) for every
// code that has no SetClientParam value of its own:
//   V = the sum of balance x price over the client's security positions (table 13, firm and client
//       codes equal; price from `prices` by security code, 0 when absent), G = the sum of |balance x price|;
//   7 assets A = cash + V;  52 start margin G x initialRate;  53 minimal margin G x minRate;
//   54 level-0 limit G x correctedRate;  57 funds level A / start margin (0 without one);
//   8 margin level A / G x 100 (100 without positions);
//   70 and 71 funds adequacy A / start margin (100 without one);  72 collateral ratio = start margin;
//   77 market type, 58 client type, 79 and 80 are 1, 78 is 3 for client type 5 and 1 otherwise;
//   a code of `derivativesParams` answers its value; a client with holdings or a derivatives account
//   answers the derivatives values 60 to 63 and 69 of entry 270 (SimFutAccount) for the codes that
//   neither gives; every other code of the request is absent.
struct SimMarginClient {
    std::string firm, client, currency, tag;
    int limitKind = 0;
    int marketType = 0;
    int clientType = 0;
    double cash = 0;
    double initialRate = 0.5;
    double minRate = 0.25;
    double correctedRate = 0.6;
    // Derivatives-market parameters by the terminal's code (62 planned netto positions, 63 current
    // netto positions, 69 derivatives debit, 73 planned collateral ratio, ...), answered as they stand
    // for a code the model above does not compute.
    std::map<int, double> derivativesParams;
};

struct SimPositionParam {
    std::string firm, client, tag;
    int limitKind;
    std::string secCode, classCode;
    int code;
    bool integer;
    double value;
};

// The tag under which a client holds a security (entries 221 and 274).
struct SimPositionTag {
    std::string firm, client;
    int classIndex, secIndex;
    int tagId;
    std::string tag;
};

struct SimCrossRate {
    std::string from, to;
    double rate;
};

struct SimDiscount {
    std::string firm, client, code;
    int limitKind;
    double initialLong, initialShort, minimalLong, minimalShort;
    int flags;
};

// The discounts, as a list the tests fill and change like a vector. A lookup by firm, client, code and
// limit kind finds the first entry listed, as a walk of the list does, through an index that is built
// again after any change made through the list (adding, clearing, or taking an entry to change it).
class SimDiscountList : private std::vector<SimDiscount> {
public:
    using Base = std::vector<SimDiscount>;
    using Base::back;
    using Base::begin;
    using Base::end;
    using Base::operator[];
    void AddDiscount(const SimDiscount& entry) { Changed(); Base::push_back(entry); }
    void AddDiscount(SimDiscount&& entry) { Changed(); Base::push_back(std::move(entry)); }
    void clear() { Changed(); Base::clear(); }
    SimDiscount& operator[](size_t i) { Changed(); return Base::operator[](i); }
    SimDiscount& back() { Changed(); return Base::back(); }
    iterator begin() { Changed(); return Base::begin(); }
    iterator end() { Changed(); return Base::end(); }
    // Null when no entry has the key.
    const SimDiscount* FindDiscount(const std::string& firm, const std::string& client, const std::string& code,
                            int limitKind) const;

private:
    void Changed() { m_indexed = false; }
    mutable bool m_indexed = false;
    mutable std::map<std::tuple<std::string, std::string, std::string, int>, size_t> m_index;
};

// A table without a model of its own (settlement dates, table 32): rows of raw bytes.
struct SimRawTable {
    int rowSize;
    std::vector<std::vector<uint8_t>> rows;
};

// A transaction the module sent (entry 178).
struct SimSentTransaction {
    int classIndex;
    int position;
    std::string text;
    int flags;
    int requestId;  // 0 when refused
    int answeredStatus = 0;  // the exchange's answer (3 done, other rejected); 0 while none came
    uint64_t orderNumber = 0;  // the exchange's number of the order it took; 0 for none
    bool booked = false;       // its fill is booked to the client's positions (FillSentOrder)
};

constexpr double kHostInfinity = std::numeric_limits<double>::max();

// The terminal's marginal calculation (entries 211 to 271), a simple model of a client's portfolio in
// the portfolio currency C that the calculation is given (no conversion when C is empty):
// - the client's positions are those of its firm, client code and limit kind (a row of entry 233, for
//   a client of the derivatives market only, takes every kind); money positions also only of the
//   calculation's tag, when one is given;
// - money: each position's amount (current balance + value 4 - value 2, unscaled) times the cross rate
//   of its currency into C (1 for C itself; an unknown cross rate values it at 0);
// - securities: the quantity of each position (current balance + value 4 - value 2) at the price of one
//   unit: "LAST", else "PREVPRICE", else 0; for a class whose kind flags hold 0x400 the price is a
//   percentage of the face value (price / 100 x face value); times the cross rate of the security's
//   trade currency into C (a security without a currency is priced in C);
// - the planned trades are pulled through the module's callback (index 0 up, until it answers 0; each
//   record preset with the version 20190606 and kind -1) and applied before anything is valued: lots
//   x lot size units (a lot of at least 1) leave or join the position, and units x the trade's unit
//   price x the cross rate come into or leave the money. The record's price is taken as the module
//   scales it: divided by 100 unless the security's type is 2, 3 or 4, then as a percentage of the face
//   value in a 0x400 class. A trade in a security the terminal does not know fails the calculation;
//   trades in futures and options move the derivatives holdings only (see SimFutAccount);
// - discounts (entry 223's data) of each security position for the row's kind, by its side: initial
//   long dL, initial short dS, minimal long mL, minimal short mS; 1 each when the terminal has none. A
//   money position in another currency than C with discounts of its own is margined the same way;
// - MARGINAL_ASSETS (7) V = money + sum of position values;
//   MARGINAL_START_MARGIN (52) A = sum of |value| x (dL when long, dS when short);
//   MARGINAL_MIN_MARGIN (53) B = the same with mL and mS;
//   MARGINAL_MARGIN (8), the level = 100 x V / G with G the gross exposure (sum of |position values| and
//   of money debts), the infinity marker when G is 0;
//   MARGINAL_FUNDS_LEVEL (57) = V / A, the infinity marker when A is 0;
//   every other row id answers status -5 (not found);
// - an asset (entries 240, 271, 243) is one security of the row, calculated at the price given (its
//   "LAST" when 0) after the planned trades: free = V - A; MARGINAL_ACTV_BUY (6) = the whole lots that
//   free buys at dL; MARGINAL_ACTV_SELL (7) = the long lots held plus the lots that free sells short at
//   dS; both in pieces (lots x lot size), or in lots where the class's firm counts in lots (entry 254);
//   MARGINAL_ACTV_SCALE (29) = 0; MARGINAL_ACTV_SECURITY_TYPE (8) = the security's type;
// - the exclude-active-orders flag is recorded and has no effect: the model has no active orders.
// The money value of one order (entry 272: firm, class, security, price, quantity in lots, no-price
// flag, buy flag), for a security the terminal knows in that class: units = lots x lot size (a lot of
// at least 1); the price is the one given, or the security's "LAST" (0 when none) with the no-price
// flag; shares, futures and options (every type but 2) are worth price x units with no accrued
// interest; bonds (type 2) are priced in percent of the face value, price / 100 x face value x units,
// and carry accrued interest per unit (the row's value when above 0, else "ACCRUEDINT") x units. An
// unknown security is valued at price x quantity. The script's `orderValueAdditional` is added to the
// accrued interest.
struct SimMarginalRow {
    std::string firm, client;
    int kind = 0;
    bool anyKind = false;  // entry 233
    bool live = true;
    bool calculated = false;
    std::map<int, double> values;
    std::vector<PLANNED_TRADE> pulledTrades;  // of the last calculation
};

struct SimMarginalAsset {
    SimMarginalRow* row = nullptr;
    int classIndex = -1, secIndex = -1;
    bool live = true;
    bool calculated = false;
    std::map<int, double> values;
};

// What the marginal calculation answers besides the model.
struct SimMarginalScript {
    bool refuseRows = false;          // entries 211 and 233 give no row
    bool failCalculations = false;    // entries 270 and 271 answer 0
    int readError = 0;                // entries 214 and 243 answer this code when set
    std::set<int> missingParams;      // these ids answer status -5 even when the model has them
    int releaseErrors = 0;            // releases of a row or asset that is not live (counted)
    // Calls of entry 270 per client ("firm|client") that reached a live row: the cost of the module's
    // planning in host calculations.
    std::map<std::string, int> calculations;
    int Calculations(const std::string& firm, const std::string& client) const;
};

// A response chosen by a test for one client ("firm|client"): the planned deficit as a function of the
// pieces that the planned trades sell (buys count negative). Entry 270 then answers assets -deficit,
// start and minimal margin 0, funds level and margin level = the deficit, without valuing the
// portfolio; the asset calculation answers as largest sell the long pieces the client holds after the
// planned trades (whole lots where the firm counts in lots), less the client's active sells
// (activeSellPieces) when the exclude-active-orders flag is 0, and as largest buy 0. For a currency
// pair the pieces held are the client's money in the pair's base currency less the pair's units the
// planned trades sold.
using SimResponse = std::function<double(double soldPieces)>;

// The terminal's largest order quantity (entry 333) of a client in a security: a scripted answer when
// one is set for (firm, client, security code), else the whole lots of the client's long position in the
// security for a sell and 0 for a buy (for a currency pair the client's money in its base currency
// counts as held). The answer is the quantity times 10^scale.
struct SimMaxOrderQty {
    std::string firm, client, secCode;
    double lots = 0;
    int scale = 0;
    bool failed = false;  // the terminal answers 0 with a scale of 0
};

// ----- derivatives: holdings, futures and options, and the margin model's derivatives values
//
// A client's derivatives account in the margin model (by "firm|account"): the limit of open positions
// L and the liquid part of the collateral Q.
//
// Derivatives values of entry 270, answered for a row whose client has holdings (table 9 rows of the
// row's firm and of its derivatives account: the client code, or the client's second code of entry 277
// when it has one) or a SimFutAccount:
// - planned trades in a security of type 3 (futures) or 4 (option) move the holding's net position by
//   lots x lot size contracts (a buy up, a sell down) and touch neither money nor security positions;
// - the deposit per contract d of a holding is "BGONP" for an option, "SELLDEPO" for a long futures
//   holding and "BUYDEPO" for a short one (0 when absent), read by security index whether or not the
//   plug-in requested them; the client's coefficient k is table 10's value of the account (value44 /
//   100 of its row with value26 0, as the module reads parameter 29), 1 without such a row;
//   - 63 net positions N = k x sum |net| x d;
//   - 62 planned net positions P = N + k x sum (active buy + active sell) x d while the
//     exclude-active-orders flag is 0, else N;
//   - 60 and 61 = L;  69 debit = min(0, L - N);
//   - 70 funds adequacy = L / N, 71 = L / P (the infinity marker for a denominator of 0);
//   - 72 collateral liquidity ratio = Q / N, 73 = Q / P (1 for a denominator of 0).
// - an asset of type 3 or 4 (entries 240, 271) answers as largest sell the long contracts held after
//   the planned trades and as largest buy the short ones, each less the holding's active sells
//   (buys) while the exclude-active-orders flag is 0, plus the account's `openable` contracts either
//   way, in pieces (contracts x lot size); scale 0.
struct SimFutAccount {
    double limit = 0;
    double liquid = 0;
    // Contracts the collateral lets the client open beyond what it closes, in any holding (0: the
    // terminal lets a client only close).
    double openable = 0;
};

struct HostMarket {
    // Tables, by id.
    std::vector<SimFirm> firms;                          // 1
    std::vector<SimClass> classes;                       // 2
    std::vector<SimSecurity> securities;                 // 3
    std::vector<SimTradeAccount> tradeAccounts;          // 4
    std::vector<std::string> clientCodes;                // 5
    std::vector<HOST_ORDER_ROW> orders;                  // 8
    std::vector<SimHolding> holdings;                    // 9
    std::vector<SimClientAccount> clientAccounts;        // 10
    std::vector<SimMoneyPosition> moneyPositions;        // 12
    std::vector<SimDepoPosition> depoPositions;          // 13
    std::vector<SimFirmId> firmIds;                      // 14
    std::vector<HOST_TRADE_ROW> trades;                  // 15
    std::map<std::string, std::string> tradeComments;    // entry 321, by the trade's code
    std::vector<HOST_STOP_ORDER_ROW> stopOrders;         // 16
    std::vector<HOST_NEG_DEAL_ORDER_ROW> negDealOrders;  // 18
    std::map<uint64_t, std::string> negDealPrices;       // the price text of each row of table 18, by order number
    std::map<int, SimRawTable> rawTables;                // any other

    // Data behind the lookups.
    std::vector<SimClient> clients;
    std::vector<SimOrderOwner> orderOwners;
    std::vector<SimSecParam> secParams;
    std::vector<SimClientParam> clientParams;
    std::vector<SimPositionParam> positionParams;
    std::vector<SimPositionTag> positionTags;
    std::vector<SimCrossRate> crossRates;
    std::map<std::string, int> currencyDecimals;
    SimDiscountList discounts;
    std::map<int, std::vector<std::string>> nameLists;
    int rightsLimited = 0;     // entry 136, first word
    int rightsFull = 0x0F;     // entry 136, second word: full access to every kind
    std::map<int, std::set<std::string>> allowedItems;  // by item kind
    int currentClientIndex = -1;
    bool connected = true;
    double commissionRate = 0;
    double currencyFeeRate = 0;  // of a currency pair's rouble value; 0: its fee follows commissionRate

    // The marginal calculation: every row and asset ever made, in order (their addresses are the
    // handles), and what it is scripted to answer.
    std::vector<std::unique_ptr<SimMarginalRow>> marginalRows;
    std::vector<std::unique_ptr<SimMarginalAsset>> marginalAssets;
    SimMarginalScript marginal;
    std::map<std::string, SimResponse> responses;  // by "firm|client"
    std::map<std::string, double> activeSellPieces;  // by "firm|client"
    std::vector<SimMaxOrderQty> maxOrderQty;
    // The exclude-active-orders flag of the last call of entry 333.
    int lastMaxOrderExclude = -1;
    int LiveMarginalRows() const;
    int LiveMarginalAssets() const;
    // The marginal calculation: its clients in pass order, and the prices of the margin model.
    std::vector<SimMarginClient> marginClients;
    std::map<std::string, double> prices;

    // Derivatives accounts of the margin model, by "firm|account".
    std::map<std::string, SimFutAccount> futAccounts;
    // While on, the current parameters of a security (entries 43, 287, 237) are answered only when its
    // parameters were requested (entry 153 with its class and code) and the parameter's name was
    // requested for the security's class (entry 154): a missing request reads as a missing price.
    bool quotesOnRequest = false;
    std::set<std::string> requestedSecurities;   // "class|security"
    std::set<std::string> requestedClassParams;  // "class|name"
    bool IsQuoteRequested(int secIndex, const char* name) const;

    std::vector<SimSentTransaction> sentTransactions;
    int nextRequestId = 1;

    // ----- executing recorded orders
    // Fills every accepted transaction recorded since the last call whose form (the class's form at
    // the recorded position) names a security, a quantity and a side, at its price ("LAST" for a
    // market order, price 0): the client's security position (the order's firm, else the client's own
    // firm, also in a partner firm's class; the client code before the
    // first '/' of the client field, else the account, and the security, held on the order's trade
    // account as the terminal keeps a position per account: the first such row, or a new one on that
    // account of the limit kind and class of the client's first row of the security, else of limit kind
    // 0; an order without an account takes the client's first row of the security) gains the bought
    // units and loses the sold ones (lots x lot size, or lots where the firm counts in lots), and the
    // client's money position in the security's trade currency (its first row of any tag and kind; "SUR"
    // for a security without a currency) loses or gains units x price. Transactions of other forms are passed over. The number filled.
    // A currency pair (a security with a first leg, see AddCurrencyPair) moves money only: the client's
    // money position in the base currency gains the bought units (lots x lot size, always in units)
    // and loses the sold ones, and its money position in the quote currency loses or gains units x the
    // order's price ("LAST" for price 0); each currency's first row of any tag and kind, else a new row
    // of limit kind 0, each scaled by its own currency's decimals.
    // A futures contract or option (type 3 or 4) moves the holding only: the net position of the
    // holding of the firm, the order's account (else the client) and the security (a new one when
    // none) rises by the bought contracts (lots x lot size) and falls by the sold ones; money and
    // security positions are not touched, as in the margin model's planned trades.
    int FillSentOrders();
    // The transaction at that index filled as above (whatever filledTransactions says), and marked
    // booked; false when it is no order that fills (refused, a kill, unknown class or security).
    bool FillSentOrder(size_t index);
    // A trade of the client's own order that the exchange filled without the module (the client's own
    // terminal, an evening session): booked to the client's positions and money as a fill above (lots
    // of the class's security, at the price), and listed among the terminal's trades (table 15) under a
    // code of its own with no comment. False, with nothing booked, for an unknown security, no client,
    // or a quantity or price that is not a positive (price: not negative) finite number.
    bool BookClientTrade(const std::string& firm, const std::string& client, const std::string& account,
                         const std::string& classCode, const std::string& secCode, bool sell, double lots, double price);
    // The firm whose client the code is (its client list, money and security positions): the class's
    // firm when the client is one of that firm's, else the first firm that has it; the class's firm
    // for a client the terminal does not know.
    std::string FirmOfClient(const std::string& client, const std::string& classFirm) const;
    size_t filledTransactions = 0;  // how many of sentTransactions were looked at
    // Books a fill of the security at that index as FillSentOrders describes.
    void BookFill(const std::string& firm, const std::string& client, const std::string& account, int secIndex,
                  bool sell, double lots, double price);
    SimMoneyPosition& MoneyFor(const std::string& firm, const std::string& client, const std::string& currency);

    // ----- filling
    // A firm's row with its organisation name (the code when none is given) and its class list.
    SimFirm& AddFirm(const std::string& code, const std::string& name = "", const std::string& classList = "");
    SimClass& AddClass(const std::string& code, const std::string& name = "", const std::string& firm = "");
    // Also lists the security in its class; the short name defaults to the code.
    SimSecurity& AddSecurity(const std::string& classCode, const std::string& code, const std::string& shortName = "");
    SimTradeAccount& AddTradeAccount(const std::string& firm, const std::string& code,
                                     const std::string& classList = "");
    SimFirmId& AddFirmId(const std::string& firm, const std::string& text = "firm");
    // Also adds the code to table 5 when it is new there.
    SimClient& AddClient(const std::string& firm, const std::string& code, const std::string& name = "");
    // A client of the firm with its margin row in roubles (the client listed too); the caller sets the
    // rest of the row on the returned record before the next one is added.
    SimMarginClient& AddMarginClient(const std::string& firm, const std::string& code, const std::string& tag = "",
                                     int clientType = 0);
    SimTransForm& AddTransaction(const std::string& classCode, int kind, int flags);
    // A class of REPO-type negotiated deals that offers the position rollover's order kinds (1 "RPS",
    // 2 "RPS with CCP", 3 "REPO", 4 "ORCB REPO", 5 "REPO with CCP"): the row's kind bits and its second
    // flags word's rollover bit, and one transaction form per kind with the form id 10007 (an exchange
    // REPO form) when `exchange`, else 10006; a kind-4 form carries field 454.
    SimClass& AddRepoClass(const std::string& code, const std::string& firm, const std::vector<int>& kinds,
                           bool exchange = false);
    // The transaction forms of a REPO class name their fields by role: class, security, account, client
    // code, partner firm, side, price, quantity, settle code, reference, REPO rate, term and refund rate;
    // the class also has a kill form (flags 2) of negotiated-deal orders by their number.
    HOST_CLASS_PARAM_DESC& AddClassParam(const std::string& classCode, const std::string& name,
                                         const std::string& caption);
    // Changes with every position row added, in any market: lookups indexed over the rows build their
    // index again when it changed.
    uint64_t positionsVersion = 0;
    // Rows of tables 9, 10, 12 and 13, each put after the last row of its firm and client (of its firm
    // and derivatives code in tables 9 and 10), or at the end when there is none: as in a terminal, the
    // rows of one client stay together, in the order they were added, whatever order a book lists them
    // in. A test that needs a table a terminal would not show writes the rows into it itself.
    // The current balance is given as an amount and stored scaled by the currency's decimals.
    SimMoneyPosition& AddMoneyPosition(const std::string& firm, const std::string& client, const std::string& tag,
                                       const std::string& currency, int limitKind, double balance);
    SimDepoPosition& AddDepoPosition(const std::string& firm, const std::string& client, const std::string& account,
                                     const std::string& secCode, int limitKind, double balance);
    SimHolding& AddHolding(const std::string& firm, const std::string& account, const std::string& secCode,
                           int netPosition);
    SimClientAccount& AddClientAccount(const std::string& firm, const std::string& code);
    // ----- derivatives (see SimFutAccount)
    // AddDerivative with an expiry date (YYYYMMDD); an option is a call when `call`.
    SimSecurity& AddFutures(const std::string& classCode, const std::string& code, const std::string& baseClass,
                            const std::string& baseCode, int expiry);
    SimSecurity& AddOption(const std::string& classCode, const std::string& code, const std::string& baseClass,
                           const std::string& baseCode, int expiry, bool call);
    // A holding with its row key (value 36) and its quantities in active buy and sell orders.
    SimHolding& AddHoldingEx(const std::string& firm, const std::string& account, const std::string& secCode,
                             int netPosition, int activeBuy, int activeSell, int rowKey);
    // The client's coefficient in table 10 (parameter 29 of a margin row), in hundredths.
    SimClientAccount& SetFutCoefficient(const std::string& firm, const std::string& account, double coefficient);
    // Orders, stop orders, negotiated-deal orders and trades of a client; each also tells entry 148
    // who owns the client-side code.
    HOST_ORDER_ROW& AddOrder(const std::string& firm, const std::string& client, const std::string& clientSideCode,
                             bool active);
    HOST_STOP_ORDER_ROW& AddStopOrder(const std::string& firm, const std::string& client,
                                      const std::string& clientSideCode, bool active);
    HOST_NEG_DEAL_ORDER_ROW& AddNegDealOrder(const std::string& firm, const std::string& client,
                                             const std::string& clientSideCode, bool active);
    HOST_TRADE_ROW& AddTrade(const std::string& firm, const std::string& client, const std::string& clientSideCode);
    // A futures contract (type 3) or option (type 4) on a base asset. The row names the base asset's
    // class and code, and its index when that class lists the code (else -1, as for a base asset the
    // terminal resolves only by code or not at all).
    SimSecurity& AddDerivative(const std::string& classCode, const std::string& code, int type,
                               const std::string& baseClass, const std::string& baseCode, int expiry = 0);
    void SetSecParam(int secIndex, const std::string& name, double value);
    void SetSecParamInt(int secIndex, const std::string& name, int value);
    void SetSecParamText(int secIndex, const std::string& name, const std::string& text);
    void SetClientParam(const std::string& firm, const std::string& client, const std::string& tag, int limitKind,
                        int code, double value, bool integer = false);
    void SetPositionParam(const std::string& firm, const std::string& client, const std::string& tag, int limitKind,
                          const std::string& secCode, const std::string& classCode, int code, double value,
                          bool integer = false);

    // ----- FX closing: currency pairs of the FX classes ("CETS", "CETS_SU")
    // A currency pair in the class, tradable ("STATUS" and "TRADINGSTATUS" 1), lot `lotSize`, its trade
    // currency the quote. Base and quote come from a first-leg linked instrument (table 32, row by
    // security index; the leg lives in class "FXLEGS" with the currencies in its row at bytes 455 and
    // 460), which is where the terminal names them; the short name is the code.
    SimSecurity& AddCurrencyPair(const std::string& classCode, const std::string& code, const std::string& base,
                                 const std::string& quote, int lotSize);
    // A currency swap: a currency pair whose first leg settles at `firstDate` and which also links a
    // second leg (kind 0, class "FXLEGS", code + "_L2") settling at `secondDate`; a date of 0 is
    // written as it stands (the terminal's "no date").
    SimSecurity& AddCurrencySwap(const std::string& classCode, const std::string& code, const std::string& base,
                                 const std::string& quote, int lotSize, int firstDate, int secondDate);
    // A currency-market class (type 7); with `smallLots` a class of small lots (flag 2).
    SimClass& AddFxClass(const std::string& code, const std::string& name, const std::string& firm,
                         bool smallLots = false);
    // The fee of `raw` units of a currency pair (raw quantity / 10^its quantity decimals x its lot, a lot
    // of at least 1) in roubles: the units at the pair's "BASEPRICE" (its "LAST" when none) in the quote
    // currency, times the cross rate of the quote currency into roubles ("RUB", "RUR" or "SUR"; 1 for a
    // rouble quote, 0 when not known), times currencyFeeRate. False for a security that is not a
    // currency pair.
    bool CurrencyPairFee(int secIndex, int64_t raw, double* fee) const;
    // The cross-rate class (kind flags 0x2000) and a currency's security in it with its "CROSSRATE".
    SimClass& AddCrossRateClass(const std::string& code);
    // A class the FX rollover offers: kind 6 or 7 with the rollover bit of its flags word, and with
    // `smallLots` the small-lot bit of its second flags word.
    SimClass& AddFxRolloverClass(const std::string& code, const std::string& name, int kind, bool smallLots);
    void SetCurrencyCrossRate(const std::string& classCode, const std::string& currency, double rate);
    // The terminal's limit kind and money tag of a client's trades in a security (entries 221 and 274).
    // The base and quote currency of a currency pair, read from its first leg; false for any other
    // security.
    bool PairCurrencies(int secIndex, std::string& base, std::string& quote) const;
    void SetTradeLimitKind(const std::string& firm, const std::string& client, const std::string& classCode,
                           const std::string& secCode, int limitKind, const std::string& tag);

    // ----- lookups (-1 when not found)
    int FirmIndex(const std::string& code) const;
    int ClassIndex(const std::string& code) const;
    // A security of a class by its code, found through an index per class that follows the class's list.
    int SecIndex(const std::string& classCode, const std::string& secCode) const;
    int TradeAccountIndex(const std::string& firm, const std::string& code) const;
    // The first client of the firm with the code; found through an index that follows the list.
    SimClient* FindClient(const std::string& firm, const std::string& code);
    // The first client of any firm with the code; null when none. Found through an index that follows
    // the list, as the terminal's own lookup is.
    const SimClient* FindClientByCode(const std::string& code) const;
    const SimSecParam* FindSecParam(int secIndex, const char* name) const;
    int CurrencyDecimals(const std::string& currency) const;
    double CrossRate(const std::string& from, const std::string& to) const;
    std::vector<std::string> NameList(int kind) const;
    bool IsItemAllowed(const std::string& name, int kind) const;

    // ----- serving
    // The margin model's value of a client parameter; false when the model has none for the row.
    bool ModelClientParam(const std::string& firm, const std::string& client, const std::string& tag, int limitKind,
                          int code, double* value, bool* integer) const;
    // The derivatives value of a client's row by the terminal's code as entry 270 gives it without planned
    // trades (60 to 63, 69 to 73; see SimFutAccount); false when the client has neither holdings nor a
    // derivatives account, or the code is not one of them.
    bool ModelDerivativesParam(const std::string& firm, const std::string& client, int limitKind, int code,
                               double* value) const;
    // The rows of tables 12 and 13 of a firm and client, in table order: the calculation of one client
    // reads its own rows, not the book's (see RowsOf in market.cpp).
    const std::vector<size_t>& MoneyRowsOf(const std::string& firm, const std::string& client) const;
    const std::vector<size_t>& DepoRowsOf(const std::string& firm, const std::string& client) const;
    // The margin client of a row; null when none. Found through an index that follows the list.
    const SimMarginClient* FindMarginClient(const std::string& firm, const std::string& client, const std::string& tag,
                                            int limitKind) const;
    int RowCount(int tableId) const;
    // Copies a row into the buffer when the size is the table's row size (any size for table 5).
    bool CopyRow(int tableId, int rowSize, int rowIndex, void* buffer) const;
    // The class's transaction form as the terminal hands it out; null when there is none.
    const HOST_TRANS_DESC* PublishTransaction(int classIndex, int position);

    // The client that owns an order's client-side code (entry 148); null when none. The first owner
    // listed wins, as in a walk of the list; the index follows the list as it grows.
    const std::string* FindOrderOwner(const std::string& firm, const std::string& clientSideCode) const;

private:
    // The rows of each firm and client of a table of positions, and the table they were listed from.
    struct OwnerRows {
        std::map<std::pair<std::string, std::string>, std::vector<size_t>> rows;
        uint64_t version = 0;
        const void* data = nullptr;
        size_t size = 0;
    };
    template <class Rows>
    const std::vector<size_t>& RowsOf(OwnerRows& index, const Rows& rows, const std::string& firm,
                                      const std::string& client) const;
    mutable OwnerRows m_moneyOwners, m_depoOwners;
    mutable std::map<std::string, size_t> m_marginIndex;
    mutable std::map<std::string, size_t> m_ownerIndex;
    mutable size_t m_ownersIndexed = 0;
    mutable std::map<std::string, size_t> m_clientIndex;
    mutable size_t m_clientsIndexed = 0;
    mutable std::map<std::pair<std::string, std::string>, size_t> m_firmClientIndex;
    mutable size_t m_firmClientsIndexed = 0;
    // Each class's securities by code (the first of a code counts), and the sizes of the class's list and
    // of the security table it was built from.
    struct ClassSecurities {
        size_t listed = 0;
        size_t table = 0;
        std::map<std::string, int> byCode;
    };
    mutable std::vector<ClassSecurities> m_classSecurities;
};
