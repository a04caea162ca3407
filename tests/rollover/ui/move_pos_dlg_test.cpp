// The position rollover's run dialog on a real window: the lists the order kinds and the trade date give,
// the checks of OK with their messages and focus, what OK writes into the run's parameters, the dialog
// staying open while the checking run refuses; the commands that open it and the timer of the run that
// makes the orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "rollover/ui/move_pos_dlg.h"
#include "rollover/orders/rollover_orders.h"
#include "core/vantrel_module.h"
#include "data_store.h"
#include "framework/host/resources.h"
#include "framework/support/event_bus.h"
#include "dialog_probe.h"
#include "module_fixture.h"
#include "number_field_cases.h"
#include "resources/move_pos_dlg_ids.h"
#include "resources/resource.h"

namespace {

using namespace dialog_probe;

bool g_checkingRunPasses = true;
int g_checkingRuns = 0;
ROLLOVER_PARAMS g_checked;

bool FakeRollover(HWND, const ROLLOVER_PARAMS& params, bool firstRun, ROLLOVER_RESULT&) {
    if (firstRun) {
        ++g_checkingRuns;
        g_checked = params;
    }
    return g_checkingRunPasses;
}

class MovePosDlgTest : public ModuleTest {
protected:
    void SetUp() override {
        Begin("MovingClasses=RPEQ,RPRS\r\nRepoRate0=0.075\r\nRepoRate1=0.0625\r\nRefundRate1=0.01\r\n"
              "EnableSimulClosingLongAndShortPos=1\r\nSuspendedMakeOrdersDelayMs=60000\r\n" +
              extraIni + "[Vantrel2_Donors]\r\nMC0001=D1\r\n");
        Pass();
        module->SetPositionRolloverRun(FakeRollover);
        g_checkingRunPasses = true;
        g_checkingRuns = 0;
    }
    void BuildMarket() override {
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        sim.SetTradeDate(tradeDate);
        HostMarket& m = sim.Market();
        m.AddRepoClass("RPEQ", kFirm, repoKinds, exchangeForms);
        if (withRps) m.AddRepoClass("RPRS", kFirm, {1});
        m.AddFirm("PF1", "Partner", "|RPEQ|");
        m.AddFirm("PF2", "Other", "|TQBR|");
        strcpy(m.firms[0].row.name, "Broker");
        m.AddTradeAccount(kFirm, "R01", "|RPEQ|RPRS|");
        m.AddTradeAccount(kFirm, "L01", "|TQBR|");
        AddClient("C1", 0, 4, -100);
        AddClient("C2", 0, 4, -100);
        AddClient("F1", 2, 2, 100);
        AddClient("D1", 0, 4, 1000);
    }

    // The dialog speaks the terminal's language, English here, whatever template the terminal took.
    static std::wstring Caption(HWND window) {
        wchar_t text[100] = {};
        GetWindowTextW(window, text, 100);
        return text;
    }

    ROLLOVER_PARAMS Params(int mode) {
        ROLLOVER_PARAMS params(0);
        params.SetPorts(module->GetRolloverPorts());
        params.SetClassesMode(mode);
        params.SetDonors({FIRM_CLIENT(kFirm, "D1")});
        params.SetReference("REF");
        params.SetPartner("PF1", "");
        return params;
    }
    std::set<FIRM_CLIENT_TAG> Clients() {
        return {FIRM_CLIENT_TAG(kFirm, "C1", ""), FIRM_CLIENT_TAG(kFirm, "C2", ""),
                FIRM_CLIENT_TAG(kFirm, "F1", "", FIRM_CLIENT::kDerivativesMarket, 2)};
    }
    void Run(ROLLOVER_PARAMS& params, std::function<void(HWND, CVantrel_MovePosDlg&)> action, INT_PTR expected) {
        CVantrel_MovePosDlg dialog(&params, Clients());
        sim.Script().modalActions.push_back([&](HWND hwnd) { action(hwnd, dialog); });
        EXPECT_EQ(expected, dialog.DoModal(sim.MainWindow()));
    }

