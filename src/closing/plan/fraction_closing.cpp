/*
 * Turns a given fraction of a client's positions into orders, and builds the list of records
 * through which a sub-broker is closed. The order step treats securities, currencies and
 * derivatives holdings each in their own way, and closes a currency pair as one position where it
 * can. The sub-broker step makes no orders: for each position of the sub-broker it collects the
 * matching records of the sub-clients and adds a record for the amount they do not cover.
 */
#include "closing/plan/fraction_closing.h"

#include <algorithm>
#include <cmath>

#include "closing/orders/close_order_makers.h"
#include "closing/orders/close_price.h"
#include "closing/quantity/fut_primitives.h"
#include "closing/quantity/planned_qty.h"
#include "closing/plan/position_order.h"
#include "closing/plan/spot_closing.h"
#include "closing/plan/stock_closing.h"
#include "model/lots.h"
#include "framework/host/host_records.h"
#include "framework/support/numbers.h"
#include "model/calculators.h"
#include "store/storage_controller.h"

namespace {

void CloseHoldingFraction(CVantrel_MarginRow& row, const PositionRecord& holding, double fraction,
                          const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                          const std::vector<CLOSE_ORDER>& earlier, std::vector<CLOSE_ORDER>& output) {
    // The fraction applies to the whole holding, then the quantity already in orders comes off,
    // and the planned quantity caps the result. A holding of -10 with fraction 0.5 gives 5; with 2
    // in active orders 3 are left, and a planned quantity of 2 makes the order 2. When active
    // orders already cover the share, no order is made.
    const bool sell = GetPositionCloseSide(holding) == kCloseSideSell;
    const double planned = CalculatePlannedBuySellPcs(row, options, settings, holding.ClassIndex, holding.SecIndex,
                                                      holding.ClosePrice, sell, earlier);
    const int clientSlot = SettingsIndexOfClient(row.GetMarketType(), row.GetClientType());
    // Active orders count only if they will stay in place: when the run cancels them, their
    // quantity still has to be closed by the new order.
    const bool countActive =
        holding.GetQtyHeld() != 0 && !options.CancelActiveOrders && settings.ConsiderActiveOrders(clientSlot);
    const double active = countActive ? static_cast<double>(holding.QtyInOrders) : 0;
    const double wanted = UnitsUp(std::fabs(static_cast<double>(holding.GetQtyHeld())) * fraction) - active;
    const double quantity = std::min(wanted, planned);
    if (quantity <= 0) return;
    MakeOrderFromHolding(row, holding, static_cast<int64_t>(quantity), output);
}

bool IsSpotMoneyClient(const CVantrel_MarginRow& row) { return row.IsClientType4() || row.IsClientType5(); }

void CollectOwnRecords(CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule, const CLOSE_RUN_OPTIONS& options,
                       const CLOSING_RUN_SETTINGS& settings, const PositionRecord* filter, std::optional<double> fraction,
                       std::vector<PositionRecord>& records, CLOSE_SKIP_LISTS& skipLists) {
    // The rule matters only to the money planner; the stock collector works without it. Callers
    // pass the same list for several clients and rely on the records being added to it.
    if (IsSpotMoneyClient(row)) {
        PlanClientMoneyClosing(row, rule, options, settings, filter, fraction, records, skipLists);
    } else {
        CollectStockPositions(row, options, settings, filter, fraction, records, skipLists);
    }
}

}  // namespace

void ClosePositionsByFraction(CVantrel_MarginRow& row, const std::vector<PositionRecord>& positions, double fraction,
                              const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                              const std::vector<CLOSE_ORDER>& earlier, MONEY_ROW_MAP* moneyRows,
                              std::vector<CLOSE_ORDER>& output) {
    // Currencies already closed as the second half of a pair. The loop skips them when it comes to
    // them, or their amount would be ordered twice.
    std::set<int32_t> closedPartners;
    for (const PositionRecord& position : positions) {
        CLOSE_ORDER* main = nullptr;
        CLOSE_ORDER* odd = nullptr;
        switch (position.Kind) {
            case kPositionSecurity:
                ClosePositionFraction(settings, position, fraction, moneyRows, output, &main, &odd);
                break;
            case kPositionCurrency: {
                if (closedPartners.count(position.SecIndex)) break;
                // A full closing takes each currency on its own. For a part of it, the two sides
                // of a pair are joined under the sign of the first: 300 and -200 make 500, and
                // fraction 0.5 then asks for 250 in this one position.
                if (DoubleLess(fraction, 1) && position.PairSecIndex >= 0) {
                    const auto partner = FindCurrencyPosition(positions, position.PairSecIndex);
                    if (partner != positions.end()) {
                        const PositionRecord combined(
                            position, (std::fabs(position.Qty) + std::fabs(partner->Qty)) * Sign(position.Qty));
                        ClosePositionFraction(settings, combined, fraction, nullptr, output, &main, &odd);
                        // The partner is marked only when an order was really made. Otherwise the
                        // position is tried alone below, and the partner still gets its own turn.
                        if (main || odd) {
                            closedPartners.insert(position.PairSecIndex);
                            break;
                        }
                    }
                }
                ClosePositionFraction(settings, position, fraction, nullptr, output, &main, &odd);
                break;
            }
            case kPositionHolding:
                CloseHoldingFraction(row, position, fraction, options, settings, earlier, output);
                break;
            default:
                break;
        }
    }
}

