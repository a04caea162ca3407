// The closing-instruments picker over a terminal that knows many instruments: the picker opened first
// after the terminal's instruments changed (its set built and both lists filled) and opened again
// (the set kept, the host's instruments read and compared), each refill of the available list after
// typing in its filter edit, and "Add all". In CPU time, the median and spread of five runs. Shown
// beside them: the engine's instrument set built alone, the terminal's part of it (its class and
// security rows read), the check that keeps the set, and the list-control stand-in's part of a refill.
// The first open of a session, with no earlier set and none of its memory, is measured in processes of
// its own: each starts this program again, which opens the picker once and prints its time.
//
//   close_securities_bench.exe [INSTRUMENTS]      (default 100000)
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "closing/orders/instrument_set.h"
#include "closing/ui/select_close_securities_dlg.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"
#include "hostsim.h"
#include "platform/vazozu.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace close_securities_bench {

namespace {

// The thread's CPU time in ms.
double NowMs() { return bench::ThreadCpuSeconds() * 1000; }

template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    lstrcpynA(field, text.c_str(), static_cast<int>(N));
}

// Six in ten instruments are shares, three futures on a base asset each of ten share, one an option
// on a futures contract; every class holds at most 5,000 of them. The base assets' rows are linked by
// index, as the terminal links them.
void BuildMarket(HostMarket& market, int instruments) {
    const int shares = instruments * 6 / 10;
    const int futures = instruments * 3 / 10;
    const int options = instruments - shares - futures;
    auto classFor = [&](const char* prefix, int index) {
        const std::string code = prefix + std::to_string(index / 5000);
        if (market.ClassIndex(code) < 0) market.AddClass(code);
        return code;
    };
    std::vector<int> shareIndex;
    for (int i = 0; i < shares; ++i) {
        char code[16];
        snprintf(code, sizeof code, "S%06d", i);
        SimSecurity& sec = market.AddSecurity(classFor("SHR", i), code);
        sec.row.type = 1;
        Put(sec.row.name, "Share of company number " + std::to_string(i));
        shareIndex.push_back(sec.row.ownIndex);
    }
    std::vector<int> futureIndex;
    for (int i = 0; i < futures; ++i) {
        char code[16];
        snprintf(code, sizeof code, "F%06d", i);
        SimSecurity& sec = market.AddSecurity(classFor("FUT", i), code);
        sec.row.type = 3;
        const int base = shareIndex[static_cast<size_t>(i % std::max(1, shares / 10))];
        sec.row.underlyingIndex = base;
        Put(sec.row.underlyingCode, RowText(market.securities[static_cast<size_t>(base)].row.code));
        Put(sec.row.name, "Futures contract " + std::to_string(i));
        futureIndex.push_back(sec.row.ownIndex);
    }
    for (int i = 0; i < options; ++i) {
        char code[16];
        snprintf(code, sizeof code, "O%06d", i);
        SimSecurity& sec = market.AddSecurity(classFor("OPT", i), code);
        sec.row.type = 4;
        const int base = futureIndex.empty() ? -1 : futureIndex[static_cast<size_t>(i) % futureIndex.size()];
        sec.row.underlyingIndex = base;
        if (base >= 0) Put(sec.row.underlyingCode, RowText(market.securities[static_cast<size_t>(base)].row.code));
        Put(sec.row.name, "Option " + std::to_string(i));
    }
}

// Reads every class and security row as the set's building does: the terminal's part of it.
void ReadRows() {
    const int classes = CFrontClient::GetClassCount();
    for (int c = 0; c < classes; ++c) {
        CLASS_INFO cls;
        if (!cls.Load(c, true)) continue;
        for (int i = 0; i < cls.securityCount; ++i) {
            SEC_INFO sec;
            sec.Load(cls.securities[i], false);
        }
    }
}

// The picker's first open in a process of its own, in ms, or -1: what the program started with
// kSessionArgument printed.
const char kSessionArgument[] = "--first-open-of-session";

double FirstOpenOfSession(int instruments) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    // The benchmarks' program runs this one by its name.
    std::string command = std::string("\"") + path + "\" close_securities_bench " + std::to_string(instruments) + " " + kSessionArgument;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                        &process);
    CloseHandle(writeEnd);
    std::string output;
    char buffer[256];
    DWORD got = 0;
    while (started && ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) output.append(buffer, got);
    CloseHandle(readEnd);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    const size_t at = output.find("first_open_of_session_ms=");
    if (code != 0 || at == std::string::npos) return -1;
    return atof(output.c_str() + at + strlen("first_open_of_session_ms="));
}

