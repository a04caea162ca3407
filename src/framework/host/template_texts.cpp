#include "framework/host/template_texts.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/host/plugin_module.h"

namespace {

constexpr WORD kOrdinalMark = 0xFFFF;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;

// One item of a template as far as its text goes.
struct TemplateItem {
    DWORD id = 0;
    DWORD style = 0;
    bool textBearing = false;  // a button or a static text whose text is a string
    bool isStatic = false;
    std::wstring text;
};

// Reads a template's words in order, never past its end.
class TemplateReader {
public:
    TemplateReader(const void* data, DWORD size) : m_data(static_cast<const BYTE*>(data)), m_size(data ? size : 0) {}

    bool Ok() const { return m_ok; }
    WORD Word() { return Read<WORD>(); }
    DWORD Dword() { return Read<DWORD>(); }
    void Skip(size_t bytes) {
        if (m_at + bytes > m_size) m_ok = false;
        else m_at += bytes;
    }
    void AlignToDword() { Skip((4 - m_at % 4) % 4); }
    // A name or an ordinal: the text of a name, the ordinal's value otherwise; none is an empty text.
    std::wstring NameOrOrdinal(WORD* ordinal) {
        *ordinal = 0;
        const WORD first = Word();
        if (first == kOrdinalMark) {
            *ordinal = Word();
            return std::wstring();
        }
        std::wstring text;
        for (WORD c = first; m_ok && c != 0; c = Word()) text += static_cast<wchar_t>(c);
        return text;
    }

private:
    template <class T>
    T Read() {
        T value{};
        if (!m_ok || m_at + sizeof value > m_size) {
            m_ok = false;
            return value;
        }
        memcpy(&value, m_data + m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }

    const BYTE* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

bool IsClass(WORD ordinal, const std::wstring& name, WORD wantedOrdinal, const wchar_t* wantedName) {
    return ordinal ? ordinal == wantedOrdinal : _wcsicmp(name.c_str(), wantedName) == 0;
}

// The caption and the items of an extended or a classic template; false when it is not whole.
bool ReadTemplate(const void* data, DWORD size, std::wstring& caption, std::vector<TemplateItem>& items) {
    TemplateReader in(data, size);
    // An extended template opens with its version 1 and the mark; a classic one with its style.
    const bool extended = in.Word() == 1 && in.Word() == kOrdinalMark;
    if (!extended) in = TemplateReader(data, size);
    DWORD style = 0;
    if (extended) {
        in.Skip(sizeof(DWORD) * 2);  // help id, extended style
        style = in.Dword();
    } else {
        style = in.Dword();
        in.Skip(sizeof(DWORD));  // extended style
    }
    const WORD count = in.Word();
    in.Skip(sizeof(short) * 4);
    WORD ordinal = 0;
    in.NameOrOrdinal(&ordinal);  // menu
    in.NameOrOrdinal(&ordinal);  // window class
    caption = in.NameOrOrdinal(&ordinal);
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        in.Skip(sizeof(WORD));                                     // point size
        if (extended) in.Skip(sizeof(WORD) + sizeof(BYTE) * 2);  // weight, italic, character set
        in.NameOrOrdinal(&ordinal);                                // typeface
    }
    for (WORD i = 0; i < count && in.Ok(); ++i) {
        in.AlignToDword();
        TemplateItem item;
        if (extended) {
            in.Skip(sizeof(DWORD) * 2);  // help id, extended style
            item.style = in.Dword();
            in.Skip(sizeof(short) * 4);
            item.id = in.Dword();
        } else {
            item.style = in.Dword();
            in.Skip(sizeof(DWORD) + sizeof(short) * 4);
            item.id = in.Word();
        }
        WORD classOrdinal = 0;
        const std::wstring className = in.NameOrOrdinal(&classOrdinal);
        WORD textOrdinal = 0;
        item.text = in.NameOrOrdinal(&textOrdinal);
        item.isStatic = IsClass(classOrdinal, className, kStaticClass, L"Static");
        item.textBearing = (item.isStatic || IsClass(classOrdinal, className, kButtonClass, L"Button")) && textOrdinal == 0;
        const WORD extra = in.Word();
        in.Skip(extra);
        items.push_back(item);
    }
    return in.Ok();
}

// A static control that shows an image keeps the image's name in its text.
bool ShowsImage(const TemplateItem& item) {
    const DWORD type = item.style & SS_TYPEMASK;
    return item.isStatic && (type == SS_ICON || type == SS_BITMAP || type == SS_ENHMETAFILE);
}

}  // namespace

void ShowTemplateTexts(HWND dialog, int templateId) {
    if (!dialog) return;
    DWORD size = 0;
    const void* data = LoadPluginResource(RT_DIALOG, templateId, &size);
    std::wstring caption;
    std::vector<TemplateItem> items;
    if (!data || !ReadTemplate(data, size, caption, items)) return;
    SetWindowTextW(dialog, caption.c_str());
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const TemplateItem& item : items) {
        // The ids of a classic template are 16 bits wide, as the platform keeps them.
        if (!child || (static_cast<DWORD>(GetDlgCtrlID(child)) & 0xFFFF) != (item.id & 0xFFFF)) return;
        if (item.textBearing && !ShowsImage(item)) SetWindowTextW(child, item.text.c_str());
        child = GetWindow(child, GW_HWNDNEXT);
    }
}
