// The marginal calculator window against the simulated market: the client and instrument chosen, a
// quantity typed and Calculate pressed, a target solved, the up-down steps, the recalculation event,
// the user's rights applied from the first listing and the window closed.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/instrument_lookups.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/plugin_wnd.h"
#include "pickers/calculator_dlg.h"
#include "number_field_cases.h"
#include "model/market_table.h"
#include "../model/model_fixture.h"
#include "resources/resource.h"

namespace {

// Drives a calculator window through its Windows messages against a simulated market. PrepareTest
// gives three clients the same holdings and limits, and Open hands them to the module together
// with the store and keeps the handle of the new window. Choose, Type and Command act on that
// handle, so Open has to come first. Results are read back as the text the controls show, and the
// expected amounts follow from the price of 250 and the discounts set up here.
class CalculatorDialog : public ModelTest {
protected:
    void PrepareTest() override {
        ModelTest::PrepareTest();
        UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        EnableAllMarkets();
        store = std::make_unique<TestStore>();
        store->NotePassFirm("F1", "RUB", "");

        market.AddFirm("F1");
        market.AddClass("CURR", "Portfolio currencies").row.kindFlags = kPortfolioCurrencyClassFlag;
        market.AddSecurity("CURR", "SUR");
        market.AddClass("TQBR", "Shares", "F1");
        market.AddSecurity("TQBR", "SBER", "Sberbank").row.type = 1;
        // The price behind the expected amounts: a change of 2 pieces moves the portfolio value by
        // 2 * 250 = 500.
        market.SetSecParam(market.SecIndex("TQBR", "SBER"), "LAST", 250);
        for (const char* client : {"C1", "C2", "D1"}) {
            market.AddClient("F1", client);
            // D1 differs from the other two by the 2 passed here. The tag inserted into clients
            // below carries the same value, so the two are changed together.
            SetClientTypes("F1", client, "", 0, std::string(client) == "D1" ? 2 : 0, 1);
            market.AddMoneyPosition("F1", client, "", "SUR", 0, 1000);
            market.AddDepoPosition("F1", client, "L01", "SBER", 0, 30).classCode = "TQBR";
            market.discounts.AddDiscount({"F1", client, "SUR", 0, 0, 0, 0, 0, 0});
            // For a deposit 0.25 goes into the initial margin and 0.125 into the minimal one: 500
            // deposited adds 125 and 62.5.
            market.discounts.AddDiscount({"F1", client, "SBER", 0, 0.25, 0.5, 0.125, 0.25, 0});
            // The three parameters set here come back as the real portfolio value, initial margin
            // and minimal margin. The free value is derived: 100000 - 20000 = 80000.
            market.SetClientParam("F1", client, "", 0, 7, 100000);
            market.SetClientParam("F1", client, "", 0, 52, 20000);
            market.SetClientParam("F1", client, "", 0, 53, 10000);
            store->Row("F1", client);
            clients.insert(FIRM_CLIENT_TAG("F1", client, "", std::string(client) == "D1" ? 2 : 0, 1));
        }
        market.nameLists[1] = {"C1", "C2", "D1"};
    }
    void SetUp() override {
        ModelTest::SetUp();
        RegisterPluginWindowClass();
        sim.MdiClient();
        InitCommonControls();
        // The bus has to be there before a calculator opens, because the recalculation event
        // reaches the window through it.
        CreateEventBus();
    }
    void FinishTest() override {
        sim.Reset();  // the calculator windows go with the terminal's frame
        // Windows does not unregister a class that still has windows, so this has to follow the
        // reset.
        UnregisterPluginWindowClass();
        DestroyEventBus();
        // Open gave the calculators a raw pointer to this store, so it is released after their
        // windows are gone.
        store.reset();
        ModelTest::FinishTest();
    }

