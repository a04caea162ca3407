// Margin-call notices: the texts composed from hand-written templates, each channel as the terminal,
// the mail library's outbox and the file system see it, the senders' notice memory when no channel
// takes a notice, and the manual text dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "framework/support/module_clock.h"
#include "framework/host/front_client.h"
#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "host_test.h"
#include "framework/ui/plugin_wnd.h"
#include "delivery/db_client.h"
#include "delivery/mail_client.h"
#include "margincall/mc_channels.h"
#include "margincall/mc_dispatch.h"
#include "margincall/mc_kind_names.h"
#include "margincall/mc_notice_line.h"
#include "margincall/mc_senders.h"
#include "margincall/ui/mc_text_dialog.h"
#include "margincall/mc_texts.h"
#include "model/margin_row.h"
#include "model/market_table.h"
#include "resources/resource.h"
#include "settings/pair_files.h"
#include "settings/vantrel_settings.h"
#include "store/storage_controller.h"
#include "temp_folder.h"
#include "test_clock.h"
#include "zazev_control.h"
#include "test_support.h"

namespace {

using test_support::g_now;
using test_support::kClockStart;
using test_support::TestClock;

class NoticeSettings : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_codeEMails;
    using CVantrel_Settings::m_codeUIDs;
    using CVantrel_Settings::m_codeEMailsPairsFile;
    using CVantrel_Settings::m_codeUIDsPairsFile;
    using CVantrel_Settings::m_pairListStates;
    using CVantrel_Settings::InstallPairMap;
};

using test_support::WaitUntil;

using test_support::FilesIn;

class Notices : public HostTest {
protected:
    void PrepareTest() override {
        settings = std::make_unique<NoticeSettings>();
        g_now = kClockStart;
        module_testing::SetClock(TestClock);
        margincall_testing::ResetUndelivered();
        EnableAllMarkets();
        market.connected = true;
        market.AddFirm("MC01");
        sim.SetTradeDate(20240115);
    }
    void FinishTest() override {
        module_testing::SetClock(nullptr);
        margincall_testing::ResetUndelivered();
        settings.reset();
    }
    std::unique_ptr<CVantrel_MarginRow> Row(const char* client, int marketType, int clientType) {
        market.AddClient("MC01", client, std::string("Name of ") + client);
        market.SetClientParam("MC01", client, "", 0, 77, marketType, true);
        market.SetClientParam("MC01", client, "", 0, 58, clientType, true);
        return std::make_unique<CVantrel_MarginRow>("MC01", client, "", 0, -1);
    }
    void SetEMails(const char* client, std::vector<std::string> list) {
        settings->m_codeEMails[FIRM_CLIENT("MC01", client)] = list;
    }
    void SetUIDs(const char* client, std::set<int> list) { settings->m_codeUIDs[FIRM_CLIENT("MC01", client)] = list; }
    std::vector<HostMessageLine> LinesOfKind(int kind) {
        std::vector<HostMessageLine> lines;
        for (const HostMessageLine& line : sim.MessageWindowCopy()) {
            if (line.kind == kind) lines.push_back(line);
        }
        return lines;
    }
    // An SMS class whose form has the given fields (id 33 the UID, id 34 the text).
    void AddSmsClass(int textLength) {
        SimClass& cls = market.AddClass("SMSC", "SMS class");
        cls.row.kindFlags = 0x4000000;
        cls.row.rights = 0x400;
        SimTransForm& form = market.AddTransaction("SMSC", 1, 0x200);
        strcpy(form.AddField("ACTION", 1).field.defaultValue, "SEND_SMS");
        form.AddField("UID", 33);
        form.AddField("TEXT", 34).field.maxLength = static_cast<int16_t>(textLength);
    }

    TempFolder temp;
    std::unique_ptr<NoticeSettings> settings;
};

// ----- text composition

// A value that is not set (1e50 and beyond) leaves its place empty, as the tables show it.
TEST_F(Notices, NumbersRoundHalfAwayFromZeroAndMarkInfinity) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {-0.004, 2, "0.00"}, {2.5, 0, "3"},        {0.05, 2, "0.05"},      {-0.125, 2, "-0.13"},
        {1234.5, 1, "1234.5"}, {-7, 0, "-7"},      {1e45, 2, "1.00E+45"}, {kHostInfinity, 2, "INF"},
        {0.000001, 6, "0.000001"}, {1e50, 2, ""}, {-1e50, 4, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatNoticeNumber(c.value, c.decimals), c.text) << c.value;
}

TEST_F(Notices, ValueTokensTakeTheirDecimalsAndSign) {
    const struct {
        const char* tmpl;
        double value;
        const char* text;
        bool found;
    } cases[] = {
        {"%val", 5, "5.00", true},
        {"%.0val%val", 5, "55.00", true},
        {"[%val %val]", -1.5, "[-1.50 -1.50]", true},
        {"%Aval", -12.125, "12.13", true},
        {"%.3val / %.12val", 1.5, "1.500 / 1.500000000000", true},
        {"%.3Aval %.12Aval", -2, "2.000 2.000000000000", true},
        {"%.12Xval", 1, "1.000000000000", true},
        {"%.1Xval %.val val x%12345val", 1, "%.1Xval %.val val x%12345val", false},
        {"no tokens", 1, "no tokens", false},
    };
    for (const auto& c : cases) {
        std::string text = c.tmpl;
        bool found = false;
        ReplaceValueTokens(text, c.value, found);
        EXPECT_EQ(text, c.text) << c.tmpl;
        EXPECT_EQ(found, c.found) << c.tmpl;
    }
}

TEST_F(Notices, ComposersFillEveryPlaceholderOfTheirKind) {
    auto row = Row("C1", 0, 4);
    row->SetSpotAssets(900);
    row->SetSpotStartMargin(1000);
    row->SetSpotMinMargin(500.555);
    row->SetSpotCorrectedMargin(750);
    row->SetSpotNcr1(12.3456);
    row->SetSpotParam82(-1);
    row->SetSpotMargin(42.125);
    row->SetSpotParam5(1);
    row->SetSpotParam6(2);
    row->SetSpotParam43(10);
    row->SetSpotParam44(20);
    SetEMails("C1", {"a@x", "", "b@x"});
    SetUIDs("C1", {7, 12});
    std::string out;
    EXPECT_TRUE(ComposePortfolioValuationText("%cc <%em> <%UIDs> %sm %mm %val %Aval %cm %im1 %npr1 %npr2", row.get(),
                                              nullptr, out));
    EXPECT_EQ(out, "C1 <a@x, b@x> <7, 12> 1000.00 500.56 900.00 900.00 750.00 100.00 12.35 -1.00");
    EXPECT_TRUE(ComposeMarginLevelText("%lk %m %mm %vd %vm %eq", row.get(), out));
    EXPECT_EQ(out, "T0 42.13 42.13m 3.00 30.00 900.00");
    auto derivatives = Row("C2", 2, 1);
    derivatives->SetValue(kRiskPlannedNettoPositions, -250.5);
    EXPECT_TRUE(ComposeNegativeFundsText("Funds %.1val", derivatives.get(), out));
    EXPECT_EQ(out, "Funds -250.5");
    std::regex clock("\\d\\d:\\d\\d:\\d\\d 15\\.01\\.2024");
    EXPECT_TRUE(ComposeGrossLimitText("%ct %cd", row.get(), out));
    EXPECT_TRUE(std::regex_match(out, clock)) << out;
}

// The amounts of kinds 0 and 1 that are money of the portfolio take its currency's decimals: the currency
// the last pass of the store handed in told for the client's firm.
TEST_F(Notices, PortfolioAmountsTakeTheDecimalsOfTheFirmsCurrencyInTheStoreHandedIn) {
    market.currencyDecimals["JPY"] = 0;
    market.currencyDecimals["KWD"] = 3;
    DEPO_ROW position;
    strcpy(position.firmCode, "MC01");
    strcpy(position.clientCode, "C1");
    strcpy(position.secCode, "SBER");
    auto row = Row("C1", 0, 4);
    row->SetSpotNcr1(12.3456);
    row->SetSpotParam82(-1);
    CVantrel_StorageController store;
    const struct {
        const char* currency;  // null: no store
        const char* text;
    } cases[] = {{nullptr, "12.35 -1.00"}, {"", "12.35 -1.00"}, {"JPY", "12 -1"}, {"KWD", "12.346 -1.000"}};
    for (const auto& c : cases) {
        if (c.currency) store.NotePassFirm("MC01", c.currency, "");
        const CVantrel_StoredRows* stored = c.currency ? &store : nullptr;
        std::string out;
        EXPECT_TRUE(ComposePortfolioValuationText("%npr1 %npr2", row.get(), stored, out));
        EXPECT_EQ(out, c.text) << (c.currency ? c.currency : "no store");
        EXPECT_TRUE(ComposeShortPositionText("%npr1 %npr2", row.get(), stored, &position, out));
        EXPECT_EQ(out, c.text) << (c.currency ? c.currency : "no store");
    }
}

