/*
 * Turns clients' negative positions in one currency into pairs of FX orders, one for the client
 * and a mirror for the donor, and hands them on for creation. RunFxRollover first settles orders
 * that already exist, then walks the clients and their money rows. RollOverFxPosition sizes each
 * position through a one-step or a two-step schema into a group of its own, which joins the run
 * only when it is complete. Rates from the repo templates come last, because they need the volumes
 * of all groups. Refusals gather as reasons in a message that the run shows for each position.
 */
#include "rollover/fx/fx_rollover.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <vector>

#include "rollover/common/rollover_classes.h"
#include "rollover/common/rollover_collect.h"
#include "rollover/common/rollover_leverage.h"
#include "rollover/orders/rollover_orders.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/support/notices.h"
#include "framework/host/host_records.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/host/sec_params.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "model/calculator_setup.h"
#include "model/closing_shared.h"
#include "model/fx_instruments.h"
#include "model/margin_row.h"
#include "model/order_forms.h"
#include "model/positions.h"
#include "resources/resource.h"
#include "rollover/common/fx_prices.h"
#include "rollover/fx/fx_quantity.h"
#include "rollover/common/rollover_terms.h"
#include "settings/fx_settings.h"

namespace {

constexpr int kFxTransKind = 1;
constexpr int kOrderTypeDefaultValues = 6;
constexpr int kOrderTypeGivenValues = 3;
// Bounds the text of a notice and of the question about existing orders, in bytes without the
// terminator.
constexpr size_t kMessageLength = 512;

// Longer text is cut at kMessageLength without a sign that anything was dropped, so the important
// part has to stand first.
void ShowFxMessage(const std::string& text, int kind = kNoticeError) {
    const std::string cut = text.substr(0, kMessageLength);
    PostNotice(cut.c_str(), kind, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_FX_ROLLOVER_LABEL).c_str(), false);
}

// The opening of a refusal. RunFxRollover remembers its length and takes anything appended after
// it as a reason to show, so the text must be complete before AppendReason adds to it.
std::string CannotPrepareText(const char* firm, const char* client) {
    return FormatResText(IDS_FX_CANNOT_PREPARE, CFrontClient::ClientCodeToFio(client), firm);
}

// Slot 1 of a step's instruments is the small-lot one and is looked up in the settings' class,
// while slot 0, the main one, is looked up in the class of the parameters. Callers read a negative
// result as no such instrument and must test it before using the index.
int SmallLotInstrument(const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings, int step) {
    return FindFxInstrument(settings.SmallLotClassCode(), params.GetStepInstrument(step, 1));
}

// An instrument that cannot be loaded counts as not quoted in the currency, so the caller goes on
// with the base-currency branch.
bool IsQuoteCurrency(const char* currency, int secIndex) {
    SEC_INFO security;
    if (!security.Load(secIndex, false)) return false;
    return SameCurrencyCode(currency, GetFxQuoteCurrency(secIndex, security).c_str());
}

// The second test takes in everything above the marker, infinity included. A NaN fails an ordered
// comparison, which is why FillFxOrder tests the rate for being finite as well.
bool IsNotSet(double value) { return DoubleEqual(value, kNotSetValue) || value >= kNotSetValue; }

// Price and rate by the step's values or the default rate, partner, account, donor and comment.
bool FillFxOrder(int step, const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings,
                 const CVantrel_MoneyAsset& money, int classFlags, const std::string& partnerName,
                 const std::string& account, CVantrel_MoveOrder& order, std::string& message) {
    order.SetFirmCode(money.firmCode);
    order.SetClientCode(money.clientCode);
    // Picks the entry of every two-element setting here: the rate, the step values and the broker
    // reference. It follows the order's stage, so the order must be built for the right stage
    // before it comes to this function.
    const int side = order.GetStage() == 1 ? 1 : 0;
    const int secIndex = order.GetSecurityIndex();
    double price = 0, rate = 0;
    if (params.IsStepDefaultValues(step)) {
        const ROLLOVER_PARAM_VALUE* own = settings.kind.FindClientRepoParam(money.clientCode, side);
        // The client's own rate wins over the common one only when it is set; an entry that exists
        // with an unset rate falls back to the common rate.
        rate = own && !IsNotSet(own->repoRate) ? own->repoRate : settings.kind.repoRate[side];
        // The marker for an unset rate must not pass through the sign rule, or the later IsNotSet
        // tests might no longer recognise it.
        if (!IsNotSet(rate)) rate = settings.repoRates.SignedRate(side, rate);
        const double base = GetFxBasePrice(secIndex, params.GetCurrency());
        if (!IsNotSet(rate)) price = CalcRatePriceDelta(rate * 100, secIndex, params.GetCurrency());
        // A base price that is none (0, below 0, infinite) or one whose shift the host could not hold
        // gives no price: the position is refused, never traded at such a value.
        if (!(base > 0) || !std::isfinite(base) ||
            (!IsNotSet(rate) && !FitsOrderPrice(price, GetSecScale(secIndex)))) {
            SEC_INFO security;
            security.Load(secIndex, false);
            AppendReason(message, FormatResText(IDS_FX_NO_BASE_PRICE, RowText(security.code).c_str()));
            return false;
        }
    } else {
        // Given values are taken as they stand: no base price is read and no sign rule is applied
        // to the rate.
        price = params.GetStepValue1(step, side);
        rate = params.GetStepValue2(step, side);
    }
    // Both branches meet here. A default rate that is unset skips the price check above and is
    // refused at this point, so the reason names the missing value and not the base price.
    if (IsNotSet(price) || IsNotSet(rate) || !FitsOrderPrice(price, GetSecScale(secIndex)) || !std::isfinite(rate)) {
        SEC_INFO security;
        security.Load(secIndex, false);
        AppendReason(message, FormatResText(IDS_FX_STEP_VALUE_NOT_SET, RowText(security.code).c_str()));
        return false;
    }
    order.SetPrice(price);
    order.SetRepoRate(rate);
    order.SetPartner(settings.partner.c_str(), partnerName.c_str());
    order.SetAccount(account.c_str());
    order.SetDonorCode(params.GetDonorClient());
    order.SetComment(classFlags, money.clientCode, settings.kind.brokerRef[side].c_str());
    return true;
}

