// Host data objects: the typed-field reader over data that the host hands to the module, the small
// functions with which the module writes its status-change journal into a data object and reads it
// back, and the loaders of the host's data sets 881 and 876.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "framework/host/host_api.h"

// Field type codes of a data object.
enum DataFieldType : int {
    T_INVALID = 0,
    T_CHAR = 1,
    T_SHORT = 2,
    T_LONG = 3,
    T_INT64 = 4,
    T_DOUBLE = 5,
    T_STRING = 6,
    T_BINARY = 7,
    T_COMPOSITE = 8,
    T_SCALED_INT64 = 11,
    T_SCALED_DOUBLE = 12,
    T_COMPOSITE_EX = 13,
    T_NULLABLE_SCALED_DOUBLE = 22,
};

// The host data sets that the module subscribes to; the record of callback 192 begins with the id.
constexpr int kHostDataSetCodeDates = 876;
constexpr int kHostDataSetDatedValues = 881;

// The longest string the module takes from a data object: a longer one is a broken or hostile
// object, not data.
constexpr int kMaxDataStringLength = 1 << 20;

// The name that error texts print for a type: "T_LONG", or "T_UNKNOWN(%d)" for a code not listed.
std::string DataFieldTypeName(int type);
// Whether a value of `length` bytes is one that the type accepts; a null value has no valid length.
bool IsDataFieldLengthValid(int type, const void* value, int length);

// Reads the fields of a data object in order, checking each one's type and length. A read either
// gives the value or throws its error text as a std::string; whoever starts a read of host data
// catches it, so that it never reaches the host.
class CParsePluginData {
public:
    // Opens an object over data the host passed to the module; nothing is opened for null.
    explicit CParsePluginData(const void* hostData = nullptr);
    virtual ~CParsePluginData();
    CParsePluginData(const CParsePluginData&) = delete;
    CParsePluginData& operator=(const CParsePluginData&) = delete;

    void* GetHandle() const { return m_handle; }
    bool IsAtEnd() const { return m_atEnd; }

    void ReadLong(int* out);
    void ReadScaledInt64(uint8_t* scale, int64_t* value);
    void ReadString(std::string* out);
    // Opens the next field, a composite, in the nested reader.
    void ReadComposite(CParsePluginData* nested);

private:
    // The next field's value, checked against the expected type and its length.
    const void* ReadField(int expected, int* length);
    int FieldCount() const;
    void Close();

    void* m_handle = nullptr;
    bool m_atEnd = true;
    int m_depth = 0;
    int m_fieldsRead = 0;
};

// ----- the status-change journal ------------------------------------------------------------------
// An object being written, and an object being read (with the block of the composite field it was
// opened over). The read functions throw the int 1 on a missing, mistyped or broken field.

struct DATA_BUFFER {
    DATA_BLOCK* block = nullptr;
    bool owned = false;
};

struct DATA_READER {
    void* handle = nullptr;
    DATA_BLOCK block = {};
};

void CreateDataBuffer(DATA_BUFFER* buffer);
void FreeDataBuffer(DATA_BUFFER* buffer);
DATA_BLOCK* GetDataHandle(const DATA_BUFFER& buffer);
void* GetDataHandle(const DATA_READER& reader);

// Each append is true when the host took the field into the block.
bool AppendDataValue(const void* value4, int type, DATA_BLOCK* block);
bool AppendDataInt(DATA_BLOCK* block, const int* value);
bool AppendDataDouble(DATA_BLOCK* block, const double* value);
bool AppendDataString(DATA_BLOCK* block, const char* text);
bool AppendDataComposite(DATA_BLOCK* block, const DATA_BLOCK* nested);

// True when the host opened the stored bytes.
bool OpenDataObject(DATA_READER* reader, DATA_BLOCK* stored);
void OpenNestedDataObject(DATA_READER* reader, DATA_READER* parent);
// The same, and a composite cut short (its length runs past its object's bytes) opens over the bytes
// that are there, where the host can give them, with `whole` false; throws as the other when the host
// gives nothing.
void OpenNestedDataObjectPart(DATA_READER* reader, DATA_READER* parent, bool* whole);
void CloseDataObject(DATA_READER* reader);
bool IsDataObjectEnd(void* handle);

void ReadDataInt(void* handle, int* out);
void ReadDataDouble(void* handle, double* out);
void ReadDataField4(void* handle, int type, void* out, int* end);
void ReadDataField8(void* handle, int type, void* out, int* end);
void ReadDataComposite(void* handle, DATA_BLOCK* out);
int GetDataStringLength(void* handle);
void ReadDataStringTo(void* handle, char* buffer, int size);
void ReadDataString(void* handle, std::string* out);

// ----- host data sets -----------------------------------------------------------------------------

// One element of data set 881: the accrued interest of a security in a currency on a date, the
// integer divided by 10 to the power of the scale.
struct HOST_DATED_VALUE {
    char securityCode[13];
    char currencyCode[13];
    int date;
    uint8_t scale;
    int64_t value;

    // By security code, currency (rouble codes as one, case ignored), date.
    bool operator<(const HOST_DATED_VALUE& other) const;
};

// One element of data set 876: the date of a pair of codes (a class code and a second code).
struct HOST_CODE_DATE {
    char firstCode[13];
    char secondCode[13];
    int date;

    // By the two codes; one pair has one date.
    bool operator<(const HOST_CODE_DATE& other) const;
};

// Each element read replaces the one with its key. True when the whole data set was read; a broken
// one stops at the failing field with its text in `error`, the elements before it staying.
bool LoadDatedValues(const void* hostData, std::set<HOST_DATED_VALUE>* values, std::string* error = nullptr);
bool LoadCodeDates(const void* hostData, std::set<HOST_CODE_DATE>* values, std::string* error = nullptr);
