// Searches over the transaction forms of a class.
#include <algorithm>
#include <cstdio>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/host/framework_resource.h"

namespace {

// Kinds of transaction forms that the searches know.
constexpr int kKindPlainOrder = 66;
// FindDisplayedQtyTransaction takes a form of this kind without looking for a DISPLAYEDQTY field;
// other kinds must have that field.
constexpr int kKindDisplayedQtyOrder = 87;
constexpr int kFlagOrder = 4;
// Together with kFlagOrder this bit turns off the preference for plain orders: required 0x4 tries
// kind 66 first, required 0x14 goes straight to the scan by flags.
constexpr int kFlagNoPlainOrderFirst = 0x10;

// The conditions of one search, all of which a form must meet. With the defaults an enabled form
// passes whatever its flags, kind or extra value.
struct FormFilter {
    int required = 0;
    // Null means nothing is excluded. The mask is read through the pointer for each form, so it
    // must stay valid during the scan.
    const int* excluded = nullptr;
    bool needExtra = false;
    bool byKind = false;
    int kind = 0;
};

bool Accepts(const HOST_TRANS_DESC& desc, const FormFilter& filter) {
    // All required bits must be present: required 0x14 against flags 0x04 leaves 0x04 and the form
    // is refused. The excluded mask works the other way round, where a single common bit is enough
    // to refuse.
    if ((desc.flags & filter.required) != filter.required) return false;
    if (filter.excluded && (desc.flags & *filter.excluded) != 0) return false;
    if (filter.byKind && desc.kind != filter.kind) return false;
    if (!desc.enabled) return false;
    return !filter.needExtra || desc.extra != 0;
}

// The first accepted form from the pointed position on (0 without a pointer or for a negative
// start), written back through the pointer.
int Scan(int classIndex, const FormFilter& filter, int* position) {
    // A count of zero or less skips the loop, so a class without forms gives -1.
    const int count = CallHost<35>(classIndex);
    for (int p = position ? std::max(*position, 0) : 0; p < count; ++p) {
        HOST_TRANS_DESC desc = {};
        // A form that cannot be read is passed over like one that does not match, and the scan
        // goes on with the next.
        if (!CFrontClient::GetClassTrans(classIndex, p, &desc) || !Accepts(desc, filter)) continue;
        if (position) *position = p;
        return p;
    }
    // The caller's position is left as it was when nothing matches. FindTransaction relies on
    // this: its second search starts from the same place as its first.
    return -1;
}

// The loaded class of a code and its index, or false with the reason in the caller's buffer.
bool LoadTradableClass(const char* classCode, CLASS_INFO& cls, int& classIndex, char* error, int errorSize) {
    classIndex = CLASS_INFO::IndexOfCode(classCode);
    // An unknown code and a class that fails to load give the same message, built from the code
    // because no class name is available yet.
    if (classIndex < 0 || !cls.Load(classIndex, false)) {
        if (error && errorSize > 0) snprintf(error, errorSize, LoadResString(IDS_NO_CLASS_WITH_CODE).c_str(), classCode);
        return false;
    }
    if (!cls.HasTradeRights()) {
        if (error && errorSize > 0) {
            snprintf(error, errorSize, LoadResString(IDS_NO_CLASS_PERMISSIONS).c_str(), RowText(cls.name).c_str());
        }
        return false;
    }
    return true;
}

void ReportNoTransaction(const CLASS_INFO& cls, char* error, int errorSize) {
    if (error && errorSize > 0) {
        snprintf(error, errorSize, LoadResString(IDS_NO_CLASS_TRANSACTION).c_str(), RowText(cls.name).c_str());
    }
}

}  // namespace

