/*
 * Turns a block of lots to be rolled into pairs of orders, the client's and the donor's opposite
 * one, and later corrects their rates and prices. MakeRolloverPairBlock fills the block,
 * BuildRolloverOrderPairs splits it into portions and adds their orders and volumes to the outputs
 * the block points to. ApplyRepoTemplateRates can then reprice the list by each client's volume,
 * which is why it takes volumes already summed. ToRolloverResult finally moves the pairs into the
 * run's result.
 */
#include "rollover/position/rollover_pairs.h"

#include <algorithm>
#include <cmath>

#include "framework/support/dates.h"

#include "rollover/position/rollover_classes.h"
#include "rollover/position/rollover_terms.h"
#include "framework/host/host_records.h"
#include "rollover/fx/fx_prices.h"
#include "rollover/position/rollover_dates.h"

namespace {
bool IsNotGiven(double value) { return std::fabs(value - kRolloverNotGiven) < 1e-8; }
}  // namespace

// Turns a copy of the client's order into the donor's in place. For client C1 selling with donor
// D1, the copy becomes a buy with client code D1 and donor code C1.
void MakeDonorMirrorOrder(CVantrel_MoveOrder& order, int classFlags, const char* donorCode, const char* donorAccount,
                          const char* comment) {
    order.SetSell(!order.IsSell());
    order.SetAccount(donorAccount);
    // Kept in its own string because the next call overwrites the client code, which must still
    // become the donor code.
    const std::string client = order.GetClientCode();
    order.SetClientCode(donorCode);
    order.SetDonorCode(client.c_str());
    order.SetComment(classFlags, donorCode, comment);
    // Runs last, once the side, account and codes are the donor's. The amount is not returned, so
    // it never enters the block's commission.
    order.CalcCommission(false);
}

// Leaves largestLots and the commission, volumes and result pointers to the caller.
// BuildRolloverOrderPairs needs largestLots above zero, as that is the most one portion takes off
// the remaining lots; the three pointers may be null.
ROLLOVER_PAIR_BLOCK MakeRolloverPairBlock(const ROLLOVER_PARAMS& params, int64_t lots, double price, double discount,
                                          const FIRM_CLIENT_TAG& client, const char* clientAccount,
                                          const std::string& donorCode) {
    ROLLOVER_PAIR_BLOCK block;
    block.lots = lots;
    block.price = price;
    block.discount = discount;
    block.client = client;
    block.clientAccount = clientAccount;
    block.donorCode = donorCode;
    // When accounts match client codes, the donor's code serves as its account and the account in
    // the parameters is ignored.
    block.donorAccount = params.IsAccountMatchesClientCode() ? donorCode : params.GetDonorAccount();
    return block;
}

