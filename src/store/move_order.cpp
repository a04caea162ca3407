/*
 * Keeps one order as the host's own record, read and written at byte offsets, with the texts,
 * scales and prices it has no place for held beside it. A new order starts from a zeroed record
 * that the setters fill; SetHostRecord replaces the record whole and derives the state from it.
 * Amounts are stored as scaled integers or in smallest units, and the getters turn them back with
 * decimals looked up from the security or currency. The soundness checks at the end combine these
 * getters with CalcVolume to accept or refuse an order, or a pair of them.
 */
#include "store/move_order.h"

#include <climits>
#include <cmath>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/support/logger.h"
#include "framework/host/text_utils.h"
#include "platform/vazozu.h"

namespace {

// Zero or negative decimals give 1, so the result can be divided by without a check.
double PowerOfTen(int decimals) {
    double factor = 1;
    for (int i = 0; i < decimals; ++i) factor *= 10;
    return factor;
}

// 2^63: from this magnitude on a double no longer fits a 64-bit integer.
constexpr double kInt64Bound = 9223372036854775808.0;

// Good for up to 18 decimals: 10^19 no longer fits a signed 64-bit integer. The caller checks this
// before calling.
int64_t IntPowerOfTen(int decimals) {
    int64_t factor = 1;
    for (int i = 0; i < decimals; ++i) factor *= 10;
    return factor;
}

const ROW_STYLE* ThemeTextStyle(int colorCode) {
    ROW_STYLE style = {};
    style.mask = kRowStyleTextColor;
    style.textColor = ycontrols::themes::GetColor(colorCode);
    return new ROW_STYLE(style);
}

// The security row and its class row of a security index; false when either is unknown.
bool LoadSecurityAndClass(int secIndex, SEC_INFO& security, CLASS_INFO& cls) {
    // The order matters: the class index is known only once the security row is loaded.
    return security.Load(secIndex, false) && cls.Load(security.classIndex, false);
}

}  // namespace

CVantrel_MoveOrder::CVantrel_MoveOrder(int rolloverKind, int transKind, int priceMode, int stage, int settleDayIndex,
                                       int secIndex, int secondSecIndex)
    : m_rolloverKind(rolloverKind),
      m_transKind(transKind),
      m_priceMode(priceMode),
      m_secondSecIndex(secondSecIndex),
      m_stage(stage),
      m_settleDayIndex(settleDayIndex) {
    // Must come before the index is written, or it would wipe it. It also leaves the quantity and
    // flags at zero until they are set.
    memset(&m_record, 0, sizeof m_record);
    WriteAt(168, static_cast<int32_t>(secIndex));
}

CVantrel_MoveOrder::~CVantrel_MoveOrder() = default;

const ROW_STYLE* CVantrel_MoveOrder::GetStyle() const {
    // Built on the first call and never freed, so the pointers handed out stay valid.
    static const ROW_STYLE* active = ThemeTextStyle(7);
    static const ROW_STYLE* filled = ThemeTextStyle(8);
    switch (m_state) {
        case kMoveOrderActive:
        case kMoveOrderPartlyFilled: return active;
        case kMoveOrderFilled: return filled;
        default: return TABLE_ITEM::GetStyle();
    }
}

void CVantrel_MoveOrder::SetSell(bool sell) {
    int32_t flags = GetHostFlags();
    // Only the sell bit changes; the active and killed bits, from which the state is derived, are
    // written back as read.
    flags = sell ? (flags | kNegDealSell) : (flags & ~kNegDealSell);
    WriteAt(24, flags);
}

// `size` counts the terminator: with 13, a text of 15 characters leaves its first 12 in the field
// and an entry in m_cutTexts with the length 12. A null text empties the field. The text must not
// lie in the field itself, which is zeroed before the copy.
void CVantrel_MoveOrder::SetText(size_t offset, size_t size, const char* text) {
    char* field = reinterpret_cast<char*>(&m_record) + offset;
    memset(field, 0, size);
    if (text) strncpy(field, text, size - 1);
    if (text && strlen(text) > size - 1) {
        m_cutTexts[offset] = {text, static_cast<int>(size - 1)};
    } else {
        // A text that fits drops the entry of a longer one set before, so that GetCutText does not
        // return a stale text.
        m_cutTexts.erase(offset);
    }
}

