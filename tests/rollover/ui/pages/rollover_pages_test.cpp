// The position rollover's pages of the settings sheet on their real windows in the terminal's settings
// window: what each control writes to the INI file, how the pages follow "Roll over spot positions"
// before anything is saved, what they refuse (message and focus) without writing a byte, and the
// clients' own parameters edited through their dialogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "rollover/ui/pages/rollover_pages.h"
#include "framework/ui/edit_table_dialog.h"
#include "framework/ui/host_list.h"
#include "hostsim.h"
#include "model/market_table.h"
#include "module_fixture.h"
#include "sheet_pages_fixture.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

class RolloverPagesTest : public SheetPagesTest {
public:  // the table cases below drive the pages through the fixture
    void BuildMarket() override {
        sim.Market().AddFirm("MC0002");
        sim.Market().clientCodes = {"C01", "C02", "C03"};
    }
    void Open(const std::string& iniText, const std::function<void()>& prepare = nullptr) {
        OpenSheet(iniText, prepare);
        position = sheet.FindPage("Position rollover");
        ASSERT_GE(position, 0);
        params = position + 1;
        orders = position + 2;
        classes = position + 3;
        internal = position + 4;
        ASSERT_EQ(std::string(sheet.Pages()[internal].title), "Internal closing");
    }

    int position = -1, params = -1, orders = -1, classes = -1, internal = -1;
};

TEST_F(RolloverPagesTest, ShownValuesAndWhatEachControlWrites) {
    Open("RepoRate0=0.0125\r\nMinRolloverDiscount0=0.015\r\nMaxValue4MoveLongPos=0\r\n"
         "[Vantrel2_Donors]\r\nMC0002=D1,D3\r\nMC0001=D2\r\n");
    // Shown with the terminal's decimal separator, a comma here.
    EXPECT_EQ(sheet.Text(params, IDC_RP_REPO_LONG), "1,2500");
    EXPECT_EQ(sheet.Text(orders, IDC_PO_MIN_DISCOUNT), "1,50");
    EXPECT_EQ(sheet.Text(params, IDC_RP_MAX_VOLUME), "");

    ApplySteps({
        {&params, IDC_RP_REFUND_LONG, "2.5", false},
        {&params, IDC_RP_REPO_SHORT, "-0.75", false},
        {&params, IDC_RP_COMMISSION_SHORT, "3", false},
        {&params, IDC_RP_SUMMARIZE, "1", true},
        {&position, IDC_PR_CURRENCY, "USD", false},
        {&position, IDC_PR_ONLY_MARGINAL, "1", true},
        {&position, IDC_PR_SEPARATE_CASH, "0", true},
        {&orders, IDC_RP_COMMENT_LONG, "night;long", false},  // no character check here
        {&orders, IDC_PO_AUTO_DISCOUNT, "1", true},
        {&orders, IDC_PO_MIN_DISCOUNT, "2.25", false},
        {&classes, IDC_CI_CLASSES, "TQBR, EQRP", false},
        {&classes, IDC_CI_SHORT_SAME_LIST, "1", true},
        {&internal, IDC_IC_ENABLE, "1", true},
    });
    // A client's own rate and term by side, a share, and instruments typed one per line with a repeat.
    DialogAnswers("C02", "7.25", "5", 7, 14);
    sheet.Click(params, IDC_RP_ADD);
    ShareAnswers("C01", "12.5");
    sheet.Click(internal, IDC_IC_ADD);
    EXPECT_EQ(Column(internal, IDC_IC_LIST, 2), std::vector<std::string>{"12,50"});
    DialogAnswers("C03");
    sheet.Click(classes, IDC_CI_ADD);
    SelectRow(classes, IDC_CI_LIST, "C03");
    sheet.SetText(classes, IDC_CI_INSTRUMENTS, "SBER\r\nGAZP\r\n\r\nSBER");
    ASSERT_EQ(sheet.PressOk(), -1);

    ExpectKeys({
        {"Vantrel2", "RefundRate0", "0.025", true},
        {"Vantrel2", "RepoRate0", "0.0125", true},
        {"Vantrel2", "RepoRate1", "-0.0075", true},
        {"Vantrel2", "AdditionalShortCommission", "3", true},
        {"Vantrel2", "MaxValue4MoveLongPos", "0", true},
        {"Vantrel2", "ConsiderLongAndShortPosSummary", "1"},
        {"Vantrel2", "DonorMoneyPosCurrCode", "USD"},
        {"Vantrel2", "OnlyMarginalClients", "1"},
        {"Vantrel2", "SeparateMovingCashPositions", "0"},
        {"Vantrel2", "BrokerRef0", "night;long"},
        {"Vantrel2", "AutoRolloverDiscount0", "1"},
        {"Vantrel2", "MinRolloverDiscount0", "0.0225", true},
        {"Vantrel2", "MovingClasses", "EQRP,TQBR"},
        {"Vantrel2", "AllowRolloverByOtherSecs1", "0"},
        {"Vantrel2", "AllowRolloverByOtherSecs0", "1"},
        {"Vantrel2", "InternalClosing", "1"},
        {"Vantrel2_IntClientsQuotes", "C01", "0.1250"},
        {"Vantrel2_ClientsSecPriority", "C03", "SBER,GAZP"},
        {"Vantrel2_Donors", "MC0001", "D2"},
        {"Vantrel2_Donors", "MC0002", "D1,D3"},
    });
    const CLIENT_REPO_PARAMS& own = CVantrel_RolloverOptions::GetClientsRepoParams(0).at("C02");
    EXPECT_NEAR(own.slots.at(0).repoRate, 0.0725, 1e-12);
    EXPECT_EQ(own.slots.at(0).repoTerm, 7);
    EXPECT_NEAR(own.slots.at(1).repoRate, 0.05, 1e-12);
    EXPECT_EQ(own.slots.at(1).repoTerm, 14);
    EXPECT_NE(IniValue(iniPath, "Vantrel2_ClientsRepoParams", "C02"), "<none>");
}

