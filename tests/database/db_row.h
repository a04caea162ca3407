// A client's margin row as the database writer reads it, with fixed values of a spot-and-derivatives
// client with a margin-lending account: what the database tests and the writer's benchmark queue.
#pragma once

#include <string>

#include "delivery/db_client.h"

namespace test_support {

struct DbRow : CVantrel_DBRowValues {
    std::string firm = "F1";
    std::string client = "C1";
    std::string linked = "SPBFUT01";
    std::string GetFirmCode() const override { return firm; }
    std::string GetClientCode() const override { return client; }
    int GetMarketType() const override { return 1; }
    int GetClientType() const override { return 4; }
    int GetRowKind() const override { return 0; }
    std::string GetLinkedCode() const override { return linked; }
    int GetKind() const override { return 2; }
    double GetSpotAssets() const override { return 1000.5; }
    double GetSpotStartMargin() const override { return 300.25; }
    double GetSpotMinMargin() const override { return 150.25; }
    double GetSpotMargin() const override { return 42.5; }
    double GetSpotLevel0Limit() const override { return 200.75; }
    double GetSpotValue5() const override { return 1; }
    double GetSpotValue6() const override { return 2; }
    double GetSpotValue43() const override { return 3; }
    double GetSpotValue44() const override { return 4; }
    double GetSpotNcr1() const override { return 11.5; }
    double GetSpotNcr2() const override { return -12.5; }
    bool GetHostParam36Flag() const override { return false; }
    // Each risk parameter's value is its number.
    double GetValue(int p) const override { return p; }
    int GetDerivativesLevel(int, bool) const override { return 1; }
    double GetSumValue() const override { return 77; }
    double GetGrossLimitOfClient() const override { return 5000; }
};

}  // namespace test_support
