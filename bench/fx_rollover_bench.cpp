// The FX rollover over many clients short of dollars: the two-step schema with the clearing part and
// small lots, the terminal's rouble fee on every order. Reports the CPU time of the day's first run (a
// fresh module each time) and of runs one after the other in one session (the median and spread of five
// runs each), and the largest number of quantity passes one order needed.
//
//   fx_rollover_bench.exe [CLIENTS]   (default 10000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "bench_module.h"
#include "bench_support.h"
#include "rollover/fx/fx_rollover.h"
#include "rollover/orders/rollover_orders.h"
#include "store/storage_controller.h"
#include "core/vantrel_module.h"
#include "hostsim.h"

namespace fx_rollover_bench {

namespace {

const char* const kFirm = "MC0001";
const char* const kTag = "EQTV";

int AddSwap(HostMarket& market, const char* cls, int qtyDecimals) {
    SimSecurity& sec = market.AddCurrencySwap(cls, "USD000TODTOM", "USD", "RUB", 1, 20240311, 20240312);
    sec.row.priceScale = 4;
    sec.row.priceStep = 1;
    sec.row.qtyScale = static_cast<uint16_t>(qtyDecimals);
    const int index = market.SecIndex(cls, "USD000TODTOM");
    market.SetSecParam(index, "BASEPRICE", 90);
    return index;
}

// Each client is short of 1000.50 dollars and holds 110 000 roubles, 20 000 of them due in clearing. Its
// own 90 000 roubles buy 999 dollars in whole units and 0.99 in small lots, each narrowed once for its
// rouble fee; the clearing part buys the last dollar and joins the first pair.
void BuildMarket(HostMarket& market, int clients) {
    market.AddFirm(kFirm);
    market.AddFirm("MC0002", "Partner Bank");
    market.AddFxClass("CNGD", "Currency deals", kFirm);
    market.AddFxClass("CNGD_SU", "Currency deals, small lots", kFirm, true);
    AddSwap(market, "CNGD", 0);
    AddSwap(market, "CNGD_SU", 2);
    market.currencyFeeRate = 0.001;
    for (int c = 0; c < clients; ++c) {
        const std::string code = bench::Code("C", c, 5);
        market.AddMarginClient(kFirm, code, kTag, 4);
        market.AddMoneyPosition(kFirm, code, kTag, "USD", 0, -1000.5);
        market.AddMoneyPosition(kFirm, code, kTag, "RUB", 0, 110000).row.values[3] = 2000000;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? atoi(argv[1]) : 10000;
    if (clients <= 0) {
        fprintf(stderr, "usage: fx_rollover_bench [CLIENTS]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    sim.SetTradeDate(20240311);
    BuildMarket(sim.Market(), clients);
    const std::string folder = bench::TempFolder("fx_rollover_bench");
    const std::string ini = folder + "\\vantrel.ini";
    bench::WriteText(ini, "[VantrelFX]\r\nUseTwoStepSchema=1\r\nCheckTags=EQTV\r\nPartner=MC0002\r\n"
                          "RolloverFxFirstByClearingRquirements=1\r\nUseRolloverFxFractQtyClass=1\r\n"
                          "RolloverFxFractQtyClassCode=CNGD_SU\r\n");
    storage_testing::SetJournalPath(folder + "\\Vantrel.dat");
    std::unique_ptr<CVantrel_Module> module;
    // A module started afresh, its margin rows filled by a pass of the terminal.
    auto start = [&] {
        module.reset();
        module = bench::StartModule("fx_rollover_bench", ini);
        if (!module) return false;
        bench::PassOverMarginClients(*module);
        return true;
    };
    if (!start()) return 1;

    FX_ROLLOVER_PARAMS params;
    params.SetClassCode("CNGD");
    params.SetAccount("ACC1");
    params.SetCurrency("USD");
    std::set<FIRM_CLIENT_TAG> keys;
    for (int c = 0; c < clients; ++c) keys.insert(FIRM_CLIENT_TAG(kFirm, bench::Code("C", c, 5).c_str(), kTag));
    params.SetClients(keys);
    params.SetStepInstruments(0, "USD000TODTOM", "USD000TODTOM");
    params.SetStepEnabled(1, false);
    params.SetStepValue1(0, 1, 0.0125);
    params.SetStepValue2(0, 1, -0.05);
    params.SetDonorClient("DONOR");
    params.SetDonorAccount("DACC");

    FX_RUN_STATS stats;
    bool ok = true;
    auto clear = [&] {
        std::set<int> numbers;
        for (const auto& entry : module->GetStorage()->GetMoveOrders()) numbers.insert(entry.first);
        DeleteMoveOrders(*module->GetRolloverPorts(), numbers);
        ok &= module->GetStorage()->GetMoveOrders().empty();
        stats = FX_RUN_STATS();
    };
    // As the module runs it: with the module's ports, of the module started last.
    auto operation = [&] {
        params.SetPorts(module->GetRolloverPorts());
        ok &= RunFxRollover(params, FX_ROLLOVER_SETTINGS::FromSettings(), &stats);
    };
    // The day's first run: a module that has stored no orders yet.
    const bench::Sample first = bench::PerOperation(bench::kRuns, 1, [&] { clear(); ok &= start(); }, operation);
    const FX_RUN_STATS firstStats = stats;
    // Runs one after the other in one session, the orders of the last run deleted before each.
    const bench::Sample later = bench::PerOperation(bench::kRuns, 1, clear, operation);
    const char* name = "fx_rollover";
    // Own funds in whole units and in small lots, the clearing part joining the first pair: two pairs each.
    const double expected = 2.0 * clients;
    bench::Counted(name, "pairs made", firstStats.pairs, "= " + bench::Format("%g", expected),
                   ok && firstStats.pairs == expected && stats.pairs == expected);
    // Each order is narrowed once for its rouble fee.
    bench::Counted(name, "largest quantity passes of one order", firstStats.largestQuantityPasses, "= 2",
                   firstStats.largestQuantityPasses == 2);
    bench::Timed(name, "first run, " + std::to_string(clients) + " clients", first, 1e3, "ms", 1000);
    bench::Shown(name, "later runs in one session", later, 1e3, "ms");
    clear();
    module.reset();
    DeleteFileA(ini.c_str());
    return bench::Failed() ? 1 : 0;
}

}  // namespace fx_rollover_bench
