// Transaction forms of rollover orders and their transaction texts.
#include <cstdio>
#include <cstring>
#include <string>

#include "rollover/rollover_orders.h"
#include "rollover/position/rollover_terms.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/host/text_utils.h"
#include "resources/resource.h"

namespace {

constexpr int kFormIdFirstLegValues = 10007;
constexpr int kFieldReference = 131;
constexpr int kFieldRepoPrice2 = 193;
constexpr int kFieldRepoValue = 224;
constexpr int kFieldFirstLegNumber = 225;
constexpr int kFieldRepoPrice2M = 454;
// A rate in percent is entered and checked to four places; the security's price decimals say nothing of it.
constexpr int kRatePercentDecimals = 4;

// Negative decimals are raised to 0, because printf treats a negative precision as absent and
// would print six places.
std::string Format(int decimals, double value) {
    char buffer[512];
    snprintf(buffer, sizeof buffer, "%.*f", decimals < 0 ? 0 : decimals, value);
    return buffer;
}

// "5.2500" gives "5.25", "5.000" gives "5.0"; a text without a point stays.
std::string StripZeros(std::string text) {
    // Without this test the zeros of a whole number would be cut and "100" would become "1".
    if (text.find('.') == std::string::npos) return text;
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    return text;
}

// In file mode a field of type 4 takes the code of the name its value is: "name=code|name=code".
std::string TranslateListValue(const HOST_TRANS_FIELD& field, const std::string& value) {
    // The length is bounded by the array, so a list that fills it without a terminator is still
    // read correctly.
    const std::string list(field.valueList, strnlen(field.valueList, sizeof field.valueList));
    size_t start = 0;
    // The last item needs no closing bar: end is then the list's size and start passes it, which
    // ends the loop. For "Buy=B|Sell=S" and the value "Sell" the second item matches and "S" is
    // returned.
    while (start <= list.size()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(start, end - start);
        const size_t equals = item.find('=');
        if (equals != std::string::npos) {
            std::string itemName = item.substr(0, equals), code = item.substr(equals + 1);
            TrimString(itemName, true, true);
            TrimString(code, true, true);
            if (itemName == value) return code;
        }
        start = end + 1;
    }
    // A value not in the list goes out as it is; it may already be a code.
    return value;
}

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

// Writes formNumber only for kinds that have a number. For the others the caller's value stays,
// which FindTransFormIndex relies on by starting from -1.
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
    int number = -1;
    const int flags = GetTransFormFlags(transKind, &number);
    const bool online = CFrontClient::IsConnected() != 0;
    int position = 0;
    // A kind without a form number is searched by its flags alone.
    if (number < 0) return FindTransaction(classIndex, flags, nullptr, &position, online);
    int found = FindTransactionOfKind(classIndex, flags, nullptr, number, &position, online);
    if (found >= 0) return found;
    // The first search got the position by address, so it is set back for the second to start from
    // the beginning. That one passes 0 in place of the form number.
    position = 0;
    return FindTransactionOfKind(classIndex, flags, nullptr, 0, &position, online);
}

