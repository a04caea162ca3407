// The position rollover over many clients: the checking run and the run that makes the orders, each
// over clients with long and short positions in ten securities against ten donors. Reports each run's
// CPU time and the module's own cost per position, the median and spread of five runs.
//
//   position_rollover_bench.exe [CLIENTS]   (default 2000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench_module.h"
#include "bench_support.h"
#include "core/position_rollover/position_rollover.h"
#include "core/storage_controller.h"
#include "core/vantrel_module.h"
#include "hostsim.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kSecurities = 10;
constexpr int kDonors = 10;
const char* const kFirm = "MC0001";
const char* const kTag = "EQTV";

std::string Code(const char* prefix, int i) {
    char text[16];
    snprintf(text, sizeof text, "%s%04d", prefix, i);
    return text;
}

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
            SimSecurity& sec = market.AddSecurity(cls, Code("S", s));
            sec.row.type = 1;
            sec.row.lotSize = 1;
            sec.row.priceScale = 2;
            sec.row.priceStep = 1;
            strcpy(sec.row.faceCurrency, "SUR");
        }
    }
    for (int s = 0; s < kSecurities; ++s) market.SetSecParam(market.SecIndex("TQBR", Code("S", s)), "LAST", 100 + s);
    for (int d = 0; d < kDonors; ++d) {
        const std::string code = Code("D", d);
        AddMarginClient(market, code, 1e12);
        for (int s = 0; s < kSecurities; ++s) {
            market.AddDepoPosition(kFirm, code, "", Code("S", s), 0, 1e9).classCode = "TQBR";
        }
    }
    for (int c = 0; c < clients; ++c) {
        const std::string code = Code("C", c);
        AddMarginClient(market, code, -2000);
        for (int s = 0; s < kSecurities; ++s) {
            market.AddDepoPosition(kFirm, code, "", Code("S", s), 0, s < kSecurities / 2 ? 30 : -3).classCode = "TQBR";
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? atoi(argv[1]) : 2000;
    if (clients <= 0) {
        fprintf(stderr, "usage: position_rollover_bench [CLIENTS]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    sim.SetTradeDate(20240311);
    BuildMarket(sim.Market(), clients);
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    const std::string ini = std::string(folder) + "position_rollover_bench.ini";
    DeleteFileA(ini.c_str());
    storage_testing::SetJournalPath(std::string(folder) + "position_rollover_bench_Vantrel.dat");
    auto module = bench::StartModule("position_rollover_bench", ini);
    if (!module) return 1;
    module->OnStartMarginalCalculation();
    int argument = 0;
    for (const SimMarginClient& c : sim.Market().marginClients) {
        module->OnCalculateMarginalRow(c.firm.c_str(), c.client.c_str(), c.currency.c_str(), c.tag.c_str(), c.limitKind,
                                       argument++);
    }
    module->OnStopMarginalCalculation();
    module->GetSettings()->SetRolloverClasses(0, {"RPEQ"});

    ROLLOVER_PARAMS params(0);
    params.SetClassesMode(3);
    params.SetPriceMode(1);
    params.SetPositionsType(kRollAll);
    params.SetSettleCode1("T0");
    params.SetStartDiscount(kRolloverNotGiven);
    params.SetAccountMatchesClientCode(true);
    params.SetReference("BENCH");
    std::set<FIRM_CLIENT_TAG> keys;
    for (int c = 0; c < clients; ++c) keys.insert(FIRM_CLIENT_TAG(kFirm, Code("C", c).c_str(), kTag));
    params.SetClients(keys);
    std::list<FIRM_CLIENT> donors;
    for (int d = 0; d < kDonors; ++d) donors.push_back(FIRM_CLIENT(kFirm, Code("D", d).c_str()));
    params.SetDonors(donors);

    size_t pairs = 0;
    bool ok = true;
    auto run = [&](bool checkPass) {
        ROLLOVER_RESULT result;
        ok &= RunPositionRolloverEngine(nullptr, params, checkPass, result);
        pairs = 0;
        for (const auto& group : result) pairs += group.size();
    };
    const bench::Sample checking = bench::PerOperation(bench::kRuns, 3, [] {}, [&] { run(true); });
    const bench::Sample making = bench::PerOperation(bench::kRuns, 3, [] {}, [&] { run(false); });
    const double positions = static_cast<double>(clients) * kSecurities;
    const char* name = "position_rollover";
    // Each short position makes one pair with the first donor; each client's money takes one pair or more.
    const double least = static_cast<double>(clients) * (kSecurities / 2 + 1);
    bench::Counted(name, "pairs made", static_cast<double>(pairs), ">= " + bench::Format("%g", least),
                   ok && static_cast<double>(pairs) >= least);
    bench::Timed(name, "checking run, " + std::to_string(clients) + " clients", checking, 1e3, "ms", 500);
    bench::Timed(name, "order-making run, " + std::to_string(clients) + " clients", making, 1e3, "ms", 500);
    bench::Sample perPosition = making;
    perPosition.median = (checking.median + making.median) / positions;
    perPosition.spread = (checking.spread + making.spread) / positions;
    bench::Timed(name, "both runs per position", perPosition, 1e6, "us", 1e6 / positions);
    module.reset();
    DeleteFileA(ini.c_str());
    return bench::Failed() ? 1 : 0;
}