// The field's value is its offset in the record, the key SetText files cuts under. Null means the
// text fitted or was never set; a later SetText of the same field may remove the entry pointed to.
const MOVE_ORDER_CUT_TEXT* CVantrel_MoveOrder::GetCutText(MoveOrderText field) const {
    const auto cut = m_cutTexts.find(field);
    return cut != m_cutTexts.end() ? &cut->second : nullptr;
}

void CVantrel_MoveOrder::SetComment(int flags, const char* clientCode, const char* comment) {
    // Composed whole first and cut only by SetText, so that a comment too long for the record is
    // still noted as cut.
    const std::string text = ComposeWholeClientCodeComment(flags, clientCode, comment);
    SetText(kOrderTextComment, kMoveOrderCommentLength + 1, text.c_str());
    m_commentCodeLength = ClientCodePartLength(flags, clientCode);
}

// Only the code goes into the record. The name is held beside it, and a long one is cut without an
// entry in m_cutTexts.
void CVantrel_MoveOrder::SetPartner(const char* code, const char* name) {
    SetText(kOrderTextPartner, kNegDealCodeLength + 1, code);
    memset(m_partnerName, 0, sizeof m_partnerName);
    if (name) strncpy(m_partnerName, name, sizeof m_partnerName - 1);
}

void CVantrel_MoveOrder::SetDonorCode(const char* code) {
    memset(m_donorCode, 0, sizeof m_donorCode);
    if (code) strncpy(m_donorCode, code, sizeof m_donorCode - 1);
}

bool CVantrel_MoveOrder::LoadDecimals() {
    SEC_INFO security;
    if (!security.Load(GetSecurityIndex(), false)) return false;
    m_priceDecimals = static_cast<int16_t>(security.priceScale);
    m_quantityDecimals = static_cast<int16_t>(security.qtyScale);
    return true;
}

// A negative scale means not loaded yet. A failed load gives 0 but stores nothing, so the next
// call tries again.
int CVantrel_MoveOrder::GetPriceDecimals() {
    if (m_priceDecimals < 0 && !LoadDecimals()) return 0;
    return m_priceDecimals;
}

int CVantrel_MoveOrder::GetQuantityDecimals() {
    if (m_quantityDecimals < 0 && !LoadDecimals()) return 0;
    return m_quantityDecimals;
}

// Splits the value into whole units and a fraction: 12.5 at 2 decimals gives 12 * 100 + 50 = 1250.
// When the result does not fit, the quantity stored before stays and false is returned.
bool CVantrel_MoveOrder::SetQuantity(double value, bool scaled) {
    // The whole units are scaled as integers: a double product above 2^53 would lose units.
    const double whole = std::trunc(value);
    // A scaled value is already in smallest units, and zero is the same at any scale, so neither
    // needs the security loaded.
    const int decimals = scaled || value == 0 ? 0 : GetQuantityDecimals();
    int64_t factor = 1, raw = 0;
    // Checked before the casts, since converting a double outside the 64-bit range is undefined.
    bool fits = std::isfinite(value) && whole > -kInt64Bound && whole < kInt64Bound && decimals <= 18;
    if (fits) {
        factor = IntPowerOfTen(decimals);
        // Rounding may yield a full unit, which the addition carries: 1.999 at 2 decimals gives
        // 100 + 100 = 200.
        const int64_t part = std::llround((value - whole) * static_cast<double>(factor));
        // Catches products past 64 bits, such as 10^10 units at 9 decimals.
        fits = !__builtin_mul_overflow(static_cast<int64_t>(whole), factor, &raw) &&
               !__builtin_add_overflow(raw, part, &raw);
    }
    if (!fits) {
        LogWrite(1, "CVantrel_MoveOrder::SetQuantity", __LINE__, "quantity %g at %d decimals does not fit, not stored",
                 value, decimals);
        return false;
    }
    WriteAt(184, raw);
    return true;
}

SCALED_VALUE CVantrel_MoveOrder::GetQuantity() { return {GetQuantityDecimals(), ReadAt<int64_t>(184)}; }

SCALED_VALUE CVantrel_MoveOrder::GetBalance() { return {GetQuantityDecimals(), ReadAt<int64_t>(320)}; }

