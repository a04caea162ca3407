// The FX positions rollover's dialog on a real window over the simulated terminal: what it shows at the
// start and with the default rate, what OK writes and the rollover it runs, the checks of OK with their
// messages and focus, the one-step layout, and the commands that open it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rollover/fx/fx_rollover.h"
#include "rollover/ui/fx_rollover_dlg.h"
#include "data_store.h"
#include "model/market_table.h"
#include "dialog_probe.h"
#include "module_fixture.h"
#include "number_field_cases.h"
#include "resources/fx_rollover_dlg_ids.h"
#include "resources/resource.h"
#include "rollover/common/fx_prices.h"
#include "rollover/fx/fx_params.h"
#include "settings/fx_settings.h"

namespace {

using namespace dialog_probe;

class FxRolloverDlgTest : public ModuleTest {
protected:
    void SetUp() override {
        Begin("[VantrelFX]\r\n" + extraFx + "UseTwoStepSchema=" + std::string(twoSteps ? "1" : "0") +
              "\r\nPartner=MC0002\r\nCheckTags=EQTV\r\nCurrencies=USD,SUR\r\nRepoRate0=0.04\r\nRepoRate1=0.05\r\n"
              "[VantrelFX_Pairs]\r\nUSD=USD000TODTOM,,USD000TODTOM,\r\nEUR=EUR000TODTOM,,EUR000TODTOM,\r\n"
              "GBP=USD000TODTOM,,USD000TODTOM,\r\n");
        Pass();
    }

    void BuildMarket() override {
        HostMarket& m = sim.Market();
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        m.AddFirm("MC0002", "Partner Bank");
        SimClass& cls = m.AddClass("CNGD", "Currency swaps", kFirm);
        cls.row.type = kClassKindFx;
        cls.row.optionFlags |= kClassFxRolloverFlag;
        SimSecurity& sec = m.AddCurrencySwap("CNGD", "USD000TODTOM", "USD", "RUB", 1, 20240311, 20240312);
        sec.row.priceScale = 4;
        sec.row.priceStep = 1;
        swap = m.SecIndex("CNGD", "USD000TODTOM");
        m.SetSecParam(swap, "BASEPRICE", 90);
        m.SetSecParamText(swap, "SETTLECODE", "TODTOM");
        m.AddTradeAccount(kFirm, "ACC1", "|CNGD|");
        m.AddTradeAccount(kFirm, "DACC", "|CNGD|");
        m.AddTradeAccount(kFirm, "L01", "|TQBR|");
        AddFxClient("C1", -1000, 180000);
        AddFxClient("DONOR", 0, 0);
    }

    void AddFxClient(const char* code, double dollars, double roubles) {
        HostMarket& m = sim.Market();
        m.AddMarginClient(kFirm, code, kTag, 2);
        m.AddMoneyPosition(kFirm, code, kTag, "USD", 0, dollars);
        m.AddMoneyPosition(kFirm, code, kTag, "RUB", 0, roubles);
    }

