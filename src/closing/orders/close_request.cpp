/*
 * Sends closing orders to the host and, where orders of the client have to be cancelled first,
 * holds the closing orders back until that is settled. SendCloseOrder selects a form, builds the
 * transaction text and sends it; SendCloseOrders does so for a list and fires an event for each
 * order. CVantrel_CloseRequest keeps the waiting clients and two indexes, by request id and by
 * table and order key, that lead an answer back to its client. Finish sends a client's orders when
 * its last pending cancellation goes; a cancellation rejected while its order still works drops
 * the client's orders instead.
 */
#include "closing/orders/close_request.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "model/order_forms.h"
#include "framework/host/module_identity.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/support/event_bus.h"
#include "framework/support/logger.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "framework/support/notices.h"
#include "resources/resource.h"

namespace {

constexpr int kCloseFormFlags = 4;
// Counts the terminating zero, so the text itself may have at most 1023 characters.
constexpr size_t kTransTextSize = 1024;
constexpr int kErrorSize = 1024;
constexpr const char* kSeparator = "[]|";

// Incremented before use, so the first request gets id 0.
int32_t g_lastRequestId = -1;

// Negative decimals count as none: Fixed(-1, 2.6) gives "3".
std::string Fixed(int decimals, double value) {
    char buffer[512];
    snprintf(buffer, sizeof buffer, "%.*f", decimals < 0 ? 0 : decimals, value);
    return buffer;
}

// The account stands in for an empty client code, which a holding's order can have. Form selection
// and the sent event both use this text, so they name the client alike.
std::string ClientText(const CLOSE_ORDER& order) { return order.ClientCode[0] ? order.ClientCode : order.Account; }

void CloseRequestShowClosingMessage(const std::string& text) {
    PostNotice(text.c_str(), kNoticeError, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_CLOSING).c_str(), false);
}

