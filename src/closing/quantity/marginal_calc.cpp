/*
 * Runs the host's marginal calculation for one client with a list of planned orders and reads the
 * results back by id. A MarginalCalcHandle creates the host row, holds the orders and passes
 * itself as user data; during Calculate the host calls YMGetPlannedClientTradeEx, which turns the
 * order at each index into a trade. GetCalcMarginalResults then reads the values from the same
 * host row, so the orders must be set before Calculate, and the handle must live until the read is
 * done. Failures are logged and returned as false.
 */
#include "closing/quantity/marginal_calc.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "closing/orders/closing_run_settings.h"
#include "framework/host/module_identity.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/host/sec_params.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "store/storage_controller.h"
#include "resources/resource.h"

namespace {

struct IdName {
    int id;
    const char* name;
};

// The table does more than name ids: IsMarginalParamInteger takes an id listed here as a double
// and any other as an integer. Adding an entry therefore also changes which member of the value is
// logged. The numbers have to match MarginalParam.
const IdName kRowParams[] = {
    {7, "MARGINAL_ASSETS"},
    {8, "MARGINAL_MARGIN"},
    {38, "MARGINAL_GOFORPOSITIONS"},
    {39, "MARGINAL_GOFORORDERS"},
    {40, "MARGINAL_VARMARGIN"},
    {52, "MARGINAL_START_MARGIN"},
    {53, "MARGINAL_MIN_MARGIN"},
    {57, "MARGINAL_FUNDS_LEVEL"},
    {60, "MARGINAL_FUT_START_LIMIT_OPEN_POS"},
    {61, "MARGINAL_FUT_TOTAL_LIMIT_OPEN_POS"},
    {62, "MARGINAL_FUT_LIMIT_OPEN_POS"},
    {63, "MARGINAL_FUT_USED_LIM_OPEN_POS"},
    {64, "MARGINAL_FUT_ACC_VAR_MARGIN"},
    {65, "MARGINAL_FUT_PROM_CL_VAR_MARGIN"},
    {66, "MARGINAL_OPT_LIQUID_COST"},
    {67, "MARGINAL_FUT_ASSET"},
    {68, "MARGINAL_FUT_TOTAL_ASSET"},
    {69, "MARGINAL_FUT_DEBT"},
    {70, "MARGINAL_FUT_RATE_ASSET"},
    {71, "MARGINAL_FUT_RATE_ASSET_OPEN_POS"},
    {72, "MARGINAL_FUT_RATE_GO"},
    {73, "MARGINAL_FUT_PLANED_RATE_GO"},
    {74, "MARGINAL_FUT_CASH_LEVERAGE"},
    {76, "MARGINAL_FUT_ACCURED_INT"},
    {81, "MARGINAL_NCR1"},
};
// Here the meaning is reversed: a listed asset id holds an integer and an unlisted one a double.
// Id 8 is thus a double as a row parameter but an integer as an asset parameter.
const IdName kActvParams[] = {
    {6, "MARGINAL_ACTV_BUY"},
    {7, "MARGINAL_ACTV_SELL"},
    {8, "MARGINAL_ACTV_SECURITY_TYPE"},
    {29, "MARGINAL_ACTV_SCALE"},
};
const IdName kErrors[] = {
    {0, "PLUGIN_YMPARAM_ERROR_SUCCESS"},
    {-1, "PLUGIN_YMPARAM_ERROR_TYPE_CAST"},
    {-2, "PLUGIN_YMPARAM_ERROR_WRONG_IDENTIFIER"},
    {-3, "PLUGIN_YMPARAM_ERROR_ROW_NOT_FOUND"},
    {-4, "PLUGIN_YMPARAM_ERROR_SEC_NOT_FOUND"},
    {-5, "PLUGIN_YMPARAM_ERROR_PARAM_NOT_FOUND"},
};

template <size_t N>
const char* FindName(const IdName (&table)[N], int id) {
    for (const IdName& entry : table) {
        if (entry.id == id) return entry.name;
    }
    return nullptr;
}

// Falls back to the number so that a log line still identifies an unlisted id: 99 gives "99".
template <size_t N>
std::string NameOrNumber(const IdName (&table)[N], int id) {
    const char* name = FindName(table, id);
    return name ? name : std::to_string(id);
}

const char kCallbackName[] = "YMGetPlannedClientTradeEx";

// Taking the array by reference keeps its size, so sizeof gives the whole buffer and not a
// pointer. The copy is cut to kCodeSize - 1 characters and always terminated; a null code becomes
// an empty string.
void MarginalCalcCopyCode(char (&target)[kCodeSize], const char* code) { lstrcpynA(target, code ? code : "", sizeof target); }

// The host is inside its calculation while it asks for the planned trades: an error goes to the message
// window, never into a box that would wait for the user there.
void ReportCallbackError(const char* text) {
    PostNotice(text, kNoticeError, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_CLOSING).c_str(), true);
}

