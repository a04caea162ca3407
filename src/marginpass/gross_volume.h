// The gross volume of a client's earlier trades on the derivatives market (host table 15), in
// roubles: each trade valued, sold and bought volumes summed per base asset, the larger side of each
// base asset counted. Margin-call kind 11 compares it with the client's gross limit.
#pragma once

#include <map>
#include <string>

#include "framework/host/host_rows.h"

class CVantrel_MarginRow;
class CVantrel_StoredRows;

// Base-asset codes that differ only in letter case are one entry.
struct BaseAssetLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
struct TRADE_VOLUME {
    double bought = 0;
    double sold = 0;
};
using TRADE_VOLUME_MAP = std::map<std::string, TRADE_VOLUME, BaseAssetLess>;

// Whose trades count: the firm and the client's code in the derivatives market.
struct TRADE_CONTEXT {
    std::string firmCode;
    std::string tradingCode;
};

// 0 when nothing counts; a row without a derivatives block has no trades.
double ComputeGrossTradeVolume(CVantrel_MarginRow& row);
// Adds one trade of the context to the map; a trade that cannot be valued adds nothing.
void AddTradeVolume(const TRADE_CONTEXT& context, const HOST_TRADE_ROW& trade, TRADE_VOLUME_MAP& volumes);

// Asks the host for the prices, price steps and step costs of the instruments that clients of the
// derivatives market hold, so that the gross volume can value their trades. Runs on every price refresh
// while margin calls are on; nothing is remembered between refreshes. The clients are the stored rows'.
void RequestGrossLimitPrices(CVantrel_StoredRows& stored);
