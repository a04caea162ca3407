// The marginal-calculation pass through the module against the simulated terminal's margin model: the
// pass's bookkeeping, the settled-data test, the portfolio request, status changes per view, the
// notices and notice memory of its rows under "Margin Call" mode, limit rows and the host's position
// flags.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/support/logger.h"
#include "framework/support/module_clock.h"
#include "store/storage_controller.h"
#include "core/vantrel_module.h"
#include "hostsim.h"
#include "model/margin_levels.h"
#include "settings/file_only_values.h"
#include "settings/settings_decisions.h"
#include "settings/vantrel_settings.h"
#include "module_fixture.h"
#include "temp_folder.h"

namespace {

// Three clients of firm MC0001: C001 (client type 4, funds levels), C002 (type 2, margin level)
// and C003 (derivatives only). With these prices all three are at their normal level.
class PassTest : public ModuleTest {
protected:
    void BuildMarket() override {
        AddClient("C001", 0, 4, -300);
        AddClient("C002", 0, 2, -400);
        AddClient("C003", 2, 0, 1000);
        HostMarket& m = sim.Market();
        m.AddDepoPosition("MC0001", "C001", "L01", "SBER", 0, 100);
        m.AddDepoPosition("MC0001", "C002", "L01", "GAZP", 0, 100);
        m.AddDepoPosition("MC0001", "C003", "SPBFUT", "SiM5", 0, -10);
        m.prices = {{"SBER", 10}, {"GAZP", 10}, {"SiM5", 50}};
    }

    // The prices that put every client below a level: C001 demand, C002 demand, C003 dangerous.
    void MovePrices() { sim.Market().prices = {{"SBER", 5}, {"GAZP", 6}, {"SiM5", 100}}; }

    // C003's row with derivatives data; null before a pass made it.
    CVantrel_MarginRow* DerivativesRow() const {
        for (const CVantrel_MarginRow& row : storage->GetMarginRows()) {
            if (strcmp(row.GetClientCode(), "C003") == 0 && row.HasDerivativesData()) {
                return &CVantrel_StorageController::Mutable(row);
            }
        }
        return nullptr;
    }

    std::string Changes() const {
        std::string text;
        for (const CVantrel_StatusChange& c : storage->GetStatusChanges()) {
            char line[96];
            snprintf(line, sizeof line, "%s/%d:%d->%d;", c.clientCode, c.view, c.previousLevel, c.newLevel);
            text += line;
        }
        return text;
    }
};

// The layers above the store read the pass's data in the store the module hands them.
TEST_F(PassTest, TheModelSeesThePassOfTheModule) {
    Connect();
    Pass();
    EXPECT_EQ(GetFirmCurrency(storage, "MC0001"), "SUR");
    EXPECT_EQ(GetFirmCurrency(storage, "MC9999"), "");
    EXPECT_EQ(storage->StoredRows().size(), 3u);
    const FIRM_CLIENT client("MC0001", "C002");
    const int kind = GetClientHostKind(client);
    EXPECT_NE(FindMarginRow(storage, "MC0001", "C002", "", kind), nullptr);
    EXPECT_EQ(FindMarginRow(storage, "MC0001", "C999", "", kind), nullptr);
}

TEST_F(PassTest, PriceMoveAcrossALevelGivesOneChangePerClientAndView) {
    Connect();
    Pass();
    EXPECT_EQ(storage->GetMarginRows().size(), 3u);
    EXPECT_EQ(Changes(), "");
    MovePrices();
    Pass();
    EXPECT_EQ(Changes(), "C001/0:3->1;C002/0:3->1;C003/1:2->0;");
    // Passes at the new prices change no level.
    Pass();
    Pass();
    EXPECT_EQ(storage->GetStatusChanges().size(), 3u);
    const CVantrel_StatusChange& c001 = storage->GetStatusChanges().front();
    // Client type 4 carries the funds level: assets 200 over the start margin 250.
    EXPECT_EQ(c001.clientType, 4);
    EXPECT_DOUBLE_EQ(c001.newValue, 0.8);
    EXPECT_DOUBLE_EQ(c001.previousValue, 700.0 / 500.0);
    // Client type 2 carries the margin level value.
    const CVantrel_StatusChange& c002 = *std::next(storage->GetStatusChanges().begin());
    EXPECT_NEAR(c002.newValue, 200.0 / 600.0 * 100, 1e-9);
}

// A derivatives client's journal entry carries its funds adequacy on all positions as the previous value,
// not the one on open positions.
TEST_F(PassTest, ADerivativesChangeJournalsTheAdequacyOnAllPositions) {
    Connect();
    Pass();
    CVantrel_MarginRow* derivatives = DerivativesRow();
    ASSERT_NE(derivatives, nullptr);
    derivatives->SetValue(kRiskFundsAdequacy, 0.9);
    derivatives->SetValue(kRiskFundsAdequacyOpen, 0.6);
    ASSERT_EQ(derivatives->GetDerivativesLevel(0, false), kDerivLevelDangerous);
    // The next pass reports the client's own figures again: back to normal.
    Pass();
    const CVantrel_StatusChange* change = nullptr;
    for (const CVantrel_StatusChange& c : storage->GetStatusChanges()) {
        if (strcmp(c.clientCode, "C003") == 0) change = &c;
    }
    ASSERT_NE(change, nullptr) << Changes();
    EXPECT_EQ(change->view, CVantrel_StatusChange::kDerivativesView);
    EXPECT_EQ(change->previousLevel, kDerivLevelDangerous);
    EXPECT_EQ(change->newLevel, kDerivLevelNormal);
    EXPECT_DOUBLE_EQ(change->previousValue, 0.9);
}

// A pass holds a row's global-limit answer while it works on the row only: between passes, and in the
// next pass, the row answers as the terminal does then.
TEST_F(PassTest, AGlobalLimitAnswerLastsForTheRowsWorkOnly) {
    Connect();
    sim.Market().FindClient(kFirm, "C002")->globalLimit = true;
    Pass();
    CVantrel_MarginRow* row = FindMarginRow(storage, kFirm, "C002", "", GetClientHostKind(FIRM_CLIENT(kFirm, "C002")));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->IsGlobalLimitRow());
    sim.Market().FindClient(kFirm, "C002")->globalLimit = false;
    EXPECT_FALSE(row->IsGlobalLimitRow());
    MovePrices();
    Pass();
    EXPECT_NE(Changes().find("C002/"), std::string::npos) << Changes();
}

