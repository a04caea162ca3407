// The mail client over the stand-in of the mail library: plain and authenticated starts, the retry,
// the restart rule, e-mails and the error handler; the stand-in's message files.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/host/resources.h"
#include "host_test.h"
#include "language_check.h"
#include "delivery/mail_client.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"
#include "zazev_control.h"
#include "test_support.h"

namespace {

// The using-declarations make two inherited members public, so a test can set states the setters
// it uses do not offer: a stored password that could not be read, and a named library log file.
class MailSettings : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_smtpPwdKnown;
    using CVantrel_Settings::m_zazevLogFile;
};

using test_support::WaitUntil;

// Takes a fresh snapshot on each call. While a worker runs, two calls may differ, so the tests
// wait for a settled state before they compare exact counts.
ZAZEV_COUNTS Counts() {
    ZAZEV_COUNTS counts = {};
    ZazevGetCounts(&counts);
    return counts;
}

// Puts the folder in front of each bare name so that the result can be opened directly. The
// charset test takes files[0] as the first message sent, so the listing has to keep the sending
// order.
std::vector<std::string> OutboxFiles(const std::string& folder) {
    std::vector<std::string> files = test_support::FilesIn(folder, "*.eml");
    for (std::string& file : files) file = folder + "\\" + file;
    return files;
}

class MailClientTest : public HostTest {
protected:
    // StartBySettings is given no settings object, so the settings are created and filled before
    // any test can start the client. Tests change single values afterwards through the same
    // object.
    void PrepareTest() override {
        ZazevReset();
        ZazevSetOutbox(temp.File("outbox").c_str());
        settings = std::make_unique<MailSettings>();
        settings->SetSendMCByEMail(1);
        settings->SetSmtpServerUrl("smtp.example");
        settings->SetSmtpServerPort(2525);
        settings->SetSmtpSenderAddress("risk@broker.example");
        client = std::make_unique<CVantrel_MailClient>();
        // The first period is the wait between start attempts. Kept at 30, it lets a test with two
        // refused starts reach its third attempt well within WaitUp.
        client->SetPeriods(30, 3000);
    }
    // The client is stopped and destroyed before the settings it works by, and the library is
    // reset last, when no client holds a channel any more.
    void FinishTest() override {
        client->Stop();
        client.reset();
        settings.reset();
        ZazevReset();
    }
    // Being up is not enough: the worker must have ended too, so that its message lines and counts
    // are complete when a test checks exact numbers.
    bool WaitUp() {
        return WaitUntil([&] { return client->IsUp() && !client->IsWorkerRunning(); });
    }
    std::vector<HostMessageLine> Lines() { return sim.MessageWindowCopy(); }

    TempFolder temp;
    std::unique_ptr<MailSettings> settings;
    std::unique_ptr<CVantrel_MailClient> client;
};

TEST_F(MailClientTest, PlainStartBringsTheChannelUpAndMessagesBecomeFiles) {
    client->StartBySettings();
    ASSERT_TRUE(WaitUp());
    EXPECT_EQ(Counts().starts, 1);
    EXPECT_EQ(Counts().loginStarts, 0);
    EXPECT_EQ(std::string(Counts().lastServer), "smtp.example");
    EXPECT_EQ(Counts().lastPort, 2525);
    const std::vector<HostMessageLine> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, LoadResString(IDS_SMTP_CONNECTED));
    EXPECT_EQ(lines[0].kind, 1);
    EXPECT_EQ(lines[0].label, "ZAzev");
    // The connect line comes from the worker thread. The disconnect line in the restart test comes
    // from the calling thread, because stopping happens inside the call.
    EXPECT_TRUE(lines[0].fromWorker);
    // WaitUp does not cover the naming of the thread, so that call is waited for separately. Only
    // the 13 characters of the fixed prefix are compared.
    ASSERT_TRUE(WaitUntil([&] { return sim.CountCalls(host_entry::NameThread) == 1; }));
    EXPECT_EQ(sim.CallsTo(host_entry::NameThread)[0].args.compare(0, 13, "ZAzevClient ("), 0);

    // The buffer starts with text so that the empty string expected below proves a successful
    // AddMessage clears it, rather than leaving it as it was.
    char error[64] = "untouched";
    EXPECT_EQ(client->AddMessage("a@x.example; b@x.example", "c@x.example", "", "Margin call", "Line 1\nLine 2", 0,
                                 error, sizeof error),
              1);
    EXPECT_EQ(std::string(error), "");
    const std::vector<std::string> files = OutboxFiles(temp.File("outbox"));
    ASSERT_EQ(files.size(), 1u);
    const std::string eml = ReadFileBytes(files[0]);
    EXPECT_NE(eml.find("From: risk@broker.example\r\n"), std::string::npos) << eml;
    // The semicolon list given to AddMessage becomes a comma list in the header, while the empty
    // blind-copy argument yields no Bcc header at all.
    EXPECT_NE(eml.find("To: a@x.example, b@x.example\r\n"), std::string::npos);
    EXPECT_NE(eml.find("Cc: c@x.example\r\n"), std::string::npos);
    EXPECT_EQ(eml.find("Bcc:"), std::string::npos);
    EXPECT_NE(eml.find("Subject: Margin call\r\n"), std::string::npos);
    EXPECT_EQ(eml.compare(0, 6, "Date: "), 0);
    EXPECT_NE(eml.find("Message-ID: <"), std::string::npos);
    EXPECT_NE(eml.find("Content-Type: text/plain; charset=us-ascii\r\n"), std::string::npos);
    // The blank line ends the headers. The bare \n inside the body becomes \r\n, and the last line
    // gets a line end although the text had none.
    EXPECT_NE(eml.find("\r\n\r\nLine 1\r\nLine 2\r\n"), std::string::npos);
}

