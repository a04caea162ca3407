// The module in the terminal's language, Russian or English: every text of its string table, every dialog
// it runs (from the template of the other language, as a terminal may take it) and every page of the
// settings sheet hold no word of the other alphabet outside data, and every label of a dialog or page
// fits its control as the control's font draws it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/host/plugin_module.h"
#include "platform/vovuv.h"
#include "hostsim.h"
#include "language_check.h"
#include "module_fixture.h"

namespace {

const LANGID kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);
const LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

std::string Ansi(const std::wstring& text) {
    if (text.empty()) return std::string();
    std::string ansi(text.size() * 2, '\0');
    const int length = WideCharToMultiByte(1251, 0, text.data(), static_cast<int>(text.size()), &ansi[0],
                                           static_cast<int>(ansi.size()), nullptr, nullptr);
    ansi.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return ansi;
}

// The texts a user reads in a dialog or page, as the terminal shows them, with the headers of its lists.
std::vector<std::string> ShownTexts(HWND dialog) {
    std::vector<std::string> texts = HostSim::ShownTexts(dialog);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[64] = {};
        GetClassNameA(child, className, sizeof className);
        if (_stricmp(className, "MultiList") != 0) continue;
        for (int column = 0; column < GetNColumns(child); ++column) {
            char cell[512] = {};
            GetCellText(child, 0, column, cell, sizeof cell);
            texts.push_back(cell);
        }
    }
    return texts;
}

// "where: word word" for every text with words of the other alphabet.
std::vector<std::string> Foreign(const std::string& where, const std::vector<std::string>& texts, LANGID language) {
    std::vector<std::string> found;
    for (const std::string& text : texts) {
        std::string words;
        for (const std::string& word : language_check::ForeignWords(text, language)) words += " " + word;
        if (!words.empty()) found.push_back(where + ": \"" + text + "\":" + words);
    }
    return found;
}

// The room a label's text has in its control, and whether it wraps there: a static text wraps unless
// its style keeps it on one line; a check box or radio button leaves its box and the gap after it; a
// push button its frame; a group box its frame on both sides of the caption. False for a control that
// shows no label: an icon, a picture, a line, a text the control itself cuts with an ellipsis, a file
// name the module cut ("Name...").
bool LabelRoom(HWND control, HDC dc, RECT* room, UINT* format) {
    char className[64] = {};
    GetClassNameA(control, className, sizeof className);
    const LONG_PTR style = GetWindowLongPtrA(control, GWL_STYLE);
    GetClientRect(control, room);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    *format = DT_CALCRECT | DT_EXPANDTABS;
    if (_stricmp(className, "Static") == 0) {
        const LONG_PTR type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE) {
            return false;
        }
        if (style & SS_ELLIPSISMASK) return false;
        *format |= (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) ? DT_SINGLELINE : DT_WORDBREAK;
        if (style & SS_NOPREFIX) *format |= DT_NOPREFIX;
        return true;
    }
    if (_stricmp(className, "Button") != 0 || (style & (BS_ICON | BS_BITMAP))) return false;
    *format |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: case BS_3STATE: case BS_AUTO3STATE:
        room->right -= GetSystemMetrics(SM_CXMENUCHECK) + metrics.tmAveCharWidth / 2;
        return true;
    case BS_PUSHBUTTON: case BS_DEFPUSHBUTTON:
        InflateRect(room, -3, -3);
        return true;
    case BS_GROUPBOX:
        room->right -= 2 * metrics.tmAveCharWidth;
        return true;
    default:
        return false;
    }
}

// "where: control ID "text" needs WxH, has wxh" for every label of the dialog or page that its control cuts.
std::vector<std::string> CutLabels(const std::string& where, HWND dialog) {
    std::vector<std::string> cut;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char text[1024] = {};
        GetWindowTextA(child, text, sizeof text);
        const std::string label = text;
        const bool cutName = label.size() > 3 && label.compare(label.size() - 3, 3, "...") == 0 &&
                             label.find(' ') == std::string::npos;
        if (label.empty() || cutName) continue;
        HDC dc = GetDC(child);
        const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)));
        RECT room = {};
        UINT format = 0;
        if (LabelRoom(child, dc, &room, &format)) {
            // The glyphs as drawn run up to 2% past the measure of their advances: a label keeps 3% to spare.
            const int width = (room.right - room.left) * 100 / 103, height = room.bottom - room.top;
            RECT needed = {0, 0, width, 0};
            DrawTextA(dc, label.c_str(), -1, &needed, format);
            if (needed.right > width || needed.bottom > height) {
                cut.push_back(where + ": control " + std::to_string(GetDlgCtrlID(child)) + " \"" + label + "\" needs " +
                              std::to_string(needed.right) + "x" + std::to_string(needed.bottom) + ", has " +
                              std::to_string(width) + "x" + std::to_string(height));
            }
        }
        SelectObject(dc, previous);
        ReleaseDC(child, dc);
    }
    return cut;
}

// One per line: a long list printed whole.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR ids) {
    if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<int>*>(ids)->push_back(static_cast<int>(reinterpret_cast<uintptr_t>(name)));
    return TRUE;
}