// The transaction text of the order in the form; false with the reason when a value cannot be written.
bool BuildCloseTransText(const TRANS_INFO& form, const CLOSE_ORDER& order, const std::string& comment,
                         const SEC_INFO& sec, const CLASS_INFO& cls, std::string& text, std::string& error) {
    // A market order is recognised by a special price value; the price field then carries "0" and
    // the type field "M".
    const bool market = DoubleEqual(order.Price, kMarketOrderPrice);
    text.clear();
    // Remembers a shortened comment until the whole text is known to be good, so that no notice
    // about a cut goes out for an order that fails on a later field.
    struct {
        std::string field, whole, sent;
        size_t code = 0;
    } cut;
    for (int i = 0; i < form.GetFieldCount(); ++i) {
        const HOST_TRANS_FIELD* field = form.GetField(i);
        if (!field) continue;
        // The role bits are tested from top to bottom and the first match wins, so the order of
        // the branches matters for a field with several bits set.
        const int flags = field->roleFlags;
        const std::string name(field->apiName, strnlen(field->apiName, sizeof field->apiName));
        std::string value;
        if (flags & 0x800) {
            value = order.ClassCode;
        } else if (flags & 0x1) {
            value = order.SecCode;
        } else if (flags & 0x100000) {
            value = order.FirmCode;
        } else if (flags & 0x1000) {
            value = order.Account;
        } else if (flags & 0x10000) {
            // Price and quantity are written with the decimals of the security's row just loaded,
            // not with those stored in the order.
            value = market ? "0" : Fixed(sec.priceScale, order.Price);
        } else if (flags & 0x20000) {
            value = Fixed(sec.qtyScale, order.GetQuantity());
        } else if (flags & 0x40000) {
            value = order.Sell ? "S" : "B";
        } else if (flags & 0x800000) {
            value = market ? "M" : "L";
        } else if (flags & 0x400000) {
            // Classes of type 3 and 4 carry the account in the client code field; the others carry
            // the client code.
            const char* code = cls.type == 3 || cls.type == 4 ? order.Account : order.ClientCode;
            const int classFlags = static_cast<int>(cls.flags);
            // The order record's field, then the form's own room: the comment is cut to the room the code
            // leaves it; the code itself never is.
            value = ComposeClientCodeComment(classFlags, code, comment.c_str());
            const size_t codeLength = ClientCodePartLength(classFlags, code);
            // With room for 20 characters and a code part of 12, the comment keeps 8. A code part
            // of 21 fails the order, because a shortened code could name another client.
            if (field->maxLength > 0 && value.size() > static_cast<size_t>(field->maxLength)) {
                if (codeLength > static_cast<size_t>(field->maxLength)) {
                    error = FormatResText(IDS_CLOSE_CLIENT_FIELD_SHORT, name.c_str(), field->maxLength, code,
                                          order.SecCode);
                    return false;
                }
                value.resize(static_cast<size_t>(field->maxLength));
            }
            // Comparing with the uncut text catches both possible cuts, the one made while
            // composing and the one made for the form.
            const std::string whole = ComposeWholeClientCodeComment(classFlags, code, comment.c_str());
            if (value != whole) cut = {name, whole, value, codeLength};
        } else if (flags & 0x80000000) {
            value = " ";
        } else if (flags & 0x40000000) {
            value = "S";
        } else {
            // A field with no known role gets the form's default. The length is bounded by strnlen
            // because the array may be full, with no terminating zero.
            value.assign(field->defaultValue, strnlen(field->defaultValue, sizeof field->defaultValue));
        }
        // One refused value fails the whole order, since a transaction with a field left out could
        // mean something else.
        if (!CheckTransValue(value, name, kSeparator, error)) return false;
        text += name + "=" + value + kSeparator;
    }
    if (text.size() + 1 > kTransTextSize) {
        error = FormatResText(IDS_TRANS_TEXT_TOO_LONG, static_cast<unsigned>(kTransTextSize - 1));
        return false;
    }
    // Every order of a run carries the run's comment: its cut is said once for the room it was cut to.
    if (!cut.sent.empty() && FirstTimeSaid("comment|" + std::to_string(cut.sent.size()) + "|" + cut.whole.substr(cut.code))) {
        const std::string notice = FormatResText(IDS_TRANS_COMMENT_CUT, cut.field.c_str(),
                                                 static_cast<int>(cut.sent.size()), cut.whole.c_str(), cut.sent.c_str());
        LogWrite(2, "BuildCloseTransText", __LINE__, "%s", notice.c_str());
        PostNotice(notice.c_str(), kNoticeWarning, kNoticeFlagSet, GetModuleCaption(), LoadResString(IDS_CLOSING).c_str(),
                   false);
    }
    return true;
}

// Whether the order of a pending cancellation is still active in its host table; an order the table
// does not show counts as active, since nothing says it is gone.
bool IsOrderStillActive(int32_t tableId, int32_t key) {
    // Each table has its own row size and flags position, while the key is read from the start of
    // the row in all three. The offsets have to follow the host's row layouts.
    int hostTable = 0, rowSize = 0, flagsOffset = 0;
    switch (tableId) {
        case kOrdersTable: hostTable = 8, rowSize = sizeof(HOST_ORDER_ROW), flagsOffset = 16; break;
        case kStopOrdersTable: hostTable = 16, rowSize = sizeof(HOST_STOP_ORDER_ROW), flagsOffset = 24; break;
        case kNegDealOrdersTable: hostTable = 18, rowSize = sizeof(HOST_NEG_DEAL_ORDER_ROW), flagsOffset = 24; break;
        default: return true;
    }
    std::vector<uint8_t> row(static_cast<size_t>(rowSize));
    const int count = CFrontClient::GetTableRowCount(hostTable);
    for (int i = 0; i < count; ++i) {
        // A row that cannot be read is skipped; if it was the one wanted, the search ends in the
        // cautious answer that the order is active.
        if (!CFrontClient::GetTableRow(hostTable, rowSize, i, row.data())) continue;
        int32_t rowKey = 0, flags = 0;
        // Key and flags are copied out with memcpy because the buffer is plain bytes, not a typed
        // row.
        memcpy(&rowKey, row.data(), sizeof rowKey);
        if (rowKey != key) continue;
        memcpy(&flags, row.data() + flagsOffset, sizeof flags);
        // The lowest flag bit marks an active order; OnEvent reads order rows by the same bit.
        return (flags & 1) != 0;
    }
    return true;
}