// Builds the bare order; the price, rate, parties and quantity are still to be filled in. The type
// depends on whether the step uses default or given values, the same choice that FillFxOrder makes
// for the price.
CVantrel_MoveOrder NewClientOrder(const FX_ROLLOVER_PARAMS& params, int step, int side, int secIndex) {
    const int type = params.IsStepDefaultValues(step) ? kOrderTypeDefaultValues : kOrderTypeGivenValues;
    return CVantrel_MoveOrder(kRolloverFx, kFxTransKind, type, side, 0, secIndex, -1);
}

// A step-0 pair goes after the last step-0 pair, a step-1 pair to the end: first steps come first.
void AddPair(std::list<MOVE_ORDER_PAIR>& pairs, const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings,
             int classFlags, int step, const CVantrel_MoveOrder& order) {
    // The mirror is a copy, so the order must already have its price, quantity and commission.
    // Later changes to one of the two do not reach the other, which is why AddToLatestPairOf
    // updates both.
    CVantrel_MoveOrder mirror = order;
    MakeDonorMirrorOrder(mirror, classFlags, params.GetDonorClient(), params.GetDonorAccount(),
                         settings.kind.brokerRef[order.GetStage() == 1 ? 1 : 0].c_str());
    MOVE_ORDER_PAIR pair(step, order, mirror);
    if (step != 0) {
        pairs.push_back(pair);
        return;
    }
    // With steps 0, 0, 1 in the list, a new step-0 pair goes in front of the 1. When no later step
    // is present the search gives the end, and the pair is appended.
    auto position = std::find_if(pairs.begin(), pairs.end(), [](const MOVE_ORDER_PAIR& p) { return p.value != 0; });
    pairs.insert(position, pair);
}

// One source of money to try, with the instrument to trade for it. The main and the small-lot
// entry of a step point at the same amount, so whatever the main order spends is already gone when
// the small-lot entry is reached.
struct FundingEntry {
    int step;
    double* amount;
    // Whether the quantity is rounded up. A main instrument rounds up when the step has no
    // small-lot instrument with decimals of its own that could take the remainder.
    bool roundUp;
    int secIndex;
    // True when the order's cost is taken off the amount and the order gets its own pair; false
    // for clearing money, whose quantity is first offered to an existing pair of the same
    // instrument.
    bool ownFunds;
};

// The pairs made for one position join the run only when every order of them may be made; otherwise the
// position is refused whole, with the reason.
bool AllPairsSound(const MOVE_ORDER_VALUE& value, std::list<MOVE_ORDER_PAIR>& pairs, std::string& message) {
    for (MOVE_ORDER_PAIR& pair : pairs) {
        if (IsSoundRolloverPair(pair.first, &pair.followUp, value)) continue;
        // The check says only that the pair is unsound, so the reason is picked here: a quantity
        // of zero or below is reported as a position too large, anything else as a price problem.
        if (pair.first.GetQuantity().second <= 0) {
            AppendReason(message, LoadResString(IDS_FX_POSITION_TOO_LARGE));
        } else {
            AppendReason(message, FormatResText(IDS_FX_NO_BASE_PRICE, pair.first.GetSecurityCode().c_str()));
        }
        return false;
    }
    return true;
}

