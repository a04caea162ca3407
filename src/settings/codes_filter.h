// A filter of client codes read from a client-list file (section "Filter" with "IncludeClients" or
// "ExcludeClients", and "ExcludeRollOverForLong" for the position rollover).
#pragma once

#include <map>
#include <set>
#include <string>

struct CODES_FILTER {
    void SetEnabled(bool on) { enabled = on; }
    bool IsEnabled() const { return enabled; }
    void SetFileName(const std::string& name) { fileName = name; }
    const std::string& GetFileName() const { return fileName; }
    void SetExcludeLong(bool on) { excludeLong = on; }
    bool GetExcludeLong() const { return excludeLong; }

    bool Allows(const char* clientCode) const;
    bool IsExcludedForLong(const char* clientCode) const;

    bool enabled = false;
    std::string fileName;
    std::set<std::string> codes;
    bool includeMode = false;
    bool excludeLong = false;
    std::set<std::string> longExclusionCodes;
};

// Reads the filter's file into the filter; on failure the error text says why and the filter is unchanged.
bool ReadClientFilterFile(CODES_FILTER& filter, std::string& errorText);

// The first entry whose key equals the text without regard to case; end() for none or a null text.
std::map<std::string, std::string>::const_iterator FindKeyNoCase(const std::map<std::string, std::string>& map,
                                                                 const char* key);