bool IsDoneStatus(int status) { return status == 3 || status == 13; }
bool IsRejectedStatus(int status) {
    switch (status) {
        case 2: case 4: case 5: case 6: case 8: case 14: return true;
        default: return false;
    }
}

std::string OrderNumberText(const CLOSE_PENDING_CANCEL& item) {
    return std::to_string(static_cast<long long>(item.OrderNumber));
}

}  // namespace

// Gives text for messages and the log, such as "ABC S 10, XYZ B 5"; an empty list gives an empty
// string.
std::string DescribeCloseOrders(const std::vector<CLOSE_ORDER>& orders) {
    std::string text;
    for (const CLOSE_ORDER& order : orders) {
        if (!text.empty()) text += ", ";
        text += std::string(order.SecCode) + (order.Sell ? " S " : " B ") + Fixed(order.QtyDecimals, order.GetQuantity());
    }
    return text;
}

bool SendCloseOrder(const CLOSE_ORDER& order, const std::string& comment, std::set<std::string>& reportedClasses,
                    int* requestId, std::ostringstream& errors) {
    SEC_INFO sec;
    CLASS_INFO cls;
    // The form is loaded by class index and the numbers are formatted by the security's scales, so
    // nothing can be built without both rows.
    if (!sec.Load(order.SecIndex, false) || !cls.Load(order.ClassIndex, false)) {
        errors << FormatResText(IDS_CLOSE_ORDER_UNREADABLE, order.SecCode, order.ClassCode);
        return false;
    }
    const std::string client = ClientText(order);
    char error[kErrorSize] = {};
    const int position = SelectTransForm(order.FirmCode, client.c_str(), order.ClassCode, kCloseFormFlags, nullptr,
                                         error, sizeof error);
    if (position < 0) {
        // Without a form, all orders of the class would fail alike, so the reason is given for the
        // first one only. Later ones return false with no error text, and callers must not take
        // empty text for success.
        if (reportedClasses.insert(order.ClassCode).second) errors << error;
        return false;
    }
    TRANS_INFO form;
    if (!form.Load(order.ClassIndex, position, true)) {
        errors << FormatResText(IDS_CLOSE_FORM_UNREADABLE, order.ClassCode, order.SecCode);
        return false;
    }
    std::string text, reason;
    if (!BuildCloseTransText(form, order, comment, sec, cls, text, reason)) {
        errors << reason;
        return false;
    }
    int localId = -1;
    // The host needs a place to write the id even if the caller does not want it; the log line
    // below reads it from there too.
    int* id = requestId ? requestId : &localId;
    char hostError[kErrorSize] = {};
    if (!CFrontClient::SendTransaction(order.ClassIndex, position, text.c_str(), false, id, hostError,
                                       sizeof hostError)) {
        errors << hostError;
        return false;
    }
    LogWrite(2, "SendCloseOrder", __LINE__, "trans '%s', requestID %d", text.c_str(), *id);
    return true;
}

// One failed order does not stop the rest. A fresh error stream for each order keeps one order's
// reason out of the next one's message.
void SendCloseOrders(int32_t requestId, const std::vector<CLOSE_ORDER>& orders, const std::string& comment,
                     std::set<std::string>& reportedClasses) {
    for (const CLOSE_ORDER& order : orders) {
        int transId = -1;
        std::ostringstream errors;
        if (!SendCloseOrder(order, comment, reportedClasses, &transId, errors)) {
            // A failed order is announced with -1, whatever was written to the id before the
            // failure.
            transId = -1;
            const std::string text = errors.str();
            // Empty text means the missing form of this class was already reported: no message is
            // shown, but the log line and the event still follow.
            if (!text.empty()) CloseRequestShowClosingMessage(text);
            LogWrite(2, "SendCloseOrders", __LINE__, "err %s", text.c_str());
        }
        const std::string client = ClientText(order);
        // The event fires for failures too, so a listener can count an answer for each order. The
        // client pointer refers to a string that ends with this loop pass; a listener that keeps
        // the text has to copy it.
        FireEvent(kEventCloseOrderSent, requestId, transId, reinterpret_cast<INT_PTR>(client.c_str()));
    }
}

