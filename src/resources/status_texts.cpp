/*
 * Turns a status number into the wording shown for it, by using the number as an index into a
 * small table of string ids.
 */
#include "resources/status_texts.h"

#include "framework/host/resources.h"
#include "resources/resource.h"

std::string MarginStatusText(int status) {
    // The order is the contract: status 3 loads IDS_STATUS_NORMAL, while -1 or 4 fails the range
    // check and gives empty text.
    static const int kIds[] = {IDS_SPOT_STATUS_RESTRICTION, IDS_SPOT_STATUS_DEMAND, IDS_CLOSING, IDS_STATUS_NORMAL};
    return status >= 0 && status < 4 ? LoadResString(kIds[status]) : std::string();
}

std::string StatusConditionText(int status) {
    static const int kIds[] = {IDS_LESS_CORRECTED_MARGIN, IDS_LESS_INITIAL_MARGIN, IDS_LESS_MINIMAL_MARGIN};
    return status >= 0 && status < 3 ? LoadResString(kIds[status]) : std::string();
}

std::string ShortPositionText() { return LoadResString(IDS_MC_UNALLOWABLE_SHORT); }

std::string FundsStatusText(int level) {
    static const int kIds[] = {IDS_FUNDS_DANGEROUS, IDS_FUNDS_CRITICAL, IDS_STATUS_NORMAL};
    return level >= 0 && level < 3 ? LoadResString(kIds[level]) : std::string();
}
