/*
 * Turns notice templates into finished texts. Each composer collects placeholders and their
 * replacements for one row in a fresh NoticeTokens, through the shared Fill functions, and then
 * has Compose substitute them in one pass. Where several rules match at the same place, the one
 * added first wins, so the order of the Fill calls matters. A null row or position is accepted and
 * stands for empty texts and zeros, which lets a template be tested for placeholders without a
 * client. The composers return whether a placeholder was found.
 */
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
#include "framework/host/not_set.h"
#include "framework/support/dates.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "store/storage_controller.h"
#include "model/margin_row.h"
#include "model/positions.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kMaxDecimals = 20;
// The longest result accepted in plain notation; FormatNoticeNumber turns to the exponent form
// beyond it.
constexpr size_t kMaxNumberText = 39;
constexpr size_t kSecNameSize = 33;  // 32 characters and the terminator

// Reads one risk parameter of the row, or 0 when there is no row to ask.
double Param(const CVantrel_MarginRow* row, int id) { return row ? row->GetValue(id, false) : 0; }

// Writes n as a decimal number whose last `decimals` digits are the fraction, so 12345 with 2
// gives "123.45". Integer digits are used throughout, which keeps floating-point noise out of the
// text.
std::string FormatFixed(int64_t n, int decimals) {
    const bool negative = n < 0;
    // The magnitude as unsigned, so that the smallest 64-bit value keeps its digits.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string digits = std::to_string(magnitude);
    if (decimals > 0) {
        // Pads until one digit is left before the point: 5 with two decimals becomes "005" and
        // then "0.05".
        if (digits.size() <= static_cast<size_t>(decimals)) digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - decimals, ".");
    }
    // The sign goes in last, because the padding above counts digits only.
    if (negative) digits.insert(0, "-");
    return digits;
}

