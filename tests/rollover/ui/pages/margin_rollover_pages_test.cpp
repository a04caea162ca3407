// The margin positions rollover's pages of the settings sheet on their real windows with the "TypeS"
// closing style: what each control writes to the INI file, the group page's refusal while a phase has no
// comment for its clients' orders, what the phase pages refuse (message and focus) without writing a
// byte, the trade accounts beyond what the field shows, and the pages on a closed stock market.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "rollover/ui/pages/margin_rollover_pages.h"
#include "model/market_table.h"
#include "resources/resource.h"
#include "sheet_pages_fixture.h"

namespace {

// Checks the margin rollover pages, which are listed with the closing style "TypeS", against a
// simulated terminal and its INI file. Open adds the style to the test's text and works out five
// page numbers from the group page; after that a test changes controls, presses OK or Cancel and
// compares keys, messages and focus. Dialog actions are queued before the click that opens the
// dialog. The two phases have pages with the same control ids, so the page number alone decides
// which phase a step touches.
class MarginRolloverPagesTest : public SheetPagesTest {
public:
    // The numbers in braces are order kinds, and the class choosers filter by them. OTCR and RPEQ
    // have kind 3 or 4 and suit phase 2; RPCC, with kind 2 alone, suits the position rollover but
    // not phase 2.
    void BuildMarket() override {
        sim.Market().clientCodes = {"C01", "C02"};
        sim.Market().AddRepoClass("OTCR", "MC0001", {4, 3});
        sim.Market().AddRepoClass("RPEQ", "MC0001", {1, 3, 4, 5});
        sim.Market().AddRepoClass("RPCC", "MC0001", {2});
        // No order kinds at all, so neither chooser may offer it.
        sim.Market().AddClass("TQBR");
    }
    // The sheet with the "TypeS" closing style over this text of section "Vantrel2".
    void Open(const std::string& iniText) {
        group = OpenSheet("ClosePositionStyle=TypeS\r\n" + iniText, "Margin positions rollover");
        ASSERT_GE(group, 0);
        phase1 = group + 2;
        orders1 = group + 3;
        phase2 = group + 5;
        orders2 = group + 6;
        ASSERT_EQ(std::string(sheet.Pages()[orders2].title), "Order parameters");
        ASSERT_EQ(std::string(sheet.Pages()[phase2 - 1].title), "2 phase (OTC-REPO-overnight)");
    }
    // A read-only field is still an enabled window, so this looks at the edit style and not at the
    // enabled state.
    bool ReadOnly(int page, int id) const {
        return (GetWindowLongA(sheet.Control(page, id), GWL_STYLE) & ES_READONLY) != 0;
    }
    // The two lists of the next class chooser: what it offers and what it has chosen; then OK or Cancel.
    void ReadClassChooser(std::vector<std::string>* offered, std::vector<std::string>* chosen, bool ok) {
        // Reads both lists before it presses the button, as the dialog may be gone afterwards.
        // Items are added to the caller's vectors, which must outlive the dialog and be cleared
        // before a second use. LB_GETTEXT takes no buffer size, so an item has to fit in 64 bytes
        // with its final null.
        sim.Script().modalActions.push_back([=](HWND dialog) {
            for (auto [id, items] : {std::pair<int, std::vector<std::string>*>{992, offered}, {997, chosen}}) {
                const int count = static_cast<int>(SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0));
                for (int i = 0; i < count; ++i) {
                    char text[64] = {};
                    SendDlgItemMessageA(dialog, id, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                    items->push_back(text);
                }
            }
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(ok ? IDOK : IDCANCEL, BN_CLICKED), 0);
        });
    }

    // At -1 until Open; the refusal table keeps their addresses and reads them later.
    int group = -1, phase1 = -1, orders1 = -1, phase2 = -1, orders2 = -1;
};

