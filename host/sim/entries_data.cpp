// Entries of the terminal's typed data containers (94, 131 to 133, 190 to 219) and data-set
// subscriptions (138, 139).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data_store.h"
#include "hostsim.h"

using namespace hostsim;

namespace {

// An object is a run of fields back to back, each this header followed by its value, with type and
// length stored low byte first. A Long field thus takes 6 + 4 = 10 bytes.
constexpr size_t kHeaderSize = 6;  // type (2) and length (4)
constexpr uint16_t kComposite = 8;
constexpr uint16_t kCompositeEx = 13;
constexpr uint16_t kString = 6;

// Holds only the decoded header; the value itself starts kHeaderSize bytes after the field's
// position.
struct FieldHeader {
    uint16_t type;
    uint32_t length;
};

// The field at `position`, when its header and its whole value lie within the bytes.
bool ParseField(const std::vector<uint8_t>& bytes, size_t position, FieldHeader* field) {
    // The position is compared before the subtraction, because the sizes are unsigned and a
    // position past the end would wrap to a huge remainder.
    if (position > bytes.size() || bytes.size() - position < kHeaderSize) return false;
    const uint8_t* p = bytes.data() + position;
    // Assembling the numbers byte by byte works at any alignment, which matters because a field
    // may start at any offset.
    field->type = static_cast<uint16_t>(p[0] | p[1] << 8);
    field->length = static_cast<uint32_t>(p[2]) | static_cast<uint32_t>(p[3]) << 8 |
                    static_cast<uint32_t>(p[4]) << 16 | static_cast<uint32_t>(p[5]) << 24;
    // The length is capped at INT_MAX because readers receive it as an int. It is compared with
    // what remains rather than added to the position, so a huge length cannot wrap. With 16 bytes
    // and position 0, a length of 10 passes and 11 fails.
    return field->length <= INT_MAX && field->length <= bytes.size() - position - kHeaderSize;
}

// The counterpart of ParseField, and the two must keep the same layout: type 3 with length 4
// becomes 03 00 04 00 00 00. The caller must have kHeaderSize bytes ready at p.
void PutHeader(uint8_t* p, uint16_t type, uint32_t length) {
    p[0] = static_cast<uint8_t>(type);
    p[1] = static_cast<uint8_t>(type >> 8);
    for (int i = 0; i < 4; ++i) p[2 + i] = static_cast<uint8_t>(length >> (8 * i));
}

}  // namespace

// ----- SimDataWriter ------------------------------------------------------------------------------

SimDataWriter& SimDataWriter::Field(uint16_t type, const void* value, size_t length) {
    // The old size is where the new field starts. Its address is taken only after the resize,
    // since growing the vector may move the bytes.
    const size_t at = m_bytes.size();
    m_bytes.resize(at + kHeaderSize + length);
    PutHeader(&m_bytes[at], type, static_cast<uint32_t>(length));
    // An empty value is skipped because there is no element after the header to index. The field
    // then consists of its header alone.
    if (length) memcpy(&m_bytes[at + kHeaderSize], value, length);
    return *this;
}

SimDataWriter& SimDataWriter::Long(int32_t value) { return Field(3, &value, sizeof value); }

SimDataWriter& SimDataWriter::Double(double value) { return Field(5, &value, sizeof value); }

// The length is that of the text without a terminating null, so a reader has to use the length. An
// empty text still adds a field of 6 bytes.
SimDataWriter& SimDataWriter::String(const std::string& text) { return Field(kString, text.data(), text.size()); }

// The value is nine bytes: the scale, then the integer. The number meant is the integer divided by
// ten to the power of the scale, so 12.34 goes in as scale 2 and 1234.
SimDataWriter& SimDataWriter::ScaledInt64(uint8_t scale, int64_t value) {
    uint8_t bytes[9];
    bytes[0] = scale;
    memcpy(bytes + 1, &value, sizeof value);
    return Field(11, bytes, sizeof bytes);
}

