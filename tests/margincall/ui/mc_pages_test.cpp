// What the margin-call pages share: the path fields, the SMS template toggles, the field refusal and the
// margin status texts that the notices, the pages and the status-changes window word alike.
#include <gtest/gtest.h>

#include <string>

#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "host_test.h"
#include "margincall/ui/mc_pages.h"
#include "resources/resource.h"
#include "resources/status_texts.h"

namespace {

// Control ids of the page's four children. The helpers are given the page and one of these ids, so
// the ids must stay distinct within the page.
constexpr int kField = 1200, kToggle = 1201, kEdit = 1202, kLabel = 1203;

// The fixture builds a bare popup window with real child controls instead of a dialog template, so
// the helpers act on real window text, check states, focus and properties.
class MarginCallPage : public HostTest {
protected:
    void PrepareTest() override {
        // The tests compare English wording, so the language is fixed before a text is loaded.
        UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        page = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        // The caption "Choose" matters: it is what the field must show again once its path is
        // cleared. The width of 90 is what makes a long file name too wide.
        CreateWindowExA(0, "BUTTON", "Choose", WS_CHILD | BS_PUSHBUTTON, 0, 0, 90, 20, page,
                        reinterpret_cast<HMENU>(kField), nullptr, nullptr);
        CreateWindowExA(0, "BUTTON", "", WS_CHILD | BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_ICON, 0, 0, 20, 20, page,
                        reinterpret_cast<HMENU>(kToggle), nullptr, nullptr);
        // The three letters give the selection test a known range, 0 to 3.
        CreateWindowExA(0, "EDIT", "abc", WS_CHILD | WS_VISIBLE, 0, 30, 90, 20, page, reinterpret_cast<HMENU>(kEdit),
                        nullptr, nullptr);
        CreateWindowExA(0, "STATIC", "Template for e-mail subject", WS_CHILD, 0, 60, 90, 20, page,
                        reinterpret_cast<HMENU>(kLabel), nullptr, nullptr);
    }
    void FinishTest() override {
        // Clearing the field takes its path property off the button while the window still exists;
        // window properties have to be removed before the window is destroyed.
        InitPathField(page, kField, nullptr);
        DestroyWindow(page);
    }
    std::string Caption(int id) {
        // The buffer holds 299 characters, well over the 124 of the longest file name used here,
        // so a shortened caption comes from the field and not from this copy.
        char text[300] = "";
        GetDlgItemTextA(page, id, text, sizeof text);
        return text;
    }

    HWND page = nullptr;
};

TEST_F(MarginCallPage, APathFieldRemembersTheWholePathAndShowsItsFileName) {
    EXPECT_TRUE(InitPathField(page, kField, "C:\\notices\\body.txt"));
    EXPECT_EQ(GetPathField(page, kField), "C:\\notices\\body.txt");
    EXPECT_EQ(Caption(kField), "body.txt");
    // A second path replaces the first; an empty one empties the field as null does.
    InitPathField(page, kField, "D:\\other\\sms.txt");
    EXPECT_EQ(GetPathField(page, kField), "D:\\other\\sms.txt");
    for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
        // The path is set again in each pass; otherwise the null pass would start from a field
        // already emptied by the "" pass and prove nothing.
        InitPathField(page, kField, "D:\\other\\sms.txt");
        InitPathField(page, kField, empty);
        EXPECT_EQ(GetPathField(page, kField), "");
        EXPECT_EQ(Caption(kField), "Choose");
        // The property must be gone from the button, not just hold an empty string.
        EXPECT_EQ(GetPropA(GetDlgItem(page, kField), kPathProp), nullptr);
    }
}

TEST_F(MarginCallPage, AFileNameWiderThanTheButtonIsShortenedWhileThePathStaysWhole) {
    const std::string path = "C:\\templates\\" + std::string(120, 'n') + ".txt";
    InitPathField(page, kField, path.c_str());
    EXPECT_EQ(GetPathField(page, kField), path);
    const std::string shown = Caption(kField);
    // The folder part "C:\templates\" has 13 characters, so the limit is the length of the bare
    // file name: 137 - 13 = 124. The caption must be shorter than that.
    EXPECT_LT(shown.size(), path.size() - 13);
    EXPECT_NE(shown.find("..."), std::string::npos) << shown;
}

TEST_F(MarginCallPage, ChoosingATemplateFillsTheFieldAndCancellingKeepsIt) {
    InitPathField(page, kField, "C:\\old.txt");
    // An empty chosen file plays the user cancelling the file dialog.
    sim.Script().chosenFile = "";
    EXPECT_FALSE(ChooseTemplateField(page, kField));
    EXPECT_EQ(GetPathField(page, kField), "C:\\old.txt");
    sim.Script().chosenFile = "C:\\notices\\new.txt";
    EXPECT_TRUE(ChooseTemplateField(page, kField));
    EXPECT_EQ(GetPathField(page, kField), "C:\\notices\\new.txt");
    // The cancelled attempt opened the dialog too, hence two calls. The assertion stops the test
    // before the list is indexed.
    ASSERT_EQ(sim.CountCalls(host_entry::SelectFile), 2);
    // The 28 characters are the dialog title with the separator after it; the remaining arguments
    // are not compared.
    EXPECT_EQ(sim.CallsTo(host_entry::SelectFile)[0].args.substr(0, 28), "Choose notify template file|");
}

TEST_F(MarginCallPage, APressedToggleMeansTheSmsUsesTheEmailTemplate) {
    // The state is inverted: own = true leaves the button released, own = false presses it.
    // Reading it back must return the value that was loaded.
    for (bool own : {true, false}) {
        LoadSmsTemplateToggle(page, kToggle, own);
        EXPECT_EQ(IsDlgButtonChecked(page, kToggle) == BST_CHECKED, !own);
        EXPECT_EQ(SmsTemplateToggleUse(page, kToggle), own);
    }
}

TEST_F(MarginCallPage, AnInvalidFieldIsNamedByItsLabelAndTakesTheFocusWithItsTextSelected) {
    // The page is created hidden, so it is shown before its edit is expected to take the focus.
    ShowWindow(page, SW_SHOW);
    ReportInvalidField(page, kEdit, kLabel, IDS_FIELD_INCORRECT);
    ASSERT_EQ(sim.MessageBoxes().size(), 1u);
    EXPECT_EQ(sim.MessageBoxes()[0].text, "Value of field \"Template for e-mail subject\" is incorrect.");
    EXPECT_EQ(sim.MessageBoxes()[0].caption, "Error");
    // The flags are compared whole, so a further button or icon flag would fail here.
    EXPECT_EQ(sim.MessageBoxes()[0].flags, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(GetFocus(), GetDlgItem(page, kEdit));
    // Both start values differ from the expected 0 and 3, so the checks pass only if EM_GETSEL
    // really filled them in.
    DWORD start = 1, end = 0;
    SendDlgItemMessageA(page, kEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 3u);
}

TEST_F(MarginCallPage, MarginStatusTexts) {
    // Status 3 has a name but no condition, and values on either side of the range 0 to 3 give
    // empty texts instead of failing.
    const struct {
        int status;
        const char* text;
        const char* condition;
    } cases[] = {
        {0, "Restriction", "less than corrected margin"},
        {1, "Demand", "less than initial margin"},
        {2, "Closing", "less than minimal margin"},
        {3, "Normal", ""},
        {4, "", ""},
        {-1, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MarginStatusText(c.status), c.text) << c.status;
        EXPECT_EQ(StatusConditionText(c.status), c.condition) << c.status;
    }
    EXPECT_EQ(ShortPositionText(), "Unallowable short position");
}

}  // namespace
