// The settings pages of the derivatives-market margin-call kinds in the terminal's settings window:
// what each control stores in section "Vantrel" and shows again, when template bodies are read again,
// the refusals, the enabling, the market gate, and the notices the rows forget for changed criteria.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/settings_sheet.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/settings.h"
#include "hostsim.h"
#include "margincall/ui/deriv_kind_pages.h"
#include "margincall/ui/mc_pages.h"
#include "model/market_table.h"
#include "module_fixture.h"
#include "regional_fixture.h"
#include "resources/mc_kind_pages_ids.h"
#include "settings/ui/settings_pages.h"
#include "sheet_pages_fixture.h"

namespace {

// A number as the pages show it, with the user's decimal separator (from the test's own profile while
// it has one, as the module reads it).
std::string Shown(std::string number) {
    char decimal[4] = {};
    ReadUserRegionalText("sDecimal", ".", decimal, sizeof decimal);
    const size_t point = number.find('.');
    if (point != std::string::npos && decimal[0]) number[point] = decimal[0];
    return number;
}

const char kNegFunds[] = "Neg. fund balance";
const char kFunds[] = "Adequacy funds level";
const char kFundsOpen[] = "Adequacy funds level (open pos.)";
const char kLiquidity[] = "Collateral liquidity ratio";
const char kPlanned[] = "Planned collateral liquidity ratio";
const char kComposite[] = "Composite criterion";
const char kGross[] = "Gross limit excess";
const char kRiskParam[] = "Arbitrary risk parameter";
const char* const kKindPages[] = {kNegFunds, kFunds, kFundsOpen, kLiquidity, kPlanned, kComposite, kGross, kRiskParam};

class KindPagesTest : public SheetPagesTest {
public:
    void BuildMarket() override {
        AddClient("D1", 2, 1, 1000);
        AddClient("D2", 2, 1, 1000);
    }
    int Page(const char* title) const {
        const int page = sheet.FindPage(title);
        EXPECT_GE(page, 0) << title;
        return page;
    }
    std::string Template(const std::string& text) { return folder.NewFile("template", ".txt", text); }
    // The user chooses the file in the field's file dialog.
    void Choose(int page, int id, const std::string& path) {
        sim.Script().chosenFile = path;
        sheet.Click(page, id);
        sim.Script().chosenFile.clear();
    }
    void Select(int page, int comboId, int param) {
        HWND combo = sheet.Control(page, comboId);
        const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            if (SendMessageA(combo, CB_GETITEMDATA, i, 0) == param) {
                SendMessageA(combo, CB_SETCURSEL, i, 0);
                SendMessageA(sheet.Pages()[page].window, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(combo));
                return;
            }
        }
        ADD_FAILURE() << "no entry " << param << " in combo " << comboId;
    }
    int Selected(int page, int comboId) const {
        HWND combo = sheet.Control(page, comboId);
        const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        return index == CB_ERR ? -1 : static_cast<int>(SendMessageA(combo, CB_GETITEMDATA, index, 0));
    }
};

// ----- every control into its key, and shown again

struct ControlCase {
    const char* page;
    int id;
    enum Action { Tick, Release, Click, Type, Pick, File } action;
    std::string value;   // typed text, a picked parameter id, or a file's stem
    std::string key;
    std::string stored;  // "@stem": the chosen file's path
    std::string shown;   // how the page shows it again ("" for a tick or a pick: the state itself)
    bool number = false;  // shown with the user's decimal separator
};