// The nested bytes are copied as they are at this moment, so the nested writer must be complete
// before the call; fields added to it later do not appear here.
SimDataWriter& SimDataWriter::Composite(const SimDataWriter& nested) {
    return Field(kComposite, nested.m_bytes.data(), nested.m_bytes.size());
}

// ----- SimDataStore -------------------------------------------------------------------------------

SimDataStore::~SimDataStore() { Reset(); }

// Ends every handle and frees every block buffer still registered. The map of buffers is the only
// record of them, so they are freed before it is cleared. A DATA_BLOCK held by a caller is not
// updated and its bytes must not be used afterwards.
void SimDataStore::Reset() {
    m_objects.clear();
    for (const auto& entry : m_blockBytes) free(entry.first);
    m_blockBytes.clear();
    m_subscriptions.clear();
}

// The handle is only compared with the keys and not dereferenced, so null or an unknown pointer
// gives nullptr. The other methods rely on this for checking their handles.
SimDataStore::Object* SimDataStore::Find(void* handle) const {
    auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : it->second.get();
}

// Reads the whole file as one object and returns its first field, which must be a whole composite
// of type 8. An empty file, a list cut short or another first field gives nullptr. The root stays
// open on success because closing it would close the returned list too.
void* SimDataStore::OpenFileList(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    void* root = Open(bytes.data(), bytes.size(), nullptr);
    int type = 0, length = 0, end = 0, error = 0;
    // Next returns values and nested handles through the same const pointer, so the handle has to
    // be cast back.
    void* list = root ? const_cast<void*>(Next(root, &type, &length, &end, &error)) : nullptr;
    return list && !error && type == 8 ? list : nullptr;
}

// Copies the bytes, so the caller's buffer may go away after the call. The handle is the address
// of the heap object, which stays put when the map grows. With length 0 the pointer is not read
// and may be null.
void* SimDataStore::Open(const uint8_t* bytes, size_t length, void* owner) {
    auto object = std::make_unique<Object>();
    if (length) object->bytes.assign(bytes, bytes + length);
    object->owner = owner;
    void* handle = object.get();
    m_objects[handle] = std::move(object);
    // Registering with the owner is what makes Close on the parent end this object as well. A null
    // owner makes a root that must be closed by itself.
    if (Object* parent = Find(owner)) parent->owned.insert(handle);
    return handle;
}

// The result is a root over its own copy, even when the block points to a nested object, so
// closing that nested object or its parent leaves this one open.
void* SimDataStore::OpenBlock(const DATA_BLOCK* block) {
    if (!block || block->length < 0) return nullptr;
    // A composite field's value is its nested object's handle; a block over it reopens those bytes.
    if (const Object* nested = Find(block->bytes)) return Open(nested->bytes.data(), nested->bytes.size(), nullptr);
    // Null bytes with length 0 pass and give an empty object, for which FieldCount is 0 and AtEnd
    // is true.
    if (!block->bytes && block->length > 0) return nullptr;
    return Open(static_cast<const uint8_t*>(block->bytes), static_cast<size_t>(block->length), nullptr);
}

void SimDataStore::Close(void* handle) {
    auto it = m_objects.find(handle);
    if (it == m_objects.end()) return;
    // The set of children lives inside the object, so it is moved out before the object is erased.
    const std::set<void*> owned = std::move(it->second->owned);
    // The parent must forget this handle, or it would try to close it again when it is closed
    // itself.
    if (Object* parent = Find(it->second->owner)) parent->owned.erase(handle);
    m_objects.erase(it);
    // The object has already left the map, so each child finds no parent to update, and its own
    // children follow by recursion.
    for (void* child : owned) Close(child);
}

// Counts from the first byte whatever has been read so far, and does not move the read position. A
// 10-byte Long followed by 3 stray bytes counts as 2. An unknown handle gives 0.
int SimDataStore::FieldCount(void* handle) const {
    const Object* object = Find(handle);
    if (!object) return 0;
    int count = 0;
    FieldHeader field;
    size_t at = 0;
    for (; ParseField(object->bytes, at, &field); at += kHeaderSize + field.length) ++count;
    // Broken bytes after the last whole field count as one field, which fails when it is read: a
    // reader must not take a broken object for a shorter whole one.
    return at < object->bytes.size() ? count + 1 : count;
}

