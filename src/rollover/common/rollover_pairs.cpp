/*
 * Turns a block of lots into client orders, each paired with the donor's opposite order, and later
 * re-rates the finished pairs. BuildRolloverOrderPairs first resolves what the block's orders
 * share, then cuts the lots into chunks and makes one list element per chunk, holding one pair or,
 * for two-part kinds, two. Results gather in local lists and reach the caller's pointers once the
 * whole block has passed its checks. ApplyRepoTemplateRates works on such a list afterwards, since
 * it looks rates up by summed client volumes, and it relies on the pair order the builder left.
 * ToRolloverResult comes last, because it empties the elements.
 */
#include "rollover/common/rollover_pairs.h"

#include <algorithm>
#include <cmath>

#include "framework/support/dates.h"

#include "rollover/common/rollover_classes.h"
#include "rollover/common/rollover_terms.h"
#include "framework/host/host_records.h"
#include "rollover/common/fx_prices.h"
#include "model/lots.h"

namespace {
// At 1e50 neighbouring doubles lie far more than 1e-8 apart, so this amounts to an exact match
// with the marker. A value of 0 therefore counts as given.
bool RolloverPairsIsNotGiven(double value) { return std::fabs(value - kRolloverNotGiven) < 1e-8; }
}  // namespace

// Changes the order in place, so a caller that still needs the client's order passes a copy, as
// MirrorOf does. If client A sells against donor B, the result is B buying with A as its donor
// code.
void MakeDonorMirrorOrder(CVantrel_MoveOrder& order, int classFlags, const char* donorCode, const char* donorAccount,
                          const char* comment) {
    order.SetSell(!order.IsSell());
    order.SetAccount(donorAccount);
    // Copied before SetClientCode replaces it, because the client's code becomes the mirror's
    // donor code.
    const std::string client = order.GetClientCode();
    order.SetClientCode(donorCode);
    order.SetDonorCode(client.c_str());
    order.SetComment(classFlags, donorCode, comment);
    order.CalcCommission(0);
}

// Leaves commission, volumes and result null and largestLots at its maximum, so unless the caller
// sets them the builder makes one chunk and hands nothing back.
ROLLOVER_PAIR_BLOCK MakeRolloverPairBlock(const ROLLOVER_PARAMS& params, int64_t lots, double price, double discount,
                                          const FIRM_CLIENT_TAG& client, const char* clientAccount,
                                          const FIRM_CLIENT* donor) {
    const std::string donorCode = donor ? donor->GetClientCode() : "";
    ROLLOVER_PAIR_BLOCK block;
    block.lots = lots;
    block.price = price;
    block.discount = discount;
    block.client = client;
    block.clientAccount = clientAccount;
    block.donorCode = donorCode;
    if (donor) block.donorFirm = donor->GetFirmCode();
    // Without a donor the code is empty, and so is the account when accounts match client codes;
    // otherwise the run's donor account is used even then.
    block.donorAccount = params.IsAccountMatchesClientCode() ? donorCode : params.GetDonorAccount();
    return block;
}

namespace {

// What every order of a block shares: the security and its class's flags, the kinds, the side, the REPO
// term and the second part's settlement code, the comment, the rates and the start discount.
struct PAIR_TERMS {
    // Keeps references to the parameters and the block, so both must outlive it. The fields with
    // defaults mean nothing until FindPairTerms has returned true.
    PAIR_TERMS(const ROLLOVER_PARAMS& runParams, const ROLLOVER_PAIR_BLOCK& pairBlock, int orderSide, int security,
               int positionSecurity)
        : params(runParams), block(pairBlock), side(orderSide), secIndex(security), positionSecIndex(positionSecurity) {}

    const ROLLOVER_PARAMS& params;
    const ROLLOVER_PAIR_BLOCK& block;
    int side;
    int secIndex;
    int positionSecIndex;
    int classFlags = 0;
    int kind = 0;
    int rolloverKind = 0;
    int repoTerm = 0;
    std::string secondCode;
    const char* ownRef = nullptr;
    double rate = 0;
    double refund = 0;
    bool startGiven = false;

