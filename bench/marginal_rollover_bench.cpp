// The margin positions rollover over many clients: one run of the algorithm from the donor's row to the
// order pairs and balance rows, over clients with twenty positions each in the securities the donor
// must deliver, against a host security table padded with rows of other classes. The first run of a
// partner firm and donor builds the balances' candidate positions over the whole security table; a
// second run reuses them. Reports each run's CPU time, the median and spread of five runs.
//
//   marginal_rollover_bench.exe [CLIENTS] [SECURITY-ROWS]   (default 5000 and 20000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench_module.h"
#include "bench_support.h"
#include "core/marginal_rollover.h"
#include "core/storage_controller.h"
#include "core/vantrel_module.h"
#include "hostsim.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kSecurities = 200;       // those the donor must deliver
constexpr int kPositionsPerClient = 20;
const char* const kFirm = "MC0001";
const char* const kDonor = "DONOR";

std::string Code(const char* prefix, int i) {
    char text[16];
    snprintf(text, sizeof text, "%s%05d", prefix, i);
    return text;
}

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
        for (int s = 0; s < kSecurities; ++s) AddShare(market, cls, Code("S", s));
    }
    for (int s = 0; s < kSecurities; ++s) market.SetSecParam(market.SecIndex("TQBR", Code("S", s)), "LAST", 100 + s);
    market.AddClass("FILL", "Other instruments", kFirm);
    for (int s = static_cast<int>(market.securities.size()); s < securityRows; ++s) AddShare(market, "FILL", Code("F", s));

    // Client type 4: the positions pass the short cover's flags test by their discounts' flags.
    auto client = [&](const std::string& code, double money) {
        market.AddMarginClient(kFirm, code, "", 4);
        market.AddMoneyPosition(kFirm, code, "", "SUR", 0, money);
    };
    auto position = [&](const std::string& code, const std::string& sec, double balance) {
        market.AddDepoPosition(kFirm, code, "L01", sec, 0, balance).classCode = "TQBR";
        market.discounts.push_back({kFirm, code, sec, 0, 0, 0, 0, 0, 8});
    };
    client(kDonor, 1e9);
    for (int s = 0; s < kSecurities; s += 2) position(kDonor, Code("S", s), -50);
    for (int c = 0; c < clients; ++c) {
        const std::string code = Code("C", c);
        const int kind = c % 10;
        client(code, kind == 0 ? 1e7 : kind <= 5 ? -20000 : 1000);
        for (int j = 0; j < kPositionsPerClient; ++j) {
            position(code, Code("S", (c + j) % kSecurities), kind == 0 ? -15 : 100);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? atoi(argv[1]) : 5000;
    const int securityRows = argc > 2 ? atoi(argv[2]) : 20000;
    if (clients <= 0 || securityRows <= 0) {
        fprintf(stderr, "usage: marginal_rollover_bench [CLIENTS] [SECURITY-ROWS]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    sim.SetTradeDate(20240311);
    BuildMarket(sim.Market(), clients, securityRows);
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    const std::string ini = std::string(folder) + "marginal_rollover_bench.ini";
    DeleteFileA(ini.c_str());
    storage_testing::SetJournalPath(std::string(folder) + "marginal_rollover_bench_Vantrel.dat");
    auto module = bench::StartModule("marginal_rollover_bench", ini);
    if (!module) return 1;

    MARGIN_ROW_SET rows;
    rows.emplace(kFirm, kDonor, "", 0, -1);
    for (int c = 0; c < clients; ++c) rows.emplace(kFirm, Code("C", c).c_str(), "", 0, -1);
    const std::set<FIRM_CLIENT_TAG> everyone;

    size_t pairs = 0, balanceRows = 0, phase2 = 0;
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
        std::string message;
        algorithm.Run(&message);
        pairs = algorithm.GetOrderPairs().size();
        phase2 = 0;
        for (const ROLLOVER_ORDER_PAIR& pair : algorithm.GetOrderPairs()) {
            if (pair.client && pair.client->GetRolloverKind() == 2) ++phase2;
        }
        balanceRows = algorithm.GetBalances().size();
        for (auto& row : algorithm.GetBalances()) delete row.second;
        algorithm.GetBalances().clear();
    };
    const bench::Sample first =
        bench::PerOperation(bench::kRuns, 1, [] { MarginalRolloverAlgorithm::ForgetBalanceCandidates(); }, run);
    const bench::Sample second = bench::PerOperation(bench::kRuns, 3, [] {}, run);

    const char* name = "marginal_rollover";
    // Every short position of the clients one in ten is covered (one pair each), and phase 2 covers what
    // the donor is still short after the money-debt stage bought from the debtors; every security the
    // donor deals in has its balance row.
    const double least = static_cast<double>((clients + 9) / 10) * kPositionsPerClient;
    bench::Counted(name, "pairs made", static_cast<double>(pairs), ">= " + bench::Format("%g", least),
                   static_cast<double>(pairs) >= least);
    bench::Counted(name, "phase-2 pairs", static_cast<double>(phase2), ">= 1", phase2 >= 1);
    bench::Counted(name, "balance rows", static_cast<double>(balanceRows), ">= " + bench::Format("%g", kSecurities / 2),
                   balanceRows >= static_cast<size_t>(kSecurities / 2));
    const std::string size = std::to_string(clients) + " clients, " + std::to_string(securityRows) + " security rows";
    bench::Timed(name, "first run (candidates built), " + size, first, 1e3, "ms", 2000);
    bench::Timed(name, "second run, " + size, second, 1e3, "ms", 500);
    module.reset();
    DeleteFileA(ini.c_str());
    return bench::Failed() ? 1 : 0;
}
