/*
 * Finds the security each position is rolled through, prices it, and turns the resulting terms
 * into order values and into the price of a REPO's second part. BuildRolloverInstrument has to
 * come first, because the check and the pricing work on the security indexes it leaves in the
 * instrument. GetRepoBaseValue gives the value a discount is taken from, PriceFromBase turns that
 * value into a price, and UnitValueAtPrice turns a price back into money. Market data comes from
 * the host through CFrontClient, and dated accrued interest from the storage that the run's ports
 * carry. Throughout the pricing, a price of 0 stands for no price.
 */
#include "rollover/common/rollover_terms.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "rollover/common/rollover_classes.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "framework/host/sec_params.h"
#include "framework/support/dates.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "resources/resource.h"
#include "rollover/common/rollover_dates.h"

namespace {

// The class is loaded through sec.classIndex, so the security has to load first. The short circuit
// also keeps a negative index away from both loads.
bool Loads(int secIndex, SEC_INFO& sec, CLASS_INFO& cls) {
    return secIndex >= 0 && sec.Load(secIndex, false) && cls.Load(sec.classIndex, false);
}

// `found` is written without a null test, so a caller must pass a real pointer. A parameter the
// host gives as 0 still counts as found; the caller decides whether 0 is acceptable.
double Param(int secIndex, const char* name, bool* found) {
    double value = 0;
    *found = secIndex >= 0 && CFrontClient::GetSecParam(secIndex, name, &value) != 0;
    return *found ? value : 0;
}

// Looks for the class before the security, and gives -1 without asking for the security when the
// class has no index.
int RepoInfoIndexOf(const char* secCode) {
    if (CLASS_INFO::IndexOfCode(kRepoInfoClass) < 0) return -1;
    return CFrontClient::GetSecIndex(kRepoInfoClass, secCode);
}

// The face value (1 when the row gives none) times the cross rate from the face-value currency to the
// trade currency.
double FaceInTradeCurrency(const SEC_INFO& sec, double* crossOut = nullptr) {
    // With a face of 1000 and a cross rate of 90 the result is 90000. A missing face counts as 1,
    // so the result is then just the cross rate.
    const double face = sec.faceValue > 0 ? sec.faceValue : 1;
    const double cross = RolloverCrossRate(RowText(sec.faceCurrency), sec.TradeCurrency());
    if (crossOut) *crossOut = cross;
    return face * cross;
}

double RoundToSecStep(double value, const SEC_INFO& sec) {
    // The step is counted in units of the last decimal: with a scale of 2 and a step of 5, 12.34
    // becomes 12.35. A step of 0 or less is replaced by 1, which rounds to the scale alone.
    const int64_t step = sec.priceStep > 0 ? sec.priceStep : 1;
    return RoundToStep(value, static_cast<int16_t>(sec.priceScale), step, kRoundStepNearest);
}

}  // namespace

// An empty code on either side counts as the same currency and gives 1 without asking the host.
// The host's rate is passed on untested, so a caller that divides by it or needs it positive must
// test it, as HasUsableSizes does.
double RolloverCrossRate(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty() || SameCurrencyCode(from.c_str(), to.c_str())) return 1;
    return CFrontClient::GetCrossRate(from.c_str(), to.c_str());
}

bool BuildRolloverInstrument(ROLLOVER_INSTRUMENT& instrument, const ROLLOVER_INSTRUMENT_SOURCE& source) {
    if (instrument.built) return instrument.secIndex >= 0;
    // Set before the lookup, so a failed lookup is remembered too: the next call answers from
    // secIndex and does not search again.
    instrument.built = true;
    const CVantrel_DepoAsset& position = instrument.position;
    instrument.classCode = FindRolloverClass(source.firmCode.c_str(), position, *source.classes,
                                             source.currency.c_str(), &instrument.secIndex);
    if (instrument.secIndex < 0) return false;
    const int mainClass = instrument.position.GetClassIndex();
    CLASS_INFO main;
    // When the main class does not load, mainSecIndex keeps its earlier value and the build still
    // succeeds; CheckRolloverInstrument later turns a negative index into a message.
    if (mainClass >= 0 && main.Load(mainClass, false)) {
        instrument.mainSecIndex = CFrontClient::GetSecIndexInClass(position.secCode, mainClass);
    }
    if (source.classesMode == kOrderKindRepoCcp) {
        bool hasRc = false, hasDiscount = false;
        Param(instrument.secIndex, "RC", &hasRc);
        Param(instrument.secIndex, "REPODISCOUNT", &hasDiscount);
        // The information class is consulted when the security itself lacks at least one of the
        // two parameters. Each value is then filled in separately, so a parameter the security
        // does have is not overridden.
        const int info = (!hasRc || !hasDiscount) ? RepoInfoIndexOf(position.secCode) : -1;
        if (info >= 0) {
            bool found = false;
            SEC_INFO sec, infoSec;
            if (!hasRc) {
                double rc = Param(info, "RC", &found);
                if (found) {
                    // The settlement price is converted when the security is priced in money per
                    // unit and the two trade currencies differ: 100 at a rate of 0.5 becomes 50.
                    // In other cases the value is taken as it is.
                    if (sec.Load(instrument.secIndex, false) && infoSec.Load(info, false) &&
                        sec.type == kPricePerUnit && !SameCurrencyCode(sec.TradeCurrency().c_str(), infoSec.TradeCurrency().c_str())) {
                        rc *= CFrontClient::GetCrossRate(infoSec.TradeCurrency().c_str(), sec.TradeCurrency().c_str());
                    }
                    instrument.exchangeSettlePrice = rc;
                }
            }
            if (!hasDiscount) {
                const double discount = Param(info, "REPODISCOUNT", &found);
                // The host gives a percent, while the run works with fractions: 12.5 becomes
                // 0.125.
                if (found) instrument.exchangeDiscount = discount / 100;
            }
        }
    }
    instrument.priceDecimals = static_cast<int16_t>(GetSecScale(instrument.secIndex));
    instrument.positionAtCreation = instrument.position.Position();
    return true;
}

