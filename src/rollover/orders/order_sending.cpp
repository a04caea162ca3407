// Storing a run's rollover orders, sending them, following the host's replies and order rows,
// sending the follow-up orders.
#include "rollover/orders/order_sending.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/closing_shared.h"
#include "rollover/orders/rollover_orders.h"
#include "rollover/common/rollover_terms.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/dates.h"
#include "framework/support/event_bus.h"
#include "framework/support/file_replace.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "resources/move_pos_dlg_ids.h"
#include "resources/resource.h"

// Sends each order; the numbers of those that went to the host join `awaited`. The count sent.
static int SendRolloverOrders(const ROLLOVER_PORTS& ports, const std::vector<CVantrel_MoveOrder*>& orders,
                              int notifyKind, std::set<int>* awaited);
// The first group, then (after the ports' wait) the second, each order the first of its pair; asks first
// when the orders are of several clients.
static void SendRolloverOrderGroups(const ROLLOVER_PORTS& ports, const std::set<std::string>& clients,
                                    const std::vector<CVantrel_MoveOrder*>& firstGroup,
                                    const std::vector<CVantrel_MoveOrder*>& secondGroup, int notifyKind);
// The follow-up of a first order the host registered goes out; for any other state the user is told.
static void AdvanceRolloverPair(const ROLLOVER_PORTS& ports, CVantrel_MoveOrder& order, bool marginFamily);

namespace {

constexpr int kTransTextSize = 1024;
constexpr int kHostErrorSize = 513;
constexpr unsigned long kMaxTransFileCounter = 10000;

int RolloverCaptionId(int rolloverKind) { return RolloverKindFacts(rolloverKind).captionId; }

void ShowRolloverMessage(const std::string& text, int kind, int rolloverKind) {
    PostNotice(text.c_str(), kind, kNoticeFlagSet, GetModuleCaption(),
               LoadResString(RolloverCaptionId(rolloverKind)).c_str(), false);
}

// The file counters of the transaction files' names and the wait of the second group.
std::map<int, int> g_transFileCounters;

// A follow-up of a position rollover goes into a transaction file when its run's settings sent the
// donors' orders there: then it was given the file when the run's orders were stored.
bool GoesToTransFile(const CVantrel_MoveOrder& order) { return !order.GetFileName().empty(); }

std::string CombinePath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The next transaction number of a file: one above the highest "TRANS_ID=" of its lines, blanks
// ignored; 1 for a missing or empty file.
int NextTransId(const std::string& path) {
    int next = 1;
    FILE* file = fopen(path.c_str(), "r");
    if (!file) return next;
    char line[512];
    while (fgets(line, sizeof line, file)) {
        std::string packed;
        for (const char* p = line; *p; ++p) {
            if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') packed += *p;
        }
        int id;
        char tail;
        if (sscanf(packed.c_str(), "TRANS_ID=%d%c", &id, &tail) == 2 && tail == ';' && id + 1 > next) next = id + 1;
    }
    fclose(file);
    return next;
}

// 'A','B',... with at most five codes, then ",..." when there are more.
std::string OrderSendingJoinQuotedCodes(const std::set<std::string>& codes) {
    constexpr size_t kMostCodes = 5;
    std::vector<std::string> shown;
    for (const std::string& code : codes) {
        if (shown.size() == kMostCodes) break;
        shown.push_back(code);
    }
    char text[512] = {};
    AppendQuotedCodes(shown, codes.size() > kMostCodes, text, sizeof text);
    return text;
}

bool IsFinalForWait(int state) {
    return state == kMoveOrderRejected || state == kMoveOrderFilled || state == kMoveOrderKilled;
}

// An awaited order that reached a final state leaves the wait.
void TellWait(const ROLLOVER_PORTS& ports, const CVantrel_MoveOrder& order) {
    if (ports.wait.orderDone && IsFinalForWait(order.GetState())) ports.wait.orderDone(order.GetNumber());
}

}  // namespace

// ----- storing a run's orders -------------------------------------------------------------------------

void ClearRolloverTransFileCounters() { g_transFileCounters.clear(); }