TEST_F(Notices, WithoutARowCodesAreEmptyAndNumbersZero) {
    std::string out;
    EXPECT_TRUE(ComposeMarginLevelText("[%cc][%em][%UIDs] %lk %m", nullptr, out));
    EXPECT_EQ(out, "[][][] T0 0.00");
    EXPECT_TRUE(ComposeFundsAdequacyText("%.0val %val", nullptr, true, out));
    EXPECT_EQ(out, "0 0.00");
    EXPECT_FALSE(ComposeRiskParamText("Plain text, 100% sure", nullptr, out));
    EXPECT_EQ(out, "Plain text, 100% sure");
    EXPECT_TRUE(ComposeRiskParamText("at %ct", nullptr, out));
}

TEST_F(Notices, QuotaComposersNameThePosition) {
    auto row = Row("Q1", 0, 1);
    CVantrel_MoneyAsset money;
    strcpy(money.currency, "USD");
    strcpy(money.tag, "EQTV");
    money.limitKind = 2;
    money.values[0] = 100;
    money.values[2] = 20;  // 20 of 100 free
    std::string out;
    EXPECT_TRUE(ComposeCurrencyQuotaText("%glsc/%glsn/%glta %lk %val%", row.get(), &money, out));
    EXPECT_EQ(out, "USD/USD/EQTV T2 20.00%");
    EXPECT_TRUE(ComposeSecurityQuotaText("[%glsc][%glsn][%glta] %lk", nullptr, nullptr, out));
    EXPECT_EQ(out, "[][][] T0");
}

// A value put into a notice is the client's data as they are: a code, an address or a security name that
// holds a token is never read as a template again.
TEST_F(Notices, InsertedTextsAreNeverReadAgain) {
    market.AddClass("TQOB", "", "MC01");
    market.AddSecurity("TQOB", "B%nmsn", "Bond 7%nmta");
    market.AddDepoPosition("MC01", "S%lk", "ACC02", "B%nmsn", 2, -5).classCode = "TQOB";
    DEPO_ROW bond;
    strcpy(bond.firmCode, "MC01");
    strcpy(bond.clientCode, "S%lk");
    strcpy(bond.tradeAccount, "ACC02");
    strcpy(bond.secCode, "B%nmsn");
    bond.limitKind = 2;
    CVantrel_MoneyAsset money;
    strcpy(money.currency, "%lk");
    strcpy(money.tag, "%cc");
    using Composer = std::function<bool(const std::string&, const CVantrel_MarginRow*, std::string&)>;
    const Composer shortPosition = [&](const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
        return ComposeShortPositionText(tmpl, row, nullptr, &bond, out);
    };
    const Composer portfolioValuation = [](const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
        return ComposePortfolioValuationText(tmpl, row, nullptr, out);
    };
    const Composer currencyQuota = [&](const std::string& tmpl, const CVantrel_MarginRow* row, std::string& out) {
        return ComposeCurrencyQuotaText(tmpl, row, &money, out);
    };
    const struct {
        const char* client;
        Composer compose;
        const char* tmpl;
        const char* text;
    } cases[] = {
        {"C%val", ComposeNegativeFundsText, "%cc: %val", "C%val: -28.50"},
        {"C%.1Aval", ComposeNegativeFundsText, "%cc %.1Aval", "C%.1Aval 28.5"},
        {"%ct%cd", ComposeMarginLevelText, "[%cc] %lk", "[%ct%cd] T0"},
        {"%m%eq", ComposeMarginLevelText, "%cc|%m", "%m%eq|42.13"},
        {"%sm%npr1", portfolioValuation, "%cc %sm", "%sm%npr1 1000.00"},
        {"%em", ComposeGrossLimitText, "%em/%UIDs/%cc", "a%UIDs@x/7/%em"},
        {"S%lk", shortPosition, "%cc %nmsc %nmsn %nmta %lk", "S%lk B%nmsn Bond 7%nmta ACC02 T2"},
        {"Q%val", currencyQuota, "%cc %glsc %glsn %glta %lk", "Q%val %lk %lk %cc T0"},
    };
    for (const auto& c : cases) {
        auto row = Row(c.client, 1, 1);
        row->SetValue(kRiskPlannedNettoPositions, -28.5);
        row->SetSpotMargin(42.125);
        row->SetSpotStartMargin(1000);
        SetEMails(c.client, {"a%UIDs@x"});
        SetUIDs(c.client, {7});
        std::string out;
        EXPECT_TRUE(c.compose(c.tmpl, row.get(), out)) << c.client;
        EXPECT_EQ(out, c.text) << c.client;
    }
}

// ----- channels

TEST_F(Notices, EMailsGoToTheOutboxJoinedOrOnePerAddress) {
    ZazevReset();
    ZazevSetOutbox(temp.File("outbox").c_str());
    settings->SetSendMCByEMail(1);
    settings->SetSmtpServerUrl("smtp.example");
    settings->SetSmtpSenderAddress("risk@broker.example");
    settings->SetCopyEmails({"desk@broker.example"});
    auto client = std::make_unique<CVantrel_MailClient>();
    client->StartBySettings();
    ASSERT_TRUE(WaitUntil([&] { return client->IsUp() && !client->IsWorkerRunning(); }));
    const DELIVERY_PORT delivery{nullptr, client.get()};
    auto row = Row("E1", 2, 1);
    SetEMails("E1", {"a@x.example", "b@x.example"});
    const std::string subject = "Margin call E1", body = "Dear client,\nplease top up.", sms = "top up";
    EXPECT_TRUE(SendMCallNotice(delivery, *row, 4, 0, &subject, &body, &sms));
    std::vector<std::string> files = FilesIn(temp.File("outbox"), "*.eml");
    ASSERT_EQ(files.size(), 1u);
    std::string eml = ReadFileBytes(temp.File("outbox") + "\\" + files[0]);
    EXPECT_NE(eml.find("To: a@x.example, b@x.example\r\n"), std::string::npos) << eml;
    EXPECT_NE(eml.find("Cc: desk@broker.example\r\n"), std::string::npos);
    EXPECT_NE(eml.find("Subject: Margin call E1\r\n"), std::string::npos);
    EXPECT_NE(eml.find("\r\n\r\nDear client,\r\nplease top up.\r\n"), std::string::npos);

    settings->SetHiddenEmailCopy(true);
    settings->SetIndividualMails(true);
    EXPECT_TRUE(SendMCallNotice(delivery, *row, 4, 0, &subject, &body, &sms));
    files = FilesIn(temp.File("outbox"), "*.eml");
    ASSERT_EQ(files.size(), 3u);
    eml = ReadFileBytes(temp.File("outbox") + "\\" + files[2]);
    EXPECT_NE(eml.find("Bcc: desk@broker.example\r\n"), std::string::npos) << eml;
    EXPECT_EQ(eml.find("Cc:"), std::string::npos);
    client->Stop();
    client.reset();
    ZazevReset();
}

TEST_F(Notices, TraderMessagesGoInPiecesOf900) {
    const struct {
        size_t length;
        std::vector<size_t> pieces;
    } cases[] = {{0, {0}}, {900, {900}}, {901, {900, 1}}, {2000, {900, 900, 200}}};
    for (const auto& c : cases) {
        sim.ClearCalls();
        char error[kChannelErrorSize + 1] = {};
        EXPECT_TRUE(SendMCallByTraderMsg(77, std::string(c.length, 'x').c_str(), error, kChannelErrorSize));
        const std::vector<HostCall> calls = sim.CallsTo(host_entry::SendUserMessage);
        ASSERT_EQ(calls.size(), c.pieces.size()) << c.length;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].args, "77|0|1|" + std::string(c.pieces[i], 'x'));
        }
    }
    // The notice's own lines stay; any other control character, of a name the terminal supplied, is a blank.
    sim.ClearCalls();
    char error[8] = {};
    EXPECT_TRUE(SendMCallByTraderMsg(77, "Dear Ivan\x07\x1B,\r\n\tplease top up.\x7F", error, sizeof error));
    const std::vector<HostCall> calls = sim.CallsTo(host_entry::SendUserMessage);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, "77|0|1|Dear Ivan ,\r\n\tplease top up. ");
    EXPECT_FALSE(SendMCallByTraderMsg(-1, "x", error, sizeof error));
}

