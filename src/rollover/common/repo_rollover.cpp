#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rollover/common/rollover_sides.h"
#include "framework/host/framework_resource.h"
#include "framework/host/front_client.h"
#include "framework/support/notices.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/host/sec_params.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "model/closing_shared.h"
#include "model/lots.h"
#include "resources/resource.h"

std::string RolloverLabel(int rolloverKind) { return LoadResString(RolloverKindFacts(rolloverKind).captionId); }

namespace {

void RepoRolloverReport(const std::string& text, int kind, int rolloverKind) {
    PostNotice(text.c_str(), kind, kNoticeFlagSet, GetModuleCaption(), RolloverLabel(rolloverKind).c_str(), false);
}

std::optional<double> CurrentDiscount(const ROLLOVER_PARAMS& e, const std::optional<double>& autoDiscount) {
    if (e.HasStartDiscount()) return e.GetStartDiscount();
    return autoDiscount;
}

void SetAttemptDiscount(ROLLOVER_PARAMS& e, std::optional<double>& autoDiscount, double d) {
    if (e.HasStartDiscount()) e.SetStartDiscount(d);
    else autoDiscount = d;
}

// Whole lots a donor's money buys, compared at the currency's decimals: a donor one hundredth short of
// a lot because of a double's last bit still covers it.
int64_t WholeLots(double amount, double lotAmount, int decimals) {
    if (!(lotAmount > 0)) return 0;
    const uint16_t n = static_cast<uint16_t>(decimals < 0 ? 2 : decimals);
    const double lots = UnitsDown(RoundPrec(amount, n) / RoundPrec(lotAmount, n), kLotCountTolerance);
    return lots > 0 ? static_cast<int64_t>(lots) : 0;
}

// The first donor whose money covers at least one whole lot; donors holding less are passed over.
DONOR_ASSETS_LIST::iterator FindDonorForLot(DONOR_ASSETS_LIST& donors, const std::string& currency, double lotAmount,
                                            int decimals, double** amount) {
    return FindDonorWithCurrency(donors, currency, amount, [&](double held) {
        return held > 0 && WholeLots(held, lotAmount, decimals) >= 1;
    });
}

void MergeVolumes(ROLLOVER_VOLUMES* into, const ROLLOVER_VOLUMES& from) {
    if (!into) return;
    for (const auto& entry : from) (*into)[entry.first] += entry.second;
}

// What an attempt's copies learned that the next attempt needs: the questions already asked and the
// instruments already looked up.
void KeepAttemptLookups(const ROLLOVER_INSTRUMENTS& from, ROLLOVER_INSTRUMENTS& to) {
    if (from.size() != to.size()) return;
    for (size_t i = 0; i < from.size(); ++i) {
        to[i].askAboutOrders = from[i].askAboutOrders;
        KeepRolloverInstrumentLookup(from[i], to[i]);
    }
}

void RestorePositionBalances(const ROLLOVER_INSTRUMENTS& instruments, CVantrel_MarginRow4Correct& client) {
    auto* rows = client.GetDepoAssets();
    if (!rows) return;
    for (const ROLLOVER_INSTRUMENT& instrument : instruments) {
        auto row = rows->find(instrument.position);
        if (row == rows->end()) continue;
        if (std::fabs(row->Position() - instrument.position.Position()) > kDoubleTolerance) {
            const_cast<CVantrel_DepoAsset&>(*row).SetCurrentBalance(instrument.position.GetCurrentBalance());
        }
    }
}

void CollectExchangeDiscounts(ROLLOVER_INSTRUMENTS& instruments, const ROLLOVER_INSTRUMENT_SOURCE& source, HWND owner,
                              const ROLLOVER_PARAMS& params, bool checkPass, std::optional<double> autoDiscount,
                              const std::string& currency, EXCHANGE_DISCOUNTS& exchange, double& largest,
                              int& largestDecimals, double& smallestStep) {
    for (ROLLOVER_INSTRUMENT& instrument : instruments) {
        if (!BuildRolloverInstrument(instrument, source) || !instrument.exchangeDiscount) continue;
        if (!CheckRolloverInstrument(instrument, owner, params, checkPass, autoDiscount, currency.c_str(), nullptr)) continue;
        SEC_INFO sec;
        if (!sec.Load(instrument.secIndex, false)) continue;
        const int decimals = sec.priceScale + 2;
        exchange[instrument.secIndex] = EXCHANGE_DISCOUNT{*instrument.exchangeDiscount, decimals, 1e-4};
        largest = std::max(largest, *instrument.exchangeDiscount);
        largestDecimals = std::max(largestDecimals, decimals);
        smallestStep = std::min(smallestStep, 1e-4);
    }
}

}  // namespace

bool IsNearExchangeDiscount(double discount, const EXCHANGE_DISCOUNTS& exchange) {
    for (const auto& entry : exchange) {
        if (DoubleLessEqPrec(std::fabs(entry.second.discount - discount), entry.second.step,
                             static_cast<uint16_t>(entry.second.decimals))) {
            return true;
        }
    }
    return false;
}