std::vector<ControlCase> ControlCases() {
    using C = ControlCase;
    std::vector<ControlCase> cases = {
        {kNegFunds, IDC_NEGF_NOTIFY, C::Tick, "", "SendLowFundsMsg", "1", ""},
        {kNegFunds, IDC_MCP_TEMPLATE, C::File, "negf", "LowFundsFile", "@negf", ""},
        {kNegFunds, IDC_MCP_SMS_TOGGLE, C::Release, "", "LowFundsUseSmsTemplate", "1", ""},
        {kNegFunds, IDC_MCP_SMS_TEMPLATE, C::File, "negfsms", "LowFundsSmsFile", "@negfsms", ""},
        {kNegFunds, IDC_NEGF_SCHEDULE, C::Tick, "", "UseLFSchedule", "1", ""},
        {kNegFunds, IDC_NEGF_TIMES, C::Type, "9:00, 25:00, 12:30", "LFSchedule", "09:00,12:30", "09:00, 12:30"},
        {kNegFunds, IDC_NEGF_SUBJECT, C::Type, "Funds below zero", "LowFundsTopic", "Funds below zero", "Funds below zero"},
    };
    // Kinds 5 and 6 keep the same keys, those of kind 6 with "_fp".
    for (const char* page : {kFunds, kFundsOpen}) {
        const std::string fp = page == kFunds ? "" : "_fp";
        auto key = [&](const char* stem) { return stem + fp; };
        const std::string tag = page == kFunds ? "sfr" : "sfrfp";
        std::vector<ControlCase> funds = {
            {page, IDC_SFR_DANGER, C::Tick, "", key("SendSFRWarningMsg"), "1", ""},
            {page, IDC_SFR_DANGER_LEVEL, C::Type, "0.75", key("SFRWarningLevel"), "0.75", "0.75", true},
            {page, IDC_SFR_DANGER_TEMPLATE, C::File, tag + "w", key("SFRFile"), "@" + tag + "w", ""},
            {page, IDC_SFR_DANGER_TOGGLE, C::Release, "", key("UseSmsSFRWarningFile"), "1", ""},
            {page, IDC_SFR_DANGER_SMS, C::File, tag + "ws", key("SmsSFRWarningFile"), "@" + tag + "ws", ""},
            {page, IDC_SFR_CRITICAL, C::Tick, "", key("SendSFRCriticalMsg"), "1", ""},
            {page, IDC_SFR_CRITICAL_LEVEL, C::Type, "0.5", key("SFRCriticalLevel"), "0.50", "0.50", true},
            {page, IDC_SFR_CRITICAL_TEMPLATE, C::File, tag + "c", key("SFRFile2"), "@" + tag + "c", ""},
            {page, IDC_SFR_CRITICAL_TOGGLE, C::Release, "", key("UseSmsSFRCriticalFile"), "1", ""},
            {page, IDC_SFR_CRITICAL_SMS, C::File, tag + "cs", key("SmsSFRCriticalFile"), "@" + tag + "cs", ""},
            {page, IDC_SFR_DONT_SEND_IF_CLGO, C::Tick, "", key("DontSendSFRifCLGO"), "1", ""},
            {page, IDC_SFR_CLGO_VALUE, C::Type, "1.25", key("ValCLGOforSFR"), "1.25", "1.25", true},
            {page, IDC_SFR_DANGER_SCHEDULE, C::Tick, "", key("UseSFRWarnSchedule"), "1", ""},
            {page, IDC_SFR_CRITICAL_SCHEDULE, C::Tick, "", key("UseSFRCritSchedule"), "1", ""},
            {page, IDC_SFR_TIMES, C::Type, "10:00", key("SFRSchedule"), "10:00", "10:00"},
            {page, IDC_SFR_DANGER_SUBJECT, C::Type, "Danger " + tag, key("SFRTopic"), "Danger " + tag, "Danger " + tag},
            {page, IDC_SFR_CRITICAL_SUBJECT, C::Type, "Critical " + tag, key("SFRTopic2"), "Critical " + tag,
             "Critical " + tag},
        };
        cases.insert(cases.end(), funds.begin(), funds.end());
    }
    std::vector<ControlCase> rest = {
        {kLiquidity, IDC_CLGO_NOTIFY, C::Tick, "", "SendCLGOMsg", "1", ""},
        {kLiquidity, IDC_CLGO_LEVEL, C::Type, "0.3", "CLGOLevel", "0.30", "0.30", true},
        {kLiquidity, IDC_MCP_TEMPLATE, C::File, "clgo", "CLGOFile", "@clgo", ""},
        {kLiquidity, IDC_MCP_SMS_TOGGLE, C::Release, "", "CLGOUseSmsTemplate", "1", ""},
        {kLiquidity, IDC_MCP_SMS_TEMPLATE, C::File, "clgosms", "CLGOSmsTemplateFile", "@clgosms", ""},
        {kLiquidity, IDC_CLGO_TOTAL_CASH_OPENING, C::Click, "", "CLGOLimitType", "2", ""},
        {kLiquidity, IDC_CLGO_USE_VMAI, C::Tick, "", "CLGOUseVMAI", "1", ""},
        {kLiquidity, IDC_CLGO_SCHEDULE, C::Tick, "", "UseCLGOSchedule", "1", ""},
        {kLiquidity, IDC_CLGO_TIMES, C::Type, "11:15", "CLGOSchedule", "11:15", "11:15"},
        {kLiquidity, IDC_CLGO_SUBJECT, C::Type, "Ratio", "CLGOTopic", "Ratio", "Ratio"},
        {kPlanned, IDC_CLGO_NOTIFY, C::Tick, "", "SendECLGOMsg", "1", ""},
        {kPlanned, IDC_CLGO_LEVEL, C::Type, "0.4", "ECLGOLevel", "0.40", "0.40", true},
        {kPlanned, IDC_MCP_TEMPLATE, C::File, "eclgo", "ECLGOFile", "@eclgo", ""},
        {kPlanned, IDC_MCP_SMS_TOGGLE, C::Release, "", "ECLGOUseSmsTemplate", "1", ""},
        {kPlanned, IDC_MCP_SMS_TEMPLATE, C::File, "eclgosms", "ECLGOSmsTemplateFile", "@eclgosms", ""},
        {kPlanned, IDC_CLGO_SCHEDULE, C::Tick, "", "UseECLGOSchedule", "1", ""},
        {kPlanned, IDC_CLGO_TIMES, C::Type, "11:30", "ECLGOSchedule", "11:30", "11:30"},
        {kPlanned, IDC_CLGO_SUBJECT, C::Type, "Planned ratio", "ECLGOTopic", "Planned ratio", "Planned ratio"},
        // Group MD: a second condition on "Portfolio value" needs no value.
        {kComposite, IDC_COMP_NOTIFY_0, C::Tick, "", "SendMLMsgMD", "1", ""},
        {kComposite, IDC_COMP_PARAM_0, C::Pick, "5", "CompCriterionRiskParamMD", "5", ""},
        {kComposite, IDC_COMP_LEVEL_0, C::Type, "100", "CompCriterionRiskParamValMD", "100.00", "100.00", true},
        {kComposite, IDC_COMP_COND1_0, C::Pick, "31", "CompCriterionRiskParam2MD", "31", ""},
        {kComposite, IDC_COMP_COND2_0, C::Pick, "10", "CompCriterionRiskParam3MD", "10", ""},
        {kComposite, IDC_COMP_VALUE2_0, C::Type, "3", "CompCriterionRiskParamVal3MD", "3.00", "3.00", true},
        {kComposite, IDC_COMP_NOTIFY_1, C::Tick, "", "SendMLMsgML", "1", ""},
        {kComposite, IDC_COMP_PARAM_1, C::Pick, "30", "CompCriterionRiskParamML", "30", ""},
        {kComposite, IDC_COMP_LEVEL_1, C::Type, "50", "MLLevel", "50.00", "50.00", true},
        {kComposite, IDC_COMP_COND1_1, C::Pick, "6", "CompCriterionRiskParam2ML", "6", ""},
        {kComposite, IDC_COMP_VALUE1_1, C::Type, "7", "CompCriterionRiskParamVal2ML", "7.00", "7.00", true},
        {kComposite, IDC_COMP_NOTIFY_2, C::Tick, "", "SendMLMsgF", "1", ""},
        {kComposite, IDC_COMP_PARAM_2, C::Pick, "18", "CompCriterionRiskParamF", "18", ""},
        {kComposite, IDC_COMP_LEVEL_2, C::Type, "0.9", "CompCriterionRiskParamValF", "0.90", "0.90", true},
        {kComposite, IDC_COMP_COND1_2, C::Pick, "20", "CompCriterionRiskParam2F", "20", ""},
        {kComposite, IDC_COMP_VALUE1_2, C::Type, "1.5", "CompCriterionRiskParamVal2F", "1.50", "1.50", true},
        {kComposite, IDC_COMP_COND2_2, C::Pick, "21", "CompCriterionRiskParam3F", "21", ""},
        {kComposite, IDC_COMP_VALUE2_2, C::Type, "2", "CompCriterionRiskParamVal3F", "2.00", "2.00", true},
        {kComposite, IDC_MCP_TEMPLATE, C::File, "ml", "MLFile", "@ml", ""},
        {kComposite, IDC_MCP_SMS_TOGGLE, C::Release, "", "MLUseSmsTemplate", "1", ""},
        {kComposite, IDC_MCP_SMS_TEMPLATE, C::File, "mlsms", "MLSmsTemplateFile", "@mlsms", ""},
        {kComposite, IDC_COMP_SCHEDULE, C::Tick, "", "UseMLSchedule", "1", ""},
        {kComposite, IDC_COMP_TIMES, C::Type, "12:00", "MLSchedule", "12:00", "12:00"},
        {kComposite, IDC_COMP_SUBJECT, C::Type, "Composite", "MLTopic", "Composite", "Composite"},
        {kRiskParam, IDC_UP_NOTIFY, C::Tick, "", "SendUPMsg", "1", ""},
        {kRiskParam, IDC_UP_PARAM, C::Pick, "24", "UPParam", "24", ""},
        {kRiskParam, IDC_UP_LEVEL, C::Type, "2.5", "UPLevel", "2.50", "2.50", true},
        {kRiskParam, IDC_UP_ONLY_UNITED_POS, C::Tick, "", "OnlyUnitedPos", "1", ""},
        {kRiskParam, IDC_MCP_TEMPLATE, C::File, "up", "UPFile", "@up", ""},
        {kRiskParam, IDC_MCP_SMS_TOGGLE, C::Release, "", "UPUseSmsTemplate", "1", ""},
        {kRiskParam, IDC_MCP_SMS_TEMPLATE, C::File, "upsms", "UPSmsTemplateFile", "@upsms", ""},
        {kRiskParam, IDC_UP_SCHEDULE, C::Tick, "", "UseUPSchedule", "1", ""},
        {kRiskParam, IDC_UP_TIMES, C::Type, "13:00, 14:05", "UPSchedule", "13:00,14:05", "13:00, 14:05"},
        {kRiskParam, IDC_UP_SUBJECT, C::Type, "Parameter", "UPTopic", "Parameter", "Parameter"},
        {kGross, IDC_GL_NOTIFY, C::Tick, "", "SendGrossLimit", "1", ""},
        {kGross, IDC_MCP_TEMPLATE, C::File, "gross", "GrossLimitTemplateFile", "@gross", ""},
        {kGross, IDC_MCP_SMS_TOGGLE, C::Release, "", "GrossLimitUseSmsTemplate", "1", ""},
        {kGross, IDC_MCP_SMS_TEMPLATE, C::File, "grosssms", "GrossLimitSmsTemplateFile", "@grosssms", ""},
        {kGross, IDC_GL_LIMIT, C::Type, "1500000", "GrossLimit", "1500000.00", "1500000.00", true},
        {kGross, IDC_GL_UIDS, C::Type, "12; 7; x; -3; 12", "GrossLimitUIDs", "12,7", "12; 7"},
        {kGross, IDC_GL_SEND_BY_SMS, C::Tick, "", "GrossLimitSendBySMS", "1", ""},
        {kGross, IDC_GL_SUBJECT, C::Type, "Gross limit %s", "GrossLimitEmailSubject", "Gross limit %s", "Gross limit %s"},
    };
    cases.insert(cases.end(), rest.begin(), rest.end());
    return cases;
}