TEST_F(PassTest, WhileDisconnectedValuesAreStoredButNoChangeIsRecorded) {
    Connect();
    Pass();
    sim.Market().connected = false;
    MovePrices();
    Pass();
    EXPECT_EQ(Changes(), "");
    CVantrel_MarginRow* row = storage->FindItem("MC0001", "C002", "", 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetSpotMarginLevel(false), kSpotLevelDemand);
    // Back online at the same prices, the level is where it already was: still nothing to record.
    sim.Market().connected = true;
    Pass();
    EXPECT_EQ(Changes(), "");
}

TEST_F(PassTest, RowsOutsideAPassAndTheRequestArgument) {
    module->OnCalculateMarginalRow("MC0001", "C001", "SUR", "", 0, 7);
    EXPECT_TRUE(storage->GetMarginRows().empty());
    EXPECT_TRUE(storage->GetFirmCurrencyMap().empty());
    Connect();
    Pass();
    CVantrel_MarginRow* row = storage->FindItem("MC0001", "C003", "", 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(storage->RequestArgOf(*row), 2);
    module->OnStartMarginalCalculation();
    for (const CVantrel_MarginRow& r : storage->GetMarginRows()) EXPECT_EQ(storage->RequestArgOf(r), -1);
    module->OnCalculateMarginalRow("MC0001", "C003", "USD", "", 0, 9);
    EXPECT_EQ(storage->RequestArgOf(*row), 9);
    EXPECT_EQ(storage->GetFirmCurrencyMap().at("MC0001"), "USD");
    module->OnStopMarginalCalculation();
    module->OnCalculateMarginalRow("MC0001", "C003", "SUR", "", 0, 3);
    EXPECT_EQ(storage->RequestArgOf(*row), 9);
}

// Rows are found by key and listed once per pass whatever order the host reports them in: in key
// order, backwards, kinds and tags interleaved, some left out; codes longer than a key holds are found
// by their cut form. The first pass leaves some out, so that the next one creates rows between stored
// ones.
TEST_F(PassTest, RowsReportedInAnyOrderAreFoundAndListedOnce) {
    struct Report {
        std::string client;
        const char* tag;
        int kind;
    };
    std::vector<Report> all;
    for (int i = 0; i < 40; ++i) {
        char code[24];
        snprintf(code, sizeof code, i % 10 == 9 ? "L%04dCLIENTCODE" : "K%03d", i);
        for (const char* tag : {"", "T2"}) {
            for (int kind : {0, 2}) all.push_back({code, tag, kind});
        }
    }
    std::vector<Report> backwards(all.rbegin(), all.rend());
    std::vector<Report> byKind;
    for (int kind : {2, 0}) {
        for (const Report& r : all) {
            if (r.kind == kind) byKind.push_back(r);
        }
    }
    std::vector<Report> some;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i % 3) some.push_back(all[i]);
    }
    std::vector<Report> oneKind;
    for (const Report& r : all) {
        if (r.kind == 2) oneKind.push_back(r);
    }
    std::map<std::string, CVantrel_MarginRow*> rows;
    auto keyOf = [](const Report& r) { return r.client.substr(0, 12) + "/" + r.tag + "/" + std::to_string(r.kind); };
    for (const std::vector<Report>* pass : {&some, &all, &backwards, &byKind, &oneKind, &some, &all}) {
        module->OnStartMarginalCalculation();
        int argument = 0;
        for (const Report& r : *pass) {
            module->OnCalculateMarginalRow("MC0001", r.client.c_str(), "SUR", r.tag, r.kind, argument++);
        }
        module->OnStopMarginalCalculation();
        SCOPED_TRACE(pass == &all         ? "all"
                     : pass == &backwards ? "backwards"
                     : pass == &byKind    ? "by kind"
                     : pass == &oneKind   ? "one kind"
                                          : "some");
        std::set<std::string> listed;
        for (const FIRM_CLIENT_TAG_KIND& key : module->GetPassRowSet()) {
            EXPECT_TRUE(listed.insert(std::string(key.GetClientCode()) + "/" + key.GetTag() + "/" +
                                      std::to_string(key.GetKind()))
                            .second);
        }
        std::set<std::string> reported;
        std::set<std::string> clients;
        for (size_t i = 0; i < pass->size(); ++i) {
            const Report& r = (*pass)[i];
            reported.insert(keyOf(r));
            clients.insert(r.client.substr(0, 12) + "/" + r.tag);
            CVantrel_MarginRow* row = storage->FindItem("MC0001", r.client.c_str(), r.tag, r.kind);
            ASSERT_NE(row, nullptr) << keyOf(r);
            EXPECT_EQ(row->GetKind(), r.kind);
            EXPECT_STREQ(row->GetTag(), r.tag);
            EXPECT_EQ(storage->RequestArgOf(*row), static_cast<int>(i));
            const PASS_CLIENT_SET& passClients = module->GetPassClientSet();
            EXPECT_NE(passClients.find(FIRM_CLIENT_TAG("MC0001", r.client.c_str(), r.tag)), passClients.end());
            // A row found again is the row made the first time.
            auto known = rows.emplace(keyOf(r), row);
            EXPECT_EQ(known.first->second, row) << keyOf(r);
        }
        EXPECT_EQ(listed, reported);
        EXPECT_EQ(module->GetPassClientSet().size(), clients.size());
        EXPECT_EQ(storage->GetFirmTagsMap().at("MC0001"), (std::set<std::string>{"", "T2"}));
    }
    EXPECT_EQ(storage->GetMarginRows().size(), all.size());
    EXPECT_EQ(storage->FindItem("MC0001", "K001", "T3", 0), nullptr);
    EXPECT_EQ(storage->FindItem("MC0002", "K001", "", 0), nullptr);
    EXPECT_EQ(storage->FindItem("MC0001", "K001", "", 1), nullptr);
    CVantrel_MarginRow* cut = storage->FindItem("MC0001", "L0009CLIENTC", "", 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut, storage->FindItem("MC0001", "L0009CLIENTCODE", "", 0));

    // Rows cleared on a reconnection come back with the next pass, each a new row; those it leaves out
    // stay unknown, and the pass's sets hold its own rows only.
    storage->ClearMarginRows();
    EXPECT_EQ(storage->FindItem("MC0001", "K001", "", 0), nullptr);
    module->OnStartMarginalCalculation();
    int argument = 0;
    for (const Report& r : some) module->OnCalculateMarginalRow("MC0001", r.client.c_str(), "SUR", r.tag, r.kind, argument++);
    module->OnStopMarginalCalculation();
    std::set<std::string> reported;
    for (const Report& r : some) reported.insert(keyOf(r));
    for (const Report& r : all) {
        CVantrel_MarginRow* row = storage->FindItem("MC0001", r.client.c_str(), r.tag, r.kind);
        if (!reported.count(keyOf(r))) {
            EXPECT_EQ(row, nullptr) << keyOf(r);
            continue;
        }
        ASSERT_NE(row, nullptr) << keyOf(r);
        EXPECT_EQ(keyOf(Report{row->GetClientCode(), row->GetTag(), row->GetKind()}), keyOf(r));
    }
    EXPECT_EQ(storage->GetMarginRows().size(), some.size());
    EXPECT_EQ(module->GetPassRowSet().size(), some.size());
}