bool AdjustStartDiscount(ROLLOVER_PARAMS& params, bool& stop, std::optional<double>& autoDiscount, double remaining,
                         double& coveringDiscount, std::optional<double> coveringAmount, double shortDiscount,
                         std::optional<double> shortAmount, int currencyDecimals, const EXCHANGE_DISCOUNTS& exchange,
                         int decimals, double step) {
    if (stop || !shortAmount || !(*shortAmount < 0) || params.GetClassesMode() != kOrderKindRepoCcp ||
        !params.IsAutoDiscountForLong()) {
        return false;
    }
    if (!coveringAmount) {
        SetAttemptDiscount(params, autoDiscount, coveringDiscount);
        return true;
    }
    const double wb = *coveringAmount, wc = *shortAmount;
    if (wb < 0 || !(std::fabs(wb - wc) > 1 / Pow10(currencyDecimals < 0 ? 2 : currencyDecimals))) return false;
    const double b = coveringDiscount, c = shortDiscount;
    const double v = wb / (wb - wc);
    const double w = std::fabs(c - b) < 1e-12 ? 1 : step / (c - b);
    const double current = CurrentDiscount(params, autoDiscount).value_or(0);
    double x = b + (c - b) * v;
    if (v < 0 || v > 1 || (remaining > 0 && v < w) || (remaining < 0 && v > 1 - w)) x = (b + c) / 2;
    const uint16_t e = static_cast<uint16_t>(decimals < 0 ? 0 : decimals);
    if (DoubleGreaterPrec(x - b, step, e) && DoubleGreaterPrec(c - x, step, e) && !IsNearExchangeDiscount(x, exchange)) {
        if (DoubleEqualPrec(std::fabs(x - current), step, e)) return false;
        SetAttemptDiscount(params, autoDiscount, x);
        return true;
    }
    SetAttemptDiscount(params, autoDiscount, b);
    stop = true;
    return true;
}

namespace {

enum class InstrumentStep { kNext, kDone, kCancel };

// What the user says to an order already sent for the instrument: kNext leaves the instrument out,
// kCancel stops the run, kDone goes on with it.
InstrumentStep AskAboutEarlierOrder(ROLLOVER_INSTRUMENT& instrument, const SEC_INFO& sec, const std::string& clientCode,
                                    HWND owner, const ROLLOVER_PARAMS& params, bool checkPass,
                                    const ROLLOVER_CLIENT_ORDERS& orders) {
    if (!instrument.askAboutOrders ||
        !HasOrderForSecurity(params.GetPorts().storage, orders, instrument.secIndex, clientCode.c_str(), params.GetReference().c_str(), nullptr,
                             nullptr)) {
        return InstrumentStep::kDone;
    }
    if (checkPass || RolloverKindFacts(params.GetRolloverKind()).asksOfEarlierOrdersEveryPass) {
        char text[513];
        snprintf(text, sizeof text, LoadResString(IDS_ORDER_ALREADY_SENT).c_str(),
                 CFrontClient::ClientCodeToFio(clientCode.c_str()), RowText(sec.code).c_str(),
                 RowText(sec.shortName).c_str());
        const int answer = AskPositionRollover(params, RolloverQuestion::kOrderAlreadySent, owner, text, IDS_ATTENTION,
                                               MB_YESNOCANCEL | MB_ICONWARNING, IDCANCEL);
        if (answer == IDCANCEL) return InstrumentStep::kCancel;
        if (answer == IDNO) {
            if (checkPass) params.DeclinePosition(clientCode, instrument.secIndex);
            return InstrumentStep::kNext;
        }
    }
    instrument.askAboutOrders = false;
    return InstrumentStep::kDone;
}

// How much of one instrument a client's shortfall takes, and at what value.
struct INSTRUMENT_SIZE {
    const SEC_INFO* sec = nullptr;
    int secIndex = -1;
    ORDER_VALUE_TERMS terms;
    int lotSize = 0;
    bool inLots = false;
    int64_t cap = 0;       // the units the position allows
    int64_t quantity = 0;  // the units the shortfall asks for
    double crossRate = 1;  // the trade currency into the donors' one
    int64_t largestLots = INT64_MAX;