    // As the user does it: the box changes, then the dialog hears of it.
    static void Toggle(HWND dialog, int id) {
        CheckDlgButton(dialog, id, IsDlgButtonChecked(dialog, id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        NotifyClick(dialog, id);
    }
    static void Radio(HWND dialog, int first, int last, int id) {
        CheckRadioButton(dialog, first, last, id);
        NotifyClick(dialog, id);
    }
    static bool ReadOnly(HWND dialog, int id) { return (GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & ES_READONLY) != 0; }

    // The field has the focus, or its edit box does (the donor's drop-down combo box).
    static bool HasFocus(HWND dialog, int id) {
        HWND focus = GetFocus();
        return focus && (focus == GetDlgItem(dialog, id) || GetParent(focus) == GetDlgItem(dialog, id));
    }

    // The first step only, by its price.
    static void FirstStepByPrice(HWND hwnd, const char* price) {
        if (IsDlgButtonChecked(hwnd, IDC_FXD_STEP1_ON) == BST_CHECKED) Toggle(hwnd, IDC_FXD_STEP1_ON);
        SetDlgItemTextA(hwnd, IDC_FXD_STEP0_PRICE, price);
    }

    FX_ROLLOVER_PARAMS Params() {
        FX_ROLLOVER_PARAMS params;
        params.SetPorts(module->GetRolloverPorts());
        params.SetClassCode("CNGD");
        params.SetAccount("ACC1");
        params.SetCurrency("USD");
        params.SetClients({FIRM_CLIENT_TAG(kFirm, "C1", kTag)});
        params.SetDonorClient("DONOR");
        params.SetDonorAccount("DACC");
        return params;
    }
    std::set<FIRM_CLIENT_TAG> Clients() {
        return {FIRM_CLIENT_TAG(kFirm, "C1", kTag), FIRM_CLIENT_TAG(kFirm, "DONOR", kTag)};
    }
    void Run(FX_ROLLOVER_PARAMS& params, std::function<void(HWND)> action, INT_PTR expected,
             const std::set<FIRM_CLIENT_TAG>* clients = nullptr) {
        GetFxLastValues().SetDonorAccount("DONOR", "DACC");
        Vantrel_RolloverFxDlg dialog(&params, clients ? *clients : Clients());
        sim.Script().modalActions.push_back([&](HWND hwnd) { action(hwnd); });
        EXPECT_EQ(expected, dialog.DoModal(sim.MainWindow()));
    }
    size_t StoredOrders() { return storage->GetMoveOrders().size(); }
    // The securities' and classes' parameters the price-data refresh asks the host for, as "CLASS|NAME".
    std::vector<std::string> AskedParams() {
        sim.ClearCalls();
        SubscribeFxParams();
        std::vector<std::string> calls;
        for (const HostCall& call : sim.CallsTo(host_entry::RequestSecParams)) calls.push_back(call.args);
        for (const HostCall& call : sim.CallsTo(host_entry::RequestClassParam)) calls.push_back(call.args);
        return calls;
    }

    bool twoSteps = true;
    std::string extraFx;
    int swap = -1;
};

TEST_F(FxRolloverDlgTest, StartsFromTheRecordAndOkWritesTheSideThatAppliesThenRolls) {
    FX_ROLLOVER_PARAMS params = Params();
    params.SetStepValue1(0, 0, 0.5);  // the other side's price stays
    Run(params, [&](HWND hwnd) {
        EXPECT_EQ((std::vector<std::string>{"EUR", "GBP", "USD"}), Items(hwnd, IDC_FXD_CURRENCY));
        EXPECT_EQ("USD", Selected(hwnd, IDC_FXD_CURRENCY));
        EXPECT_EQ(std::vector<std::string>{"Currency swaps"}, Items(hwnd, IDC_FXD_CLASS));
        EXPECT_EQ("Currency swaps", Selected(hwnd, IDC_FXD_CLASS));
        EXPECT_EQ((std::vector<std::string>{"ACC1", "DACC"}), Items(hwnd, IDC_FXD_ACCOUNT));
        EXPECT_EQ("ACC1", Selected(hwnd, IDC_FXD_ACCOUNT));
        EXPECT_EQ("DACC", Selected(hwnd, IDC_FXD_DONOR_ACCOUNT));
        EXPECT_EQ("DONOR", Text(hwnd, IDC_FXD_DONOR));
        EXPECT_EQ("USD000TODTOM", Text(hwnd, IDC_FXD_STEP0_INSTRUMENTS));
        EXPECT_EQ("USD000TODTOM", Text(hwnd, IDC_FXD_STEP1_INSTRUMENTS));
        // Dollars are the swap's base currency: the client sells it (side 1) at the short rate.
        // The rate in the user's separators, as the rate field writes it.
        EXPECT_EQ("First part: Buy USD\nDefault rate: " + Local("5.00") + "%", Text(hwnd, IDC_FXD_STEP0_RATE_LABEL));
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(hwnd, IDC_FXD_STEP0_ON));
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(hwnd, IDC_FXD_STEP0_PRICE_MODE));
        EXPECT_FALSE(ReadOnly(hwnd, IDC_FXD_STEP0_PRICE));
        EXPECT_TRUE(ReadOnly(hwnd, IDC_FXD_STEP0_RATE));
        // Each step box is enabled while the other is ticked: clearing one ticks the other and locks it.
        Toggle(hwnd, IDC_FXD_STEP1_ON);
        EXPECT_FALSE(Enabled(hwnd, IDC_FXD_STEP0_ON));
        EXPECT_FALSE(Enabled(hwnd, IDC_FXD_STEP1_PRICE_MODE));
        Toggle(hwnd, IDC_FXD_STEP0_ON);
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(hwnd, IDC_FXD_STEP1_ON));
        Toggle(hwnd, IDC_FXD_STEP0_ON);
        Toggle(hwnd, IDC_FXD_STEP1_ON);
        // A rate typed gives the price shift over the swap's one day: 90 x 5 % / 366 on its grid.
        Radio(hwnd, IDC_FXD_STEP0_PRICE_MODE, IDC_FXD_STEP0_RATE_MODE, IDC_FXD_STEP0_RATE_MODE);
        EXPECT_TRUE(ReadOnly(hwnd, IDC_FXD_STEP0_PRICE));
        SetDlgItemTextA(hwnd, IDC_FXD_STEP0_RATE, "5");
        EXPECT_EQ(Local("0.0123"), Text(hwnd, IDC_FXD_STEP0_PRICE));
        // "Auto select" hides the account and gives it back when cleared.
        Toggle(hwnd, IDC_FXD_AUTO_ACCOUNT);
        EXPECT_EQ("", Selected(hwnd, IDC_FXD_ACCOUNT));
        EXPECT_FALSE(Enabled(hwnd, IDC_FXD_ACCOUNT));
        Toggle(hwnd, IDC_FXD_AUTO_ACCOUNT);
        EXPECT_EQ("ACC1", Selected(hwnd, IDC_FXD_ACCOUNT));
        NotifyClick(hwnd, IDOK);
    }, IDOK);
    EXPECT_STREQ("USD", params.GetCurrency());
    EXPECT_STREQ("CNGD", params.GetClassCode());
    EXPECT_STREQ("ACC1", params.GetAccount());
    EXPECT_FALSE(params.IsAutoSelectAccount());
    EXPECT_TRUE(params.IsStepEnabled(0));
    EXPECT_FALSE(params.IsStepEnabled(1));
    EXPECT_EQ(kFxStepRateMode, params.GetStepMode(0));
    EXPECT_STREQ("USD000TODTOM", params.GetStepInstrument(0, 0));
    EXPECT_STREQ("", params.GetStepInstrument(0, 1));
    EXPECT_DOUBLE_EQ(0.05, params.GetStepValue2(0, 1));
    EXPECT_DOUBLE_EQ(0.0123, params.GetStepValue1(0, 1));
    EXPECT_DOUBLE_EQ(0.5, params.GetStepValue1(0, 0));
    EXPECT_STREQ("DONOR", params.GetDonorClient());
    EXPECT_STREQ("DACC", params.GetDonorAccount());
    // The rollover ran: the client's pair with the donor.
    EXPECT_EQ(2u, StoredOrders());
}