// The terminal may write each row's codes into the same buffers: a firm, currency or tag there that
// differs from the row before, if only by its length, is taken as the row's own. So are the codes of
// the terminal's record, whose fields it reuses too, whatever lies after each code's end, and with rows
// given as texts between its records.
TEST_F(PassTest, CodesInBuffersTheTerminalReusesAreReadForEachRow) {
    struct Report {
        const char* firm;
        const char* currency;
        const char* tag;
    };
    const Report reports[] = {{"MC0001", "SUR", ""},    {"MC0001", "SUR", "T2"}, {"MC0002", "USD", "T2"},
                              {"MC0001", "SUR", "T"},   {"MC000", "SUR", "T"},   {"MC00011", "EUR", "T22"},
                              {"MC0001", "SUR", "T22"}, {"MC0001", "SUR", "T22"}, {"MC0001", "SUR", ""},
                              {"MC0001", "USD", ""},    {"MC0001", "SUR", ""}};
    // Texts only; records only, every other one with other bytes after its codes; and records with
    // texts between them (the last three: a record, another currency as texts, the record again).
    enum class Way { kTexts, kRecords, kBoth };
    for (Way way : {Way::kTexts, Way::kRecords, Way::kBoth}) {
        SCOPED_TRACE(static_cast<int>(way));
        storage->ClearMarginRows();
        char firm[16], client[16], currency[8], tag[8];
        HOST_CLIENT_RECORD record;
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            module->OnStartMarginalCalculation();
            for (size_t i = 0; i < std::size(reports); ++i) {
                snprintf(firm, sizeof firm, "%s", reports[i].firm);
                snprintf(client, sizeof client, "K%03zu", i);
                snprintf(currency, sizeof currency, "%s", reports[i].currency);
                snprintf(tag, sizeof tag, "%s", reports[i].tag);
                if (way == Way::kTexts || (way == Way::kBoth && i % 2 == 1)) {
                    module->OnCalculateMarginalRow(firm, client, currency, tag, 0, static_cast<int>(i));
                    continue;
                }
                memset(&record, 'a' + static_cast<int>(i % 2), sizeof record);
                memcpy(record.firmCode, firm, strlen(firm) + 1);
                memcpy(record.clientCode, client, strlen(client) + 1);
                memcpy(record.currency, currency, strlen(currency) + 1);
                memcpy(record.tag, tag, strlen(tag) + 1);
                record.limitKind = 0;
                module->OnHostEvent(kHostEventMarginalRow, &record, reinterpret_cast<void*>(static_cast<INT_PTR>(i)), nullptr);
            }
            module->OnStopMarginalCalculation();
            const std::map<std::string, std::set<std::string>> tags = {
                {"MC0001", {"", "T", "T2", "T22"}}, {"MC0002", {"T2"}}, {"MC000", {"T"}}, {"MC00011", {"T22"}}};
            EXPECT_EQ(storage->GetFirmTagsMap(), tags);
            const std::map<std::string, std::string> currencies = {
                {"MC0001", "SUR"}, {"MC0002", "USD"}, {"MC000", "SUR"}, {"MC00011", "EUR"}};
            EXPECT_EQ(storage->GetFirmCurrencyMap(), currencies);
            for (size_t i = 0; i < std::size(reports); ++i) {
                snprintf(client, sizeof client, "K%03zu", i);
                const CVantrel_MarginRow* row = storage->FindItem(reports[i].firm, client, reports[i].tag, 0);
                ASSERT_NE(row, nullptr) << i;
                EXPECT_STREQ(row->GetFirmCode(), reports[i].firm);
                EXPECT_STREQ(row->GetTag(), reports[i].tag);
                EXPECT_EQ(storage->RequestArgOf(*row), static_cast<int>(i));
            }
        }
        EXPECT_EQ(storage->GetMarginRows().size(), std::size(reports));
    }
}

