// The settings page "Discounts schema" in the terminal's settings window: the firm list with its own
// set-up per firm, what the controls store under each firm's keys, the refusals, and the host's calls
// that the page cannot foresee (a save without validation, a double click, a refill of the list).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/host/resources.h"
#include "margincall/ui/discounts_schema_page.h"
#include "platform/vovuv.h"
#include "resources/mc_kind_pages_ids.h"
#include "resources/mc_spot_pages_ids.h"
#include "resources/resource.h"
#include "settings/ui/settings_pages.h"
#include "sheet_pages_fixture.h"

namespace {

constexpr char kTitle[] = "Discounts schema";

class DiscountsSchemaPageTest : public SheetPagesTest {
protected:
    void BuildMarket() override {
        // The firms the terminal's firm list offers.
        for (const char* firm : {"MC0001", "MC0042", "MC0007"}) sim.Market().AddFirmId(firm);
    }
    HWND List() const { return sheet.Control(page, IDC_DS_FIRMS); }
    DISCOUNTS_PAGE_DATA* Data() const { return PageParams<DISCOUNTS_PAGE_DATA>(sheet.Pages()[page].window); }
    // The firms of the list's rows in their order ("" for the default row).
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int line = 1; line < GetNRows(List()); ++line) {
            const auto* key = static_cast<const std::string*>(GetUserDataByCurrentRow(List(), line));
            rows.push_back(key ? *key : "?");
        }
        return rows;
    }
    std::string Shown() const {
        const std::string* key = GetSelectedDiscountFirm(sheet.Pages()[page].window);
        return key ? *key : "<none>";
    }
    void Select(const std::string& firm) {
        for (int line = 1; line < GetNRows(List()); ++line) {
            const auto* key = static_cast<const std::string*>(GetUserDataByCurrentRow(List(), line));
            if (key && *key == firm) SetSelection(List(), line, 0);
        }
        ASSERT_EQ(Shown(), firm);
    }
    // The firm chooser answers with the code (empty: cancelled) and tells which codes it offered.
    void AnswerFirmChooser(const std::string& code, std::vector<std::string>* offered = nullptr) {
        sim.Script().modalActions.push_back([code, offered](HWND dialog) {
            HWND combo = GetDlgItem(dialog, IDC_FIRM_ID);
            const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
            for (int i = 0; offered && i < count; ++i) {
                char text[64] = {};
                SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                offered->push_back(text);
            }
            if (code.empty()) {
                SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            SetWindowTextA(combo, code.c_str());
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
    }
    void ChooseFile(int id, const std::string& path) {
        sim.Script().chosenFile = path;
        sheet.Click(page, id);
    }
    void ListNotify(int code) {
        LIST_NOTIFY notify = {};
        notify.code = code;
        notify.list = List();
        SendMessageA(sheet.Pages()[page].window, kListNotifyMessage, code, reinterpret_cast<LPARAM>(&notify));
    }
    bool Enabled(int id) const { return IsWindowEnabled(sheet.Control(page, id)) != FALSE; }

    int page = -1;
};

TEST_F(DiscountsSchemaPageTest, ControlsAreStoredUnderTheFirmsKeysAndShownAgain) {
    const std::string body = folder.NewFile("demand", ".txt", "Demand of {client}");
    const std::string sms = folder.NewFile("demand_sms", ".txt", "SMS");
    const std::string shortBody = folder.NewFile("short", ".txt", "Short");
    page = OpenSheet("", kTitle);
    EXPECT_EQ(Rows(), std::vector<std::string>{""});
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(sheet.Text(page, IDC_SPOT_SEND_STATUS1), "Demand (less than initial margin)");
    EXPECT_EQ(sheet.Text(page, IDC_DS_SEND_SHORT), "Unallowable short position");

    // The default entry: its keys have no suffix.
    sheet.SetCheck(page, IDC_SPOT_SEND_STATUS0, true);

    AnswerFirmChooser("MC0042");
    sheet.Click(page, IDC_DS_ADD);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"", "MC0042"}));
    ASSERT_EQ(Shown(), "MC0042");
    // A fresh entry: nothing ticked, every field empty, every toggle pressed.
    for (int id : {IDC_SPOT_SEND_STATUS0, IDC_SPOT_SEND_STATUS1, IDC_SPOT_SEND_STATUS2, IDC_DS_SEND_SHORT, IDC_DS_SCHEDULED}) {
        EXPECT_FALSE(sheet.IsChecked(page, id)) << id;
    }
    for (int id : {IDC_SPOT_SMS_TOGGLE0, IDC_SPOT_SMS_TOGGLE1, IDC_SPOT_SMS_TOGGLE2, IDC_DS_SHORT_SMS_TOGGLE}) {
        EXPECT_TRUE(sheet.IsChecked(page, id)) << id;
    }
    for (int id : {IDC_SPOT_TEMPLATE0, IDC_SPOT_SMS_TEMPLATE1, IDC_DS_SHORT_TEMPLATE}) {
        EXPECT_EQ(sheet.Text(page, id), "Choose") << id;
    }
    sheet.SetCheck(page, IDC_SPOT_SEND_STATUS1, true);
    ChooseFile(IDC_SPOT_TEMPLATE1, body);
    sheet.SetCheck(page, IDC_SPOT_SMS_TOGGLE1, false);
    EXPECT_TRUE(Enabled(IDC_SPOT_SMS_TEMPLATE1));
    ChooseFile(IDC_SPOT_SMS_TEMPLATE1, sms);
    sheet.SetCheck(page, IDC_DS_SEND_SHORT, true);
    ChooseFile(IDC_DS_SHORT_TEMPLATE, shortBody);
    sheet.SetCheck(page, IDC_DS_SCHEDULED, true);
    sheet.SetText(page, IDC_DS_SCHEDULE, "9:5, 25:00");
    sheet.SetText(page, IDC_DS_SUBJECT, "Margin call");
    EXPECT_EQ(sheet.PressOk(), -1);

    struct Case {
        const char* key;
        std::string value;
    } cases[] = {
        {"SendMDStatus0", "1"},
        {"SendMDStatus0_MC0042", "0"},
        {"SendMDStatus1_MC0042", "1"},
        {"MDStatusTemplateFile1_MC0042", body},
        {"MDStatusUseSmsTemplate1_MC0042", "1"},
        {"MDStatusSmsTemplateFile1_MC0042", sms},
        {"MDStatusUseSmsTemplate0_MC0042", "0"},
        {"SendShortMCall_MC0042", "1"},
        {"ShortMCallTemplateFile_MC0042", shortBody},
        {"ShortMCallUseSmsTemplate_MC0042", "0"},
        {"ScheduledSendMD_MC0042", "1"},
        {"ScheduleMD_MC0042", "09:05"},
        {"EmailSubjectMD_MC0042", "Margin call"},
        {"SendMDStatus1_MC0007", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Key(c.key), c.value) << c.key;
    // The notices of the new firm have their texts at once, not only after the next reading of templates.
    EXPECT_EQ(CVantrel_Settings::GetMDStatusBodyText("MC0042", 0, 1), "Demand of {client}");
    EXPECT_EQ(CVantrel_Settings::GetMDStatusSmsBodyText("MC0042", 0, 1), "SMS");
    EXPECT_EQ(CVantrel_MainMarginCalls::GetShortMCallText("MC0042", 0), "Short");

    page = Reopen(kTitle);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"", "MC0042"}));
    EXPECT_TRUE(sheet.IsChecked(page, IDC_SPOT_SEND_STATUS0));
    Select("MC0042");
    EXPECT_TRUE(sheet.IsChecked(page, IDC_SPOT_SEND_STATUS1));
    EXPECT_FALSE(sheet.IsChecked(page, IDC_SPOT_SEND_STATUS0));
    EXPECT_EQ(sheet.Text(page, IDC_DS_SCHEDULE), "09:05");
    EXPECT_FALSE(sheet.IsChecked(page, IDC_SPOT_SMS_TOGGLE1));
    EXPECT_NE(sheet.Text(page, IDC_SPOT_TEMPLATE1), "Choose");
}