// Works on local totals and hands them over only at the end. On false the volumes, the result and
// block.lots are as they were and the commission is zero; on true block.lots is zero.
bool BuildRolloverOrderPairs(const ROLLOVER_PARAMS& params, int side, bool clientSellsFirst, int secIndex,
                             int positionSecIndex, ROLLOVER_PAIR_BLOCK& block) {
    SEC_INFO sec;
    CLASS_INFO cls;
    // Cleared before the first return, so a refused block does not show an earlier commission.
    if (block.commission) *block.commission = 0;
    if (!sec.Load(secIndex, false) || !cls.Load(sec.classIndex, false)) return false;
    const int classFlags = static_cast<int>(cls.flags);
    const int kind = params.GetClassesMode();
    const int rolloverKind = params.GetRolloverKind();
    const char* clientCode = block.client.GetClientCode();
    const uint16_t term = params.GetClientRepoDays(clientCode, side);
    std::string secondCode;
    // Other kinds leave the code empty: they make one order per portion and have no second part to
    // settle.
    if (kind == kOrderKindRps) secondCode = params.GetSettleCode2();
    else if (kind == kOrderKindRpsCcp) secondCode = params.GetSettlementDay() != 0 ? "Y2" : "Y1";
    int d1 = 0, d2 = 0;
    int repoTerm = term;
    if (kind == kOrderKindRps || kind == kOrderKindRpsCcp) {
        // The second part settles on its own code's date; a pair whose parts do not follow each other
        // would be a wrong deal.
        const std::string classCode = RowText(cls.code);
        if (!GetRepoPartDates(classCode.c_str(), params.GetSettleCode1(), secondCode, term, &d1, &d2)) return false;
        // Both orders of the deal then carry the distance between their settlement dates in place
        // of the client's own number of days.
        repoTerm = DaysBetweenDates(d1, d2);
    }
    const POSITION_ROLLOVER_SETTINGS& settings = params.GetSettings();
    const char* ownRef = settings.BrokerRef(side);
    double rate = settings.repoRates.SignedRate(side, params.GetClientRepoRate(clientCode, side));
    double refund = params.GetCompensation();
    // The side's refund rate from the settings steps in only when all positions are rolled and no
    // compensation was entered.
    if (params.GetPositionsType() == kRollAll && IsNotGiven(refund)) refund = settings.refundRate[side];
    const bool startGiven = params.HasStartDiscount();
    // The pairs are kept only when every order of the block may be made: a block is rolled whole or not
    // at all, and the caller says why.
    CLIENT_MOVE_ORDERS_LIST made;
    ROLLOVER_VOLUMES madeVolumes;
    double madeCommission = 0;
    int64_t lotsLeft = block.lots;
    auto sound = [](MOVE_ORDER_PAIR& pair) { return IsSoundRolloverPair(pair.first, &pair.followUp, CalcOrderValue); };
    // With 250 lots and largestLots of 100 the passes take 100, 100 and 50.
    while (lotsLeft > 0) {
        const int64_t lots = std::min(lotsLeft, block.largestLots);
        CLIENT_MOVE_ORDERS element(block.client);
        auto makeOrder = [&](bool sell, double price, const std::string& settleCode) {
            CVantrel_MoveOrder order(rolloverKind, kind, params.GetPriceMode(), side, params.GetSettlementDay(), secIndex,
                                     positionSecIndex);
            order.SetFirmCode(block.client.GetFirmCode());
            order.SetClientCode(clientCode);
            order.SetPartner(params.GetPartnerFirm().c_str(), params.GetPartnerName().c_str());
            order.SetQuantity(static_cast<double>(lots), false);
            order.SetAccount(block.clientAccount.c_str());
            order.SetDonorCode(block.donorCode.c_str());
            order.SetComment(classFlags, clientCode, ownRef);
            order.SetReference(params.GetReference().c_str());
            order.SetRepoRate(rate);
            order.SetRepoTerm(repoTerm);
            order.SetSell(sell);
            order.SetPrice(price);
            order.SetSettleCode(settleCode.c_str());
            return order;
        };
        auto mirror = [&](const CVantrel_MoveOrder& order) {
            CVantrel_MoveOrder copy(order);
            MakeDonorMirrorOrder(copy, classFlags, block.donorCode.c_str(), block.donorAccount.c_str(),
                                 settings.BrokerRef(order.GetStage()));
            return copy;
        };
        double volume = 0;
        if (kind == kOrderKindRps || kind == kOrderKindRpsCcp) {
            CVantrel_MoveOrder first = makeOrder(clientSellsFirst, block.price, params.GetSettleCode1());
            first.SetRefundRate(0);
            // Without a start discount the order gets -1 together with a false flag, and the flag
            // is what tells readers to disregard the number.
            first.SetDiscount(startGiven ? params.GetStartDiscount() : -1, startGiven);
            // The second price is worked out from the finished first order, so that order's price,
            // rate and term must be set before this.
            const double secondPrice = CalcRepoSecondPartPrice(first, nullptr, params.GetSettleCode1(), secondCode);
            CVantrel_MoveOrder second = makeOrder(!clientSellsFirst, secondPrice, secondCode);
            second.SetRefundRate(0);
            second.SetDiscount(startGiven ? params.GetStartDiscount() : -1, startGiven);
            const double commission = first.CalcCommission(true);
            // Only the first part's commission joins the total; the second part's is calculated on
            // its order but not added.
            madeCommission += commission;
            second.CalcCommission(kind == kOrderKindRpsCcp);
            // Volume is taken from the first part alone, so a deal in two parts counts once in the
            // client's total.
            volume = first.CalcVolume(true, CalcOrderValue);
            element.pairs.emplace_back(first, mirror(first));
            // The 1 marks a second part, which ApplyRepoTemplateRates must price again when the
            // rate changes; the first part's price is kept beside it for that.
            element.pairs.emplace_back(second, mirror(second), uint8_t{1}, block.price);
        } else {
            CVantrel_MoveOrder order = makeOrder(clientSellsFirst, block.price, params.GetSettleCode1());
            if (kind == kOrderKindRepoCcp) {
                order.SetRefundRate(0);
                // This kind takes the block's own discount, and it also counts as given when
                // discounts for longs are automatic.
                order.SetDiscount(block.discount, startGiven || params.IsAutoDiscountForLong());
            } else {
                order.SetRefundRate(refund);
                if (kind == kOrderKindRepoM) {
                    // Here the price mode decides whether the discount is given, not whether a
                    // start discount was entered.
                    const bool given = params.GetPriceMode() == kPriceViaStartDiscount;
                    order.SetDiscount(given ? params.GetStartDiscount() : -1, given);
                } else {
                    order.SetDiscount(startGiven ? params.GetStartDiscount() : -1, startGiven);
                }
            }
            const double commission = order.CalcCommission(true);
            madeCommission += commission;
            volume = order.CalcVolume(true, CalcOrderValue);
            element.pairs.emplace_back(order, mirror(order));
        }
        // One unsound pair drops the portions made before it too, since they are still only in the
        // local list.
        if (!std::all_of(element.pairs.begin(), element.pairs.end(), sound)) return false;
        madeVolumes[FIRM_CLIENT(block.client.GetFirmCode(), clientCode)] += volume;
        made.push_back(std::move(element));
        lotsLeft -= lots;
    }
    if (block.commission) *block.commission = madeCommission;
    if (block.volumes) {
        for (const auto& entry : madeVolumes) (*block.volumes)[entry.first] += entry.second;
    }
    // Splicing moves the list nodes, so orders already in the caller's list keep their place and
    // nothing is copied.
    if (block.result) block.result->splice(block.result->end(), made);
    block.lots = 0;
    return true;
}