    double AmountOf(double units) const { return CalcOrderValueByKind(terms, units, *sec, secIndex); }
};

// The instrument's lots against the shortfall `remaining`; false when it gives none.
bool SizeInstrument(const CVantrel_MarginRow4Correct& client, const ROLLOVER_INSTRUMENT& instrument, const SEC_INFO& sec,
                    const ROLLOVER_PARAMS& params, bool checkPass, double price, double unitValue, double baseValue,
                    double discount, double remaining, const std::string& cashCurrency, INSTRUMENT_SIZE& size) {
    size.sec = &sec;
    size.secIndex = instrument.secIndex;
    size.lotSize = GetLotSize(instrument.secIndex);
    const int lotSize = size.lotSize;
    const int lotMultiple = std::max(1, GetLot(instrument.secIndex));
    if (lotSize <= 0) return false;
    size.inLots = CFrontClient::IsFirmQtyInLots(client.GetFirmCode()) != 0;
    const double held = UnitsDown(instrument.position.Position());
    const int64_t units = static_cast<int64_t>(size.inLots ? held * lotSize : held);
    const int64_t cap = size.cap = RoundQtyToLot(units, lotSize * lotMultiple, false);
    if (cap <= 0) return false;
    double k = 1;
    if (cashCurrency.empty()) k = RolloverCrossRate(sec.TradeCurrency(), GetDonorCurrency(params.GetSettings()));
    if (!(k > 0)) {
        if (!checkPass) {
            char text[513];
            snprintf(text, sizeof text, LoadResString(IDS_INSTRUMENT_UNUSABLE).c_str(), RowText(sec.code).c_str(),
                     RowText(sec.shortName).c_str());
            RepoRolloverReport(text, kNoticeError, params.GetRolloverKind());
        }
        return false;
    }
    size.crossRate = k;
    ORDER_VALUE_TERMS& terms = size.terms;
    terms.orderKind = params.GetClassesMode();
    terms.priceMode = params.GetPriceMode();
    terms.price = price;
    terms.baseValue = baseValue;
    terms.unitValue = unitValue;
    terms.discount = discount;
    if (sec.type == kPricePercentOfFace) {
        terms.faceCrossRate = RolloverCrossRate(RowText(sec.faceCurrency), sec.TradeCurrency());
        CLASS_INFO cls;
        if (cls.Load(sec.classIndex, false)) {
            terms.accrued = GetAccruedIntForSettleCode(params.GetPorts().storage, RowText(cls.code).c_str(), sec,
                                                       params.GetSettleCode1());
        }
    }
    const double a = size.AmountOf(1);
    if (!(a > 0)) return false;
    int64_t quantity = static_cast<int64_t>(UnitsUp(-remaining / (a * k)));
    quantity = quantity > 0 ? RoundQtyToLot(quantity, lotSize, true) : 0;
    quantity = std::min(quantity, cap);
    if (quantity > 0) quantity = std::min(RoundQtyToLot(quantity, lotSize * lotMultiple, true), cap);
    if (_stricmp(instrument.classCode.c_str(), "RPMA") == 0 && size.AmountOf(static_cast<double>(quantity)) * k < 1) {
        const int64_t least = WholeUnitsUp(1 / price);
        if (params.GetSettings().alwaysMoveLongPos && cap >= least) quantity = least;
        else return false;
    }
    if (quantity < lotSize) return false;
    size.quantity = quantity;
    const double maxValue = params.GetSettings().maxValue4MoveLongPos;
    if (maxValue > 0) {
        const double lotValue = size.AmountOf(lotSize) * k;
        size.largestLots = lotValue > 0 ? WholeUnits(maxValue / lotValue) : 0;
        if (size.largestLots < 1) return false;
    }
    return true;
}

// What every pass over one instrument's lots works with.
struct LOT_PASS_CONTEXT {
    CVantrel_MarginRow4Correct& client;
    const ROLLOVER_INSTRUMENT& instrument;
    const INSTRUMENT_SIZE& size;
    const ROLLOVER_PARAMS& params;
    double price;
    double discount;
    bool keepVolumes;
};

// The pairs one pass makes and what they cost, held apart until the pass is accepted.
struct LOT_PASS {
    CLIENT_MOVE_ORDERS_LIST orders;
    ROLLOVER_VOLUMES volumes;
    double commission = 0;
    int64_t lotsDone = 0;
    bool refused = false;  // no pair of the instrument can be made
};

// The pairs of `lots` lots against the donor (null: none), added to the pass; false when the instrument
// gives no pair (the pass is then refused).
bool BuildLotPairs(const LOT_PASS_CONTEXT& context, int64_t lots, const FIRM_CLIENT* donor, LOT_PASS& pass) {
    const std::string clientCode = context.client.GetClientCode();
    double pairCommission = 0;
    ROLLOVER_PAIR_BLOCK block = MakeRolloverPairBlock(
        context.params, lots, context.price, context.discount,
        FIRM_CLIENT_TAG(context.client.GetFirmCode(), clientCode.c_str(), context.client.GetTag()),
        context.instrument.position.tradeAccount, donor);
    block.commission = &pairCommission;
    block.largestLots = context.size.largestLots;
    block.volumes = context.keepVolumes ? &pass.volumes : nullptr;
    block.result = &pass.orders;
    if (!BuildRolloverOrderPairs(context.params, 0, true, context.instrument.secIndex, context.instrument.mainSecIndex,
                                 block)) {
        pass.refused = true;
        return false;
    }
    pass.commission += pairCommission;
    pass.lotsDone += lots;
    return true;
}

// Whether the user goes on when the donors' money does not cover the instrument's lots.
bool GoOnWithDonorsShort(const SEC_INFO& sec, HWND owner, const ROLLOVER_PARAMS& params) {
    char text[513];
    snprintf(text, sizeof text, LoadResString(IDS_DONORS_ASSETS_SHORT).c_str(), RowText(sec.code).c_str(),
             RowText(sec.shortName).c_str());
    return AskPositionRollover(params, RolloverQuestion::kDonorsAssetsShort, owner, text, IDS_ATTENTION,
                               MB_YESNO | MB_ICONWARNING, IDNO) == IDYES;
}

// The pass's lots spread over the donors, each taking as many as its money in the trade currency covers
// (what it gives is taken from `donors`, noted in `changes`); false when the donors fall short and the
// user stops the run.
bool PlaceLotsWithDonors(const LOT_PASS_CONTEXT& context, HWND owner, bool checkPass, DONOR_ASSETS_LIST& donors,
                         DONOR_CHANGES& changes, int currencyDecimals, bool& donorsShortWarned, LOT_PASS& pass) {
    const INSTRUMENT_SIZE& size = context.size;
    const std::string tradeCurrency = size.sec->TradeCurrency();
    const double lotAmount = size.AmountOf(size.lotSize);
    int64_t lotsLeft = size.quantity / size.lotSize;
    while (lotsLeft >= 1) {
        double* amount = nullptr;
        auto donor = FindDonorForLot(donors, tradeCurrency, lotAmount, currencyDecimals, &amount);
        if (donor == donors.end()) {
            if (!donorsShortWarned && !checkPass && !GoOnWithDonorsShort(*size.sec, owner, context.params)) return false;
            donorsShortWarned = true;
            break;
        }
        const int64_t n = std::min(lotsLeft, WholeLots(*amount, lotAmount, currencyDecimals));
        if (!BuildLotPairs(context, n, &donor->donor, pass)) break;
        lotsLeft -= n;
        changes.Set(amount, *amount - size.AmountOf(static_cast<double>(n * size.lotSize)));
    }
    return true;
}

// The pass taken: the position gives up the units it moved, its orders and volumes join the run's.
void AcceptLotPass(ROLLOVER_INSTRUMENT& instrument, const INSTRUMENT_SIZE& size, LOT_PASS& pass,
                   ROLLOVER_VOLUMES* volumes, CLIENT_MOVE_ORDERS_LIST& result) {
    const double usedUnits = static_cast<double>(size.inLots ? pass.lotsDone : pass.lotsDone * size.lotSize);
    instrument.position.SetCurrentBalance(instrument.position.GetCurrentBalance() - usedUnits);
    MergeVolumes(volumes, pass.volumes);
    result.splice(result.end(), pass.orders);
}

// The pairs of one instrument, taken from the donors' money lot by lot, until the shortfall is covered
// or the position is used up: kDone when the client's shortfall is covered, kCancel when the user
// stopped the run, kNext to go on with the next instrument.
InstrumentStep PlaceInstrumentLots(CVantrel_MarginRow4Correct& client, ROLLOVER_INSTRUMENT& instrument,
                                   INSTRUMENT_SIZE& size, HWND owner, const ROLLOVER_PARAMS& params, bool checkPass,
                                   double price, double discount, DONOR_ASSETS_LIST& donors, DONOR_CHANGES& changes,
                                   double& remaining, int currencyDecimals, bool& donorsShortWarned,
                                   ROLLOVER_VOLUMES* volumes, CLIENT_MOVE_ORDERS_LIST& result) {
    const double k = size.crossRate;
    const size_t donorCount = params.GetDonors().size();
    const bool singleDonor = donorCount == 0 || (donorCount == 1 && !params.GetSettings().checkAsset4SingleDonor);
    const LOT_PASS_CONTEXT context{client, instrument, size, params, price, discount, volumes != nullptr};
    while (true) {
        // A pass that is not accepted gives the donors back what it took.
        const size_t passMark = changes.Mark();
        LOT_PASS pass;
        if (singleDonor) {
            BuildLotPairs(context, size.quantity / size.lotSize, donorCount ? &params.GetDonors().front() : nullptr, pass);
        } else if (!PlaceLotsWithDonors(context, owner, checkPass, donors, changes, currencyDecimals,
                                        donorsShortWarned, pass)) {
            changes.RollBack(passMark);
            return InstrumentStep::kCancel;
        }
        if (pass.refused) {
            // No pair of the instrument can be made (its second part would not settle after the first, or
            // an order would carry no price): the instrument is left whole and the user told once.
            changes.RollBack(passMark);
            if (!checkPass) {
                RepoRolloverReport(FormatResText(IDS_NO_ROLLOVER_PRICE, RowText(size.sec->code).c_str(),
                                                 instrument.classCode.c_str()),
                                   kNoticeError, params.GetRolloverKind());
            }
            return InstrumentStep::kNext;
        }
        const double r =
            remaining + size.AmountOf(static_cast<double>(size.lotSize * pass.lotsDone)) * k - pass.commission * k;
        if (r < 0 && r >= -pass.commission * k && size.quantity < size.cap) {
            // Only the commission is left uncovered: the pass is made again with the units it takes.
            size.quantity = std::min(size.cap, size.quantity + WholeUnitsUp(-r / (size.AmountOf(1) * k)));
            changes.RollBack(passMark);
            continue;
        }
        remaining = r;
        AcceptLotPass(instrument, size, pass, volumes, result);
        return remaining >= 0 ? InstrumentStep::kDone : InstrumentStep::kNext;
    }
}

}  // namespace