TEST_F(Notices, SmsTextsAreCleanedAndSplitIntoTransactions) {
    const struct {
        int fieldLength;
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {70, std::string(300, 'a'), {std::string(140, 'a'), std::string(140, 'a'), std::string(20, 'a')}},
        {200, std::string(300, 'a'), {std::string(200, 'a'), std::string(100, 'a')}},
        {70, "a  |\tb", {"a b"}},
        {70, "  \r\nStart\xC0", {" Start\xC0"}},
        {70, "a\x7F" "b\x1B", {"a b "}},
        {70, "", {""}},
    };
    for (const auto& c : cases) {
        sim.Reset();
        market.AddFirm("MC01");
        AddSmsClass(c.fieldLength);
        char error[kChannelErrorSize + 1] = {};
        EXPECT_TRUE(SendMCallBySMS(12, c.text.c_str(), error, kChannelErrorSize)) << error;
        ASSERT_EQ(market.sentTransactions.size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(market.sentTransactions[i].text, "ACTION=SEND_SMS[]|UID=12[]|TEXT=" + c.pieces[i] + "[]|");
        }
    }
    // A value of the terminal's form that would add a field or a line of its own sends no SMS.
    for (const char* action : {"SEND_SMS\r\nUID=1", "SEND_SMS[]|UID=1"}) {
        sim.Reset();
        market.AddFirm("MC01");
        AddSmsClass(70);
        strcpy(market.classes[market.ClassIndex("SMSC")].transactions[0].fields[0].field.defaultValue, action);
        char error[kChannelErrorSize + 1] = {};
        EXPECT_FALSE(SendMCallBySMS(12, "x", error, kChannelErrorSize));
        EXPECT_NE(std::string(error).find("\"ACTION\""), std::string::npos) << error;
        EXPECT_TRUE(market.sentTransactions.empty());
    }
    sim.Reset();
    char error[kChannelErrorSize + 1] = {};
    EXPECT_FALSE(SendMCallBySMS(12, "x", error, kChannelErrorSize));
    char expected[kChannelErrorSize + 1];
    snprintf(expected, sizeof expected, LoadResString(IDS_NO_CLASS_WITH_FLAG).c_str(),
             LoadResString(IDS_SMS_NOTIFICATIONS).c_str());
    EXPECT_STREQ(error, expected);
}

TEST_F(Notices, UIDFilesAreCountedPerSecondAndStayInTheirFolders) {
    const std::string good = temp.File("mc2y");
    CreateDirectoryA(good.c_str(), nullptr);
    const std::string missing = temp.File("missing") + "\\";
    settings->SetMC2YFolders({missing, good});
    char error[kChannelErrorSize + 1] = {};
    EXPECT_TRUE(SendMCallByUIDFile({}, "AB-1", 93005, {12, 7}, "Line 1\nLine 2", error, kChannelErrorSize));
    EXPECT_TRUE(SendMCallByUIDFile({}, "AB-1", 93005, {12}, "x", error, kChannelErrorSize));
    EXPECT_EQ(FilesIn(good, "*.txt"),
              (std::vector<std::string>{"Msg202401150930050000-AB-1.txt", "Msg202401150930050001-AB-1.txt"}));
    EXPECT_EQ(ReadFileBytes(good + "\\Msg202401150930050000-AB-1.txt"), "UID=12,7\r\nLine 1\r\nLine 2");
    // The folder that does not exist is reported each time and the other is written all the same.
    const std::vector<HostMessageLine> errors = LinesOfKind(3);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].text.find(missing + "Msg202401150930050000-AB-1.txt"), std::string::npos) << errors[0].text;
    EXPECT_EQ(errors[0].label, "Margin Call");

    // Codes that would leave the folder or cannot name a file are refused; nothing is written.
    for (const char* code : {"..\\..\\evil", "a/b", "c:d", "x?y", ""}) {
        error[0] = '\0';
        EXPECT_FALSE(SendMCallByUIDFile({}, code, 93005, {12}, "x", error, kChannelErrorSize)) << code;
        EXPECT_STRNE(error, "") << code;
    }
    EXPECT_EQ(FilesIn(good, "*.txt").size(), 2u);
    EXPECT_TRUE(FilesIn(temp.File(""), "*evil*").empty());

    // No folder that could take the file: a failure, whatever was shown.
    settings->SetMC2YFolders({missing});
    EXPECT_FALSE(SendMCallByUIDFile({}, "AB-1", 93005, {12}, "x", error, kChannelErrorSize));
    settings->SetMC2YFolders({});
    EXPECT_FALSE(SendMCallByUIDFile({}, "AB-1", 93005, {12}, "x", error, kChannelErrorSize));
}

TEST_F(Notices, UIDChannelsReachEveryUIDAndTheDatabaseGetsTheRecord) {
    const std::string folder = temp.File("mc2y");
    CreateDirectoryA(folder.c_str(), nullptr);
    AddSmsClass(70);
    settings->SetSendMCByTraderMsg(1);
    settings->SetSendMCBySMS(1);
    settings->SetSendMCByMC2Y(1);
    settings->SetMC2YFolders({folder});
    settings->SetSaveToDB(0, true);
    CVantrel_DBClient db(MarginCallKindToDbType);
    const DELIVERY_PORT delivery{&db};
    auto row = Row("U1", 2, 1);
    SetUIDs("U1", {5, 9});
    const std::string subject = "S", body = "Body", sms = "Short";
    EXPECT_TRUE(SendMCallNotice(delivery, *row, 4, 1, &subject, &body, &sms));
    const std::vector<HostCall> messages = sim.CallsTo(host_entry::SendUserMessage);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].args, "9|0|1|Body");
    ASSERT_EQ(market.sentTransactions.size(), 2u);
    EXPECT_EQ(market.sentTransactions[1].text, "ACTION=SEND_SMS[]|UID=9[]|TEXT=Short[]|");
    ASSERT_EQ(FilesIn(folder, "*-U1.txt").size(), 1u);
    EXPECT_EQ(ReadFileBytes(folder + "\\" + FilesIn(folder, "*-U1.txt")[0]), "UID=5,9\r\nBody");
    std::vector<MCALL_DB_ITEM> items = db.GetQueuedItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].MCKind, 4);
    EXPECT_EQ(items[0].SubType, 1);
    EXPECT_STREQ(items[0].ClientCode, "U1");
    EXPECT_STREQ(items[0].SubjText, "S");
    // Kinds 1 and 3 are never recorded; kind 11 writes no UID file.
    EXPECT_TRUE(SendMCallNotice(delivery, *row, 1, 0, &subject, &body, &sms));
    EXPECT_TRUE(SendMCallNotice(delivery, *row, 3, 0, &subject, &body, &sms));
    EXPECT_EQ(db.GetQueuedItems().size(), 1u);
    EXPECT_EQ(FilesIn(folder, "*-U1.txt").size(), 3u);
    // Kind 11 reaches no UID here (no gross-limit UIDs): its record in the database log makes it sent.
    EXPECT_TRUE(SendMCallNotice(delivery, *row, 11, 0, &subject, &body, &sms));
    EXPECT_EQ(FilesIn(folder, "*-U1.txt").size(), 3u);
    EXPECT_EQ(db.GetQueuedItems().size(), 2u);
}