    std::string extraIni;
    int tradeDate = 20240311;  // a Monday
    std::vector<int> repoKinds = {3};
    bool exchangeForms = false;
    bool withRps = false;
};

TEST_F(MovePosDlgTest, RepoOnlyClassesAndWhatOkWrites) {
    ROLLOVER_PARAMS params = Params(kOrderKindRepo);
    Run(params, [&](HWND hwnd, CVantrel_MovePosDlg&) {
        EXPECT_EQ(L"Position rollover", Caption(hwnd));
        EXPECT_EQ(std::vector<std::string>{"REPO"}, Items(hwnd, IDC_MPD_CLASSES_MODE));
        EXPECT_EQ("RPEQ", Text(hwnd, IDC_MPD_CLASSES_LIST));
        EXPECT_FALSE(Enabled(hwnd, IDC_MPD_SETTLE_DAY));
        EXPECT_EQ("T0", Selected(hwnd, IDC_MPD_SETTLE_DAY));
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(hwnd, IDC_MPD_ALL_CLIENTS));
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(hwnd, IDC_MPD_SHORT));
        EXPECT_EQ((std::vector<std::string>{"Last trade", "Previous close price", "Manually"}), Items(hwnd, IDC_MPD_PRICE_MODE));
        EXPECT_EQ("1", Selected(hwnd, IDC_MPD_REPO_DAYS));
        EXPECT_EQ("R01", Selected(hwnd, IDC_MPD_SETTLE_CODE));
        EXPECT_EQ("Lim. REPO (days)", Text(hwnd, IDC_MPD_REPO_DAYS_LABEL));
        EXPECT_EQ("REPO rate, %", Text(hwnd, IDC_MPD_RATE_LABEL));
        EXPECT_FALSE(Shown(hwnd, IDC_MPD_FIRST_CODE));
        // The short side's defaults; the start discount does not apply to REPO.
        EXPECT_EQ("6,2500", Text(hwnd, IDC_MPD_REPO_RATE));
        EXPECT_EQ("1,00", Text(hwnd, IDC_MPD_COMPENSATION));
        EXPECT_EQ("", Text(hwnd, IDC_MPD_START_DISCOUNT));
        EXPECT_EQ((std::vector<std::string>{"Broker [MC0001]", "Partner [PF1]"}), Items(hwnd, IDC_MPD_PARTNER));
        EXPECT_EQ("Partner [PF1]", Selected(hwnd, IDC_MPD_PARTNER));
        EXPECT_EQ(std::vector<std::string>{"R01"}, Items(hwnd, IDC_MPD_DONOR_ACCOUNT));
        EXPECT_EQ("REF", Text(hwnd, IDC_MPD_REFERENCE));
        // Another term rewrites the settle code.
        Choose(hwnd, IDC_MPD_REPO_DAYS, "7");
        EXPECT_EQ("R07", Selected(hwnd, IDC_MPD_SETTLE_CODE));
        // All positions: the short side's rate and no compensation.
        CheckRadioButton(hwnd, IDC_MPD_LONG, IDC_MPD_ALL_POSITIONS, IDC_MPD_ALL_POSITIONS);
        NotifyClick(hwnd, IDC_MPD_ALL_POSITIONS);
        EXPECT_EQ("", Text(hwnd, IDC_MPD_COMPENSATION));
        NotifyClick(hwnd, IDOK);
    }, IDOK);
    EXPECT_EQ(1, g_checkingRuns);
    EXPECT_EQ(kOrderKindRepo, params.GetClassesMode());
    EXPECT_EQ(kRollAll, params.GetPositionsType());
    EXPECT_EQ("R07", params.GetSettleCode1());
    EXPECT_EQ(3u, params.GetClients().size());  // "All clients" hands over the whole set
    EXPECT_DOUBLE_EQ(0.0625, params.GetRepoRate());
    EXPECT_EQ(kRolloverNotGiven, params.GetStartDiscount());
    EXPECT_EQ(kRolloverNotGiven, params.GetCompensation());
    EXPECT_EQ("PF1", params.GetPartnerFirm());
    EXPECT_EQ("Partner", params.GetPartnerName());
    EXPECT_EQ("R01", params.GetDonorAccount());
    EXPECT_EQ(1u, params.GetDonors().size());
}

