#include "rollover/ui/move_orders_table.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "rollover/rollover_orders.h"
#include "rollover/position/rollover_terms.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/module_identity.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dates.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "platform/vovuv.h"
#include "resources/resource.h"

namespace {

// The framework's "no value" of a number column.
constexpr double kNoNumber = 1e50;

void PutDouble(int64_t* value, double number) { memcpy(value, &number, sizeof number); }

bool IsActiveState(int state) { return state == kMoveOrderActive || state == kMoveOrderPartlyFilled; }

}  // namespace

int MoveOrderStateTextId(int state) {
    switch (state) {
        case kMoveOrderSent: return IDS_MO_STATE_SENT;
        case kMoveOrderRejected: return IDS_MO_STATE_REJECTED;
        case kMoveOrderActive: return IDS_MO_STATE_ACTIVE;
        case kMoveOrderFilled: return IDS_MO_STATE_FILLED;
        case kMoveOrderPartlyFilled: return IDS_MO_STATE_PARTLY;
        case kMoveOrderKilled: return IDS_MO_STATE_KILLED;
        default: return 0;
    }
}

CVantrel_MoveOrdersTbl::CVantrel_MoveOrdersTbl(const COLUMN_MAP* columns, const char* title,
                                               std::map<int32_t, CVantrel_MoveOrder>* orders,
                                               std::shared_ptr<const ROLLOVER_PORTS> ports)
    : CBaseWnd(columns, title, LoadResString(IDS_MO_TABLE_CREATE).c_str(), IDD_EDIT_TABLE, EditTableDlgProc,
               kTablePositionOrders, kGroupRolloverOrders),
      m_orders(orders),
      m_ports(ports ? std::move(ports) : std::make_shared<const ROLLOVER_PORTS>()) {
    m_bigIcon = static_cast<HICON>(LoadThemedImage(IDI_TB_POS_RO, IDI_TB_POS_RO_DARK, 32, IMAGE_ICON));
    m_smallIcon = static_cast<HICON>(LoadThemedImage(IDI_TB_POS_RO, IDI_TB_POS_RO_DARK, 16, IMAGE_ICON));
    SetIcons(m_smallIcon, m_bigIcon);
}

CVantrel_MoveOrdersTbl::~CVantrel_MoveOrdersTbl() {
    if (m_smallIcon) DestroyIcon(m_smallIcon);
    if (m_bigIcon) DestroyIcon(m_bigIcon);
}

CVantrel_MoveOrder* CVantrel_MoveOrdersTbl::Selected() {
    return m_view ? static_cast<CVantrel_MoveOrder*>(m_view->GetSelectedRowData()) : nullptr;
}

CVantrel_MoveOrder* CVantrel_MoveOrdersTbl::Find(int number) {
    if (!m_orders) return nullptr;
    auto it = m_orders->find(number);
    return it == m_orders->end() ? nullptr : &it->second;
}

CVantrel_MoveOrder* CVantrel_MoveOrdersTbl::FirstOf(CVantrel_MoveOrder& order) {
    return order.HasNoNextOrder() ? Find(order.GetPartnerNumber()) : &order;
}

bool CVantrel_MoveOrdersTbl::IsShown(CVantrel_MoveOrder& order) {
    return List() && GetDefaultIndex(List(), &order) != -1;
}

bool CVantrel_MoveOrdersTbl::IsCommandEnabled(int commandId) {
    switch (commandId) {
        case ID_CMD_MO_SEND_ORDER:
        case ID_CMD_MO_SEND_CLIENT: {
            CVantrel_MoveOrder* selected = Selected();
            return CFrontClient::IsConnected() && selected && CanSendMoveOrder(*selected);
        }
        case ID_HOST_KILL_ORDER: {
            CVantrel_MoveOrder* selected = Selected();
            return CFrontClient::IsConnected() && selected && IsActiveState(selected->GetState());
        }
        case ID_CMD_MO_REMOVE: return Selected() != nullptr;
        case ID_CMD_MO_SEND_TABLE:
            if (!CFrontClient::IsConnected() || !m_orders) return false;
            for (auto& [number, order] : *m_orders) {
                if (order.IsValid() && CanSendMoveOrder(order) && IsShown(order)) return true;
            }
            return false;
        case ID_CMD_MO_REMOVE_UNSENT:
        case ID_CMD_MO_REMOVE_SENT:
            if (!m_orders) return false;
            for (auto& [number, order] : *m_orders) {
                if (!order.IsValid() || order.HasNoNextOrder()) continue;
                if ((order.GetState() == kMoveOrderPrepared) == (commandId == ID_CMD_MO_REMOVE_UNSENT)) return true;
            }
            return false;
        case ID_CMD_MO_REMOVE_ALL:
            if (!m_orders) return false;
            for (auto& [number, order] : *m_orders) {
                if (order.IsValid()) return true;
            }
            return false;
        case ID_CMD_MO_EXPORT: return List() && GetNRows(List()) > 1;
        default: return CBaseWnd::IsCommandEnabled(commandId);
    }
}