// Returns the field at the read position and moves past it. A plain value is a pointer into the
// object's own bytes, valid only while the object is open; a composite is returned as the handle
// of a new child object. Each out pointer may be null.
const void* SimDataStore::Next(void* handle, int* type, int* length, int* end, int* error) {
    Object* object = Find(handle);
    FieldHeader field;
    if (!object || !ParseField(object->bytes, object->position, &field)) {
        // Nothing readable follows: the rest of a broken object is dropped. A composite whose header
        // is whole but whose length runs past the bytes (an object cut short) is still given, over
        // the bytes that are there and with the error set, so a reader can keep what precedes the cut.
        if (object && object->position <= object->bytes.size() &&
            object->bytes.size() - object->position >= kHeaderSize) {
            const uint8_t* p = object->bytes.data() + object->position;
            const uint16_t cutType = static_cast<uint16_t>(p[0] | p[1] << 8);
            if (cutType == kComposite || cutType == kCompositeEx) {
                // The child gets what is there rather than what the header claims: with 20 bytes
                // from this position and a claimed length of 50, both the child and *length are
                // 14.
                const size_t available = object->bytes.size() - object->position - kHeaderSize;
                object->position = object->bytes.size();
                if (type) *type = cutType;
                if (length) *length = static_cast<int>(available);
                if (error) *error = 1;
                if (end) *end = 1;
                return Open(p + kHeaderSize, available, handle);
            }
        }
        // Moving to the end makes AtEnd true, so a reader looping until the end stops after a
        // broken field. A null or unknown handle also reports error and end.
        if (object) object->position = object->bytes.size();
        if (error) *error = 1;
        if (end) *end = 1;
        return nullptr;
    }
    const uint8_t* value = object->bytes.data() + object->position + kHeaderSize;
    object->position += kHeaderSize + field.length;
    if (type) *type = field.type;
    if (length) *length = static_cast<int>(field.length);
    if (error) *error = 0;
    // The flag comes with the last field, not after it: end is 1 while the returned value is still
    // to be used.
    if (end) *end = object->position >= object->bytes.size();
    // The child is owned by this handle and closes with it, unless the reader closes it earlier.
    if (field.type == kComposite || field.type == kCompositeEx) return Open(value, field.length, handle);
    return value;
}

// Looks at the next field without moving, so a reader can size its buffer before calling Next. The
// answer is -1 when the next field is not a string or cannot be read, and 0 for an empty string.
int SimDataStore::NextStringLength(void* handle) const {
    const Object* object = Find(handle);
    FieldHeader field;
    if (!object || !ParseField(object->bytes, object->position, &field) || field.type != kString) return -1;
    return static_cast<int>(field.length);
}

// An unknown handle counts as ended, which stops a reading loop. Broken trailing bytes do not
// count as the end until Next has met them.
bool SimDataStore::AtEnd(void* handle) const {
    const Object* object = Find(handle);
    return !object || object->position >= object->bytes.size();
}

