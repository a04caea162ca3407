// The FX rollover's pages of the settings sheet on their real windows in the terminal's settings window:
// what each control writes to section "VantrelFX" and its companions, how "Rollover parameters" and
// "Classes and instruments" follow "Roll over FX positions" and the two-step schema before anything is
// saved, what the pages refuse (message and focus) without writing a byte, and the rollover classes
// the terminal offers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "rollover/ui/pages/fx_rollover_pages.h"
#include "framework/support/event_bus.h"
#include "sheet_pages_fixture.h"
#include "settings/vantrel_settings.h"

namespace {

// Runs the three FX rollover pages against a simulated terminal and an INI file and checks both
// what the controls show and what ends up in the file. A test gives Open the text of the section;
// Open builds the sheet, finds the page numbers and starts recording two-step events, so nothing
// on the pages can be touched before it. Answers for modal dialogs, message boxes and the file
// chooser are queued in the simulator's script before the step that brings them up. The test then
// presses OK or Cancel and compares the file, the message boxes and the focus with what it
// expects.
const char kFx[] = "VantrelFX";
const char kClients[] = "VantrelFX_ClientsRolloverParams";
const char kPairs[] = "VantrelFX_Pairs";

// Holds the page numbers and the event record that the tests share. A test may call Open several
// times, and the numbers are then found anew, so code that is set up earlier must keep the address
// of a page number and not its value.
class FxRolloverPagesTest : public SheetPagesTest {
public:  // the table cases below drive the pages through the fixture
    // Lists classes that belong in the combos next to ones that must stay out, so a filter that is
    // too loose shows up in CurrencyPairsAndTheClassesOffered. The main combo is expected to hold
    // AFX, CNGD and CETS. CETS_SU, added with true as its last argument, belongs to the small-lot
    // combo instead.
    void BuildMarket() override {
        // Set ahead of the early return, so the client codes exist in a terminal without FX
        // classes too.
        sim.Market().clientCodes = {"C01", "C02", "C03"};
        if (!withFxClasses) return;
        sim.Market().AddFxRolloverClass("CETS", "FX spot", 7, false);
        sim.Market().AddFxRolloverClass("AFX", "A-class FX", 7, false);  // listed before the ones above
        sim.Market().AddFxRolloverClass("CNGD", "FX rollover", 6, false);
        sim.Market().AddFxRolloverClass("CETS_SU", "FX small lots", 7, true);
        // Right kind, 7, but no rollover mark: it must not appear in either combo.
        sim.Market().AddClass("SPBFX", "FX without the rollover bit").row.type = 7;
        // Negotiated deals set bit 0x100 of the second flags word, not the rollover's mark in the first.
        sim.Market().AddRepoClass("RPFX", "MC0001", {1}).row.type = 7;
        // The opposite of SPBFX: it is added as a rollover class but with kind 1, so a filter that
        // looked at the mark alone would wrongly offer "Shares".
        sim.Market().AddFxRolloverClass("TQBR", "Shares", 1, false);
    }
    // The event handler holds a raw pointer to this fixture, so it is unsubscribed before the base
    // class takes the rest down.
    void TearDown() override {
        UnsubscribeAllEvents(this);
        SheetPagesTest::TearDown();
    }
    // The text goes into section "VantrelFX" after its switch and two-step keys.
    void Open(const std::string& fxText, bool rollover = true, bool twoStep = false,
              const std::function<void()>& prepare = nullptr) {
        // The caller's text comes last on purpose: it may add keys to "VantrelFX" and then open
        // further sections with their own headers, such as "[VantrelFX_Pairs]". Keys meant for
        // "VantrelFX" must therefore stand before the first such header.
        OpenSheet(std::string("[VantrelFX]\r\nRolloverFx=") + (rollover ? "1" : "0") +
                      "\r\nUseTwoStepSchema=" + (twoStep ? "1" : "0") + "\r\n" + fxText,
                  prepare);
        fx = sheet.FindPage("FX position rollover");
        // A failed ASSERT returns from Open alone and the calling test goes on, so the first
        // failure reported is the one to look at: the later ones then come from page numbers that
        // were not set.
        ASSERT_GE(fx, 0);
        // The sub-pages are taken by their place right after the main page. The two title checks
        // below catch a page inserted or moved between them, which would otherwise send the tests
        // to the wrong controls.
        params = fx + 1;
        classes = fx + 2;
        ASSERT_EQ(std::string(sheet.Pages()[params].title), "Rollover parameters");
        ASSERT_EQ(std::string(sheet.Pages()[classes].title), "Classes and instruments");
        // Drops what an earlier Open in the same test recorded, so the events compared later come
        // from the current sheet.
        twoStepEvents.clear();
        // The handler is a lambda without captures and reaches the fixture through the owner
        // pointer it is handed back. SwitchingTheTwoStepSchema opens five times with the same
        // owner and expects single events, so subscribing again must not lead to double delivery.
        SubscribeEvent(kEventFxTwoStepChanged, this, [](void* self, int, INT_PTR a, INT_PTR, INT_PTR) {
            static_cast<FxRolloverPagesTest*>(self)->twoStepEvents.push_back(static_cast<int>(a));
            return false;
        });
    }
    // The next pair editor gets the code and the main and additional instruments (null: left alone)
    // and reports whether the additional instrument was offered.
    void PairAnswers(const char* code, const char* main, const char* additional, bool* additionalOffered = nullptr) {
        // The capture copies the pointers and not the texts: strings and the result flag must live
        // until the dialog has run, which literals and the test's own locals do. The flag is read
        // first, before any text goes in, so it tells how the editor came up. OK is sent and not
        // posted, so the editor has dealt with it when the action returns.
        sim.Script().modalActions.push_back([=](HWND dialog) {
            if (additionalOffered) *additionalOffered = IsWindowEnabled(GetDlgItem(dialog, IDC_CURR_ADDITIONAL)) != 0;
            if (code) SetDlgItemTextA(dialog, IDC_CURR_CODE, code);
            if (main) SetDlgItemTextA(dialog, IDC_CURR_MAIN, main);
            if (additional) SetDlgItemTextA(dialog, IDC_CURR_ADDITIONAL, additional);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
    }
    // Returns the section's raw text from its header up to the next line that starts with a
    // bracket, or to the end of the file, and an empty string when there is no such section. The
    // closing bracket belongs to the search text, so asking for "VantrelFX" does not stop at
    // "[VantrelFX_Pairs]".
    std::string Section(const char* name) const {
        const std::string bytes = ReadFileBytes(iniPath);
        const std::string head = std::string("[") + name + "]";
        const size_t start = bytes.find(head);
        if (start == std::string::npos) return std::string();
        const size_t end = bytes.find("\r\n[", start);
        return bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    // Read by BuildMarket, so a test that wants a terminal without FX classes clears it before
    // Open.
    bool withFxClasses = true;
    // Stay at -1 until Open fills them in.
    int fx = -1, params = -1, classes = -1;
    // The new state carried by each two-step event, 1 for on and 0 for off, in order of arrival.
    std::vector<int> twoStepEvents;
};

// The two-step schema is on here because the long side is neither shown nor enabled without it.
// The INI text gives values that get changed and others that are left alone, so the final list
// checks writing and keeping together.
TEST_F(FxRolloverPagesTest, ShownValuesAndWhatEachControlWrites) {
    Open("RepoRate0=0.01\r\nRepoRate1=0.02\r\nCurrencies=USD,EUR\r\nCheckTags=T1\r\nDefClassCode=ZZCLS\r\n"
         "[VantrelFX_Pairs]\r\nSUR=USD000TODTOM,,EUR000TODTOM,\r\n",
         true, true);
    // Rates in percent with two decimals and the terminal's decimal separator, a comma here.
    EXPECT_EQ(sheet.Text(params, IDC_RP_REPO_LONG), "1,00");
    // Index 0 is the long side and 1 the short one, stored as fractions: 0.02 in RepoRate1 appears
    // as 2,00 percent.
    EXPECT_EQ(sheet.Text(params, IDC_RP_REPO_SHORT), "2,00");
    // Stored as "USD,EUR": the field sorts the codes and puts a blank after the comma.
    EXPECT_EQ(sheet.Text(fx, IDC_FXR_CURRENCIES), "EUR, USD");
    // A class the terminal does not list is shown as its bare code and kept.
    EXPECT_EQ(ComboText(classes, IDC_FXC_CLASS), "ZZCLS");
    EXPECT_EQ(Column(classes, IDC_FXC_LIST, 1), std::vector<std::string>{"SUR"});
    // The stored pair has four fields, main instrument first and additional one third, with the
    // second and fourth empty here. The list joins the two instruments with a semicolon.
    EXPECT_EQ(Column(classes, IDC_FXC_LIST, 2), std::vector<std::string>{"USD000TODTOM; EUR000TODTOM"});

    // The last value of a step tells a check box (true) from a text field (false). Rates are typed
    // with a point although the field shows a comma: "1.5" must still be saved as 0.015 and "1.25"
    // as 0.0125. The currencies carry stray blanks and are out of order, and they come back as
    // "CNY,EUR,USD".
    ApplySteps({
        {&params, IDC_RP_REPO_LONG, "1.5", false},
        {&params, IDC_RP_REPO_SHORT, "1.25", false},
        {&params, IDC_RP_COMMENT_LONG, "fx;long", false},  // no character check here
        {&params, IDC_RP_COMMENT_SHORT, "fx short", false},
        {&params, IDC_FRP_PARTNER, "PARTNER01", false},
        {&params, IDC_FRP_FIRST_BY_CLEARING, "1", true},
        {&params, IDC_RP_USE_RATES_FILE, "1", true},
        {&params, IDC_FRP_SUMMARIZE, "1", true},
        {&params, IDC_FRP_SUMMARIZE_CURRENCY, "USD", false},
        {&params, IDC_RP_AUTO_SIGN, "1", true},
        {&fx, IDC_FXR_LOAD_FILTER, "1", true},
        {&fx, IDC_FXR_CURRENCIES, "USD, EUR ,CNY", false},
        {&fx, IDC_FXR_TAGS, "T1,T2", false},
    });
    // The chooser hands out whatever name is set at the moment of the click, so the name is set
    // anew before the second chooser.
    sim.Script().chosenFile = "C:\\rates\\fx.txt";
    sheet.Click(params, IDC_RP_CHOOSE_RATES_FILE);
    sim.Script().chosenFile = "C:\\clients\\fx.txt";
    sheet.Click(fx, IDC_FXR_CHOOSE_FILTER);
    // Long rate 3 and short rate 4 for client C02, saved further down as "0.030000,,0.040000,".
    // The second column of the list shows the long rate.
    DialogAnswers("C02", "3", "4");
    sheet.Click(params, IDC_RP_ADD);
    EXPECT_EQ(Column(params, IDC_RP_LIST, 2), std::vector<std::string>{"3,00"});
    // A pair with its main and additional instruments in a class the terminal does not list.
    PairAnswers("EUR", "EUR_TOM", "EUR_TOD");
    sheet.Click(classes, IDC_FXC_ADD);
    // The list is kept sorted by code, so the pair just added comes before SUR.
    EXPECT_EQ(Column(classes, IDC_FXC_LIST, 1), (std::vector<std::string>{"EUR", "SUR"}));
    // PressOk gives -1 when the sheet accepts everything and otherwise the number of the page that
    // refused.
    ASSERT_EQ(sheet.PressOk(), -1);

    ExpectKeys({
        {kFx, "RolloverFx", "1"},
        {kFx, "UseTwoStepSchema", "1"},
        {kFx, "RolloverFxFirstByClearingRquirements", "1"},
        {kFx, "RepoRate0", "0.015", true},
        {kFx, "RepoRate1", "0.0125", true},
        {kFx, "BrokerRef0", "fx;long"},
        {kFx, "BrokerRef1", "fx short"},
        {kFx, "Partner", "PARTNER01"},
        {kFx, "UseMoveRepoTemplates", "1"},
        {kFx, "MoveRepoTemplatesFile", "C:\\rates\\fx.txt"},
        {kFx, "ConsiderLongAndShortPosSummary", "1"},
        {kFx, "SummarizeCurrCode", "USD"},
        {kFx, "AutoSelectRepoRateSign", "1"},
        {kFx, "UseRolloverCodesFilterFx", "1"},
        {kFx, "RolloverCodesFilterFileFx", "C:\\clients\\fx.txt"},
        {kFx, "Currencies", "CNY,EUR,USD"},
        {kFx, "CheckTags", "T1,T2"},
        {kFx, "DefClassCode", "ZZCLS"},
        {kClients, "C02", "0.030000,,0.040000,"},
        {kPairs, "EUR", "EUR_TOM,,EUR_TOD,"},
        {kPairs, "SUR", "USD000TODTOM,,EUR000TODTOM,"},
    });
}

// The section is chosen so that nothing but the main switch can hold a control back: the two-step
// schema, the rates file and the small-lot class are all on. Any control that stays grey with the
// rollover on, or live with it off, then fails by its id.
TEST_F(FxRolloverPagesTest, TheSubPagesFollowRollOverFxPositionsAtOnce) {
    Open("UseMoveRepoTemplates=1\r\nUseRolloverFxFractQtyClass=1\r\n[VantrelFX_ClientsRolloverParams]\r\n"
         "C01=,,0.050000,\r\n",
         true, true);
    const std::string before = ReadFileBytes(iniPath);
    // A row is selected in both lists so that their edit and remove buttons have something to act
    // on. No pairs are given, so SUR is the default pair.
    SelectRow(params, IDC_RP_LIST, "C01");
    SelectRow(classes, IDC_FXC_LIST, "SUR");
    const int paramsControls[] = {IDC_FRP_TWO_STEP, IDC_FRP_FIRST_BY_CLEARING, IDC_RP_REPO_LONG, IDC_RP_REPO_SHORT,
                                  IDC_RP_COMMENT_LONG, IDC_RP_COMMENT_SHORT, IDC_FRP_PARTNER, IDC_RP_USE_RATES_FILE,
                                  IDC_RP_RATES_FILE, IDC_RP_CHOOSE_RATES_FILE, IDC_FRP_SUMMARIZE,
                                  IDC_FRP_SUMMARIZE_CURRENCY, IDC_RP_LIST, IDC_RP_ADD, IDC_RP_EDIT, IDC_RP_REMOVE,
                                  IDC_RP_CLEAR, IDC_RP_AUTO_SIGN};
    const int classesControls[] = {IDC_FXC_LIST,  IDC_FXC_ADD,   IDC_FXC_EDIT,       IDC_FXC_REMOVE,
                                   IDC_FXC_CLEAR, IDC_FXC_RESET, IDC_FXC_CLASS,      IDC_FXC_SMALL_LOTS,
                                   IDC_FXC_SMALL_LOTS_CLASS};
    const int fxControls[] = {IDC_FXR_LOAD_FILTER, IDC_FXR_TEMPLATES, IDC_FXR_TEMPLATES_EDIT, IDC_FXR_CURRENCIES,
                              IDC_FXR_TAGS};
    // The sheet opens switched on. Going off, on and off again checks both directions and ends
    // switched off, which the last part of the test relies on.
    for (bool on : {false, true, false}) {
        sheet.SetCheck(fx, IDC_FXR_ROLLOVER, on);
        for (int id : paramsControls) EXPECT_EQ(Enabled(params, id), on) << "rollover parameters " << id;
        for (int id : classesControls) EXPECT_EQ(Enabled(classes, id), on) << "classes " << id;
        for (int id : fxControls) EXPECT_EQ(Enabled(fx, id), on) << "FX position rollover " << id;
        // The switch itself must stay live, or the rollover could not be turned on again.
        EXPECT_TRUE(Enabled(fx, IDC_FXR_ROLLOVER));
    }
    // The switching reached the other pages without anything being saved.
    EXPECT_EQ(ReadFileBytes(iniPath), before);
    // Switched off, the pages let the sheet close whatever they hold.
    sheet.SetText(params, IDC_RP_REPO_SHORT, "");
    // An empty short rate or an empty pair list is refused while the rollover is on, see the table
    // in RefusalsNameTheFieldFocusItAndWriteNothing.
    sheet.Click(classes, IDC_FXC_CLEAR);
    sheet.SetText(fx, IDC_FXR_CURRENCIES, "");
    // The blank first item is dropped on saving and leaves "EQTV,T0". Codes that are too long are
    // another matter: they stop the sheet even when switched off.
    sheet.SetText(fx, IDC_FXR_TAGS, " , EQTV, T0");
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, kFx, "RolloverFx"), "0");
    EXPECT_EQ(IniValue(iniPath, kFx, "CheckTags"), "EQTV,T0");
}

// Goes through the answers to the question asked on switching on, and through switching off, which
// asks nothing. The same section serves all cases: general long rate 3 %, short 2 %, client C01
// with a short rate alone and C02 with both. Yes fills C01's long rate with its short one, 5,00,
// but leaves C02 at its own 1,00.
TEST_F(FxRolloverPagesTest, SwitchingTheTwoStepSchema) {
    const std::string clients = "[VantrelFX_ClientsRolloverParams]\r\nC01=,,0.050000,\r\nC02=0.010000,,0.030000,\r\n";
    struct Case {
        const char* what;
        bool twoStepBefore;
        // Zero is an answer too, standing for a question closed without a choice, so "nothing
        // asked" needs a negative value.
        int answer;  // to the question; -1: none asked
        bool twoStepAfter;
        const char* longRate;
        const char* longComment;
        std::vector<std::string> longCells;
        // On Cancel the pages are told 1 and then 0: the switch is announced before the question
        // is settled and then taken back, so a page that follows the event ends up in the old
        // state.
        std::vector<int> events;
    } cases[] = {
        {"on, Yes copies the short side", false, IDYES, true, "2,00", "short", {"5,00", "1,00"}, {1}},
        {"on, No copies nothing", false, IDNO, true, "", "", {"", "1,00"}, {1}},
        {"on, Cancel", false, IDCANCEL, false, "", "", {"", "1,00"}, {1, 0}},
        {"on, the question closed without an answer", false, 0, false, "", "", {"", "1,00"}, {1, 0}},
        {"off erases the long side", true, -1, false, "", "", {"", ""}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The box for clearing requirements starts ticked, so that switching off has something to
        // untick. RepoRate0 and BrokerRef0 differ from the short side, so a copied value can be
        // told from the old long one.
        Open("RepoRate0=0.03\r\nRepoRate1=0.02\r\nBrokerRef0=long\r\nBrokerRef1=short\r\n"
             "RolloverFxFirstByClearingRquirements=1\r\n" + clients,
             true, c.twoStepBefore);
        if (!c.twoStepBefore) {
            // Before the switch the long side is neither shown nor in use.
            EXPECT_EQ(sheet.Text(params, IDC_RP_REPO_LONG), "");
            EXPECT_FALSE(Enabled(params, IDC_RP_REPO_LONG));
        }
        // The simulator's list of boxes is not assumed to be empty, so the new box is found by the
        // count taken before the switch.
        const size_t boxes = sim.MessageBoxes().size();
        // The question comes up inside SetCheck, so the answer has to be waiting before it.
        if (c.answer >= 0) sim.Script().messageBoxAnswers.push_back(c.answer);
        sheet.SetCheck(params, IDC_FRP_TWO_STEP, !c.twoStepBefore);
        ASSERT_EQ(sim.MessageBoxes().size(), boxes + (c.answer >= 0 ? 1 : 0));
        if (c.answer >= 0) {
            EXPECT_EQ(sim.MessageBoxes()[boxes].text, "Apply settings of short positions to long positions rollover?");
            EXPECT_EQ(sim.MessageBoxes()[boxes].caption, "Attention");
            EXPECT_EQ(sim.MessageBoxes()[boxes].flags & (MB_TYPEMASK | MB_ICONMASK),
                      static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
        }
        EXPECT_EQ(sheet.IsChecked(params, IDC_FRP_TWO_STEP), c.twoStepAfter);
        EXPECT_EQ(twoStepEvents, c.events);
        EXPECT_EQ(sheet.Text(params, IDC_RP_REPO_LONG), c.longRate);
        EXPECT_EQ(sheet.Text(params, IDC_RP_COMMENT_LONG), c.longComment);
        EXPECT_EQ(Enabled(params, IDC_RP_REPO_LONG), c.twoStepAfter);
        // Only switching off unticks "First roll over at the expense of requirements ...".
        EXPECT_EQ(sheet.IsChecked(params, IDC_FRP_FIRST_BY_CLEARING), c.answer != -1);
        EXPECT_EQ(Column(params, IDC_RP_LIST, 1), (std::vector<std::string>{"C01", "C02"}));
        EXPECT_EQ(Column(params, IDC_RP_LIST, 2), c.longCells);

        if (c.answer == IDNO) {
            // Every client needs a long rate now: the first without one is named and selected.
            sheet.SetText(params, IDC_RP_REPO_LONG, "1");
            ExpectRefusal(params, "Value of field \"Rate,% (long)\" is not defined for client \"C01\".", IDC_RP_LIST,
                          [this] {
                              // The row's data shows which client is selected: C01 has no long
                              // rate, while C02 still has its 1,00.
                              const auto* shown = static_cast<const CLIENT_REPO_PARAMS*>(
                                  GetSelectedRowData(List(params, IDC_RP_LIST)));
                              ASSERT_NE(shown, nullptr);
                              EXPECT_EQ(shown->clientCode, "C01");
                          });
            continue;
        }
        // Reached with Yes and with switching off. After Yes, C01 is saved as
        // "0.050000,,0.050000,"; after switching off, C02 loses its long rate and becomes
        // ",,0.030000,".
        if (c.twoStepAfter || c.twoStepBefore) {
            ASSERT_EQ(sheet.PressOk(), -1);
            EXPECT_EQ(IniValue(iniPath, kClients, "C01"), c.twoStepAfter ? "0.050000,,0.050000," : ",,0.050000,");
            EXPECT_EQ(IniValue(iniPath, kClients, "C02"), c.twoStepAfter ? "0.010000,,0.030000," : ",,0.030000,");
            EXPECT_EQ(IniValue(iniPath, kFx, "UseTwoStepSchema"), c.twoStepAfter ? "1" : "0");
            // Compared as numbers: atof turns an empty text into 0, so a missing key and a stored
            // zero both count as an erased long rate.
            EXPECT_NEAR(atof(IniValue(iniPath, kFx, "RepoRate0").c_str()), c.twoStepAfter ? 0.02 : 0, 1e-12);
            EXPECT_EQ(IniValue(iniPath, kFx, "BrokerRef0"), c.twoStepAfter ? "short" : "");
            continue;
        }
        // Nothing changed: the sheet's Cancel leaves the section as it was.
        const std::string before = Section(kFx);
        sheet.PressCancel();
        EXPECT_EQ(Section(kFx), before);
    }
}

// Each row makes one change to a section that is otherwise acceptable and names the page, message
// and focus expected from OK. A new check on these pages needs a row here, and the section given
// to Open must keep passing it.
TEST_F(FxRolloverPagesTest, RefusalsNameTheFieldFocusItAndWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(FxRolloverPagesTest&)> change;
        // Pointers, because the table is built before Open: the page numbers are still -1 at this
        // moment and are read when the row is checked.
        int* page;
        const char* message;
        int focus;
    } cases[] = {
        {"client list wanted, no file", [](FxRolloverPagesTest& t) { t.sheet.SetCheck(t.fx, IDC_FXR_LOAD_FILTER, true); },
         &fx, "Value of field \"Take list of clients from the file\" is not defined.", IDC_FXR_CHOOSE_FILTER},
        {"five-character currency code",
         [](FxRolloverPagesTest& t) { t.sheet.SetText(t.fx, IDC_FXR_CURRENCIES, "USD, EURO1"); }, &fx,
         "Value of field \"Currency codes (comma separated)\" is incorrect.", IDC_FXR_CURRENCIES},
        // Switched off, a list that saving would cut short still stops the sheet: the switch gets the focus.
        {"switched off, a currency list cut short by a five-character code",
         [](FxRolloverPagesTest& t) {
             // The text goes in while the field is still live, and the rollover is switched off
             // afterwards. The field is then disabled and cannot take the focus, hence the switch
             // as the place to send the user.
             t.sheet.SetText(t.fx, IDC_FXR_CURRENCIES, "USD, EURO1, CNY");
             t.sheet.SetCheck(t.fx, IDC_FXR_ROLLOVER, false);
         },
         &fx, "Value of field \"Currency codes (comma separated)\" is incorrect.", IDC_FXR_ROLLOVER},
        {"switched off, a position code too long",
         [](FxRolloverPagesTest& t) {
             t.sheet.SetText(t.fx, IDC_FXR_TAGS, "T1, LONGER");
             t.sheet.SetCheck(t.fx, IDC_FXR_ROLLOVER, false);
         },
         &fx, "Value of field \"Position codes (comma separated)\" is incorrect.", IDC_FXR_ROLLOVER},
        {"separators only", [](FxRolloverPagesTest& t) { t.sheet.SetText(t.fx, IDC_FXR_CURRENCIES, " , ,"); }, &fx,
         "Value of field \"Currency codes (comma separated)\" is incorrect.", IDC_FXR_CURRENCIES},
        {"no position code", [](FxRolloverPagesTest& t) { t.sheet.SetText(t.fx, IDC_FXR_TAGS, ""); }, &fx,
         "Value of field \"Position codes (comma separated)\" is not defined.", IDC_FXR_TAGS},
        {"five-character position code", [](FxRolloverPagesTest& t) { t.sheet.SetText(t.fx, IDC_FXR_TAGS, "LONGER"); },
         &fx, "Value of field \"Position codes (comma separated)\" is incorrect.", IDC_FXR_TAGS},
        {"no short rate", [](FxRolloverPagesTest& t) { t.sheet.SetText(t.params, IDC_RP_REPO_SHORT, ""); }, &params,
         "Value of field \"Rate,%\" is not defined.", IDC_RP_REPO_SHORT},
        // Text set without keystrokes (by an automation tool) is checked as typing would have been.
        {"a rate out of its digits", [](FxRolloverPagesTest& t) { t.sheet.SetText(t.params, IDC_RP_REPO_SHORT, "1e300"); },
         &params, "Value of field \"Rate,%\" is incorrect.", IDC_RP_REPO_SHORT},
        {"a comment of 200 characters",
         [](FxRolloverPagesTest& t) { t.sheet.SetText(t.params, IDC_RP_COMMENT_SHORT, std::string(200, 'x')); },
         &params, "Value of field \"Comment\" is too long: the field holds at most 34 characters.", IDC_RP_COMMENT_SHORT},
        {"a comment with a comma",
         [](FxRolloverPagesTest& t) { t.sheet.SetText(t.params, IDC_RP_COMMENT_SHORT, "FX,1"); }, &params,
         "Value of field \"Comment\" is incorrect: the orders export separates its fields with commas, so the text "
         "may not contain a comma.",
         IDC_RP_COMMENT_SHORT},
        {"rates from file without a summing currency",
         [](FxRolloverPagesTest& t) {
             // A rates file is chosen first, since its absence is a refusal of its own; what is
             // left to refuse is the emptied currency.
             HostSim::Instance().Script().chosenFile = "C:\\rates\\fx.txt";
             t.sheet.SetCheck(t.params, IDC_RP_USE_RATES_FILE, true);
             t.sheet.Click(t.params, IDC_RP_CHOOSE_RATES_FILE);
             t.sheet.SetText(t.params, IDC_FRP_SUMMARIZE_CURRENCY, "");
         },
         &params, "Value of field \"Summarize in currency\" is not defined.", IDC_FRP_SUMMARIZE_CURRENCY},
        {"rates file wanted, none chosen",
         [](FxRolloverPagesTest& t) { t.sheet.SetCheck(t.params, IDC_RP_USE_RATES_FILE, true); }, &params,
         "Value of field \"Load rates from file\" is not defined.", IDC_RP_CHOOSE_RATES_FILE},
        {"no currency pair while the rollover is on",
         [](FxRolloverPagesTest& t) { t.sheet.Click(t.classes, IDC_FXC_CLEAR); }, &classes,
         "Value of field \"List of currency pairs\" is not defined.", IDC_FXC_LIST},
        {"small lots without their class",
         [](FxRolloverPagesTest& t) { t.sheet.SetCheck(t.classes, IDC_FXC_SMALL_LOTS, true); }, &classes,
         "Value of field \"Small lot mode class\" is not defined.", IDC_FXC_SMALL_LOTS_CLASS},
    };
    const auto open = [this] {
        // One-step schema with a short rate, a currency and a position code, so the page has no
        // complaint before the row's change. The small-lot class key is present but empty: with
        // the key missing, the combo would come up with CNGD_SU and the last row would find a
        // class.
        Open("RepoRate1=0.02\r\nCurrencies=USD\r\nCheckTags=T1\r\nRolloverFxFractQtyClassCode=\r\n");
    };
    RefuseOnOneSheet(open, cases, [this](const Case& c) {
        SCOPED_TRACE(c.what);
        c.change(*this);
        ExpectRefused(*c.page, c.message, c.focus);
    });
}

// Touches all three pages, including a new client, a cleared pair list and a copied long side,
// since changes held in lists and by the two-step switch must be dropped just like typed text.
TEST_F(FxRolloverPagesTest, CancelAfterChangingAllThreePagesLeavesTheSectionAsItWas) {
    Open("RepoRate1=0.02\r\nCurrencies=USD\r\nCheckTags=T1\r\n[VantrelFX_Pairs]\r\nSUR=USD000TODTOM,,EUR000TODTOM,\r\n");
    const std::string before = ReadFileBytes(iniPath);
    sheet.SetText(fx, IDC_FXR_CURRENCIES, "EUR");
    sheet.SetText(params, IDC_RP_REPO_SHORT, "9");
    // No long rate is given for the client: the schema is still one-step at this point.
    DialogAnswers("C02", nullptr, "1");
    sheet.Click(params, IDC_RP_ADD);
    sheet.Click(classes, IDC_FXC_CLEAR);
    sim.Script().messageBoxAnswers.push_back(IDYES);
    sheet.SetCheck(params, IDC_FRP_TWO_STEP, true);
    sheet.PressCancel();
    // The whole file is compared, so the companion sections for clients and pairs are covered as
    // well.
    EXPECT_EQ(ReadFileBytes(iniPath), before);
}

// Follows one sheet from the class combos through the pair list to the saved keys, so the later
// steps build on the earlier ones: the pairs added, the two-step schema switched on and the list
// reset are all still in force at OK.
TEST_F(FxRolloverPagesTest, CurrencyPairsAndTheClassesOffered) {
    Open("DefClassCode=cets\r\nRolloverFxFractQtyClassCode=CETS_SU\r\n");
    // The default class by its name and the terminal's FX rollover classes, in a sorted list; the stored
    // class chosen whatever its letter case.
    EXPECT_EQ(ComboItems(classes, IDC_FXC_CLASS), (std::vector<std::string>{"A-class FX", "FX rollover", "FX spot"}));
    EXPECT_EQ(ComboText(classes, IDC_FXC_CLASS), "FX spot");
    // CNGD_SU is the default small-lot code; the terminal does not list it, so it appears without
    // a name.
    EXPECT_EQ(ComboItems(classes, IDC_FXC_SMALL_LOTS_CLASS), (std::vector<std::string>{"CNGD_SU", "FX small lots"}));
    EXPECT_EQ(ComboText(classes, IDC_FXC_SMALL_LOTS_CLASS), "FX small lots");
    EXPECT_FALSE(Enabled(classes, IDC_FXC_SMALL_LOTS_CLASS));

    // The default pair only; a second pair with the same code is refused by the editor.
    EXPECT_EQ(Column(classes, IDC_FXC_LIST, 1), std::vector<std::string>{"SUR"});
    std::string refusal;
    // "sur" in small letters must clash with SUR, so the codes are compared without regard to
    // case. The message is read right after OK is sent, while the editor's action is still
    // running; the local it goes into outlives the click.
    sim.Script().modalActions.push_back([this, &refusal](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_CURR_CODE, "sur");
        SetDlgItemTextA(dialog, IDC_CURR_MAIN, "X");
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        refusal = sim.MessageBoxes().empty() ? "" : sim.MessageBoxes().back().text;
    });
    sheet.Click(classes, IDC_FXC_ADD);
    EXPECT_NE(refusal.find("incorrect"), std::string::npos) << refusal;
    EXPECT_EQ(Column(classes, IDC_FXC_LIST, 1), std::vector<std::string>{"SUR"});

    // The editor offers the additional instrument as the two-step schema stands on the other page now.
    bool offered = true;
    sim.Script().messageBoxAnswers.push_back(IDOK);
    PairAnswers("USD", "USD_TOM", nullptr, &offered);
    sheet.Click(classes, IDC_FXC_ADD);
    EXPECT_FALSE(offered);
    sim.Script().messageBoxAnswers.push_back(IDYES);
    // Switched on without saving or leaving the sheet: the pair editor opened next must already
    // offer the additional instrument.
    sheet.SetCheck(params, IDC_FRP_TWO_STEP, true);
    sim.Script().messageBoxAnswers.push_back(IDOK);
    PairAnswers("EUR", "EUR_TOM", "EUR_TOD", &offered);
    sheet.Click(classes, IDC_FXC_ADD);
    EXPECT_TRUE(offered);
    EXPECT_EQ(Column(classes, IDC_FXC_LIST, 1), (std::vector<std::string>{"EUR", "SUR", "USD"}));

    SelectRow(classes, IDC_FXC_LIST, "USD");
    sheet.Click(classes, IDC_FXC_REMOVE);
    EXPECT_EQ(Column(classes, IDC_FXC_LIST, 1), (std::vector<std::string>{"EUR", "SUR"}));
    sheet.Click(classes, IDC_FXC_CLEAR);
    EXPECT_TRUE(Column(classes, IDC_FXC_LIST, 1).empty());
    EXPECT_FALSE(Enabled(classes, IDC_FXC_CLEAR));
    // Reset brings back the default pair, not the pairs that stood before the list was cleared.
    sheet.Click(classes, IDC_FXC_RESET);
    EXPECT_EQ(Column(classes, IDC_FXC_LIST, 1), std::vector<std::string>{"SUR"});
    EXPECT_EQ(Column(classes, IDC_FXC_LIST, 2), std::vector<std::string>{"USD000TODTOM; EUR000TODTOM"});

    // The small-lot class chosen among the terminal's is saved by its code.
    sheet.SetCheck(classes, IDC_FXC_SMALL_LOTS, true);
    EXPECT_TRUE(Enabled(classes, IDC_FXC_SMALL_LOTS_CLASS));
    // The two-step schema is on by now, so the long rate counts and gets a value before OK.
    sheet.SetText(params, IDC_RP_REPO_LONG, "1");
    ASSERT_EQ(sheet.PressOk(), -1);
    // The section had "cets"; what is saved is the code as the terminal writes it.
    EXPECT_EQ(IniValue(iniPath, kFx, "DefClassCode"), "CETS");
    EXPECT_EQ(IniValue(iniPath, kFx, "UseRolloverFxFractQtyClass"), "1");
    EXPECT_EQ(IniValue(iniPath, kFx, "RolloverFxFractQtyClassCode"), "CETS_SU");
    EXPECT_EQ(IniValue(iniPath, kPairs, "SUR"), "USD000TODTOM,,EUR000TODTOM,");
}

TEST_F(FxRolloverPagesTest, OpenHostAnswers) {
    // A terminal that lists no class of kind 6 or 7: each combo holds its default code alone, and
    // saving with it chosen stores that code.
    withFxClasses = false;
    // The small-lot mode is on and neither class key is given, so both codes saved at OK come from
    // the defaults in the combos.
    Open("UseRolloverFxFractQtyClass=1\r\n");
    EXPECT_EQ(ComboItems(classes, IDC_FXC_CLASS), std::vector<std::string>{"CNGD"});
    EXPECT_EQ(ComboItems(classes, IDC_FXC_SMALL_LOTS_CLASS), std::vector<std::string>{"CNGD_SU"});
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, kFx, "DefClassCode"), "CNGD");
    EXPECT_EQ(IniValue(iniPath, kFx, "RolloverFxFractQtyClassCode"), "CNGD_SU");

