// The pages "Sending margin calls", "Sending by e-mail" and "Data storage" in the terminal's settings
// window, against a real INI file: what each control writes, what the pages refuse, where passwords go,
// and what the module restarts after OK.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings_sheet.h"
#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "framework/support/logger.h"
#include "hostsim.h"
#include "delivery/db_client.h"
#include "delivery/mail_client.h"
#include "margincall/mc_channels.h"
#include "module_fixture.h"
#include "resources/resource.h"
#include "settings/ui/settings_pages.h"
#include "sheet_pages_fixture.h"
#include "dialog_probe.h"
#include "test_support.h"
#include "zazev_control.h"

namespace {

// The driver manager reads the data sources' file once a process, the first time any case of the program
// reaches it (a page that lists the sources does), and does not see a source written after that: the
// source of the table-name case is written before any case runs, and that case writes it again as it was.
class MarginCallPagesDataSource : public ::testing::Environment {
public:
    void SetUp() override { test_support::WriteSqliteDataSource("VantrelSheet", "sheet.db"); }
};
::testing::Environment* const kMarginCallPagesDataSource =
    ::testing::AddGlobalTestEnvironment(new MarginCallPagesDataSource);

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ZAZEV_COUNTS MailCounts() {
    ZAZEV_COUNTS counts = {};
    ZazevGetCounts(&counts);
    return counts;
}

// A margin-call kind whose notices the database log keeps (those of kinds 1 and 3 it does not).
constexpr int kNoticeKind = 4;

class MarginCallPagesTest : public ModuleTest {
public:  // the cases' actions reach the sheet through the fixture
    void BuildMarket() override {}
    void TearDown() override {
        sheet.Close();
        ModuleTest::TearDown();
        sim.SetPluginCallbacks(nullptr);
        CloseLogger();
        logger_testing::SetLogFileName("");
    }
    // `prepare` runs once the module is up, before the window opens.
    void OpenSheet(const std::string& iniText, const std::function<void()>& prepare = nullptr) {
        Begin(iniText);
        if (prepare) prepare();
        Reopen();
    }
    // Opens the sheet by the module's command without restarting the module: a refused OK and the
    // closing leave its settings as they were, so each row of the refusals starts from a fresh sheet.
    void Reopen() {
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        callbacks = module->GetCallbackTable();
        sim.SetPluginCallbacks(&callbacks);
        module->OpenSettings();
        ASSERT_TRUE(sheet.IsOpen());
        sending = sheet.FindPage("Sending margin calls");
        email = sheet.FindPage("Sending by e-mail");
        storage = sheet.FindPage("Data storage");
        ASSERT_GE(sending, 0);
        ASSERT_GE(email, 0);
        ASSERT_GE(storage, 0);
    }
    std::string Ini(const char* section, const char* key) {
        char value[1024] = {};
        GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, iniPath.c_str());
        return value;
    }
    void Radio(int page, int first, int last, int id) {
        CheckRadioButton(sheet.Pages()[page].window, first, last, id);
        sheet.Click(page, id);
    }
    // The password dialog of the page's button, answered with the text twice and OK, or cancelled.
    void TypePassword(int page, int button, const std::string& password, bool ok) {
        sim.Script().modalActions.push_back([=](HWND dialog) {
            SetDlgItemTextA(dialog, IDC_PASSWORD, password.c_str());
            SetDlgItemTextA(dialog, IDC_PASSWORD_CONFIRM, password.c_str());
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(ok ? IDOK : IDCANCEL, BN_CLICKED), 0);
        });
        sheet.Click(page, button);
    }

    SimSettingsSheet& sheet = HostSim::Instance().SettingsSheet();
    PLUGIN_CALLBACK_TABLE callbacks = {};
    int sending = -1, email = -1, storage = -1;
};

enum Action { kText, kTick, kUntick };

struct ControlKeyCase {
    int* page;
    int control;
    Action action;
    const char* value;
    const char* section;
    const char* key;
    const char* stored;
};