// A template named as the sample names a firm's own (a kind, a firm code and ".txt") shows whole on every
// template button of the page, the e-mail's and the SMS's, in the terminal's fonts.
TEST_F(DiscountsSchemaPageTest, EveryTemplateButtonShowsAFirmsTemplateNameWhole) {
    const std::string name = "DiscDemandMC0001.txt";
    WriteFileBytes(folder.File(name), "Demand");
    page = OpenSheet("", kTitle);
    const struct {
        int send, toggle, body, sms;
    } rows[] = {
        {IDC_SPOT_SEND_STATUS0, IDC_SPOT_SMS_TOGGLE0, IDC_SPOT_TEMPLATE0, IDC_SPOT_SMS_TEMPLATE0},
        {IDC_SPOT_SEND_STATUS1, IDC_SPOT_SMS_TOGGLE1, IDC_SPOT_TEMPLATE1, IDC_SPOT_SMS_TEMPLATE1},
        {IDC_SPOT_SEND_STATUS2, IDC_SPOT_SMS_TOGGLE2, IDC_SPOT_TEMPLATE2, IDC_SPOT_SMS_TEMPLATE2},
        {IDC_DS_SEND_SHORT, IDC_DS_SHORT_SMS_TOGGLE, IDC_DS_SHORT_TEMPLATE, IDC_DS_SHORT_SMS_TEMPLATE},
    };
    for (const auto& row : rows) {
        sheet.SetCheck(page, row.send, true);
        sheet.SetCheck(page, row.toggle, false);
        for (int id : {row.body, row.sms}) {
            ChooseFile(id, folder.File(name));
            EXPECT_EQ(sheet.Text(page, id), name) << id;
        }
    }
}

