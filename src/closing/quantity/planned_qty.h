// How much of a security the host lets a client trade: the largest buy or sell of the host's own
// marginal calculation with the orders planned so far, and the host's largest order quantity.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "closing/orders/close_order.h"
#include "model/margin_row.h"

class MarginalCalcHandle;
struct CLOSING_RUN_SETTINGS;

// The largest quantity in pieces that the client could still buy or sell (`sell`) in the security once
// the planned orders are executed; 0 when the host cannot work it out, and then `failed` (when given)
// is set. The host's row and asset are released on every path. `rowCalculated` (when given) is called
// once the host has calculated the client's row with the orders, so that the caller reads the row's own
// planned values from the same calculation.
double CalculatePlannedBuySellPcs(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                                  const CLOSING_RUN_SETTINGS& settings, int classIndex, int secIndex, double price,
                                  bool sell, const std::vector<CLOSE_ORDER>& orders, bool* failed = nullptr,
                                  const std::function<void(MarginalCalcHandle&)>& rowCalculated = {});

// The largest order, in lots, that the host allows the client in the class and account at the price;
// active orders are left out when the options cancel them or the client's settings slot (of the run's
// settings) does not consider them.
double GetMaxOrderQty(const CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS* options,
                      const CLOSING_RUN_SETTINGS& settings, const char* firm, const char* classCode,
                      const char* secCode, const char* client, const char* account, double price, bool buy);
