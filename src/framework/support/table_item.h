// The base of the row objects that the module shows in its own table windows: a validity flag that
// lookups respect, and the style (colours) with which a table window draws the row.
#pragma once

#include <windows.h>

#include <cstdint>

// A row's style, field by field under the mask: bit 2 text colour, bit 1 background, bits 8, 4 and
// 0x80 values the module's rows do not use.
struct ROW_STYLE {
    int mask;
    COLORREF textColor;
    int value8;
    COLORREF backColor;
    int value4;
    int64_t value80;
};

constexpr int kRowStyleBack = 1;
constexpr int kRowStyleText = 2;

// Filled once, on first use, with the theme's row text colour: a theme change while the module runs
// does not change it.
const ROW_STYLE* GetDefaultRowStyle();

class TABLE_ITEM {
public:
    TABLE_ITEM() : m_flags(kValid) {}
    TABLE_ITEM(const TABLE_ITEM&) = default;
    TABLE_ITEM& operator=(const TABLE_ITEM&) = default;
    virtual ~TABLE_ITEM() = default;

    virtual bool IsValid() const { return (m_flags & kValid) != 0; }
    virtual void SetValid(bool valid) { m_flags = valid ? (m_flags | kValid) : (m_flags & ~kValid); }
    virtual const ROW_STYLE* GetStyle() const { return GetDefaultRowStyle(); }

    uint8_t GetFlags() const { return m_flags; }

private:
    static constexpr uint8_t kValid = 1;
    uint8_t m_flags;
};
