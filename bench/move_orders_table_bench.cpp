// The rollover orders window over many orders: the fill of a new window, and its context menu's
// enabling when no order can be sent (every first order sent, every follow-up waiting for it), where
// "Send from table" and "Remove all unsent orders" walk every order. Times are CPU times, the median and
// spread of five runs. The fill's CPU time is split between the module and the list-control stand-in
// by the stand-in's share of the fill's wall time (timed inside the fill, so never more than it): the
// stand-in is not the terminal's control, and its part is shown beside the module's rather than in it.
//
//   move_orders_table_bench.exe [ORDERS]   (default 20000, in pairs)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_module.h"
#include "bench_support.h"
#include "core/journal_tables.h"
#include "rollover/ui/move_orders_table.h"
#include "rollover/orders/rollover_orders.h"
#include "store/storage_controller.h"
#include "core/vantrel_module.h"
#include "framework/ui/base_wnd.h"
#include "hostsim.h"
#include "listctl_control.h"
#include "platform/vovuv.h"
#include "resources/resource.h"

namespace move_orders_table_bench {

namespace {

constexpr int kSecurities = 50;

CVantrel_MoveOrder NewOrder(const std::string& client, bool sell, int secIndex, int i) {
    CVantrel_MoveOrder order(kRolloverPosition, kTransRepo, 0, 0, 0, secIndex);
    order.SetFirmCode("MC0001");
    order.SetClientCode(client.c_str());
    order.SetAccount("L01");
    order.SetPartner("MC0001", "Partner");
    order.SetSell(sell);
    order.SetPrice(100 + i % 997);
    order.SetQuantity(1 + i % 1000, false);
    order.SetRepoRate(0.07);
    order.SetRepoTerm(1);
    order.SetSettleCode("R01");
    order.SetComment(0, client.c_str(), "roll");
    return order;
}

CVantrel_MoveOrdersTbl* NewWindow(CVantrel_StorageController& storage) {
    auto ports = std::make_shared<ROLLOVER_PORTS>();
    ports->storage = &storage;
    auto* window = new CVantrel_MoveOrdersTbl(BuildJournalColumns(kTablePositionOrders), "Orders",
                                              &storage.GetMoveOrders(), std::move(ports));
    window->GetView()->SetAskColumnsOnCreate(false);
    if (window->Create()) return window;
    delete window;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const int orders = argc > 1 ? atoi(argv[1]) : 20000;
    if (orders < 20) {
        fprintf(stderr, "usage: move_orders_table_bench [ORDERS]\n");
        return 2;
    }
    std::string ini;
    auto module = bench::StartOnNegotiatedClass("move_orders_table_bench", kSecurities, "", &ini);
    if (!module) return 1;
    CVantrel_StorageController& storage = *module->GetStorage();
    // Every pair's first order is sent, its follow-up waits for it: nothing can be sent.
    for (int i = 0; i < orders / 2; ++i) {
        MOVE_ORDER_PAIR pair(NewOrder(bench::Code("C", i, 5), true, i % kSecurities, i),
                             NewOrder("DONOR", false, i % kSecurities, i));
        pair.followUp.SetDonorCode("DONOR");
        const ORDER_PAIR_KEY* key = storage.AddMoveOrderPair(pair);
        if (key) storage.FindById(key->first)->SetState(kMoveOrderSent);
    }

    const char* name = "move_orders_table";
    CVantrel_MoveOrdersTbl* window = nullptr;
    std::vector<double> fills, moduleParts, listParts, wallParts, moduleWalls;
    double listCalls = 0;
    for (int run = 0; run < bench::kRuns; ++run) {
        double cpu = 0, wall = 0, listWall = 0;
        int count = 0;
        int64_t calls = 0;
        while (count < 10 && (count == 0 || cpu < bench::kLeastRunSeconds)) {
            if (window) window->Destroy();
            SIM_LIST_COST before, after;
            SimListCost(&before);
            const double cpuStart = bench::ThreadCpuSeconds(), wallStart = bench::WallSeconds();
            window = NewWindow(storage);
            wall += bench::WallSeconds() - wallStart;
            cpu += bench::ThreadCpuSeconds() - cpuStart;
            SimListCost(&after);
            listWall += after.seconds - before.seconds;
            calls += after.calls - before.calls;
            ++count;
        }
        const double listShare = wall > 0 ? std::min(listWall / wall, 1.0) : 0;
        fills.push_back(cpu / count);
        moduleParts.push_back(cpu * (1 - listShare) / count);
        listParts.push_back(cpu * listShare / count);
        wallParts.push_back(wall / count);
        moduleWalls.push_back(std::max(wall - listWall, 0.0) / count);
        listCalls = static_cast<double>(calls) / count;
    }
    const bench::Sample fill = bench::Summarize(fills), modulePart = bench::Summarize(moduleParts),
                        listPart = bench::Summarize(listParts), fillWall = bench::Summarize(wallParts),
                        moduleWall = bench::Summarize(moduleWalls);
    const int shown = window ? GetNRows(window->GetView()->GetList()) - 1 : 0;
    bench::Counted(name, "orders shown in a new window", shown, "= " + std::to_string(orders), shown == orders);
    if (!window) return 1;
    HWND list = window->GetView()->GetList();
    SetSelection(list, orders, 1);  // the last line: its follow-up order

    HMENU menu = CreatePopupMenu();
    int enabled = 0;
    const bench::Sample contextMenu = bench::PerOperation(bench::kRuns, 1000, [&] {
        while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    }, [&] { window->OnContextMenu(menu, 1, orders); });
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT id = GetMenuItemID(menu, i);
        if (id == static_cast<UINT>(-1) || (GetMenuState(menu, i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED))) continue;
        ++enabled;
    }
    const bool sendOff = !window->IsCommandEnabled(ID_CMD_MO_SEND_TABLE) &&
                         !window->IsCommandEnabled(ID_CMD_MO_SEND_ORDER) &&
                         !window->IsCommandEnabled(ID_CMD_MO_REMOVE_UNSENT);
    bench::Counted(name, "send and remove-unsent items disabled", sendOff ? 1 : 0, "= 1", sendOff);
    const bench::Sample sendWalk = bench::PerOperation([&] { window->IsCommandEnabled(ID_CMD_MO_SEND_TABLE); });
    DestroyMenu(menu);

    const std::string size = std::to_string(orders) + " orders";
    printf("fill of a new window: CPU %.1f ms (module %.1f, list stand-in %.1f), wall %.1f ms (outside the list "
           "stand-in %.1f), %.0f list calls\n",
           fill.median * 1e3, modulePart.median * 1e3, listPart.median * 1e3, fillWall.median * 1e3,
           moduleWall.median * 1e3, listCalls);
    bench::Timed(name, "fill of a new window, " + size + ": the module's share", modulePart, 1e3, "ms", 200);
    bench::Shown(name, "  the list stand-in's share", listPart, 1e3, "ms");
    bench::Shown(name, "  the whole fill, module and list stand-in", fill, 1e3, "ms");
    bench::Line(name, "  calls on the list stand-in per fill", bench::Format("%.0f", listCalls), "-", "-");
    bench::Timed(name, "context menu, nothing to send, " + size, contextMenu, 1e3, "ms", 20);
    bench::Shown(name, "\"Send from table\" enabling alone", sendWalk, 1e3, "ms");
    printf("enabled items of the context menu: %d\n", enabled);
    window->Destroy();
    module.reset();
    DeleteFileA(ini.c_str());
    return bench::Failed() ? 1 : 0;
}

}  // namespace move_orders_table_bench
