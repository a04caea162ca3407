// The close-positions dialog and the clients picker with many clients, as a risk manager uses them: the
// time to open the dialog, the first drop-down of its clients combo, a keystroke in the (virtual) combo,
// and the picker's opening, "Add all", "Clear" and moving every tenth client. In CPU time, the median and
// spread of five runs. The control library stand-in's own part (its copy of the items into the
// control, its refill of both lists) and the module's fill of the combo's items are measured alone and
// shown beside; the figures hold them.
//
//   close_positions_bench.exe [CLIENTS]      (default 100000)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include <set>
#include <string>

#include "bench_support.h"
#include "closing/ui/close_pos_dlg.h"
#include "framework/host/plugin_module.h"
#include "framework/support/event_bus.h"
#include "framework/ui/edit_table_dialog.h"
#include "framework/ui/plugin_wnd.h"
#include "hostsim.h"
#include "model/market_table.h"
#include "pickers/clients_combo.h"
#include "pickers/selection_dlgs.h"
#include "platform/vazozu.h"
#include "framework/ui/virtual_list.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace close_positions_bench {

namespace {

// The thread's CPU time in ms.
double Now() { return bench::ThreadCpuSeconds() * 1000; }

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? atoi(argv[1]) : 100000;
    if (count < 10) {
        fprintf(stderr, "usage: close_positions_bench [CLIENTS]   (at least 10)\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    InitCommonControls();
    CVemoPluginModule module(GetModuleHandleA(nullptr));
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    module.InitEx(nullptr, &sim.Functions(), &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);
    RegisterPluginWindowClass();
    sim.MdiClient();
    CreateEventBus();
    CVantrel_Settings settings;
    settings.SetCloseByDiscounts(true);
    settings.SetCloseByMarginLevel(true);
    SetMarketEnabled(kStockMarketId, 1);

    std::set<FIRM_CLIENT_TAG> clients;
    for (int i = 0; i < count; ++i) {
        char code[16];
        snprintf(code, sizeof code, "C%07d", i);
        clients.insert(clients.end(), FIRM_CLIENT_TAG("MC0001", code, "EQTV", 0, i % 2 ? 4 : 2));
    }
    bool ok = true;

    std::vector<double> open, drop, key, fill, pickerOpen, addAll, clear, scattered, refill;
    for (int run = 0; run < bench::kRuns; ++run) {
        // The dialog: opening, the first drop-down, keystrokes.
        LRESULT listed = 0;
        {
            const double start = Now();
            std::unique_ptr<CVantrel_ClosePosDlg> dialog(
                new CVantrel_ClosePosDlg(clients, {*clients.begin()}, CLOSING_PORTS()));
            sim.Script().modalActions.push_back([&](HWND window) {
                open.push_back(Now() - start);
                HWND combo = GetDlgItem(window, IDC_CP_CLIENTS);
                double t = Now();
                SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_CP_CLIENTS, CBN_DROPDOWN),
                             reinterpret_cast<LPARAM>(combo));
                drop.push_back(Now() - t);
                listed = SendMessageA(combo, CB_GETCOUNT, 0, 0);
                t = Now();
                // A code of the middle of the list typed one character at a time, again and again until
                // the clock has moved several ticks.
                char typed[16];
                snprintf(typed, sizeof typed, "C%07d", count / 2 + 1);
                int keystrokes = 0;
                while (keystrokes < 100000 && (keystrokes == 0 || Now() - t < bench::kLeastRunSeconds * 1000)) {
                    for (const char* c = typed; *c; ++c, ++keystrokes) {
                        SendMessageA(combo, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*c)), 0);
                    }
                }
                key.push_back((Now() - t) / keystrokes);
                bench::Click(window, IDCANCEL);
            });
            dialog->DoModal(nullptr);
        }
        ok = ok && listed == count;

        // The module's own part of the first drop-down: the fill of a virtual combo's item vector, without
        // the control library copying the items into the control.
        {
            HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
            HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 0, 0,
                                         200, 150, owner, nullptr, nullptr, nullptr);
            AttachVirtualCombo(combo, ComboCompareItemText);
            const double t = Now();
            FillClientsComboItems(combo, &clients, true, 1, nullptr, 0);
            fill.push_back(Now() - t);
            DestroyWindow(owner);
        }

        // The picker: opening, "Add all", "Clear", every tenth client moved. The host's control library
        // refills both virtual lists after each of them; its part is measured by refilling them once more.
        LRESULT moved = 0;
        std::set<FIRM_CLIENT_TAG> selected;
        {
            const double start = Now();
            CVantrel_SelectClientsDlg picker(clients, selected);
            sim.Script().modalActions.push_back([&](HWND window) {
                pickerOpen.push_back(Now() - start);
                double t = Now();
                bench::Click(window, kIdAddAllButton);
                addAll.push_back(Now() - t);
                t = Now();
                bench::Click(window, kIdClearButton);
                clear.push_back(Now() - t);
                HWND list = GetDlgItem(window, kIdAvailableList);
                for (int i = 0; i < count / 10; ++i) SendMessageA(list, LB_SETSEL, TRUE, i * 10);
                t = Now();
                bench::Click(window, kIdAddButton);
                scattered.push_back(Now() - t);
                moved = SendMessageA(GetDlgItem(window, kIdSelectedList), LB_GETCOUNT, 0, 0);
                t = Now();
                ycontrols::vlists::Refill(GetDlgItem(window, kIdAvailableList));
                ycontrols::vlists::Refill(GetDlgItem(window, kIdSelectedList));
                refill.push_back(Now() - t);
                bench::Click(window, IDOK);
            });
            picker.DoModal(nullptr);
        }
        ok = ok && moved == count / 10 && selected.size() == static_cast<size_t>(count / 10);
    }
    auto ms = [](const std::vector<double>& v) {
        bench::Sample s = bench::Summarize(v);
        s.median /= 1000;
        s.spread /= 1000;
        return s;
    };
    printf("close_positions_bench clients=%d open_dialog_ms=%.1f first_dropdown_ms=%.1f combo_keystroke_ms=%.2f "
           "first_dropdown_module_fill_ms=%.1f picker_open_ms=%.1f picker_add_all_ms=%.1f picker_clear_ms=%.1f "
           "picker_move_%d_scattered_ms=%.1f picker_control_library_refill_of_both_lists_ms=%.1f\n",
           count, ms(open).median * 1e3, ms(drop).median * 1e3, ms(key).median * 1e3, ms(fill).median * 1e3,
           ms(pickerOpen).median * 1e3, ms(addAll).median * 1e3, ms(clear).median * 1e3, count / 10,
           ms(scattered).median * 1e3, ms(refill).median * 1e3);
    const std::string size = " (" + std::to_string(count) + " clients)";
    const char* name = "close positions";
    bench::Timed(name, "dialog: open" + size, ms(open), 1e3, "ms", 100);
    bench::Timed(name, "dialog: first drop-down of the clients" + size, ms(drop), 1e3, "ms", 100);
    bench::Shown(name, "  of it: the module's fill of the items", ms(fill), 1e3, "ms");
    bench::Timed(name, "dialog: keystroke in the clients combo" + size, ms(key), 1e3, "ms", 20);
    bench::Timed(name, "clients picker: open" + size, ms(pickerOpen), 1e3, "ms", 100);
    bench::Timed(name, "clients picker: Add all" + size, ms(addAll), 1e3, "ms", 50);
    bench::Timed(name, "clients picker: Clear" + size, ms(clear), 1e3, "ms", 50);
    bench::Timed(name, "clients picker: move every tenth client" + size, ms(scattered), 1e3, "ms", 50);
    bench::Shown(name, "  of each: the list stand-in's refill of both lists", ms(refill), 1e3, "ms");
    bench::Counted(name, "clients listed and moved", ok ? 1 : 0, "all", ok);
    DestroyEventBus();
    UnregisterPluginWindowClass();
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace close_positions_bench