// Carries over what a lookup on a copy found, so the instrument need not search again. The
// position itself is not copied, and an instrument already built keeps its own results. A failed
// lookup is carried over as well, since `built` is set either way.
void KeepRolloverInstrumentLookup(const ROLLOVER_INSTRUMENT& copy, ROLLOVER_INSTRUMENT& instrument) {
    if (!copy.built || instrument.built) return;
    instrument.classCode = copy.classCode;
    instrument.secIndex = copy.secIndex;
    instrument.mainSecIndex = copy.mainSecIndex;
    instrument.priceDecimals = copy.priceDecimals;
    instrument.exchangeDiscount = copy.exchangeDiscount;
    instrument.exchangeSettlePrice = copy.exchangeSettlePrice;
    instrument.positionAtCreation = copy.positionAtCreation;
    instrument.built = true;
}

// A stored record for the date wins; its value is a scaled integer, so 1234 with a scale of 2 is
// 12.34. Without a record the answer is the host's accrued interest for the security, which does
// not depend on `date`.
double GetAccruedIntOnDate(const CVantrel_StorageController* storage, const char* classCode, const SEC_INFO& sec,
                           int date) {
    if (!classCode || !*classCode) return 0;
    const std::string code = RowText(sec.code);
    if (const HOST_DATED_VALUE* record = FindDatedHostRecord(storage, code.c_str(), sec.TradeCurrency().c_str(), date)) {
        return static_cast<double>(record->value) / Pow10(record->scale);
    }
    return GetAccruedInt(sec.ownIndex);
}

// An empty settle code gives no accrued interest at all, not that of the trade date. The trade
// date steps in when a code is present but no date is found for it.
double GetAccruedIntForSettleCode(const CVantrel_StorageController* storage, const char* classCode,
                                  const SEC_INFO& sec, const std::string& settleCode) {
    if (!classCode || !*classCode || settleCode.empty()) return 0;
    // The date that prices the pair: the settle-date record, else what the code names, else the trade date.
    int date = 0;
    if (!FindSettleDate(storage, classCode, settleCode, &date)) date = CFrontClient::GetTradeDate();
    return GetAccruedIntOnDate(storage, classCode, sec, date);
}

// A percent price becomes money through the face value in the trade currency and the interest
// accrued at the settle date; a price per unit already is money. Any other price type gives 0.
double PriceToUnitValue(const CVantrel_StorageController* storage, double price, const SEC_INFO& sec, int secIndex,
                        const char* classCode, const std::string& settleCode) {
    if (sec.type == kPricePercentOfFace) {
        const double cross = RolloverCrossRate(RowText(sec.faceCurrency), sec.TradeCurrency());
        return PriceFromRate(price, GetFaceValue(secIndex) * cross,
                             GetAccruedIntForSettleCode(storage, classCode, sec, settleCode), kPricePercentOfFace);
    }
    if (sec.type == kPricePerUnit) return price;
    return 0;
}

