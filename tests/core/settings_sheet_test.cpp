// The module's pages in the terminal's settings window: which pages the sheet lists under which parent,
// which wait for their save, pages the terminal could not create, and the scrolling of a page.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings_sheet.h"
#include "failing_disk.h"
#include "hostsim.h"
#include "model/market_table.h"
#include "module_fixture.h"
#include "resources/resource.h"
#include "settings/ui/settings_pages.h"
#include "sheet_pages_fixture.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "" for equal texts, else the first line where they part, as each has it.
std::string DifferingLine(const std::string& a, const std::string& b) {
    if (a == b) return "";
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const size_t start = a.rfind('\n', at ? at - 1 : 0);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return a.substr(from, a.find('\n', at) - from) + " | " + b.substr(from, b.find('\n', at) - from);
}

class SettingsSheetTest : public ModuleTest {
protected:
    void BuildMarket() override {}
    void TearDown() override {
        EnableAllMarkets();
        settings_testing::SetLoadReadRetries(10, nullptr);
        beforeStart = nullptr;
        ModuleTest::TearDown();
        sim.SetPluginCallbacks(nullptr);
    }
    // Restarts the module on this settings text and opens the sheet by the module's command.
    void OpenSheet(const std::string& iniText) {
        Begin(iniText);
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        callbacks = module->GetCallbackTable();
        sim.SetPluginCallbacks(&callbacks);
        module->OpenSettings();
    }
    size_t PagesWithCallbacks() const {
        size_t count = 0;
        for (const SETTINGS_PAGE& page : sheet.Pages()) count += page.Save != nullptr;
        return count;
    }

    SimSettingsSheet& sheet = HostSim::Instance().SettingsSheet();
    PLUGIN_CALLBACK_TABLE callbacks = {};
};

const std::vector<std::string> kTree = {
    "Vantrel",
    "  Sending margin calls",
    "    Spot market margin call types",
    "      Discounts schema",
    "      Other schemas",
    "    Derivatives market margin call types",
    "      Neg. fund balance",
    "      Adequacy funds level",
    "      Adequacy funds level (open pos.)",
    "      Collateral liquidity ratio",
    "      Planned collateral liquidity ratio",
    "      Composite criterion",
    "      Gross limit excess",
    "      Arbitrary risk parameter",
    "    Sending by e-mail",
    "    Sending by UID",
    "  Position rollover",
    "    Rollover parameters",
    "    Order parameters",
    "    Classes and instruments",
    "    Internal closing",
    "  FX position rollover",
    "    Rollover parameters",
    "    Classes and instruments",
    "  Closing positions",
    "    Templates",
    "    Order parameters",
    "    FX market parameters",
};
const std::vector<std::string> kTypeSTree = {
    "  Margin positions rollover",
    "    1 phase",
    "      Rollover parameters",
    "      Order parameters",
    "    2 phase (OTC-REPO-overnight)",
    "      Rollover parameters",
    "      Order parameters",
};