// Loads some keys and leaves others out, then checks the saved ones, among them values nobody
// touched such as "OTC-C" and the long rate 0.0125.
TEST_F(MarginRolloverPagesTest, ShownValuesAndWhatEachControlWrites) {
    Open("OTCMinOrderValue=5\r\nMoveMarginalRepoRate0=0.0125\r\nMoveMarginalMoneyCoeff=0.5\r\n"
         "MoveMarginalAccounts=L01,L02\r\nLastOTCClass=OTCR\r\nOTCBrokerRef0=OTC-C\r\n");
    // Stored in hundredths of what is shown: 5 in the file appears as 500.00, and 1234.56 typed
    // below is saved as 12.3456.
    EXPECT_EQ(sheet.Text(orders2, IDC_MP_MIN_ORDER_VALUE), Local("500.00"));
    // Rates have four decimals on this page: 0.0125 is shown as 1.2500 percent.
    EXPECT_EQ(sheet.Text(phase1, IDC_RP_REPO_LONG), Local("1.2500"));
    EXPECT_EQ(sheet.Text(phase1, IDC_MP_ACCOUNTS), "L01, L02");
    EXPECT_EQ(sheet.Text(phase2, IDC_MP_CLASSES), "OTCR");
    EXPECT_EQ(sheet.Text(orders2, IDC_MP_CLIENT_COMMENT), "OTC-C");

    // A named string, because the step keeps a bare pointer to its text, which has to stay valid
    // until ApplySteps is done.
    const std::string amount = Local("1234.56");
    // Several steps check a rule for odd input. An emptied money coefficient is saved as 1.0.
    // Accounts are sorted and joined with a comma and a blank, classes are sorted, joined with a
    // bare comma and lose the trailing one. The negative rate in phase 2 is accepted because
    // automatic sign choice is off there; it is saved as -0.0075.
    ApplySteps({
        {&group, IDC_MP_PREVIOUS_VOLUMES, "1", true},
        {&orders1, IDC_MP_CLIENT_COMMENT, "MR;client", false},  // no character check here
        {&orders1, IDC_MP_DONOR_COMMENT, "MR-D", false},
        {&orders2, IDC_MP_DONOR_COMMENT, "OTC-D", false},
        {&orders2, IDC_MP_MIN_ORDER_VALUE, amount.c_str(), false},
        {&phase1, IDC_MP_MONEY_COEFF, "", false},
        {&phase1, IDC_MP_ACCOUNTS, "L03, L01", false},
        {&phase1, IDC_RP_REFUND_SHORT, "2.5", false},
        {&phase1, IDC_RP_AUTO_SIGN, "1", true},
        {&phase2, IDC_MP_CLASSES, "RPEQ, OTCR,", false},
        {&phase2, IDC_RP_REPO_SHORT, "-0.75", false},
    });
    ASSERT_EQ(sheet.PressOk(), -1);

    ExpectKeys({
        {"Vantrel2", "MarginalRolloverTakePrevRoVolume", "1"},
        {"Vantrel2", "MoveMarginalBrokerRef0", "MR;client"},
        {"Vantrel2", "MoveMarginalBrokerRef1", "MR-D"},
        {"Vantrel2", "OTCBrokerRef0", "OTC-C"},
        {"Vantrel2", "OTCBrokerRef1", "OTC-D"},
        {"Vantrel2", "OTCMinOrderValue", "12.3456", true},
        {"Vantrel2", "MoveMarginalMoneyCoeff", "1.0", true},
        {"Vantrel2", "MoveMarginalAccounts", "L01, L03"},
        {"Vantrel2", "MoveMarginalRefundRate1", "0.025", true},
        {"Vantrel2", "MoveMarginalRepoRate0", "0.0125", true},
        {"Vantrel2", "AutoSelectMarginalRepoRateSign", "1"},
        {"Vantrel2", "LastOTCClass", "OTCR,RPEQ"},
        {"Vantrel2", "OTCRepoRate1", "-0.0075", true},
    });
}

