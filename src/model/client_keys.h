// The client keys: firm and client code (FIRM_CLIENT), with a tag (FIRM_CLIENT_TAG) and a limit kind
// (FIRM_CLIENT_TAG_KIND). Firm codes and tags are interned once into process-wide code tables and the
// keys hold their 16-bit indexes.
#pragma once

#include <cstdint>
#include <string>

class FIRM_CLIENT {
public:
    static constexpr uint8_t kUnsetType = 255;

    FIRM_CLIENT(const char* firmCode, const char* clientCode);
    FIRM_CLIENT(const char* firmCode, const char* clientCode, uint8_t marketType, uint8_t clientType);
    FIRM_CLIENT(const FIRM_CLIENT& other);
    FIRM_CLIENT& operator=(const FIRM_CLIENT& other);
    virtual ~FIRM_CLIENT();

    virtual uint8_t GetMarketType() const { return m_marketType; }
    virtual uint8_t GetClientType() const { return m_clientType; }

    const char* GetFirmCode() const;
    uint16_t GetFirmIndex() const { return m_firmIndex; }
    const char* GetClientCode() const { return m_clientCode; }

    bool operator<(const FIRM_CLIENT& other) const;
    bool operator==(const FIRM_CLIENT& other) const;

protected:
    char* m_linkedCode = nullptr;
    char m_clientCode[13] = {};
    uint8_t m_clientType = kUnsetType;
    uint16_t m_firmIndex = 0;
    uint8_t m_marketType = kUnsetType;
};