TEST_F(DiscountsSchemaPageTest, FirmListAddsRenamesRemovesAndClearsAndCancelKeepsTheFile) {
    page = OpenSheet("SendMDStatus1_MC0042=1\r\nMDStatusTemplateFile1_MC0042=C:\\t\\d.txt\r\nScheduledSendMD_MC0042=1\r\n"
                     "ScheduleMD_MC0042=10:00\r\n",
                     kTitle);
    const std::string before = FileText();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"", "MC0042"}));
    // On the default row: no rename, no removal.
    EXPECT_FALSE(Enabled(IDC_DS_RENAME));
    EXPECT_FALSE(Enabled(IDC_DS_REMOVE));
    EXPECT_TRUE(Enabled(IDC_DS_CLEAR));
    ListNotify(kListNotifyActivate);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"", "MC0042"}));

    // "Add" offers only the firms without an entry.
    std::vector<std::string> offered;
    AnswerFirmChooser("", &offered);
    sheet.Click(page, IDC_DS_ADD);
    EXPECT_EQ(offered, (std::vector<std::string>{"MC0001", "MC0007"}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"", "MC0042"}));

    // A double click renames; every value goes with the firm, the one changed on the page too.
    Select("MC0042");
    EXPECT_TRUE(Enabled(IDC_DS_RENAME));
    sheet.SetCheck(page, IDC_SPOT_SEND_STATUS2, true);
    ChooseFile(IDC_SPOT_TEMPLATE2, "C:\\t\\c.txt");
    offered.clear();
    AnswerFirmChooser("MC0007", &offered);
    ListNotify(kListNotifyActivate);
    EXPECT_EQ(offered, (std::vector<std::string>{"MC0001", "MC0042", "MC0007"}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"", "MC0007"}));
    EXPECT_EQ(Shown(), "MC0007");
    EXPECT_TRUE(sheet.IsChecked(page, IDC_SPOT_SEND_STATUS1));
    EXPECT_TRUE(sheet.IsChecked(page, IDC_SPOT_SEND_STATUS2));
    EXPECT_EQ(sheet.Text(page, IDC_DS_SCHEDULE), "10:00");

    // Cancel: the file stays byte for byte as it was.
    sheet.PressCancel();
    EXPECT_EQ(FileText(), before);

    page = Reopen(kTitle);
    Select("MC0042");
    AnswerFirmChooser("MC0007");
    sheet.Click(page, IDC_DS_RENAME);
    AnswerFirmChooser("MC0001");
    sheet.Click(page, IDC_DS_ADD);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"", "MC0001", "MC0007"}));

    // "Remove" asks first; Cancel keeps the firm.
    Select("MC0007");
    size_t boxes = sim.MessageBoxes().size();
    sim.Script().messageBoxAnswers = {IDCANCEL};
    sheet.Click(page, IDC_DS_REMOVE);
    ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(sim.MessageBoxes().back().text, "Are you sure you want to remove the settings of firm 'MC0007'?");
    EXPECT_EQ(sim.MessageBoxes().back().caption, "Attention");
    EXPECT_EQ(sim.MessageBoxes().back().flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"", "MC0001", "MC0007"}));
    sim.Script().messageBoxAnswers = {IDOK};
    sheet.Click(page, IDC_DS_REMOVE);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"", "MC0001"}));
    EXPECT_EQ(Shown(), "<none>");
    EXPECT_FALSE(Enabled(IDC_SPOT_SEND_STATUS0));
    EXPECT_FALSE(Data()->hasCurrent);

    // "Clear" asks too and keeps the default.
    boxes = sim.MessageBoxes().size();
    sim.Script().messageBoxAnswers = {IDOK};
    sheet.Click(page, IDC_DS_CLEAR);
    ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(sim.MessageBoxes().back().text, "Are you sure you want to remove the settings of all firms?");
    EXPECT_EQ(Rows(), std::vector<std::string>{""});
    EXPECT_FALSE(Enabled(IDC_DS_CLEAR));
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Key("SendMDStatus1_MC0042"), "<none>");
    EXPECT_EQ(Key("SendMDStatus1_MC0007"), "<none>");
    EXPECT_EQ(Key("SendMDStatus1"), "0");
}