TEST_F(KindPagesTest, EveryControlStoresItsKeyAndShowsItAgain) {
    IntlProfile intl;
    intl.Set("sList", ";");
    OpenSheet("");
    const std::vector<ControlCase> cases = ControlCases();
    std::map<std::string, std::string> files;
    for (const ControlCase& c : cases) {
        const int page = Page(c.page);
        switch (c.action) {
            case ControlCase::Tick: sheet.SetCheck(page, c.id, true); break;
            case ControlCase::Release: sheet.SetCheck(page, c.id, false); break;
            case ControlCase::Click: SendMessageA(sheet.Control(page, c.id), BM_CLICK, 0, 0); break;
            case ControlCase::Type: sheet.SetText(page, c.id, c.value); break;
            case ControlCase::Pick: Select(page, c.id, std::stoi(c.value)); break;
            case ControlCase::File:
                files[c.value] = Template("text of " + c.value);
                Choose(page, c.id, files[c.value]);
                break;
        }
    }
    const std::string clientFile = folder.NewFile("limits", ".ini", "[Clients]\r\nD1=500\r\n");
    sheet.SetText(Page(kGross), IDC_GL_CLIENT_FILE, clientFile);
    ASSERT_EQ(sheet.PressOk(), -1) << (sim.MessageBoxes().empty() ? "" : sim.MessageBoxes().back().text);
    EXPECT_TRUE(sim.MessageBoxes().empty());

    auto expected = [&](const ControlCase& c) { return c.stored[0] == '@' ? files[c.stored.substr(1)] : c.stored; };
    for (const ControlCase& c : cases) {
        EXPECT_EQ(IniValue(iniPath, "Vantrel", c.key.c_str()), expected(c)) << c.page << " " << c.id << " " << c.key;
    }
    EXPECT_EQ(IniValue(iniPath, "Vantrel", "GrossLimitByClientFile"), clientFile);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimit("D1"), 500);  // the new file was read at once

    // A new start on the written file shows every value again.
    const std::string written = ReadFileBytes(iniPath);
    OpenSheet(written);
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.id);
        const int page = Page(c.page);
        switch (c.action) {
            case ControlCase::Tick:
            case ControlCase::Click: EXPECT_TRUE(sheet.IsChecked(page, c.id)); break;
            case ControlCase::Release: EXPECT_FALSE(sheet.IsChecked(page, c.id)); break;
            case ControlCase::Type: EXPECT_EQ(sheet.Text(page, c.id), c.number ? Shown(c.shown) : c.shown); break;
            case ControlCase::Pick: EXPECT_EQ(Selected(page, c.id), std::stoi(c.value)); break;
            case ControlCase::File: EXPECT_EQ(GetPathField(sheet.Pages()[page].window, c.id), files[c.value]); break;
        }
    }
    EXPECT_EQ(sheet.Text(Page(kGross), IDC_GL_CLIENT_FILE), clientFile);
}