// The messages are dated by the terminal's clock, which runs on its trade date, not by the machine's.
TEST_F(MailClientTest, MessagesAreDatedOnTheTerminalsTradeDate) {
    // The date is one number, year then month then day: 20250616 must come out as "Mon, 16 Jun
    // 2025". The 23 characters compared stop before the time of day, which is left open.
    ZazevSetDate(20250616);
    client->StartBySettings();
    ASSERT_TRUE(WaitUp());
    char error[64] = {};
    ASSERT_EQ(client->AddMessage("a@x.example", "", "", "Margin call", "Text", 0, error, sizeof error), 1);
    const std::vector<std::string> files = OutboxFiles(temp.File("outbox"));
    ASSERT_EQ(files.size(), 1u);
    const std::string eml = ReadFileBytes(files[0]);
    EXPECT_EQ(eml.compare(0, 23, "Date: Mon, 16 Jun 2025 "), 0) << eml.substr(0, eml.find('\r'));
}

// The stand-in declares the body's character set by what the bytes are, and encodes a subject that
// is not ASCII.
TEST_F(MailClientTest, BodiesDeclareTheirCharset) {
    client->StartBySettings();
    ASSERT_TRUE(WaitUp());
    char error[600] = {};
    // These bytes cannot pass for UTF-8: CC would open a two-byte sequence, but E0 is not a
    // continuation byte. That is what lets the charset be told from the bytes alone.
    const std::string cp1251 = "\xCC\xE0\xF0\xE6\xE8\xED-\xEA\xEE\xEB\xEB";  // in code page 1251
    const std::string utf8 = "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB6\xD0\xB0";     // in UTF-8
    ASSERT_EQ(client->AddMessage("a@x", "", "hidden@x", cp1251.c_str(), cp1251.c_str(), 0, error, sizeof error), 1);
    ASSERT_EQ(client->AddMessage("a@x", "", "", "s", utf8.c_str(), 0, error, sizeof error), 1);
    std::vector<std::string> files = OutboxFiles(temp.File("outbox"));
    ASSERT_EQ(files.size(), 2u);
    const std::string first = ReadFileBytes(files[0]);
    EXPECT_NE(first.find("Bcc: hidden@x\r\n"), std::string::npos);
    // The subject's 11 bytes make 16 base64 characters, the last being padding, so the first "="
    // of the closing "=?=" belongs to the data and "?=" ends the encoded word.
    EXPECT_NE(first.find("Subject: =?windows-1251?B?zODw5ujtLeru6+s=?=\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("charset=windows-1251\r\nContent-Transfer-Encoding: quoted-printable\r\n"),
              std::string::npos);
    // Quoted-printable escapes each byte above ASCII as "=" and two hex digits; the hyphen is
    // ASCII and stays as it is.
    EXPECT_NE(first.find("=CC=E0=F0=E6=E8=ED-=EA=EE=EB=EB"), std::string::npos);
    const std::string second = ReadFileBytes(files[1]);
    EXPECT_NE(second.find("charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(second.find("=D0=9C=D0=B0"), std::string::npos);
}

TEST_F(MailClientTest, LoginStartPassesTheLoginAndKeepsThePasswordOutOfMessages) {
    settings->SetUseSmtpServerAuth(1);
    settings->m_smtpPwdKnown = false;  // the stored password could not be read
    client->StartBySettings();         // so nothing starts
    EXPECT_FALSE(client->IsWorkerRunning());
    settings->SetSmtpServerLogin("robot");
    // The test never sets m_smtpPwdKnown back to true, so it relies on this setter to make the
    // password count as known; otherwise the next start would be skipped like the first.
    settings->SetSmtpServerPwd("s3cret");
    client->StartBySettings();
    ASSERT_TRUE(WaitUp());
    EXPECT_EQ(Counts().loginStarts, 1);
    EXPECT_EQ(std::string(Counts().lastLogin), "robot");
    for (const HostMessageLine& line : Lines()) EXPECT_EQ(line.text.find("s3cret"), std::string::npos);
}

TEST_F(MailClientTest, FailedStartsAreRetriedWithANewChannelAndEMailsAreRefusedMeanwhile) {
    // Two refusals make the third attempt succeed: three starts and three channels created, but
    // one left alive, so each failed channel must be released before the next. The three message
    // lines are two errors and one connect.
    ZazevRefuseStarts(2, "Connection refused");
    client->StartBySettings();
    char error[200] = {};
    EXPECT_EQ(client->AddMessage("who@x", "", "", "s", "b", 0, error, sizeof error), 0);
    char expected[300];
    snprintf(expected, sizeof expected, LoadResString(IDS_MAIL_NOT_CONNECTED).c_str(), "who@x");
    EXPECT_EQ(std::string(error), expected);
    ASSERT_TRUE(WaitUp());
    EXPECT_EQ(Counts().starts, 3);
    EXPECT_EQ(Counts().creates, 3);
    EXPECT_EQ(Counts().liveChannels, 1);
    const std::vector<HostMessageLine> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Connection refused");
    EXPECT_EQ(lines[0].kind, 3);
    EXPECT_EQ(lines[2].kind, 1);
    // A refused message comes back with the library's reason, cut to the caller's buffer.
    ZazevRefuseMessages(1, "Mailbox unavailable");
    // Eight bytes hold seven characters and the terminator, so "Mailbox unavailable" is cut to
    // "Mailbox".
    char small[8] = {};
    EXPECT_EQ(client->AddMessage("who@x", "", "", "s", "b", 0, small, sizeof small), 0);
    EXPECT_EQ(std::string(small), "Mailbox");
}

TEST_F(MailClientTest, StartWhileUpStopsAndTheRestartRuleStartsAgain) {
    client->StartBySettings();
    ASSERT_TRUE(WaitUp());
    client->StartBySettings();
    // Checked without waiting: a start on a channel that is up only takes it down, and has done so
    // by the time it returns.
    EXPECT_FALSE(client->IsUp());
    EXPECT_EQ(Counts().liveChannels, 0);
    EXPECT_EQ(Lines().back().text, LoadResString(IDS_SMTP_DISCONNECTED));
    EXPECT_EQ(Lines().back().kind, 2);
    EXPECT_FALSE(Lines().back().fromWorker);

    // The end event: sending on and the channel down starts it again.
    client->OnNotify(new WORKER_EVENT);
    ASSERT_TRUE(WaitUp());
    // Sending switched off: the next end event stops the channel.
    settings->SetSendMCByEMail(0);
    client->OnNotify(new WORKER_EVENT);
    EXPECT_FALSE(client->IsUp());
    EXPECT_EQ(Counts().liveChannels, 0);
}

// Stop during the retry wait ends the worker at once, and a destroyed client waits for its worker.
TEST_F(MailClientTest, StopEndsARetryingWorkerWithoutWaitingOutThePeriod) {
    // With a wait this long, a second attempt or a natural end of the worker cannot fall within
    // the 2000 allowed below; only Stop can end it in time.
    client->SetPeriods(60000, 3000);
    ZazevRefuseStarts(100, "");
    client->StartBySettings();
    ASSERT_TRUE(WaitUntil([&] { return Counts().starts == 1; }));
    client->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !client->IsWorkerRunning(); }, 2000));
    EXPECT_EQ(Counts().starts, 1);
    client->StartBySettings();
    ASSERT_TRUE(WaitUntil([&] { return Counts().starts == 2; }));
    // The unsigned subtraction below gives the right elapsed time even if the tick counter wraps
    // between the two readings.
    const DWORD start = GetTickCount();
    client.reset();
    EXPECT_LT(GetTickCount() - start, 2000u);
    // FinishTest calls Stop through this pointer, so the destroyed client has to be replaced.
    client = std::make_unique<CVantrel_MailClient>();
}

