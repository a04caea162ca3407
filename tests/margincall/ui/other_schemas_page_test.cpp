// The settings page "Other schemas" in the terminal's settings window: margin-level notices (kind 2)
// and the unused global quota (kind 3) stored under their keys, the quota held as a fraction, the
// host's margin levels shown, the refusals, and the page's market gate.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/market_table.h"
#include "resources/mc_kind_pages_ids.h"
#include "resources/mc_spot_pages_ids.h"
#include "resources/resource.h"
#include "sheet_pages_fixture.h"

namespace {

// Used both to open the sheet at this page and to find the page again after reopening.
constexpr char kOtherSchemasTitle[] = "Other schemas";

// The tests drive the page through the settings sheet and then compare the stored keys. The
// helpers work on the page index held here, so a test has to open the sheet before it calls them.
class OtherSchemasPageTest : public SheetPagesTest {
protected:
    // The path is set before the click, because the click is what asks for the file. It stays set
    // afterwards, so each choice has to supply its own.
    void ChooseFile(int id, const std::string& path) {
        sim.Script().chosenFile = path;
        sheet.Click(page, id);
    }
    // A number as the page shows it, with the user's decimal separator.
    std::string Number(std::string text) const {
        // Each point becomes the first character of the separator: with a comma, "12.50" turns
        // into "12,50". Expected and typed numbers both pass through here, so these tests hold
        // under other regional settings.
        for (char& c : text) {
            if (c == '.') c = module->GetDecimalSeparator()[0];
        }
        return text;
    }
    bool Enabled(int id) const { return IsWindowEnabled(sheet.Control(page, id)) != FALSE; }

