// The close-positions dialog and the clients picker with many clients, as a risk manager uses them:
// the module's own time to open the dialog, the first drop-down of its clients combo, one keystroke in
// the (virtual) combo, and in the clients picker "Add all", "Clear" and moving every tenth client.
// Prints one line per figure.
//
//   close_positions_bench.exe [CLIENTS]      (default 100000)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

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

namespace {

double Now() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return now.QuadPart * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void Click(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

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

    // The dialog: opening (the module's part), the first drop-down, a keystroke.
    double openMs = 0, dropMs = 0, keyMs = 0;
    LRESULT listed = 0;
    {
        const double start = Now();
        std::unique_ptr<CVantrel_ClosePosDlg> dialog(new CVantrel_ClosePosDlg(clients, {*clients.begin()}));
        sim.Script().modalActions.push_back([&](HWND window) {
            openMs = Now() - start;
            HWND combo = GetDlgItem(window, IDC_CP_CLIENTS);
            double t = Now();
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_CP_CLIENTS, CBN_DROPDOWN), reinterpret_cast<LPARAM>(combo));
            dropMs = Now() - t;
            listed = SendMessageA(combo, CB_GETCOUNT, 0, 0);
            t = Now();
            SendMessageA(combo, WM_CHAR, 'C', 0);
            keyMs = Now() - t;
            Click(window, IDCANCEL);
        });
        dialog->DoModal(nullptr);
    }
    ok = ok && listed == count;
    printf("close_positions_bench clients=%d open_dialog_ms=%.1f\n", count, openMs);
    printf("close_positions_bench clients=%d first_dropdown_ms=%.1f listed=%ld\n", count, dropMs, static_cast<long>(listed));
    printf("close_positions_bench clients=%d combo_keystroke_ms=%.2f\n", count, keyMs);

    // The module's own part of the first drop-down: the fill of a virtual combo's item vector, without
    // the control library copying the items into the control.
    double fillMs = 0;
    {
        HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 0, 0, 200,
                                     150, owner, nullptr, nullptr, nullptr);
        AttachVirtualCombo(combo, ComboCompareItemText);
        const double t = Now();
        FillClientsComboItems(combo, &clients, true, 1, nullptr, 0);
        fillMs = Now() - t;
        DestroyWindow(owner);
    }
    printf("close_positions_bench clients=%d first_dropdown_module_fill_ms=%.1f\n", count, fillMs);

    // The picker: "Add all", "Clear", every tenth client moved. The host's control library refills both
    // virtual lists after each of them; its part is measured by refilling them once more.
    double addAllMs = 0, clearMs = 0, scatteredMs = 0, refillMs = 0;
    LRESULT moved = 0;
    std::set<FIRM_CLIENT_TAG> selected;
    {
        CVantrel_SelectClientsDlg picker(clients, selected);
        sim.Script().modalActions.push_back([&](HWND window) {
            double t = Now();
            Click(window, kIdAddAllButton);
            addAllMs = Now() - t;
            t = Now();
            Click(window, kIdClearButton);
            clearMs = Now() - t;
            HWND list = GetDlgItem(window, kIdAvailableList);
            const int scattered = count / 10;
            for (int i = 0; i < scattered; ++i) SendMessageA(list, LB_SETSEL, TRUE, i * 10);
            t = Now();
            Click(window, kIdAddButton);
            scatteredMs = Now() - t;
            moved = SendMessageA(GetDlgItem(window, kIdSelectedList), LB_GETCOUNT, 0, 0);
            t = Now();
            ycontrols::vlists::Refill(GetDlgItem(window, kIdAvailableList));
            ycontrols::vlists::Refill(GetDlgItem(window, kIdSelectedList));
            refillMs = Now() - t;
            Click(window, IDOK);
        });
        picker.DoModal(nullptr);
    }
    ok = ok && moved == count / 10 && selected.size() == static_cast<size_t>(count / 10);
    printf("close_positions_bench clients=%d picker_add_all_ms=%.1f\n", count, addAllMs);
    printf("close_positions_bench clients=%d picker_clear_ms=%.1f\n", count, clearMs);
    printf("close_positions_bench clients=%d picker_move_%d_scattered_ms=%.1f\n", count, count / 10, scatteredMs);
    printf("close_positions_bench clients=%d picker_control_library_refill_of_both_lists_ms=%.1f\n", count, refillMs);
    DestroyEventBus();
    UnregisterPluginWindowClass();
    sim.Reset();
    return ok ? 0 : 1;
}