void CVantrel_MoveOrder::SetRefundRate(double fraction) {
    // Held in hundredths of a percent, rounded half away from zero so a negative rate is not cut short.
    const double hundredths = fraction * 100 * 100;
    // The cast below cuts toward zero, so half is added away from zero first: 0.0525 becomes 525.5
    // and is stored as 525, and -0.0525 as -525.
    const double rounded = hundredths >= 0 ? hundredths + 0.5 : hundredths - 0.5;
    // Written as a negation so that NaN, which fails every comparison, is refused too. The bounds
    // lie one past the range because the cast drops the fraction.
    if (!(rounded > static_cast<double>(INT32_MIN) - 1 && rounded < static_cast<double>(INT32_MAX) + 1)) {
        // An unset rate (1e50) or none at all must not turn into an arbitrary one.
        LogWrite(1, "CVantrel_MoveOrder::SetRefundRate", __LINE__, "refund rate %g does not fit, no rate stored",
                 fraction);
        // Unlike SetQuantity, a refused value clears the one stored before.
        WriteAt(256, int32_t{0});
        return;
    }
    WriteAt(256, static_cast<int32_t>(rounded));
}

// The time as one decimal number, 14:05:09 as 140509. Zero is also the answer for an unset or
// unconvertible time.
int CVantrel_MoveOrder::GetOrderTime() const {
    FILETIME time;
    memcpy(&time, TextPointer(16), sizeof time);
    if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0) return 0;
    SYSTEMTIME system;
    if (!FileTimeToSystemTime(&time, &system)) return 0;
    return system.wHour * 10000 + system.wMinute * 100 + system.wSecond;
}

std::string CVantrel_MoveOrder::GetClassCode() const {
    SEC_INFO security;
    CLASS_INFO cls;
    if (!LoadSecurityAndClass(GetSecurityIndex(), security, cls)) return std::string();
    return RowText(cls.code);
}

std::string CVantrel_MoveOrder::GetClassName() const {
    SEC_INFO security;
    CLASS_INFO cls;
    if (!LoadSecurityAndClass(GetSecurityIndex(), security, cls)) return std::string();
    return RowText(cls.name);
}

std::string CVantrel_MoveOrder::GetSecurityCode() const {
    SEC_INFO security;
    if (!security.Load(GetSecurityIndex(), false)) return std::string();
    return RowText(security.code);
}

std::string CVantrel_MoveOrder::GetSecurityName() const {
    SEC_INFO security;
    if (!security.Load(GetSecurityIndex(), false)) return std::string();
    return RowText(security.name);
}

// The currency code at 368 wins when it is not empty, else the one at 441 is used. A scale of zero
// or less counts as no decimals.
int CVantrel_MoveOrder::CurrencyDecimals(const HOST_NEG_DEAL_ORDER_ROW& record) {
    const char* base = reinterpret_cast<const char*>(&record);
    char currency[kCodeSize] = {};
    const char* source = base[368] ? base + 368 : base + 441;
    strncpy(currency, source, sizeof currency - 1);
    int32_t secIndex;
    memcpy(&secIndex, base + 168, sizeof secIndex);
    const int decimals = CFrontClient::GetCurrencyScale(currency, secIndex);
    return decimals > 0 ? decimals : 0;
}

double CVantrel_MoveOrder::GetDealAmount() const {
    return ReadAt<double>(280) / PowerOfTen(CurrencyDecimals(m_record));
}

double CVantrel_MoveOrder::GetDealPrice2() { return ReadAt<int32_t>(300) / PowerOfTen(GetPriceDecimals()); }

// Tries three sources in turn: an order with a number takes the amounts in its record, a REPO or
// CCP order without one asks the host, and the rest, or those the host cannot calculate, go to the
// caller's function. Without a function the volume is 0.
double CVantrel_MoveOrder::CalcVolume(bool withAdditional, const MOVE_ORDER_VALUE& value) {
    if (GetOrderNumber() != 0) {
        const double additional = withAdditional ? ReadAt<double>(224) : 0;
        return (ReadAt<double>(232) + additional) / PowerOfTen(CurrencyDecimals(m_record));
    }
    if (m_transKind == kTransRepo || m_transKind == kTransCcp) {
        SEC_INFO security;
        CLASS_INFO cls;
        if (LoadSecurityAndClass(GetSecurityIndex(), security, cls)) {
            // Hides the parameter of the same name within this block; the fallback below uses the
            // parameter again.
            const double value = m_transKind == kTransRepo ? m_price : m_discount * 100;
            double result = 0, additional = 0;
            if (CFrontClient::CalcOrderValue(RowText(cls.firmCode).c_str(), RowText(cls.code).c_str(),
                                             RowText(security.code).c_str(), value, ReadAt<int64_t>(184), !IsSell(),
                                             &result, &additional)) {
                return result + (withAdditional ? additional : 0);
            }
        }
    }
    if (!value.function) return 0;
    // Takes the quantity in units, whereas the host's calculation above takes the raw scaled
    // integer.
    return value.function(value.storage, m_transKind, m_priceMode, m_settleDayIndex, IsSell() ? 0 : 1, m_price,
                          m_discount, ScaledToDouble(GetQuantity()), withAdditional, GetSecurityIndex(),
                          GetSettleCode().c_str());
}

