#include "model/market_table.h"

namespace {

struct MarketEntry {
    int32_t id;
    int32_t enabled;
};

// All markets are available until the host says otherwise.
MarketEntry g_markets[kMarketCount] = {{kStockMarketId, 1}, {kDerivativesMarketId, 1}, {kFxMarketId, 1}};

}  // namespace

int MarketIndexById(int32_t id) {
    for (int i = 0; i < kMarketCount; ++i) {
        if (g_markets[i].id == id) return i;
    }
    return -1;
}

bool IsMarketEnabled(int32_t id) {
    const int index = MarketIndexById(id);
    return index >= 0 && g_markets[index].enabled == 1;
}

int SetMarketEnabled(int32_t id, int value) {
    const int index = MarketIndexById(id);
    if (index >= 0) g_markets[index].enabled = value == 1 ? 1 : 0;
    return index;
}

void EnableAllMarkets() {
    for (MarketEntry& market : g_markets) market.enabled = 1;
}

void CopyMarketIds(int32_t* buffer, size_t size) {
    // The host's request carries its own buffer; one of a single int receives nothing.
    if (!buffer || size <= sizeof(int32_t)) return;
    const size_t count = size / sizeof(int32_t) < kMarketCount ? size / sizeof(int32_t) : kMarketCount;
    for (size_t i = 0; i < count; ++i) buffer[i] = g_markets[i].id;
}
