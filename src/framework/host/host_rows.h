// Rows of the terminal's tables and the records that its lookups hand out, byte for byte as the
// terminal lays them out. The module reads them field by field and the simulated terminal writes
// them, so both use these definitions. Fields the module never reads are kept as reserved bytes.
//
// Texts in fixed fields are NUL-terminated by the terminal, but nothing guarantees it: read them
// with RowText, which stops at the end of the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Host table ids (row count through entry 32, row copy through entry 266).
enum HostTableId : int {
    kTableFirms = 1,
    kTableClasses = 2,
    kTableSecurities = 3,
    kTableTradeAccounts = 4,
    kTableClientCodes = 5,
    kTableOrders = 8,
    kTableAccountPositions = 9,
    kTableClientAccounts = 10,
    kTableMoneyPositions = 12,
    kTableSecurityPositions = 13,
    kTableFirmIds = 14,
    kTableTrades = 15,
    kTableStopOrders = 16,
    kTableNegDealOrders = 18,
    kTableSettlementDates = 32,
};

// Codes of firms, clients, classes, securities and trade accounts: at most 12 characters.
constexpr int kCodeSize = 13;
// Currency codes and tags: at most 4 characters.
constexpr int kCurrencySize = 5;

// The text of a fixed field, cut at its end when the terminal left it unterminated.
template <size_t N>
inline std::string RowText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Table 3: a security.
struct HOST_SEC_ROW {
    uint8_t reserved0[4];
    uint16_t type;  // 4 = option
    uint8_t reserved6[2];
    int32_t flags;     // bit 2 (value 4) marks a call option
    int32_t ownIndex;  // negative: the row is not valid
    char code[kCodeSize];
    char name[129];
    char shortName[34];
    int64_t priceStep;  // in units of 10 to the minus priceScale
    double faceValue;
    char faceCurrency[kCurrencySize];
    uint8_t reserved213;
    uint16_t priceScale;
    int32_t lotSize;
    uint8_t reserved220[170];
    uint16_t qtyScale;
    uint8_t reserved392[8];
    int32_t expiryDate;  // YYYYMMDD, options
    uint8_t reserved404[2];
    char secondCurrency[10];  // the price currency when set
    int64_t strike;           // -1: none
    uint8_t reserved424[5];
    char underlyingClass[kCodeSize];
    char underlyingCode[kCodeSize];
    uint8_t reserved455[113];
    double couponValue;  // in hundredths
    int16_t couponPeriod;
    uint8_t reserved578[2];
    int32_t nextCouponDate;  // YYYYMMDD
    uint8_t reserved584[24];
    int64_t accruedInterest;  // in units of 10 to the minus accruedScale
    int16_t accruedScale;
    uint8_t reserved618[6];
    int16_t classIndex;
    uint8_t reserved626[6];
    int32_t underlyingIndex;  // -1: none
    uint8_t reserved636[100];
    void* elements;  // variable part: elementCount elements of 16 bytes
    int32_t elementCount;
    int32_t elementCapacity;
};
constexpr int kSecElementSize = 16;
static_assert(sizeof(HOST_SEC_ROW) == 752, "security row size");
static_assert(offsetof(HOST_SEC_ROW, type) == 4 && offsetof(HOST_SEC_ROW, flags) == 8, "security type");
static_assert(offsetof(HOST_SEC_ROW, ownIndex) == 12 && offsetof(HOST_SEC_ROW, code) == 16, "security code");
static_assert(offsetof(HOST_SEC_ROW, name) == 29 && offsetof(HOST_SEC_ROW, shortName) == 158, "security names");
static_assert(offsetof(HOST_SEC_ROW, priceStep) == 192 && offsetof(HOST_SEC_ROW, faceValue) == 200, "price step");
static_assert(offsetof(HOST_SEC_ROW, faceCurrency) == 208 && offsetof(HOST_SEC_ROW, priceScale) == 214, "face");
static_assert(offsetof(HOST_SEC_ROW, lotSize) == 216 && offsetof(HOST_SEC_ROW, qtyScale) == 390, "lot");
static_assert(offsetof(HOST_SEC_ROW, expiryDate) == 400 && offsetof(HOST_SEC_ROW, secondCurrency) == 406, "expiry");
static_assert(offsetof(HOST_SEC_ROW, strike) == 416 && offsetof(HOST_SEC_ROW, underlyingClass) == 429, "strike");
static_assert(offsetof(HOST_SEC_ROW, underlyingCode) == 442 && offsetof(HOST_SEC_ROW, couponValue) == 568, "coupon");
static_assert(offsetof(HOST_SEC_ROW, couponPeriod) == 576 && offsetof(HOST_SEC_ROW, nextCouponDate) == 580, "coupon");
static_assert(offsetof(HOST_SEC_ROW, accruedInterest) == 608 && offsetof(HOST_SEC_ROW, accruedScale) == 616, "aci");
static_assert(offsetof(HOST_SEC_ROW, classIndex) == 624 && offsetof(HOST_SEC_ROW, underlyingIndex) == 632, "index");
static_assert(offsetof(HOST_SEC_ROW, elements) == 736 && offsetof(HOST_SEC_ROW, elementCount) == 744, "elements");
static_assert(offsetof(HOST_SEC_ROW, elementCapacity) == 748, "element capacity");

