// The closing result dialog on its real window: the counts and client lists it starts with, the staged
// orders and replies it follows while open (rejections counted once, by their status), one refresh
// per burst of events, the "More..." buttons and the template in both languages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "closing/ui/closing_result_dlg.h"
#include "dialog_templates.h"
#include "pickers/list_dialogs.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "host_test.h"
#include "resources/resource.h"

namespace {

// A file-level counter because the handler is a plain function that captures nothing. Its address
// also serves as the subscriber key when the fixture subscribes and unsubscribes.
int g_refreshes = 0;
bool CountRefresh(void*, int, INT_PTR, INT_PTR, INT_PTR) {
    ++g_refreshes;
    return false;
}

class ClosingResult : public HostTest {
protected:
    // The bus has to exist before the subscription is made, and the counter is zeroed so that a
    // test never sees refreshes counted by an earlier one.
    void PrepareTest() override {
        CreateEventBus();
        g_refreshes = 0;
        SubscribeEvent(kEventClosingResultRefreshed, &g_refreshes, CountRefresh);
    }
    // Unsubscribes under the same key that was used to subscribe, while the bus still exists.
    void FinishTest() override {
        UnsubscribeAllEvents(&g_refreshes);
        DestroyEventBus();
    }
    static std::string Item(HWND dialog, int id) { return GetDlgItemString(dialog, id); }
    static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
    // SendMessageA returns after the dialog has handled the command, so a check can follow at
    // once. The message goes straight to the dialog, so even a disabled button would appear
    // clicked; the button state needs its own check through Enabled.
    static void Click(HWND dialog, int id) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    // The timer's tick as the window gets it, without waiting for it.
    static void Tick(HWND dialog) { SendMessageA(dialog, WM_TIMER, kClosingResultTimer, 0); }
    static void Sent(int closeRequestId, int requestId, const char* client) {
        FireEvent(kEventCloseOrderSent, closeRequestId, requestId, reinterpret_cast<INT_PTR>(client));
    }
    static void Reply(int requestId, int status) { FireEvent(kEventTransReply, requestId, status, 0); }
    // Runs the dialog with the action inside it.
    void Run(const CLOSE_SENT_REQUESTS& sent, const std::vector<std::string>& failed, const CLOSE_ORDER_COUNTS& counts,
             int closeRequestId, std::function<void(HWND)> action) {
        // The action has to be queued before the dialog is shown, because the modal call below
        // returns only once the dialog is closed. That also keeps the captured references valid:
        // everything they refer to outlives the call.
        sim.Script().modalActions.push_back([&](HWND dialog) {
            action(dialog);
            // Ends the modal loop after the action, which is where the IDOK result expected below
            // comes from.
            Click(dialog, IDOK);
        });
        EXPECT_EQ(ShowClosingResultDlg(sim.MainWindow(), sent, failed, counts, closeRequestId), IDOK);
    }
};

TEST_F(ClosingResult, OrdersSentAtOnceWithoutRejection) {
    // The number counts requests while the list names clients: ids 11, 12 and 13 give 3, but C1
    // owns two of them and is named once.
    Run({{11, "C1"}, {12, "C2"}, {13, "C1"}}, {}, {}, -1, [](HWND dialog) {
        EXPECT_EQ(Item(dialog, IDC_RESULT_SENT), "Отправлено заявок: 3.");
        EXPECT_EQ(Item(dialog, IDC_RESULT_SENT_CLIENTS), "Для клиентов: C1, C2");
        EXPECT_EQ(Item(dialog, IDC_RESULT_REJECTED), "Отвергнуто заявок: 0.");
        // With no clients the label keeps its prefix and the trailing space.
        EXPECT_EQ(Item(dialog, IDC_RESULT_REJECTED_CLIENTS), "Для клиентов: ");
        EXPECT_EQ(Item(dialog, IDC_RESULT_PARTIAL),
                  "Количество заявок, не закрывающих позиции полностью из-за недостаточности активов клиента: 0");
        EXPECT_TRUE(Enabled(dialog, IDC_RESULT_SENT_MORE));
        EXPECT_FALSE(Enabled(dialog, IDC_RESULT_REJECTED_MORE));
        EXPECT_FALSE(Enabled(dialog, IDC_RESULT_PARTIAL_MORE));
    });
    // A count map, even of zeros only, opens the third group.
    Run({}, {"C3", "C3"}, {{"C3", 0}, {"C4", 2}}, -1, [](HWND dialog) {
        // Failed orders are counted per entry, so C3 given twice makes 2, though the list below
        // names it once.
        EXPECT_EQ(Item(dialog, IDC_RESULT_REJECTED), "Отвергнуто заявок: 2.");
        EXPECT_EQ(Item(dialog, IDC_RESULT_REJECTED_CLIENTS), "Для клиентов: C3");
        // C3 has a count of zero and is left out of the list; C4 with 2 is named.
        EXPECT_EQ(Item(dialog, IDC_RESULT_PARTIAL_CLIENTS), "Для клиентов: C4");
        EXPECT_FALSE(Enabled(dialog, IDC_RESULT_SENT_MORE));
        EXPECT_TRUE(Enabled(dialog, IDC_RESULT_REJECTED_MORE));
        EXPECT_TRUE(Enabled(dialog, IDC_RESULT_PARTIAL_MORE));
    });
}

// Only a rejecting status counts, and a request only once: a done or interim reply, or a second
// rejection, leaves the counts as they were.
TEST_F(ClosingResult, RepliesRejectASentRequestOnceAndOnlyByARejectingStatus) {
    // Each case gets a fresh dialog with requests 11 and 12 sent. In the third case three replies
    // to request 11 still give 1, whereas the last case rejects two different requests and gives
    // 2.
    const struct {
        std::vector<std::pair<int, int>> replies;  // request id, status
        const char* rejected;
    } cases[] = {
        {{{11, 4}}, "Отвергнуто заявок: 1."},
        {{{11, 3}, {11, 13}, {11, 1}, {11, 0}, {11, 7}}, "Отвергнуто заявок: 0."},
        {{{11, 2}, {11, 6}, {11, 14}}, "Отвергнуто заявок: 1."},
        {{{99, 4}}, "Отвергнуто заявок: 0."},  // not a request of this closing
        {{{11, 5}, {12, 8}}, "Отвергнуто заявок: 2."},
    };
    for (const auto& c : cases) {
        Run({{11, "C1"}, {12, "C2"}}, {}, {}, -1, [&](HWND dialog) {
            for (const auto& reply : c.replies) Reply(reply.first, reply.second);
            // Replies reach the labels only through the timer's refresh, so the texts are read
            // after the tick.
            Tick(dialog);
            EXPECT_EQ(Item(dialog, IDC_RESULT_REJECTED), c.rejected);
            EXPECT_EQ(Item(dialog, IDC_RESULT_SENT), "Отправлено заявок: 2.");  // still counted as sent
        });
    }
}

TEST_F(ClosingResult, StagedOrdersOfItsRequestAreCountedAndAFailedOneLowersItsClient) {
    // Starts with one sent order, closing request 5, and partial counts of 1 for C2 and 2 for C3.
    Run({{11, "C1"}}, {}, {{"C2", 1}, {"C3", 2}}, 5, [](HWND dialog) {
        Sent(5, 21, "C2");
        Sent(4, 22, "C9");  // another closing's request
        // An order without a client, null or empty, is ignored even with a valid request id: the
        // sent count below is 2, made of requests 11 and 21.
        Sent(5, 23, nullptr);
        Sent(5, 24, "");
        Sent(5, -1, "C2");  // failed: C2 has no partial order left
        Sent(5, -1, "C3");
        Tick(dialog);
        EXPECT_EQ(Item(dialog, IDC_RESULT_SENT), "Отправлено заявок: 2.");
        EXPECT_EQ(Item(dialog, IDC_RESULT_SENT_CLIENTS), "Для клиентов: C1, C2");
        EXPECT_EQ(Item(dialog, IDC_RESULT_REJECTED), "Отвергнуто заявок: 2.");
        EXPECT_EQ(Item(dialog, IDC_RESULT_REJECTED_CLIENTS), "Для клиентов: C2, C3");
        // The two failures took C2 from 1 to 0 and C3 from 2 to 1, so the total is 1 and only C3
        // is still listed.
        EXPECT_EQ(Item(dialog, IDC_RESULT_PARTIAL),
                  "Количество заявок, не закрывающих позиции полностью из-за недостаточности активов клиента: 1");
        EXPECT_EQ(Item(dialog, IDC_RESULT_PARTIAL_CLIENTS), "Для клиентов: C3");
        // Takes C3 from 1 to 0 as well. The list becomes empty but the button stays enabled, since
        // the group depends on the count map being there, not on its values. This is also the
        // third rejection.
        Sent(5, -1, "C3");
        Tick(dialog);
        EXPECT_EQ(Item(dialog, IDC_RESULT_PARTIAL_CLIENTS), "Для клиентов: ");
        EXPECT_TRUE(Enabled(dialog, IDC_RESULT_PARTIAL_MORE));
        // A reply to a staged order that was sent rejects it.
        Reply(21, 4);
        Tick(dialog);
        // Three failed orders (C2, C3, C3) plus the rejected request 21 make 4.
        EXPECT_EQ(Item(dialog, IDC_RESULT_REJECTED), "Отвергнуто заявок: 4.");
    });
}

TEST_F(ClosingResult, TenEventsGiveOneRefreshAndOneEvent1011) {
    Run({}, {}, {}, 7, [](HWND dialog) {
        // The ids run from 100 to 109, so these are ten separate orders of one client.
        for (int i = 0; i < 10; ++i) Sent(7, 100 + i, "C1");
        EXPECT_EQ(Item(dialog, IDC_RESULT_SENT), "Отправлено заявок: 0.");  // not redrawn per event
        EXPECT_EQ(g_refreshes, 0);
        Tick(dialog);
        EXPECT_EQ(Item(dialog, IDC_RESULT_SENT), "Отправлено заявок: 10.");
        EXPECT_EQ(g_refreshes, 1);
        EXPECT_TRUE(Enabled(dialog, IDC_RESULT_SENT_MORE));
        // The tick stopped the timer: nothing more comes while no event arrives.
        MSG message;
        EXPECT_FALSE(PeekMessageA(&message, dialog, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    });
    // Closing the dialog adds no refresh of its own.
    EXPECT_EQ(g_refreshes, 1);
    // A closed dialog hears nothing.
    Sent(7, 200, "C1");
    EXPECT_EQ(g_refreshes, 1);
}

TEST_F(ClosingResult, ALongListIsCutInTheLabelAndMoreShowsItWholeAndFollowsTheRefresh) {
    // Each code has 10 characters, so 150 of them with separators make 1500 + 298 = 1798, well
    // over the label's limit. Ids and codes rise together, which keeps the expected order the same
    // by either.
    CLOSE_SENT_REQUESTS sent;
    std::string whole;
    for (int i = 0; i < 150; ++i) {
        const std::string code = "CLIENT" + std::to_string(1000 + i);
        sent[i + 1] = code;
        whole += (whole.empty() ? "" : ", ") + code;
    }
    Run(sent, {}, {}, 3, [&](HWND dialog) {
        // The limit of 1000 applies to the names without the prefix, and the cut ignores client
        // boundaries: 83 codes with separators take 996 characters, and the last 4 are "CLIE".
        EXPECT_EQ(Item(dialog, IDC_RESULT_SENT_CLIENTS), "Для клиентов: " + whole.substr(0, 1000));
        // Queued before the click on "More...", because that click does not return until the list
        // dialog is closed.
        sim.Script().modalActions.push_back([&](HWND list) {
            EXPECT_EQ(Item(list, IDC_LIST_NAMES), whole);
            // A staged order goes out while the list is open: the list follows the dialog's refresh.
            Sent(3, 500, "CLIENT9999");
            // The tick goes to the closing dialog, not to the list, which is updated through that
            // dialog's refresh. The new client comes last both by id (500 after 150) and by code.
            SendMessageA(dialog, WM_TIMER, kClosingResultTimer, 0);
            EXPECT_EQ(Item(list, IDC_LIST_NAMES), whole + ", CLIENT9999");
            // Closes the list so that the pending click can return.
            SendMessageA(list, WM_COMMAND, IDOK, 0);
        });
        Click(dialog, IDC_RESULT_SENT_MORE);
        // The IDOK sent to the list closed only the list; its owner is still open.
        EXPECT_TRUE(IsWindow(dialog));
    });
}

TEST_F(ClosingResult, TemplateHoldsEveryControlInBothLanguages) {
    // A style of 0 means that no style is required, as the bit test further down then holds for
    // any control.
    const struct {
        int id;
        const char* className;
        LONG_PTR style;
    } controls[] = {{IDC_RESULT_SENT, "Static", 0},
                    {IDC_RESULT_SENT_CLIENTS, "Static", SS_ENDELLIPSIS},
                    {IDC_RESULT_SENT_MORE, "Button", 0},
                    {IDC_RESULT_REJECTED, "Static", 0},
                    {IDC_RESULT_REJECTED_CLIENTS, "Static", SS_WORDELLIPSIS},
                    {IDC_RESULT_REJECTED_MORE, "Button", 0},
                    {IDC_RESULT_PARTIAL, "Static", 0},
                    {IDC_RESULT_PARTIAL_CLIENTS, "Static", SS_ENDELLIPSIS},
                    {IDC_RESULT_PARTIAL_MORE, "Button", 0},
                    {IDOK, "Button", BS_DEFPUSHBUTTON}};
    for (bool russian : {true, false}) {
        SCOPED_TRACE(russian ? "ru" : "en");
        const LANGID language = russian ? MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)
                                        : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        // Created straight from the template in the given language, without ShowClosingResultDlg,
        // so the texts checked here are the template's own.
        HWND dialog = CreateTemplateDialog(IDD_CLOSING_RESULT, language, sim.MainWindow());
        ASSERT_NE(dialog, nullptr);
        char caption[64] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, russian ? "Закрытие позиций" : "Closing positions");
        EXPECT_EQ(Item(dialog, IDC_RESULT_SENT_MORE), russian ? "Подробно..." : "More...");
        for (const auto& control : controls) {
            HWND item = GetDlgItem(dialog, control.id);
            ASSERT_NE(item, nullptr) << control.id;
            char name[32] = {};
            GetClassNameA(item, name, sizeof name);
            // Window class names are case-insensitive in Windows, so the comparison is too.
            EXPECT_STRCASEEQ(name, control.className) << control.id;
            const LONG_PTR style = GetWindowLongPtrA(item, GWL_STYLE);
            // The ellipsis styles are values of a shared bit field, not separate flags:
            // SS_WORDELLIPSIS contains the bit of SS_ENDELLIPSIS. A plain bit test would accept
            // one for the other, so the whole field is masked out and compared.
            if (control.style == SS_ENDELLIPSIS || control.style == SS_WORDELLIPSIS) {
                EXPECT_EQ(style & SS_ELLIPSISMASK, control.style) << control.id;
            } else {
                EXPECT_EQ(style & control.style, control.style) << control.id;
            }
            ExpectInsideDialog(dialog, PlacedRect(dialog, item), control.id);
        }
        DestroyWindow(dialog);
    }
}

}  // namespace
