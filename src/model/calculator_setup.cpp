#include "model/calculator_setup.h"

#include <windows.h>

#include "framework/host/front_client.h"
#include "framework/support/text_utils.h"
#include "model/core_services.h"

namespace {

bool Given(const char* text) { return text && *text; }

std::string RowCode(const char* text, size_t size) {
    size_t length = 0;
    while (length < size && text[length]) ++length;
    return std::string(text, length);
}

}  // namespace

double SumDepoPosition(const FIRM_CLIENT_TAG& client, const SEC_INFO& security, int32_t* flags) {
    if (flags) *flags = 0;
    CVantrel_MarginRow* row = model_core::FindClientRow(client);
    if (!row) return 0;
    const std::string code = RowCode(security.code, sizeof security.code);
    double sum = 0;
    bool first = true;
    for (const auto& [index, position] : CollectClientDepoAssets(*row, row->GetKind())) {
        if (code != position.secCode) continue;
        sum += CalcDepoPosition(position);
        if (first && flags) *flags = model_core::PositionHostFlags(row->GetClientType(), row->GetTag(), position);
        first = false;
    }
    if (CFrontClient::IsFirmQtyInLots(row->GetFirmCode())) sum *= security.lotSize;
    return sum;
}

double SumMoneyPosition(const std::map<int, CVantrel_MoneyAsset>& assets, int clientType, const char* currency,
                        const char* tag) {
    double sum = 0;
    for (const auto& [index, asset] : assets) {
        if (Given(currency) && !SameCurrencyCode(asset.currency, currency)) continue;
        if (Given(tag) && _stricmp(asset.tag, tag) != 0) continue;
        sum += CalcMoneyPosition(clientType, asset);
    }
    return sum;
}