TEST_F(MailClientTest, ErrorHandlerShowsTheLibrarysLaterErrors) {
    client->StartBySettings();
    ASSERT_TRUE(WaitUp());
    ASSERT_EQ(ZazevReportError(client->GetChannelId(), "Message rejected by server"), 1);
    // Read at once, without a wait: the handler has already shown its line when ZazevReportError
    // returns.
    const HostMessageLine line = Lines().back();
    EXPECT_EQ(line.text, "Message rejected by server");
    EXPECT_EQ(line.kind, 3);
    EXPECT_EQ(line.label, "ZAzev");
    EXPECT_TRUE(line.fromWorker);
}

// The library's log is switched on once per process, and only when a file is named.
TEST_F(MailClientTest, LibraryLogIsEnabledOnceWhenAFileIsNamed) {
    client->StartBySettings();
    ASSERT_TRUE(WaitUp());
    EXPECT_EQ(Counts().logEnables, 0);
    settings->m_zazevLogFile = temp.File("zazev.log");
    // The explicit Stop is needed because StartBySettings on a channel that is up would only stop
    // it.
    client->Stop();
    client->StartBySettings();
    ASSERT_TRUE(WaitUp());
    EXPECT_EQ(Counts().logEnables, 1);
    EXPECT_EQ(std::string(Counts().logFile), temp.File("zazev.log"));
    EXPECT_EQ(Counts().logLevel, 1);
    EXPECT_EQ(Counts().logDepth, 5);
    client->Stop();
    client->StartBySettings();
    ASSERT_TRUE(WaitUp());
    // The file is still named on this third start, yet the count stays at 1. As the switch lasts
    // for the process, the test needs no earlier start in it to have named a file.
    EXPECT_EQ(Counts().logEnables, 1);
}

}  // namespace

