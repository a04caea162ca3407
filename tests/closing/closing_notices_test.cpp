// The closing engine's messages reach the notice sink that is installed, whole, with their kind and
// label, and the terminal's message window is not called: the engine needs no window to tell the user.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "closing/plan/client_closing.h"
#include "closing/orders/close_request.h"
#include "closing/orders/close_sending.h"
#include "closing_fixture.h"
#include "model/discounts.h"
#include "notice_recorder.h"

namespace {

// Builds a sale of 10 pieces for client C1, which the third case expects to see named as "SBER S
// 10". The last case tries to send the same order and expects it to be counted as rejected.
CLOSE_ORDER SberSale() {
    CLOSE_ORDER order(kCloseMarketStock, 0);
    order.SetFirmCode("F1");
    order.SetClientCode("C1");
    order.SetClassCode("TQBR");
    order.SetSecCode("SBER");
    order.Sell = 1;
    order.RawQty = 10;
    order.QtyDivisor = 1;
    order.SecIndex = -1;  // the terminal has no such security: the order cannot be sent
    return order;
}

TEST_F(ClientClosing, MessagesGoToTheInstalledSinkAndNotToTheWindow) {
    market.AddFirm("F1");
    market.AddClient("F1", "C1");
    const struct Case {
        const char* name;
        std::function<void()> run;
        const char* text;
        int kind, flag;
        // True just for the discount case, where the notice is expected to be marked as coming
        // from a worker; the other three expect the mark to be clear.
        bool fromWorker;
    } cases[] = {
        {"a client not closed in full",
         [] {
             ReportClientClosingFailure(CLOSING_RUN_SETTINGS(), FIRM_CLIENT("F1", "C1", 0, 5), 0, false, true, {}, {},
                                        {});
         },
         "Client C1 [F1] has not enough assets to close positions", kNoticeWarning, kNoticeFlagClear, false},
        {"a discount the terminal does not give", [] { GetSecDiscountShort("GAZP", "F1", "C1", "TQBR", 0); },
         "Error call GetSecDiscounts (F1, C1, GAZP, TQBR, 0)", kNoticeError, kNoticeFlagSet, true},
        {"orders still waiting for a cancellation when the request goes",
         [] {
             CLOSE_REQUEST_CLIENTS clients;
             // The client gets a pending cancellation and a closing order together, since the
             // expected text names both: order 9011, which has no answer, and the sale that is
             // held back because of it. The request lives only inside this lambda, so its message
             // must have been given by the time the lambda returns.
             CLOSE_REQUEST_CLIENT& client = clients[FIRM_CLIENT("F1", "C1")];
             client.Pending.emplace_back(kOrdersTable, 11, 0, 9011);
             client.Orders.push_back(SberSale());
             CVantrel_CloseRequest request(clients, {});
         },
         "Client C1: the cancellation of order 9011 (table 33061) is still unanswered; these closing orders are never "
         "sent: SBER S 10",
         kNoticeError, kNoticeFlagSet, false},
        {"the report of a sending that sent nothing",
         [] {
             CLOSE_ORDER_COUNTS counts;
             CLOSE_EXECUTION result;
             ExecuteClosingOrders({{SberSale(), FIRM_CLIENT_TAG("F1", "C1", "")}}, false, "", false, counts,
                                  CLOSING_PORTS(), result);
         },
         "Closing orders sent: 0 [rejected: 1]", kNoticeWarning, kNoticeFlagSet, false},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps a notice of an earlier case from being taken for this
        // one, just as ClearCalls resets the count of window calls.
        NoticeRecorder notices;
        sim.ClearCalls();
        c.run();
        const std::vector<NoticeRecorder::Line> lines = notices.Taken();
        // This has to stop the test, because back() on an empty vector is undefined. Only the last
        // line is compared, so a case may give other notices before it.
        ASSERT_FALSE(lines.empty()) << c.name;
        const NoticeRecorder::Line& line = lines.back();
        EXPECT_EQ(line.text, c.text) << c.name;
        EXPECT_EQ(line.kind, c.kind) << c.name;
        EXPECT_EQ(line.flag, c.flag) << c.name;
        EXPECT_EQ(line.label, "Closing") << c.name;
        EXPECT_EQ(line.fromWorker, c.fromWorker) << c.name;
        // Three separate traces are checked: the call to the terminal's entry, the text in its
        // window and any message box. A message that went both to the sink and to the terminal
        // would fail here.
        EXPECT_EQ(sim.CountCalls(host_entry::ShowMessage), 0) << c.name;
        EXPECT_TRUE(sim.MessageWindow().empty()) << c.name;
        EXPECT_TRUE(sim.MessageBoxes().empty()) << c.name;
    }
}

}  // namespace
