// A rollover order: one negotiated-deal order that a rollover feature prepared and the module sends,
// follows through the host's replies and order rows, shows in its tables and exports. It carries a
// copy of the host's order record; the host's rows replace that copy and decide the order's state.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "framework/host/host_rows.h"
#include "framework/support/table_item.h"
#include "records/rollover_kinds.h"

// States of an order.
enum MoveOrderState : int32_t {
    kMoveOrderPrepared = 0,
    kMoveOrderSent = 1,
    kMoveOrderRejected = 2,
    kMoveOrderActive = 3,
    kMoveOrderFilled = 4,
    kMoveOrderPartlyFilled = 5,
    kMoveOrderKilled = 6,
};

// Bits of the host record's flag word.
constexpr int32_t kNegDealActive = 0x1;
constexpr int32_t kNegDealKilled = 0x2;
constexpr int32_t kNegDealSell = 0x4;

// Longest comment the module writes into the host record.
constexpr size_t kMoveOrderCommentLength = 34;

// The texts the module writes into the host record, by their offsets in it.
enum MoveOrderText : size_t {
    kOrderTextComment = 28,
    kOrderTextFirm = 96,
    kOrderTextPartner = 142,
    kOrderTextAccount = 155,
    kOrderTextReference = 192,
    kOrderTextSettleCode = 203,
    kOrderTextClient = 264,
};

// A text the host record holds cut: the text as it was given and the characters its field holds.
struct MOVE_ORDER_CUT_TEXT {
    std::string whole;
    int room;
};

// A quantity or balance: the decimals and the raw value (value = raw / 10^decimals).
using SCALED_VALUE = std::pair<int, int64_t>;
inline double ScaledToDouble(const SCALED_VALUE& value) {
    double divisor = 1;
    for (int i = 0; i < value.first; ++i) divisor *= 10;
    return static_cast<double>(value.second) / divisor;
}

class CVantrel_StorageController;

// The money value of an order the host does not value itself, as the position rollover computes it, with
// the host's reference records that the store keeps.
using MOVE_ORDER_VALUE_FN = double (*)(const CVantrel_StorageController* storage, int transKind, int priceMode,
                                       int settleDayIndex, int buy, double price, double discount, double quantity,
                                       bool withAdditional, int secIndex, const char* settleCode);
// The function and the store whose records it reads; without a function no order is valued.
struct MOVE_ORDER_VALUE {
    MOVE_ORDER_VALUE_FN function = nullptr;
    const CVantrel_StorageController* storage = nullptr;
};

class CVantrel_MoveOrder : public TABLE_ITEM {
public:
    CVantrel_MoveOrder(int rolloverKind = 0, int transKind = 0, int priceMode = 0, int stage = 0,
                       int settleDayIndex = 0, int secIndex = -1, int secondSecIndex = -1);
    CVantrel_MoveOrder(const CVantrel_MoveOrder&) = default;
    CVantrel_MoveOrder& operator=(const CVantrel_MoveOrder&) = default;
    ~CVantrel_MoveOrder() override;

    const ROW_STYLE* GetStyle() const override;

    int GetRolloverKind() const { return m_rolloverKind; }
    int GetTransKind() const { return m_transKind; }
    int GetPriceMode() const { return m_priceMode; }
    int GetStage() const { return m_stage; }
    void SetStage(int stage) { m_stage = stage; }
    int GetSettleDayIndex() const { return m_settleDayIndex; }
    int GetSecondSecurityIndex() const { return m_secondSecIndex; }

    int GetNumber() const { return m_number; }
    void SetNumber(int number) { m_number = number; }
    int GetPartnerNumber() const { return m_partnerNumber; }
    void SetPartnerNumber(int number) { m_partnerNumber = number; }
    uint64_t GetLinkedNumber() const { return m_linkedNumber; }
    void SetLinkedNumber(uint64_t number) { m_linkedNumber = number; }
    int GetNextNumber() const { return m_nextNumber; }
    void SetNextNumber(int number) { m_nextNumber = number; }
    // The follow-up order of a pair has no next order.
    bool HasNoNextOrder() const { return m_nextNumber < 0; }
    int GetCreationTime() const { return m_creationTime; }
    void SetCreationTime(int time) { m_creationTime = time; }

