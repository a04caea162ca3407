// What the rollover knows of one instrument of a client's position: where it rolls, whether it may,
// at which price, base value, discount and unit value; and the money values, commissions and second
// part prices of the orders made from it. The host's reference records that price them (settle dates,
// accrued interest on a date) are those of the store handed in (a run's: its ports'); without a store
// none is known, and the settle codes and the security rows answer alone.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "store/move_order.h"
#include "framework/host/host_records.h"
#include "model/positions.h"
#include "rollover/common/rollover_params.h"

// Price kinds of a security row.
constexpr int kPricePerUnit = 1;
constexpr int kPricePercentOfFace = 2;
constexpr int kPriceShiftFromBase = 6;

// The class of the exchange's REPO information.
constexpr const char* kRepoInfoClass = "EQRP_INFO";

using ROLLOVER_PRICE_CACHE = std::map<int, double>;

// An instrument starts as its position alone; where it rolls and the host's figures of it are looked up
// when a run first comes to it (BuildRolloverInstrument): a client's debt is mostly covered by the first
// of its positions, and the search for the others would cost more than the run's orders.
struct ROLLOVER_INSTRUMENT {
    explicit ROLLOVER_INSTRUMENT(const CVantrel_DepoAsset& row) : position(row) {}

    std::string classCode;
    int secIndex = -1;
    int mainSecIndex = -1;
    int16_t priceDecimals = 0;
    std::optional<double> exchangeDiscount;
    std::optional<double> exchangeSettlePrice;
    CVantrel_DepoAsset position;
    double positionAtCreation = 0;
    bool askAboutOrders = true;
    bool built = false;
};

// Where a client's instruments are looked for: the client's firm, the run's classes (not owned), the
// currency they must trade in (empty: any) and the run's order kind.
struct ROLLOVER_INSTRUMENT_SOURCE {
    std::string firmCode;
    const std::set<std::string>* classes = nullptr;
    std::string currency;
    int classesMode = 0;
};

// 1 for the same currency (or an empty one), else the host's cross rate.
double RolloverCrossRate(const std::string& from, const std::string& to);

// Looks the instrument up once; true when it has a rollover class (an instrument without one takes no
// part in the run).
bool BuildRolloverInstrument(ROLLOVER_INSTRUMENT& instrument, const ROLLOVER_INSTRUMENT_SOURCE& source);
// What a copy's lookups found, taken over by the instrument it was copied from.
void KeepRolloverInstrumentLookup(const ROLLOVER_INSTRUMENT& copy, ROLLOVER_INSTRUMENT& instrument);

double GetAccruedIntOnDate(const CVantrel_StorageController* storage, const char* classCode, const SEC_INFO& sec,
                           int date);
double GetAccruedIntForSettleCode(const CVantrel_StorageController* storage, const char* classCode,
                                  const SEC_INFO& sec, const std::string& settleCode);
double PriceToUnitValue(const CVantrel_StorageController* storage, double price, const SEC_INFO& sec, int secIndex,
                        const char* classCode, const std::string& settleCode);

bool GetRepoBaseValue(const CVantrel_StorageController* storage, int orderKind, int settlementDay,
                      const std::string& settleCode, const SEC_INFO& sec, int secIndex, double& base,
                      double* discount, std::string* error);

bool GetInstrumentRolloverTerms(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, int rolloverIndex,
                                int mainIndex, std::optional<double> autoDiscount, ROLLOVER_PRICE_CACHE& cache,
                                double& price, double& unitValue, double& baseValue, double& discount,
                                std::string* error);

// False with the reason (when wanted) when the instrument may not be rolled. An instrument whose lot
// size, face value or cross rates are 0 would divide by zero in the quantities and values: it is left
// out with a reason of its own.
bool CheckRolloverInstrument(const ROLLOVER_INSTRUMENT& instrument, HWND owner, const ROLLOVER_PARAMS& params,
                             bool checkPass, std::optional<double> autoDiscount, const char* currency,
                             std::string* error);
// The check that every value dividing the rollover's computations is not 0.
bool HasUsableSizes(int secIndex);

double CalcOrderDiscount(int priceMode, double price, double discount, double marketValue, double faceValue,
                         double crossRate, double accrued, int priceKind);

// Of the form CVantrel_MoveOrder::CalcVolume takes: an order is valued as {CalcOrderValue, storage}.
double CalcOrderValue(const CVantrel_StorageController* storage, int orderKind, int priceMode, int settlementDay,
                      int hostFlag, double price, double discount, double quantity, bool withAccrued, int secIndex,
                      const char* settleCode);

// The money value of `quantity` units at the terms of one instrument.
struct ORDER_VALUE_TERMS {
    int orderKind = 0;
    int priceMode = 0;
    double price = 0;
    double baseValue = 0;
    double unitValue = 0;
    double accrued = 0;
    double discount = 0;
    double faceCrossRate = 1;
};
double CalcOrderValueByKind(const ORDER_VALUE_TERMS& terms, double quantity, const SEC_INFO& sec, int secIndex);

// The REPO second-part price of an order (its rate, term, quantity and security); the first part
// settles on the date of `firstCode`, the second on that of `secondCode` when either is known.
double CalcRepoSecondPartPrice(const CVantrel_StorageController* storage, CVantrel_MoveOrder& order,
                               const double* price, const std::string& firstCode, const std::string& secondCode);
