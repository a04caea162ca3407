#include "records/currency_record.h"

#include <cstring>

#include "framework/host/plugin_module.h"
#include "framework/host/text_utils.h"

namespace {

// Kind 6 (FX rollover pairs): main, main in small lots, additional, additional in small lots.
constexpr int kFxPairKind = 6;
constexpr size_t kFxRolloverCodeCount = 4;

}  // namespace

CURRENCY_RECORD::CURRENCY_RECORD(int kind, const char* code) : kind(kind) {
    if (kind == kFxPairKind) codes.assign(kFxRolloverCodeCount, std::string());
    SetCode(code);
}

void CURRENCY_RECORD::SetCode(const char* newCode) { CopyTextToBuffer(code, sizeof code, newCode ? newCode : ""); }

void CURRENCY_RECORD::SetCodes(const std::list<std::string>& newCodes) {
    if (&newCodes != &codes) codes = newCodes;
}

const char* CURRENCY_RECORD::GetStepInstrument(int step, bool smallLots) const {
    if (step == 0) {
        if (codes.size() <= 1) return nullptr;
        auto it = codes.begin();
        if (smallLots) ++it;
        return it->c_str();
    }
    if (step == 1) {
        if (codes.size() <= 3) return nullptr;
        auto it = codes.rbegin();
        if (!smallLots) ++it;
        return it->c_str();
    }
    return nullptr;
}

bool CurrencyRecordLess::operator()(const CURRENCY_RECORD& a, const CURRENCY_RECORD& b) const {
    return _stricmp(a.code, b.code) < 0;
}

const CURRENCY_RECORD* FindCurrencyRecord(const CURRENCY_RECORD_SET& records, const char* currencyCode) {
    if (!currencyCode) return nullptr;
    // Compared in full: a record keeps at most 4 characters, so a longer code looked up through the
    // set's own order would find the record of its first four.
    for (const CURRENCY_RECORD& record : records) {
        if (_stricmp(record.GetCode(), currencyCode) == 0) return &record;
    }
    return nullptr;
}

std::string JoinStrings(const std::list<std::string>& items, const char* separator, bool skipEmpty,
                        unsigned long long limit) {
    return JoinTextItems(items, separator, skipEmpty, limit);
}

std::string JoinStringsAll(const std::list<std::string>& items, const char* separator, bool skipEmpty) {
    return JoinStrings(items, separator, skipEmpty, 4294967295ull);
}
