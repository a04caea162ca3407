// The base of the row objects that the module's table windows show: a validity flag and the style
// with which the table colours the row.
#pragma once

#include <windows.h>

#include <cstdint>

// Which fields of a row style the table hands to the list (each is the list's row property of the same
// number as its mask bit).
constexpr int kRowStyleBackColor = 0x1;
constexpr int kRowStyleTextColor = 0x2;
constexpr int kRowStyleValue4 = 0x4;
constexpr int kRowStyleValue8 = 0x8;
constexpr int kRowStyleFont = 0x80;

struct ROW_STYLE {
    int mask;
    COLORREF textColor;  // mask bit 2
    int value8;          // mask bit 8
    COLORREF backColor;  // mask bit 1
    int value4;          // mask bit 4
    int64_t font;        // mask bit 0x80; 0 removes the line's font
};

// The default style: the theme's row text colour, read once, so a theme change while the module runs
// does not recolour rows.
const ROW_STYLE* GetDefaultRowStyle();

struct TABLE_ITEM {
    TABLE_ITEM();
    virtual ~TABLE_ITEM();
    virtual bool IsValid() const;
    virtual void SetValid(bool valid);
    virtual const ROW_STYLE* GetStyle() const;

    uint8_t flags;
};
