/*
 * Reads and writes the host's typed data objects through host entries and loads two kinds of data
 * sets from them. CParsePluginData walks a host object field by field, checks type and length, and
 * throws a std::string that says where it failed. The journal functions do the same work on
 * DATA_BLOCK bytes with plain handles and throw the int 1 instead. The loaders at the end use
 * CParsePluginData inside RunLoad, which turns exceptions into a false result and an error text.
 * Fields have to be read in the order they were written, since each read moves the handle on.
 */
#include "framework/host/data_objects.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "framework/host/plugin_module.h"
#include "framework/host/text_utils.h"

std::string DataFieldTypeName(int type) {
    switch (type) {
        case T_INVALID: return "T_INVALID";
        case T_CHAR: return "T_CHAR";
        case T_SHORT: return "T_SHORT";
        case T_LONG: return "T_LONG";
        case T_INT64: return "T_INT64";
        case T_DOUBLE: return "T_DOUBLE";
        case T_STRING: return "T_STRING";
        case T_BINARY: return "T_BINARY";
        case T_COMPOSITE: return "T_COMPOSITE";
        case T_SCALED_INT64: return "T_SCALED_INT64";
        case T_SCALED_DOUBLE: return "T_SCALED_DOUBLE";
        case T_COMPOSITE_EX: return "T_COMPOSITE_EX";
        case T_NULLABLE_SCALED_DOUBLE: return "T_NULLABLE_SCALED_DOUBLE";
        // An unlisted type still gets a readable name for the error texts: 77 becomes
        // "T_UNKNOWN(77)".
        default: {
            char name[32];
            snprintf(name, sizeof name, "T_UNKNOWN(%d)", type);
            return name;
        }
    }
}

// Lets the readers copy a fixed number of bytes without a check of their own. A null value is
// invalid for every type, even at length 0, and so is an unlisted type.
bool IsDataFieldLengthValid(int type, const void* value, int length) {
    if (!value || length < 0) return false;
    switch (type) {
        case T_CHAR: return length == 1;
        case T_SHORT: return length == 2;
        case T_LONG: return length == 4;
        case T_INT64:
        case T_DOUBLE: return length == 8;
        case T_STRING: return length <= kMaxDataStringLength;
        case T_BINARY:
        case T_COMPOSITE:
        case T_COMPOSITE_EX: return true;
        case T_SCALED_INT64:
        // One scale byte and the 8 bytes of the value.
        case T_SCALED_DOUBLE: return length == 9;
        // A presence byte, then the scaled value when it is present.
        case T_NULLABLE_SCALED_DOUBLE:
            // The length is tested first so that the presence byte exists before it is read.
            // Present: 1 + 1 + 8 = 10 bytes; absent: the presence byte alone.
            return length >= 1 && length == (*static_cast<const uint8_t*>(value) != 0 ? 10 : 1);
        default: return false;
    }
}

// ----- CParsePluginData ---------------------------------------------------------------------------

CParsePluginData::CParsePluginData(const void* hostData) {
    if (hostData) m_handle = CallHost<host_entry::OpenHostData>(hostData);
    // An object without fields, or one that did not open, starts at its end, so the first read
    // throws instead of calling the host.
    m_atEnd = FieldCount() == 0;
}

CParsePluginData::~CParsePluginData() { Close(); }

// Can be called repeatedly: the handle is cleared after the host closes it, and the reader then
// counts as finished.
void CParsePluginData::Close() {
    if (m_handle) CallHost<host_entry::CloseDataObject>(m_handle);
    m_handle = nullptr;
    m_atEnd = true;
}

int CParsePluginData::FieldCount() const { return m_handle ? CallHost<host_entry::GetDataFieldCount>(m_handle) : 0; }

// Every typed read goes through here. It returns a non-null pointer whose length suits the
// expected type, or throws; the callers rely on that and do not test the pointer.
const void* CParsePluginData::ReadField(int expected, int* length) {
    if (m_atEnd) {
        char text[129];
        // The text starts with the nesting level and the number of the field that was wanted, both
        // counted from 1: at m_depth 1 with three fields read it begins with "2.4".
        snprintf(text, sizeof text, "%d.%d: Alert finished, but expected field type '%s' (all fields %d)",
                 m_depth + 1, m_fieldsRead + 1, DataFieldTypeName(expected).c_str(), FieldCount());
        throw std::string(text);
    }
    // The start values describe a failure: if the host fills in nothing, the type does not match
    // and the reader is at its end.
    int type = T_INVALID, end = 1, error = 0;
    *length = 0;
    const void* value = CallHost<host_entry::ReadDataField>(m_handle, &type, length, &end, &error);
    ++m_fieldsRead;
    // A failed read leaves nothing to read after it.
    m_atEnd = end != 0 || error != 0;
    // A null value fails the length check below, so a host error ends in the same throw as a wrong
    // type.
    if (error) value = nullptr;
    // The extended composite is accepted where a composite is expected, but not the other way
    // round.
    const bool typeMatches = type == expected || (expected == T_COMPOSITE && type == T_COMPOSITE_EX);
    if (!typeMatches || !IsDataFieldLengthValid(type, value, *length)) {
        char text[257];
        snprintf(text, sizeof text, "%d.%d: Encountered field type '%s', but expected type '%s' (all fields %d)",
                 m_depth + 1, m_fieldsRead + 1, DataFieldTypeName(type).c_str(), DataFieldTypeName(expected).c_str(),
                 FieldCount());
        throw std::string(text);
    }
    return value;
}

