// The process-wide table of the host's three markets and whether each is available to the terminal.
// Menus, pages, filters, client lists and the margin-call and closing code ask it before they offer or
// do anything on a market. Read and switched on the host's user-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kStockMarketId = 1002;
constexpr int32_t kDerivativesMarketId = 1024;
constexpr int32_t kFxMarketId = 1056;
constexpr int kMarketCount = 3;

// 0 stock, 1 derivatives, 2 FX; -1 for any other id.
int MarketIndexById(int32_t id);
// False for an unknown id.
bool IsMarketEnabled(int32_t id);
// Enabled only by exactly 1. The entry's index, or -1 (and nothing changes) for an unknown id.
int SetMarketEnabled(int32_t id, int value);
void EnableAllMarkets();
// The ids in table order, as many as the buffer holds and at most three; nothing for a null buffer or
// one of 4 bytes or less.
void CopyMarketIds(int32_t* buffer, size_t size);