// Table 2: a class of securities.
struct HOST_CLASS_ROW {
    int16_t type;  // the module tests 3, 4 and 7
    uint8_t reserved2[6];
    int64_t optionFlags;  // the first flags word: bit 0x100 marks the classes of the FX rollover
    int64_t flags;        // the second flags word: the order kinds the class takes; bit 1 (value 2) small lots
    int32_t ownIndex;  // negative: the row is not valid
    char code[kCodeSize];
    char name[131];
    int32_t kindFlags;
    int32_t flags2;  // bit 0x400 lets the rollover use the class's order kinds
    uint8_t reserved180[4];
    int32_t rights;  // bit 0x400: the user may trade the class
    char firmCode[kCodeSize];
    uint8_t reserved201[935];
    int32_t* securities;  // variable part: the security indices of the class
    int32_t securityCount;
    int32_t securityCapacity;
};
constexpr int32_t kClassTradeRight = 0x400;
// The FX rollover offers the classes of kinds 6 and 7 with this bit of the first flags word; among them
// the small-lot classes carry this bit of the second flags word.
constexpr int16_t kClassKindFxSpot = 6;
constexpr int16_t kClassKindFx = 7;
constexpr int64_t kClassFxRolloverFlag = 0x100;
constexpr int64_t kClassSmallLotsFlag = 2;
static_assert(sizeof(HOST_CLASS_ROW) == 1152, "class row size");
static_assert(offsetof(HOST_CLASS_ROW, optionFlags) == 8, "class first flags");
static_assert(offsetof(HOST_CLASS_ROW, flags) == 16 && offsetof(HOST_CLASS_ROW, ownIndex) == 24, "class flags");
static_assert(offsetof(HOST_CLASS_ROW, code) == 28 && offsetof(HOST_CLASS_ROW, name) == 41, "class code");
static_assert(offsetof(HOST_CLASS_ROW, kindFlags) == 172 && offsetof(HOST_CLASS_ROW, rights) == 184, "class kind");
static_assert(offsetof(HOST_CLASS_ROW, firmCode) == 188, "class firm");
static_assert(offsetof(HOST_CLASS_ROW, flags2) == 176, "class second flags");
static_assert(offsetof(HOST_CLASS_ROW, securities) == 1136 && offsetof(HOST_CLASS_ROW, securityCount) == 1144,
              "class securities");
static_assert(offsetof(HOST_CLASS_ROW, securityCapacity) == 1148, "class capacity");

// Table 1: a firm. The class list is one text of class codes separated by vertical bars, possibly
// beginning with a bar.
struct HOST_FIRM_ROW {
    uint8_t reserved0[8];
    char code[kCodeSize];
    char name[155];
    int64_t classListLength;
    const char* classList;
};
static_assert(sizeof(HOST_FIRM_ROW) == 192, "firm row size");
static_assert(offsetof(HOST_FIRM_ROW, code) == 8 && offsetof(HOST_FIRM_ROW, name) == 21, "firm code");
static_assert(offsetof(HOST_FIRM_ROW, classListLength) == 176 && offsetof(HOST_FIRM_ROW, classList) == 184,
              "firm classes");

