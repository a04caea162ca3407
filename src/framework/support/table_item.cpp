#include "framework/support/table_item.h"

#include "platform/vazozu.h"

const ROW_STYLE* GetDefaultRowStyle() {
    static ROW_STYLE style = {};
    static bool filled = false;
    if (!filled) {
        style.mask = kRowStyleText;
        style.textColor = ycontrols::themes::GetColor(1);
        filled = true;
    }
    return &style;
}
