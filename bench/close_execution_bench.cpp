// The sending of a closing run's planned orders against many active orders in the terminal's order
// tables (8, 16 and 18), and a refresh of the closing result dialog over many clients. Reports the
// execution's time (the module's work with the simulated terminal's cheap answers; the terminal's own
// part of the sends measured alone and shown beside) and the refresh's time, in CPU time, the median
// and spread of five runs.
//
//   close_execution_bench.exe [PLANNED_ORDERS] [ACTIVE_ORDERS] [RESULT_CLIENTS]
//   (defaults 1000, 100000, 10000)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "closing/orders/close_sending.h"
#include "closing/ui/closing_result_dlg.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/support/event_bus.h"
#include "hostsim.h"

namespace close_execution_bench {

namespace {

// Builds a simulated market, times the execution of a closing plan on it, then times repeated
// refreshes of the result dialog. BuildMarket and Plan share these constants: plans name only the
// first kPlannedSecurities securities, and active orders lie outside them except for those meant
// to block. Each timed run needs its own market, and a plan made from that market, because the
// plan carries the market's class and security indices. The counted check on orders sent or
// waiting decides the exit code, while the times are only reported.
constexpr int kClients = 100;
constexpr int kSecurities = 50;
constexpr int kPlannedSecurities = 10;
const char* const kFirm = "MC0001";

// Adds one field to a transaction form. The copy stops one byte short of the buffer, so a longer
// default is cut and the last byte is never written here.
void Field(SimTransForm& form, const char* name, int roles, const char* value = "") {
    SimTransField& field = form.AddField(name, 0);
    field.field.roleFlags = roles;
    strncpy(field.field.defaultValue, value, sizeof field.field.defaultValue - 1);
}

// Clients with their active orders spread over the three tables and many securities.
void BuildMarket(HostMarket& market, int activeOrders) {
    market.AddFirm(kFirm);
    market.AddClass("TQBR", "Shares", kFirm);
    for (int s = 0; s < kSecurities; ++s) {
        SimSecurity& security = market.AddSecurity("TQBR", bench::Code("S", s, 4));
        security.row.lotSize = 1;
        security.row.type = 1;  // a share
    }
    // Only ACTION has a fixed default in this form; the other fields start empty.
    SimTransForm& close = market.AddTransaction("TQBR", 1, 4);
    close.desc.extra = 1;
    Field(close, "ACTION", 0, "NEW_ORDER");
    Field(close, "CLASSCODE", 0x800);
    Field(close, "SECCODE", 0x1);
    Field(close, "OPERATION", 0x40000);
    Field(close, "QUANTITY", 0x20000);
    Field(close, "CLIENT_CODE", 0x400000);
    // Three kill forms with the same two fields, told apart by their flags alone.
    for (int flags : {1, 0x4000, 2}) {
        SimTransForm& kill = market.AddTransaction("TQBR", 2, flags);
        kill.desc.extra = 1;
        Field(kill, "ACTION", 0, "KILL");
        Field(kill, "ORDER_KEY", 0x4000);
    }
    for (int c = 0; c < kClients; ++c) market.AddClient(kFirm, bench::Code("C", c, 4));
    for (int i = 0; i < activeOrders; ++i) {
        // Consecutive numbers go round the clients, so nth counts a client's earlier orders: i =
        // 250 is client 50 with nth = 2.
        const int client = i % kClients;
        const int nth = i / kClients;
        // The first order of every other client stands in the way (those clients' orders wait for its
        // kill, the others' go at once); the rest are in securities nothing closes.
        const bool inTheWay = nth == 0 && client % 2 == 0;
        // Orders that block nothing cycle through securities 10 to 49: nth = 2 gives S0012, and
        // nth = 40 comes back to S0010. Blocking orders all use S0000, which the plan sells for
        // every client it reaches.
        const int security = inTheWay ? 0 : kPlannedSecurities + nth % (kSecurities - kPlannedSecurities);
        const std::string code = bench::Code("C", client, 4);
        const int secIndex = market.SecIndex("TQBR", bench::Code("S", security, 4));
        // The last digit of i picks the table: 8 a stop order, 9 a negotiated-deal order, the rest
        // ordinary orders. As 100 clients divide evenly by ten, a client's orders all land in one
        // table. Blocking orders belong to even clients, so they are 40 ordinary and 10 stop
        // orders, never negotiated-deal ones.
        if (i % 10 == 8) {
            HOST_STOP_ORDER_ROW& row = market.AddStopOrder(kFirm, code, code, true);
            // Keys and order numbers come from i, so they stay unique across all three tables.
            row.key = i, row.orderNumber = 100000 + i, row.secIndex = secIndex;
        } else if (i % 10 == 9) {
            HOST_NEG_DEAL_ORDER_ROW& row = market.AddNegDealOrder(kFirm, code, code, true);
            row.key = i, row.orderNumber = 100000 + i, row.secIndex = secIndex;
        } else {
            HOST_ORDER_ROW& row = market.AddOrder(kFirm, code, code, true);
            row.key = i, row.orderNumber = 100000 + i, row.secIndex = secIndex;
        }
    }
}

// Plans `count` sales of one unit at the market price. The client changes fastest, then the
// security: i = 250 is C0050 selling S0002. The first 1000 orders are distinct client and security
// pairs; from i = 1000 the pairs repeat.
std::list<CLOSE_PLANNED_ORDER> Plan(HostMarket& market, int count) {
    std::list<CLOSE_PLANNED_ORDER> planned;
    for (int i = 0; i < count; ++i) {
        const std::string client = bench::Code("C", i % kClients, 4);
        const std::string security = bench::Code("S", (i / kClients) % kPlannedSecurities, 4);
        CLOSE_ORDER order(kCloseMarketStock, 0);
        order.SetClassCode("TQBR");
        order.SetSecCode(security.c_str());
        order.SetFirmCode(kFirm);
        order.SetClientCode(client.c_str());
        // The indices are looked up in the market passed in, so a plan must be made again after
        // that market is rebuilt.
        order.ClassIndex = market.ClassIndex("TQBR");
        order.SecIndex = market.SecIndex("TQBR", security);
        order.Sell = 1;
        order.Price = kMarketOrderPrice;
        order.QtyDivisor = 1;
        order.RawQty = 1;
        planned.push_back({order, FIRM_CLIENT_TAG(kFirm, client.c_str(), "")});
    }
    return planned;
}

}  // namespace

int main(int argc, char** argv) {
    const int plannedCount = argc > 1 ? atoi(argv[1]) : 1000;
    const int activeCount = argc > 2 ? atoi(argv[2]) : 100000;
    const int resultClients = argc > 3 ? atoi(argv[3]) : 10000;
    // atoi gives 0 for text that is no number, which is refused here too. At least kClients active
    // orders are needed for every even client to get its blocking order.
    if (plannedCount <= 0 || activeCount < kClients || resultClients <= 0) {
        fprintf(stderr, "usage: close_execution_bench [PLANNED_ORDERS] [ACTIVE_ORDERS>=%d] [RESULT_CLIENTS]\n", kClients);
        return 2;
    }
    InitCommonControls();
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    BuildMarket(sim.Market(), activeCount);
    CVemoPluginModule module(GetModuleHandleA(nullptr));
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    module.InitEx(nullptr, &sim.Functions(), &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);
    CreateEventBus();

    // Each run on a fresh market: a run kills and sends, which changes what the next would meet.
    std::vector<double> collects, executes, hostSends;
    bool complete = true;
    size_t sent = 0;
    for (int run = 0; run < bench::kRuns; ++run) {
        // The first run uses the market built before the module started; later ones rebuild it
        // outside the timed parts.
        if (run > 0) {
            sim.Reset();
            sim.SetRecording(false);
            BuildMarket(sim.Market(), activeCount);
        }
        const std::list<CLOSE_PLANNED_ORDER> planned = Plan(sim.Market(), plannedCount);
        CLOSE_ORDER_COUNTS counts;
        CLOSE_EXECUTION result;
        // The reading of the order tables alone, as the run does it first.
        CLOSE_ACTIVE_ORDERS orders, stopOrders, negDealOrders;
        double start = bench::ThreadCpuSeconds();
        CollectActiveOrders(orders, stopOrders, negDealOrders);
        collects.push_back(bench::ThreadCpuSeconds() - start);
        start = bench::ThreadCpuSeconds();
        ExecuteClosingOrders(planned, true, "", false, counts, CLOSING_PORTS(), result);
        executes.push_back(bench::ThreadCpuSeconds() - start);
        sent = sim.Market().sentTransactions.size();
        // The terminal's part of the sends, alone: the same transactions handed to it again.
        const auto transactions = sim.Market().sentTransactions;
        start = bench::ThreadCpuSeconds();
        for (const SimSentTransaction& t : transactions) {
            int id = -1;
            char error[1024];
            CFrontClient::SendTransaction(t.classIndex, t.position, t.text.c_str(), false, &id, error, sizeof error);
        }
        hostSends.push_back(bench::ThreadCpuSeconds() - start);
        // Every planned order must be counted as sent or waiting, and one run that falls short
        // keeps this false for good.
        complete = complete && result.Sent + result.Waiting == static_cast<uint64_t>(plannedCount);
    }
    const bench::Sample collect = bench::Summarize(collects), execute = bench::Summarize(executes),
                        hostSend = bench::Summarize(hostSends);
    printf("close_execution_bench planned=%d active=%d transactions=%zu total_ms=%.1f host_send_ms=%.1f "
           "(reading the order tables alone: %.1f ms)\n",
           plannedCount, activeCount, sent, execute.median * 1e3, hostSend.median * 1e3, collect.median * 1e3);
    const char* name = "close execution";
    const std::string size = " (" + std::to_string(plannedCount) + " orders, " + std::to_string(activeCount) + " active)";
    // An aim of 0 means no aim, so the verdict is shown as "-".
    bench::Timed(name, "execution: kills and sends" + size, execute, 1e3, "ms", 0);
    bench::Shown(name, "  of it: the terminal taking the transactions", hostSend, 1e3, "ms");
    bench::Shown(name, "  of it: the order tables read", collect, 1e3, "ms");
    bench::Counted(name, "orders sent or waiting of " + std::to_string(plannedCount), complete ? 1 : 0, "all", complete);

    CLOSE_SENT_REQUESTS requests;
    std::vector<std::string> failed;
    CLOSE_ORDER_COUNTS partial;
    for (int i = 0; i < resultClients; ++i) {
        const std::string code = bench::Code("R", i, 4);
        // Request numbers start at 1. Every third client has failed and every second has a partial
        // count of 1 or 3, so some are in both: i = 6 is failed with a count of 3.
        requests[i + 1] = code;
        if (i % 3 == 0) failed.push_back(code);
        if (i % 2 == 0) partial[code] = 1 + i % 4;
    }
    CVantrel_ClosingResultDlg dialog(-1, requests, failed, partial);
    std::vector<double> refreshes;
    // The CPU clock moves in ticks of milliseconds, so one reading covers 20 refreshes and is
    // divided by 20; a 10 ms tick then weighs 0.5 ms a refresh.
    constexpr int kRefreshes = 20;
    // Queued before DoModal, because the refreshes are measured while the dialog is open; the IDOK
    // at the end closes it.
    sim.Script().modalActions.push_back([&](HWND window) {
        for (int run = 0; run < bench::kRuns; ++run) {
            const double start = bench::ThreadCpuSeconds();
            for (int i = 0; i < kRefreshes; ++i) dialog.Refresh();
            refreshes.push_back((bench::ThreadCpuSeconds() - start) / kRefreshes);
        }
        SendMessageA(window, WM_COMMAND, IDOK, 0);
    });
    dialog.DoModal(sim.MainWindow());
    const bench::Sample refresh = bench::Summarize(refreshes);
    printf("close_execution_bench result_clients=%d refresh_ms=%.2f\n", resultClients, refresh.median * 1e3);
    bench::Timed(name, "closing result refreshed (" + std::to_string(resultClients) + " clients)", refresh, 1e3, "ms",
                 50);
    DestroyEventBus();
    // No refresh times means the dialog's action never ran. That counts as a failure, since an
    // empty sample's median of 0 would otherwise look like a very fast refresh.
    return bench::Failed() || refreshes.empty() ? 1 : 0;
}

}  // namespace close_execution_bench