// The funds a two-step run pays from, in the order they are spent: each step's own funds in its main
// instrument, then in its small-lot one, then the funds its clearing requirements hold. An entry's amount
// is the `own` or `clearing` it spends, so the plan stays where it was made.
struct FUNDING_PLAN {
    // Indexed by step. The entries hold addresses inside these two arrays, so the vector may grow
    // freely, but the arrays must outlive it and must not move.
    double own[2] = {0, 0};
    double clearing[2] = {0, 0};
    std::vector<FundingEntry> entries;

    FUNDING_PLAN() = default;
    // The entries of a copy would go on pointing at the amounts of the plan it was copied from,
    // and spending through one would change the other.
    FUNDING_PLAN(const FUNDING_PLAN&) = delete;
    FUNDING_PLAN& operator=(const FUNDING_PLAN&) = delete;
};

// Each enabled step's funds: the client's position in the other currency of the step's main instrument,
// less (with the settings' choice, for client types 4 and 5) the clearing requirements in it, which are
// spent last.
void PlanFunding(const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings,
                 const CVantrel_MoneyAsset& money, const std::map<int, CVantrel_MoneyAsset>& moneyRows, int clientType,
                 FUNDING_PLAN& plan) {
    const char* currency = params.GetCurrency();
    int main[2], small[2];
    int16_t smallDecimals[2];
    for (int s = 0; s < 2; ++s) {
        main[s] = FindFxInstrument(params.GetClassCode(), params.GetStepInstrument(s, 0));
        small[s] = SmallLotInstrument(params, settings, s);
        smallDecimals[s] = static_cast<int16_t>(small[s] >= 0 ? GetQtyScale(small[s]) : 0);
    }
    for (int s = 0; s < 2; ++s) {
        SEC_INFO security;
        // A skipped step keeps zeros in both own and clearing, so the two loops below make no
        // entries for it either and never use its missing main instrument.
        if (!params.IsStepEnabled(s) || main[s] < 0 || !security.Load(main[s], false)) continue;
        const std::string quote = GetFxQuoteCurrency(main[s], security);
        // The currency paid with is the opposite side of the pair: for an instrument with base USD
        // and quote RUB, rolling USD spends RUB and rolling RUB spends USD.
        const std::string other =
            SameCurrencyCode(currency, quote.c_str()) ? GetFxBaseCurrency(main[s], security) : quote;
        const double sum = SumMoneyPosition(moneyRows, clientType, other.c_str(), money.tag);
        double requirements = 0;
        if (settings.firstByClearingRequirements && (clientType == 4 || clientType == 5)) {
            requirements = SumFxClearingRequirements(moneyRows, other.c_str(), money.tag);
        }
        // Splits the sum so that the parts never exceed it. With a sum of 100 and requirements of
        // 30, clearing is 30 and own is 70. With requirements of 150, clearing is 100 and own is
        // -50, so only a clearing entry is made. Negative requirements leave own at the full sum.
        plan.clearing[s] = std::min(requirements, sum);
        plan.own[s] = std::min(sum, sum - requirements);
        if (DoubleGreater(plan.own[s], 0)) {
            plan.entries.push_back({s, &plan.own[s], smallDecimals[s] < 1, main[s], true});
        }
    }
    // A loop of its own, so that both steps' main instruments are tried before either small-lot
    // one. The test sees the amounts as planned; by the time the entry is reached the main order
    // may have used them up.
    for (int s = 0; s < 2; ++s) {
        if (DoubleGreater(plan.own[s], 0) && small[s] >= 0) plan.entries.push_back({s, &plan.own[s], true, small[s], true});
    }
    for (int s = 0; s < 2; ++s) {
        if (DoubleGreater(plan.clearing[s], 0)) plan.entries.push_back({s, &plan.clearing[s], true, main[s], false});
    }
}

// What converts an order's quantity of an instrument into the money position.
struct FX_CONVERSION {
    double rate = 0;
    int lot = 1;
    double face = 1;
};

// Gathers the figures that turn lots back into money after an order is sized. The quote flag must
// be the one used for sizing, since the direction of the rate depends on it.
FX_CONVERSION ConversionOf(const CVantrel_MoneyAsset& money, int secIndex, bool quote) {
    FX_CONVERSION conversion;
    GetFxConversionParams(money, secIndex, quote, &conversion.rate, &conversion.lot, nullptr);
    conversion.face = GetFaceValue(secIndex);
    // A face value the host does not give counts as 1 on both sides of the order, so that the funds
    // spent fall as the position rises.
    if (DoubleEqual(conversion.face, 0)) conversion.face = 1;
    return conversion;
}