// Table 4: a trade account, with its class list in the firm row's format.
struct HOST_TRD_ACC_ROW {
    int32_t inUse;  // rows with 0 are skipped by every scan
    uint8_t reserved4[4];
    int32_t state;  // rows with -1 are skipped by every scan
    uint8_t reserved12[4];
    const char* classList;
    int64_t classListLength;
    uint8_t reserved32[13];
    char code[kCodeSize];
    uint8_t reserved58[222];
};
static_assert(sizeof(HOST_TRD_ACC_ROW) == 280, "trade account row size");
static_assert(offsetof(HOST_TRD_ACC_ROW, state) == 8 && offsetof(HOST_TRD_ACC_ROW, classList) == 16, "account");
static_assert(offsetof(HOST_TRD_ACC_ROW, classListLength) == 24 && offsetof(HOST_TRD_ACC_ROW, code) == 45, "account");

// Table 14: a firm id. Rows without a text do not count.
struct HOST_FIRM_ID_ROW {
    uint8_t reserved0[8];
    const char* text;
    char firmCode[kCodeSize];
    uint8_t reserved29[75];
};
static_assert(sizeof(HOST_FIRM_ID_ROW) == 104, "firm id row size");
static_assert(offsetof(HOST_FIRM_ID_ROW, text) == 8 && offsetof(HOST_FIRM_ID_ROW, firmCode) == 16, "firm id");

// Tables 8, 16 and 18: orders, stop orders and negotiated-deal orders. Bit 0 of the flags marks an
// active order; the owning client comes from entry 148 with the firm and the client-side code, else the
// row's own client code. Every row starts with its key (the sequence number that the host's replies
// and row updates carry) and the order number that a kill transaction names.
constexpr int32_t kOrderActive = 1;
struct HOST_ORDER_ROW {
    int32_t key;
    uint8_t reserved4[4];
    uint64_t orderNumber;
    int32_t flags;
    int32_t secIndex;
    uint8_t reserved24[96];
    char firmCode[kCodeSize];
    char clientSideCode[kCodeSize];
    char clientCode[kCodeSize];
    uint8_t reserved159[633];
};
static_assert(sizeof(HOST_ORDER_ROW) == 792, "order row size");
static_assert(offsetof(HOST_ORDER_ROW, orderNumber) == 8 && offsetof(HOST_ORDER_ROW, secIndex) == 20, "order keys");
static_assert(offsetof(HOST_ORDER_ROW, flags) == 16 && offsetof(HOST_ORDER_ROW, firmCode) == 120, "order firm");
static_assert(offsetof(HOST_ORDER_ROW, clientSideCode) == 133 && offsetof(HOST_ORDER_ROW, clientCode) == 146,
              "order code");

struct HOST_STOP_ORDER_ROW {
    int32_t key;
    uint8_t reserved4[4];
    uint64_t orderNumber;
    uint8_t reserved16[8];
    int32_t flags;
    int32_t secIndex;
    uint8_t reserved32[31];
    char firmCode[kCodeSize];
    char clientSideCode[kCodeSize];
    char clientCode[kCodeSize];
    uint8_t reserved102[186];
};
static_assert(sizeof(HOST_STOP_ORDER_ROW) == 288, "stop order row size");
static_assert(offsetof(HOST_STOP_ORDER_ROW, orderNumber) == 8 && offsetof(HOST_STOP_ORDER_ROW, secIndex) == 28,
              "stop order keys");
static_assert(offsetof(HOST_STOP_ORDER_ROW, flags) == 24 && offsetof(HOST_STOP_ORDER_ROW, firmCode) == 63,
              "stop order firm");
static_assert(offsetof(HOST_STOP_ORDER_ROW, clientSideCode) == 76 && offsetof(HOST_STOP_ORDER_ROW, clientCode) == 89,
              "stop order code");

