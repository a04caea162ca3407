// What the closing shares with the rest of the module: the currency in which a client's positions are
// held, and the lists of quoted codes its messages name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "records/client_keys.h"

// The currency of the client's positions. Without codes: the currencies of the client's money
// positions (of its tag and kind) whose discount for the position's side is 0. With codes: those of
// the codes whose short discount for the client's host kind is 0. Empty when none qualifies; of
// several, `mainCurrency` when it is among them, else the first by text. The main currency is the
// settings' "MainClosePositionCurrencyCode" as the caller's run took it.
std::string GetClientPositionCurrency(const FIRM_CLIENT_TAG_KIND& client, const std::set<std::string>& codes,
                                      const std::string& mainCurrency);
// The same over the codes of the listed securities (rows that cannot be read are skipped); a null or
// empty list means no codes.
std::string GetClientPositionCurrencyBySecurities(const FIRM_CLIENT_TAG_KIND& client,
                                                  const std::vector<int32_t>* securities,
                                                  const std::string& mainCurrency);

// Appends the codes to the text in the buffer of `size` bytes, each as 'code' with "," before it
// when the text is not empty at that point, then ",..." when `more` is set; what does not fit is cut,
// and the buffer stays terminated.
void AppendQuotedCodes(const std::vector<std::string>& codes, bool more, char* text, size_t size);
// At most `limit` keys of the set in its order, each client code as the host shows it (the client's
// name when the host is set to show names), then ",..." when the set has more.
template <class KeySet>
void JoinQuotedCodes(const KeySet& keys, size_t limit, char* text, size_t size) {
    std::vector<std::string> codes;
    for (const auto& key : keys) {
        if (codes.size() == limit) break;
        codes.push_back(ShownClientCode(key.GetClientCode()));
    }
    AppendQuotedCodes(codes, keys.size() > limit, text, size);
}