// Adds the quantity to the latest pair of the security, both its orders; false when there is none.
bool AddToLatestPairOf(std::list<MOVE_ORDER_PAIR>& pairs, int secIndex, const SCALED_VALUE& quantity) {
    // Searches from the back, so the latest pair in the list is the one that grows. The price and
    // rate of that pair stay as they were; only the quantity and the commission change.
    auto same = std::find_if(pairs.rbegin(), pairs.rend(),
                             [&](const MOVE_ORDER_PAIR& p) { return p.first.GetSecurityIndex() == secIndex; });
    if (same == pairs.rend()) return false;
    for (CVantrel_MoveOrder* o : {&same->first, &same->followUp}) {
        const SCALED_VALUE had = o->GetQuantity();
        // Adds the raw numbers directly, which works because both quantities belong to the same
        // instrument and so share its decimals: 250 and 100 give 350.
        o->SetQuantity(static_cast<double>(had.second + quantity.second), true);
        o->CalcCommission(0);
    }
    return true;
}

void ShowShortOfFunds(const CVantrel_MoneyAsset& money) {
    // The extra byte holds the terminator. An overlong client name is cut by snprintf, and
    // ShowFxMessage then has nothing more to remove.
    char text[kMessageLength + 1];
    snprintf(text, sizeof text, "%s (%s: %s)", LoadResString(IDS_NOT_ENOUGH_ROLLOVER_ASSETS).c_str(),
             LoadResString(IDS_CLIENT_WORD).c_str(), CFrontClient::ClientCodeToFio(money.clientCode));
    ShowFxMessage(text, kNoticeWarning);
}

// Spends the plan's entries in order until the negative position reaches zero or the entries run
// out. Each order raises the position and lowers the funds it came from, so every entry is sized
// against what the earlier ones left. A failure may leave pairs in the list; the caller drops the
// whole group then.
bool RunTwoStepSchema(const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings,
                      const CVantrel_MarginRow& row, const CVantrel_MoneyAsset& money,
                      const std::map<int, CVantrel_MoneyAsset>& moneyRows,
                      int classFlags, const std::string& partnerName, const std::string& account, std::string& message,
                      std::list<MOVE_ORDER_PAIR>& pairs, FX_RUN_STATS* stats) {
    const char* currency = params.GetCurrency();
    const int clientType = row.GetClientType();
    FUNDING_PLAN funding;
    PlanFunding(params, settings, money, moneyRows, clientType, funding);

    double position = CalcMoneyPosition(clientType, money);
    double paid = 0;
    for (const FundingEntry& entry : funding.entries) {
        // The position starts below zero and climbs. Once it is no longer negative the remaining
        // entries, clearing money among them, stay untouched.
        if (!DoubleLess(position, 0)) break;
        const bool quote = IsQuoteCurrency(currency, entry.secIndex);
        CVantrel_MoveOrder order = NewClientOrder(params, entry.step, quote ? 0 : 1, entry.secIndex);
        if (!FillFxOrder(entry.step, params, settings, money, classFlags, partnerName, account, order, message)) {
            return false;
        }
        SEC_INFO security;
        security.Load(entry.secIndex, false);
        double amount = *entry.amount;
        // The commissions paid so far come off a local copy and not off the plan. The running
        // total is deducted afresh for each entry, so writing it back would count the earlier
        // commissions twice.
        if (paid > 0 && IsRoubleCode(GetFxBaseCurrency(entry.secIndex, security).c_str())) amount -= paid;
        double commission = 0;
        int passes = 0;
        const bool sized = SetFxOrderQuantity(money, quote, entry.secIndex, position, amount, entry.roundUp,
                                              &commission, message, order, &passes);
        // Recorded before the result is tested, so the statistics include the passes of a sizing
        // that failed.
        if (stats) stats->largestQuantityPasses = std::max(stats->largestQuantityPasses, passes);
        if (!sized) return false;
        const SCALED_VALUE quantity = order.GetQuantity();
        // These funds buy nothing at the instrument's step. That is no error: the next entry may
        // have more money or a smaller lot.
        if (quantity.second == 0) continue;
        paid += commission;

        const FX_CONVERSION conversion = ConversionOf(money, entry.secIndex, quote);
        const double n = ScaledToDouble(quantity);
        // The gain in the position's currency. For 3 lots of 1000 at rate 80 and face 1, quote
        // adds 3 x 1000 x 80 = 240000; otherwise the gain is the 3000 units themselves.
        position += quote ? n * conversion.lot * conversion.rate / conversion.face : n * conversion.lot;
        // A rouble position also bears the commission. One of -240000 that gains 240000 and pays
        // 50 ends at -50, so the loop goes on to the next entry.
        if (IsRoubleCode(currency)) position -= order.GetCommission();
        // The cost is the counterpart of the gain. In the quote case 3 lots of 1000 take 3000 off
        // the funds; otherwise, at rate 0.0125 and face 1, they take 3000 / 0.0125 = 240000.
        if (entry.ownFunds) {
            *entry.amount -= quote ? n * conversion.lot : n * conversion.lot / conversion.rate * conversion.face;
        } else if (AddToLatestPairOf(pairs, entry.secIndex, quantity)) {
            continue;
        }
        AddPair(pairs, params, settings, classFlags, entry.step, order);
    }
    // What the funds could not cover is said, not left silently unrolled.
    if (DoubleLess(position, 0)) ShowShortOfFunds(money);
    return true;
}

