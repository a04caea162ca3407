#include "margincall/mc_dispatch.h"

#include <cstdarg>
#include <cstdio>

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

// Kinds 0 to 3 reach only clients whose leverage passes the margin-call leverage filter, once it holds
// anything; a client without a leverage never passes a filter that does.
bool PassesLeverageGate(const CVantrel_MarginRow& row) {
    if (!CVantrel_Settings::HasLeverageFilter(kLeverageFilterSlot)) return true;
    const double leverage = row.GetLeverage();
    if (DoubleEqualPrec(leverage, kMarginNoValue, 2)) return false;
    return CVantrel_Settings::LeverageFilterMatches(kLeverageFilterSlot, leverage);
}

}  // namespace

bool CheckMarginCallCriterion(int kind, int sendType, const int* value, CVantrel_MarginRow& row) {
    if (!CFrontClient::IsConnected() && !CVantrel_Settings::GetOfflineMode()) return false;
    switch (kind) {
        case 0:
            return row.CheckPortfolioValuationMCall(sendType, value) && PassesLeverageGate(row);
        case 1:
            return row.CheckShortPositionMCall(sendType, value) && PassesLeverageGate(row);
        case 2:
            return SpotOrFxEnabled() && row.CheckMarginLevelMCall(sendType, value) && PassesLeverageGate(row);
        case 3:
            return SpotOrFxEnabled() && row.CheckUnusedQuotaMCall(sendType, value) && PassesLeverageGate(row);
        default:
            break;
    }
    if (kind < 4 || kind > 11 || !IsMarketEnabled(kDerivativesMarketId)) return false;
    switch (kind) {
        case 4: return row.CheckNegativeFundsMCall(sendType, value);
        case 5: return row.CheckFundsAdequacyMCall(0, sendType, value);
        case 6: return row.CheckFundsAdequacyMCall(1, sendType, value);
        case 7: return row.CheckCollateralRatioMCall(sendType, value);
        case 8: return row.CheckPlannedCollateralRatioMCall(sendType, value);
        case 9: return row.CheckCompositeCriterionMCall(sendType, value);
        case 10: return row.CheckRiskParamMCall(sendType, value);
        default: return row.CheckGrossLimitMCall(sendType, value);
    }
}

void SendMarginCall(int kind, int sendType, CVantrel_MarginRow& row, const std::string* text) {
    if (kind < 0 || kind > 11) return;
    if (g_sendObserver) {
        g_sendObserver(kind, sendType, row, text);
        return;
    }
    switch (kind) {
        case 0: SendPortfolioValuationMCall(row, sendType, text); break;
        case 1: SendShortPositionMCall(row, sendType, text); break;
        case 2: SendMarginLevelMCall(row, sendType, text); break;
        case 3: SendUnusedQuotaMCall(row, sendType, text); break;
        case 4: SendNegativeFundsMCall(row, sendType, text); break;
        case 5: SendFundsAdequacyMCall(0, row, sendType, text); break;
        case 6: SendFundsAdequacyMCall(1, row, sendType, text); break;
        case 7: SendCollateralRatioMCall(row, sendType, text); break;
        case 8: SendPlannedCollateralRatioMCall(row, sendType, text); break;
        case 9: SendCompositeCriterionMCall(row, sendType, text); break;
        case 10: SendRiskParamMCall(row, sendType, text); break;
        default: SendGrossLimitMCall(row, sendType, text); break;
    }
}

int GetMarginCallKindMarket(int kind) {
    if (kind >= 0 && kind <= 3) return kStockMarketId;
    if (kind >= 4 && kind <= 11) return kDerivativesMarketId;
    return -1;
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