// ----- CVantrel_CloseRequest

CVantrel_CloseRequest::CVantrel_CloseRequest(const CLOSE_REQUEST_CLIENTS& clients,
                                             const std::set<std::string>& reportedClasses)
    : m_id(++g_lastRequestId), m_clients(clients), m_reportedClasses(reportedClasses) {
    // Both indexes hold the client, not a position in its list, so they stay valid while other
    // pending items are erased.
    for (const auto& entry : m_clients) {
        for (const CLOSE_PENDING_CANCEL& item : entry.second.Pending) {
            m_byRequestId.emplace(item.RequestId, entry.first);
            m_byOrderKey.emplace(std::make_pair(item.TableId, item.OrderKey), entry.first);
        }
    }
    // Subscribed last, when the indexes are filled, so that an event finds its client.
    for (int id : {kEventKillReply, kEventOrderRow}) SubscribeEvent(id, this, EventCallback);
}

CVantrel_CloseRequest::~CVantrel_CloseRequest() {
    // Done first, so that no event is delivered to an object whose members are being destroyed.
    UnsubscribeAllEvents(this);
    for (const auto& entry : m_clients) {
        // What is left here waited for a cancellation whose outcome never came. Its orders are
        // reported, not sent, since the order to be cancelled may still work; the first pending
        // one is named as the cause.
        if (entry.second.Orders.empty() || entry.second.Pending.empty()) continue;
        const CLOSE_PENDING_CANCEL& item = entry.second.Pending.front();
        const std::string text = FormatResText(IDS_CLOSE_ORDERS_NEVER_SENT, entry.first.GetClientCode(),
                                      OrderNumberText(item).c_str(), item.TableId,
                                      DescribeCloseOrders(entry.second.Orders).c_str());
        LogWrite(2, "CVantrel_CloseRequest::~CVantrel_CloseRequest", __LINE__, "%s", text.c_str());
        CloseRequestShowClosingMessage(text);
    }
}

// A static function for the event bus: the subscriber pointer is the object passed to
// SubscribeEvent.
bool CVantrel_CloseRequest::EventCallback(void* subscriber, int eventId, INT_PTR a, INT_PTR b, INT_PTR) {
    return static_cast<CVantrel_CloseRequest*>(subscriber)->OnEvent(eventId, a, b);
}

void CVantrel_CloseRequest::TakeReply(int32_t requestId, int status) {
    // A request whose clients have all gone hears nothing more.
    if (m_clients.empty()) return;
    // The status is in the low 16 bits; higher bits are dropped, so 0x10004 is read as 4, a
    // rejection.
    const int replyStatus = static_cast<uint16_t>(status);
    // A done cancellation waits for the order's own row; a status that is not final changes nothing.
    if (IsRejectedStatus(replyStatus) && !IsDoneStatus(replyStatus)) OnRejected(requestId);
    UnsubscribeWhenDone();
}