// `base` goes in as well as out: the last path falls back on the value it came with, so callers
// must set it beforehand. `discount` is written on the REPO-CCP path alone, and only when the
// information class has one. `error` may be null, and a false result can come without a text, as
// when the class does not load.
bool GetRepoBaseValue(const CVantrel_StorageController* storage, int orderKind, int settlementDay,
                      const std::string& settleCode, const SEC_INFO& sec, int secIndex, double& base,
                      double* discount, std::string* error) {
    CLASS_INFO cls;
    if (!cls.Load(sec.classIndex, false)) return false;
    const std::string classCode = RowText(cls.code);
    const std::string secCode = RowText(sec.code);
    const bool exchange = IsTransFormType10007(sec.classIndex, orderKind);
    bool found = false;
    if (exchange && orderKind == kOrderKindRepoM) {
        const double marketPrice = Param(secIndex, "marketprice", &found);
        // A market price of 0 is treated like a missing one, since a base value of 0 would leave
        // nothing to take a discount from.
        if (!found || std::fabs(marketPrice) < 1e-8) {
            if (error) {
                // The class's own list of parameters picks the message: whether the security gave the
                // parameter (as 0) says nothing of it.
                std::string caption;
                bool listed = false;
                for (int i = 0; i < CFrontClient::GetClassParamCount(sec.classIndex); ++i) {
                    const HOST_CLASS_PARAM_DESC* desc = CFrontClient::GetClassParamDesc(sec.classIndex, i);
                    if (desc && _stricmp(RowText(desc->name).c_str(), "marketprice") == 0) {
                        caption = RowText(desc->caption);
                        listed = true;
                        break;
                    }
                }
                *error = listed
                             ? FormatResText(IDS_NO_CLASS_PARAMETER, caption.c_str(), secCode.c_str(), classCode.c_str())
                             : FormatResText(IDS_NO_ROLLOVER_PRICE, secCode.c_str(), classCode.c_str());
            }
            return false;
        }
        base = PriceToUnitValue(storage, marketPrice, sec, secIndex, classCode.c_str(), settleCode);
        return true;
    }
    if (exchange && orderKind == kOrderKindRepoCcp) {
        if (CLASS_INFO::IndexOfCode(kRepoInfoClass) < 0) {
            if (error) *error = FormatResText(IDS_NO_CLASS_WITH_CODE, kRepoInfoClass);
            return false;
        }
        const int info = CFrontClient::GetSecIndex(kRepoInfoClass, secCode.c_str());
        double rcRub = info >= 0 ? Param(info, "RCRUB", &found) : 0;
        if (info < 0 || !found) {
            if (error) *error = FormatResText(IDS_NOT_FOUND_IN_CLASS, secCode.c_str(), kRepoInfoClass);
            return false;
        }
        const std::string currency = sec.TradeCurrency();
        if (IsRoubleCode(currency.c_str())) {
            base = rcRub;
        } else {
            // The information class also lists currencies, by their code. The rouble value divided
            // by the currency's own RC gives the base in the trade currency: 9000 / 90 = 100.
            const int currencyIndex = CFrontClient::GetSecIndex(kRepoInfoClass, currency.c_str());
            const double rc = currencyIndex >= 0 ? Param(currencyIndex, "RC", &found) : 0;
            // `found` still holds the answer for RCRUB when the currency has no index, so the
            // index has to be tested again here.
            if (currencyIndex >= 0 && found) {
                // A currency rate of 0 would divide by zero: no base value, the instrument is left out.
                if (std::fabs(rc) < 1e-12) {
                    if (error) *error = FormatResText(IDS_INSTRUMENT_UNUSABLE, secCode.c_str(), RowText(sec.shortName).c_str());
                    return false;
                }
                base = rcRub / rc;
            }
        }
        // For settlement on the next day a bond's base moves by the interest of one working day:
        // with 10.00 accrued at the trade date and 10.25 at the next working day, 0.25 is added.
        if (sec.type == kPricePercentOfFace && settlementDay == 1) {
            const int tradeDate = CFrontClient::GetTradeDate();
            base += GetAccruedIntOnDate(storage, classCode.c_str(), sec, NextWorkingDay(tradeDate)) -
                    GetAccruedIntOnDate(storage, classCode.c_str(), sec, tradeDate);
        }
        if (discount) {
            const double value = Param(info, "REPODISCOUNT", &found);
            // When the parameter is missing, the caller's value stays as it was.
            if (found) *discount = value / 100;
        }
        return true;
    }
    // Any other order kind on this path leaves `base` as the caller set it.
    if (exchange) return true;
    // The order of choice is the security's RC, then its previous price, then the value `base`
    // came in with.
    double rc = Param(secIndex, "RC", &found);
    if (!found) {
        const double prev = GetPrevPrice(secIndex);
        rc = prev > 0 ? prev : base;
    }
    base = PriceToUnitValue(storage, rc, sec, secIndex, classCode.c_str(), settleCode);
    return true;
}

