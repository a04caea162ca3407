#include "model/market_table.h"

namespace {
struct MARKET_ENTRY {
    int id;
    int enabled;
};
MARKET_ENTRY g_markets[3] = {{kMarketStock, 1}, {kMarketDerivatives, 1}, {kMarketFx, 1}};
}  // namespace

int MarketIndexById(int id) {
    for (int i = 0; i < 3; ++i) {
        if (g_markets[i].id == id) return i;
    }
    return -1;
}

bool IsMarketEnabled(int id) {
    const int index = MarketIndexById(id);
    return index >= 0 && g_markets[index].enabled == 1;
}

int SetMarketEnabled(int id, int value) {
    const int index = MarketIndexById(id);
    if (index >= 0) g_markets[index].enabled = value == 1 ? 1 : 0;
    return index;
}

void EnableAllMarkets() {
    for (MARKET_ENTRY& market : g_markets) market.enabled = 1;
}

void CopyMarketIds(int* buffer, int size) {
    if (!buffer || size <= 4) return;
    const int count = size / 4 < 3 ? size / 4 : 3;
    for (int i = 0; i < count; ++i) buffer[i] = g_markets[i].id;
}
