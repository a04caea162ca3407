// The terminal's typed data containers: objects over field bytes in the terminal's own encoding, the
// bytes it allocates for the blocks that a plug-in builds, and the data-set subscriptions.
//
// Encoding: the fields one after another, each a 16-bit type code and a 32-bit length (both
// little-endian) followed by that many bytes of value; the value of a composite field (types 8 and
// 13) is the nested object's bytes. Bytes that break this (a cut header, a length beyond the end)
// end the object there: they count as one more field, and reading it is an error, never a read past
// the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/host/host_api.h"

// The record that the terminal hands to callback 192: the data set's id first, then the object's
// bytes.
struct SimHostDataRecord {
    int32_t dataSetId;
    int32_t length;
    const uint8_t* bytes;
};

// Builds the bytes of an object field by field.
class SimDataWriter {
public:
    SimDataWriter& Field(uint16_t type, const void* value, size_t length);
    SimDataWriter& Long(int32_t value);
    SimDataWriter& Double(double value);
    SimDataWriter& String(const std::string& text);
    SimDataWriter& ScaledInt64(uint8_t scale, int64_t value);
    SimDataWriter& Composite(const SimDataWriter& nested);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The bytes of data set 876 (the settle date of a settle code in classes) and of data set 881 (a
// security's accrued interest in a currency, as value and date pairs).
std::vector<uint8_t> SettleDateData(const std::vector<std::string>& classCodes, const std::string& settleCode, int date);
std::vector<uint8_t> AccruedInterestData(const std::string& secCode, const std::string& currency,
                                         const std::vector<std::pair<double, int>>& values);

class SimDataStore {
public:
    SimDataStore() = default;
    SimDataStore(const SimDataStore&) = delete;
    SimDataStore& operator=(const SimDataStore&) = delete;
    ~SimDataStore();

    // Closes every object, frees every block's bytes and forgets the subscriptions.
    void Reset();

    // An object over a copy of the bytes; one opened from a composite field is closed with its owner.
    void* Open(const uint8_t* bytes, size_t length, void* owner);
    // An object over the bytes a block describes, which may be a composite field's handle.
    void* OpenBlock(const DATA_BLOCK* block);
    void Close(void* handle);
    // The list a saved file holds as its first field (a journal's entries); null when the file is missing or
    // does not start with a whole list.
    void* OpenFileList(const std::string& path);
    int FieldCount(void* handle) const;
    const void* Next(void* handle, int* type, int* length, int* end, int* error);
    int NextStringLength(void* handle) const;
    bool AtEnd(void* handle) const;

    // Appends a field to a block's bytes, growing them geometrically; false when the arguments are unusable.
    bool Append(DATA_BLOCK* block, uint16_t type, const void* value, int length);
    void FreeBlock(DATA_BLOCK* block);

    void Subscribe(int dataSetId) { m_subscriptions.insert(dataSetId); }
    void Unsubscribe(int dataSetId) { m_subscriptions.erase(dataSetId); }
    const std::set<int>& Subscriptions() const { return m_subscriptions; }

    size_t LiveObjects() const { return m_objects.size(); }
    size_t LiveBlocks() const { return m_blockBytes.size(); }
    // The bytes allocated for the blocks made by Append and not freed yet.
    size_t BlockBytes() const;

private:
    struct Object {
        std::vector<uint8_t> bytes;
        size_t position = 0;
        void* owner = nullptr;
        // The objects opened from its composite fields and still open: closed with it, found without a
        // walk over every open object (a journal of millions of entries holds as many).
        std::set<void*> owned;
    };
    Object* Find(void* handle) const;

    std::map<void*, std::unique_ptr<Object>> m_objects;
    std::map<void*, size_t> m_blockBytes;  // the bytes of the blocks made by Append, by their capacity
    std::set<int> m_subscriptions;
};
