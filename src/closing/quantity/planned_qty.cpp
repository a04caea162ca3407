/*
 * Asks the host how much of a security a client can trade, once through a marginal calculation
 * that includes planned orders and once through a direct query. The first path is a fixed chain: a
 * handle is made for the client's row, given the orders and calculated, then an asset is created
 * on that row, calculated in turn and read for its quantity and scale. Each stage needs the one
 * before, so the first failure ends the chain. Both paths turn a scaled integer from the host into
 * a double.
 */
#include "closing/quantity/planned_qty.h"

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"
#include "framework/host/sec_params.h"
#include "framework/support/logger.h"
#include "framework/support/numbers.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/quantity/marginal_calc.h"

namespace {

const char kPlannedQtyLogName[] = "CalculatePlannedBuySellPcs";

// Releases the host's asset however the calculation ends.
class AssetGuard {
public:
    explicit AssetGuard(void* asset) : m_asset(asset) {}
    ~AssetGuard() {
        if (m_asset) CallHost<host_entry::VEMO_YMReleaseMarginalActv>(m_asset);
    }
    // A copy would hold the same pointer and release the asset a second time.
    AssetGuard(const AssetGuard&) = delete;
    AssetGuard& operator=(const AssetGuard&) = delete;

private:
    void* m_asset;
};

}  // namespace

double CalculatePlannedBuySellPcs(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                                  const CLOSING_RUN_SETTINGS& settings, int classIndex, int secIndex, double price,
                                  bool sell, const std::vector<CLOSE_ORDER>& orders, bool* failed,
                                  const std::function<void(MarginalCalcHandle&)>& rowCalculated) {
    // Set up front so that each early return below reports failure; only the end of the function
    // clears it. A 0 with the flag cleared is therefore a real answer.
    if (failed) *failed = true;
    MarginalCalcHandle handle(row, settings.store);
    if (!handle.GetHostRow()) {
        LogWrite(2, kPlannedQtyLogName, __LINE__, "error create marginal row firm '%s' client '%s' tag '%s'", row.GetFirmCode(),
                 row.GetClientCode(), row.GetTag());
        return 0;
    }
    // The orders must be in the handle before Calculate, or the row would be worked out without
    // them.
    handle.GetOrders() = orders;
    if (!handle.Calculate(&options, settings)) {
        LogWrite(2, kPlannedQtyLogName, __LINE__, "error call VEMO_YMCalcMarginalRowEx2 firm '%s' client '%s' cur '%s' tag '%s'",
                 row.GetFirmCode(), row.GetClientCode(), handle.GetCurrency().c_str(), row.GetTag());
        return 0;
    }
    // Runs before the asset is created, so the caller may already have read the row's values even
    // when a later step fails.
    if (rowCalculated) rowCalculated(handle);
    void* asset = CallHost<host_entry::VEMO_YMCreateMarginalActv>(handle.GetHostRow(), classIndex, secIndex, 1);
    if (!asset) {
        LogWrite(2, kPlannedQtyLogName, __LINE__,
                 "error call VEMO_YMCreateMarginalActv firm '%s' client '%s' tag '%s' classID %d secID %d",
                 row.GetFirmCode(), row.GetClientCode(), row.GetTag(), classIndex, secIndex);
        return 0;
    }
    // Declared after the handle and so destroyed before it: the asset is released while the handle
    // still exists.
    AssetGuard guard(asset);
    const int exclude = ExcludeActiveOrdersFlag(row, &options, settings);
    // The handle is passed as the callback's context, the same one that holds the planned orders.
    if (!CallHost<host_entry::VEMO_YMCalcMarginalActvEx>(handle.GetHostRow(), asset, price, 0, 0, 0, exclude, &YMGetPlannedClientTradeEx,
                       static_cast<void*>(&handle))) {
        LogWrite(2, kPlannedQtyLogName, __LINE__, "error call VEMO_YMCalcMarginalActvEx firm '%s' client '%s' tag '%s'",
                 row.GetFirmCode(), row.GetClientCode(), row.GetTag());
        return 0;
    }
    MARGINAL_PARAM_REQUEST requests[2] = {{sell ? MARGINAL_ACTV_SELL : MARGINAL_ACTV_BUY, 0, {0}},
                                          {MARGINAL_ACTV_SCALE, 0, {0}}};
    if (!GetCalcMarginalResults(handle, kPlannedQtyLogName, asset, true, requests, 2)) return 0;
    // The quantity means nothing without its scale, so both answers must have succeeded.
    if (requests[0].status != kYmParamSuccess || requests[1].status != kYmParamSuccess) return 0;
    const int16_t scale = static_cast<int16_t>(requests[1].value.integer64);
    // An integer of 1250 with a scale of 2 gives 12.5.
    const double hostQty = static_cast<double>(requests[0].value.integer64) / Pow10(scale);
    double quantity = hostQty;
    CLASS_INFO cls;
    // Only here does the host's figure count lots: 12 lots of 10 become 120 pieces. If the class
    // does not load or the lot size is not positive, the figure stays as it is.
    if (cls.Load(classIndex, false) && cls.type != 3 && cls.type != 4 &&
        CFrontClient::IsFirmQtyInLots(RowText(cls.firmCode).c_str())) {
        const int lot = GetLotSize(secIndex);
        if (lot > 0) quantity *= lot;
    }
    // Logs the figure before the lot conversion. A negative precision would make printf fall back
    // to its default digits, hence the floor of 0.
    LogWrite(2, kPlannedQtyLogName, __LINE__, "VEMO_GetYMActvParamsEx return %.*f for firm '%s' client '%s' tag '%s'",
             scale < 0 ? 0 : static_cast<int>(scale), hostQty, row.GetFirmCode(), row.GetClientCode(), row.GetTag());
    if (failed) *failed = false;
    return quantity;
}

double GetMaxOrderQty(const CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS* options,
                      const CLOSING_RUN_SETTINGS& settings, const char* firm, const char* classCode,
                      const char* secCode, const char* client, const char* account, double price, bool buy) {
    const int exclude = ExcludeActiveOrdersFlag(row, options, settings);
    int16_t scale = 0;
    const int64_t quantity = CallHost<host_entry::GetMaxOrderQty>(0, firm, classCode, secCode, client, account, price, 0, buy ? 1 : 0, 0, 0,
                                           0, nullptr, 0, 0, exclude, &scale);
    // The host's count is only unscaled, with no conversion from lots to pieces as in the function
    // above.
    return static_cast<double>(quantity) / Pow10(scale);
}
