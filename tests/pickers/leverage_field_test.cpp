// The leverage-templates field of a settings page and its list editor: typed texts read with the
// regional separators, refused items pointed at, the read-only summary beyond ten items, and the
// editor that changes the page's filter only on OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pickers/leverage_field.h"
#include "pickers_fixture.h"
#include "resources/resource.h"

namespace {

// Types texts into an edit control and checks how they become a leverage filter, how the filter is
// printed back and what the user sees when an item is refused. The parameterised cases call the
// parser directly; the later tests go through the page: attach a source filter, enable the field,
// validate it and read the page's filter. Attaching comes first, since the other page calls work
// on the filter it leaves with the page. The list editor is modal, so its actions are queued
// before the call that opens it.
constexpr int kFieldLabel = IDC_ROLLOVER_TEMPLATES_LABEL;
constexpr int kFieldEdit = IDC_ROLLOVER_TEMPLATES;
constexpr int kFieldButton = IDC_ROLLOVER_TEMPLATES_BUTTON;
const char kIncorrect[] = "Неверно задано значение поля \"Templates (separated by ';')\".";

// A page's label, edit and "..." button.
class LeverageFieldTest : public PickersTest {
protected:
    void SetUp() override {
        PickersTest::SetUp();
        page = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 200, sim.MainWindow(), nullptr, nullptr, nullptr);
        auto child = [this](const char* cls, const char* text, DWORD style, int id, int y) {
            CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 5, y, 380, 40, page,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        };
        // Created with the raw %c; FormatSeparatorLabel has to run before a test expects ';' in
        // the field's name.
        child("STATIC", "Templates (separated by '%c')", 0, kFieldLabel, 5);
        child("EDIT", "", ES_MULTILINE | ES_AUTOVSCROLL, kFieldEdit, 50);
        child("BUTTON", "...", BS_PUSHBUTTON, kFieldButton, 100);
    }
    void TearDown() override {
        // Detaching needs the page and its controls, so it comes before DestroyWindow.
        DetachLeverageTemplatesProp(page, kFieldLabel, kFieldEdit);
        DestroyWindow(page);
        PickersTest::TearDown();
    }
    HWND Edit() const { return GetDlgItem(page, kFieldEdit); }
    bool ReadOnly() const { return (GetWindowLongPtrA(Edit(), GWL_STYLE) & ES_READONLY) != 0; }

    HWND page = nullptr;
};

// A refused case leaves field and stored unread, a valid one leaves detail and selected unread;
// the unread ones are empty.
struct FieldCase {
    const char* name;
    char list, decimal;
    const char* typed;
    bool valid;
    const char* field;   // shown again in the field
    const char* stored;  // as the INI file keeps it
    const char* detail;  // the line under "incorrect" when refused
    const char* selected;
};

