#include "margincall/mc_texts.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "framework/host/front_client.h"
#include "framework/support/dates.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "model/core_services.h"
#include "model/margin_row.h"
#include "model/positions.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kMaxDecimals = 20;
constexpr size_t kMaxNumberText = 39;
constexpr size_t kSecNameSize = 33;  // 32 characters and the terminator

double Param(const CVantrel_MarginRow* row, int id) { return row ? row->GetValue(id, false) : 0; }

std::string FormatFixed(int64_t n, int decimals) {
    const bool negative = n < 0;
    // The magnitude as unsigned, so that the smallest 64-bit value keeps its digits.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string digits = std::to_string(magnitude);
    if (decimals > 0) {
        if (digits.size() <= static_cast<size_t>(decimals)) digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - decimals, ".");
    }
    if (negative) digits.insert(0, "-");
    return digits;
}

std::string JoinEMails(const std::vector<std::string>* list) {
    std::string text;
    if (!list) return text;
    for (const std::string& address : *list) {
        if (address.empty()) continue;
        if (!text.empty()) text += ", ";
        text += address;
    }
    return text;
}

std::string JoinUIDs(const std::set<int>* list) {
    std::string text;
    if (!list) return text;
    for (int uid : *list) {
        if (!text.empty()) text += ", ";
        text += std::to_string(uid);
    }
    return text;
}

double MarginLevelSetting(bool qualified, double plain, double qual) { return qualified ? qual : plain; }

}  // namespace

std::string FormatNoticeNumber(double value, int decimals) {
    if (CFrontClient::IsInfiniteValue(value)) return DoubleGreaterEq(value, 0) ? "INF" : "-INF";
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    const double scaled = value * std::pow(10.0, decimals) + (value >= 0 ? 0.5 : -0.5);
    // Inside this range the truncation to 64 bits is exact and defined.
    if (std::isfinite(scaled) && scaled > -9.2e18 && scaled < 9.2e18) {
        return FormatFixed(static_cast<int64_t>(scaled), decimals);
    }
    char buffer[64];
    const int written = snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    if (written < 0 || static_cast<size_t>(written) > kMaxNumberText) {
        snprintf(buffer, sizeof buffer, "%.*E", decimals, value);
    }
    return buffer;
}

void ReplacePlaceholder(std::string& text, const char* token, const std::string& replacement, bool& found) {
    if (!token || !*token) return;
    const size_t length = strlen(token);
    size_t at = text.find(token);
    if (at == std::string::npos) return;
    found = true;
    while (at != std::string::npos) {
        text.replace(at, length, replacement);
        at = text.find(token, at + replacement.size());
    }
}

void ReplaceNumberPlaceholder(std::string& text, const char* token, double value, int decimals, bool& found) {
    ReplacePlaceholder(text, token, FormatNoticeNumber(value, decimals), found);
}

void ReplaceValueTokens(std::string& text, double value, bool& found) {
    size_t at = text.find("val");
    while (at != std::string::npos) {
        size_t next = at + 1;
        const size_t percent = at > 0 ? text.rfind('%', at - 1) : std::string::npos;
        if (percent != std::string::npos && at - percent <= 5) {
            const std::string token = text.substr(percent, at + 3 - percent);
            const bool digit2 = token.size() > 2 && isdigit(static_cast<unsigned char>(token[2]));
            const bool digit3 = token.size() > 3 && isdigit(static_cast<unsigned char>(token[3]));
            const bool plain = token == "%val" || token == "%Aval";
            const bool precise = token[1] == '.' && digit2 && (digit3 || token[3] == 'A' || token.compare(3, std::string::npos, "val") == 0);
            if (plain || precise) {
                int decimals = 2;
                if (!plain) decimals = digit3 ? (token[2] - '0') * 10 + (token[3] - '0') : token[2] - '0';
                const double shown = token.find('A') != std::string::npos ? std::fabs(value) : value;
                const std::string number = FormatNoticeNumber(shown, decimals);
                ReplacePlaceholder(text, token.c_str(), number, found);
                next = percent + number.size();
            }
        }
        at = text.find("val", next);
    }
}

