// The transaction texts of rollover orders.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "rollover/common/trans_text.h"
#include "rollover/common/rollover_terms.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/host/module_identity.h"
#include "framework/host/text_utils.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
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

std::string Format(int decimals, double value) {
    char buffer[512];
    snprintf(buffer, sizeof buffer, "%.*f", decimals < 0 ? 0 : decimals, value);
    return buffer;
}

// "5.2500" gives "5.25", "5.000" gives "5.0"; a text without a point stays.
std::string StripZeros(std::string text) {
    if (text.find('.') == std::string::npos) return text;
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    return text;
}

// In file mode a field of type 4 takes the code of the name its value is: "name=code|name=code".
std::string TranslateListValue(const HOST_TRANS_FIELD& field, const std::string& value) {
    const std::string list(field.valueList, strnlen(field.valueList, sizeof field.valueList));
    size_t start = 0;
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
    return value;
}

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }


// What every field of an order's transaction text is worked out from: the order, its kind, whether it
// is the follow-up of a first order (and that order, when the store has it), the form's make-up and the
// store whose host records value the order.
struct TRANS_TEXT_ORDER {
    CVantrel_MoveOrder& order;
    int kind;
    bool followUp;
    CVantrel_MoveOrder* first;
    bool hasReferenceField;
    bool firstLegForm;
    const CVantrel_StorageController* storage;
};

// The first order of a follow-up, from the store of its rollover family.
CVantrel_MoveOrder* FirstOrderOf(CVantrel_StorageController* storage, const CVantrel_MoveOrder& order) {
    if (!storage) return nullptr;
    return IsMarginFamily(order.GetRolloverKind()) ? storage->FindMarginOrder(order.GetPartnerNumber())
                                                   : storage->FindById(order.GetPartnerNumber());
}

// The fields that carry one of the order's codes as it stands, by the role flag that asks for it; the
// first flag of the table a field has decides. The codes of the order's own record name their field
// there; the class and security codes are the terminal's own.
struct CODE_FIELD {
    int flag;
    std::string (*code)(const CVantrel_MoveOrder& order);
    const MOVE_ORDER_CUT_TEXT* (*cut)(const CVantrel_MoveOrder& order);
};
template <MoveOrderText field>
const MOVE_ORDER_CUT_TEXT* CutOf(const CVantrel_MoveOrder& order) {
    return order.GetCutText(field);
}
const MOVE_ORDER_CUT_TEXT* NeverCut(const CVantrel_MoveOrder&) { return nullptr; }
const CODE_FIELD kCodeFields[] = {
    {0x100000, [](const CVantrel_MoveOrder& o) { return std::string(o.GetFirmCode()); }, CutOf<kOrderTextFirm>},
    {0x800, [](const CVantrel_MoveOrder& o) { return std::string(o.GetClassCode()); }, NeverCut},
    {0x1, [](const CVantrel_MoveOrder& o) { return std::string(o.GetSecurityCode()); }, NeverCut},
    {0x1000, [](const CVantrel_MoveOrder& o) { return std::string(o.GetAccount()); }, CutOf<kOrderTextAccount>},
    {0x10000000, [](const CVantrel_MoveOrder& o) { return std::string(o.GetSettleCode()); }, CutOf<kOrderTextSettleCode>},
    {0x1000000, [](const CVantrel_MoveOrder& o) { return std::string(o.GetPartnerCode()); }, CutOf<kOrderTextPartner>},
};

// Where a field's value came from: a text of the order (a code, the reference, the code of the comment
// field), which goes whole or not at all, and its whole text when the order's record holds it cut; the
// room it must fit when that is not the form field's own. A comment alone is cut to the room the code
// leaves it: then its whole field's text.
struct FIELD_TEXT {
    bool text = false;
    const MOVE_ORDER_CUT_TEXT* cut = nullptr;
    int room = 0;
    std::string commentCut;
};

// A text of the order that goes whole, with its whole text when the record holds it cut.
FIELD_TEXT WholeText(const MOVE_ORDER_CUT_TEXT* cut) {
    FIELD_TEXT source;
    source.text = true;
    source.cut = cut;
    return source;
}