    bool TwoParts() const { return kind == kOrderKindRps || kind == kOrderKindRpsCcp; }
};

// False when the security or its class is unknown, or the second part would not settle after the first.
bool FindPairTerms(PAIR_TERMS& t) {
    SEC_INFO sec;
    CLASS_INFO cls;
    if (!sec.Load(t.secIndex, false) || !cls.Load(sec.classIndex, false)) return false;
    const ROLLOVER_PARAMS& params = t.params;
    t.classFlags = static_cast<int>(cls.flags);
    t.kind = params.GetClassesMode();
    t.rolloverKind = params.GetRolloverKind();
    const char* clientCode = t.block.client.GetClientCode();
    const uint16_t term = params.GetClientRepoDays(clientCode, t.side);
    // One-order kinds leave the second code empty, as they have no second part.
    if (t.kind == kOrderKindRps) t.secondCode = params.GetSettleCode2();
    else if (t.kind == kOrderKindRpsCcp) t.secondCode = params.GetSettlementDay() != 0 ? "Y2" : "Y1";
    t.repoTerm = term;
    if (t.TwoParts()) {
        // The second part settles on its own code's date; a pair whose parts do not follow each other
        // would be a wrong deal.
        int d1 = 0, d2 = 0;
        const std::string classCode = RowText(cls.code);
        if (!GetRepoPartDates(params.GetPorts().storage, classCode.c_str(), params.GetSettleCode1(), t.secondCode, term,
                              &d1, &d2)) {
            return false;
        }
        // The days between the two settle dates replace the client's term, so that both parts
        // carry the term that their settle codes really span.
        t.repoTerm = DaysBetweenDates(d1, d2);
    }
    const POSITION_ROLLOVER_SETTINGS& settings = params.GetSettings();
    t.ownRef = settings.BrokerRef(t.side);
    t.rate = settings.repoRates.SignedRate(t.side, params.GetClientRepoRate(clientCode, t.side));
    t.refund = params.GetCompensation();
    // Only a run of all positions falls back to the settings' refund rate of the side; the other
    // runs keep the compensation as it was set.
    if (params.GetPositionsType() == kRollAll && RolloverPairsIsNotGiven(t.refund)) t.refund = settings.refundRate[t.side];
    t.startGiven = params.HasStartDiscount();
    return true;
}

// Fills what all kinds have in common. Refund rate, discount and commission are left to the
// callers, because they differ by kind and by part.
CVantrel_MoveOrder MakeClientOrder(const PAIR_TERMS& t, int64_t lots, bool sell, double price,
                                   const std::string& settleCode) {
    const ROLLOVER_PARAMS& params = t.params;
    const ROLLOVER_PAIR_BLOCK& block = t.block;
    const char* clientCode = block.client.GetClientCode();
    CVantrel_MoveOrder order(t.rolloverKind, t.kind, params.GetPriceMode(), t.side, params.GetSettlementDay(), t.secIndex,
                             t.positionSecIndex);
    order.SetFirmCode(block.client.GetFirmCode());
    order.SetClientCode(clientCode);
    order.SetPartner(params.GetPartnerFirm().c_str(), params.GetPartnerName().c_str());
    order.SetQuantity(static_cast<double>(lots), false);
    order.SetAccount(block.clientAccount.c_str());
    order.SetDonorCode(block.donorCode.c_str());
    order.SetComment(t.classFlags, clientCode, t.ownRef);
    order.SetReference(params.GetReference().c_str());
    order.SetRepoRate(t.rate);
    order.SetRepoTerm(t.repoTerm);
    // The direction is passed apart from t.side: the two parts of a deal share the side but have
    // opposite directions.
    order.SetSell(sell);
    order.SetPrice(price);
    order.SetSettleCode(settleCode.c_str());
    return order;
}

// The donor's order is its own firm's: a donor of another firm than the client's is that firm's client.
CVantrel_MoveOrder MirrorOf(const PAIR_TERMS& t, const CVantrel_MoveOrder& order) {
    // Works on a copy, so the client's order stays as it is. The copy takes over rate, term, price
    // and discount, which is why the callers finish an order before mirroring it.
    CVantrel_MoveOrder copy(order);
    MakeDonorMirrorOrder(copy, t.classFlags, t.block.donorCode.c_str(), t.block.donorAccount.c_str(),
                         t.params.GetSettings().BrokerRef(order.GetStage()));
    if (!t.block.donorFirm.empty()) copy.SetFirmCode(t.block.donorFirm.c_str());
    return copy;
}

// The two pairs of a two-part kind: the first part at the block's price, the second at its second-part
// price. Adds the first order's commission and gives its value.
double AddTwoPartPairs(const PAIR_TERMS& t, int64_t lots, bool clientSellsFirst, CLIENT_MOVE_ORDERS& element,
                       double& commission) {
    const ROLLOVER_PARAMS& params = t.params;
    // Without a given start discount the orders get -1 together with a false flag.
    const double startDiscount = t.startGiven ? params.GetStartDiscount() : -1;
    CVantrel_MoveOrder first = MakeClientOrder(t, lots, clientSellsFirst, t.block.price, params.GetSettleCode1());
    first.SetRefundRate(0);
    first.SetDiscount(startDiscount, t.startGiven);
    const CVantrel_StorageController* storage = params.GetPorts().storage;
    // Priced from the first order itself, so that order's rate, term, price and discount must be
    // set before this call.
    const double secondPrice = CalcRepoSecondPartPrice(storage, first, nullptr, params.GetSettleCode1(), t.secondCode);
    CVantrel_MoveOrder second = MakeClientOrder(t, lots, !clientSellsFirst, secondPrice, t.secondCode);
    second.SetRefundRate(0);
    second.SetDiscount(startDiscount, t.startGiven);
    const POSITION_ROLLOVER_SETTINGS& settings = params.GetSettings();
    // Only the first part's commission goes into the sum. The second part's is still worked out on
    // its order, with the settings' addition just for the CCP kind.
    commission += first.CalcCommission(settings.AdditionalCommission(first.IsSell()));
    second.CalcCommission(t.kind == kOrderKindRpsCcp ? settings.AdditionalCommission(second.IsSell()) : 0);
    const double volume = first.CalcVolume(true, {CalcOrderValue, storage});
    element.pairs.emplace_back(first, MirrorOf(t, first));
    // The 1 marks a second part and the first part's price travels with it; ApplyRepoTemplateRates
    // needs both to price the pair again under a new rate.
    element.pairs.emplace_back(second, MirrorOf(t, second), uint8_t{1}, t.block.price);
    return volume;
}

// The pair of a one-order kind, with the refund rate and discount its kind takes. Adds the order's
// commission and gives its value.
double AddOneOrderPair(const PAIR_TERMS& t, int64_t lots, bool clientSellsFirst, CLIENT_MOVE_ORDERS& element,
                       double& commission) {
    const ROLLOVER_PARAMS& params = t.params;
    CVantrel_MoveOrder order = MakeClientOrder(t, lots, clientSellsFirst, t.block.price, params.GetSettleCode1());
    // This kind takes its discount from the block, not from the run, and counts it as given also
    // when the automatic discount for longs is on.
    if (t.kind == kOrderKindRepoCcp) {
        order.SetRefundRate(0);
        order.SetDiscount(t.block.discount, t.startGiven || params.IsAutoDiscountForLong());
    } else {
        order.SetRefundRate(t.refund);
        if (t.kind == kOrderKindRepoM) {
            // Here a start discount counts only in the price mode built on it; in other modes it
            // is passed as absent even if the run has one.
            const bool given = params.GetPriceMode() == kPriceViaStartDiscount;
            order.SetDiscount(given ? params.GetStartDiscount() : -1, given);
        } else {
            order.SetDiscount(t.startGiven ? params.GetStartDiscount() : -1, t.startGiven);
        }
    }
    commission += order.CalcCommission(params.GetSettings().AdditionalCommission(order.IsSell()));
    const double volume = order.CalcVolume(true, {CalcOrderValue, params.GetPorts().storage});
    element.pairs.emplace_back(order, MirrorOf(t, order));
    return volume;
}

}  // namespace