bool MakeInstrumentOrders(CVantrel_MarginRow4Correct& client, ROLLOVER_INSTRUMENTS& instruments,
                          const ROLLOVER_INSTRUMENT_SOURCE& source, HWND owner,
                          const ROLLOVER_PARAMS& params, bool checkPass, DONOR_ASSETS_LIST& donors,
                          DONOR_CHANGES& changes, const ROLLOVER_CLIENT_ORDERS& orders,
                          std::optional<double> autoDiscount, double& remaining,
                          ROLLOVER_PRICE_CACHE& cache, const std::string& cashCurrency, int currencyDecimals,
                          bool& donorsShortWarned, ROLLOVER_VOLUMES* volumes, CLIENT_MOVE_ORDERS_LIST& result) {
    const std::string clientCode = client.GetClientCode();
    const int rolloverKind = params.GetRolloverKind();
    for (ROLLOVER_INSTRUMENT& instrument : instruments) {
        if (!BuildRolloverInstrument(instrument, source)) continue;
        std::string reason;
        if (!CheckRolloverInstrument(instrument, owner, params, checkPass, autoDiscount, cashCurrency.c_str(),
                                     instrument.askAboutOrders ? &reason : nullptr)) {
            if (instrument.askAboutOrders && !reason.empty() && !checkPass) RepoRolloverReport(reason, kNoticeError, rolloverKind);
            instrument.askAboutOrders = false;
            continue;
        }
        SEC_INFO sec;
        if (!sec.Load(instrument.secIndex, false)) continue;
        if (sec.type != kPricePerUnit && sec.type != kPricePercentOfFace) continue;
        // A position the user declined in the checking run stays out of the run that makes the orders.
        if (params.IsPositionDeclined(clientCode, instrument.secIndex)) continue;
        const InstrumentStep asked = AskAboutEarlierOrder(instrument, sec, clientCode, owner, params, checkPass, orders);
        if (asked == InstrumentStep::kCancel) return false;
        if (asked == InstrumentStep::kNext) continue;
        double price = 0, unitValue = 0, baseValue = 0, discount = 0;
        if (!GetInstrumentRolloverTerms(owner, params, checkPass, instrument.secIndex, instrument.mainSecIndex,
                                        autoDiscount, cache, price, unitValue, baseValue, discount, nullptr)) {
            continue;
        }
        INSTRUMENT_SIZE size;
        if (!SizeInstrument(client, instrument, sec, params, checkPass, price, unitValue, baseValue, discount, remaining,
                            cashCurrency, size)) {
            continue;
        }
        const InstrumentStep placed =
            PlaceInstrumentLots(client, instrument, size, owner, params, checkPass, price, discount, donors, changes,
                                remaining, currencyDecimals, donorsShortWarned, volumes, result);
        if (placed == InstrumentStep::kCancel) return false;
        if (placed == InstrumentStep::kDone) return true;
    }
    return true;
}