    // ----- the host record
    uint64_t GetOrderNumber() const { return ReadAt<uint64_t>(8); }
    void SetOrderNumber(uint64_t number) { WriteAt(8, number); }
    int32_t GetHostFlags() const { return ReadAt<int32_t>(24); }
    bool IsSell() const { return (GetHostFlags() & kNegDealSell) != 0; }
    void SetSell(bool sell);
    const char* GetCommentBuffer() const { return TextPointer(kOrderTextComment); }
    void SetComment(int flags, const char* clientCode, const char* comment);
    // The characters the comment field opens with for the code (with its own "/" in a class of the
    // code-and-comment form): what may never be cut; npos when SetComment did not write the field (all
    // of it then counts as the code).
    size_t GetCommentCodeLength() const { return m_commentCodeLength; }
    std::string GetFirmCode() const { return TextAt(kOrderTextFirm, kNegDealCodeLength + 1); }
    void SetFirmCode(const char* code) { SetText(kOrderTextFirm, kNegDealCodeLength + 1, code); }
    std::string GetPartnerCode() const { return TextAt(kOrderTextPartner, kNegDealCodeLength + 1); }
    const char* GetPartnerName() const { return m_partnerName; }
    void SetPartner(const char* code, const char* name);
    std::string GetAccount() const { return TextAt(kOrderTextAccount, kNegDealCodeLength + 1); }
    void SetAccount(const char* code) { SetText(kOrderTextAccount, kNegDealCodeLength + 1, code); }
    int GetSecurityIndex() const { return ReadAt<int32_t>(168); }
    std::string GetReference() const { return TextAt(kOrderTextReference, kNegDealReferenceLength + 1); }
    void SetReference(const char* reference) { SetText(kOrderTextReference, kNegDealReferenceLength + 1, reference); }
    std::string GetSettleCode() const { return TextAt(kOrderTextSettleCode, kNegDealCodeLength + 1); }
    void SetSettleCode(const char* code) { SetText(kOrderTextSettleCode, kNegDealCodeLength + 1, code); }
    std::string GetClientCode() const { return TextAt(kOrderTextClient, kNegDealCodeLength + 1); }
    void SetClientCode(const char* code) { SetText(kOrderTextClient, kNegDealCodeLength + 1, code); }
    // The host record keeps what fits of a longer text; the order keeps the whole text beside it, so that
    // it is never sent with the text cut (a partner matches the whole reference, a cut code is another
    // client's). Null when the field holds its text whole.
    const MOVE_ORDER_CUT_TEXT* GetCutText(MoveOrderText field) const;
    // The value unscaled is multiplied by 10 to the quantity decimals (0 stays 0). A quantity that does not
    // fit the 64-bit raw value is refused (false) and the stored one kept.
    bool SetQuantity(double value, bool scaled);
    SCALED_VALUE GetQuantity();
    SCALED_VALUE GetBalance();
    double GetRefundRate() const { return ReadAt<int32_t>(256) / 100.0 / 100.0; }
    void SetRefundRate(double fraction);
    int GetRepoTerm() const { return ReadAt<uint16_t>(296); }
    void SetRepoTerm(int days) { WriteAt(296, static_cast<uint16_t>(days)); }
    // HHMMSS of the record's order time; 0 while the time is not set.
    int GetOrderTime() const;

