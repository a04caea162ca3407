// The list dialog and the message box with a list: previews, buttons and their answers, focus, the list
// kept current while the closing result refreshes, and the templates in both languages.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dialog_templates.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "pickers/list_dialogs.h"
#include "pickers_fixture.h"
#include "resources/resource.h"

namespace {

using Names = std::set<std::string>;

// Opens the list dialog and the message box with a list, answers them from queued actions and
// compares results, texts, focus and control styles. A dialog call blocks until its action closes
// the window, so the action is queued before the call, or from inside a running action when one
// dialog opens another. The event bus lives from SetUp to TearDown because the open list dialog
// hears the refresh event through it. The last test creates the dialog templates by id in Russian
// and English.
class ListDialogsTest : public PickersTest {
protected:
    void SetUp() override {
        PickersTest::SetUp();
        CreateEventBus();
    }
    void TearDown() override {
        DestroyEventBus();
        PickersTest::TearDown();
    }
    static std::string ClassOf(HWND window) {
        char name[64] = {};
        GetClassNameA(window, name, sizeof name);
        return name;
    }
    // Many client codes whose joined text is far longer than the preview.
    static Names ManyClients(int count) {
        Names names;
        // Numbers from 10000 up keep five digits for the count used here, so the set's text order
        // is also the numeric order.
        for (int i = 0; i < count; ++i) names.insert("CLIENT" + std::to_string(10000 + i));
        return names;
    }
};

struct ButtonCase {
    UINT style;
    int press;  // 0: the window is closed
    int result;
};

TEST_F(ListDialogsTest, EachButtonAndTheClosedWindowGiveTheirAnswer) {
    const Names names = {"C01", "C02"};
    const ButtonCase cases[] = {{MB_YESNOCANCEL, IDYES, IDYES}, {MB_YESNOCANCEL, IDNO, IDNO},
                                {MB_YESNOCANCEL, IDCANCEL, IDCANCEL}, {MB_YESNOCANCEL, 0, IDCANCEL},
                                {MB_OK, IDOK, IDOK}, {MB_OK, 0, IDCANCEL}};
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " pressing " + std::to_string(c.press));
        sim.Script().modalActions.push_back([&](HWND dialog) {
            // MB_OK is 0 and MB_YESNOCANCEL is 3, so the low two bits tell the two forms apart.
            EXPECT_EQ(GetDlgItem(dialog, IDYES) != nullptr, (c.style & 3) != 0);
            EXPECT_EQ(GetDlgItem(dialog, IDOK) != nullptr, (c.style & 3) == 0);
            if (c.press) Click(dialog, c.press);
            else SendMessageA(dialog, WM_CLOSE, 0, 0);
        });
        // A closed window answers IDCANCEL even in the MB_OK form, so a caller can tell closing
        // from pressing OK.
        EXPECT_EQ(ShowMessageBoxWithList(sim.MainWindow(), "Up", names, "Down", "Title", c.style), c.result);
        // An empty queue proves the dialog ran its action; otherwise its checks would be skipped
        // unseen and the action would meet the next dialog.
        EXPECT_TRUE(sim.Script().modalActions.empty());
    }
}

TEST_F(ListDialogsTest, AnEmptySetDisablesMoreAndFocusesTheFirstAnswer) {
    const Names empty;
    for (UINT style : {MB_YESNOCANCEL, MB_OK}) {
        SCOPED_TRACE(style);
        sim.Script().modalActions.push_back([&](HWND dialog) {
            EXPECT_EQ(Text(dialog), "Caption");
            EXPECT_EQ(ItemText(dialog, IDC_MESSAGE_UPPER_TEXT), "");
            EXPECT_EQ(ItemText(dialog, IDC_MESSAGE_NAMES), "");
            EXPECT_EQ(ItemText(dialog, IDC_MESSAGE_LOWER_TEXT), "Lower");
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_MESSAGE_MORE)));
            // More takes the focus when there are names to show, but it is disabled for an empty
            // set, so the focus goes to OK or Yes.
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, style == MB_OK ? IDOK : IDYES));
            Click(dialog, style == MB_OK ? IDOK : IDNO);
        });
        ShowMessageBoxWithList(sim.MainWindow(), nullptr, empty, "Lower", "Caption", style);
    }
}

