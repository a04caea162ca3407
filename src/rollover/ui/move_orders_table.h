// The rollover orders window: the stored rollover orders of the position family, one line each, with
// the commands that send, kill, remove and export them. Every action ends in the module's order
// operations; the window reads the collection in place and keeps no order beyond one call.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <set>

#include "store/move_order.h"
#include "rollover/common/rollover_ports.h"
#include "framework/ui/base_wnd.h"

// The string id of a sent order's state ("Sended" to "Killed"); 0 for a prepared order or another state.
int MoveOrderStateTextId(int state);

class CVantrel_MoveOrdersTbl : public CBaseWnd {
public:
    // The window sends, removes and exports orders with `ports`, which ask the user and tell the tables.
    CVantrel_MoveOrdersTbl(const COLUMN_MAP* columns, const char* title, std::map<int32_t, CVantrel_MoveOrder>* orders,
                           std::shared_ptr<const ROLLOVER_PORTS> ports);
    ~CVantrel_MoveOrdersTbl() override;

    void OnContextMenu(HMENU menu, int column, int row) override;
    int OnWindowCommand(int commandId, int notifyCode, HWND control) override;
    bool GetCellText(int ignored, int column, void* row, char* text, int size, int mode, int64_t* value) override;
    int CompareRows(void* rowA, void* rowB) override;
    bool FillRows() override;
    bool IsCommandEnabled(int commandId) override;

private:
    CVantrel_MoveOrder* Selected();
    CVantrel_MoveOrder* Find(int number);
    // The order of the pair that names the follow-up: the order itself, or the one its partner number names.
    CVantrel_MoveOrder* FirstOf(CVantrel_MoveOrder& order);
    bool IsShown(CVantrel_MoveOrder& order);
    void KillSelected();

    std::map<int32_t, CVantrel_MoveOrder>* m_orders;
    std::shared_ptr<const ROLLOVER_PORTS> m_ports;
    HICON m_smallIcon = nullptr;
    HICON m_bigIcon = nullptr;
};