    // ----- the order's own values
    const char* GetDonorCode() const { return m_donorCode; }
    void SetDonorCode(const char* code);
    double GetPrice() const { return m_price; }
    void SetPrice(double price) { m_price = price; }
    double GetRepo2Price() const { return m_repo2Price; }
    void SetRepo2Price(double price) { m_repo2Price = price; }
    double GetRepoRate() const { return m_repoRate; }
    void SetRepoRate(double rate) { m_repoRate = rate; }
    double GetDiscount() const { return m_discount; }
    bool IsDiscountGiven() const { return m_discountGiven != 0; }
    void SetDiscount(double value, bool given) {
        m_discount = value;
        m_discountGiven = given ? 1 : 0;
    }
    double GetCommission() const { return m_commission; }
    void SetCommission(double value) { m_commission = value; }
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    // Where a follow-up of a position rollover goes, fixed by the settings its run started with when the
    // run's orders are stored: into the transaction file of this name in this folder, or to the host
    // while the name is empty. Later changes of the settings move no order stored before them.
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetFileFolder() const { return m_fileFolder; }
    void SetTransFile(const std::string& folder, const std::string& name) {
        m_fileFolder = folder;
        m_fileName = name;
    }

    // ----- values read from the host's tables; empty (or 0) when the host does not know the security
    std::string GetClassCode() const;
    std::string GetClassName() const;
    std::string GetSecurityCode() const;
    std::string GetSecurityName() const;
    int GetPriceDecimals();
    int GetQuantityDecimals();
    double GetDealAmount() const;
    double GetDealPrice2();
    // The order's money value; with the additional amount for transactions, the export and the
    // rollover features, without it for the table. An order the host does not value itself is valued
    // by `value` (without a function: worth 0, so none is valued on a guess).
    double CalcVolume(bool withAdditional, const MOVE_ORDER_VALUE& value);
    // The host's fee of the order (0 when the host gives none) and `additional`, the additional
    // commission its run's settings charge the order's side (0: none); stored on the order. 0 (the order
    // unchanged) when its security or class is gone.
    double CalcCommission(double additional);

    // Replaces the host record and derives the state from it.
    void SetHostRecord(const HOST_NEG_DEAL_ORDER_ROW& record);
    HOST_NEG_DEAL_ORDER_ROW& Record() { return m_record; }
    const HOST_NEG_DEAL_ORDER_ROW& Record() const { return m_record; }

    // The state a host record gives an order.
    static int StateOfRecord(const HOST_NEG_DEAL_ORDER_ROW& record);
    // The host record's currency decimals (of its currency, else its alternative currency).
    static int CurrencyDecimals(const HOST_NEG_DEAL_ORDER_ROW& record);

private:
    bool LoadDecimals();

    template <class T>
    T ReadAt(size_t offset) const {
        T value;
        memcpy(&value, reinterpret_cast<const char*>(&m_record) + offset, sizeof value);
        return value;
    }
    template <class T>
    void WriteAt(size_t offset, T value) {
        memcpy(reinterpret_cast<char*>(&m_record) + offset, &value, sizeof value);
    }
    const char* TextPointer(size_t offset) const { return reinterpret_cast<const char*>(&m_record) + offset; }
    std::string TextAt(size_t offset, size_t size) const {
        const char* text = TextPointer(offset);
        return std::string(text, strnlen(text, size));
    }
    void SetText(size_t offset, size_t size, const char* text);

    int32_t m_rolloverKind;
    int32_t m_transKind;
    int32_t m_priceMode;
    int32_t m_secondSecIndex;
    int32_t m_stage;
    int32_t m_settleDayIndex;
    int32_t m_number = -1;
    int32_t m_partnerNumber = -1;
    uint64_t m_linkedNumber = 0;
    int32_t m_nextNumber = -1;
    int32_t m_creationTime = 0;
    int16_t m_priceDecimals = -1;
    int16_t m_quantityDecimals = -1;
    HOST_NEG_DEAL_ORDER_ROW m_record;
    char m_donorCode[13] = {};
    double m_price = 0;
    double m_repo2Price = 0;
    double m_repoRate = 0;
    double m_discount = 0;
    uint8_t m_discountGiven = 0;
    char m_partnerName[129] = {};
    int32_t m_state = kMoveOrderPrepared;
    double m_commission = 0;
    std::string m_fileFolder;
    std::string m_fileName;
    std::map<size_t, MOVE_ORDER_CUT_TEXT> m_cutTexts;
    size_t m_commentCodeLength = std::string::npos;
};