// The terminal's records of one client under two tags, zeroed past their codes, differ in the tag
// alone: each is the row of its own tag, answered by the host for that tag, in every pass.
TEST_F(PassTest, RecordsThatDifferInTheTagAloneAreRowsOfTheirOwn) {
    const std::pair<const char*, const char*> cases[] = {{"T1", "T2"}, {"", "T2"}, {"T2", ""}};
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(std::string(first) + "|" + second);
        Begin("");
        const char* const tags[] = {first, second};
        const double cash[] = {-150, 250};
        for (int i = 0; i < 2; ++i) sim.Market().AddMarginClient(kFirm, "C010", tags[i], 2).cash = cash[i];
        Connect();
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            module->OnStartMarginalCalculation();
            for (int i = 0; i < 2; ++i) {
                HOST_CLIENT_RECORD record = {};
                strcpy(record.firmCode, kFirm);
                strcpy(record.clientCode, "C010");
                strcpy(record.currency, "SUR");
                strcpy(record.tag, tags[i]);
                module->OnHostEvent(kHostEventMarginalRow, &record, reinterpret_cast<void*>(static_cast<INT_PTR>(i)), nullptr);
            }
            module->OnStopMarginalCalculation();
            for (int i = 0; i < 2; ++i) {
                const CVantrel_MarginRow* row = storage->FindItem(kFirm, "C010", tags[i], 0);
                ASSERT_NE(row, nullptr) << tags[i];
                EXPECT_EQ(storage->RequestArgOf(*row), i) << tags[i];
                EXPECT_DOUBLE_EQ(row->GetSpotAssets(), cash[i]) << tags[i];
            }
            EXPECT_EQ(storage->GetFirmTagsMap().at(kFirm), (std::set<std::string>{first, second}));
        }
    }
}

TEST_F(PassTest, PortfolioRequestHasThirtyEightItemsWithTheRowsArgument) {
    Connect();
    Pass();
    sim.ClearCalls();
    module->OnStartMarginalCalculation();
    module->OnCalculateMarginalRow("MC0001", "C002", "SUR", "", 0, 41);
    const std::vector<HostCall> calls = sim.CallsTo(host_entry::RequestClientParams);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, "MC0001|C002||0|41|38");
}

TEST_F(PassTest, FailedOrIncompleteAnswerLeavesTheRowAsItWas) {
    Connect();
    Pass();
    MovePrices();
    sim.Script().clientParamsError = 5;
    Pass();
    EXPECT_EQ(Changes(), "");
    EXPECT_EQ(storage->FindItem("MC0001", "C002", "", 0)->GetSpotMarginLevel(false), kSpotLevelNormal);
    // Without market and client type the answer is not used either: C002 is no longer modelled.
    sim.Script().clientParamsError = 0;
    sim.Market().marginClients.erase(sim.Market().marginClients.begin() + 1);
    Pass();
    module->OnStartMarginalCalculation();
    module->OnCalculateMarginalRow("MC0001", "C002", "SUR", "", 0, 5);
    EXPECT_EQ(Changes(), "C001/0:3->1;C003/1:2->0;");
    EXPECT_EQ(storage->FindItem("MC0001", "C002", "", 0)->GetSpotMarginLevel(false), kSpotLevelNormal);
}

