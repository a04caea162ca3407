/*
 * Builds position records of three kinds in one flat struct and answers the questions that depend
 * on the kind. The security constructor fills the whole record; the currency and holding
 * constructors run it first and then overwrite Kind and their own fields. Kind decides which
 * quantities count: Qty and QtyLimit for securities and currencies, QtyHeld and QtyInOrders for
 * holdings. The free functions after them give a sign, a short text of a map's entries and the
 * lookup of a currency record.
 */
#include "closing/orders/position_record.h"

#include <windows.h>

#include "framework/support/numbers.h"

namespace {

void PositionRecordCopyCode(char (&target)[PositionRecord::kCodeLength + 1], const char* code) {
    // The size, 13, includes the terminator, so 12 characters fit and a longer code is cut:
    // ABCDEFGHIJKLM is stored as ABCDEFGHIJKL. A null code becomes an empty text.
    lstrcpynA(target, code ? code : "", sizeof target);
}

}  // namespace

PositionRecord::PositionRecord(int32_t linkIndex, int32_t sortKey, double qty, double qtyLimit, double quotePrice,
                               double closePrice, double lotPrice, double discount, int32_t secIndex,
                               int32_t classIndex, const char* instrumentCode, const char* account,
                               const char* clientCode, const char* firmCode, const char* refCode,
                               const char* linkedClientCode)
    : Kind(kPositionSecurity),
      LinkIndex(linkIndex),
      SortKey(sortKey),
      Discount(discount),
      QuotePrice(quotePrice),
      ClosePrice(closePrice),
      LotPrice(lotPrice),
      Qty(qty),
      QtyLimit(qtyLimit),
      SecIndex(secIndex),
      ClassIndex(classIndex),
      InSmallLotClass(0),
      PairSecIndex(-1) {
    PositionRecordCopyCode(InstrumentCode, instrumentCode);
    PositionRecordCopyCode(Account, account);
    PositionRecordCopyCode(ClientCode, clientCode);
    PositionRecordCopyCode(FirmCode, firmCode);
    PositionRecordCopyCode(RefCode, refCode);
    PositionRecordCopyCode(LinkedClientCode, linkedClientCode);
}

PositionRecord::PositionRecord(int32_t linkIndex, int32_t sortKey, double qty, double qtyLimit, double quotePrice,
                               double closePrice, double discount, int32_t secIndex, int32_t classIndex,
                               uint8_t inSmallLotClass, int32_t pairSecIndex, const char* instrumentCode,
                               const char* account, const char* clientCode, const char* firmCode,
                               const char* refCode, const char* linkedClientCode)
    : PositionRecord(linkIndex, sortKey, qty, qtyLimit, quotePrice, closePrice, 0, discount, secIndex, classIndex,
                     instrumentCode, account, clientCode, firmCode, refCode, linkedClientCode) {
    // Must follow the delegated constructor, which has marked the record as a security; otherwise
    // MarketCode would answer stock for a currency.
    Kind = kPositionCurrency;
    InSmallLotClass = inSmallLotClass;
    PairSecIndex = pairSecIndex;
}

PositionRecord::PositionRecord(int32_t secIndex, int32_t classIndex, const char* instrumentCode, const char* account,
                               const char* firmCode, int64_t qty, int64_t qtyLimit, double closePrice,
                               double lotPrice, double discount, int32_t sortKey, const char* refCode)
    : PositionRecord(0, sortKey, 0, 0, 0, closePrice, lotPrice, discount, secIndex, classIndex, instrumentCode,
                     account, nullptr, firmCode, refCode, nullptr) {
    Kind = kPositionHolding;
    // The doubles Qty and QtyLimit stay 0, because GetQty and GetQtyLimit read this whole-number
    // pair for a holding.
    QtyHeld = qty;
    QtyInOrders = qtyLimit;
}

// The copy comes first, so Kind, QtyLimit and the codes stay those of the source. The new quantity
// goes to Qty, which a holding does not report, so this suits kinds 0 and 1.
PositionRecord::PositionRecord(const PositionRecord& other, double qty) : PositionRecord(other) {
    LotPrice = 0;
    Qty = qty;
}

bool PositionRecord::IsLong() const {
    switch (Kind) {
        case kPositionSecurity: return Qty > 0;
        case kPositionCurrency: return DoubleGreater(Qty, 0);
        case kPositionHolding: return QtyHeld > 0;
        default: return false;
    }
}

int32_t PositionRecord::MarketCode() const {
    switch (Kind) {
        case kPositionSecurity: return kCloseMarketStock;
        case kPositionCurrency: return kCloseMarketFx;
        case kPositionHolding: return kCloseMarketDerivatives;
        default: return 10;
    }
}

CLOSE_PENDING_CANCEL::CLOSE_PENDING_CANCEL(int32_t tableId, int32_t orderKey, int32_t secIndex, int64_t orderNumber)
    : TableId(tableId), OrderKey(orderKey), SecIndex(secIndex), OrderNumber(orderNumber) {}

// Compares instead of narrowing to int, which could lose the high bits: 4294967296 has 32 zero low
// bits but must give 1.
int SignInt64(int64_t n) { return n == 0 ? 0 : (n > 0 ? 1 : -1); }

std::string JoinFirstEntries(const std::map<std::string, std::string>& entries) {
    std::string text;
    int count = 0;
    for (const auto& entry : entries) {
        // The counter is compared before it grows, so ten entries pass and the eleventh ends the
        // loop. Nothing in the text shows that entries were left out.
        if (count++ == 10) break;
        if (!text.empty()) text += ", ";
        text += entry.first;
        if (!entry.second.empty()) text += " [" + entry.second + "]";
    }
    return text;
}

std::vector<PositionRecord>::const_iterator FindCurrencyPosition(const std::vector<PositionRecord>& records,
                                                               int32_t secIndex) {
    for (auto it = records.begin(); it != records.end(); ++it) {
        // The kind is tested too, because securities and holdings also fill SecIndex and could
        // carry the same number.
        if (it->Kind == kPositionCurrency && it->SecIndex == secIndex) return it;
    }
    return records.end();
}