TEST_F(DiscountsSchemaPageTest, RefusalsNameTheFieldAndTheFirmAndFocusTheField) {
    const std::string body = folder.NewFile("body", ".txt", "Body");
    struct Case {
        const char* what;
        const char* firm;  // "" for the default entry
        std::function<void()> change;
        const char* message;
        int focus;
    } cases[] = {
        {"ticked status without a template", "MC0042",
         [this] { sheet.SetCheck(page, IDC_SPOT_SEND_STATUS1, true); },
         "Value of field \"Notify template\" is not defined. (MC0042)", IDC_SPOT_TEMPLATE1},
        {"released toggle without an SMS template", "",
         [this] {
             sheet.SetCheck(page, IDC_DS_SEND_SHORT, true);
             sheet.SetCheck(page, IDC_DS_SHORT_SMS_TOGGLE, false);
         },
         "Value of field \"SMS notify template\" is not defined. (<Default>)", IDC_DS_SHORT_SMS_TEMPLATE},
        {"schedule without a valid time", "MC0042",
         [this, &body] {
             sheet.SetCheck(page, IDC_SPOT_SEND_STATUS0, true);
             ChooseFile(IDC_SPOT_TEMPLATE0, body);
             sheet.SetCheck(page, IDC_DS_SCHEDULED, true);
             sheet.SetText(page, IDC_DS_SCHEDULE, "09:00:00");
         },
         "Value of field \"Send by schedule (hh:mm comma separated)\" is not defined. (MC0042)", IDC_DS_SCHEDULE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page = OpenSheet("SendMDStatus0_MC0042=0\r\n", kTitle);
        const std::string before = FileText();
        Select(c.firm);
        c.change();
        // Another row is shown when OK is pressed: the refusal selects the entry's row again.
        Select(c.firm[0] ? "" : "MC0042");
        const size_t boxes = sim.MessageBoxes().size();
        EXPECT_EQ(sheet.Validate(false), page);
        EXPECT_EQ(sim.MessageBoxes().size(), boxes);
        EXPECT_EQ(Shown(), c.firm);
        Select(c.firm[0] ? "" : "MC0042");
        EXPECT_EQ(sheet.PressOk(), page);
        ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(sim.MessageBoxes().back().text, c.message);
        EXPECT_EQ(sim.MessageBoxes().back().caption, "Error");
        EXPECT_EQ(Shown(), c.firm);
        EXPECT_EQ(Focused(), sheet.Control(page, c.focus));
        sheet.PressCancel();
        EXPECT_EQ(FileText(), before);
    }
}

// An entry that already has send times, given a typed list with no valid time: the typed list is what
// is checked, not the times stored before, for the default entry and for a firm's.
TEST_F(DiscountsSchemaPageTest, TypedSendTimesWithoutAValidTimeAreRefusedOverStoredOnes) {
    const std::string body = folder.NewFile("body", ".txt", "Body");
    const struct {
        const char* firm;
        const char* typed;
    } cases[] = {{"", "25:00, 7:60"}, {"MC0042", "10:00, 09:00:00"}};
    for (const auto& c : cases) {
        const char* firm = c.firm;
        const char* typed = c.typed;
        {
            SCOPED_TRACE(std::string(firm) + ": " + typed);
            const std::string suffix = firm[0] ? std::string("_") + firm : std::string();
            page = OpenSheet("SendMDStatus0" + suffix + "=1\r\nMDStatusTemplateFile0" + suffix + "=" + body +
                                 "\r\nScheduledSendMD" + suffix + "=1\r\nScheduleMD" + suffix + "=10:00,11:30\r\n",
                             kTitle);
            const std::string before = FileText();
            Select(firm);
            ASSERT_EQ(sheet.Text(page, IDC_DS_SCHEDULE), "10:00, 11:30");
            sheet.SetText(page, IDC_DS_SCHEDULE, typed);
            const size_t boxes = sim.MessageBoxes().size();
            EXPECT_EQ(sheet.PressOk(), page);
            ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(sim.MessageBoxes().back().text,
                      std::string("Value of field \"Send by schedule (hh:mm comma separated)\" is not defined. (") +
                          (firm[0] ? firm : "<Default>") + ")");
            EXPECT_EQ(Focused(), sheet.Control(page, IDC_DS_SCHEDULE));
            sheet.PressCancel();
            EXPECT_EQ(FileText(), before);
        }
    }
    // Items that are not times are dropped from a list that has a valid one.
    page = OpenSheet("SendMDStatus0=1\r\nMDStatusTemplateFile0=" + body + "\r\nScheduledSendMD=1\r\nScheduleMD=10:00\r\n",
                     kTitle);
    Select("");
    sheet.SetText(page, IDC_DS_SCHEDULE, "25:00, 12:15");
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Key("ScheduleMD"), "12:15");
}

