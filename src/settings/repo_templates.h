// Repo-template files: named tables of REPO rates by amount threshold, general and for long positions,
// and the clients assigned to each template.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

struct REPO_TEMPLATE {
    std::string name;
    // Client codes assigned to the template; "__TEMPLATE__" makes it serve clients without one.
    std::set<std::string> clients;
    // Amount threshold to rate (a fraction, the file's percent / 100).
    std::map<int64_t, double> rates;
    std::map<int64_t, double> longRates;
};

using REPO_TEMPLATE_MAP = std::map<std::string, REPO_TEMPLATE>;

// The pseudo-client of the templates' client sets.
extern const char kAnyClientTemplateKey[];  // "__TEMPLATE__"

// Fills the map from the file; false with the message in `errorText` when the file cannot be opened or
// lacks clients or templates (the templates read so far then stay, without clients).
bool ParseRepoTemplatesFile(const std::string& path, REPO_TEMPLATE_MAP& templates, std::string& errorText);