// Adds one field at the end of the caller's block. It returns false with the block unchanged when
// the arguments are inconsistent, the result would exceed INT_MAX or memory runs out.
bool SimDataStore::Append(DATA_BLOCK* block, uint16_t type, const void* value, int length) {
    if (!block || length < 0 || (!value && length > 0) || block->length < 0) return false;
    if (!block->bytes && block->length > 0) return false;
    const size_t old = static_cast<size_t>(block->length);
    const size_t total = old + kHeaderSize + static_cast<size_t>(length);
    if (total > INT_MAX) return false;
    // A block grows by half of itself at least, so that a writer appending field after field copies
    // its bytes a few times in all rather than once per field.
    const auto owned = m_blockBytes.find(block->bytes);
    auto* bytes = static_cast<uint8_t*>(block->bytes);
    if (owned == m_blockBytes.end() || owned->second < total) {
        // The first 10-byte field in an empty block allocates 256 bytes. Growing from 250 to 260
        // bytes allocates 375, as 250 + 125 exceeds both the total and 256.
        const size_t capacity = std::min<size_t>(INT_MAX, std::max<size_t>({total, old + old / 2, 256}));
        if (owned != m_blockBytes.end()) {
            bytes = static_cast<uint8_t*>(realloc(block->bytes, capacity));
            // When realloc fails the old buffer is still valid, so its entry in the map must stay;
            // that is why the entry is erased only after this test.
            if (!bytes) return false;
            m_blockBytes.erase(owned);
        } else {
            bytes = static_cast<uint8_t*>(malloc(capacity));
            if (!bytes) return false;
            if (old) memcpy(bytes, block->bytes, old);
        }
        // Registered under the new address, since realloc may have moved the buffer. Earlier
        // copies of block->bytes are then stale.
        m_blockBytes[bytes] = capacity;
    }
    PutHeader(bytes + old, type, static_cast<uint32_t>(length));
    if (length) memcpy(bytes + old + kHeaderSize, value, static_cast<size_t>(length));
    block->bytes = bytes;
    block->length = static_cast<int32_t>(total);
    return true;
}

// Sums the allocated capacities, not the lengths in use: a block with a single small field counts
// as 256.
size_t SimDataStore::BlockBytes() const {
    size_t bytes = 0;
    for (const auto& entry : m_blockBytes) bytes += entry.second;
    return bytes;
}

// Only buffers registered by Append are freed; for bytes that came from elsewhere the erase
// removes nothing and the block is left alone. The cleared block can be appended to again.
void SimDataStore::FreeBlock(DATA_BLOCK* block) {
    if (!block || !m_blockBytes.erase(block->bytes)) return;
    free(block->bytes);
    block->bytes = nullptr;
    block->length = 0;
}

// ----- the entries --------------------------------------------------------------------------------

namespace {

SimDataStore& Data() { return HostSim::Instance().Data(); }

void Entry94_CloseDataObject(void* object) {
    SIM_RECORD(host_entry::CloseDataObject, "");
    Data().Close(object);
}

// Takes the record that DeliverHostData passes to the callback. The bytes are copied, so the
// object may be kept after the callback has returned, while the record may not.
void* Entry131_OpenHostData(const void* hostData) {
    const auto* record = static_cast<const SimHostDataRecord*>(hostData);
    SIM_RECORD(host_entry::OpenHostData, record ? std::to_string(record->dataSetId) : "(null)");
    if (!record || record->length < 0 || (!record->bytes && record->length > 0)) return nullptr;
    return Data().Open(record->bytes, static_cast<size_t>(record->length), nullptr);
}

int Entry132_GetDataFieldCount(void* object) { return Data().FieldCount(object); }

const void* Entry133_ReadDataField(void* object, int* type, int* length, int* end, int* error) {
    return Data().Next(object, type, length, end, error);
}

// Only the data set's number matters here; the other arguments are ignored and the answer is 1 in
// every case.
int Entry138_SubscribeHostData(int dataSetId, int, int, int, int) {
    SIM_RECORD(host_entry::SubscribeHostData, std::to_string(dataSetId));
    Data().Subscribe(dataSetId);
    return 1;
}

int Entry139_UnsubscribeHostData(int dataSetId, int, int) {
    SIM_RECORD(host_entry::UnsubscribeHostData, std::to_string(dataSetId));
    Data().Unsubscribe(dataSetId);
    return 1;
}

void* Entry190_OpenDataBlock(DATA_BLOCK* block) {
    SIM_RECORD(host_entry::OpenDataBlock, block ? std::to_string(block->length) : "(null)");
    return Data().OpenBlock(block);
}

// The entry has no result, so a refused append shows only in a block length that did not change.
void Entry191_AppendDataField(DATA_BLOCK* block, uint16_t type, const void* value, int length) {
    SIM_RECORD(host_entry::AppendDataField, std::to_string(type) + "|" + std::to_string(length));
    Data().Append(block, type, value, length);
}

void Entry193_FreeDataBlock(DATA_BLOCK* block) {
    SIM_RECORD(host_entry::FreeDataBlock, "");
    Data().FreeBlock(block);
}

int Entry196_GetDataStringLength(void* object) { return Data().NextStringLength(object); }

int Entry219_IsDataObjectEnd(void* object) { return Data().AtEnd(object) ? 1 : 0; }

}  // namespace

