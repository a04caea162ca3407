// The position rollover over many clients: the checking run and the run that makes the orders, each
// over clients with long and short positions in ten securities against ten donors. Reports each run's
// CPU time per client, the module's own cost per position (the run less the part spent inside the
// simulated terminal's entries) and the terminal's share, the median and spread of five runs, at each
// size; and how much a client costs at the largest size against the smallest: a run's cost grows with
// its clients, not with their square.
//
//   position_rollover_bench.exe [CLIENTS...] [--dump FILE]   (default 100 1000 10000)
//
// With --dump the orders of both runs at the last size and the terminal's messages and message boxes
// are written to FILE, one line each, so that two builds can be compared for the same output.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_module.h"
#include "bench_support.h"
#include "host_clock.h"
#include "rollover_dump.h"
#include "rollover/position/position_rollover.h"
#include "store/storage_controller.h"
#include "core/vantrel_module.h"
#include "hostsim.h"
#include "settings/vantrel_settings.h"

namespace position_rollover_bench {

namespace {

constexpr int kSecurities = 10;
constexpr int kDonors = 10;
const char* const kFirm = "MC0001";
const char* const kTag = "EQTV";

void AddMarginClient(HostMarket& market, const std::string& code, double money) {
    market.AddMarginClient(kFirm, code, kTag, 2);
    market.AddMoneyPosition(kFirm, code, kTag, "SUR", 0, money);
}

// Every client holds the first five securities long and is short of the other five and of money; the
// donors hold plenty of everything.
void BuildMarket(HostMarket& market, int clients) {
    market.AddFirm(kFirm);
    market.AddClass("TQBR", "Shares", kFirm);
    market.AddRepoClass("RPEQ", kFirm, {3});
    for (const char* cls : {"TQBR", "RPEQ"}) {
        for (int s = 0; s < kSecurities; ++s) {
            SimSecurity& sec = market.AddSecurity(cls, bench::Code("S", s, 4));
            sec.row.type = 1;
            sec.row.lotSize = 1;
            sec.row.priceScale = 2;
            sec.row.priceStep = 1;
            strcpy(sec.row.faceCurrency, "SUR");
        }
    }
    for (int s = 0; s < kSecurities; ++s) {
        market.SetSecParam(market.SecIndex("TQBR", bench::Code("S", s, 4)), "LAST", 100 + s);
    }
    for (int d = 0; d < kDonors; ++d) {
        const std::string code = bench::Code("D", d, 4);
        AddMarginClient(market, code, 1e12);
        for (int s = 0; s < kSecurities; ++s) {
            market.AddDepoPosition(kFirm, code, "", bench::Code("S", s, 4), 0, 1e9).classCode = "TQBR";
        }
    }
    for (int c = 0; c < clients; ++c) {
        const std::string code = bench::Code("C", c, 4);
        AddMarginClient(market, code, -2000);
        for (int s = 0; s < kSecurities; ++s) {
            const double balance = s < kSecurities / 2 ? 30 : -3;
            market.AddDepoPosition(kFirm, code, "", bench::Code("S", s, 4), 0, balance).classCode = "TQBR";
        }
    }
}

void DumpResult(FILE* file, const char* run, const ROLLOVER_RESULT& result) {
    fprintf(file, "%s: %zu groups\n", run, result.size());
    for (const auto& group : result) {
        fprintf(file, " group of %zu\n", group.size());
        for (const MOVE_ORDER_PAIR& pair : group) {
            fprintf(file, " pair %d %.10g %d\n", pair.flag, pair.amount, pair.value);
            bench::DumpOrder(file, pair.first);
            bench::DumpOrder(file, pair.followUp);
        }
    }
    bench::DumpHostMessages(file);
}

// The medians of a size's runs, CPU seconds a client.
struct PerClient {
    double checking = 0, making = 0;
};

// One size: its figures printed; false when the module did not start or a dump could not be written.
bool RunSize(int clients, const char* dumpPath, PerClient* perClient) {
    std::string ini;
    auto module =
        bench::StartOnNewMarket("position_rollover_bench", [&](HostMarket& market) { BuildMarket(market, clients); }, &ini);
    if (!module) return false;
    bench::PassOverMarginClients(*module);
    module->GetSettings()->SetRolloverClasses(0, {"RPEQ"});

    ROLLOVER_PARAMS params(0);
    params.SetPorts(module->GetRolloverPorts());
    params.SetClassesMode(3);
    params.SetPriceMode(1);
    params.SetPositionsType(kRollAll);
    params.SetSettleCode1("T0");
    params.SetStartDiscount(kRolloverNotGiven);
    params.SetAccountMatchesClientCode(true);
    params.SetReference("BENCH");
    std::set<FIRM_CLIENT_TAG> keys;
    for (int c = 0; c < clients; ++c) keys.insert(FIRM_CLIENT_TAG(kFirm, bench::Code("C", c, 4).c_str(), kTag));
    params.SetClients(keys);
    std::list<FIRM_CLIENT> donors;
    for (int d = 0; d < kDonors; ++d) donors.push_back(FIRM_CLIENT(kFirm, bench::Code("D", d, 4).c_str()));
    params.SetDonors(donors);

    size_t pairs = 0;
    bool ok = true;
    // As the module runs it: each run takes the settings when it starts.
    auto run = [&](bool checkPass, ROLLOVER_RESULT& result) {
        params.SetSettings(POSITION_ROLLOVER_SETTINGS::FromSettings(params.GetRolloverKind()));
        ok &= RunPositionRollover(nullptr, params, checkPass, result);
        pairs = 0;
        for (const auto& group : result) pairs += group.size();
    };
    if (dumpPath) {
        FILE* file = fopen(dumpPath, "w");
        if (!file) {
            fprintf(stderr, "position_rollover_bench: cannot write %s\n", dumpPath);
            return false;
        }
        for (bool checkPass : {true, false}) {
            ROLLOVER_RESULT result;
            run(checkPass, result);
            DumpResult(file, checkPass ? "checking run" : "order-making run", result);
        }
        fclose(file);
    }
    // A run's CPU time, timed with the terminal's clock off; the terminal's share of a run, from as many
    // runs with the clock on: the time inside its entries (less the clock's own readings) of the run's
    // wall time less those readings. The module's own cost is the rest of the CPU time.
    struct Measured {
        std::vector<double> cpu, own, hostShare;
    };
    // A small size's run is repeated, so that the CPU clock's ticks are a small part of what it reads.
    const int repeats = bench::SmallRun() ? 1 : std::max(1, 2000 / clients);
    auto measure = [&](bool checkPass) {
        Measured m;
        bench::HostTime().on = false;
        for (int r = 0; r < bench::kRuns; ++r) {
            const double start = bench::ThreadCpuSeconds();
            for (int i = 0; i < repeats; ++i) {
                ROLLOVER_RESULT result;
                run(checkPass, result);
            }
            m.cpu.push_back((bench::ThreadCpuSeconds() - start) / repeats);
        }
        bench::HostTime().on = true;
        for (int r = 0; r < bench::kRuns; ++r) {
            ROLLOVER_RESULT result;
            bench::HostTime().Clear();
            const double start = bench::WallSeconds();
            run(checkPass, result);
            const double readings = static_cast<double>(bench::HostTime().calls) * bench::ReadingSeconds();
            const double wall = std::max(bench::WallSeconds() - start - readings, 1e-9);
            const double share = std::min(1.0, bench::HostTime().Seconds() / wall);
            m.hostShare.push_back(share);
            m.own.push_back(m.cpu[r] * (1 - share));
        }
        bench::HostTime().on = false;
        return m;
    };
    const Measured checking = measure(true);
    const bench::HostClock checkingCalls = bench::HostTime();
    const Measured making = measure(false);
    const bench::HostClock makingCalls = bench::HostTime();
    const double positions = static_cast<double>(clients) * kSecurities;
    const char* name = "position_rollover";
    // Each short position makes one pair with the first donor; each client's money takes one pair or more.
    const double least = static_cast<double>(clients) * (kSecurities / 2 + 1);
    const std::string size = ", " + std::to_string(clients) + " clients";
    bench::Counted(name, "pairs made" + size, static_cast<double>(pairs), ">= " + bench::Format("%g", least),
                   ok && static_cast<double>(pairs) >= least);
    auto per = [](const std::vector<double>& values, double count) {
        return bench::PerItem(bench::Summarize(values), count);
    };
    const bench::Sample checkingPerClient = per(checking.cpu, clients);
    const bench::Sample makingPerClient = per(making.cpu, clients);
    // A run of 2,000 clients within half a second, each.
    bench::Timed(name, "checking run per client" + size, checkingPerClient, 1e6, "us", 250);
    bench::Timed(name, "order-making run per client" + size, makingPerClient, 1e6, "us", 250);
    std::vector<double> both;
    for (int r = 0; r < bench::kRuns; ++r) both.push_back(checking.cpu[r] + making.cpu[r]);
    bench::Timed(name, "both runs per client" + size, per(both, clients), 1e6, "us", 500);
    bench::Timed(name, "checking run: module's own cost per position" + size, per(checking.own, positions), 1e6,
                 "us", 25);
    bench::Timed(name, "order-making run: module's own cost per position" + size, per(making.own, positions), 1e6,
                 "us", 25);
    bench::Shown(name, "checking run: the terminal's share (%)" + size, bench::Summarize(checking.hostShare), 100, "%");
    bench::Shown(name, "order-making run: the terminal's share (%)" + size, bench::Summarize(making.hostShare), 100,
                 "%");
    perClient->checking = checkingPerClient.median;
    perClient->making = makingPerClient.median;
    bench::PrintMostUsed("checking run" + size, checkingCalls, clients);
    bench::PrintMostUsed("order-making run" + size, makingCalls, clients);
    module.reset();
    DeleteFileA(ini.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    const char* dumpPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--dump") == 0 && i + 1 < argc) dumpPath = argv[++i];
        else sizes.push_back(atoi(argv[i]));
    }
    if (!bench::ClientCounts(sizes)) {
        fprintf(stderr, "usage: position_rollover_bench [CLIENTS...] [--dump FILE]\n");
        return 2;
    }
    std::vector<PerClient> perClient(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (!RunSize(sizes[i], i + 1 == sizes.size() ? dumpPath : nullptr, &perClient[i])) return 1;
    }
    if (sizes.size() > 1) {
        const std::string span =
            ", " + std::to_string(sizes.back()) + " clients against " + std::to_string(sizes.front());
        bench::Flat("position_rollover", "checking run: cost per client" + span, perClient.front().checking,
                    perClient.back().checking);
        bench::Flat("position_rollover", "order-making run: cost per client" + span, perClient.front().making,
                    perClient.back().making);
    }
    return bench::Failed() ? 1 : 0;
}

}  // namespace position_rollover_bench
