// What a rollover run reads of the settings of its rollover kind (0 position, 1 margin REPO, 2 margin
// OTC REPO, 3 FX) beside the signs and templates of its REPO rates, taken once at the run's start: the
// run asks no settings object after that, and a test fills the record itself.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "records/settings_records.h"
#include "settings/codes_filter.h"

struct ROLLOVER_KIND_SETTINGS {
    // Parameter slots 0 (long positions) and 1 (short positions): "RepoRate0"/"RepoRate1" (as given,
    // kNotSetValue when not set); the broker references of the orders' comments, also of slot 2 (the
    // transaction file's orders).
    double repoRate[2] = {0, 0};
    std::string brokerRef[kTriFileSlot + 1];
    // The client-list file's filter and whether the run takes its clients from it; no filter without a
    // settings object, and then no client passes.
    bool loadCodesFilter = false;
    std::optional<CODES_FILTER> codesFilter;
    std::map<std::string, CLIENT_REPO_PARAMS> clientsRepoParams;

    // The client's own parameters of the slot; null when it has none.
    const ROLLOVER_PARAM_VALUE* FindClientRepoParam(const char* clientCode, int slot) const;
    bool CodesFilterAllows(const char* clientCode) const;
    const char* BrokerRef(int slot) const {
        return slot >= 0 && slot <= kTriFileSlot ? brokerRef[slot].c_str() : "";
    }

    // The kind's settings as they stand now.
    static ROLLOVER_KIND_SETTINGS FromSettings(int kind);
};
