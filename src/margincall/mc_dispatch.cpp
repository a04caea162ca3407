#include "margincall/mc_dispatch.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "framework/host/front_client.h"
#include "framework/support/numbers.h"
#include "margincall/mc_senders.h"
#include "model/margin_row.h"
#include "model/market_table.h"
#include "settings/vantrel_settings.h"

const int kMarginCallKindList[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const size_t kMarginCallKindListCount = sizeof kMarginCallKindList / sizeof kMarginCallKindList[0];

namespace {

void (*g_sendObserver)(int, int, CVantrel_MarginRow&, const std::string*) = nullptr;

constexpr int kLeverageFilterSlot = 0;

bool SpotOrFxEnabled() { return IsMarketEnabled(kStockMarketId) || IsMarketEnabled(kFxMarketId); }
bool DerivativesEnabled() { return IsMarketEnabled(kDerivativesMarketId); }

// Kinds 0 to 3 reach only clients whose leverage passes the margin-call leverage filter, once it holds
// anything; a client without a leverage never passes a filter that does.
bool PassesLeverageGate(const CVantrel_MarginRow& row) {
    if (!CVantrel_Settings::HasLeverageFilter(kLeverageFilterSlot)) return true;
    const double leverage = row.GetLeverage();
    if (DoubleEqualPrec(leverage, kMarginNoValue, 2)) return false;
    return CVantrel_Settings::LeverageFilterMatches(kLeverageFilterSlot, leverage);
}

}  // namespace

// Kinds 0 and 1 look at the client's leverage alone, 2 and 3 also need the stock or the FX market, 4 to 11
// the derivatives market; a market that is off is asked before the row.
const MCALL_KIND_ENTRY kMarginCallKindTable[] = {
    {[](CVantrel_MarginRow& row, int sendType, const int* value) {
         return row.CheckPortfolioValuationMCall(sendType, value) && PassesLeverageGate(row);
     },
     SendPortfolioValuationMCall, kStockMarketId},
    {[](CVantrel_MarginRow& row, int sendType, const int* value) {
         return row.CheckShortPositionMCall(sendType, value) && PassesLeverageGate(row);
     },
     SendShortPositionMCall, kStockMarketId},
    {[](CVantrel_MarginRow& row, int sendType, const int* value) {
         return SpotOrFxEnabled() && row.CheckMarginLevelMCall(sendType, value) && PassesLeverageGate(row);
     },
     SendMarginLevelMCall, kStockMarketId},
    {[](CVantrel_MarginRow& row, int sendType, const int* value) {
         return SpotOrFxEnabled() && row.CheckUnusedQuotaMCall(sendType, value) && PassesLeverageGate(row);
     },
     SendUnusedQuotaMCall, kStockMarketId},
    {[](CVantrel_MarginRow& row, int sendType, const int* value) {
         return DerivativesEnabled() && row.CheckNegativeFundsMCall(sendType, value);
     },
     SendNegativeFundsMCall, kDerivativesMarketId},
    {[](CVantrel_MarginRow& row, int sendType, const int* value) {
         return DerivativesEnabled() && row.CheckFundsAdequacyMCall(0, sendType, value);
     },
     [](CVantrel_MarginRow& row, int sendType, const std::string* text) { SendFundsAdequacyMCall(0, row, sendType, text); },
     kDerivativesMarketId},
    {[](CVantrel_MarginRow& row, int sendType, const int* value) {
         return DerivativesEnabled() && row.CheckFundsAdequacyMCall(1, sendType, value);
     },
     [](CVantrel_MarginRow& row, int sendType, const std::string* text) { SendFundsAdequacyMCall(1, row, sendType, text); },
     kDerivativesMarketId},
    {[](CVantrel_MarginRow& row, int sendType, const int* value) {
         return DerivativesEnabled() && row.CheckCollateralRatioMCall(sendType, value);
     },
     SendCollateralRatioMCall, kDerivativesMarketId},
    {[](CVantrel_MarginRow& row, int sendType, const int* value) {
         return DerivativesEnabled() && row.CheckPlannedCollateralRatioMCall(sendType, value);
     },
     SendPlannedCollateralRatioMCall, kDerivativesMarketId},
    {[](CVantrel_MarginRow& row, int sendType, const int* value) {
         return DerivativesEnabled() && row.CheckCompositeCriterionMCall(sendType, value);
     },
     SendCompositeCriterionMCall, kDerivativesMarketId},
    {[](CVantrel_MarginRow& row, int sendType, const int* value) {
         return DerivativesEnabled() && row.CheckRiskParamMCall(sendType, value);
     },
     SendRiskParamMCall, kDerivativesMarketId},
    {[](CVantrel_MarginRow& row, int sendType, const int* value) {
         return DerivativesEnabled() && row.CheckGrossLimitMCall(sendType, value);
     },
     SendGrossLimitMCall, kDerivativesMarketId},
};
const size_t kMarginCallKindTableCount = std::size(kMarginCallKindTable);
static_assert(std::size(kMarginCallKindTable) == kMarginCallKinds, "one entry per kind");

namespace {

const MCALL_KIND_ENTRY* KindEntry(int kind) {
    return kind >= 0 && kind < kMarginCallKinds ? &kMarginCallKindTable[kind] : nullptr;
}

}  // namespace

bool CheckMarginCallCriterion(int kind, int sendType, const int* value, CVantrel_MarginRow& row) {
    if (!CFrontClient::IsConnected() && !CVantrel_Settings::GetOfflineMode()) return false;
    const MCALL_KIND_ENTRY* entry = KindEntry(kind);
    return entry && entry->check(row, sendType, value);
}

void SendMarginCall(int kind, int sendType, CVantrel_MarginRow& row, const std::string* text) {
    const MCALL_KIND_ENTRY* entry = KindEntry(kind);
    if (!entry) return;
    if (g_sendObserver) {
        g_sendObserver(kind, sendType, row, text);
        return;
    }
    entry->send(row, sendType, text);
}

int GetMarginCallKindMarket(int kind) {
    const MCALL_KIND_ENTRY* entry = KindEntry(kind);
    return entry ? entry->market : -1;
}

void CollectScheduledMarginCallKinds(int minute, std::set<int>& kinds) {
    kinds.clear();
    auto scheduledAt = [minute](const MCALL_SEND_OPTIONS* options) {
        if (!options) return false;
        for (int slot : options->slots) {
            if (options->IsChecked(slot) && options->HasTime(minute)) return true;
        }
        return false;
    };
    for (size_t i = 0; i < kMarginCallKindListCount; ++i) {
        const int kind = kMarginCallKindList[i];
        if (!CVantrel_Settings::IsSendEnabled(nullptr, kind, 1, &minute)) continue;
        if (kind == 0 || kind == 1) {
            for (const auto& set : CVantrel_Settings::GetParamSets()) {
                if (scheduledAt(set.second.GetSendDescriptors())) {
                    kinds.insert(kind);
                    break;
                }
            }
        } else if (g_vantrelSettings && scheduledAt(g_vantrelSettings->GetSendSchedule(kind))) {
            kinds.insert(kind);
        }
    }
}

int PrintfToBuffer(char* buffer, size_t count, const char* format, ...) {
    if (!buffer || count == 0) return -1;
    if (count > kPrintfBufferSize) count = kPrintfBufferSize;
    if (!format) {
        buffer[0] = '\0';
        return -1;
    }
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(buffer, count, format, args);
    va_end(args);
    // Some run times leave a full buffer unterminated.
    buffer[count - 1] = '\0';
    if (written < 0 || static_cast<size_t>(written) >= count) return -1;
    return written;
}

namespace margincall_testing {
void SetSendObserver(void (*observer)(int, int, CVantrel_MarginRow&, const std::string*)) { g_sendObserver = observer; }
}  // namespace margincall_testing