    CVantrel_MarginalCalculatorDlg* Open() {
        // The count is compared afterwards so that an older dialog at the back of the list is not
        // taken for the new one. On null the window member still holds its former value, which is
        // why the tests assert the result.
        const size_t before = module->GetOpenDialogs().size();
        EXPECT_TRUE(OpenMarginalCalculatorDlg(clients, store.get()));
        if (module->GetOpenDialogs().size() != before + 1) return nullptr;
        auto* dialog = dynamic_cast<CVantrel_MarginalCalculatorDlg*>(module->GetOpenDialogs().back());
        if (dialog) window = dialog->GetDialog();
        return dialog;
    }
    HWND Item(int id) const { return GetDlgItem(window, id); }
    std::string Text(int id) const { return GetDlgItemString(window, id); }
    // Sends the notification a control would send to its parent. SendMessage returns after the
    // handler has run, so the outcome can be checked on the next line.
    void Command(int id, int code) {
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
    }
    std::vector<std::string> Items(int id) const {
        std::vector<std::string> items;
        const LRESULT count = SendMessageA(Item(id), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // CB_GETLBTEXT takes no buffer size, so an item has to fit in 255 characters and the
            // terminator.
            char text[256] = {};
            SendMessageA(Item(id), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    void Choose(int id, const char* text) {
        const LRESULT index = SendMessageA(Item(id), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        // A failed assertion leaves this helper but not the calling test, which then goes on with
        // the old selection.
        ASSERT_GE(index, 0) << text;
        SendMessageA(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // CB_SETCURSEL does not raise CBN_SELCHANGE, so without this line the dialog would not
        // learn of the choice.
        Command(id, CBN_SELCHANGE);
    }
    // Announces the focus before the text changes, as it happens when a user enters a field. The
    // field typed into last decides what Calculate does: after the target IsSolving is true, after
    // the change it is false.
    void Type(int id, const char* text) {
        Command(id, EN_SETFOCUS);
        SetDlgItemTextA(window, id, text);
    }
    // Real and planned portfolio value, initial margin, minimal margin and free value.
    std::vector<std::string> Values() const {
        std::vector<std::string> values;
        // The target field stands last because it doubles as the planned free value, and the
        // number field test drops it with pop_back.
        for (int id : {IDC_CALC_REAL_VALUE, IDC_CALC_REAL_INIT_MARGIN, IDC_CALC_REAL_MIN_MARGIN, IDC_CALC_REAL_FREE,
                       IDC_CALC_PLAN_VALUE, IDC_CALC_PLAN_INIT_MARGIN, IDC_CALC_PLAN_MIN_MARGIN, IDC_CALC_TARGET}) {
            values.push_back(Text(id));
        }
        return values;
    }

    std::set<FIRM_CLIENT_TAG> clients;
    // Set by Open to the inner dialog that holds the controls. The title and the rights message
    // belong to GetHwnd instead.
    HWND window = nullptr;
    std::unique_ptr<TestStore> store;
};

TEST_F(CalculatorDialog, QuantityTypedAndCalculatedThenATargetSolved) {
    CVantrel_MarginalCalculatorDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetWindowString(dialog->GetHwnd()), "Marginal calculator");
    // The derivatives-only client is not offered; two clients: none chosen, nothing to calculate.
    EXPECT_EQ(Items(IDC_CALC_CLIENT), (std::vector<std::string>{"C1 [F1]", "C2 [F1]"}));
    // With a single client on offer it would be selected at once, as the rights test below shows.
    EXPECT_EQ(SendMessageA(Item(IDC_CALC_CLIENT), CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_CALC_CALCULATE)));
    EXPECT_TRUE(IsDlgButtonChecked(window, IDC_CALC_OPEN_ONLY));
    EXPECT_FALSE(IsWindowVisible(Item(IDC_CALC_STOCK_RISK)));
    EXPECT_EQ(Text(IDC_CALC_ROW_VALUE), "Portfolio value");
    EXPECT_EQ(Text(IDC_CALC_REAL_VALUE), "0,00");

    Choose(IDC_CALC_CLIENT, "C1 [F1]");
    ASSERT_EQ(dialog->GetSelectedClients().size(), 1u);
    EXPECT_STREQ(dialog->GetSelectedClients().begin()->GetClientCode(), "C1");
    const std::vector<std::string> instruments = Items(IDC_CALC_INSTRUMENT);
    ASSERT_FALSE(instruments.empty());
    EXPECT_NE(std::find(instruments.begin(), instruments.end(), "Sberbank [SBER]"), instruments.end());

    Choose(IDC_CALC_INSTRUMENT, "Sberbank [SBER]");
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_CALC_CALCULATE)));
    EXPECT_EQ(Text(IDC_CALC_POSITION), "30");
    // No change has been entered yet, so the planned figures equal the real ones.
    EXPECT_EQ(Values(), (std::vector<std::string>{"100000,00", "20000,00", "10000,00", "80000,00", "100000,00",
                                                   "20000,00", "10000,00", "80000,00"}));