int FindTransaction(int classIndex, int required, const int* excluded, int* position, bool needExtra) {
    if ((required & kFlagOrder) && !(required & kFlagNoPlainOrderFirst)) {
        // This first pass looks at the kind, the exclusions and the extra value, not at the
        // required bits. Finding no plain order is not a failure, as the scan by flags below
        // follows.
        const int plain = FindTransactionByKind(classIndex, kKindPlainOrder, excluded, position, needExtra);
        if (plain >= 0) return plain;
    }
    FormFilter filter;
    filter.required = required;
    filter.excluded = excluded;
    filter.needExtra = needExtra;
    return Scan(classIndex, filter, position);
}

int FindTransactionOfKind(int classIndex, int required, const int* excluded, int kind, int* position,
                          bool needExtra) {
    FormFilter filter;
    filter.required = required;
    filter.excluded = excluded;
    filter.needExtra = needExtra;
    filter.byKind = true;
    filter.kind = kind;
    return Scan(classIndex, filter, position);
}

int FindTransactionByKind(int classIndex, int kind, const int* excluded, int* position, bool needExtra) {
    // Zero as the required mask makes the flag test pass for every form.
    return FindTransactionOfKind(classIndex, 0, excluded, kind, position, needExtra);
}

bool TransHasDisplayedQty(int classIndex, int position) {
    TRANS_INFO info;
    // A form that cannot be loaded counts as having no displayed quantity, so the search moves on
    // past it.
    if (!info.Load(classIndex, position, true)) return false;
    return info.kind == kKindDisplayedQtyOrder || info.FindFieldByName("DISPLAYEDQTY") != nullptr;
}

// Takes candidates one by one, a plain order if one is left from the start position, else a form
// with the order flag, and returns the first that supports a displayed quantity.
int FindDisplayedQtyTransaction(int classIndex, const int* excluded, bool needExtra) {
    int start = 0;
    while (true) {
        int position = start;
        int found = FindTransactionByKind(classIndex, kKindPlainOrder, excluded, &position, needExtra);
        if (found < 0) {
            position = start;
            found = FindTransaction(classIndex, kFlagOrder, excluded, &position, needExtra);
        }
        if (found < 0) return -1;
        if (TransHasDisplayedQty(classIndex, found)) return found;
        // The next round begins after the rejected form. Since a found position is never below the
        // start, the start grows each time and the loop ends.
        start = found + 1;
    }
}

bool FindClassTransaction(const char* classCode, int required, const int* excluded, bool needDisplayedQty,
                          bool needExtra, char* error, int errorSize, int* position) {
    // Cleared before the first check, so every failure leaves -1 in the output. A null or empty
    // code returns false without writing an error text.
    if (position) *position = -1;
    if (!classCode || !*classCode) return false;
    CLASS_INFO cls;
    int classIndex;
    if (!LoadTradableClass(classCode, cls, classIndex, error, errorSize)) return false;
    int found;
    if (needDisplayedQty) {
        // The caller's required flags play no part here, because this search sets its own
        // conditions for order forms.
        found = FindDisplayedQtyTransaction(classIndex, excluded, needExtra);
    } else {
        // The scan needs a position to start from, and a local one keeps the caller's output at -1
        // until the search has succeeded.
        int start = 0;
        found = FindTransaction(classIndex, required, excluded, &start, needExtra);
    }
    if (found < 0) {
        ReportNoTransaction(cls, error, errorSize);
        return false;
    }
    if (position) *position = found;
    return true;
}

bool FindClassTransactionOfKind(const char* classCode, int required, const int* excluded, int kind, bool needExtra,
                                char* error, int errorSize, int* position) {
    if (position) *position = -1;
    if (!classCode || !*classCode) return false;
    CLASS_INFO cls;
    int classIndex;
    if (!LoadTradableClass(classCode, cls, classIndex, error, errorSize)) return false;
    int start = 0;
    // Unlike FindTransactionByKind, this asks for the required flags and the kind together, and
    // there is no second search when no form has both.
    const int found = FindTransactionOfKind(classIndex, required, excluded, kind, &start, needExtra);
    if (found < 0) {
        ReportNoTransaction(cls, error, errorSize);
        return false;
    }
    if (position) *position = found;
    return true;
}
