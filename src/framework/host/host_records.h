// Records over the host's most used rows. Each record is the host's row followed by an owned copy of
// the row's variable part: Load with copy set takes the part out of host memory and points the row
// at the copy, so the record stays valid after the host changes or frees its own. Records are plain
// values; copying one copies its variable part too.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/host/host_api.h"

// The codes of a list such as "|TQBR|SPBFUT" or "TQBR, SPBFUT": each piece trimmed of blanks,
// empty pieces left out, and a piece longer than a code ends the list.
std::vector<std::string> SplitCodeList(const char* list, char separator);
// Whether a bar-separated class list holds the code (ignoring case).
bool IsCodeInList(const char* list, const char* code);
// Whether any code of a bar-separated class list is in the set (exactly as written).
bool HasCodeInSet(const char* list, const std::set<std::string>& codes);

// The most elements of a security row and security indices of a class row that a record copies: far
// above any real row, so only a row with a broken count is cut, and never read past what it could hold.
constexpr int kMaxSecElements = 1 << 16;
constexpr int kMaxClassSecurities = 1 << 20;

struct SEC_INFO : HOST_SEC_ROW {
    SEC_INFO();
    SEC_INFO(const SEC_INFO& other);
    SEC_INFO& operator=(const SEC_INFO& other);

    // False when the host has no valid row at that index.
    bool Load(int secIndex, bool copy);
    HOST_SEC_ROW* GetRecordData() { return this; }
    const HOST_SEC_ROW* GetRecordData() const { return this; }

    // The price currency: the second currency when set, else the face-value currency.
    std::string TradeCurrency() const;
    bool IsOption() const;
    bool IsCallOption() const;
    bool IsPutOption() const;
    // An option of the exchange's "M" series: see FormatOptionCode.
    bool IsSeriesM() const;
    // The option code shown to users ("UNDERLYING DDMMYYS STRIKET"), cut to the buffer's size.
    char* FormatOptionCode(char* buffer, size_t size) const;

private:
    void PointAtOwnCopy(const SEC_INFO& source);
    std::vector<std::array<uint8_t, kSecElementSize>> m_elements;
};

struct CLASS_INFO : HOST_CLASS_ROW {
    CLASS_INFO();
    CLASS_INFO(const CLASS_INFO& other);
    CLASS_INFO& operator=(const CLASS_INFO& other);

    bool Load(int classIndex, bool copy);
    // False for a code the host does not know.
    bool LoadByCode(const char* classCode, bool copy);
    static int IndexOfCode(const char* classCode);
    HOST_CLASS_ROW* GetRecordData() { return this; }
    const HOST_CLASS_ROW* GetRecordData() const { return this; }

    bool HasTradeRights() const { return (rights & kClassTradeRight) != 0; }

private:
    void PointAtOwnCopy(const CLASS_INFO& source);
    std::vector<int32_t> m_securities;
};

struct FIRM_INFO : HOST_FIRM_ROW {
    FIRM_INFO();
    FIRM_INFO(const FIRM_INFO& other);
    FIRM_INFO& operator=(const FIRM_INFO& other);

    bool Load(int index, bool copy);
    HOST_FIRM_ROW* GetRecordData() { return this; }
    const HOST_FIRM_ROW* GetRecordData() const { return this; }

    // False for an empty set, else whether any class of the firm is in it.
    bool HasClassInSet(const std::set<std::string>& classCodes) const;

private:
    std::vector<char> m_text;
};

struct TRD_ACC_INFO : HOST_TRD_ACC_ROW {
    TRD_ACC_INFO();
    TRD_ACC_INFO(const TRD_ACC_INFO& other);
    TRD_ACC_INFO& operator=(const TRD_ACC_INFO& other);

    bool Load(int index, bool copy);
    // False when either code is missing or the host knows no such account of the firm.
    bool LoadByCode(const char* firmCode, const char* accountCode, bool copy);
    HOST_TRD_ACC_ROW* GetRecordData() { return this; }
    const HOST_TRD_ACC_ROW* GetRecordData() const { return this; }

    bool HasClassInSet(const std::set<std::string>& classCodes) const;
    bool HasClass(const char* classCode) const;

private:
    std::vector<char> m_text;
};

struct FIRM_ID_INFO : HOST_FIRM_ID_ROW {
    FIRM_ID_INFO();
    FIRM_ID_INFO(const FIRM_ID_INFO& other);
    FIRM_ID_INFO& operator=(const FIRM_ID_INFO& other);

    bool Load(int index, bool copy);
    HOST_FIRM_ID_ROW* GetRecordData() { return this; }
    const HOST_FIRM_ID_ROW* GetRecordData() const { return this; }

private:
    std::vector<char> m_text;
};

// A transaction form of a class. Its copied field list lives in host memory (the host's memory
// service), so the record cannot be copied.
struct TRANS_INFO : HOST_TRANS_DESC {
    TRANS_INFO();
    ~TRANS_INFO();
    TRANS_INFO(const TRANS_INFO&) = delete;
    TRANS_INFO& operator=(const TRANS_INFO&) = delete;

    // With copy, false also when host memory for the copy runs out (the record then holds no fields).
    bool Load(int classIndex, int position, bool copy);
    void FreeFields();
    HOST_TRANS_DESC* GetRecordData() { return this; }
    const HOST_TRANS_DESC* GetRecordData() const { return this; }

    int GetFieldCount() const { return fieldCount; }
    // Null outside 0 to count - 1.
    const HOST_TRANS_FIELD* GetField(int position) const;
    const HOST_TRANS_FIELD* FindField(int id) const;
    // By API name, ignoring case; null for a null name.
    const HOST_TRANS_FIELD* FindFieldByName(const char* name) const;

private:
    bool CopyFields(HOST_TRANS_FIELD* const* hostFields, int count);
};