    // Deposit of 2 at 250 with discounts 0.25 / 0.125.
    Type(IDC_CALC_CHANGE, "2");
    EXPECT_FALSE(dialog->IsSolving());
    Command(IDC_CALC_CALCULATE, BN_CLICKED);
    // 2 * 250 = 500 is added to the value, 500 * 0.25 = 125 to the initial margin and 500 * 0.125
    // = 62.5 to the minimal one. The free value is 100500 - 20125 = 80375.
    EXPECT_EQ(Values(), (std::vector<std::string>{"100000,00", "20000,00", "10000,00", "80000,00", "100500,00",
                                                   "20125,00", "10062,50", "80375,00"}));

    // The change that brings the free value to 80750: 4 more at 187.5 each.
    Type(IDC_CALC_TARGET, "80750");
    EXPECT_TRUE(dialog->IsSolving());
    Command(IDC_CALC_CALCULATE, BN_CLICKED);
    // Solving starts from the real free value, not from the 80375 planned before: (80750 - 80000)
    // / (250 - 62.5) = 4.
    EXPECT_EQ(Text(IDC_CALC_CHANGE), "4");
    EXPECT_EQ(Text(IDC_CALC_TARGET), "80750,00");
    EXPECT_EQ(Text(IDC_CALC_PLAN_VALUE), "101000,00");

    // One click on the target's up arrow: 0.01; on the change's down arrow: 1.
    NMUPDOWN step = {};
    step.hdr.hwndFrom = Item(IDC_CALC_TARGET_SPIN);
    step.hdr.idFrom = IDC_CALC_TARGET_SPIN;
    step.hdr.code = UDN_DELTAPOS;
    // An up-down control reports its up arrow as a negative delta, so -1 has to raise the target.
    step.iDelta = -1;
    SendMessageA(window, WM_NOTIFY, IDC_CALC_TARGET_SPIN, reinterpret_cast<LPARAM>(&step));
    EXPECT_EQ(Text(IDC_CALC_TARGET), "80750,01");
    step.hdr.hwndFrom = Item(IDC_CALC_CHANGE_SPIN);
    step.hdr.idFrom = IDC_CALC_CHANGE_SPIN;
    step.iDelta = 1;
    SendMessageA(window, WM_NOTIFY, IDC_CALC_CHANGE_SPIN, reinterpret_cast<LPARAM>(&step));
    EXPECT_EQ(Text(IDC_CALC_CHANGE), "3");

    // The host's values move: the event recalculates in apply mode with the change shown.
    market.SetClientParam("F1", "C1", "", 0, 7, 110000);
    // The change is 3 after the down arrow, so the planned value becomes 110000 + 3 * 250 =
    // 110750.
    FireEvent(kEventRecalculateCalculator, 0, 0, 0);
    EXPECT_EQ(Text(IDC_CALC_REAL_VALUE), "110000,00");
    EXPECT_EQ(Text(IDC_CALC_PLAN_VALUE), "110750,00");

    // Switching the way to change resets the target and is remembered.
    CheckRadioButton(window, IDC_CALC_DEPOSIT, IDC_CALC_BUY_SELL, IDC_CALC_BUY_SELL);
    // CheckRadioButton sets the marks without a BN_CLICKED, so the click is sent separately.
    Command(IDC_CALC_BUY_SELL, BN_CLICKED);
    EXPECT_EQ(CVantrel_RememberedValues::GetLastChangePosType(), 1);

