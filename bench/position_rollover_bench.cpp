// The position rollover over many clients: the checking run and the run that makes the orders, each
// over clients with long and short positions in ten securities against ten donors. Reports each run's
// CPU time per client, the module's own cost per position (the run less the part spent inside the
// simulated terminal's entries) and the terminal's share, the median and spread of five rounds, at each
// size; and how much a client costs at the largest size against the smallest: a run's cost grows with
// its clients, not with their square. A round runs every size once, each on a market and module of its
// own, the sizes by turns, and the largest size against the smallest is judged on each round's pair.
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

// What the rounds measured at one size: each round's checking run and order-making run on the thread's
// CPU clock (the terminal's clock off), the module's own part of each and the terminal's share (from as
// many runs with the clock on), and the last round's entry calls.
struct SizeRuns {
    std::vector<double> checking, making;
    std::vector<double> checkingOwn, makingOwn;
    std::vector<double> checkingShare, makingShare;
    bench::HostClock checkingCalls, makingCalls;
    size_t pairs = 0;
    bool ok = true;
};

// One round at one size: its market built and the module started, a run of each kind measured, and the
// module stopped; false when the module did not start or a dump could not be written.
bool RunRound(int clients, const char* dumpPath, SizeRuns& runs) {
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

    // As the module runs it: each run takes the settings when it starts.
    auto run = [&](bool checkPass, ROLLOVER_RESULT& result) {
        params.SetSettings(POSITION_ROLLOVER_SETTINGS::FromSettings(params.GetRolloverKind()));
        runs.ok &= RunPositionRollover(nullptr, params, checkPass, result);
        runs.pairs = 0;
        for (const auto& group : result) runs.pairs += group.size();
    };
    // A run of each kind before the measured ones, dumped when asked: the simulated terminal builds its
    // indexes of the book when it is first asked, where a terminal holds them already.
    FILE* file = dumpPath ? fopen(dumpPath, "w") : nullptr;
    if (dumpPath && !file) {
        fprintf(stderr, "position_rollover_bench: cannot write %s\n", dumpPath);
        return false;
    }
    for (bool checkPass : {true, false}) {
        ROLLOVER_RESULT result;
        run(checkPass, result);
        if (file) DumpResult(file, checkPass ? "checking run" : "order-making run", result);
    }
    if (file) fclose(file);
    // A run's CPU time, timed with the terminal's clock off; the terminal's share of a run, from a run with
    // the clock on: the time inside its entries (less the clock's own readings) of the run's wall time
    // less those readings. The module's own cost is the rest of the CPU time. A small size's run is
    // repeated, so that the CPU clock's ticks are a small part of what it reads.
    const int repeats = bench::SmallRun() ? 1 : std::max(1, 2000 / clients);
    auto measure = [&](bool checkPass, std::vector<double>& cpu, std::vector<double>& own,
                       std::vector<double>& shares, bench::HostClock& calls) {
        bench::HostTime().on = false;
        const double start = bench::ThreadCpuSeconds();
        for (int i = 0; i < repeats; ++i) {
            ROLLOVER_RESULT result;
            run(checkPass, result);
        }
        cpu.push_back((bench::ThreadCpuSeconds() - start) / repeats);
        const double share = bench::HostShares([] {}, [&] {
            ROLLOVER_RESULT result;
            run(checkPass, result);
        }, 1).front();
        shares.push_back(share);
        own.push_back(cpu.back() * (1 - share));
        calls = bench::HostTime();
    };
    measure(true, runs.checking, runs.checkingOwn, runs.checkingShare, runs.checkingCalls);
    measure(false, runs.making, runs.makingOwn, runs.makingShare, runs.makingCalls);
    module.reset();
    DeleteFileA(ini.c_str());
    return true;
}

// A size's figures, the median and spread of its rounds.
void PrintSize(int clients, const SizeRuns& runs) {
    const double positions = static_cast<double>(clients) * kSecurities;
    const char* name = "position_rollover";
    // Each short position makes one pair with the first donor; each client's money takes one pair or more.
    const double least = static_cast<double>(clients) * (kSecurities / 2 + 1);
    const std::string size = ", " + std::to_string(clients) + " clients";
    bench::Counted(name, "pairs made" + size, static_cast<double>(runs.pairs), ">= " + bench::Format("%g", least),
                   runs.ok && static_cast<double>(runs.pairs) >= least);
    auto per = [](const std::vector<double>& values, double count) {
        return bench::PerItem(bench::Summarize(values), count);
    };
    // A run of 2,000 clients within half a second, each.
    bench::Timed(name, "checking run per client" + size, per(runs.checking, clients), 1e6, "us", 250);
    bench::Timed(name, "order-making run per client" + size, per(runs.making, clients), 1e6, "us", 250);
    std::vector<double> both;
    for (size_t r = 0; r < runs.checking.size(); ++r) both.push_back(runs.checking[r] + runs.making[r]);
    bench::Timed(name, "both runs per client" + size, per(both, clients), 1e6, "us", 500);
    bench::Timed(name, "checking run: module's own cost per position" + size, per(runs.checkingOwn, positions), 1e6,
                 "us", 25);
    bench::Timed(name, "order-making run: module's own cost per position" + size, per(runs.makingOwn, positions),
                 1e6, "us", 25);
    bench::Shown(name, "checking run: the terminal's share (%)" + size, bench::Summarize(runs.checkingShare), 100, "%");
    bench::Shown(name, "order-making run: the terminal's share (%)" + size, bench::Summarize(runs.makingShare), 100,
                 "%");
    bench::PrintMostUsed("checking run" + size, runs.checkingCalls, clients);
    bench::PrintMostUsed("order-making run" + size, runs.makingCalls, clients);
}

// A run's cost per client at the largest size against the smallest, each round's pair: what a client
// costs grows with the clients only where some step walks more than the client's own rows.
void PrintFlatness(const std::vector<int>& sizes, const std::vector<SizeRuns>& runs) {
    const std::string span = ", " + std::to_string(sizes.back()) + " clients against " + std::to_string(sizes.front());
    auto perClient = [](const std::vector<double>& values, int clients) {
        std::vector<double> scaled;
        for (double v : values) scaled.push_back(v / clients);
        return scaled;
    };
    auto ratios = [&](std::vector<double> SizeRuns::*kind) {
        return bench::PairRatios(perClient(runs.back().*kind, sizes.back()), perClient(runs.front().*kind, sizes.front()));
    };
    bench::RatioAim("position_rollover", "checking run: cost per client" + span, ratios(&SizeRuns::checking), 1.2, false);
    bench::RatioAim("position_rollover", "order-making run: cost per client" + span, ratios(&SizeRuns::making), 1.2,
                    false);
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
    // The sizes by turns, a round at a time (ascending, then descending), so that what the machine does
    // meanwhile falls on every size alike; the dump is of the last size's first round.
    std::vector<SizeRuns> runs(sizes.size());
    for (int round = 0; round < bench::kRuns; ++round) {
        for (size_t k = 0; k < sizes.size(); ++k) {
            const size_t i = round % 2 ? sizes.size() - 1 - k : k;
            const char* dump = round == 0 && i + 1 == sizes.size() ? dumpPath : nullptr;
            if (!RunRound(sizes[i], dump, runs[i])) return 1;
        }
    }
    for (size_t i = 0; i < sizes.size(); ++i) PrintSize(sizes[i], runs[i]);
    if (sizes.size() > 1) PrintFlatness(sizes, runs);
    return bench::Failed() ? 1 : 0;
}

}  // namespace position_rollover_bench
