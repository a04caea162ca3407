// A position that the closing engine may close (a security, a currency or a derivatives holding, with
// the prices and limits the planners worked out for it), the small records of a closing run, and the
// active order whose cancellation a client's closing orders wait for.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "closing/orders/close_order.h"

// Kinds of position records.
constexpr int32_t kPositionSecurity = 0;
constexpr int32_t kPositionCurrency = 1;
constexpr int32_t kPositionHolding = 2;

struct PositionRecord {
    static constexpr size_t kCodeLength = 12;

    // A security position.
    PositionRecord(int32_t linkIndex, int32_t sortKey, double qty, double qtyLimit, double quotePrice,
                   double closePrice, double lotPrice, double discount, int32_t secIndex, int32_t classIndex,
                   const char* instrumentCode, const char* account, const char* clientCode, const char* firmCode,
                   const char* refCode = nullptr, const char* linkedClientCode = nullptr);
    // A currency position; secIndex is the currency pair that closes it.
    PositionRecord(int32_t linkIndex, int32_t sortKey, double qty, double qtyLimit, double quotePrice,
                   double closePrice, double discount, int32_t secIndex, int32_t classIndex, uint8_t inSmallLotClass,
                   int32_t pairSecIndex, const char* instrumentCode, const char* account, const char* clientCode,
                   const char* firmCode, const char* refCode = nullptr, const char* linkedClientCode = nullptr);
    // A derivatives holding; qtyLimit is the quantity held in active orders.
    PositionRecord(int32_t secIndex, int32_t classIndex, const char* instrumentCode, const char* account,
                   const char* firmCode, int64_t qty, int64_t qtyLimit, double closePrice, double lotPrice,
                   double discount, int32_t sortKey, const char* refCode = nullptr);
    // A security or currency record with another quantity; the small-lot price does not go with it.
    PositionRecord(const PositionRecord& other, double qty);
    PositionRecord(const PositionRecord& other) = default;
    PositionRecord& operator=(const PositionRecord& other) = default;

    bool IsLong() const;
    // 1 stock, 2 FX, 3 derivatives; 10 for any other kind.
    int32_t MarketCode() const;
    double GetQty() const { return Kind == kPositionHolding ? static_cast<double>(QtyHeld) : Qty; }
    int64_t GetQtyHeld() const { return QtyHeld; }
    double GetQtyLimit() const { return Kind == kPositionHolding ? static_cast<double>(QtyInOrders) : QtyLimit; }
    // Null when empty.
    const char* GetLinkedClientCode() const { return LinkedClientCode[0] ? LinkedClientCode : nullptr; }

    int32_t Kind;
    int32_t LinkIndex;
    int32_t SortKey;
    double Discount;
    double QuotePrice;
    double ClosePrice;
    double LotPrice;
    // Kinds 0 and 1 keep the quantity and its limit as doubles, kind 2 as whole contracts.
    double Qty = 0;
    int64_t QtyHeld = 0;
    double QtyLimit = 0;
    int64_t QtyInOrders = 0;
    int32_t SecIndex;
    int32_t ClassIndex;
    uint8_t InSmallLotClass;
    int32_t PairSecIndex;
    char InstrumentCode[kCodeLength + 1];
    char Account[kCodeLength + 1];
    char ClientCode[kCodeLength + 1];
    char FirmCode[kCodeLength + 1];
    char RefCode[kCodeLength + 1];
    char LinkedClientCode[kCodeLength + 1];
};

// The positions of a closing run that cannot be closed for a reason the user can act on, by security
// code, with the text shown for each (the security's name, else its code).
struct CLOSE_SKIP_LISTS {
    std::map<std::string, std::string> NoCounterOffer;  // no usable closing price
    std::map<std::string, std::string> NoTrading;       // no class to trade in
    std::map<std::string, std::string> Unallowable;     // closing forbidden by the run's options
};

// One active order that must be cancelled before a client's closing orders go out.
constexpr int32_t kOrdersTable = 33061;
constexpr int32_t kStopOrdersTable = 33002;
constexpr int32_t kNegDealOrdersTable = 33063;

struct CLOSE_PENDING_CANCEL {
    CLOSE_PENDING_CANCEL(int32_t tableId, int32_t orderKey, int32_t secIndex, int64_t orderNumber);

    int32_t TableId;
    int32_t OrderKey;
    int32_t SecIndex;
    int64_t OrderNumber;
    int32_t RequestId = -1;
    int16_t SecKind = 0;
    char SecCode[13] = {};
    char Currency1[5] = {};
    char Currency2[5] = {};
};

// The sign of a double is Sign in model/calculators.h.
int SignInt64(int64_t n);

// The first 10 entries in key order, ", " between them; an entry with a value shows it in brackets.
std::string JoinFirstEntries(const std::map<std::string, std::string>& entries);

// The first currency record whose pair is the security; the end of the vector when none.
std::vector<PositionRecord>::const_iterator FindCurrencyPosition(const std::vector<PositionRecord>& records,
                                                               int32_t secIndex);