    // Closed: the event reaches it no more.
    Command(IDCANCEL, BN_CLICKED);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(module->GetOpenDialogs().empty());
    // False shows that no listener is left on the bus once the window is closed.
    EXPECT_FALSE(FireEvent(kEventRecalculateCalculator, 0, 0, 0));
}

// Each number field of the calculator (number_field_cases.h) with "Calculate": what its rule cannot hold
// is refused naming the field and nothing is calculated; what it takes is calculated with as typed, the
// change applied and the target kept in its field.
TEST_F(CalculatorDialog, EveryNumberFieldCalculatesWithWhatItsRuleHoldsAndNothingElse) {
    ASSERT_NE(Open(), nullptr);
    Choose(IDC_CALC_CLIENT, "C1 [F1]");
    Choose(IDC_CALC_INSTRUMENT, "Sberbank [SBER]");
    const std::vector<NUMBER_FIELD> fields = NumberFieldsOf(IDD_MARGINAL_CALCULATOR);
    // The change and the target. The branches on field.id below know these two, so another number
    // field in the dialog has to be considered here.
    ASSERT_EQ(fields.size(), 2u);
    for (const NUMBER_FIELD& field : fields) {
        for (const number_field_cases::TYPED& typed : number_field_cases::TextsOf(field.rule)) {
            SCOPED_TRACE("field " + std::to_string(field.id) + " typed \"" + typed.text + "\"");
            // Brings each case back to the same start. The target is typed last, so Calculate
            // solves for it, and 80000 is the free value already there, which leaves a change of
            // 0.
            Type(IDC_CALC_CHANGE, "0");
            Type(IDC_CALC_TARGET, "80000");
            Command(IDC_CALC_CALCULATE, BN_CLICKED);
            // The values the calculation shows, the typed field aside.
            auto values = [&] {
                std::vector<std::string> shown = Values();
                if (field.id == IDC_CALC_TARGET) shown.pop_back();
                return shown;
            };
            const std::vector<std::string> before = values();
            // The simulator keeps the earlier boxes, so a refusal is recognised by the count
            // growing.
            const size_t boxes = sim.MessageBoxes().size();
            Type(field.id, typed.text.c_str());
            Command(IDC_CALC_CALCULATE, BN_CLICKED);
            const bool refused = sim.MessageBoxes().size() > boxes;
            if (refused) {
                // An empty field and an unusable text get different messages, both with the
                // field's label.
                EXPECT_EQ(sim.MessageBoxes().back().text,
                          FormatResText(typed.text.empty() ? IDS_FIELD_NOT_DEFINED : IDS_FIELD_INCORRECT,
                                        NumberFieldLabel(window, field).c_str()));
                EXPECT_EQ(GetFocus(), Item(field.id));
                EXPECT_EQ(values(), before);
            }
            EXPECT_EQ(refused, typed.outcome == number_field_cases::TYPED::Refused ||
                                   typed.outcome == number_field_cases::TYPED::NotGiven);
            if (refused || typed.outcome != number_field_cases::TYPED::Kept) continue;
            double shown = 0;
            // Read back under the field's own rule and compared exactly, so a digit lost on the
            // way through the calculation fails the test.
            EXPECT_EQ(ReadNumberText(Text(field.id), field.rule, &shown), kNumberGiven) << Text(field.id);
            EXPECT_EQ(shown, typed.kept);
            if (field.id == IDC_CALC_CHANGE) {
                // The start had a change of 0, so a text listed as kept for this field has to move
                // at least one figure shown.
                EXPECT_NE(values(), before);
            }
        }
    }
}

TEST_F(CalculatorDialog, RightsAndTheHostsCurrentClientDecideTheClientsOffered) {
    struct Case {
        const char* name;
        int limited, full;
        std::set<std::string> allowed;
        int currentClient;
        std::vector<std::string> offered;
        const char* selected;
    } cases[] = {
        {"full rights", 0, 0x0F, {}, -1, {"C1 [F1]", "C2 [F1]"}, ""},
        // Limited client rights apply from the first listing, before any change of rights is reported.
        {"limited", 0x01, 0x00, {"C2"}, -1, {"C2 [F1]"}, "C2 [F1]"},
        {"current client", 0, 0x0F, {}, 0, {"C1 [F1]"}, "C1 [F1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rights and the current client are set before Open because the first listing already
        // depends on them.
        market.rightsLimited = c.limited;
        market.rightsFull = c.full;
        market.allowedItems[1] = c.allowed;
        market.currentClientIndex = c.currentClient;
        CVantrel_MarginalCalculatorDlg* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Items(IDC_CALC_CLIENT), c.offered);
        EXPECT_EQ(GetWindowString(Item(IDC_CALC_CLIENT)), c.selected);
        // The current client narrows the first listing alone: the index is still 0 when the
        // message brings C2 back.
        if (c.currentClient >= 0) {
            // A later change of rights lists every permitted client again.
            SendMessageA(dialog->GetHwnd(), kMsgRightsChanged, 0, 0);
            EXPECT_EQ(Items(IDC_CALC_CLIENT), (std::vector<std::string>{"C1 [F1]", "C2 [F1]"}));
        }
        // Closes this pass's window while the window member still refers to it; the next Open
        // replaces the handle.
        Command(IDCANCEL, BN_CLICKED);
    }
}

}  // namespace