void InstallDataEntries(HOST_FUNCTION_TABLE& t) {
    SetHostEntry<host_entry::CloseDataObject>(t, Entry94_CloseDataObject);
    SetHostEntry<host_entry::OpenHostData>(t, Entry131_OpenHostData);
    SetHostEntry<host_entry::GetDataFieldCount>(t, Entry132_GetDataFieldCount);
    SetHostEntry<host_entry::ReadDataField>(t, Entry133_ReadDataField);
    SetHostEntry<host_entry::SubscribeHostData>(t, Entry138_SubscribeHostData);
    SetHostEntry<host_entry::UnsubscribeHostData>(t, Entry139_UnsubscribeHostData);
    SetHostEntry<host_entry::OpenDataBlock>(t, Entry190_OpenDataBlock);
    SetHostEntry<host_entry::AppendDataField>(t, Entry191_AppendDataField);
    SetHostEntry<host_entry::FreeDataBlock>(t, Entry193_FreeDataBlock);
    SetHostEntry<host_entry::GetDataStringLength>(t, Entry196_GetDataStringLength);
    SetHostEntry<host_entry::IsDataObjectEnd>(t, Entry219_IsDataObjectEnd);
}

// True means that the callback was called, not that the plug-in understood the data. It is not
// called without a subscription to the data set or when the size does not fit the record's 32-bit
// length. The record and its bytes are lent for the duration of the call.
bool PluginHost::DeliverHostData(int dataSetId, const std::vector<uint8_t>& bytes) {
    if (!m_callbacks.OnHostData || !Data().Subscriptions().count(dataSetId) || bytes.size() > INT32_MAX) return false;
    const SimHostDataRecord record = {dataSetId, static_cast<int32_t>(bytes.size()), bytes.data()};
    m_callbacks.OnHostData(&record);
    return true;
}

// Fields carry no names, so their order and types are the format. With no class codes the list is
// still written, as a composite of length 0.
std::vector<uint8_t> SettleDateData(const std::vector<std::string>& classCodes, const std::string& settleCode, int date) {
    SimDataWriter list;
    for (const std::string& code : classCodes) list.String(code);
    SimDataWriter data;
    data.String("").Composite(list).String(settleCode).String("").Long(date);
    return data.Bytes();
}

std::vector<uint8_t> AccruedInterestData(const std::string& secCode, const std::string& currency,
                                         const std::vector<std::pair<double, int>>& values) {
    SimDataWriter list;
    for (const auto& value : values) {
        SimDataWriter entry;
        // Adds half a unit away from zero before the cast cuts the fraction: 0.126 becomes 13.1
        // and then 13, and -0.126 becomes -13. Adding +0.5 to the negative one would give -12.
        const int64_t raw = static_cast<int64_t>(value.first * 100 + (value.first < 0 ? -0.5 : 0.5));
        entry.String(currency).Long(value.second).ScaledInt64(2, raw).ScaledInt64(0, 0);
        list.Composite(entry);
    }
    SimDataWriter data;
    // The list is nested two deep: the outer composite holds one composite per value, so a reader
    // opens the list and then each entry in it.
    data.String(secCode).Composite(list);
    return data.Bytes();
}

// The plug-in must have subscribed to data set 876 beforehand, or nothing is delivered and the
// result is false.
bool PluginHost::DeliverSettleDate(const std::vector<std::string>& classCodes, const std::string& settleCode,
                                   int date) {
    return DeliverHostData(876, SettleDateData(classCodes, settleCode, date));
}

// As with the settle date, delivery needs a subscription, here to data set 881.
bool PluginHost::DeliverAccruedInterest(const std::string& secCode, const std::string& currency,
                                        const std::vector<std::pair<double, int>>& values) {
    return DeliverHostData(881, AccruedInterestData(secCode, currency, values));
}