// The active flag is looked at first, so killed counts only for an inactive order, and one with
// neither flag is filled. An active order with balance 40 of 100 is partly filled; with 100 or 0
// it is plainly active.
int CVantrel_MoveOrder::StateOfRecord(const HOST_NEG_DEAL_ORDER_ROW& record) {
    const char* base = reinterpret_cast<const char*>(&record);
    int32_t flags;
    int64_t quantity, balance;
    memcpy(&flags, base + 24, sizeof flags);
    memcpy(&quantity, base + 184, sizeof quantity);
    memcpy(&balance, base + 320, sizeof balance);
    if (flags & kNegDealActive) return balance > 0 && balance < quantity ? kMoveOrderPartlyFilled : kMoveOrderActive;
    return (flags & kNegDealKilled) ? kMoveOrderKilled : kMoveOrderFilled;
}

void CVantrel_MoveOrder::SetHostRecord(const HOST_NEG_DEAL_ORDER_ROW& record) {
    m_record = record;
    m_state = StateOfRecord(record);
}

// An unknown security or class returns 0 and leaves m_commission as it was.
double CVantrel_MoveOrder::CalcCommission(double additional) {
    SEC_INFO security;
    CLASS_INFO cls;
    if (!LoadSecurityAndClass(GetSecurityIndex(), security, cls)) return 0;
    double fee = 0;
    const std::string firm = GetFirmCode(), client = GetClientCode(), account = GetAccount();
    CFrontClient::CalcOrderCommissionEx(firm.c_str(), RowText(cls.code).c_str(), RowText(security.code).c_str(),
                                        client.c_str(), account.c_str(), m_price, ReadAt<int64_t>(184),
                                        IsSell() ? 0 : 1, 0, GetRepoTerm(), nullptr, nullptr, &fee, 0);
    // Dropped before the addition, so that a bad fee does not swallow the additional part.
    if (!std::isfinite(fee)) fee = 0;
    fee += additional;
    m_commission = fee;
    return fee;
}

namespace {
constexpr double kLargestRepoRate = 1e6;
}  // namespace

// Whether the price scaled to an integer stays below 2^63: 10^10 passes at 8 decimals but not at
// 9.
bool FitsOrderPrice(double price, int priceDecimals) {
    return std::isfinite(price) && std::fabs(price) * PowerOfTen(priceDecimals) < kInt64Bound;
}

// The order is not const because its getters may load the decimals. The volume comes last, as it
// may need a call to the host or to the caller's function.
bool IsSoundRolloverOrder(CVantrel_MoveOrder& order, const MOVE_ORDER_VALUE& value) {
    if (order.GetQuantity().second <= 0) return false;
    const int decimals = order.GetPriceDecimals();
    const double price = order.GetPrice();
    if (!FitsOrderPrice(price, decimals)) return false;
    // A price that is a rate shift may be zero or negative; any other must be above zero.
    if (!RolloverKindFacts(order.GetRolloverKind()).priceIsRateShift && !(price > 0)) return false;
    if (!FitsOrderPrice(order.GetRepo2Price(), decimals)) return false;
    // A REPO rate read from a client's record or a run's settings may be none (an INI text such as
    // "1e400" reads as infinite); a rate of a million (a hundred million percent) is no rate either.
    if (!(std::fabs(order.GetRepoRate()) < kLargestRepoRate)) return false;
    return std::isfinite(order.CalcVolume(true, value));
}

// A null follow-up means there is no second order, and the first decides alone.
bool IsSoundRolloverPair(CVantrel_MoveOrder& first, CVantrel_MoveOrder* followUp, const MOVE_ORDER_VALUE& value) {
    return IsSoundRolloverOrder(first, value) && (!followUp || IsSoundRolloverOrder(*followUp, value));
}
