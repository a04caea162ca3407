// The settings page "Sending by UID" in the terminal's settings window: what its controls store in
// section "Vantrel2", what it refuses, and when it reloads the code/UID pair file.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resources/mc_spot_pages_ids.h"
#include "resources/resource.h"
#include "settings/pair_files.h"
#include "sheet_pages_fixture.h"

namespace {

// Works the page's controls in a simulated terminal and checks what pressing OK leaves behind:
// stored keys, message boxes, focus and the loaded code/UID map. A test opens the sheet, changes
// controls, presses OK and, where the stored values must also be shown again, reopens the sheet.
// PressOk gives -1 when everything was accepted and otherwise the index of the refusing page. A
// loaded map is handed over through a command to the main window, so the loading test first routes
// those commands to the module and then pumps messages until the loader is gone.
constexpr char kUidSendingTitle[] = "Sending by UID";

// A window procedure carries no object, so it reaches the module through this global. The pointer
// is borrowed from the fixture, which clears it before its base class is torn down.
CVantrel_Module* g_module = nullptr;
WNDPROC g_mainProc = nullptr;

// The terminal hands the commands of its main window to the module, the loaders' hand-over included.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A command the module handles ends here. One it declines, any other message, or anything that
    // comes while no module is set goes on to the window's former procedure.
    if (message == WM_COMMAND && g_module && g_module->OnWindowMessage(window, message, wParam, lParam)) return 0;
    return CallWindowProcA(g_mainProc, window, message, wParam, lParam);
}

class UidSendingPageTest : public SheetPagesTest {
protected:
    void TearDown() override {
        // The loaders are stopped first, while the module and the routed procedure are still in
        // place; the former procedure goes back before the base class takes the rest down.
        CVantrel_NoticeChannels::StopPairFileLoaders(5000);
        if (g_mainProc) SetWindowLongPtrA(sim.MainWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainProc));
        g_mainProc = nullptr;
        g_module = nullptr;
        SheetPagesTest::TearDown();
    }
    // Call this once per test: a second call would save MainWindowProc as its own former
    // procedure, and an unhandled message would then recurse without end.
    void RouteMainWindowCommands() {
        g_module = module.get();
        g_mainProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(sim.MainWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MainWindowProc)));
    }
    // Pumps messages until the UID loader has handed its map over; at most a few seconds.
    bool WaitForUidLoader() {
        const DWORD deadline = GetTickCount() + 10000;
        // With no loader running the result is true at once, so a test that must know that loading
        // started checks the thread handle before it waits.
        while (GetPairFileLoaderThread(kUIDPairKind)) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            // The dispatch may just have completed the hand-over; asking again here avoids a
            // needless wait of up to 50 ms.
            if (!GetPairFileLoaderThread(kUIDPairKind)) break;
            const DWORD now = GetTickCount();
            if (now >= deadline) return false;
            // The short limit brings the loop back to the handle and the deadline even when no
            // message arrives.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        return true;
    }
    // A client without UIDs gives an empty set rather than a null pointer, so a failed load shows
    // up as an unequal set and not as a crash.
    std::set<int> UidsOf(const char* client) const {
        const std::set<int>* uids = settings->FindClientUIDs(client, "MC0001");
        return uids ? *uids : std::set<int>();
    }
    void ChoosePairFile(int page, const std::string& path) {
        // The answer is put in place before the click, because the click is what asks for a file.
        sim.Script().chosenFile = path;
        sheet.Click(page, IDC_UID_PAIRS_CHOOSE);
    }
};

