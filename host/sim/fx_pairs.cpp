// The simulated terminal's FX instruments: currency pairs with their linked first legs, and the limit
// kind and tag under which a client trades them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "market.h"

namespace {

// A linked row is 8 bytes of head, with the entry count as an int16 at byte 4, followed by 56-byte
// entries: 8 + 10 * 56 = 568, so ten fit. Within an entry the leg's class sits at 0 and its code
// at 13, in 13 bytes each, the kind at 48 and the date at 52, whose four bytes end the entry.
constexpr int kLinkedTable = 32;
constexpr int kLinkedRowSize = 568;
constexpr size_t kLinkedCountOffset = 4;
constexpr size_t kLinkedEntriesOffset = 8;
constexpr size_t kLinkedKindOffset = 48;
constexpr size_t kLinkedEntrySize = 56;
constexpr size_t kLinkedDateOffset = 52;
constexpr uint16_t kFirstLeg = 1;
constexpr uint16_t kSecondLeg = 0;
constexpr int kCrossRateFlag = 0x2000;
// These two offsets count from the start of the leg's own security row, not of the linked row.
constexpr size_t kBaseOffset = 455;
constexpr size_t kQuoteOffset = 460;
const char kLegClass[] = "FXLEGS";
constexpr int16_t kFxClassType = 7;

bool IsRouble(const std::string& code) {
    for (const char* name : {"RUR", "RUB", "SUR"}) {
        if (_stricmp(code.c_str(), name) == 0) return true;
    }
    return false;
}

// Zeroes the field first, so nothing of a longer earlier text remains, and cuts the text to size -
// 1 so that the last byte stays a terminator: "EURUSD" in 5 bytes becomes "EURU". The size must be
// at least 1.
void PutText(uint8_t* bytes, size_t size, const std::string& text) {
    memset(bytes, 0, size);
    memcpy(bytes, text.data(), text.size() < size ? text.size() : size - 1);
}

}  // namespace

// The pair's currencies are written on the leg, and the pair's linked row names that leg by class
// and code; PairCurrencies walks the same way back.
SimSecurity& HostMarket::AddCurrencyPair(const std::string& classCode, const std::string& code, const std::string& base,
                                         const std::string& quote, int lotSize) {
    if (ClassIndex(kLegClass) < 0) AddClass(kLegClass, "FX legs");
    const std::string legCode = code + "_L";
    SimSecurity& leg = AddSecurity(kLegClass, legCode);
    uint8_t* legBytes = reinterpret_cast<uint8_t*>(&leg.row);
    PutText(legBytes + kBaseOffset, 5, base);
    PutText(legBytes + kQuoteOffset, 5, quote);

    // The leg is filled in before this call, so its reference is not used after another security
    // is added.
    AddSecurity(classCode, code);
    const int index = static_cast<int>(securities.size() - 1);
    SimSecurity& pair = securities.back();
    pair.row.lotSize = lotSize;
    pair.row.priceScale = 4;
    pair.row.type = 1;
    PutText(reinterpret_cast<uint8_t*>(pair.row.faceCurrency), sizeof pair.row.faceCurrency, quote);
    SetSecParam(index, "STATUS", 1);
    SetSecParam(index, "TRADINGSTATUS", 1);

    SimRawTable& table = rawTables[kLinkedTable];
    table.rowSize = kLinkedRowSize;
    // Linked rows are found by security index, so the table must reach at least this index. Rows
    // it gains for other securities stay empty, which PairCurrencies takes as "not a pair".
    if (table.rows.size() < securities.size()) table.rows.resize(securities.size());
    std::vector<uint8_t>& row = table.rows[static_cast<size_t>(index)];
    row.assign(kLinkedRowSize, 0);
    const int16_t count = 1;
    memcpy(row.data() + kLinkedCountOffset, &count, sizeof count);
    uint8_t* entry = row.data() + kLinkedEntriesOffset;
    PutText(entry, 13, kLegClass);
    PutText(entry + 13, 13, legCode);
    memcpy(entry + kLinkedKindOffset, &kFirstLeg, sizeof kFirstLeg);
    return securities[static_cast<size_t>(index)];
}

void HostMarket::SetTradeLimitKind(const std::string& firm, const std::string& client, const std::string& classCode,
                                   const std::string& secCode, int limitKind, const std::string& tag) {
    // Class and security are turned into indexes now, so both have to be added before this call.
    positionTags.push_back({firm, client, ClassIndex(classCode), SecIndex(classCode, secCode), limitKind, tag});
}