// The field can show fewer accounts than the page holds, so the list must travel through the
// page's own data: to the editor, to the file and back, without being rebuilt from the shortened
// text.
TEST_F(MarginRolloverPagesTest, SixTradeAccountsAreShownCutReadOnlyAndAllKept) {
    Open("MoveMarginalAccounts=L01,L02,L03,L04,L05\r\n");
    EXPECT_FALSE(ReadOnly(phase1, IDC_MP_ACCOUNTS));
    // The list editor gets a sixth account: the field shows five and can no longer be typed into.
    std::string edited;
    // Keeps the text the editor came up with and then adds a sixth account to it. The variable
    // goes in by reference, which is fine because the dialog runs inside the click.
    sim.Script().modalActions.push_back([&edited](HWND dialog) {
        char text[256] = {};
        GetDlgItemTextA(dialog, IDC_ACCOUNTS, text, sizeof text);
        edited = text;
        SetDlgItemTextA(dialog, IDC_ACCOUNTS, (edited + ",L06").c_str());
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    sheet.Click(phase1, IDC_MP_CHOOSE_ACCOUNTS);
    EXPECT_NE(edited.find("L05"), std::string::npos) << edited;
    EXPECT_EQ(sheet.Text(phase1, IDC_MP_ACCOUNTS), "L01, L02, L03, L04, L05, ...");
    // Once the text ends in dots it no longer stands for the whole list; typing into it would lose
    // L06.
    EXPECT_TRUE(ReadOnly(phase1, IDC_MP_ACCOUNTS));
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Key("MoveMarginalAccounts"), "L01, L02, L03, L04, L05, L06");

    // Opened again with the six: the editor gets all six, not the text shown.
    Reopen("Margin positions rollover");
    EXPECT_TRUE(ReadOnly(phase1, IDC_MP_ACCOUNTS));
    // Replaces the text kept from the first editor, so the search for L06 looks at what the second
    // one received.
    sim.Script().modalActions.push_back([&edited](HWND dialog) {
        char text[256] = {};
        GetDlgItemTextA(dialog, IDC_ACCOUNTS, text, sizeof text);
        edited = text;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    sheet.Click(phase1, IDC_MP_CHOOSE_ACCOUNTS);
    EXPECT_NE(edited.find("L06"), std::string::npos) << edited;
    // Saving with the field read-only must write the six accounts and not five followed by dots.
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Key("MoveMarginalAccounts"), "L01, L02, L03, L04, L05, L06");
}

// SaveAll goes past the checks that OK makes. One account of 13 characters spoils the entire list:
// the good L01 beside it is not saved alone, and the former accounts stay. The file had no blank
// after the comma, so the blank in the expected text shows that the key was really rewritten.
TEST_F(MarginRolloverPagesTest, SavedWithoutValidationABadAccountListKeepsTheAccounts) {
    Open("MoveMarginalAccounts=L01,L02\r\n");
    sheet.SetText(phase1, IDC_MP_ACCOUNTS, "L01, ABCDEFGHIJKLM");
    sheet.SaveAll();
    EXPECT_EQ(Key("MoveMarginalAccounts"), "L01, L02");
}

// Blanks alone count as an empty list, which is valid and is saved, in contrast to a bad list,
// which leaves the accounts as they were.
TEST_F(MarginRolloverPagesTest, AnEmptiedAccountsFieldEmptiesTheAccounts) {
    Open("MoveMarginalAccounts=L01,L02\r\n");
    sheet.SetText(phase1, IDC_MP_ACCOUNTS, "   ");
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Key("MoveMarginalAccounts"), "");
}

// The page's rate and the launch dialog's last rate are separate keys, and a fresh page rate must
// not be hidden by an older last one. Changed here are the long REPO rate, 5 to 6 percent, and the
// short refund rate, from unset to 0.5; the other two last rates must survive the save.
TEST_F(MarginRolloverPagesTest, ARateChangedOnThePageClearsTheLaunchDialogsLastRateOfThatSide) {
    Open("MoveMarginalRepoRate0=0.05\r\nMoveMarginalRepoRate1=0.04\r\nMoveMarginalRefundRate0=0.01\r\n"
         "LastMoveMarginalRepoRate0=0.07\r\nLastMoveMarginalRepoRate1=0.06\r\nLastMoveMarginalRefundRate0=0.02\r\n"
         "LastMoveMarginalRefundRate1=0.03\r\n");
    sheet.SetText(phase1, IDC_RP_REPO_LONG, Local("6.0000"));
    sheet.SetText(phase1, IDC_RP_REFUND_SHORT, Local("0.50"));
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_NEAR(CVantrel_RolloverOptions::GetRepoRate(1, 0), 0.06, 1e-12);
    // Index 0 is the long side. The cleared value is a marker that is assigned and not calculated,
    // so it is compared exactly.
    EXPECT_EQ(CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(0), kNotSetValue);
    // The 0.06 here is the stored last rate of the short side and has nothing to do with the new
    // long rate of the same size.
    EXPECT_NEAR(CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(1), 0.06, 1e-12);  // unchanged rate: kept
    EXPECT_NEAR(CVantrel_RememberedValues::GetLastMoveMarginalRefundRate(0), 0.02, 1e-12);
    EXPECT_EQ(CVantrel_RememberedValues::GetLastMoveMarginalRefundRate(1), kNotSetValue);
    EXPECT_NEAR(atof(Key("MoveMarginalRepoRate0").c_str()), 0.06, 1e-9);
    // The kept value must be in the file as well, not just in memory.
    EXPECT_NEAR(atof(Key("LastMoveMarginalRepoRate1").c_str()), 0.06, 1e-9);
}

// The switch sits on the group page and the comments on two other pages, so the group page has to
// look at what those pages hold at that moment, saved or not.
TEST_F(MarginRolloverPagesTest, PreviousVolumesWantAClientCommentInEveryPhase) {
    struct Case {
        bool previousVolumes;
        const char* phase1Comment;
        const char* phase2Comment;
        // The phases as the message lists them, joined with "and" when both lack a comment.
        const char* listed;  // null: accepted
    } cases[] = {
        {true, "", "", "1 and 2"},
        {true, "MR", "", "2"},
        {true, "", "OTC", "1"},
        {true, "MR", "OTC", nullptr},
        {false, "", "", nullptr},
    };
    // An accepted row closes the sheet, which the next row then opens afresh.
    const auto open = [this] { Open("MoveMarginalBrokerRef0=MR\r\nOTCBrokerRef0=OTC\r\n"); };
    RefuseOnOneSheet(open, cases, [this](const Case& c) {
        SCOPED_TRACE(std::string(c.phase1Comment) + "/" + c.phase2Comment);
        // All three controls are set for each row, because rows after a refusal go on with the
        // same sheet and would otherwise inherit its values.
        sheet.SetCheck(group, IDC_MP_PREVIOUS_VOLUMES, c.previousVolumes);
        sheet.SetText(orders1, IDC_MP_CLIENT_COMMENT, c.phase1Comment);
        sheet.SetText(orders2, IDC_MP_CLIENT_COMMENT, c.phase2Comment);
        // Taken after the controls are changed and before OK, so a difference could come from the
        // refused OK alone.
        const std::string before = FileText();
        const size_t shown = sim.MessageBoxes().size();
        if (!c.listed) {
            EXPECT_EQ(sheet.PressOk(), -1);
            EXPECT_EQ(sim.MessageBoxes().size(), shown);
            return;
        }
        // The group page is the one that refuses, although the empty fields are on the phases'
        // order pages, and the focus goes to its switch.
        EXPECT_EQ(sheet.PressOk(), group);
        ASSERT_EQ(sim.MessageBoxes().size(), shown + 1);
        EXPECT_EQ(sim.MessageBoxes()[shown].text,
                  std::string("Margin position rollover. No comment is set for client orders in phase(s): ") + c.listed);
        EXPECT_EQ(sim.MessageBoxes()[shown].caption, "Error");
        EXPECT_EQ(sim.MessageBoxes()[shown].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(FocusedId(group), IDC_MP_PREVIOUS_VOLUMES);
        EXPECT_EQ(FileText(), before);
    });
    // A comment loaded empty counts as empty before anything is typed.
    Open("MarginalRolloverTakePrevRoVolume=1\r\nMoveMarginalBrokerRef0=MR\r\nOTCBrokerRef0=\r\n");
    EXPECT_EQ(sheet.PressOk(), group);
    EXPECT_EQ(MessageSince(0), "Margin position rollover. No comment is set for client orders in phase(s): 2");
}

// Each row makes one change that OK must refuse. Many controls exist in both phases, so the page
// number checks that the right phase answers and not just that some page does.
TEST_F(MarginRolloverPagesTest, RefusalsNameTheFieldFocusItAndWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(MarginRolloverPagesTest&)> change;
        // An address, as the page numbers are not known until Open has run, which is after the
        // table is built.
        int* page;
        const char* message;  // the message's first line
        int focus;
    } cases[] = {
        {"phase 1: client list wanted, no file",
         [](MarginRolloverPagesTest& t) { t.sheet.SetCheck(t.phase1, IDC_MP_LOAD_FILTER, true); }, &phase1,
         "Value of field \"Take list of clients from the file\" is not defined.", IDC_MP_CHOOSE_FILTER},
        {"phase 2: client list wanted, no file",
         [](MarginRolloverPagesTest& t) { t.sheet.SetCheck(t.phase2, IDC_MP_LOAD_FILTER, true); }, &phase2,
         "Value of field \"Take list of clients from the file\" is not defined.", IDC_MP_CHOOSE_FILTER},
        {"phase 1: a trade account of 13 characters",
         [](MarginRolloverPagesTest& t) { t.sheet.SetText(t.phase1, IDC_MP_ACCOUNTS, "L01, ABCDEFGHIJKLM"); }, &phase1,
         "Value of field \"Trading accounts for rollover (separated by ',')\" is incorrect.", IDC_MP_ACCOUNTS},
        {"phase 1: a bad leverage template",
         [](MarginRolloverPagesTest& t) { t.sheet.SetText(t.phase1, IDC_MP_TEMPLATES, "abc"); }, &phase1,
         "Value of field \"Templates for rollover (separated by '", IDC_MP_TEMPLATES},
        {"phase 1: rates file wanted, none chosen",
         [](MarginRolloverPagesTest& t) { t.sheet.SetCheck(t.phase1, IDC_RP_USE_RATES_FILE, true); }, &phase1,
         "Value of field \"Load REPO rates from file\" is not defined.", IDC_RP_CHOOSE_RATES_FILE},
        {"phase 1: negative short REPO rate with its sign chosen automatically",
         [](MarginRolloverPagesTest& t) {
             // With the sign chosen automatically a rate has to be given without one, so -1 is
             // refused; with the box off a negative rate passes, as the first test shows with
             // -0.75.
             t.sheet.SetCheck(t.phase1, IDC_RP_AUTO_SIGN, true);
             t.sheet.SetText(t.phase1, IDC_RP_REPO_SHORT, "-1");
         },
         &phase1, "Value of field \"REPO rate,%\" is incorrect.", IDC_RP_REPO_SHORT},
        {"phase 2: negative long REPO rate with its sign chosen automatically",
         [](MarginRolloverPagesTest& t) {
             t.sheet.SetCheck(t.phase2, IDC_RP_AUTO_SIGN, true);
             t.sheet.SetText(t.phase2, IDC_RP_REPO_LONG, "-1");
         },
         &phase2, "Value of field \"REPO rate,%\" is incorrect.", IDC_RP_REPO_LONG},
        // Text set without keystrokes (by an automation tool) is checked as typing would have been.
        {"phase 1: a REPO rate that is not a number",
         [](MarginRolloverPagesTest& t) { t.sheet.SetText(t.phase1, IDC_RP_REPO_LONG, "abc"); }, &phase1,
         "Value of field \"REPO rate,%\" is incorrect.", IDC_RP_REPO_LONG},
        {"phase 2: a negative minimal order value",
         [](MarginRolloverPagesTest& t) { t.sheet.SetText(t.orders2, IDC_MP_MIN_ORDER_VALUE, "-100"); }, &orders2,
         "Value of field \"Minimal OTC-REPO-overnight order value\" is incorrect.", IDC_MP_MIN_ORDER_VALUE},
        {"phase 1: a client comment of 200 characters",
         [](MarginRolloverPagesTest& t) { t.sheet.SetText(t.orders1, IDC_MP_CLIENT_COMMENT, std::string(200, 'x')); },
         &orders1, "Value of field \"for clients\" is too long: the field holds at most 34 characters.", IDC_MP_CLIENT_COMMENT},
        // The comments go into the orders export, whose fields a comma separates.
        {"phase 1: a client comment with a comma",
         [](MarginRolloverPagesTest& t) { t.sheet.SetText(t.orders1, IDC_MP_CLIENT_COMMENT, "MR,1"); }, &orders1,
         "Value of field \"for clients\" is incorrect: the orders export separates its fields with commas",
         IDC_MP_CLIENT_COMMENT},
        {"phase 2: a donor comment with a comma",
         [](MarginRolloverPagesTest& t) { t.sheet.SetText(t.orders2, IDC_MP_DONOR_COMMENT, ",OTC"); }, &orders2,
         "Value of field \"for donors\" is incorrect: the orders export separates its fields with commas",
         IDC_MP_DONOR_COMMENT},
        {"phase 2: a class code of 13 characters",
         [](MarginRolloverPagesTest& t) { t.sheet.SetText(t.phase2, IDC_MP_CLASSES, "OTCR, ABCDEFGHIJKLM"); }, &phase2,
         "Value of field \"Instrument class for OTC-REPO-overnight positions rollover\" is not defined.",
         IDC_MP_CHOOSE_CLASSES},
        {"phase 2: a class list of separators only",
         [](MarginRolloverPagesTest& t) { t.sheet.SetText(t.phase2, IDC_MP_CLASSES, " , ,,"); }, &phase2,
         "Value of field \"Instrument class for OTC-REPO-overnight positions rollover\" is not defined.",
         IDC_MP_CHOOSE_CLASSES},
        {"phase 2: rates file wanted, none chosen",
         [](MarginRolloverPagesTest& t) { t.sheet.SetCheck(t.phase2, IDC_RP_USE_RATES_FILE, true); }, &phase2,
         "Value of field \"Load REPO rates from file\" is not defined.", IDC_RP_CHOOSE_RATES_FILE},
    };
    // One valid account and one valid class, so the sheet has nothing to refuse until a row
    // changes it.
    const auto open = [this] { Open("MoveMarginalAccounts=L01\r\nLastOTCClass=OTCR\r\n"); };
    RefuseOnOneSheet(open, cases, [this](const Case& c) {
        SCOPED_TRACE(c.what);
        // Read before the change, so this also shows that the change itself writes nothing.
        const std::string before = FileText();
        c.change(*this);
        const size_t shown = sim.MessageBoxes().size();
        EXPECT_EQ(sheet.PressOk(), *c.page);
        ASSERT_EQ(sim.MessageBoxes().size(), shown + 1);
        const std::string& text = sim.MessageBoxes()[shown].text;
        // Compares the start of the message, cut at its first line break or at the length of the
        // expected text, whichever comes first. The row for the leverage templates uses this: its
        // expected text stops just before the separator character, so the check holds whatever
        // separator the message names. With no line break, find gives npos and the expected length
        // decides.
        EXPECT_EQ(text.substr(0, std::min(text.find('\n'), strlen(c.message))), c.message);
        EXPECT_EQ(sim.MessageBoxes()[shown].caption, "Error");
        EXPECT_EQ(sim.MessageBoxes()[shown].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(FocusedId(*c.page), c.focus);
        EXPECT_EQ(FileText(), before);
    });
}

// A chosen class leaves the offered list, and one the host does not list must neither vanish nor
// get a made-up name: it appears as its bare code, while the others show the name with the code in
// brackets.
TEST_F(MarginRolloverPagesTest, TheClassChoosersOfferTheHostsRolloverClassesAndTheChosenOnes) {
    // Phase 2: the classes with order kind 3 or 4, and a chosen class the host does not list.
    Open("LastOTCClass=OTCR,ZZZZ\r\n");
    std::vector<std::string> offered, chosen;
    ReadClassChooser(&offered, &chosen, true);
    sheet.Click(phase2, IDC_MP_CHOOSE_CLASSES);
    // Sorted here so that the order in which the chooser lists the chosen classes does not matter.
    // The offered ones are compared in the order they come.
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(offered, std::vector<std::string>{"RPEQ [RPEQ]"});
    EXPECT_EQ(chosen, (std::vector<std::string>{"OTCR [OTCR]", "ZZZZ"}));
    // OK without any change must hand back the unknown class too.
    EXPECT_EQ(sheet.Text(phase2, IDC_MP_CLASSES), "OTCR, ZZZZ");
    sheet.PressCancel();

    // The position rollover's "Classes and instruments": every class with a rollover order kind; the
    // host's classes show their names.
    const int classes = OpenSheet("MovingClasses=RPCC,YYYY\r\n", "Classes and instruments");
    // The reader adds to the vectors, so the items from the first chooser have to go.
    offered.clear();
    chosen.clear();
    ReadClassChooser(&offered, &chosen, false);
    sheet.Click(classes, IDC_CI_CHOOSE_CLASSES);
    std::sort(chosen.begin(), chosen.end());
    // RPCC is chosen already and so not offered; TQBR has no order kind and is missing from both
    // lists.
    EXPECT_EQ(offered, (std::vector<std::string>{"OTCR [OTCR]", "RPEQ [RPEQ]"}));
    EXPECT_EQ(chosen, (std::vector<std::string>{"RPCC [RPCC]", "YYYY"}));
    EXPECT_EQ(sheet.Text(classes, IDC_CI_CLASSES), "RPCC, YYYY");  // Cancel: unchanged
}

TEST_F(MarginRolloverPagesTest, WithoutTypeSNoneOfThePagesIsListed) {
    OpenSheet("", "Position rollover");
    EXPECT_EQ(sheet.FindPage("Margin positions rollover"), -1);
    EXPECT_EQ(sheet.FindPage("1 phase"), -1);
    EXPECT_EQ(sheet.FindPage("2 phase (OTC-REPO-overnight)"), -1);
    // The totals differ by seven: the group page and the six after it, up to orders2. A page added
    // elsewhere in the sheet changes both totals.
    EXPECT_EQ(sheet.Pages().size(), 29u);
    Open("");
    EXPECT_EQ(sheet.Pages().size(), 36u);
}

// The stored text would be refused on an open market, with previous volumes on and no client
// comment in phase 2, so an accepted OK shows that the disabled pages skip their checks as well as
// their saving.
TEST_F(MarginRolloverPagesTest, WithTheStockMarketOffThePagesAreDisabledAndKeepTheirKeys) {
    Open("MarginalRolloverTakePrevRoVolume=1\r\nMoveMarginalRepoRate0=0.05\r\nMoveMarginalAccounts=L01\r\n"
         "OTCMinOrderValue=5\r\nLastOTCClass=OTCR\r\nOTCBrokerRef0=\r\n");
    // The sheet is closed before the market goes off and then built again, so the pages find it
    // off when they are set up. The page numbers from Open still hold, because the disabled pages
    // stay listed in the same places.
    sheet.Close();
    SetMarketEnabled(kStockMarketId, 0);
    Reopen("Margin positions rollover");
    for (int page : {group, phase1, orders1, phase2, orders2}) {
        EXPECT_EQ(EnabledControls(page), 0) << sheet.Pages()[page].title;
    }
    // Nothing loaded, nothing refused: the phase-2 comment is empty and previous volumes are on.
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Key("MarginalRolloverTakePrevRoVolume"), "1");
    // Numbers are compared by value, so another way of writing the same rate would pass.
    EXPECT_NEAR(atof(Key("MoveMarginalRepoRate0").c_str()), 0.05, 1e-12);
    EXPECT_EQ(Key("MoveMarginalAccounts"), "L01");
    EXPECT_NEAR(atof(Key("OTCMinOrderValue").c_str()), 5, 1e-12);
    EXPECT_EQ(Key("LastOTCClass"), "OTCR");
}

}  // namespace