void CreateRolloverOrders(const ROLLOVER_PORTS& ports, int rolloverKind, ROLLOVER_RESULT& result,
                          const DONORS_ORDERS_FILE& donorsOrders) {
    CVantrel_StorageController* storage = ports.storage;
    if (!storage) return;
    int date = 0, time = 0;
    GetCurrentDateTime(&date, &time);
    std::string folder, fileName;
    if (RolloverKindFacts(rolloverKind).donorsOrdersFile && donorsOrders.toFile) {
        folder = donorsOrders.folder;
        unsigned long counter = static_cast<unsigned long>(g_transFileCounters[rolloverKind]);
        fileName = TransFileName(date, counter);
        while (FileExists(CombinePath(folder, fileName)) && counter < kMaxTransFileCounter) {
            ++counter;
            if (counter < kMaxTransFileCounter) fileName = TransFileName(date, counter);
        }
        g_transFileCounters[rolloverKind] = static_cast<int>(counter);
    }
    std::map<std::string, std::string> classFirms;
    int count = 0;
    for (auto& group : result) {
        for (MOVE_ORDER_PAIR& pair : group) {
            // The engines refuse such orders where they make them, with the reason; what slips past them
            // is still never kept, so never sent.
            if (!IsSoundRolloverPair(pair.first, &pair.followUp, {CalcOrderValue, storage})) {
                LogWrite(1, "CreateRolloverOrders", __LINE__,
                         "an order pair of client %s without a usable quantity, price or value is not kept",
                         pair.first.GetClientCode().c_str());
                continue;
            }
            const ORDER_PAIR_KEY* key = storage->AddMoveOrderPair(pair);
            if (!key) continue;
            CVantrel_MoveOrder* first = storage->FindById(key->first);
            CVantrel_MoveOrder* followUp = storage->FindById(key->second);
            if (!first || !followUp) continue;
            count += CheckFollowUpFirm(*followUp, classFirms);
            first->SetCreationTime(time);
            followUp->SetCreationTime(time);
            followUp->SetTransFile(folder, fileName);
            ports.Notify(kNotifyMoveOrders, first);
            ports.Notify(kNotifyMoveOrders, followUp);
        }
    }
    ShowRolloverMessage(FormatResText(RolloverKindFacts(rolloverKind).ordersMadeTextId, count), kNoticeInformation,
                        rolloverKind);
}

// ----- sending one order ---------------------------------------------------------------------------

namespace {

// The order's transaction form in its class: where the host takes it and its fields.
bool LoadOrderForm(const CVantrel_MoveOrder& order, int* classIndex, int* position, TRANS_INFO& form, std::string& error) {
    int formNumber = -1;
    const int flags = GetTransFormFlags(order.GetTransKind(), &formNumber);
    const std::string classCode = order.GetClassCode();
    char formError[512] = {};
    *position = SelectTransForm(order.GetFirmCode().c_str(), order.GetClientCode().c_str(), classCode.c_str(), flags,
                                formNumber >= 0 ? &formNumber : nullptr, formError, sizeof formError);
    if (*position < 0) {
        error = formError;
        return false;
    }
    *classIndex = CFrontClient::GetClassIndex(classCode.c_str());
    if (*classIndex < 0) {
        error = FormatResText(IDS_MO_SEND_NO_CLASS, order.GetNumber(), classCode.c_str());
        return false;
    }
    if (!form.Load(*classIndex, *position, true)) {
        error = FormatResText(IDS_MO_SEND_NO_FORM, order.GetNumber(), classCode.c_str());
        return false;
    }
    return true;
}

// Whether the follow-up of a first order can be written (into its file or for the host) with the values
// it has now; a first order whose mirror cannot follow must not go out alone.
bool FollowUpTextBuilds(CVantrel_StorageController* storage, const CVantrel_MoveOrder& order, std::string& error) {
    if (order.HasNoNextOrder() || !storage) return true;
    CVantrel_MoveOrder* next = IsMarginFamily(order.GetRolloverKind()) ? storage->FindMarginOrder(order.GetNextNumber())
                                                                        : storage->FindById(order.GetNextNumber());
    if (!next || next->GetState() != kMoveOrderPrepared) return true;
    int classIndex = -1, position = -1;
    TRANS_INFO form;
    if (!LoadOrderForm(*next, &classIndex, &position, form, error)) return false;
    char text[kTransTextSize];
    return BuildTransText(form, *next, storage, GoesToTransFile(*next), text, sizeof text, &error);
}

}  // namespace