TEST_F(ListDialogsTest, ALongSetShowsItsFirstThousandCharactersAndMoreShowsItWhole) {
    // 200 names of 11 characters and 199 separators of 2 make 2598 characters.
    const Names names = ManyClients(200);
    std::string whole;
    for (const std::string& name : names) whole += (whole.empty() ? "" : ", ") + name;
    ASSERT_GT(whole.size(), 1000u);
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, IDC_MESSAGE_UPPER_TEXT), "Unable to close positions because of shorts for clients: ");
        // The cut is by characters, not names, and adds no dots to the text: 76 names with
        // separators take 988, so the preview ends with the 77th name, CLIENT10076, and its comma.
        EXPECT_EQ(ItemText(dialog, IDC_MESSAGE_NAMES), whole.substr(0, 1000));
        EXPECT_EQ(ItemText(dialog, IDC_MESSAGE_LOWER_TEXT), "");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_MESSAGE_MORE)));
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_MESSAGE_MORE));
        sim.Script().modalActions.push_back([&](HWND list) {
            // The list is a popup owned by the message box; for such a window GetParent returns
            // the owner.
            EXPECT_EQ(GetParent(list), dialog);
            // The fixture's Text stops at 2047 characters, too few for 2598, so the longer read is
            // used here.
            EXPECT_EQ(GetDlgItemString(list, IDC_LIST_NAMES), whole);
            Click(list, IDOK);
        });
        // SendMessage returns after the nested list has closed, so the action can go on with the
        // message box.
        Click(dialog, IDC_MESSAGE_MORE);
        // Back in the message box, which is still open.
        EXPECT_TRUE(IsWindow(dialog));
        Click(dialog, IDOK);
    });
    EXPECT_EQ(ShowMessageBoxWithList(sim.MainWindow(), "Unable to close positions because of shorts for clients: ",
                                     names, nullptr, "Close positions", MB_OK),
              IDOK);
}

// Takes the refresh after the list dialog, to show that the dialog lets it pass.
struct LaterSubscriber {
    int refreshes = 0;
    static bool Callback(void* self, int, INT_PTR, INT_PTR, INT_PTR) {
        ++static_cast<LaterSubscriber*>(self)->refreshes;
        return false;
    }
};