// A client the user picks in the clients' box, opened as the user opens it, becomes the run's client.
TEST_F(FxRolloverDlgTest, AClientPickedInItsBoxIsTheRunsClient) {
    FX_ROLLOVER_PARAMS params = Params();
    params.SetClients({});
    const std::set<FIRM_CLIENT_TAG> clients{FIRM_CLIENT_TAG(kFirm, "C1", kTag, FIRM_CLIENT::kSpotMarket, 4),
                                            FIRM_CLIENT_TAG(kFirm, "DONOR", kTag, FIRM_CLIENT::kSpotMarket, 4)};
    std::vector<std::string> offered;
    Run(params, [&](HWND hwnd) {
        HWND box = GetDlgItem(hwnd, IDC_FXD_CLIENTS);
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_FXD_CLIENTS, CBN_DROPDOWN), reinterpret_cast<LPARAM>(box));
        offered = Items(hwnd, IDC_FXD_CLIENTS);
        Choose(hwnd, IDC_FXD_CLIENTS, "C1 [MC0001]");
        FirstStepByPrice(hwnd, "0.5");
        NotifyClick(hwnd, IDOK);
    }, IDOK, &clients);
    EXPECT_EQ((std::vector<std::string>{"C1 [MC0001]", "DONOR [MC0001]"}), offered);
    ASSERT_EQ(1u, params.GetClients().size());
    EXPECT_STREQ("C1", params.GetClients().begin()->GetClientCode());
}