void FillClientPlaceholders(std::string& text, const CVantrel_MarginRow* row, bool& found) {
    ReplacePlaceholder(text, "%cc", row ? row->GetClientCode() : "", found);
    int date = 0;
    int time = 0;
    GetCurrentDateTime(&date, &time);
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%02ld:%02ld:%02ld", static_cast<long>(time / 10000),
             static_cast<long>(time / 100 % 100), static_cast<long>(time % 100));
    ReplacePlaceholder(text, "%ct", buffer, found);
    snprintf(buffer, sizeof buffer, "%02ld.%02ld.%04ld", static_cast<long>(date % 100),
             static_cast<long>(date / 100 % 100), static_cast<long>(date / 10000));
    ReplacePlaceholder(text, "%cd", buffer, found);
    const std::vector<std::string>* emails = nullptr;
    const std::set<int>* uids = nullptr;
    if (row && g_vantrelSettings) {
        emails = g_vantrelSettings->FindClientEMails(row->GetClientCode(), row->GetFirmCode());
        uids = g_vantrelSettings->FindClientUIDs(row->GetClientCode(), row->GetFirmCode());
    }
    ReplacePlaceholder(text, "%em", JoinEMails(emails), found);
    ReplacePlaceholder(text, "%UIDs", JoinUIDs(uids), found);
}

void FillLimitKindPlaceholder(std::string& text, int limitKind, bool& found) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "T%ld", static_cast<long>(limitKind));
    ReplacePlaceholder(text, "%lk", buffer, found);
}

void FillMarginLimitPlaceholders(std::string& text, const CVantrel_MarginRow* row, bool& found) {
    ReplaceNumberPlaceholder(text, "%sm", row ? row->GetSpotStartMargin() : 0, 2, found);
    ReplaceNumberPlaceholder(text, "%mm", row ? row->GetSpotMinMargin() : 0, 2, found);
}

void FillSpotPlaceholders(std::string& text, const CVantrel_MarginRow* row, bool& found) {
    FillMarginLimitPlaceholders(text, row, found);
    const double assets = row ? row->GetSpotAssets() : 0;
    ReplaceValueTokens(text, assets, found);
    ReplaceNumberPlaceholder(text, "%cm", row ? row->GetSpotCorrectedMargin() : 0, 2, found);
    const double shortfall = row ? row->GetSpotStartMargin() - assets : 0;
    ReplaceNumberPlaceholder(text, "%im1", shortfall > 0 ? shortfall : 0, 2, found);
    int decimals = 2;
    if (row) {
        const std::string currency = model_core::FirmCurrency(row->GetFirmCode());
        if (!currency.empty()) decimals = CFrontClient::GetCurrencyScale(currency.c_str(), -1);
    }
    ReplaceNumberPlaceholder(text, "%npr1", row ? row->GetSpotNcr1() : 0, decimals, found);
    ReplaceNumberPlaceholder(text, "%npr2", row ? row->GetSpotParam82() : 0, decimals, found);
}

void FillMarginLevelPlaceholders(std::string& text, const CVantrel_MarginRow* row, bool& found) {
    FillLimitKindPlaceholder(text, row ? row->GetKind() : 0, found);
    ReplaceNumberPlaceholder(text, "%m", row ? row->GetSpotMargin() : 0, 2, found);
    ReplaceNumberPlaceholder(text, "%vd", row ? row->GetSpotParam5() + row->GetSpotParam6() : 0, 2, found);
    ReplaceNumberPlaceholder(text, "%vm", row ? row->GetSpotParam43() + row->GetSpotParam44() : 0, 2, found);
    ReplaceNumberPlaceholder(text, "%eq", row ? row->GetSpotAssets() : 0, 2, found);
    const bool qualified = row && row->IsQualifiedClient() && CSettings::GetUseQualClients();
    const double restriction = MarginLevelSetting(qualified, CSettings::GetRestrictionMarginLevel(),
                                                  CSettings::GetQualRestrictionMarginLevel());
    ReplaceNumberPlaceholder(text, "%M1", MarginLevelSetting(qualified, CSettings::GetClosingMarginLevel(),
                                                             CSettings::GetQualClosingMarginLevel()), 2, found);
    ReplaceNumberPlaceholder(text, "%M2", MarginLevelSetting(qualified, CSettings::GetDemandMarginLevel(),
                                                             CSettings::GetQualDemandMarginLevel()), 2, found);
    ReplaceNumberPlaceholder(text, "%M3", restriction, 2, found);
    ReplaceNumberPlaceholder(text, "%cm", restriction, 2, found);
}

bool ComposePortfolioValuationText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    bool found = false;
    out = tmpl;
    FillClientPlaceholders(out, row, found);
    FillSpotPlaceholders(out, row, found);
    return found;
}