TEST_F(ListDialogsTest, TheListFollowsItsSetOnEachRefreshWhileOpen) {
    Names names = {"C01"};
    LaterSubscriber later;
    sim.Script().modalActions.push_back([&](HWND list) {
        EXPECT_EQ(Text(list), "Список клиентов");
        HWND edit = GetDlgItem(list, IDC_LIST_NAMES);
        EXPECT_EQ(Text(edit), "C01");
        EXPECT_TRUE(GetWindowLongPtrA(edit, GWL_STYLE) & ES_READONLY);
        // Subscribing from inside the action puts this one behind the open dialog on the bus; if
        // the dialog claimed the event, the count would stay 0.
        SubscribeEvent(kEventClosingResultRefreshed, &later, LaterSubscriber::Callback);
        // The dialog reads the caller's own set again on a refresh, so the set must outlive it;
        // the codes go in unsorted and come out in set order.
        names.insert({"C02", "C00"});
        EXPECT_EQ(Text(edit), "C01");  // nothing changes before the refresh
        EXPECT_FALSE(FireEvent(kEventClosingResultRefreshed, 0, 0, 0));
        EXPECT_EQ(Text(edit), "C00, C01, C02");
        EXPECT_EQ(later.refreshes, 1);
        SendMessageA(list, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(ShowListDlg(sim.MainWindow(), names), 0);
    // The closed dialog has left the bus; the later subscriber still hears.
    names.clear();
    EXPECT_FALSE(FireEvent(kEventClosingResultRefreshed, 0, 0, 0));
    EXPECT_EQ(later.refreshes, 2);
    // The subscriber is a local object, so it leaves the bus before it goes out of scope.
    UnsubscribeAllEvents(&later);

    sim.Script().modalActions.push_back([&](HWND list) { Click(list, IDOK); });
    // OK gives 1 where closing the window gave 0, and an empty set opens the dialog as well.
    EXPECT_EQ(ShowListDlg(sim.MainWindow(), names), 1);
}

struct TemplateControl {
    int id;
    const char* className;
    LONG_PTR style;  // bits that must be set
    bool border;
    const char* english;
    const char* russian;  // null: any text
};

TEST_F(ListDialogsTest, TemplatesHoldEveryControlInBothLanguages) {
    const std::vector<TemplateControl> box = {
        {IDC_MESSAGE_UPPER_TEXT, "Static", 0, false, nullptr, nullptr},
        {IDC_MESSAGE_NAMES, "Static", SS_ENDELLIPSIS, true, nullptr, nullptr},
        {IDC_MESSAGE_MORE, "Button", 0, false, "More...", "Подробно..."},
        {IDC_MESSAGE_LOWER_TEXT, "Static", 0, false, nullptr, nullptr}};
    auto with = [&](std::vector<TemplateControl> buttons) {
        std::vector<TemplateControl> all = box;
        all.insert(all.end(), buttons.begin(), buttons.end());
        return all;
    };
    const struct {
        int templateId;
        // The two message box templates have an empty caption, as the caption is given with the
        // call.
        const char* english;
        const char* russian;
        std::vector<TemplateControl> controls;
    } cases[] = {
        {IDD_MESSAGE_WITH_LIST_YES_NO, "", "",
         with({{IDYES, "Button", 0, false, "Yes", "Да"}, {IDNO, "Button", 0, false, "No", "Нет"},
               {IDCANCEL, "Button", 0, false, "Cancel", "Отмена"}})},
        {IDD_MESSAGE_WITH_LIST_OK, "", "", with({{IDOK, "Button", 0, false, "OK", "OK"}})},
        {IDD_LIST_DLG, "Clients", "Список клиентов",
         {{IDC_LIST_NAMES, "Edit", ES_MULTILINE | ES_READONLY | WS_VSCROLL, true, nullptr, nullptr},
          {IDOK, "Button", 0, false, "OK", "OK"}}},
    };
    for (bool russian : {true, false}) {
        const LANGID language = russian ? MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)
                                        : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.templateId) + (russian ? " ru" : " en"));
            HWND dialog = CreateTemplateDialog(c.templateId, language, sim.MainWindow());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(Text(dialog), russian ? c.russian : c.english);
            for (const TemplateControl& control : c.controls) {
                HWND item = GetDlgItem(dialog, control.id);
                ASSERT_NE(item, nullptr) << control.id;
                EXPECT_STRCASEEQ(ClassOf(item).c_str(), control.className) << control.id;
                // Masking first checks that the wanted bits are set and ignores the rest; a wanted
                // 0 passes for any style.
                EXPECT_EQ(GetWindowLongPtrA(item, GWL_STYLE) & control.style, control.style) << control.id;
                // The dialog manager may turn a border into a sunken edge.
                const bool border = (GetWindowLongPtrA(item, GWL_STYLE) & WS_BORDER) ||
                                    (GetWindowLongPtrA(item, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
                if (control.border) {
                    EXPECT_TRUE(border) << control.id;
                }
                // A null text skips the check, for controls filled at run time.
                if (const char* text = russian ? control.russian : control.english) {
                    EXPECT_EQ(Text(item), text);
                }
                ExpectInsideDialog(dialog, PlacedRect(dialog, item), control.id);
            }
            DestroyWindow(dialog);
        }
    }
}

}  // namespace