    // The file chooser cancelled: the clients filter file keeps its name.
    Open("UseRolloverCodesFilterFx=1\r\nRolloverCodesFilterFileFx=C:\\clients\\old.txt\r\n");
    // An empty name stands for a cancelled chooser.
    sim.Script().chosenFile.clear();
    sheet.Click(fx, IDC_FXR_CHOOSE_FILTER);
    EXPECT_EQ(sheet.Text(fx, IDC_FXR_FILTER_FILE), "C:\\clients\\old.txt");
    sheet.PressCancel();
}

// The market is switched off through the prepare callback, because the pages have to find it off
// when they are set up. The section holds a class unknown to the terminal and a client rate, which
// a save that wrote out empty controls would lose.
TEST_F(FxRolloverPagesTest, WithTheFxMarketOffThePagesAreListedDisabledAndKeepTheirKeys) {
    Open("RepoRate1=0.02\r\nCurrencies=USD\r\nDefClassCode=ZZCLS\r\n[VantrelFX_ClientsRolloverParams]\r\n"
         "C01=,,0.050000,\r\n",
         true, false, [] { SetMarketEnabled(kFxMarketId, 0); });
    // Unlike a rollover that is merely switched off, a market that is off disables the main switch
    // too, so the count must be zero on all three pages.
    for (int page : {fx, params, classes}) EXPECT_EQ(EnabledControls(page), 0) << sheet.Pages()[page].title;
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, kFx, "RolloverFx"), "1");
    EXPECT_NEAR(atof(IniValue(iniPath, kFx, "RepoRate1").c_str()), 0.02, 1e-12);
    EXPECT_EQ(IniValue(iniPath, kFx, "Currencies"), "USD");
    EXPECT_EQ(IniValue(iniPath, kFx, "DefClassCode"), "ZZCLS");
    EXPECT_EQ(IniValue(iniPath, kClients, "C01"), ",,0.050000,");
}

}  // namespace