class LeverageFieldText : public LeverageFieldTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(LeverageFieldText, ReadsWithRegionalSeparatorsAndPointsAtTheBadItem) {
    const FieldCase& c = GetParam();
    // The separators come first: both the label and the parser depend on them.
    UseSeparators(c.list, c.decimal);
    FormatSeparatorLabel(page, kFieldLabel);
    SetWindowTextA(Edit(), c.typed);
    CVantrel_LeverageFilter filter;
    // A preset text shows that a successful parse leaves the error string untouched.
    std::string error = "stale";
    ASSERT_EQ(ParseLeverageTemplatesText(Edit(), "Templates (separated by ';')", filter, &error), c.valid);
    if (c.valid) {
        EXPECT_EQ(error, "stale");
        const char separator[3] = {c.list, ' ', '\0'};
        // Masks come before numbers, numbers rise by value and get two decimals: "10; 1*; 2.5" is
        // shown as "1*; 2.50; 10.00" and stored as "1*,2.50,10.00".
        EXPECT_EQ(FormatLeverageFilter(filter, c.decimal, separator, 10), c.field);
        // The stored form has a point and a bare comma whatever the regional separators are, so a
        // typed 2,5 is kept as 2.50.
        EXPECT_EQ(FormatLeverageFilter(filter, '.', ",", -1), c.stored);
        return;
    }
    EXPECT_EQ(error, std::string(kIncorrect) + c.detail);
    EXPECT_EQ(GetFocus(), Edit());
    // The selection covers the refused item without the blank and separator before it: in "5; 1**"
    // it is "1**".
    EXPECT_EQ(Selection(Edit()), c.selected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LeverageFieldText,
    testing::ValuesIn(std::vector<LeverageFieldText::ParamType>{
        FieldCase{"SemicolonAndPoint", ';', '.', "10; 1*; 2.5", true, "1*; 2.50; 10.00", "1*,2.50,10.00", "", ""},
        FieldCase{"SemicolonAndComma", ';', ',', " 10;1*;\r\n2,5 ", true, "1*; 2,50; 10,00", "1*,2.50,10.00", "", ""},
        FieldCase{"CommaBetweenItems", ',', '.', "*.5, 1*.00, 5", true, "*.5, 1*.00, 5.00", "*.5,1*.00,5.00", "", ""},
        FieldCase{"Empty", ';', ',', " \r\n ", true, "", "", "", ""},
        // Separators only: no item to point at, but the field is still named.
        FieldCase{"SeparatorsOnly", ';', ',', ";;", false, "", "", "", ""},
        FieldCase{"TwoStars", ';', ',', "5; 1**", false, "", "", "\nНедопустимое значение маски: '1**'", "1**"},
        FieldCase{"NegativeMask", ';', ',', "-1*", false, "", "", "\n", "-1*"},
        // The star would go back after a leading zero, a sign or a blank that the number drops.
        FieldCase{"LeadingZero", ';', ',', "0*", false, "", "", "\nНедопустимое значение маски: '0*'", "0*"},
        FieldCase{"Sign", ';', ',', "7; +1*", false, "", "", "\nНедопустимое значение маски: '+1*'", "+1*"},
        FieldCase{"BlankBeforeStar", ';', ',', "1 *", false, "", "", "\nНедопустимое значение маски: '1 *'", "1 *"}}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST_F(LeverageFieldTest, AValueTheHostRefusesCarriesItsExplanationAndIsSelected) {
    FormatSeparatorLabel(page, kFieldLabel);
    // With the decimal comma of the default separators this is three items, and the refused one
    // stands in the middle to show that parsing goes on to 7.
    SetWindowTextA(Edit(), "5; 2,345; 7");
    CVantrel_LeverageFilter filter;
    std::string error;
    EXPECT_FALSE(ParseLeverageTemplatesText(Edit(), "Templates (separated by ';')", filter, &error));
    // sizeof counts the ending zero, which here makes room for the newline; a longer text proves
    // that an explanation follows it.
    ASSERT_GT(error.size(), sizeof kIncorrect);
    EXPECT_EQ(error.substr(0, sizeof kIncorrect), std::string(kIncorrect) + "\n");
    EXPECT_EQ(Selection(Edit()), "2,345");
    // The valid items stay in the filter.
    EXPECT_EQ(FormatLeverageFilter(filter, '.', ",", -1), "5.00,7.00");
}

TEST_F(LeverageFieldTest, MasksAcceptWhatTheirTextsShow) {
    // The star stands for digits of the whole part, and the mask is matched from the start: 1*
    // takes 15 and 150 but not 21 or 15,5. A written fraction has to match exactly, so *,5 takes
    // 12,5 and refuses both 12 and 12,25.
    struct {
        const char* typed;
        std::vector<double> accepted, refused;
    } cases[] = {{"1*", {1, 15, 150}, {15.5, 2, 21}},
                 {"*", {0, 7, 1000}, {7.5}},
                 {"*,5", {0.5, 12.5}, {12, 12.25}},
                 {"1*,00", {1, 100}, {15.5, 20}}};
    for (const auto& c : cases) {
        SetWindowTextA(Edit(), c.typed);
        CVantrel_LeverageFilter filter;
        ASSERT_TRUE(ParseLeverageTemplatesText(Edit(), "T", filter, nullptr)) << c.typed;
        for (double v : c.accepted) EXPECT_TRUE(filter.Accept(v)) << c.typed << " " << v;
        for (double v : c.refused) EXPECT_FALSE(filter.Accept(v)) << c.typed << " " << v;
    }
}

TEST_F(LeverageFieldTest, ElevenItemsMakeAReadOnlySummaryThatOnlyTheListEditorChanges) {
    FormatSeparatorLabel(page, kFieldLabel);
    CVantrel_LeverageFilter source;
    std::vector<std::string> items;
    for (int i = 1; i <= 11; ++i) items.push_back(std::to_string(i));
    ASSERT_TRUE(ParseLeverageFilter(source, items, '.'));
    AttachLeverageTemplatesProp(page, kFieldLabel, kFieldEdit, source);
    EnableLeverageTemplatesField(page, kFieldLabel, kFieldEdit, kFieldButton, true);
    EXPECT_TRUE(ReadOnly());
    EXPECT_EQ(Text(Edit()), "1,00; 2,00; 3,00; 4,00; 5,00; 6,00; 7,00; 8,00; 9,00; 10,00; ...");
    // The field's text ends in "...", which is not parsed: validation passes and the eleven items
    // stay.
    EXPECT_TRUE(ValidateLeverageTemplatesField(page, kFieldLabel, kFieldEdit));
    ASSERT_NE(GetLeverageTemplatesField(page, kFieldLabel, kFieldEdit), nullptr);
    EXPECT_EQ(GetLeverageTemplatesField(page, kFieldLabel, kFieldEdit)->GetItemCount(), 11u);

    // Cancel in the editor keeps the filter; OK takes the editor's text.
    sim.Script().modalActions.push_back([&](HWND dialog) {
        // The editor lists the eleventh item where the field had dots, so it works from the filter
        // and not from the field's text.
        EXPECT_EQ(ItemText(dialog, kFieldEdit), "1,00; 2,00; 3,00; 4,00; 5,00; 6,00; 7,00; 8,00; 9,00; 10,00; 11,00");
        Type(dialog, kFieldEdit, "3");
        Click(dialog, IDCANCEL);
    });
    EXPECT_FALSE(EditLeverageTemplatesField(page, kFieldLabel, kFieldEdit));
    EXPECT_EQ(GetLeverageTemplatesField(page, kFieldLabel, kFieldEdit)->GetItemCount(), 11u);
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, kFieldLabel), "Шаблоны (через ';')");
        Type(dialog, kFieldEdit, "3;\r\n1*");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(EditLeverageTemplatesField(page, kFieldLabel, kFieldEdit));
    EXPECT_EQ(Text(Edit()), "1*; 3,00");
    // The read-only state is settled by this call; with two items left the field can be edited
    // again.
    EnableLeverageTemplatesField(page, kFieldLabel, kFieldEdit, kFieldButton, true);
    EXPECT_FALSE(ReadOnly());

    EnableLeverageTemplatesField(page, kFieldLabel, kFieldEdit, kFieldButton, false);
    EXPECT_FALSE(IsWindowEnabled(Edit()));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kFieldButton)));
}

