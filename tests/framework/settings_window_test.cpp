// The simulated terminal's settings window: the order in which it calls the pages a module hands it,
// driven by a small module of three pages whose callbacks write down each call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostsim.h"

namespace {

// Checks how the simulated settings window takes a module's pages through opening, validation,
// saving and closing. Opening it sends a request that OnRequest answers with three real child
// windows; the window then calls the page callbacks, each of which appends a line here for the
// tests to compare. The callbacks are plain functions that know nothing of the fixture, so they
// share their state through globals, which SetUp must reset before it opens the window. A test
// clears the log before its own action to leave out the calls made on opening.
std::vector<std::string> g_pageCalls;  // what the fake module was asked to do with its pages
std::vector<HWND> g_windows;       // the pages the fake module created, in tree order
HWND g_requestWindow = nullptr;
int g_refusingPage = -1;           // the page (index of g_windows) whose Validate refuses
int g_requests = 0;
// The request hands out a pointer to this array, so it has to outlive OnRequest.
SETTINGS_PAGE g_pages[3];

// Only windows of the latest request have a number; a handle from an earlier one gives "unknown".
std::string Name(HWND page) {
    for (size_t i = 0; i < g_windows.size(); ++i) {
        if (g_windows[i] == page) return "page" + std::to_string(i);
    }
    return "unknown";
}

void Load(HWND page, void*) { g_pageCalls.push_back("Load " + Name(page)); }
void Enable(HWND page, void*) { g_pageCalls.push_back("Enable " + Name(page)); }
int Validate(HWND page, int report) {
    g_pageCalls.push_back("Validate " + Name(page) + " " + std::to_string(report));
    // With no refusing page the index falls back to 0, which keeps the lookup in range, and the
    // second condition accepts every page. With g_refusingPage at 1, page1 gives 0, a refusal, and
    // page2 gives 1.
    return page != g_windows[g_refusingPage < 0 ? 0 : g_refusingPage] || g_refusingPage < 0;
}
void Save(HWND page, void*) { g_pageCalls.push_back("Save " + Name(page)); }
void FileChanged() { g_pageCalls.push_back("112"); }

// A root group page and two pages with callbacks, the second under the first.
int OnRequest(int requestId, int* buffer, int size) {
    // Returning 0 leaves a request unanswered. The size is checked before the buffer is treated as
    // the structure.
    if (requestId != kRequestSettingsPages || size != static_cast<int>(sizeof(SETTINGS_PAGES_REQUEST))) return 0;
    auto* request = reinterpret_cast<SETTINGS_PAGES_REQUEST*>(buffer);
    ++g_requests;
    g_requestWindow = request->window;
    g_windows.clear();
    const char* titles[] = {"Module", "General", "Details"};
    for (int i = 0; i < 3; ++i) {
        SETTINGS_PAGE& page = g_pages[i];
        // Clears what an earlier request left, so the root page is sure to have null callbacks.
        page = SETTINGS_PAGE{};
        HWND window = CreateWindowExA(0, "STATIC", titles[i], WS_CHILD, 0, 0, 100, 100, request->window, nullptr,
                                      nullptr, nullptr);
        // For a child window the menu argument is the control's identifier; the tests reach this
        // field by 1001.
        CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 50, 20, window, reinterpret_cast<HMENU>(1001), nullptr,
                        nullptr);
        g_windows.push_back(window);
        page.window = window;
        // Each page hangs under the one before it, whose window is already in g_windows. This
        // gives the tree Module, General, Details.
        page.parent = i == 0 ? nullptr : g_windows[i - 1];
        snprintf(page.title, sizeof page.title, "%s", titles[i]);
        if (i > 0) {
            page.Load = Load;
            page.Enable = Enable;
            page.Validate = Validate;
            page.Save = Save;
        }
    }
    request->pages = g_pages;
    request->count = 3;
    return 1;
}

class SettingsWindowTest : public testing::Test {
protected:
    void SetUp() override {
        sim.Reset();
        g_pageCalls.clear();
        g_refusingPage = -1;
        g_requests = 0;
        callbacks.size = sizeof callbacks;
        callbacks.OnHostRequest = OnRequest;
        callbacks.OnSettingsFileChanged = FileChanged;
        sim.SetPluginCallbacks(&callbacks);
        // Opening asks for the pages at once, so the callbacks must be registered by now.
        GetHostEntry<host_entry::OpenSettings>(sim.Functions())("Module");
    }
    void TearDown() override {
        sim.Reset();
        // The callback table is a member of the fixture, so the simulated terminal, which outlives
        // the test, must not keep a pointer to it.
        sim.SetPluginCallbacks(nullptr);
    }

    HostSim& sim = HostSim::Instance();
    SimSettingsSheet& sheet = HostSim::Instance().SettingsSheet();
    PLUGIN_CALLBACK_TABLE callbacks = {};
};

