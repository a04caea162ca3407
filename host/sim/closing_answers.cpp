// The terminal's answers to closing orders and to kills of active orders, as tests script them.
#include <cstring>
#include <string>

#include "hostsim.h"

using namespace hostsim;

namespace {

constexpr int kReplyTable = 33056;
constexpr int kKillReplyTable = 32996;
constexpr int kStopOrderTable = 33002;
constexpr int kNegDealOrderTable = 33063;
constexpr int kOrderNumberRoles = 0xC000;
constexpr int32_t kKilled = 2;

const SimTransForm* FormOf(const SimSentTransaction& sent) {
    const auto& classes = Market().classes;
    if (sent.classIndex < 0 || sent.classIndex >= static_cast<int>(classes.size())) return nullptr;
    const auto& forms = classes[sent.classIndex].transactions;
    if (sent.position < 0 || sent.position >= static_cast<int>(forms.size())) return nullptr;
    return &forms[sent.position];
}

// The value of the form's order-number field in the text; false when the form has no such field.
bool KilledOrderNumber(const SimTransForm& form, const std::string& text, uint64_t* number) {
    for (const SimTransField& field : form.fields) {
        if (!(field.field.roleFlags & kOrderNumberRoles)) continue;
        const std::string name = std::string(field.field.apiName) + "=";
        size_t at = text.find(name);
        while (at != std::string::npos && at != 0 && text.compare(at - 3, 3, "[]|") != 0) at = text.find(name, at + 1);
        *number = at == std::string::npos ? 0 : strtoull(text.c_str() + at + name.size(), nullptr, 10);
        return true;
    }
    return false;
}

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
    const bool any = !(flags & (1 | 2 | 0x4000));
    if (any || (flags & 1)) {
        if (HOST_ORDER_ROW* row = FindByNumber(market.orders, number)) {
            if (!(row->flags & kOrderActive)) return false;
            row->flags = (row->flags & ~kOrderActive) | kKilled;
            Reply(deliver, requestId, 3, number);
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

int NextStatus(std::deque<int>& script) {
    if (script.empty()) return 3;
    const int status = script.front();
    script.pop_front();
    return status;
}

}  // namespace

int AnswerSentTransactions(SimRowCallback deliver) {
    if (!deliver) return 0;
    SimClosingAnswers& answers = Sim().Script().closingAnswers;
    int count = 0;
    // Indexes, not iterators: answering may send further transactions.
    while (answers.answered < Market().sentTransactions.size()) {
        const SimSentTransaction sent = Market().sentTransactions[answers.answered++];
        if (sent.requestId == 0) continue;  // refused when sent
        const SimTransForm* form = FormOf(sent);
        uint64_t number = 0;
        if (form && KilledOrderNumber(*form, sent.text, &number)) {
            const int status = NextStatus(answers.killReplies);
            if (status < 0) continue;
            ++count;
            // A kill of an order that is no longer active is rejected, as the exchange does.
            if (status != 3 || !KillOrder(deliver, *form, sent.requestId, number)) Reply(deliver, sent.requestId, status == 3 ? 4 : status, 0);
            continue;
        }
        const int status = NextStatus(answers.orderReplies);
        if (status < 0) continue;
        ++count;
        Reply(deliver, sent.requestId, status, status == 3 ? answers.nextOrderNumber++ : 0);
    }
    return count;
}

int PluginHost::AnswerTransactions() { return AnswerSentTransactions(m_callbacks.OnTableRow); }
