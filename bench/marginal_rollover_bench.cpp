// The margin positions rollover over many clients: one run of the algorithm from the donor's row to the
// order pairs and balance rows, over clients with twenty positions each in the securities the donor
// must deliver, against a host security table padded with rows of other classes. The first run of a
// partner firm and donor builds the balances' candidate positions over the whole security table; a
// second run reuses them. Reports each run's CPU time, the median and spread of five runs, and the
// simulated terminal's share of a second run, at each size; and what a client of a second run costs at
// the largest size against 1,000 clients (or the smallest size): a run's cost grows with its clients, not
// with their square.
//
//   marginal_rollover_bench.exe [CLIENTS...] [--rows SECURITY-ROWS] [--dump FILE] [--profile RUNS]
//                                                           (default 100 1000 10000 and 20000)
//
// With --dump the order pairs, balance rows and uncovered shorts of a first and a second run at the last
// size and the terminal's messages are written to FILE, one line each, so that two builds can be
// compared for the same output. With --profile only a first run and then RUNS second runs are made at
// the last size, and no figure is given but each run's CPU time: a profiler attached to the program then
// sees mostly second runs.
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
#include "rollover/margin/marginal_rollover.h"
#include "store/storage_controller.h"
#include "core/vantrel_module.h"
#include "hostsim.h"