// Returns false, changing nothing, when templates are off. True means only that they were
// consulted: an order without a matching rate keeps its rate and price.
bool ApplyRepoTemplateRates(const REPO_RATE_SETTINGS& rates, int rolloverKind, int positionsType,
                            const ROLLOVER_VOLUMES* shortVolumes, const ROLLOVER_VOLUMES* longVolumes,
                            const char* priceCurrency, CLIENT_MOVE_ORDERS_LIST& list) {
    if (!rates.useRepoTemplates) return false;
    const bool together = (rolloverKind == 0 || rolloverKind == 3) && rates.considerLongAndShortPosSummary;
    auto volumeOf = [](const ROLLOVER_VOLUMES* map, const FIRM_CLIENT& key) {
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
            double volume = side == 0 ? longVolume : shortVolume;
            // With a long volume of 300 and a short one of 200, a summed lookup uses 500 for
            // orders of either side; otherwise each side uses its own.
            if (together) volume += side == 0 ? shortVolume : longVolume;
            // When all positions are rolled and the volumes are summed, short orders look up the
            // long rate as well, so both sides get the same template.
            const bool isLong = side == 0 || (positionsType == kRollAll && together);
            double rate = rates.RepoTemplateRate(order.GetClientCode().c_str(), WholeUnits(volume), isLong);
            if (!IsNotGiven(rate)) {
                rate = rates.SignedRate(side, rate);
                if (rolloverKind == 3 && priceCurrency && *priceCurrency) {
                    // Rates are held as fractions and this call takes percent, so 0.05 goes in as
                    // 5. The result replaces the price of both orders.
                    const double shift = CalcRatePriceDelta(rate * 100, order.GetSecurityIndex(), priceCurrency);
                    order.SetPrice(shift);
                    pair.followUp.SetPrice(shift);
                }
                order.SetRepoRate(rate);
                pair.followUp.SetRepoRate(rate);
                // A second part's price depends on the rate, so it is recalculated only after the
                // new rate is on the order. The first part's settlement code comes from the pair
                // just before, so the two must stay adjacent.
                if (pair.flag == 1) {
                    const std::string firstCode = previous ? previous->first.GetSettleCode() : std::string();
                    const double price = CalcRepoSecondPartPrice(order, &pair.amount, firstCode, order.GetSettleCode());
                    order.SetPrice(price);
                    pair.followUp.SetPrice(price);
                }
            }
            // Moves on even when no rate was found, so a second part still finds its first.
            previous = &pair;
        }
    }
    return true;
}

// Empties the elements it takes from, so the list must not be read for orders afterwards. Elements
// without pairs are skipped and add no empty group to the result.
void ToRolloverResult(CLIENT_MOVE_ORDERS_LIST& list, ROLLOVER_RESULT& result) {
    for (CLIENT_MOVE_ORDERS& element : list) {
        if (!element.pairs.empty()) result.push_back(std::move(element.pairs));
    }
}