std::string JoinEMails(const std::vector<std::string>* list) {
    std::string text;
    if (!list) return text;
    for (const std::string& address : *list) {
        if (address.empty()) continue;
        // The separator depends on the text so far, not on the index, so skipped empty addresses
        // leave no stray comma.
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

// Special values are sorted out first, since scaling them would print meaningless digits. Ordinary
// values take the integer path through FormatFixed, and only those too large for 64 bits after
// scaling fall back to snprintf.
std::string FormatNoticeNumber(double value, int decimals) {
    if (CFrontClient::IsInfiniteValue(value)) return DoubleGreaterEq(value, 0) ? "INF" : "-INF";
    // A level or value that is not set leaves its place empty, as the tables show it.
    if (IsNotSetValue(value)) return std::string();
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    // The added half makes the later truncation round halves away from zero: 1.25 with one decimal
    // gives 12.5 + 0.5 = 13 and so "1.3", and -1.25 gives "-1.3". A value such as -0.001 with two
    // decimals truncates to 0 and prints "0.00" without a minus sign.
    const double scaled = value * std::pow(10.0, decimals) + (value >= 0 ? 0.5 : -0.5);
    // Inside this range the truncation to 64 bits is exact and defined.
    if (std::isfinite(scaled) && scaled > -9.2e18 && scaled < 9.2e18) {
        return FormatFixed(static_cast<int64_t>(scaled), decimals);
    }
    char buffer[64];
    const int written = snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    // snprintf returns the length the full text would have had, so this also catches a text cut
    // off by the buffer. The exponent form with at most 20 decimals fits easily.
    if (written < 0 || static_cast<size_t>(written) > kMaxNumberText) {
        snprintf(buffer, sizeof buffer, "%.*E", decimals, value);
    }
    return buffer;
}

void NoticeTokens::Add(const char* token, std::string replacement) {
    // An empty token must not get in here, because Match takes a rule with an empty token for a
    // value rule. A token that is the beginning of another has to be added after it, or the longer
    // one is never reached.
    if (!token || !*token) return;
    m_rules.push_back({token, std::move(replacement), 0});
}

void NoticeTokens::AddNumber(const char* token, double value, int decimals) {
    Add(token, FormatNoticeNumber(value, decimals));
}

// The empty token marks the rule as a value rule; its text is made only at the match, since the
// template chooses the decimals.
void NoticeTokens::AddValueTokens(double value) { m_rules.push_back({std::string(), std::string(), value}); }

// Returns how many characters of the text the rule covers at this place, 0 for no match. The
// replacement is written only on a match.
size_t NoticeTokens::Match(const Rule& rule, const std::string& text, size_t at, std::string& replacement) {
    if (!rule.token.empty()) {
        if (text.compare(at, rule.token.size(), rule.token) != 0) return 0;
        replacement = rule.replacement;
        return rule.token.size();
    }
    // A value token is "%", at most four characters without "%", and "val".
    if (text[at] != '%') return 0;
    // Looks for "val" at one to five characters after the percent sign, which covers the longest
    // form, "%.12Aval". Another "%" ends the search, so that one token cannot swallow the start of
    // the next.
    for (size_t i = at + 1; i <= at + 5 && i < text.size() && text[i] != '%'; ++i) {
        if (text.compare(i, 3, "val") != 0) continue;
        const std::string token = text.substr(at, i + 3 - at);
        const bool digit2 = token.size() > 2 && isdigit(static_cast<unsigned char>(token[2]));
        const bool digit3 = token.size() > 3 && isdigit(static_cast<unsigned char>(token[3]));
        const bool plain = token == "%val" || token == "%Aval";
        // Accepts a point with one or two digits, as in "%.3val", "%.3Aval" or "%.10val". The
        // token has at least the four characters of "%val", so reading index 3 stays in bounds.
        const bool precise = token[1] == '.' && digit2 &&
                             (digit3 || token[3] == 'A' || token.compare(3, std::string::npos, "val") == 0);
        if (!plain && !precise) continue;
        int decimals = 2;
        // "%.3val" gives 3 and "%.10val" gives 1 * 10 + 0 = 10, while the plain forms keep two
        // decimals. Numbers above 20 are clamped by FormatNoticeNumber.
        if (!plain) decimals = digit3 ? (token[2] - '0') * 10 + (token[3] - '0') : token[2] - '0';
        // An "A" in the token asks for the magnitude: -1.5 prints as "1.50" for "%Aval" and as
        // "-1.50" for "%val".
        replacement = FormatNoticeNumber(token.find('A') != std::string::npos ? std::fabs(rule.value) : rule.value,
                                         decimals);
        return token.size();
    }
    return 0;
}

// Walks the template once and never scans inserted text again, so a client code that happens to
// contain a placeholder is left as it is.
bool NoticeTokens::Compose(const std::string& tmpl, std::string& out) const {
    std::string text;
    text.reserve(tmpl.size());
    bool found = false;
    std::string replacement;
    for (size_t at = 0; at < tmpl.size();) {
        size_t length = 0;
        for (const Rule& rule : m_rules) {
            length = Match(rule, tmpl, at, replacement);
            if (length) break;
        }
        if (length) {
            found = true;
            text += replacement;
            at += length;
        } else {
            // Characters that no rule claims are copied, so an unknown placeholder stays visible
            // in the notice.
            text += tmpl[at++];
        }
    }
    // Assigned only after the walk, which allows tmpl and out to be the same string, as
    // ReplaceValueTokens passes them.
    out = std::move(text);
    return found;
}

void ReplaceValueTokens(std::string& text, double value, bool& found) {
    NoticeTokens tokens;
    tokens.AddValueTokens(value);
    // The flag is only ever raised, so a caller can carry it through several replacements.
    if (tokens.Compose(text, text)) found = true;
}

void FillClientPlaceholders(NoticeTokens& tokens, const CVantrel_MarginRow* row) {
    tokens.Add("%cc", row ? row->GetClientCode() : "");
    int date = 0;
    int time = 0;
    GetCurrentDateTime(&date, &time);
    char buffer[64];
    // The time is a number with two digits each for hours, minutes and seconds: 93005 splits into
    // 9, 30 and 5 and prints "09:30:05". The date below is split the same way, with the day in its
    // last two digits and the year in front.
    snprintf(buffer, sizeof buffer, "%02ld:%02ld:%02ld", static_cast<long>(time / 10000),
             static_cast<long>(time / 100 % 100), static_cast<long>(time % 100));
    tokens.Add("%ct", buffer);
    snprintf(buffer, sizeof buffer, "%02ld.%02ld.%04ld", static_cast<long>(date % 100),
             static_cast<long>(date / 100 % 100), static_cast<long>(date / 10000));
    tokens.Add("%cd", buffer);
    const std::vector<std::string>* emails = nullptr;
    const std::set<int>* uids = nullptr;
    // Without a row or loaded settings both lists stay null, and the join functions turn that into
    // empty texts.
    if (row && VantrelSettings()) {
        emails = VantrelSettings()->FindClientEMails(row->GetClientCode(), row->GetFirmCode());
        uids = VantrelSettings()->FindClientUIDs(row->GetClientCode(), row->GetFirmCode());
    }
    tokens.Add("%em", JoinEMails(emails));
    tokens.Add("%UIDs", JoinUIDs(uids));
}

void FillLimitKindPlaceholder(NoticeTokens& tokens, int limitKind) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "T%ld", static_cast<long>(limitKind));
    tokens.Add("%lk", buffer);
}