namespace {

// The securities of the terminal's cash class: a client's position currency is found among them.
std::vector<int32_t> CashClassSecurities() {
    std::vector<int32_t> securities;
    CLASS_INFO cashClass;
    const int cashClassIndex = FindClassByFlags(0x2000);
    if (cashClassIndex >= 0 && cashClass.Load(cashClassIndex, true) && cashClass.securities) {
        securities.assign(cashClass.securities, cashClass.securities + cashClass.securityCount);
    }
    return securities;
}

// A client's cash to cover: each currency and tag it is short of where money positions are rolled over
// apart, otherwise all its money in the donors' currency.
std::vector<ROLLOVER_CASH_ENTRY> MakeCashEntries(const POSITION_ROLLOVER_SETTINGS& settings,
                                                 CVantrel_MarginRow4Correct& row) {
    std::vector<ROLLOVER_CASH_ENTRY> made;
    if (settings.separateMovingCashPositions) {
        for (const CVantrel_MoneyAsset& money : row.GetMoneyAssets() ? *row.GetMoneyAssets() : CVantrel_MarginRow4Correct::MoneyAssets()) {
            const double position = money.Position();
            if (!(position < 0)) continue;
            const bool seen = std::any_of(made.begin(), made.end(), [&](const ROLLOVER_CASH_ENTRY& e) {
                return e.currency == money.currency && e.tag == money.tag;
            });
            if (!seen) made.push_back(ROLLOVER_CASH_ENTRY{money.currency, money.tag, position});
        }
    } else if (row.GetMoneyAssets()) {
        made.push_back(ROLLOVER_CASH_ENTRY{"", "", GetClientMoneyInDonorCurrency(settings, *row.GetMoneyAssets())});
    }
    return made;
}

// The exchange's own discounts of an entry's instruments, which the search for the start discount keeps
// clear of, and the start discount they give where the run leaves it to them.
struct EXCHANGE_START {
    explicit EXCHANGE_START(double lowest) : largest(lowest) {}
    EXCHANGE_DISCOUNTS exchange;
    double largest;
    int largestDecimals = 0;
    double smallestStep = 3.4028234663852886e38;
    std::optional<double> autoDiscount;
};

// The search for the start discount at which an entry is just covered: the nearest discount that
// covered and the nearest that fell short, with what each left of the shortfall.
struct DISCOUNT_SEARCH {
    DISCOUNT_SEARCH(double lowest, double start) : covering(lowest), shortDiscount(start) {}
    double covering;
    std::optional<double> coveringAmount, shortAmount;
    double shortDiscount;
    bool stop = false;
    int attempts = 0;

