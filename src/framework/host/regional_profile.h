// The user's regional formats: the keys of the [intl] section of the user's win.ini, which the module
// object reads its separators from at start-up and the settings object the rest.
#pragma once

#include <string>

// A key of the user's [intl] section (the test seam below applies).
void ReadUserRegionalText(const char* key, const char* defaultValue, char* buffer, unsigned long size);
int ReadUserRegionalInt(const char* key, int defaultValue);

// Seam for tests: [intl] is read from this INI file in place of the user's win.ini (empty: win.ini).
namespace settings_testing {
void SetRegionalProfile(const std::string& file);
}
