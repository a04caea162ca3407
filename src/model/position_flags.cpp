/*
 * Asks the host for the flags word of a client's position and tests its bits. The client type
 * decides the route: types 0 to 3 go through a position parameter request, which needs the
 * position's class, and types 4 and 5 through the discounts call. An unanswered request reads as
 * 0, which means neither flagged nor blocked.
 */
#include "model/position_flags.h"

#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"

namespace {

// Position parameter 8: the flags word.
constexpr int kPositionFlagsParam = 8;
constexpr int kFlagsBlocked = 0x10;
constexpr int kFlagsType2 = 0x5;
constexpr int kFlagsType45 = 0x18;

int FlagsOfClientTypes0To3(const char* tag, const DEPO_ROW& row, int classIndex) {
    CLASS_INFO cls;
    if (!cls.Load(classIndex, false)) return 0;
    // The buffer starts zeroed and the copy stops one byte short, so the code ends with a
    // terminator even when the class field is full.
    char classCode[kCodeSize] = {};
    memcpy(classCode, cls.code, sizeof classCode - 1);
    MARGINAL_PARAM_REQUEST item = {};
    item.id = kPositionFlagsParam;
    // The status goes in as 1 and must come back as 0 for the value to count, so an item the host
    // leaves unanswered is not mistaken for flags.
    item.status = 1;
    const int error = CFrontClient::RequestPositionParams(row.firmCode, row.clientCode, tag ? tag : "", row.limitKind,
                                                          row.secCode, classCode, &item, 1);
    return error == 0 && item.status == 0 ? item.value.integer : 0;
}

int FlagsOfClientTypes4And5(const DEPO_ROW& row) {
    int flags = 0;
    const int answered = CallHost<host_entry::GetDiscounts>(row.firmCode, row.clientCode, row.secCode, row.limitKind, nullptr, nullptr,
                                       nullptr, nullptr, &flags);
    return answered ? flags : 0;
}

// Flags 0x8 mark a client of type 4 or 5 but not one of type 2, whose mask is 0x5.
bool FlagsMark(int clientType, int flags) {
    if (clientType == 2) return (flags & kFlagsType2) != 0;
    if (FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType)) {
        return (flags & kFlagsType45) != 0;
    }
    return false;
}

bool NeedsFlags(int clientType) {
    return clientType == 2 || FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType);
}

}  // namespace

int GetPositionHostFlags(int clientType, const char* tag, const DEPO_ROW& row) {
    if (clientType < 0) return 0;
    if (clientType <= 3) {
        // A temporary asset is built just to find the class of the row; the index found is lost
        // with it.
        CVantrel_DepoAsset asset(row, tag);
        return FlagsOfClientTypes0To3(tag, row, asset.GetClassIndex());
    }
    if (FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType)) {
        return FlagsOfClientTypes4And5(row);
    }
    return 0;
}

bool IsPositionFlagged(int clientType, const char* tag, const DEPO_ROW& row) {
    // The type is tested first, which spares a host request for types whose answer would not be
    // used.
    return NeedsFlags(clientType) && FlagsMark(clientType, GetPositionHostFlags(clientType, tag, row));
}

// Takes the caller's asset so that a class index it has already found is used again, and one found
// here stays with it.
int PositionRow::GetHostFlags2(int clientType, const char* tag, CVantrel_DepoAsset& asset) {
    if (clientType < 0) return 0;
    if (clientType <= 3) return FlagsOfClientTypes0To3(tag, asset, asset.GetClassIndex());
    if (FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType)) {
        return FlagsOfClientTypes4And5(asset);
    }
    return 0;
}

bool PositionRow::IsAllowed(int clientType, const char* tag, const DEPO_ROW& row) {
    // Bit 0x10 is also part of the mask for types 4 and 5, so such a position is both flagged and
    // not allowed.
    return (GetPositionHostFlags(clientType, tag, row) & kFlagsBlocked) == 0;
}