// Covers the whole position with sell orders in step 0's main instrument, then covers what
// rounding left open with the small-lot one. Unlike the two-step schema it looks at no funds: the
// quantities follow from the position alone.
bool RunOneStepSchema(const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings,
                      const CVantrel_MarginRow& row, const CVantrel_MoneyAsset& money,
                      int classFlags, const std::string& partnerName,
                      const std::string& account, std::string& message, std::list<MOVE_ORDER_PAIR>& pairs) {
    const char* code = params.GetStepInstrument(0, 0);
    const int main = FindFxInstrument(params.GetClassCode(), code);
    if (main < 0) {
        AppendReason(message, FormatResText(IDS_NOT_FOUND_IN_CLASS, code ? code : "", params.GetClassCode()));
        return false;
    }
    const double position = CalcMoneyPosition(row.GetClientType(), money);
    const int lotSize = GetLotSize(main);
    if (lotSize <= 0) {
        AppendReason(message, FormatResText(IDS_FX_ZERO_LOT, code));
        return false;
    }
    // Written as a negated comparison so that a NaN is refused too. The bound equals 2^63 as a
    // double; a count of exactly that size passes here and is caught below as a saturated
    // quantity.
    if (!(std::fabs(position) / lotSize <= 9.223372036854776e18)) {
        AppendReason(message, LoadResString(IDS_FX_POSITION_TOO_LARGE));
        return false;
    }
    const int small = SmallLotInstrument(params, settings, 0);
    const int16_t smallDecimals = static_cast<int16_t>(small >= 0 ? GetQtyScale(small) : 0);
    double rate = 0;
    int lot = 1;
    GetFxConversionParams(money, main, false, &rate, &lot, nullptr);
    // The position is in the base currency and there is no cap, so the zero funds and the rate
    // have no effect on the result. With 0 decimals the raw value is the number of whole lots.
    const FX_QUANTITY lots = CalcFxQuantity(std::fabs(position), false, 0, lot, smallDecimals < 1, 0, rate, nullptr);
    if (lots.raw == kFxQuantityTooLarge) {
        AppendReason(message, LoadResString(IDS_FX_POSITION_TOO_LARGE));
        return false;
    }
    // What the main lots leave open, negative when they fall short. With both lot figures at 1000,
    // -2400 rounds to 2 lots and leaves -400, while -2700 rounds to 3 lots and leaves +300, which
    // needs no small lots.
    const double rest = position + static_cast<double>(lots.raw) * lotSize;
    FX_QUANTITY smallLots;
    if (small >= 0 && DoubleLess(rest, 0)) {
        int smallLot = 1;
        int16_t decimals = 0;
        GetFxConversionParams(money, small, false, &rate, &smallLot, &decimals);
        // Rounds to the nearest at the instrument's own decimals. A rest of -400 with a lot of 1
        // and 2 decimals gives a raw value of 40000.
        smallLots = CalcFxQuantity(std::fabs(rest), false, 0, smallLot, false, decimals, rate, nullptr);
        if (smallLots.raw == kFxQuantityTooLarge) {
            AppendReason(message, LoadResString(IDS_FX_POSITION_TOO_LARGE));
            return false;
        }
    }
    // Small lots that were never calculated still hold a raw value of 0, so this also refuses a
    // position that rounds to no main lot where no small-lot instrument exists.
    if (lots.raw < 1 && smallLots.raw < 1) {
        AppendReason(message, LoadResString(IDS_FX_ZERO_QUANTITY));
        return false;
    }
    // Main first, then small-lot, which is also their order in the list. A missing small-lot
    // instrument has a negative index but a quantity of 0, so the test below skips it before the
    // index is used.
    for (const auto& part : {std::make_pair(main, lots.raw), std::make_pair(small, smallLots.raw)}) {
        if (part.second < 1) continue;
        CVantrel_MoveOrder order = NewClientOrder(params, 0, 1, part.first);
        if (!FillFxOrder(0, params, settings, money, classFlags, partnerName, account, order, message)) return false;
        order.SetSell(true);
        if (!order.SetQuantity(static_cast<double>(part.second), true)) {
            AppendReason(message, LoadResString(IDS_FX_POSITION_TOO_LARGE));
            return false;
        }
        order.SetSettleCode(GetSettleCode(part.first).c_str());
        order.CalcCommission(0);
        // Copied only now, so that the mirror starts with the quantity, settlement code and
        // commission already in place.
        CVantrel_MoveOrder mirror = order;
        MakeDonorMirrorOrder(mirror, classFlags, params.GetDonorClient(), params.GetDonorAccount(),
                             settings.kind.brokerRef[1].c_str());
        pairs.emplace_back(0, order, mirror);
    }
    return true;
}

}  // namespace