// The order that the host cannot be given, or -1.
int FindUnplannableOrder(const std::vector<CLOSE_ORDER>& orders) {
    for (size_t i = 0; i < orders.size(); ++i) {
        // The callback divides by this number, so 0 would be a division by zero and a negative one
        // would turn the sign of the lots.
        if (orders[i].QtyDivisor < 1) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

std::string MarginalParamName(int id) { return NameOrNumber(kRowParams, id); }
std::string MarginalActvParamName(int id) { return NameOrNumber(kActvParams, id); }
std::string YmParamErrorName(int code) { return NameOrNumber(kErrors, code); }
bool IsMarginalParamInteger(int id) { return FindName(kRowParams, id) == nullptr; }
bool IsMarginalActvParamInteger(int id) { return FindName(kActvParams, id) != nullptr; }

int ExcludeActiveOrdersFlag(const CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS* options,
                            const CLOSING_RUN_SETTINGS& settings) {
    // Cancelling wins over the client's settings. Null options mean that the settings alone
    // decide.
    if (options && options->CancelActiveOrders) return 1;
    // The sense turns round here: the setting says "consider", the host's flag says "exclude".
    return settings.ConsiderActiveOrders(SettingsIndexOfClient(row.GetMarketType(), row.GetClientType())) ? 0 : 1;
}

// ----- the handle

MarginalCalcHandle::MarginalCalcHandle(CVantrel_MarginRow& row, const CVantrel_StoredRows* store)
    : m_hostRow(CreateHostHandle(row)), m_row(row), m_currency(GetFirmCurrency(store, row.GetFirmCode())) {}

MarginalCalcHandle::~MarginalCalcHandle() {
    // A row the host refused is nothing to give back.
    if (m_hostRow) CallHost<host_entry::YMReleaseMarginalRow>(m_hostRow);
}

// Static and given the row as an argument because the constructor calls it to initialise
// m_hostRow, the first member, before m_row is bound.
void* MarginalCalcHandle::CreateHostHandle(const CVantrel_MarginRow& row) {
    if (row.GetMarketType() == FIRM_CLIENT::kDerivativesMarket) {
        return CallHost<host_entry::YMCreateMarginalRowFut>(row.GetFirmCode(), row.GetClientCode());
    }
    return CallHost<host_entry::YMCreateMarginalRow>(row.GetFirmCode(), row.GetClientCode(), GetClientHostKind(row));
}

// The host can ask for many trades in one calculation and each may fail in the same way. Clearing
// the flag on the first request limits the user to one message per handle.
bool MarginalCalcHandle::TakeReport() {
    const bool report = m_reportOnce;
    m_reportOnce = false;
    return report;
}

bool MarginalCalcHandle::Calculate(const CLOSE_RUN_OPTIONS* options, const CLOSING_RUN_SETTINGS& settings) {
    if (!m_hostRow) return false;
    // Checked before the host is called, because an order refused only in the callback would leave
    // the calculation running on part of the plan.
    const int bad = FindUnplannableOrder(m_orders);
    if (bad >= 0) {
        LogWrite(2, "MarginalCalcHandle::Calculate", __LINE__,
                 "planned order %d sec '%s[%s]' has quantity divisor %d: firm '%s' client '%s' not calculated", bad,
                 m_orders[bad].SecCode, m_orders[bad].ClassCode, m_orders[bad].QtyDivisor, m_row.GetFirmCode(),
                 m_row.GetClientCode());
        return false;
    }
    // The callback gets this handle back as user data and reads m_orders through it, so the list
    // must not change while the call runs.
    return CallHost<host_entry::VEMO_YMCalcMarginalRowEx2>(m_hostRow, m_currency.c_str(), m_row.GetTag(), 0,
                                                           ExcludeActiveOrdersFlag(m_row, options, settings),
                                                           &YMGetPlannedClientTradeEx, static_cast<void*>(this)) != 0;
}

bool MarginalCalcHandle::CalcMarginLevelByOrders(const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                                                 const std::vector<CLOSE_ORDER>& orders, double& level) {
    // The handle takes its own copy for the callback, replacing any orders it held.
    m_orders = orders;
    const bool calculated = Calculate(&options, settings);
    // The orders are needed only while the host calculates; the results are read from the host
    // row. Clearing them here, on success and failure alike, leaves none behind for a later
    // Calculate on this handle.
    m_orders.clear();
    MARGINAL_PARAM_REQUEST request = {MARGINAL_MARGIN, 0, {0}};
    // Called even when the calculation failed, since it then writes the log line and returns
    // false. `level` is left unchanged on every failure.
    if (!GetCalcMarginalResults(*this, "CalcPlannedMarginLevel", nullptr, calculated, &request, 1)) return false;
    if (request.status != kYmParamSuccess) return false;
    level = request.value.number;
    return true;
}

// ----- results

bool GetCalcMarginalResults(MarginalCalcHandle& handle, const char* callerName, void* asset, bool calculated,
                            MARGINAL_PARAM_REQUEST* requests, int count) {
    static const char kLogName[] = "GetCalcMarginalResults";
    const char* caller = callerName ? callerName : "";
    // The label names the calculation that the caller ran, so that log lines tell a row result
    // from an asset result.
    const char* label = asset ? "VEMO_YMCalcMarginalActvEx" : "VEMO_YMCalcMarginalRowEx2";
    const CVantrel_MarginRow& row = handle.GetRow();
    // Tested before any read, so that values from a calculation that did not succeed are never
    // fetched.
    if (!calculated || !handle.GetHostRow()) {
        LogWrite(2, kLogName, __LINE__, "error call %s firm '%s' client '%s' cur '%s' tag '%s'", label,
                 row.GetFirmCode(), row.GetClientCode(), handle.GetCurrency().c_str(), row.GetTag());
        return false;
    }
    if (!requests || count < 1) return false;
    const char* reader = asset ? "VEMO_GetYMActvParamsEx" : "VEMO_GetYMarginRowParamsEx";
    const int code = asset ? CallHost<host_entry::VEMO_GetYMActvParamsEx>(handle.GetHostRow(), asset, requests, count)
                           : CallHost<host_entry::VEMO_GetYMarginRowParamsEx>(handle.GetHostRow(), requests, count);
    // This code covers the read as a whole. Errors of single values are in each request's status
    // and do not end the function.
    if (code != kYmParamSuccess) {
        LogWrite(2, kLogName, __LINE__, "(%s) error call %s firm '%s' client '%s' cur '%s' tag '%s' retcode %s",
                 caller, reader, row.GetFirmCode(), row.GetClientCode(), handle.GetCurrency().c_str(), row.GetTag(),
                 YmParamErrorName(code).c_str());
        return false;
    }
    // The names are built as strings for the log alone, so the loop is skipped when level 2 is not
    // logged.
    if (CLogger::GetLevel() > 1) {
        for (int i = 0; i < count; ++i) {
            const MARGINAL_PARAM_REQUEST& item = requests[i];
            const std::string name = asset ? MarginalActvParamName(item.id) : MarginalParamName(item.id);
            // Selects which member of the value is printed; the wrong one would show the same bits
            // as a meaningless number. The requests themselves are not changed.
            const bool integer = asset ? IsMarginalActvParamInteger(item.id) : IsMarginalParamInteger(item.id);
            if (item.status != kYmParamSuccess) {
                LogWrite(2, kLogName, __LINE__, "(%s, %s) %s YMResponse = %s", caller, label, name.c_str(),
                         YmParamErrorName(item.status).c_str());
            } else if (integer) {
                LogWrite(2, kLogName, __LINE__, "(%s, %s) %s i64responseValue = %lld", caller, label, name.c_str(),
                         static_cast<long long>(item.value.integer64));
            } else {
                LogWrite(2, kLogName, __LINE__, "(%s, %s) %s responseValue = %f", caller, label, name.c_str(),
                         item.value.number);
            }
        }
    }
    // True means that the read worked, not that each value is present: callers still have to check
    // the status of every request they use.
    return true;
}

// ----- the planned-trade callback

int YMGetPlannedClientTradeEx(int tradeIndex, PLANNED_TRADE* trade, void* userData) {
    // Without user data there is no handle, and so no report-once flag to ask: this message is
    // posted on each such call.
    if (!userData) {
        char text[257];
        snprintf(text, sizeof text, LoadResString(IDS_CALLBACK_ERROR).c_str(), kCallbackName);
        // The length is measured in the buffer because snprintf returns the length the full text
        // would have had, which can exceed the buffer when the text was cut.
        const size_t used = strlen(text);
        snprintf(text + used, sizeof text - used, "%s", ": pUserData(nullptr)");
        ReportCallbackError(text);
        return 0;
    }
    MarginalCalcHandle& handle = *static_cast<MarginalCalcHandle*>(userData);
    const std::vector<CLOSE_ORDER>& orders = handle.GetOrders();
    // The sign is tested before the cast, which would turn a negative index into a huge one. With
    // 3 orders, indexes 0 to 2 are served and 3 returns 0 without touching the trade.
    if (tradeIndex < 0 || static_cast<size_t>(tradeIndex) >= orders.size()) return 0;
    // A different version may mean a different layout, so no field is written until the version
    // matches.
    if (!trade || trade->version != kPlannedTradeVersion) {
        if (handle.TakeReport()) {
            char text[257];
            snprintf(text, sizeof text, LoadResString(IDS_CALLBACK_ERROR).c_str(), kCallbackName);
            const size_t used = strlen(text);
            if (trade) {
                snprintf(text + used, sizeof text - used, ": ymTrade version(%lu instead of %d)",
                         static_cast<unsigned long>(trade->version), static_cast<int>(kPlannedTradeVersion));
            } else {
                snprintf(text + used, sizeof text - used, "%s", ": pTrade(nullptr)");
            }
            ReportCallbackError(text);
        }
        return 0;
    }
    const CLOSE_ORDER& order = orders[tradeIndex];
    // Calculate refuses such orders before the host runs; the host is never given a guessed lot count.
    if (order.QtyDivisor < 1) return 0;
    const int secType = GetSecType(order.SecIndex);
    const bool plainPrice = secType == 2 || secType == 3 || secType == 4;
    // The price goes to the host unchanged for security types 2, 3 and 4 and multiplied by 100 for
    // the rest: 101.5 is sent as 10150. The log line below prints the order's own price, not the
    // scaled one.
    trade->price = plainPrice ? order.Price : order.Price * 100;
    // The host wants lots, while the order keeps a raw quantity: 50 with a divisor of 10 gives 5
    // lots.
    trade->lots = order.RawQty / order.QtyDivisor;
    trade->operation = static_cast<uint16_t>(order.Sell != 0 ? 'S' : 'B');
    MarginalCalcCopyCode(trade->classCode, order.ClassCode);
    MarginalCalcCopyCode(trade->secCode, order.SecCode);
    MarginalCalcCopyCode(trade->firmCode, order.FirmCode);
    MarginalCalcCopyCode(trade->tradeAccount, order.Account);
    MarginalCalcCopyCode(trade->clientCode, order.ClientCode);
    // Outside 0 to 4 the field keeps whatever the host had put in it.
    if (order.MarketCode >= 0 && order.MarketCode <= 4) trade->kind = order.MarketCode;
    LogWrite(2, kCallbackName, __LINE__, "nTradeIdx %d client '%s[%s]' sec '%s[%s]' acc '%s' lots %lld price %.*f",
             tradeIndex, order.ClientCode, order.FirmCode, order.SecCode, order.ClassCode, order.Account,
             static_cast<long long>(trade->lots), static_cast<int>(order.PriceDecimals), order.Price);
    return 1;
}

// ----- planned figures

bool CalcPlannedMarginValuesByOrders(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS* options,
                                     const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders,
                                     MARGINAL_PARAM_REQUEST* requests, int count, MarginalCalcHandle* ran) {
    // The orders, options and settings are not used on this path, and the calculation is taken as
    // successful. The caller must therefore pass only a handle whose Calculate succeeded over
    // these same orders.
    if (ran) return GetCalcMarginalResults(*ran, "CalcPlannedMarginValuesByOrders", nullptr, true, requests, count);
    // The handle lasts for this call only: its host row is released on return, after the results
    // have been copied into the requests.
    MarginalCalcHandle handle(row, settings.store);
    handle.GetOrders() = orders;
    const bool calculated = handle.Calculate(options, settings);
    return GetCalcMarginalResults(handle, "CalcPlannedMarginValuesByOrders", nullptr, calculated, requests, count);
}

bool SamePlannedOrders(const std::vector<CLOSE_ORDER>& a, const std::vector<CLOSE_ORDER>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Orders are compared by position, so the same two orders in reverse sequence count as
        // different.
        if (a[i].SecIndex != b[i].SecIndex || a[i].RawQty != b[i].RawQty) return false;
    }
    return true;
}