namespace {

// The library is the terminal's: what it says back (a channel that is not there or not started, no server,
// no recipient) is in the terminal's language, as the module's own texts around it are.
TEST(MailLibraryStandIn, SpeaksTheTerminalsLanguage) {
    // Both passes provoke the same four replies in the same order, so said[0][k] and said[1][k]
    // answer the same mistake and can be compared below.
    const LANGID languages[] = {MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)};
    std::vector<std::string> said[2];
    for (int i = 0; i < 2; ++i) {
        ZazevReset();
        ZazevSetLanguage(PRIMARYLANGID(languages[i]));
        char error[kZazevErrorSize] = {};
        int id = 0;
        ASSERT_EQ(YMLCreateId(&id, error), 1);
        EXPECT_EQ(YMLAddMsgIdEx(id, "a@x", "", "", "s", "b", 0, error, 0), 0);
        said[i].push_back(error);
        EXPECT_EQ(YMLStartId(id, "", 25, "risk@x", error), 0);
        said[i].push_back(error);
        // No channel has the number after the only one created, so this asks for a channel that
        // does not exist.
        EXPECT_EQ(YMLAddMsgIdEx(id + 1, "a@x", "", "", "s", "b", 0, error, 0), 0);
        said[i].push_back(error);
        // This start has to succeed, so that the next refusal is about the missing recipient and
        // not about a channel that is not started.
        ASSERT_EQ(YMLStartId(id, "smtp.example", 25, "risk@x", error), 1);
        EXPECT_EQ(YMLAddMsgIdEx(id, "", "", "", "s", "b", 0, error, 0), 0);
        said[i].push_back(error);
        for (const std::string& text : said[i]) {
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(language_check::ForeignWords(text, languages[i]), std::vector<std::string>()) << text;
        }
    }
    // This test has no fixture to clean up after it, so it drops its channel and language here
    // itself.
    ZazevReset();
    for (size_t k = 0; k < said[0].size(); ++k) EXPECT_NE(said[0][k], said[1][k]);
}

}  // namespace