// The comment field: the client's code whole, and the comment cut to what the record and the form's field
// leave of their room after it. Only the code is refused when it does not fit.
std::string CommentFieldValue(const CVantrel_MoveOrder& order, const HOST_TRANS_FIELD& field, FIELD_TEXT& source) {
    // The field opens with the client's code: a code the record holds cut is another client's.
    if (const MOVE_ORDER_CUT_TEXT* code = order.GetCutText(kOrderTextClient)) {
        source = WholeText(code);
        return order.GetCommentBuffer();
    }
    const MOVE_ORDER_CUT_TEXT* cut = order.GetCutText(kOrderTextComment);
    const std::string whole = cut ? cut->whole : std::string(order.GetCommentBuffer());
    int room = static_cast<int>(kMoveOrderCommentLength);
    if (field.maxLength > 0 && field.maxLength < room) room = field.maxLength;
    if (whole.size() <= static_cast<size_t>(room)) return whole;
    const size_t code = std::min(order.GetCommentCodeLength(), whole.size());
    if (code > static_cast<size_t>(room)) {
        source.text = true;
        source.room = room;
        return whole.substr(0, code);
    }
    source.commentCut = whole;
    return whole.substr(0, static_cast<size_t>(room));
}

// The value field: the first leg's amount in a follow-up on a first-leg form, the order's own amount of
// a REPO-M order without a discount, or the refund rate.
std::string RepoValueText(const TRANS_TEXT_ORDER& t, int rateDecimals) {
    const int kind = t.kind;
    if (t.followUp && t.firstLegForm && (kind == kTransRepoM || kind == kTransCcp)) {
        return Format(2, t.first ? t.first->GetDealAmount() : 0.0);
    }
    if (kind == kTransRepoM) {
        if (t.order.IsDiscountGiven()) return std::string();
        return Format(2, t.order.CalcVolume(true, {CalcOrderValue, t.storage}));
    }
    if (kind == kTransRpsCcp || kind == kTransRepo) return Format(rateDecimals, t.order.GetRefundRate() * 100);
    return std::string();
}

// The price field: the first leg's second-part price in a follow-up, the order's price, or the discount
// where the kind's price is one.
std::string PriceText(const TRANS_TEXT_ORDER& t, int id, int decimals, int typeDecimals) {
    const int kind = t.kind;
    if ((t.followUp && t.firstLegForm && kind == kTransRepoM) || (t.followUp && kind == kTransCcp && id == kFieldRepoPrice2)) {
        return Format(typeDecimals, t.first ? t.first->GetDealPrice2() : 0.0);
    }
    if (kind != kTransRepoM && kind != kTransCcp) return Format(decimals, t.order.GetPrice());
    if (t.order.IsDiscountGiven()) return Format(typeDecimals, t.order.GetDiscount() * 100);
    return std::string();
}

// The value of one field of the form for the order, before a file's list codes.
std::string FieldValue(const TRANS_TEXT_ORDER& t, const HOST_TRANS_FIELD& field, FIELD_TEXT& source) {
    CVantrel_MoveOrder& order = t.order;
    const int flags = field.roleFlags;
    const int id = field.id;
    const int kind = t.kind;
    const bool followUp = t.followUp;
    const int decimals = order.GetPriceDecimals();
    const int rateDecimals = field.valueType == 2 ? 2 : 4;
    const int typeDecimals = field.valueType == 2 ? 2 : decimals;
    for (const CODE_FIELD& code : kCodeFields) {
        if (!(flags & code.flag)) continue;
        source = WholeText(code.cut(order));
        return code.code(order);
    }
    if (t.hasReferenceField ? id == kFieldReference : (flags & 0x20000000) != 0) {
        source = WholeText(order.GetCutText(kOrderTextReference));
        return order.GetReference();
    }
    if (flags & 0x40) return Format(rateDecimals, order.GetRefundRate() * 100);
    if ((flags & 0x4000000) && (kind == kTransRepo || kind == kTransRepoM || kind == kTransCcp)) {
        return StripZeros(Format(kRatePercentDecimals, order.GetRepoRate() * 100));
    }
    if ((flags & 0x8000000) || (followUp && id == kFieldRepoValue)) return RepoValueText(t, rateDecimals);
    if (flags & 0x8) return std::to_string(order.GetRepoTerm());
    if ((flags & 0x10000) || (followUp && kind == kTransRepoM && id == kFieldRepoPrice2M) ||
        (followUp && kind == kTransCcp && id == kFieldRepoPrice2)) {
        return PriceText(t, id, decimals, typeDecimals);
    }
    if (flags & 0x20000) return Format(order.GetQuantityDecimals(), ScaledToDouble(order.GetQuantity()));
    if (flags & 0x40000) return order.IsSell() ? "S" : "B";
    if (flags & 0x800000) return "L";
    if (flags & 0x400000) return CommentFieldValue(order, field, source);
    if ((((flags & 0x8000) && kind == kTransRepo) || id == kFieldFirstLegNumber) && order.GetLinkedNumber() != 0) {
        return std::to_string(static_cast<unsigned long long>(order.GetLinkedNumber()));
    }
    return FieldText(field.defaultValue, sizeof field.defaultValue);
}