// A notice to the broker (kind 11) goes by SMS to the gross limit's users only when its own page's "Send by
// SMS" is on besides the SMS channel, and only then is SMS its only channel; a client's notice takes the
// channel alone. Here SMS is the only channel switched on and the body is empty.
TEST_F(Notices, TheGrossLimitsNoticeGoesBySmsOnlyWhenItsPageSaysSo) {
    AddSmsClass(70);
    settings->SetSendMCBySMS(1);
    settings->SetGrossLimitUIDs("7", false);
    auto row = Row("G1", 2, 1);
    SetUIDs("G1", {5});
    const struct {
        int kind;
        bool pageSms;  // "Send by SMS" of the gross limit's page
        const char* sent;  // the SMS transaction, null: none
    } cases[] = {
        {11, false, nullptr},
        {11, true, "ACTION=SEND_SMS[]|UID=7[]|TEXT=Short[]|"},
        {4, false, "ACTION=SEND_SMS[]|UID=5[]|TEXT=Short[]|"},
    };
    const std::string subject = "S", body, sms = "Short";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.pageSms ? " page on" : " page off"));
        market.sentTransactions.clear();
        settings->SetGrossLimitSendBySMS(c.pageSms);
        EXPECT_EQ(SmsOnlyChannel(c.kind), c.sent != nullptr);
        EXPECT_EQ(SendMCallNotice({}, *row, c.kind, 0, &subject, &body, &sms), c.sent != nullptr);
        ASSERT_EQ(market.sentTransactions.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(market.sentTransactions[0].text, c.sent);
        }
    }
}

// A notice's record is made from a real margin row, with the values of its kind; kinds 1 and 3 are never
// recorded, and reach no channel here.
TEST_F(Notices, ANoticeOfAMarginRowGoesToTheWriterWithItsValues) {
    settings->SetSaveToDB(0, true);
    settings->SetDBTableName(0, "MCalls");
    CVantrel_DBClient db(MarginCallKindToDbType);
    const DELIVERY_PORT delivery{&db};
    auto row = Row("R1", 0, 0);
    row->SetSpotAssets(1234.5);
    row->SetSpotStartMargin(2000);
    row->SetSpotMinMargin(1000);
    const std::string subject = "Notice R1", body = "Top up, R1", sms = "sms";
    EXPECT_TRUE(SendMCallNotice(delivery, *row, 0, 1, &subject, &body, &sms));
    EXPECT_FALSE(SendMCallNotice(delivery, *row, 1, 0, &subject, &body, &sms));
    EXPECT_FALSE(SendMCallNotice(delivery, *row, 3, 0, &subject, &body, &sms));
    const std::vector<MCALL_DB_ITEM> items = db.GetQueuedItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_STREQ(items[0].TableName, "MCalls");
    EXPECT_STREQ(items[0].ClientCode, "R1");
    EXPECT_STREQ(items[0].FirmCode, "MC01");
    EXPECT_STREQ(items[0].SubjText, "Notice R1");
    EXPECT_STREQ(items[0].EMails, "");
    ASSERT_EQ(items[0].MsgTexts.size(), 1u);
    EXPECT_EQ(items[0].MsgTexts[0], "Top up, R1");
    EXPECT_DOUBLE_EQ(items[0].Equity, 1234.5);
    EXPECT_DOUBLE_EQ(items[0].Margin, 2000);
    EXPECT_DOUBLE_EQ(items[0].MinMargin, 1000);
    EXPECT_EQ(items[0].MCKind, 0);
    EXPECT_EQ(items[0].MCType, 8);
    EXPECT_EQ(items[0].SubType, 1);
}

// A channel whose text came out empty carries nothing: the SMS goes alone when only the body is empty, and
// a notice with no text at all goes nowhere and is not delivered. A template that cannot be read leaves
// its notice so: the reading says the file, the sender says the notice once, and it goes again later.
TEST_F(Notices, AnEmptyTextGoesOnNoChannel) {
    const std::string folder = temp.File("mc2y");
    CreateDirectoryA(folder.c_str(), nullptr);
    AddSmsClass(70);
    settings->SetSendMCByTraderMsg(1);
    settings->SetSendMCBySMS(1);
    settings->SetSendMCByMC2Y(1);
    settings->SetMC2YFolders({folder});
    ZazevReset();
    ZazevSetOutbox(temp.File("outbox").c_str());
    settings->SetSendMCByEMail(1);
    settings->SetSmtpServerUrl("smtp.example");
    settings->SetSmtpSenderAddress("risk@broker.example");
    auto mail = std::make_unique<CVantrel_MailClient>();
    mail->StartBySettings();
    ASSERT_TRUE(WaitUntil([&] { return mail->IsUp() && !mail->IsWorkerRunning(); }));
    const DELIVERY_PORT delivery{nullptr, mail.get()};
    auto row = Row("U1", 2, 1);
    SetUIDs("U1", {5});
    SetEMails("U1", {"a@x.example"});
    const std::string subject = "S", empty, sms = "Short";
    EXPECT_TRUE(SendMCallNotice(delivery, *row, 4, 1, &subject, &empty, &sms));
    EXPECT_TRUE(sim.CallsTo(host_entry::SendUserMessage).empty());
    EXPECT_TRUE(FilesIn(folder, "*.txt").empty());
    EXPECT_TRUE(FilesIn(temp.File("outbox"), "*.eml").empty());
    mail->Stop();
    mail.reset();
    ZazevReset();
    ASSERT_EQ(market.sentTransactions.size(), 1u);
    EXPECT_EQ(market.sentTransactions[0].text, "ACTION=SEND_SMS[]|UID=5[]|TEXT=Short[]|");
    EXPECT_FALSE(SendMCallNotice({}, *row, 4, 1, &subject, &empty, &empty));
    EXPECT_EQ(market.sentTransactions.size(), 1u);

    // A template in broken UTF-8, through a day's notice of kind 2.
    const std::string broken = temp.NewFile("rest", ".txt", "\xEF\xBB\xBF\xD0\xA3\xD0");
    const std::string ini = temp.NewFile("vantrel", ".ini",
                                         "[Vantrel2]\r\nSendMLStatus0=1\r\nMLStatusTemplateFile0=" + broken +
                                             "\r\nSendMCByTraderMsg=1\r\n");
    const size_t shown = sim.MessageWindowCopy().size();
    settings = std::make_unique<NoticeSettings>();
    settings->Load(ini.c_str(), false);
    const std::vector<HostMessageLine> said = sim.MessageWindowCopy();
    ASSERT_EQ(said.size(), shown + 1);
    EXPECT_NE(said.back().text.find(broken), std::string::npos) << said.back().text;
    auto margin = Row("M1", 0, 2);
    SetUIDs("M1", {5});
    sim.ClearCalls();
    margin->SetSpotMargin(45);  // restriction
    const size_t undelivered = LinesOfKind(2).size();
    ASSERT_TRUE(CheckMarginCallCriterion(2, MCALL_AUTO, nullptr, *margin));
    SendMarginCall(2, MCALL_AUTO, *margin, nullptr, {});
    EXPECT_TRUE(sim.CallsTo(host_entry::SendUserMessage).empty());
    EXPECT_EQ(LinesOfKind(2).size(), undelivered + 1);
}

// A firm's own notices are kept under its code, which the terminal's rows hold in 12 characters. A code of
// 12 characters in the settings file keeps its notices, and its client in closing status gets the firm's
// own text; one of 13 is skipped, a message names it, and the firm whose code is its first 12 characters
// gets nothing of it.
TEST_F(Notices, AFirmsOwnNoticesUnderTwelveCharactersAreSentThirteenAreSkippedAndSaid) {
    const struct {
        const char* named;  // the firm code of the file's keys
        const char* firm;   // the firm of the client's row
        bool kept;
    } cases[] = {
        {"BROKER000012", "BROKER000012", true},
        {"BROKER0000013", "BROKER000001", false},
    };
    const std::string body = temp.NewFile("own", ".txt", "Own demand to %cc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const std::string ini = temp.NewFile("vantrel", ".ini",
                                             std::string("[Vantrel2]\r\nSendMDStatus2_") + c.named +
                                                 "=1\r\nMDStatusTemplateFile2_" + c.named + "=" + body + "\r\n");
        const size_t before = sim.MessageWindowCopy().size();
        settings = std::make_unique<NoticeSettings>();
        settings->Load(ini.c_str(), false);
        std::vector<std::string> naming;
        const std::vector<HostMessageLine> lines = sim.MessageWindowCopy();
        for (size_t i = before; i < lines.size(); ++i) {
            if (lines[i].text.find(c.named) != std::string::npos) naming.push_back(lines[i].text);
        }
        EXPECT_EQ(settings->GetParamSets().count(c.named), c.kept ? 1u : 0u);
        EXPECT_EQ(settings->GetParamSets().count(c.firm), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_TRUE(naming.empty()) << naming.front();
        } else {
            ASSERT_EQ(naming.size(), 1u);
            EXPECT_NE(naming[0].find(ini), std::string::npos) << naming[0];
            EXPECT_NE(naming[0].find(" 12 "), std::string::npos) << naming[0];
        }

        settings->SetSendMCByTraderMsg(1);
        market.AddFirm(c.firm);
        market.AddClient(c.firm, "F1");
        market.SetClientParam(c.firm, "F1", "", 0, 77, 0, true);
        market.SetClientParam(c.firm, "F1", "", 0, 58, 4, true);
        settings->m_codeUIDs[FIRM_CLIENT(c.firm, "F1")] = {8};
        CVantrel_MarginRow row(c.firm, "F1", "", 0, -1);
        row.SetSpotLevelApplicable(true);
        row.SetHostParam80Flag(true);
        row.SetSpotStartMargin(100);
        row.SetSpotMinMargin(50);
        row.SetSpotCorrectedMargin(120);
        row.SetSpotAssets(40);  // closing
        ASSERT_EQ(CheckMarginCallCriterion(0, MCALL_AUTO, nullptr, row), c.kept);
        if (!c.kept) continue;
        sim.ClearCalls();
        SendMarginCall(0, MCALL_AUTO, row, nullptr, {});
        const std::vector<HostCall> messages = sim.CallsTo(host_entry::SendUserMessage);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].args, "8|0|1|Own demand to F1");
    }
}