TEST_F(MovePosDlgTest, PriceDataAsksOnceForTheParametersOfTheRolloverClasses) {
    sim.Market().AddSecurity("RPEQ", "AAA");
    ROLLOVER_PARAMS params = Params(kOrderKindRepo);
    bool first = false, again = true;
    Run(params, [&](HWND hwnd, CVantrel_MovePosDlg&) {
        sim.ClearCalls();
        first = FireEvent(kEventPriceData, 0, 0, 0);
        again = FireEvent(kEventPriceData, 0, 0, 0);
        NotifyClick(hwnd, IDCANCEL);
    }, IDCANCEL);
    EXPECT_TRUE(first) << "the dialog answers the event";
    EXPECT_FALSE(again) << "and answers it once";
    std::vector<std::string> securities, classParams;
    for (const HostCall& call : sim.CallsTo(host_entry::RequestSecParams)) securities.push_back(call.args);
    for (const HostCall& call : sim.CallsTo(host_entry::RequestClassParam)) classParams.push_back(call.args);
    EXPECT_EQ(std::vector<std::string>{"RPEQ|AAA"}, securities);
    EXPECT_EQ(std::vector<std::string>{"RPEQ|PREVPRICE"}, classParams);
}

TEST_F(MovePosDlgTest, OkChecksInOrderWithMessageAndFocus) {
    struct Case {
        const char* name;
        std::function<void(HWND)> change;
        int labelId;  // 0: the client code
        const char* ending;
        int focus;
    } cases[] = {
        {"no client", [](HWND h) {
             CheckDlgButton(h, IDC_MPD_ALL_CLIENTS, BST_UNCHECKED);
             NotifyClick(h, IDC_MPD_ALL_CLIENTS);
         },
         0, "not defined", IDC_MPD_CLIENTS},
        {"no rate", [](HWND h) { SetDlgItemTextA(h, IDC_MPD_REPO_RATE, ""); },
         IDC_MPD_RATE_LABEL, "not defined", IDC_MPD_REPO_RATE},
        {"no compensation", [](HWND h) { SetDlgItemTextA(h, IDC_MPD_COMPENSATION, ""); },
         IDC_MPD_COMPENSATION_LABEL, "not defined", IDC_MPD_COMPENSATION},
        {"no partner", [](HWND h) { SendDlgItemMessageA(h, IDC_MPD_PARTNER, CB_SETCURSEL, static_cast<WPARAM>(-1), 0); },
         IDC_MPD_PARTNER_LABEL, "not defined", IDC_MPD_PARTNER},
        // A separator of the transaction texts would break the orders that carry the reference.
        {"reference with a separator", [](HWND h) { SetDlgItemTextA(h, IDC_MPD_REFERENCE, "A;B"); },
         IDC_MPD_REFERENCE_LABEL, "incorrect", IDC_MPD_REFERENCE},
        {"reference with the host's separator", [](HWND h) { SetDlgItemTextA(h, IDC_MPD_REFERENCE, "A[]|B"); },
         IDC_MPD_REFERENCE_LABEL, "incorrect", IDC_MPD_REFERENCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearCalls();
        ROLLOVER_PARAMS params = Params(kOrderKindRepo);
        Run(params, [&](HWND hwnd, CVantrel_MovePosDlg&) {
            c.change(hwnd);
            NotifyClick(hwnd, IDOK);
            ASSERT_FALSE(sim.MessageBoxes().empty());
            const std::string name = c.labelId ? Text(hwnd, c.labelId) : "Client code";
            EXPECT_EQ("Value of field \"" + name + "\" is " + c.ending + ".", sim.MessageBoxes().back().text);
            EXPECT_EQ("Error", sim.MessageBoxes().back().caption);
            EXPECT_EQ(GetDlgItem(hwnd, c.focus), GetFocus());
            NotifyClick(hwnd, IDCANCEL);
        }, IDCANCEL);
        EXPECT_EQ(0, g_checkingRuns);
    }
}

TEST_F(MovePosDlgTest, ARefusedCheckingRunKeepsTheDialogOpen) {
    g_checkingRunPasses = false;
    ROLLOVER_PARAMS params = Params(kOrderKindRepo);
    Run(params, [&](HWND hwnd, CVantrel_MovePosDlg&) {
        NotifyClick(hwnd, IDOK);
        EXPECT_EQ(1, g_checkingRuns);
        EXPECT_TRUE(IsWindow(hwnd));
        g_checkingRunPasses = true;
        NotifyClick(hwnd, IDOK);
    }, IDOK);
    EXPECT_EQ(2, g_checkingRuns);
}

class MovePosDlgRpsTest : public MovePosDlgTest {
protected:
    void SetUp() override {
        withRps = true;
        MovePosDlgTest::SetUp();
    }
};

TEST_F(MovePosDlgRpsTest, SettleCodesAndTermsOnAFridaySaturdayAndMonday) {
    struct Case {
        int tradeDate;
        const char* t0Second;
        const char* t1First;
        const char* t1Second;
        const char* t1Days;  // the term between the parts of a T1 run
    } cases[] = {
        {20240315, "B03", "B03", "B04", "1"},  // Friday: Monday is the next working day
        {20240316, "B02", "B02", "B03", "1"},  // Saturday
        {20240311, "B01", "B01", "B02", "1"},  // Monday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tradeDate);
        sim.SetTradeDate(c.tradeDate);
        ROLLOVER_PARAMS params = Params(kOrderKindRps);
        params.SetSettlementDay(0);
        Run(params, [&](HWND hwnd, CVantrel_MovePosDlg&) {
            EXPECT_EQ((std::vector<std::string>{"RPS", "REPO"}), Items(hwnd, IDC_MPD_CLASSES_MODE));
            EXPECT_TRUE(Shown(hwnd, IDC_MPD_FIRST_CODE));
            EXPECT_FALSE(Shown(hwnd, IDC_MPD_SETTLE_CODE));
            EXPECT_EQ("Lim. (days)", Text(hwnd, IDC_MPD_REPO_DAYS_LABEL));
            EXPECT_EQ("Rate, %", Text(hwnd, IDC_MPD_RATE_LABEL));
            EXPECT_EQ((std::vector<std::string>{"T0", "B0"}), Items(hwnd, IDC_MPD_FIRST_CODE));
            EXPECT_EQ("T0", Selected(hwnd, IDC_MPD_FIRST_CODE));
            EXPECT_EQ(c.t0Second, Selected(hwnd, IDC_MPD_SECOND_CODE));
            Choose(hwnd, IDC_MPD_SETTLE_DAY, "T1");
            EXPECT_EQ(c.t1First, Selected(hwnd, IDC_MPD_FIRST_CODE));
            EXPECT_EQ(c.t1Second, Selected(hwnd, IDC_MPD_SECOND_CODE));
            EXPECT_EQ(c.t1Days, Selected(hwnd, IDC_MPD_REPO_DAYS));
            // REPO has no T1: the day goes back to T0.
            Choose(hwnd, IDC_MPD_CLASSES_MODE, "REPO");
            EXPECT_EQ("T0", Selected(hwnd, IDC_MPD_SETTLE_DAY));
            EXPECT_FALSE(Shown(hwnd, IDC_MPD_FIRST_CODE));
            NotifyClick(hwnd, IDCANCEL);
        }, IDCANCEL);
    }
}

// ----- the commands and the hook -------------------------------------------------------------------------

TEST_F(MovePosDlgTest, PositionRolloverCommandRunsTheDialogWithTheDonors) {
    std::vector<std::string> donors;
    sim.Script().modalActions.push_back([&](HWND hwnd) {
        donors = Items(hwnd, IDC_MPD_DONORS);
        NotifyClick(hwnd, IDOK);
    });
    EXPECT_EQ(1, module->ExecuteCommand(ID_CMD_POSITION_ROLLOVER));
    EXPECT_EQ(std::vector<std::string>{"D1 [MC0001]"}, donors);
    EXPECT_EQ(1, g_checkingRuns);
    EXPECT_EQ(kOrderKindRepo, g_checked.GetClassesMode());
    // The run's donor account, reference and partner become the last-used values.
    EXPECT_EQ("R01", settings->GetLastDonorAccount());
    EXPECT_EQ("MC0001", settings->GetLastPartnerCode());
}

// Internal closing offers the clients of the pass that have a share on "Internal closing", a derivatives
// client never among them, once the user opens the box (it is filled on first use); the one chosen goes
// to the run.
TEST_F(MovePosDlgTest, InternalClosingOffersThePassClientsWithAShareAndHandsTheChosenToTheRun) {
    settings->SetInternalClosing(true);
    settings->SetIntClientsQuotes({{"C2", 1}, {"F1", 0.5}});
    std::vector<std::string> offered;
    bool disabledUntilTicked = false;
    sim.Script().modalActions.push_back([&](HWND hwnd) {
        disabledUntilTicked = !Enabled(hwnd, IDC_MPD_INTERNAL_CLIENTS);
        Click(hwnd, IDC_MPD_INTERNAL_CLOSING);
        HWND box = GetDlgItem(hwnd, IDC_MPD_INTERNAL_CLIENTS);
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_MPD_INTERNAL_CLIENTS, CBN_DROPDOWN), reinterpret_cast<LPARAM>(box));
        offered = Items(hwnd, IDC_MPD_INTERNAL_CLIENTS);
        Choose(hwnd, IDC_MPD_INTERNAL_CLIENTS, "C2 [MC0001]");
        NotifyClick(hwnd, IDOK);
    });
    EXPECT_EQ(1, module->ExecuteCommand(ID_CMD_POSITION_ROLLOVER));
    EXPECT_TRUE(disabledUntilTicked);
    EXPECT_EQ(std::vector<std::string>{"C2 [MC0001]"}, offered);
    ASSERT_EQ(1, g_checkingRuns);
    ASSERT_EQ(1u, g_checked.GetInternalClosingClients().size());
    EXPECT_STREQ("C2", g_checked.GetInternalClosingClients().begin()->GetClientCode());
}