void FillMarginLimitPlaceholders(NoticeTokens& tokens, const CVantrel_MarginRow* row) {
    tokens.AddNumber("%sm", row ? row->GetSpotStartMargin() : 0, 2);
    tokens.AddNumber("%mm", row ? row->GetSpotMinMargin() : 0, 2);
}

void FillSpotPlaceholders(NoticeTokens& tokens, const CVantrel_MarginRow* row, const CVantrel_StoredRows* stored) {
    FillMarginLimitPlaceholders(tokens, row);
    const double assets = row ? row->GetSpotAssets() : 0;
    tokens.AddValueTokens(assets);
    tokens.AddNumber("%cm", row ? row->GetSpotCorrectedMargin() : 0, 2);
    const double shortfall = row ? row->GetSpotStartMargin() - assets : 0;
    // The amount missing up to the start margin: 500 against assets of 420 gives "80.00", and a
    // surplus gives "0.00" rather than a negative number.
    tokens.AddNumber("%im1", shortfall > 0 ? shortfall : 0, 2);
    int decimals = 2;
    if (row) {
        const std::string currency = GetFirmCurrency(stored, row->GetFirmCode());
        // The two values follow the scale of the firm's currency; two decimals remain when no
        // currency is found for the firm.
        if (!currency.empty()) decimals = CFrontClient::GetCurrencyScale(currency.c_str(), -1);
    }
    tokens.AddNumber("%npr1", row ? row->GetSpotNcr1() : 0, decimals);
    tokens.AddNumber("%npr2", row ? row->GetSpotParam82() : 0, decimals);
}

void FillMarginLevelPlaceholders(NoticeTokens& tokens, const CVantrel_MarginRow* row) {
    FillLimitKindPlaceholder(tokens, row ? row->GetKind() : 0);
    tokens.AddNumber("%m", row ? row->GetSpotMargin() : 0, 2);
    tokens.AddNumber("%vd", row ? row->GetSpotParam5() + row->GetSpotParam6() : 0, 2);
    tokens.AddNumber("%vm", row ? row->GetSpotParam43() + row->GetSpotParam44() : 0, 2);
    tokens.AddNumber("%eq", row ? row->GetSpotAssets() : 0, 2);
    // The levels for qualified clients apply only when the row is marked as qualified and the
    // setting is on as well.
    const bool qualified = row && row->IsQualifiedClient() && CSettings::GetUseQualClients();
    const double restriction = MarginLevelSetting(qualified, CSettings::GetRestrictionMarginLevel(),
                                                  CSettings::GetQualRestrictionMarginLevel());
    tokens.AddNumber("%M1", MarginLevelSetting(qualified, CSettings::GetClosingMarginLevel(),
                                               CSettings::GetQualClosingMarginLevel()), 2);
    tokens.AddNumber("%M2", MarginLevelSetting(qualified, CSettings::GetDemandMarginLevel(),
                                               CSettings::GetQualDemandMarginLevel()), 2);
    tokens.AddNumber("%M3", restriction, 2);
    // Here "%cm" is the restriction level, while FillSpotPlaceholders gives the same token the
    // corrected margin. The two must not fill one NoticeTokens, because the first added would hide
    // the other.
    tokens.AddNumber("%cm", restriction, 2);
}

namespace {

// The position's own placeholders of kinds 1 and 3: its limit kind and three texts.
void FillPositionPlaceholders(NoticeTokens& tokens, int limitKind, const char* const names[3],
                              const char* const texts[3]) {
    FillLimitKindPlaceholder(tokens, limitKind);
    for (int i = 0; i < 3; ++i) tokens.Add(names[i], texts[i]);
}

}  // namespace

bool ComposePortfolioValuationText(const std::string& tmpl, const CVantrel_MarginRow* row,
                                   const CVantrel_StoredRows* stored, std::string& out) {
    NoticeTokens tokens;
    FillClientPlaceholders(tokens, row);
    FillSpotPlaceholders(tokens, row, stored);
    return tokens.Compose(tmpl, out);
}

