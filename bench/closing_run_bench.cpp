// A closing run by codes over many selected clients, as the close-positions dialog runs it: the buy-back
// step and every client's planning, each client short of its margin-level target by what five of its
// positions can bring back. Reports the run's CPU time per client, the median and spread of five runs,
// and the simulated terminal's share, at each size; and what a client costs at the largest size against
// the smallest: a run's cost grows with its clients, not with their square.
//
//   closing_run_bench.exe [CLIENTS...]   (default 100 1000 10000)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_module.h"
#include "bench_support.h"
#include "closing/plan/closing_run.h"
#include "host_clock.h"
#include "hostsim.h"
#include "model/margin_row.h"
#include "records/close_pos_rule.h"
#include "store/storage_controller.h"

namespace closing_run_bench {

namespace {

constexpr int kSecurities = 20;
constexpr int kHeld = 5;  // positions of each client
const char* const kFirm = "MC0001";
// The margin level a client stands at, the one its rule wants, and what a piece sold brings.
constexpr double kLevel = 40, kTarget = 60, kPerPiece = 0.05;

// Each client holds five of the twenty securities, 100 pieces each; the terminal's margin level of a
// client follows the pieces its planned trades sell.
void BuildMarket(HostMarket& market, int clients) {
    market.AddFirm(kFirm);
    market.AddClass("TQBR", "Shares", kFirm);
    for (int s = 0; s < kSecurities; ++s) {
        SimSecurity& sec = market.AddSecurity("TQBR", bench::Code("S", s, 4));
        sec.row.type = 1;
        sec.row.lotSize = 1;
        sec.row.priceScale = 2;
        sec.row.priceStep = 1;
        strcpy(sec.row.faceCurrency, "SUR");
        for (const char* name : {"BID", "OFFER", "LAST"}) {
            market.SetSecParam(market.SecIndex("TQBR", bench::Code("S", s, 4)), name, 100 + s);
        }
    }
    for (int c = 0; c < clients; ++c) {
        const std::string code = bench::Code("C", c, 5);
        market.AddMarginClient(kFirm, code, "", 2);
        SimClient& client = *market.FindClient(kFirm, code);
        client.classList = "TQBR";
        client.limitKinds = {0};
        market.AddMoneyPosition(kFirm, code, "", "SUR", 0, 1000);
        for (int j = 0; j < kHeld; ++j) {
            const std::string sec = bench::Code("S", (c + j) % kSecurities, 4);
            market.AddDepoPosition(kFirm, code, "L01", sec, 0, 100).classCode = "TQBR";
            market.positionTags.push_back({kFirm, code, market.ClassIndex("TQBR"), market.SecIndex("TQBR", sec), 0, ""});
        }
        market.responses[std::string(kFirm) + "|" + code] = [](double sold) { return kLevel + sold * kPerPiece; };
    }
}

// One size: its figures printed, and the median CPU seconds a client; false when the module did not
// start or a run planned too little.
bool RunSize(int clients, double* perClient) {
    std::string ini;
    auto module =
        bench::StartOnNewMarket("closing_run_bench", [&](HostMarket& market) { BuildMarket(market, clients); }, &ini);
    if (!module) return false;
    bench::PassOverMarginClients(*module);

    std::set<FIRM_CLIENT_TAG> selected;
    for (int c = 0; c < clients; ++c) {
        const FIRM_CLIENT_TAG key(kFirm, bench::Code("C", c, 5).c_str(), "");
        selected.insert(key);
        // The pass's level of the client: below the trigger of a run by codes.
        if (CVantrel_MarginRow* row = FindClientMarginRow(module->GetStorage(), key)) row->SetSpotMargin(kLevel);
    }
    CLOSE_RUN_PARAMS params;
    params.criterion = kCloseByCodes;
    params.selectedClients = &selected;
    CLOSE_RUN_OPTIONS options;
    options.StockMarket = options.StockMarketEnabled = true;
    options.CloseLongByNonMargin = true;
    CLOSE_POS_RULE rule;
    rule.ClosingType = kClosingByMarginLevel;
    rule.PropPos = 1;
    rule.Reserve = kTarget;

    size_t planned = 0;
    auto run = [&] {
        const CLOSING_RUN_SETTINGS taken = CLOSING_RUN_SETTINGS::FromSettings(module->GetStorage());
        CVantrel_ClosingRun closing(params, options, taken, selected, &rule,
                                    [](ClosingQuestion, const std::set<FIRM_CLIENT_TAG>&) { return ClosingConsent::kNo; });
        CLOSING_RUN_RESULT result;
        closing.Run(result);
        planned = result.plannedOrders.size();
    };
    // The terminal gives back what a run released; the stand-in keeps every row it made until told.
    HostMarket& market = HostSim::Instance().Market();
    auto forget = [&] {
        market.marginalRows.clear();
        market.marginalAssets.clear();
    };
    // A small size's run is repeated until it has used several ticks of the clock.
    const bench::Sample sample = bench::PerItem(bench::PerOperation(bench::kRuns, 1000, forget, run), clients);
    const std::vector<double> shares = bench::HostShares(forget, run);

    const char* name = "closing_run";
    const std::string size = ", " + std::to_string(clients) + " clients";
    // Every client sells from at least one of its positions.
    bench::Counted(name, "orders planned" + size, static_cast<double>(planned), ">= " + std::to_string(clients),
                   planned >= static_cast<size_t>(clients));
    bench::Timed(name, "run per client" + size, sample, 1e6, "us", 300);
    bench::Shown(name, "the terminal's share (%)" + size, bench::Summarize(shares), 100, "%");
    bench::PrintMostUsed(std::to_string(clients) + " clients, one run", bench::HostTime(), clients);
    *perClient = sample.median;
    module.reset();
    DeleteFileA(ini.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(atoi(argv[i]));
    if (!bench::ClientCounts(sizes)) {
        fprintf(stderr, "usage: closing_run_bench [CLIENTS...]\n");
        return 2;
    }
    std::vector<double> perClient(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (!RunSize(sizes[i], &perClient[i])) return 1;
    }
    if (sizes.size() > 1) {
        bench::Flat("closing_run",
                    "run: cost per client, " + std::to_string(sizes.back()) + " clients against " +
                        std::to_string(sizes.front()),
                    perClient.front(), perClient.back());
    }
    return bench::Failed() ? 1 : 0;
}

}  // namespace closing_run_bench