TEST_F(MovePosDlgTest, NoClassForAnyKindOpensNothing) {
    settings->SetRolloverClasses(0, {"TQBR"});
    ROLLOVER_PARAMS params(0);
    EXPECT_FALSE(RunMovePosDlg(nullptr, params, Clients()));
    ASSERT_EQ(1u, sim.MessageBoxes().size());
    EXPECT_EQ("Not found class for positions rollover", sim.MessageBoxes()[0].text);
}

// A terminal closed within the delay after OK must not have the module's timer fire into it.
TEST_F(MovePosDlgTest, TheOrderMakingRunsTimerIsKilledAtShutDown) {
    ASSERT_TRUE(module->StartRolloverTimer(nullptr, Params(kOrderKindRepo)));
    ASSERT_EQ(1u, module->GetRolloverTimers().size());
    const UINT_PTR timer = *module->GetRolloverTimers().begin();
    module->Shutdown();
    EXPECT_TRUE(module->GetRolloverTimers().empty());
    EXPECT_FALSE(KillTimer(nullptr, timer));  // already gone
    module.reset();
}

// ----- what the terminal may leave open ---------------------------------------------------------------

// The dialog asks the terminal for fresh data only while connected; price data that never comes leaves
// the dialog working, with nothing asked for the classes.
TEST_F(MovePosDlgTest, NoFreshDataAskedWhileDisconnectedAndNoPriceDataNeeded) {
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        sim.Market().connected = connected;
        sim.ClearCalls();
        g_checkingRuns = 0;
        ROLLOVER_PARAMS params = Params(kOrderKindRepo);
        Run(params, [&](HWND hwnd, CVantrel_MovePosDlg&) { NotifyClick(hwnd, IDOK); }, IDOK);
        EXPECT_EQ(connected ? 1u : 0u, sim.CallsTo(host_entry::RequestDataRefresh).size());
        EXPECT_TRUE(sim.CallsTo(host_entry::RequestSecParams).empty());
        EXPECT_TRUE(sim.CallsTo(host_entry::RequestClassParam).empty());
        EXPECT_EQ(1, g_checkingRuns);
        EXPECT_EQ("R01", params.GetSettleCode1());
    }
}

