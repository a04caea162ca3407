// The schedule controls of a margin-call page: loading and saving a schedule, which controls the
// master boxes enable, and the refusals of the times edit.
#include <gtest/gtest.h>

#include <string>

#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "host_test.h"
#include "margincall/ui/send_options_page.h"
#include "records/send_options.h"

namespace {

// The page of a kind with two levels: masters "Dangerous" and "Critical", a schedule box and a subject
// per level, one times edit.
constexpr int kDangerous = 1318, kCritical = 1324, kFlag0 = 1333, kFlag1 = 1336, kTimes = 1334, kSubject0 = 1335,
              kSubject1 = 1337;
// Each map leads from a level number to a control id. The level is what ties the maps together:
// level 0 has master 1318, schedule box 1333 and subject 1335. The times edit has no map because
// the levels share it.
const PageControlMap kMasters = {{0, kDangerous}, {1, kCritical}};
const PageControlMap kFlags = {{0, kFlag0}, {1, kFlag1}};
const PageControlMap kSubjects = {{0, kSubject0}, {1, kSubject1}};

// The fixture puts plain check boxes and edits on a hidden popup window. That is enough for these
// tests, since check states, texts and enabled flags can be read without showing the page.
class SendOptionsPage : public HostTest {
protected:
    void PrepareTest() override {
        page = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        // The captions of the schedule boxes are not decoration: the refusal message names the
        // field by the caption of a ticked one.
        const struct {
            int id;
            const char* text;
        } boxes[] = {{kDangerous, "Dangerous"}, {kCritical, "Critical"}, {kFlag0, "Send by schedule"},
                     {kFlag1, "Send critical by schedule"}};
        for (const auto& box : boxes) {
            CreateWindowExA(0, "BUTTON", box.text, WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 50, 20, page,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(box.id)), nullptr, nullptr);
        }
        for (int id : {kTimes, kSubject0, kSubject1}) {
            CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 50, 20, page,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        }
    }
    void FinishTest() override { DestroyWindow(page); }

    void Check(int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }
    // Reads the control's own enabled flag. An id that is not on the page also gives false, so a
    // wrong id would pass as a disabled control.
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
    std::string Text(int id) {
        char text[256] = "";
        GetDlgItemTextA(page, id, text, sizeof text);
        return text;
    }

    HWND page = nullptr;
};

TEST_F(SendOptionsPage, LoadShowsTheScheduleAndClearsWithoutOne) {
    MCALL_SEND_OPTIONS options({0, 1});
    options.SetChecked(1, true);
    // Times are integers made of hours times 100 plus minutes: 930 is shown as 09:30, with the
    // zero added, and 1415 as 14:15.
    options.SetTimes({930, 1415});
    options.SetText(0, "Warning");
    LoadSendOptionsPage(&options, page, kFlags, kTimes, kSubjects);
    EXPECT_FALSE(IsDlgButtonChecked(page, kFlag0));
    EXPECT_TRUE(IsDlgButtonChecked(page, kFlag1));
    EXPECT_EQ(Text(kTimes), "09:30, 14:15");
    EXPECT_EQ(Text(kSubject0), "Warning");
    // Loading null after a filled schedule shows that old contents are cleared and not merely left
    // alone.
    LoadSendOptionsPage(nullptr, page, kFlags, kTimes, kSubjects);
    EXPECT_FALSE(IsDlgButtonChecked(page, kFlag1));
    EXPECT_EQ(Text(kTimes), "");
    EXPECT_EQ(Text(kSubject0), "");
}

TEST_F(SendOptionsPage, SaveKeepsTheStoredTimesForATextThatDoesNotParse) {
    struct Case {
        const char* text;
        std::set<int> times;
    } cases[] = {
        {"10:00, 25:00", {1000}},         // items that are not times are dropped
        {" 08:05 ,x, 23:59 ", {805, 2359}},
        {"10:00, 10:00:00", {1200}},      // an item over five characters: kept
        {"25:00", {1200}},                // no time at all: kept
        {"", {}},                         // cleared on purpose
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MCALL_SEND_OPTIONS options({0, 1});
        // The stored time 1200 occurs in no typed text, so it tells the outcomes apart: {1200}
        // means the text was rejected and the old times kept, an empty set means they were
        // cleared. In "10:00, 10:00:00" the overlong item rejects the whole text, even though
        // 10:00 alone is valid.
        options.SetTimes({1200});
        SetDlgItemTextA(page, kTimes, c.text);
        // The outer spaces are trimmed on saving, while the one between the words stays.
        SetDlgItemTextA(page, kSubject1, "  Critical level  ");
        Check(kFlag0, true);
        Check(kFlag1, false);
        SaveSendOptionsPage(options, page, kFlags, kTimes, kSubjects);
        EXPECT_EQ(options.GetList(), c.times);
        EXPECT_TRUE(options.IsChecked(0));
        EXPECT_FALSE(options.IsChecked(1));
        EXPECT_EQ(options.GetText(1), "Critical level");
    }
    // A page without a times edit leaves the schedule without times.
    MCALL_SEND_OPTIONS options({0, 1});
    options.SetTimes({1200});
    // Id 0 stands for a page that has no times edit. Unlike a text that does not parse, this
    // clears the stored 1200.
    SaveSendOptionsPage(options, page, kFlags, 0, kSubjects);
    EXPECT_TRUE(options.GetList().empty());
}