void CParsePluginData::ReadLong(int* out) {
    int length;
    // The length was checked to be 4, and memcpy copes with bytes that are not aligned for an int.
    // If the read throws, *out keeps its value.
    memcpy(out, ReadField(T_LONG, &length), sizeof *out);
}

void CParsePluginData::ReadScaledInt64(uint8_t* scale, int64_t* out) {
    int length;
    const auto* bytes = static_cast<const uint8_t*>(ReadField(T_SCALED_INT64, &length));
    *scale = bytes[0];
    // The value starts at the second byte and so is not aligned; it has to be copied, not read
    // through an int64_t pointer.
    memcpy(out, bytes + 1, sizeof *out);
}

void CParsePluginData::ReadString(std::string* out) {
    int length;
    const char* text = static_cast<const char*>(ReadField(T_STRING, &length));
    // The text ends at the first null character or at the field's length, whichever comes first,
    // so the field need not be terminated.
    out->assign(text, strnlen(text, static_cast<size_t>(length)));
}

// Here the field's value is itself the handle of the nested object, and `nested` closes it from
// now on. Reading into the reader itself does nothing and uses up no field.
void CParsePluginData::ReadComposite(CParsePluginData* nested) {
    if (nested == this) return;
    int length;
    void* handle = const_cast<void*>(ReadField(T_COMPOSITE, &length));
    // Only after the read succeeded, so a throw leaves the object `nested` had open as it was.
    nested->Close();
    nested->m_handle = handle;
    nested->m_depth = m_depth + 1;
    nested->m_fieldsRead = 0;
    nested->m_atEnd = nested->FieldCount() == 0;
}

// ----- the journal --------------------------------------------------------------------------------

void CreateDataBuffer(DATA_BUFFER* buffer) {
    // Frees what the buffer held before, so its fields must be initialised before the first call.
    FreeDataBuffer(buffer);
    buffer->block = new (std::nothrow) DATA_BLOCK();
    // When the allocation fails the block is null and not owned; the append functions then return
    // false.
    buffer->owned = buffer->block != nullptr;
}

void FreeDataBuffer(DATA_BUFFER* buffer) {
    if (buffer->owned && buffer->block) {
        // The host releases what it allocated for the block first, then the block structure
        // itself, which was allocated here, is deleted.
        CallHost<host_entry::FreeDataBlock>(buffer->block);
        delete buffer->block;
    }
    buffer->block = nullptr;
    buffer->owned = false;
}

DATA_BLOCK* GetDataHandle(const DATA_BUFFER& buffer) { return buffer.block; }

void* GetDataHandle(const DATA_READER& reader) { return reader.handle; }

namespace {

bool AppendField(DATA_BLOCK* block, int type, const void* value, int length) {
    if (!block) return false;
    const int before = block->length;
    CallHost<host_entry::AppendDataField>(block, static_cast<uint16_t>(type), value, length);
    // The host says nothing; a field it took shows in the block's length.
    return block->length > before;
}

}  // namespace

bool AppendDataValue(const void* value4, int type, DATA_BLOCK* block) { return AppendField(block, type, value4, 4); }

bool AppendDataInt(DATA_BLOCK* block, const int* value) { return AppendDataValue(value, T_LONG, block); }

bool AppendDataDouble(DATA_BLOCK* block, const double* value) {
    return AppendField(block, T_DOUBLE, value, sizeof *value);
}

bool AppendDataString(DATA_BLOCK* block, const char* text) {
    const size_t length = text ? strlen(text) : 0;
    // A text over the limit is refused whole, not cut, and the block stays as it was.
    if (length > static_cast<size_t>(kMaxDataStringLength)) return false;
    return AppendField(block, T_STRING, text ? text : "", static_cast<int>(length));
}

bool AppendDataComposite(DATA_BLOCK* block, const DATA_BLOCK* nested) {
    if (!nested || nested->length < 0) return false;
    return AppendField(block, T_COMPOSITE, nested->bytes, nested->length);
}