TEST_F(MarginCallPagesTest, EveryControlWritesItsKeyAfterTheLastSaveInAnyOrder) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "saved last page first" : "saved in tree order");
        OpenSheet("SwitchMCModeAtStart=1\r\n[Vantrel2_DisabledClients]\r\nMC0001=C1,C2\r\n");
        const ControlKeyCase cases[] = {
            {&sending, IDC_MCP_PERIODS, kText, "09:00:00 - 12:00:00, 13:30:00-14:00:00", "Vantrel2",
             "SwitchMCModeSchedule", "90000120000,133000140000"},
            {&sending, IDC_MCP_MIN_TIME, kText, "300", "Vantrel2", "MinSendingTimeDelta", "300"},
            {&sending, IDC_MCP_THRESHOLD, kText, "2.5", "Vantrel2", "MinSendingThreshold", "2.5000"},
            {&sending, IDC_MCP_THRESHOLD_PERCENT, kTick, "", "Vantrel2", "MinSendingThresholdInUnits", "0"},
            {&sending, IDC_MCP_DIMLESS, kText, "", "Vantrel2", "MinSendingDimensionlessThreshold", "0.0000"},
            {&sending, IDC_MCP_FUNDS_DELTA, kText, "1.25", "Vantrel2", "MinSendingFundsLevelDelta", "1.25"},
            {&sending, IDC_MCP_NO_SEND_AFTER_IMPROVE, kTick, "", "Vantrel2", "DisableSendAfterTempImprove", "1"},
            {&sending, IDC_MCP_ALWAYS_MANUAL, kTick, "", "Vantrel", "AlwaysAllowManualSending", "1"},
            {&sending, IDC_MCP_SYSTEM_MSG, kTick, "", "Vantrel2", "SystemMsgOnMCall", "1"},
            {&sending, IDC_MCP_PLAY_SOUND, kTick, "", "Vantrel2", "PlaySoundOnMCall", "1"},
            {&sending, IDC_MCP_SOUND_FROM_FILE, kTick, "", "Vantrel2", "PlaySoundOnMCallFromFile", "1"},
            {&sending, IDC_MCP_SOUND_FILE, kText, "C:\\sounds\\call.wav", "Vantrel2", "PlaySoundOnMCallFile",
             "C:\\sounds\\call.wav"},
            {&sending, IDC_MCP_CLEAR_EXCLUDED, kTick, "", "Vantrel2", "ClearDisabledClientsAtTradeSession", "1"},
            {&sending, IDC_MCP_TEMPLATES, kText, "5; 10", "Vantrel2", "MCallLeverageTemplates", "5.00,10.00"},
            {&email, IDC_EMP_SEND, kTick, "", "Vantrel2", "SendMCByEMail", "1"},
            {&email, IDC_EMP_SERVER, kText, "smtp.broker.test", "Vantrel2", "SmtpServerUrl", "smtp.broker.test"},
            {&email, IDC_EMP_PORT, kText, "65535", "Vantrel2", "SmtpServerPort", "65535"},
            {&email, IDC_EMP_SENDER, kText, "risk@broker.test", "Vantrel2", "SmtpSenderAddress", "risk@broker.test"},
            {&email, IDC_EMP_AUTH, kTick, "", "Vantrel2", "UseSmtpServerAuth", "1"},
            {&email, IDC_EMP_LOGIN, kText, "risk", "Vantrel2", "SmtpServerLogin", "risk"},
            {&email, IDC_EMP_PAIRS_FILE, kText, "C:\\pairs\\emails.txt", "Vantrel2", "CodeEMailsPairsFile",
             "C:\\pairs\\emails.txt"},
            {&email, IDC_EMP_COPY, kText, " a@b.test, ,c@d.test ", "Vantrel2", "CopyEmails", "a@b.test,c@d.test"},
            {&email, IDC_EMP_SEND_IF_MISSED, kTick, "", "Vantrel2", "SendIfIndividualMissed", "1"},
            {&email, IDC_EMP_HIDDEN_COPY, kTick, "", "Vantrel2", "HiddenEmailCopy", "1"},
            {&email, IDC_EMP_INDIVIDUAL, kTick, "", "Vantrel2", "IndividualMails", "1"},
            {&email, IDC_EMP_SUBJECT, kText, "Margin call %CLIENT%", "Vantrel2", "EmailSubject", "Margin call %CLIENT%"},
            {&storage, IDC_DSP_DSN, kText, "VantrelSheet", "Vantrel2", "DbDSN", "VantrelSheet"},
            {&storage, IDC_DSP_LOGIN, kText, "writer", "Vantrel2", "DbLogin", "writer"},
            {&storage, IDC_DSP_SAVE_MC, kTick, "", "Vantrel2", "SaveMCToDB", "1"},
            {&storage, IDC_DSP_MC_TABLE, kText, "dbo.MCalls_log", "Vantrel2", "DBTableName", "dbo.MCalls_log"},
            {&storage, IDC_DSP_SAVE_CLOSING, kTick, "", "Vantrel2", "SaveCLosingLogToDB", "1"},
            {&storage, IDC_DSP_CLOSING_TABLE, kText, "Closing-log", "Vantrel2", "ClosingLogDBTableName", "Closing-log"},
        };
        Radio(sending, IDC_MCP_SWITCH_AT_START, IDC_MCP_SWITCH_IN_PERIODS, IDC_MCP_SWITCH_IN_PERIODS);
        for (const ControlKeyCase& c : cases) {
            if (c.control == IDC_MCP_THRESHOLD_PERCENT) {
                Radio(*c.page, IDC_MCP_THRESHOLD_UNITS, IDC_MCP_THRESHOLD_PERCENT, c.control);
            } else if (c.action == kText) {
                sheet.SetText(*c.page, c.control, c.value);
            } else {
                sheet.SetCheck(*c.page, c.control, c.action == kTick);
            }
        }
        // Choosing one client in the excluded-clients combo makes it the only one excluded.
        HWND combo = sheet.Control(sending, IDC_MCP_EXCLUDED);
        SendMessageA(sheet.Pages()[sending].window, WM_COMMAND, MAKEWPARAM(IDC_MCP_EXCLUDED, CBN_DROPDOWN),
                     reinterpret_cast<LPARAM>(combo));
        const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT data = SendMessageA(combo, CB_GETITEMDATA, i, 0);
            if (data > 0 && std::string(reinterpret_cast<const FIRM_CLIENT_TAG*>(data)->GetClientCode()) == "C2") {
                SendMessageA(combo, CB_SETCURSEL, i, 0);
            }
        }
        SendMessageA(sheet.Pages()[sending].window, WM_COMMAND, MAKEWPARAM(IDC_MCP_EXCLUDED, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        const std::string before = ReadFile(iniPath);
        if (reversed) {
            // The last page saves first; nothing is written before the first page that saves at all.
            const std::vector<SETTINGS_PAGE> pages = sheet.Pages();
            size_t first = 0;
            while (!pages[first].Save) ++first;
            for (size_t i = pages.size() - 1; i > first; --i) {
                if (pages[i].Save) pages[i].Save(pages[i].window, pages[i].context);
            }
            EXPECT_EQ(ReadFile(iniPath), before);
            pages[first].Save(pages[first].window, pages[first].context);
            sheet.Close();
        } else {
            ASSERT_EQ(sheet.PressOk(), -1) << (sim.MessageBoxes().empty() ? "" : sim.MessageBoxes().back().text);
        }
        EXPECT_EQ(Ini("Vantrel2", "SwitchMCModeAtStart"), "0");
        EXPECT_EQ(Ini("Vantrel2", "SwitchMCModeInTimeInterval"), "1");
        for (const ControlKeyCase& c : cases) EXPECT_EQ(Ini(c.section, c.key), c.stored) << c.key;
        EXPECT_EQ(Ini("Vantrel2_DisabledClients", "MC0001"), "C2");
        sheet.saveOrder.clear();
    }
}

