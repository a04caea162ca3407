// The terminal's answers to closing orders, to negotiated-deal orders and to kills of active orders, as
// tests script them.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "hostsim.h"

using namespace hostsim;

namespace {

// Works through the transactions sent so far, picks a status for each from the script (3 when the
// script is empty) and delivers the answer through the table-row callback. A text whose form has
// an order-number field is a kill and goes to KillOrder, while anything else is an order and gets
// a fresh number on status 3. Accepted negotiated-deal orders may also become rows of the market,
// where a matching counter order fills both. The state is shared: orders live in Market(), while
// the position, scripts and next numbers live in the script's closingAnswers. Stored state is
// changed before the callback runs, so the module sees the new state when it is told.
constexpr int kReplyTable = 33056;
constexpr int kKillReplyTable = 32996;
constexpr int kStopOrderTable = 33002;
constexpr int kNegDealOrderTable = 33063;
// Two role bits, 0x4000 and 0x8000, tested together: a field with either one holds the number of
// the order to kill.
constexpr int kOrderNumberRoles = 0xC000;
// Set in place of kOrderActive when an order is killed. A filled order loses kOrderActive without
// gaining this bit, and that is how the two endings differ.
constexpr int32_t kKilled = 2;

// The form a transaction was sent with, found by class index and position within the class. Null
// when either is out of range; the caller then treats the text as a plain order. The pointer leads
// into the market's own storage.
const SimTransForm* SentTransForm(const SimSentTransaction& sent) {
    const auto& classes = Market().classes;
    if (sent.classIndex < 0 || sent.classIndex >= static_cast<int>(classes.size())) return nullptr;
    const auto& forms = classes[sent.classIndex].transactions;
    if (sent.position < 0 || sent.position >= static_cast<int>(forms.size())) return nullptr;
    return &forms[sent.position];
}

// The value of the form's order-number field in the text; false when the form has no such field.
bool KilledOrderNumber(const SimTransForm& form, const std::string& text, uint64_t* number) {
    for (const SimTransField& field : form.fields) {
        // The first field with either role bit decides the result; later fields are not looked at.
        if (!(field.field.roleFlags & kOrderNumberRoles)) continue;
        const std::string name = std::string(field.field.apiName) + "=";
        // A match counts only at the start of the text or right after the separator []|, so a
        // longer field name that ends in the same letters is passed over. strtoull stops at the
        // first character that is no digit: "15[]|" gives 15. When the form has the field but the
        // text does not, the number is 0 and the result is still true, so the transaction stays a
        // kill.
        size_t at = text.find(name);
        while (at != std::string::npos && at != 0 && text.compare(at - 3, 3, "[]|") != 0) at = text.find(name, at + 1);
        *number = at == std::string::npos ? 0 : strtoull(text.c_str() + at + name.size(), nullptr, 10);
        return true;
    }
    return false;
}

// Delivers one reply row. The order number also decides entityCount: 0 means that no order is
// named, any other value is reported as the single entity.
void Reply(SimRowCallback deliver, int requestId, int status, uint64_t orderNumber) {
    TRANS_REPLY reply;
    memset(&reply, 0, sizeof reply);
    reply.requestId = requestId;
    reply.status = static_cast<uint16_t>(status);
    reply.message = "";
    reply.entityCount = orderNumber ? 1 : 0;
    reply.firstEntityNumber = orderNumber;
    deliver(1, kReplyTable, &reply, static_cast<int>(sizeof reply));
}

// Linear search that returns the first row with the number, or null. The pointer leads into the
// vector, so it holds only until the vector grows or is rebuilt.
template <typename Row>
Row* FindByNumber(std::vector<Row>& rows, uint64_t number) {
    for (Row& row : rows) {
        if (row.orderNumber == number) return &row;
    }
    return nullptr;
}

// Kills the order of that number in the table the form's kind names (any table when it names none)
// and tells the module as the terminal does. False when no active order has the number.
bool KillOrder(SimRowCallback deliver, const SimTransForm& form, int requestId, uint64_t number) {
    HostMarket& market = Market();
    const int flags = form.desc.flags;
    // Bit 1 selects orders, 2 negotiated-deal orders and 0x4000 stop orders. With flags 0 all
    // three tables are tried in the order below; with 0x4000 only the stop orders are.
    const bool any = !(flags & (1 | 2 | 0x4000));
    if (any || (flags & 1)) {
        if (HOST_ORDER_ROW* row = FindByNumber(market.orders, number)) {
            // A row with the number that is no longer active ends the search at once; the other
            // tables are not tried. Nothing has been delivered by then, so the caller can still
            // send the rejection.
            if (!(row->flags & kOrderActive)) return false;
            row->flags = (row->flags & ~kOrderActive) | kKilled;
            Reply(deliver, requestId, 3, number);
            // For a plain order the reply is followed by a kill-reply row with the order's key and
            // new flags. The other two kinds deliver their own changed row instead.
            HOST_KILL_REPLY_ROW killed = {};
            killed.key = row->key;
            killed.flags = row->flags;
            deliver(1, kKillReplyTable, &killed, static_cast<int>(sizeof killed));
            return true;
        }
    }
    if (any || (flags & 0x4000)) {
        if (HOST_STOP_ORDER_ROW* row = FindByNumber(market.stopOrders, number)) {
            if (!(row->flags & kOrderActive)) return false;
            row->flags = (row->flags & ~kOrderActive) | kKilled;
            Reply(deliver, requestId, 3, number);
            // The callback receives a copy, so it never holds a pointer to the stored row.
            const HOST_STOP_ORDER_ROW copy = *row;
            deliver(1, kStopOrderTable, &copy, static_cast<int>(sizeof copy));
            return true;
        }
    }
    if (any || (flags & 2)) {
        if (HOST_NEG_DEAL_ORDER_ROW* row = FindByNumber(market.negDealOrders, number)) {
            if (!(row->flags & kOrderActive)) return false;
            row->flags = (row->flags & ~kOrderActive) | kKilled;
            Reply(deliver, requestId, 3, number);
            const HOST_NEG_DEAL_ORDER_ROW copy = *row;
            deliver(1, kNegDealOrderTable, &copy, static_cast<int>(sizeof copy));
            return true;
        }
    }
    return false;
}

// Reads a fixed-size code field. strnlen bounds the read, so a field filled to its last byte
// without a terminator still gives its full text.
std::string Code(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Fills a fixed-size field and always leaves a terminator: a field of 11 bytes takes at most 10
// characters and the rest is cut off. The size must be at least 1.
void CopyAnswerText(char* to, size_t size, const std::string& from) {
    memset(to, 0, size);
    strncpy(to, from.c_str(), size - 1);
}

// Parts of a table-18 row that the terminal fills from the order and that its contract header leaves
// among the reserved bytes: byte offsets and sizes of the row's layout.
constexpr size_t kNegDealComment = 28, kNegDealCommentSize = 35;
// The parts must not overlap: the reference takes bytes 192 to 202 and the settle code starts at
// 203.
constexpr size_t kNegDealPartner = 142, kNegDealReference = 192, kNegDealReferenceSize = 11;
constexpr size_t kNegDealSettleCode = 203, kNegDealRefundRate = 256, kNegDealRepoTerm = 296;
// The order's money value and, once filled, the deal's, in units of the currency's smallest fraction.
constexpr size_t kNegDealValue = 232, kNegDealAmount = 280;
// When the exchange took the order: a file time of the terminal's clock.
constexpr size_t kNegDealSendTime = 16;

// Raw access by offset, for parts that have no named member. Numbers are moved with memcpy because
// an offset promises neither alignment nor a type.
char* RowBytes(HOST_NEG_DEAL_ORDER_ROW& row, size_t offset) { return reinterpret_cast<char*>(&row) + offset; }
std::string RowCodeAt(const HOST_NEG_DEAL_ORDER_ROW& row, size_t offset, size_t size = kCodeSize) {
    return Code(reinterpret_cast<const char*>(&row) + offset, size);
}

// The table-18 row of an accepted negotiated-deal order, its values taken from the text by field role.
void RegisterNegDealOrder(SimRowCallback deliver, const SimSentTransaction& sent, const SimTransForm& form,
                          uint64_t number) {
    // Forms with any other value148 leave no row; their order has only the reply that was already
    // sent.
    if (form.desc.value148 != 10006 && form.desc.value148 != 10007) return;
    HostMarket& market = Market();
    const std::map<std::string, std::string> values = SplitTransactionText(sent.text);
    // The value of the first field that has the role and is present in the text. A field missing
    // from the text does not end the search, so a later field with the same role can supply the
    // value; with none the result is empty.
    auto byRole = [&](int role) {
        for (const SimTransField& field : form.fields) {
            if (!(field.field.roleFlags & role)) continue;
            auto value = values.find(Code(field.field.apiName, sizeof field.field.apiName));
            if (value != values.end()) return value->second;
        }
        return std::string();
    };
    const SimClass& cls = market.classes[sent.classIndex];
    const std::string classCode = byRole(0x800).empty() ? Code(cls.row.code, sizeof cls.row.code) : byRole(0x800);
    const int secIndex = market.SecIndex(classCode, byRole(0x1));
    // An unknown security registers nothing, although the reply with the order number has already
    // gone out.
    if (secIndex < 0) return;
    const HOST_SEC_ROW& sec = market.securities[secIndex].row;
    SimClosingAnswers& answers = Sim().Script().closingAnswers;
    const bool sell = byRole(0x40000) == "S";
    // The row holds the quantity as an integer scaled by qtyScale: "5" with scale 2 becomes 500.
    // Rounding matters because 0.29 * 100 comes out just under 29 in floating point and a plain
    // cast would give 28.
    const int64_t quantity = llround(atof(byRole(0x20000).c_str()) * pow(10.0, sec.qtyScale));
    HOST_NEG_DEAL_ORDER_ROW row = MakeNegDealRow(answers.nextNegDealKey++, number, secIndex, kOrderActive | (sell ? 4 : 0),
                                                 quantity, quantity);
    const FILETIME sentAt = Sim().Now();
    memcpy(RowBytes(row, kNegDealSendTime), &sentAt, sizeof sentAt);
    const std::string comment = byRole(0x400000);
    const std::string firm = byRole(0x100000).empty() ? Code(cls.row.firmCode, sizeof cls.row.firmCode) : byRole(0x100000);
    CopyAnswerText(RowBytes(row, kNegDealComment), kNegDealCommentSize, comment);
    // The client code is the comment up to the first slash: "ABC/note" gives "ABC", and a comment
    // without a slash is taken whole.
    CopyAnswerText(row.clientCode, sizeof row.clientCode, comment.substr(0, comment.find('/')));
    CopyAnswerText(row.firmCode, sizeof row.firmCode, firm);
    CopyAnswerText(RowBytes(row, kNegDealPartner), kCodeSize, byRole(0x1000000));
    CopyAnswerText(row.clientSideCode, sizeof row.clientSideCode, byRole(0x1000));
    CopyAnswerText(RowBytes(row, kNegDealReference), kNegDealReferenceSize, byRole(0x20000000));
    CopyAnswerText(RowBytes(row, kNegDealSettleCode), kCodeSize, byRole(0x10000000));
    // Stored in hundredths: "12.5" becomes 1250, and a missing rate becomes 0.
    const int32_t refundRate = static_cast<int32_t>(lround(atof(byRole(0x40).c_str()) * 100));
    const uint16_t repoTerm = static_cast<uint16_t>(atoi(byRole(0x8).c_str()));
    memcpy(RowBytes(row, kNegDealRefundRate), &refundRate, sizeof refundRate);
    memcpy(RowBytes(row, kNegDealRepoTerm), &repoTerm, sizeof repoTerm);
    // Price times the pieces ordered (lots times the lot size), as for shares.
    const double value = atof(byRole(0x10000).c_str()) * atof(byRole(0x20000).c_str()) * (sec.lotSize > 0 ? sec.lotSize : 1) *
                         pow(10.0, market.CurrencyDecimals(""));
    // Worked example: price 100.5, 2 lots of 10 pieces and 2 currency decimals give 100.5 * 2 * 10
    // * 100 = 201000. The quantity here is the one in the text, not the scaled integer.
    memcpy(RowBytes(row, kNegDealValue), &value, sizeof value);
    const std::string price = byRole(0x10000);
    market.negDealOrders.push_back(row);
    // The price is kept as the text sent, and counter orders are compared by that text: "100" and
    // "100.0" do not match.
    market.negDealPrices[number] = price;
    deliver(1, kNegDealOrderTable, &row, static_cast<int>(sizeof row));

    // The counter order among the active rows: the deal is made and both orders are filled.
    const std::string partner = RowCodeAt(row, kNegDealPartner);
    const std::string settleCode = RowCodeAt(row, kNegDealSettleCode);
    for (HOST_NEG_DEAL_ORDER_ROW& other : market.negDealOrders) {
        // A counter order is another active row on the opposite side with the same security,
        // quantity, price and settle code. The firms must mirror each other: its firm is this
        // order's partner, and its partner is this order's firm.
        if (other.orderNumber == number || !(other.flags & kOrderActive) || other.secIndex != secIndex ||
            other.quantity != quantity || ((other.flags & 4) != 0) == sell || market.negDealPrices[other.orderNumber] != price ||
            RowCodeAt(other, kNegDealSettleCode) != settleCode || Code(other.firmCode, sizeof other.firmCode) != partner ||
            RowCodeAt(other, kNegDealPartner) != firm) {
            continue;
        }
        // The number is copied because filling delivers rows, and a callback that sends more
        // orders may move the vector. For the same reason the loop is left right after the fills,
        // and each fill looks its row up again.
        const uint64_t otherNumber = other.orderNumber;
        for (uint64_t filled : {otherNumber, number}) FillNegDealOrder(deliver, filled);
        return;
    }
}

}  // namespace

// Fills an active order completely and delivers its new row. False, with nothing changed, when
// there is no callback, the number is unknown or the order is no longer active, so a second fill
// of the same order does nothing.
bool FillNegDealOrder(SimRowCallback deliver, uint64_t number) {
    HOST_NEG_DEAL_ORDER_ROW* found = FindByNumber(Market().negDealOrders, number);
    if (!deliver || !found || !(found->flags & kOrderActive)) return false;
    found->flags &= ~kOrderActive;
    found->balance = 0;
    // The deal's amount is the order's value computed at registration, copied as the bytes of a
    // double.
    memcpy(RowBytes(*found, kNegDealAmount), RowBytes(*found, kNegDealValue), sizeof(double));
    const HOST_NEG_DEAL_ORDER_ROW copy = *found;
    deliver(1, kNegDealOrderTable, &copy, static_cast<int>(sizeof copy));
    return true;
}

namespace {

// Takes the next scripted status and uses it up. With the script {4, -1} the first transaction
// gets 4, the second gets no answer and all later ones get 3.
int NextStatus(std::deque<int>& script) {
    if (script.empty()) return 3;
    const int status = script.front();
    script.pop_front();
    return status;
}

}  // namespace

int AnswerSentTransactions(SimRowCallback deliver) {
    // Without a callback nothing is consumed, so the transactions stay waiting for a later call.
    if (!deliver) return 0;
    SimClosingAnswers& answers = Sim().Script().closingAnswers;
    int count = 0;
    // Indexes, not iterators: answering may send further transactions.
    while (answers.answered < Market().sentTransactions.size()) {
        // The position moves on before anything is delivered, so a nested call from the callback
        // starts at the next transaction and does not answer this one twice.
        const size_t index = answers.answered++;
        // A copy, because a transaction sent from within the callback may move the vector. Writes
        // to the stored entry go through the index again.
        const SimSentTransaction sent = Market().sentTransactions[index];
        if (sent.requestId == 0) continue;  // refused when sent
        const SimTransForm* form = SentTransForm(sent);
        uint64_t number = 0;
        if (form && KilledOrderNumber(*form, sent.text, &number)) {
            const int status = NextStatus(answers.killReplies);
            // A negative status means no answer. The transaction is still used up, is not counted
            // and gets no answer on a later call.
            if (status < 0) continue;
            ++count;
            Market().sentTransactions[index].answeredStatus = status;
            // A kill of an order that is no longer active is rejected, as the exchange does.
            if (status != 3 || !KillOrder(deliver, *form, sent.requestId, number)) Reply(deliver, sent.requestId, status == 3 ? 4 : status, 0);
            continue;
        }
        const int status = NextStatus(answers.orderReplies);
        if (status < 0) continue;
        ++count;
        Market().sentTransactions[index].answeredStatus = status;
        // Only an accepted order uses up a number; for any other status the reply carries 0 and
        // names no entity.
        const uint64_t orderNumber = status == 3 ? answers.nextOrderNumber++ : 0;
        Market().sentTransactions[index].orderNumber = orderNumber;
        Reply(deliver, sent.requestId, status, orderNumber);
        // Comes after the reply, so the module knows the order number before the row with that
        // number arrives.
        if (orderNumber && answers.negotiatedDeals && form) RegisterNegDealOrder(deliver, sent, *form, orderNumber);
    }
    return count;
}

int PluginHost::AnswerTransactions() { return AnswerSentTransactions(m_callbacks.OnTableRow); }

// The leading :: is needed: inside the class the plain name finds this member, not the free
// function.
bool PluginHost::FillNegDealOrder(uint64_t number) { return ::FillNegDealOrder(m_callbacks.OnTableRow, number); }
