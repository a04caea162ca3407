// The host's own marginal calculation of one client, wrapped for the closing: a handle owns the host's
// calculation row, hands the host the planned orders through the planned-trade callback, and reads the
// results by parameter id with a log line per value. The calculation takes the orders it is given and
// plans none: the planners above hand it theirs.
//
// Every planned figure tells a failure from a value: a host that refuses the row, fails the
// calculation, fails the read or leaves a needed value out answers false, so that a failed calculation
// is never taken for "no deficit". A planned order whose quantity divisor is below 1 cannot be turned
// into lots: the calculation then fails without asking the host.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/rule_choice.h"
#include "framework/host/host_api.h"
#include "model/margin_row.h"

struct CLOSING_RUN_SETTINGS;
class CVantrel_StoredRows;

// Row parameters of the marginal calculation; these hold doubles, every other id a 64-bit integer.
enum MarginalParam : int {
    MARGINAL_ASSETS = 7,
    MARGINAL_MARGIN = 8,
    MARGINAL_GOFORPOSITIONS = 38,
    MARGINAL_GOFORORDERS = 39,
    MARGINAL_VARMARGIN = 40,
    MARGINAL_START_MARGIN = 52,
    MARGINAL_MIN_MARGIN = 53,
    MARGINAL_FUNDS_LEVEL = 57,
    MARGINAL_FUT_START_LIMIT_OPEN_POS = 60,
    MARGINAL_FUT_TOTAL_LIMIT_OPEN_POS = 61,
    MARGINAL_FUT_LIMIT_OPEN_POS = 62,
    MARGINAL_FUT_USED_LIM_OPEN_POS = 63,
    MARGINAL_FUT_ACC_VAR_MARGIN = 64,
    MARGINAL_FUT_PROM_CL_VAR_MARGIN = 65,
    MARGINAL_OPT_LIQUID_COST = 66,
    MARGINAL_FUT_ASSET = 67,
    MARGINAL_FUT_TOTAL_ASSET = 68,
    MARGINAL_FUT_DEBT = 69,
    MARGINAL_FUT_RATE_ASSET = 70,
    MARGINAL_FUT_RATE_ASSET_OPEN_POS = 71,
    MARGINAL_FUT_RATE_GO = 72,
    MARGINAL_FUT_PLANED_RATE_GO = 73,
    MARGINAL_FUT_CASH_LEVERAGE = 74,
    MARGINAL_FUT_ACCURED_INT = 76,
    MARGINAL_NCR1 = 81,
};
// Asset parameters; these four hold 64-bit integers, every other asset id a double.
enum MarginalActvParam : int {
    MARGINAL_ACTV_BUY = 6,
    MARGINAL_ACTV_SELL = 7,
    MARGINAL_ACTV_SECURITY_TYPE = 8,
    MARGINAL_ACTV_SCALE = 29,
};

// The name of an id or result code, or its decimal number when it has none.
std::string MarginalParamName(int id);
std::string MarginalActvParamName(int id);
std::string YmParamErrorName(int code);
bool IsMarginalParamInteger(int id);
bool IsMarginalActvParamInteger(int id);

// The money rows a closing run books its sales against (by host row index), when it keeps them.
using MONEY_ROW_MAP = std::map<int, CVantrel_MoneyAsset>;

// The exclude-active-orders flag of the host's calculations: 1 when the run cancels active orders or
// the client's settings slot does not consider them (as the run's settings have it), else 0.
int ExcludeActiveOrdersFlag(const CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS* options,
                            const CLOSING_RUN_SETTINGS& settings);

// The planned-trade callback that the host calls from entries 270 and 271 with the handle as user data.
int YMGetPlannedClientTradeEx(int tradeIndex, PLANNED_TRADE* trade, void* userData);

class MarginalCalcHandle {
public:
    // Creates the host's row of the client; the row stays the caller's. The firm's portfolio currency is
    // the store's (none without a store).
    MarginalCalcHandle(CVantrel_MarginRow& row, const CVantrel_StoredRows* store);
    // Releases the host's row once.
    ~MarginalCalcHandle();
    MarginalCalcHandle(const MarginalCalcHandle&) = delete;
    MarginalCalcHandle& operator=(const MarginalCalcHandle&) = delete;

    // Entry 233 for a client of the derivatives market only, else entry 211 with the client's host kind.
    static void* CreateHostHandle(const CVantrel_MarginRow& row);

    // The planned MARGINAL_MARGIN with these orders.
    bool CalcMarginLevelByOrders(const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                                 const std::vector<CLOSE_ORDER>& orders, double& level);

    // Entry 270 over the planned orders as they stand; false without a host row, with an order that
    // cannot be turned into lots, or when the host does not calculate.
    bool Calculate(const CLOSE_RUN_OPTIONS* options, const CLOSING_RUN_SETTINGS& settings);

    void* GetHostRow() const { return m_hostRow; }
    CVantrel_MarginRow& GetRow() const { return m_row; }
    const std::string& GetCurrency() const { return m_currency; }
    std::vector<CLOSE_ORDER>& GetOrders() { return m_orders; }
    const std::vector<CLOSE_ORDER>& GetOrders() const { return m_orders; }
    // Clears the report-once flag; true when it was set (the caller then reports).
    bool TakeReport();

private:
    void* m_hostRow;
    CVantrel_MarginRow& m_row;
    std::string m_currency;
    std::vector<CLOSE_ORDER> m_orders;
    bool m_reportOnce = true;
};

// Reads the results of the calculation the caller has just run (asset null: the row). With
// `calculated` false only the failure is logged. False when nothing could be read.
bool GetCalcMarginalResults(MarginalCalcHandle& handle, const char* callerName, void* asset, bool calculated,
                            MARGINAL_PARAM_REQUEST* requests, int count);

// The row's values as if the orders were executed, into the requests (each with its own status). With
// `calculated`, the host's calculation over the same orders has just run on that handle and its answers
// are read without calculating again.
bool CalcPlannedMarginValuesByOrders(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS* options,
                                     const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders,
                                     MARGINAL_PARAM_REQUEST* requests, int count,
                                     MarginalCalcHandle* calculated = nullptr);
// Same length and, position by position, the same security index and raw quantity.
bool SamePlannedOrders(const std::vector<CLOSE_ORDER>& a, const std::vector<CLOSE_ORDER>& b);

