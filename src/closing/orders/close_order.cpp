/*
 * Keeps the planned order's numbering, its copying and its quantity arithmetic, and fills in the
 * run options and permission lookups. Constructors and assignment draw from one shared counter,
 * while CopyFields carries over everything except the number.
 */
#include "closing/orders/close_order.h"

#include <windows.h>

#include <cstring>

#include "framework/support/numbers.h"
#include "model/market_table.h"

namespace {

int64_t g_nextOrderNumber = 0;

void CloseOrderCopyCode(char (&target)[CLOSE_ORDER::kCodeLength + 1], const char* code) {
    // The array comes by reference, so sizeof gives its full 13 bytes: 12 characters and the
    // terminator.
    lstrcpynA(target, code ? code : "", sizeof target);
}

}  // namespace

CLOSE_ORDER::CLOSE_ORDER(int32_t marketCode, int32_t linkIndex)
    : Number(g_nextOrderNumber++),
      MarketCode(marketCode),
      LinkIndex(linkIndex),
      ClientCode(),
      ClassCode(),
      SecCode(),
      Account(),
      FirmCode(),
      Sell(0),
      Price(0),
      PriceDecimals(2),
      CurrencyDecimals(2),
      RawQty(0),
      QtyDecimals(0),
      Amount(0),
      Amount2(0),
      QtyDivisor(1),
      ClassIndex(-1),
      SecIndex(-1),
      ClientAmount(0) {}

// With copying declared and no move, a growing vector of orders copies its elements, and they come
// out with new numbers. Do not keep a number as a lasting reference to an order in such a
// container.
CLOSE_ORDER::CLOSE_ORDER(const CLOSE_ORDER& other) : Number(g_nextOrderNumber++) { CopyFields(other); }

CLOSE_ORDER& CLOSE_ORDER::operator=(const CLOSE_ORDER& other) {
    if (this == &other) return *this;
    Number = g_nextOrderNumber++;
    CopyFields(other);
    return *this;
}

// Orders still alive keep their numbers, so numbers are unique only among orders made since the
// last reset.
void CLOSE_ORDER::ResetNumbers() { g_nextOrderNumber = 0; }

double CLOSE_ORDER::GetQuantity() const {
    if (QtyDivisor < 1) return 0;
    // The integer division comes first and drops part lots: RawQty 1250 with divisor 100 and one
    // decimal gives 12, then 1.2, not 1.25.
    return static_cast<double>(RawQty / QtyDivisor) / Pow10(QtyDecimals);
}

void CLOSE_ORDER::SetClientCode(const char* code) { CloseOrderCopyCode(ClientCode, code); }
void CLOSE_ORDER::SetClassCode(const char* code) { CloseOrderCopyCode(ClassCode, code); }
void CLOSE_ORDER::SetSecCode(const char* code) { CloseOrderCopyCode(SecCode, code); }
void CLOSE_ORDER::SetAccount(const char* code) { CloseOrderCopyCode(Account, code); }
void CLOSE_ORDER::SetFirmCode(const char* code) { CloseOrderCopyCode(FirmCode, code); }

// A field added to the order must be added here too; the copy constructor sets nothing else but
// the number, so a forgotten plain field would stay uninitialised.
void CLOSE_ORDER::CopyFields(const CLOSE_ORDER& other) {
    MarketCode = other.MarketCode;
    LinkIndex = other.LinkIndex;
    memcpy(ClientCode, other.ClientCode, sizeof ClientCode);
    memcpy(ClassCode, other.ClassCode, sizeof ClassCode);
    memcpy(SecCode, other.SecCode, sizeof SecCode);
    memcpy(Account, other.Account, sizeof Account);
    memcpy(FirmCode, other.FirmCode, sizeof FirmCode);
    Sell = other.Sell;
    Price = other.Price;
    PriceDecimals = other.PriceDecimals;
    CurrencyDecimals = other.CurrencyDecimals;
    RawQty = other.RawQty;
    QtyDecimals = other.QtyDecimals;
    Amount = other.Amount;
    Amount2 = other.Amount2;
    QtyDivisor = other.QtyDivisor;
    ClassIndex = other.ClassIndex;
    SecIndex = other.SecIndex;
    ClientAmount = other.ClientAmount;
}

// The market flags are a snapshot: a market enabled later does not show in options already made.
CLOSE_RUN_OPTIONS::CLOSE_RUN_OPTIONS()
    : StockMarketEnabled(IsMarketEnabled(kStockMarketId)),
      FxMarketEnabled(IsMarketEnabled(kFxMarketId)),
      DerivativesMarketEnabled(IsMarketEnabled(kDerivativesMarketId)) {}

// The cases follow the declaration order of the bytes, so a new permission needs its own case
// here.
unsigned char CLOSE_PERMISSIONS::operator[](int index) const {
    switch (index) {
        case 0: return ByFundsLevel;
        case 1: return ByMarginLevel;
        case 2: return CurrencyPositions;
        case 3: return Derivatives;
        case 4: return DerivativesBySpotParams;
        case 5: return DerivativesByFutParams;
        case 6: return Options;
        default: return 0;
    }
}
