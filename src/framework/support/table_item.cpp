/*
 * Gives a row its validity bit, set from construction on, and one style shared by the rows that do
 * not override GetStyle, built on the first request for it.
 */
#include "framework/support/table_item.h"

#include "platform/vazozu.h"

const ROW_STYLE* GetDefaultRowStyle() {
    static const ROW_STYLE style = [] {
        ROW_STYLE s = {};
        s.mask = kRowStyleTextColor;
        s.textColor = ycontrols::themes::GetColor(1);
        return s;
    }();
    return &style;
}

TABLE_ITEM::TABLE_ITEM() : flags(0) { flags |= 1; }

TABLE_ITEM::~TABLE_ITEM() = default;

bool TABLE_ITEM::IsValid() const { return (flags & 1) != 0; }

// Only bit 0 changes; the other bits of flags keep their values.
void TABLE_ITEM::SetValid(bool valid) { flags = static_cast<uint8_t>(valid ? (flags | 1) : (flags & ~1)); }

const ROW_STYLE* TABLE_ITEM::GetStyle() const { return GetDefaultRowStyle(); }