TEST_F(FxRolloverDlgTest, DefaultValuesFillTheRateAndItsPrice) {
    FX_ROLLOVER_PARAMS params = Params();
    Run(params, [&](HWND hwnd) {
        Toggle(hwnd, IDC_FXD_STEP0_DEFAULTS);
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(hwnd, IDC_FXD_STEP0_RATE_MODE));
        EXPECT_EQ(Local("5.00"), Text(hwnd, IDC_FXD_STEP0_RATE));
        EXPECT_EQ(Local("0.0123"), Text(hwnd, IDC_FXD_STEP0_PRICE));
        EXPECT_TRUE(ReadOnly(hwnd, IDC_FXD_STEP0_RATE));
        EXPECT_FALSE(Enabled(hwnd, IDC_FXD_STEP0_PRICE_MODE));
        // Another currency empties the values, then the defaults come back.
        Choose(hwnd, IDC_FXD_CURRENCY, "GBP");
        Choose(hwnd, IDC_FXD_CURRENCY, "USD");
        EXPECT_EQ(Local("5.00"), Text(hwnd, IDC_FXD_STEP0_RATE));
        EXPECT_EQ("", Text(hwnd, IDC_FXD_STEP1_RATE));
        NotifyClick(hwnd, IDCANCEL);
    }, IDCANCEL);
    // Cancel leaves the record as it was.
    EXPECT_FALSE(params.IsStepDefaultValues(0));
    EXPECT_EQ(0u, StoredOrders());
}

// The donor is the counterparty of every order: with none remembered the box offers every client code
// of the terminal and chooses none of them, and OK asks for one.
TEST_F(FxRolloverDlgTest, WithoutARememberedDonorNoClientIsOfferedAsTheDonor) {
    FX_ROLLOVER_PARAMS params = Params();
    params.SetDonorClient("");
    params.SetDonorAccount("");
    Run(params, [&](HWND hwnd) {
        EXPECT_EQ((std::vector<std::string>{"C1", "DONOR"}), Items(hwnd, IDC_FXD_DONOR));
        EXPECT_EQ("", Text(hwnd, IDC_FXD_DONOR));
        EXPECT_EQ("", Selected(hwnd, IDC_FXD_DONOR_ACCOUNT));
        FirstStepByPrice(hwnd, "1");
        Choose(hwnd, IDC_FXD_DONOR_ACCOUNT, "DACC");
        NotifyClick(hwnd, IDOK);
        ASSERT_FALSE(sim.MessageBoxes().empty());
        EXPECT_EQ("Value of field \"Donor\" is not defined.", sim.MessageBoxes().back().text);
        EXPECT_TRUE(HasFocus(hwnd, IDC_FXD_DONOR));
        NotifyClick(hwnd, IDCANCEL);
    }, IDCANCEL);
    EXPECT_EQ(0u, StoredOrders());
}

// A drop-down box may report the donor chosen in its list before its edit shows it (as it does when the
// user moves through the list with the keys): the dialog puts the choice in the edit, and the donor account
// shown is the chosen donor's, not the one of the donor shown before.
TEST_F(FxRolloverDlgTest, TheDonorChosenInTheListBringsItsOwnAccount) {
    AddFxClient("DONOR2", 0, 0);
    sim.Market().AddTradeAccount(kFirm, "DACC2", "|CNGD|");
    GetFxLastValues().SetDonorAccount("DONOR2", "DACC2");
    FX_ROLLOVER_PARAMS params = Params();
    Run(params, [&](HWND hwnd) {
        EXPECT_EQ("DONOR", Text(hwnd, IDC_FXD_DONOR));
        EXPECT_EQ("DACC", Selected(hwnd, IDC_FXD_DONOR_ACCOUNT));
        HWND combo = GetDlgItem(hwnd, IDC_FXD_DONOR);
        const LRESULT second = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>("DONOR2"));
        ASSERT_GE(second, 0);
        // The list on the second donor, the edit still on the first, then the box's report.
        SendMessageA(combo, CB_SETCURSEL, second, 0);
        SetWindowTextA(FindWindowExA(combo, nullptr, "Edit", nullptr), "DONOR");
        ASSERT_EQ(second, SendMessageA(combo, CB_GETCURSEL, 0, 0));
        ASSERT_EQ("DONOR", Text(hwnd, IDC_FXD_DONOR));
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_FXD_DONOR, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        EXPECT_EQ("DONOR2", Text(hwnd, IDC_FXD_DONOR));
        EXPECT_EQ("DACC2", Selected(hwnd, IDC_FXD_DONOR_ACCOUNT));
        NotifyClick(hwnd, IDCANCEL);
    }, IDCANCEL);
}