// Reasons build up in one line, separated by a space. Earlier text is never replaced, so a
// position can report several.
void AppendReason(std::string& message, const std::string& reason) {
    if (!message.empty()) message += ' ';
    message += reason;
}

// Works on one money position. The pairs are built in a local group, so a refusal at any point
// leaves groups and the pair count unchanged. Success may still add no group, when no funds were
// found, and may leave text in message; the caller has to look at both.
bool RollOverFxPosition(const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings,
                        const CVantrel_MarginRow& row, const CVantrel_MoneyAsset& money,
                        const std::map<int, CVantrel_MoneyAsset>& moneyRows,
                        const std::string& partnerName, const std::string& account, std::string& message,
                        CLIENT_MOVE_ORDERS_LIST& groups, FX_RUN_STATS* stats) {
    CLASS_INFO cls;
    if (!cls.LoadByCode(params.GetClassCode(), false)) {
        AppendReason(message, FormatResText(IDS_NO_CLASS_WITH_CODE, params.GetClassCode()));
        return false;
    }
    const int classFlags = static_cast<int>(cls.flags);
    CLIENT_MOVE_ORDERS group(FIRM_CLIENT(money.firmCode, money.clientCode));
    const bool done = settings.useTwoStepSchema
                          ? RunTwoStepSchema(params, settings, row, money, moneyRows, classFlags, partnerName, account,
                                             message, group.pairs, stats)
                          : RunOneStepSchema(params, settings, row, money, classFlags, partnerName, account, message,
                                             group.pairs);
    // The soundness check comes after the schema has finished, since a merged clearing quantity
    // can still change a pair that was added earlier.
    if (!done || !AllPairsSound({CalcOrderValue, params.GetPorts().storage}, group.pairs, message)) return false;
    if (stats) stats->pairs += static_cast<int>(group.pairs.size());
    if (!group.pairs.empty()) groups.push_back(std::move(group));
    return true;
}

// Gives the fixed account, or looks for one among the client's depo positions: the first whose
// security belongs to one of the classes, otherwise the account of the first position. The result
// is empty when there are no positions or no classes were passed, and RunFxRollover then leaves
// the client out.
std::string ChooseFxTradeAccount(const FX_ROLLOVER_PARAMS& params, const CVantrel_MarginRow& row,
                                 const std::set<std::string>* classes) {
    if (!params.IsAutoSelectAccount()) return params.GetAccount();
    if (!classes) return std::string();
    std::string fallback;
    bool first = true;
    for (const auto& entry : CollectClientDepoAssets(row, row.GetKind())) {
        const DEPO_ROW& position = entry.second;
        if (first) fallback = position.tradeAccount;
        first = false;
        int secIndex = -1;
        if (!FindClassForPosition(position, *classes, nullptr, row.GetTag(), &secIndex).empty()) {
            return position.tradeAccount;
        }
    }
    return fallback;
}

namespace {

// The instruments of the run's steps: each step's main one and its small-lot one.
std::vector<int> RolloverInstruments(const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings) {
    std::vector<int> instruments;
    const int steps = settings.useTwoStepSchema ? 2 : 1;
    for (int s = 0; s < steps; ++s) {
        for (int which = 0; which < 2; ++which) {
            const char* classCode = which == 0 ? params.GetClassCode() : settings.SmallLotClassCode();
            const char* code = params.GetStepInstrument(s, which);
            const int index = classCode && code && *code ? CFrontClient::GetSecIndex(classCode, code) : -1;
            if (index >= 0) instruments.push_back(index);
        }
    }
    return instruments;
}

// The clients' names, quoted and joined by commas; after the tenth, ",...".
std::string ClientNamesText(const std::set<FIRM_CLIENT>& clients) {
    std::string names;
    size_t count = 0;
    for (const FIRM_CLIENT& client : clients) {
        // Tested before a name is added, so exactly ten clients are listed in full and the dots
        // appear only from the eleventh on.
        if (count == 10) {
            names += ",...";
            break;
        }
        if (count++) names += ",";
        names += std::string("'") + CFrontClient::ClientCodeToFio(client.GetClientCode()) + "'";
    }
    return names;
}

// Withdraws the clients' active orders (by client code, in the forms the run's offline mode takes), once
// connected and (when the settings ask) confirmed; false when either is missing. A client whose order
// could not be withdrawn is blocked.
bool KillActiveFxOrders(const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings,
                        const std::map<std::string, std::list<HOST_NEG_DEAL_ORDER_ROW>>& kills,
                        std::set<std::string>& blocked) {
    if (!CFrontClient::IsConnected()) {
        AskRollover(params.GetPorts().askFx,
                    ROLLOVER_QUESTION{RolloverQuestion::kFxNoConnection, nullptr, LoadResString(IDS_FX_NO_CONNECTION),
                                      IDS_ERROR_CAPTION, MB_ICONERROR, {}},
                    IDOK);
        return false;
    }
    if (CSettings::GetAskConfirmation()) {
        const std::string question = FormatResText(IDS_FX_CONFIRM_REMOVE, params.GetCurrency());
        if (AskRollover(params.GetPorts().askFx,
                        ROLLOVER_QUESTION{RolloverQuestion::kFxConfirmRemove, nullptr, question, IDS_ATTENTION_CONFIRM,
                                          MB_OKCANCEL | MB_ICONEXCLAMATION, {}},
                        IDCANCEL) != IDOK) {
            return false;
        }
    }
    for (const auto& entry : kills) {
        for (const HOST_NEG_DEAL_ORDER_ROW& order : entry.second) {
            std::string error;
            // The loop goes on after a failure, so one order that stays active does not keep the
            // others from being withdrawn. The function still returns true; the failure reaches
            // the run through blocked.
            if (KillOrder(order.secIndex, order.orderNumber, 2, false, settings.offlineMode, nullptr, error)) continue;
            ShowFxMessage(error);
            // Each failed order shows its own error, but the notice that the client gets no orders
            // appears once, on the first failure.
            if (blocked.insert(entry.first).second) {
                ShowFxMessage(CannotPrepareText("", entry.first.c_str()) + "\n" +
                              LoadResString(IDS_FX_KILL_FAILED_NO_ORDERS));
            }
        }
    }
    return true;
}

}  // namespace

