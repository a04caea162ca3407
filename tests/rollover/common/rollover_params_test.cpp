// The parameters of a position rollover run: defaults, the start discount's "not given", the donors'
// copies in the store the ports hand in, and a client's REPO rate and term from the run's settings or the run.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "records/settings_records.h"
#include "rollover/common/rollover_params.h"
#include "store/storage_controller.h"

namespace {

// SetUp runs before each test, so a test may change the settings or fill the store without
// affecting the next one. ClientRepoRate inherits the same data for its table.
class RolloverParamsTest : public testing::Test {
protected:
    void SetUp() override {
        std::map<std::string, CLIENT_REPO_PARAMS> own;
        CLIENT_REPO_PARAMS rated;
        rated.clientCode = "RATED";
        rated.slots[0].repoRate = 0.07;
        rated.slots[1].repoRate = 0.09;
        own["RATED"] = rated;
        CLIENT_REPO_PARAMS termed;
        termed.clientCode = "TERMED";
        // The bit above the low 16 is set on purpose: a getter that returned the whole value would
        // give 65543 days instead of 7.
        termed.slots[0].repoTerm = 0x10007;  // the low 16 bits: 7 days
        termed.slots[1].repoTerm = 14;
        // No rate is set for this client, so its cases show the term coming from the client while
        // the rate stays that of the run.
        own["TERMED"] = termed;
        settings.clientsRepoParams = own;
        settings.repoRate[kLongSlot] = 0.03;
    }
    CVantrel_StorageController store;
    POSITION_ROLLOVER_SETTINGS settings;
};

TEST_F(RolloverParamsTest, FreshRecordHasTheDefaults) {
    const ROLLOVER_PARAMS params(0);
    EXPECT_EQ(params.GetRolloverKind(), 0);
    EXPECT_EQ(params.GetSettlementDay(), 0);
    EXPECT_EQ(params.GetPositionsType(), kRollShort);
    EXPECT_EQ(params.GetClassesMode(), kOrderKindRps);
    EXPECT_EQ(params.GetPriceMode(), kPriceLastTrade);
    EXPECT_EQ(params.GetClientRepoDays("ANY", 1), 1);
    EXPECT_TRUE(params.IsUseClientRepoRates());
    EXPECT_DOUBLE_EQ(params.GetStartDiscount(), 0);
    // A discount of 0 counts as given; only the marker kRolloverNotGiven, set below, turns
    // HasStartDiscount off.
    EXPECT_TRUE(params.HasStartDiscount());
    EXPECT_DOUBLE_EQ(params.GetCompensation(), 0);
    EXPECT_TRUE(params.GetClients().empty());
    EXPECT_TRUE(params.GetDonors().empty());
    EXPECT_TRUE(params.GetReference().empty());
    ROLLOVER_PARAMS given(1);
    given.SetStartDiscount(kRolloverNotGiven);
    EXPECT_FALSE(given.HasStartDiscount());
    EXPECT_EQ(given.GetRolloverKind(), 1);
}

TEST_F(RolloverParamsTest, DonorsTakeTheStoredCopiesInTheGivenOrder) {
    // Only D2 is stored, with client type 5. D1 is unknown to the store and must still keep its
    // place in the list.
    store.AddClient(FIRM_CLIENT("F1", "D2", 1, 5));
    auto ports = std::make_shared<ROLLOVER_PORTS>();
    ports->storage = &store;
    ROLLOVER_PARAMS params(0);
    // The ports go in before the donors, so the store can be reached whichever of SetDonors and
    // GetDonors does the lookup.
    params.SetPorts(ports);
    params.SetDonors({FIRM_CLIENT("F1", "D2"), FIRM_CLIENT("F1", "D1"), FIRM_CLIENT("F1", "D2")});
    ASSERT_EQ(params.GetDonors().size(), 3u);
    // The iterator lives on over several statements, so GetDonors has to return a reference to the
    // record's list; a returned copy would leave it dangling.
    auto donor = params.GetDonors().begin();
    EXPECT_STREQ(donor->GetClientCode(), "D2");
    EXPECT_EQ(donor->GetClientType(), 5);  // the stored copy
    EXPECT_STREQ((++donor)->GetClientCode(), "D1");
    EXPECT_STREQ((++donor)->GetClientCode(), "D2");  // duplicates stay
    // Setting an empty list replaces the earlier donors instead of adding to them.
    params.SetDonors({});
    EXPECT_TRUE(params.GetDonors().empty());
}

struct RateCase {
    const char* name;
    int positionsType;
    bool useClientRates;
    const char* client;
    int side;
    double rate;
    int days;
};
class ClientRepoRate : public RolloverParamsTest, public testing::WithParamInterface<RateCase> {};

TEST_P(ClientRepoRate, FromTheSettingsOrTheRun) {
    const RateCase& c = GetParam();
    ROLLOVER_PARAMS params(0);
    params.SetPositionsType(c.positionsType);
    params.SetUseClientRepoRates(c.useClientRates);
    // The run's 0.05 and 3 days occur nowhere in the settings, so each result shows which source
    // it came from.
    params.SetRepoRate(0.05);
    params.SetRepoDays(3);
    params.SetSettings(settings);
    EXPECT_DOUBLE_EQ(params.GetClientRepoRate(c.client, c.side), c.rate);
    EXPECT_EQ(params.GetClientRepoDays(c.client, c.side), c.days);
}

// Side 0 reads slot 0 and side 1 slot 1. With kRollAll the long side ignores the switched-off
// flag: RATED gets its own 0.07 and PLAIN the settings' 0.03, while PLAIN's short side gets the
// run's 0.05. The flag does not govern the term: TERMED gets 7 days with it off.
INSTANTIATE_TEST_SUITE_P(
    Clients, ClientRepoRate,
    testing::ValuesIn(std::vector<ClientRepoRate::ParamType>{
        RateCase{"OwnRate", kRollShort, true, "RATED", 1, 0.09, 3},
        RateCase{"RunRateWhenNotUsingOwn", kRollLong, false, "RATED", 0, 0.05, 3},
        RateCase{"AllLongSideUsesOwnAnyway", kRollAll, false, "RATED", 0, 0.07, 3},
        RateCase{"AllLongSideDefault", kRollAll, false, "PLAIN", 0, 0.03, 3},
        RateCase{"AllShortSideRunRate", kRollAll, false, "PLAIN", 1, 0.05, 3},
        RateCase{"OwnTermWithoutOwnRate", kRollLong, false, "TERMED", 0, 0.05, 7},
        RateCase{"OwnTermShortSide", kRollShort, true, "TERMED", 1, 0.05, 14}}),
    [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

}  // namespace
