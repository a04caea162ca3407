#include "model/fx_instruments.h"

#include <cstdint>
#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "records/currency_record.h"

namespace {

// Host table 32: the instruments linked to a security, one row per security index.
constexpr int kLinkedSecTable = 32;
constexpr int kLinkedRowSize = 568;
constexpr int kLinkedCountOffset = 4;
constexpr int kLinkedEntriesOffset = 8;
constexpr int kLinkedEntrySize = 56;
constexpr int kLinkedEntryMax = 10;
constexpr int kLinkedKindOffset = 48;
constexpr int kFirstLeg = 1;
// Fields of a linked instrument's row.
constexpr size_t kBaseCurrencyOffset = 455;
constexpr size_t kQuoteCurrencyOffset = 460;
constexpr size_t kLegCurrencySize = 5;

std::string Field(const char* bytes, size_t size) { return std::string(bytes, strnlen(bytes, size)); }

// The first non-empty currency field of a first-leg linked instrument; empty when none.
std::string LinkedCurrency(int secIndex, size_t offset) {
    uint8_t row[kLinkedRowSize] = {};
    if (!CFrontClient::GetTableRow(kLinkedSecTable, kLinkedRowSize, secIndex, row)) return std::string();
    int16_t count = 0;
    memcpy(&count, row + kLinkedCountOffset, sizeof count);
    if (count > kLinkedEntryMax) count = kLinkedEntryMax;
    for (int i = 0; i < count; ++i) {
        const char* entry = reinterpret_cast<const char*>(row + kLinkedEntriesOffset + i * kLinkedEntrySize);
        uint16_t kind = 0;
        memcpy(&kind, entry + kLinkedKindOffset, sizeof kind);
        if (kind != kFirstLeg) continue;
        const int linked = CFrontClient::GetSecIndex(Field(entry, 13).c_str(), Field(entry + 13, 13).c_str());
        HOST_SEC_ROW linkedRow = {};
        if (linked < 0 || !CFrontClient::GetSecInfo(linked, &linkedRow)) continue;
        const std::string code = Field(reinterpret_cast<const char*>(&linkedRow) + offset, kLegCurrencySize);
        if (!code.empty()) return code;
    }
    return std::string();
}

}  // namespace

std::string GetFxBaseCurrency(int secIndex, const SEC_INFO& security) {
    std::string code = LinkedCurrency(secIndex, kBaseCurrencyOffset);
    if (!code.empty()) return code;
    return RowText(security.shortName).substr(0, 3);
}

std::string GetFxQuoteCurrency(int secIndex, const SEC_INFO& security) {
    std::string code = LinkedCurrency(secIndex, kQuoteCurrencyOffset);
    if (!code.empty()) return code;
    return security.TradeCurrency();
}

namespace {

int FindInClass(const char* classCode, const char* code) {
    const int index = CFrontClient::GetSecIndex(classCode, code);
    return index >= 0 ? index : FindSecurity(classCode, code, 0, nullptr);
}

}  // namespace

void ResolveStepInstruments(const CURRENCY_RECORD& record, const char* classCode, const char* smallLotClassCode,
                            int step, int* mainIndex, int* smallLotIndex) {
    int main = -1;
    const char* code = record.GetStepInstrument(step, false);
    if (code && *code && classCode) main = FindInClass(classCode, code);
    if (mainIndex) *mainIndex = main;

    int smallLot = -1;
    const char* smallCode = smallLotClassCode && *smallLotClassCode ? record.GetStepInstrument(step, true) : nullptr;
    if (smallCode && *smallCode) smallLot = FindInClass(smallLotClassCode, smallCode);
    if (smallLotIndex) *smallLotIndex = smallLot;
}
