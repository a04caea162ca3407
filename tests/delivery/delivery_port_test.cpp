// The delivery port: each call reaches the client the port holds, and a port without that client answers
// as the client answers when it cannot take anything.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "delivery/db_client.h"
#include "delivery/delivery_port.h"
#include "delivery/mail_client.h"
#include "host_test.h"
#include "model/margin_row.h"
#include "model/margin_row_values.h"
#include "settings/vantrel_settings.h"

namespace {

class DeliveryPortTest : public HostTest {
protected:
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        settings->SetDBTableName(0, "MCalls");
        settings->SetDBTableName(1, "PortfolioLog");
    }
    void FinishTest() override { settings.reset(); }

    std::unique_ptr<CVantrel_Settings> settings;
    CVantrel_MarginRow row{"MC01", "C1", "", 0, -1};
    CVantrel_MarginRowDBValues values{row};
};

// Without a mail client an e-mail goes nowhere, with the text a mail client gives while its channel is
// down, cut as it cuts it; without a writer no record is queued and nothing is flushed.
TEST_F(DeliveryPortTest, APortWithoutClientsAnswersAsClientsThatTakeNothing) {
    const DELIVERY_PORT none;
    CVantrel_MailClient down;
    for (size_t size : {size_t{512}, size_t{8}, size_t{1}}) {
        SCOPED_TRACE(size);
        std::vector<char> fromPort(size, 'x'), fromClient(size, 'y');
        EXPECT_EQ(none.AddMessage("c1@client.example", "", "", "S", "B", 0, fromPort.data(), size), 0);
        EXPECT_EQ(down.AddMessage("c1@client.example", "", "", "S", "B", 0, fromClient.data(), size), 0);
        EXPECT_EQ(std::string(fromPort.data()), std::string(fromClient.data()));
    }
    char error[512] = {};
    none.AddMessage("c1@client.example", "", "", "S", "B", 0, error, sizeof error);
    EXPECT_NE(std::string(error).find("c1@client.example"), std::string::npos) << error;
    EXPECT_EQ(none.AddMessage("c1@client.example", "", "", "S", "B", 0, nullptr, 0), 0);

    EXPECT_FALSE(none.EnqueueMarginCall(4, 0, "Body", "Subject", "", values, 93005));
    EXPECT_FALSE(none.EnqueuePortfolioLog(values, 93005));
    none.FlushKeptRecords();
}

// A port's writer takes both records: a notice's into the margin-call table, the closing's portfolio log
// into its own; a port holding only a mail client queues neither.
TEST_F(DeliveryPortTest, APortHandsItsRecordsToItsWriter) {
    CVantrel_DBClient writer;
    CVantrel_MailClient mail;
    const DELIVERY_PORT port{&writer, &mail};
    EXPECT_TRUE(port.EnqueueMarginCall(4, 1, "Body", "Subject", "c1@client.example", values, 93005));
    EXPECT_TRUE(port.EnqueuePortfolioLog(values, 93006));
    const DELIVERY_PORT mailOnly{nullptr, &mail};
    EXPECT_FALSE(mailOnly.EnqueueMarginCall(4, 1, "Body", "Subject", "", values, 93007));
    EXPECT_FALSE(mailOnly.EnqueuePortfolioLog(values, 93007));
    const std::vector<MCALL_DB_ITEM> items = writer.GetQueuedItems();
    ASSERT_EQ(items.size(), 2u);
    std::vector<std::string> seen;
    for (const MCALL_DB_ITEM& item : items) seen.push_back(std::string(item.TableName) + "/" + std::to_string(item.Time));
    EXPECT_EQ(seen, (std::vector<std::string>{"MCalls/93005", "PortfolioLog/93006"}));
    EXPECT_STREQ(items[0].SubjText, "Subject");
    EXPECT_STREQ(items[0].EMails, "c1@client.example");
    EXPECT_STREQ(items[1].ClientCode, "C1");
}

}  // namespace