// ----- refusals

// A number that a field cannot hold, typed into any number field of the kind pages (no number, an
// exponent, more decimals than the field takes), is refused as the pages refuse their other
// wrong values: named by its label, the focus on it, the file as it was.
TEST_F(KindPagesTest, NumbersAFieldCannotHoldAreRefusedOnEveryNumberField) {
    struct Field {
        const char* page;
        std::vector<int> boxes;  // ticked to enable the field
        int id;
        const char* label;
    } fields[] = {
        {kFunds, {IDC_SFR_DANGER}, IDC_SFR_DANGER_LEVEL, "Dangerous"},
        {kFundsOpen, {IDC_SFR_CRITICAL}, IDC_SFR_CRITICAL_LEVEL, "Critical"},
        {kFunds, {IDC_SFR_DANGER, IDC_SFR_DONT_SEND_IF_CLGO}, IDC_SFR_CLGO_VALUE,
         "Don't send if collateral liquidity ratio is more than"},
        {kLiquidity, {IDC_CLGO_NOTIFY}, IDC_CLGO_LEVEL, "Notify about collateral liquidity ratio"},
        {kComposite, {IDC_COMP_NOTIFY_1}, IDC_COMP_LEVEL_1, "Notify level"},
        {kRiskParam, {IDC_UP_NOTIFY}, IDC_UP_LEVEL, "Risk parameter level at which notification is created"},
        {kGross, {IDC_GL_NOTIFY}, IDC_GL_LIMIT, "Gross limit"},
    };
    // (A number of more digits than the field takes is taken back by the typing check itself.)
    const char* const typed[] = {"nan", "inf", "-inf", "1e308", "1e+308", "0x10", "1.005"};
    // A refused OK leaves the sheet open with nothing saved: the texts of one field are typed in turn into
    // one sheet, each refused on its own.
    RefuseOnOneSheet([this] { Reopen(); }, fields, [&](const Field& field) {
        SCOPED_TRACE(field.label);
        const std::string before = ReadFileBytes(iniPath);
        const int page = Page(field.page);
        for (const char* text : typed) {
            SCOPED_TRACE(text);
            const size_t boxes = sim.MessageBoxes().size();
            for (int box : field.boxes) sheet.SetCheck(page, box, true);
            // Set as a tool sets it, without the focus: the typing check would take a character of some back.
            SetFocus(nullptr);
            SetWindowTextA(sheet.Control(page, field.id), text);
            EXPECT_EQ(sheet.PressOk(), page);
            ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(sim.MessageBoxes().back().text, "Value of field \"" + std::string(field.label) + "\" is incorrect.");
            EXPECT_EQ(GetFocus(), sheet.Control(page, field.id));
            EXPECT_EQ(ReadFileBytes(iniPath), before);
        }
    });
}