TEST_F(SettingsWindowTest, OpeningAsksForThePagesInThePageAreaAndLoadsThenEnablesEach) {
    ASSERT_TRUE(sheet.IsOpen());
    EXPECT_EQ(g_requestWindow, sheet.PageArea());
    EXPECT_EQ(sheet.Tree(), (std::vector<std::string>{"Module", "  General", "    Details"}));
    // Each page is loaded and enabled before the next one is touched. The root has no callbacks
    // and never appears.
    EXPECT_EQ(g_pageCalls, (std::vector<std::string>{"Load page1", "Enable page1", "Load page2", "Enable page2"}));
    EXPECT_EQ(sheet.ShownPage(), 0);
    EXPECT_EQ(sheet.FindPage("Details"), 2);
}

TEST_F(SettingsWindowTest, OkStopsAtTheFirstRefusalWithThatPageShownAndSavesNothing) {
    g_refusingPage = 1;
    g_pageCalls.clear();
    // PressOk returns the index of the page that refused, or -1 when the settings were saved.
    EXPECT_EQ(sheet.PressOk(), 1);
    EXPECT_TRUE(sheet.IsOpen());
    EXPECT_EQ(sheet.ShownPage(), 1);
    // IsWindowVisible is also false when a parent is hidden, so the page's visibility says
    // something only if the sheet itself is visible.
    EXPECT_TRUE(IsWindowVisible(g_windows[1]) || !IsWindowVisible(sheet.Window()));
    EXPECT_EQ(g_pageCalls, (std::vector<std::string>{"Validate page1 1"}));
}

TEST_F(SettingsWindowTest, OkAfterEveryPageAcceptsSavesEachThenTellsTheModuleAndDestroysThePages) {
    g_pageCalls.clear();
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(g_pageCalls, (std::vector<std::string>{"Validate page1 1", "Validate page2 1", "Save page1", "Save page2",
                                                 "112"}));
    EXPECT_FALSE(sheet.IsOpen());
    // g_windows still holds the old handles, which lets IsWindow tell that the pages were
    // destroyed.
    for (HWND window : g_windows) EXPECT_FALSE(IsWindow(window));
}

TEST_F(SettingsWindowTest, CancelCallsNothingAndDestroysThePages) {
    // An edit made before cancelling shows that a changed page is neither validated nor saved.
    sheet.SetText(1, 1001, "typed");
    g_pageCalls.clear();
    SendMessageA(sheet.Window(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(g_pageCalls.empty());
    EXPECT_FALSE(sheet.IsOpen());
    for (HWND window : g_windows) EXPECT_FALSE(IsWindow(window));
}

TEST_F(SettingsWindowTest, HooksReorderSavesSkipReportsOrValidationAndAskAgain) {
    EXPECT_EQ(sheet.Text(2, 1001), "");
    sheet.SetText(2, 1001, "12");
    EXPECT_EQ(sheet.Text(2, 1001), "12");

    ASSERT_TRUE(sheet.RequestPages());
    // SetUp caused the first request and RequestPages the second. OnRequest then rebuilt
    // g_windows, so the check that follows shows the sheet took over the new pages.
    EXPECT_EQ(g_requests, 2);
    EXPECT_EQ(sheet.Pages()[1].window, g_windows[1]);

    // Page 0 may stand in the order although it has no Save; it is passed over.
    sheet.saveOrder = {2, 1, 0};
    sheet.validateReport = false;
    g_pageCalls.clear();
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(g_pageCalls, (std::vector<std::string>{"Validate page1 0", "Validate page2 0", "Save page2", "Save page1",
                                                 "112"}));

    // The successful OK closed the sheet, so it is opened anew. The save order set above still
    // holds, as the last expectation shows.
    GetHostEntry<host_entry::OpenSettings>(sim.Functions())("Module");
    sheet.validateBeforeSave = false;
    // Page 1 would refuse, but with validation off it is not asked, and saving goes ahead.
    g_refusingPage = 1;
    g_pageCalls.clear();
    EXPECT_EQ(sheet.PressOk(), -1);
    EXPECT_EQ(g_pageCalls, (std::vector<std::string>{"Save page2", "Save page1", "112"}));
}

INT_PTR CALLBACK EmptyPageProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(SettingsWindowTest, TheDialogServiceFailsOnTheScriptedCalls) {
    // An empty child dialog: the template, then no menu, the default class and no title.
    struct alignas(4) {
        // The structure is 18 bytes long and has 2-byte alignment, so the three words follow it
        // without a gap, as the dialog manager expects. The template itself must start on a 4-byte
        // boundary, hence the alignas.
        DLGTEMPLATE header = {WS_CHILD, 0, 0, 0, 0, 100, 100};
        WORD menu = 0, windowClass = 0, title = 0;
    } page;
    // Calls are counted from 1, so 2 makes created[1] null. The failed call still counts among the
    // three logged.
    sim.Script().createModelessFailures = {2};
    auto create = GetHostEntry<host_entry::CreateModeless>(sim.Functions());
    std::vector<HWND> created;
    for (int i = 0; i < 3; ++i) {
        created.push_back(create(GetModuleHandleA(nullptr), &page, nullptr, 1, sheet.PageArea(), EmptyPageProc, 0));
    }
    EXPECT_NE(created[0], nullptr);
    EXPECT_EQ(created[1], nullptr);
    EXPECT_NE(created[2], nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::CreateModeless), 3);
}

}  // namespace