// Two signs show that a cancelled order is gone: a kill reply for ordinary orders, and an inactive
// row for stop and negotiated orders. The result says whether a kill reply matched a pending
// order; a row event returns false even when it completed one, so it is not claimed.
bool CVantrel_CloseRequest::OnEvent(int eventId, INT_PTR a, INT_PTR b) {
    bool handled = false;
    switch (eventId) {
        case kEventKillReply: {
            if (!a) break;
            int32_t key = 0;
            // The reply's data begins with the order key; copying it makes no demand on alignment.
            memcpy(&key, reinterpret_cast<const void*>(a), sizeof key);
            handled = Complete(kOrdersTable, key);
            break;
        }
        case kEventOrderRow: {
            const int32_t tableId = static_cast<int32_t>(a);
            if ((tableId != kStopOrdersTable && tableId != kNegDealOrdersTable) || !b) break;
            const char* row = reinterpret_cast<const char*>(b);
            int32_t key = 0, flags = 0;
            memcpy(&key, row, sizeof key);
            memcpy(&flags, row + 24, sizeof flags);
            // A row that is still active is just an update, and the wait goes on.
            if (flags & 1) break;
            if (tableId == kNegDealOrdersTable) {
                HOST_NEG_DEAL_ORDER_ROW deal;
                memcpy(&deal, row, sizeof deal);
                // Has to run before Complete, which may send the client's orders at once; a
                // reduction after that would come too late. Complete also removes the key, so a
                // repeated row for the same order does not reduce the orders again.
                ReduceByFill(deal);
            }
            Complete(tableId, key);
            break;
        }
        default: break;
    }
    UnsubscribeWhenDone();
    return handled;
}

// Settles one pending cancellation. The index entries go first because they are found through the
// item, which is invalid once erased. While other cancellations of the client are pending, its
// orders stay held.
void CVantrel_CloseRequest::Finish(const FIRM_CLIENT& client, std::list<CLOSE_PENDING_CANCEL>::iterator item) {
    auto found = m_clients.find(client);
    if (found == m_clients.end()) return;
    m_byRequestId.erase(item->RequestId);
    m_byOrderKey.erase(std::make_pair(item->TableId, item->OrderKey));
    found->second.Pending.erase(item);
    if (!found->second.Pending.empty()) return;
    // The client leaves the map before its orders go, so that an answer fired while they are sent finds
    // nothing of it.
    const std::vector<CLOSE_ORDER> orders = std::move(found->second.Orders);
    const std::string comment = std::move(found->second.Comment);
    m_clients.erase(found);
    // Everything needed was moved into locals, as the map entry is already gone. The list may be
    // empty after a fill covered it all, and then nothing is sent.
    SendCloseOrders(m_id, orders, comment, m_reportedClasses);
}

bool CVantrel_CloseRequest::Complete(int32_t tableId, int32_t key) {
    auto byKey = m_byOrderKey.find(std::make_pair(tableId, key));
    if (byKey == m_byOrderKey.end()) return false;
    // A copy, not a reference: Finish erases this index entry and would otherwise lose the client
    // it is working on.
    const FIRM_CLIENT client = byKey->second;
    auto found = m_clients.find(client);
    if (found == m_clients.end()) {
        m_byOrderKey.erase(byKey);
        return false;
    }
    auto& pending = found->second.Pending;
    for (auto item = pending.begin(); item != pending.end(); ++item) {
        if (item->TableId == tableId && item->OrderKey == key) {
            Finish(client, item);
            return true;
        }
    }
    // The index pointed to a client that no longer has this item, so the stale entry is removed
    // and the answer counts as unmatched.
    m_byOrderKey.erase(byKey);
    return false;
}

// Handles a cancellation the host refused. The outcome depends on the order itself: if it is gone
// anyway the wait is over, and if it still works the client's closing is given up.
void CVantrel_CloseRequest::OnRejected(int32_t requestId) {
    auto byId = m_byRequestId.find(requestId);
    if (byId == m_byRequestId.end()) return;
    const FIRM_CLIENT client = byId->second;
    auto found = m_clients.find(client);
    if (found == m_clients.end()) {
        m_byRequestId.erase(byId);
        return;
    }
    auto& pending = found->second.Pending;
    for (auto item = pending.begin(); item != pending.end(); ++item) {
        if (item->RequestId != requestId) continue;
        // A refusal often just means there was nothing left to cancel. An order no longer active
        // cannot trade any more, so this counts as a completed cancellation.
        if (!IsOrderStillActive(item->TableId, item->OrderKey)) {
            Finish(client, item);
            return;
        }
        // The order the plan counted on cancelling still works: sending the closing orders now could
        // close the position twice.
        const std::string text = FormatResText(IDS_CLOSE_KILL_REJECTED, client.GetClientCode(), OrderNumberText(*item).c_str(),
                                      item->TableId, DescribeCloseOrders(found->second.Orders).c_str());
        LogWrite(2, "CVantrel_CloseRequest::OnRejected", __LINE__, "%s", text.c_str());
        CloseRequestShowClosingMessage(text);
        // Comes after the message, which still reads the item and the held orders. The whole
        // client goes, including its other pending cancellations, so their later answers find
        // nothing.
        Drop(client);
        return;
    }
    m_byRequestId.erase(byId);
}

