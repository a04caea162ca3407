// Answers drawn from the settings that need no settings object: comparisons of levels, the rate of a
// repo template, and the small text operations of the settings' lists.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "records/settings_records.h"

// The pseudo-client whose template serves the clients without one of their own.
extern const char kRepoTemplateFallbackClient[];  // "__TEMPLATE__"

// Levels 0 and 1 of a level view (warning, critical), 2 no level: true when a is worse than b.
bool IsLevelStatusAbove(int a, int b);

// The rate of the first template (in name order) assigned to the client, else of the first assigned to
// "__TEMPLATE__": the long-position rates for a long position when the template has them, otherwise
// the general ones, at the greatest threshold not above the amount. kNotSetValue when the use flag is
// off or nothing answers.
double LookUpRepoTemplateRate(bool use, const std::map<std::string, REPO_TEMPLATE>& templates, const char* clientCode,
                              int64_t amount, bool isLong);
// The client's own rollover parameters of the slot; null for a null code or when it has none.
const ROLLOVER_PARAM_VALUE* LookUpClientRepoParam(const std::map<std::string, CLIENT_REPO_PARAMS>& clients,
                                                  const char* clientCode, int slot);
// The client's own securities priority list, else that of "DEFAULT_CLIENT"; null when neither is there.
const std::vector<std::string>* LookUpClientSecPriority(
    const std::map<std::string, std::vector<std::string>>& priorities, const char* clientCode);

// The items joined by ", ", empty ones left out.
std::string JoinWithCommaSpace(const std::list<std::string>& items);
// Splits at ";" (items trimmed, empty ones skipped, no length limit); true when an item was taken.
bool SplitSemicolonList(std::vector<std::string>& list, const char* text);
