// The module's toolbar: the control under the host's toolbar parent, its buttons and images, the band
// handed to the host whatever the host answers, and taking it back.
#include <algorithm>
#include <string>

#include "framework/support/front_toolbar.h"
#include "framework/support/logger.h"
#include "ui_fixture.h"

namespace {

// Runs a CFrontToolbar against the simulated host and compares what the common control holds with
// what the host was told. SetUp adds a logger, two icons and the menu map to the base fixture,
// which must go first because it creates the module. Button builds the descriptions given to
// Create, and Logged searches the text that reached the host's log sink. The main path is Create,
// checks on window and band, then Destroy, while sim.Script() sets how the host behaves.
class ToolbarTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        int level = 2;
        InitLogger(&level);
        // CopyIcon gives handles the test owns; the shared ones from LoadIcon must not be passed
        // to DestroyIcon in TearDown.
        icons[0] = CopyIcon(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION)));
        icons[1] = CopyIcon(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_WARNING)));
        module->AddMenuMapEntry(7001, 40003);
        module->AddMenuMapEntry(7002, 40002);
    }
    void TearDown() override {
        for (HICON icon : icons) DestroyIcon(icon);
        // The base teardown resets the simulator and deletes the module, so the logger is closed
        // while both still stand.
        CloseLogger();
        UiTest::TearDown();
    }

    static TOOLBAR_BUTTON Button(int image, int id, BYTE style, const char* text, INT_PTR ownText = 0) {
        TOOLBAR_BUTTON button = {};
        button.button.iBitmap = image;
        button.button.idCommand = id;
        button.button.fsState = TBSTATE_ENABLED;
        button.button.fsStyle = style;
        button.button.iString = ownText;
        button.text = text;
        return button;
    }

    bool Logged(const std::string& text) const {
        for (const HostCall& call : sim.CallsTo(host_entry::LogSink)) {
            if (call.args.find(text) != std::string::npos) return true;
        }
        return false;
    }

    HICON icons[2] = {};
    const HOST_TOOLBAR_ID id = {{9, 8, 7, 6, 5, 4, 3, 2, 1}};
};

TEST_F(ToolbarTest, ButtonsImagesAndTheBandHandedToTheHost) {
    static const char kOwnText[] = "Own";
    CFrontToolbar toolbar(id, 16, icons, 2);
    const TOOLBAR_BUTTON buttons[] = {Button(1, 7001, 0x12, "Margin Call"),
                                      Button(0, 7002, 0x10, "", reinterpret_cast<INT_PTR>(kOwnText))};
    const std::string caption(200, 'c');
    ASSERT_TRUE(toolbar.Create(caption.c_str(), buttons, 2));
    HWND window = toolbar.GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), sim.ToolbarParent());
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)) & 0x56001944u, 0x56001944u);
    EXPECT_EQ(ImageList_GetImageCount(toolbar.GetImageList()), 2);
    ASSERT_EQ(SendMessageA(window, TB_BUTTONCOUNT, 0, 0), 2);
    char text[64] = {};
    SendMessageA(window, TB_GETBUTTONTEXTA, 7001, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Margin Call");
    SendMessageA(window, TB_GETBUTTONTEXTA, 7002, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Own");  // an empty text keeps the button's own

    ASSERT_EQ(sim.ToolbarBands().size(), 1u);
    const HOST_TOOLBAR_DESC& band = sim.ToolbarBands().begin()->second;
    EXPECT_EQ(band.size, 168);
    EXPECT_EQ(band.toolbar, window);
    // The 200-character caption is cut to 127 and still ends in a zero, or the string built here
    // would run on past them.
    EXPECT_EQ(std::string(band.caption), std::string(127, 'c'));
    EXPECT_GT(band.width, 0);
    EXPECT_GT(band.height, 0);
    EXPECT_EQ(sim.CountCalls(host_entry::ApplyToolbarTheme), 1);

    // Local ids are the module's commands; one without a host id changes nothing.
    toolbar.CheckButton(40003, false, true);
    EXPECT_TRUE(SendMessageA(window, TB_ISBUTTONCHECKED, 7001, 0));
    // True takes 7001 as the host id itself; with false, 40003 went through the menu map and
    // reached the same button.
    toolbar.CheckButton(7001, true, false);
    EXPECT_FALSE(SendMessageA(window, TB_ISBUTTONCHECKED, 7001, 0));
    // Button 7001 was created with image 1, so reading 0 afterwards proves that the change
    // arrived.
    toolbar.SetButtonImage(40003, false, 0);
    EXPECT_EQ(SendMessageA(window, TB_GETBITMAP, 7001, 0), 0);
    toolbar.CheckButton(40999, false, true);
    toolbar.SetButtonImage(40999, false, 1);
    // Button 7002 began with image 0 and would show 1 had the unmapped 40999 fallen on it.
    EXPECT_EQ(SendMessageA(window, TB_GETBITMAP, 7002, 0), 0);

    toolbar.Destroy();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(sim.ToolbarBands().empty());
    EXPECT_EQ(toolbar.GetImageList(), nullptr);
}

// Hosts answer the band calls in their own way; the toolbar stands whatever they say, and the answers
// go to the log.
TEST_F(ToolbarTest, TheHostsAnswersAreLoggedNotJudged) {
    for (int answer : {0, 1, -5}) {
        SCOPED_TRACE(answer);
        // Keeps the previous round's log lines and removal calls out of this round's checks.
        sim.ClearCalls();
        sim.Script().toolbarAnswer = answer;
        CFrontToolbar toolbar(id, 32, icons, 2);
        const TOOLBAR_BUTTON button = Button(0, 7001, 0x12, "Margin Call");
        EXPECT_TRUE(toolbar.Create("Vantrel", &button, 1));
        // Logged matches substrings and this text also begins the removal line, so it has to be
        // checked before Destroy.
        EXPECT_TRUE(Logged("The host answered " + std::to_string(answer) + " to the toolbar band"));
        toolbar.Destroy();
        EXPECT_TRUE(Logged("The host answered " + std::to_string(answer) + " to the toolbar band's removal"));
        // Counted before the toolbar's destructor runs, so the one removal is Destroy's own.
        EXPECT_EQ(sim.CountCalls(host_entry::RemoveToolbar), 1);
    }
}

TEST_F(ToolbarTest, NoWindowNoBand) {
    sim.Script().noToolbarParent = true;
    CFrontToolbar toolbar(id, 16, icons, 2);
    // Without a parent window Create fails before it offers the host a band.
    EXPECT_FALSE(toolbar.Create("Vantrel", nullptr, 0));
    EXPECT_EQ(toolbar.GetWindow(), nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::AddToolbar), 0);
}

}  // namespace
