// A rollover order as the storage controller keeps it: a table row with the host's negotiated-deal
// order record, the numbers that tie it to its pair and its family, and its state. The rollover
// features add the prices, rates and texts they need; the store reads only what is declared here.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "framework/host/host_rows.h"
#include "framework/support/table_item.h"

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

class CVantrel_MoveOrder : public TABLE_ITEM {
public:
    CVantrel_MoveOrder() { memset(&m_record, 0, sizeof m_record); }
    CVantrel_MoveOrder(const CVantrel_MoveOrder&) = default;
    CVantrel_MoveOrder& operator=(const CVantrel_MoveOrder&) = default;
    ~CVantrel_MoveOrder() override = default;

    // The follow-up order of a pair has no next order.
    bool HasNoNextOrder() const { return nextNumber < 0; }

    int32_t rolloverKind = 0;
    int32_t ownNumber = -1;
    int32_t partnerNumber = -1;
    int32_t nextNumber = -1;
    int32_t state = kMoveOrderPrepared;

    // Fields of the host record that the store compares.
    int32_t GetSecIndex() const { return ReadAt<int32_t>(kSecIndexOffset); }
    void SetSecIndex(int32_t index) { WriteAt(kSecIndexOffset, index); }
    std::string GetClientCode() const { return TextAt(kClientCodeOffset, 13); }
    void SetClientCode(const char* code) { SetText(kClientCodeOffset, 13, code); }
    std::string GetReference() const { return TextAt(kReferenceOffset, 11); }
    void SetReference(const char* reference) { SetText(kReferenceOffset, 11, reference); }

    HOST_NEG_DEAL_ORDER_ROW& Record() { return m_record; }
    const HOST_NEG_DEAL_ORDER_ROW& Record() const { return m_record; }

private:
    static constexpr size_t kSecIndexOffset = 168;
    static constexpr size_t kReferenceOffset = 192;
    static constexpr size_t kClientCodeOffset = 264;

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
    std::string TextAt(size_t offset, size_t size) const {
        const char* text = reinterpret_cast<const char*>(&m_record) + offset;
        return std::string(text, strnlen(text, size));
    }
    void SetText(size_t offset, size_t size, const char* text) {
        char* field = reinterpret_cast<char*>(&m_record) + offset;
        memset(field, 0, size);
        if (text) strncpy(field, text, size - 1);
    }

    HOST_NEG_DEAL_ORDER_ROW m_record;
};

// The unit in which a rollover feature hands a pair of orders over for storing.
struct MOVE_ORDER_PAIR {
    MOVE_ORDER_PAIR(const CVantrel_MoveOrder& firstOrder, const CVantrel_MoveOrder& followUpOrder)
        : first(firstOrder), followUp(followUpOrder) {}
    CVantrel_MoveOrder first;
    CVantrel_MoveOrder followUp;
    uint8_t flag = 0;
    double amount = 0;
    int32_t value = 0;
};

// A balance row of the margin rollover's result; the rollover fills in its fields.
struct MARGINAL_ROLLOVER_BALANCE {
    virtual ~MARGINAL_ROLLOVER_BALANCE() = default;
    std::string clientCode;
    std::string currency;
};