// 1* and 1*.00 are one pattern but two texts: eleven texts are a summary even with ten items.
TEST_F(LeverageFieldTest, ASummaryCutAtTenTextsIsNeverEditable) {
    CVantrel_LeverageFilter source;
    ASSERT_TRUE(ParseLeverageFilter(source, {"1*", "1*.00", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, '.'));
    // The count drops to ten because the two equal patterns share one item, while the texts stay
    // eleven. A read-only state based on this count would let the user edit a cut list, and
    // validation would then read the cut text back.
    ASSERT_EQ(source.GetItemCount(), 10u);
    AttachLeverageTemplatesProp(page, kFieldLabel, kFieldEdit, source);
    EnableLeverageTemplatesField(page, kFieldLabel, kFieldEdit, kFieldButton, true);
    EXPECT_TRUE(ReadOnly());
    EXPECT_TRUE(ValidateLeverageTemplatesField(page, kFieldLabel, kFieldEdit));
}

TEST_F(LeverageFieldTest, AnEditableFieldIsReadIntoThePageFilterAndRefusedTextsAreShown) {
    FormatSeparatorLabel(page, kFieldLabel);
    CVantrel_LeverageFilter source;
    ASSERT_TRUE(ParseLeverageFilter(source, {"5"}, '.'));
    AttachLeverageTemplatesProp(page, kFieldLabel, kFieldEdit, source);
    EnableLeverageTemplatesField(page, kFieldLabel, kFieldEdit, kFieldButton, true);
    EXPECT_FALSE(ReadOnly());
    EXPECT_EQ(Text(Edit()), "5,00");

    SetWindowTextA(Edit(), "5; 1**");
    EXPECT_FALSE(ValidateLeverageTemplatesField(page, kFieldLabel, kFieldEdit));
    EXPECT_EQ(LastBox().text, std::string(kIncorrect) + "\nНедопустимое значение маски: '1**'");
    EXPECT_EQ(LastBox().caption, "Ошибка");
    EXPECT_EQ(LastBox().flags, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(GetFocus(), Edit());
    // The list editor is not opened on a text it cannot read.
    const size_t boxes = sim.MessageBoxes().size();
    EXPECT_FALSE(EditLeverageTemplatesField(page, kFieldLabel, kFieldEdit));
    // One more box and a false result: the editor validates the field before opening, and no
    // editor action is queued here.
    EXPECT_EQ(sim.MessageBoxes().size(), boxes + 1);

    SetWindowTextA(Edit(), "7;1*");
    EXPECT_TRUE(ValidateLeverageTemplatesField(page, kFieldLabel, kFieldEdit));
    const CVantrel_LeverageFilter* filter = GetLeverageTemplatesField(page, kFieldLabel, kFieldEdit);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(FormatLeverageFilter(*filter, '.', ",", -1), "1*,7.00");
    // The page validated into its own filter; the caller's still holds 5 alone, so it refuses 7.
    EXPECT_FALSE(source.Accept(7));
}

TEST_F(LeverageFieldTest, TheListEditorRefusesABadTextAndKeepsTheCallersFilter) {
    CVantrel_LeverageFilter filter;
    ASSERT_TRUE(ParseLeverageFilter(filter, {"2"}, '.'));
    sim.Script().modalActions.push_back([&](HWND dialog) {
        // One good item before the bad one: the parser keeps good items, so a filter still at 2.00
        // below shows that the caller's filter is not the one parsed into.
        Type(dialog, kFieldEdit, "4; 0*");
        Click(dialog, IDOK);
        // A refused OK leaves the dialog open, so the same action must also close it, or the modal
        // call would not return.
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(LastBox().text,
                  "Неверно задано значение поля \"Шаблоны (через ';')\".\nНедопустимое значение маски: '0*'");
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kFieldEdit));
        EXPECT_EQ(Selection(GetDlgItem(dialog, kFieldEdit)), "0*");
        Click(dialog, IDCANCEL);
    });
    EXPECT_FALSE(RunEditLeverageTemplatesListDlg(sim.MainWindow(), &filter));
    EXPECT_EQ(FormatLeverageFilter(filter, '.', ",", -1), "2.00");
}

}  // namespace
