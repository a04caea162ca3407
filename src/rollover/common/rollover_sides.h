// The two sides of a rollover run: clients short of money lend their long positions by REPO against
// donors (RolloverClientCash), clients short of securities borrow them (RolloverShortPositions), first
// from the internal-closing pool.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rollover/common/rollover_collect.h"
#include "rollover/common/rollover_pairs.h"

// A client's money to cover: currency and tag (both empty for the client's money in one currency),
// negative while the client is short.
struct ROLLOVER_CASH_ENTRY {
    std::string currency;
    std::string tag;
    double amount = 0;
};
using ROLLOVER_CASH_ENTRIES = std::map<FIRM_CLIENT_TAG_KIND, std::vector<ROLLOVER_CASH_ENTRY>>;

// Exchange discounts by security index: discount, decimals, step.
struct EXCHANGE_DISCOUNT {
    double discount = 0;
    int decimals = 0;
    double step = 0;
};
using EXCHANGE_DISCOUNTS = std::map<int, EXCHANGE_DISCOUNT>;

bool RolloverClientCash(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, const ROLLOVER_CLIENT_ORDERS& orders,
                        const std::set<std::string>& classes, ROLLOVER_CLIENT_ROWS& clients,
                        DONOR_ASSETS_LIST& donors, bool& donorsShortWarned, ROLLOVER_CASH_ENTRIES& cashEntries,
                        ROLLOVER_VOLUMES* volumes, CLIENT_MOVE_ORDERS_LIST& result, bool notifyShortfall = true);

// The donors' amounts an attempt or a pass has used, with the amounts before, so that one that is not
// kept gives back exactly what it took without a copy of every donor's assets.
class DONOR_CHANGES {
public:
    size_t Mark() const { return m_log.size(); }
    void Set(double* amount, double value) {
        m_log.emplace_back(amount, *amount);
        *amount = value;
    }
    void RollBack(size_t mark) {
        for (; m_log.size() > mark; m_log.pop_back()) *m_log.back().first = m_log.back().second;
    }
    void Keep() { m_log.clear(); }

private:
    std::vector<std::pair<double*, double>> m_log;
};

// Each instrument is looked up from `source` when the run comes to it.
bool MakeInstrumentOrders(CVantrel_MarginRow4Correct& client, ROLLOVER_INSTRUMENTS& instruments,
                          const ROLLOVER_INSTRUMENT_SOURCE& source, HWND owner, const ROLLOVER_PARAMS& params,
                          bool checkPass, DONOR_ASSETS_LIST& donors, DONOR_CHANGES& changes,
                          const ROLLOVER_CLIENT_ORDERS& orders, std::optional<double> autoDiscount, double& remaining,
                          ROLLOVER_PRICE_CACHE& cache, const std::string& cashCurrency, int currencyDecimals,
                          bool& donorsShortWarned, ROLLOVER_VOLUMES* volumes, CLIENT_MOVE_ORDERS_LIST& result);

bool AdjustStartDiscount(ROLLOVER_PARAMS& params, bool& stop, std::optional<double>& autoDiscount, double remaining,
                         double& coveringDiscount, std::optional<double> coveringAmount, double shortDiscount,
                         std::optional<double> shortAmount, int currencyDecimals, const EXCHANGE_DISCOUNTS& exchange,
                         int decimals, double step);
bool IsNearExchangeDiscount(double discount, const EXCHANGE_DISCOUNTS& exchange);

bool RolloverShortPositions(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, ROLLOVER_CLIENT_ROWS& clients,
                            DONOR_ASSETS_LIST& donors, const ROLLOVER_CLIENT_ORDERS& orders, bool& stop,
                            ROLLOVER_VOLUMES* volumes, CLIENT_MOVE_ORDERS_LIST& result);

// The label of the rollover kind's notices in the message window.
std::string RolloverLabel(int rolloverKind);

// What the order groups of one margin-rollover stage share: the donors with what they still hold, the
// clients' cash entries and whether the user was told of short donors.
struct ROLLOVER_ORDERS_STATE {
    DONOR_ASSETS_LIST donors;
    ROLLOVER_CASH_ENTRIES cashEntries;
    bool donorsShortWarned = false;
    bool shortfallBoxShown = false;
};

// The donor check before the first group: the donors' assets go into the state. False when the user
// stops at the question about donors without positions.
bool CheckDonorPositions(const ROLLOVER_PARAMS& params, HWND owner, const ROLLOVER_CLIENT_ROWS& donorRows,
                         const char* tag, ROLLOVER_ORDERS_STATE& state);
// The pairs of one class group for the clients short of money. The clients' cash left uncovered is
// reported after the last group (`moreGroups` false). False when the user stopped in a question.
bool BuildRolloverOrders(HWND owner, const ROLLOVER_PARAMS& params, bool moreGroups,
                         const ROLLOVER_CLIENT_ORDERS& orders, const std::set<std::string>& classes,
                         ROLLOVER_CLIENT_ROWS& clients, ROLLOVER_ORDERS_STATE& state, ROLLOVER_VOLUMES* volumes,
                         ROLLOVER_RESULT& result);
// Each client still short of cash goes to the message window; the first of a run (`boxShown` false) is
// also put to the user.
void ReportRolloverShortfalls(HWND owner, const ROLLOVER_PARAMS& params, const ROLLOVER_CASH_ENTRIES& entries,
                              bool& boxShown);
