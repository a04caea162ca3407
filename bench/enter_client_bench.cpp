// The "Enter client" dialog over many client codes of the simulated terminal: the time from asking for
// the dialog until it runs its message loop (filled and shown), and the time of a character typed into
// its client box until the box finds the first client that begins with the text typed so far. Both with
// the module's own item vector (the "VirtualCombo" setting, on by default) and with the system's combo
// box. In CPU time, the median and spread of five runs; a run types the code one character at a time,
// again and again, until it has used enough of the clock. The terminal's own part of the opening (its
// loop over its table and its answers) and its themed-controls library's part (the stand-in's copy of
// the items into the system's combo box) are measured alone and shown beside it: the opening's figure
// holds them. So is the system combo box's own part of the opening with the system combo box, measured
// alone right after each such opening: the module's part of that opening is the one less the other, run
// by run. The system's part at half the items shows how it grows.
//
//   enter_client_bench.exe [CODES]      (default 100000)
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_module.h"
#include "bench_support.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/ui/plugin_wnd.h"
#include "framework/ui/virtual_list.h"
#include "hostsim.h"
#include "pickers/client_code_dlgs.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace enter_client_bench {

namespace {

class BenchSettings : public CVantrel_Settings {
public:
    void UseVirtualCombo(bool on) { m_virtualCombo = on; }
};

struct Figures {
    std::vector<double> open;  // CPU seconds of each run's opening
    std::vector<double> key;   // CPU seconds per character typed, of each run
    int items = 0;
    bool found = true;
};

std::string ComboItemText(HWND combo, int index) {
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return std::string();
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

// Opens the dialog, types `typed` one character at a time (again and again, from an empty box) and
// cancels; adds the run's figures.
void RunDialog(HostSim& sim, const std::string& typed, Figures& figures) {
    const std::map<std::string, std::string> entries;
    std::string code;
    double start = 0;
    bool found = false;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        figures.open.push_back(bench::ThreadCpuSeconds() - start);
        HWND combo = GetDlgItem(dialog, IDC_CLIENT_CODE);
        HWND edit = GetWindow(combo, GW_CHILD);
        figures.items = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
        SetFocus(edit);
        double used = 0;
        int chars = 0;
        for (int round = 0; round < 50 && (round == 0 || used < bench::kLeastRunSeconds); ++round) {
            SetWindowTextA(edit, "");
            std::string sofar;
            int index = -1;
            for (char c : typed) {
                sofar += c;
                const double begin = bench::ThreadCpuSeconds();
                SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
                index = static_cast<int>(SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(sofar.c_str())));
                used += bench::ThreadCpuSeconds() - begin;
                ++chars;
            }
            char shown[64] = {};
            GetWindowTextA(edit, shown, sizeof shown);
            found = index >= 0 && shown == typed && ComboItemText(combo, index) == typed;
        }
        figures.key.push_back(used / std::max(chars, 1));
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    });
    start = bench::ThreadCpuSeconds();
    const bool ok = RunEnterClientDlg(&code, &entries, sim.MainWindow());
    // Cancelled: nothing chosen.
    figures.found = figures.found && found && !ok && code.empty();
}

// What the terminal spends answering the dialog's questions, without the dialog; false when it did not
// answer them all.
bool HostPart() {
    const int rows = CFrontClient::GetTableRowCount(5);
    int answered = 0;
    for (int i = 0; i < rows; ++i) {
        char code[13] = {};
        if (!CFrontClient::GetClientCode(i, code, sizeof code)) continue;
        if (CFrontClient::ClientCodeToFio(code)) ++answered;
    }
    return answered == rows;
}

// What the themed-controls library spends when a virtual combo box of that many items first selects
// an item: the stand-in copies the items into the system's combo box (the terminal's library draws from
// the callbacks instead), which the dialog's opening pays inside its figure.
struct LibraryCombo {
    HWND combo = nullptr;
    void Make(HWND parent, const std::vector<std::string>& texts) {
        combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWN | WS_VSCROLL, 0, 0, 200, 200, parent,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
        AttachVirtualCombo(combo, ComboCompareItemText);
        VIRTUAL_LIST* list = GetVirtualList(combo);
        for (const std::string& text : texts) VirtualListAddItem(list, text.c_str(), 0);
    }
    void Select() { SendMessageA(combo, CB_SETCURSEL, 0, 0); }
    void Destroy() {
        if (combo) DestroyWindow(combo);
        combo = nullptr;
    }
};