// The excluded-clients list offers the pass's clients as they were when the sheet opened, with the
// excluded ones, whether a pass changes them before the list is first opened or not.
TEST_F(MarginCallPagesTest, TheExcludedClientsListOffersThePassClientsOfTheSheetsOpening) {
    for (bool passBetween : {false, true}) {
        SCOPED_TRACE(passBetween ? "a pass between opening and the list" : "no pass between");
        OpenSheet("[Vantrel2_DisabledClients]\r\nMC0001=C2\r\n", [this] {
            AddClient("C1", 0, 4, 1000);
            AddClient("C3", 0, 4, 1000);
            Pass();
        });
        if (passBetween) {
            AddClient("C4", 0, 4, 1000);
            Pass();
            ASSERT_EQ(module->GetPassClientSet().size(), 3u);
        }
        HWND page = sheet.Pages()[sending].window;
        HWND combo = sheet.Control(sending, IDC_MCP_EXCLUDED);
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_MCP_EXCLUDED, CBN_DROPDOWN), reinterpret_cast<LPARAM>(combo));
        std::vector<std::string> offered;
        for (LRESULT i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i) {
            const LRESULT data = SendMessageA(combo, CB_GETITEMDATA, i, 0);
            if (data > 0) offered.push_back(reinterpret_cast<const FIRM_CLIENT_TAG*>(data)->GetClientCode());
        }
        EXPECT_EQ(offered, (std::vector<std::string>{"C1", "C2", "C3"}));
        // The excluded client stays chosen, and is saved so.
        EXPECT_EQ(dialog_probe::Selected(page, IDC_MCP_EXCLUDED).substr(0, 2), "C2");
        ASSERT_EQ(sheet.PressOk(), -1);
        EXPECT_EQ(Ini("Vantrel2_DisabledClients", "MC0001"), "C2");
    }
}