// Without a base price a rate gives no price: the field stays empty and is saved as not given, and the
// rollover makes no order and says why.
TEST_F(FxRolloverDlgTest, AnEmptyPriceIsNotGivenRatherThanZero) {
    sim.Market().SetSecParam(swap, "BASEPRICE", 0);
    FX_ROLLOVER_PARAMS params = Params();
    Run(params, [&](HWND hwnd) {
        Toggle(hwnd, IDC_FXD_STEP1_ON);
        Radio(hwnd, IDC_FXD_STEP0_PRICE_MODE, IDC_FXD_STEP0_RATE_MODE, IDC_FXD_STEP0_RATE_MODE);
        SetDlgItemTextA(hwnd, IDC_FXD_STEP0_RATE, "5");
        EXPECT_EQ("", Text(hwnd, IDC_FXD_STEP0_PRICE));
        NotifyClick(hwnd, IDOK);
    }, IDOK);
    EXPECT_EQ(kNotSetValue, params.GetStepValue1(0, 1));
    EXPECT_DOUBLE_EQ(0.05, params.GetStepValue2(0, 1));
    EXPECT_EQ(0u, StoredOrders());
    bool said = false;
    for (const HostMessageLine& line : sim.MessageWindow()) said = said || line.text.find("USD000TODTOM") != std::string::npos;
    EXPECT_TRUE(said);
}

// Every number field of the dialog through OK (number_field_cases.h), each step typed by hand in the mode
// of the field: what a field's rule cannot hold is refused naming the field and nothing is rolled; what it
// takes goes into the run's parameters exactly as typed, a price in the swap's four decimals, a rate as a
// fraction, none for an empty field.
TEST_F(FxRolloverDlgTest, EveryNumberFieldTakesWhatItsRuleHoldsAndNothingElse) {
    FX_ROLLOVER_PARAMS params = Params();
    number_field_cases::DIALOG_WAY way;
    way.run = [&](const std::function<void(HWND)>& inside) {
        const size_t orders = StoredOrders();
        // The orders of an earlier run stay; the run makes new ones beside them.
        if (orders > 0) sim.Script().messageBoxAnswers.push_back(IDIGNORE);
        Vantrel_RolloverFxDlg dialog(&params, Clients());
        GetFxLastValues().SetDonorAccount("DONOR", "DACC");
        sim.Script().modalActions.push_back([&](HWND hwnd) { inside(hwnd); });
        const bool ok = dialog.DoModal(sim.MainWindow()) == IDOK;
        if (!ok) {
            EXPECT_EQ(StoredOrders(), orders);
        }
        return ok;
    };
    // Dollars are the swap's base currency: each step alone keeps its values on side 1.
    way.kept = [&](int id) {
        const int step = id == IDC_FXD_STEP0_PRICE || id == IDC_FXD_STEP0_RATE ? 0 : 1;
        const bool price = id == IDC_FXD_STEP0_PRICE || id == IDC_FXD_STEP1_PRICE;
        return price ? params.GetStepValue1(step, 1) : params.GetStepValue2(step, 1);
    };
    way.decimals = [](int) { return 4; };
    // The field's step alone.
    way.reach = [](HWND hwnd, int id, const std::string&) {
        const bool first = id == IDC_FXD_STEP0_PRICE || id == IDC_FXD_STEP0_RATE;
        if (IsDlgButtonChecked(hwnd, first ? IDC_FXD_STEP1_ON : IDC_FXD_STEP0_ON) == BST_CHECKED) {
            Toggle(hwnd, first ? IDC_FXD_STEP1_ON : IDC_FXD_STEP0_ON);
        }
        const bool price = id == IDC_FXD_STEP0_PRICE || id == IDC_FXD_STEP1_PRICE;
        const int defaults = first ? IDC_FXD_STEP0_DEFAULTS : IDC_FXD_STEP1_DEFAULTS;
        if (IsDlgButtonChecked(hwnd, defaults) == BST_CHECKED) Toggle(hwnd, defaults);
        const int priceMode = first ? IDC_FXD_STEP0_PRICE_MODE : IDC_FXD_STEP1_PRICE_MODE;
        const int rateMode = first ? IDC_FXD_STEP0_RATE_MODE : IDC_FXD_STEP1_RATE_MODE;
        Radio(hwnd, priceMode, rateMode, price ? priceMode : rateMode);
    };
    number_field_cases::TypeEveryNumberField(IDD_FX_ROLLOVER, way);
}