namespace marginal_rollover_bench {

namespace {

constexpr int kSecurities = 200;       // those the donor must deliver
constexpr int kPositionsPerClient = 20;
const char* const kFirm = "MC0001";
const char* const kDonor = "DONOR";

void AddShare(HostMarket& market, const char* cls, const std::string& code) {
    SimSecurity& sec = market.AddSecurity(cls, code);
    sec.row.type = 1;
    sec.row.lotSize = 1;
    sec.row.priceScale = 2;
    sec.row.priceStep = 1;
    strcpy(sec.row.faceCurrency, "SUR");
}

// One client in ten is short in all its positions (the donor covers them); half owe money and hold
// their securities long (they lend); the rest owe nothing and hold long (they offer in phase 2). Each
// client's twenty positions are twenty consecutive securities of the two hundred. The donor is short in
// every other security, which phase 2 covers.
void BuildMarket(HostMarket& market, int clients, int securityRows) {
    market.AddFirm(kFirm);
    market.AddClass("TQBR", "Shares", kFirm);
    market.AddRepoClass("RPMA", kFirm, {3});
    market.AddRepoClass("OTCR", kFirm, {4, 3});
    for (const char* cls : {"TQBR", "RPMA", "OTCR"}) {
        for (int s = 0; s < kSecurities; ++s) AddShare(market, cls, bench::Code("S", s, 5));
    }
    for (int s = 0; s < kSecurities; ++s) {
        market.SetSecParam(market.SecIndex("TQBR", bench::Code("S", s, 5)), "LAST", 100 + s);
    }
    market.AddClass("FILL", "Other instruments", kFirm);
    for (int s = static_cast<int>(market.securities.size()); s < securityRows; ++s) {
        AddShare(market, "FILL", bench::Code("F", s, 5));
    }

    // Client type 4: the positions pass the short cover's flags test by their discounts' flags.
    auto client = [&](const std::string& code, double money) {
        market.AddMarginClient(kFirm, code, "", 4);
        market.AddMoneyPosition(kFirm, code, "", "SUR", 0, money);
    };
    auto position = [&](const std::string& code, const std::string& sec, double balance) {
        market.AddDepoPosition(kFirm, code, "L01", sec, 0, balance).classCode = "TQBR";
        market.discounts.AddDiscount({kFirm, code, sec, 0, 0, 0, 0, 0, 8});
    };
    client(kDonor, 1e9);
    for (int s = 0; s < kSecurities; s += 2) position(kDonor, bench::Code("S", s, 5), -50);
    for (int c = 0; c < clients; ++c) {
        const std::string code = bench::Code("C", c, 5);
        const int kind = c % 10;
        client(code, kind == 0 ? 1e7 : kind <= 5 ? -20000 : 1000);
        for (int j = 0; j < kPositionsPerClient; ++j) {
            position(code, bench::Code("S", (c + j) % kSecurities, 5), kind == 0 ? -15 : 100);
        }
    }
}

void DumpRun(FILE* file, const char* run, MarginalRolloverAlgorithm& algorithm, const std::string& message) {
    fprintf(file, "%s: %zu pairs, message |%s|\n", run, algorithm.GetOrderPairs().size(), message.c_str());
    for (const ROLLOVER_ORDER_PAIR& pair : algorithm.GetOrderPairs()) {
        fprintf(file, " pair\n");
        for (const CVantrel_MoveOrder* order : {pair.client, pair.donor}) {
            if (order) bench::DumpOrder(file, *order);
            else fprintf(file, "  none\n");
        }
    }
    for (const auto& entry : algorithm.GetBalances()) {
        const MARGINAL_ROLLOVER_BALANCE& b = *entry.second;
        fprintf(file, " balance %s|%d|%s|%s|%lld %lld %lld %lld %lld %lld %lld %lld\n", entry.first.c_str(), b.type,
                b.sec_code.c_str(), b.trdaccid.c_str(), static_cast<long long>(b.long_sum),
                static_cast<long long>(b.short_sum), static_cast<long long>(b.marginal_balance),
                static_cast<long long>(b.cur_balance), static_cast<long long>(b.planned_balance),
                static_cast<long long>(b.otc_orders), static_cast<long long>(b.otc_positions),
                static_cast<long long>(b.otc_planned_balance));
    }
    for (const std::string& text : algorithm.GetUncoveredReports()) fprintf(file, " uncovered %s\n", text.c_str());
    bench::DumpHostMessages(file);
}

// One size: its figures printed, and the median CPU seconds a client of a second run; false when the
// module did not start or a dump could not be written.
bool RunSize(int clients, int securityRows, const char* dumpPath, int profileRuns, double* secondPerClient) {
    std::string ini;
    auto module =
        bench::StartOnNewMarket("marginal_rollover_bench", [&](HostMarket& market) { BuildMarket(market, clients, securityRows); }, &ini);
    if (!module) return false;

    MARGIN_ROW_SET rows;
    rows.emplace(kFirm, kDonor, "", 0, -1);
    for (int c = 0; c < clients; ++c) rows.emplace(kFirm, bench::Code("C", c, 5).c_str(), "", 0, -1);
    const std::set<FIRM_CLIENT_TAG> everyone;

    size_t pairs = 0, balanceRows = 0, phase2 = 0;
    FILE* dump = nullptr;
    const char* dumpRun = "";
    auto run = [&] {
        MarginalRolloverAlgorithm algorithm(&everyone);
        algorithm.partnerFirmCode = kFirm;
        algorithm.partnerFirmName = "Broker";
        algorithm.donorCode = kDonor;
        algorithm.matchref = "BENCH";
        algorithm.repoTerm = 1;
        algorithm.repoRateLong = 0.08;
        algorithm.repoRateShort = 0.07;
        algorithm.otcRepoRateLong = algorithm.otcRepoRateShort = 0.05;
        algorithm.optimizeByQty = true;
        algorithm.phase1Classes = {"RPMA"};
        algorithm.phase2Classes = {"OTCR"};
        algorithm.defaultDonorAccount = "D01";
        algorithm.marginRows = &rows;
        algorithm.settings = MARGIN_ROLLOVER_SETTINGS::FromSettings();
        std::string message;
        algorithm.Run(&message);
        pairs = algorithm.GetOrderPairs().size();
        phase2 = 0;
        for (const ROLLOVER_ORDER_PAIR& pair : algorithm.GetOrderPairs()) {
            if (pair.client && pair.client->GetRolloverKind() == 2) ++phase2;
        }
        balanceRows = algorithm.GetBalances().size();
        if (dump) DumpRun(dump, dumpRun, algorithm, message);
        for (auto& row : algorithm.GetBalances()) delete row.second;
        algorithm.GetBalances().clear();
    };
    if (dumpPath) {
        dump = fopen(dumpPath, "w");
        if (!dump) {
            fprintf(stderr, "marginal_rollover_bench: cannot write %s\n", dumpPath);
            return false;
        }
        MarginalRolloverAlgorithm::ForgetBalanceCandidates();
        dumpRun = "first run";
        run();
        dumpRun = "second run";
        run();
        fclose(dump);
        dump = nullptr;
    }
    if (profileRuns >= 0) {
        MarginalRolloverAlgorithm::ForgetBalanceCandidates();
        for (int r = 0; r <= profileRuns; ++r) {
            const double start = bench::ThreadCpuSeconds();
            run();
            printf("%s run: %.0f ms CPU\n", r == 0 ? "first" : "second", (bench::ThreadCpuSeconds() - start) * 1e3);
        }
        module.reset();
        DeleteFileA(ini.c_str());
        return true;
    }
    const bench::Sample first =
        bench::PerOperation(bench::kRuns, 1, [] { MarginalRolloverAlgorithm::ForgetBalanceCandidates(); }, run);
    const bench::Sample second = bench::PerOperation(bench::kRuns, 3, [] {}, run);

    // The terminal's share of a second run.
    const std::vector<double> shares = bench::HostShares([] {}, run);

    const char* name = "marginal_rollover";
    // Every short position of the clients one in ten is covered (one pair each), and phase 2 covers what
    // the donor is still short after the money-debt stage bought from the debtors; every security the
    // donor deals in has its balance row.
    const std::string size = std::to_string(clients) + " clients, " + std::to_string(securityRows) + " security rows";
    const double least = static_cast<double>((clients + 9) / 10) * kPositionsPerClient;
    bench::Counted(name, "pairs made, " + size, static_cast<double>(pairs), ">= " + bench::Format("%g", least),
                   static_cast<double>(pairs) >= least);
    bench::Counted(name, "phase-2 pairs, " + size, static_cast<double>(phase2), ">= 1", phase2 >= 1);
    bench::Counted(name, "balance rows, " + size, static_cast<double>(balanceRows),
                   ">= " + bench::Format("%g", kSecurities / 2), balanceRows >= static_cast<size_t>(kSecurities / 2));
    // Runs of 5,000 clients within 2 s and 0.5 s.
    bench::Timed(name, "first run (candidates built) per client, " + size, bench::PerItem(first, clients), 1e6, "us", 400);
    bench::Timed(name, "second run per client, " + size, bench::PerItem(second, clients), 1e6, "us", 100);
    bench::Shown(name, "second run: the terminal's share (%), " + size, bench::Summarize(shares), 100, "%");
    *secondPerClient = second.median / clients;
    bench::PrintMostUsed("second run, " + size, bench::HostTime(), clients);
    module.reset();
    DeleteFileA(ini.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    int securityRows = 20000, profileRuns = -1;
    const char* dumpPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--dump") == 0 && i + 1 < argc) dumpPath = argv[++i];
        else if (strcmp(argv[i], "--profile") == 0 && i + 1 < argc) profileRuns = atoi(argv[++i]);
        else if (strcmp(argv[i], "--rows") == 0 && i + 1 < argc) securityRows = atoi(argv[++i]);
        else sizes.push_back(atoi(argv[i]));
    }
    if (!bench::ClientCounts(sizes) || securityRows <= 0) {
        fprintf(stderr, "usage: marginal_rollover_bench [CLIENTS...] [--rows SECURITY-ROWS] [--dump FILE] [--profile RUNS]\n");
        return 2;
    }
    if (profileRuns >= 0) sizes.erase(sizes.begin(), sizes.end() - 1);
    std::vector<double> perClient(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const bool last = i + 1 == sizes.size();
        if (!RunSize(sizes[i], securityRows, last ? dumpPath : nullptr, profileRuns, &perClient[i])) return 1;
    }
    if (sizes.size() > 1 && profileRuns < 0) {
        // From 1,000 clients on, a client of a second run costs at the largest size what it costs there;
        // below, a run's fixed part still shows in each client's share.
        size_t from = 0;
        while (from + 1 < sizes.size() && sizes[from] < 1000) ++from;
        if (from + 1 == sizes.size()) from = 0;
        bench::Flat("marginal_rollover",
                    "second run: cost per client, " + std::to_string(sizes.back()) + " clients against " +
                        std::to_string(sizes[from]),
                    perClient[from], perClient.back());
    }
    return bench::Failed() ? 1 : 0;
}

}  // namespace marginal_rollover_bench
