/*
 * Turns a client's trades into one rouble figure and asks the host in advance for the data this
 * takes. ComputeGrossTradeVolume reads each trade of a margin row and passes it to AddTradeVolume,
 * which filters, prices and converts it and adds it to a map by base asset; the larger side of
 * each entry is then summed. RequestGrossLimitPrices goes through stored rows and requests quotes,
 * price steps and step costs for what the clients hold. The two paths meet only in the host's
 * data, so a parameter that pricing reads should also be requested.
 */
#include "marginpass/gross_volume.h"

#include <cstring>
#include <set>

#include "closing/closing.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/sec_params.h"
#include "framework/support/numbers.h"
#include "records/client_keys.h"
#include "model/margin_row.h"
#include "model/market_table.h"
#include "model/positions.h"
#include "model/stored_rows.h"
#include "settings/margin_call_kinds.h"

namespace {

constexpr int kTypeFutures = 3;
constexpr int kTypeOption = 4;
constexpr int kSellFlag = 0x4;
constexpr int kFuturesStyleOption = 0x10;
constexpr char kRouble[] = "SUR";

// The current parameters of one instrument and the class parameters that price it.
void RequestInstrumentPrices(const INSTRUMENT_ENTRY& entry) {
    SEC_INFO sec;
    CLASS_INFO cls;
    // The order matters: the class index comes from the loaded security. If either load fails,
    // nothing is requested.
    if (!sec.Load(entry.SecIndex, false) || !cls.Load(sec.classIndex, false)) return;
    const std::string classCode = RowText(cls.code);
    CFrontClient::RequestSecParams(classCode.c_str(), RowText(sec.code).c_str());
    for (const char* name : {"BID", "OFFER", "LAST", "CLPRICE"}) CFrontClient::RequestClassParam(classCode.c_str(), name);
    // Only these are valued through price step and step cost; AddTradeVolume converts other
    // options by the cross rate alone.
    if (entry.Kind == kTypeFutures || (entry.Kind == kTypeOption && (sec.flags & kFuturesStyleOption))) {
        CFrontClient::RequestClassParam(classCode.c_str(), "SEC_PRICE_STEP");
        CFrontClient::RequestClassParam(classCode.c_str(), "STEP_IN_CURRENCY");
    }
}

bool ReadSecurity(int secIndex, HOST_SEC_ROW& row) {
    // Clears what an earlier read may have left, so a failed call does not leave another
    // security's fields behind.
    memset(&row, 0, sizeof row);
    return CFrontClient::GetSecInfo(secIndex, &row);
}

std::string Currency(const HOST_SEC_ROW& row) {
    return row.secondCurrency[0] ? RowText(row.secondCurrency) : RowText(row.faceCurrency);
}

}  // namespace

bool BaseAssetLess::operator()(const std::string& a, const std::string& b) const {
    return _stricmp(a.c_str(), b.c_str()) < 0;
}

double ComputeGrossTradeVolume(CVantrel_MarginRow& row) {
    TRADE_CONTEXT context;
    context.firmCode = row.GetFirmCode();
    // A row of the derivatives market carries the trading code as its own client code; other rows
    // carry it as the linked code.
    context.tradingCode =
        row.GetMarketType() == FIRM_CLIENT::kDerivativesMarket ? row.GetClientCode() : row.GetLinkedCode();
    TRADE_VOLUME_MAP volumes;
    if (const std::set<int>* trades = row.GetEarlierTrades()) {
        for (int index : *trades) {
            HOST_TRADE_ROW trade;
            memset(&trade, 0, sizeof trade);
            if (CFrontClient::GetTable15Row(index, &trade)) AddTradeVolume(context, trade, volumes);
        }
    }
    double total = 0;
    // Example: one asset with 300 bought and 500 sold and another with 200 bought and none sold
    // give 500 + 200 = 700.
    for (const auto& entry : volumes) total += entry.second.bought >= entry.second.sold ? entry.second.bought : entry.second.sold;
    return total;
}

