// The module's regional number functions: numbers written, read and typed with the separators the
// module read at start-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/host/dialog_items.h"
#include "framework/host/not_set.h"
#include "framework/host/plugin_module.h"

namespace {

char g_numberText[1024];

char ThousandSeparator() { return g_pluginModule ? g_pluginModule->GetThousandSeparator()[0] : '\0'; }

char RegionalNumbersDecimalSeparator() {
    const char separator = g_pluginModule ? g_pluginModule->GetDecimalSeparator()[0] : '\0';
    return separator ? separator : '.';
}

// Thousands separators (as blanks), blanks and line feeds are no part of a number.
bool IsDroppedFromNumber(char c) {
    const char thousand = ThousandSeparator();
    return c == ' ' || c == '\n' || (thousand && c == thousand);
}

// Separators and blanks removed, decimal separators to '.'.
void Normalise(char* text) {
    const char decimal = RegionalNumbersDecimalSeparator();
    char* out = text;
    for (const char* in = text; *in; ++in) {
        if (!IsDroppedFromNumber(*in)) *out++ = *in == decimal ? '.' : *in;
    }
    *out = '\0';
}

// The position in the normalised text of the character at `index` of the text as the edit shows it.
int NormalisedIndex(const char* shown, int index) {
    int dropped = 0;
    for (int i = 0; i < index && shown[i]; ++i) dropped += IsDroppedFromNumber(shown[i]);
    return index - dropped;
}

bool HostAcceptsNumber(const char* text, int firstLimit, int secondLimit, int flag) {
    return CallHost<host_entry::CheckNumberText>(text, firstLimit, firstLimit + secondLimit, 1, flag, nullptr) != 0;
}

// A normalised text that is a number as an edit of these limits shows one: a sign, digits and one decimal
// point, at most `decimals` decimals and `decimals` + `digits` digits in all. What else a reader of numbers
// takes ("1e308", "inf", "nan", "0x1p4") is no value such an edit can hold.
bool PlainNumberFits(const char* text, int decimals, int digits) {
    const char* p = text;
    if (*p == '-' || *p == '+') ++p;
    int whole = 0, fraction = 0;
    bool inFraction = false;
    for (; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            ++(inFraction ? fraction : whole);
        } else if (*p == '.' && !inFraction) {
            inFraction = true;
        } else {
            return false;
        }
    }
    return whole + fraction > 0 && fraction <= decimals && whole + fraction <= decimals + digits;
}

// The edit whose change is being checked. The text that the check puts back or undoes sends EN_CHANGE
// again from inside the check; checking that text too would, when it is refused as well (a text the
// program put in), undo back to the typed text, and so on until the stack runs out.
HWND g_editBeingChecked = nullptr;

class EditCheck {
public:
    explicit EditCheck(HWND edit) : m_previous(g_editBeingChecked) { g_editBeingChecked = edit; }
    ~EditCheck() { g_editBeingChecked = m_previous; }
    EditCheck(const EditCheck&) = delete;
    EditCheck& operator=(const EditCheck&) = delete;

private:
    HWND m_previous;
};

}  // namespace

char* CVemoPluginModule::ApplyNumberSeparators(char* destination, size_t size, char* text, bool replaceDecimal,
                                               bool group) {
    if (!destination || size == 0) return destination;
    if (!text) text = const_cast<char*>("");
    char* point = strchr(text, '.');
    if (point && replaceDecimal) *point = RegionalNumbersDecimalSeparator();
    if (!group) {
        CopyTextToBuffer(destination, size, text);
        return destination;
    }
    const char thousand = ThousandSeparator();
    const size_t integerLength = point ? static_cast<size_t>(point - text) : strlen(text);
    std::string out;
    for (size_t j = 0; j < integerLength; ++j) {
        out += text[j];
        const size_t left = integerLength - j;
        if (left % 3 == 1 && left != 1 && text[j] != '-' && thousand) out += thousand;
    }
    if (point) out += point;
    CopyTextToBuffer(destination, size, out.c_str());
    return destination;
}