// Looks for orders the run would duplicate, both active at the host and stored here, and asks what
// to do with them. True lets the run go on, with the clients in blocked left out; false stops it
// before anything is created.
bool CheckExistingFxOrders(const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings,
                           std::set<std::string>& blocked) {
    ROLLOVER_CLIENT_ORDERS active;
    CollectActiveNegDealOrders(params.GetPorts().storage, params.GetClients(), active);
    const std::vector<int> instruments = RolloverInstruments(params, settings);
    std::set<FIRM_CLIENT> withOrders;
    std::map<std::string, std::list<HOST_NEG_DEAL_ORDER_ROW>> kills;  // by client code
    std::set<int> stored;
    for (const FIRM_CLIENT_TAG& client : params.GetClients()) {
        for (int secIndex : instruments) {
            std::list<HOST_NEG_DEAL_ORDER_ROW> rows;
            if (!HasOrderForSecurity(params.GetPorts().storage, active, secIndex, client.GetClientCode(), nullptr, &rows, &stored)) continue;
            withOrders.insert(FIRM_CLIENT(client.GetFirmCode(), client.GetClientCode()));
            // The entry is made even when the client has stored orders only and rows is empty.
            // That is why the check for active orders below looks into the lists and not at
            // whether the map is empty.
            auto& list = kills[client.GetClientCode()];
            list.splice(list.end(), rows);
        }
    }
    if (withOrders.empty()) return true;
    bool anyActive = false;
    for (const auto& entry : kills) anyActive |= !entry.second.empty();

    const std::string text =
        FormatResText(IDS_FX_ORDERS_EXIST, params.GetCurrency(), ClientNamesText(withOrders).c_str(),
                      anyActive ? LoadResString(IDS_FX_AND_KILL_ACTIVE).c_str() : "")
            .substr(0, kMessageLength);
    constexpr int kRemove = 1, kCancel = 2, kIgnore = 5;
    const std::pair<int, int> own[3] = {{kRemove, IDS_FX_REMOVE}, {kIgnore, IDS_FX_IGNORE}, {kCancel, IDS_FX_CANCEL}};
    const int answer =
        AskRollover(params.GetPorts().askFx,
                    ROLLOVER_QUESTION{RolloverQuestion::kFxOrdersExist, nullptr, text, IDS_ATTENTION_CONFIRM,
                                      MB_ICONEXCLAMATION, {std::begin(own), std::end(own)}},
                    kCancel);
    // Only the two answers the box offers go on; a failed box or an id it was not given stops the run.
    if (answer == kIgnore) return true;
    if (answer != kRemove) return false;

    // Active orders go first. If there is no connection or the user declines, the function leaves
    // before the stored orders are deleted.
    if (anyActive && !KillActiveFxOrders(params, settings, kills, blocked)) return false;
    DeleteMoveOrders(params.GetPorts(), stored);
    return true;
}

// A client qualifies with a margin row that is outside the derivatives market and has leverage for
// FX; without a row the answer is no.
bool IsFxRolloverClient(CVantrel_StorageController* storage, const FIRM_CLIENT_TAG& client) {
    const CVantrel_MarginRow* row = FindMarginRow(storage, client.GetFirmCode(), client.GetClientCode(), client.GetTag(), 0);
    return row && row->GetMarketType() != FIRM_CLIENT::kDerivativesMarket && HasLeverage(*row, rmFx);
}