TEST_F(DiscountsSchemaPageTest, SaveWithoutValidationAndTheListsOwnRequestsKeepWhatTheUserSees) {
    page = OpenSheet("SendMDStatus0_MC0042=0\r\n", kTitle);
    Select("MC0042");
    sheet.SetCheck(page, IDC_DS_SCHEDULED, true);
    sheet.SetText(page, IDC_DS_SUBJECT, "Typed");
    // The list is filled again: the same firm stays selected and shown with what was typed.
    ListNotify(kListNotifyRefill);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"", "MC0042"}));
    EXPECT_EQ(Shown(), "MC0042");
    EXPECT_EQ(sheet.Text(page, IDC_DS_SUBJECT), "Typed");
    sheet.SetText(page, IDC_DS_SCHEDULE, "9:5, 25:00");

    // The terminal saves without asking the page to validate: the firm shown is saved as it is shown.
    sheet.validateBeforeSave = false;
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Key("EmailSubjectMD_MC0042"), "Typed");
    EXPECT_EQ(Key("ScheduledSendMD_MC0042"), "1");
    EXPECT_EQ(Key("ScheduleMD_MC0042"), "09:05");
}


// A firm code that cannot be part of a settings key ("SendMDStatus1_MC=01=1" reads back as firm "MC" with
// the value "01=1"), given to "Add" or to "Rename": the firm chooser refuses it where the entry is made,
// naming the code, with the focus on the code, and the page makes or changes no entry and keeps showing
// the entry it showed. The sheet's OK then moves nothing onto another key: the default's keys and the
// other firm's stay as they were, and no key holds the code.
TEST_F(DiscountsSchemaPageTest, AFirmCodeThatCannotBeAKeyIsRefusedWhereTheEntryIsMadeAndMovesNothing) {
    const struct {
        const char* code;
        bool rename;  // else added
    } cases[] = {{"MC=01", false}, {"MC[01]", false}, {"MC;01", false}, {"MC=01", true}, {"MC]01", true}};
    // The codes are refused one after the other on one sheet, whose OK then moves nothing.
    page = OpenSheet("SendMDStatus1=1\r\nMDStatusTemplateFile1=C:\\t\\default.txt\r\nSendMDStatus1_MC0042=1\r\n"
                     "MDStatusTemplateFile1_MC0042=C:\\t\\d.txt\r\n",
                     kTitle);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rename ? "renamed to " : "added as ") + c.code);
        Select(c.rename ? "MC0042" : "");
        std::string message;
        bool focused = false;
        sim.Script().modalActions.push_back([&](HWND dialog) {
            HWND combo = GetDlgItem(dialog, IDC_FIRM_ID);
            SetWindowTextA(combo, c.code);
            const size_t boxes = sim.MessageBoxes().size();
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
            if (sim.MessageBoxes().size() == boxes + 1) message = sim.MessageBoxes().back().text;
            HWND focus = GetFocus();
            focused = focus && (focus == combo || GetParent(focus) == combo);
            SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        sheet.Click(page, c.rename ? IDC_DS_RENAME : IDC_DS_ADD);
        EXPECT_EQ(message, "Value of field \"Firm code\" is incorrect. " + FormatResText(IDS_CODE_NOT_A_SETTINGS_KEY, c.code));
        EXPECT_TRUE(focused);
        EXPECT_EQ(Rows(), (std::vector<std::string>{"", "MC0042"}));
        EXPECT_EQ(Shown(), c.rename ? "MC0042" : "");
    }
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Key("SendMDStatus1"), "1");
    EXPECT_EQ(Key("MDStatusTemplateFile1"), "C:\\t\\default.txt");
    EXPECT_EQ(Key("SendMDStatus1_MC0042"), "1");
    EXPECT_EQ(Key("MDStatusTemplateFile1_MC0042"), "C:\\t\\d.txt");
    for (const auto& c : cases) EXPECT_EQ(FileText().find(c.code), std::string::npos) << c.code;
}

}  // namespace