TEST_F(KindPagesTest, RefusalsNameTheFieldFocusItAndLeaveTheFileAsItWas) {
    struct Case {
        const char* name;
        const char* page;
        std::function<void(KindPagesTest&, int page)> change;
        std::string message;
        int focus;
    } cases[] = {
        {"ticked level without a value", kFunds,
         [](KindPagesTest& t, int p) {
             t.sheet.SetCheck(p, IDC_SFR_DANGER, true);
             t.sheet.SetText(p, IDC_SFR_DANGER_LEVEL, "");
         },
         "Value of field \"Dangerous\" is not defined.", IDC_SFR_DANGER_LEVEL},
        {"notify check without a template", kNegFunds,
         [](KindPagesTest& t, int p) {
             t.sheet.SetCheck(p, IDC_NEGF_NOTIFY, true);
             InitPathField(t.sheet.Pages()[p].window, IDC_MCP_TEMPLATE, nullptr);
         },
         "Value of field \"Notify template\" is not defined.", IDC_MCP_TEMPLATE},
        {"released toggle without an SMS template", kNegFunds,
         [](KindPagesTest& t, int p) {
             t.sheet.SetCheck(p, IDC_NEGF_NOTIFY, true);
             t.sheet.SetCheck(p, IDC_MCP_SMS_TOGGLE, false);
         },
         "Value of field \"SMS notify template\" is not defined.", IDC_MCP_SMS_TEMPLATE},
        {"additional condition equal to the risk parameter", kComposite,
         [](KindPagesTest& t, int p) {
             t.sheet.SetCheck(p, IDC_COMP_NOTIFY_0, true);
             t.Select(p, IDC_COMP_PARAM_0, 5);
             t.sheet.SetText(p, IDC_COMP_LEVEL_0, "1");
             t.Select(p, IDC_COMP_COND1_0, 5);
         },
         "Value of field \"Additional condition\" is incorrect.", IDC_COMP_COND1_0},
        {"second condition equal to the first", kComposite,
         [](KindPagesTest& t, int p) {
             t.sheet.SetCheck(p, IDC_COMP_NOTIFY_2, true);
             t.sheet.SetText(p, IDC_COMP_LEVEL_2, "1");
             t.Select(p, IDC_COMP_COND1_2, 6);
             t.sheet.SetText(p, IDC_COMP_VALUE1_2, "2");
             t.Select(p, IDC_COMP_COND2_2, 6);
         },
         "Value of field \"Additional condition\" is incorrect.", IDC_COMP_COND2_2},
        {"risk parameter not chosen", kRiskParam,
         [](KindPagesTest& t, int p) { t.sheet.SetCheck(p, IDC_UP_NOTIFY, true); },
         "Value of field \"Risk parameter\" is not defined.", IDC_UP_PARAM},
        {"negative gross limit", kGross,
         [](KindPagesTest& t, int p) {
             t.sheet.SetCheck(p, IDC_GL_NOTIFY, true);
             t.sheet.SetText(p, IDC_GL_LIMIT, "-1");
         },
         "Value of field \"Gross limit\" is incorrect.", IDC_GL_LIMIT},
        {"empty send times", kNegFunds,
         [](KindPagesTest& t, int p) {
             t.sheet.SetCheck(p, IDC_NEGF_NOTIFY, true);
             t.sheet.SetCheck(p, IDC_NEGF_SCHEDULE, true);
         },
         "Value of field \"Send by schedule (hh:mm comma separated)\" is not defined.", IDC_NEGF_TIMES},
        {"no valid send time", kLiquidity,
         [](KindPagesTest& t, int p) {
             t.sheet.SetCheck(p, IDC_CLGO_NOTIFY, true);
             t.sheet.SetCheck(p, IDC_CLGO_SCHEDULE, true);
             t.sheet.SetText(p, IDC_CLGO_TIMES, "25:00, 9:60");
         },
         "Value of field \"Send by schedule (hh:mm comma separated)\" is incorrect.", IDC_CLGO_TIMES},
        {"a time item longer than five characters", kLiquidity,
         [](KindPagesTest& t, int p) {
             t.sheet.SetCheck(p, IDC_CLGO_NOTIFY, true);
             t.sheet.SetCheck(p, IDC_CLGO_SCHEDULE, true);
             t.sheet.SetText(p, IDC_CLGO_TIMES, "09:00:00");
         },
         "Value of field \"Send by schedule (hh:mm comma separated)\" is incorrect.", IDC_CLGO_TIMES},
    };
    RefuseOnOneSheet([this] { Reopen(); }, cases, [this](const Case& c) {
        SCOPED_TRACE(c.name);
        const std::string before = ReadFileBytes(iniPath);
        const size_t boxes = sim.MessageBoxes().size();
        const int page = Page(c.page);
        c.change(*this, page);
        EXPECT_EQ(sheet.PressOk(), page);
        EXPECT_EQ(sheet.ShownPage(), page);
        ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(sim.MessageBoxes().back().text, c.message);
        EXPECT_EQ(sim.MessageBoxes().back().caption, "Error");
        EXPECT_EQ(sim.MessageBoxes().back().flags, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(GetFocus(), sheet.Control(page, c.focus));
        EXPECT_EQ(ReadFileBytes(iniPath), before);
    });
}

TEST_F(KindPagesTest, CancelAfterChangingEveryPageLeavesTheFileAsItWas) {
    OpenSheet("");
    const std::string before = ReadFileBytes(iniPath);
    for (const ControlCase& c : ControlCases()) {
        const int page = Page(c.page);
        if (c.action == ControlCase::Tick) sheet.SetCheck(page, c.id, true);
        if (c.action == ControlCase::Type) sheet.SetText(page, c.id, c.value);
    }
    sheet.PressCancel();
    EXPECT_EQ(ReadFileBytes(iniPath), before);
    EXPECT_FALSE(CVantrel_MarginCallKinds::GetSendMsg(4));
}

// ----- when template bodies are read again

TEST_F(KindPagesTest, TemplateBodiesAreReadAgainOnlyWhenTheirTextMayHaveChanged) {
    struct Case {
        bool wasSending, sending, fileChanged, releasedBefore, releasedAfter, smsFileChanged, manualSending;
        bool bodyRead, smsBodyRead;
    } cases[] = {
        {true, true, false, false, false, false, false, false, false},
        {false, true, false, false, false, false, false, true, false},  // the kind starts sending
        {true, true, true, false, false, false, false, true, false},
        {true, true, false, false, false, false, true, true, false},    // the manual-sending switch
        {true, true, false, true, true, false, false, false, false},
        {true, true, false, false, true, false, false, false, true},    // SMS notices get their own template
        {true, true, false, true, true, true, false, false, true},
        {true, true, false, true, false, true, false, false, true},     // a new SMS name is read even unused
        {false, true, false, true, true, false, false, true, true},
        {true, true, false, true, true, false, true, true, true},
        {true, false, false, true, true, false, false, false, false},  // switching off reads nothing
        {false, false, true, false, false, false, false, true, false},
    };
    // The page saves alone, so the sheet stays open and the file is not written between the cases.
    Reopen();
    const int page = Page(kNegFunds);
    const SETTINGS_PAGE& record = sheet.Pages()[page];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wasSending << c.sending << c.fileChanged << c.releasedBefore
                                        << c.releasedAfter << c.smsFileChanged << c.manualSending);
        const std::string file = Template("first");
        const std::string smsFile = Template("first sms");
        settings->SetSendMsg(4, c.wasSending);
        settings->SetTemplateFile(4, file);
        settings->SetUseSmsTemplate(4, c.releasedBefore);
        settings->SetSmsTemplateFile(4, smsFile);
        settings->SetBodyText(4, "kept");
        settings->SetSmsBodyText(4, "kept sms");
        record.Load(record.window, record.context);
        record.Enable(record.window, nullptr);
        // The files' texts change while the sheet is open.
        WriteFileBytes(file, "second");
        WriteFileBytes(smsFile, "second sms");
        sheet.SetCheck(page, IDC_NEGF_NOTIFY, c.sending);
        sheet.SetCheck(page, IDC_MCP_SMS_TOGGLE, !c.releasedAfter);
        if (c.fileChanged) Choose(page, IDC_MCP_TEMPLATE, Template("other"));
        if (c.smsFileChanged) Choose(page, IDC_MCP_SMS_TEMPLATE, Template("other sms"));
        SheetManualSendingFlag() = c.manualSending;
        record.Save(record.window, record.context);
        EXPECT_EQ(CVantrel_Settings::GetBodyText(4), c.bodyRead ? (c.fileChanged ? "other" : "second") : "kept");
        EXPECT_EQ(CVantrel_Settings::GetSmsBodyText(4),
                  c.smsBodyRead ? (c.smsFileChanged ? "other sms" : "second sms") : "kept sms");
    }
}

TEST_F(KindPagesTest, AnUnreadableTemplateGivesANoticeAnEmptyBodyAndKeepsItsName) {
    OpenSheet("");
    const int page = Page(kRiskParam);
    const std::string missing = folder.File("missing.txt");
    Choose(page, IDC_MCP_TEMPLATE, missing);
    settings->SetBodyText(10, "kept");
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(CVantrel_Settings::GetBodyText(10), "");
    EXPECT_EQ(CVantrel_Settings::GetTemplateFile(10), missing);
    EXPECT_EQ(IniValue(iniPath, "Vantrel", "UPFile"), missing);
    bool told = false;
    for (const HostMessageLine& line : sim.MessageWindow()) {
        told = told || (line.text.find("Error opening file") != std::string::npos &&
                        line.text.find(missing) != std::string::npos);
    }
    EXPECT_TRUE(told);
}