TEST_F(MarginCallPagesTest, RefusalsNameTheFieldFocusItAndLeaveTheFileAsItWas) {
    struct Case {
        int* page;
        std::function<void(MarginCallPagesTest&)> change;
        const char* message;
        int focus;
    };
    auto text = [](int* page, int id, const char* value) {
        return [=](MarginCallPagesTest& t) { t.sheet.SetText(*page, id, value); };
    };
    auto emailOn = [](MarginCallPagesTest& t) {
        t.sheet.SetCheck(t.email, IDC_EMP_SEND, true);
        t.sheet.SetText(t.email, IDC_EMP_SERVER, "smtp.test");
        t.sheet.SetText(t.email, IDC_EMP_PORT, "25");
        t.sheet.SetText(t.email, IDC_EMP_SENDER, "a@b.test");
    };
    const Case cases[] = {
        {&sending,
         [](MarginCallPagesTest& t) {
             t.sheet.SetCheck(t.sending, IDC_MCP_SWITCH_AUTO, true);
             t.Radio(t.sending, IDC_MCP_SWITCH_AT_START, IDC_MCP_SWITCH_IN_PERIODS, IDC_MCP_SWITCH_IN_PERIODS);
             t.sheet.SetText(t.sending, IDC_MCP_PERIODS, "09:00:00 - 12:00:00, 11:00:00 - 13:00:00");
         },
         "Value of field \"Within time periods (hh:mm:ss - hh:mm:ss comma separated)\" is incorrect.", IDC_MCP_PERIODS},
        {&sending,
         [](MarginCallPagesTest& t) {
             t.sheet.SetCheck(t.sending, IDC_MCP_SWITCH_AUTO, true);
             t.Radio(t.sending, IDC_MCP_SWITCH_AT_START, IDC_MCP_SWITCH_IN_PERIODS, IDC_MCP_SWITCH_IN_PERIODS);
             t.sheet.SetText(t.sending, IDC_MCP_PERIODS, "");
         },
         "Value of field \"Within time periods (hh:mm:ss - hh:mm:ss comma separated)\" is not defined.",
         IDC_MCP_PERIODS},
        {&sending, text(&sending, IDC_MCP_MIN_TIME, "0"),
         "Value of field \"Min. time interval for sending (sec.)\" is incorrect.", IDC_MCP_MIN_TIME},
        {&sending, text(&sending, IDC_MCP_THRESHOLD, "0"), "Value of field \"measured in currency\" is incorrect.",
         IDC_MCP_THRESHOLD},
        {&sending, text(&sending, IDC_MCP_DIMLESS, "0"), "Value of field \"dimensionless parameter\" is incorrect.",
         IDC_MCP_DIMLESS},
        {&sending,
         [](MarginCallPagesTest& t) {
             t.sheet.SetCheck(t.sending, IDC_MCP_PLAY_SOUND, true);
             t.sheet.SetCheck(t.sending, IDC_MCP_SOUND_FROM_FILE, true);
         },
         "Value of field \"From file\" is not defined.", IDC_MCP_SOUND_CHOOSE},
        {&email,
         [&](MarginCallPagesTest& t) {
             emailOn(t);
             t.sheet.SetText(t.email, IDC_EMP_PORT, "0");
         },
         "Value of field \"SMTP-server address\" is incorrect.", IDC_EMP_PORT},
        {&email,
         [&](MarginCallPagesTest& t) {
             emailOn(t);
             t.sheet.SetText(t.email, IDC_EMP_PORT, "65536");
         },
         "Value of field \"SMTP-server address\" is incorrect.", IDC_EMP_PORT},
        {&email,
         [&](MarginCallPagesTest& t) {
             emailOn(t);
             t.sheet.SetText(t.email, IDC_EMP_SERVER, "");
         },
         "Value of field \"SMTP-server address\" is not defined.", IDC_EMP_SERVER},
        {&email,
         [&](MarginCallPagesTest& t) {
             emailOn(t);
             t.sheet.SetText(t.email, IDC_EMP_SENDER, "");
         },
         "Value of field \"Sender address\" is not defined.", IDC_EMP_SENDER},
        {&email,
         [&](MarginCallPagesTest& t) {
             emailOn(t);
             t.sheet.SetText(t.email, IDC_EMP_COPY, " , ,");
         },
         "Value of field \"Send copy of e-mail to (comma separated)\" is incorrect.", IDC_EMP_COPY},
        {&storage,
         [](MarginCallPagesTest& t) {
             t.sheet.SetText(t.storage, IDC_DSP_DSN, "");
             t.sheet.SetCheck(t.storage, IDC_DSP_SAVE_CLOSING, true);
             t.sheet.SetText(t.storage, IDC_DSP_CLOSING_TABLE, "bad name");
         },
         "Value of field \"ODBC data source name\" is not defined.", IDC_DSP_DSN_CHOOSE},
        {&storage,
         [](MarginCallPagesTest& t) {
             t.sheet.SetText(t.storage, IDC_DSP_DSN, "VantrelSheet");
             t.sheet.SetCheck(t.storage, IDC_DSP_SAVE_CLOSING, true);
             t.sheet.SetText(t.storage, IDC_DSP_CLOSING_TABLE, "Log2");
         },
         "Value of field \"Table name\" is incorrect.", IDC_DSP_CLOSING_TABLE},
        {&storage,
         [](MarginCallPagesTest& t) {
             t.sheet.SetText(t.storage, IDC_DSP_DSN, "VantrelSheet");
             t.sheet.SetCheck(t.storage, IDC_DSP_SAVE_MC, true);
             t.sheet.SetText(t.storage, IDC_DSP_MC_TABLE, "");
         },
         "Value of field \"Table name\" is not defined.", IDC_DSP_MC_TABLE},
    };
    RefuseOnOneSheet(sheet, iniPath, [this] { OpenSheet(""); }, cases, [this](const Case& c) {
        SCOPED_TRACE(c.message);
        const std::string before = ReadFile(iniPath);
        const size_t boxes = sim.MessageBoxes().size();
        c.change(*this);
        // Without a report the refusal is silent.
        EXPECT_EQ(sheet.Pages()[*c.page].Validate(sheet.Pages()[*c.page].window, 0), 0);
        EXPECT_EQ(sim.MessageBoxes().size(), boxes);
        EXPECT_EQ(sheet.PressOk(), *c.page);
        EXPECT_TRUE(sheet.IsOpen());
        EXPECT_EQ(sheet.ShownPage(), *c.page);
        ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(sim.MessageBoxes().back().text, c.message);
        EXPECT_EQ(sim.MessageBoxes().back().caption, "Error");
        EXPECT_EQ(GetFocus(), sheet.Control(*c.page, c.focus));
        EXPECT_EQ(ReadFile(iniPath), before);
    });
}

