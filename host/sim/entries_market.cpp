// Entries of the terminal's market services: the number-text check and the trade date.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostsim.h"

using namespace hostsim;

namespace {

// Does nothing when the caller passed no result. The text is cut to fit the error array and stays
// terminated.
void Refuse(HOST_NUMBER_CHECK* result, const char* reason) {
    if (result) snprintf(result->error, sizeof result->error, "%s", reason);
}

// Accepts an optional sign, digits grouped by blanks or the thousands separator, and one decimal
// separator ('.' or the regional one) followed by at most `decimals` digits.
int Entry42_CheckNumberText(const char* text, int decimals, int totalDigits, int, int, HOST_NUMBER_CHECK* result) {
    SIM_RECORD(host_entry::CheckNumberText, Text(text) + "|" + std::to_string(decimals) + "|" + std::to_string(totalDigits));
    // Reset before any check, so a refused text leaves value at 0 and an accepted one leaves error
    // empty.
    if (result) {
        result->value = 0;
        result->error[0] = '\0';
    }
    if (!text) {
        Refuse(result, "Пустое значение.");
        return 0;
    }
    const HostSim::RegionalSeparators& separators = Sim().Separators();
    std::string plain;
    int intDigits = 0, fracDigits = 0;
    bool inFraction = false, any = false;
    const char* p = text;
    while (*p == ' ') ++p;
    // One sign is taken, and only ahead of the digits; a later sign falls to the refusal below.
    if (*p == '-' || *p == '+') plain += *p++;
    for (; *p; ++p) {
        const char c = *p;
        if (isdigit(static_cast<unsigned char>(c))) {
            plain += c;
            any = true;
            (inFraction ? fracDigits : intDigits)++;
        } else if ((c == '.' || c == separators.decimal) && !inFraction) {
            // Either separator becomes '.' for strtod. With a regional ',' the text "-1 234,50"
            // turns into "-1234.50", giving 4 integer and 2 fraction digits.
            plain += '.';
            inFraction = true;
        } else if (!inFraction && (c == ' ' || c == separators.thousand || c == '\xA0')) {
            // Grouping is dropped without checking group sizes, and only before the decimal
            // separator: "12 " passes, "12.5 " is refused.
            continue;
        } else {
            Refuse(result, "Значение не является числом.");
            return 0;
        }
    }
    // Catches empty text, blanks alone, a lone sign and a lone separator.
    if (!any) {
        Refuse(result, "Значение не является числом.");
        return 0;
    }
    // Trailing zeros count, so "1.50" is refused when decimals is 1.
    if (fracDigits > decimals) {
        Refuse(result, "Слишком много знаков после запятой.");
        return 0;
    }
    // A totalDigits of zero or less switches this limit off. Leading zeros count: "007" uses three
    // digits.
    if (totalDigits > 0 && intDigits + fracDigits > totalDigits) {
        Refuse(result, "Слишком много цифр.");
        return 0;
    }
    if (result) result->value = strtod(plain.c_str(), nullptr);
    return 1;
}

int Entry44_GetTradeDate() {
    SIM_RECORD(host_entry::GetTradeDate, "");
    return Sim().TradeDate();
}

}  // namespace

void InstallMarketEntries(HOST_FUNCTION_TABLE& t) {
    SetHostEntry<host_entry::CheckNumberText>(t, Entry42_CheckNumberText);
    SetHostEntry<host_entry::GetTradeDate>(t, Entry44_GetTradeDate);
}