    // What the attempt at `discount` left: the first attempt is the short side and the second the
    // covering one; a later one takes the place of the side it falls on.
    void Record(double remaining, double discount) {
        ++attempts;
        if (attempts == 1) {
            shortAmount = remaining;
        } else if (attempts == 2) {
            coveringAmount = remaining;
        } else if (remaining > 0) {
            covering = discount;
            coveringAmount = remaining;
        } else {
            shortDiscount = discount;
            shortAmount = remaining;
        }
    }
};

// One call of RolloverClientCash: what it was handed, and what it keeps from one cash entry to the next.
class CashRollover {
public:
    CashRollover(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, const ROLLOVER_CLIENT_ORDERS& orders,
                 const std::set<std::string>& classes, DONOR_ASSETS_LIST& donors, bool& donorsShortWarned,
                 ROLLOVER_VOLUMES* volumes, CLIENT_MOVE_ORDERS_LIST& result)
        : m_cashSecurities(CashClassSecurities()), m_owner(owner), m_params(params), m_checkPass(checkPass),
          m_orders(orders), m_classes(classes), m_donors(donors), m_donorsShortWarned(donorsShortWarned),
          m_volumes(volumes), m_result(result), m_attemptParams(params) {}
    // The positions the user declined in the attempts belong to the run.
    ~CashRollover() { m_params.KeepDeclinedOf(m_attemptParams); }

    // The orders that cover one cash entry of the client, at the start discount that just covers it
    // where the discount is searched for; false when the user stopped the run.
    bool RollEntry(const FIRM_CLIENT_TAG_KIND& key, CVantrel_MarginRow4Correct& row, ROLLOVER_CASH_ENTRY& cashEntry,
                   bool notifyShortfall);

private:
    EXCHANGE_START FindExchangeStart(const ROLLOVER_INSTRUMENT_SOURCE& source, const std::string& currency,
                                     double lowest);
    bool MakeAttemptOrders(CVantrel_MarginRow4Correct& row, const ROLLOVER_INSTRUMENT_SOURCE& source,
                           const std::optional<double>& autoDiscount, ROLLOVER_PRICE_CACHE& cache, int decimals,
                           DONOR_CHANGES& changes, double& remaining, CLIENT_MOVE_ORDERS_LIST& attemptOrders,
                           ROLLOVER_VOLUMES& attemptVolumes);
    void ReportShortfall(const FIRM_CLIENT_TAG_KIND& key);

