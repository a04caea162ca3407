// The margin rollover window over a large run: refilling both lists after a run of many orders and
// balance rows, one order's row update as the terminal answers, and a sort flip of the orders list.
// Times are CPU times of the module and the host's list control together, the median and spread of
// five runs.
//
//   margin_rollover_window_bench.exe [ORDERS]   (default 20000; balance rows are a tenth of them)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench_module.h"
#include "bench_support.h"
#include "rollover/ui/margin_rollover_window.h"
#include "rollover/margin/marginal_rollover.h"
#include "rollover/orders/rollover_orders.h"
#include "store/storage_controller.h"
#include "core/table_registry.h"
#include "core/vantrel_module.h"
#include "framework/ui/base_wnd.h"
#include "hostsim.h"

namespace margin_rollover_window_bench {

namespace {

constexpr int kSecurities = 50;
int g_orders = 0;

CVantrel_MoveOrder* NewOrder(const std::string& client, bool sell, int secIndex, int i) {
    auto* order = new CVantrel_MoveOrder(kRolloverMarginPhase1, kTransRps, 0, 0, 0, secIndex);
    order->SetFirmCode("MC0001");
    order->SetClientCode(client.c_str());
    order->SetAccount("L01");
    order->SetPartner("MC0001", "Partner");
    order->SetSell(sell);
    order->SetPrice(100 + i % 997);
    order->SetQuantity(1 + i % 1000, false);
    order->SetRepoRate(0.07);
    order->SetRepoTerm(1);
    order->SetSettleCode("Y0");
    return order;
}

// The run: pairs of a client's order and the donor's, and one balance row per ten orders.
bool BenchRun(HWND, CVantrel_Settings*, const std::shared_ptr<const ROLLOVER_PORTS>&, const std::set<FIRM_CLIENT_TAG>&, MARGIN_ORDER_PAIRS& pairs,
              MARGIN_BALANCES& balances) {
    for (int i = 0; i < g_orders / 2; ++i) {
        CVantrel_MoveOrder* donor = NewOrder("DONOR", false, i % kSecurities, i);
        donor->SetDonorCode("DONOR");
        pairs.emplace_back(NewOrder(bench::Code("C", i, 5), true, i % kSecurities, i), donor);
    }
    for (int b = 0; b < g_orders / 10; ++b) {
        auto* row = new MARGINAL_ROLLOVER_BALANCE(b % 7 == 0 ? 2 : 0, bench::Code("S", b, 5).c_str(), "L01");
        row->SetLongSum(1000 * b);
        row->SetPlannedBalance(b % 3 == 0 ? -b : b);
        row->SetOtcPlannedBalance(b % 5 == 0 ? -b : b);
        balances[row->GetSecCode()] = row;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    g_orders = argc > 1 ? atoi(argv[1]) : 20000;
    if (g_orders < 20) {
        fprintf(stderr, "usage: margin_rollover_window_bench [ORDERS]\n");
        return 2;
    }
    std::string ini;
    auto module = bench::StartOnNegotiatedClass("margin_rollover_window_bench", kSecurities,
                                                "ClosePositionStyle=TypeS\r\n", &ini);
    if (!module) return 1;
    module->SetMarginRolloverCommand(BenchRun);

    module->CreateMarginRolloverOrders(HostSim::Instance().MainWindow(), "", "", "");
    CVantrel_MarginalRolloverTbl* window = module->GetRegistry()->GetMarginRolloverWindow();
    const char* name = "margin_rollover_window";
    const int balanceRows = g_orders / 10;
    bench::Counted(name, "orders shown", window ? GetNRows(window->GetOrdersList()) - 1 : 0,
                   "= " + std::to_string(g_orders), window && GetNRows(window->GetOrdersList()) - 1 == g_orders);
    bench::Counted(name, "balance rows shown", window ? GetNRows(window->GetBalanceList()) - 1 : 0,
                   "= " + std::to_string(balanceRows),
                   window && GetNRows(window->GetBalanceList()) - 1 == balanceRows);
    if (!window) return 1;

    // What a second run does to the lists: both emptied and filled again from the store.
    const bench::Sample refill = bench::PerOperation(bench::kRuns, 3, [] {}, [&] {
        window->RefreshOrders();
        window->ShowOrderRows();
        window->RefreshBalance();
        window->ShowBalanceRows();
    });
    // One order's reply: its row is updated through the registry.
    CVantrel_MoveOrder* order = module->GetStorage()->GetMarginOrders().begin()->second;
    const bench::Sample update = bench::PerOperation(
        [&] { module->GetRolloverPorts()->Notify(kNotifyMarginOrders, order); }, 100000);
    // A sort flip of the orders list by its quantity column.
    LIST_NOTIFY notify = {};
    notify.list = window->GetOrdersList();
    SendMessageA(window->GetHwnd(), kListNotifyMessage, kListNotifyFocus, reinterpret_cast<LPARAM>(&notify));
    const bench::Sample sort = bench::PerOperation(bench::kRuns, 5, [] {}, [&] {
        SendMessageA(window->GetHwnd(), WM_COMMAND, kCmdSortDefault + 6, 0);
    });
    bench::Counted(name, "orders shown after the refills", GetNRows(window->GetOrdersList()) - 1,
                   "= " + std::to_string(g_orders), GetNRows(window->GetOrdersList()) - 1 == g_orders);
    const std::string size = std::to_string(g_orders) + " orders, " + std::to_string(balanceRows) + " balance rows";
    bench::Timed(name, "refill of both lists, " + size, refill, 1e3, "ms", 200);
    bench::Timed(name, "one order's row update", update, 1e3, "ms", 1);
    bench::Timed(name, "sort flip of the orders list", sort, 1e3, "ms", 100);
    module->GetRegistry()->CloseAll();
    module.reset();
    DeleteFileA(ini.c_str());
    return bench::Failed() ? 1 : 0;
}

}  // namespace margin_rollover_window_bench
