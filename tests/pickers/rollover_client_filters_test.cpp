// Which clients the combo boxes of a position rollover offer.
#include <gtest/gtest.h>

#include <memory>

#include "host_test.h"
#include "rollover/ui/pages/rollover_client_filters.h"
#include "settings/codes_filter.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

class FilterSettings : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_clientFilters;
};

class RolloverClientFiltersTest : public HostTest {
protected:
    RolloverClientFiltersTest() : HostTest(Startup::ByTest) {}

    void PrepareTest() override {
        Start(sim.Functions(), folder.File("vantrel.ini"));
        settings = std::make_unique<FilterSettings>();
        // The rollover's list lets C1 and C2 pass; the closing's quotes name C2 and C3.
        CODES_FILTER& filter = *settings->m_clientFilters[0];
        filter.enabled = true;
        filter.includeMode = true;
        filter.codes = {"C1", "C2"};
        settings->SetIntClientsQuotes({{"C2", 1.0}, {"C3", 2.0}});
    }
    void FinishTest() override { settings.reset(); }

    TempFolder folder;
    std::unique_ptr<FilterSettings> settings;
};

TEST_F(RolloverClientFiltersTest, DerivativesOnlyClientsAreNeverListed) {
    struct Case {
        const char* code;
        uint8_t marketType;
        int rollover;
        int donor;
        int internalClosing;
    } cases[] = {
        {"C1", FIRM_CLIENT::kSpotMarket, 1, 1, 0},
        {"C2", FIRM_CLIENT::kBothMarkets, 1, 1, 1},
        {"C2", FIRM_CLIENT::kDerivativesMarket, 0, 0, 0},
        {"C3", FIRM_CLIENT::kSpotMarket, 0, 1, 1},
        // A client whose market the host has not told yet has a spot side as far as these lists go.
        {"C3", FIRM_CLIENT::kUnsetType, 0, 1, 1},
        {"C4", FIRM_CLIENT::kSpotMarket, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const FIRM_CLIENT_TAG client("F1", c.code, "", c.marketType, 0);
        EXPECT_EQ(FilterRolloverClient(client, 0), c.rollover) << c.code << " " << int(c.marketType);
        EXPECT_EQ(FilterDonorClient(client, 0), c.donor) << c.code << " " << int(c.marketType);
        EXPECT_EQ(FilterInternalClosingClient(client, 0), c.internalClosing) << c.code << " " << int(c.marketType);
    }
}

TEST_F(RolloverClientFiltersTest, RolloverClientsPassAllWhileTheCodesFilterIsOff) {
    settings->m_clientFilters[0]->enabled = false;
    EXPECT_EQ(FilterRolloverClient(FIRM_CLIENT_TAG("F1", "C9", "", FIRM_CLIENT::kSpotMarket, 0), 0), 1);
    EXPECT_EQ(FilterRolloverClient(FIRM_CLIENT_TAG("F1", "C9", "", FIRM_CLIENT::kDerivativesMarket, 0), 0), 0);
}

}  // namespace