// A text file as an editor saves it: in code page 1251, or in UTF-8 or UTF-16 with the encoding's mark.
enum class Saved { kCodePage, kUtf8, kUtf16Le, kUtf16Be };

// With `mark`, the file starts with the encoding's mark; most editors save UTF-8 without it today.
std::string SavedAs(const std::wstring& text, Saved saved, bool mark = true) {
    auto narrow = [&text](UINT codePage) {
        const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
        std::string bytes(size, '\0');
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
        return bytes;
    };
    std::string bytes;
    switch (saved) {
        case Saved::kCodePage: return narrow(1251);
        case Saved::kUtf8: return (mark ? "\xEF\xBB\xBF" : "") + narrow(CP_UTF8);
        case Saved::kUtf16Le: bytes = "\xFF\xFE"; break;
        case Saved::kUtf16Be: bytes = "\xFE\xFF"; break;
    }
    if (!mark) bytes.clear();
    for (wchar_t c : text) {
        const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
        bytes += saved == Saved::kUtf16Le ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// The closing notice of a client whose code is Cyrillic (К001), by trader message and UID file, from a
// template and a user-id pair file as users leave them.
class TemplateFileNotices : public Notices {
protected:
    // "Требование к К001" / "пополнить счёт" in code page 1251: the notice's text from either template.
    const std::string client = "\xCA" "001";
    const std::string body = "\xD2\xF0\xE5\xE1\xEE\xE2\xE0\xED\xE8\xE5 \xEA " + client +
                             "\n\xEF\xEE\xEF\xEE\xEB\xED\xE8\xF2\xFC \xF1\xF7\xB8\xF2";

    void PrepareTest() override {
        Notices::PrepareTest();
        folder = temp.File("mc2y");
        CreateDirectoryA(folder.c_str(), nullptr);
        market.AddClient("MC01", client.c_str());
        market.SetClientParam("MC01", client.c_str(), "", 0, 77, 0, true);
        market.SetClientParam("MC01", client.c_str(), "", 0, 58, 4, true);
    }
    // Loads settings that send the closing notice from the template by trader message and UID file, and
    // installs what the pair file gives; the number of its entries.
    size_t Load(const std::string& templateFile, const std::string& uids) {
        const std::string ini = temp.NewFile("vantrel", ".ini",
                                             "[Vantrel2]\r\nSendMDStatus2=1\r\nMDStatusTemplateFile2=" + templateFile +
                                                 "\r\nSendMCByTraderMsg=1\r\nSendMCByMC2Y=1\r\nMC2YFolders=" + folder +
                                                 "\r\nCodeUIDsPairsFile=" + uids + "\r\n");
        settings = std::make_unique<NoticeSettings>();
        settings->Load(ini.c_str(), false);
        PAIR_FILE_JOB job;
        job.kind = kUIDPairKind;
        job.fileName = uids;
        job.opened = ReadPairFileLines(
            uids, false, [](const char* line, void* map) { ParseUIDPairLine(line, *static_cast<UID_PAIR_MAP*>(map)); },
            &job.uids, nullptr);
        EXPECT_TRUE(job.opened);
        settings->InstallPairMap(job);
        return job.uids.size();
    }
    // The client falls to closing: its notice goes to user ids 8 and 9 and into one UID file, as `body`.
    void ExpectTheNoticeOnEveryChannel() {
        CVantrel_MarginRow row("MC01", client.c_str(), "", 0, -1);
        row.SetSpotLevelApplicable(true);
        row.SetHostParam80Flag(true);
        row.SetSpotStartMargin(100);
        row.SetSpotMinMargin(50);
        row.SetSpotCorrectedMargin(120);
        row.SetSpotAssets(40);  // closing
        ASSERT_TRUE(CheckMarginCallCriterion(0, MCALL_AUTO, nullptr, row));
        sim.ClearCalls();
        for (const std::string& name : FilesIn(folder, "*.txt")) DeleteFileA((folder + "\\" + name).c_str());
        SendMarginCall(0, MCALL_AUTO, row, nullptr, {});
        const std::vector<HostCall> messages = sim.CallsTo(host_entry::SendUserMessage);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].args, "8|0|1|" + body);
        EXPECT_EQ(messages[1].args, "9|0|1|" + body);
        const std::vector<std::string> files = FilesIn(folder, "*.txt");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(ReadFileBytes(folder + "\\" + files[0]), "UID=8,9\r\n" + std::regex_replace(body, std::regex("\n"), "\r\n"));
    }

    std::string folder;
};

// The template and the pair file saved in each encoding, with its mark and without, with each kind of line
// end, and tabs around the pair file's key and ids: every channel carries the template's text in the code
// page, to every user id of the client.
TEST_F(TemplateFileNotices, TemplatesAndPairFilesInEachEncodingReachEveryChannelAsWritten) {
    const struct {
        Saved saved;
        const wchar_t* lineEnd;
        bool mark;
    } cases[] = {
        {Saved::kCodePage, L"\r\n", true}, {Saved::kCodePage, L"\n", true},   {Saved::kCodePage, L"\r", true},
        {Saved::kUtf8, L"\r\n", true},     {Saved::kUtf8, L"\n", true},       {Saved::kUtf8, L"\r", true},
        {Saved::kUtf16Le, L"\r\n", true},  {Saved::kUtf16Le, L"\n", true},    {Saved::kUtf16Le, L"\r", true},
        {Saved::kUtf16Be, L"\r\n", true},  {Saved::kUtf16Be, L"\n", true},    {Saved::kUtf16Be, L"\r", true},
        {Saved::kUtf8, L"\r\n", false},    {Saved::kUtf8, L"\n", false},      {Saved::kUtf8, L"\r", false},
        {Saved::kUtf16Le, L"\r\n", false}, {Saved::kUtf16Be, L"\n", false},
    };
    const std::wstring demand = L"\u0422\u0440\u0435\u0431\u043E\u0432\u0430\u043D\u0438\u0435 \u043A %cc";
    const std::wstring topUp = L"\u043F\u043E\u043F\u043E\u043B\u043D\u0438\u0442\u044C \u0441\u0447\u0451\u0442";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.saved)) + (c.lineEnd[0] == L'\r' ? c.lineEnd[1] ? " CRLF" : " CR" : " LF") +
                     (c.mark ? "" : " without a mark"));
        // A template's lines end as the platform's text files do; a lone CR is a blank within a line.
        const std::string templateFile =
            temp.NewFile("demand", ".txt", SavedAs(demand + L"\r\n" + topUp, c.saved, c.mark));
        const std::string uids = temp.NewFile(
            "uids", ".txt",
            SavedAs(L"C002=5" + std::wstring(c.lineEnd) + L"\t\u041A001\t,MC01 =\t8,\t9\t" + c.lineEnd + L"C003=6",
                    c.saved, c.mark));
        const size_t shown = sim.MessageWindowCopy().size();
        EXPECT_EQ(Load(templateFile, uids), 3u);
        EXPECT_EQ(sim.MessageWindowCopy().size(), shown);
        ExpectTheNoticeOnEveryChannel();
    }
}