void CVantrel_CloseRequest::ReduceByFill(const HOST_NEG_DEAL_ORDER_ROW& deal) {
    const int64_t filled = deal.quantity - deal.balance;
    // Nothing filled means nothing to take off, and a negative balance is not believed, as it
    // would make the fill larger than the order.
    if (filled <= 0 || deal.balance < 0) return;
    auto byKey = m_byOrderKey.find(std::make_pair(kNegDealOrdersTable, deal.key));
    if (byKey == m_byOrderKey.end()) return;
    auto found = m_clients.find(byKey->second);
    if (found == m_clients.end()) return;
    // What the deal filled before its kill already closed that much of the position on its side: the
    // held orders of that security and side shrink by it, in their order, so the position is not closed
    // twice. Both quantities count lots times ten to the security's quantity decimals.
    const bool sell = (deal.flags & 4) != 0;
    // Counts lots not yet taken off. With held orders of 20 and 50 lots and a fill of 30, the
    // first order is erased, 10 remain, and the second falls to 40.
    int64_t left = filled;
    std::vector<CLOSE_ORDER>& orders = found->second.Orders;
    bool changed = false;
    for (auto order = orders.begin(); order != orders.end() && left > 0;) {
        // Other securities and the other side stay as they are. A divisor below 1 is passed over
        // because the next step divides by it.
        if (order->SecIndex != deal.secIndex || (order->Sell != 0) != sell || order->QtyDivisor < 1) {
            ++order;
            continue;
        }
        const int64_t lots = order->RawQty / order->QtyDivisor;
        changed = true;
        if (lots <= left) {
            left -= lots;
            // Erase returns the next order, which is why the loop header has no increment.
            order = orders.erase(order);
        } else {
            // Lots are turned back into raw units, so RawQty stays a multiple of the divisor if it
            // was one: 500 with a divisor of 10, less 30 lots, leaves 200.
            order->RawQty -= left * order->QtyDivisor;
            left = 0;
            ++order;
        }
    }
    // No message when no held order matched the fill, since the plan is unchanged.
    if (!changed) return;
    const std::string text = FormatResText(IDS_CLOSE_ORDERS_REDUCED_BY_FILL, found->first.GetClientCode(),
                                  std::to_string(static_cast<unsigned long long>(deal.orderNumber)).c_str(),
                                  static_cast<long long>(filled),
                                  orders.empty() ? "-" : DescribeCloseOrders(orders).c_str());
    LogWrite(2, "CVantrel_CloseRequest::ReduceByFill", __LINE__, "%s", text.c_str());
    CloseRequestShowClosingMessage(text);
}

// Forgets a client without sending. The index entries are removed while the pending list still
// exists to name them; erasing the client first would leave them behind.
void CVantrel_CloseRequest::Drop(const FIRM_CLIENT& client) {
    auto found = m_clients.find(client);
    if (found == m_clients.end()) return;
    for (const CLOSE_PENDING_CANCEL& item : found->second.Pending) {
        m_byRequestId.erase(item.RequestId);
        m_byOrderKey.erase(std::make_pair(item.TableId, item.OrderKey));
    }
    m_clients.erase(found);
}

// With no client left no event can matter, so the object stops listening before it is destroyed.
// The destructor unsubscribes again for a request that ends with clients still waiting.
void CVantrel_CloseRequest::UnsubscribeWhenDone() {
    if (m_clients.empty()) UnsubscribeAllEvents(this);
}