void BuildSubbrokerPositionRecords(CVantrel_MarginRow& row, const std::set<FIRM_CLIENT_TAG>& selected,
                                   const std::set<FIRM_CLIENT_TAG>& subclients, const CLOSE_RUN_OPTIONS& options,
                                   const CLOSING_RUN_SETTINGS& settings, const CLOSE_POS_RULE& rule, std::optional<double> fraction,
                                   std::vector<PositionRecord>& records, CLOSE_SKIP_LISTS& skipLists) {
    std::vector<PositionRecord> own;
    // The sub-broker's own positions are collected whole, without the fraction, because it is
    // applied further down to the total from which the sub-clients' share is taken.
    CollectOwnRecords(row, rule, options, settings, nullptr, std::nullopt, own, skipLists);
    SortPositionsForClosing(own, rule, settings);

    for (const PositionRecord& position : own) {
        std::vector<PositionRecord> collected;
        for (const FIRM_CLIENT_TAG& subclient : subclients) {
            // A sub-client that is itself selected, or has no margin row, adds nothing to the sum,
            // so its share stays in the amount left to the sub-broker.
            if (selected.count(subclient)) continue;
            CVantrel_MarginRow* subRow = FindClientMarginRow(settings.store, subclient);
            if (!subRow) continue;
            CollectOwnRecords(*subRow, rule, options, settings, &position, fraction, collected, skipLists);
        }
        // Only the sub-clients' positions of the same kind stand for the sub-broker's position: a filter of
        // another kind filters nothing in the stock planner.
        collected.erase(std::remove_if(collected.begin(), collected.end(),
                                       [&position](const PositionRecord& p) { return p.Kind != position.Kind; }),
                        collected.end());
        SortSubclientPositions(collected);

        // Inside the loop this name hides the list being walked and means the size of the current
        // position.
        const double own = std::fabs(position.Qty);
        if (position.Kind == kPositionSecurity) {
            double sum = 0;
            for (const PositionRecord& p : collected) sum += UnitsDown(std::fabs(p.Qty));
            records.insert(records.end(), collected.begin(), collected.end());
            // The sub-clients were collected with the fraction already applied, so the total has
            // to be scaled too. With 1000 held, fraction 0.5 and a lot of 100 the total is 500;
            // sub-clients with 200 and 100 leave 200 for the sub-broker. If the security cannot be
            // loaded, the lot is 0 and no rounding to lots takes place.
            double total = UnitsDown(own);
            if (fraction) {
                SEC_INFO security;
                const int32_t lot = security.Load(position.SecIndex, false) ? security.lotSize : 0;
                total = lot >= 1 ? static_cast<double>(RoundQtyToLot(
                                       static_cast<int64_t>(UnitsUp(*fraction * own)), lot, true))
                                 : UnitsUp(*fraction * own);
            }
            // Sub-clients may together hold more than the total; the rest is then 0 and no record
            // is added, so the sign cannot turn round.
            const double rest = std::max(total - sum, 0.0);
            if (!DoubleEqual(rest, 0)) records.emplace_back(position, Sign(position.Qty) * rest);
        } else if (position.Kind == kPositionCurrency) {
            double sum = 0;
            for (const PositionRecord& p : collected) sum += std::fabs(p.Qty);
            records.insert(records.end(), collected.begin(), collected.end());
            // Currencies have no lot step, and without a fraction the amount is taken unrounded,
            // unlike the securities above.
            const double total = fraction ? UnitsUp(*fraction * own) : own;
            const double rest = std::max(total - sum, 0.0);
            if (!DoubleEqual(rest, 0)) {
                records.emplace_back(0, position.SortKey, Sign(position.Qty) * rest, position.QtyLimit,
                                     position.QuotePrice, position.ClosePrice, position.Discount, position.SecIndex,
                                     position.ClassIndex, static_cast<uint8_t>(0), -1, position.InstrumentCode,
                                     position.Account, position.ClientCode, position.FirmCode, position.RefCode,
                                     nullptr);
            }
        }
    }
}
