// Plug-in windows and dialogs created by the simulated terminal as real windows: binding, messages,
// saved layouts, deletion, modal and modeless dialogs and the application dialog's protocol.
#include <cstring>
#include <vector>

#include "framework/host/front_client.h"
#include "framework/ui/base_dlg.h"
#include "themes_control.h"
#include "ui_fixture.h"
#include "ui_resources.h"

namespace {

// Drives plug-in windows and dialogs with real Win32 messages and checks both their own state and
// the calls recorded by the simulated host. TestWindow notes the commands it receives, FormDialog
// its loads, saves and values, and SpinDialog supplies spin precision and limits from plain
// fields. Modal dialogs are driven from inside DoModal by actions that must be queued in
// sim.Script() beforehand. Windows and modeless dialogs are made with new and, once created, are
// deleted along with their window, so the deletion counters live outside the objects and are
// zeroed by the tests that read them.
int g_deleted = 0;

class TestWindow : public CYPluginChildWnd {
public:
    TestWindow() : CYPluginChildWnd("Test window", 4711) {}
    ~TestWindow() override { ++g_deleted; }
    // Records the id as it arrives, after any translation by the module's menu map, and reports
    // true for notification code 0, the one menu commands carry.
    int OnWindowCommand(int commandId, int notifyCode, HWND) override {
        commands.push_back(commandId);
        return notifyCode == 0;
    }
    std::vector<int> commands;
};

using PluginWindow = UiTest;

TEST_F(PluginWindow, HostCreatesTheWindowInItsFrameAndTheHookBindsIt) {
    // There is no delete at the end: the fixture's teardown destroys the host's frames, and the
    // object goes with its window.
    auto* window = new TestWindow();
    HWND hwnd = window->Create("", "", WS_CHILD | WS_VISIBLE, 10, 20, 300, 200, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetWindowObject(hwnd), window);
    EXPECT_STREQ(window->GetWindowClassName(), "CPluginRootChildWnd");
    EXPECT_TRUE(IsWindowClass(hwnd, "cpluginrootchildwnd"));
    EXPECT_TRUE(IsWindowClass(window->HostFrameWindow(), "HostWindow"));
    EXPECT_EQ(window->GetMdiClient(), sim.MdiClient());
    const auto created = sim.CallsTo(host_entry::CreatePluginWindow);
    ASSERT_EQ(created.size(), 1u);
    // The position passes unchanged, but the host is asked for a larger size than the caller gave:
    // 300 becomes 309 and 200 becomes 219.
    EXPECT_NE(created[0].args.find("|10,20,309,219"), std::string::npos) << created[0].args;
    EXPECT_EQ(sim.CountCalls(host_entry::ActivateFrame), 1);  // a visible window brings its frame forward

    // A second Create keeps the window and asks the host for nothing.
    EXPECT_EQ(window->Create("", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, nullptr), hwnd);
    EXPECT_EQ(sim.CountCalls(host_entry::CreatePluginWindow), 1);

    // The hook is gone: a later window of the thread is nobody's.
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Zero user data is the sign that no object was bound to this window.
    EXPECT_EQ(GetWindowLongPtrA(other, GWLP_USERDATA), 0);
    DestroyWindow(other);
}

TEST_F(PluginWindow, PlacementWithDefaultsAndHiddenWindows) {
    const WINDOWPLACEMENT all = CYPluginChildWnd::MakePlacement(CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    EXPECT_EQ(all.length, 44u);
    // The right and bottom edges must stay CW_USEDEFAULT too. Adding position and size would spoil
    // them: 0x80000000 + 0x80000000 wraps to 0 in 32 bits.
    for (LONG v : {all.rcNormalPosition.left, all.rcNormalPosition.top, all.rcNormalPosition.right,
                   all.rcNormalPosition.bottom, all.ptMinPosition.x, all.ptMaxPosition.y}) {
        EXPECT_EQ(v, static_cast<LONG>(CW_USEDEFAULT));
    }
    auto* window = new TestWindow();
    // The style lacks WS_VISIBLE, and that alone keeps the frame from being activated.
    ASSERT_NE(window->Create("", "", WS_CHILD, 0, 0, 100, 100, nullptr), nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::ActivateFrame), 0);
}

TEST_F(PluginWindow, MessagesReachTheirOperations) {
    auto* window = new TestWindow();
    HWND hwnd = window->Create("", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, nullptr);
    ASSERT_NE(hwnd, nullptr);
    module->AddMenuMapEntry(50001, 7);
    // Creation sends messages of its own, so the calls are cleared before the default procedure's
    // count is checked.
    sim.ClearCalls();

    MINMAXINFO info = {};
    EXPECT_EQ(SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(sim.CountCalls(host_entry::DefaultWindowProc), 0);  // answered, never passed to the host's default procedure

    EXPECT_EQ(SendMessageA(hwnd, WM_COMMAND, 50001, 0), 0);
    SendMessageA(hwnd, WM_COMMAND, 123, 0);
    // 50001 has a map entry and arrives as 7; 123 has none and arrives as it was sent.
    EXPECT_EQ(window->commands, (std::vector<int>{7, 123}));

    // The preset text makes a message that writes nothing show up as a failure.
    char name[256] = "unchanged";
    SendMessageA(hwnd, kMsgGetPluginName, 0, reinterpret_cast<LPARAM>(name));
    EXPECT_STREQ(name, QueryPluginName(false));
    SendMessageA(hwnd, kMsgGetPluginName, 0, 0);  // a null buffer does nothing

    SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("title"));
    EXPECT_GE(sim.CountCalls(host_entry::DefaultWindowProc), 1);  // unhandled messages go to the host's default procedure
}

TEST_F(PluginWindow, ObjectIsDeletedExactlyOnceWhicheverGoesFirst) {
    g_deleted = 0;
    auto* first = new TestWindow();
    HWND hwnd = first->Create("", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // The window takes its object with it, so the pointer is dead after this call.
    DestroyWindow(hwnd);
    EXPECT_EQ(g_deleted, 1);

    auto* second = new TestWindow();
    hwnd = second->Create("", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, nullptr);
    ASSERT_NE(hwnd, nullptr);
    delete second;
    // The destructor destroys the window, and that must not delete the object a second time: the
    // count goes from 1 to 2, not 3.
    EXPECT_EQ(g_deleted, 2);
    EXPECT_FALSE(IsWindow(hwnd));

    // Closing through the host destroys its frame, and the window with it.
    auto* third = new TestWindow();
    hwnd = third->Create("", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, nullptr);
    // The object is gone when SendMessage returns, so the checks use the counter and the handle,
    // not the pointer.
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(g_deleted, 3);
    EXPECT_FALSE(IsWindow(hwnd));
}

// ----- saved layout -------------------------------------------------------------------------------

std::vector<uint8_t> Bytes(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> bytes;
    for (int32_t v : values) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        // Copies the four bytes in memory order, lowest first on Windows: 4711 is 0x1267 and
        // becomes 67 12 00 00.
        bytes.insert(bytes.end(), p, p + 4);
    }
    return bytes;
}

TEST_F(PluginWindow, SavesItsLayoutInTwelveBytes) {
    auto* window = new TestWindow();
    HWND hwnd = window->Create("", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, nullptr);
    int target = 0;
    // The address of target merely identifies the stream; the simulator files the saved bytes
    // under it.
    SendMessageA(hwnd, kMsgSaveLayout, 0, reinterpret_cast<LPARAM>(&target));
    // The three values are the format, the window's id as given to its constructor, and the record
    // that LoadState checks.
    EXPECT_EQ(sim.StateStream().saved[&target], Bytes({20140701, 4711, 25029}));
    EXPECT_FALSE(sim.StateStream().open);
}

TEST_F(PluginWindow, ReadsOnlyWholeStreamsOfAKnownFormat) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool framed;
        bool record;
    };
    std::vector<uint8_t> truncated = Bytes({20140701, 4711, 25029});
    // Ten bytes hold the format and the id, eight in all, but just two of the record's four, so
    // the framing is accepted and the record is not.
    truncated.resize(10);
    const Case cases[] = {
        {"current", Bytes({20140701, 4711, 25029}), true, true},
        {"older", Bytes({20110711, 4711, 25029}), true, true},
        {"foreign", Bytes({12345678, 4711, 25029}), false, false},
        {"short framing", Bytes({20140701}), false, false},
        {"short record", truncated, true, false},
        {"empty", {}, false, false},
        {"other record", Bytes({20140701, 4711, 20933}), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int id = 0;
        // Reads the format and the id and, on success, leaves the stream open for LoadState. On
        // refusal it must leave nothing open, since no one then ends the stream.
        const bool framed = BeginLayoutRead(c.bytes.data(), static_cast<int>(c.bytes.size()), &id);
        EXPECT_EQ(framed, c.framed);
        if (framed) {
            EXPECT_EQ(id, 4711);
            // LoadState works on an object that has no window yet, so Create is not called.
            TestWindow window;
            EXPECT_EQ(window.LoadState(nullptr), c.record);
            // Whoever got true from BeginLayoutRead ends the stream, even when the record was
            // refused.
            CFrontClient::EndStateStream();
        }
        EXPECT_FALSE(sim.StateStream().open);
    }
}

