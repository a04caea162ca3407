#include "closing/quantity/quantity_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "closing/orders/close_order_makers.h"
#include "closing/orders/close_price.h"
#include "closing/quantity/fut_primitives.h"
#include "closing/quantity/planned_qty.h"
#include "closing/orders/position_record.h"
#include "framework/host/sec_params.h"
#include "framework/support/logger.h"
#include "framework/support/numbers.h"
#include "model/lots.h"
#include "closing/quantity/marginal_calc.h"
#include "records/settings_records.h"

namespace {

const char kQuantitySearchLogName[] = "CalcQtyByPosition";

template <typename T>
void AppendBytes(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AppendCode(std::string& key, const char* code) {
    key.append(code, strnlen(code, CLOSE_ORDER::kCodeLength));
    key.push_back('\0');
}

// Whether a planned value has reached the target: a funds level at or above it, a deficit at or
// below it; a derivatives risk parameter on the rule's good side of it.
bool Reached(double value, double target, const CLOSE_POS_RULE& rule) {
    if (rule.ClosingType == kClosingOnDerivatives) return IsRiskParamWithinRule(value, target, rule);
    return rule.UpToTargetFundsLevel ? DoubleGreaterEq(value, target) : DoubleLessEq(value, target);
}

// Whether closing the position moves the value the rule's way at all.
bool Improves(double value, double current, const CLOSE_POS_RULE& rule) {
    if (rule.ClosingType == kClosingOnDerivatives) return IsRiskParamWithinRule(value, current, rule);
    return IsBetterCloseValue(value, current, rule);
}

bool Between(double x, double y, double z) {
    return DoubleGreaterEq(x, std::min(y, z)) && DoubleGreaterEq(std::max(y, z), x);
}

// The smallest k with 2^k >= n (n >= 1).
int CeilLog2(int64_t n) {
    int k = 0;
    while (k < 62 && (int64_t(1) << k) < n) ++k;
    return k;
}

// Where the straight line through the bracket's ends meets the target, rounded up to the first step
// that may reach it; the middle when the line does not meet it inside the bracket. Always strictly
// inside (lo, hi) for hi - lo >= 2.
int64_t InterpolationStep(double target, int64_t hi, double valueHi, int64_t lo, double valueLo) {
    const int64_t mid = lo + (hi - lo) / 2;
    const double slope = (valueHi - valueLo) / static_cast<double>(hi - lo);
    int64_t n = mid;
    if (!DoubleEqual(slope, 0)) {
        const double x = static_cast<double>(lo) + (target - valueLo) / slope;
        if (x >= static_cast<double>(lo) && x <= static_cast<double>(hi)) n = static_cast<int64_t>(UnitsUp(x));
    }
    if (n <= lo) return lo + 1;
    if (n >= hi) return hi - 1;
    return n;
}

double OrderUnits(const CLOSE_ORDER* order) {
    return order ? static_cast<double>(order->RawQty) / Pow10(order->QtyDecimals) : 0;
}

// The odd pieces below a lot of a security position that its orders may send to the special-lot class
// besides the whole lots: the position's own odd part, within the room that class leaves the client.
// A largest order that holds the whole position (one counted over all the client's accounts, say) leaves
// room for all of it, as the order maker does; a smaller one, its own part below a lot. 0 where no
// odd-lot order can be made.
int64_t OddLotRoom(const PositionRecord& position, const CLOSING_RUN_SETTINGS& settings, int lot) {
    if (position.Kind != kPositionSecurity || position.GetLinkedClientCode() || lot <= 1) return 0;
    if (!IsInSpecialLotsClass(settings.Market(position.MarketCode()), position.InstrumentCode)) return 0;
    const int64_t held = static_cast<int64_t>(std::fabs(position.GetQty()));
    const int64_t limit = static_cast<int64_t>(std::max(position.QtyLimit, 0.0));
    const int64_t odd = held % lot;
    return limit >= held ? odd : std::min(odd, limit % lot);
}

// The search's bracket over steps of the position: `lo` steps fall short of the target, `hi` reach it.
struct QtyBracket {
    int64_t lo;
    int64_t hi;
    double valueLo;
    double valueHi;
};

enum class BracketEnd { kNarrowed, kNotMonotone, kFailed };

// Narrows the bracket until its ends are one step apart. A value outside the bracket's ends means the
// response does not move one way with the quantity (kNotMonotone: nothing beyond `lo` can be trusted);
// kFailed when the host's calculation failed.
BracketEnd NarrowBracket(CVantrel_MarginRow& row, const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position,
                         const CLOSE_POS_RULE& rule, double target, int64_t step, bool smallLots,
                         const std::vector<CLOSE_ORDER>& plannedOrders, PlannedValueMemo& values, QtyBracket& b) {
    // Interpolation finds a straight response at once but may crawl on a curved one; it is held to the
    // steps that bisection would need, so the search never costs more than bisection.
    int budget = b.hi > b.lo ? CeilLog2(b.hi - b.lo) : 0;
    std::vector<CLOSE_ORDER> work;
    while (b.hi - b.lo > 1) {
        int64_t c = InterpolationStep(target, b.hi, b.valueHi, b.lo, b.valueLo);
        const int64_t reach = int64_t(1) << (budget > 0 ? budget - 1 : 0);
        c = std::max(c, std::max(b.hi - reach, b.lo + 1));
        c = std::min(c, std::min(b.lo + reach, b.hi - 1));
        --budget;
        work = plannedOrders;
        MakeCloseOrdersForPosition(settings, row, position, static_cast<double>(c * step), smallLots, work, nullptr,
                                   nullptr);
        double valueC = 0;
        if (!values.Value(work, valueC)) return BracketEnd::kFailed;
        LogWrite(2, kQuantitySearchLogName, __LINE__, "q_star %lld", static_cast<long long>(c * step));
        if (!Between(valueC, b.valueLo, b.valueHi)) return BracketEnd::kNotMonotone;
        if (Reached(valueC, target, rule)) {
            b.hi = c;
            b.valueHi = valueC;
        } else {
            b.lo = c;
            b.valueLo = valueC;
        }
    }
    return BracketEnd::kNarrowed;
}

}  // namespace

double ReserveFactor(const CLOSE_POS_RULE& rule) {
    const double reserve = DoubleEqual(rule.Reserve, -100) ? 0 : rule.Reserve;
    return 1 + reserve / 100;
}

double CalcMarginDeficit(const CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule) {
    const bool byMinimal = row.IsClientType5() && row.IsQualifiedClient();
    const double requirement = byMinimal ? row.GetSpotMinMargin() : row.GetSpotStartMargin();
    return requirement * ReserveFactor(rule) - row.GetSpotAssets();
}

bool CalcPlannedMarginDeficit(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS* options,
                              const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders,
                              double& deficit, MarginalCalcHandle* calculated) {
    if (orders.empty()) {
        deficit = CalcMarginDeficit(row, rule);
        return true;
    }
    const bool byMinimal = row.IsClientType5() && row.IsQualifiedClient();
    MARGINAL_PARAM_REQUEST requests[2] = {{MARGINAL_ASSETS, 0, {0}},
                                          {byMinimal ? MARGINAL_MIN_MARGIN : MARGINAL_START_MARGIN, 0, {0}}};
    if (!CalcPlannedMarginValuesByOrders(row, options, settings, orders, requests, 2, calculated)) return false;
    // A value the host left out is not a zero: without it there is no deficit to tell.
    if (requests[0].status != kYmParamSuccess || requests[1].status != kYmParamSuccess) return false;
    deficit = requests[1].value.number * ReserveFactor(rule) - requests[0].value.number;
    return true;
}

bool CalcPlannedCloseValue(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS* options,
                           const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& orders, double& value,
                           MarginalCalcHandle* calculated) {
    if (!rule.UpToTargetFundsLevel) {
        return CalcPlannedMarginDeficit(row, rule, options, settings, orders, value, calculated);
    }
    if (orders.empty()) {
        value = row.GetSpotFundsLevel();
        return true;
    }
    MARGINAL_PARAM_REQUEST request = {MARGINAL_FUNDS_LEVEL, 0, {0}};
    if (!CalcPlannedMarginValuesByOrders(row, options, settings, orders, &request, 1, calculated)) return false;
    if (request.status != kYmParamSuccess) return false;
    value = request.value.number;
    return true;
}

double GetCloseTarget(const CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule) {
    if (!rule.UpToTargetFundsLevel) return 0;
    const bool qualified = row.IsClientType5() && row.IsQualifiedClient();
    return qualified && rule.QualClient != kNotSetValue ? rule.QualClient : rule.Reserve;
}

// ----- the memo

PlannedValueMemo::PlannedValueMemo(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule,
                                   const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings)
    : m_row(row), m_rule(rule), m_options(options), m_settings(settings) {}

void PlannedValueMemo::MakeKey(const std::vector<CLOSE_ORDER>& orders) {
    // Everything of an order that the host's calculation is given (the order number is not).
    m_key.clear();
    for (const CLOSE_ORDER& order : orders) {
        AppendBytes(m_key, order.SecIndex);
        AppendBytes(m_key, order.ClassIndex);
        AppendBytes(m_key, order.MarketCode);
        AppendBytes(m_key, order.Sell);
        AppendBytes(m_key, order.Price);
        AppendBytes(m_key, order.RawQty);
        AppendBytes(m_key, order.QtyDivisor);
        AppendCode(m_key, order.ClassCode);
        AppendCode(m_key, order.SecCode);
        AppendCode(m_key, order.Account);
        AppendCode(m_key, order.ClientCode);
        AppendCode(m_key, order.FirmCode);
    }
}

bool PlannedValueMemo::Known(const std::vector<CLOSE_ORDER>& orders, double& value) {
    MakeKey(orders);
    const auto found = m_values.find(m_key);
    if (found == m_values.end()) return false;
    value = found->second;
    return true;
}

bool PlannedValueMemo::Value(const std::vector<CLOSE_ORDER>& orders, double& value, MarginalCalcHandle* calculated) {
    if (Known(orders, value)) return true;
    const bool done = m_rule.ClosingType == kClosingOnDerivatives
                          ? CalcPlannedFutRiskParam(m_row, m_rule, m_options, m_settings, orders, value, calculated)
                          : CalcPlannedCloseValue(m_row, m_rule, &m_options, m_settings, orders, value, calculated);
    if (!done) return false;
    m_values.emplace(m_key, value);
    return true;
}

// The most of the position the search may close: its quantity less the contracts in active orders the
// run keeps and the client's settings count, within the host's largest sale after the planned orders
// (whole lots in the position's class, and the odd pieces the special-lot class takes) and the
// position's own largest order. The host's calculation of that sale gives the value before the
// search when it is not known yet. False when the calculation failed.
bool LargestClosable(const PositionRecord& position, CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule,
                     const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                     const std::vector<CLOSE_ORDER>& plannedOrders, PlannedValueMemo& values, double& valueBefore,
                     bool& beforeKnown, double& full) {
    double reserved = 0;
    if (position.Kind == kPositionHolding && position.QtyHeld != 0 && !options.CancelActiveOrders &&
        settings.ConsiderActiveOrders(SettingsIndexOfClient(row.GetMarketType(), row.GetClientType()))) {
        reserved = static_cast<double>(position.QtyInOrders);
    }
    auto readBefore = [&](MarginalCalcHandle& handle) {
        if (!beforeKnown) beforeKnown = values.Value(plannedOrders, valueBefore, &handle);
    };
    bool maxFailed = false;
    const double hostMax = CalculatePlannedBuySellPcs(
        row, options, settings, position.ClassIndex, position.SecIndex, position.ClosePrice,
        GetPositionCloseSide(position) == kCloseSideSell, plannedOrders, &maxFailed, readBefore);
    if (maxFailed) return false;
    full = std::fabs(position.GetQty()) - reserved;
    // The host's sale counts whole lots of the position's class; the odd pieces beside them only raise it.
    double most = hostMax;
    const int lot = GetLotSize(position.SecIndex);
    if (const int64_t odd = OddLotRoom(position, settings, lot)) {
        const int64_t wholeLots = RoundQtyToLot(static_cast<int64_t>(UnitsDown(hostMax)), lot, false);
        most = std::max(most, static_cast<double>(wholeLots + odd));
    }
    if (most < full) full = most;
    // The position's own largest order caps every order made of it: quantities above it are the same
    // orders, and the search's full closing is the walk's whole one.
    if (position.Kind != kPositionHolding && position.QtyLimit < full) full = std::max(position.QtyLimit, 0.0);
    return true;
}

// ----- the search

int64_t CalcQtyByPosition(const PositionRecord& position, double current, double target, CVantrel_MarginRow& row,
                          const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                          const CLOSING_RUN_SETTINGS& settings, const std::vector<CLOSE_ORDER>& plannedOrders,
                          PlannedValueMemo* memo, bool* failed) {
    if (failed) *failed = false;
    auto fail = [failed]() -> int64_t {
        if (failed) *failed = true;
        return 0;
    };
    PlannedValueMemo ownMemo(row, rule, options, settings);
    PlannedValueMemo& values = memo ? *memo : ownMemo;

    // Without planned orders the value before is the stored one, which the caller passed as current;
    // with them, the host's calculation of the largest sale is that of the orders alone, and the value
    // is read from it.
    double valueBefore = current;
    bool beforeKnown = plannedOrders.empty() || values.Known(plannedOrders, valueBefore);
    double full = 0;
    if (!LargestClosable(position, row, rule, options, settings, plannedOrders, values, valueBefore, beforeKnown,
                         full)) {
        return fail();
    }
    if (DoubleLess(full, 1)) return 0;
    // Derivatives rules by a ratio keep the net positions from falling below their least value; for
    // every other rule the quantity stands.
    bool adjustFailed = false;
    full = AdjustFutQtyForNetPositions(row, rule, options, settings, full, position, plannedOrders, &adjustFailed);
    if (adjustFailed) return fail();

    const int32_t marketSlot = position.MarketCode();
    const bool specialLots = settings.Market(marketSlot).useSpecialLotsClass;
    const int lot = GetLotSize(position.SecIndex);
    const bool smallLots = specialLots && DoubleLess(full, lot);

    // The full closing sends the odd pieces to the special-lot class when it is on; the parts searched
    // below it are whole lots. When the value of that closing is known (the walk has just judged it), it
    // is the top of the search, one step above the whole lots, chosen only when no count of them reaches
    // the target; else the top is the whole lots, and the odd pieces go with them only when even those
    // fall short.
    std::vector<CLOSE_ORDER> work = plannedOrders;
    CLOSE_ORDER* mainOrder = nullptr;
    CLOSE_ORDER* oddOrder = nullptr;
    MakeCloseOrdersForPosition(settings, row, position, full, specialLots, work, &mainOrder, &oddOrder);
    if (!mainOrder && !oddOrder) return 0;
    const int64_t fullUnits = static_cast<int64_t>(OrderUnits(mainOrder) + OrderUnits(oddOrder));
    double valueFull = 0;
    const bool oddTop = oddOrder && !smallLots && values.Known(work, valueFull);
    if (oddOrder && !smallLots && !oddTop) {
        work = plannedOrders;
        mainOrder = nullptr;
        MakeCloseOrdersForPosition(settings, row, position, full, false, work, &mainOrder, nullptr);
        if (!mainOrder) return 0;
    }

    if (!beforeKnown && !values.Value(plannedOrders, valueBefore)) return fail();
    if (!values.Value(work, valueFull)) return fail();
    if (DoubleEqual(valueFull, current) || !Improves(valueFull, current, rule)) return 0;

    if (!Reached(valueFull, target, rule)) return fullUnits;

    // Securities move in whole lots unless the whole position is below one and goes to the special-lot
    // class, currencies unless they trade in the fractional-lot class: a part of a lot changes no order,
    // so searching pieces would only repeat calculations.
    const bool wholeLots = (position.Kind == kPositionSecurity && !smallLots) ||
                           (position.Kind == kPositionCurrency && !position.InSmallLotClass);
    const int64_t step = wholeLots && lot > 1 ? lot : 1;
    const int64_t top = static_cast<int64_t>(full) / step + (oddTop ? 1 : 0);
    QtyBracket bracket{0, top, valueBefore, valueFull};
    LogWrite(2, kQuantitySearchLogName, __LINE__, "start iteration for firm '%s' client '%s'", row.GetFirmCode(),
             row.GetClientCode());
    switch (NarrowBracket(row, settings, position, rule, target, step, smallLots, plannedOrders, values, bracket)) {
        case BracketEnd::kFailed: return fail();
        case BracketEnd::kNotMonotone: return bracket.lo * step;
        case BracketEnd::kNarrowed: break;
    }
    LogWrite(2, kQuantitySearchLogName, __LINE__, "stop iteration for firm '%s' client '%s'", row.GetFirmCode(), row.GetClientCode());
    return oddTop && bracket.hi == top ? fullUnits : bracket.hi * step;
}