    // Minus one means no page yet. PressOk uses the same value for a sheet that was accepted, and
    // returns the page index when that page refuses.
    int page = -1;
};

TEST_F(OtherSchemasPageTest, ControlsAreStoredUnderTheirKeysAndShownAgain) {
    // The files exist on disk and differ in content, so the body texts read back later show which
    // file each one came from.
    const std::string body = folder.NewFile("demand", ".txt", "Demand");
    const std::string sms = folder.NewFile("demand_sms", ".txt", "SMS");
    const std::string quotaBody = folder.NewFile("quota", ".txt", "Quota");
    page = OpenSheet("", kOtherSchemasTitle);
    EXPECT_EQ(sheet.Text(page, IDC_SPOT_SEND_STATUS2), "Force closing margin level");
    EXPECT_EQ(sheet.Text(page, IDC_OS_SEND_QUOTA), "Unused global position quota less than");
    // The host's general margin levels, shown only.
    EXPECT_EQ(sheet.Text(page, IDC_OS_LEVEL_RESTRICTION), Number("50.00"));
    EXPECT_EQ(sheet.Text(page, IDC_OS_QUAL_CLOSING), Number("15.00"));
    EXPECT_TRUE(GetWindowLongA(sheet.Control(page, IDC_OS_LEVEL_DEMAND), GWL_STYLE) & ES_READONLY);

    sheet.SetCheck(page, IDC_SPOT_SEND_STATUS1, true);
    ChooseFile(IDC_SPOT_TEMPLATE1, body);
    // A released toggle means the level has its own SMS template, which is stored as
    // MLStatusUseSmsTemplate1=1. The quota toggle is left pressed, so its key is expected to be 0.
    sheet.SetCheck(page, IDC_SPOT_SMS_TOGGLE1, false);
    ChooseFile(IDC_SPOT_SMS_TEMPLATE1, sms);
    sheet.SetCheck(page, IDC_OS_SEND_QUOTA, true);
    // The field takes a percentage and the key holds a fraction: 12.5 is stored as 0.1250 and
    // shown again as 12.50.
    sheet.SetText(page, IDC_OS_QUOTA, Number("12.5"));
    ChooseFile(IDC_OS_QUOTA_TEMPLATE, quotaBody);
    sheet.SetCheck(page, IDC_OS_SCHEDULED, true);
    // One loosely written time and one impossible time: 9:5 is normalised to 09:05 and 25:00 is
    // dropped, so the list is accepted with a single entry.
    sheet.SetText(page, IDC_OS_SCHEDULE, "9:5, 25:00");
    sheet.SetText(page, IDC_OS_SUBJECT, "Margin level");
    EXPECT_EQ(sheet.PressOk(), -1);

    // Keys are looked up exactly as spelled, and both "Unsed" and "Unused" occur among them, so a
    // spelling must not be changed here alone. SendMLStatus0 shows that a box left unticked is
    // written as 0.
    struct Case {
        const char* key;
        std::string value;
    } cases[] = {
        {"SendMLStatus0", "0"},
        {"SendMLStatus1", "1"},
        {"MLStatusTemplateFile1", body},
        {"MLStatusUseSmsTemplate1", "1"},
        {"MLStatusSmsTemplateFile1", sms},
        {"SendUnsedGlobalLimit", "1"},
        {"UnsedGlobalLimitQuota", "0.1250"},
        {"UnsedGlobalLimitTemplateFile", quotaBody},
        {"UnusedGlobalLimitUseSmsTemplate", "0"},
        {"ScheduledSendML", "1"},
        {"ScheduleML", "09:05"},
        {"EmailSubjectML", "Margin level"},
    };
    for (const Case& c : cases) EXPECT_EQ(Key(c.key), c.value) << c.key;
    // Switching the notice on read the body of its template.
    EXPECT_EQ(CVantrel_Settings::GetMLStatusBodyText(1), "Demand");
    EXPECT_EQ(CVantrel_Settings::GetMLStatusSmsBodyText(1), "SMS");

    // Reopening shows that the stored form converts back to the shown one, for the quota as well
    // as for the inverted SMS toggle.
    page = Reopen(kOtherSchemasTitle);
    EXPECT_EQ(sheet.Text(page, IDC_OS_QUOTA), Number("12.50"));
    EXPECT_TRUE(sheet.IsChecked(page, IDC_SPOT_SEND_STATUS1));
    EXPECT_FALSE(sheet.IsChecked(page, IDC_SPOT_SMS_TOGGLE1));
    EXPECT_EQ(sheet.Text(page, IDC_OS_SCHEDULE), "09:05");
}

TEST_F(OtherSchemasPageTest, TheQuotaNoticeAloneSwitchesOnTheScheduleOfTheMarginLevelNotices) {
    page = OpenSheet("", kOtherSchemasTitle);
    // The sheet was opened without stored settings, so no notice is on and the dependent controls
    // start disabled.
    for (int id : {IDC_OS_QUOTA, IDC_OS_QUOTA_TEMPLATE, IDC_OS_QUOTA_SMS_TOGGLE, IDC_OS_SCHEDULED, IDC_OS_SUBJECT}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    sheet.SetCheck(page, IDC_OS_SEND_QUOTA, true);
    for (int id : {IDC_OS_QUOTA, IDC_OS_QUOTA_TEMPLATE, IDC_OS_QUOTA_SMS_TOGGLE, IDC_OS_SCHEDULED, IDC_OS_SUBJECT}) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    // These three stay disabled for separate reasons: the SMS template waits for its toggle to be
    // released, the times wait for the schedule box, and the first template belongs to a margin
    // level that is still off.
    EXPECT_FALSE(Enabled(IDC_OS_QUOTA_SMS_TEMPLATE));
    EXPECT_FALSE(Enabled(IDC_OS_SCHEDULE));
    EXPECT_FALSE(Enabled(IDC_SPOT_TEMPLATE0));
    sheet.SetCheck(page, IDC_OS_SCHEDULED, true);
    EXPECT_TRUE(Enabled(IDC_OS_SCHEDULE));
    sheet.SetCheck(page, IDC_OS_QUOTA_SMS_TOGGLE, false);
    EXPECT_TRUE(Enabled(IDC_OS_QUOTA_SMS_TEMPLATE));
}

TEST_F(OtherSchemasPageTest, RefusalsNameTheFieldFocusItAndLeaveTheFileAsItWas) {
    const std::string body = folder.NewFile("body", ".txt", "Body");
    const char* const kQuotaIncorrect = "Value of field \"Unused global position quota less than\" is incorrect.";
    // Builds the change for one typed quota. The page index is read through the captured fixture
    // when the change runs, which matters because the table is built before the sheet is opened.
    // The text is kept as a pointer, so it must outlive the case, as a literal does.
    auto typedQuota = [this](const char* text) {
        return [this, text] {
            sheet.SetCheck(page, IDC_OS_SEND_QUOTA, true);
            sheet.SetText(page, IDC_OS_QUOTA, text);
        };
    };
    // Each case makes one change and gives the message expected from pressing OK, together with
    // the control that must then have the focus. An accepted case has no message and its focus
    // value is not used.
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* message;  // null: accepted
        int focus;
    } cases[] = {
        {"released toggle of a status without an SMS template",
         [this] {
             // The notice has to be on for its templates to matter; releasing the toggle then asks
             // for an SMS template that was not chosen.
             sheet.SetCheck(page, IDC_SPOT_SEND_STATUS0, true);
             sheet.SetCheck(page, IDC_SPOT_SMS_TOGGLE0, false);
         },
         "Value of field \"SMS notify template\" is not defined.", IDC_SPOT_SMS_TEMPLATE0},
        {"released quota toggle without an SMS template",
         [this] {
             sheet.SetCheck(page, IDC_OS_SEND_QUOTA, true);
             sheet.SetCheck(page, IDC_OS_QUOTA_SMS_TOGGLE, false);
         },
         "Value of field \"SMS notify template\" is not defined.", IDC_OS_QUOTA_SMS_TEMPLATE},
        {"no quota",
         [this] {
             sheet.SetCheck(page, IDC_OS_SEND_QUOTA, true);
             // An empty quota is reported as not defined, while a text that is present but
             // unusable is reported as incorrect.
             sheet.SetText(page, IDC_OS_QUOTA, "");
         },
         "Value of field \"Unused global position quota less than\" is not defined.", IDC_OS_QUOTA},
        {"quota of -1",
         [this] {
             sheet.SetCheck(page, IDC_OS_SEND_QUOTA, true);
             SetWindowTextA(sheet.Control(page, IDC_OS_QUOTA), "-1");
         },
         "Value of field \"Unused global position quota less than\" is incorrect.", IDC_OS_QUOTA},
        {"quota of 0",
         [this] {
             sheet.SetCheck(page, IDC_OS_SEND_QUOTA, true);
             // Zero is the lowest accepted quota; the case before it shows that a negative one is
             // refused.
             sheet.SetText(page, IDC_OS_QUOTA, "0");
         },
         nullptr, 0},
        // What the field cannot hold: no number, an exponent, more decimals than it takes.
        {"quota of nan", typedQuota("nan"), kQuotaIncorrect, IDC_OS_QUOTA},
        {"quota of inf", typedQuota("inf"), kQuotaIncorrect, IDC_OS_QUOTA},
        {"quota of 1e2", typedQuota("1e2"), kQuotaIncorrect, IDC_OS_QUOTA},
        {"quota of 10.125", typedQuota("10.125"), kQuotaIncorrect, IDC_OS_QUOTA},
        {"schedule without a valid time",
         [this] {
             // The schedule box is enabled only while a notice is on, so the quota notice is
             // ticked first. Its quota is not what this case refuses; the expected message names
             // the schedule field.
             sheet.SetCheck(page, IDC_OS_SEND_QUOTA, true);
             sheet.SetCheck(page, IDC_OS_SCHEDULED, true);
             sheet.SetText(page, IDC_OS_SCHEDULE, "25:00");
         },
         "Value of field \"Send by schedule (hh:mm comma separated)\" is incorrect.", IDC_OS_SCHEDULE},
    };
    RefuseOnOneSheet([this] { page = OpenSheet("", kOtherSchemasTitle); }, cases, [this](const Case& c) {
        SCOPED_TRACE(c.what);
        // Taken before the change, so that the comparison after a refusal covers both the edit and
        // the press of OK.
        const std::string before = FileText();
        c.change();
        // Message boxes are counted from here, so those of earlier cases do not disturb the check.
        const size_t boxes = sim.MessageBoxes().size();
        if (!c.message) {
            EXPECT_EQ(sheet.PressOk(), -1);
            EXPECT_EQ(sim.MessageBoxes().size(), boxes);
            // The accepted quota of 0 is written out with four decimals.
            EXPECT_EQ(Key("UnsedGlobalLimitQuota"), "0.0000");
            return;
        }
        EXPECT_EQ(sheet.PressOk(), page);
        // Asserted rather than expected, because the lines below read the last message box.
        ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(sim.MessageBoxes().back().text, c.message);
        EXPECT_EQ(sim.MessageBoxes().back().caption, "Error");
        EXPECT_EQ(Focused(), sheet.Control(page, c.focus));
        EXPECT_EQ(FileText(), before);
    });
}

TEST_F(OtherSchemasPageTest, WithoutStockAndFxMarketsThePageIsListedDisabledAndKeepsItsValues) {
    // Both values differ from what an unticked or empty control would store, so an overwrite by
    // the disabled page would show.
    Begin("SendMLStatus1=1\r\nUnsedGlobalLimitQuota=0.2500\r\n");
    // Both markets have to be off for this case, and they are switched off before the sheet is
    // built again.
    SetMarketEnabled(kStockMarketId, false);
    SetMarketEnabled(kFxMarketId, false);
    // The page is looked up by its English title, so the host language is set to match.
    sim.Script().language = LANG_ENGLISH;
    sim.Script().subLanguage = SUBLANG_ENGLISH_US;
    callbacks = module->GetCallbackTable();
    sim.SetPluginCallbacks(&callbacks);
    page = Reopen(kOtherSchemasTitle);
    for (int id : {IDC_SPOT_SEND_STATUS1, IDC_OS_SEND_QUOTA, IDC_OS_QUOTA, IDC_OS_LEVEL_RESTRICTION}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    // The stored value is 1, yet the box is unticked: the disabled page does not show what is
    // stored. Pressing OK must therefore not save the state of its controls, or the notice would
    // be switched off and the quota lost.
    EXPECT_FALSE(sheet.IsChecked(page, IDC_SPOT_SEND_STATUS1));
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Key("SendMLStatus1"), "1");
    EXPECT_EQ(Key("UnsedGlobalLimitQuota"), "0.2500");
}

}  // namespace