// Closes whatever the reader had open and forgets its block. A null `stored` gives false, as does
// a host that cannot open the block.
bool OpenDataObject(DATA_READER* reader, DATA_BLOCK* stored) {
    CloseDataObject(reader);
    reader->block = DATA_BLOCK{};
    if (stored) reader->handle = CallHost<host_entry::OpenDataBlock>(stored);
    return reader->handle != nullptr;
}

// Reads the parent's next field, which must be a composite, and opens its bytes as an object. A
// wrong field and a failed open both throw 1.
void OpenNestedDataObject(DATA_READER* reader, DATA_READER* parent) {
    CloseDataObject(reader);
    ReadDataComposite(parent->handle, &reader->block);
    reader->handle = CallHost<host_entry::OpenDataBlock>(&reader->block);
    if (!reader->handle) throw 1;
}

// More lenient than OpenNestedDataObject: an error from the host does not throw but sets *whole to
// false, and the bytes that were delivered are opened. A wrong type, a negative length or a null
// value still throws.
void OpenNestedDataObjectPart(DATA_READER* reader, DATA_READER* parent, bool* whole) {
    CloseDataObject(reader);
    int type = T_INVALID, error = 0, end = 1, length = 0;
    const void* value = CallHost<host_entry::ReadDataField>(parent->handle, &type, &length, &end, &error);
    if (type != T_COMPOSITE || length < 0 || !value) throw 1;
    *whole = error == 0;
    reader->block.bytes = const_cast<void*>(value);
    reader->block.length = length;
    reader->handle = CallHost<host_entry::OpenDataBlock>(&reader->block);
    if (!reader->handle) throw 1;
}

void CloseDataObject(DATA_READER* reader) {
    if (reader->handle) CallHost<host_entry::CloseDataObject>(reader->handle);
    reader->handle = nullptr;
}

bool IsDataObjectEnd(void* handle) { return CallHost<host_entry::IsDataObjectEnd>(handle) != 0; }

namespace {

// The next field through host entry 133; throws the int 1 when the host fails or the field is not
// of the type.
const void* ReadJournalField(void* handle, int expected, int* length, int* end) {
    // The start values make a read that fills in nothing fail the type test. `end` may be null
    // when the caller does not care; the flag then lands in atEnd.
    int type = T_INVALID, error = 0, atEnd = 1;
    *length = 0;
    const void* value = CallHost<host_entry::ReadDataField>(handle, &type, length, end ? end : &atEnd, &error);
    if (error || type != expected || *length < 0) throw 1;
    return value;
}

void ReadFixedField(void* handle, int type, void* out, int size, int* end) {
    int length;
    const void* value = ReadJournalField(handle, type, &length, end);
    // The size is compared before the copy, so `out` cannot be overrun. If the host gives a null
    // value, `out` keeps what it held.
    if (length != size) throw 1;
    if (value) memcpy(out, value, size);
}

}  // namespace

void ReadDataField4(void* handle, int type, void* out, int* end) { ReadFixedField(handle, type, out, 4, end); }

void ReadDataField8(void* handle, int type, void* out, int* end) { ReadFixedField(handle, type, out, 8, end); }

void ReadDataInt(void* handle, int* out) { ReadDataField4(handle, T_LONG, out, nullptr); }

void ReadDataDouble(void* handle, double* out) { ReadDataField8(handle, T_DOUBLE, out, nullptr); }

void ReadDataComposite(void* handle, DATA_BLOCK* out) {
    int length;
    const void* value = ReadJournalField(handle, T_COMPOSITE, &length, nullptr);
    out->bytes = const_cast<void*>(value);
    out->length = length;
}

int GetDataStringLength(void* handle) { return CallHost<host_entry::GetDataStringLength>(handle); }

void ReadDataStringTo(void* handle, char* buffer, int size) {
    int length;
    const void* value = ReadJournalField(handle, T_STRING, &length, nullptr);
    // The field is already read at this point, so the handle moves on even when there is no buffer
    // to fill.
    if (!buffer || size <= 0) return;
    // One byte is kept for the terminator. A field of 10 characters in a buffer of 8 gives n = 7
    // and the terminator at index 7; a null value gives an empty text.
    const int n = value ? (length < size - 1 ? length : size - 1) : 0;
    if (n > 0) memcpy(buffer, value, n);
    buffer[n] = '\0';
}

void ReadDataString(void* handle, std::string* out) {
    // The length decides an allocation, so a broken or hostile object must not choose it freely.
    const int length = GetDataStringLength(handle);
    if (length < 0 || length > kMaxDataStringLength) throw 1;
    // One byte more than the text, so that ReadDataStringTo does not cut it: for length 5 the size
    // is 6 and n = 5.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ReadDataStringTo(handle, &text[0], length + 1);
    // Drops the extra byte, and everything after a null character inside the field.
    text.resize(strlen(text.c_str()));
    // Comes last, so a throw on the way leaves *out unchanged.
    out->swap(text);
}