struct Figures {
    double open = 0;
    double listRefill = 0;
    std::vector<std::pair<std::string, double>> refills;
    double addAll = 0;
    int availableAfterOpen = 0;
    int selectedAfterAddAll = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int instruments = argc > 1 ? atoi(argv[1]) : 100000;
    const bool sessionRun = argc > 2 && strcmp(argv[2], kSessionArgument) == 0;
    if (instruments <= 0) {
        fprintf(stderr, "usage: close_securities_bench [INSTRUMENTS]\n");
        return 2;
    }
    InitCommonControls();
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    BuildMarket(sim.Market(), instruments);
    sim.MdiClient();

    auto module = std::make_unique<CVemoPluginModule>(GetModuleHandleA(nullptr));
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    module->InitEx(nullptr, &sim.Functions(), &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);
    CVantrel_Settings settings;
    CVantrel_RememberedValues::SetSelCloseSecDlgShowSpot(true);
    CVantrel_RememberedValues::SetSelCloseSecDlgShowFut(true);

    CLOSE_INSTRUMENT_PARAMS params;
    params.Permissions.ByFundsLevel = 1;
    params.Permissions.Derivatives = 1;
    params.Permissions.Options = 1;
    params.ClosingType = 0;
    params.AtUcp = 1;
    if (sessionRun) {
        std::vector<RULE_INSTRUMENT> list;
        unsigned char onlyFixed = 0;
        double opened = -1;
        const double start = NowMs();
        CVantrel_SelectCloseSecuritiesDlg first(params, &list, &onlyFixed);
        sim.Script().modalActions.push_back([&](HWND window) {
            opened = NowMs() - start;
            SendMessageA(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
        });
        first.DoModal(nullptr);
        printf("first_open_of_session_ms=%.3f\n", opened);
        fflush(stdout);
        return opened >= 0 ? 0 : 1;
    }
    // Before this process has built any set: each run in a process of its own.
    std::vector<double> sessionOpen;
    bool sessionsRan = true;
    for (int run = 0; run < bench::kRuns; ++run) {
        const double ms = FirstOpenOfSession(instruments);
        sessionsRan = sessionsRan && ms >= 0;
        if (ms >= 0) sessionOpen.push_back(ms / 1000);
    }

    size_t setEntries = 0;
    const bench::Sample setBuild = bench::PerOperation(
        [&] { setEntries = BuildInstrumentSet(kInstrumentScopeAll, nullptr, nullptr, nullptr).size(); }, 20);
    const bench::Sample rows = bench::PerOperation(ReadRows, 20);
    GetSharedInstrumentSet();
    const bench::Sample kept = bench::PerOperation([] { GetSharedInstrumentSet(); }, 20);
    // A change of one instrument's name: the next picker builds its set anew.
    HOST_SEC_ROW& changed = sim.Market().securities.front().row;
    const std::string oldName = RowText(changed.name);
    auto changeInstrument = [&] { Put(changed.name, RowText(changed.name) == oldName ? oldName + " (renamed)" : oldName); };

    const char* const filters[] = {"S", "S0", "S00012", "OPTION 1", "ZZZ", ""};
    constexpr int kFilters = sizeof filters / sizeof filters[0];
    std::vector<double> firstOpen, open, addAll, refills[kFilters], worst, listRefill;
    bool complete = true;
    for (int run = 0; run < bench::kRuns; ++run) {
        std::vector<RULE_INSTRUMENT> list;
        unsigned char onlyFixed = 0;
        changeInstrument();
        {
            const double start = NowMs();
            CVantrel_SelectCloseSecuritiesDlg first(params, &list, &onlyFixed);
            sim.Script().modalActions.push_back([&](HWND window) {
                firstOpen.push_back((NowMs() - start) / 1000);
                SendMessageA(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
            });
            first.DoModal(nullptr);
        }
        Figures figures;
        const double start = NowMs();
        CVantrel_SelectCloseSecuritiesDlg dialog(params, &list, &onlyFixed);
        sim.Script().modalActions.push_back([&](HWND window) {
            figures.open = NowMs() - start;
            figures.availableAfterOpen = static_cast<int>(SendDlgItemMessageA(window, 992, LB_GETCOUNT, 0, 0));
            // The clock moves in ticks: the stand-in refills until it has used a few of them.
            const double listStart = NowMs();
            int listRefills = 0;
            while (listRefills < 1000 && (listRefills == 0 || NowMs() - listStart < 50)) {
                ycontrols::vlists::Refill(GetDlgItem(window, 992));
                ++listRefills;
            }
            figures.listRefill = (NowMs() - listStart) / listRefills;
            // Typing narrows the list step by step, then clearing the edit brings every instrument back.
            for (const char* text : filters) {
                SetDlgItemTextA(window, IDC_CLOSE_SEC_AVAILABLE_FILTER, text);
                const double refill = NowMs();
                SendMessageA(window, WM_TIMER, IDC_CLOSE_SEC_AVAILABLE_FILTER, 0);
                figures.refills.emplace_back(text, NowMs() - refill);
            }
            const double add = NowMs();
            SendMessageA(GetDlgItem(window, 994), BM_CLICK, 0, 0);
            figures.addAll = NowMs() - add;
            figures.selectedAfterAddAll = static_cast<int>(SendDlgItemMessageA(window, 997, LB_GETCOUNT, 0, 0));
            SendMessageA(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
        });
        dialog.DoModal(nullptr);
        open.push_back(figures.open / 1000);
        listRefill.push_back(figures.listRefill / 1000);
        addAll.push_back(figures.addAll / 1000);
        double worstRefill = 0;
        for (size_t i = 0; i < figures.refills.size() && i < kFilters; ++i) {
            refills[i].push_back(figures.refills[i].second / 1000);
            worstRefill = std::max(worstRefill, figures.refills[i].second / 1000);
        }
        worst.push_back(worstRefill);
        // Every instrument was offered and taken: the dialog worked on the whole set.
        complete = complete && figures.availableAfterOpen > 0 &&
                   figures.selectedAfterAddAll == figures.availableAfterOpen;
    }
    printf("close_securities_bench instruments=%d set_entries=%zu instrument_set_ms=%.1f session_first_open_ms=%.1f "
           "first_open_ms=%.1f open_ms=%.1f refill_worst_ms=%.1f add_all_ms=%.1f\n",
           instruments, setEntries, setBuild.median * 1e3,
           sessionOpen.empty() ? -1.0 : bench::Summarize(sessionOpen).median * 1e3, bench::Summarize(firstOpen).median * 1e3,
           bench::Summarize(open).median * 1e3,
           bench::Summarize(worst).median * 1e3, bench::Summarize(addAll).median * 1e3);
    const std::string size = " (" + std::to_string(instruments) + " instruments)";
    const char* name = "closing instruments";
    if (sessionsRan) {
        bench::Timed(name, "picker: first open of a session" + size, bench::Summarize(sessionOpen), 1e3, "ms", 100);
    }
    bench::Counted(name, "first opens of a session measured", sessionsRan ? 1 : 0, "all", sessionsRan);
    bench::Timed(name, "picker: first open after the instruments changed" + size, bench::Summarize(firstOpen), 1e3,
                 "ms", 100);
    bench::Shown(name, "  of it: the instrument set built", setBuild, 1e3, "ms");
    bench::Shown(name, "    of that: the terminal's rows read", rows, 1e3, "ms");
    bench::Timed(name, "picker: open, instruments unchanged" + size, bench::Summarize(open), 1e3, "ms", 100);
    bench::Shown(name, "  of it: the terminal's instruments read and compared", kept, 1e3, "ms");
    bench::Shown(name, "  of a list's refill: the list-control stand-in's part", bench::Summarize(listRefill), 1e3, "ms");
    for (int i = 0; i < kFilters; ++i) {
        bench::Timed(name, std::string("picker: filter changed to \"") + filters[i] + "\"" + size,
                     bench::Summarize(refills[i]), 1e3, "ms", 50);
    }
    bench::Timed(name, "picker: Add all" + size, bench::Summarize(addAll), 1e3, "ms", 50);
    bench::Counted(name, "instruments offered and taken", complete ? 1 : 0, "all", complete);
    module.reset();
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace close_securities_bench