TEST_F(PassTest, MarginCallModeWithUnsettledDataSkipsTheRow) {
    Connect();
    Pass();
    module->SwitchMarginCallMode(true, 0);
    MovePrices();
    sim.ClearCalls();
    // The pass starts in the second of the connection: too early.
    Pass();
    EXPECT_EQ(sim.CountCalls(host_entry::RequestClientParams), 0);
    EXPECT_EQ(Changes(), "");
    // Sixty-one seconds later, with the last limit change long before the last tick, data have settled.
    g_now += 61;
    module->OnTick(nullptr, nullptr);
    Pass();
    EXPECT_EQ(sim.CountCalls(host_entry::RequestClientParams), 3);
    EXPECT_EQ(Changes(), "C001/0:3->1;C002/0:3->1;C003/1:2->0;");
}

// A notice of kinds 4 to 10 is held back while its kind's notified flag stands ("DisableSendAfterTempImprove"):
// a "Margin Call" pass on settled data clears the flag of every kind whose condition no longer holds, so
// that the notice goes again when the condition comes back.
TEST_F(PassTest, ASettledMarginCallPassClearsTheFlagsOfEveryKindThatEased) {
    Begin("DisableSendAfterTempImprove=1\r\n");
    Connect();
    Pass();
    CVantrel_MarginRow* derivatives = DerivativesRow();
    ASSERT_NE(derivatives, nullptr);
    for (int kind = 4; kind <= 10; ++kind) derivatives->SetNotified(kind, true);
    module->SwitchMarginCallMode(true, 0);
    g_now += 61;
    module->OnTick(nullptr, nullptr);
    Pass();
    for (int kind = 4; kind <= 10; ++kind) EXPECT_FALSE(derivatives->IsNotified(kind)) << "kind " << kind;
}

// ----- the notices of a pass under "Margin Call" mode

// What a sent notice does besides being recorded: a notice may show a window, whose message loop lets
// the terminal's events in.
std::function<void()> g_whileNoticeShows;
void RecordNotice(int kind, int sendType, CVantrel_MarginRow& row, const std::string* text,
                  const MCALL_SEND_PORTS& ports) {
    RecordSend(kind, sendType, row, text, ports);
    if (g_whileNoticeShows) g_whileNoticeShows();
}

// The notices of the pass are recorded; "OfflineMode" is read from each test's settings file.
class PassNoticeTest : public PassTest {
protected:
    void Begin(const std::string& iniText) override {
        g_sends.clear();
        g_whileNoticeShows = nullptr;
        sendMarginCall = RecordNotice;
        settings_testing::ForgetOfflineMode();
        PassTest::Begin(iniText);
        // The mode is switched on by each test when it wants it.
        settings->SetSwitchMCModeAtStart(0);
    }
    void TearDown() override {
        g_whileNoticeShows = nullptr;
        PassTest::TearDown();
        settings_testing::ForgetOfflineMode();
    }
    // Connected, "Margin Call" mode on and the host's data settled: the next pass's rows are checked.
    void SettledMarginCallMode() {
        Connect();
        module->SwitchMarginCallMode(true, 0);
        g_now += 61;
        module->OnTick(nullptr, nullptr);
    }
    // C003's planned net positions below 0 (kind 4) and its planned collateral ratio below the level of
    // kind 8.
    void DerivativesConditionsHold() {
        settings->SetECLGOLevel(50);
        SimMarginClient* c003 = nullptr;
        for (SimMarginClient& c : sim.Market().marginClients) {
            if (c.client == "C003") c003 = &c;
        }
        ASSERT_NE(c003, nullptr);
        c003->derivativesParams[62] = -100;
        c003->derivativesParams[73] = 10;
    }
};