bool BuildRolloverOrderPairs(const ROLLOVER_PARAMS& params, int side, bool clientSellsFirst, int secIndex,
                             int positionSecIndex, ROLLOVER_PAIR_BLOCK& block) {
    // Zeroed before anything can fail, so a refused block reports no commission. Its lots, volumes
    // and result then stay untouched.
    if (block.commission) *block.commission = 0;
    PAIR_TERMS terms(params, block, side, secIndex, positionSecIndex);
    if (!FindPairTerms(terms)) return false;
    const char* clientCode = block.client.GetClientCode();
    // The pairs are kept only when every order of the block may be made: a block is rolled whole or not
    // at all, and the caller says why.
    CLIENT_MOVE_ORDERS_LIST made;
    ROLLOVER_VOLUMES madeVolumes;
    double madeCommission = 0;
    int64_t lotsLeft = block.lots;
    const MOVE_ORDER_VALUE value{CalcOrderValue, params.GetPorts().storage};
    auto sound = [&value](MOVE_ORDER_PAIR& pair) { return IsSoundRolloverPair(pair.first, &pair.followUp, value); };
    // With 250 lots and largestLots 100 the passes take 100, 100 and 50, giving three elements.
    // largestLots must be above 0 or lotsLeft would not shrink. A block of 0 lots makes nothing
    // and still returns true.
    while (lotsLeft > 0) {
        const int64_t lots = std::min(lotsLeft, block.largestLots);
        CLIENT_MOVE_ORDERS element(block.client);
        const double volume = terms.TwoParts() ? AddTwoPartPairs(terms, lots, clientSellsFirst, element, madeCommission)
                                               : AddOneOrderPair(terms, lots, clientSellsFirst, element, madeCommission);
        if (!std::all_of(element.pairs.begin(), element.pairs.end(), sound)) return false;
        madeVolumes[FIRM_CLIENT(block.client.GetFirmCode(), clientCode)] += volume;
        made.push_back(std::move(element));
        lotsLeft -= lots;
    }
    if (block.commission) *block.commission = madeCommission;
    if (block.volumes) {
        // Added to what the map already holds, so several blocks of one client sum up, whereas the
        // commission is overwritten by each block.
        for (const auto& entry : madeVolumes) (*block.volumes)[entry.first] += entry.second;
    }
    // Splicing moves the list nodes to the end of the caller's list without copying orders, so
    // earlier blocks stay in front.
    if (block.result) block.result->splice(block.result->end(), made);
    block.lots = 0;
    return true;
}

