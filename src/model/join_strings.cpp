#include "model/join_strings.h"

#include "framework/host/text_utils.h"

std::string JoinStrings(const std::set<std::string>& items, const char* separator, bool /*skipEmpty*/,
                        unsigned long long limit) {
    // Written between texts only, the separator never doubles over an empty item.
    return JoinTextItems(items, separator, true, limit);
}

std::string JoinAllStrings(const std::set<std::string>& items, const char* separator, bool skipEmpty) {
    return JoinStrings(items, separator, skipEmpty, 4294967295ull);
}