bool SendRolloverOrder(CVantrel_StorageController* storage, CVantrel_MoveOrder& order, std::string& error) {
    if (order.GetState() != kMoveOrderPrepared) return false;
    if (!FollowUpTextBuilds(storage, order, error)) return false;
    int classIndex = -1, position = -1;
    TRANS_INFO form;
    if (!LoadOrderForm(order, &classIndex, &position, form, error)) return false;
    const std::string classCode = order.GetClassCode();

    char text[kTransTextSize];
    if (!GoesToTransFile(order)) {
        if (!BuildTransText(form, order, storage, false, text, sizeof text, &error)) return false;
        int requestId = -1;
        char hostError[kHostErrorSize] = {};
        if (!CFrontClient::SendTransaction(classIndex, position, text, false, &requestId, hostError,
                                           sizeof hostError)) {
            error = hostError;
            order.SetState(kMoveOrderRejected);
            return false;
        }
        // Sent and taken rollover orders are logged under the module's names for them.
        LogWrite(2, "CVantrel_Module::SendMoveOrder", __LINE__, "trans '%s', requestID %d", text, requestId);
        if (storage) storage->SetRequestOrder(requestId, order.GetNumber(), IsMarginFamily(order.GetRolloverKind()));
        order.SetState(kMoveOrderSent);
        return true;
    }
    const std::string path = CombinePath(order.GetFileFolder(), order.GetFileName());
    const int transId = NextTransId(path);
    if (!BuildTransText(form, order, storage, true, text, sizeof text, &error)) return false;
    const std::string line = "TRANS_ID=" + std::to_string(transId) + ";CLASSCODE=" + classCode + ";ACTION=" +
                             std::string(form.actionName, strnlen(form.actionName, sizeof form.actionName)) + ";" +
                             text + "\r\n";
    // An order counts as sent only when its whole line is in the file: a disk that fills or turns
    // read-only midway leaves the file as it was, and the order prepared.
    if (const DWORD failure = AppendWhole(path, line.data(), static_cast<DWORD>(line.size()))) {
        SetLastError(failure);
        error = FormatResText(IDS_FILE_WRITE_ERROR, path.c_str(), LastErrorText(true).c_str());
        return false;
    }
    order.SetState(kMoveOrderSent);
    return true;
}

// ----- replies and order rows -------------------------------------------------------------------------

void TakeRolloverReply(const ROLLOVER_PORTS& ports, int requestId, int status, uint64_t entity) {
    CVantrel_StorageController* storage = ports.storage;
    bool margin = false;
    CVantrel_MoveOrder* order = storage ? storage->FindMoveOrderByRequest(requestId) : nullptr;
    if (!order && storage) {
        order = storage->FindMarginOrderByRequest(requestId);
        margin = order != nullptr;
    }
    if (!order) return;
    switch (status) {
        case 3:
        case 13: {
            if (entity != 0 && order->GetOrderNumber() == 0) order->SetOrderNumber(entity);
            const std::string classCode = order->GetClassCode();
            storage->SetDealOrder(static_cast<int64_t>(entity), classCode.c_str(), order->GetNumber(), margin);
            if (const HOST_NEG_DEAL_ORDER_ROW* early =
                    storage->FindEarlyDeal(static_cast<int64_t>(entity), classCode.c_str())) {
                const HOST_NEG_DEAL_ORDER_ROW row = *early;
                storage->RemoveEarlyDeal(static_cast<int64_t>(entity), classCode.c_str());
                TakeRolloverDealRow(ports, row, false);
            }
            break;
        }
        case 2:
        case 4:
        case 5:
        case 6:
        case 8:
        case 14: order->SetState(kMoveOrderRejected); break;
        default: break;
    }
    TellWait(ports, *order);
    ports.Notify(margin ? kNotifyMarginOrders : kNotifyMoveOrders, order);
}