// A number that a field of the "Sending margin calls" page cannot hold (no number, an exponent, a fraction
// of a second, more decimals or digits than it takes, below zero where it may not be) is refused as the
// page refuses its other wrong values, and nothing is written.
TEST_F(MarginCallPagesTest, NumbersAFieldCannotHoldAreRefusedOnEveryNumberField) {
    const struct {
        int id;
        const char* label;
        std::vector<const char*> typed;
    } fields[] = {
        {IDC_MCP_MIN_TIME, "Min. time interval for sending (sec.)",
         {"300.5", "-300", "nan", "inf", "1e3", "123456789"}},
        {IDC_MCP_THRESHOLD, "measured in currency", {"nan", "inf", "1e308", "1.00005", "123456789", "-5"}},
        {IDC_MCP_DIMLESS, "dimensionless parameter", {"nan", "-inf", "1e-3", "0.00001", "123456789"}},
        {IDC_MCP_FUNDS_DELTA, "Min. change threshold for LAA", {"1e308", "nan", "inf", "0.005", "12345678901"}},
    };
    // A refused OK leaves the sheet open with nothing saved: the texts of one field are typed in turn into
    // one sheet, each refused on its own; the next field starts from the sheet set back.
    RefuseOnOneSheet(sheet, iniPath, [this] { OpenSheet(""); }, fields, [this](const auto& field) {
        SCOPED_TRACE(field.label);
        const std::string before = ReadFile(iniPath);
        for (const char* text : field.typed) {
            SCOPED_TRACE(text);
            const size_t boxes = sim.MessageBoxes().size();
            // The refusal before left the focus on the field, where the typing check would take a character
            // of the next text back; on a sheet just opened it is elsewhere.
            SetFocus(nullptr);
            sheet.SetText(sending, field.id, text);
            EXPECT_EQ(sheet.PressOk(), sending);
            ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(sim.MessageBoxes().back().text, "Value of field \"" + std::string(field.label) + "\" is incorrect.");
            EXPECT_EQ(GetFocus(), sheet.Control(sending, field.id));
            EXPECT_EQ(ReadFile(iniPath), before);
        }
    });
}