// ----- host data sets -----------------------------------------------------------------------------

namespace {

// Rouble codes are one currency and case does not tell currencies apart; comparing a canonical
// spelling keeps the order strict, which a set needs.
int CompareCurrency(const char* a, const char* b) {
    return _stricmp(IsRoubleCode(a) ? "RUB" : a, IsRoubleCode(b) ? "RUB" : b);
}

void DataObjectsCopyCode(char (&code)[13], const std::string& text) { CopyTextToBuffer(code, sizeof code, text.c_str()); }

std::string ReadTrimmedString(CParsePluginData& reader) {
    std::string text;
    reader.ReadString(&text);
    TrimString(text, false, true);
    return text;
}

// Runs a load and turns whatever it throws into a result: no exception may reach the host through
// the callback that delivered the data.
template <class Load>
bool RunLoad(std::string* error, Load load) {
    // Handles the three kinds of throw separately so that the parser's own text, with its field
    // position, reaches the caller. *error is written only on failure and may be null. Whatever
    // the load had already put into its set stays there.
    std::string text;
    try {
        load();
        return true;
    } catch (const std::string& thrown) {
        text = thrown;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "unexpected failure";
    }
    if (error) *error = text;
    return false;
}

}  // namespace

// Security, currency and date make up the key; scale and value take no part. Two entries that
// differ only in value are therefore the same element to the set.
bool HOST_DATED_VALUE::operator<(const HOST_DATED_VALUE& other) const {
    if (int c = strcmp(securityCode, other.securityCode)) return c < 0;
    if (int c = CompareCurrency(currencyCode, other.currencyCode)) return c < 0;
    return date < other.date;
}

// The date is not part of the key, so a set holds one date for each pair of codes.
bool HOST_CODE_DATE::operator<(const HOST_CODE_DATE& other) const {
    if (int c = strcmp(firstCode, other.firstCode)) return c < 0;
    return strcmp(secondCode, other.secondCode) < 0;
}

// Expects the security code, then a list whose entries hold currency, date and two scaled values,
// of which the first is kept. Entries go into the set one by one, so after a failure in the third
// the first two are already there.
bool LoadDatedValues(const void* hostData, std::set<HOST_DATED_VALUE>* values, std::string* error) {
    return RunLoad(error, [&] {
        CParsePluginData reader(hostData);
        if (!reader.GetHandle()) throw std::string("no data object");
        const std::string security = ReadTrimmedString(reader);
        // A security code without a list is a success that changes nothing.
        if (reader.IsAtEnd()) return;
        CParsePluginData list;
        reader.ReadComposite(&list);
        while (!list.IsAtEnd()) {
            CParsePluginData entry;
            list.ReadComposite(&entry);
            HOST_DATED_VALUE element = {};
            DataObjectsCopyCode(element.securityCode, security);
            DataObjectsCopyCode(element.currencyCode, ReadTrimmedString(entry));
            entry.ReadLong(&element.date);
            entry.ReadScaledInt64(&element.scale, &element.value);
            uint8_t ignoredScale;
            int64_t ignoredValue;
            // Its content is not used, but it must be there with the right type: an entry without
            // it makes the load fail before the set is touched for that entry.
            entry.ReadScaledInt64(&ignoredScale, &ignoredValue);
            // insert keeps an equal element that is already there, so the old one has to go first
            // for the new value to take its place.
            values->erase(element);
            values->insert(element);
        }
    });
}

// Reads every field before it changes the set, so an object with a broken field leaves the set as
// it was.
bool LoadCodeDates(const void* hostData, std::set<HOST_CODE_DATE>* values, std::string* error) {
    return RunLoad(error, [&] {
        CParsePluginData reader(hostData);
        if (!reader.GetHandle()) throw std::string("no data object");
        std::string ignored;
        reader.ReadString(&ignored);
        // A set, so a code listed twice is handled once.
        std::set<std::string> firstCodes;
        {
            // The scope closes the nested list before the reading of the outer object goes on.
            CParsePluginData list;
            reader.ReadComposite(&list);
            while (!list.IsAtEnd()) firstCodes.insert(ReadTrimmedString(list));
        }
        const std::string secondCode = ReadTrimmedString(reader);
        // The unused text still has to be read to reach the date behind it.
        reader.ReadString(&ignored);
        int date;
        reader.ReadLong(&date);
        // One element for each first code, all with the same second code and date: codes A and B
        // with second code C give the pairs A, C and B, C.
        for (const std::string& code : firstCodes) {
            HOST_CODE_DATE element = {};
            DataObjectsCopyCode(element.firstCode, code);
            DataObjectsCopyCode(element.secondCode, secondCode);
            element.date = date;
            // As in LoadDatedValues, erased first so that the new date replaces the one stored for
            // the same pair.
            values->erase(element);
            values->insert(element);
        }
    });
}
