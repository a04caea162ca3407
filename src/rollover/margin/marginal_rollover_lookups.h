// What the pieces of a margin rollover run (its lending supply, phase 2's holders) read of the run: its
// client rows and the shorts still to cover, which clients and accounts the phases take, and the
// terminal's answers that the run keeps once asked. MarginalRolloverAlgorithm answers them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/margin_row.h"

class MarginRolloverLookups {
public:
    virtual std::vector<CVantrel_MarginRow4Correct*>& GetClientRows() = 0;
    // The shorts still to cover, by security.
    virtual std::map<std::string, int64_t>& GetUncovered() = 0;
    virtual bool IsPhase1ClientListFromFile() = 0;
    virtual bool IsPhase1ClientAllowed(const char* clientCode) = 0;
    virtual bool IsAccountSelected(const char* account) = 0;
    virtual bool IsNonEmptyAccountSelected(const char* account) = 0;
    virtual int MainIndex(const CVantrel_DepoAsset& position) = 0;
    virtual int Phase1Index(const CVantrel_DepoAsset& position) = 0;
    virtual int Phase2Index(const CVantrel_DepoAsset& position) = 0;
    virtual int LotSizeOf(int secIndex) = 0;
    virtual double GetUnitValue(int mainIndex, int rolloverIndex) = 0;
    // The least value of a phase-2 order (0: any).
    virtual double MinOtcOrderValue() const = 0;

protected:
    ~MarginRolloverLookups() = default;
};