class MovePosDlgRepoMTest : public MovePosDlgTest {
protected:
    void SetUp() override {
        repoKinds = {3, 4};
        exchangeForms = true;
        MovePosDlgTest::SetUp();
    }
    void DeliverDate(const char* settleCode) {
        const std::vector<uint8_t> bytes = SettleDateData({"RPEQ"}, settleCode, tradeDate);
        const SimHostDataRecord record = {876, static_cast<int32_t>(bytes.size()), bytes.data()};
        module->OnHostData(&record);
    }
    SimTransForm& RepoMForm() {
        for (SimTransForm& form : sim.Market().classes[sim.Market().ClassIndex("RPEQ")].transactions) {
            if (form.desc.flags == 0x20000000) return form;
        }
        throw std::runtime_error("no ORCB REPO form");
    }
};

// ORCB REPO on "T0": the settle codes a class offers by its form type and its settle dates, and the
// start-discount price mode by field 454 of its form. Each case changes the class further.
TEST_F(MovePosDlgRepoMTest, SettleCodesByDatesAndPriceModesByField454) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> settleCodes;
        bool viaStartDiscount;
    } cases[] = {
        {"an exchange form, no settle dates", [] {}, {"Rb", "T0"}, true},
        {"dates without Rb", [&] { DeliverDate("T0"); }, {"T0"}, true},
        {"a date for Rb", [&] { DeliverDate("Rb"); }, {"Rb", "T0"}, true},
        {"a form without field 454", [&] { RepoMForm().fields.pop_back(); }, {"Rb", "T0"}, false},
        {"a form of type 10006", [&] { RepoMForm().desc.value148 = 10006; }, {"T0"}, false},
    };
    const std::string viaStart = LoadResString(IDS_MPD_PRICE_VIA_START_DISCOUNT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        ROLLOVER_PARAMS params = Params(kOrderKindRepoM);
        Run(params, [&](HWND hwnd, CVantrel_MovePosDlg&) {
            EXPECT_EQ("ORCB REPO", Selected(hwnd, IDC_MPD_CLASSES_MODE));
            EXPECT_EQ(c.settleCodes, Items(hwnd, IDC_MPD_SETTLE_CODE));
            const std::vector<std::string> prices = Items(hwnd, IDC_MPD_PRICE_MODE);
            EXPECT_EQ(c.viaStartDiscount, std::find(prices.begin(), prices.end(), viaStart) != prices.end());
            NotifyClick(hwnd, IDCANCEL);
        }, IDCANCEL);
    }
}