namespace {
// A price of the main security in the rollover security's units, brought to its step.
double MarketPrice(double raw, double cross, const SEC_INFO& b) { return RoundToSecStep(raw * cross, b); }

// The reverse of UnitValueAtPrice: a bond value of 992 with 12 accrued and a face of 1000 in the
// trade currency gives (992 - 12) * 100 / 1000 = 98 percent. A face close to 0 gives a price of 0
// instead of a division by it.
double PriceFromBase(double value, const SEC_INFO& b, double accrued) {
    if (b.type != kPricePercentOfFace) return RoundToSecStep(value, b);
    const double faceInTrade = FaceInTradeCurrency(b);
    const double rate = std::fabs(faceInTrade) < 1e-12 ? 0 : (value - accrued) * 100 / faceInTrade;
    return RoundToSecStep(rate, b);
}

// The price the user enters for the rollover security, asked once a run (`cache` keeps it); the checking
// run takes the main security's last or else previous price instead. False when there is none.
bool ManualRolloverPrice(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, int rolloverIndex, int mainIndex,
                         const SEC_INFO& b, ROLLOVER_PRICE_CACHE& cache, double& price) {
    // A kept price answers both kinds of run. The price the checking run derives is stored as
    // well, so a cache filled by it would keep a later run from asking the user.
    auto cached = cache.find(rolloverIndex);
    if (cached != cache.end()) {
        price = cached->second;
    } else if (checkPass) {
        price = MarketPrice(GetLastPrice(mainIndex), 1, b);
        if (price == 0) price = MarketPrice(GetPrevPrice(mainIndex), 1, b);
        if (price == 0) return false;
    } else {
        double entered = 0;
        const ROLLOVER_PORTS& ports = params.GetPorts();
        // A refusal is not stored, so the same security is asked about again the next time it
        // comes up.
        if (!ports.enterPrice || !ports.enterPrice(owner, b, &entered)) return false;
        price = entered;
    }
    cache[rolloverIndex] = price;
    return true;
}

// The terms at a price taken from the market or the user (the last trade, the previous close, a price
// entered): the base value is the price, or for REPO-M orders the security's market price. False when
// there is no price or no base value.
bool MarketRolloverTerms(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, int rolloverIndex, int mainIndex,
                         const SEC_INFO& b, double cross, ROLLOVER_PRICE_CACHE& cache, double& price,
                         double& baseValue, std::string* error) {
    const int mode = params.GetPriceMode();
    if (mode == kPriceManual) {
        if (!ManualRolloverPrice(owner, params, checkPass, rolloverIndex, mainIndex, b, cache, price)) return false;
    } else {
        const double first = mode == kPriceLastTrade ? GetLastPrice(mainIndex) : GetPrevLegalClosePrice(mainIndex);
        price = MarketPrice(first, cross, b);
        // The test comes after rounding, so a price that rounds to 0 at the security's step also
        // falls back on the previous price.
        if (price == 0) price = MarketPrice(GetPrevPrice(mainIndex), cross, b);
    }
    // Has to be set before the call below, which can fall back on the value it is given.
    baseValue = price;
    return params.GetClassesMode() != kOrderKindRepoM ||
           GetRepoBaseValue(params.GetPorts().storage, kOrderKindRepoM, params.GetSettlementDay(),
                            params.GetSettleCode1(), b, rolloverIndex, baseValue, nullptr, error);
}

// The terms at the base value less a discount: the run's start discount, else the security's own (or the
// information class's when it has none), or the automatic one where the run takes it for long positions
// and it is the lesser; brought down to the price's step. The price stays 0 when there is no base value.
void DiscountRolloverTerms(const ROLLOVER_PARAMS& params, int rolloverIndex, const SEC_INFO& b,
                           std::optional<double> autoDiscount, double accrued, double& price, double& unitValue,
                           double& baseValue, double& discount, std::string* error) {
    bool own = false;
    // "REPODISCOUNT" is a percent wherever it is read, the security's own as the information class's.
    double r = Param(rolloverIndex, "REPODISCOUNT", &own) / 100;
    if (!own) r = 0;
    // The information class's discount is requested only if it can matter: a discount of the
    // security's own or a start discount would take its place.
    const bool askDiscount = !own && !params.HasStartDiscount();
    if (!GetRepoBaseValue(params.GetPorts().storage, params.GetClassesMode(), params.GetSettlementDay(),
                          params.GetSettleCode1(), b, rolloverIndex, baseValue, askDiscount ? &r : nullptr, error)) {
        return;
    }
    // With an own discount of 0.15 and an automatic one of 0.10 the run takes 0.10; with an
    // automatic one of 0.20 it stays at 0.15. A start discount overrides both, even when it is
    // larger.
    double d = r;
    if (params.HasStartDiscount()) d = params.GetStartDiscount();
    else if (params.IsAutoDiscountForLong() && autoDiscount) d = std::min(*autoDiscount, r);
    const int decimals = b.priceScale;
    // Steps the discount, as a percent, by 0.01 when the price has two or more decimals. With 4
    // decimals the step is 100 units: 0.12347 is 12.347 percent, goes down to 12.34 and comes back
    // as 0.1234. With fewer decimals the step is one unit of the scale.
    const int64_t step = decimals >= 2 ? static_cast<int64_t>(Pow10(decimals - 2) + 0.5) : 1;
    discount = RoundToStep(d * 100, static_cast<int16_t>(decimals), step, kRoundStepDown) / 100;
    price = PriceFromBase(baseValue * (1 - discount), b, accrued);
    // The unit is valued at the full base, before the discount. Being set here, it keeps
    // GetInstrumentRolloverTerms from deriving it from the discounted price.
    unitValue = baseValue;
}

// What one unit of the rollover security is worth at `price`: a bond's share of its face in the trade
// currency with its accrued interest.
double UnitValueAtPrice(double price, const SEC_INFO& b, int rolloverIndex, double accrued) {
    // Written as a negated comparison so that a price that is not a number also returns at once.
    // For a bond, 98 percent of a face of 1000 at a cross rate of 1 with 12 accrued gives 992.
    if (!(price > 0) || b.type != kPricePercentOfFace) return price;
    return price / 100 * RolloverCrossRate(RowText(b.faceCurrency), b.TradeCurrency()) * GetFaceValue(rolloverIndex) +
           accrued;
}
}  // namespace