struct HOST_NEG_DEAL_ORDER_ROW {
    int32_t key;
    uint8_t reserved4[4];
    uint64_t orderNumber;
    uint8_t reserved16[8];
    int32_t flags;  // also bit 1: killed, bit 2: a sell
    uint8_t reserved28[68];
    char firmCode[kCodeSize];
    uint8_t reserved109[46];
    char clientSideCode[kCodeSize];
    int32_t secIndex;
    uint8_t reserved172[12];
    int64_t quantity;  // raw units
    uint8_t reserved192[72];
    char clientCode[kCodeSize];
    uint8_t reserved277[43];
    int64_t balance;  // raw units not yet filled
    uint8_t reserved328[288];
};
static_assert(sizeof(HOST_NEG_DEAL_ORDER_ROW) == 616, "negotiated-deal order row size");
static_assert(offsetof(HOST_NEG_DEAL_ORDER_ROW, orderNumber) == 8 && offsetof(HOST_NEG_DEAL_ORDER_ROW, secIndex) == 168,
              "negotiated-deal keys");
static_assert(offsetof(HOST_NEG_DEAL_ORDER_ROW, quantity) == 184 && offsetof(HOST_NEG_DEAL_ORDER_ROW, balance) == 320,
              "negotiated-deal quantities");
static_assert(offsetof(HOST_NEG_DEAL_ORDER_ROW, flags) == 24 && offsetof(HOST_NEG_DEAL_ORDER_ROW, firmCode) == 96,
              "negotiated-deal firm");
static_assert(offsetof(HOST_NEG_DEAL_ORDER_ROW, clientSideCode) == 155 &&
                  offsetof(HOST_NEG_DEAL_ORDER_ROW, clientCode) == 264,
              "negotiated-deal code");
// The characters the record holds of the texts the module writes into it: its reference (a matchref)
// and its codes (firm, partner, account, settlement, client); the comment holds kOrderCommentLength.
constexpr int kNegDealReferenceLength = 10;
constexpr int kNegDealCodeLength = kCodeSize - 1;

// Table 32996: the reply to the kill of an order of table 8, with the order's key and its balance.
struct HOST_KILL_REPLY_ROW {
    int32_t key;
    uint8_t reserved4[4];
    int64_t balance;
    int32_t flags;
    uint8_t reserved20[4];
};
static_assert(sizeof(HOST_KILL_REPLY_ROW) == 24 && offsetof(HOST_KILL_REPLY_ROW, balance) == 8 &&
                  offsetof(HOST_KILL_REPLY_ROW, flags) == 16,
              "kill reply row");

// Table 15: an earlier trade (deal).
struct HOST_TRADE_ROW {
    uint8_t reserved0[24];
    char tradeCode[kCodeSize];  // the trade's code (entry 321 reads its comment by it)
    uint8_t reserved37[55];
    char firmCode[kCodeSize];
    char clientSideCode[kCodeSize];  // the client's code in the trade's market
    uint8_t reserved118[2];
    int32_t secIndex;
    int32_t flags;  // bit 0x4: a sell
    uint8_t reserved128[8];
    int64_t quantity;  // in units of 10 to the minus the security's quantity decimals
    double amount;     // the trade's money amount and its second part, times 10 to the currency's decimals
    double amount2;
    uint8_t reserved160[88];
    char clientCode[kCodeSize];
    uint8_t reserved261[79];
    char currency[kCurrencySize];   // the settlement currency, else
    char currency2[kCurrencySize];  // the trade currency
    uint8_t reserved350[474];
};
static_assert(sizeof(HOST_TRADE_ROW) == 824, "trade row size");
static_assert(offsetof(HOST_TRADE_ROW, secIndex) == 120 && offsetof(HOST_TRADE_ROW, flags) == 124 &&
                  offsetof(HOST_TRADE_ROW, quantity) == 136,
              "trade fields");
static_assert(offsetof(HOST_TRADE_ROW, firmCode) == 92 && offsetof(HOST_TRADE_ROW, clientSideCode) == 105,
              "trade codes");
static_assert(offsetof(HOST_TRADE_ROW, tradeCode) == 24 && offsetof(HOST_TRADE_ROW, amount) == 144 &&
                  offsetof(HOST_TRADE_ROW, amount2) == 152 && offsetof(HOST_TRADE_ROW, clientCode) == 248,
              "trade amounts");
