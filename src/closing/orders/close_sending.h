// Sending the planned closing orders of a closing run: a client's active orders that stand in the way of
// its closing orders are killed first and its closing orders wait for the answers in a staged close
// request; the orders of the other clients go out at once. No window: what the user must know goes to
// the message window as notices, and the close-positions dialog shows the result.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/close_request.h"
#include "closing/orders/position_record.h"
#include "closing/orders/closing_ports.h"
#include "framework/support/notices.h"
#include "records/client_keys.h"

// Request id of each order sent at once, with its client code.
using CLOSE_SENT_REQUESTS = std::map<int, std::string>;
// Per client code, the number of its planned orders that will not close its position in full.
using CLOSE_ORDER_COUNTS = std::map<std::string, int>;

// The active orders of one host order table, under their clients.
using CLOSE_ACTIVE_ORDERS = std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>>;
// The clients whose kill of an order in the way could not be sent, with a text naming each such kill.
using CLOSE_FAILED_KILLS = std::map<FIRM_CLIENT, std::vector<std::string>>;

// The kill arguments of the three host order tables.
struct CLOSE_KILL_KIND {
    int FormFlags;
    int Extra;
};
constexpr CLOSE_KILL_KIND kKillOrder = {1, 2};
constexpr CLOSE_KILL_KIND kKillStopOrder = {0x4000, 0};
constexpr CLOSE_KILL_KIND kKillNegDealOrder = {2, 0};

// Every active order of host tables 8, 16 and 18, filed by client into the three maps.
void CollectActiveOrders(CLOSE_ACTIVE_ORDERS& orders, CLOSE_ACTIVE_ORDERS& stopOrders, CLOSE_ACTIVE_ORDERS& negDealOrders);

// Kills the active orders of the planned order's client that stand in its way (each at most once: a
// handled order leaves the map), in the forms `offlineMode` takes (KillOrder). A sent kill joins the
// client's pending cancellations in the staged map; a kill that cannot be sent is shown and, when
// `failedKills` is given, recorded under the client. Always 0.
int CollectOrderCancels(const CLOSE_PLANNED_ORDER& planned, CLOSE_ACTIVE_ORDERS& active, const CLOSE_KILL_KIND& kind,
                        bool offlineMode, CLOSE_REQUEST_CLIENTS& staged, CLOSE_FAILED_KILLS* failedKills);

// The number of kills that the sending of the planned orders sends first when it cancels the active
// orders in their way, as the terminal's tables stand now.
size_t CountOrdersInTheWay(const std::list<CLOSE_PLANNED_ORDER>& planned);

// Whether an active order (its security kind and codes looked up) is in the way of the closing order.
bool IsActiveOrderInTheWay(const CLOSE_ORDER& order, CLOSE_PENDING_CANCEL& active);

struct CLOSE_EXECUTION {
    // The orders sent at once, by request id, with their client codes.
    CLOSE_SENT_REQUESTS SentRequests;
    // The client (or account) code of every order that was not sent and will not be.
    std::vector<std::string> FailedCodes;
    int32_t CloseRequestId = -1;
    uint64_t Sent = 0;
    uint64_t Waiting = 0;
    uint64_t Rejected = 0;
    std::string Report;
    int ReportKind = kNoticeInformation;
};

// Sends the planned orders with the run's comment (killing active orders in the way first when
// `cancelActiveOrders` is set, in the forms the run's `offlineMode` takes), stages the orders that wait
// for kills through `ports`, lowers the counts of clients whose orders failed, and shows the report in
// the message window. False when nothing was planned; nothing is done then.
bool ExecuteClosingOrders(const std::list<CLOSE_PLANNED_ORDER>& planned, bool cancelActiveOrders,
                          const std::string& comment, bool offlineMode, CLOSE_ORDER_COUNTS& orderCounts,
                          const CLOSING_PORTS& ports, CLOSE_EXECUTION& result);

// The report line: "Closing orders sent: N" with the waiting and rejected counts in brackets.
std::string FormatClosingReport(uint64_t sent, uint64_t waiting, uint64_t rejected);