TEST_F(RolloverPagesTest, DonorsOfTwoFirmsComeBackGroupedByFirm) {
    Open("", [this] {
        settings->SetDonors({FIRM_CLIENT("MC0002", "D1"), FIRM_CLIENT("MC0001", "D2"), FIRM_CLIENT("MC0002", "D3"),
                             FIRM_CLIENT("MC0001", "D4")});
    });
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_Donors", "MC0001"), "D2,D4");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_Donors", "MC0002"), "D1,D3");
    Begin(ReadFileBytes(iniPath).substr(std::string("[Vantrel2]\r\n").size()));
    std::vector<std::string> donors;
    for (const FIRM_CLIENT& donor : CVantrel_RolloverOptions::GetDonors()) {
        donors.push_back(std::string(donor.GetFirmCode()) + "/" + donor.GetClientCode());
    }
    EXPECT_EQ(donors, (std::vector<std::string>{"MC0001/D2", "MC0001/D4", "MC0002/D1", "MC0002/D3"}));
}

// The default donors are kept under keys of their firms' codes: a donor whose firm code cannot be part
// of a settings key refuses the page, with the code said, and nothing is written.
TEST_F(RolloverPagesTest, ADonorWhoseFirmCodeCannotBeASettingsKeyIsRefused) {
    for (const char* firm : {"F=1", "F[1]", "F;1"}) {
        SCOPED_TRACE(firm);
        Open("", [this, firm] { settings->SetDonors({FIRM_CLIENT("MC0001", "D2"), FIRM_CLIENT(firm, "D1")}); });
        ExpectRefusal(position,
                      std::string("Value of field \"Default donors\" is incorrect. Settings cannot be kept for code '") +
                          firm +
                          "': a settings key may not contain \"=\", \"[\", \"]\", \";\" or a line break, nor "
                          "begin or end with a blank.",
                      IDC_PR_CHOOSE_DONORS);
    }
}

