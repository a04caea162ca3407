// The limit price of a closing order: chosen from the host's current parameters of the security on the
// side that closes the position (1 sell a long, 0 buy back a short), guarded by the exchange's price
// limit, converted from percent of face value where asked, then moved by the protective spread onto
// the security's price step.
#pragma once

// A price limit of the exchange for one side; a limit that is not present has value 0.
struct CLOSE_PRICE_LIMIT {
    bool present = false;
    double value = 0;
};

// Closing sides.
constexpr int kCloseSideBuy = 0;
constexpr int kCloseSideSell = 1;

// Price modes: 0 best quote with fall-backs, 1 quote or last or previous price, 2 quote or last or
// closing price; any other mode keeps the price the caller passes in.
constexpr int kClosePriceBestQuote = 0;
constexpr int kClosePriceQuoteOrPrev = 1;
constexpr int kClosePriceQuoteOrClose = 2;

// The side's limit ("PRICEMIN" for a sell, "PRICEMAX" for a buy); a type of 0 is read from the host.
// Futures and options have no limit when both limits are 0, when they are crossed, or (options) when
// the theoretical price lies outside them.
CLOSE_PRICE_LIMIT GetClosePriceLimit(int secIndex, int side, int secType);

// The price with the spread (a fraction) taken off a sell or added to a buy, rounded down (sell) or up
// (buy) onto the price step, then kept at or above a sell limit and at or below a buy limit. A price of
// 0 only meets the limit.
double AdjustClosePrice(int secIndex, int side, double price, double spread, const CLOSE_PRICE_LIMIT* limit);

// True when a price was chosen and written to `price`; on false `price` may hold a value read on the way
// and must not be used. `limit`, when given, receives the limit that was used. With `limitAsFallback` a
// side without a quote takes the limit; an option then takes its theoretical price first when
// `theoreticalFirst` ("UseTheoreticalPrice" of the run's settings).
bool ChooseClosePrice(int secIndex, int secType, int side, int mode, bool limitAsFallback, bool theoreticalFirst,
                      bool percentOfFace, double spread, double& price, CLOSE_PRICE_LIMIT* limit = nullptr);
// The chosen price, or 0 when none is chosen.
double ChooseClosePriceOrZero(int secIndex, int secType, int side, int mode, bool limitAsFallback,
                              bool theoreticalFirst, bool percentOfFace, double spread, double price);

struct PositionRecord;
struct CLOSING_RUN_SETTINGS;

// 1 sell, 0 buy. Securities and holdings: sell a long. Currency records: in the base currency of the
// pair a long sells, in its quote currency a long buys and a short sells; in neither, buy.
int GetPositionCloseSide(const PositionRecord& position);
// The money weight of one lot at the position's closing price with the run's spread (holdings: a
// contract's value); x the record's discount; 0 when it cannot be worked out.
double CalcPositionLotValue(const CLOSING_RUN_SETTINGS& settings, const PositionRecord& position);