char* CVemoPluginModule::FormatDouble(char* destination, size_t size, double value, int precision,
                                      bool replaceDecimal, bool group) {
    char text[1024] = "";
    // A value that is not set shows as the empty cell of "none", never as its 51 digits.
    if (!IsNotSetValue(value)) snprintf(text, sizeof text, "%.*f", precision, value);
    if (!destination) {
        destination = g_numberText;
        size = sizeof g_numberText;
    }
    return ApplyNumberSeparators(destination, size, text, replaceDecimal, group);
}

double CVemoPluginModule::ParseNumberText(char* text) {
    if (!text) return 0;
    Normalise(text);
    return atof(text);
}

double CVemoPluginModule::GetItemDouble(HWND dialog, int itemId) {
    char text[100] = {};
    GetWindowTextA(DialogItem(dialog, itemId), text, sizeof text);
    return ParseNumberText(text);
}

int CVemoPluginModule::ValidateNumberEdit(HWND edit, int code, int firstLimit, int secondLimit, int flag) {
    if (code != EN_CHANGE) return static_cast<WORD>(code);
    if (edit == g_editBeingChecked) return 0;  // the check's own change; the check itself ends it
    const EditCheck check(edit);

    const bool focused = GetFocus() == edit;
    char shown[1023] = {};
    GetWindowTextA(edit, shown, sizeof shown);
    POINT caret = {};
    if (focused) GetCaretPos(&caret);
    char text[sizeof shown];
    memcpy(text, shown, sizeof shown);
    Normalise(text);

    if (!HostAcceptsNumber(text, firstLimit, secondLimit, flag)) {
        const LRESULT position = SendMessageA(edit, EM_CHARFROMPOS, 0, MAKELPARAM(caret.x, caret.y));
        // The caret is found in the text as shown, but the character goes from the normalised one: with
        // group separators before the caret the same index would take another digit out.
        int index = NormalisedIndex(shown, LOWORD(position));
        const int length = static_cast<int>(strlen(text));
        bool accepted = false;
        if (index > 0 && index <= length) {
            const bool atEnd = index == length;
            if (atEnd) {
                text[length - 1] = '\0';
            } else {
                memmove(text + index, text + index + 1, static_cast<size_t>(length - index));
            }
            accepted = HostAcceptsNumber(text, firstLimit, secondLimit, flag);
            if (accepted) {
                if (atEnd) --index;
                char* point = strchr(text, '.');
                if (point) *point = RegionalNumbersDecimalSeparator();
                SetWindowTextA(edit, text);
            }
        }
        if (!accepted) {
            index = LOWORD(position);  // the edit goes back to the text as shown
            if (index > 0) --index;
            if (SendMessageA(edit, EM_CANUNDO, 0, 0)) SendMessageA(edit, EM_UNDO, 0, 0);
        }
        SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(index), index);
    }
    // An undo must never go back past the last text the host accepted.
    return static_cast<int>(SendMessageA(edit, EM_EMPTYUNDOBUFFER, 0, 0));
}

bool CVemoPluginModule::NumberEditAccepts(HWND dialog, int itemId, int firstLimit, int secondLimit, int flag) {
    HWND edit = DialogItem(dialog, itemId);
    if (!edit) return true;
    std::string text(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
    GetWindowTextA(edit, &text[0], static_cast<int>(text.size()));
    Normalise(&text[0]);
    if (text[0] == '\0') return true;
    return PlainNumberFits(text.c_str(), firstLimit, secondLimit) &&
           HostAcceptsNumber(text.c_str(), firstLimit, secondLimit, flag);
}

int CVemoPluginModule::OnNumberEditChange(HWND dialog, int itemId, int code, int firstLimit, int secondLimit,
                                          int flag) {
    return ValidateNumberEdit(DialogItem(dialog, itemId), code, firstLimit, secondLimit, flag);
}