bool TakeRolloverDealRow(const ROLLOVER_PORTS& ports, const HOST_NEG_DEAL_ORDER_ROW& row, bool fromHost) {
    const char* bytes = reinterpret_cast<const char*>(&row);
    int32_t sequence, secIndex;
    uint64_t number;
    memcpy(&sequence, bytes, sizeof sequence);
    memcpy(&number, bytes + 8, sizeof number);
    memcpy(&secIndex, bytes + 168, sizeof secIndex);
    LogWrite(2, "CVantrel_Module::OnAddNegDeal", __LINE__, "seqNum %ld, num %llu", static_cast<long>(sequence),
             static_cast<unsigned long long>(number));
    if (fromHost) FireEvent(kEventOrderRow, 33063, reinterpret_cast<INT_PTR>(&row), 0);
    SEC_INFO security;
    CLASS_INFO cls;
    if (!security.Load(secIndex, false) || !cls.Load(security.classIndex, false)) return false;
    const std::string classCode = RowText(cls.code);
    CVantrel_StorageController* storage = ports.storage;
    if (!storage) return true;
    bool margin = false;
    CVantrel_MoveOrder* order = storage->FindMoveOrderByDeal(static_cast<int64_t>(number), classCode.c_str());
    if (!order) {
        order = storage->FindMarginOrderByDeal(static_cast<int64_t>(number), classCode.c_str());
        margin = order != nullptr;
    }
    if (!order) {
        if (fromHost) storage->AddEarlyDeal(static_cast<int64_t>(number), classCode.c_str(), row);
        return true;
    }
    order->SetHostRecord(row);
    if (!order->HasNoNextOrder()) AdvanceRolloverPair(ports, *order, margin);
    TellWait(ports, *order);
    ports.Notify(margin ? kNotifyMarginOrders : kNotifyMoveOrders, order);
    return true;
}

void AdvanceRolloverPair(const ROLLOVER_PORTS& ports, CVantrel_MoveOrder& order, bool marginFamily) {
    CVantrel_StorageController* storage = ports.storage;
    if (order.HasNoNextOrder() || !storage) return;
    CVantrel_MoveOrder* next = marginFamily ? storage->FindMarginOrder(order.GetNextNumber())
                                            : storage->FindById(order.GetNextNumber());
    if (!next || next->GetState() != kMoveOrderPrepared) return;
    // The counterparty's mirror order goes out only for a first leg the host registered: a rejected or
    // killed first leg must not leave the donor with a deal of its own.
    const int state = order.GetState();
    if (state != kMoveOrderActive && state != kMoveOrderFilled && state != kMoveOrderPartlyFilled) {
        ShowRolloverMessage(FormatResText(IDS_FOLLOW_UP_NOT_SENT, order.GetNumber(), next->GetNumber()), kNoticeError,
                            next->GetRolloverKind());
        return;
    }
    if (order.GetOrderNumber() != 0) next->SetLinkedNumber(order.GetOrderNumber());
    std::string error;
    if (!SendRolloverOrder(storage, *next, error)) ShowRolloverMessage(error, kNoticeError, next->GetRolloverKind());
    ports.Notify(marginFamily ? kNotifyMarginOrders : kNotifyMoveOrders, next);
}

// ----- sending prepared pairs ---------------------------------------------------------------------------