void CVantrel_MoveOrdersTbl::OnContextMenu(HMENU menu, int column, int row) {
    if (!menu) return;
    struct ITEM {
        int id;
        int textId;
        bool separatorBefore;
    };
    static const ITEM kItems[] = {
        {ID_CMD_MO_SEND_ORDER, IDS_MO_MENU_SEND_ORDER, false},
        {ID_HOST_KILL_ORDER, IDS_MO_MENU_KILL_ORDER, false},
        {ID_CMD_MO_SEND_TABLE, IDS_MO_MENU_SEND_TABLE, true},
        {ID_CMD_MO_SEND_CLIENT, IDS_MO_MENU_SEND_CLIENT, false},
        {ID_CMD_MO_REMOVE_UNSENT, IDS_MO_MENU_REMOVE_UNSENT, false},
        {ID_CMD_MO_REMOVE_SENT, IDS_MO_MENU_REMOVE_SENT, false},
        {ID_CMD_MO_REMOVE_ALL, IDS_MO_MENU_REMOVE_ALL, false},
        {ID_CMD_MO_REMOVE, IDS_CP_MENU_REMOVE, false},
        {ID_CMD_MO_EXPORT, IDS_MO_MENU_EXPORT, false},
    };
    for (const ITEM& item : kItems) {
        AppendMenuItem(menu, static_cast<UINT_PTR>(item.id), item.id == ID_HOST_KILL_ORDER,
                       LoadResString(item.textId).c_str(), IsCommandEnabled(item.id), item.separatorBefore, MF_STRING);
    }
    CBaseWnd::OnContextMenu(menu, column, row);
}

void CVantrel_MoveOrdersTbl::KillSelected() {
    CVantrel_MoveOrder* selected = Selected();
    if (!selected) return;
    const int selectedNumber = selected->GetNumber();
    const bool followUpSelected = selected->HasNoNextOrder();
    const int firstNumber = followUpSelected ? selected->GetPartnerNumber() : selectedNumber;
    const int followUpNumber = followUpSelected ? selectedNumber : selected->GetNextNumber();
    // Orders are looked up again before each kill: a refusal's message may let the host change them.
    auto kill = [](CVantrel_MoveOrder& order) {
        std::string error;
        if (KillOrder(order.GetSecurityIndex(), order.GetOrderNumber(), 2, false, nullptr, error)) return;
        char number[32];
        FormatInt64(number, sizeof number, static_cast<int64_t>(order.GetOrderNumber()), false);
        char text[1024];
        snprintf(text, sizeof text, LoadResString(IDS_MO_KILL_FAILED).c_str(), number, order.GetClientCode().c_str(),
                 order.GetSecurityCode().c_str(), error.c_str());
        CFrontClient::ShowMessage(text, 3, 1, GetModuleCaption(), LoadResString(IDS_ROLLOVER).c_str(), false);
    };
    if (CVantrel_MoveOrder* first = Find(firstNumber)) kill(*first);
    CVantrel_MoveOrder* followUp = Find(followUpNumber);
    if (followUp && IsActiveState(followUp->GetState())) kill(*followUp);
}

