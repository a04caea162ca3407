/*
 * Reads the instruments linked to a security from a raw host table row and uses them to find its
 * base and quote currencies, falling back to the security's own data when the links give none. It
 * also turns the instrument codes of a currency record's step into security indexes, with -1 for
 * one that is not found.
 */
#include "model/fx_instruments.h"

#include <cstdint>
#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "records/currency_record.h"

namespace {

// Host table 32: the instruments linked to a security, one row per security index.
constexpr int kLinkedSecTable = 32;
// The sizes belong together: an 8-byte head plus 10 entries of 56 bytes make 568. Changing one
// means checking the others.
constexpr int kLinkedRowSize = 568;
constexpr int kLinkedCountOffset = 4;
constexpr int kLinkedEntriesOffset = 8;
constexpr int kLinkedEntrySize = 56;
constexpr int kLinkedEntryMax = 10;
constexpr int kLinkedKindOffset = 48;
constexpr int kLinkedDateOffset = 52;
constexpr int kFirstLeg = 1;
// Fields of a linked instrument's row.
constexpr size_t kBaseCurrencyOffset = 455;
// Directly follows the 5-byte base currency field: 455 + 5 = 460.
constexpr size_t kQuoteCurrencyOffset = 460;
constexpr size_t kLegCurrencySize = 5;

// A field filled to its full width has no terminator, so the length is bounded by the field size.
std::string Field(const char* bytes, size_t size) { return std::string(bytes, strnlen(bytes, size)); }

// The first non-empty currency field of a first-leg linked instrument; empty when none.
std::string LinkedCurrency(int secIndex, size_t offset) {
    for (const FX_LINKED_SEC& leg : ReadFxLinkedSecurities(secIndex)) {
        if (leg.kind != kFirstLeg) continue;
        const int linked = CFrontClient::GetSecIndex(leg.classCode.c_str(), leg.secCode.c_str());
        HOST_SEC_ROW linkedRow = {};
        // A leg that cannot be resolved or read is passed over, and the next first-leg entry gets
        // its chance.
        if (linked < 0 || !CFrontClient::GetSecInfo(linked, &linkedRow)) continue;
        // The offset is applied to the raw bytes of the row, so HOST_SEC_ROW must span at least
        // 460 + 5 = 465 bytes and keep the host's layout.
        const std::string code = Field(reinterpret_cast<const char*>(&linkedRow) + offset, kLegCurrencySize);
        if (!code.empty()) return code;
    }
    return std::string();
}

}  // namespace

std::vector<FX_LINKED_SEC> ReadFxLinkedSecurities(int secIndex) {
    std::vector<FX_LINKED_SEC> legs;
    uint8_t row[kLinkedRowSize] = {};
    if (!CFrontClient::GetTableRow(kLinkedSecTable, kLinkedRowSize, secIndex, row)) return legs;
    int16_t count = 0;
    memcpy(&count, row + kLinkedCountOffset, sizeof count);
    // Keeps the loop inside the buffer: a count of 12 becomes 10, and the last entry then covers
    // bytes 512 to 567. A negative count yields no entries.
    if (count > kLinkedEntryMax) count = kLinkedEntryMax;
    for (int i = 0; i < count; ++i) {
        const char* entry = reinterpret_cast<const char*>(row + kLinkedEntriesOffset + i * kLinkedEntrySize);
        uint16_t kind = 0;
        int32_t date = 0;
        // Copied bytewise because the row is a plain byte array with no alignment promised for
        // wider types.
        memcpy(&kind, entry + kLinkedKindOffset, sizeof kind);
        memcpy(&date, entry + kLinkedDateOffset, sizeof date);
        legs.push_back({Field(entry, 13), Field(entry + 13, 13), kind, date});
    }
    return legs;
}

std::string GetFxBaseCurrency(int secIndex, const SEC_INFO& security) {
    std::string code = LinkedCurrency(secIndex, kBaseCurrencyOffset);
    if (!code.empty()) return code;
    // A short name such as EURUSD gives EUR; a name under three characters is returned whole.
    return RowText(security.shortName).substr(0, 3);
}

std::string GetFxQuoteCurrency(int secIndex, const SEC_INFO& security) {
    std::string code = LinkedCurrency(secIndex, kQuoteCurrencyOffset);
    if (!code.empty()) return code;
    return security.TradeCurrency();
}

int FindFxInstrument(const char* classCode, const char* code) {
    if (!classCode || !code || !*code) return -1;
    const int index = CFrontClient::GetSecIndex(classCode, code);
    // The wider lookup runs only after the direct one in the given class has failed.
    return index >= 0 ? index : FindSecurity(classCode, code, 0, nullptr);
}

void ResolveStepInstruments(const CURRENCY_RECORD& record, const char* classCode, const char* smallLotClassCode,
                            int step, int* mainIndex, int* smallLotIndex) {
    int main = -1;
    const char* code = record.GetStepInstrument(step, false);
    if (code && *code && classCode) main = FindFxInstrument(classCode, code);
    // Written in either case, so an unresolved step overwrites an old index with -1.
    if (mainIndex) *mainIndex = main;

    int smallLot = -1;
    // Without a small-lot class the record is not asked for a code and the index stays -1. The two
    // lookups are independent: one can succeed while the other fails.
    const char* smallCode = smallLotClassCode && *smallLotClassCode ? record.GetStepInstrument(step, true) : nullptr;
    if (smallCode && *smallCode) smallLot = FindFxInstrument(smallLotClassCode, smallCode);
    if (smallLotIndex) *smallLotIndex = smallLot;
}