// Walks the form's fields in order, picks each value by the field's role flags or id, and appends
// name, equals sign, value and separator. The buffer is filled only at the end, so after a failure
// it holds an empty string. The error text is set for a rejected value or a text that is too long,
// not for a missing buffer.
bool BuildTransText(const TRANS_INFO& form, CVantrel_MoveOrder& order, bool fileMode, char* out, size_t size,
                    std::string* error) {
    if (!out || size == 0) return false;
    out[0] = 0;
    const char* separator = fileMode ? ";" : "[]|";
    const bool followUp = order.HasNoNextOrder();
    const int kind = order.GetTransKind();
    const bool hasReferenceField = form.FindField(kFieldReference) != nullptr;
    const bool firstLegForm = form.value148 == kFormIdFirstLegValues && form.FindField(kFieldFirstLegNumber);
    CVantrel_MoveOrder* first = nullptr;
    if (followUp) {
        // A follow-up order takes some values from the order it follows, and margin orders are
        // looked up separately from the rest. If the order is not found, those values are written
        // as zero.
        if (CVantrel_StorageController* storage = GetStorageController()) {
            first = IsMarginFamily(order.GetRolloverKind()) ? storage->FindMarginOrder(order.GetPartnerNumber())
                                                            : storage->FindById(order.GetPartnerNumber());
        }
    }
    std::string text;
    for (int i = 0; i < form.GetFieldCount(); ++i) {
        const HOST_TRANS_FIELD* field = form.GetField(i);
        if (!field) continue;
        const int flags = field->roleFlags;
        const int id = field->id;
        const int decimals = order.GetPriceDecimals();
        const int rateDecimals = field->valueType == 2 ? 2 : 4;
        const int typeDecimals = field->valueType == 2 ? 2 : decimals;
        std::string value;
        // The first matching test wins, so a field with several flags gets its value from the
        // earliest branch; moving a branch can change what is sent.
        if (flags & 0x100000) {
            value = order.GetFirmCode();
        } else if (flags & 0x800) {
            value = order.GetClassCode();
        } else if (flags & 0x1) {
            value = order.GetSecurityCode();
        } else if (flags & 0x1000) {
            value = order.GetAccount();
        } else if (flags & 0x10000000) {
            value = order.GetSettleCode();
        } else if (flags & 0x1000000) {
            // If the form has the reference field by id, only that field takes the reference and
            // the flag is disregarded; otherwise the flag decides.
            value = order.GetPartnerCode();
        } else if (hasReferenceField ? id == kFieldReference : (flags & 0x20000000) != 0) {
            value = order.GetReference();
        } else if (flags & 0x40) {
            // Rates are stored as fractions and sent in percent: 0.05 gives "5.00" or "5.0000",
            // depending on the field's type.
            value = Format(rateDecimals, order.GetRefundRate() * 100);
        } else if ((flags & 0x4000000) && (kind == kTransRepo || kind == kTransRepoM || kind == kTransCcp)) {
            // A rate of 0.0525 is formatted as "5.2500" and sent as "5.25".
            value = StripZeros(Format(kRatePercentDecimals, order.GetRepoRate() * 100));
        } else if ((flags & 0x8000000) || (followUp && id == kFieldRepoValue)) {
            if (followUp && firstLegForm && (kind == kTransRepoM || kind == kTransCcp)) {
                value = Format(2, first ? first->GetDealAmount() : 0.0);
            } else if (kind == kTransRepoM) {
                // The value is sent only when no discount was given, while the price branch below
                // sends the discount only when one was. The field not used stays empty.
                if (!order.IsDiscountGiven()) value = Format(2, order.CalcVolume(true, CalcOrderValue));
            } else if (kind == kTransRpsCcp || kind == kTransRepo) {
                value = Format(rateDecimals, order.GetRefundRate() * 100);
            }
        } else if (flags & 0x8) {
            value = std::to_string(order.GetRepoTerm());
        } else if ((flags & 0x10000) || (followUp && kind == kTransRepoM && id == kFieldRepoPrice2M) ||
                   (followUp && kind == kTransCcp && id == kFieldRepoPrice2)) {
            if ((followUp && firstLegForm && kind == kTransRepoM) ||
                (followUp && kind == kTransCcp && id == kFieldRepoPrice2)) {
                // The second price comes from the first order's deal, not from this order's own
                // price.
                value = Format(typeDecimals, first ? first->GetDealPrice2() : 0.0);
            } else if (kind != kTransRepoM && kind != kTransCcp) {
                value = Format(decimals, order.GetPrice());
            } else if (order.IsDiscountGiven()) {
                // Discounts are fractions as well, so 0.1 is sent as 10 with the field's decimals.
                value = Format(typeDecimals, order.GetDiscount() * 100);
            }
        } else if (flags & 0x20000) {
            value = Format(order.GetQuantityDecimals(), ScaledToDouble(order.GetQuantity()));
        } else if (flags & 0x40000) {
            value = order.IsSell() ? "S" : "B";
        } else if (flags & 0x800000) {
            value = "L";
        } else if (flags & 0x400000) {
            value = order.GetCommentBuffer();
            // A comment longer than the field allows is cut here and the order still goes out; a
            // maxLength of zero or less means no limit.
            if (field->maxLength > 0 && value.size() > static_cast<size_t>(field->maxLength)) {
                value.resize(field->maxLength);
            }
        } else if ((((flags & 0x8000) && kind == kTransRepo) || id == kFieldFirstLegNumber) &&
                   order.GetLinkedNumber() != 0) {
            // Reached only with a nonzero linked number; without one the field falls through to
            // its default value.
            value = std::to_string(static_cast<unsigned long long>(order.GetLinkedNumber()));
        } else {
            value = FieldText(field->defaultValue, sizeof field->defaultValue);
        }
        // Done after the value is settled, so defaults taken from the form are translated too.
        if (fileMode && field->valueType == 4) value = TranslateListValue(*field, value);

        const std::string name = fileMode ? FieldText(field->fileName, sizeof field->fileName)
                                          : FieldText(field->apiName, sizeof field->apiName);
        // Such an order is never sent, in a file or to the terminal.
        std::string reason;
        // One refused value stops the whole text, so no partly filled transaction reaches the
        // caller.
        if (!CheckTransValue(value, name, separator, reason)) {
            if (error) *error = reason;
            return false;
        }
        text += name;
        text += "=";
        text += value;
        text += separator;
    }
    // The extra one is for the terminating zero. With a buffer of 1024 the longest text is 1023
    // characters, the limit the message names.
    if (text.size() + 1 > size) {
        if (error) {
            char message[512];
            snprintf(message, sizeof message, LoadResString(IDS_TRANS_TEXT_TOO_LONG).c_str(),
                     static_cast<unsigned>(size - 1));
            *error = message;
        }
        return false;
    }
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}
