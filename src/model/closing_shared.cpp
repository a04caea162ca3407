/*
 * Picks one currency for a client by collecting those with a zero discount into a sorted set and
 * then choosing from it, and builds quoted code lists in fixed buffers. The variant for securities
 * only turns row indexes into codes and hands them to the main search. There an empty code set has
 * a meaning of its own: it switches the search to the client's money positions.
 */
#include "model/closing_shared.h"

#include <cstdint>
#include <cstring>

#include "model/discounts.h"
#include "framework/host/host_records.h"
#include "framework/host/host_rows.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "model/stored_rows.h"
#include "model/positions.h"

namespace {

bool IsZeroDiscount(double discount) { return DoubleEqualPrec(discount, 0, 8); }

}  // namespace

std::string GetClientPositionCurrency(const FIRM_CLIENT_TAG_KIND& client, const std::set<std::string>& codes,
                                      const std::string& mainCurrency) {
    std::set<std::string> found;
    if (codes.empty()) {
        for (const auto& [index, asset] : CollectClientMoneyAssets(client, client.GetTag(), client.GetKind())) {
            const double position = CalcMoneyPosition(client.GetClientType(), asset);
            // A position of exactly 0 is tested with the short discount, like a negative one.
            const double discount =
                position > 0 ? GetCurrencyDiscountLong(asset.firmCode, asset.clientCode, asset.currency, asset.limitKind)
                             : GetCurrencyDiscountShort(asset.firmCode, asset.clientCode, asset.currency, asset.limitKind);
            if (IsZeroDiscount(discount)) found.insert(RowText(asset.currency));
        }
    } else {
        const int kind = GetClientHostKind(client);
        for (const std::string& code : codes) {
            // A bare code comes without a position whose sign could choose the side, so the short
            // discount is used throughout this branch.
            const double discount =
                GetCurrencyDiscountShort(client.GetFirmCode(), client.GetClientCode(), code.c_str(), kind);
            if (IsZeroDiscount(discount)) found.insert(code);
        }
    }
    if (found.empty()) return std::string();
    // A single candidate is returned even if it differs from the main currency. With EUR and USD
    // found, main currency USD gives USD, while CNY matches neither and gives EUR, the first in
    // set order.
    if (found.size() > 1 && !mainCurrency.empty()) {
        for (const std::string& code : found) {
            if (SameCurrencyCode(code.c_str(), mainCurrency.c_str())) return code;
        }
    }
    return *found.begin();
}

std::string GetClientPositionCurrencyBySecurities(const FIRM_CLIENT_TAG_KIND& client,
                                                  const std::vector<int32_t>* securities,
                                                  const std::string& mainCurrency) {
    // If none of the listed rows loads, the set stays empty and the money positions decide, just
    // as for a null list.
    std::set<std::string> codes;
    if (securities) {
        for (int32_t index : *securities) {
            SEC_INFO sec;
            if (sec.Load(index, false)) codes.insert(RowText(sec.code));
        }
    }
    return GetClientPositionCurrency(client, codes, mainCurrency);
}

void AppendQuotedCodes(const std::vector<std::string>& codes, bool more, char* text, size_t size) {
    if (!text || size == 0) return;
    // Existing text is kept, so the caller must have initialised the buffer, at least with a
    // terminator.
    size_t length = strnlen(text, size);
    if (length == size) {
        // An unterminated buffer is cut to its last byte rather than read past.
        text[size - 1] = '\0';
        return;
    }
    auto append = [&](const std::string& piece) {
        // Length stays at or below size - 1, so this cannot wrap around. With size 8 and codes AB
        // and CD, 'AB' and the comma take 5 bytes, room is 2, and the second piece is cut to 'C
        // without its closing quote.
        const size_t room = size - 1 - length;
        const size_t n = piece.size() < room ? piece.size() : room;
        memcpy(text + length, piece.data(), n);
        length += n;
        text[length] = '\0';
    };
    for (const std::string& code : codes) {
        if (length > 0) append(",");
        append("'" + code + "'");
    }
    if (more) append(",...");
}
