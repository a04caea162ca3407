// Notice texts: a composer per margin-call kind turns a template and a margin row into the finished
// subject, e-mail body or SMS text by replacing placeholders. Each composer reports
// whether the template held any placeholder it knows, which tells a template that serves every client
// alike from one that must be composed per client.
#pragma once

#include <string>
#include <vector>

class CVantrel_MarginRow;
class CVantrel_DepoAsset;
class CVantrel_MoneyAsset;
class CVantrel_StoredRows;
struct DEPO_ROW;

// Fixed-point with "." and a leading "-", rounded half away from zero; "INF"/"-INF" for the host's
// infinity marker; empty for a value that is not set (framework/host/not_set.h); exponent form for other
// values too large for fixed point. Decimals above 20 count as 20.
std::string FormatNoticeNumber(double value, int decimals);

// The placeholders of one notice in the fillers' order of precedence. They are replaced in one pass
// over the template: at each place the first token that stands there wins, and the text put in is never
// read again, so a client code, a name or a security name that holds a token reaches the client as it is.
// Every token begins with "%" and holds no other "%", so no token can stand inside another: the pass
// gives what replacing the groups one after another in the template gives.
class NoticeTokens {
public:
    void Add(const char* token, std::string replacement);
    void AddNumber(const char* token, double value, int decimals);
    // "%val", "%Aval", "%.Nval", "%.NNval" and their "A" (absolute) forms.
    void AddValueTokens(double value);
    // The template with every token replaced; true when some token stood in it.
    bool Compose(const std::string& tmpl, std::string& out) const;

private:
    struct Rule {
        std::string token;  // empty for the value tokens
        std::string replacement;
        double value = 0;
    };
    // The length of the token of `rule` that starts at `at`, 0 when none; its text goes to `replacement`.
    static size_t Match(const Rule& rule, const std::string& text, size_t at, std::string& replacement);

    std::vector<Rule> m_rules;
};

// The value tokens alone, replaced in the text.
void ReplaceValueTokens(std::string& text, double value, bool& found);

// "%cc", "%ct", "%cd", "%em", "%UIDs".
void FillClientPlaceholders(NoticeTokens& tokens, const CVantrel_MarginRow* row);
// "%lk" as "T<kind>".
void FillLimitKindPlaceholder(NoticeTokens& tokens, int limitKind);
// "%sm", "%mm", value tokens (spot assets), "%cm", "%im1", "%npr1", "%npr2"; the last two with the
// decimals of the firm's portfolio currency that the last pass of `stored` told (two when none is known).
void FillSpotPlaceholders(NoticeTokens& tokens, const CVantrel_MarginRow* row, const CVantrel_StoredRows* stored);
// "%lk", "%m", "%vd", "%vm", "%eq", "%M1", "%M2", "%M3", "%cm".
void FillMarginLevelPlaceholders(NoticeTokens& tokens, const CVantrel_MarginRow* row);
// "%sm", "%mm".
void FillMarginLimitPlaceholders(NoticeTokens& tokens, const CVantrel_MarginRow* row);

// The composers: the result starts as the template; true when some placeholder was found. Kinds 0 and 1
// read the firms' currencies of `stored`, as FillSpotPlaceholders.
bool ComposePortfolioValuationText(const std::string& tmpl, const CVantrel_MarginRow* row,
                                   const CVantrel_StoredRows* stored, std::string& out);
bool ComposeShortPositionText(const std::string& tmpl, const CVantrel_MarginRow* row, const CVantrel_StoredRows* stored,
                              const DEPO_ROW* position, std::string& out);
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