TEST_F(SendOptionsPage, MastersEnableTheirLevelsOrAllOfThemWhenTheMapsDiffer) {
    Check(kDangerous, true);
    Check(kCritical, false);
    Check(kFlag0, false);
    // Level 0 is on through its master and level 1 is off. The times edit also needs a ticked
    // schedule box, and neither is ticked yet, so it stays disabled.
    EnableSendOptionsControls(kMasters, page, kFlags, kTimes, kSubjects);
    EXPECT_TRUE(Enabled(kFlag0));
    EXPECT_TRUE(Enabled(kSubject0));
    EXPECT_FALSE(Enabled(kFlag1));
    EXPECT_FALSE(Enabled(kSubject1));
    EXPECT_FALSE(Enabled(kTimes));
    Check(kFlag0, true);
    UpdateSendOptionsPage(page, kFlag0, 1, kMasters, kFlags, kTimes, kSubjects);  // not a click
    EXPECT_FALSE(Enabled(kTimes));
    // Notification code 0 is BN_CLICKED. Only with it are the controls worked out again, so the
    // box ticked above takes effect here and not at the call before.
    UpdateSendOptionsPage(page, kFlag0, 0, kMasters, kFlags, kTimes, kSubjects);
    EXPECT_TRUE(Enabled(kTimes));
    // One master over two levels turns on every schedule control.
    EnableSendOptionsControls({{0, kDangerous}}, page, kFlags, kTimes, kSubjects);
    EXPECT_TRUE(Enabled(kFlag1));
    EXPECT_TRUE(Enabled(kSubject1));
    Check(kDangerous, false);
    // With both masters off the times edit is disabled, although the schedule box kFlag0 is still
    // ticked: a tick counts only while its level is on.
    EnableSendOptionsControls(kMasters, page, kFlags, kTimes, kSubjects);
    EXPECT_FALSE(Enabled(kFlag0));
    EXPECT_FALSE(Enabled(kTimes));
}

TEST_F(SendOptionsPage, TheTimesEditIsRefusedWhenEmptyOrWithoutATimeNamingTheTickedBox) {
    // A message id of 0 means that no message is expected. The last case repeats the refused
    // "25:00" with the edit disabled, and it passes because a disabled edit is not checked.
    struct Case {
        const char* text;
        bool enabled;
        bool valid;
        int messageId;
    } cases[] = {
        {"10:00, 25:00", true, true, 0},
        {"25:00", true, false, IDS_FIELD_INCORRECT},
        {"10:00:00", true, false, IDS_FIELD_INCORRECT},
        {"", true, false, IDS_FIELD_NOT_DEFINED},
        {"25:00", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case begins with a fresh record, as the checks below expect exactly one message box
        // or none.
        sim.Reset();
        Start();
        Check(kFlag0, false);
        // Only the second schedule box is ticked, so the message has to carry its caption and not
        // that of the first box in the map.
        Check(kFlag1, true);
        SetDlgItemTextA(page, kTimes, c.text);
        // The state is set directly on the edit, without the masters, so validation is tested
        // apart from the enabling rules.
        EnableWindow(GetDlgItem(page, kTimes), c.enabled);
        EXPECT_EQ(ValidateSendOptionsPage(page, kFlags, kTimes, kSubjects), c.valid);
        if (!c.messageId) {
            EXPECT_TRUE(sim.MessageBoxes().empty());
            continue;
        }
        ASSERT_EQ(sim.MessageBoxes().size(), 1u);
        char expected[300];
        // The resource text is a format string with a place for the field name. Building the
        // expected message from it keeps the test independent of the exact wording.
        snprintf(expected, sizeof expected, LoadResString(c.messageId).c_str(), "Send critical by schedule");
        EXPECT_EQ(sim.MessageBoxes()[0].text, expected);
        EXPECT_EQ(sim.MessageBoxes()[0].owner, page);
    }
}

}  // namespace