// The kinds that may go to a firm's clients are those of the firm's own leverage template, whichever
// firm's rows came first in the pass.
TEST_F(PassNoticeTest, EachFirmsClientsGetTheNoticesOfTheirFirmsLeverageTemplate) {
    struct Case {
        const char* sendingFirm;
        std::vector<std::string> sent;
    } cases[] = {{"MC0002", {"0/0/C101"}}, {"MC0001", {"0/0/C001"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sendingFirm);
        Begin("");
        // A client of a second firm, reported after the first firm's, as C001 below its start margin.
        sim.Market().AddFirm("MC0002");
        sim.Market().AddMarginClient("MC0002", "C101", "", 4).cash = -300;
        sim.Market().AddDepoPosition("MC0002", "C101", "L01", "SBER", 0, 100);
        MD_TEMPLATE_SETTINGS& leverage = settings->GetOrAddParamSet(c.sendingFirm);
        for (int status = 0; status < 3; ++status) leverage.SetSendStatus(status, true);
        MovePrices();
        SettledMarginCallMode();
        Pass();
        EXPECT_EQ(g_sends, c.sent);
    }
}

// A row below its level gets its notice while the terminal is connected and its data have settled, and
// at any time when the module works offline, connected or not.
TEST_F(PassNoticeTest, OfflineTheNoticeGoesWithoutTheTerminal) {
    struct Case {
        bool offline;
        bool connected;
        std::vector<std::string> sent;
    } cases[] = {{true, false, {"2/0/C002"}}, {false, false, {}}, {false, true, {"2/0/C002"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offline ? "offline" : "online") + (c.connected ? ", connected" : ""));
        Begin(c.offline ? "OfflineMode=1\r\n" : "");
        for (int status = 0; status < 3; ++status) settings->SetSendMLStatus(status, true);
        MovePrices();
        if (c.connected) {
            SettledMarginCallMode();
        } else {
            sim.Market().connected = false;
            module->SwitchMarginCallMode(true, 0);
        }
        Pass();
        EXPECT_EQ(g_sends, c.sent);
    }
}

// A row's notices follow one another in kind order; once the terminal disconnected while one of them
// showed, no other kind of the row goes.
TEST_F(PassNoticeTest, NoFurtherNoticeOfTheRowAfterTheTerminalDisconnected) {
    struct Case {
        bool disconnects;
        std::vector<std::string> sent;
    } cases[] = {{false, {"4/0/C003", "8/0/C003"}}, {true, {"4/0/C003"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disconnects);
        Begin("");
        settings->SetSendMsg(4, true);
        settings->SetSendMsg(8, true);
        DerivativesConditionsHold();
        SettledMarginCallMode();
        if (c.disconnects) {
            g_whileNoticeShows = [this] {
                sim.Market().connected = false;
                module->OnHostEvent(kHostEventDisconnected, nullptr, nullptr, nullptr);
            };
        }
        Pass();
        EXPECT_EQ(g_sends, c.sent);
    }
}

// A pass goes on with the kinds it took when it started: a kind switched off while an earlier notice of
// the row shows still goes in that pass.
TEST_F(PassNoticeTest, APassGoesOnWithTheKindsItStartedWith) {
    Begin("");
    settings->SetSendMsg(4, true);
    settings->SetSendMsg(8, true);
    DerivativesConditionsHold();
    SettledMarginCallMode();
    g_whileNoticeShows = [this] { settings->SetSendMsg(8, false); };
    Pass();
    EXPECT_EQ(g_sends, (std::vector<std::string>{"4/0/C003", "8/0/C003"}));
}

// The notified flag of a kind that is not sent automatically stands while its condition holds and the
// kind may be sent by hand ("AlwaysAllowManualSending"); without that, nothing holds it.
TEST_F(PassNoticeTest, AKindThatMayGoByHandKeepsItsFlagWhileItsConditionHolds) {
    struct Case {
        int kind;
        bool byHand;
        bool notified;
    } cases[] = {{4, true, true}, {8, true, true}, {4, false, false}, {8, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.byHand ? " by hand" : ""));
        Begin("");
        settings->SetAlwaysAllowManualSending(c.byHand);
        DerivativesConditionsHold();
        Connect();
        Pass();
        CVantrel_MarginRow* derivatives = DerivativesRow();
        ASSERT_NE(derivatives, nullptr);
        derivatives->SetNotified(c.kind, true);
        SettledMarginCallMode();
        Pass();
        EXPECT_EQ(derivatives->IsNotified(c.kind), c.notified);
        EXPECT_TRUE(g_sends.empty());
    }
}

// The funds adequacy on all positions (host code 70) or on open positions (71) eases from below the
// critical level while the other stays: the eased one's level snapshot is saved, the other's not.
TEST_F(PassNoticeTest, AnAdequacyThatEasesAloneSavesItsLevelSnapshot) {
    struct Case {
        int code;
        int variant;
    } cases[] = {{70, 0}, {71, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Begin("");
        for (int level = 0; level < 2; ++level) {
            settings->SetSendSFRMsg(level, true);
            settings->SetSendSFRMsgFp(level, true);
        }
        settings->SetSFRLevel(0, 1.5);
        settings->SetSFRLevel(1, 1);
        settings->SetSFRLevelFp(0, 1.5);
        settings->SetSFRLevelFp(1, 1);
        // Both adequacies of C003 are 2 at these prices; one of them falls to 0.5.
        sim.Market().SetClientParam(kFirm, "C003", "", 0, c.code, 0.5);
        Connect();
        Pass();
        CVantrel_MarginRow* derivatives = DerivativesRow();
        ASSERT_NE(derivatives, nullptr);
        ASSERT_EQ(derivatives->GetDerivativesLevel(c.variant, true), kDerivLevelCritical);
        ASSERT_EQ(derivatives->GetDerivativesLevel(1 - c.variant, true), kDerivLevelNormal);
        SettledMarginCallMode();
        sim.Market().SetClientParam(kFirm, "C003", "", 0, c.code, 5);
        Pass();
        EXPECT_EQ(derivatives->GetDerivLevelSnapshotTime(c.variant), g_now);
        EXPECT_EQ(derivatives->GetDerivLevelSnapshotTime(1 - c.variant), 0);
        EXPECT_TRUE(g_sends.empty());
    }
}

struct EarlyCase {
    int64_t pass, dataChange, tick;
    bool tooEarly;
};

TEST_F(PassTest, SettledDataByTheThreePeriods) {
    const int64_t c = 1000;
    const EarlyCase cases[] = {
        {c + 60, 0, c + 100, true},        {c + 61, c + 98, c + 100, false}, {c + 61, c + 99, c + 100, true},
        {c + 300, c + 99, c + 100, true},  {c + 301, c + 99, c + 100, false},
    };
    for (const EarlyCase& e : cases) {
        EXPECT_EQ(IsTooEarlyForMarginCalls(e.pass, c, e.dataChange, e.tick), e.tooEarly) << e.pass << " " << e.dataChange;
    }
    Begin("LimitChangeMiliSeconds=999\r\n");
    // 999 ms are no whole second: a change one second before the tick is settled.
    EXPECT_FALSE(IsTooEarlyForMarginCalls(c + 61, c, c + 99, c + 100));
}

TEST_F(PassTest, HostKindAsksTheHostOnlyForSpotClientsOfTypes4And5) {
    sim.Market().FindClient("MC0001", "C001")->limitKinds = {0, 2, 1};
    sim.Market().FindClient("MC0001", "C003")->limitKinds = {5};
    FIRM_CLIENT spot4("MC0001", "C001", 0, 4);
    FIRM_CLIENT deriv("MC0001", "C003", 2, 4);
    FIRM_CLIENT spot2("MC0001", "C003", 0, 2);
    sim.ClearCalls();
    EXPECT_EQ(GetClientHostKind(deriv), 0);
    EXPECT_EQ(GetClientHostKind(spot2), 0);
    EXPECT_EQ(sim.CountCalls(host_entry::GetIntList), 0);
    EXPECT_EQ(GetClientHostKind(spot4), 2);
}

TEST_F(PassTest, EarlierTradesJoinTheirClientsDerivativesRow) {
    CVantrel_Settings* settings = module->GetSettings();
    settings->SetSendMsg(11, true);
    Connect();
    Pass();
    sim.Market().AddTrade("MC0001", "C003", "X1");  // row 0: the host names the owner
    HOST_TRADE_ROW& unknown = sim.Market().AddTrade("MC0001", "C001", "C003");  // row 1: by its own code
    (void)unknown;
    sim.Market().orderOwners.pop_back();
    sim.Market().AddTrade("OTHER", "C003", "X2");  // row 2: a firm the pass did not report
    module->OnStartMarginalCalculation();
    CVantrel_MarginRow* row = storage->FindItem("MC0001", "C003", "", 0);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->GetEarlierTrades(), nullptr);
    EXPECT_EQ(*row->GetEarlierTrades(), (std::set<int>{0, 1}));
}

// ----- limit rows and position flags

TEST_F(PassTest, DepoLimitRowsDropShortEntriesOnlyWhenAllowed) {
    Connect();
    Pass();
    HOST_DEPO_POS_ROW row = {};
    row.firmCode = "MC0001";
    snprintf(row.clientCode, sizeof row.clientCode, "C001");
    snprintf(row.secCode, sizeof row.secCode, "SBER");
    snprintf(row.tradeAccount, sizeof row.tradeAccount, "L01");
    row.values[2] = -5;
    CVantrel_MarginRow* margin = storage->FindItem("MC0001", "C001", "", 0);
    ASSERT_NE(margin, nullptr);
    DEPO_ROW position = ConvertDepoLimitRow(row);
    auto entry = [&] { return margin->GetShortPositionSnapshotTime(position); };
    margin->SaveShortPositionSnapshot(position, 77, false);
    ASSERT_EQ(entry(), 77);
    // With "SendShortMCall" off for the firm nothing is touched.
    row.values[2] = 0;
    module->OnDepoLimitKill(row);
    EXPECT_EQ(entry(), 77);
    module->GetSettings()->SetSendShortMCall("", true);
    row.values[2] = -5;
    // Still short: kept. Disconnected: the row is ignored, the kill is not.
    module->OnDepoLimit(row);
    EXPECT_EQ(entry(), 77);
    row.values[2] = 0;
    sim.Market().connected = false;
    module->OnDepoLimit(row);
    EXPECT_EQ(entry(), 77);
    sim.Market().connected = true;
    module->OnDepoLimit(row);
    EXPECT_EQ(entry(), 0);
    margin->SaveShortPositionSnapshot(position, 78, false);
    row.values[2] = -5;
    sim.Market().connected = false;
    module->OnDepoLimitKill(row);
    EXPECT_EQ(entry(), 0);
}

// The pass's lines and those of its depo-limit rows are logged under the module's callbacks that report them.
TEST_F(PassTest, ItsLogLinesCarryTheNamesOfTheModulesCallbacks) {
    sim.SetRecording(true);
    int level = 2;
    InitLogger(&level);
    Pass();
    HOST_DEPO_POS_ROW row = {};
    row.firmCode = "MC0001";
    snprintf(row.clientCode, sizeof row.clientCode, "C001");
    snprintf(row.secCode, sizeof row.secCode, "SBER");
    module->OnDepoLimit(row);
    module->OnDepoLimitKill(row);
    CloseLogger();
    std::string log;
    for (const auto& call : sim.CallsTo(host_entry::LogSink)) log += call.args + "\n";
    for (const char* label : {"|CVantrel_Module::OnStartMarginalCalculation(", "|CVantrel_Module::OnCalculateMarginalRow(",
                              "|CVantrel_Module::OnStopMarginalCalculation(", "|CVantrel_Module::OnDepoLimit(",
                              "|CVantrel_Module::OnDepoLimitKill("}) {
        EXPECT_NE(log.find(label), std::string::npos) << label << "\n" << log;
    }
}

TEST_F(PassTest, PositionFlagsByClientType) {
    DEPO_ROW row = {};
    snprintf(row.firmCode, sizeof row.firmCode, "MC0001");
    snprintf(row.clientCode, sizeof row.clientCode, "C001");
    snprintf(row.secCode, sizeof row.secCode, "SBER");
    sim.Market().discounts.AddDiscount({"MC0001", "C001", "SBER", 0, 0, 0, 0, 0, 0x10});
    sim.ClearCalls();
    for (int type : {0, 1, 3}) EXPECT_FALSE(IsPositionFlagged(type, "", row)) << type;
    EXPECT_EQ(sim.CountCalls(host_entry::GetDiscounts) + sim.CountCalls(host_entry::RequestPositionParams), 0);
    EXPECT_TRUE(IsPositionFlagged(4, "", row));
    EXPECT_FALSE(PositionRow::IsAllowed(4, "", row));
    sim.Market().discounts.back().flags = 0x8;
    EXPECT_TRUE(IsPositionFlagged(5, "", row));
    EXPECT_TRUE(PositionRow::IsAllowed(5, "", row));
    // No answer from the host: no flags, allowed.
    sim.Market().discounts.clear();
    EXPECT_EQ(GetPositionHostFlags(4, "", row), 0);
    EXPECT_TRUE(PositionRow::IsAllowed(4, "", row));
}

TEST_F(PassTest, BaseCurrencyWithoutACurrencyClass) {
    EXPECT_STREQ(module->GetBaseCurrency(), "SUR");
    EXPECT_DOUBLE_EQ(GetCrossRateToBase(storage, CSettings::GetCurrencyForCrossRate(), "EUR"), 1.0);
}

// ----- the portfolio request, one serving row after row

// The simulated terminal's answer, with each portfolio request kept as it arrived. While `nest` is set,
// a portfolio request about C001, once answered, reports C002's row to the module before it returns,
// as a terminal's message loop may while a row is worked on.
struct RequestWatch {
    HostEntry<host_entry::RequestClientParams>::Fn answer = nullptr;
    CVantrel_Module* module = nullptr;
    bool nest = false;
    int nested = 0;
    std::vector<std::vector<MARGIN_PARAM_ITEM>> sent;
};
RequestWatch g_watch;

int WatchedRequest(const char* firm, const char* client, const char* tag, int kind, int key, MARGIN_PARAM_ITEM* items,
                   int count) {
    // The one-item requests of rows asking for their own types are not the portfolio request.
    if (count > 1) g_watch.sent.emplace_back(items, items + count);
    const int result = g_watch.answer(firm, client, tag, kind, key, items, count);
    if (count > 1 && g_watch.nest && strcmp(client, "C001") == 0) {
        ++g_watch.nested;
        g_watch.module->OnCalculateMarginalRow("MC0001", "C002", "SUR", "", 0, 7);
    }
    return result;
}

class PassRequestTest : public PassTest {
protected:
    void BuildMarket() override {
        PassTest::BuildMarket();
        g_watch = RequestWatch();
        g_watch.answer = GetHostEntry<host_entry::RequestClientParams>(sim.Functions());
        SetHostEntry<host_entry::RequestClientParams>(sim.Functions(), &WatchedRequest);
    }

    std::string Values() const {
        std::string text;
        for (const char* client : {"C001", "C002", "C003"}) {
            const CVantrel_MarginRow* row = storage->FindItem("MC0001", client, "", 0);
            if (!row) return text + client + " missing";
            char line[160];
            snprintf(line, sizeof line, "%s:%d/%d/%g/%g/%g/%g/%d;", client, row->GetKeptMarketType(),
                     row->GetKeptClientType(), row->GetSpotAssets(), row->GetSpotMargin(), row->GetSpotFundsLevel(),
                     row->GetValue(kRiskFundsAdequacy, false), row->GetStatusBits());
            text += line;
        }
        return text;
    }
};

// Whatever the rows before were answered, each row sends a new request, also a row reported while
// another's request is out; and each row reads its own answer.
TEST_F(PassRequestTest, EachRowSendsANewRequestAndReadsItsOwnAnswer) {
    Connect();
    Pass();
    Pass();
    const std::string plain = Values();
    ASSERT_EQ(plain.find("missing"), std::string::npos) << plain;
    storage->ClearMarginRows();
    g_watch.module = module.get();
    g_watch.nest = true;
    Pass();
    Pass();
    EXPECT_EQ(g_watch.nested, 2);
    EXPECT_EQ(Values(), plain);
    ASSERT_FALSE(g_watch.sent.empty());
    const std::vector<MARGIN_PARAM_ITEM>& first = g_watch.sent.front();
    ASSERT_EQ(first.size(), 38u);
    for (const MARGIN_PARAM_ITEM& item : first) {
        EXPECT_STREQ(item.type, "A");
        EXPECT_EQ(item.status, 0);
        EXPECT_EQ(item.index, -1);
        EXPECT_EQ(item.value.number, 0);
    }
    for (size_t i = 1; i < g_watch.sent.size(); ++i) {
        const std::vector<MARGIN_PARAM_ITEM>& sent = g_watch.sent[i];
        ASSERT_EQ(sent.size(), first.size());
        EXPECT_EQ(memcmp(sent.data(), first.data(), sizeof first[0] * first.size()), 0) << "request " << i;
    }
}

}  // namespace