TEST_F(FxRolloverDlgTest, OkChecksInOrderWithMessageAndFocus) {
    struct Case {
        const char* name;
        std::function<void(HWND)> change;
        const char* message;  // null: the field's label is "not defined"
        int focus;
        int labelId;
        bool otherFirm;
    } cases[] = {
        {"no client", nullptr, nullptr, IDC_FXD_CLIENTS, IDC_FXD_CLIENT_LABEL, false},
        {"a client of another firm", [](HWND h) { FirstStepByPrice(h, "1"); },
         "On class \"Currency swaps\" have no rights for moving positions by clients:\nX1", IDC_FXD_CLIENTS, 0, true},
        {"no trade account", [](HWND h) {
             FirstStepByPrice(h, "1");
             SendDlgItemMessageA(h, IDC_FXD_ACCOUNT, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
         },
         nullptr, IDC_FXD_ACCOUNT, IDC_FXD_ACCOUNT_LABEL, false},
        {"no donor", [](HWND h) {
             FirstStepByPrice(h, "1");
             SetDlgItemTextA(h, IDC_FXD_DONOR, "");
         },
         nullptr, IDC_FXD_DONOR, IDC_FXD_DONOR_LABEL, false},
        {"no donor account", [](HWND h) {
             FirstStepByPrice(h, "1");
             SendDlgItemMessageA(h, IDC_FXD_DONOR_ACCOUNT, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
         },
         nullptr, IDC_FXD_DONOR_ACCOUNT, IDC_FXD_DONOR_ACCOUNT_LABEL, false},
        {"instrument not in the class", [](HWND h) {
             Choose(h, IDC_FXD_CURRENCY, "EUR");
             FirstStepByPrice(h, "1");
         },
         "Not found instrument 'EUR000TODTOM' in class 'Currency swaps'", IDC_FXD_STEP0_INSTRUMENTS, 0, false},
        {"no price", [](HWND h) { FirstStepByPrice(h, ""); }, nullptr,
         IDC_FXD_STEP0_PRICE, IDC_FXD_STEP0_PRICE_MODE, false},
        {"no rate", [](HWND h) {
             FirstStepByPrice(h, "");
             Radio(h, IDC_FXD_STEP0_PRICE_MODE, IDC_FXD_STEP0_RATE_MODE, IDC_FXD_STEP0_RATE_MODE);
         },
         nullptr, IDC_FXD_STEP0_RATE, IDC_FXD_STEP0_RATE_MODE, false},
        {"a pair without the currency", [](HWND h) {
             Choose(h, IDC_FXD_CURRENCY, "GBP");
             FirstStepByPrice(h, "1");
         },
         "Incorrect pair for currency \"GBP\" and instrument \"USD000TODTOM\". Please check \"FX position rollover\" "
         "settings.",
         IDC_FXD_STEP0_INSTRUMENTS, 0, false},
        {"no second-step price", [](HWND h) { SetDlgItemTextA(h, IDC_FXD_STEP0_PRICE, "1"); },
         nullptr, IDC_FXD_STEP1_PRICE, IDC_FXD_STEP1_PRICE_MODE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearCalls();
        FX_ROLLOVER_PARAMS params = Params();
        std::set<FIRM_CLIENT_TAG> clients = Clients();
        if (!c.change) params.SetClients({});
        if (c.otherFirm) {
            const FIRM_CLIENT_TAG other("MC0009", "X1", kTag);
            clients.insert(other);
            params.SetClients({FIRM_CLIENT_TAG(kFirm, "C1", kTag), other});
        }
        const FX_ROLLOVER_PARAMS before = params;
        Run(params, [&](HWND hwnd) {
            if (c.change) c.change(hwnd);
            NotifyClick(hwnd, IDOK);
            ASSERT_FALSE(sim.MessageBoxes().empty());
            const std::string message =
                c.message ? c.message : "Value of field \"" + Text(hwnd, c.labelId) + "\" is not defined.";
            EXPECT_EQ(0u, sim.MessageBoxes().back().text.find(message)) << sim.MessageBoxes().back().text;
            EXPECT_EQ("Error", sim.MessageBoxes().back().caption);
            EXPECT_TRUE(HasFocus(hwnd, c.focus));
            NotifyClick(hwnd, IDCANCEL);
        }, IDCANCEL, &clients);
        EXPECT_EQ(0u, StoredOrders());
        EXPECT_STREQ(before.GetAccount(), params.GetAccount());
    }
}

class FxRolloverOneStepDlgTest : public FxRolloverDlgTest {
protected:
    void SetUp() override {
        twoSteps = false;
        FxRolloverDlgTest::SetUp();
    }
};

TEST_F(FxRolloverOneStepDlgTest, OneStepLayoutHidesTheSecondStep) {
    FX_ROLLOVER_PARAMS params = Params();
    Run(params, [&](HWND hwnd) {
        EXPECT_EQ("Rollover", Text(hwnd, IDC_FXD_STEP0_LABEL));
        for (int id : {IDC_FXD_STEP0_ON, IDC_FXD_STEP1_ON, IDC_FXD_STEP1_LABEL, IDC_FXD_STEP1_INSTRUMENTS,
                       IDC_FXD_STEP1_PRICE, IDC_FXD_STEP1_RATE, IDC_FXD_STEP1_DEFAULTS}) {
            EXPECT_FALSE(Shown(hwnd, id)) << id;
        }
        // The currencies of the settings, roubles left out.
        EXPECT_EQ(std::vector<std::string>{"USD"}, Items(hwnd, IDC_FXD_CURRENCY));
        EXPECT_EQ("Default rate: " + Local("5.00") + "%", Text(hwnd, IDC_FXD_STEP0_RATE_LABEL));
        SetDlgItemTextA(hwnd, IDC_FXD_STEP0_PRICE, "0.0123");
        NotifyClick(hwnd, IDOK);
    }, IDOK);
    EXPECT_TRUE(params.IsStepEnabled(1));
    EXPECT_STREQ("", params.GetStepInstrument(1, 0));
    EXPECT_EQ(2u, StoredOrders());
}

TEST_F(FxRolloverDlgTest, PricesAndRatesShowInTheHostsSecondDialogFont) {
    HOST_APPEARANCE look = {};
    look.size = sizeof look;
    look.dialogFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    look.dialogFont2 = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
    module->SetHostAppearance(&look);
    FX_ROLLOVER_PARAMS params = Params();
    auto font = [](HWND hwnd, int id) { return reinterpret_cast<HFONT>(SendDlgItemMessageA(hwnd, id, WM_GETFONT, 0, 0)); };
    Run(params, [&](HWND hwnd) {
        for (int id : {IDC_FXD_STEP0_PRICE, IDC_FXD_STEP0_RATE, IDC_FXD_STEP1_PRICE, IDC_FXD_STEP1_RATE}) {
            EXPECT_EQ(look.dialogFont2, font(hwnd, id)) << id;
        }
        EXPECT_EQ(look.dialogFont, font(hwnd, IDC_FXD_STEP0_INSTRUMENTS));
        NotifyClick(hwnd, IDCANCEL);
    }, IDCANCEL);
}

// ----- the commands -----------------------------------------------------------------------------------------

TEST_F(FxRolloverDlgTest, TheCommandsRunTheRolloverThroughTheDialogAndRememberItsValues) {
    for (int command : {ID_CMD_FX_ROLLOVER, ID_CMD_ROLLOVER_CLIENT_FX, ID_CMD_ROLLOVER_TABLE_FX}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(IsCommandBuilt(command));
        SetUp();
        HOST_CLIENT_RECORD record = {};
        strcpy(record.firmCode, kFirm);
        strcpy(record.clientCode, "C1");
        strcpy(record.tag, kTag);
        sim.Script().selectionDelivered = true;
        sim.Script().selection = {record};
        GetFxLastValues().SetDonorAccount("DONOR", "DACC");
        snprintf(GetFxLastValues().currency, sizeof GetFxLastValues().currency, "%s", "USD");
        std::string chosen;
        sim.Script().modalActions.push_back([&](HWND hwnd) {
            chosen = Text(hwnd, IDC_FXD_CLIENTS);
            Choose(hwnd, IDC_FXD_DONOR, "DONOR");
            Choose(hwnd, IDC_FXD_ACCOUNT, "ACC1");
            if (chosen.empty()) {
                // The menu's command over a pass of two clients starts without a choice.
                NotifyClick(hwnd, IDCANCEL);
                return;
            }
            Toggle(hwnd, IDC_FXD_STEP1_ON);
            Toggle(hwnd, IDC_FXD_STEP0_DEFAULTS);
            NotifyClick(hwnd, IDOK);
        });
        EXPECT_EQ(1, module->ExecuteCommand(command));
        if (command == ID_CMD_FX_ROLLOVER) {
            EXPECT_EQ("", chosen);
            continue;
        }
        EXPECT_NE(std::string::npos, chosen.find("C1"));
        EXPECT_EQ(2u, StoredOrders());
        const FX_LAST_VALUES& last = GetFxLastValues();
        EXPECT_STREQ("USD", last.currency);
        EXPECT_TRUE(last.steps[0].defaultValues);
        EXPECT_EQ(kFxStepRateMode, last.steps[0].mode);
        EXPECT_DOUBLE_EQ(0.05, last.steps[0].values[1]);
        EXPECT_FALSE(last.steps[1].enabled);
        EXPECT_EQ("DACC", last.GetDonorAccount("DONOR"));
    }
}

TEST_F(FxRolloverDlgTest, TheTemplatesFilterLeavesNoClientAndOpensNothing) {
    // No client of the pass has a leverage the templates name.
    extraFx = "FxRolloverTemplates=5\r\n";
    SetUp();
    FX_ROLLOVER_PARAMS params = Params();
    EXPECT_FALSE(RunFxRolloverCommand(nullptr, Clients(), params));
    ASSERT_EQ(1u, sim.MessageBoxes().size());
    EXPECT_EQ("All selected client disabled by settings of position rollover", sim.MessageBoxes()[0].text);
}

// ----- the terminal's parameters the rollover reads --------------------------------------------------------

TEST_F(FxRolloverDlgTest, PriceDataAsksForTheSwapsParametersWhileTheFxMarketIsOn) {
    const bool wasOn = IsMarketEnabled(kFxMarketId);
    auto asked = [&]() { return AskedParams(); };
    SetMarketEnabled(kFxMarketId, 0);
    EXPECT_TRUE(asked().empty());
    SetMarketEnabled(kFxMarketId, 1);
    // Both steps of the pairs GBP and USD name the dollar swap; EUR's is not in the class.
    const std::string swap = "CNGD|USD000TODTOM";
    EXPECT_EQ((std::vector<std::string>{swap, swap, swap, swap, "CNGD|BASEPRICE", "CNGD|settledate1", "CNGD|SETTLEDATE",
                                        "CNGD|SETTLECODE"}),
              asked());
    SetMarketEnabled(kFxMarketId, wasOn ? 1 : 0);
}

TEST_F(FxRolloverDlgTest, OnlyClassesMarkedInTheFirstFlagsWordAreOfferedAndAskedFor) {
    HostMarket& m = sim.Market();
    // A class of swaps by negotiated deals (the order-kind bit 0x100 of the second flags word) without
    // the FX rollover's mark, and a marked one without negotiated deals.
    SimClass& deals = m.AddRepoClass("CETS", kFirm, {1});
    deals.row.type = kClassKindFx;
    m.AddCurrencySwap("CETS", "USD000TODTOM", "USD", "RUB", 1, 20240311, 20240312);
    SimClass& marked = m.AddClass("SPFX", "Marked swaps", kFirm);
    marked.row.type = kClassKindFxSpot;
    marked.row.optionFlags |= kClassFxRolloverFlag;
    m.AddCurrencySwap("SPFX", "USD000TODTOM", "USD", "RUB", 1, 20240311, 20240312);
    FX_ROLLOVER_PARAMS params = Params();
    Run(params, [&](HWND hwnd) {
        EXPECT_EQ((std::vector<std::string>{"Currency swaps", "Marked swaps"}), Items(hwnd, IDC_FXD_CLASS));
        NotifyClick(hwnd, IDCANCEL);
    }, IDCANCEL);
    const bool wasOn = IsMarketEnabled(kFxMarketId);
    SetMarketEnabled(kFxMarketId, 1);
    const std::vector<std::string> asked = AskedParams();
    SetMarketEnabled(kFxMarketId, wasOn ? 1 : 0);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "SPFX|USD000TODTOM"), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "SPFX|SETTLECODE"), asked.end());
    for (const std::string& call : asked) EXPECT_NE(0u, call.rfind("CETS|", 0)) << call;
}

}  // namespace
