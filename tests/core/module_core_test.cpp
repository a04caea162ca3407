// The application module's own rules: the market table, the toolbar's descriptor and band, which
// settings changes restart the mail client and the database writer, and who hears of the mail
// channel's end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/vantrel_module.h"
#include "framework/host/resources.h"
#include "framework/support/front_toolbar.h"
#include "hostsim.h"
#include "delivery/mail_client.h"
#include "model/market_table.h"
#include "module_fixture.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"
#include "test_support.h"
#include "zazev_control.h"

namespace {

TEST(ToolbarDescriptor, CutsTheCaptionAndKeepsTheHostsFields) {
    HOST_TOOLBAR_DESC descriptor;
    const std::string caption(200, 'x');
    FillToolbarDescriptor(&descriptor, caption.c_str(), nullptr, 90, 22);
    EXPECT_EQ(descriptor.size, 168);
    EXPECT_EQ(descriptor.mask, 0x7F);
    EXPECT_EQ(std::string(descriptor.caption), std::string(127, 'x'));
    EXPECT_EQ(descriptor.value152, 20);
    EXPECT_EQ(descriptor.width, 90);
    EXPECT_EQ(descriptor.height, 22);
    FillToolbarDescriptor(&descriptor, "", nullptr, 0, 0);
    for (char c : descriptor.caption) EXPECT_EQ(c, '\0');
}

TEST(FrontToolbar, DestroyWithoutWindowStillTakesTheBandBackOnce) {
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    {
        CVemoPluginModule module(GetModuleHandleA(nullptr));
        PLUGIN_CALLBACK_TABLE callbacks = {};
        callbacks.size = sizeof callbacks;
        module.InitEx(nullptr, &sim.Functions(), &callbacks, "", 0x90000, 0, nullptr, nullptr, 0);
        sim.ClearCalls();
        CFrontToolbar toolbar({{1, 2, 3}}, 16, nullptr, 0);
        toolbar.Destroy();
        EXPECT_EQ(sim.CountCalls(host_entry::RemoveToolbar), 1);
        EXPECT_TRUE(toolbar.IsDestroyed());
    }
    // Its destructor did not take it back a second time.
    EXPECT_EQ(sim.CountCalls(host_entry::RemoveToolbar), 1);
    sim.Reset();
}

// Settings changes against the snapshot taken when the settings sheet opened.
class SettingsChangeTest : public testing::Test {
protected:
    void SetUp() override {
        sim.Reset();
        module = std::make_unique<CVantrel_Module>(GetModuleHandleA(nullptr));
        settings = module->GetSettings();
        settings->SetSendMCByEMail(1);
        settings->SetUseSmtpServerAuth(0);
        settings->SetSmtpServerUrl("smtp.example");
        settings->SetSmtpServerLogin("user");
        settings->SetSaveToDB(0, true);
        settings->SetDBTableName(0, "MC");
        settings->SetDBTableName(1, "CL");
        snapshot = TakeSnapshot();
    }
    void TearDown() override { module.reset(); }

    SETTINGS_SNAPSHOT TakeSnapshot() {
        module->TakeSettingsSnapshot();
        return *module->GetSnapshot();
    }

