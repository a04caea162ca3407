// Converting a client's currency positions through FX instruments: whether an instrument may serve to
// convert a currency, which instrument of a currency's closing entry to take, and the currency record
// of one planned conversion.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/plan/money_positions.h"
#include "closing/orders/position_record.h"
#include "closing/plan/skip_lists.h"
#include "model/margin_row.h"

struct CURRENCY_RECORD;
struct SEC_INFO;

// The kinds, the other kind and the money set go together: without them the discount test is left
// out; without an expected kind the instrument's kind is not tested. The main currency of the
// instrument's kind comes back through `mainCurrency` (when given) as soon as the kind is known.
bool CheckFxInstrument(const CVantrel_MarginRow& row, int secIndex, const SEC_INFO& security, const char* currency,
                       const LIMIT_KIND_CURRENCIES& kindCurrencies, const CURRENCY_PAIR_MAP& pairs,
                       const std::vector<int>* kinds, std::optional<int> otherKind, std::optional<int> expectedKind,
                       MONEY_POSITION_SET* money, std::string* mainCurrency);

// The 0-based place of the first code equal (case ignored) to the security's code or short name; the
// list's length when none.
size_t FindCodePosition(const std::list<std::string>& codes, const SEC_INFO& security);

// The first index of the list whose security is not placed before `currentCode` in the entry's codes
// and passes CheckFxInstrument; -1 when none.
int PickFxInstrument(const std::list<std::string>& codes, const char* currentCode, const std::vector<int32_t>& indexes,
                     const char* currency, const CVantrel_MarginRow& row, const LIMIT_KIND_CURRENCIES& kindCurrencies,
                     const CURRENCY_PAIR_MAP& pairs, const std::vector<int>* kinds, std::optional<int> otherKind,
                     std::optional<int> expectedKind, MONEY_POSITION_SET* money);

// The FX instruments of one currency's closing entry that can be traded in a class, listed once, when
// first needed.
struct FX_INSTRUMENT_LIST {
    const std::vector<int32_t>& Get(const CURRENCY_RECORD* entry, const char* classCode);

private:
    bool m_filled = false;
    std::vector<int32_t> m_indexes;
};

// Appends the currency record that converts `amount` of the money position (its own currency, signed)
// through the instrument and returns the part the host lets the client trade now (in the instrument's
// base units, signed); 0 when nothing was planned. A driving currency record limits the amount to its
// own, and a fraction takes that part of it. The price moves by the run's closing spread.
double MakeFxConversionRecord(const CVantrel_MarginRow& row, const CVantrel_MoneyAsset& money, double amount,
                              int secIndex, const SEC_INFO& security, int companionIndex, bool fractional,
                              const char* tradeAccount, const char* mainCurrency, const PositionRecord* driving,
                              std::optional<double> fraction, const CLOSE_RUN_OPTIONS* options,
                              const CLOSING_RUN_SETTINGS& settings,
                              std::vector<PositionRecord>& records, CLOSE_SKIP_LISTS& skipLists);