TEST_F(UidSendingPageTest, ControlsAreStoredUnderTheirKeysAndShownAgain) {
    const std::string pairs = folder.NewFile("uids", ".txt", "C1=5\n");
    int page = OpenSheet("", kUidSendingTitle);
    // Every channel starts off, and with them the controls that serve them.
    for (int id : {IDC_UID_MC2Y_EMAILS, IDC_UID_ADDRESSES, IDC_UID_FOLDERS, IDC_UID_PAIRS_FILE, IDC_UID_PAIRS_CHOOSE}) {
        EXPECT_FALSE(IsWindowEnabled(sheet.Control(page, id))) << id;
    }
    sheet.SetCheck(page, IDC_UID_TRADER_MSG, true);
    sheet.SetCheck(page, IDC_UID_MC2Y, true);
    sheet.SetCheck(page, IDC_UID_MC2Y_EMAILS, true);
    sheet.SetText(page, IDC_UID_ADDRESSES, "a@x.ru, ,b@y.ru");
    // Each line is one folder. The spaces around the second are trimmed, and the three are stored
    // and shown again joined by semicolons.
    sheet.SetText(page, IDC_UID_FOLDERS, "C:\\out\\one\r\n C:\\out\\two \r\nC:\\out\\three");
    sheet.SetCheck(page, IDC_UID_SMS, true);
    ChoosePairFile(page, pairs);
    EXPECT_EQ(sheet.PressOk(), -1);

    struct Case {
        const char* key;
        std::string value;
    } cases[] = {
        {"SendMCByTraderMsg", "1"},
        {"SendMCByMC2Y", "1"},
        {"SendMc2yEmails", "1"},
        {"Mc2yEmails", "a@x.ru,b@y.ru"},
        {"SendMCBySMS", "1"},
        {"CodeUIDsPairsFile", pairs},
        {"MC2YFolders", "C:\\out\\one;C:\\out\\two;C:\\out\\three"},
    };
    for (const Case& c : cases) EXPECT_EQ(Key(c.key), c.value) << c.key;
    EXPECT_EQ(settings->GetMC2YFolders().size(), 3u);

    page = Reopen(kUidSendingTitle);
    EXPECT_EQ(sheet.Text(page, IDC_UID_ADDRESSES), "a@x.ru, b@y.ru");
    EXPECT_EQ(sheet.Text(page, IDC_UID_FOLDERS), "C:\\out\\one;C:\\out\\two;C:\\out\\three");
    EXPECT_EQ(sheet.Text(page, IDC_UID_PAIRS_FILE), pairs);
    for (int id : {IDC_UID_TRADER_MSG, IDC_UID_MC2Y, IDC_UID_MC2Y_EMAILS, IDC_UID_SMS}) {
        EXPECT_TRUE(sheet.IsChecked(page, id)) << id;
    }

    // Every channel off: the pair file's name is still saved, the folders and addresses as they stand.
    sheet.SetCheck(page, IDC_UID_TRADER_MSG, false);
    // This also clears the tick for e-mail copies, which is why SendMc2yEmails is expected to be 0
    // although no step here unticks it.
    sheet.SetCheck(page, IDC_UID_MC2Y, false);
    sheet.SetCheck(page, IDC_UID_SMS, false);
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Key("SendMCByMC2Y"), "0");
    EXPECT_EQ(Key("SendMc2yEmails"), "0");
    EXPECT_EQ(Key("CodeUIDsPairsFile"), pairs);
}

TEST_F(UidSendingPageTest, UntickingMc2yUnticksAndDisablesItsEMailCopies) {
    const int page = OpenSheet("SendMCByMC2Y=1\r\nSendMc2yEmails=1\r\nMc2yEmails=a@x.ru\r\nMC2YFolders=C:\\out\r\n", kUidSendingTitle);
    EXPECT_TRUE(sheet.IsChecked(page, IDC_UID_MC2Y_EMAILS));
    EXPECT_TRUE(IsWindowEnabled(sheet.Control(page, IDC_UID_ADDRESSES)));
    sheet.SetCheck(page, IDC_UID_MC2Y, false);
    EXPECT_FALSE(sheet.IsChecked(page, IDC_UID_MC2Y_EMAILS));
    EXPECT_FALSE(IsWindowEnabled(sheet.Control(page, IDC_UID_MC2Y_EMAILS)));
    EXPECT_FALSE(IsWindowEnabled(sheet.Control(page, IDC_UID_ADDRESSES)));
    // Ticking MC2Y again only enables the e-mail box; its earlier tick is not brought back.
    sheet.SetCheck(page, IDC_UID_MC2Y, true);
    EXPECT_TRUE(IsWindowEnabled(sheet.Control(page, IDC_UID_MC2Y_EMAILS)));
    EXPECT_FALSE(sheet.IsChecked(page, IDC_UID_MC2Y_EMAILS));
}

