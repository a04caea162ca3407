// One line of text from a set of codes (clients, classes, accounts, currencies), cut after a number of
// items, for dialogs, settings pages and messages.
#pragma once

#include <set>
#include <string>

// The first `limit` items of the set in its order, joined by the separator; past the limit the
// separator and "..." follow. An empty item adds nothing whatever the skip-empty flag says (in an
// ordered set it can only be the first one), but counts towards the limit.
std::string JoinStrings(const std::set<std::string>& items, const char* separator, bool skipEmpty,
                        unsigned long long limit);
// Every item.
std::string JoinAllStrings(const std::set<std::string>& items, const char* separator, bool skipEmpty);
