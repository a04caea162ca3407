// Resource lookup in the host's language, the string table, themed images, the message box and
// version texts.
#include <gtest/gtest.h>

#include "framework/host/resources.h"
#include "framework/support/version.h"
#include "host_test.h"
#include "test_resources.h"
#include "themes_control.h"

namespace {

class ResourcesTest : public HostTest {
protected:
    // The theme is set through a free function, not through `sim`, so it is put back to 0 here and
    // a theme chosen in one test can't leak into the next.
    void FinishTest() override { SimThemesSetCurrentTheme(0); }
};

// One lookup: the language pair passed to UseLanguage, the string id and the exact text expected.
// An empty text means the lookup must find nothing.
struct StringCase {
    WORD language;
    WORD sub;
    int id;
    const char* text;
};

class StringTable : public ResourcesTest, public testing::WithParamInterface<StringCase> {};

TEST_P(StringTable, ReadsTheTextInTheHostsLanguage) {
    const StringCase& c = GetParam();
    UseLanguage(c.language, c.sub);
    EXPECT_EQ(LoadResString(c.id), c.text);
}

// Win32 keeps strings in blocks of 16, with block id / 16 + 1 and slot id % 16. So id 15 is slot
// 15 of block 1 and id 16 is slot 0 of block 2, which catches an off-by-one in either calculation.
INSTANTIATE_TEST_SUITE_P(
    Texts, StringTable,
    testing::ValuesIn(std::vector<StringTable::ParamType>{
        StringCase{LANG_RUSSIAN, SUBLANG_DEFAULT, 3969, "Пароль не должен начинаться с символов '$' и '#'."},
        StringCase{LANG_ENGLISH, SUBLANG_ENGLISH_US, 3969, "Password can't begin with symbols '$' and '#'."},
        StringCase{LANG_RUSSIAN, SUBLANG_DEFAULT, 15, "последний в первом блоке"},
        StringCase{LANG_RUSSIAN, SUBLANG_DEFAULT, 16, "первый во втором блоке"},
        StringCase{LANG_ENGLISH, SUBLANG_ENGLISH_US, 15, "last of block one"},
        StringCase{LANG_ENGLISH, SUBLANG_ENGLISH_US, 16, "first of block two"},
        StringCase{LANG_ENGLISH, SUBLANG_ENGLISH_US, 14, ""},      // a gap in a block
        StringCase{LANG_ENGLISH, SUBLANG_ENGLISH_US, 20000, ""},   // no such block
        StringCase{LANG_ENGLISH, SUBLANG_ENGLISH_US, -1, ""}}));

// A text longer than the module's 1024-byte buffers is cut, never overrun.
TEST_F(ResourcesTest, LongTextsAreCutAt1022Characters) {
    UseLanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    // The fill constructor takes a single char, so 'я' has to be one byte in the execution
    // character set, as in Windows-1251. In UTF-8 it would be a multi-character literal and the
    // expected text would be wrong.
    EXPECT_EQ(LoadResString(17), std::string(1022, 'я'));
    UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    EXPECT_EQ(LoadResString(17), std::string(1022, 'z'));
}

TEST_F(ResourcesTest, HostLanguageComesFromQueriesThreeAndFour) {
    UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    // A LANGID is the sublanguage shifted left by 10 bits, or'ed with the primary language: 1 <<
    // 10 | 0x09 gives 0x409, and Russian, 0x19, gives 0x419.
    EXPECT_EQ(GetHostLanguage(), 0x409);
    UseLanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    EXPECT_EQ(GetHostLanguage(), 0x419);
    // Russian was reported just before, so the 0 also shows that an earlier answer isn't reused
    // when the host gives none.
    sim.Script().answerLanguage = false;
    EXPECT_EQ(GetHostLanguage(), 0);
    // A language the module has no texts in falls back to one the platform chooses.
    UseLanguage(LANG_GERMAN, SUBLANG_GERMAN);
    EXPECT_FALSE(LoadResString(3969).empty());
}

TEST_F(ResourcesTest, MenuTemplateInTheHostsLanguage) {
    UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    HMENU menu = LoadMenuFromResource(103);
    ASSERT_NE(menu, nullptr);
    char text[128] = {};
    // MF_BYPOSITION makes the 0 an index; without it, 0 would be taken as a command id.
    GetMenuStringA(GetSubMenu(menu, 0), 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Orders on position rollover...");
    DestroyMenu(menu);

    UseLanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    menu = LoadMenuFromResource(103);
    ASSERT_NE(menu, nullptr);
    GetMenuStringA(GetSubMenu(menu, 0), 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Заявки на перенос позиций...");
    DestroyMenu(menu);

    EXPECT_EQ(LoadMenuFromResource(9999), nullptr);
}

// The caller keeps ownership of the image. The old bitmap is selected back before the DC goes,
// since a bitmap still selected into a DC can't be deleted. A failed GetPixel returns CLR_INVALID,
// which equals neither black nor white.
COLORREF FirstPixel(HANDLE image) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, image);
    const COLORREF pixel = GetPixel(dc, 0, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    return pixel;
}

TEST_F(ResourcesTest, ThemedImageFollowsTheDarkTheme) {
    // Only theme 2 selects the dark image; 0, 1 and 3 all expect the light one.
    for (int theme : {0, 1, 2, 3}) {
        SimThemesSetCurrentTheme(theme);
        HANDLE image = LoadThemedImage(IDB_TEST_LIGHT, IDB_TEST_DARK, 16, IMAGE_BITMAP);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(FirstPixel(image), theme == 2 ? RGB(0, 0, 0) : RGB(255, 255, 255)) << "theme " << theme;
        DeleteObject(image);
    }
}

TEST_F(ResourcesTest, MessageBoxGoesToTheHost) {
    // The answer is queued first because HostMessageBox returns it from the call itself.
    sim.Script().messageBoxAnswers.push_back(IDNO);
    EXPECT_EQ(HostMessageBox(nullptr, "Текст", "Заголовок", MB_YESNO | MB_ICONQUESTION), IDNO);
    // ASSERT stops the test here if nothing was recorded, so the [0] accesses below stay in range.
    ASSERT_EQ(sim.MessageBoxes().size(), 1u);
    EXPECT_EQ(sim.MessageBoxes()[0].text, "Текст");
    EXPECT_EQ(sim.MessageBoxes()[0].caption, "Заголовок");
    EXPECT_EQ(sim.MessageBoxes()[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
}

// The expected numbers belong to the test executable's own version resource and must change with
// it. A missing key gives "null", while a null key pointer gives "(null)".
TEST_F(ResourcesTest, VersionTexts) {
    EXPECT_EQ(GetModuleVersionString(GetModuleHandleA(nullptr), "ProductVersion"), "10.0.0.0");
    EXPECT_EQ(GetModuleVersionString(GetModuleHandleA(nullptr), "FileVersion"), "1.0.0.1");
    EXPECT_EQ(GetModuleVersionString(GetModuleHandleA(nullptr), "NoSuchKey"), "null");
    EXPECT_EQ(GetModuleVersionString(GetModuleHandleA(nullptr), nullptr), "(null)");
    EXPECT_EQ(GetModuleVersionString(nullptr, "FileVersion"), "1.0.0.1");  // null: the running executable
}

}  // namespace