// A template and a user-id pair file that a zero byte or the end-of-file character 0x1A ends, as a crash
// or an old editor leaves them: the text and the entries before it reach every channel; a text after it,
// which is not sent, is said, and so is a pair file's line that such a character cuts short.
TEST_F(TemplateFileNotices, ATextFileEndsAtAZeroByteOrTheEndOfFileCharacterAndTheNoticeGoesOut) {
    using namespace std::string_literals;
    // "Требование к %cc" / "пополнить счёт" in code page 1251.
    const std::string demand = "\xD2\xF0\xE5\xE1\xEE\xE2\xE0\xED\xE8\xE5 \xEA %cc\r\n\xEF\xEE\xEF\xEE\xEB\xED\xE8\xF2\xFC \xF1\xF7\xB8\xF2";
    const struct {
        const char* name;
        std::string templateBytes;
        std::string uidBytes;
        size_t entries;
        bool said;  // the template's text cut short, then the pair file's line left out
    } cases[] = {
        {"zero bytes after the texts", demand + "\0\0\0\0"s,
         "C002=5\r\n\t" + client + ",MC01=8,9\0\0\0\r\nC003=6\x1A"s, 3, false},
        {"text after the characters", demand + "\x1A\r\nold text\r\n",
         "C002=5\r\n" + client + ",MC01=8,9\x1A\r\nC003=6\0 junk\r\n"s, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string templateFile = temp.NewFile("demand", ".txt", c.templateBytes);
        const std::string uids = temp.NewFile("uids", ".txt", c.uidBytes);
        const size_t shown = sim.MessageWindowCopy().size();
        EXPECT_EQ(Load(templateFile, uids), c.entries);
        const std::vector<HostMessageLine> window = sim.MessageWindowCopy();
        ASSERT_EQ(window.size(), shown + (c.said ? 2 : 0));
        if (c.said) {
            EXPECT_EQ(window[shown].text, FormatResText(IDS_TEMPLATE_TEXT_ENDS, templateFile.c_str(), "1A", "2"));
            EXPECT_EQ(window[shown + 1].text, FormatResText(IDS_PAIR_FILE_LINES_UNREADABLE, uids.c_str(), "1", "3"));
        }
        ExpectTheNoticeOnEveryChannel();
    }
}

// A later failure that writes no text of its own must not show the text of an earlier one again.
TEST_F(Notices, AnOldErrorTextIsNeverShownAgain) {
    settings->SetSendMCByEMail(1);
    settings->SetSendMCByMC2Y(1);  // no folders: fails without a text
    auto row = Row("F1", 2, 1);
    SetEMails("F1", {"a@x"});
    SetUIDs("F1", {3});
    const std::string subject = "S", body = "B", sms = "B";
    EXPECT_FALSE(SendMCallNotice({}, *row, 4, 0, &subject, &body, &sms));
    const std::vector<HostMessageLine> errors = LinesOfKind(3);
    ASSERT_EQ(errors.size(), 1u);
    char expected[kChannelErrorSize + 1];
    snprintf(expected, sizeof expected, LoadResString(IDS_MAIL_NOT_CONNECTED).c_str(), "a@x");
    EXPECT_EQ(errors[0].text, expected);
}

TEST_F(Notices, MissingRecipientsAreNamedOnce) {
    settings->SetSendMCByEMail(1);
    settings->SetSendMCByTraderMsg(1);
    auto row = Row("N1", 2, 1);
    const std::string text = "t";
    EXPECT_FALSE(SendMCallNotice({}, *row, 4, 0, &text, &text, &text));
    const std::vector<HostMessageLine> errors = LinesOfKind(3);
    ASSERT_EQ(errors.size(), 2u);
    char expected[kChannelErrorSize + 1];
    snprintf(expected, sizeof expected, LoadResString(IDS_MC_NO_EMAILS).c_str(), "Name of N1", "MC01");
    EXPECT_EQ(errors[0].text, expected);
    snprintf(expected, sizeof expected, LoadResString(IDS_MC_NO_UIDS).c_str(), "Name of N1", "MC01");
    EXPECT_EQ(errors[1].text, expected);
}

// A client is said to be missing from a list only when the list was read; a list not read yet or that
// could not be read is named with its file.
TEST_F(Notices, AListThatIsNotThereIsSaidAsSuch) {
    const struct {
        PAIR_LIST_STATE state;
        int emailText;
        int uidText;
    } cases[] = {
        {PAIR_LIST_STATE::kNotLoaded, IDS_MC_EMAILS_NOT_LOADED, IDS_MC_UIDS_NOT_LOADED},
        {PAIR_LIST_STATE::kFailed, IDS_MC_EMAILS_LOAD_FAILED, IDS_MC_UIDS_LOAD_FAILED},
        {PAIR_LIST_STATE::kLoaded, IDS_MC_NO_EMAILS, IDS_MC_NO_UIDS},
    };
    settings->SetSendMCByEMail(1);
    settings->SetSendMCByTraderMsg(1);
    settings->m_codeEMailsPairsFile = temp.File("mails.txt");
    settings->m_codeUIDsPairsFile = temp.File("uids.txt");
    // No loader can answer here (no notify command): the states stay as each case sets them.
    ASSERT_LE(g_notifyCommandId, 0);
    auto row = Row("N1", 2, 1);
    const std::string text = "t";
    for (const auto& c : cases) {
        const size_t before = LinesOfKind(3).size();
        settings->m_pairListStates[kEMailPairKind] = c.state;
        settings->m_pairListStates[kUIDPairKind] = c.state;
        EXPECT_FALSE(SendMCallNotice({}, *row, 4, 0, &text, &text, &text));
        const std::vector<HostMessageLine> errors = LinesOfKind(3);
        ASSERT_EQ(errors.size(), before + 2) << static_cast<int>(c.state);
        char expected[kChannelErrorSize + 1];
        snprintf(expected, sizeof expected, LoadResString(c.emailText).c_str(), "Name of N1", "MC01",
                 settings->m_codeEMailsPairsFile.c_str());
        EXPECT_EQ(errors[before].text, expected);
        snprintf(expected, sizeof expected, LoadResString(c.uidText).c_str(), "Name of N1", "MC01",
                 settings->m_codeUIDsPairsFile.c_str());
        EXPECT_EQ(errors[before + 1].text, expected);
    }
}

TEST_F(Notices, TheMessageWindowLineNamesClientStatusAndReason) {
    auto row = Row("W1", 2, 1);
    settings->SetSystemMsgOnMCall(true);
    ShowMCallNotice(*row, 4, "", 0);
    ShowMCallNotice(*row, 11, "", 2);
    const std::vector<HostMessageLine> lines = LinesOfKind(1);
    ASSERT_EQ(lines.size(), 2u);
    char expected[kChannelErrorSize + 1];
    snprintf(expected, sizeof expected, LoadResString(IDS_MC_NOTICE_LINE).c_str(), row->ToString(false).c_str(),
             LoadResString(IDS_MC_NEG_FUNDS).c_str(), LoadResString(IDS_MC_REASON_AUTO).c_str());
    EXPECT_EQ(lines[0].text, expected);
    EXPECT_EQ(lines[0].label, "Margin Call");
    EXPECT_NE(lines[1].text.find(LoadResString(IDS_MC_GROSS_EXCESS)), std::string::npos);
    EXPECT_NE(lines[1].text.find(LoadResString(IDS_MC_REASON_MANUAL)), std::string::npos);
    settings->SetSystemMsgOnMCall(false);
    ShowMCallNotice(*row, 4, "", 0);
    EXPECT_EQ(LinesOfKind(1).size(), 2u);
    EXPECT_EQ(MCallStatusText(*row, 1, "SBER"), LoadResString(IDS_MC_UNALLOWABLE_SHORT) + " (SBER)");
}

// ----- senders

TEST_F(Notices, AnUndeliveredNoticeKeepsTheMemoryAndIsRetriedAfterTheDelay) {
    settings->SetSendMsg(4, true);
    settings->SetMinSendingTimeDelta(10);  // the retry waits at least a minute all the same
    settings->SetSystemMsgOnMCall(true);
    settings->SetBodyText(4, "Funds %val");
    auto row = Row("R1", 2, 1);
    row->SetValue(kRiskPlannedNettoPositions, -100);
    SendMarginCall(MCALL_NEGATIVE_FUNDS, 0, *row, nullptr, {});  // no channel is on
    EXPECT_EQ(row->GetSnapshotTime(4), 0);
    EXPECT_FALSE(row->IsNotified(4));
    ASSERT_EQ(LinesOfKind(2).size(), 1u);
    EXPECT_NE(LinesOfKind(2)[0].text.find(row->ToString(false)), std::string::npos);
    const size_t shown = sim.MessageWindowCopy().size();
    g_now += 59;
    SendMarginCall(MCALL_NEGATIVE_FUNDS, 0, *row, nullptr, {});
    EXPECT_EQ(sim.MessageWindowCopy().size(), shown);  // held back, nothing shown
    g_now += 1;
    SendMarginCall(MCALL_NEGATIVE_FUNDS, 0, *row, nullptr, {});
    EXPECT_GT(sim.MessageWindowCopy().size(), shown);  // tried again...
    EXPECT_EQ(LinesOfKind(2).size(), 1u);              // ...without naming the client again
    // Once a channel takes it the memory is written.
    settings->SetSendMCByTraderMsg(1);
    SetUIDs("R1", {4});
    g_now += 60;
    SendMarginCall(MCALL_NEGATIVE_FUNDS, 0, *row, nullptr, {});
    EXPECT_EQ(row->GetSnapshotTime(4), g_now);
    EXPECT_TRUE(row->IsNotified(4));
    EXPECT_EQ(sim.CallsTo(host_entry::SendUserMessage).back().args, "4|0|1|Funds -100.00");
    // A scheduled send leaves the memory alone.
    g_now += 600;
    row->SetNotified(4, false);
    SendMarginCall(MCALL_NEGATIVE_FUNDS, 1, *row, nullptr, {});
    EXPECT_EQ(row->GetSnapshotTime(4), g_now - 600);
    EXPECT_FALSE(row->IsNotified(4));
}

// A client whose notices reach no one falls through the levels, a pass every two seconds: each more
// severe status is a notice of its own and is tried at once; only the same status again waits for the
// retry delay. The client is named undelivered once. Every notice has a text: one without is not said to
// be sent at all.
TEST_F(Notices, AnUndeliveredNoticeHoldsBackItsOwnStatusOnly) {
    settings->SetSystemMsgOnMCall(true);
    settings->SetMinSendingTimeDelta(0);
    for (int status : {0, 1, 2}) {
        MD_TEMPLATE_SETTINGS& leverage = settings->GetOrAddParamSet("");
        leverage.SetSendStatus(status, true);
        leverage.statuses[status].templateText = "Your portfolio is below its level.";
        settings->SetSendMLStatus(status, true);
        settings->SetMLStatusBodyText(status, "Your margin level is low.");
    }
    for (int level : {0, 1}) {
        settings->SetSendSFRMsg(level, true);
        settings->SetSFRBody(level, "Your funds adequacy is low.");
    }
    settings->SetSFRLevel(0, 1.0);
    settings->SetSFRLevel(1, 0.5);
    struct Step {
        double value;  // the portfolio, the margin level or the funds adequacy of the pass
        bool tried;
    };
    const struct {
        int kind;
        int marketType;
        int clientType;
        std::function<void(CVantrel_MarginRow&, double)> set;
        std::vector<Step> fall;  // the last step's status comes again after the retry delay
    } cases[] = {
        {0, 0, 4,
         [](CVantrel_MarginRow& row, double assets) {
             row.SetSpotLevelApplicable(true);
             row.SetHostParam80Flag(true);
             row.SetSpotStartMargin(100);
             row.SetSpotMinMargin(50);
             row.SetSpotCorrectedMargin(120);
             row.SetSpotAssets(assets);
         },
         {{110, true}, {80, true}, {40, true}, {30, false}}},
        {2, 0, 2, [](CVantrel_MarginRow& row, double margin) { row.SetSpotMargin(margin); },
         {{45, true}, {30, true}, {20, true}, {10, false}}},
        {5, 2, 1, [](CVantrel_MarginRow& row, double adequacy) { row.SetValue(kRiskFundsAdequacy, adequacy); },
         {{0.8, true}, {0.4, true}, {0.3, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        margincall_testing::ResetUndelivered();
        const std::string client = "F" + std::to_string(c.kind);
        auto row = Row(client.c_str(), c.marketType, c.clientType);
        const size_t undelivered = LinesOfKind(2).size();
        auto pass = [&](double value) {
            c.set(*row, value);
            const size_t shown = LinesOfKind(1).size();
            if (CheckMarginCallCriterion(c.kind, MCALL_AUTO, nullptr, *row)) {
                SendMarginCall(c.kind, MCALL_AUTO, *row, nullptr, {});
            }
            return LinesOfKind(1).size() > shown;
        };
        for (const Step& step : c.fall) {
            g_now += 2;
            EXPECT_EQ(pass(step.value), step.tried) << step.value;
        }
        g_now += kUndeliveredRetrySeconds;
        EXPECT_TRUE(pass(c.fall.back().value));
        const std::vector<HostMessageLine> warnings = LinesOfKind(2);
        ASSERT_GE(warnings.size(), undelivered + 1);
        const std::string kindName = LoadResString(MarginCallKindNameId(c.kind));
        EXPECT_EQ(std::count_if(warnings.begin() + static_cast<std::ptrdiff_t>(undelivered), warnings.end(),
                                [&](const HostMessageLine& line) {
                                    return line.text.find(row->ToString(false)) != std::string::npos &&
                                           line.text.find(kindName) != std::string::npos;
                                }),
                  1);
    }
}

// Kinds 1 and 3 send a notice per due position: one that no channel took leaves the client's notice of the
// kind undelivered however the positions after it fared. It is said once, the kind is held back for the
// retry delay, and then only that position's notice goes again. SMS is the only channel; the terminal
// refuses the first position's transaction.
TEST_F(Notices, APositionsNoticeThatNoChannelTookIsUndeliveredWhateverTheNextOnesDid) {
    AddSmsClass(70);
    settings->SetSendMCBySMS(1);
    settings->SetMinSendingTimeDelta(0);
    settings->GetOrAddParamSet("").SetShortMCallText("Cover %nmsc");
    settings->SetBodyText(MCALL_UNUSED_QUOTA, "Quota %glsc");
    settings->SetUnsedGlobalLimitQuota(0.2);
    const struct {
        int kind;
        const char* client;
        std::function<void()> twoDuePositions;
    } cases[] = {
        {MCALL_SHORT_POSITION, "P1",
         [&] {
             for (const char* sec : {"SBER", "GAZP"}) market.AddDepoPosition("MC01", "P1", "L01", sec, 0, -10);
         }},
        {MCALL_UNUSED_QUOTA, "P3",
         [&] {
             market.AddClient("MC01", "P3").globalLimit = true;
             for (const char* currency : {"SUR", "USD"}) {
                 market.AddMoneyPosition("MC01", "P3", "", currency, 0, 10).row.values[0] = 10000;  // 10 % free
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        margincall_testing::ResetUndelivered();
        c.twoDuePositions();
        auto row = Row(c.client, 0, c.kind == MCALL_SHORT_POSITION ? 4 : 2);
        SetUIDs(c.client, {5});
        char undelivered[kChannelErrorSize + 1];
        snprintf(undelivered, sizeof undelivered, LoadResString(IDS_MC_NOT_DELIVERED).c_str(),
                 LoadResString(MarginCallKindNameId(c.kind)).c_str(), row->ToString(false).c_str(),
                 kUndeliveredRetrySeconds);
        auto saidUndelivered = [&] {
            const std::vector<HostMessageLine> warnings = LinesOfKind(2);
            return std::count_if(warnings.begin(), warnings.end(),
                                 [&](const HostMessageLine& line) { return line.text == undelivered; });
        };
        market.sentTransactions.clear();
        sim.Script().transactionRefusals = {"refused"};
        SendMarginCall(c.kind, MCALL_AUTO, *row, nullptr, {});
        EXPECT_EQ(market.sentTransactions.size(), 2u);
        EXPECT_EQ(saidUndelivered(), 1);
        g_now += 1;
        SendMarginCall(c.kind, MCALL_AUTO, *row, nullptr, {});
        EXPECT_EQ(market.sentTransactions.size(), 2u);  // held back
        g_now += kUndeliveredRetrySeconds;
        SendMarginCall(c.kind, MCALL_AUTO, *row, nullptr, {});
        ASSERT_EQ(market.sentTransactions.size(), 3u);  // the refused position's notice alone
        EXPECT_EQ(market.sentTransactions[2].text, market.sentTransactions[0].text);
        EXPECT_NE(market.sentTransactions[1].text, market.sentTransactions[0].text);
        EXPECT_EQ(saidUndelivered(), 1);
    }
    margincall_testing::ResetUndelivered();
}

// The log of notices in the database is a channel as the others are: a notice it took is sent, its
// memory written, and the repeat rules decide the next one. A notice that no channel took is said once,
// with when it is tried again.
TEST_F(Notices, TheDatabaseLogDeliversANotice) {
    const struct {
        const char* name;
        std::vector<std::string> addresses;
        bool database;
        bool sent;
        size_t records;  // after the first send and a second one a minute later
        size_t mails;
    } cases[] = {
        {"database only", {}, true, true, 1, 0},
        {"e-mail and database", {"a@x.example"}, true, true, 1, 1},
        {"e-mail only", {"a@x.example"}, false, true, 0, 1},
        {"no address, no database", {}, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t shown = LinesOfKind(2).size();
        margincall_testing::ResetUndelivered();
        ZazevReset();
        const std::string outbox = temp.File(std::string("outbox ") + c.name);
        ZazevSetOutbox(outbox.c_str());
        settings->SetSendMsg(4, true);
        settings->SetBodyText(4, "Funds %val");
        settings->SetSendMCByEMail(1);
        settings->SetSmtpServerUrl("smtp.example");
        settings->SetSmtpSenderAddress("risk@broker.example");
        settings->SetSaveToDB(0, c.database);
        auto mail = std::make_unique<CVantrel_MailClient>();
        mail->StartBySettings();
        ASSERT_TRUE(WaitUntil([&] { return mail->IsUp() && !mail->IsWorkerRunning(); }));
        CVantrel_DBClient db(MarginCallKindToDbType);
        auto row = Row("D1", 2, 1);
        row->SetValue(kRiskPlannedNettoPositions, -100);
        if (!c.addresses.empty()) SetEMails("D1", c.addresses);
        // The automatic road, with the repeat rules.
        auto check = [&] {
            if (CheckMarginCallCriterion(4, MCALL_AUTO, nullptr, *row)) {
                SendMarginCall(4, MCALL_AUTO, *row, nullptr, {nullptr, nullptr, {&db, mail.get()}});
            }
        };
        check();
        EXPECT_EQ(row->IsNotified(4), c.sent);
        EXPECT_EQ(row->GetSnapshotTime(4), c.sent ? g_now : 0);
        const std::vector<HostMessageLine> warnings = LinesOfKind(2);
        char undelivered[kChannelErrorSize + 1];
        snprintf(undelivered, sizeof undelivered, LoadResString(IDS_MC_NOT_DELIVERED).c_str(),
                 LoadResString(IDS_MC_KIND_4).c_str(), row->ToString(false).c_str(), kUndeliveredRetrySeconds);
        EXPECT_EQ(std::count_if(warnings.begin() + static_cast<std::ptrdiff_t>(shown), warnings.end(),
                                [&](const HostMessageLine& line) { return line.text == undelivered; }),
                  c.sent ? 0 : 1);
        g_now += 60;
        check();
        EXPECT_EQ(db.GetQueuedItems().size(), c.records);
        EXPECT_EQ(FilesIn(outbox, "*.eml").size(), c.mails);
        mail->Stop();
        mail.reset();
        settings->m_codeEMails.clear();
    }
    ZazevReset();
}

std::vector<std::pair<bool, std::string>> g_dialogs;
bool RecordDialog(HWND, int, bool forSms, const char*, std::string& text) {
    g_dialogs.push_back({forSms, text});
    text += " (edited)";
    return true;
}
bool CancelDialog(HWND, int, bool, const char*, std::string&) { return false; }

TEST_F(Notices, AManualSendShowsTheTextsItSends) {
    settings->SetSendMsg(10, true);
    settings->SetUPParam(kRiskNettoPositions);
    settings->SetBodyText(10, "Mail %cc");
    settings->SetSmsBodyText(10, "Sms %cc");
    settings->SetUseSmsTemplate(10, true);
    settings->SetSendMCBySMS(1);
    settings->SetSendMCByTraderMsg(1);
    AddSmsClass(70);
    auto row = Row("M1", 2, 1);
    SetUIDs("M1", {8});
    g_dialogs.clear();
    SendMarginCall(MCALL_RISK_PARAM, 2, *row, nullptr, {RecordDialog});
    ASSERT_EQ(g_dialogs.size(), 2u);
    EXPECT_EQ(g_dialogs[0], std::make_pair(false, std::string("Mail M1")));
    EXPECT_EQ(g_dialogs[1], std::make_pair(true, std::string("Sms M1")));
    EXPECT_EQ(sim.CallsTo(host_entry::SendUserMessage).back().args, "8|0|1|Mail M1 (edited)");
    EXPECT_EQ(market.sentTransactions.back().text, "ACTION=SEND_SMS[]|UID=8[]|TEXT=Sms M1 (edited)[]|");
    EXPECT_TRUE(row->IsNotified(10));
    // SMS alone: one dialog, for the SMS text. Cancel sends nothing and keeps the memory.
    settings->SetSendMCByTraderMsg(0);
    g_dialogs.clear();
    row->SetNotified(10, false);
    const size_t sent = market.sentTransactions.size();
    SendMarginCall(MCALL_RISK_PARAM, 2, *row, nullptr, {CancelDialog});
    EXPECT_EQ(market.sentTransactions.size(), sent);
    EXPECT_FALSE(row->IsNotified(10));
    // Without a dialog nothing goes by hand.
    SendMarginCall(MCALL_RISK_PARAM, 2, *row, nullptr, {});
    EXPECT_EQ(market.sentTransactions.size(), sent);
    EXPECT_FALSE(row->IsNotified(10));
    // A common text goes out unchanged.
    const std::string common = "Common %cc";
    SendMarginCall(MCALL_RISK_PARAM, 3, *row, &common, {});
    EXPECT_EQ(market.sentTransactions.back().text, "ACTION=SEND_SMS[]|UID=8[]|TEXT=Common %cc[]|");
}

// ----- the manual text dialog

TEST_F(Notices, TheTextDialogSendsTheEditedTextOrKeepsTheOldOne) {
    ASSERT_NE(LoadLibraryA("riched20.dll"), nullptr);
    RegisterPluginWindowClass();
    sim.MdiClient();
    WNDCLASSEXA info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetClassInfoExA(nullptr, "RichEdit20A", &info));
    market.AddClient("MC01", "D1", "Ivanov");
    std::string text = "Line 1\r\nhttp://broker.example";
    sim.Script().modalActions.push_back([&](HWND dialog) {
        char caption[300] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_EQ(std::string(caption), CVantrel_MarginCallDlg::MakeCaption("D1", 4, false));
        char shown[300] = {};
        GetDlgItemTextA(dialog, kMarginCallTextId, shown, sizeof shown);
        EXPECT_EQ(std::string(shown), "Line 1\r\nhttp://broker.example");
        SetDlgItemTextA(dialog, kMarginCallTextId, "");
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_TRUE(ShowMarginCallDlg(nullptr, 4, false, "D1", text));
    EXPECT_EQ(text, "");
    text = "keep";
    sim.Script().modalActions.push_back([&](HWND dialog) {
        SetDlgItemTextA(dialog, kMarginCallTextId, "changed");
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_FALSE(ShowMarginCallDlg(nullptr, 5, true, nullptr, text));
    EXPECT_EQ(text, "keep");
    char expected[300];
    snprintf(expected, sizeof expected, LoadResString(IDS_MC_DLG_ALL_SMS).c_str(), LoadResString(IDS_MC_KIND_5).c_str());
    EXPECT_EQ(CVantrel_MarginCallDlg::MakeCaption(nullptr, 5, true), expected);
    snprintf(expected, sizeof expected, LoadResString(IDS_MC_DLG_CLIENT).c_str(), LoadResString(IDS_MC_KIND_4).c_str(),
             "Ivanov");
    EXPECT_EQ(CVantrel_MarginCallDlg::MakeCaption("D1", 4, false), expected);
    UnregisterPluginWindowClass();
}

}  // namespace