bool ComposeShortPositionText(const std::string& tmpl, const CVantrel_MarginRow* row, const DEPO_ROW* position,
                              std::string& out) {
    bool found = false;
    out = tmpl;
    FillClientPlaceholders(out, row, found);
    FillSpotPlaceholders(out, row, found);
    FillLimitKindPlaceholder(out, position ? position->limitKind : 0, found);
    char name[kSecNameSize] = {};
    if (position) GetDepoRowSecName(*position, name, sizeof name);
    ReplacePlaceholder(out, "%nmsc", position ? position->secCode : "", found);
    ReplacePlaceholder(out, "%nmsn", name, found);
    ReplacePlaceholder(out, "%nmta", position ? position->tradeAccount : "", found);
    return found;
}

bool ComposeMarginLevelText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    bool found = false;
    out = tmpl;
    FillClientPlaceholders(out, row, found);
    FillMarginLevelPlaceholders(out, row, found);
    return found;
}

namespace {

bool ComposeWithValue(const std::string& tmpl, const CVantrel_MarginRow* row, double value, std::string& out) {
    bool found = false;
    out = tmpl;
    FillClientPlaceholders(out, row, found);
    ReplaceValueTokens(out, value, found);
    return found;
}

}  // namespace

bool ComposeNegativeFundsText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    return ComposeWithValue(tmpl, row, Param(row, kRiskPlannedNettoPositions), out);
}

bool ComposeFundsAdequacyText(const std::string& tmpl, const CVantrel_MarginRow* row, bool openPositions,
                              std::string& out) {
    return ComposeWithValue(tmpl, row, Param(row, openPositions ? kRiskFundsAdequacyOpen : kRiskFundsAdequacy), out);
}

bool ComposeCollateralRatioText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    double value = 0;
    if (row) {
        const double ratio = row->GetValue(kRiskCollateralRatio, false);
        value = DoubleLess(ratio, CVantrel_Settings::GetCLGOLevel()) ? ratio : row->GetSumValue();
    }
    return ComposeWithValue(tmpl, row, value, out);
}

bool ComposePlannedCollateralRatioText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    return ComposeWithValue(tmpl, row, Param(row, kRiskPlannedCollateralRatio), out);
}

bool ComposeCompositeCriterionText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    const int param = row ? CVantrel_Settings::GetCompCriterionRiskParam(row->GetRowKind()) : 0;
    bool found = ComposeWithValue(tmpl, row, Param(row, param), out);
    if (row && param == kRiskPortfolioValue) FillMarginLimitPlaceholders(out, row, found);
    return found;
}

bool ComposeRiskParamText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    return ComposeWithValue(tmpl, row, Param(row, CVantrel_Settings::GetUPParam()), out);
}

bool ComposeGrossLimitText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    return ComposeWithValue(tmpl, row, Param(row, kRiskGrossValue), out);
}

const char* GetKeyCurrencyCode(const CVantrel_MoneyAsset& position) { return position.currency; }

bool ComposeSecurityQuotaText(const std::string& tmpl, const CVantrel_MarginRow* row, const DEPO_ROW* position,
                              std::string& out) {
    bool found = false;
    out = tmpl;
    FillClientPlaceholders(out, row, found);
    ReplaceValueTokens(out, position ? 100 * position->GetQuotaRatio() : 0, found);
    FillLimitKindPlaceholder(out, position ? position->limitKind : 0, found);
    char name[kSecNameSize] = {};
    if (position) GetDepoRowSecName(*position, name, sizeof name);
    ReplacePlaceholder(out, "%glsc", position ? position->secCode : "", found);
    ReplacePlaceholder(out, "%glsn", name, found);
    ReplacePlaceholder(out, "%glta", position ? position->tradeAccount : "", found);
    return found;
}

bool ComposeCurrencyQuotaText(const std::string& tmpl, const CVantrel_MarginRow* row,
                              const CVantrel_MoneyAsset* position, std::string& out) {
    bool found = false;
    out = tmpl;
    FillClientPlaceholders(out, row, found);
    ReplaceValueTokens(out, position ? 100 * position->GetQuotaRatio() : 0, found);
    FillLimitKindPlaceholder(out, position ? position->limitKind : 0, found);
    const char* currency = position ? GetKeyCurrencyCode(*position) : "";
    ReplacePlaceholder(out, "%glsc", currency, found);
    ReplacePlaceholder(out, "%glsn", currency, found);
    ReplacePlaceholder(out, "%glta", position ? position->GetTag() : "", found);
    return found;
}
