// Notice texts: a composer per margin-call kind turns a template and a margin row into the finished
// subject, e-mail body or SMS text by replacing placeholders group by group. Each composer reports
// whether the template held any placeholder it knows, which tells a template that serves every client
// alike from one that must be composed per client.
#pragma once

#include <string>

class CVantrel_MarginRow;
class CVantrel_DepoAsset;
class CVantrel_MoneyAsset;
struct DEPO_ROW;

// Fixed-point with "." and a leading "-", rounded half away from zero; "INF"/"-INF" for the host's
// infinity marker; exponent form for values too large for fixed point. Decimals above 20 count as 20.
std::string FormatNoticeNumber(double value, int decimals);

// Every occurrence, left to right; a replacement that holds the token is not expanded again.
void ReplacePlaceholder(std::string& text, const char* token, const std::string& replacement, bool& found);
void ReplaceNumberPlaceholder(std::string& text, const char* token, double value, int decimals, bool& found);
// "%val", "%Aval", "%.Nval", "%.NNval" and their "A" (absolute) forms.
void ReplaceValueTokens(std::string& text, double value, bool& found);

// "%cc", "%ct", "%cd", "%em", "%UIDs".
void FillClientPlaceholders(std::string& text, const CVantrel_MarginRow* row, bool& found);
// "%lk" as "T<kind>".
void FillLimitKindPlaceholder(std::string& text, int limitKind, bool& found);
// "%sm", "%mm", value tokens (spot assets), "%cm", "%im1", "%npr1", "%npr2".
void FillSpotPlaceholders(std::string& text, const CVantrel_MarginRow* row, bool& found);
// "%lk", "%m", "%vd", "%vm", "%eq", "%M1", "%M2", "%M3", "%cm".
void FillMarginLevelPlaceholders(std::string& text, const CVantrel_MarginRow* row, bool& found);
// "%sm", "%mm".
void FillMarginLimitPlaceholders(std::string& text, const CVantrel_MarginRow* row, bool& found);

// The composers: the result starts as the template; true when some placeholder was found.
bool ComposePortfolioValuationText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out);
bool ComposeShortPositionText(const std::string& tmpl, const CVantrel_MarginRow* row, const DEPO_ROW* position,
                              std::string& out);
bool ComposeMarginLevelText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out);
bool ComposeNegativeFundsText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out);
// openPositions: kind 6.
bool ComposeFundsAdequacyText(const std::string& tmpl, const CVantrel_MarginRow* row, bool openPositions,
                              std::string& out);
bool ComposeCollateralRatioText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out);
bool ComposePlannedCollateralRatioText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out);
bool ComposeCompositeCriterionText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out);
bool ComposeRiskParamText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out);
bool ComposeGrossLimitText(const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out);
// Kind 3, adding "%glsc", "%glsn" and "%glta".
bool ComposeSecurityQuotaText(const std::string& tmpl, const CVantrel_MarginRow* row, const DEPO_ROW* position,
                              std::string& out);
bool ComposeCurrencyQuotaText(const std::string& tmpl, const CVantrel_MarginRow* row,
                              const CVantrel_MoneyAsset* position, std::string& out);

// A money position's currency code.
const char* GetKeyCurrencyCode(const CVantrel_MoneyAsset& position);