void AddTradeVolume(const TRADE_CONTEXT& context, const HOST_TRADE_ROW& trade, TRADE_VOLUME_MAP& volumes) {
    // Both codes must match exactly, letter case included, although the map's keys ignore case.
    if (RowText(trade.clientSideCode) != context.tradingCode || RowText(trade.firmCode) != context.firmCode) return;
    HOST_SEC_ROW security;
    if (!ReadSecurity(trade.secIndex, security)) return;
    const bool sell = (trade.flags & kSellFlag) != 0;
    // `priced` is the instrument whose step, step cost and currency are used. It is the traded
    // security itself, except for an option, where it becomes the base asset.
    int pricedIndex = trade.secIndex;
    HOST_SEC_ROW priced = security;
    if (security.type == kTypeOption) {
        // Only options sold add to the volume, valued at their strike against their base asset.
        if (!sell) return;
        pricedIndex = CFrontClient::GetSecIndex(RowText(security.underlyingClass).c_str(),
                                                RowText(security.underlyingCode).c_str());
        if (pricedIndex < 0 || !ReadSecurity(pricedIndex, priced)) return;
    }
    double value = 0;
    if (security.type == kTypeFutures) {
        double price = 0;
        // The price is that of closing the position, so a sale is priced on the buying side and a
        // purchase on the selling side. Without a price `value` stays 0 and the trade is dropped
        // below.
        if (ChooseClosePrice(trade.secIndex, kTypeFutures, sell ? kCloseSideBuy : kCloseSideSell,
                             kClosePriceQuoteOrClose, false, false, false, 0, price)) {
            value = price;
        }
    } else if (security.type == kTypeOption) {
        // The strike is an integer scaled by the price precision: 1234500 with a scale of 2 is
        // 12345.
        value = static_cast<double>(security.strike) / Pow10(security.priceScale);
    } else {
        return;
    }
    if (security.type == kTypeFutures || (security.flags & kFuturesStyleOption) != 0) {
        const double step = GetSecPriceStep(pricedIndex);
        // Guards the division below; a step of zero means the trade cannot be valued.
        if (DoubleEqual(step, 0)) return;
        double stepCost = 0;
        if (!CFrontClient::GetSecParamEx(pricedIndex, "STEP_IN_CURRENCY", 0, &stepCost)) return;
        // Price to steps, steps to money, money to roubles: a price of 100 with a step of 0.5 and
        // a step cost of 2 gives 100 / 0.5 * 2 = 400, times the cross rate.
        value = value / step * stepCost * CFrontClient::GetCrossRate(Currency(priced).c_str(), kRouble);
    } else {
        value *= CFrontClient::GetCrossRate(Currency(security).c_str(), kRouble);
    }
    // Tested before the map is touched, because operator[] would create an entry even for a
    // worthless trade.
    if (!DoubleGreaterPrec(value, 0, security.priceScale)) return;
    // For an option this is the base asset's own underlying code, so an option on a futures
    // contract falls into the same entry as that contract.
    TRADE_VOLUME& entry = volumes[RowText(priced.underlyingCode)];
    // Quantity is a scaled integer too: 30 with a scale of 1 is 3 units, so a unit value of 400
    // adds 1200.
    const double amount = value * static_cast<double>(trade.quantity) / Pow10(security.qtyScale);
    (sell ? entry.sold : entry.bought) += amount;
}

void RequestGrossLimitPrices(CVantrel_StoredRows& stored) {
    // Leaves before any row is walked when the derivatives market or this kind of margin call is
    // off, as this runs on each refresh.
    if (!IsMarketEnabled(kDerivativesMarketId) || !CVantrel_MarginCallKinds::GetSendMsg(MCALL_GROSS_LIMIT)) return;
    for (const CVantrel_MarginRow* rowInStore : stored.StoredRows()) {
        const CVantrel_MarginRow& row = *rowInStore;
        const uint8_t market = row.GetMarketType();
        if (market != FIRM_CLIENT::kBothMarkets && market != FIRM_CLIENT::kDerivativesMarket) continue;
        const std::map<int, HOLDING_ROW> holdings = CollectClientTable9Rows(row);
        // Built on the first holding that counts, and only for this client.
        bool built = false;
        INSTRUMENT_SET instruments;
        for (const auto& item : holdings) {
            const HOLDING_ROW& holding = item.second;
            // A client whose holdings all stop here never costs a BuildInstrumentSet call.
            if (holding.values[2] == 0) continue;
            if (!built) {
                instruments = BuildInstrumentSet(kInstrumentScopeClient, row.GetFirmCode(),
                                                 row.GetClientCode(), &holdings);
                built = true;
            }
            const auto found = instruments.FindByKey(CODE_VALUE(holding.secCode, FindFirmCode(holding.firmCode)));
            // A holding with no matching instrument is passed over and the client's others still
            // go on.
            if (found != instruments.end()) RequestInstrumentPrices(*found);
        }
    }
}