int CVantrel_MoveOrdersTbl::OnWindowCommand(int commandId, int notifyCode, HWND control) {
    switch (commandId) {
        case ID_CMD_MO_SEND_ORDER: {
            if (!IsCommandEnabled(commandId)) return 1;
            CVantrel_MoveOrder* first = FirstOf(*Selected());
            if (first && IsShown(*first)) SendPreparedOrders(*m_ports, {first->GetNumber()});
            return 1;
        }
        case ID_CMD_MO_SEND_CLIENT: {
            if (!IsCommandEnabled(commandId)) return 1;
            CVantrel_MoveOrder* first = FirstOf(*Selected());
            if (!first) return 1;
            const std::string client = first->GetClientCode();
            std::set<int> numbers;
            for (auto& [number, order] : *m_orders) {
                if (!order.IsValid() || order.HasNoNextOrder() || order.GetClientCode() != client) continue;
                numbers.insert(number);
                numbers.insert(order.GetNextNumber());
            }
            SendPreparedOrders(*m_ports, numbers);
            return 1;
        }
        case ID_CMD_MO_SEND_TABLE: {
            if (!IsCommandEnabled(commandId)) return 1;
            std::set<int> numbers;
            for (auto& [number, order] : *m_orders) {
                if (!order.IsValid()) continue;
                CVantrel_MoveOrder* first = FirstOf(order);
                if (first && IsShown(*first)) numbers.insert(first->GetNumber());
            }
            SendPreparedOrders(*m_ports, numbers);
            return 1;
        }
        case ID_HOST_KILL_ORDER:
            if (IsCommandEnabled(commandId)) KillSelected();
            return 1;
        case ID_CMD_MO_REMOVE_UNSENT:
        case ID_CMD_MO_REMOVE_SENT:
        case ID_CMD_MO_REMOVE_ALL: {
            std::set<int> numbers;
            if (m_orders) {
                for (auto& [number, order] : *m_orders) {
                    if (!order.IsValid()) continue;
                    const bool unsent = order.GetState() == kMoveOrderPrepared;
                    if (commandId == ID_CMD_MO_REMOVE_ALL || unsent == (commandId == ID_CMD_MO_REMOVE_UNSENT)) {
                        numbers.insert(number);
                    }
                }
            }
            DeleteMoveOrders(*m_ports, numbers);
            return 1;
        }
        case ID_CMD_MO_REMOVE: {
            CVantrel_MoveOrder* selected = Selected();
            if (selected) {
                DeleteMoveOrders(*m_ports,
                                 {selected->HasNoNextOrder() ? selected->GetPartnerNumber() : selected->GetNumber()});
            }
            return 1;
        }
        case ID_CMD_MO_EXPORT: {
            if (!IsCommandEnabled(commandId)) return 1;
            std::set<int> numbers;
            for (auto& [number, order] : *m_orders) {
                if (order.IsValid() && IsShown(order)) numbers.insert(number);
            }
            ExportMoveOrders(*m_ports, numbers);
            return 1;
        }
        default: return CBaseWnd::OnWindowCommand(commandId, notifyCode, control);
    }
}

bool CVantrel_MoveOrdersTbl::FillRows() {
    if (!m_orders) return true;
    for (auto& [number, order] : *m_orders) OnRowChanged(kGroupRolloverOrders, &order);
    return true;
}

int CVantrel_MoveOrdersTbl::CompareRows(void* rowA, void* rowB) {
    if (!rowA || !rowB) {
        return CompareUInt64(nullptr, reinterpret_cast<uintptr_t>(rowA), reinterpret_cast<uintptr_t>(rowB));
    }
    return static_cast<CVantrel_MoveOrder*>(rowA)->GetNumber() - static_cast<CVantrel_MoveOrder*>(rowB)->GetNumber();
}