TEST_F(SettingsSheetTest, PagesByClosingStyleAndMarketsWithTheirParentsTitlesAndPendingSaves) {
    struct Case {
        const char* ini;
        bool stock, derivatives, fx;
        size_t records, pending;
    } cases[] = {
        {"", true, true, true, 29, 26},
        {"ClosePositionStyle=Other\r\n", false, true, false, 29, 26},
        {"ClosePositionStyle=types\r\n", true, true, true, 36, 31},
        {"ClosePositionStyle=TypeS\r\n", true, false, false, 36, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        Begin(c.ini);
        SetMarketEnabled(kStockMarketId, c.stock);
        SetMarketEnabled(kDerivativesMarketId, c.derivatives);
        SetMarketEnabled(kFxMarketId, c.fx);
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        callbacks = module->GetCallbackTable();
        sim.SetPluginCallbacks(&callbacks);
        module->OpenSettings();
        ASSERT_TRUE(sheet.IsOpen());
        ASSERT_EQ(sheet.Pages().size(), c.records);
        std::vector<std::string> tree = kTree;
        if (c.records == 36) tree.insert(tree.end(), kTypeSTree.begin(), kTypeSTree.end());
        tree.push_back("  Data storage");
        EXPECT_EQ(sheet.Tree(), tree);
        EXPECT_EQ(PagesWithCallbacks(), c.pending);
        std::set<HWND> pending;
        for (const SETTINGS_PAGE& page : sheet.Pages()) {
            if (page.Save) pending.insert(page.window);
            EXPECT_EQ(GetParent(page.window), sheet.PageArea());
            EXPECT_EQ(page.reserved, 0u);
        }
        EXPECT_EQ(SettingsPagesAwaitingSave(), pending);
        // The root and the two market-type groups carry no settings; every other page does.
        for (size_t i = 0; i < sheet.Pages().size(); ++i) {
            const bool none = i == 0 || i == 2 || i == 5;
            EXPECT_EQ(sheet.Pages()[i].context == nullptr, none) << i;
        }
        sheet.Close();
    }
}

TEST_F(SettingsSheetTest, OkWritesTheFileOnceAfterTheLastSaveInAnyOrderAndCancelWritesNothing) {
    OpenSheet("");
    const std::string before = ReadFile(iniPath);
    sheet.PressCancel();
    EXPECT_EQ(ReadFile(iniPath), before);

    module->OpenSettings();
    // The last page saves first: the file waits for every other page.
    for (int i = static_cast<int>(sheet.Pages().size()) - 1; i >= 0; --i) sheet.saveOrder.push_back(i);
    sheet.saveOrder.push_back(0);
    const std::vector<SETTINGS_PAGE> pages = sheet.Pages();
    for (size_t i = 0; i + 1 < pages.size(); ++i) {
        if (pages[i].Save) pages[i].Save(pages[i].window, pages[i].context);
    }
    EXPECT_EQ(ReadFile(iniPath), before);
    EXPECT_EQ(SettingsPagesAwaitingSave().size(), 1u);
    sheet.Close();

    module->OpenSettings();
    sheet.saveOrder = {28, 3, 1, 14};
    for (int i = 0; i < static_cast<int>(sheet.Pages().size()); ++i) sheet.saveOrder.push_back(i);
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_NE(ReadFile(iniPath), before);
    EXPECT_TRUE(SettingsPagesAwaitingSave().empty());
}

// A page shows the settings object the sheet hands it, the one it saves into: with another object the one
// that the module's getters read, every page loaded again shows the same as before, on every control.
TEST_F(SettingsSheetTest, EveryPageLoadsTheSettingsItIsHanded) {
    OpenSheet("ClosePositionStyle=TypeS\r\nSmtpServerPort=2525\r\nSendMCByTraderMsg=1\r\nComment=Note\r\n"
              "CloseByMarginLevel=1\r\nRolloverSpot=1\r\nOTCMinOrderValue=100\r\nCLGOLevel=1.5\r\n"
              "UnsedGlobalLimitQuota=0.3\r\n[VantrelFX]\r\nRolloverFx=1\r\n");
    auto loadAll = [&] {
        for (const SETTINGS_PAGE& page : sheet.Pages()) {
            if (page.Load) page.Load(page.window, page.context);
        }
        return ShownControls(sheet);
    };
    const std::vector<ShownControl> shown = loadAll();
    {
        const CVantrel_Settings other;
        ASSERT_EQ(VantrelSettings(), &other);
        const std::vector<ShownControl> again = loadAll();
        ASSERT_EQ(again.size(), shown.size());
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(again[i].shown, shown[i].shown) << "control " << i;
    }
    g_settings = module->GetSettings();
}

// A program that holds the settings file without sharing it (a backup, a scan) from before the module
// starts, for a moment or for long: the menus, built before the settings are loaded, meet the file held;
// the load waits for it half a second at a time. A file let go while the load waits is read whole: the
// window, the menu and the offline mode show what it holds, and the OK and the shut-down leave the file
// as they leave it unheld. A file held longer is said unread, and nothing is written into it.
TEST_F(SettingsSheetTest, ASettingsFileHeldOverTheStartIsReadWholeOrSaidUnreadAndNeverLosesAKey) {
    const std::string text =
        "ClosePositionStyle=TypeS\r\nOfflineMode=1\r\nRolloverSpot=0\r\nSmtpServerPort=2525\r\n"
        "MoveMarginalAccounts=A1, A2\r\nOTCMinOrderValue=100\r\nLastMoveMarginalRepoRate0=7.5\r\n"
        "LastMoveMarginalClass=RPMA\r\n[VantrelFX]\r\nRolloverFx=1\r\n";
    auto offered = [this](int localId) {
        return GetMenuState(module->GetHostMenu(), static_cast<UINT>(module->LocalIdToHostId(localId)),
                            MF_BYCOMMAND) != static_cast<UINT>(-1);
    };
    // The file as an unheld start, an OK and a shut-down leave it.
    OpenSheet(text);
    ASSERT_EQ(sheet.Pages().size(), 36u);
    EXPECT_EQ(sheet.PressOk(), -1);
    module->Shutdown();
    const std::string unheld = ReadFile(iniPath);
    ASSERT_NE(unheld.find("ClosePositionStyle=TypeS"), std::string::npos);

    for (int heldMs : {0, 500, 1000, 2000, 4000, 6000, 12000, 45000}) {
        SCOPED_TRACE(std::to_string(heldMs) + " ms");
        HANDLE held = INVALID_HANDLE_VALUE;
        int waitedMs = 0;
        beforeStart = [&] {
            sim.Script().language = LANG_ENGLISH;
            sim.Script().subLanguage = SUBLANG_ENGLISH_US;
            WriteFileBytes(iniPath, unheld);
            if (heldMs) held = CreateFileA(iniPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        };
        settings_testing::SetLoadReadRetries(10, [&] {
            waitedMs += 500;
            if (held != INVALID_HANDLE_VALUE && waitedMs >= heldMs) {
                CloseHandle(held);
                held = INVALID_HANDLE_VALUE;
            }
        });
        Begin(text);
        const bool readAtLoad = held == INVALID_HANDLE_VALUE;
        // The hold ends later.
        if (!readAtLoad) CloseHandle(held);
        // The load waits four and a half seconds at least, and not for ever.
        if (heldMs <= 4000) {
            EXPECT_TRUE(readAtLoad);
        }
        if (heldMs >= 45000) {
            EXPECT_FALSE(readAtLoad);
        }
        bool saidUnread = false;
        for (const auto& message : sim.MessageWindow()) {
            saidUnread |= message.text.find("could not be read") != std::string::npos;
        }
        EXPECT_EQ(saidUnread, !readAtLoad);
        if (readAtLoad) {
            EXPECT_TRUE(offered(ID_CMD_MARGIN_ROLLOVER));
            EXPECT_FALSE(offered(ID_CMD_POSITION_ROLLOVER));
            EXPECT_TRUE(offered(ID_CMD_FX_ROLLOVER));
            EXPECT_TRUE(CVantrel_FileOnlyValues::GetOfflineMode());
        }
        callbacks = module->GetCallbackTable();
        sim.SetPluginCallbacks(&callbacks);
        module->OpenSettings();
        ASSERT_TRUE(sheet.IsOpen());
        if (readAtLoad) {
            EXPECT_EQ(sheet.Pages().size(), 36u);
        }
        EXPECT_EQ(sheet.PressOk(), -1);
        // A file not read at the load is read at the OK instead of written.
        if (!readAtLoad) {
            EXPECT_EQ(DifferingLine(ReadFile(iniPath), unheld), "");
        }
        module->Shutdown();
        EXPECT_EQ(DifferingLine(ReadFile(iniPath), unheld), "");
    }
}

// OK on a disk that refuses the settings file: the file stays as it was and one message names it, even
// when a page saves again after the last one.
TEST_F(SettingsSheetTest, OkOnAFailingDiskKeepsTheFileAndSaysSoOnce) {
    OpenSheet("");
    const std::string before = ReadFile(iniPath);
    const size_t messages = sim.MessageWindow().size();
    for (int i = 0; i < static_cast<int>(sheet.Pages().size()); ++i) sheet.saveOrder.push_back(i);
    sheet.saveOrder.push_back(1);
    {
        FailingDisk failing(nullptr, iniPath.substr(0, iniPath.find_last_of('\\')), DiskFault::ReadOnly);
        EXPECT_EQ(sheet.PressOk(), -1);
        EXPECT_GT(failing.FailedWrites(), 0);
    }
    EXPECT_EQ(ReadFile(iniPath), before);
    ASSERT_EQ(sim.MessageWindow().size(), messages + 1);
    EXPECT_NE(sim.MessageWindow()[messages].text.find(iniPath), std::string::npos) << sim.MessageWindow()[messages].text;
    EXPECT_EQ(settings->GetLastSaveError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(SettingsSheetTest, ASecondRequestForgetsTheEarlierPages) {
    OpenSheet("");
    const HWND earlier = sheet.Pages()[1].window;
    ASSERT_TRUE(sheet.RequestPages());
    EXPECT_EQ(sheet.Pages().size(), 29u);
    EXPECT_EQ(SettingsPagesAwaitingSave().count(earlier), 0u);
    EXPECT_EQ(SettingsPagesAwaitingSave().size(), 26u);
}

// The terminal's own words on its window follow its language, as the pages' do; a page shown is the
// tree's choice, with the path to it open.
TEST_F(SettingsSheetTest, TheWindowSpeaksTheTerminalsLanguageAndShowsAPageWithItsPathOpen) {
    const struct {
        WORD language, subLanguage;
        const char* caption;
        const char* cancel;
    } kLanguages[] = {{LANG_RUSSIAN, SUBLANG_DEFAULT, "\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8", "\xCE\xF2\xEC\xE5\xED\xE0"},
                      {LANG_ENGLISH, SUBLANG_ENGLISH_US, "Settings", "Cancel"}};
    for (const auto& c : kLanguages) {
        SCOPED_TRACE(c.caption);
        Begin("");
        sim.Script().language = c.language;
        sim.Script().subLanguage = c.subLanguage;
        callbacks = module->GetCallbackTable();
        sim.SetPluginCallbacks(&callbacks);
        module->OpenSettings();
        ASSERT_TRUE(sheet.IsOpen());
        char text[64] = {};
        GetWindowTextA(sheet.Window(), text, sizeof text);
        EXPECT_STREQ(text, c.caption);
        GetWindowTextA(GetDlgItem(sheet.Window(), IDCANCEL), text, sizeof text);
        EXPECT_STREQ(text, c.cancel);
        // "Adequacy funds level" under "Derivatives market margin call types" under "Sending margin calls".
        sheet.Show(7);
        HWND tree = FindWindowExA(sheet.Window(), nullptr, WC_TREEVIEWA, nullptr);
        HTREEITEM item = TreeView_GetSelection(tree);
        ASSERT_NE(item, nullptr);
        char title[128] = {};
        TVITEMA chosen = {};
        chosen.mask = TVIF_TEXT;
        chosen.hItem = item;
        chosen.pszText = title;
        chosen.cchTextMax = sizeof title;
        TreeView_GetItem(tree, &chosen);
        EXPECT_STREQ(title, sheet.Pages()[7].title);
        int depth = 0;
        for (HTREEITEM parent = TreeView_GetParent(tree, item); parent; parent = TreeView_GetParent(tree, parent), ++depth) {
            EXPECT_TRUE(TreeView_GetItemState(tree, parent, TVIS_EXPANDED) & TVIS_EXPANDED);
        }
        EXPECT_EQ(depth, 3);
        sheet.PressCancel();
    }
}

TEST_F(SettingsSheetTest, APageTheTerminalCouldNotCreateIsLeftOutWithItsPagesAndTheSheetStillSaves) {
    Begin("");
    // The second page created is "Sending margin calls": it and its fourteen pages are left out.
    sim.Script().createModelessFailures = {2};
    sim.Script().language = LANG_ENGLISH;
    sim.Script().subLanguage = SUBLANG_ENGLISH_US;
    callbacks = module->GetCallbackTable();
    sim.SetPluginCallbacks(&callbacks);
    const std::string before = ReadFile(iniPath);
    module->OpenSettings();
    ASSERT_EQ(sheet.Pages().size(), 14u);
    EXPECT_EQ(sheet.Tree()[1], "  Position rollover");
    EXPECT_EQ(SettingsPagesAwaitingSave().size(), 13u);
    ASSERT_EQ(sim.MessageBoxes().size(), 1u);
    EXPECT_NE(sim.MessageBoxes()[0].text.find("\"Sending margin calls\""), std::string::npos)
        << sim.MessageBoxes()[0].text;
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_TRUE(SettingsPagesAwaitingSave().empty());
    EXPECT_NE(ReadFile(iniPath), before);
}

TEST_F(SettingsSheetTest, AnUnavailablePageDisablesEveryControlAtAnyDepth) {
    OpenSheet("");
    HWND page = sheet.Pages()[1].window;
    HWND group = CreateWindowExA(0, "BUTTON", "", WS_CHILD | BS_GROUPBOX, 0, 0, 10, 10, page, nullptr, nullptr, nullptr);
    HWND inner = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 10, 10, group, nullptr, nullptr, nullptr);
    DisablePageControls(page, nullptr);
    EXPECT_FALSE(IsWindowEnabled(group));
    EXPECT_FALSE(IsWindowEnabled(inner));
}

TEST(SettingsPageTitle, CutTo127Characters) {
    char title[128];
    memset(title, 'x', sizeof title);
    const std::string longText(300, 'a');
    CopyPageTitle(title, longText.c_str());
    EXPECT_EQ(std::string(title), std::string(127, 'a'));
    CopyPageTitle(title, "Templates");
    EXPECT_STREQ(title, "Templates");
    CopyPageTitle(title, nullptr);
    EXPECT_STREQ(title, "");
}

TEST_F(SettingsSheetTest, APageScrollsByLinePageThumbAndWheelInsideItsRange) {
    OpenSheet("");
    HWND page = sheet.Pages()[3].window;
    struct Case {
        UINT message;
        WPARAM wParam;
        int from;
        int to;
    } cases[] = {
        {WM_VSCROLL, SB_LINEDOWN, 0, 50},
        {WM_VSCROLL, SB_LINEUP, 120, 70},
        {WM_VSCROLL, SB_LINEUP, 20, 0},
        {WM_VSCROLL, SB_PAGEDOWN, 100, 300},
        {WM_VSCROLL, SB_PAGEUP, 100, 0},
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 250), 0, 250},
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 250), 10, 10},
        {WM_VSCROLL, SB_ENDSCROLL, 10, 10},
        {WM_VSCROLL, SB_TOP, 250, 0},
        {WM_VSCROLL, SB_BOTTOM, 0, 301},  // the last position that shows a whole page
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 120, 70},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 120, 20},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 30, 0},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 120, 170},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 100), 120, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << " " << c.wParam << " from " << c.from);
        SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 500, 200, c.from, 0};
        SetScrollInfo(page, SB_VERT, &info, FALSE);
        EXPECT_EQ(ScrollingPageProc(page, c.message, c.wParam, 0), 0);
        EXPECT_EQ(GetScrollPos(page, SB_VERT), c.to);
    }
}

TEST_F(SettingsSheetTest, APageShorterThanAtCreationScrollsOverTheDifference) {
    OpenSheet("");
    HWND page = sheet.Pages()[1].window;
    RECT client = {};
    GetClientRect(page, &client);
    const int height = client.bottom - client.top;
    SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(page, SB_VERT, &info));
    EXPECT_EQ(info.nMax, height);
    RECT frame = {};
    GetWindowRect(page, &frame);
    SetWindowPos(page, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - 100,
                 SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(page, &client);
    ASSERT_TRUE(GetScrollInfo(page, SB_VERT, &info));
    EXPECT_EQ(static_cast<int>(info.nPage), client.bottom - client.top + 1);
    SendMessageA(page, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(GetScrollPos(page, SB_VERT), info.nMax - static_cast<int>(info.nPage) + 1);
}

}  // namespace