// True does not promise a price: an unknown mode, a missing base value in the discount modes or an
// unfit price all come back as true with a price of 0, so callers must test it. `price` and
// `unitValue` are reset here, but `baseValue` and `discount` are not; a caller must initialise
// them.
bool GetInstrumentRolloverTerms(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, int rolloverIndex,
                                int mainIndex, std::optional<double> autoDiscount, ROLLOVER_PRICE_CACHE& cache,
                                double& price, double& unitValue, double& baseValue, double& discount,
                                std::string* error) {
    price = 0;
    unitValue = 0;
    SEC_INFO b, m;
    CLASS_INFO bClass;
    if (!Loads(rolloverIndex, b, bClass) || mainIndex < 0 || !m.Load(mainIndex, false)) return false;
    const std::string classCode = RowText(bClass.code);
    const bool bond = b.type == kPricePercentOfFace;
    const CVantrel_StorageController* storage = params.GetPorts().storage;
    const double accrued =
        bond ? GetAccruedIntForSettleCode(storage, classCode.c_str(), b, params.GetSettleCode1()) : 0;
    // A bond's price is a percent of its face and needs no conversion between trade currencies; a
    // price in money does.
    const double cross =
        bond ? 1 : RolloverCrossRate(m.TradeCurrency(), b.TradeCurrency());
    const int mode = params.GetPriceMode();
    if (mode == kPriceLastTrade || mode == kPricePrevClose || mode == kPriceManual) {
        if (!MarketRolloverTerms(owner, params, checkPass, rolloverIndex, mainIndex, b, cross, cache, price, baseValue,
                                 error)) {
            return false;
        }
    } else if (mode == kPriceViaStartDiscount) {
        if (GetRepoBaseValue(storage, params.GetClassesMode(), params.GetSettlementDay(), params.GetSettleCode1(), b,
                             rolloverIndex, baseValue, nullptr, error)) {
            price = PriceFromBase(baseValue * (1 - params.GetStartDiscount()), b, accrued);
        }
    } else if (mode == kPriceViaDiscount) {
        DiscountRolloverTerms(params, rolloverIndex, b, autoDiscount, accrued, price, unitValue, baseValue, discount,
                              error);
    } else {
        price = 0;
        return true;
    }
    // Still 0 here unless the discount mode has set it.
    if (unitValue == 0) unitValue = UnitValueAtPrice(price, b, rolloverIndex, accrued);
    if (!FitsOrderPrice(price, b.priceScale) || !std::isfinite(unitValue) || !std::isfinite(baseValue)) {
        // A price the host cannot hold (infinite, not a number, or beyond its scaled range) is no price: the
        // instrument is refused as one without a price, never traded at such a value.
        price = 0;
        unitValue = 0;
    }
    return true;
}

// Sizes of 0 would make an order worth nothing or end up as divisors when amounts are turned into
// quantities or prices. Face value and its cross rate are tested for bonds alone, because a price
// per unit uses neither.
bool HasUsableSizes(int secIndex) {
    SEC_INFO sec;
    if (secIndex < 0 || !sec.Load(secIndex, false)) return false;
    if (GetLotSize(secIndex) <= 0) return false;
    if (sec.type == kPricePercentOfFace) {
        if (GetFaceValue(secIndex) <= 0) return false;
        if (RolloverCrossRate(RowText(sec.faceCurrency), sec.TradeCurrency()) <= 0) return false;
    }
    return true;
}

