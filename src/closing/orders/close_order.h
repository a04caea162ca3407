// The planned closing order and the options of a closing run. Orders are plain records, copied by
// value; every construction and every copy takes the next number of one process-wide counter, so a
// copy is a new order, never a duplicate of the one it came from.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "records/client_keys.h"

// Market slots of an order (the same numbers index the settings getters by market slot).
constexpr int32_t kCloseMarketStock = 1;
constexpr int32_t kCloseMarketFx = 2;
constexpr int32_t kCloseMarketDerivatives = 3;

// The price of a market order.
constexpr double kMarketOrderPrice = 1e50;

struct CLOSE_ORDER {
    static constexpr size_t kCodeLength = 12;

    CLOSE_ORDER(int32_t marketCode = 0, int32_t linkIndex = 0);
    CLOSE_ORDER(const CLOSE_ORDER& other);
    // Takes a new number unless assigned to itself.
    CLOSE_ORDER& operator=(const CLOSE_ORDER& other);

    // The close-positions list numbers its orders from 0 again whenever it is cleared.
    static void ResetNumbers();

    // The transaction quantity: (RawQty / QtyDivisor, the remainder dropped) / 10^QtyDecimals; 0 for a
    // divisor below 1.
    double GetQuantity() const;

    // Codes are cut to 12 characters; a null code gives an empty one.
    void SetClientCode(const char* code);
    void SetClassCode(const char* code);
    void SetSecCode(const char* code);
    void SetAccount(const char* code);
    void SetFirmCode(const char* code);

    int64_t Number;
    int32_t MarketCode;
    int32_t LinkIndex;
    char ClientCode[kCodeLength + 1];
    char ClassCode[kCodeLength + 1];
    char SecCode[kCodeLength + 1];
    char Account[kCodeLength + 1];
    char FirmCode[kCodeLength + 1];
    int32_t Sell;  // 0 buy, any other value sell
    double Price;  // kMarketOrderPrice: no price
    int16_t PriceDecimals;
    int16_t CurrencyDecimals;
    // In units of 1 / (QtyDivisor x 10^QtyDecimals) lots.
    int64_t RawQty;
    int32_t QtyDecimals;
    double Amount;
    double Amount2;
    int32_t QtyDivisor;  // units per lot
    int32_t ClassIndex;
    int32_t SecIndex;
    double ClientAmount;

private:
    void CopyFields(const CLOSE_ORDER& other);
};

// An entry of the close-positions dialog's list of planned orders: the order and the client it
// belongs to.
struct CLIENT_CLOSE_ORDER {
    CLIENT_CLOSE_ORDER(const CLOSE_ORDER& order, const FIRM_CLIENT& client) : Order(order), Client(client) {}

    CLOSE_ORDER Order;
    FIRM_CLIENT Client;
};

// The options of one closing run, as the close-positions dialog sets them; the two sets belong to the
// caller and may be null. The three market flags are taken from the market table at construction.
struct CLOSE_RUN_OPTIONS {
    CLOSE_RUN_OPTIONS();

    bool StockMarket = false;
    bool FxMarket = false;
    bool DerivativesMarket = false;
    bool CloseLongByNonMargin = false;
    bool CloseOnlyByNonMargin = false;
    bool CloseLongWithFx = false;
    bool CloseIfNoCounterOrders = false;
    bool CancelActiveOrders = false;
    const std::set<std::string>* FxAccounts = nullptr;
    const std::set<std::string>* Instruments = nullptr;
    bool StockMarketEnabled = false;
    bool FxMarketEnabled = false;
    bool DerivativesMarketEnabled = false;
};

// What the settings allow the closing to do, one byte each, as the closing settings page derives them
// from the settings and the markets; the rule editor enables its controls by them.
struct CLOSE_PERMISSIONS {
    unsigned char ByFundsLevel = 0;                 // by funds adequacy level (stock market)
    unsigned char ByMarginLevel = 0;                // by margin level (stock market)
    unsigned char CurrencyPositions = 0;            // currency positions (stock or FX market)
    unsigned char Derivatives = 0;                  // either of the next two
    unsigned char DerivativesBySpotParams = 0;      // derivatives by spot risk parameters
    unsigned char DerivativesByFutParams = 0;       // derivatives by derivatives risk parameters
    unsigned char Options = 0;                      // options positions

    // The i-th byte in the order above; 0 outside 0..6.
    unsigned char operator[](int index) const;
};
static_assert(sizeof(CLOSE_PERMISSIONS) == 7, "seven permission bytes");

// What the closing-instruments selection is opened with: the permissions, the rule's closing type and
// whether the rule applies at a unified cash position.
struct CLOSE_INSTRUMENT_PARAMS {
    CLOSE_PERMISSIONS Permissions;
    int32_t ClosingType = 0;
    unsigned char AtUcp = 0;
};

// One planned order of a run with the key of the client it closes.
struct CLOSE_PLANNED_ORDER {
    CLOSE_ORDER order;
    FIRM_CLIENT_TAG client;
};