namespace {

// Whether the follow-up of a position-family first order goes into a transaction file; a follow-up hidden
// for its donor of another firm is still looked at, as its pair's.
bool FollowUpGoesToTransFile(CVantrel_StorageController& storage, const CVantrel_MoveOrder& first) {
    const auto& orders = storage.GetMoveOrders();
    const auto followUp = orders.find(first.GetNextNumber());
    return followUp != orders.end() && GoesToTransFile(followUp->second);
}

void SendPrepared(const ROLLOVER_PORTS& ports, const std::set<int>& numbers, bool marginFamily) {
    CVantrel_StorageController* storage = ports.storage;
    if (!storage) return;
    std::vector<CVantrel_MoveOrder*> firstGroup, secondGroup;
    std::set<std::string> clients;
    for (int number : numbers) {
        CVantrel_MoveOrder* order = marginFamily ? storage->FindMarginOrder(number) : storage->FindById(number);
        if (!order || order->HasNoNextOrder() || order->GetState() != kMoveOrderPrepared) continue;
        clients.insert(order->GetClientCode());
        const ROLLOVER_KIND_FACTS& kind = RolloverKindFacts(order->GetRolloverKind());
        const bool first = order->GetStage() == 0 ||
                           (!marginFamily && (kind.followUpsWithFirst ||
                                              (kind.donorsOrdersFile && FollowUpGoesToTransFile(*storage, *order))));
        (first ? firstGroup : secondGroup).push_back(order);
    }
    SendRolloverOrderGroups(ports, clients, firstGroup, secondGroup,
                            marginFamily ? kNotifyMarginOrders : kNotifyMoveOrders);
}

}  // namespace

void SendPreparedOrders(const ROLLOVER_PORTS& ports, const std::set<int>& numbers) {
    SendPrepared(ports, numbers, false);
}
void SendPreparedMarginOrders(const ROLLOVER_PORTS& ports, const std::set<int>& numbers) {
    SendPrepared(ports, numbers, true);
}

void SendRolloverOrderGroups(const ROLLOVER_PORTS& ports, const std::set<std::string>& clients,
                             const std::vector<CVantrel_MoveOrder*>& firstGroup,
                             const std::vector<CVantrel_MoveOrder*>& secondGroup, int notifyKind) {
    if (CSettings::GetAskGroupConfirmation() && clients.size() > 1) {
        // Each order here leads a pair whose other order goes once the terminal has taken it: the count
        // is of pairs, and the text says so.
        std::string question =
            FormatResText(IDS_CONFIRM_TRANSACTION_PAIRS, static_cast<int>(firstGroup.size() + secondGroup.size()),
                       LoadResString(IDS_ROLLOVER_CLIENTS).c_str());
        char count[32];
        snprintf(count, sizeof count, "(%u)", static_cast<unsigned>(clients.size()));
        question += "\n" + OrderSendingJoinQuotedCodes(clients) + " " + count + "?";
        if (AskRolloverOrders(ports, RolloverQuestion::kConfirmTransactions, question, IDS_ATTENTION_CONFIRM,
                              MB_YESNO | MB_ICONWARNING, IDNO) != IDYES) {
            return;
        }
    }
    std::set<int> awaited;
    const int sent = SendRolloverOrders(ports, firstGroup, notifyKind, &awaited);
    if (secondGroup.empty()) return;
    // A first group of which nothing went out has nothing to wait for, and the second group must not
    // overtake it: hold the second group back and say so. A first group that went wholly into
    // transaction files, or an empty one, has nothing to wait for either and lets it go.
    if (!firstGroup.empty() && sent == 0) {
        const int rolloverKind = secondGroup.front()->GetRolloverKind();
        ShowRolloverMessage(FormatResText(IDS_SECOND_GROUP_HELD, static_cast<int>(secondGroup.size())), kNoticeError,
                            rolloverKind);
        return;
    }
    if (!awaited.empty()) {
        // Nothing to wait with holds the second group back, as a cancelled wait does.
        if (!ports.wait.wait || ports.wait.wait(awaited) != 1) return;
    }
    SendRolloverOrders(ports, secondGroup, notifyKind, nullptr);
}

int SendRolloverOrders(const ROLLOVER_PORTS& ports, const std::vector<CVantrel_MoveOrder*>& orders, int notifyKind,
                       std::set<int>* awaited) {
    if (awaited) awaited->clear();
    int sent = 0;
    for (CVantrel_MoveOrder* order : orders) {
        std::string error;
        if (SendRolloverOrder(ports.storage, *order, error)) {
            ++sent;
            if (awaited && !GoesToTransFile(*order)) awaited->insert(order->GetNumber());
        } else {
            ShowRolloverMessage(error, kNoticeError, order->GetRolloverKind());
        }
        ports.Notify(notifyKind, order);
    }
    return sent;
}