// ----- enabling

// Steps on one page; after each, exactly the listed ones of the watched controls are enabled.
struct EnablingStep {
    const char* name;
    std::function<void(KindPagesTest&, int page)> change;
    std::set<int> enabled;
};

void CheckEnabling(KindPagesTest& t, int page, const std::vector<int>& watched, const std::vector<EnablingStep>& steps) {
    for (const EnablingStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(t, page);
        for (int id : watched) EXPECT_EQ(t.Enabled(page, id), step.enabled.count(id) == 1) << id;
    }
}

TEST_F(KindPagesTest, FundsLevelControlsFollowTheirStatusBoxesAndToggles) {
    Reopen();
    const std::vector<int> watched = {IDC_SFR_DANGER_LEVEL,     IDC_SFR_DANGER_TEMPLATE,   IDC_SFR_DANGER_TOGGLE,
                                      IDC_SFR_DANGER_SMS,       IDC_SFR_CRITICAL_LEVEL,    IDC_SFR_CRITICAL_TEMPLATE,
                                      IDC_SFR_CRITICAL_TOGGLE,  IDC_SFR_CRITICAL_SMS,      IDC_SFR_DONT_SEND_IF_CLGO,
                                      IDC_SFR_CLGO_VALUE,       IDC_SFR_DANGER_SCHEDULE,   IDC_SFR_CRITICAL_SCHEDULE,
                                      IDC_SFR_TIMES,            IDC_SFR_DANGER_SUBJECT,    IDC_SFR_CRITICAL_SUBJECT,
                                      IDC_SFR_DANGER,           IDC_SFR_CRITICAL};
    auto set = [](int id, bool on) { return [=](KindPagesTest& t, int p) { t.sheet.SetCheck(p, id, on); }; };
    CheckEnabling(
        *this, Page(kFunds), watched,
        {
            {"nothing ticked", set(IDC_SFR_DONT_SEND_IF_CLGO, true), {IDC_SFR_DANGER, IDC_SFR_CRITICAL}},
            {"critical and its schedule", [](KindPagesTest& t, int p) {
                 t.sheet.SetCheck(p, IDC_SFR_CRITICAL, true);
                 t.sheet.SetCheck(p, IDC_SFR_CRITICAL_SCHEDULE, true);
             },
             {IDC_SFR_DANGER, IDC_SFR_CRITICAL, IDC_SFR_CRITICAL_LEVEL, IDC_SFR_CRITICAL_TEMPLATE,
              IDC_SFR_CRITICAL_TOGGLE, IDC_SFR_DONT_SEND_IF_CLGO, IDC_SFR_CLGO_VALUE, IDC_SFR_CRITICAL_SCHEDULE,
              IDC_SFR_TIMES, IDC_SFR_CRITICAL_SUBJECT}},
            {"critical's own SMS template", set(IDC_SFR_CRITICAL_TOGGLE, false),
             {IDC_SFR_DANGER, IDC_SFR_CRITICAL, IDC_SFR_CRITICAL_LEVEL, IDC_SFR_CRITICAL_TEMPLATE,
              IDC_SFR_CRITICAL_TOGGLE, IDC_SFR_CRITICAL_SMS, IDC_SFR_DONT_SEND_IF_CLGO, IDC_SFR_CLGO_VALUE,
              IDC_SFR_CRITICAL_SCHEDULE, IDC_SFR_TIMES, IDC_SFR_CRITICAL_SUBJECT}},
            {"dangerous instead of critical", [](KindPagesTest& t, int p) {
                 t.sheet.SetCheck(p, IDC_SFR_CRITICAL, false);
                 t.sheet.SetCheck(p, IDC_SFR_DANGER, true);
                 t.sheet.SetCheck(p, IDC_SFR_DONT_SEND_IF_CLGO, false);
             },
             // The critical schedule box still counts for the times edit while it is disabled.
             {IDC_SFR_DANGER, IDC_SFR_CRITICAL, IDC_SFR_DANGER_LEVEL, IDC_SFR_DANGER_TEMPLATE, IDC_SFR_DANGER_TOGGLE,
              IDC_SFR_DONT_SEND_IF_CLGO, IDC_SFR_DANGER_SCHEDULE, IDC_SFR_TIMES, IDC_SFR_DANGER_SUBJECT}},
        });
}

// The picture is loaded once for the module's life: a button does not own its image, so one loaded at
// every opening of the sheet would never be freed. It outlives the sheet that first showed it.
TEST_F(KindPagesTest, SmsTemplateTogglesShowTheirPicture) {
    const int toggles[] = {IDC_SFR_DANGER_TOGGLE, IDC_SFR_CRITICAL_TOGGLE};
    LRESULT first[2] = {};
    for (int opening = 0; opening < 2; ++opening) {
        Reopen();
        const int page = Page(kFunds);
        for (int i = 0; i < 2; ++i) {
            const LRESULT icon = SendMessageA(sheet.Control(page, toggles[i]), BM_GETIMAGE, IMAGE_ICON, 0);
            ICONINFO info = {};
            EXPECT_TRUE(GetIconInfo(reinterpret_cast<HICON>(icon), &info)) << toggles[i] << " opening " << opening;
            if (info.hbmMask) DeleteObject(info.hbmMask);
            if (info.hbmColor) DeleteObject(info.hbmColor);
            if (opening == 0) first[i] = icon;
            EXPECT_EQ(icon, first[i]) << toggles[i];
        }
    }
}

