/*
 * Wraps the Windows profile API calls for [intl], choosing between the user's profile and the test
 * file at each call by whether the stored path is empty.
 */
#include "framework/host/regional_profile.h"

#include <windows.h>

namespace {

std::string g_regionalProfileForTests;

}  // namespace

void ReadUserRegionalText(const char* key, const char* defaultValue, char* buffer, unsigned long size) {
    if (g_regionalProfileForTests.empty()) {
        GetProfileStringA("intl", key, defaultValue, buffer, size);
    } else {
        GetPrivateProfileStringA("intl", key, defaultValue, buffer, size, g_regionalProfileForTests.c_str());
    }
}

int ReadUserRegionalInt(const char* key, int defaultValue) {
    if (g_regionalProfileForTests.empty()) return GetProfileIntA("intl", key, defaultValue);
    return GetPrivateProfileIntA("intl", key, defaultValue, g_regionalProfileForTests.c_str());
}

namespace settings_testing {
// Later reads see the new path at once. Windows looks for a bare file name in its own directory,
// so pass a full path.
void SetRegionalProfile(const std::string& file) { g_regionalProfileForTests = file; }
}  // namespace settings_testing