// ----- dialogs --------------------------------------------------------------------------------------

class FormDialog : public CBaseDlg {
public:
    FormDialog() : CBaseDlg("Form caption", IDD_UI_FORM) {}
    ~FormDialog() override { ++deletedDialogs; }
    // The combo gets two items but no current one, so a freshly loaded form fails Validate until a
    // test selects something.
    void LoadControls() override {
        ComboAddItem(IDC_UI_COMBO, "first", 1);
        ComboAddItem(IDC_UI_COMBO, "second", 2);
        SetItemText(IDC_UI_EDIT, initialText.c_str());
        ++loads;
    }
    // The edit is checked first and the combo only if the edit passed, so a failed check shows one
    // message at most and concerns the first empty field.
    bool Validate(bool show) override {
        return CheckRequiredItem(IDC_UI_EDIT, show, IDC_UI_LABEL) && CheckRequiredItem(IDC_UI_COMBO, show, IDC_UI_LABEL);
    }
    // Reached by OK after Validate has passed; Cancel and a failed check leave both saved and
    // saves untouched.
    void SaveControls() override {
        saved = GetItemText(IDC_UI_EDIT);
        ++saves;
    }
    std::string initialText;
    std::string saved;
    int loads = 0;
    int saves = 0;
    // Static, because a modeless dialog has already been deleted when its test wants to know.
    static int deletedDialogs;
};
int FormDialog::deletedDialogs = 0;

