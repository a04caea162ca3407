// The transaction forms of rollover orders.
#include "rollover/common/trans_forms.h"

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "model/order_forms.h"

// Kinds without a form number leave *formNumber untouched, so a caller must preset it to tell the
// two cases apart. kTransRepoM and kTransCcp share one flag and differ only by number, 133 against
// 126.
int GetTransFormFlags(int transKind, int* formNumber) {
    switch (transKind) {
        case kTransRps:
        case kTransRpsCcp:
            if (formNumber) *formNumber = 96;
            return 0x8;
        case kTransRepo: return 0x8000;
        case kTransRepoM:
            if (formNumber) *formNumber = 133;
            return 0x20000000;
        case kTransCcp:
            if (formNumber) *formNumber = 126;
            return 0x20000000;
        default: return 0;
    }
}

int FindTransFormIndex(int classIndex, int transKind) {
    // Stays -1 for kinds without a form number, which the check below sends to the search by flags
    // alone.
    int number = -1;
    const int flags = GetTransFormFlags(transKind, &number);
    const bool online = CFrontClient::IsConnected() != 0;
    int position = 0;
    if (number < 0) return FindTransaction(classIndex, flags, nullptr, &position, online);
    int found = FindTransactionOfKind(classIndex, flags, nullptr, number, &position, online);
    if (found >= 0) return found;
    // The first search had this position by pointer, so the fallback with number 0 starts again
    // from 0.
    position = 0;
    return FindTransactionOfKind(classIndex, flags, nullptr, 0, &position, online);
}