    HostSim& sim = HostSim::Instance();
    std::unique_ptr<CVantrel_Module> module;
    CVantrel_Settings* settings = nullptr;
    SETTINGS_SNAPSHOT snapshot;
};

TEST_F(SettingsChangeTest, MailClientRestartsOnlyForWhatItUses) {
    EXPECT_FALSE(MailClientNeedsRestart(snapshot));
    settings->SetSmtpServerLogin("other");  // no login is used without authentication
    EXPECT_FALSE(MailClientNeedsRestart(snapshot));
    settings->SetUseSmtpServerAuth(1);
    EXPECT_TRUE(MailClientNeedsRestart(snapshot));
    settings->SetUseSmtpServerAuth(0);
    settings->SetSmtpServerPort(2525);
    EXPECT_TRUE(MailClientNeedsRestart(snapshot));
}

TEST_F(SettingsChangeTest, DatabaseWriterRestartsForSwitchesTurnedOnAndTablesInUse) {
    EXPECT_FALSE(DbWriterNeedsRestart(snapshot, false));
    EXPECT_TRUE(DbWriterNeedsRestart(snapshot, true));
    settings->SetDBTableName(1, "CL2");  // the closing log is off: its table does not matter
    EXPECT_FALSE(DbWriterNeedsRestart(snapshot, false));
    settings->SetSaveToDB(1, true);
    EXPECT_TRUE(DbWriterNeedsRestart(snapshot, false));
    // Turning the margin-call log off while the closing log was on already changes nothing.
    SETTINGS_SNAPSHOT both = TakeSnapshot();
    settings->SetSaveToDB(0, false);
    EXPECT_FALSE(DbWriterNeedsRestart(both, false));
}

TEST_F(SettingsChangeTest, UnsavedChangeKeepsTheSnapshot) {
    module->ApplySettingsChanges();
    EXPECT_NE(module->GetSnapshot(), nullptr);
    settings->SetDbPwdChanged(true);
    module->ApplySettingsChanges();
    EXPECT_EQ(module->GetSnapshot(), nullptr);
    EXPECT_FALSE(settings->GetDbPwdChanged());
}

// A run of the ODBC administrator alone, with nothing else changed, restarts the writer as a new
// password does: the same data source name may now mean another database.
TEST_F(SettingsChangeTest, AnOdbcAdministratorRunAloneAppliesLikeANewDatabasePassword) {
    settings->SetOdbcSourcesEdited(true);
    module->ApplySettingsChanges();
    EXPECT_EQ(module->GetSnapshot(), nullptr);
    EXPECT_FALSE(settings->GetOdbcSourcesEdited());
}

// The terminal shuts the module down before unloading it, and the mail channel's end is shown then. A
// module destroyed without a shut-down is being unloaded under the loader lock: it stops the channel
// as well, but says nothing to the terminal.
class MailChannelAtModuleEnd : public ModuleTest {
protected:
    void BuildMarket() override {}
};

TEST_F(MailChannelAtModuleEnd, OnlyTheShutDownTellsTheTerminal) {
    struct Case {
        const char* what;
        bool shutDown;
        int shownAtShutDown;
    };
    for (const Case& c : {Case{"shut down, then destroyed", true, 1}, Case{"destroyed alone", false, 0}}) {
        SCOPED_TRACE(c.what);
        if (!module) Begin("");
        ZazevReset();
        CVantrel_MailClient* mail = module->GetMailClient();
        mail->SetPeriods(30, 3000);
        mail->Start("smtp.example", 25, "risk@broker.example");
        ASSERT_TRUE(test_support::WaitUntil([&] { return mail->IsUp() && !mail->IsWorkerRunning(); }));
        sim.ClearCalls();
        if (c.shutDown) module->Shutdown();
        int disconnected = 0;
        for (const HostMessageLine& line : sim.MessageWindowCopy()) {
            if (line.text == LoadResString(IDS_SMTP_DISCONNECTED)) ++disconnected;
        }
        EXPECT_EQ(disconnected, c.shownAtShutDown);
        sim.ClearCalls();
        module.reset();
        // The destructor calls the terminal not at all: the entries it called, if any.
        std::string called;
        for (const HostCall& call : sim.Calls()) called += std::to_string(call.entry) + " ";
        EXPECT_EQ(called, "");
        ZAZEV_COUNTS counts = {};
        ZazevGetCounts(&counts);
        EXPECT_EQ(counts.liveChannels, 0);
    }
    ZazevReset();
}

TEST(CompCriterion, ThreeParametersPerStatus) {
    std::map<int, std::vector<int>> params;
    GetCompCriterionParams(params);
    ASSERT_EQ(params.size(), 3u);
    for (const auto& status : params) EXPECT_EQ(status.second.size(), 3u);
}

TEST(MarginCallKinds, TitlesByKind) {
    EXPECT_EQ(MarginCallKindNameId(0), 4300);
    EXPECT_EQ(MarginCallKindNameId(4), 4411);
    EXPECT_EQ(MarginCallKindNameId(11), 4483);
    EXPECT_EQ(MarginCallKindNameId(12), 0);
    EXPECT_EQ(MarginCallKindNameId(-1), 0);
}

}  // namespace