using Dialogs = UiTest;

// SendMessage returns after the click has been handled, so a modeless dialog that closes on this
// button is already deleted by then.
void Click(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

TEST_F(Dialogs, ModalDialogEndsWithTheButtonPressed) {
    for (int button : {IDOK, IDCANCEL}) {
        sim.ClearCalls();
        FormDialog dialog;
        dialog.initialText = "value";
        HWND seen = nullptr;
        // The action runs while DoModal is in progress and captures locals by reference, which is
        // sound because they outlive the call.
        sim.Script().modalActions.push_back([&](HWND window) {
            seen = window;
            EXPECT_EQ(dialog.GetDialog(), window);
            EXPECT_EQ(Text(window), "Form caption");
            // With OK the combo needs a current item, or validation would keep the dialog open.
            SendDlgItemMessageA(window, IDC_UI_COMBO, CB_SETCURSEL, 0, 0);
            Click(window, button);
        });
        EXPECT_EQ(dialog.DoModal(nullptr), button);
        // Proves that the action ran; otherwise its expectations would have been skipped without a
        // failure.
        EXPECT_NE(seen, nullptr);
        EXPECT_EQ(dialog.saves, button == IDOK ? 1 : 0);
        EXPECT_EQ(sim.CountCalls(host_entry::ReleaseDialog), 1);
    }
    EXPECT_EQ(module->GetOpenDialogs().size(), 0u);
}

TEST_F(Dialogs, FailedValidationKeepsTheValuesAndFocusesTheField) {
    FormDialog dialog;
    dialog.initialText = "kept";
    sim.Script().modalActions.push_back([&](HWND window) {
        // Focus starts on the edit, so finding it on the combo later shows that the failed check
        // moved it.
        SetFocus(GetDlgItem(window, IDC_UI_EDIT));
        Click(window, IDOK);  // the combo has no current item
        EXPECT_TRUE(IsWindow(window));
        EXPECT_EQ(dialog.saves, 0);
        EXPECT_EQ(GetFocus(), GetDlgItem(window, IDC_UI_COMBO));
        EXPECT_EQ(Text(GetDlgItem(window, IDC_UI_EDIT)), "kept");
        ASSERT_EQ(sim.MessageBoxes().size(), 1u);
        EXPECT_EQ(sim.MessageBoxes()[0].text, "Не задано значение поля \"Client\".");
        EXPECT_EQ(sim.MessageBoxes()[0].caption, "Ошибка");
        // The mask leaves out the button flags and compares the icon alone.
        EXPECT_EQ(sim.MessageBoxes()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(sim.MessageBoxes()[0].owner, window);

        // Any current item satisfies the check, so the second OK saves and ends the dialog.
        SendDlgItemMessageA(window, IDC_UI_COMBO, CB_SETCURSEL, 1, 0);
        SetDlgItemTextA(window, IDC_UI_EDIT, "changed");
        Click(window, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(dialog.saves, 1);
    EXPECT_EQ(dialog.saved, "changed");
}

TEST_F(Dialogs, AHostThatRunsNoDialogLeavesNoHookBehind) {
    // This host returns at once without creating a dialog, so nothing ever uses up the hook that
    // waits for the new window.
    SetHostEntry<host_entry::DoModal>(sim.Functions(), [](HINSTANCE, int, DLGPROC, HWND) -> INT_PTR { return 0; });
    // The old module is destroyed first; assigning straight away would construct the second while
    // the first still existed.
    module.reset();
    module = std::make_unique<SeparatorModule>();
    FormDialog dialog;
    EXPECT_EQ(dialog.DoModal(nullptr), 0);
    // A hook left on the thread would catch this unrelated window and bind it to the dialog
    // object.
    HWND later = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetWindowLongPtrA(later, GWLP_USERDATA), 0);
    EXPECT_EQ(dialog.GetDialog(), nullptr);
    DestroyWindow(later);
}

TEST_F(Dialogs, ModelessDialogLivesInAFittedFrame) {
    // FormDialog objects of earlier tests have been counted too, so the count restarts here.
    FormDialog::deletedDialogs = 0;
    auto* dialog = new FormDialog();
    // Template 0 stands for the one given to the constructor, as GetTemplateId shows below.
    ASSERT_TRUE(dialog->CreateModeless("", 0));
    HWND frame = dialog->GetHwnd();
    HWND window = dialog->GetDialog();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(dialog->GetTemplateId(), IDD_UI_FORM);
    // Two windows are involved: GetHwnd is the host's frame and GetDialog the template's dialog,
    // made a child of it.
    EXPECT_EQ(GetParent(window), frame);
    EXPECT_EQ(sim.RegisteredDialogs().count(window), 1u);
    EXPECT_EQ(dialog->loads, 1);

    const LONG_PTR frameStyle = GetWindowLongPtrA(frame, GWL_STYLE);
    EXPECT_EQ(frameStyle & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    const LONG_PTR dialogStyle = GetWindowLongPtrA(window, GWL_STYLE);
    EXPECT_EQ(dialogStyle & (WS_CAPTION | WS_SYSMENU | WS_POPUP), 0);
    EXPECT_EQ(dialogStyle & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
    // The frame is fitted to the dialog.
    RECT dialogClient = {}, frameClient = {};
    GetClientRect(window, &dialogClient);
    GetClientRect(frame, &frameClient);
    // Client rectangles start at 0,0, so right and bottom are the width and height.
    EXPECT_EQ(frameClient.right, dialogClient.right);
    EXPECT_EQ(frameClient.bottom, dialogClient.bottom);

    SendDlgItemMessageA(window, IDC_UI_COMBO, CB_SETCURSEL, 0, 0);
    // initialText was left empty, so both the edit and the combo must be filled for OK to pass.
    SetDlgItemTextA(window, IDC_UI_EDIT, "filled");
    Click(window, IDOK);  // valid: the dialog saves and closes its frame
    EXPECT_EQ(FormDialog::deletedDialogs, 1);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(sim.RegisteredDialogs().count(window), 0u);
    EXPECT_EQ(module->GetOpenDialogs().size(), 0u);

    auto* other = new FormDialog();
    ASSERT_TRUE(other->CreateModeless("", IDD_UI_FORM));
    frame = other->GetHwnd();
    // Cancel closes without validation, although both required fields are still empty here.
    Click(other->GetDialog(), IDCANCEL);
    EXPECT_EQ(FormDialog::deletedDialogs, 2);
    EXPECT_FALSE(IsWindow(frame));
}

TEST_F(Dialogs, PlainPluginDialogIgnoresOkWhenModeless) {
    // The base class without CBaseDlg's handling: OK leaves the modeless frame open and Cancel
    // closes it.
    auto* dialog = new CYPluginDialog("plain", IDD_UI_FORM, 1);
    ASSERT_TRUE(dialog->CreateModeless("", 0));
    HWND frame = dialog->GetHwnd();
    // The frame's normal rectangle: the dialog's client area adjusted to the frame's style, one pixel
    // more each way, less the menu bar's height.
    RECT rect = {};
    GetClientRect(dialog->GetDialog(), &rect);
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongPtrA(frame, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(frame, GWL_EXSTYLE)));
    WINDOWPLACEMENT placement = {};
    // GetWindowPlacement requires the length to be set before the call.
    placement.length = sizeof placement;
    ASSERT_TRUE(GetWindowPlacement(frame, &placement));
    const RECT& normal = placement.rcNormalPosition;
    // The adjusted rectangle has a negative left and top, hence the differences. If it came to 216
    // by 139 with a menu bar of 20, the frame would be 217 wide and 120 high.
    EXPECT_EQ(normal.right - normal.left, rect.right - rect.left + 1);
    EXPECT_EQ(normal.bottom - normal.top, rect.bottom - rect.top + 1 - GetSystemMetrics(SM_CYMENU));
    Click(dialog->GetDialog(), IDOK);
    EXPECT_TRUE(IsWindow(frame));
    Click(dialog->GetDialog(), IDCANCEL);
    EXPECT_FALSE(IsWindow(frame));
}

TEST_F(Dialogs, ModelessCreationRefusedByTheHostLeavesNoFrame) {
    auto* dialog = new FormDialog();
    EXPECT_FALSE(dialog->CreateModeless("", 999));  // no such template
    // The frame made for the dialog is gone, yet its removal did not delete the object as closing
    // a finished dialog does.
    EXPECT_EQ(dialog->GetHwnd(), nullptr);
    delete dialog;  // the object survived the refusal and is its owner's
}

TEST_F(Dialogs, FocusComesBackToTheComboAfterReactivation) {
    auto* dialog = new FormDialog();
    ASSERT_TRUE(dialog->CreateModeless("", 0));
    HWND window = dialog->GetDialog();
    HWND combo = GetDlgItem(window, IDC_UI_COMBO);
    HWND frame = dialog->GetHwnd();
    SetFocus(combo);
    // An MDI child finds the window losing activation in wParam and the one gaining it in lParam.
    // Here the frame loses it, and the dialog stores its focused control as a window property.
    SendMessageA(frame, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(frame), 0);
    EXPECT_EQ(static_cast<HWND>(GetPropA(window, kLastFocusProp)), combo);
    // Moves the focus away, so that its return to the combo can be seen.
    SetFocus(GetDlgItem(window, IDC_UI_EDIT));
    // Now the frame gains activation: the stored control gets the focus back and the property is
    // removed, ready for the next round.
    SendMessageA(frame, WM_MDIACTIVATE, 0, reinterpret_cast<LPARAM>(frame));
    EXPECT_EQ(GetFocus(), combo);
    EXPECT_EQ(GetPropA(window, kLastFocusProp), nullptr);
}

// ----- spin stepping --------------------------------------------------------------------------------

class SpinDialog : public CBaseDlg {
public:
    SpinDialog() : CBaseDlg("", IDD_UI_FORM) {}
    // Both overrides ignore the control id and return the fields, so one dialog can serve all the
    // cases.
    uint16_t GetSpinPrecision(int) override { return precision; }
    double GetSpinLimit(int, bool upper) override { return upper ? upperLimit : lowerLimit; }
    uint16_t precision = 0;
    double lowerLimit = 0;
    double upperLimit = 0;
};

// Imitates the notification an up-down control sends to its parent before it moves. It is sent,
// not posted, so the edit holds the new text when Step returns.
void Step(HWND dialog, int delta) {
    NMUPDOWN change = {};
    change.hdr.hwndFrom = GetDlgItem(dialog, IDC_UI_SPIN);
    change.hdr.idFrom = IDC_UI_SPIN;
    change.hdr.code = UDN_DELTAPOS;
    change.iDelta = delta;
    SendMessageA(dialog, WM_NOTIFY, IDC_UI_SPIN, reinterpret_cast<LPARAM>(&change));
}

TEST_F(Dialogs, SpinStepsStopShortOfTheirLimits) {
    struct Case {
        const char* start;
        int delta;  // > 0 steps down
        int steps;
        uint16_t precision;
        double lower, upper;
        const char* expected;
    };
    // One step is one unit of the last decimal place, and a step that would reach a limit is
    // dropped. From 5 with both limits 0, four steps give 4, 3, 2, 1 and the last two change
    // nothing. With precision 1 and upper limit 1.8, 1,5 goes to 1,6 and 1,7, and the third step
    // is refused. With precision 2 and lower limit 1.98, 2,00 stops at 1,99.
    const Case cases[] = {
        {"5", 1, 6, 0, 0, 0, "1"},          // towards zero, never onto it
        {"0", 1, 1, 0, 0, 0, "0"},
        {"0", -1, 1, 0, 0, 0, "0"},
        {"-3", -1, 5, 0, 0, 0, "-1"},
        {"1,5", -1, 3, 1, 0, 1.8, "1,7"},   // landing on the limit is refused
        {"2,00", 1, 2, 2, 1.98, 10, "1,99"},
    };
    auto* dialog = new SpinDialog();
    ASSERT_TRUE(dialog->CreateModeless("", 0));
    HWND window = dialog->GetDialog();
    // The buddy is the edit whose number the steps change, so it must be set before the first one.
    SendDlgItemMessageA(window, IDC_UI_SPIN, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(window, IDC_UI_NUMBER)), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        dialog->precision = c.precision;
        dialog->lowerLimit = c.lower;
        dialog->upperLimit = c.upper;
        SetDlgItemTextA(window, IDC_UI_NUMBER, c.start);
        for (int i = 0; i < c.steps; ++i) Step(window, c.delta);
        EXPECT_EQ(Text(GetDlgItem(window, IDC_UI_NUMBER)), c.expected);
    }
}

TEST_F(Dialogs, DisabledPopupItemIsGreyedAndCannotBeChosen) {
    HWND owner = sim.MainWindow();
    // The second field enables the item: 1 for Open, 0 for Delete.
    const POPUP_MENU_ITEM items[] = {{10, 1, "Open"}, {11, 0, "Delete"}};
    for (int choice : {10, 11}) {
        HMENU menu = CreatePopupMenu();
        SimThemesSetPopupChoice(choice);
        // TPM_RETURNCMD makes the chosen id the result. The simulated choice of 11 falls on the
        // disabled item and comes back as 0, the same as no choice.
        const int result = TrackItemsPopupMenu(menu, TPM_RETURNCMD, POINT{0, 0}, owner, items, 2);
        EXPECT_EQ(result, choice == 10 ? 10 : 0);
        EXPECT_TRUE(GetMenuState(menu, 11, MF_BYCOMMAND) & MF_GRAYED);
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_FTYPE;
        GetMenuItemInfoA(menu, 10, FALSE, &info);
        // Each item carries its menu's handle, because MEASUREITEMSTRUCT has no field for the menu
        // and the measuring code must find the item's text through it.
        EXPECT_EQ(reinterpret_cast<HMENU>(info.dwItemData), menu);
        EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
        MEASUREITEMSTRUCT measure = {};
        measure.CtlType = ODT_MENU;
        measure.itemID = 10;
        measure.itemData = reinterpret_cast<ULONG_PTR>(menu);
        EXPECT_EQ(MeasureOwnerMenuItem(owner, &measure, nullptr), 1);
        EXPECT_GE(measure.itemHeight, static_cast<UINT>(GetSystemMetrics(SM_CYMENU)));
        EXPECT_GT(measure.itemWidth, static_cast<UINT>(35 * GetSystemMetrics(SM_CXBORDER)));
        // The menu is the caller's to destroy; a new one each round also keeps the items from
        // being added twice.
        DestroyMenu(menu);
    }
    // The choice outlasts the call, so it is put back to none for later tests.
    SimThemesSetPopupChoice(0);
}

}  // namespace