// What the system's combo box spends taking that many items, one message each: with the system combo
// box (the "VirtualCombo" setting off) this is most of the opening's figure, the module's own part being
// the terminal's answers.
struct SystemCombo {
    HWND combo = nullptr;
    void Make(HWND parent) {
        combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWN | WS_VSCROLL, 0, 0, 200, 200, parent,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    void Fill(const std::vector<std::string>& texts) {
        SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
        SendMessageA(combo, CB_INITSTORAGE, texts.size(), static_cast<LPARAM>(texts.size() * 13));
        for (const std::string& text : texts) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    void Destroy() {
        if (combo) DestroyWindow(combo);
        combo = nullptr;
    }
};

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
    bench::BenchModule module;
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

    bool answered = true;
    const bench::Sample host = bench::PerOperation([&] { answered = HostPart() && answered; }, 20);
    std::vector<std::string> texts(table.begin(), table.end());
    texts.insert(texts.begin(), "<Default>");
    const std::vector<std::string> half(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(texts.size() / 2));
    SystemCombo system;
    // What the system's combo box takes of `items`, alone: CPU seconds.
    auto systemFill = [&](const std::vector<std::string>& items) {
        system.Make(sim.MainWindow());
        const double start = bench::ThreadCpuSeconds();
        system.Fill(items);
        const double used = bench::ThreadCpuSeconds() - start;
        system.Destroy();
        return used;
    };
    Figures figures[2];
    std::vector<double> systemParts, systemHalves, moduleParts;
    for (int run = 0; run < bench::kRuns; ++run) {
        for (bool virtualCombo : {true, false}) {
            settings.UseVirtualCombo(virtualCombo);
            RunDialog(sim, typed, figures[virtualCombo ? 0 : 1]);
        }
        // The system combo box's opening less what the system's combo box alone takes of its items, right
        // after it: the module's part of that opening.
        systemParts.push_back(systemFill(texts));
        moduleParts.push_back(std::max(0.0, figures[1].open.back() - systemParts.back()));
        systemHalves.push_back(systemFill(half));
    }
    LibraryCombo library;
    const bench::Sample libraryPart = bench::PerOperation(
        bench::kRuns, 1,
        [&] {
            library.Destroy();
            library.Make(sim.MainWindow(), texts);
        },
        [&] { library.Select(); });
    library.Destroy();
    const bench::Sample systemPart = bench::Summarize(systemParts);
    const bench::Sample systemHalf = bench::Summarize(systemHalves);
    const bench::Sample modulePart = bench::Summarize(moduleParts);
    const std::string size = " (" + std::to_string(codes) + " codes)";
    for (bool virtualCombo : {true, false}) {
        const Figures& f = figures[virtualCombo ? 0 : 1];
        const bench::Sample open = bench::Summarize(f.open);
        const bench::Sample key = bench::Summarize(f.key);
        const char* kind = virtualCombo ? "virtual" : "system";
        printf("enter_client_bench codes=%d combo=%s items=%d open_ms=%.1f host_part_ms=%.1f library_part_ms=%.1f "
               "char_ms=%.2f found=%s\n",
               codes, kind, f.items, open.median * 1e3, host.median * 1e3, virtualCombo ? libraryPart.median * 1e3 : 0.0,
               key.median * 1e3, f.found ? "yes" : "no");
        const std::string combo = std::string(", ") + kind + " combo box";
        if (virtualCombo) {
            bench::Timed("enter client", "open" + combo + size, open, 1e3, "ms", 100);
        } else {
            // The system's combo box grows its storage a few items at a time, however much room it was
            // asked for: what it takes of the items grows with their square (shown below at half and
            // whole). That is the platform's control; the module's part of the opening has the aim.
            bench::Shown("enter client", "open" + combo + size, open, 1e3, "ms");
            bench::Timed("enter client", "  of it: the module's part (the open less the system's combo box alone, per run)",
                         modulePart, 1e3, "ms", 100);
        }
        bench::Timed("enter client", "keystroke" + combo + size, key, 1e3, "ms", 20);
        bench::Counted("enter client", "items listed, typed code found" + combo, f.items, std::to_string(codes + 1),
                       f.found && f.items == codes + 1);
    }
    bench::Shown("enter client", "  of the opening: the terminal's answers", host, 1e3, "ms");
    bench::Shown("enter client", "  of the opening, virtual combo box: the library stand-in's copy", libraryPart, 1e3,
                 "ms");
    bench::Shown("enter client", "  of the opening, system combo box: the system's combo box taking the items",
                 systemPart, 1e3, "ms");
    bench::Shown("enter client", "  the system's combo box taking half as many items", systemHalf, 1e3, "ms");
    if (!answered) bench::Counted("enter client", "terminal answered every client", 0, "all", false);
    UnregisterPluginWindowClass();
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace enter_client_bench
