/*
 * Asks the host for the prices and limits that closing selected clients will need. Client keys are
 * resolved to margin rows, and each row is sent by its market kind to the stock requests, the
 * derivatives requests or both. One map of requested securities is shared by all rows, so a
 * security held by several clients of a firm on the same account is requested once. Currency
 * parameters are only noted during the loop and requested once after it.
 */
#include "closing/plan/closing_quotes.h"

#include <windows.h>

#include "closing/plan/class_lookup.h"
#include "closing/orders/rule_choice.h"
#include "closing/plan/fut_holdings.h"
#include "model/instrument_lookups.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/support/numbers.h"
#include "framework/ui/wait_cursor.h"
#include "model/margin_row.h"
#include "model/market_table.h"

namespace {

// The kind of class search of a stock position to close.
constexpr int kCloseClassSearch = 5;

const char* const kStockClassParams[] = {"BID", "OFFER", "PRICEMAX", "PRICEMIN"};
// Requested in addition to the four parameters above, for client types 4 and 5 only.
const char* const kDiscountClientClassParams[] = {"LAST", "PREVPRICE"};

bool IsDiscountClientType(int type) { return type == 4 || type == 5; }

}  // namespace

void RequestClientClosingQuotes(CVantrel_MarginRow& row, const CLOSING_RUN_SETTINGS& settings,
                                REQUESTED_SECURITIES& requested) {
    const int type = row.GetClientType();
    // Types below 4 depend on closing by margin level, types 4 and 5 on closing by discounts. Any
    // higher type, such as 6, is never enabled.
    const bool enabled =
        type < 4 ? settings.closeByMarginLevel : IsDiscountClientType(type) && settings.closeByDiscounts;
    if (!enabled) return;
    const double leverage = row.GetLeverage();
    for (const auto& [index, position] : CollectClientDepoAssets(row, row.GetKind())) {
        // The comparison uses a precision of 8, so a tiny rounding remainder does not count as a
        // position.
        if (DoubleEqualPrec(CalcDepoPosition(position), 0, 8)) continue;
        REQUESTED_SECURITY_KEY key = {row.GetFirmCode(), position.secCode, position.tradeAccount};
        // Checked before the class search, so a security already requested costs no second search.
        if (requested.count(key)) continue;
        CLASS_INFO cls;
        int classIndex = -1, secIndex = -1;
        // The search takes the client's code, tag and leverage as well as the security, so its
        // outcome can differ between clients. A leverage without a value is passed as null.
        if (!FindClassForSecurity(row.GetFirmCode(), row.GetClientCode(), row.GetTag(),
                                  leverage == kMarginNoValue ? nullptr : &leverage, position.secCode,
                                  position.tradeAccount, kCloseClassSearch, cls, &classIndex, &secIndex)) {
            continue;  // may be found for the next client
        }
        // Recorded only after a class was found, so a failed search does not block later clients.
        // The key is moved from here and must not be used below.
        requested.emplace(std::move(key), classIndex);
        const std::string classCode = RowText(cls.code);
        CFrontClient::RequestSecParams(classCode.c_str(), position.secCode);
        for (const char* name : kStockClassParams) CFrontClient::RequestClassParam(classCode.c_str(), name);
        if (IsDiscountClientType(type)) {
            for (const char* name : kDiscountClientClassParams) CFrontClient::RequestClassParam(classCode.c_str(), name);
        }
    }
}

void RequestClosingQuotesForRows(const std::vector<CVantrel_MarginRow*>& rows, const INSTRUMENT_SET& futInstruments,
                                 const CLOSING_RUN_SETTINGS& settings) {
    WaitCursor cursor;
    const bool stock = IsMarketEnabled(kStockMarketId);
    const bool fx = IsMarketEnabled(kFxMarketId);
    const bool derivatives = IsMarketEnabled(kDerivativesMarketId);
    // Must live outside the loop, since it carries the requested securities from one row to the
    // next.
    REQUESTED_SECURITIES requested;
    bool needFx = false;
    for (CVantrel_MarginRow* row : rows) {
        // A client without a margin row arrives as null and is passed over.
        if (!row) continue;
        const int kind = ClientClosingMarketKind(*row, stock, fx, derivatives);
        // Kind 1 enters both this branch and the derivatives one below; kinds 0 and 2 enter one
        // each.
        if (kind == 0 || kind == 1) {
            if (stock) RequestClientClosingQuotes(*row, settings, requested);
            if (fx && IsDiscountClientType(row->GetClientType())) needFx = true;
        }
        if ((kind == 1 || kind == 2) && derivatives) RequestFutHoldingQuotes(*row, futInstruments, settings);
    }
    // These parameters come from the settings and not from a client, so one request serves all
    // rows.
    if (needFx && settings.closeCurrencyPositions) {
        const CLOSING_MARKET_SETTINGS& fxMarket = settings.fxMarket;
        RequestFxClosingParams(fxMarket.classCode.c_str(),
                               fxMarket.useSpecialLotsClass ? fxMarket.specialLotsClassCode.c_str() : nullptr,
                               fxMarket.currencies);
    }
}

void RequestClosingQuotes(const std::set<FIRM_CLIENT_TAG_KIND>& selected, const INSTRUMENT_SET& futInstruments,
                          const CLOSING_RUN_SETTINGS& settings) {
    std::vector<CVantrel_MarginRow*> rows;
    rows.reserve(selected.size());
    // Null results are kept in the list; the function called below skips them.
    for (const FIRM_CLIENT_TAG_KIND& key : selected) rows.push_back(FindClientMarginRow(settings.store, key));
    RequestClosingQuotesForRows(rows, futInstruments, settings);
}
