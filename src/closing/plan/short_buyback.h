// Shorts the broker does not allow are bought back before anything else of a closing run: the plan of
// one client's buy-back, the step that asks the user about every selected client's shorts, and the
// entries of the dialog's list of planned orders with the money amounts the host computes for them.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/rule_choice.h"
#include "closing/plan/run_questions.h"
#include "closing/orders/position_record.h"
#include "records/client_keys.h"

class CVantrel_MarginRow;

using CLIENT_CLOSE_ORDER_LIST = std::vector<CLIENT_CLOSE_ORDER>;
using CLIENT_KEY_SET = std::set<FIRM_CLIENT_TAG>;

// The first trade account of the client's security-position rows (of a limit kind not below 0) that
// is in the set; empty when none or when the set is null or empty.
std::string FindClientTradeAccount(const FIRM_CLIENT& client, const std::set<std::string>* accounts);
// The main currency stored for the limit kind, or the empty string.
std::string GetKindMainCurrency(const std::map<int, std::string>& kindMainCurrency, int kind);

// The buy-back of a spot client's (types 4 and 5) shorts that the broker does not allow: one stock
// record of the whole short per security position (into `flagged` when the host flags the position
// with bit 3, else into `main`). The client goes into `oddLots` and gets no records at all when a
// short is below one unit, not whole at the security's quantity scale, or not a whole number of lots
// without the small-lot class; into `unclosable` when a short has no class, no price or figures that
// cannot be worked with (its other records stay). `hasShorts` tells whether any short needs buying back.
void PlanShortBuyBack(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                      std::vector<PositionRecord>& main, std::vector<PositionRecord>& flagged, CLIENT_KEY_SET& oddLots,
                      CLIENT_KEY_SET& unclosable, bool& hasShorts);

// The close-positions dialog's test whether a client is closed under its filters, with the client's
// rules.
using CloseClientFilter = std::function<bool(CVantrel_MarginRow& row, const CLOSE_RUN_OPTIONS& options,
                                             const CLOSE_POS_RULE* spotRule, const CLOSE_POS_RULE* derivativesRule)>;

// The step before a closing run plans the selected clients: the unallowable shorts of every selected
// client that passes the filter are collected; clients whose shorts cannot be bought back are shown
// and refused; then the user is asked whether to buy the shorts back now (told and asked through
// `consent`). True when the run stops here (Cancel, the buy-back orders are in the list, or shorts that
// may only be closed apart), false when it goes on without the clients in `refused`. `withShorts`
// gets every client that has shorts.
bool PlanShortBuyBacks(const ClosingConsentCallback& consent, const std::set<FIRM_CLIENT_TAG>& selected,
                       const CLOSE_POS_RULE* templateRule, const CloseClientFilter& isClientInCloseFilters,
                       const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                       CLIENT_KEY_SET& withShorts, CLIENT_KEY_SET& refused, CLIENT_CLOSE_ORDER_LIST& list);

// The orders of every record's whole position, in the records' order, appended to `orders`.
void CloseWholePositions(const CLOSING_RUN_SETTINGS& settings, const std::vector<PositionRecord>& records,
                         std::vector<CLOSE_ORDER>& orders);

// Appends every order with its client (the order's firm, and its client code or, without one, its
// account), valued by the host at the planned price; an order of a stock or derivatives class listed in
// "CloseMktClasses" is then listed as a market order.
void AddOrdersToList(const std::vector<CLOSE_ORDER>& orders, const CLOSING_RUN_SETTINGS& settings,
                     CLIENT_CLOSE_ORDER_LIST& list);
// The same with one client for every order.
void AddClientOrdersToList(const FIRM_CLIENT& client, const std::vector<CLOSE_ORDER>& orders,
                           const CLOSING_RUN_SETTINGS& settings, CLIENT_CLOSE_ORDER_LIST& list);