// Tests run from the lookup's results to the price, and the first failure supplies the message.
// The terms computed here are thrown away; the caller learns only whether the instrument can be
// used.
bool CheckRolloverInstrument(const ROLLOVER_INSTRUMENT& instrument, HWND owner, const ROLLOVER_PARAMS& params,
                             bool checkPass, std::optional<double> autoDiscount, const char* currency,
                             std::string* error) {
    CVantrel_DepoAsset position(instrument.position);
    const std::string code = position.secCode;
    const std::string name = position.GetSecName();
    SEC_INFO b;
    if (instrument.classCode.empty() || !b.Load(instrument.secIndex, false)) {
        if (error) *error = FormatResText(IDS_NOT_IN_ROLLOVER_CLASSES, code.c_str(), name.c_str());
        return false;
    }
    if (params.GetClassesMode() == kOrderKindRepoM) {
        const double rate = params.GetClientRepoRate(position.clientCode, 0);
        // The rate as a percent must fit the security's price scale: 0.12345 is 12.345 percent,
        // which needs 3 decimals and is refused when the scale is 2.
        const int n = CountDecimals(rate * 100, 4);
        if (b.priceScale < n) {
            if (error) *error = FormatResText(IDS_RATE_DECIMALS_TOO_MANY, code.c_str(), name.c_str(), n, rate * 100);
            return false;
        }
    }
    const int mainClass = position.GetClassIndex();
    CLASS_INFO main;
    if (mainClass < 0 || !main.Load(mainClass, false)) {
        if (error) *error = FormatResText(IDS_NOT_FOUND_IN_MAIN_CLASSES, code.c_str());
        return false;
    }
    if (instrument.mainSecIndex < 0) {
        if (error) *error = FormatResText(IDS_NOT_FOUND_IN_CLASS, code.c_str(), RowText(main.code).c_str());
        return false;
    }
    if (!HasUsableSizes(instrument.secIndex)) {
        if (error) *error = FormatResText(IDS_INSTRUMENT_UNUSABLE, code.c_str(), name.c_str());
        return false;
    }
    // Returns before the terms are worked out, because in this mode that could put the price
    // question to the user. The price and volume tests below are therefore passed over for manual
    // prices.
    if (params.GetPriceMode() == kPriceManual) return true;
    // A cache of its own, so nothing computed during the check reaches the run's prices.
    ROLLOVER_PRICE_CACHE cache;
    double price = 0, unit = 0, base = 0, discount = 0;
    if (!GetInstrumentRolloverTerms(owner, params, checkPass, instrument.secIndex, instrument.mainSecIndex,
                                    autoDiscount, cache, price, unit, base, discount, error)) {
        return false;
    }
    if (price <= 0) {
        if (error) *error = FormatResText(IDS_NO_ROLLOVER_PRICE, code.c_str(), instrument.classCode.c_str());
        return false;
    }
    // A limit of 0 or less means no limit.
    const double maxValue = params.GetSettings().maxValue4MoveLongPos;
    if (maxValue > 0) {
        double cross = 1;
        // Without a currency given, the lot's value is converted to the donor currency before it
        // meets the limit; otherwise it is compared in the trade currency.
        if (!currency || !*currency) {
            cross = RolloverCrossRate(b.TradeCurrency(), GetDonorCurrency(params.GetSettings()));
        }
        // If even one lot exceeds the limit, no order could fit: a unit of 992 in lots of 10 is
        // 9920, refused at a limit of 9000. The small tolerance lets a lot exactly at the limit
        // pass.
        if (unit * GetLotSize(instrument.secIndex) * cross - maxValue > 1e-8) {
            if (error) *error = FormatResText(IDS_LOT_ABOVE_MAX_VOLUME, code.c_str(), instrument.classCode.c_str());
            return false;
        }
    }
    return true;
}

double CalcOrderDiscount(int priceMode, double price, double discount, double marketValue, double faceValue,
                         double crossRate, double accrued, int priceKind) {
    // The test relies on the numeric order of the mode constants: a mode inserted between these
    // two would be treated as a market price too.
    if (priceMode >= kPriceLastTrade && priceMode <= kPriceManual) {
        if (std::fabs(marketValue) < 1e-8) return 0;
        const double unit = priceKind == kPricePerUnit         ? price
                            : priceKind == kPricePercentOfFace ? price / 100 * faceValue * crossRate + accrued
                                                               : 0;
        // The discount implied by the price: 90 against a market value of 100 gives 0.1. A price
        // above the market value gives a negative one.
        return 1 - unit / marketValue;
    }
    if (priceMode == kPriceViaStartDiscount) return discount;
    return 0;
}

