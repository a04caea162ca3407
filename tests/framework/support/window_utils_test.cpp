// Number edits kept valid by the host's number check while the user types, numbers read from dialog
// items, and window placement, on real windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "framework/support/window_utils.h"
#include "regional_fixture.h"

namespace {

constexpr int kEditId = 100;
constexpr int kDecimals = 2;
constexpr int kIntegerDigits = 9;

// A dialog-like window that checks its number edit on every change, as the module's dialogs do.
LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kEditId) {
        CVemoPluginModule::OnNumberEditChange(window, kEditId, HIWORD(wParam), kDecimals, kIntegerDigits, 0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class NumberEdit : public testing::Test {
protected:
    void SetUp() override {
        sim.Reset();
        module = std::make_unique<SeparatorModule>();
        module->SetSeparators(' ', ',');
        WNDCLASSA wc = {};
        wc.lpfnWndProc = FormProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "NumberEditTestForm";
        RegisterClassA(&wc);
        form = CreateWindowExA(0, wc.lpszClassName, "form", WS_OVERLAPPEDWINDOW, 10, 10, 300, 100,
                               nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(form, nullptr);
        edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 5, 5, 250, 24, form,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), wc.hInstance, nullptr);
        ASSERT_NE(edit, nullptr);
        SetFocus(edit);
        sim.ClearCalls();
    }
    void TearDown() override {
        DestroyWindow(form);
        module.reset();
    }

    void Type(const char* keys) {
        for (const char* key = keys; *key; ++key) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*key), 1);
    }
    void PlaceCaret(int index) { SendMessageA(edit, EM_SETSEL, index, index); }
    std::string Text() const {
        char text[256] = {};
        GetWindowTextA(edit, text, sizeof text);
        return text;
    }
    int Caret() const {
        DWORD start = 0, end = 0;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return static_cast<int>(end);
    }

    HostSim& sim = HostSim::Instance();
    std::unique_ptr<SeparatorModule> module;
    HWND form = nullptr;
    HWND edit = nullptr;
};

TEST_F(NumberEdit, AcceptedTextStaysAsTypedAndTheHostSeesThePlainNumber) {
    ASSERT_EQ(GetFocus(), edit);
    Type("1 234,5");
    EXPECT_EQ(Text(), "1 234,5");
    const auto checks = sim.CallsTo(host_entry::CheckNumberText);
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks.back().args, "1234.5|2|11");  // decimals, then decimals plus integer digits
    EXPECT_FALSE(SendMessageA(edit, EM_CANUNDO, 0, 0));
}

struct RefusedCase {
    const char* before;
    int caret;
    const char* typed;
    const char* after;
    int caretAfter;
};

class RefusedCharacter : public NumberEdit, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCharacter, IsDroppedOrTheEditGoesBack) {
    const RefusedCase& c = GetParam();
    Type(c.before);
    ASSERT_EQ(Text(), c.before);
    PlaceCaret(c.caret);
    Type(c.typed);
    EXPECT_EQ(Text(), c.after);
    EXPECT_EQ(Caret(), c.caretAfter);
    EXPECT_FALSE(SendMessageA(edit, EM_CANUNDO, 0, 0));  // no undo back past an accepted text
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RefusedCharacter,
    testing::ValuesIn(std::vector<RefusedCharacter::ParamType>{
        RefusedCase{"12,34", 5, "5", "12,34", 5},    // a third decimal at the end
        RefusedCase{"12", 2, "a", "12", 2},          // a letter at the end
        RefusedCase{"12,34", 3, "5", "12,54", 4},    // typed over the decimal after the caret
        RefusedCase{"12,34", 1, "x", "12,34", 1},    // nothing removable makes it a number
        RefusedCase{"12345678901", 11, "2", "12345678901", 11},  // one digit more than 2 + 9
        // Group separators before the caret do not shift which character goes.
        RefusedCase{"1 234,56", 6, "9", "1234,96", 6},
        RefusedCase{"1 234 567,12", 12, "3", "1234567,12", 10}}));

// The text the undo brings back is refused as well: it goes back once and is not checked again, or
// the undo would bounce between the two texts without end.
TEST_F(NumberEdit, AKeyTypedIntoARefusedTextIsUndoneOnce) {
    SetFocus(form);
    SetWindowTextA(edit, "1,2345");  // put in by the program, two decimals too many
    SetFocus(edit);
    PlaceCaret(5);
    sim.ClearCalls();
    Type("1");
    EXPECT_EQ(Text(), "1,2345");
    EXPECT_EQ(Caret(), 5);
    EXPECT_EQ(sim.CountCalls(host_entry::CheckNumberText), 2);  // the typed text, then with the character after the caret removed
    EXPECT_FALSE(SendMessageA(edit, EM_CANUNDO, 0, 0));
}

TEST_F(NumberEdit, WithoutFocusARefusedChangeIsUndone) {
    Type("12");
    SetFocus(form);
    PlaceCaret(0);
    Type("x");
    EXPECT_EQ(Text(), "12");
}

TEST_F(NumberEdit, OtherNotificationsComeBackUnchanged) {
    EXPECT_EQ(CVemoPluginModule::ValidateNumberEdit(edit, EN_SETFOCUS, kDecimals, kIntegerDigits, 0), EN_SETFOCUS);
    EXPECT_EQ(CVemoPluginModule::ValidateNumberEdit(edit, 0x10000 | EN_KILLFOCUS, kDecimals, kIntegerDigits, 0),
              EN_KILLFOCUS);
    EXPECT_EQ(sim.CountCalls(host_entry::CheckNumberText), 0);
}

TEST_F(NumberEdit, ItemDoubleReadsTheNumberWithTheSeparators) {
    SetWindowTextA(edit, "-1 234,5");
    EXPECT_DOUBLE_EQ(CVemoPluginModule::GetItemDouble(form, kEditId), -1234.5);
    SetWindowTextA(edit, "");
    EXPECT_DOUBLE_EQ(CVemoPluginModule::GetItemDouble(form, kEditId), 0.0);
    EXPECT_DOUBLE_EQ(CVemoPluginModule::GetItemDouble(form, kEditId + 1), 0.0);  // no such item
}

// ----- placement and measures ---------------------------------------------------------------------

TEST(WindowPlacement, CentresAWindowInItsWorkArea) {
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 3, 7, 201, 101, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    RECT area = {};
    EXPECT_TRUE(GetWindowWorkArea(window, &area));
    EXPECT_GT(area.right - area.left, 0);
    EXPECT_GT(area.bottom - area.top, 0);

    CenterWindowInWorkArea(window);
    RECT frame = {};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.right - frame.left, 201);
    EXPECT_EQ(frame.bottom - frame.top, 101);
    EXPECT_LE(std::abs((frame.left + frame.right) - (area.left + area.right)), 2);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (area.top + area.bottom)), 2);
    DestroyWindow(window);
}

TEST(TextMeasure, GrowsWithTheTextAndTheFont) {
    int width = 0, height = 0;
    MeasureText(nullptr, "W", &width, &height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_GT(MeasureTextWidth(nullptr, "WWWW"), width);
    HFONT big = CreateFontA(-64, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    EXPECT_GT(MeasureTextWidth(big, "W"), width);
    DeleteObject(big);
    EXPECT_EQ(MeasureTextWidth(nullptr, nullptr), 0);
}

}  // namespace
