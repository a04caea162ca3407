#include "resources/number_fields.h"

#include <iterator>

#include "resources/fx_rollover_dlg_ids.h"
#include "resources/fx_rollover_pages_ids.h"
#include "resources/margin_rollover_pages_ids.h"
#include "resources/mc_kind_pages_ids.h"
#include "resources/mc_spot_pages_ids.h"
#include "resources/move_pos_dlg_ids.h"
#include "resources/resource.h"
#include "resources/rollover_pages_ids.h"

namespace {

using Rule = NUMBER_RULE;

// A double keeps 15 significant digits exactly: no field takes more (its integer digits and decimals; where
// the window gives the decimals, an instrument's price's, the rule's are the most it takes), so that what
// it takes is kept as typed.

// The kinds of number the windows take, as shown.
// A REPO rate in percent, of either sign (its sign may be chosen by the rollover), kept as a fraction.
constexpr Rule kRepoRate = Rule::Of(4, 10).Signed().Percent();
// A compensation (refund) rate in percent, kept as a fraction.
constexpr Rule kRefundRate = Rule::Of(2, 10).Signed().Percent();
// The FX rollover's rates in percent.
constexpr Rule kFxRate = Rule::Of(2, 6).Signed().Percent();
// A level or value of a margin-call condition.
constexpr Rule kCondition = Rule::Of(2, 9).Signed();
// A discount or a spread in percent: from 0 to 100.
constexpr Rule kSpread = Rule::Of(2, 3).UpTo(100).Percent();
constexpr Rule kDiscount = Rule::Of(2, 3).Below(100).Percent();
// A bound of the closing's criterion; none when empty.
constexpr Rule kBound = Rule::Of(2, 10).Signed().EmptyGives(kNumberNotGiven);
// A REPO term in days: one of the terms a client's rollover parameters offer.
constexpr Rule kRepoTerm = Rule::Of(0, 2).From(1).UpTo(90).Required();

constexpr NUMBER_FIELD kTable[] = {
    // The FX rollover: a price shift in the instrument's decimals or a rate, named by its mode's button as
    // the dialog's own checks name them; none when empty.
    {IDD_FX_ROLLOVER, IDC_FXD_STEP0_PRICE, {IDC_FXD_STEP0_PRICE_MODE},
     Rule::Of(6, 6).Signed().DecimalsByWindow().EmptyGives(kNumberNotGiven)},
    {IDD_FX_ROLLOVER, IDC_FXD_STEP0_RATE, {IDC_FXD_STEP0_RATE_MODE}, kFxRate.EmptyGives(kNumberNotGiven)},
    {IDD_FX_ROLLOVER, IDC_FXD_STEP1_PRICE, {IDC_FXD_STEP1_PRICE_MODE},
     Rule::Of(6, 6).Signed().DecimalsByWindow().EmptyGives(kNumberNotGiven)},
    {IDD_FX_ROLLOVER, IDC_FXD_STEP1_RATE, {IDC_FXD_STEP1_RATE_MODE}, kFxRate.EmptyGives(kNumberNotGiven)},
    {IDD_FX_ROLLOVER_PARAMS_PAGE, IDC_RP_REPO_LONG, {IDC_RP_REPO_LABEL}, kFxRate},
    {IDD_FX_ROLLOVER_PARAMS_PAGE, IDC_RP_REPO_SHORT, {IDC_RP_REPO_LABEL}, kFxRate},
    // The margin positions rollover's pages.
    {IDD_PHASE2_ORDER_PARAMS_PAGE, IDC_MP_MIN_ORDER_VALUE, {IDC_MP_MIN_ORDER_VALUE_LABEL}, Rule::Of(2, 10).Percent()},
    {IDD_PHASE1_ROLLOVER_PARAMS_PAGE, IDC_MP_MONEY_COEFF, {IDC_MP_MONEY_COEFF_LABEL}, Rule::Of(2, 10).EmptyGives(1.0)},
    {IDD_PHASE1_ROLLOVER_PARAMS_PAGE, IDC_RP_REFUND_LONG, {IDC_RP_REFUND_LABEL}, kRefundRate},
    {IDD_PHASE1_ROLLOVER_PARAMS_PAGE, IDC_RP_REFUND_SHORT, {IDC_RP_REFUND_LABEL}, kRefundRate},
    {IDD_PHASE1_ROLLOVER_PARAMS_PAGE, IDC_RP_REPO_LONG, {IDC_RP_REPO_LABEL}, kRepoRate},
    {IDD_PHASE1_ROLLOVER_PARAMS_PAGE, IDC_RP_REPO_SHORT, {IDC_RP_REPO_LABEL}, kRepoRate},
    {IDD_PHASE2_ROLLOVER_PARAMS_PAGE, IDC_RP_REFUND_LONG, {IDC_RP_REFUND_LABEL}, kRefundRate},
    {IDD_PHASE2_ROLLOVER_PARAMS_PAGE, IDC_RP_REFUND_SHORT, {IDC_RP_REFUND_LABEL}, kRefundRate},
    {IDD_PHASE2_ROLLOVER_PARAMS_PAGE, IDC_RP_REPO_LONG, {IDC_RP_REPO_LABEL}, kRepoRate},
    {IDD_PHASE2_ROLLOVER_PARAMS_PAGE, IDC_RP_REPO_SHORT, {IDC_RP_REPO_LABEL}, kRepoRate},
    // The margin-call pages.
    {IDD_MC_ADEQUACY_FUNDS_PAGE, IDC_SFR_DANGER_LEVEL, {IDC_SFR_DANGER}, kCondition},
    {IDD_MC_ADEQUACY_FUNDS_PAGE, IDC_SFR_CRITICAL_LEVEL, {IDC_SFR_CRITICAL}, kCondition},
    {IDD_MC_ADEQUACY_FUNDS_PAGE, IDC_SFR_CLGO_VALUE, {IDC_SFR_DONT_SEND_IF_CLGO}, kCondition},
    {IDD_MC_LIQUIDITY_RATIO_PAGE, IDC_CLGO_LEVEL, {IDC_CLGO_NOTIFY}, kCondition},
    {IDD_MC_PLANNED_LIQUIDITY_RATIO_PAGE, IDC_CLGO_LEVEL, {IDC_CLGO_NOTIFY}, kCondition},
    {IDD_MC_COMPOSITE_PAGE, IDC_COMP_LEVEL_0, {IDC_COMP_LEVEL_LABEL_0}, kCondition},
    {IDD_MC_COMPOSITE_PAGE, IDC_COMP_VALUE1_0, {IDC_COMP_VALUE1_LABEL_0}, kCondition},
    {IDD_MC_COMPOSITE_PAGE, IDC_COMP_VALUE2_0, {IDC_COMP_VALUE2_LABEL_0}, kCondition},
    {IDD_MC_COMPOSITE_PAGE, IDC_COMP_LEVEL_1, {IDC_COMP_LEVEL_LABEL_1}, kCondition},
    {IDD_MC_COMPOSITE_PAGE, IDC_COMP_VALUE1_1, {IDC_COMP_VALUE1_LABEL_1}, kCondition},
    {IDD_MC_COMPOSITE_PAGE, IDC_COMP_VALUE2_1, {IDC_COMP_VALUE2_LABEL_1}, kCondition},
    {IDD_MC_COMPOSITE_PAGE, IDC_COMP_LEVEL_2, {IDC_COMP_LEVEL_LABEL_2}, kCondition},
    {IDD_MC_COMPOSITE_PAGE, IDC_COMP_VALUE1_2, {IDC_COMP_VALUE1_LABEL_2}, kCondition},
    {IDD_MC_COMPOSITE_PAGE, IDC_COMP_VALUE2_2, {IDC_COMP_VALUE2_LABEL_2}, kCondition},
    {IDD_MC_RISK_PARAM_PAGE, IDC_UP_LEVEL, {IDC_UP_LEVEL_LABEL}, kCondition},
    {IDD_MC_GROSS_LIMIT_PAGE, IDC_GL_LIMIT, {IDC_GL_LIMIT_LABEL}, Rule::Of(2, 9)},
    {IDD_OTHER_SCHEMAS_PAGE, IDC_OS_QUOTA, {IDC_OS_SEND_QUOTA}, Rule::Of(2, 3).Percent()},
    {IDD_PAGE_SENDING_MC, IDC_MCP_MIN_TIME, {IDC_MCP_MIN_TIME_LABEL}, Rule::Of(0, 8).From(1)},
    {IDD_PAGE_SENDING_MC, IDC_MCP_THRESHOLD, {IDC_MCP_THRESHOLD_LABEL}, Rule::Of(4, 4).Above(0)},
    {IDD_PAGE_SENDING_MC, IDC_MCP_DIMLESS, {IDC_MCP_DIMLESS_LABEL}, Rule::Of(4, 4).Above(0)},
    {IDD_PAGE_SENDING_MC, IDC_MCP_FUNDS_DELTA, {IDC_MCP_FUNDS_DELTA_LABEL}, Rule::Of(2, 8).Above(0)},
    {IDD_PAGE_SENDING_EMAIL, IDC_EMP_PORT, {IDC_EMP_SERVER_LABEL}, Rule::Of(0, 5).From(1).UpTo(65535).Required()},
    // The position rollover: its launch dialog and pages.
    {IDD_MOVE_POSITIONS, IDC_MPD_REPO_RATE, {IDC_MPD_RATE_LABEL}, kRepoRate.Required()},
    {IDD_MOVE_POSITIONS, IDC_MPD_START_DISCOUNT, {IDC_MPD_DISCOUNT_LABEL},
     Rule::Of(4, 3).Below(100).Percent().DecimalsByWindow().EmptyGives(kNumberNotGiven)},
    {IDD_MOVE_POSITIONS, IDC_MPD_COMPENSATION, {IDC_MPD_COMPENSATION_LABEL}, kRefundRate.EmptyGives(kNumberNotGiven)},
    {IDD_POS_ROLLOVER_PARAMS_PAGE, IDC_RP_REFUND_LONG, {IDC_RP_REFUND_LABEL}, kRefundRate.Required()},
    {IDD_POS_ROLLOVER_PARAMS_PAGE, IDC_RP_REPO_LONG, {IDC_RP_REPO_LABEL}, kRepoRate.Required()},
    {IDD_POS_ROLLOVER_PARAMS_PAGE, IDC_RP_REFUND_SHORT, {IDC_RP_REFUND_LABEL}, kRefundRate.Required()},
    {IDD_POS_ROLLOVER_PARAMS_PAGE, IDC_RP_REPO_SHORT, {IDC_RP_REPO_LABEL}, kRepoRate.Required()},
    {IDD_POS_ROLLOVER_PARAMS_PAGE, IDC_RP_COMMISSION_LONG, {IDC_RP_COMMISSION_LABEL}, Rule::Of(2, 10).Signed().Required()},
    {IDD_POS_ROLLOVER_PARAMS_PAGE, IDC_RP_COMMISSION_SHORT, {IDC_RP_COMMISSION_LABEL}, Rule::Of(2, 10).Signed().Required()},
    // Empty: no largest volume.
    {IDD_POS_ROLLOVER_PARAMS_PAGE, IDC_RP_MAX_VOLUME, {IDC_RP_MAX_VOLUME_LABEL}, Rule::Of(2, 13).Above(0)},
    {IDD_POS_ORDER_PARAMS_PAGE, IDC_PO_MIN_DISCOUNT, {IDC_PO_MIN_DISCOUNT_LABEL}, kDiscount.Required()},
    // The what-if calculator.
    {IDD_MARGINAL_CALCULATOR, IDC_CALC_CHANGE, {IDC_CALC_CHANGE_LABEL}, Rule::Of(2, 10).Signed()},
    {IDD_MARGINAL_CALCULATOR, IDC_CALC_TARGET, {IDC_CALC_ROW_FREE, IDC_CALC_PLAN_LABEL}, Rule::Of(2, 10).Signed()},
    // The closing: a rule's values (their ranges follow the rule's kind), the dialog's bounds and the
    // orders' spreads.
    {IDD_EDIT_CLOSE_RULE, IDC_RULE_RESERVE, {IDC_RULE_RESERVE_LABEL}, kCondition.Required()},
    {IDD_EDIT_CLOSE_RULE, IDC_RULE_QUAL, {IDC_RULE_QUAL_LABEL}, kCondition.EmptyGives(kNumberNotGiven)},
    {IDD_CLOSE_POSITIONS, IDC_CP_FUNDS_FROM, {IDC_CP_TITLE, IDC_CP_BY_FUNDS_LEVEL, IDC_CP_FUNDS_GREATER}, kBound},
    {IDD_CLOSE_POSITIONS, IDC_CP_FUNDS_TO, {IDC_CP_TITLE, IDC_CP_BY_FUNDS_LEVEL, IDC_CP_FUNDS_LESS}, kBound},
    {IDD_CLOSE_POSITIONS, IDC_CP_MARGIN_FROM, {IDC_CP_TITLE, IDC_CP_BY_MARGIN_LEVEL, IDC_CP_MARGIN_GREATER},
     Rule::Of(2, 3).From(-100).UpTo(100).EmptyGives(kNumberNotGiven)},
    {IDD_CLOSE_POSITIONS, IDC_CP_MARGIN_TO, {IDC_CP_TITLE, IDC_CP_BY_MARGIN_LEVEL, IDC_CP_MARGIN_LESS},
     Rule::Of(2, 3).From(-100).UpTo(100).EmptyGives(kNumberNotGiven)},
    {IDD_CLOSE_POSITIONS, IDC_CP_PARAM_FROM, {IDC_CP_TITLE, IDC_CP_BY_DERIVATIVES, IDC_CP_PARAM_GREATER},
     Rule::Of(2, 9).Signed().EmptyGives(kNumberNotGiven)},
    {IDD_CLOSE_POSITIONS, IDC_CP_PARAM_TO, {IDC_CP_TITLE, IDC_CP_BY_DERIVATIVES, IDC_CP_PARAM_LESS},
     Rule::Of(2, 9).Signed().EmptyGives(kNumberNotGiven)},
    {IDD_CLOSE_ORDER_PARAMS_PAGE, IDC_OP_SPREAD, {IDC_OP_SPREAD_LABEL}, kSpread.Required()},
    {IDD_CLOSE_ORDER_PARAMS_PAGE, IDC_OP_SMALL_SPREAD, {IDC_OP_SMALL_SPREAD_LABEL}, kSpread},
    // The margin positions rollover's launch dialog.
    {IDD_MARGINAL_ROLLOVER, IDC_MR_REPO_RATE_LONG, {}, kRepoRate.Required()},
    {IDD_MARGINAL_ROLLOVER, IDC_MR_REPO_RATE_SHORT, {}, kRepoRate.Required()},
    {IDD_MARGINAL_ROLLOVER, IDC_MR_REFUND_LONG, {}, kRefundRate},
    {IDD_MARGINAL_ROLLOVER, IDC_MR_REFUND_SHORT, {}, kRefundRate},
    {IDD_MARGINAL_ROLLOVER, IDC_MR_REPO_TERM, {}, kRepoTerm},
    // The small editors: an internal client's share of its assets, a client's own REPO rates (none when
    // empty; the FX rollover's in 2 decimals), a price.
    {IDD_CLIENT_ASSET_PERCENT, IDC_ASSET_PERCENT, {IDC_ASSET_PERCENT_LABEL}, Rule::Of(2, 3).Above(0).UpTo(100).Percent().Required()},
    {IDD_CLIENT_MOVE_PARAMS, IDC_RATE_LONG, {IDC_RATE_LONG_LABEL}, kRepoRate.DecimalsByWindow().EmptyGives(kNumberNotGiven)},
    {IDD_CLIENT_MOVE_PARAMS, IDC_RATE_SHORT, {IDC_RATE_SHORT_LABEL}, kRepoRate.DecimalsByWindow().EmptyGives(kNumberNotGiven)},
    {IDD_CLIENT_MOVE_PARAMS_SHORT, IDC_RATE_LONG, {IDC_RATE_LONG_LABEL}, kRepoRate.DecimalsByWindow().EmptyGives(kNumberNotGiven)},
    {IDD_CLIENT_MOVE_PARAMS_SHORT, IDC_RATE_SHORT, {IDC_RATE_SHORT_LABEL}, kRepoRate.DecimalsByWindow().EmptyGives(kNumberNotGiven)},
    {IDD_ENTER_PRICE, IDC_PRICE, {IDC_PRICE_LABEL}, Rule::Of(6, 9).Above(0).DecimalsByWindow().Required()},
};

}  // namespace

const std::vector<NUMBER_FIELD>& NumberFields() {
    static const std::vector<NUMBER_FIELD> fields(std::begin(kTable), std::end(kTable));
    return fields;
}

std::vector<NUMBER_FIELD> NumberFieldsOf(int templateId) {
    std::vector<NUMBER_FIELD> fields;
    for (const NUMBER_FIELD& field : kTable) {
        if (field.templateId == templateId) fields.push_back(field);
    }
    return fields;
}

const NUMBER_FIELD& NumberFieldOf(int templateId, int id) {
    for (const NUMBER_FIELD& field : kTable) {
        if (field.templateId == templateId && field.id == id) return field;
    }
    static const NUMBER_FIELD kNone = {0, 0, {}, Rule::Of(0, 0).Above(0).Below(0).Required()};
    return kNone;
}
