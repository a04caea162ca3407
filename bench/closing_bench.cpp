// Closing one stock position of a client up to its rule's target, for many positions against the
// simulated terminal's chosen responses of the client's planned deficit to the pieces sold (linear,
// convex, concave, stepped, flat then falling, and one that turns back). Prints, per response and in
// all, the host calculations per position (the largest, and the mean, against the bound ceil(log2 N) + 2
// with N the closable whole lots) and the module's own CPU time per position: each run's CPU time less
// the share of it spent inside the terminal's entries.
//
// Then the walk's hard cases (orders planned before the walk, odd pieces in the special-lot class,
// active sells kept, the position's largest order below what it holds; lots from 1 to 10^9, targets
// anywhere, within the first or the last choice, or at the whole, every response), the plans over whole
// books, and the derivatives run: one holding at a time, of 1 to 100,000 contracts, closed by the
// derivatives walk under each risk parameter a derivatives rule closes by (net positions, debit, funds
// adequacy, collateral liquidity ratio) against the terminal's derivatives margin model, the rule's
// level set between the value before and the value with everything closed. Prints the same figures
// per parameter, per holding.
//
// A position or holding over its bound fails the run (exit code 1).
//
//   closing_bench.exe [POSITIONS]      (default 10000; the derivatives run takes as many holdings)
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "closing/orders/close_order_makers.h"
#include "closing/orders/rule_choice.h"
#include "closing/plan/combined_closing.h"
#include "closing/plan/fut_closing.h"
#include "closing/quantity/fut_primitives.h"
#include "closing/plan/margin_level_closing.h"
#include "closing/orders/position_record.h"
#include "closing/quantity/quantity_search.h"
#include "closing/plan/stock_closing.h"
#include "framework/host/plugin_module.h"
#include "hostsim.h"
#include "response_shapes.h"
#include "model/margin_row.h"
#include "closing/quantity/marginal_calc.h"
#include "settings/vantrel_settings.h"
#include "store/storage_controller.h"