TEST_F(MarginCallPagesTest, CancelAfterChangingEveryPageWritesNothing) {
    OpenSheet("");
    const std::string before = ReadFile(iniPath);
    sheet.SetText(sending, IDC_MCP_MIN_TIME, "60");
    sheet.SetCheck(email, IDC_EMP_SEND, true);
    TypePassword(email, IDC_EMP_PASSWORD, "Mail-secret", true);
    sheet.SetCheck(storage, IDC_DSP_SAVE_MC, true);
    TypePassword(storage, IDC_DSP_PASSWORD, "Db-secret", true);
    sheet.PressCancel();
    EXPECT_EQ(ReadFile(iniPath), before);
    EXPECT_FALSE(settings->GetDbPwdChanged());
}

TEST_F(MarginCallPagesTest, PeriodsNotInUseThatDoNotParseKeepTheStoredOnes) {
    OpenSheet("SwitchMCModeSchedule=90000120000\r\n");
    sheet.SetText(sending, IDC_MCP_PERIODS, "09:00:00 - 25:00:00");
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Ini("Vantrel2", "SwitchMCModeSchedule"), "90000120000");
    module->OpenSettings();
    sheet.SetText(sending, IDC_MCP_PERIODS, "");
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Ini("Vantrel2", "SwitchMCModeSchedule"), "");
}