// REPO and REPO-CCP orders are valued by the host first; if it declines, the local formulas below
// take over. `quantity` is in lots and is multiplied by the lot size here, unlike in
// CalcOrderValueByKind. A result of 0 also stands for a security that does not load or has no
// price.
double CalcOrderValue(const CVantrel_StorageController* storage, int orderKind, int priceMode, int settlementDay,
                      int hostFlag, double price, double discount, double quantity, bool withAccrued, int secIndex,
                      const char* settleCode) {
    SEC_INFO sec;
    CLASS_INFO cls;
    if (!Loads(secIndex, sec, cls)) return 0;
    double effective = price;
    // This price is an offset from the base price, so 0 is a valid offset here and the base is
    // what must not be 0. With a base of 100, an offset of -1.5 and 2 lots of 10 the value is 2 *
    // 10 * 98.5 = 1970.
    if (sec.type == kPriceShiftFromBase) {
        const double basePrice = GetBasePrice(secIndex);
        if (std::fabs(basePrice) < 1e-8) return 0;
        effective = price + basePrice;
    } else if (std::fabs(price) < 1e-8) {
        return 0;
    }
    const std::string classCode = RowText(cls.code);
    if ((orderKind == kOrderKindRepo || orderKind == kOrderKindRepoCcp) && sec.type != kPriceShiftFromBase) {
        // The host is given the price for REPO but the discount as a percent for REPO-CCP: 0.125
        // goes out as 12.5.
        const double value = orderKind == kOrderKindRepo ? price : discount * 100;
        double result = 0, accrued = 0;
        if (CFrontClient::CalcOrderValue(RowText(cls.firmCode).c_str(), classCode.c_str(), RowText(sec.code).c_str(),
                                         value, static_cast<int64_t>(quantity), hostFlag != 0, &result, &accrued)) {
            // The host's result leaves the accrued interest out, so it is added on request.
            return result + (withAccrued ? accrued : 0);
        }
    }
    const int lotSize = GetLotSize(secIndex);
    if (sec.type == kPriceShiftFromBase) return quantity * lotSize * effective;
    const double face = GetFaceValue(secIndex);
    const bool bond = sec.type == kPricePercentOfFace;
    const double cross = bond ? RolloverCrossRate(RowText(sec.faceCurrency), sec.TradeCurrency()) : 1;
    const std::string code = settleCode ? settleCode : "";
    const double accrued = bond ? GetAccruedIntForSettleCode(storage, classCode.c_str(), sec, code) : 0;
    if (orderKind == kOrderKindRepoM) {
        double base = 0;
        GetRepoBaseValue(storage, kOrderKindRepoM, settlementDay, code, sec, secIndex, base, nullptr, nullptr);
        const double ratio = CalcOrderDiscount(priceMode, price, discount, base, face, cross, accrued, sec.type);
        const double accruedT0 = bond ? GetAccruedIntForSettleCode(storage, classCode.c_str(), sec, "T0") : 0;
        // Each amount is rounded to 2 decimals before the next step uses it, so merging the steps
        // could shift the result by a cent. One lot of 10 with a base of 992, 12 accrued at T0,
        // 12.5 at settlement and a ratio of 0.1 gives j = 9800, l = 125 and 0.9 * 9925 = 8932.50,
        // or 8807.50 without the interest.
        const double j = RoundToStep(quantity * lotSize * (base - accruedT0), 2, 1, kRoundStepNearest);
        const double l = RoundToStep(accrued * quantity * lotSize, 2, 1, kRoundStepNearest);
        const double mValue = RoundToStep((1 - ratio) * (j + l), 2, 1, kRoundStepNearest);
        return withAccrued ? mValue : mValue - accrued * quantity * lotSize;
    }
    const double unit = PriceFromRate(price, face * cross, withAccrued ? accrued : 0, sec.type);
    return quantity * lotSize * unit;
}

// No lot size is applied, so `quantity` must already be in units of the security. Prices, rates
// and interest come ready in `terms`, and neither the host's order calculation nor the storage is
// used.
double CalcOrderValueByKind(const ORDER_VALUE_TERMS& terms, double quantity, const SEC_INFO& sec, int secIndex) {
    switch (terms.orderKind) {
        case kOrderKindRps:
        case kOrderKindRpsCcp:
        case kOrderKindRepo:
            // The money of one unit: for a bond its price is a percentage, its unit value money.
            return (sec.type == kPricePercentOfFace ? terms.unitValue : terms.price) * quantity;
        case kOrderKindRepoM: {
            const double ratio = CalcOrderDiscount(terms.priceMode, terms.price, terms.discount, terms.baseValue,
                                                   GetFaceValue(secIndex), terms.faceCrossRate, terms.accrued, sec.type);
            // For market price modes the ratio is worked back from the price; for the
            // start-discount mode it is the discount itself. A base of 1000, a ratio of 0.1 and 50
            // units give 45000.
            return terms.baseValue * (1 - ratio) * quantity;
        }
        case kOrderKindRepoCcp:
            return RoundToStep(terms.baseValue * (1 - terms.discount) * quantity, static_cast<int16_t>(sec.priceScale), 1,
                               kRoundStepNearest);
        default:
            return 0;
    }
}