TEST_F(UidSendingPageTest, RefusalsNameTheFieldFocusItAndLeaveTheFileAsItWas) {
    const std::string pairs = folder.NewFile("uids", ".txt", "C1=5\n");
    // Each case spoils one field and keeps the others acceptable, so the message and the focus can
    // come from that field alone. Addresses made only of commas and blanks count as not defined,
    // while folders made only of semicolons and line breaks count as incorrect. The cases without
    // e-mail copies may leave the addresses empty.
    struct Case {
        const char* what;
        bool emails;
        const char* addresses;
        const char* folders;
        bool pairFile;
        const char* message;
        int focus;
    } cases[] = {
        {"no address", true, " , ,", "C:\\out", true,
         "Value of field \"Send e-mail to addresses (comma separated)\" is not defined.", IDC_UID_ADDRESSES},
        {"no pair file", false, "", "C:\\out", false, "Value of field \"File pairs of code and UID\" is not defined.",
         IDC_UID_PAIRS_FILE},
        {"no folder text", false, "", "", true, "Value of field \"Folders for MC2Y (semicolons separated)\" is not defined.",
         IDC_UID_FOLDERS},
        {"only semicolons", false, "", ";;\r\n;", true,
         "Value of field \"Folders for MC2Y (semicolons separated)\" is incorrect.", IDC_UID_FOLDERS},
    };
    // The opener fills this in, and the case body captures it by reference, so it sees the index
    // of the sheet that was really opened.
    int page = -1;
    RefuseOnOneSheet([&] { page = OpenSheet("", kUidSendingTitle); }, cases, [&](const Case& c) {
        SCOPED_TRACE(c.what);
        const std::string before = FileText();
        sheet.SetCheck(page, IDC_UID_MC2Y, true);
        sheet.SetCheck(page, IDC_UID_MC2Y_EMAILS, c.emails);
        sheet.SetText(page, IDC_UID_ADDRESSES, c.addresses);
        sheet.SetText(page, IDC_UID_FOLDERS, c.folders);
        if (c.pairFile) ChoosePairFile(page, pairs);
        // Without the report nothing is shown; only the answer tells.
        const size_t boxes = sim.MessageBoxes().size();
        EXPECT_EQ(sheet.Validate(false), page);
        EXPECT_EQ(sim.MessageBoxes().size(), boxes);
        EXPECT_EQ(sheet.PressOk(), page);
        ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(sim.MessageBoxes().back().text, c.message);
        EXPECT_EQ(sim.MessageBoxes().back().caption, "Error");
        EXPECT_EQ(sim.MessageBoxes().back().flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(Focused(), sheet.Control(page, c.focus));
        EXPECT_EQ(FileText(), before);
    });
}

TEST_F(UidSendingPageTest, AnotherPairFileIsLoadedAtOnceWhileAChannelIsOnTheSameInOtherLettersIsNot) {
    const std::string first = folder.NewFile("first", ".txt", "C1=5\n");
    const std::string second = folder.NewFile("second", ".txt", "C1=7\n");
    Begin("SendMCBySMS=1\r\nCodeUIDsPairsFile=" + first + "\r\n");
    // Routing has to stand before the first wait, whose pumping delivers the loader's hand-over.
    RouteMainWindowCommands();
    ASSERT_TRUE(WaitForUidLoader());
    EXPECT_EQ(UidsOf("C1"), std::set<int>{5});

    sim.Script().language = LANG_ENGLISH;
    sim.Script().subLanguage = SUBLANG_ENGLISH_US;
    callbacks = module->GetCallbackTable();
    sim.SetPluginCallbacks(&callbacks);
    int page = Reopen(kUidSendingTitle);
    ChoosePairFile(page, second);
    EXPECT_EQ(sheet.PressOk(), -1);
    // Asked before any message is pumped, since the wait below lasts until this handle is gone.
    // The new map then replaces the old one: C1 has 7 alone, not 5 and 7.
    EXPECT_NE(GetPairFileLoaderThread(kUIDPairKind), nullptr);
    ASSERT_TRUE(WaitForUidLoader());
    EXPECT_EQ(UidsOf("C1"), std::set<int>{7});

    // The same file named in capitals: nothing is read again.
    std::string upper = second;
    // The cast to unsigned char keeps toupper defined for path characters outside ASCII, which may
    // be negative as plain char.
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    page = Reopen(kUidSendingTitle);
    ChoosePairFile(page, upper);
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Key("CodeUIDsPairsFile"), upper);
    // No message was pumped since OK, so a null handle means that no loader was started, not that
    // one has already finished.
    EXPECT_EQ(GetPairFileLoaderThread(kUIDPairKind), nullptr);

    // With every channel off another file is named but not read.
    page = Reopen(kUidSendingTitle);
    sheet.SetCheck(page, IDC_UID_SMS, false);
    ChoosePairFile(page, first);
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(Key("CodeUIDsPairsFile"), first);
    EXPECT_EQ(GetPairFileLoaderThread(kUIDPairKind), nullptr);
    EXPECT_EQ(UidsOf("C1"), std::set<int>{7});
}

}  // namespace