// Answers from the first linked entry only, so a swap gives the currencies of its first leg. Both
// outputs are cleared at the start, so the early failures leave them empty; the last check fails
// when either currency is blank.
bool HostMarket::PairCurrencies(int secIndex, std::string& base, std::string& quote) const {
    base.clear();
    quote.clear();
    const auto table = rawTables.find(kLinkedTable);
    if (secIndex < 0 || table == rawTables.end() || static_cast<size_t>(secIndex) >= table->second.rows.size()) return false;
    const std::vector<uint8_t>& row = table->second.rows[static_cast<size_t>(secIndex)];
    if (row.size() < kLinkedRowSize) return false;
    int16_t count = 0;
    memcpy(&count, row.data() + kLinkedCountOffset, sizeof count);
    if (count < 1) return false;
    const uint8_t* entry = row.data() + kLinkedEntriesOffset;
    uint16_t kind = 0;
    memcpy(&kind, entry + kLinkedKindOffset, sizeof kind);
    if (kind != kFirstLeg) return false;
    // The length is bounded by the field, so a text that fills all 13 bytes without a terminator
    // is not read past its end.
    const std::string legClass(reinterpret_cast<const char*>(entry), strnlen(reinterpret_cast<const char*>(entry), 13));
    const std::string legCode(reinterpret_cast<const char*>(entry + 13),
                              strnlen(reinterpret_cast<const char*>(entry + 13), 13));
    const int legIndex = SecIndex(legClass, legCode);
    if (legIndex < 0) return false;
    const uint8_t* legBytes = reinterpret_cast<const uint8_t*>(&securities[static_cast<size_t>(legIndex)].row);
    base.assign(reinterpret_cast<const char*>(legBytes + kBaseOffset), strnlen(reinterpret_cast<const char*>(legBytes + kBaseOffset), 5));
    quote.assign(reinterpret_cast<const char*>(legBytes + kQuoteOffset), strnlen(reinterpret_cast<const char*>(legBytes + kQuoteOffset), 5));
    return !base.empty() && !quote.empty();
}

SimSecurity& HostMarket::AddCurrencySwap(const std::string& classCode, const std::string& code, const std::string& base,
                                         const std::string& quote, int lotSize, int firstDate, int secondDate) {
    AddCurrencyPair(classCode, code, base, quote, lotSize);
    const int index = SecIndex(classCode, code);
    AddSecurity(kLegClass, code + "_L2");
    // The row is fetched by index only after the second leg was added. It still holds the first
    // entry from AddCurrencyPair, so only the count, the date and the second entry, at 8 + 56 =
    // 64, are written.
    std::vector<uint8_t>& row = rawTables[kLinkedTable].rows[static_cast<size_t>(index)];
    const int16_t count = 2;
    memcpy(row.data() + kLinkedCountOffset, &count, sizeof count);
    uint8_t* first = row.data() + kLinkedEntriesOffset;
    memcpy(first + kLinkedDateOffset, &firstDate, sizeof firstDate);
    uint8_t* second = first + kLinkedEntrySize;
    PutText(second, 13, kLegClass);
    PutText(second + 13, 13, code + "_L2");
    memcpy(second + kLinkedKindOffset, &kSecondLeg, sizeof kSecondLeg);
    memcpy(second + kLinkedDateOffset, &secondDate, sizeof secondDate);
    return securities[static_cast<size_t>(index)];
}

SimClass& HostMarket::AddFxClass(const std::string& code, const std::string& name, const std::string& firm,
                                  bool smallLots) {
    SimClass& cls = AddClass(code, name, firm);
    cls.row.type = kFxClassType;
    if (smallLots) cls.row.flags |= kClassSmallLotsFlag;
    return cls;
}

// Returns false only when the security is no pair. Without a price or a rate to roubles the fee is
// 0 and the answer still true; a null fee just asks whether it is a pair.
bool HostMarket::CurrencyPairFee(int secIndex, int64_t raw, double* fee) const {
    std::string base, quote;
    if (!PairCurrencies(secIndex, base, quote)) return false;
    const HOST_SEC_ROW& row = securities[static_cast<size_t>(secIndex)].row;
    // With raw 300, qtyScale 2 and a lot of 1000 this gives 3 * 1000 = 3000 units; at a price of
    // 90 that is 270000 in the quote currency. A lot size below 1 counts as 1, and the sign is
    // dropped below, so both directions cost the same.
    const double units = static_cast<double>(raw) / std::pow(10.0, row.qtyScale) * std::max(row.lotSize, 1);
    const SimSecParam* price = FindSecParam(secIndex, "BASEPRICE");
    if (!price || price->number == 0) price = FindSecParam(secIndex, "LAST");
    const double inQuote = std::fabs(units) * (price ? price->number : 0);
    double toRoubles = IsRouble(quote) ? 1 : 0;
    for (const char* rouble : {"RUB", "RUR", "SUR"}) {
        // The first rouble code that yields a non-zero rate wins; a quote already in roubles
        // starts at 1 and skips the lookups.
        if (toRoubles == 0) toRoubles = CrossRate(quote, rouble);
    }
    if (fee) *fee = inQuote * toRoubles * currencyFeeRate;
    return true;
}

SimClass& HostMarket::AddCrossRateClass(const std::string& code) {
    SimClass& cls = AddClass(code, "Cross rates");
    cls.row.kindFlags |= kCrossRateFlag;
    return cls;
}

SimClass& HostMarket::AddFxRolloverClass(const std::string& code, const std::string& name, int kind, bool smallLots) {
    SimClass& cls = AddClass(code, name);
    // The kind goes into the same field where AddFxClass puts kFxClassType, narrowed to 16 bits.
    cls.row.type = static_cast<int16_t>(kind);
    cls.row.optionFlags |= kClassFxRolloverFlag;
    if (smallLots) cls.row.flags |= kClassSmallLotsFlag;
    return cls;
}

// The currency code serves as the security code; the security is added on the first rate for it
// and reused afterwards.
void HostMarket::SetCurrencyCrossRate(const std::string& classCode, const std::string& currency, double rate) {
    int index = SecIndex(classCode, currency);
    if (index < 0) {
        AddSecurity(classCode, currency);
        index = SecIndex(classCode, currency);
    }
    SetSecParam(index, "CROSSRATE", rate);
}