// Adds the REPO interest to the first part and takes off the coupon interest accrued by the second
// date, as the second part's price is quoted without it. REPO-M starts from the rounded money of
// the whole order, the other kinds from the price of one unit. A result of 0 means no price could
// be worked out.
double CalcRepoSecondPartPrice(const CVantrel_StorageController* storage, CVantrel_MoveOrder& order,
                               const double* price, const std::string& firstCode, const std::string& secondCode) {
    SEC_INFO s, m;
    CLASS_INFO cls;
    if (!Loads(order.GetSecurityIndex(), s, cls)) return 0;
    // Face value and coupon are read from the second security when the order has one, while
    // currency, scale and step come from the order's own. If the second does not load, the order's
    // own security stands in for it.
    const int mainIndex = order.GetSecondSecurityIndex() >= 0 ? order.GetSecondSecurityIndex() : order.GetSecurityIndex();
    if (!m.Load(mainIndex, false)) m = s;
    const std::string classCode = RowText(cls.code);
    int d1 = 0, d2 = 0;
    GetRepoPartDates(storage, classCode.c_str(), firstCode, secondCode, order.GetRepoTerm(), &d1, &d2);
    const bool bond = m.type == kPricePercentOfFace;
    const double c = RolloverCrossRate(RowText(m.faceCurrency), s.TradeCurrency());
    const double f = bond ? m.faceValue : 0;
    double coupon = 0;
    if (bond) {
        // `coupon` is the interest accrued at the second date: the stored record if there is one,
        // else a share of the current coupon.
        if (const HOST_DATED_VALUE* record = FindDatedHostRecord(storage, RowText(s.code).c_str(), s.TradeCurrency().c_str(), d2)) {
            coupon = static_cast<double>(record->value) / Pow10(record->scale);
        } else {
            int16_t period = 0;
            double value = 0;
            int32_t next = 0;
            if (GetCouponPeriod(mainIndex, &period) && period > 0) {
                GetCouponValue(mainIndex, &value);
                GetNextCoupon(mainIndex, &next);
                // A next coupon date that is not after the second date counts as 0 days left,
                // which yields the full coupon. With a coupon of 50, a period of 182 days and 91
                // days left, the share is 50 * (182 - 91) / 182 = 25.
                const int later = next > d2 ? next : d2;
                coupon = value * (period - DaysBetweenDates(d2, later)) / period;
            }
        }
    }
    const double years = RepoYearFraction(d1, d2);
    const double rate = order.GetRepoRate();
    double result = 0;
    if (order.GetTransKind() == kOrderKindRepoM) {
        const double volume = order.CalcVolume(true, {CalcOrderValue, storage});
        // A volume of 100000 at a rate of 0.1 over half a year returns 105000. For 100 bonds with
        // a face of 1000 and 25 accrued, (105000 - 2500) / 100000 * 100 = 102.5 percent; without a
        // face, 105000 / 100 = 1050.
        const double t = RoundToStep(volume * (1 + rate * years), 2, 1, kRoundStepNearest);
        const double u = ScaledToDouble(order.GetQuantity()) * GetLotSize(order.GetSecurityIndex());
        if (std::fabs(u) < 1e-12) return 0;
        if (s.type == kPricePercentOfFace) {
            // `f` is 0 when the main security is not a bond, so the divisor can be 0 even though
            // the order's own security is priced in percent.
            const double denominator = u * f * c;
            result = std::fabs(denominator) < 1e-12 ? 0 : (t - u * coupon) / denominator * 100;
        } else {
            result = t / u;
        }
    } else {
        // A price passed in replaces the order's, so a caller can try one without changing the
        // order.
        double p0 = price ? *price : order.GetPrice();
        if (bond) p0 = p0 / 100 * f * c;
        const double a1 = bond ? GetAccruedIntOnDate(storage, classCode.c_str(), s, d1) : 0;
        // The rate applies to the price with its accrued interest, since that is the money lent.
        // With p0 = 980, 12 accrued at the first date, 25 at the second, a rate of 0.1 and half a
        // year: 980 - 13 + 992 * 0.05 = 1016.6, or 101.66 percent of a face of 1000. Without a
        // bond both interest terms are 0.
        const double x = p0 + (a1 - coupon) + (p0 + a1) * rate * years;
        if (bond) {
            const double denominator = f * c;
            result = std::fabs(denominator) < 1e-12 ? 0 : x / denominator * 100;
        } else {
            result = x;
        }
    }
    return RoundToSecStep(result, s);
}