// A price an order can carry at the given price decimals: finite and small enough that the price in
// the security's smallest steps still fits the host's 64-bit value. The sign is the caller's rule.
bool FitsOrderPrice(double price, int priceDecimals);

// Whether a rollover order may be made at all: a quantity above 0, a price that fits and (but for an FX
// swap, whose price is the shift its rate gives, of either sign) lies above 0, a second-part price that
// fits, a REPO rate that is finite and below a million, and a money value that is finite. Every rollover checks its orders with it where it makes them,
// and the store checks them once more before it keeps a pair; `value` as for CalcVolume.
bool IsSoundRolloverOrder(CVantrel_MoveOrder& order, const MOVE_ORDER_VALUE& value);
// Both orders of a pair; a missing follow-up counts as sound.
bool IsSoundRolloverPair(CVantrel_MoveOrder& first, CVantrel_MoveOrder* followUp, const MOVE_ORDER_VALUE& value);

// The unit in which a rollover feature hands a pair of orders over for storing. The trailing values
// belong to the creating feature; this module only copies them.
struct MOVE_ORDER_PAIR {
    MOVE_ORDER_PAIR(const CVantrel_MoveOrder& firstOrder, const CVantrel_MoveOrder& followUpOrder)
        : first(firstOrder), followUp(followUpOrder) {}
    MOVE_ORDER_PAIR(const CVantrel_MoveOrder& firstOrder, const CVantrel_MoveOrder& followUpOrder, uint8_t flagValue,
                    double amountValue)
        : first(firstOrder), followUp(followUpOrder), flag(flagValue), amount(amountValue) {}
    MOVE_ORDER_PAIR(int intValue, const CVantrel_MoveOrder& firstOrder, const CVantrel_MoveOrder& followUpOrder)
        : first(firstOrder), followUp(followUpOrder), value(intValue) {}
    CVantrel_MoveOrder first;
    CVantrel_MoveOrder followUp;
    uint8_t flag = 0;
    double amount = 0;
    int32_t value = 0;
};

// A balance row of the margin rollover's result: one security of the donor, in units (lots times lot).
struct MARGINAL_ROLLOVER_BALANCE {
    MARGINAL_ROLLOVER_BALANCE(int securityType, const char* secCode, const char* account)
        : type(securityType), sec_code(secCode ? secCode : ""), trdaccid(account ? account : "") {}

    int GetType() const { return type; }
    const std::string& GetSecCode() const { return sec_code; }
    const std::string& GetAccount() const { return trdaccid; }
    int64_t GetLongSum() const { return long_sum; }
    void SetLongSum(int64_t value) { long_sum = value; }
    int64_t GetShortSum() const { return short_sum; }
    void SetShortSum(int64_t value) { short_sum = value; }
    int64_t GetMarginalBalance() const { return marginal_balance; }
    int64_t GetCurBalance() const { return cur_balance; }
    int64_t GetPlannedBalance() const { return planned_balance; }
    void SetPlannedBalance(int64_t value) { planned_balance = value; }
    int64_t GetOtcOrders() const { return otc_orders; }
    int64_t GetOtcPositions() const { return otc_positions; }
    int64_t GetOtcPlannedBalance() const { return otc_planned_balance; }
    void SetOtcPlannedBalance(int64_t value) { otc_planned_balance = value; }

    int type;
    std::string sec_code;
    std::string trdaccid;
    int64_t long_sum = 0;
    int64_t short_sum = 0;
    int64_t marginal_balance = 0;
    int64_t cur_balance = 0;
    int64_t planned_balance = 0;
    int64_t otc_orders = 0;
    int64_t otc_positions = 0;
    int64_t otc_planned_balance = 0;
};
