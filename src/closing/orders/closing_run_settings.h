// The settings a closing run reads, copied once when the run starts: the run goes on with the values it
// started with, whatever the risk manager saves while it waits for an answer. The close-positions
// dialog takes them the same way for the quotes it asks for before the run. Beside them the record holds
// the store the run finds its clients' margin rows in, handed in by whoever makes the record.
#pragma once

#include <array>
#include <set>
#include <string>

#include "records/close_pos_rule.h"
#include "records/currency_record.h"

class CVantrel_StoredRows;

// What the run reads of one market slot of the closing (1 the securities market's small lots, 2 the
// currency market).
struct CLOSING_MARKET_SETTINGS {
    // The regular class of the slot (the currency market only).
    std::string classCode;
    bool useSpecialLotsClass = false;
    std::string specialLotsClassCode;
    // The currencies closed on the slot with their instruments (the currency market only).
    CURRENCY_RECORD_SET currencies;

    // The slot's record of the currency; null for a null code or when absent.
    const CURRENCY_RECORD* FindCurrency(const char* currencyCode) const {
        return FindCurrencyRecord(currencies, currencyCode);
    }
};

struct CLOSING_RUN_SETTINGS {
    // The module's store itself, not a copy: the rows of the run's clients and of their other limit kinds
    // and the firms' portfolio currencies are its current ones. Null: no client has a row.
    CVantrel_StoredRows* store = nullptr;
    // "OfflineMode": the run's messages name a tagged client with its tag.
    bool offlineMode = false;
    // The terminal's "use-qual-clients": a qualified client's margin-level target is the rule's level
    // for qualified clients.
    bool useQualClients = false;
    // "CloseSubbrokerViaSubclients".
    bool closeSubbrokerViaSubclients = false;
    // "CloseByMarginLevel", "CloseByDiscounts", "CloseFuturesBySpotRiskParams", "CloseCurrencyPositions".
    bool closeByMarginLevel = false;
    bool closeByDiscounts = false;
    bool closeFuturesBySpotRiskParams = false;
    bool closeCurrencyPositions = false;
    // Derivatives are closed by either kind of risk parameters.
    bool closeFuturesEnabled = false;
    // "CloseFuturesByFutRiskParams": a spot plan goes on to the derivatives rule.
    bool closeFuturesByFutRiskParams = false;
    // "UseTheoreticalPrice" of options.
    bool useTheoreticalPrice = false;
    // "CloseOptionsPositions" and "SkipOppositePositions" of the derivatives holdings.
    bool closeOptionsPositions = false;
    bool skipOppositePositions = false;
    // "ConsiderActiveOrders" of each client slot (SettingsIndexOfClient): the contracts in active
    // orders count as closing already, where the run keeps those orders.
    std::array<bool, 4> considerActiveOrders{};
    // "CloseSpread" and "CloseSmalSpread".
    double closeSpread = 0;
    double closeSmallSpread = 0;
    // "Comment": the closing orders' comment, written beside the client code.
    std::string comment;
    // "MainClosePositionCurrencyCode": of several currencies a client's positions may be held in, the
    // one its closing takes (GetClientPositionCurrency).
    std::string mainClosePositionCurrencyCode;
    // "CloseMktClasses": the classes whose closing orders are listed as market orders.
    std::set<std::string> closeMktClasses;
    CLOSING_MARKET_SETTINGS stockMarket;
    CLOSING_MARKET_SETTINGS fxMarket;
    // The close-position rules. The rules a run applies to its clients point into this copy, so they
    // stay what they were when the run started, and stay at all.
    CLOSE_POS_RULE_SET closePosRules;

    double CloseSpread(bool smallLots) const { return smallLots ? closeSmallSpread : closeSpread; }
    // The record of a market slot of the closing; for any other slot (the derivatives market) an empty
    // one, without a special-lot class.
    const CLOSING_MARKET_SETTINGS& Market(int marketSlot) const;
    // False for a slot without the flag.
    bool ConsiderActiveOrders(int clientSlot) const {
        return clientSlot >= 0 && clientSlot < static_cast<int>(considerActiveOrders.size()) &&
               considerActiveOrders[clientSlot];
    }

    // The client's own rule of the closing type (template type 2), else the all-clients rule of that
    // closing type (template type 0); null when neither stands. The two steps alone as well.
    const CLOSE_POS_RULE* FindRule(int closingType, const char* clientCode) const;
    const CLOSE_POS_RULE* FindClientRule(int closingType, const char* clientCode) const;
    const CLOSE_POS_RULE* FindDefaultRule(int closingType) const;

    // The settings as they stand now, over the store given.
    static CLOSING_RUN_SETTINGS FromSettings(CVantrel_StoredRows* store);
};
