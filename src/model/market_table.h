// The host's three markets and whether each is available to the terminal; process-wide, all enabled
// when the module is loaded.
#pragma once

constexpr int kMarketStock = 1002;
constexpr int kMarketDerivatives = 1024;
constexpr int kMarketFx = 1056;

// 0, 1 or 2 for the ids above, -1 for any other.
int MarketIndexById(int id);
bool IsMarketEnabled(int id);
// Enabled when the value is exactly 1; the entry's index, or -1 (nothing changed) for an unknown id.
int SetMarketEnabled(int id, int value);
void EnableAllMarkets();
// The ids in table order, as many as fit in the buffer and at most three; nothing for 4 bytes or less.
void CopyMarketIds(int* buffer, int size);