static_assert(offsetof(HOST_TRADE_ROW, currency) == 340 && offsetof(HOST_TRADE_ROW, currency2) == 345,
              "trade currencies");

// Table 12: a money position. The five values hold the amount times 10 to the power of the
// currency's decimals (entry 269).
struct HOST_MONEY_POS_ROW {
    const char* firmCode;  // the terminal's text
    char clientCode[kCodeSize];
    char currency[kCurrencySize];
    char tag[kCurrencySize];
    uint8_t reserved31;
    int32_t limitKind;
    uint8_t reserved36[4];
    int32_t leverage;  // times 100; -1: none
    uint8_t reserved44[4];
    double values[5];  // values[2] is the current balance
    uint8_t reserved88[40];
};
static_assert(sizeof(HOST_MONEY_POS_ROW) == 128, "money position row size");
static_assert(offsetof(HOST_MONEY_POS_ROW, clientCode) == 8 && offsetof(HOST_MONEY_POS_ROW, currency) == 21,
              "money codes");
static_assert(offsetof(HOST_MONEY_POS_ROW, tag) == 26 && offsetof(HOST_MONEY_POS_ROW, limitKind) == 32, "money kind");
static_assert(offsetof(HOST_MONEY_POS_ROW, leverage) == 40 && offsetof(HOST_MONEY_POS_ROW, values) == 48,
              "money values");

// Table 13: a security position; the values are plain numbers.
struct HOST_DEPO_POS_ROW {
    const char* firmCode;  // the terminal's text
    char clientCode[kCodeSize];
    char tradeAccount[kCodeSize];
    char secCode[kCodeSize];
    uint8_t reserved47[5];
    int32_t limitKind;
    uint8_t reserved56[8];
    double values[5];  // values[2] is the current balance
    uint8_t reserved104[32];
};
static_assert(sizeof(HOST_DEPO_POS_ROW) == 136, "security position row size");
static_assert(offsetof(HOST_DEPO_POS_ROW, tradeAccount) == 21 && offsetof(HOST_DEPO_POS_ROW, secCode) == 34,
              "security position codes");
static_assert(offsetof(HOST_DEPO_POS_ROW, limitKind) == 52 && offsetof(HOST_DEPO_POS_ROW, values) == 64,
              "security position values");

// Table 9: a derivatives holding of a firm and trade account.
struct HOST_HOLDING_ROW {
    const char* firmCode;  // the terminal's text
    char tradeAccount[kCodeSize];  // the client's derivatives code
    char secCode[kCodeSize];
    int16_t holdingType;
    int32_t value36;
    uint8_t reserved40[20];
    int32_t netPosition;
    int32_t value64;
    int32_t value68;
    uint8_t reserved72[64];
};
static_assert(sizeof(HOST_HOLDING_ROW) == 136, "holding row size");
static_assert(offsetof(HOST_HOLDING_ROW, secCode) == 21 && offsetof(HOST_HOLDING_ROW, holdingType) == 34, "holding");
static_assert(offsetof(HOST_HOLDING_ROW, value36) == 36 && offsetof(HOST_HOLDING_ROW, netPosition) == 60, "holding");
static_assert(offsetof(HOST_HOLDING_ROW, value68) == 68, "holding values");

// Table 10: a client's derivatives account row.
// A button of the module's own in the host's message box (entry 222): the id the box answers when it
// is pressed, and its text.
struct HOST_MESSAGE_BOX_BUTTON {
    int32_t id;
    char text[128];
};
static_assert(sizeof(HOST_MESSAGE_BOX_BUTTON) == 132, "message box button size");

struct HOST_CLIENT_ACCOUNT_ROW {
    const char* firmCode;  // the terminal's text
    uint8_t reserved8[5];
    char code[kCodeSize];
    int16_t value26;
    uint8_t reserved28[16];
    int32_t value44;
    uint8_t reserved48[96];
};
static_assert(sizeof(HOST_CLIENT_ACCOUNT_ROW) == 144, "client account row size");
static_assert(offsetof(HOST_CLIENT_ACCOUNT_ROW, code) == 13 && offsetof(HOST_CLIENT_ACCOUNT_ROW, value26) == 26,
              "client account code");