bool CVantrel_MoveOrdersTbl::GetCellText(int, int position, void* row, char* text, int size, int mode,
                                         int64_t* value) {
    if (!row || !value || !m_view || !text || size <= 0) return false;
    const std::vector<VISIBLE_COLUMN>& visible = m_view->VisibleColumns();
    if (position < 0 || position >= static_cast<int>(visible.size())) return false;
    CVantrel_MoveOrder& o = *static_cast<CVantrel_MoveOrder*>(row);
    const bool group = mode == 0;
    const size_t room = static_cast<size_t>(size);
    auto copy = [&](const std::string& s) { CopyTextToBuffer(text, room, s.c_str()); };
    auto number = [&](double x, int decimals) { CVemoPluginModule::FormatDouble(text, room, x, decimals, true, group); };
    auto clientText = [&](const char* code) {
        const char* shown = CFrontClient::ClientCodeToFio(code);
        copy(shown ? shown : "");
    };
    text[0] = '\0';
    switch (visible[static_cast<size_t>(position)].id) {
        case 1: {
            const int time = o.GetCreationTime();
            if (time != -1) copy(FormatTime(time));
            *value = time;
            break;
        }
        case 2: clientText(o.GetClientCode().c_str()); break;
        case 3: copy(o.GetFirmCode()); break;
        case 4: copy(o.GetSecurityCode()); break;
        case 5: copy(o.GetSecurityName()); break;
        case 6: copy(o.GetClassCode()); break;
        case 7: copy(o.GetClassName()); break;
        case 8: copy(o.GetAccount()); break;
        case 9: {
            const SCALED_VALUE quantity = o.GetQuantity();
            number(ScaledToDouble(quantity), quantity.first);
            PutDouble(value, ScaledToDouble(quantity));
            break;
        }
        case 10:
            number(o.GetPrice(), o.GetPriceDecimals());
            PutDouble(value, o.GetPrice());
            break;
        case 11:
            if (o.IsDiscountGiven() || o.GetTransKind() == kTransCcp) {
                const int decimals = o.GetPriceDecimals();
                const double discount = RoundPrec(o.GetDiscount() * 100, static_cast<uint16_t>(decimals));
                number(discount, decimals);
                PutDouble(value, discount);
            } else {
                PutDouble(value, kNoNumber);
            }
            break;
        case 12: {
            const double volume = o.CalcVolume(false, CalcOrderValue);
            number(volume, 2);
            PutDouble(value, volume);
            break;
        }
        case 13: copy(LoadResString(o.IsSell() ? IDS_CP_SELL : IDS_CP_BUY)); break;
        case 14: {
            const int decimals = o.GetPriceDecimals();
            const double rate = RoundPrec(o.GetRepoRate() * 100, static_cast<uint16_t>(decimals));
            number(rate, decimals);
            PutDouble(value, o.GetRepoRate() * 100);
            break;
        }
        case 15: {
            const double rate = o.GetRefundRate() * 100;
            const bool none = DoubleEqual(o.GetRefundRate(), 0.0);
            if (!none) number(rate, 2);
            PutDouble(value, none ? kNoNumber : rate);
            break;
        }
        case 16: copy(o.GetSettleCode()); break;
        case 17:
            if (o.GetTransKind() != kTransRps) {
                number(o.GetRepoTerm(), 0);
                PutDouble(value, o.GetRepoTerm());
            } else {
                PutDouble(value, kNoNumber);
            }
            break;
        case 18: clientText(o.GetDonorCode()); break;
        case 19: copy(o.GetPartnerCode()); break;
        case 20: copy(o.GetPartnerName()); break;
        case 21: {
            const uint64_t orderNumber = o.GetOrderNumber();
            if (orderNumber != 0) {
                char digits[32];
                copy(FormatInt64(digits, sizeof digits, static_cast<int64_t>(orderNumber), group));
            }
            *value = orderNumber != 0 ? static_cast<int64_t>(orderNumber) : -1;
            break;
        }
        case 22:
            if (const int id = MoveOrderStateTextId(o.GetState())) copy(LoadResString(id));
            break;
        case 23: {
            char digits[32];
            copy(FormatInt64(digits, sizeof digits, o.GetNumber(), group));
            *value = o.GetNumber();
            break;
        }
        case 24:
            number(o.GetCommission(), 2);
            PutDouble(value, o.GetCommission());
            break;
        case 25: {
            const int time = o.GetOrderTime();
            if (time != 0) copy(FormatTime(time));
            *value = time != 0 ? time : -1;
            break;
        }
        case 26:
            if (o.GetState() != kMoveOrderPrepared) {
                const SCALED_VALUE balance = o.GetBalance();
                number(ScaledToDouble(balance), balance.first);
                PutDouble(value, ScaledToDouble(balance));
            } else {
                PutDouble(value, kNoNumber);
            }
            break;
        default: break;
    }
    return true;
}