    const std::vector<int32_t> m_cashSecurities;
    HWND m_owner;
    const ROLLOVER_PARAMS& m_params;
    bool m_checkPass;
    const ROLLOVER_CLIENT_ORDERS& m_orders;
    const std::set<std::string>& m_classes;
    DONOR_ASSETS_LIST& m_donors;
    bool& m_donorsShortWarned;
    ROLLOVER_VOLUMES* m_volumes;
    CLIENT_MOVE_ORDERS_LIST& m_result;
    bool m_boxShown = false;
    // The parameters an entry's attempts change (the start discount): one copy for the whole call, its
    // discount set again for each entry.
    ROLLOVER_PARAMS m_attemptParams;
    // The run's parameters without a start discount, made the first time an entry needs them.
    std::optional<ROLLOVER_PARAMS> m_withoutStart;
    // An entry's instruments and the copies its attempts work on: kept from entry to entry, so that their
    // storage is made once for the call rather than for every client.
    ROLLOVER_INSTRUMENTS m_preferred, m_others, m_preferredCopy, m_othersCopy;
};

EXCHANGE_START CashRollover::FindExchangeStart(const ROLLOVER_INSTRUMENT_SOURCE& source, const std::string& currency,
                                               double lowest) {
    EXCHANGE_START start(lowest);
    if (m_params.GetClassesMode() != kOrderKindRepoCcp || !m_params.IsAutoDiscountForLong()) return start;
    if (!m_withoutStart) {
        m_withoutStart.emplace(m_params);
        m_withoutStart->SetStartDiscount(kRolloverNotGiven);
    }
    for (ROLLOVER_INSTRUMENTS* instruments : {&m_preferred, &m_others}) {
        CollectExchangeDiscounts(*instruments, source, m_owner, *m_withoutStart, m_checkPass, lowest, currency,
                                 start.exchange, start.largest, start.largestDecimals, start.smallestStep);
    }
    if (!m_params.HasStartDiscount()) start.autoDiscount = std::max(start.largest, lowest);
    return start;
}

// One attempt at the current start discount, from the donors as they were (a discarded attempt uses
// nothing): the preferred instruments first, the others while money is still short.
bool CashRollover::MakeAttemptOrders(CVantrel_MarginRow4Correct& row, const ROLLOVER_INSTRUMENT_SOURCE& source,
                                     const std::optional<double>& autoDiscount, ROLLOVER_PRICE_CACHE& cache,
                                     int decimals, DONOR_CHANGES& changes, double& remaining,
                                     CLIENT_MOVE_ORDERS_LIST& attemptOrders, ROLLOVER_VOLUMES& attemptVolumes) {
    attemptOrders.clear();
    attemptVolumes.clear();
    changes.RollBack(0);
    m_preferredCopy = m_preferred;
    m_othersCopy = m_others;
    ROLLOVER_VOLUMES* volumes = m_volumes ? &attemptVolumes : nullptr;
    if (!MakeInstrumentOrders(row, m_preferredCopy, source, m_owner, m_attemptParams, m_checkPass, m_donors, changes,
                              m_orders, autoDiscount, remaining, cache, source.currency, decimals, m_donorsShortWarned,
                              volumes, attemptOrders) ||
        (remaining < 0 &&
         !MakeInstrumentOrders(row, m_othersCopy, source, m_owner, m_attemptParams, m_checkPass, m_donors, changes,
                               m_orders, autoDiscount, remaining, cache, source.currency, decimals,
                               m_donorsShortWarned, volumes, attemptOrders))) {
        changes.RollBack(0);
        return false;
    }
    KeepAttemptLookups(m_preferredCopy, m_preferred);
    KeepAttemptLookups(m_othersCopy, m_others);
    return true;
}

// A client whose cash stays short: a line in the message window, and once in the call a box.
void CashRollover::ReportShortfall(const FIRM_CLIENT_TAG_KIND& key) {
    char text[513];
    snprintf(text, sizeof text, "%s (%s: %s)", LoadResString(IDS_NOT_ENOUGH_ROLLOVER_ASSETS).c_str(),
             LoadResString(IDS_CLIENT_WORD).c_str(), CFrontClient::ClientCodeToFio(key.GetClientCode()));
    RepoRolloverReport(text, kNoticeWarning, m_params.GetRolloverKind());
    if (m_boxShown) return;
    m_boxShown = true;
    AskPositionRollover(m_params, RolloverQuestion::kNotEnoughAssets, m_owner, LoadResString(IDS_NOT_ENOUGH_ROLLOVER_ASSETS),
                        IDS_ATTENTION, MB_OK | MB_ICONWARNING, IDOK);
}

bool CashRollover::RollEntry(const FIRM_CLIENT_TAG_KIND& key, CVantrel_MarginRow4Correct& row,
                             ROLLOVER_CASH_ENTRY& cashEntry, bool notifyShortfall) {
    const std::string& mainCurrency = m_params.GetSettings().mainClosePositionCurrencyCode;
    const std::string currency = cashEntry.currency.empty()
                                     ? GetClientPositionCurrencyBySecurities(key, &m_cashSecurities, mainCurrency)
                                     : cashEntry.currency;
    const int decimals = CFrontClient::GetCurrencyScale(currency.c_str(), -1);
    m_preferred.clear();
    m_others.clear();
    if (row.GetDepoAssets()) {
        CollectLongPositionInstruments(m_params, key, cashEntry.currency.c_str(), *row.GetDepoAssets(), m_preferred,
                                       m_others);
    }
    const ROLLOVER_INSTRUMENT_SOURCE source{key.GetFirmCode(), &m_classes, cashEntry.currency, m_params.GetClassesMode()};
    const double lowest =
        RolloverKindFacts(m_params.GetRolloverKind()).settingsMinDiscount ? m_params.GetSettings().minRolloverDiscount
                                                                          : m_params.GetStartDiscount();
    EXCHANGE_START start = FindExchangeStart(source, currency, lowest);
    m_attemptParams.SetStartDiscount(m_params.GetStartDiscount());
    DISCOUNT_SEARCH search(lowest, m_attemptParams.HasStartDiscount() ? m_attemptParams.GetStartDiscount()
                                                                      : start.autoDiscount.value_or(0));
    ROLLOVER_PRICE_CACHE cache;
    double w = 0;
    DONOR_CHANGES changes;
    CLIENT_MOVE_ORDERS_LIST attemptOrders;
    ROLLOVER_VOLUMES attemptVolumes;
    do {
        w = cashEntry.amount;
        if (!MakeAttemptOrders(row, source, start.autoDiscount, cache, decimals, changes, w, attemptOrders,
                               attemptVolumes)) {
            return false;
        }
        search.Record(w, CurrentDiscount(m_attemptParams, start.autoDiscount).value_or(0));
    } while (AdjustStartDiscount(m_attemptParams, search.stop, start.autoDiscount, w, search.covering,
                                 search.coveringAmount, search.shortDiscount, search.shortAmount, decimals,
                                 start.exchange, start.largestDecimals, start.smallestStep));
    MergeVolumes(m_volumes, attemptVolumes);
    m_result.splice(m_result.end(), attemptOrders);
    changes.Keep();
    RestorePositionBalances(m_preferredCopy, row);
    RestorePositionBalances(m_othersCopy, row);
    if (w < 0 && !m_checkPass && notifyShortfall) ReportShortfall(key);
    cashEntry.amount = w;
    return true;
}

}  // namespace

