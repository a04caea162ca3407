// A module over the simulated terminal with a settings object of its own, and the client parameters a
// margin row asks the terminal for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host_test.h"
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

// Margin rows a test keeps in place of the core's store, served to the model through its core services.
inline std::vector<std::unique_ptr<CVantrel_MarginRow>>& TestMarginRows() {
    static std::vector<std::unique_ptr<CVantrel_MarginRow>> rows;
    return rows;
}

inline CVantrel_MarginRow* FindTestMarginRow(const char* firm, const char* client, const char* tag, int kind) {
    for (auto& row : TestMarginRows()) {
        if (std::string(firm) == row->GetFirmCode() && std::string(client) == row->GetClientCode() &&
            std::string(tag) == row->GetTag() && kind == row->GetKind()) {
            return row.get();
        }
    }
    return nullptr;
}

inline std::vector<CVantrel_MarginRow*> TestMarginRowList() {
    std::vector<CVantrel_MarginRow*> rows;
    for (auto& row : TestMarginRows()) rows.push_back(row.get());
    return rows;
}