TEST_F(KindPagesTest, CompositeGroupControlsFollowTheirBoxAndConditions) {
    Reopen();
    const int page = Page(kComposite);
    // A fresh page: "Plan. netto positions", "Level margin", "Plan. netto positions", conditions unused.
    EXPECT_EQ(Selected(page, IDC_COMP_PARAM_0), 28);
    EXPECT_EQ(Selected(page, IDC_COMP_PARAM_1), 30);
    EXPECT_EQ(Selected(page, IDC_COMP_PARAM_2), 28);
    for (int id : {IDC_COMP_COND1_0, IDC_COMP_COND2_0, IDC_COMP_COND1_1, IDC_COMP_COND2_1, IDC_COMP_COND1_2,
                   IDC_COMP_COND2_2}) {
        EXPECT_EQ(Selected(page, id), 0) << id;
    }
    // Group 0 offers "Portfolio value", group 1 "Level margin", group 2 neither.
    auto offers = [&](int id, int param) {
        return ComboFindItemData(sheet.Control(page, id), 0, param) >= 0;
    };
    EXPECT_TRUE(offers(IDC_COMP_PARAM_0, 31));
    EXPECT_FALSE(offers(IDC_COMP_PARAM_0, 30));
    EXPECT_TRUE(offers(IDC_COMP_PARAM_1, 30));
    EXPECT_FALSE(offers(IDC_COMP_PARAM_1, 31));
    EXPECT_FALSE(offers(IDC_COMP_PARAM_2, 30) || offers(IDC_COMP_PARAM_2, 31));
    EXPECT_FALSE(offers(IDC_COMP_PARAM_0, 0));

    const std::vector<int> watched = {IDC_COMP_PARAM_0, IDC_COMP_LEVEL_0,     IDC_COMP_COND1_0,     IDC_COMP_VALUE1_0,
                                      IDC_COMP_COND2_0, IDC_COMP_VALUE2_0,    IDC_COMP_PARAM_1,     IDC_MCP_TEMPLATE,
                                      IDC_MCP_SMS_TOGGLE, IDC_MCP_SMS_TEMPLATE, IDC_COMP_SCHEDULE, IDC_COMP_TIMES,
                                      IDC_COMP_SUBJECT};
    const std::set<int> common = {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TOGGLE, IDC_COMP_SCHEDULE, IDC_COMP_SUBJECT};
    auto with = [&](std::set<int> ids) {
        ids.insert(common.begin(), common.end());
        return ids;
    };
    CheckEnabling(
        *this, page, watched,
        {
            {"no group", [](KindPagesTest&, int) {}, {}},
            {"group 0", [](KindPagesTest& t, int p) { t.sheet.SetCheck(p, IDC_COMP_NOTIFY_0, true); },
             with({IDC_COMP_PARAM_0, IDC_COMP_LEVEL_0, IDC_COMP_COND1_0})},
            {"a first condition", [](KindPagesTest& t, int p) { t.Select(p, IDC_COMP_COND1_0, 6); },
             with({IDC_COMP_PARAM_0, IDC_COMP_LEVEL_0, IDC_COMP_COND1_0, IDC_COMP_VALUE1_0, IDC_COMP_COND2_0})},
            {"a second condition", [](KindPagesTest& t, int p) { t.Select(p, IDC_COMP_COND2_0, 10); },
             with({IDC_COMP_PARAM_0, IDC_COMP_LEVEL_0, IDC_COMP_COND1_0, IDC_COMP_VALUE1_0, IDC_COMP_COND2_0,
                   IDC_COMP_VALUE2_0})},
            {"portfolio value needs no level", [](KindPagesTest& t, int p) {
                 t.sheet.SetText(p, IDC_COMP_LEVEL_0, "5");
                 t.Select(p, IDC_COMP_PARAM_0, 31);
             },
             with({IDC_COMP_PARAM_0, IDC_COMP_COND1_0, IDC_COMP_VALUE1_0, IDC_COMP_COND2_0, IDC_COMP_VALUE2_0})},
            {"the first condition unused again", [](KindPagesTest& t, int p) {
                 t.sheet.SetText(p, IDC_COMP_VALUE1_0, "4");
                 t.Select(p, IDC_COMP_COND1_0, 0);
             },
             with({IDC_COMP_PARAM_0, IDC_COMP_COND1_0})},
            {"the SMS template of its own", [](KindPagesTest& t, int p) { t.sheet.SetCheck(p, IDC_MCP_SMS_TOGGLE, false); },
             with({IDC_COMP_PARAM_0, IDC_COMP_COND1_0, IDC_MCP_SMS_TEMPLATE})},
            {"schedule ticked", [](KindPagesTest& t, int p) { t.sheet.SetCheck(p, IDC_COMP_SCHEDULE, true); },
             with({IDC_COMP_PARAM_0, IDC_COMP_COND1_0, IDC_MCP_SMS_TEMPLATE, IDC_COMP_TIMES})},
        });
    // A parameter that needs no value took it away; the second combo keeps what it shows, and is saved.
    EXPECT_EQ(sheet.Text(page, IDC_COMP_LEVEL_0), "");
    EXPECT_EQ(sheet.Text(page, IDC_COMP_VALUE1_0), "");
    EXPECT_EQ(Selected(page, IDC_COMP_COND2_0), 10);
    // With no group ticked the templates are still required; the SMS one while the toggle is released.
    sheet.SetCheck(page, IDC_COMP_NOTIFY_0, false);
    const SETTINGS_PAGE& record = sheet.Pages()[page];
    EXPECT_EQ(record.Validate(record.window, 0), 0);
    Choose(page, IDC_MCP_SMS_TEMPLATE, Template("sms"));
    EXPECT_EQ(record.Validate(record.window, 0), 1);
    EXPECT_TRUE(sim.MessageBoxes().empty());
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, "Vantrel", "CompCriterionRiskParam3MD"), "10");
    EXPECT_EQ(IniValue(iniPath, "Vantrel", "CompCriterionRiskParamMD"), "31");
}

// ----- the market gate

