/*
 * Covers the short positions of a run's clients with REPO order pairs that bring in the missing
 * securities. A position is matched to a rollover class, checked against orders already sent,
 * priced, reduced by what internal clients hold, and then lent from the donors. The pool, the
 * donor list, the price cache and the stop flag carry over from one position to the next, so the
 * order of clients and positions decides who gets the scarce units. Lending writes the new
 * balances back into the client rows and the donor list. The same path serves the checking run and
 * the run that makes the orders, and checkPass decides which questions and messages appear.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "rollover/common/rollover_classes.h"
#include "rollover/common/rollover_sides.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/support/notices.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/host/sec_params.h"
#include "framework/support/numbers.h"
#include "model/lots.h"
#include "resources/resource.h"
#include "rollover/common/rollover_dates.h"

namespace {

void ShortRolloverReport(const std::string& text) {
    PostNotice(text.c_str(), kNoticeError, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_ROLLOVER).c_str(), false);
}

using INTERNAL_POOL = std::map<std::string, double>;

// Sums, per security code, the units that internal closing clients can give. A client without a
// quote gets a share of 0 and so adds nothing. The pool is in units, not lots, so that it can be
// set against any client's short.
INTERNAL_POOL BuildInternalPool(const ROLLOVER_PARAMS& params) {
    INTERNAL_POOL pool;
    const auto& quotes = params.GetSettings().intClientsQuotes;
    for (const FIRM_CLIENT_TAG& key : params.GetInternalClosingClients()) {
        CVantrel_MarginRow* row =
            FindMarginRow(params.GetPorts().storage, key.GetFirmCode(), key.GetClientCode(), key.GetTag(),
                          params.GetSettlementDay());
        if (!row) continue;
        auto quote = quotes.find(key.GetClientCode());
        const double share = quote == quotes.end() ? 0 : quote->second;
        CVantrel_MarginRow4Correct copy(*row);
        copy.LoadDepoAssets();
        if (!copy.GetDepoAssets()) continue;
        const bool inLots = CFrontClient::IsFirmQtyInLots(key.GetFirmCode()) != 0;
        for (const CVantrel_DepoAsset& asset : *copy.GetDepoAssets()) {
            // Rows of other settlement days are skipped, as the shorts are picked by the same day;
            // mixing them would count one holding several times.
            if (asset.limitKind != params.GetSettlementDay()) continue;
            const double factor = inLots ? const_cast<CVantrel_DepoAsset&>(asset).GetLotSize() : 1;
            // For a firm that counts in lots, 100 lots of 10 at a share of 0.5 give 500 units.
            // Shorts and zero results are dropped by the test below, so a pool entry starts
            // positive.
            const double units = asset.Position() * factor * share;
            if (DoubleGreaterPrec(units, 0, 8)) pool[asset.secCode] += units;
        }
    }
    return pool;
}

// The first donor holding at least one whole lot of the security: donors holding less are passed over,
// so that a fraction of a lot never counts as covered.
DONOR_ASSETS_LIST::iterator FindDonorWithLot(DONOR_ASSETS_LIST& donors, const std::string& secCode, double lotFactor,
                                             int lotSize, int64_t* lots) {
    // Held amounts are in the firm's own count, so they are turned into units before dividing by
    // the lot: 25 units at a lot of 10 make 2 whole lots. The lot size must not be 0.
    const auto wholeLots = [&](double held) { return UnitsDown(held * lotFactor / lotSize, kLotCountTolerance); };
    double* amount = nullptr;
    auto donor = FindDonorWithCurrency(donors, secCode, &amount, [&](double held) {
        return DoubleGreaterPrec(held, 0, 8) && wholeLots(held) >= 1;
    });
    // The count is written only when a donor was found; otherwise the caller's value stays as it
    // was.
    if (donor != donors.end()) *lots = static_cast<int64_t>(wholeLots(*amount));
    return donor;
}

// The discount of a short's REPO: the run's start discount on the security's step, else the exchange's
// "REPODISCOUNT" of the security or of its line in the REPO information class.
double ShortRepoDiscount(const ROLLOVER_PARAMS& params, const SEC_INFO& sec, int index, const std::string& secCode) {
    double discount = 0;
    if (params.HasStartDiscount()) {
        // The start discount is a fraction and is rounded in percent, hence the multiplication and
        // division by 100. For the kOrderKindRepoCcp kind the step is a power of ten taken from
        // the scale: 4 decimals give 100, 2 or fewer give 1. Other kinds use the security's own
        // step, at least 1 so that it is never 0.
        const int decimals = sec.priceScale;
        const int64_t step = params.GetClassesMode() == kOrderKindRepoCcp
                                 ? (decimals >= 2 ? static_cast<int64_t>(Pow10(decimals - 2) + 0.5) : 1)
                                 : std::max<int64_t>(1, sec.priceStep);
        discount = RoundToStep(params.GetStartDiscount() * 100, static_cast<int16_t>(decimals), step, kRoundStepDown) / 100;
    } else {
        double value = 0;
        // The second lookup runs only when the security itself has no value, and only if the
        // information class is known. When neither answers, the discount stays 0.
        if (CFrontClient::GetSecParam(index, "REPODISCOUNT", &value) ||
            ([&] {
                const int info = CLASS_INFO::IndexOfCode(kRepoInfoClass) >= 0
                                     ? CFrontClient::GetSecIndex(kRepoInfoClass, secCode.c_str())
                                     : -1;
                return info >= 0 && CFrontClient::GetSecParam(info, "REPODISCOUNT", &value);
            })()) {
            discount = value / 100;
        }
    }
    return discount;
}

// The units of a short to borrow, after what the internal clients' pool covers, raised to whole units and
// then to whole lots; false when nothing is left to borrow.
bool ShortUnitsToBorrow(const CVantrel_DepoAsset& asset, double position, double lotFactor, int lotSize, int index,
                        const std::string& classCode, double price, const POSITION_ROLLOVER_SETTINGS& settings,
                        INTERNAL_POOL& pool, int64_t& units) {
    const std::string secCode = asset.secCode;
    // The quantity stays negative while something is still short, which is why the code below
    // negates it.
    double quantity = UnitsDown(position) * lotFactor;
    auto pooled = pool.find(secCode);
    if (pooled != pool.end()) {
        // Takes no more than the short needs and no more than the pool has. A short of 23 against
        // a pool of 12.9 leaves -10.1 and uses up the entry; against a pool of 30 it is fully
        // covered and 7 remain for later clients.
        const double take = std::min(pooled->second, -quantity);
        quantity += take;
        pooled->second -= take;
        if (!DoubleGreaterPrec(pooled->second, 0, 8)) pool.erase(pooled);
        if (!DoubleLessPrec(quantity, 0, 8)) return false;
    }
    if (_stricmp(classCode.c_str(), "RPMA") == 0 && -quantity * price < 1) {
        if (!settings.moveShortPosWithValuationLessOne) return false;
        // Raises the loan to the fewest whole units worth at least 1: at a price of 0.3, 1 / 0.3
        // is 3.33, so 4 units worth 1.2. The price must be above 0, which PriceShortInstrument has
        // already ensured.
        quantity = -static_cast<double>(WholeUnitsUp(1 / price));
    }
    // What a fractional pool leaves (23 shares less 12.9 is 10.1) is a share more to borrow, never one less.
    units = WholeUnitsUp(-quantity);
    // Rounded up again, to the lot: the 11 units left of the example become 20 at a lot of 10, so
    // the client may borrow more than the short.
    if (lotSize > 1) units = RoundQtyToLot(units, lotSize, true);
    const int lotMultiple = GetLot(index);
    if (lotMultiple > 1) units = RoundQtyToLot(units, lotMultiple, true);
    return true;
}

// One short of a client as its pairs are made.
struct SHORT_LOAN {
    // The members that are references point into the caller's row and SHORT_INSTRUMENT, so a loan
    // must not outlive the loop turn that made it.
    CVantrel_MarginRow4Correct& row;
    CVantrel_DepoAsset& asset;
    const SEC_INFO& sec;
    int index;
    int mainIndex;
    double price;
    double discount;
    int lotSize;
    // Units in one count of the position: the lot size for a firm that counts in lots, else 1.
    // Balances are multiplied by it to get units and divided by it to be stored.
    double lotFactor;
    const std::string& classCode;
    const std::string& secName;
};

// The pairs that lend the client the short's units, from the one donor or lot by lot from the donors
// holding the security; false when the user stops the run as the donors run short.
bool LendShortPosition(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, const SHORT_LOAN& loan,
                       int64_t units, DONOR_ASSETS_LIST& donors, bool& stop, ROLLOVER_VOLUMES* volumes,
                       CLIENT_MOVE_ORDERS_LIST& result) {
    CVantrel_MarginRow4Correct& row = loan.row;
    CVantrel_DepoAsset& asset = loan.asset;
    const int index = loan.index, mainIndex = loan.mainIndex, lotSize = loan.lotSize;
    const double price = loan.price, discount = loan.discount, lotFactor = loan.lotFactor;
    const std::string& classCode = loan.classCode;
    const std::string secCode = asset.secCode;
    const std::string clientCode = row.GetClientCode();
    const std::string firm = row.GetFirmCode();
    const int kind = params.GetClassesMode();
    const int day = params.GetSettlementDay();
    const size_t donorCount = params.GetDonors().size();
    // With no donor, or one whose holdings need not be checked, the whole amount goes into one
    // block and the donor list is neither read nor reduced.
    const bool singleDonor = donorCount == 0 || (donorCount == 1 && !params.GetSettings().checkAsset4SingleDonor);
    CVantrel_MoneyAsset* money = row.FindMoneyAsset(loan.sec.TradeCurrency().c_str());
    // Makes the pairs for a number of lots and then books them into the client's row. Nothing is
    // booked when the pairs can't be built, so balances and orders stay in step.
    auto build = [&](int64_t lots, const FIRM_CLIENT* donor) {
        // The block holds a pointer to this local, so it has to live until the pairs are built;
        // its value is then charged to the client's money below.
        double commission = 0;
        ROLLOVER_PAIR_BLOCK block =
            MakeRolloverPairBlock(params, lots, price, discount, FIRM_CLIENT_TAG(firm.c_str(), clientCode.c_str(), row.GetTag()),
                                  asset.tradeAccount, donor);
        block.commission = &commission;
        block.volumes = volumes;
        block.result = &result;
        if (!BuildRolloverOrderPairs(params, 1, false, index, mainIndex, block)) {
            if (!checkPass) ShortRolloverReport(FormatResText(IDS_NO_ROLLOVER_PRICE, secCode.c_str(), classCode.c_str()));
            return false;
        }
        if (money) {
            const double value = CalcOrderValue(params.GetPorts().storage, kind, params.GetPriceMode(), day, 1, price,
                                                discount, static_cast<double>(lots), true, index,
                                                params.GetSettleCode1().c_str());
            money->SetCurrentBalance(money->GetCurrentBalance() - value - commission);
        }
        // Added in units and stored in the position's own count: a balance of -3 lots with a
        // factor of 10, lent 3 lots of 10, is (-30 + 30) / 10 = 0.
        asset.SetCurrentBalance((asset.GetCurrentBalance() * lotFactor + static_cast<double>(lotSize * lots)) / lotFactor);
        return true;
    };
    if (singleDonor) {
        // A failed build does not end the run: true is returned all the same, and the caller goes
        // on to the next position.
        build(units / lotSize, donorCount ? &params.GetDonors().front() : nullptr);
        return true;
    }
    // One donor is used per turn. For 50 units at a lot of 10 with donors holding 30 and 40, the
    // first gives 3 lots and the second 2, keeping 20. Both the donor and the remainder hold at
    // least one lot here, so every turn that builds makes progress.
    while (units >= lotSize) {
        int64_t donorLots = 0;
        auto donor = FindDonorWithLot(donors, secCode, lotFactor, lotSize, &donorLots);
        if (donor == donors.end()) {
            // The flag is already set when an earlier position ran short, so the user is not asked
            // again. Later positions still take what the donors have left.
            if (stop) break;
            if (!checkPass) {
                const std::string text = FormatResText(IDS_DONORS_ASSETS_SHORT, secCode.c_str(), loan.secName.c_str());
                if (AskPositionRollover(params, RolloverQuestion::kDonorsAssetsShort, owner, text, IDS_ATTENTION,
                                        MB_YESNO | MB_ICONWARNING, IDNO) != IDYES) {
                    return false;
                }
            }
            stop = true;
            break;
        }
        const int64_t lots = std::min(donorLots, units / lotSize);
        // Leaves before the donor is reduced, as no pair was made from its holding.
        if (!build(lots, &donor->donor)) break;
        units -= lots * lotSize;
        // A reference into the donor's map: it must not be used after the erase two lines down,
        // and the donor itself is erased last because that ends the iterator. The next turn
        // searches the list afresh.
        double& held = donor->assets[secCode];
        held -= static_cast<double>(lotSize * lots) / lotFactor;
        if (!DoubleGreaterPrec(held, 0, 8)) donor->assets.erase(secCode);
        if (donor->assets.empty()) donors.erase(donor);
    }
    return true;
}

// The instrument a short is rolled over by, with what its loan needs of it.
struct SHORT_INSTRUMENT {
    // Filled in two steps: FindShortInstrument sets the class, index, security row and name, and
    // PriceShortInstrument then sets the main index, discount and price. Until then the indexes
    // are -1.
    std::string classCode;
    int index = -1;
    SEC_INFO sec;
    std::string secName;
    int mainIndex = -1;
    double discount = 0;
    double price = 0;
};

// The short's instrument in the run's rollover classes, of a kind priced per unit or in percent of its face,
// with room for the client's rate's decimals; false leaves the position out (said on the run that makes the
// orders).
bool FindShortInstrument(const ROLLOVER_PARAMS& params, bool checkPass, const std::string& firm,
                         CVantrel_DepoAsset& asset, const std::set<std::string>& classes, double rate,
                         SHORT_INSTRUMENT& found) {
    const std::string secCode = asset.secCode;
    found.classCode = FindRolloverClass(firm.c_str(), asset, classes, nullptr, &found.index);
    if (found.classCode.empty()) {
        if (!checkPass) ShortRolloverReport(FormatResText(IDS_NOT_IN_ROLLOVER_CLASSES, secCode.c_str(), asset.GetSecName().c_str()));
        return false;
    }
    SEC_INFO& sec = found.sec;
    // Other price kinds, such as a shift from the base, are left out without a message.
    if (!sec.Load(found.index, false) || (sec.type != kPricePerUnit && sec.type != kPricePercentOfFace)) return false;
    found.secName = RowText(sec.shortName);
    // Decimals are counted on the rate in percent: 0.07125 is 7.125, three decimals, so a security
    // with a price scale of 2 is refused for the kOrderKindRepoM kind.
    const int rateDecimals = CountDecimals(rate * 100, 4);
    if (params.GetClassesMode() == kOrderKindRepoM && sec.priceScale < rateDecimals) {
        if (!checkPass) ShortRolloverReport(FormatResText(IDS_RATE_DECIMALS_TOO_MANY, secCode.c_str(), found.secName.c_str(), rateDecimals, rate * 100));
        return false;
    }
    return true;
}

// The short's security in its own class, its discount, and the price of its REPO with one unit's value within
// the settings' most; false leaves the position out (said on the run that makes the orders, the value above the
// most on the checking run).
bool PriceShortInstrument(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, CVantrel_DepoAsset& asset,
                          ROLLOVER_PRICE_CACHE& cache, SHORT_INSTRUMENT& found) {
    const std::string secCode = asset.secCode;
    const int mainClass = asset.GetClassIndex();
    CLASS_INFO main;
    if (mainClass < 0 || !main.Load(mainClass, false)) {
        if (!checkPass) ShortRolloverReport(FormatResText(IDS_NOT_FOUND_IN_MAIN_CLASSES, secCode.c_str()));
        return false;
    }
    found.mainIndex = CFrontClient::GetSecIndexInClass(secCode.c_str(), mainClass);
    if (found.mainIndex < 0) {
        if (!checkPass) ShortRolloverReport(FormatResText(IDS_NOT_FOUND_IN_CLASS, secCode.c_str(), RowText(main.code).c_str()));
        return false;
    }
    const int index = found.index;
    // Must come before the pricing and the lot arithmetic, which divide by these sizes.
    if (!HasUsableSizes(index)) {
        if (!checkPass) ShortRolloverReport(FormatResText(IDS_INSTRUMENT_UNUSABLE, secCode.c_str(), found.secName.c_str()));
        return false;
    }
    // The loan uses this discount; the one that GetInstrumentRolloverTerms returns below is
    // dropped, as are its unit and base values.
    found.discount = ShortRepoDiscount(params, found.sec, index, secCode);
    double unitValue = 0, baseValue = 0, termsDiscount = 0;
    std::string error;
    if (!GetInstrumentRolloverTerms(owner, params, checkPass, index, found.mainIndex, std::nullopt, cache, found.price,
                                    unitValue, baseValue, termsDiscount, &error)) {
        if (!checkPass && !error.empty()) ShortRolloverReport(error);
        return false;
    }
    // Written as a negation so that a price that is not a number is refused too.
    if (!(found.price > 0)) {
        if (!checkPass) ShortRolloverReport(FormatResText(IDS_NO_ROLLOVER_PRICE, secCode.c_str(), found.classCode.c_str()));
        return false;
    }
    const double oneUnit = CalcOrderValue(params.GetPorts().storage, params.GetClassesMode(), params.GetPriceMode(),
                                          params.GetSettlementDay(), 1, found.price, found.discount, 1, true, index,
                                          params.GetSettleCode1().c_str());
    // A maximum of 0 or less means no limit.
    const double maxValue = params.GetSettings().maxValue4MoveLongPos;
    if (maxValue > 0 && oneUnit > maxValue) {
        if (checkPass) ShortRolloverReport(FormatResText(IDS_LOT_ABOVE_MAX_VOLUME, secCode.c_str(), found.classCode.c_str()));
        return false;
    }
    return true;
}

}  // namespace

// Returns false only when the user cancels at the question about orders already sent. A run ended
// because donors ran short returns true, and the pairs made so far stay in the result.
bool RolloverShortPositions(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, ROLLOVER_CLIENT_ROWS& clients,
                            DONOR_ASSETS_LIST& donors, const ROLLOVER_CLIENT_ORDERS& orders, bool& stop,
                            ROLLOVER_VOLUMES* volumes, CLIENT_MOVE_ORDERS_LIST& result) {
    const POSITION_ROLLOVER_SETTINGS& settings = params.GetSettings();
    // Built once per call and used up across all clients, so the same internal units can't cover
    // two shorts. Another call starts again from a full pool.
    INTERNAL_POOL pool = BuildInternalPool(params);
    const std::set<std::string> classes = FilterClassesByKind(settings.rolloverClasses, params.GetClassesMode());
    const int day = params.GetSettlementDay();
    ROLLOVER_PRICE_CACHE cache;
    for (auto& entry : clients) {
        CVantrel_MarginRow4Correct& row = entry.second;
        const std::string clientCode = row.GetClientCode();
        const std::string firm = row.GetFirmCode();
        const bool inLots = CFrontClient::IsFirmQtyInLots(firm.c_str()) != 0;
        const double rate = params.GetClientRepoRate(clientCode.c_str(), 1);
        // A null list means that any security may be used; otherwise the position's code must be
        // in the client's list.
        const std::vector<std::string>* allowed = nullptr;
        if (!RolloverKindFacts(params.GetRolloverKind()).otherSecsBySlots || !settings.allowRolloverByOtherSecs[kShortSlot]) {
            allowed = settings.FindClientSecPriority(clientCode.c_str());
        }
        if (!row.GetDepoAssets()) continue;
        for (const CVantrel_DepoAsset& constAsset : *row.GetDepoAssets()) {
            // The cast is needed because lending writes the new balance into the row's own
            // element, not into a copy.
            CVantrel_DepoAsset& asset = const_cast<CVantrel_DepoAsset&>(constAsset);
            const double position = asset.Position();
            // Keeps shorts of at least one whole count on the run's settlement day: -1 passes,
            // while -0.5 and long positions do not.
            if (asset.limitKind != day || !DoubleLessPrec(position, 0, 8) || !DoubleGreaterEqPrec(-position, 1, 8)) continue;
            if (allowed && std::find(allowed->begin(), allowed->end(), std::string(asset.secCode)) == allowed->end()) continue;
            const std::string secCode = asset.secCode;
            SHORT_INSTRUMENT found;
            if (!FindShortInstrument(params, checkPass, firm, asset, classes, rate, found)) continue;
            const int index = found.index;
            const SEC_INFO& sec = found.sec;
            const std::string& classCode = found.classCode;
            const std::string& secName = found.secName;
            // A position the user declined in the checking run stays out of the run that makes the orders.
            if (params.IsPositionDeclined(clientCode, index)) continue;
            // Asked in the checking run only. No is recorded in the parameters, where the test
            // above finds it on the next run; Yes goes on to pricing.
            if (checkPass && HasOrderForSecurity(params.GetPorts().storage, orders, index, clientCode.c_str(), params.GetReference().c_str(), nullptr, nullptr)) {
                const std::string text = FormatResText(IDS_ORDER_ALREADY_SENT, CFrontClient::ClientCodeToFio(clientCode.c_str()),
                                                secCode.c_str(), secName.c_str());
                const int answer = AskPositionRollover(params, RolloverQuestion::kOrderAlreadySent, owner, text, IDS_ATTENTION,
                                                       MB_YESNOCANCEL | MB_ICONWARNING, IDCANCEL);
                if (answer == IDCANCEL) return false;
                if (answer == IDNO) {
                    params.DeclinePosition(clientCode, index);
                    continue;
                }
            }
            // Comes after the questions, so that no price is looked up for a position the user
            // declined.
            if (!PriceShortInstrument(owner, params, checkPass, asset, cache, found)) continue;
            const int mainIndex = found.mainIndex;
            const double price = found.price;
            const double discount = found.discount;
            const int lotSize = GetLotSize(index);
            // Held at 1 or more, since balances are later divided by it.
            const double lotFactor = inLots ? std::max(1, asset.GetLotSize()) : 1;
            int64_t units = 0;
            // This already takes units from the pool, so it should be called once per position,
            // after the checks that could leave the position out.
            if (!ShortUnitsToBorrow(asset, position, lotFactor, lotSize, index, classCode, price, settings, pool, units)) {
                continue;
            }
            SHORT_LOAN loan{row, asset, sec, index, mainIndex, price, discount, lotSize, lotFactor, classCode, secName};
            // False means the user chose not to go on without enough donors, which ends the run
            // for the remaining positions and clients as well.
            if (!LendShortPosition(owner, params, checkPass, loan, units, donors, stop, volumes, result)) return true;
        }
    }
    return true;
}