// A text of the order goes whole: one its record holds cut, or one longer than the form's field, is
// refused with the whole text, the field and what the field holds, never sent cut.
bool CheckTextFits(const FIELD_TEXT& source, const std::string& value, const HOST_TRANS_FIELD& field,
                   const std::string& name, std::string& error) {
    if (!source.text) return true;
    std::string whole = value;
    int room = source.room > 0 ? source.room : field.maxLength;
    if (source.cut) {
        whole = source.cut->whole;
        if (room <= 0 || source.cut->room < room) room = source.cut->room;
    }
    if (room <= 0 || whole.size() <= static_cast<size_t>(room)) return true;
    error = FormatResText(IDS_TRANS_VALUE_CUT, CleanControlCharacters(whole).c_str(), name.c_str(), room);
    return false;
}

// A comment sent cut is said once for the room it was cut to: every order of a run carries it, to the
// terminal or into a file.
void TellCommentCut(const CVantrel_MoveOrder& order, const std::string& name, const std::string& whole,
                    const std::string& value) {
    const size_t code = std::min(order.GetCommentCodeLength(), whole.size());
    if (!FirstTimeSaid("comment|" + std::to_string(value.size()) + "|" + whole.substr(code))) return;
    const std::string text = FormatResText(IDS_TRANS_COMMENT_CUT, name.c_str(), static_cast<int>(value.size()),
                                           whole.c_str(), value.c_str());
    LogWrite(2, "BuildTransText", __LINE__, "%s", text.c_str());
    const int rolloverKind = order.GetRolloverKind();
    const int caption = RolloverKindFacts(rolloverKind).captionId;
    PostNotice(text.c_str(), kNoticeWarning, kNoticeFlagSet, GetModuleCaption(), LoadResString(caption).c_str(),
               false);
}

}  // namespace

bool BuildTransText(const TRANS_INFO& form, CVantrel_MoveOrder& order, CVantrel_StorageController* storage,
                    bool fileMode, char* out, size_t size, std::string* error) {
    if (!out || size == 0) return false;
    out[0] = 0;
    const char* separator = fileMode ? ";" : "[]|";
    const bool followUp = order.HasNoNextOrder();
    const TRANS_TEXT_ORDER textOrder{order,
                                     order.GetTransKind(),
                                     followUp,
                                     followUp ? FirstOrderOf(storage, order) : nullptr,
                                     form.FindField(kFieldReference) != nullptr,
                                     form.value148 == kFormIdFirstLegValues && form.FindField(kFieldFirstLegNumber),
                                     storage};
    std::string text;
    // Said once the whole text is built: an order refused for another field goes nowhere.
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cuts;
    for (int i = 0; i < form.GetFieldCount(); ++i) {
        const HOST_TRANS_FIELD* field = form.GetField(i);
        if (!field) continue;
        FIELD_TEXT source;
        std::string value = FieldValue(textOrder, *field, source);
        if (fileMode && field->valueType == 4) value = TranslateListValue(*field, value);

        const std::string name = fileMode ? FieldText(field->fileName, sizeof field->fileName)
                                          : FieldText(field->apiName, sizeof field->apiName);
        // Such an order is never sent, in a file or to the terminal.
        std::string reason;
        if (!CheckTransValue(value, name, separator, reason) || !CheckTextFits(source, value, *field, name, reason)) {
            if (error) *error = reason;
            return false;
        }
        if (!source.commentCut.empty()) cuts.push_back({name, {source.commentCut, value}});
        text += name;
        text += "=";
        text += value;
        text += separator;
    }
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
    for (const auto& [name, cut] : cuts) TellCommentCut(order, name, cut.first, cut.second);
    return true;
}