// The default donors are picked among the clients of the store the module hands the sheet.
TEST_F(RolloverPagesTest, TheDonorsPickerOffersTheStoredClients) {
    Open("", [this] {
        for (const char* code : {"C02", "C01"}) sim.Market().AddMarginClient(kFirm, code, "", 4);
        Pass();
    });
    std::vector<std::string> offered;
    sim.Script().modalActions.push_back([&](HWND picker) {
        HWND list = GetDlgItem(picker, kIdAvailableList);
        for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            char text[256] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            offered.push_back(text);
        }
        SendMessageA(picker, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    sheet.Click(position, IDC_PR_CHOOSE_DONORS);
    EXPECT_EQ(offered, (std::vector<std::string>{"C01 [MC0001]", "C02 [MC0001]"}));
}

TEST_F(RolloverPagesTest, TheOtherPagesFollowRollOverSpotPositionsAtOnce) {
    Open("InternalClosing=1\r\nAutoRolloverDiscount0=1\r\nSaveDonorsOrdersTri2=1\r\nUseMoveRepoTemplates=1\r\n"
         "[Vantrel2_ClientsRepoParams]\r\nC01=0.05;7,\r\n[Vantrel2_IntClientsQuotes]\r\nC01=0.5\r\n"
         "[Vantrel2_ClientsSecPriority]\r\nC01=SBER\r\n");
    const std::string before = ReadFileBytes(iniPath);
    SelectRow(params, IDC_RP_LIST, "C01");
    SelectRow(classes, IDC_CI_LIST, "C01");
    SelectRow(internal, IDC_IC_LIST, "C01");
    struct Control {
        int* page;
        int id;
        bool alwaysEnabled;
    } controls[] = {
        {&params, IDC_RP_REFUND_LONG, false},   {&params, IDC_RP_REFUND_SHORT, false},
        {&params, IDC_RP_REPO_LONG, false},     {&params, IDC_RP_REPO_SHORT, false},
        {&params, IDC_RP_COMMISSION_LONG, false}, {&params, IDC_RP_COMMISSION_SHORT, false},
        {&params, IDC_RP_MAX_VOLUME, false},    {&params, IDC_RP_USE_RATES_FILE, false},
        {&params, IDC_RP_RATES_FILE, false},    {&params, IDC_RP_CHOOSE_RATES_FILE, false},
        {&params, IDC_RP_SUMMARIZE, false},     {&params, IDC_RP_LIST, false},
        {&params, IDC_RP_ADD, false},           {&params, IDC_RP_EDIT, false},
        {&params, IDC_RP_REMOVE, false},        {&params, IDC_RP_CLEAR, false},
        {&params, IDC_RP_AUTO_SIGN, false},     {&orders, IDC_RP_COMMENT_LONG, false},
        {&orders, IDC_RP_COMMENT_SHORT, false}, {&orders, IDC_PO_AUTO_DISCOUNT, true},
        {&orders, IDC_PO_MIN_DISCOUNT, false},  {&orders, IDC_PO_SAVE_TO_FILE, false},
        {&orders, IDC_PO_FOLDER, false},        {&orders, IDC_PO_CHOOSE_FOLDER, false},
        {&classes, IDC_CI_CLASSES, false},      {&classes, IDC_CI_CHOOSE_CLASSES, false},
        {&classes, IDC_CI_LIST, false},         {&classes, IDC_CI_INSTRUMENTS, false},
        {&classes, IDC_CI_ADD, false},          {&classes, IDC_CI_REMOVE, false},
        {&classes, IDC_CI_CLEAR, false},        {&classes, IDC_CI_SHORT_SAME_LIST, true},
        {&classes, IDC_CI_LONG_OTHER, true},    {&internal, IDC_IC_ENABLE, false},
        {&internal, IDC_IC_LIST, false},        {&internal, IDC_IC_ADD, false},
        {&internal, IDC_IC_EDIT, false},        {&internal, IDC_IC_REMOVE, false},
        {&internal, IDC_IC_CLEAR, false},
    };
    for (bool spot : {true, false, true}) {
        sheet.SetCheck(position, IDC_PR_ROLLOVER_SPOT, spot);
        for (const Control& c : controls) {
            EXPECT_EQ(Enabled(*c.page, c.id), spot || c.alwaysEnabled) << "page " << *c.page << " control " << c.id
                                                                       << (spot ? " on" : " off");
        }
    }
    EXPECT_EQ(ReadFileBytes(iniPath), before);
}

TEST_F(RolloverPagesTest, RefusalsNameTheFieldFocusItAndWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(RolloverPagesTest&)> change;
        int* page;
        const char* message;
        int focus;
    } cases[] = {
        {"client list wanted, no file",
         [](RolloverPagesTest& t) { t.sheet.SetCheck(t.position, IDC_PR_LOAD_FILTER, true); }, &position,
         "Value of field \"Take list of clients from the file\" is not defined.", IDC_PR_CHOOSE_FILTER},
        {"empty currency code", [](RolloverPagesTest& t) { t.sheet.SetText(t.position, IDC_PR_CURRENCY, ""); },
         &position, "Value of field \"Withdraw donor position by currency\" is not defined.", IDC_PR_CURRENCY},
        {"empty position code", [](RolloverPagesTest& t) { t.sheet.SetText(t.position, IDC_PR_POSITION_TAG, ""); },
         &position, "Value of field \"on position code\" is not defined.", IDC_PR_POSITION_TAG},
        {"donors file wanted, none chosen",
         [](RolloverPagesTest& t) { t.sheet.SetCheck(t.position, IDC_PR_DONORS_FROM_FILE, true); }, &position,
         "Value of field \"Default donors\" is not defined.", IDC_PR_CHOOSE_DONORS_FILE},
        {"empty compensation", [](RolloverPagesTest& t) { t.sheet.SetText(t.params, IDC_RP_REFUND_SHORT, ""); },
         &params, "Value of field \"Compensation, %\" is not defined.", IDC_RP_REFUND_SHORT},
        {"empty compensation while switched off",
         [](RolloverPagesTest& t) {
             t.sheet.SetCheck(t.position, IDC_PR_ROLLOVER_SPOT, false);
             t.sheet.SetText(t.params, IDC_RP_REFUND_LONG, "");
         },
         // The field is disabled and cannot take the focus.
         &params, "Value of field \"Compensation, %\" is not defined.", 0},
        // Text set without keystrokes (by an automation tool) is checked as typing would have been.
        {"a compensation that is not a number",
         [](RolloverPagesTest& t) { t.sheet.SetText(t.params, IDC_RP_REFUND_SHORT, "abc"); }, &params,
         "Value of field \"Compensation, %\" is incorrect.", IDC_RP_REFUND_SHORT},
        {"a REPO rate out of its digits",
         [](RolloverPagesTest& t) { t.sheet.SetText(t.params, IDC_RP_REPO_LONG, "1e300"); }, &params,
         "Value of field \"REPO rate,%\" is incorrect.", IDC_RP_REPO_LONG},
        {"negative REPO rate with its sign chosen automatically",
         [](RolloverPagesTest& t) {
             t.sheet.SetCheck(t.params, IDC_RP_AUTO_SIGN, true);
             t.sheet.SetText(t.params, IDC_RP_REPO_SHORT, "-1");
         },
         &params, "Value of field \"REPO rate,%\" is incorrect.", IDC_RP_REPO_SHORT},
        {"trade volume of 0", [](RolloverPagesTest& t) { t.sheet.SetText(t.params, IDC_RP_MAX_VOLUME, "0"); }, &params,
         "Value of field \"Max. trade volume\" is incorrect.", IDC_RP_MAX_VOLUME},
        {"rates file wanted, none chosen",
         [](RolloverPagesTest& t) { t.sheet.SetCheck(t.params, IDC_RP_USE_RATES_FILE, true); }, &params,
         "Value of field \"Load REPO rates from file\" is not defined.", IDC_RP_CHOOSE_RATES_FILE},
        {"empty minimum discount",
         [](RolloverPagesTest& t) {
             t.sheet.SetCheck(t.orders, IDC_PO_AUTO_DISCOUNT, true);
             t.sheet.SetText(t.orders, IDC_PO_MIN_DISCOUNT, "");
         },
         &orders, "Value of field \"Minimum discount rate, %\" is not defined.", IDC_PO_MIN_DISCOUNT},
        // The comments go into the orders export, whose fields a comma separates.
        {"a long comment with a comma",
         [](RolloverPagesTest& t) { t.sheet.SetText(t.orders, IDC_RP_COMMENT_LONG, "RO,LL"); }, &orders,
         "Value of field \"Comment\" is incorrect: the orders export separates its fields with commas, so the text "
         "may not contain a comma.",
         IDC_RP_COMMENT_LONG},
        {"a short comment with a comma",
         [](RolloverPagesTest& t) { t.sheet.SetText(t.orders, IDC_RP_COMMENT_SHORT, ","); }, &orders,
         "Value of field \"Comment\" is incorrect: the orders export separates its fields with commas, so the text "
         "may not contain a comma.",
         IDC_RP_COMMENT_SHORT},
        {"saving to file without a folder",
         [](RolloverPagesTest& t) { t.sheet.SetCheck(t.orders, IDC_PO_SAVE_TO_FILE, true); }, &orders,
         "Value of field \"File directory\" is not defined.", IDC_PO_FOLDER},
        {"13-character instrument code",
         [](RolloverPagesTest& t) {
             t.SelectRow(t.classes, IDC_CI_LIST, "C01");
             t.sheet.SetText(t.classes, IDC_CI_INSTRUMENTS, "SBER, ABCDEFGHIJKLM, GAZP");
         },
         &classes, "Value of field \"Roll over long positions using the following instrument order\" is incorrect.",
         IDC_CI_INSTRUMENTS},
        {"client added with no instruments",
         [](RolloverPagesTest& t) {
             t.DialogAnswers("<Default>");
             t.sheet.Click(t.classes, IDC_CI_ADD);
         },
         &classes, "Value of field \"Roll over long positions using the following instrument order\" is not defined.",
         IDC_CI_INSTRUMENTS},
        {"internal closing on with an empty list",
         [](RolloverPagesTest& t) { t.sheet.SetCheck(t.internal, IDC_IC_ENABLE, true); }, &internal,
         "Value of field \"Settings of using part assets of donors\" is not defined.", IDC_IC_LIST},
    };
    const auto open = [this] { Open("[Vantrel2_ClientsSecPriority]\r\nC01=SBER\r\n"); };
    RefuseOnOneSheet(open, cases, [this](const Case& c) {
        SCOPED_TRACE(c.what);
        c.change(*this);
        ExpectRefused(*c.page, c.message, c.focus);
    });
}

// A minimum discount that its field cannot hold (no number, an infinity, an exponent, more digits or
// decimals than it takes, below 0 or from 100 % up) is refused as the page refuses its other wrong values,
// and nothing is written; one it can hold is written as typed, as a fraction.
TEST_F(RolloverPagesTest, MinimumDiscountsTheFieldCannotHoldAreRefusedAndTheOthersWrittenAsTyped) {
    const std::vector<std::string> refused = {"nan", "inf", "1e308", "1e-320", std::string(20, '9'), "100", "-1", "0.001"};
    const auto open = [this] {
        Open("MinRolloverDiscount0=0.015\r\n");
        sheet.SetCheck(orders, IDC_PO_AUTO_DISCOUNT, true);
    };
    RefuseOnOneSheet(open, refused, [this](const std::string& text) {
        SCOPED_TRACE(text);
        SetFocus(nullptr);
        sheet.SetText(orders, IDC_PO_MIN_DISCOUNT, text);
        ExpectRefused(orders, "Value of field \"Minimum discount rate, %\" is incorrect.", IDC_PO_MIN_DISCOUNT);
    });
    open();
    sheet.SetText(orders, IDC_PO_MIN_DISCOUNT, "99.99");
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(atof(Key("MinRolloverDiscount0").c_str()), 99.99 / 100) << Key("MinRolloverDiscount0");
}

TEST_F(RolloverPagesTest, AnInstrumentCodeTooLongIsMarkedAndTheDefaultListComesFirst) {
    Open("[Vantrel2_ClientsSecPriority]\r\nC01=SBER\r\nDEFAULT_CLIENT=GAZP,LKOH\r\n");
    EXPECT_EQ(Column(classes, IDC_CI_LIST, 1), (std::vector<std::string>{"<Default>", "C01"}));
    SelectRow(classes, IDC_CI_LIST, "<Default>");
    EXPECT_EQ(sheet.Text(classes, IDC_CI_INSTRUMENTS), "GAZP, LKOH");
    SelectRow(classes, IDC_CI_LIST, "C01");
    const std::string typed = "SBER, ABCDEFGHIJKLM, GAZP";
    sheet.SetText(classes, IDC_CI_INSTRUMENTS, typed);
    EXPECT_EQ(sheet.PressOk(), classes);
    DWORD start = 0, end = 0;
    SendMessageA(sheet.Control(classes, IDC_CI_INSTRUMENTS), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(typed.substr(start, end - start), "ABCDEFGHIJKLM");
    // Another client's text is kept while the selection moves.
    SelectRow(classes, IDC_CI_LIST, "<Default>");
    SelectRow(classes, IDC_CI_LIST, "C01");
    EXPECT_EQ(sheet.Text(classes, IDC_CI_INSTRUMENTS), typed);
    sheet.PressCancel();
}

TEST_F(RolloverPagesTest, CancelAfterChangingAllFivePagesWritesNothing) {
    Open("[Vantrel2_ClientsSecPriority]\r\nC01=SBER\r\n");
    const std::string before = ReadFileBytes(iniPath);
    sheet.SetCheck(position, IDC_PR_SUB_CLIENTS, false);
    sheet.SetText(params, IDC_RP_REPO_LONG, "9");
    DialogAnswers("C02", "1", "1");
    sheet.Click(params, IDC_RP_ADD);
    sheet.SetText(orders, IDC_RP_COMMENT_SHORT, "short");
    sheet.Click(classes, IDC_CI_CLEAR);
    ShareAnswers("C03", "50");
    sheet.SetCheck(internal, IDC_IC_ENABLE, true);
    sheet.Click(internal, IDC_IC_ADD);
    sheet.PressCancel();
    EXPECT_EQ(ReadFileBytes(iniPath), before);
}

TEST_F(RolloverPagesTest, TheIndividualListAddsEditsRemovesClearsAndRefusesAListedClient) {
    Open("[Vantrel2_ClientsRepoParams]\r\nC01=0.05;7,\r\n");
    EXPECT_EQ(Column(params, IDC_RP_LIST, 1), std::vector<std::string>{"C01"});
    EXPECT_EQ(Column(params, IDC_RP_LIST, 2), std::vector<std::string>{"5,0000"});
    EXPECT_EQ(Column(params, IDC_RP_LIST, 4), std::vector<std::string>{""});  // a side not set: empty cells
    EXPECT_EQ(Column(params, IDC_RP_LIST, 5), std::vector<std::string>{""});
    EXPECT_FALSE(Enabled(params, IDC_RP_EDIT));

    // A client that already has a record is refused in the dialog, which stays open.
    std::string refusal;
    sim.Script().modalActions.push_back([this, &refusal](HWND dialog) {
        SetDlgItemTextA(dialog, IDC_CLIENT_CODE, "C01");
        SetDlgItemTextA(dialog, IDC_RATE_LONG, "1");
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        refusal = sim.MessageBoxes().empty() ? "" : sim.MessageBoxes().back().text;
        EXPECT_TRUE(IsWindow(dialog));
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    sheet.Click(params, IDC_RP_ADD);
    EXPECT_NE(refusal.find("Settings for code 'C01' already exist."), std::string::npos) << refusal;
    EXPECT_EQ(Column(params, IDC_RP_LIST, 1), std::vector<std::string>{"C01"});

    DialogAnswers("C02", "2", "3", 0, 10);
    sheet.Click(params, IDC_RP_ADD);
    EXPECT_EQ(Column(params, IDC_RP_LIST, 1), (std::vector<std::string>{"C01", "C02"}));
    EXPECT_EQ(Column(params, IDC_RP_LIST, 5), (std::vector<std::string>{"", "10"}));
    SelectRow(params, IDC_RP_LIST, "C01");
    EXPECT_TRUE(Enabled(params, IDC_RP_EDIT));
    DialogAnswers(nullptr, "6.5");
    sheet.Click(params, IDC_RP_EDIT);
    EXPECT_EQ(Column(params, IDC_RP_LIST, 2), (std::vector<std::string>{"6,5000", "2,0000"}));
    SelectRow(params, IDC_RP_LIST, "C02");
    sheet.Click(params, IDC_RP_REMOVE);
    EXPECT_EQ(Column(params, IDC_RP_LIST, 1), std::vector<std::string>{"C01"});
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_NEAR(CVantrel_RolloverOptions::GetClientsRepoParams(0).at("C01").slots.at(0).repoRate, 0.065, 1e-12);
    EXPECT_EQ(CVantrel_RolloverOptions::GetClientsRepoParams(0).count("C02"), 0u);

    module->OpenSettings();
    sheet.Click(params, IDC_RP_CLEAR);
    EXPECT_TRUE(Column(params, IDC_RP_LIST, 1).empty());
    EXPECT_FALSE(Enabled(params, IDC_RP_CLEAR));
    EXPECT_FALSE(Enabled(params, IDC_RP_EDIT));
    EXPECT_TRUE(Enabled(params, IDC_RP_ADD));
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_TRUE(CVantrel_RolloverOptions::GetClientsRepoParams(0).empty());
}

TEST_F(RolloverPagesTest, OpenHostAnswers) {
    // The file chooser cancelled (entry 129 answers nothing): the rates file keeps its name.
    Open("UseMoveRepoTemplates=1\r\nMoveRepoTemplatesFile=C:\\rates\\old.txt\r\n");
    sim.Script().chosenFile.clear();
    sheet.Click(params, IDC_RP_CHOOSE_RATES_FILE);
    EXPECT_EQ(sheet.Text(params, IDC_RP_RATES_FILE), "C:\\rates\\old.txt");
    sim.Script().chosenFile = "C:\\rates\\new.txt";
    sheet.Click(params, IDC_RP_CHOOSE_RATES_FILE);
    EXPECT_EQ(sheet.Text(params, IDC_RP_RATES_FILE), "C:\\rates\\new.txt");
    sheet.PressCancel();

    // The host saves without validating: the instruments typed for the client shown are saved too.
    Open("[Vantrel2_ClientsSecPriority]\r\nC01=SBER\r\n");
    SelectRow(classes, IDC_CI_LIST, "C01");
    sheet.SetText(classes, IDC_CI_INSTRUMENTS, "LKOH\r\nSBER");
    sheet.SaveAll();
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_ClientsSecPriority", "C01"), "LKOH,SBER");
}

TEST_F(RolloverPagesTest, WithTheStockMarketOffThePagesAreListedDisabledAndKeepTheirKeys) {
    Open("RolloverSpot=0\r\nRepoRate0=0.02\r\nInternalClosing=1\r\n[Vantrel2_IntClientsQuotes]\r\nC01=0.2500\r\n",
         [] { SetMarketEnabled(kStockMarketId, 0); });
    for (int page : {position, params, orders, classes, internal}) {
        EXPECT_EQ(EnabledControls(page), 0) << sheet.Pages()[page].title;
    }
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, "Vantrel2", "RolloverSpot"), "0");
    EXPECT_NEAR(atof(IniValue(iniPath, "Vantrel2", "RepoRate0").c_str()), 0.02, 1e-12);
    EXPECT_EQ(IniValue(iniPath, "Vantrel2", "InternalClosing"), "1");
    EXPECT_EQ(IniValue(iniPath, "Vantrel2_IntClientsQuotes", "C01"), "0.2500");
}

}  // namespace