namespace closing_bench {

namespace {

int64_t Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// ----- the terminal's time: each entry the closing calls is wrapped by a timer

int64_t g_hostTicks = 0;
int64_t g_hostCalls = 0;

template <int N, typename Fn>
struct Timed;

template <int N, typename R, typename... A>
struct Timed<N, R (*)(A...)> {
    static R (*original)(A...);
    static R Call(A... args) {
        struct Clock {
            int64_t start = Ticks();
            ~Clock() { g_hostTicks += Ticks() - start; }
        } clock;
        ++g_hostCalls;
        return original(args...);
    }
};
template <int N, typename R, typename... A>
R (*Timed<N, R (*)(A...)>::original)(A...) = nullptr;

template <int N>
void Wrap(HOST_FUNCTION_TABLE& table) {
    using Fn = typename HostEntry<N>::Fn;
    Fn fn = GetHostEntry<N>(table);
    if (!fn) return;
    Timed<N, Fn>::original = fn;
    SetHostEntry<N>(table, &Timed<N, Fn>::Call);
}

template <int... N>
void WrapAll(HOST_FUNCTION_TABLE& table) {
    (Wrap<N>(table), ...);
}


using Response = std::function<double(double)>;

using Shape = SimResponseShape;
const auto& kShapes = kSimResponseShapes;
constexpr int kShapeCount = kSimResponseShapeCount;

struct Figures {
    int positions = 0;
    int largest = 0;         // host calculations of the costliest position
    int largestBound = 0;    // its bound
    int excess = -1000;      // the most calculations above (or, negative, below) a position's bound
    int overBound = 0;       // positions above their bound
    double calculations = 0; // in all
    double bounds = 0;       // in all
};

void AddPosition(Figures& f, int used, int bound) {
    ++f.positions;
    f.calculations += used;
    f.bounds += bound;
    if (used > bound) ++f.overBound;
    if (used > f.largest) {
        f.largest = used;
        f.largestBound = bound;
    }
    f.excess = std::max(f.excess, used - bound);
}

void PrintFigures(const char* kind, const char* name, const Figures& f) {
    if (!f.positions) return;
    printf("closing_bench %s=\"%s\" positions=%d mean_calcs=%.2f mean_bound=%.2f largest_calcs=%d its_bound=%d "
           "most_over_bound=%d positions_over_bound=%d\n",
           kind, name, f.positions, f.calculations / f.positions, f.bounds / f.positions, f.largest, f.largestBound,
           f.excess, f.overBound);
}

// ----- plans over a client's whole book: closing by margin level (greedily and proportionally) and
// by minimum volume, the client's level or deficit following one response of all pieces sold

constexpr int kBookSize = 5;  // positions of one client

struct PlanFigures {
    int clients = 0, positions = 0;
    double calculations = 0, bounds = 0;
    int largestClient = 0;    // host calculations of the costliest client
    int mostOverBound = -1000;
    int clientsOverBound = 0;
    int64_t ticks = 0, hostTicks = 0;
};

void AddPlan(PlanFigures& f, int used, int bound, int64_t ticks, int64_t hostTicks) {
    ++f.clients;
    f.positions += kBookSize;
    f.calculations += used;
    f.bounds += bound;
    f.largestClient = std::max(f.largestClient, used);
    f.mostOverBound = std::max(f.mostOverBound, used - bound);
    if (used > bound) ++f.clientsOverBound;
    f.ticks += ticks;
    f.hostTicks += hostTicks;
}

void PrintPlan(const char* name, const PlanFigures& f, double tickUs) {
    if (!f.clients) return;
    printf("closing_bench plan=\"%s\" clients=%d positions=%d mean_calcs_per_client=%.2f mean_bound_per_client=%.2f "
           "largest_calcs_per_client=%d most_over_bound=%d clients_over_bound=%d mean_calcs_per_position=%.2f "
           "module_us_per_position=%.2f\n",
           name, f.clients, f.positions, f.calculations / f.clients, f.bounds / f.clients, f.largestClient,
           f.mostOverBound, f.clientsOverBound, f.calculations / f.positions,
           static_cast<double>(f.ticks - f.hostTicks) * tickUs / f.positions);
    bench::Counted("closing", std::string("plan, ") + name + ": clients over bound (largest " +
                                  std::to_string(f.largestClient) + " calculations)",
                   f.clientsOverBound, "0", f.clientsOverBound == 0);
}

int Log2Bound(int64_t lots) { return static_cast<int>(std::ceil(std::log2(static_cast<double>(lots)))) + 2; }

// The terminal's value of a risk parameter with the orders (the row's current value without any).
double HostValue(CVantrel_MarginRow& row, int param, const std::vector<CLOSE_ORDER>& orders,
                 const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& taken) {
    MARGINAL_PARAM_REQUEST request = {RiskParamToMarginalParam(param), 0, {0}};
    CalcPlannedMarginValuesByOrders(row, &options, taken, orders, &request, 1);
    return request.value.number;
}

// False when a plan failed or a holding took more host calculations than its bound.
bool RunDerivatives(HostMarket& market, CVantrel_StoredRows* store, int holdings, double tickUs) {
    market.AddClass("SPBFUT", "Futures", "F1");
    market.AddFutures("SPBFUT", "FUTA", "TQBR", "SBER", 20261218);
    market.AddFutures("SPBFUT", "FUTC", "TQBR", "SBER", 20270319);
    const int futa = market.SecIndex("SPBFUT", "FUTA");
    market.SetSecParam(futa, "SELLDEPO", 100);
    market.SetSecParam(market.SecIndex("SPBFUT", "FUTC"), "BUYDEPO", 100);
    market.AddClient("F1", "D1");
    market.SetClientParam("F1", "D1", "", 0, 77, 2, true);
    market.SetClientParam("F1", "D1", "", 0, 58, 1, true);
    market.SetFutCoefficient("F1", "D1", 1);
    market.holdings.clear();
    market.AddHoldingEx("F1", "D1", "FUTA", 1, 0, 0, 1);
    // A short holding that stays open, so that closing the first never empties the account.
    market.AddHoldingEx("F1", "D1", "FUTC", -3, 0, 0, 2);
    const int classIndex = market.ClassIndex("SPBFUT");
    const CLOSE_RUN_OPTIONS options;
    const CLOSING_RUN_SETTINGS taken = CLOSING_RUN_SETTINGS::FromSettings(store);
    CVantrel_MarginRow row("F1", "D1", "", 0, -1);
    uint32_t seed = 20261212;
    auto random = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / static_cast<double>(1u << 24);
    };
    bool ok = true;
    for (int param : {6, 17, 18, 19, 20, 21}) {
        Figures f;
        int64_t ticks = 0, hostTicks = 0;
        for (int i = 0; i < holdings; ++i) {
            const int contracts = std::max(1, static_cast<int>(std::pow(10.0, 5 * random())));
            market.holdings[0].row.netPosition = contracts;
            market.futAccounts["F1|D1"] = {contracts * 40.0, contracts * 30.0};
            market.marginalRows.clear();
            market.marginalAssets.clear();
            const std::vector<PositionRecord> list = {
                PositionRecord(futa, classIndex, "FUTA", "D1", "F1", contracts, 0, 100, 100, 1, 20261218)};
            // The row's values as a pass leaves them, and the rule's level: outside the measure.
            row.SetValue(param, HostValue(row, param, {}, options, taken));
            row.SetValue(6, HostValue(row, 6, {}, options, taken));
            std::vector<CLOSE_ORDER> all;
            MakeOrderFromHolding(row, list[0], contracts, all);
            const double before = row.GetValue(param, true);
            const double after = HostValue(row, param, all, options, taken);
            CLOSE_POS_RULE rule;
            rule.ClosingType = kClosingOnDerivatives;
            rule.FutRiskParam = param;
            rule.Reserve = std::round((before + (after - before) * (0.01 + 0.98 * random())) * 100) / 100;

            market.marginal.calculations.clear();
            const int64_t hostBefore = g_hostTicks;
            const int64_t start = Ticks();
            std::vector<CLOSE_ORDER> out;
            size_t stop = 0;
            const bool planned = MakeFutOrdersByPositions(row, rule, options, taken, list, {}, stop, out);
            ticks += Ticks() - start;
            hostTicks += g_hostTicks - hostBefore;
            if (!planned) {
                fprintf(stderr, "closing_bench: the derivatives plan failed at holding %d\n", i);
                return false;
            }
            const int used = market.marginal.Calculations("F1", "D1");
            const int bound = static_cast<int>(std::ceil(std::log2(static_cast<double>(contracts)))) + 2;
            AddPosition(f, used, bound);
        }
        printf("closing_bench derivatives risk_param=%d holdings=%d mean_calcs=%.2f mean_bound=%.2f largest_calcs=%d "
               "its_bound=%d most_over_bound=%d holdings_over_bound=%d module_us_per_holding=%.2f "
               "host_us_per_holding=%.2f\n",
               param, f.positions, f.calculations / f.positions, f.bounds / f.positions, f.largest, f.largestBound,
               f.excess, f.overBound, static_cast<double>(ticks - hostTicks) * tickUs / f.positions,
               static_cast<double>(hostTicks) * tickUs / f.positions);
        bench::Counted("closing", "derivatives, risk parameter " + std::to_string(param) +
                                      ": holdings over bound (largest " + std::to_string(f.largest) + " against " +
                                      std::to_string(f.largestBound) + ")",
                       f.overBound, "0", f.overBound == 0);
        ok = ok && f.overBound == 0;
    }
    return ok;
}

// ----- the walk's hard cases: one position closed by the walk up to the target, with orders planned before
// the walk, odd pieces sent to the special-lot class, active sells the run keeps, the position's largest
// order below what it holds, lots from 1 to 10^9, targets at both edges and every response. The bound
// counts the quantities the search chooses between: the closable whole lots, one more when the odd pieces
// go with the whole closing, or the pieces of a position below a lot searched in the special-lot class.

struct WalkCase {
    const char* name;
    bool earlier, oddPieces, activeSells, limitBelow;
};

const WalkCase kWalkCases[] = {
    {"plain", false, false, false, false},
    {"orders planned before", true, false, false, false},
    {"odd pieces in the special-lot class", false, true, false, false},
    {"active sells kept", false, false, true, false},
    {"largest order below the position", false, false, false, true},
    {"all of them", true, true, true, true},
};
constexpr int kWalkCaseCount = sizeof kWalkCases / sizeof kWalkCases[0];

// False when a plan failed or a position took more host calculations than its bound.
bool RunWalkCases(HostMarket& market, CVantrel_Settings& settings, CVantrel_StoredRows* store, int positions,
                  Figures (&byCase)[kWalkCaseCount]) {
    constexpr int kLot = 10;
    const int secIndex = market.SecIndex("TQBR", "SBER");
    const int classIndex = market.ClassIndex("TQBR");
    SimSecurity& gazp = market.AddSecurity("TQBR", "GAZP");
    gazp.row.lotSize = kLot;
    gazp.row.type = 1;
    const int gazpIndex = market.SecIndex("TQBR", "GAZP");
    market.SetSecParam(gazpIndex, "LAST", 100);
    market.AddClass("SMAL", "Odd lots", "F1");
    market.AddSecurity("SMAL", "SBER").row.lotSize = 1;
    settings.SetSpecialLotsClassCode(kCloseMarketStock, "SMAL");
    settings.SetConsiderActiveOrders(SettingsIndexOfClient(0, 1), true);
    SimDepoPosition* sber = nullptr;
    for (auto& depo : market.depoPositions) {
        if (RowText(depo.row.secCode) == "SBER") sber = &depo;
    }
    if (!sber) return false;
    SimDepoPosition& held = *sber;
    // One lot of another security, sold before the walk; it leaves the client's value where it was.
    const PositionRecord other(0, 0, kLot, kLot, 100, 100, 99, 0, gazpIndex, market.ClassIndex("TQBR"), "GAZP",
                               "L01", "C1", "F1");
    std::vector<CLOSE_ORDER> earlier;
    MakeCloseOrderFromPosition(CLOSING_RUN_SETTINGS::FromSettings(store), other, kLot, false, earlier, nullptr, nullptr);
    const double earlierPieces = kLot;

    CLOSE_POS_RULE rule;
    rule.Reserve = 0;
    const CLOSE_RUN_OPTIONS options;
    uint32_t seed = 777;
    auto random = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / static_cast<double>(1u << 24);
    };
    // Where the target lies: anywhere, within the first choice, within the last one, at the whole.
    enum Edge { kAnywhere, kFirst, kLast, kWhole };
    bool ok = true;
    for (int i = 0; i < positions; ++i) {
        const WalkCase& c = kWalkCases[i % kWalkCaseCount];
        const int64_t lots = std::max<int64_t>(1, static_cast<int64_t>(std::pow(10.0, 9 * random())));
        const int64_t odd = c.oddPieces ? 1 + static_cast<int64_t>(random() * (kLot - 1)) : 0;
        const int64_t pieces = lots * kLot + odd;
        const int64_t kept = c.activeSells ? static_cast<int64_t>(random() * static_cast<double>(pieces) / 2) : 0;
        int64_t limit = pieces - kept;
        if (c.limitBelow) limit = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(limit) * random()));
        settings.SetUseSpecialLotsClass(kCloseMarketStock, c.oddPieces);
        const CLOSING_RUN_SETTINGS taken = CLOSING_RUN_SETTINGS::FromSettings(store);
        held.row.values[2] = static_cast<double>(pieces);
        if (c.activeSells) {
            market.activeSellPieces["F1|C1"] = static_cast<double>(kept);
        } else {
            market.activeSellPieces.erase("F1|C1");
        }
        // The search's quantities to choose between.
        const int64_t closable = std::min(pieces - kept, limit);
        int64_t choices = closable / kLot;
        if (c.oddPieces && closable % kLot != 0) choices = choices == 0 ? closable : choices + 1;
        const int bound = Log2Bound(std::max<int64_t>(choices, 1));

        const int edge = (i / kWalkCaseCount) % 4;
        const double half = 0.5 / static_cast<double>(std::max<int64_t>(choices, 1));
        const double fraction = edge == kAnywhere ? 0.001 + 0.998 * random()
                                : edge == kFirst  ? half
                                : edge == kLast   ? 1 - half
                                                  : 1;
        const int shape = (i / (kWalkCaseCount * 4)) % kShapeCount;
        const SimResponse base = kShapes[shape].make(static_cast<double>(std::max<int64_t>(closable, 1)), fraction);
        // The deficit grows with the position, so that one piece still moves it well above the tolerance.
        const double scale = static_cast<double>(std::max<int64_t>(choices, 1));
        const double shift = c.earlier ? earlierPieces : 0;
        market.responses["F1|C1"] = [base, shift, scale](double s) { return scale * base(std::max(s - shift, 0.0)); };
        market.marginal.calculations.clear();
        market.marginalRows.clear();
        market.marginalAssets.clear();
        const std::vector<PositionRecord> list = {PositionRecord(0, 0, static_cast<double>(pieces),
                                                                 static_cast<double>(limit), 100, 100, 99, 0, secIndex,
                                                                 classIndex, "SBER", "L01", "C1", "F1")};
        CVantrel_MarginRow row("F1", "C1", "", 0, -1);
        std::vector<CLOSE_ORDER> out;
        auto stop = list.begin();
        std::unique_ptr<PositionRecord> remainder;
        const double value = market.responses["F1|C1"](0);
        if (!ClosePositionsUpToTarget(row, value, rule, options, taken, list,
                                      c.earlier ? earlier : std::vector<CLOSE_ORDER>(), nullptr, out, stop,
                                      remainder)) {
            fprintf(stderr, "closing_bench: the walk failed at position %d\n", i);
            return false;
        }
        const int used = market.marginal.Calculations("F1", "C1");
        AddPosition(byCase[i % kWalkCaseCount], used, bound);
        ok = ok && used <= bound;
    }
    market.activeSellPieces.erase("F1|C1");
    settings.SetUseSpecialLotsClass(kCloseMarketStock, false);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int positions = argc > 1 ? atoi(argv[1]) : 10000;
    if (positions <= 0) {
        fprintf(stderr, "usage: closing_bench [POSITIONS]\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    HostMarket& market = sim.Market();
    auto settings = std::make_unique<CVantrel_Settings>();
    // The store the closing runs' records hand the closing code for its lookups, in which the last pass
    // reported firm "F1" in "SUR".
    auto store = std::make_unique<CVantrel_StorageController>();
    store->NotePassFirm("F1", "SUR", "");
    constexpr int kLot = 10;
    market.AddFirm("F1");
    market.AddClass("TQBR", "Shares", "F1");
    SimSecurity& sber = market.AddSecurity("TQBR", "SBER");
    sber.row.lotSize = kLot;
    sber.row.type = 1;
    const int secIndex = market.SecIndex("TQBR", "SBER");
    const int classIndex = market.ClassIndex("TQBR");
    market.SetSecParam(secIndex, "LAST", 100);
    market.AddClient("F1", "C1");
    market.SetClientParam("F1", "C1", "", 0, 77, 0, true);
    market.SetClientParam("F1", "C1", "", 0, 58, 1, true);
    SimDepoPosition& held = market.AddDepoPosition("F1", "C1", "L01", "SBER", 0, 0);
    held.classCode = "TQBR";
    // The client's money is not margined: no discount of its currency limits what it may sell.
    market.discounts.AddDiscount({"F1", "C1", "SUR", 0, 0, 0, 0, 0, 0});

    HOST_FUNCTION_TABLE table = sim.Functions();
    // Every entry the terminal has; the module's planned-trade callback runs inside 270 and 271 and is
    // counted as the terminal's (it only copies a few fields).
    WrapAll<host_entry::Alloc, host_entry::Free, host_entry::DefaultWindowProc, host_entry::CreateMenu,
            host_entry::RemoveMenu, host_entry::NewCommandId, host_entry::ReleaseCommandId,
            host_entry::SetCommandEnabled, host_entry::IsCommandEnabled, host_entry::CreatePluginWindow,
            host_entry::ActivateFrame, host_entry::GetParentWindow, host_entry::GetContextMenu, host_entry::AddToolbar,
            host_entry::RemoveToolbar, host_entry::GetHostWindow, host_entry::GetHostString, host_entry::DoModal,
            host_entry::SetTableName, host_entry::GetTableRowCount, host_entry::GetClassTransCount,
            host_entry::GetClassTrans, host_entry::GetClassParamCount, host_entry::GetClassParamDesc,
            host_entry::RegisterDialog, host_entry::ReleaseDialog, host_entry::CheckNumberText, host_entry::GetSecParam,
            host_entry::GetTradeDate, host_entry::IsConnected, host_entry::EditIndexSet, host_entry::GetIndexSetCount,
            host_entry::ClearIndexSet, host_entry::CopyIndexSet, host_entry::BeginStateStream,
            host_entry::EndStateStream, host_entry::SaveStateStream, host_entry::WriteStateBytes,
            host_entry::ReadStateBytes, host_entry::WriteStateString, host_entry::GetDefaultDdeSettings,
            host_entry::StartOdbcOutput, host_entry::InitOdbcSettings, host_entry::StopOdbcOutput,
            host_entry::WriteOdbcSettings, host_entry::ReadOdbcSettings, host_entry::OdbcRowChanged,
            host_entry::GetClassIndex, host_entry::GetSecIndex, host_entry::GetFirmIndex, host_entry::CloseDataObject,
            host_entry::QueryHostValue, host_entry::SelectFile, host_entry::OpenHostData, host_entry::GetDataFieldCount,
            host_entry::ReadDataField, host_entry::GetRightsFlags, host_entry::IsItemAllowed,
            host_entry::SubscribeHostData, host_entry::UnsubscribeHostData, host_entry::GetNameList,
            host_entry::FreeNameList, host_entry::GetClientCodeOfOrder, host_entry::FindFirstAccountPosRow,
            host_entry::RequestSecParams, host_entry::RequestClassParam, host_entry::SendUserMessage,
            host_entry::AddToIndexSet, host_entry::SelectClients, host_entry::FreeClientSelection,
            host_entry::CreateDdeOutput, host_entry::CreateDdeOutputFromSettings, host_entry::StartDdeOutput,
            host_entry::StopDdeOutput, host_entry::ReleaseDdeOutput, host_entry::DdeRowChanged,
            host_entry::IsDdeOutputRunning, host_entry::DdeRunsAfterRestore, host_entry::DdeRunsOnRestart,
            host_entry::SerializeDdeSettings, host_entry::FreeDdeSettings, host_entry::ReleaseOdbcStatements,
            host_entry::ReleaseOdbcConnection, host_entry::CopyTableToClipboard, host_entry::SendTransaction,
            host_entry::OpenDataBlock, host_entry::AppendDataField, host_entry::FreeDataBlock,
            host_entry::GetDataStringLength, host_entry::ClientCodeToFio, host_entry::FioToClientCode,
            host_entry::OpenSettings, host_entry::FindMoneyPosIndex, host_entry::GetIntList,
            host_entry::YMCreateMarginalRow, host_entry::YMReleaseMarginalRow, host_entry::VEMO_GetYMarginRowParamsEx,
            host_entry::GetCurrentClientIndex, host_entry::IsGlobalLimitClient, host_entry::FindFirstTable10Row,
            host_entry::IsDataObjectEnd, host_entry::GetPositionTagId, host_entry::MessageBox, host_entry::GetDiscounts,
            host_entry::LoadToolbarImageList, host_entry::ApplyToolbarTheme, host_entry::CreateModeless,
            host_entry::LoadHostIcon, host_entry::ShowMessage, host_entry::YMCreateMarginalRowFut,
            host_entry::IsInfiniteValue, host_entry::GetSecParamText, host_entry::GetCrossRate,
            host_entry::VEMO_YMCreateMarginalActv, host_entry::VEMO_YMReleaseMarginalActv,
            host_entry::VEMO_GetYMActvParamsEx, host_entry::FindFirstMoneyPosRow, host_entry::FindFirstClientPosRow,
            host_entry::RequestDataRefresh, host_entry::GetFirmClassList, host_entry::IsFirmQtyInLots,
            host_entry::GetParentClientCode, host_entry::ReadStateString, host_entry::GetTableRow,
            host_entry::GetCurrencyScale, host_entry::VEMO_YMCalcMarginalRowEx2, host_entry::VEMO_YMCalcMarginalActvEx,
            host_entry::CalcOrderValue, host_entry::GetPositionTag, host_entry::LoadHostLibrary,
            host_entry::GetClientSecondCode, host_entry::ShowContextMenu, host_entry::TableRightClick,
            host_entry::ListCommand, host_entry::GetSecParamEx, host_entry::FindTradeAccount,
            host_entry::CalcOrderCommission, host_entry::GetDdeOutputStatus, host_entry::GetOdbcOutputStatus,
            host_entry::AddTableMenuItems, host_entry::AddTableMenuItemsEx, host_entry::GetPositionClass,
            host_entry::GetClientTransChoice, host_entry::LogSink, host_entry::GetClientClassList,
            host_entry::RequestPositionParams, host_entry::RequestClientParams, host_entry::NameThread,
            host_entry::GetMaxOrderQty>(table);
    auto module = std::make_unique<CVemoPluginModule>(GetModuleHandleA(nullptr));
    PLUGIN_CALLBACK_TABLE callbacks = {};
    callbacks.size = sizeof callbacks;
    module->InitEx(nullptr, &table, &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);

    CLOSE_POS_RULE rule;
    rule.Reserve = 0;
    const CLOSE_RUN_OPTIONS options;
    const CLOSING_RUN_SETTINGS taken = CLOSING_RUN_SETTINGS::FromSettings(store.get());
    Figures byShape[kShapeCount];
    Figures all;
    int64_t totalTicks = 0;
    g_hostTicks = 0;
    uint32_t seed = 12345;
    auto random = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / static_cast<double>(1u << 24);
    };
    // The module's share of each run of positions: the run's CPU time less the part of it spent inside
    // the terminal's entries, taken as their share of the run's wall time (timed inside it, so never more).
    std::vector<double> moduleUsPerPosition;
    int runStart = 0;
    double runCpu = bench::ThreadCpuSeconds();
    int64_t runTicks = Ticks(), runHostTicks = g_hostTicks;
    for (int i = 0; i < positions; ++i) {
        if (i > runStart && (i - runStart) * bench::kRuns >= positions) {
            const double cpu = bench::ThreadCpuSeconds() - runCpu;
            const double hostShare =
                static_cast<double>(g_hostTicks - runHostTicks) / static_cast<double>(std::max<int64_t>(Ticks() - runTicks, 1));
            moduleUsPerPosition.push_back(cpu * (1 - std::min(hostShare, 1.0)) * 1e6 / (i - runStart));
            runStart = i;
            runCpu = bench::ThreadCpuSeconds();
            runTicks = Ticks();
            runHostTicks = g_hostTicks;
        }
        // Whole lots from 1 to 10^6, spread evenly over their orders of magnitude.
        const int64_t lots = std::max<int64_t>(1, static_cast<int64_t>(std::pow(10.0, 6 * random())));
        const double fraction = 0.001 + 0.998 * random();
        const int shape = i % kShapeCount;
        const double pieces = static_cast<double>(lots * kLot);
        held.row.values[2] = pieces;
        market.responses["F1|C1"] = kShapes[shape].make(pieces, fraction);
        market.marginal.calculations.clear();
        // The terminal keeps every row it made; the old ones would only slow its own lookups.
        market.marginalRows.clear();
        market.marginalAssets.clear();
        const std::vector<PositionRecord> list = {PositionRecord(0, 0, pieces, pieces, 100, 100, 0, 0, secIndex,
                                                                 classIndex, "SBER", "L01", "C1", "F1")};

        const int64_t start = Ticks();
        CVantrel_MarginRow row("F1", "C1", "", 0, -1);
        std::vector<CLOSE_ORDER> out;
        auto stop = list.begin();
        std::unique_ptr<PositionRecord> remainder;
        const double value = market.responses["F1|C1"](0);
        if (!ClosePositionsUpToTarget(row, value, rule, options, taken, list, {}, nullptr, out, stop, remainder)) {
            fprintf(stderr, "closing_bench: the plan failed at position %d\n", i);
            return 1;
        }
        totalTicks += Ticks() - start;

        const int used = market.marginal.Calculations("F1", "C1");
        const int bound = static_cast<int>(std::ceil(std::log2(static_cast<double>(lots)))) + 2;
        for (Figures* f : {&byShape[shape], &all}) AddPosition(*f, used, bound);
    }

    {
        const double cpu = bench::ThreadCpuSeconds() - runCpu;
        const double hostShare =
            static_cast<double>(g_hostTicks - runHostTicks) / static_cast<double>(std::max<int64_t>(Ticks() - runTicks, 1));
        moduleUsPerPosition.push_back(cpu * (1 - std::min(hostShare, 1.0)) * 1e6 / std::max(positions - runStart, 1));
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double tickUs = 1e6 / static_cast<double>(frequency.QuadPart);
    const double us = static_cast<double>(totalTicks - g_hostTicks) * tickUs;
    const double hostUs = static_cast<double>(g_hostTicks) * tickUs;
    // What the timers of the wrapped entries cost themselves: about one reading of the clock per entry
    // call lands in the module's share.
    const int64_t timerStart = Ticks();
    int64_t sink = 0;
    for (int i = 0; i < 100000; ++i) sink += Ticks() & 1;
    const double perReadingUs = static_cast<double>(Ticks() - timerStart) * tickUs / 100000 + (sink < 0 ? 1 : 0);
    const double timerUs = perReadingUs * static_cast<double>(g_hostCalls);
    for (int s = 0; s < kShapeCount; ++s) PrintFigures("response", kShapes[s].name, byShape[s]);
    printf("closing_bench positions=%d mean_calcs=%.2f mean_bound=%.2f largest_calcs=%d its_bound=%d "
           "most_over_bound=%d positions_over_bound=%d module_us_per_position=%.2f (of which timers %.2f) "
           "host_us_per_position=%.2f host_entry_calls_per_position=%.1f\n",
           all.positions, all.calculations / all.positions, all.bounds / all.positions, all.largest, all.largestBound,
           all.excess, all.overBound, us / positions, timerUs / positions, hostUs / positions,
           static_cast<double>(g_hostCalls) / positions);
    // ----- plans over books of several positions
    std::vector<int> bookSecs;
    std::vector<SimDepoPosition*> bookHeld;
    for (int k = 0; k < kBookSize; ++k) {
        const std::string code = "P" + std::to_string(k);
        SimSecurity& sec = market.AddSecurity("TQBR", code);
        sec.row.lotSize = kLot;
        sec.row.type = 1;
        bookSecs.push_back(market.SecIndex("TQBR", code));
        market.SetSecParam(bookSecs.back(), "LAST", 100);
        market.SetSecParam(bookSecs.back(), "BID", 100);
    }
    for (int k = 0; k < kBookSize; ++k) {
        market.AddDepoPosition("F1", "C1", "L01", "P" + std::to_string(k), 0, 0).classCode = "TQBR";
    }
    for (auto& depo : market.depoPositions) {
        if (RowText(depo.row.secCode).rfind("P", 0) == 0) bookHeld.push_back(&depo);
    }
    PlanFigures greedy, proportional, minimumVolume;
    const int books = std::max(1, positions / kBookSize);
    const CLOSE_RUN_OPTIONS planOptions;
    const CLOSING_RUN_SETTINGS planSettings = CLOSING_RUN_SETTINGS::FromSettings(store.get());
    for (int b = 0; b < books; ++b) {
        std::vector<PositionRecord> book;
        double total = 0;
        int greedyBound = 1, largestLots = 1;
        for (int k = 0; k < kBookSize; ++k) {
            const int64_t lots = std::max<int64_t>(1, static_cast<int64_t>(std::pow(10.0, 5 * random())));
            const double pieces = static_cast<double>(lots * kLot);
            bookHeld[k]->row.values[2] = pieces;
            total += pieces;
            greedyBound += Log2Bound(lots);
            largestLots = std::max<int>(largestLots, static_cast<int>(lots));
            book.emplace_back(0, 0, pieces, pieces, 100, 100, 0, 0, bookSecs[k], classIndex,
                              ("P" + std::to_string(k)).c_str(), "L01", "C1", "F1");
        }
        const Shape& shape = kShapes[b % kMonotoneSimResponseShapes];
        const double fraction = 0.001 + 0.998 * random();
        const Response deficit = shape.make(total, fraction);
        // The level rises from 0 as the deficit falls, reaching the target 50 where the deficit is 0.
        const Response level = [deficit](double sold) { return 50 - deficit(sold) / 20; };
        const double start = level(0);

        for (int mode = 0; mode < 3; ++mode) {
            market.responses["F1|C1"] = mode < 2 ? level : deficit;
            market.marginal.calculations.clear();
            market.marginalRows.clear();
            market.marginalAssets.clear();
            const int64_t hostBefore = g_hostTicks;
            const int64_t t0 = Ticks();
            CVantrel_MarginRow row("F1", "C1", "", 0, -1);
            row.SetSpotMargin(start);
            std::vector<CLOSE_ORDER> out;
            if (mode == 0) {
                CloseGreedyByMarginLevel(row, planOptions, planSettings, book, 50, {}, nullptr, out);
            } else if (mode == 1) {
                CloseProportionallyByMarginLevel(row, planOptions, planSettings, book, 50, {}, nullptr, out);
            } else {
                CLOSE_POS_RULE volume;
                volume.PropPos = 2;
                volume.Reserve = 0;
                PlanSpotThenFutures(row, deficit(0), volume, nullptr, planOptions, planSettings, book, {}, nullptr,
                                    out);
            }
            const int64_t ticks = Ticks() - t0;
            const int used = market.marginal.Calculations("F1", "C1");
            // Greedy: each position's whole closing and, for the one that crosses, its part search, and
            // the final value; proportional: one search, ceil(log2(largest position in lots)) + 2;
            // minimum volume: the walk and one search per later position.
            const int bound = mode == 0 ? greedyBound : mode == 1 ? Log2Bound(largestLots) : greedyBound * 2;
            AddPlan(mode == 0 ? greedy : mode == 1 ? proportional : minimumVolume, used, bound, ticks,
                    g_hostTicks - hostBefore);
        }
    }
    PrintPlan("margin level, greedy", greedy, tickUs);
    PrintPlan("margin level, proportional", proportional, tickUs);
    PrintPlan("minimum volume", minimumVolume, tickUs);
    bench::Counted("closing", "responses: positions over ceil(log2 lots) + 2 calculations (largest " +
                                  std::to_string(all.largest) + " against " + std::to_string(all.largestBound) + ")",
                   all.overBound, "0", all.overBound == 0);
    bench::Shown("closing", "module's CPU time per position", bench::Summarize(moduleUsPerPosition), 1, "us");
    Figures walkCases[kWalkCaseCount];
    const bool walkOk = RunWalkCases(market, *settings, store.get(), positions, walkCases);
    for (int c = 0; c < kWalkCaseCount; ++c) {
        const Figures& f = walkCases[c];
        if (!f.positions) continue;
        PrintFigures("walk", kWalkCases[c].name, f);
        bench::Counted("closing", std::string("walk, ") + kWalkCases[c].name + ": positions over bound (largest " +
                                      std::to_string(f.largest) + " against " + std::to_string(f.largestBound) + ")",
                       f.overBound, "0", f.overBound == 0);
    }
    settings->SetCloseFuturesByFutRiskParams(true);
    const bool derivativesOk = RunDerivatives(market, store.get(), positions, tickUs);
    module.reset();
    store.reset();
    settings.reset();
    sim.Reset();
    return all.overBound == 0 && walkOk && derivativesOk && !bench::Failed() ? 0 : 1;
}

}  // namespace closing_bench
