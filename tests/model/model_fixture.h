// A module over the simulated terminal with a settings object of its own, and the client parameters a
// margin row asks the terminal for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host_test.h"
#include "../store/store_fixture.h"
#include "model/margin_row.h"
#include "settings/vantrel_settings.h"

class ModelSettings : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_debugLevel;
    using CVantrel_Settings::m_values;
};

class ModelTest : public HostTest {
protected:
    void PrepareTest() override { settings = std::make_unique<ModelSettings>(); }
    void FinishTest() override { settings.reset(); }

    // The client type (58) and market type (77) the terminal answers for a row of the client.
    void SetClientTypes(const std::string& firm, const std::string& client, const std::string& tag, int kind,
                        int marketType, int clientType) {
        market.SetClientParam(firm, client, tag, kind, 77, marketType, true);
        market.SetClientParam(firm, client, tag, kind, 58, clientType, true);
    }

    std::unique_ptr<ModelSettings> settings;
};
