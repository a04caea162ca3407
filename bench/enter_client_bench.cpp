// The "Enter client" dialog over many client codes of the simulated terminal: the time from asking for
// the dialog until it runs its message loop (filled and shown), and the time of each character typed
// into its client box until the box finds the first client that begins with the text typed so far.
// Both with the module's own item vector (the "VirtualCombo" setting, on by default) and with the
// system's combo box. The terminal's own part of the opening (its loop over its table and its
// answers) and its themed-controls library's part (the stand-in's copy of the items into the system's
// combo box) are measured alone and printed beside it, with the module's own rest.
//
//   enter_client_bench.exe [CODES]      (default 100000)
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/ui/plugin_wnd.h"
#include "framework/ui/virtual_list.h"
#include "hostsim.h"
#include "pickers/client_code_dlgs.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

int64_t Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double Milliseconds(int64_t ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return ticks * 1000.0 / static_cast<double>(frequency.QuadPart);
}

class BenchModule : public CVemoPluginModule {
public:
    BenchModule() : CVemoPluginModule(GetModuleHandleA(nullptr)) {
        PLUGIN_CALLBACK_TABLE callbacks = {};
        callbacks.size = sizeof callbacks;
        InitEx(nullptr, &HostSim::Instance().Functions(), &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);
    }
};

class BenchSettings : public CVantrel_Settings {
public:
    void UseVirtualCombo(bool on) { m_virtualCombo = on; }
};

struct Figures {
    double openMs = -1;
    double charMaxMs = 0;
    double charSumMs = 0;
    int chars = 0;
    int items = 0;
    bool found = false;
};

std::string ComboItemText(HWND combo, int index) {
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return std::string();
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

// Opens the dialog, types `typed` one character at a time and cancels.
Figures RunDialog(HostSim& sim, const std::string& typed) {
    Figures figures;
    const std::map<std::string, std::string> entries;
    std::string code;
    int64_t start = 0;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        figures.openMs = Milliseconds(Ticks() - start);
        HWND combo = GetDlgItem(dialog, IDC_CLIENT_CODE);
        HWND edit = GetWindow(combo, GW_CHILD);
        figures.items = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
        SetFocus(edit);
        SetWindowTextA(edit, "");
        std::string sofar;
        int index = -1;
        for (char c : typed) {
            sofar += c;
            const int64_t begin = Ticks();
            SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
            index = static_cast<int>(SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>(sofar.c_str())));
            const double ms = Milliseconds(Ticks() - begin);
            figures.charMaxMs = std::max(figures.charMaxMs, ms);
            figures.charSumMs += ms;
            ++figures.chars;
        }
        char shown[64] = {};
        GetWindowTextA(edit, shown, sizeof shown);
        figures.found = index >= 0 && shown == typed && ComboItemText(combo, index) == typed;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    });
    start = Ticks();
    const bool ok = RunEnterClientDlg(&code, &entries, sim.MainWindow());
    if (ok || !code.empty()) figures.found = false;  // cancelled: nothing chosen
    return figures;
}

// What the terminal spends answering the dialog's questions, without the dialog.
double HostPartMs() {
    const int64_t start = Ticks();
    const int rows = CFrontClient::GetTableRowCount(5);
    int answered = 0;
    for (int i = 0; i < rows; ++i) {
        char code[13] = {};
        if (!CFrontClient::GetClientCode(i, code, sizeof code)) continue;
        if (CFrontClient::ClientCodeToFio(code)) ++answered;
    }
    const double ms = Milliseconds(Ticks() - start);
    return answered == rows ? ms : -1;
}

// What the themed-controls library spends when a virtual combo box of that many items first selects
// an item: the stand-in copies the items into the system's combo box (the terminal's library draws from
// the callbacks instead), which the dialog's opening pays inside its figure.
double LibraryPartMs(HWND parent, const std::vector<std::string>& texts) {
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWN | WS_VSCROLL, 0, 0, 200, 200, parent,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!combo) return -1;
    AttachVirtualCombo(combo, ComboCompareItemText);
    VIRTUAL_LIST* list = GetVirtualList(combo);
    for (const std::string& text : texts) VirtualListAddItem(list, text.c_str(), 0);
    const int64_t start = Ticks();
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    const double ms = Milliseconds(Ticks() - start);
    DestroyWindow(combo);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int codes = argc > 1 ? atoi(argv[1]) : 100000;
    if (codes <= 0 || codes > 9999999) {
        fprintf(stderr, "usage: enter_client_bench [CODES]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    InitCommonControls();
    BenchModule module;
    RegisterPluginWindowClass();
    sim.MdiClient();
    sim.SetRecording(false);
    BenchSettings settings;

    std::vector<std::string>& table = sim.Market().clientCodes;
    table.clear();
    table.reserve(static_cast<size_t>(codes));
    char code[16];
    // In the terminal's own order, which is not the sorted order: a code of the middle of the range is
    // typed, so that a search cannot stop at the first items.
    for (int i = 0; i < codes; ++i) {
        snprintf(code, sizeof code, "C%07d", static_cast<int>(static_cast<int64_t>(i) * 7919 % codes));
        table.push_back(code);
    }
    snprintf(code, sizeof code, "C%07d", codes / 2 + 1);
    const std::string typed = code;

    const double hostMs = HostPartMs();
    int failures = 0;
    Figures figures[2];
    for (bool virtualCombo : {true, false}) {
        settings.UseVirtualCombo(virtualCombo);
        figures[virtualCombo ? 0 : 1] = RunDialog(sim, typed);
    }
    // The library's copy alone, the best of three: it varies with the heap's state more than the rest.
    std::vector<std::string> texts(table.begin(), table.end());
    texts.insert(texts.begin(), "<Default>");
    double libraryMs = -1;
    for (int i = 0; i < 3; ++i) {
        const double ms = LibraryPartMs(sim.MainWindow(), texts);
        if (libraryMs < 0 || ms < libraryMs) libraryMs = ms;
    }
    for (bool virtualCombo : {true, false}) {
        const Figures& f = figures[virtualCombo ? 0 : 1];
        // The library's copy is paid by the virtual combo box only.
        const double library = virtualCombo ? libraryMs : 0.0;
        printf("enter_client_bench codes=%d combo=%s items=%d open_ms=%.1f host_part_ms=%.1f library_part_ms=%.1f "
               "module_open_ms=%.1f char_max_ms=%.2f char_avg_ms=%.2f found=%s\n",
               codes, virtualCombo ? "virtual" : "system", f.items, f.openMs, hostMs, library,
               f.openMs - hostMs - library, f.charMaxMs, f.chars ? f.charSumMs / f.chars : 0.0, f.found ? "yes" : "no");
        if (!f.found || f.items != codes + 1) ++failures;
    }
    UnregisterPluginWindowClass();
    sim.Reset();
    return failures ? 1 : 0;
}