TEST_F(KindPagesTest, WithTheDerivativesMarketOffThePagesAreListedDisabledAndKeepTheirValues) {
    const std::string reference = folder.File("reference.ini");
    settings->Save(reference.c_str());
    SetMarketEnabled(kDerivativesMarketId, 0);
    Reopen();
    for (const char* title : kKindPages) {
        const int page = Page(title);
        ASSERT_GE(page, 0);
        for (HWND child = GetWindow(sheet.Pages()[page].window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            EXPECT_FALSE(IsWindowEnabled(child)) << title << " " << GetDlgCtrlID(child);
        }
    }
    for (const ControlCase& c : ControlCases()) {
        const int page = Page(c.page);
        if (c.action == ControlCase::Tick) sheet.SetCheck(page, c.id, true);
        if (c.action == ControlCase::Type) sheet.SetText(page, c.id, c.value);
    }
    ASSERT_EQ(sheet.PressOk(), -1);
    for (const ControlCase& c : ControlCases()) {
        EXPECT_EQ(IniValue(iniPath, "Vantrel", c.key.c_str()), IniValue(reference, "Vantrel", c.key.c_str())) << c.key;
    }
}

// ----- the terminal's answers

TEST_F(KindPagesTest, TypingIsCheckedByTheTerminalAndACancelledChoiceKeepsThePath) {
    Reopen();
    const int page = Page(kFunds);
    sim.ClearCalls();
    sheet.Show(page);
    sheet.SetCheck(page, IDC_SFR_DANGER, true);
    HWND edit = sheet.Control(page, IDC_SFR_DANGER_LEVEL);
    SetFocus(edit);
    SetWindowTextA(edit, "0.7");
    SendMessageA(edit, EM_SETSEL, 3, 3);
    sim.ClearCalls();
    SendMessageA(edit, WM_CHAR, 'a', 1);
    EXPECT_EQ(sheet.Text(page, IDC_SFR_DANGER_LEVEL), Shown("0.7"));
    bool asked = false;
    for (const HostCall& call : sim.Calls()) asked = asked || (call.entry == host_entry::CheckNumberText &&
                                                               call.args == "0.7a|2|11");
    EXPECT_TRUE(asked);

    const std::string path = GetPathField(sheet.Pages()[page].window, IDC_SFR_DANGER_TEMPLATE);
    ASSERT_FALSE(path.empty());
    Choose(page, IDC_SFR_DANGER_TEMPLATE, "");
    EXPECT_EQ(sim.CountCalls(host_entry::SelectFile), 1);
    EXPECT_EQ(GetPathField(sheet.Pages()[page].window, IDC_SFR_DANGER_TEMPLATE), path);
}

// ----- notices forgotten for changed criteria

TEST_F(KindPagesTest, ChangedCriteriaMakeTheRowsForgetTheirNoticesOfThatKind) {
    struct Case {
        const char* name;
        std::function<void(KindPagesTest&)> change;
        bool kind9Kept, kind10Kept;
    } cases[] = {
        {"nothing changed", [](KindPagesTest&) {}, true, true},
        {"the risk parameter",
         [](KindPagesTest& t) {
             t.sheet.SetCheck(t.Page(kRiskParam), IDC_UP_NOTIFY, true);
             t.Select(t.Page(kRiskParam), IDC_UP_PARAM, 24);
             t.sheet.SetText(t.Page(kRiskParam), IDC_UP_LEVEL, "1");
         },
         true, false},
        {"a condition of group ML",
         [](KindPagesTest& t) { t.Select(t.Page(kComposite), IDC_COMP_COND1_1, 6); }, false, true},
    };
    Connect();
    Pass();
    ASSERT_FALSE(storage->GetMarginRows().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const CVantrel_MarginRow& row : storage->GetMarginRows()) {
            CVantrel_StorageController::Mutable(row).SaveTypeSnapshot(10, 1000);
            CVantrel_StorageController::Mutable(row).SaveType9Snapshot(1000);
            ASSERT_NE(row.GetSnapshotTime(10), 0);
            ASSERT_NE(row.GetKind9Snapshot(), nullptr);
        }
        Reopen();
        c.change(*this);
        ASSERT_EQ(sheet.PressOk(), -1);
        for (const CVantrel_MarginRow& row : storage->GetMarginRows()) {
            EXPECT_EQ(row.GetKind9Snapshot() != nullptr, c.kind9Kept);
            EXPECT_EQ(row.GetSnapshotTime(10) != 0, c.kind10Kept);
        }
    }
}

// ----- the gross-limit page

TEST_F(KindPagesTest, GrossLimitUidsFollowTheListSeparatorAndTheClientFileIsReadOnlyWhenRenamed) {
    IntlProfile intl;
    intl.Set("sList", "|");
    const std::string clients = folder.NewFile("limits", ".ini", "[Clients]\r\nD1=500\r\n");
    settings->SetGrossLimitUIDs("12,7", false);
    settings->SetGrossLimitByClientFile(clients);
    settings->SetSendMsg(11, true);
    Reopen();
    const int page = Page(kGross);
    EXPECT_EQ(sheet.Text(page, IDC_GL_UIDS_LABEL), "Send to UIDs (separated by '|')");
    EXPECT_EQ(sheet.Text(page, IDC_GL_UIDS), "12| 7");
    // The same name: the file's limits as they were read before stay.
    WriteFileBytes(clients, "[Clients]\r\nD1=600\r\n");
    sheet.SetText(page, IDC_GL_UIDS, "3|3| 0|4");
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimitUIDs(), std::vector<int32_t>({3, 4}));
    EXPECT_EQ(IniValue(iniPath, "Vantrel", "GrossLimitUIDs"), "3,4");
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimit("D1"), 0);  // never read: the common limit
    // Notify off: the limit, the file name and the UIDs are stored all the same, the file not read.
    Reopen();
    sheet.SetCheck(page, IDC_GL_NOTIFY, false);
    sheet.SetText(page, IDC_GL_LIMIT, "0");
    sheet.SetText(page, IDC_GL_CLIENT_FILE, folder.File("other.ini"));
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, "Vantrel", "SendGrossLimit"), "0");
    EXPECT_EQ(IniValue(iniPath, "Vantrel", "GrossLimitByClientFile"), folder.File("other.ini"));
    EXPECT_TRUE(sim.MessageWindow().empty());
}

// ----- send times behind a disabled edit

TEST_F(KindPagesTest, SendTimesThatDoNotParseInADisabledEditKeepTheStoredTimes) {
    settings->GetSendSchedule(4)->SetTimes({1000});
    settings->GetSendSchedule(7)->SetTimes({1000});
    Reopen();
    const int negFunds = Page(kNegFunds);
    const int liquidity = Page(kLiquidity);
    // The kind is off: the edit is disabled, so nobody validated it.
    sheet.SetText(negFunds, IDC_NEGF_TIMES, "soon");
    sheet.SetText(liquidity, IDC_CLGO_TIMES, "");
    ASSERT_FALSE(Enabled(negFunds, IDC_NEGF_TIMES));
    ASSERT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(IniValue(iniPath, "Vantrel", "LFSchedule"), "10:00");
    EXPECT_EQ(IniValue(iniPath, "Vantrel", "CLGOSchedule"), "");  // an empty text clears them
}

}  // namespace