static_assert(offsetof(HOST_CLIENT_ACCOUNT_ROW, value44) == 44, "client account value");

// A transaction form of a class (entry 36) and its fields. The module copies the first 1000 bytes of
// a field and keeps its value pairs behind the pointer at 1000.
struct HOST_TRANS_VALUE_PAIR {
    char* first;
    char* second;
};
static_assert(sizeof(HOST_TRANS_VALUE_PAIR) == 16, "value pair size");

constexpr int kTransFieldCopySize = 1000;
struct HOST_TRANS_FIELD {
    uint8_t reserved0[4];
    char apiName[33];        // the name for the host's send service
    char fileName[129];      // the name used in transaction files
    char defaultValue[34];
    int32_t roleFlags;       // which value of an order the field takes
    int16_t maxLength;       // of the value
    int16_t valueType;       // 2 and 4 matter: 4 maps names to codes through `valueList`
    int16_t valuePairCount;
    char valueList[770];     // type 4: "name=code|name=code|..."
    int32_t id;
    uint8_t reserved984[16];
    HOST_TRANS_VALUE_PAIR** valuePairs;
    uint8_t reserved1008[32];
};
static_assert(sizeof(HOST_TRANS_FIELD) == 1040, "transaction field block size");
static_assert(offsetof(HOST_TRANS_FIELD, apiName) == 4 && offsetof(HOST_TRANS_FIELD, fileName) == 37, "field names");
static_assert(offsetof(HOST_TRANS_FIELD, defaultValue) == 166 && offsetof(HOST_TRANS_FIELD, roleFlags) == 200,
              "field default and roles");
static_assert(offsetof(HOST_TRANS_FIELD, maxLength) == 204 && offsetof(HOST_TRANS_FIELD, valueType) == 206,
              "field length and type");
static_assert(offsetof(HOST_TRANS_FIELD, valueList) == 210, "field value list");
static_assert(offsetof(HOST_TRANS_FIELD, valuePairCount) == 208 && offsetof(HOST_TRANS_FIELD, id) == 980, "field id");
static_assert(offsetof(HOST_TRANS_FIELD, valuePairs) == kTransFieldCopySize, "field value pairs");

struct HOST_TRANS_DESC {
    uint8_t reserved0[2];
    char actionName[134];  // the ACTION of transaction files
    int32_t flags;
    uint8_t reserved140[4];
    int32_t kind;  // the form number; 66 and 87 have meanings in the searches
    int32_t value148;  // the form id (10007: a negotiated deal that carries its first leg's values)
    uint8_t reserved152[8];
    uint8_t enabled;  // non-zero: the transaction is available
    uint8_t reserved161[7];
    HOST_TRANS_FIELD** fields;
    int32_t fieldCount;
    int32_t fieldCapacity;
    int32_t extra;  // some searches require it to be non-zero
    uint8_t reserved188[4];
};
static_assert(sizeof(HOST_TRANS_DESC) == 192, "transaction descriptor size");
static_assert(offsetof(HOST_TRANS_DESC, actionName) == 2, "trans action");
static_assert(offsetof(HOST_TRANS_DESC, flags) == 136 && offsetof(HOST_TRANS_DESC, kind) == 144, "trans kind");
static_assert(offsetof(HOST_TRANS_DESC, value148) == 148 && offsetof(HOST_TRANS_DESC, enabled) == 160, "trans state");
static_assert(offsetof(HOST_TRANS_DESC, fields) == 168 && offsetof(HOST_TRANS_DESC, fieldCount) == 176, "fields");
static_assert(offsetof(HOST_TRANS_DESC, fieldCapacity) == 180 && offsetof(HOST_TRANS_DESC, extra) == 184, "extra");

// A class parameter descriptor (entry 38).
struct HOST_CLASS_PARAM_DESC {
    uint8_t reserved0[8];
    char name[17];
    char caption[831];  // shown to the user
};
static_assert(sizeof(HOST_CLASS_PARAM_DESC) == 856, "class parameter descriptor size");
static_assert(offsetof(HOST_CLASS_PARAM_DESC, name) == 8 && offsetof(HOST_CLASS_PARAM_DESC, caption) == 25, "param");
