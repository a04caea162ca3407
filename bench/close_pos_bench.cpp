// The close-positions dialog's own work against the simulated terminal: the client test with its
// position filters over many margin rows (criterion "with funds level", a small share of the clients
// below their level and holding a security position), and the result list filled with many planned
// orders and sorted again by a number column; the list control stand-in's own part of the fill (the
// same rows put straight into it) shown beside. In CPU time, the median and spread of five runs.
//
//   close_pos_bench.exe [ROWS] [ORDERS]      (defaults 100000 and 10000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "closing/plan/client_choice.h"
#include "closing/ui/close_pos_dlg.h"
#include "framework/host/plugin_module.h"
#include "hostsim.h"
#include "model/margin_row.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace close_pos_bench {

int main(int argc, char** argv) {
    const int rows = argc > 1 ? atoi(argv[1]) : 100000;
    const int orders = argc > 2 ? atoi(argv[2]) : 10000;
    if (rows <= 0 || orders <= 0) {
        fprintf(stderr, "usage: close_pos_bench [ROWS] [ORDERS]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    HostMarket& market = sim.Market();
    auto settings = std::make_unique<CVantrel_Settings>();
    market.AddFirm("F1");
    market.AddClass("TQBR", "Shares", "F1");
    SimSecurity& sber = market.AddSecurity("TQBR", "SBER");
    sber.row.lotSize = 10;
    sber.row.type = 1;
    sber.row.priceScale = 2;
    sim.MdiClient();  // the thread's first windows are the terminal's, not the dialog's
    HOST_FUNCTION_TABLE table = sim.Functions();
    auto module = std::make_unique<CVemoPluginModule>(GetModuleHandleA(nullptr));
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    module->InitEx(nullptr, &table, &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);
    HOST_APPEARANCE look = module->GetHostAppearance();
    look.size = sizeof look;
    look.textCharWidth = 7;
    look.numberCharWidth = 8;
    look.lineHeight1 = look.lineHeight2 = 18;
    module->SetHostAppearance(&look);

    // ----- the client test over the rows: one client in a hundred is below its funds level.
    std::vector<std::unique_ptr<CVantrel_MarginRow>> margin;
    margin.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        const std::string code = bench::Code("C", i, 6);
        market.AddClient("F1", code);
        const bool below = i % 100 == 0;
        if (below) market.AddDepoPosition("F1", code, "L01", "SBER", 0, 10).classCode = "TQBR";
        auto row = std::make_unique<CVantrel_MarginRow>("F1", code.c_str(), "", 0, -1);
        row->SetMarketType(FIRM_CLIENT::kSpotMarket);
        row->SetClientType(4);
        row->SetSpotFundsLevel(below ? 0.5 : 1.5);
        margin.push_back(std::move(row));
    }
    CLOSE_FILTER filter;
    filter.stock = true;
    CLOSE_RUN_PARAMS params;
    params.criterion = 1;
    params.filters = &filter;
    const CLOSE_RUN_OPTIONS options;
    const CLOSING_RUN_SETTINGS runSettings = CLOSING_RUN_SETTINGS::FromSettings(nullptr);
    int taken = 0;
    const bench::Sample test = bench::PerOperation(
        [&] {
            taken = 0;
            for (auto& row : margin) {
                taken += IsClientTaken(*row, params, options, runSettings, nullptr, nullptr) ? 1 : 0;
            }
        },
        100);
    printf("client test and position filters: %d rows, %d taken, %.1f ms (%.3f us a row)\n", rows, taken,
           test.median * 1e3, test.median * 1e6 / rows);

    // ----- the result list: filled with the orders, then sorted by quantity and back.
    const std::set<FIRM_CLIENT_TAG> clients = {FIRM_CLIENT_TAG("F1", "C000000", "")};
    CVantrel_ClosePosDlg dialog(clients, {}, CLOSING_PORTS());
    std::vector<double> fills, sorts, raws;
    int shown = 0;
    sim.Script().modalActions.push_back([&](HWND window) {
        for (int i = 0; i < orders; ++i) {
            CLOSE_ORDER order(kCloseMarketStock);
            order.SetClientCode(bench::Code("C", i % 1000, 6).c_str());
            order.SetClassCode("TQBR");
            order.SetSecCode("SBER");
            order.SetFirmCode("F1");
            order.Price = 100 + i % 7;
            order.PriceDecimals = 2;
            order.CurrencyDecimals = 2;
            order.RawQty = 1 + (i * 7919) % 1000;
            order.QtyDivisor = 1;
            dialog.plannedOrders.push_back(CLOSE_PLANNED_ORDER{order, FIRM_CLIENT_TAG("F1", order.ClientCode, "")});
        }
        dialog.FillResultList();
        HWND list = GetDlgItem(window, IDC_CP_RESULTS);
        shown = GetNRows(list) - 1;
        int qtyColumn = -1;
        for (int i = 0; i < GetNColumns(list); ++i) {
            if (GetProperty(list, 0, i, kListPropData) == kResultColumnQty) qtyColumn = i;
        }
        const LIST_SORT_FIELD byQty = {qtyColumn, 1};
        for (int run = 0; run < bench::kRuns; ++run) {
            // The list control's own part: the rows deleted and the same rows inserted straight into it, in
            // the same order and with its redrawing off, as the fill below does through the module.
            ListDefSortEnableEx(list, nullptr, nullptr, 0, 0);
            double start = bench::ThreadCpuSeconds();
            SendMessageA(list, WM_SETREDRAW, FALSE, 0);
            DelLines(list, 1, GetNRows(list) - 1);
            for (CLOSE_PLANNED_ORDER& planned : dialog.plannedOrders) InsLineWithData(list, &planned);
            SendMessageA(list, WM_SETREDRAW, TRUE, 0);
            InvalidateRect(list, nullptr, TRUE);
            raws.push_back(bench::ThreadCpuSeconds() - start);
            start = bench::ThreadCpuSeconds();
            dialog.FillResultList();
            fills.push_back(bench::ThreadCpuSeconds() - start);
            start = bench::ThreadCpuSeconds();
            ListSetSortFields(list, 1, &byQty);
            ListSetSortFields(list, 0, nullptr);
            sorts.push_back(bench::ThreadCpuSeconds() - start);
        }
        SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal(nullptr);
    const bench::Sample fill = bench::Summarize(fills), raw = bench::Summarize(raws), sort = bench::Summarize(sorts);
    printf("result list: %d orders shown, filled in %.1f ms; the same rows put straight into the list control %.1f ms; "
           "sorted by quantity and back in %.1f ms\n",
           shown, fill.median * 1e3, raw.median * 1e3, sort.median * 1e3);
    const char* name = "close positions";
    bench::Sample perRow = test;
    perRow.median /= rows;
    perRow.spread /= rows;
    bench::Shown(name, "client test with position filters, per row (" + std::to_string(rows) + " rows)", perRow, 1e6,
                 "us");
    bench::Timed(name, "result list filled (" + std::to_string(orders) + " orders)", fill, 1e3, "ms", 100);
    bench::Shown(name, "  of it: the same rows put straight into the list stand-in", raw, 1e3, "ms");
    bench::Timed(name, "result list sorted by quantity and back", sort, 1e3, "ms", 50);
    bench::Counted(name, "orders shown of " + std::to_string(orders), shown, std::to_string(orders), shown == orders);
    module.reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace close_pos_bench
