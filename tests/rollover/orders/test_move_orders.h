// The rollover order the orders' tests start from: firm F1 with itself as partner, 10 units at 101.5,
// settlement code Y0 and the comment "roll".
#pragma once

#include "store/move_order.h"

inline CVantrel_MoveOrder TestMoveOrder(const char* client, const char* account, bool sell, int rolloverKind = 0,
                                        int stage = 0) {
    CVantrel_MoveOrder order(rolloverKind, kTransRps, 0, stage, 0, 0);
    order.SetFirmCode("F1");
    order.SetClientCode(client);
    order.SetAccount(account);
    order.SetPartner("F1", "Firm one");
    order.SetSell(sell);
    order.SetPrice(101.5);
    order.SetQuantity(10, false);
    order.SetComment(0, client, "roll");
    order.SetSettleCode("Y0");
    return order;
}