// Every number field of the dialog through OK (number_field_cases.h), ORCB REPO priced by the start
// discount, where all three take values: what a field's rule cannot hold is refused naming the field and
// no run is checked; what it takes goes into the run's parameters exactly as typed, as fractions.
TEST_F(MovePosDlgRepoMTest, EveryNumberFieldTakesWhatItsRuleHoldsAndNothingElse) {
    ROLLOVER_PARAMS params = Params(kOrderKindRepoM);
    number_field_cases::DIALOG_WAY way;
    way.run = [&](const std::function<void(HWND)>& inside) {
        const int runs = g_checkingRuns;
        CVantrel_MovePosDlg dialog(&params, Clients());
        sim.Script().modalActions.push_back([&](HWND hwnd) {
            Choose(hwnd, IDC_MPD_PRICE_MODE, LoadResString(IDS_MPD_PRICE_VIA_START_DISCOUNT).c_str());
            inside(hwnd);
        });
        const bool ok = dialog.DoModal(sim.MainWindow()) == IDOK;
        EXPECT_EQ(g_checkingRuns, runs + (ok ? 1 : 0));
        return ok;
    };
    way.kept = [&](int id) {
        switch (id) {
            case IDC_MPD_REPO_RATE: return params.GetRepoRate();
            case IDC_MPD_START_DISCOUNT: return params.GetStartDiscount();
            default: return params.GetCompensation();
        }
    };
    // ORCB REPO's start discount has the rate's four decimals.
    way.decimals = [](int) { return 4; };
    // The other two fields hold values the run takes.
    way.reach = [](HWND hwnd, int id, const std::string&) {
        for (const auto& [other, text] : {std::pair{IDC_MPD_START_DISCOUNT, "5"}, {IDC_MPD_COMPENSATION, "1"}}) {
            if (other != id && GetWindowTextLengthA(GetDlgItem(hwnd, other)) == 0) SetDlgItemTextA(hwnd, other, text);
        }
    };
    number_field_cases::TypeEveryNumberField(IDD_MOVE_POSITIONS, way);
}

}  // namespace