bool ComposeShortPositionText(const std::string& tmpl, const CVantrel_MarginRow* row, const CVantrel_StoredRows* stored,
                              const DEPO_ROW* position, std::string& out) {
    NoticeTokens tokens;
    FillClientPlaceholders(tokens, row);
    FillSpotPlaceholders(tokens, row, stored);
    // Zeroed, so that the name is an empty text when there is no position. Add copies the texts,
    // so the local buffer need not outlive the call.
    char name[kSecNameSize] = {};
    if (position) GetDepoRowSecName(*position, name, sizeof name);
    static const char* const kNames[3] = {"%nmsc", "%nmsn", "%nmta"};
    const char* const texts[3] = {position ? position->secCode : "", name, position ? position->tradeAccount : ""};
    FillPositionPlaceholders(tokens, position ? position->limitKind : 0, kNames, texts);
    return tokens.Compose(tmpl, out);
}

bool ComposeMarginLevelText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    NoticeTokens tokens;
    FillClientPlaceholders(tokens, row);
    FillMarginLevelPlaceholders(tokens, row);
    return tokens.Compose(tmpl, out);
}

namespace {

// The common path for kinds whose text shows a single figure: the value tokens print it, and "%sm"
// and "%mm" are known only when the margin limits are asked for.
bool ComposeWithValue(const std::string& tmpl, const CVantrel_MarginRow* row, double value, std::string& out,
                      bool withMarginLimits = false) {
    NoticeTokens tokens;
    FillClientPlaceholders(tokens, row);
    tokens.AddValueTokens(value);
    if (withMarginLimits) FillMarginLimitPlaceholders(tokens, row);
    return tokens.Compose(tmpl, out);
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
        // Shows the collateral ratio when it is below its level, and otherwise the row's sum
        // value.
        value = DoubleLess(ratio, CVantrel_MarginCallKinds::GetCLGOLevel()) ? ratio : row->GetSumValue();
    }
    return ComposeWithValue(tmpl, row, value, out);
}

bool ComposePlannedCollateralRatioText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    return ComposeWithValue(tmpl, row, Param(row, kRiskPlannedCollateralRatio), out);
}

bool ComposeCompositeCriterionText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    // The row kind serves as the criterion slot. Only the slot's first parameter reaches the text,
    // even when the criterion tests up to three.
    const int param = row ? CVantrel_MarginCallKinds::GetCompCriterionRiskParam(row->GetRowKind()) : 0;
    return ComposeWithValue(tmpl, row, Param(row, param), out, row && param == kRiskPortfolioValue);
}

bool ComposeRiskParamText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    return ComposeWithValue(tmpl, row, Param(row, CVantrel_MarginCallKinds::GetUPParam()), out);
}

bool ComposeGrossLimitText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
    return ComposeWithValue(tmpl, row, Param(row, kRiskGrossValue), out);
}

const char* GetKeyCurrencyCode(const CVantrel_MoneyAsset& position) { return position.currency; }

namespace {

bool ComposeQuotaText(const std::string& tmpl, const CVantrel_MarginRow* row, double ratio, int limitKind,
                      const char* const texts[3], std::string& out) {
    NoticeTokens tokens;
    FillClientPlaceholders(tokens, row);
    // The ratio is a fraction and the text shows percent: 0.25 becomes 25 and prints as "25.00"
    // for "%val".
    tokens.AddValueTokens(100 * ratio);
    static const char* const kNames[3] = {"%glsc", "%glsn", "%glta"};
    FillPositionPlaceholders(tokens, limitKind, kNames, texts);
    return tokens.Compose(tmpl, out);
}

}  // namespace

bool ComposeSecurityQuotaText(const std::string& tmpl, const CVantrel_MarginRow* row, const DEPO_ROW* position,
                              std::string& out) {
    char name[kSecNameSize] = {};
    if (position) GetDepoRowSecName(*position, name, sizeof name);
    const char* const texts[3] = {position ? position->secCode : "", name, position ? position->tradeAccount : ""};
    return ComposeQuotaText(tmpl, row, position ? position->GetQuotaRatio() : 0, position ? position->limitKind : 0,
                            texts, out);
}

bool ComposeCurrencyQuotaText(const std::string& tmpl, const CVantrel_MarginRow* row,
                              const CVantrel_MoneyAsset* position, std::string& out) {
    const char* currency = position ? GetKeyCurrencyCode(*position) : "";
    // A currency has no separate name here, so its code fills both "%glsc" and "%glsn", and the
    // position's tag takes the place of the trade account.
    const char* const texts[3] = {currency, currency, position ? position->GetTag() : ""};
    return ComposeQuotaText(tmpl, row, position ? position->GetQuotaRatio() : 0, position ? position->limitKind : 0,
                            texts, out);
}