std::vector<int> ResourceIds(LPCSTR type) {
    std::vector<int> ids;
    EnumResourceNamesA(nullptr, type, CollectName, reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

// The texts of a string-table block in the language; empty texts where the block has none.
std::vector<std::string> StringBlock(int block, LANGID language) {
    std::vector<std::string> texts(16);
    HRSRC found = FindResourceExA(nullptr, RT_STRING, MAKEINTRESOURCEA(block), language);
    const auto* data = found ? static_cast<const WCHAR*>(LockResource(LoadResource(nullptr, found))) : nullptr;
    for (size_t i = 0; data && i < texts.size(); ++i) {
        const WORD length = *data++;
        texts[i] = Ansi(std::wstring(data, length));
        data += length;
    }
    return texts;
}

// The check reads words of the other alphabet and sets data aside: codes, file names and paths, printf
// fields, a driver's diagnostic, the names it is given, and the names the Russian texts keep.
TEST(LanguageCheck, WordsOfTheOtherAlphabetOutsideData) {
    const struct {
        const char* text;
        LANGID language;
        std::vector<std::string> words;
        std::set<std::string> names = {"Currency swaps"};
    } cases[] = {
        {"Close positions", kEnglish, {}},
        {"Close \xEF\xEE\xE7\xE8\xF6\xE8\xE8 (C001) [OK]", kEnglish, {"\xEF\xEE\xE7\xE8\xF6\xE8\xE8"}},
        {"\xD0\xE5\xE6\xE8\xEC Margin Call, e-mail, Matchref, tri-\xF4\xE0\xE9\xEB\xFB", kRussian, {}},
        {"\xD0\xE5\xE6\xE8\xEC Cancel", kRussian, {"Cancel"}},
        {"SBER R01 SMTP MargRestBody.txt C:\\T\\x *.wav|x %s %.*f %llu", kRussian, {}},
        {"\xC1\xC4\n \xEA\xEE\xE4: IM002\n [unixODBC][Driver Manager]Data source not found\n next line", kRussian,
         {"next", "line"}},
        {"[Vantrel2]: value", kRussian, {"value"}},
        // Settings keys and tables are written as names; a word of a sentence is not.
        {"\xCA\xEB\xFE\xF7 MinSendingThreshold: \xF2\xE0\xE1\xEB\xE8\xF6\xE0 \"MCalls\", PortfolioLog", kRussian, {}},
        {"\xD2\xE0\xE1\xEB\xE8\xF6\xE0 \"mcalls_log\" Cancel", kRussian, {"mcalls_log", "Cancel"}},
        {"\xD2\xE0\xE1\xEB\xE8\xF6\xE0 \"mcalls_log\"", kRussian, {}, {"mcalls_log"}},
        // A key the module cannot show whole ("?" where a byte was damaged or lacks in the code page) is
        // still written as a name, quoted or not; a word that is no name is not made one by it.
        {"\xCA\xEB\xFE\xF7\xE8 Cur?rencyClassCode, [Send?MCByEMail] \xED\xE5\xE8\xE7\xE2\xE5\xF1\xF2\xED\xFB", kRussian, {}},
        {"\xCA\xEB\xFE\xF7 cur?rency Cur?rency", kRussian, {"cur?rency", "Cur?rency"}},
        {"Currency swaps \xEA\xEB\xE0\xF1\xF1", kRussian, {}},
        {"\xC1\xC4 Currency swaps", kEnglish, {"\xC1\xC4"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(language_check::ForeignWords(c.text, c.language, c.names), c.words) << c.text;
    }
}

// A value of the user's settings or files that the module quotes is data ("bcc", "true", a key "Codes",
// a section [Codes], a Russian value in an English text); the same word unquoted, or a quoted word the
// user's files do not hold, is the module's own text and counts.
TEST(LanguageCheck, QuotedUserValuesAreData) {
    // "значение", "ключа", "ключ", "раздел", "Нажмите"
    const std::string value = "\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5", ofKey = "\xEA\xEB\xFE\xF7\xE0",
                      key = "\xEA\xEB\xFE\xF7", section = "\xF0\xE0\xE7\xE4\xE5\xEB", press = "\xCD\xE0\xE6\xEC\xE8\xF2\xE5";
    const std::string yes = "\xE4\xE0";  // "да"
    const struct {
        std::string text;
        LANGID language;
        std::set<std::string> userValues;
        std::vector<std::string> words;
    } cases[] = {
        {value + " \"bcc\" " + ofKey + " HiddenEmailCopy", kRussian, {"bcc"}, {}},
        {value + " \"bcc\" " + ofKey + " HiddenEmailCopy", kRussian, {}, {"bcc"}},
        {value + " \"true\" " + ofKey + " SendMail", kRussian, {"true", "bcc"}, {}},
        {value + " 'two words' " + ofKey + " SendMail", kRussian, {"two words"}, {}},
        {key + " \"Codes\", " + section + " [Codes]", kRussian, {"Codes"}, {}},
        {key + " \xABtrue\xBB", kRussian, {"true"}, {}},
        {value + " true " + ofKey + " SendMail", kRussian, {"true"}, {"true"}},
        {value + " \"true false\"", kRussian, {"true"}, {"true", "false"}},
        {press + " \"Cancel\"", kRussian, {"bcc", "true"}, {"Cancel"}},
        {"The value \"" + yes + "\" of key SendMail", kEnglish, {yes}, {}},
        {"The value \"" + yes + "\" of key SendMail", kEnglish, {}, {yes}},
        {"The value " + yes + " of key SendMail", kEnglish, {yes}, {yes}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(language_check::ForeignWords(c.text, c.language, {}, c.userValues), c.words) << c.text;
    }
}

class ModuleLanguage : public ModuleTest, public testing::WithParamInterface<LANGID> {
protected:
    void BuildMarket() override {}
    void TearDown() override {
        sheet.Close();
        ModuleTest::TearDown();
        sim.SetPluginCallbacks(nullptr);
    }
    // The terminal's language, and its fonts, in which the module's dialogs and pages are drawn.
    void Speak(LANGID language) {
        sim.Script().language = PRIMARYLANGID(language);
        sim.Script().subLanguage = SUBLANGID(language);
        const HOST_APPEARANCE look = TerminalAppearance();
        module->SetHostAppearance(&look);
    }
    LANGID Other() const { return GetParam() == kRussian ? kEnglish : kRussian; }

    SimSettingsSheet& sheet = HostSim::Instance().SettingsSheet();
    PLUGIN_CALLBACK_TABLE callbacks = {};
};

// Every text of the string table is there in both languages, each in its own.
TEST_P(ModuleLanguage, EveryTextOfTheStringTable) {
    std::vector<std::string> foreign, missing;
    for (int block : ResourceIds(RT_STRING)) {
        const std::vector<std::string> texts = StringBlock(block, GetParam());
        const std::vector<std::string> others = StringBlock(block, Other());
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string id = "string " + std::to_string((block - 1) * 16 + static_cast<int>(i));
            if (texts[i].empty() != others[i].empty()) missing.push_back(id);
            for (const std::string& line : Foreign(id, {texts[i]}, GetParam())) foreign.push_back(line);
        }
    }
    EXPECT_EQ(missing, std::vector<std::string>());
    EXPECT_EQ(foreign, std::vector<std::string>());
}

// Every dialog the module runs, in the terminal's language although the terminal took the template of
// the other one.
TEST_P(ModuleLanguage, EveryDialogTemplate) {
    // The margin-call text's editor, as the module loads it before it runs that dialog.
    ASSERT_NE(LoadLibraryA("riched20.dll"), nullptr);
    Speak(GetParam());
    sim.Script().modalTemplateLanguage = Other();
    const std::vector<int> templates = ResourceIds(RT_DIALOG);
    ASSERT_GT(templates.size(), 50u);
    std::vector<std::string> foreign, cut;
    for (int id : templates) {
        const std::string where = "dialog " + std::to_string(id);
        std::vector<std::string> texts;
        sim.Script().modalActions.push_back([&texts, &cut, &where](HWND dialog) {
            texts = ShownTexts(dialog);
            for (std::string& line : CutLabels(where, dialog)) cut.push_back(std::move(line));
            EndDialog(dialog, IDCANCEL);
        });
        g_pluginModule->DoModal(
            id, [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR { return message == WM_INITDIALOG; }, sim.MainWindow());
        EXPECT_FALSE(texts.empty()) << where;
        for (const std::string& line : Foreign(where, texts, GetParam())) foreign.push_back(line);
    }
    EXPECT_EQ(foreign, std::vector<std::string>());
    EXPECT_EQ(Lines(cut), "");
}

// Every page of the settings sheet as its procedure fills it, under every style of closing.
TEST_P(ModuleLanguage, EveryPageOfTheSettingsSheet) {
    Begin("ClosePositionStyle=TypeS\r\n");
    Speak(GetParam());
    callbacks = module->GetCallbackTable();
    sim.SetPluginCallbacks(&callbacks);
    module->OpenSettings();
    ASSERT_TRUE(sheet.IsOpen());
    ASSERT_EQ(sheet.Pages().size(), 36u);
    std::vector<std::string> foreign = Foreign("tree", sheet.Tree(), GetParam());
    std::vector<std::string> cut;
    for (size_t page = 0; page < sheet.Pages().size(); ++page) {
        sheet.Show(static_cast<int>(page));
        const std::string where = "page " + std::to_string(page);
        for (const std::string& line : Foreign(where, ShownTexts(sheet.Pages()[page].window), GetParam())) {
            foreign.push_back(line);
        }
        for (std::string& line : CutLabels(where, sheet.Pages()[page].window)) cut.push_back(std::move(line));
    }
    EXPECT_EQ(foreign, std::vector<std::string>());
    EXPECT_EQ(Lines(cut), "");
}

INSTANTIATE_TEST_SUITE_P(RussianAndEnglish, ModuleLanguage, testing::Values(kRussian, kEnglish),
                         [](const testing::TestParamInfo<LANGID>& info) {
                             return info.param == kRussian ? std::string("Russian") : std::string("English");
                         });

}  // namespace