// Returns false only when the check of existing orders stops the run. Clients and positions that
// are refused are reported and passed over, so true does not mean that every position was rolled.
bool RunFxRollover(const FX_ROLLOVER_PARAMS& params, const FX_ROLLOVER_SETTINGS& settings, FX_RUN_STATS* stats) {
    std::set<std::string> blocked;
    if (!CheckExistingFxOrders(params, settings, blocked)) return false;
    std::set<std::string> classes;
    const bool autoSelect = params.IsAutoSelectAccount();
    if (autoSelect) classes = CollectFxClassCodes();
    const std::string partner = GetFxPartnerName(settings.partner.c_str());
    const std::set<std::string>& tags = settings.checkTags;

    CLIENT_MOVE_ORDERS_LIST groups;
    for (const FIRM_CLIENT_TAG& client : params.GetClients()) {
        // Blocking goes by client code alone, so a client whose order could not be withdrawn is
        // skipped under every firm.
        if (blocked.count(client.GetClientCode())) continue;
        const CVantrel_MarginRow* row =
            FindMarginRow(params.GetPorts().storage, client.GetFirmCode(), client.GetClientCode(), client.GetTag(), 0);
        if (!row) continue;
        const std::string account = ChooseFxTradeAccount(params, *row, autoSelect ? &classes : nullptr);
        if (account.empty()) {
            ShowFxMessage(CannotPrepareText(client.GetFirmCode(), client.GetClientCode()) + "\n" +
                          LoadResString(IDS_FX_NO_TRADE_ACCOUNT_FOUND));
            continue;
        }
        // All of the client's money rows are collected and passed on, not just the row being
        // rolled, because the two-step schema pays from rows in other currencies.
        const auto moneyRows = CollectClientMoneyAssets(*row, row->GetTag(), row->GetKind());
        for (const auto& entry : moneyRows) {
            const CVantrel_MoneyAsset& money = entry.second;
            if (!SameCurrencyCode(money.currency, params.GetCurrency())) continue;
            if (!tags.count(money.tag)) continue;
            // Only a negative position is rolled; both schemas rely on this and treat the position
            // as a debt to be covered.
            if (!DoubleLess(CalcMoneyPosition(row->GetClientType(), money), 0)) continue;
            std::string message = CannotPrepareText(client.GetFirmCode(), client.GetClientCode());
            const size_t prefix = message.size();
            // A position that succeeded can still have gathered a reason on the way. Comparing
            // with the length of the opening text shows it in that case too.
            if (!RollOverFxPosition(params, settings, *row, money, moneyRows, partner, account, message, groups,
                                    stats) ||
                message.size() > prefix) {
                ShowFxMessage(message);
            }
        }
    }

    // Runs after all clients are done, since a client's volume is the sum over all its pairs.
    // Volumes are converted to one summary currency first, so that pairs in different trade
    // currencies can be added up.
    if (settings.repoRates.useRepoTemplates) {
        ROLLOVER_VOLUMES shortVolumes, longVolumes;
        bool anyShort = false, anyLong = false;
        const char* summary = settings.summarizeCurrCode.c_str();
        for (CLIENT_MOVE_ORDERS& group : groups) {
            for (MOVE_ORDER_PAIR& pair : group.pairs) {
                CVantrel_MoveOrder& order = pair.first;
                SEC_INFO security;
                const std::string trade = security.Load(order.GetSecurityIndex(), false) ? security.TradeCurrency() : "";
                const double volume =
                    order.CalcVolume(true, {CalcOrderValue, params.GetPorts().storage}) *
                    CFrontClient::GetCrossRate(trade.c_str(), summary);
                const FIRM_CLIENT key(order.GetFirmCode().c_str(), order.GetClientCode().c_str());
                // The stage decides the side: stage 1 counts as short, any other as long. Only the
                // client's order is counted, not its mirror, so a pair's volume enters once.
                if (order.GetStage() == 1) {
                    shortVolumes[key] += volume;
                    anyShort = true;
                } else {
                    longVolumes[key] += volume;
                    anyLong = true;
                }
            }
        }
        // Both sides present give all, otherwise the one that occurred. With no groups the mode
        // falls to long and both volume maps are empty.
        const int mode = anyShort && anyLong ? kRollAll : (anyShort ? kRollShort : kRollLong);
        ApplyRepoTemplateRates(params.GetPorts().storage, settings.repoRates, kRolloverFx, mode, &shortVolumes,
                               &longVolumes, params.GetCurrency(), groups);
    }

    ROLLOVER_RESULT result;
    // Must follow the template rates, so that the orders created below carry them.
    ToRolloverResult(groups, result);
    // An FX run sends every follow-up to the host.
    CreateRolloverOrders(params.GetPorts(), kRolloverFx, result, DONORS_ORDERS_FILE{});
    return true;
}
