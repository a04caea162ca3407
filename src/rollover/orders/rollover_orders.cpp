// The rollover orders' windowless part: the orders' questions, the names of the transaction files, the
// follow-ups' firm check and deleting pairs.
#include "rollover/orders/rollover_orders.h"

#include <cstdio>
#include <map>
#include <string>

#include "store/storage_controller.h"
#include "framework/host/host_records.h"
#include "framework/host/text_utils.h"

int AskRolloverOrders(const ROLLOVER_PORTS& ports, RolloverQuestion question, const std::string& text, int captionId,
                      UINT flags, int refused) {
    return AskRollover(ports.askOrders, ROLLOVER_QUESTION{question, nullptr, text, captionId, flags, {}}, refused);
}

// The date is padded to eight digits and the counter to at least three: 20240105 and 7 give
// RolloverOrders_20240105_007.tri, while a counter of 1000 simply makes the name one digit longer.
std::string TransFileName(int date, unsigned long counter) {
    char name[64];
    snprintf(name, sizeof name, "RolloverOrders_%08d_%03lu.tri", date, counter);
    return name;
}

// ----- storing a run's orders -------------------------------------------------------------------------

int CheckFollowUpFirm(CVantrel_MoveOrder& followUp, std::map<std::string, std::string>& classFirms) {
    const std::string classCode = followUp.GetClassCode();
    auto cached = classFirms.find(classCode);
    // A class is looked up on its first miss only. One that cannot be loaded is cached with an
    // empty firm, so it is not tried again for as long as the caller keeps this map.
    if (cached == classFirms.end()) {
        CLASS_INFO cls;
        const std::string firm = cls.LoadByCode(classCode.c_str(), false) ? RowText(cls.firmCode) : "";
        cached = classFirms.emplace(classCode, firm).first;
    }
    if (followUp.GetPartnerCode() == cached->second) return 2;
    followUp.SetValid(false);
    return 1;
}

// ----- sending prepared pairs ---------------------------------------------------------------------------

namespace {

// The order itself must be prepared. A first order needs nothing more, not even a store; a
// follow-up (HasNoNextOrder) also needs its first order, found through the partner number, to
// exist and still be prepared. Once the first order has left that state, its follow-up is refused
// here.
bool CanSend(const ROLLOVER_PORTS& ports, const CVantrel_MoveOrder& order, bool marginFamily) {
    if (order.GetState() != kMoveOrderPrepared) return false;
    if (!order.HasNoNextOrder()) return true;
    CVantrel_StorageController* storage = ports.storage;
    if (!storage) return false;
    const CVantrel_MoveOrder* first = marginFamily ? storage->FindMarginOrder(order.GetPartnerNumber())
                                                   : storage->FindById(order.GetPartnerNumber());
    return first && first->GetState() == kMoveOrderPrepared;
}

}  // namespace

bool CanSendMoveOrder(const ROLLOVER_PORTS& ports, const CVantrel_MoveOrder& order) {
    return CanSend(ports, order, false);
}
bool CanSendMarginMoveOrder(const ROLLOVER_PORTS& ports, const CVantrel_MoveOrder& order) {
    return CanSend(ports, order, true);
}

// ----- deleting ----------------------------------------------------------------------------------------

namespace {

// Works from the first orders: a number that is unknown or belongs to a follow-up is passed over,
// so selecting just a follow-up deletes nothing, and selecting both halves deletes the pair once.
// The result is 0 in every case, not a count.
int DeletePairs(const ROLLOVER_PORTS& ports, const std::set<int>& numbers, bool marginFamily) {
    CVantrel_StorageController* storage = ports.storage;
    if (!storage) return 0;
    const int kind = marginFamily ? kNotifyMarginOrders : kNotifyMoveOrders;
    for (int number : numbers) {
        CVantrel_MoveOrder* order = marginFamily ? storage->FindMarginOrder(number) : storage->FindById(number);
        if (!order || order->HasNoNextOrder()) continue;
        const int next = order->GetNextNumber();
        // Each half is marked invalid and announced while the store still holds it, so the ports'
        // side can react to a live order. Deleting the pair first would leave these calls with
        // pointers to removed orders.
        order->SetValid(false);
        ports.Notify(kind, order);
        CVantrel_MoveOrder* followUp = marginFamily ? storage->FindMarginOrder(next) : storage->FindById(next);
        if (followUp) {
            followUp->SetValid(false);
            ports.Notify(kind, followUp);
        }
        if (marginFamily) storage->DeleteMarginOrderPair(number, next);
        else storage->DeleteMoveOrderPair(number, next);
    }
    return 0;
}

}  // namespace

int DeleteMoveOrders(const ROLLOVER_PORTS& ports, const std::set<int>& numbers) {
    return DeletePairs(ports, numbers, false);
}
int DeleteMarginMoveOrders(const ROLLOVER_PORTS& ports, const std::set<int>& numbers) {
    return DeletePairs(ports, numbers, true);
}