TEST_F(MarginCallPagesTest, AnUnvalidatedPortOutOfRangeKeepsTheStoredOne) {
    OpenSheet("SmtpServerPort=2525\r\n");
    for (const char* port : {"0", "70000"}) {
        sheet.SetText(email, IDC_EMP_PORT, port);
        ASSERT_EQ(sheet.PressOk(), -1) << port;  // e-mail is off: the page is valid
        EXPECT_EQ(Ini("Vantrel2", "SmtpServerPort"), "2525") << port;
        module->OpenSettings();
    }
}

TEST_F(MarginCallPagesTest, TypedPasswordsReachTheFileOnlyProtectedAndNeverTheLog) {
    const std::string log = folder.File("module.log");
    logger_testing::SetLogFileName(log);
    // A clear password an administrator wrote is written back protected, with a log line.
    OpenSheet("DebugLevel=3\r\nSendMCByEMail=1\r\nSmtpSenderAddress=risk@broker.test\r\nUseSmtpServerAuth=1\r\n"
              "SmtpServerPwd=Clear-one\r\n");
    TypePassword(storage, IDC_DSP_PASSWORD, "Typed-db", true);
    TypePassword(email, IDC_EMP_PASSWORD, "Abandoned", false);
    ASSERT_EQ(sheet.PressOk(), -1) << (sim.MessageBoxes().empty() ? "" : sim.MessageBoxes().back().text);
    const std::string dbPwd = Ini("Vantrel2", "DbPwd");
    const std::string smtpPwd = Ini("Vantrel2", "SmtpServerPwd");
    EXPECT_TRUE(dbPwd[0] == '$' || dbPwd[0] == '#') << dbPwd;
    EXPECT_TRUE(smtpPwd[0] == '$' || smtpPwd[0] == '#') << smtpPwd;
    EXPECT_EQ(settings->GetDbPwd(), std::string("Typed-db"));
    EXPECT_EQ(settings->GetSmtpServerPwd(), std::string("Clear-one"));  // the cancelled dialog changed nothing
    CloseLogger();
    // The lines go to the terminal's log sink while it has one, else to the file.
    std::string logged = ReadFile(log);
    for (const HostCall& call : sim.CallsTo(host_entry::LogSink)) logged += call.args + "\n";
    const std::string file = ReadFile(iniPath) + logged;
    for (const char* secret : {"Typed-db", "Abandoned", "Clear-one"}) {
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(logged.find("SmtpServerPwd was read in clear; it is now stored protected"), std::string::npos) << logged;
}

TEST_F(MarginCallPagesTest, ANewTableNameRestartsTheDatabaseWriterOnTheNewTable) {
    // Both tables exist in an SQLite database behind the data source the settings name. The writer learns
    // a table's optional columns when it connects: the old table has one that the new lacks, so a writer
    // still on the old table's columns could not store a row in the new one.
    ASSERT_TRUE(test_support::WriteSqliteDataSource("VantrelSheet", "sheet.db")) << "ODBCINI is not set";
    {
        test_support::OdbcConnection db("VantrelSheet");
        ASSERT_TRUE(db.IsOpen());
        const std::string columns =
            "MCType,TDate,MCTime,MCLevel,Equity,Margin,MinMargin,LimitMargin,TargetMargin,DepoValue,MoneyValue,CCode,"
            "FirmID,SubjText,EMails,MsgText";
        ASSERT_TRUE(db.Exec("CREATE TABLE MCalls (" + columns + ",MCSubType)"));
        ASSERT_TRUE(db.Exec("CREATE TABLE MCallsNew (" + columns + ")"));
    }
    OpenSheet("SaveMCToDB=1\r\nDbDSN=VantrelSheet\r\nDbPwd=pw\r\nDBTableName=MCalls\r\n");
    ASSERT_EQ(module->GetDbWriterState().marginCallTable, "MCalls");
    sheet.SetText(storage, IDC_DSP_MC_TABLE, "MCallsNew");
    ASSERT_EQ(sheet.PressOk(), -1);
    // The writer was started again, on the new table.
    EXPECT_TRUE(module->GetDbWriterState().start);
    EXPECT_EQ(module->GetDbWriterState().marginCallTable, "MCallsNew");

    // A notice to a client of the pass is stored there; the writer's stop writes what is queued before it
    // ends.
    AddClient("C1", 0, 4, 1000);
    Pass();
    CVantrel_MarginRow* row = FindMarginRow(module->GetStorage(), "MC0001", "C1", "", 0);
    ASSERT_NE(row, nullptr);
    const std::string subject = "Margin call C1", body = "Please top up.", sms = "top up";
    // No other channel is on: the log alone takes the notice.
    EXPECT_TRUE(SendMCallNotice(module->GetDeliveryPort(), *row, kNoticeKind, 0, &subject, &body, &sms));
    ASSERT_NE(module->GetDbClient(), nullptr);
    module->GetDbClient()->Stop();
    test_support::OdbcConnection db("VantrelSheet");
    const std::vector<std::vector<std::string>> expected = {{"C1", "MC0001", "Margin call C1", "Please top up."}};
    EXPECT_EQ(db.SelectValues("SELECT CCode, FirmID, SubjText, MsgText FROM MCallsNew"), expected);
    EXPECT_TRUE(db.SelectValues("SELECT CCode FROM MCalls").empty());
}

// A new SMTP server on "Sending by e-mail" stops the mail channel and starts it again on that server,
// and the next notice goes out through it; an OK that changes nothing of the server leaves the channel up.
TEST_F(MarginCallPagesTest, ANewSmtpServerRestartsTheMailClientOnIt) {
    ZazevReset();
    const std::string outbox = folder.File("outbox");
    ZazevSetOutbox(outbox.c_str());
    OpenSheet("SendMCByEMail=1\r\nSmtpServerUrl=smtp.old.test\r\nSmtpServerPort=25\r\n"
              "SmtpSenderAddress=risk@broker.test\r\nCopyEmails=desk@broker.test\r\n");
    CVantrel_MailClient* mail = module->GetMailClient();
    ASSERT_NE(mail, nullptr);
    auto channelUp = [&] { return test_support::WaitUntil([&] { return mail->IsUp() && !mail->IsWorkerRunning(); }); };
    ASSERT_TRUE(channelUp());
    const ZAZEV_COUNTS before = MailCounts();
    EXPECT_STREQ(before.lastServer, "smtp.old.test");

    sheet.SetText(email, IDC_EMP_SERVER, "smtp.new.test");
    sheet.SetText(email, IDC_EMP_PORT, "2525");
    ASSERT_EQ(sheet.PressOk(), -1) << (sim.MessageBoxes().empty() ? "" : sim.MessageBoxes().back().text);
    ASSERT_TRUE(channelUp());
    const ZAZEV_COUNTS after = MailCounts();
    EXPECT_EQ(after.stops, before.stops + 1);
    EXPECT_EQ(after.starts, before.starts + 1);
    EXPECT_STREQ(after.lastServer, "smtp.new.test");
    EXPECT_EQ(after.lastPort, 2525);
    EXPECT_EQ(after.liveChannels, 1);
    char error[256] = {};
    EXPECT_TRUE(SendMCallByEmail(module->GetDeliveryPort(), "c1@client.test", "Margin call C1", "Please top up.", error,
                                 sizeof error))
        << error;
    const std::vector<std::string> files = test_support::FilesIn(outbox, "*.eml");
    ASSERT_EQ(files.size(), 1u);
    const std::string eml = ReadFile(outbox + "\\" + files[0]);
    EXPECT_NE(eml.find("From: risk@broker.test\r\n"), std::string::npos) << eml;
    EXPECT_NE(eml.find("To: c1@client.test\r\n"), std::string::npos) << eml;

    module->OpenSettings();
    sheet.SetText(email, IDC_EMP_SUBJECT, "Notice %CLIENT%");
    ASSERT_EQ(sheet.PressOk(), -1);
    const ZAZEV_COUNTS unchanged = MailCounts();
    EXPECT_EQ(unchanged.stops, after.stops);
    EXPECT_EQ(unchanged.starts, after.starts);
    EXPECT_TRUE(mail->IsUp());
    ZazevReset();
}

}  // namespace