bool RolloverClientCash(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, const ROLLOVER_CLIENT_ORDERS& orders,
                        const std::set<std::string>& classes, ROLLOVER_CLIENT_ROWS& clients,
                        DONOR_ASSETS_LIST& donors, bool& donorsShortWarned, ROLLOVER_CASH_ENTRIES& cashEntries,
                        ROLLOVER_VOLUMES* volumes, CLIENT_MOVE_ORDERS_LIST& result, bool notifyShortfall) {
    CashRollover call(owner, params, checkPass, orders, classes, donors, donorsShortWarned, volumes, result);
    const POSITION_ROLLOVER_SETTINGS& settings = params.GetSettings();
    for (auto& entry : clients) {
        const FIRM_CLIENT_TAG_KIND& key = entry.first;
        CVantrel_MarginRow4Correct& row = entry.second;
        if (RolloverKindFacts(params.GetRolloverKind()).filterExcludesLong &&
            settings.IsExcludedFromLongRollover(key.GetClientCode())) {
            continue;
        }
        if (!HasNegativeMoney(row) && !HasLongSecurityPosition(row)) continue;
        auto cash = cashEntries.find(key);
        if (cash == cashEntries.end()) cash = cashEntries.emplace(key, MakeCashEntries(settings, row)).first;
        for (ROLLOVER_CASH_ENTRY& cashEntry : cash->second) {
            if (!(cashEntry.amount < -kDoubleTolerance)) continue;
            if (!call.RollEntry(key, row, cashEntry, notifyShortfall)) return false;
        }
    }
    return true;
}

void ReportRolloverShortfalls(HWND owner, const ROLLOVER_PARAMS& params, const ROLLOVER_CASH_ENTRIES& entries,
                              bool& boxShown) {
    for (const auto& client : entries) {
        bool shortOfCash = false;
        for (const ROLLOVER_CASH_ENTRY& entry : client.second) shortOfCash |= entry.amount < -kDoubleTolerance;
        if (!shortOfCash) continue;
        char text[513];
        snprintf(text, sizeof text, "%s (%s: %s)", LoadResString(IDS_NOT_ENOUGH_ROLLOVER_ASSETS).c_str(),
                 LoadResString(IDS_CLIENT_WORD).c_str(), CFrontClient::ClientCodeToFio(client.first.GetClientCode()));
        PostNotice(text, kNoticeWarning, kNoticeFlagSet, GetModuleCaption(), RolloverLabel(params.GetRolloverKind()).c_str(), false);
        if (!boxShown) {
            boxShown = true;
            AskPositionRollover(params, RolloverQuestion::kNotEnoughAssets, owner, LoadResString(IDS_NOT_ENOUGH_ROLLOVER_ASSETS),
                                IDS_ATTENTION, MB_OK | MB_ICONWARNING, IDOK);
        }
    }
}

bool CheckDonorPositions(const ROLLOVER_PARAMS& params, HWND owner, const ROLLOVER_CLIENT_ROWS& donorRows,
                         const char* tag, ROLLOVER_ORDERS_STATE& state) {
    state.donors.clear();
    return CollectDonorAssets(params, owner, donorRows, tag, state.donors);
}

bool BuildRolloverOrders(HWND owner, const ROLLOVER_PARAMS& params, bool moreGroups,
                         const ROLLOVER_CLIENT_ORDERS& orders, const std::set<std::string>& classes,
                         ROLLOVER_CLIENT_ROWS& clients, ROLLOVER_ORDERS_STATE& state, ROLLOVER_VOLUMES* volumes,
                         ROLLOVER_RESULT& result) {
    CLIENT_MOVE_ORDERS_LIST list;
    const bool ok = RolloverClientCash(owner, params, false, orders, classes, clients, state.donors,
                                       state.donorsShortWarned, state.cashEntries, volumes, list, false);
    ToRolloverResult(list, result);
    if (ok && !moreGroups) ReportRolloverShortfalls(owner, params, state.cashEntries, state.shortfallBoxShown);
    return ok;
}
