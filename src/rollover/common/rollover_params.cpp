/*
 * Settles which donors, repo rate and repo term a run uses, putting a client's own settings before
 * the run's values.
 */
#include "rollover/common/rollover_params.h"

#include <cmath>

#include "records/settings_records.h"
#include "store/storage_controller.h"

namespace {
bool RolloverParamsIsNotGiven(double value) { return std::fabs(value - kNotSetValue) < 1e-8; }
}  // namespace

// The argument must not be the list GetDonors returns, because that list is cleared before the
// keys are read.
void ROLLOVER_PARAMS::SetDonors(const std::list<FIRM_CLIENT>& donors) {
    m_donors.clear();
    const std::set<FIRM_CLIENT>& stored = GetStoredClients(GetPorts().storage);
    for (const FIRM_CLIENT& key : donors) {
        auto found = stored.find(key);
        m_donors.push_back(found != stored.end() ? *found : key);
    }
}

bool ROLLOVER_PARAMS::HasStartDiscount() const { return std::fabs(m_startDiscount - kRolloverNotGiven) >= 1e-8; }

double ROLLOVER_PARAMS::GetClientRepoRate(const char* clientCode, int side) const {
    const bool longOfAll = m_positionsType == kRollAll && side == 0;
    if (m_useClientRepoRates || longOfAll) {
        const ROLLOVER_PARAM_VALUE* own = GetSettings().FindClientRepoParam(clientCode, side);
        if (own && !RolloverParamsIsNotGiven(own->repoRate)) return own->repoRate;
    }
    if (longOfAll) {
        // The long side of such a run does not reach the run's own rate; an unset default gives 0.
        const double rate = GetSettings().repoRate[kLongSlot];
        return RolloverParamsIsNotGiven(rate) ? 0 : rate;
    }
    return m_repoRate;
}

uint16_t ROLLOVER_PARAMS::GetClientRepoDays(const char* clientCode, int side) const {
    const ROLLOVER_PARAM_VALUE* own = GetSettings().FindClientRepoParam(clientCode, side);
    // Keeps the low 16 bits, so 65537 would become 1. Unlike the rate, the term ignores
    // m_useClientRepoRates.
    if (own && own->repoTerm != kNotSetInt) return static_cast<uint16_t>(own->repoTerm & 0xffff);
    return m_repoDays;
}