// Returns false with the list unchanged when templates are off, and true otherwise, even if no
// client had a template rate.
bool ApplyRepoTemplateRates(const CVantrel_StorageController* storage, const REPO_RATE_SETTINGS& rates,
                            int rolloverKind, int positionsType,
                            const ROLLOVER_VOLUMES* shortVolumes, const ROLLOVER_VOLUMES* longVolumes,
                            const char* priceCurrency, CLIENT_MOVE_ORDERS_LIST& list) {
    if (!rates.useRepoTemplates) return false;
    const bool together = RolloverKindFacts(rolloverKind).sumsLongAndShort && rates.considerLongAndShortPosSummary;
    auto volumeOf = [](const ROLLOVER_VOLUMES* map, const FIRM_CLIENT& key) {
        // A missing map or a client without an entry counts as volume 0.
        if (!map) return 0.0;
        auto found = map->find(key);
        return found == map->end() ? 0.0 : found->second;
    };
    for (CLIENT_MOVE_ORDERS& element : list) {
        const MOVE_ORDER_PAIR* previous = nullptr;
        for (MOVE_ORDER_PAIR& pair : element.pairs) {
            CVantrel_MoveOrder& order = pair.first;
            const FIRM_CLIENT key(order.GetFirmCode().c_str(), order.GetClientCode().c_str());
            const double shortVolume = volumeOf(shortVolumes, key), longVolume = volumeOf(longVolumes, key);
            const int side = order.GetStage();
            // With long 300 and short 200, a long order looks up 300 and a short one 200; when the
            // sides are taken together, both look up 500.
            double volume = side == 0 ? longVolume : shortVolume;
            if (together) volume += side == 0 ? shortVolume : longVolume;
            // In a run of all positions with summed sides, short orders use the long templates
            // too, so both sides of a client get their rate from the same lookup.
            const bool isLong = side == 0 || (positionsType == kRollAll && together);
            double rate = rates.RepoTemplateRate(order.GetClientCode().c_str(), WholeUnits(volume), isLong);
            if (!RolloverPairsIsNotGiven(rate)) {
                rate = rates.SignedRate(side, rate);
                if (RolloverKindFacts(rolloverKind).priceIsRateShift && priceCurrency && *priceCurrency) {
                    const double shift = CalcRatePriceDelta(rate * 100, order.GetSecurityIndex(), priceCurrency);
                    order.SetPrice(shift);
                    pair.followUp.SetPrice(shift);
                }
                // Set before the second-part pricing below, which reads the rate from the order.
                order.SetRepoRate(rate);
                pair.followUp.SetRepoRate(rate);
                // A second part's price depends on the rate, so it is worked out again from the
                // kept first-part price. This replaces a price shift set just above.
                if (pair.flag == 1) {
                    // The builder puts the first part directly before the second in the same
                    // element, so the previous pair supplies the first settle code. Reordering the
                    // pairs would break this.
                    const std::string firstCode = previous ? previous->first.GetSettleCode() : std::string();
                    const double price =
                        CalcRepoSecondPartPrice(storage, order, &pair.amount, firstCode, order.GetSettleCode());
                    order.SetPrice(price);
                    pair.followUp.SetPrice(price);
                }
            }
            // Advanced even when no template rate was found, so that a following second part still
            // sees its own first part.
            previous = &pair;
        }
    }
    return true;
}

// Moves the pairs out, so the list must not be used for its orders afterwards. Elements without
// pairs give no group, and the client key is dropped.
void ToRolloverResult(CLIENT_MOVE_ORDERS_LIST& list, ROLLOVER_RESULT& result) {
    for (CLIENT_MOVE_ORDERS& element : list) {
        if (!element.pairs.empty()) result.push_back(std::move(element.pairs));
    }
}
