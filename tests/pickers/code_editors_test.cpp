// The accounts-list and firm-code editors, and the price question: texts typed, OK pressed, what the
// terminal's message box was asked to show, where the focus went, and the caller's data changed only
// on OK.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "framework/host/host_records.h"
#include "pickers/code_editors.h"
#include "pickers/price_dlg.h"
#include "number_field_cases.h"
#include "pickers_fixture.h"
#include "resources/resource.h"

namespace {

using Codes = std::set<std::string>;
using EditorsTest = PickersTest;

// A set left as {"OLD"} can mean a refusal or a text with nothing to read, so `valid` is what
// tells these two outcomes apart.
struct AccountsCase {
    const char* typed;
    bool valid;
    Codes codes;           // the set afterwards (it starts as {"OLD"})
    const char* selected;  // in the edit, when refused
};

// Calls the parser on a bare edit control, with no dialog around it, so the verdict, the set and
// the selection can be compared row by row.
TEST_F(EditorsTest, AccountTextsReplaceTheSetOrPointAtTheCodeTooLong) {
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_POPUP | ES_MULTILINE, 0, 0, 300, 60, sim.MainWindow(), nullptr,
                                nullptr, nullptr);
    // In "B, A,\r\nB" the comma and line break separate the codes, the blanks are dropped and the
    // second B merges into the set, leaving {"A", "B"}. Twelve characters are the longest code
    // taken and thirteen are refused. Blank text is valid, but ",,," is refused: separators with
    // no code between them do not count as nothing typed.
    const AccountsCase cases[] = {
        // Nothing to read: valid, and the caller's set is left as it was.
        {"", true, {"OLD"}, ""},
        {" \r\n  ", true, {"OLD"}, ""},
        {"\r\n\r\n", true, {"OLD"}, ""},
        {"B, A,\r\nB", true, {"A", "B"}, ""},
        {",A", true, {"A"}, ""},
        {"123456789012", true, {"123456789012"}, ""},
        {",,,", false, {"OLD"}, ""},
        {"A, 1234567890123, B", false, {"OLD"}, "1234567890123"},
    };
    for (const AccountsCase& c : cases) {
        SetWindowTextA(edit, c.typed);
        // Clears the selection first, so text found selected afterwards was selected by the
        // parser.
        SendMessageA(edit, EM_SETSEL, 0, 0);
        Codes codes = {"OLD"};
        EXPECT_EQ(ParseAccountListEdit(edit, &codes), c.valid) << c.typed;
        EXPECT_EQ(codes, c.codes) << c.typed;
        EXPECT_EQ(Selection(edit), c.selected) << c.typed;
    }
    DestroyWindow(edit);
}

// The dialog is modal, so its steps are queued as an action before the Run call and carried out
// while that call is still waiting. An action queued after the call would come too late.
TEST_F(EditorsTest, TheAccountsEditorShowsTheSetSortedAndChangesItOnlyOnOk) {
    Codes accounts = {"L02", "L01"};
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, IDC_ACCOUNTS), "L01, L02");
        Type(dialog, IDC_ACCOUNTS, "L03");
        Click(dialog, IDCANCEL);
    });
    EXPECT_FALSE(RunEditAccountsListDlg(sim.MainWindow(), &accounts));
    EXPECT_EQ(accounts, (Codes{"L01", "L02"}));

    // One dialog takes a refused text and then its correction. The second code of the first text
    // is over the length limit, so the whole text is refused, including the good L03.
    sim.Script().modalActions.push_back([&](HWND dialog) {
        Type(dialog, IDC_ACCOUNTS, "L03,\r\nL0000000000004");
        Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(LastBox().text, "Неверно задано значение поля \"Торговые счета (через ',')\".");
        EXPECT_EQ(LastBox().caption, "Ошибка");
        EXPECT_EQ(LastBox().flags, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_ACCOUNTS));
        // The repeated L03 is stored once and L02 disappears: OK replaces the caller's set and
        // does not merge into it.
        Type(dialog, IDC_ACCOUNTS, "L03, L01, L03");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(RunEditAccountsListDlg(sim.MainWindow(), &accounts));
    EXPECT_EQ(accounts, (Codes{"L01", "L03"}));
}

// Firms that already have settings may not be entered again.
bool IsFreeFirm(const char* code, void* data) {
    // `data` must point at an int. Each call adds one to it, which lets a test see whether the
    // editor asked the check at all.
    ++static_cast<int*>(data)[0];
    return strcmp(code, "MC0002") != 0 && strcmp(code, "MC0003") != 0;
}

// Returns a set, so the order of the combo's items is not compared and repeated items would go
// unnoticed. CB_GETLBTEXT is given no buffer size, so an item has to fit in 63 characters plus the
// terminator.
std::set<std::string> ComboItems(HWND combo) {
    std::set<std::string> items;
    for (int i = 0; i < static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0)); ++i) {
        char text[64] = {};
        SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.insert(text);
    }
    return items;
}

TEST_F(EditorsTest, TheFirmEditorListsTheEditedCodeAndAsksTheCheckOnlyForAnotherOne) {
    for (const char* firm : {"MC0001", "MC0002", "MC0003"}) sim.Market().AddFirmId(firm);
    int checks = 0;
    std::string firm = "MC0002";
    sim.Script().modalActions.push_back([&](HWND dialog) {
        // MC0003 is left out because the check calls it taken. MC0002 is taken too, but stays in
        // the list because it is the code being edited.
        EXPECT_EQ(ComboItems(GetDlgItem(dialog, IDC_FIRM_ID)), (Codes{"MC0001", "MC0002"}));
        EXPECT_EQ(ItemText(dialog, IDC_FIRM_ID), "MC0002");
        // Filling the list has already used the check, so the counter restarts here and counts
        // only what OK asks.
        checks = 0;
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(RunEditFirmIdDlg(sim.MainWindow(), &firm, IsFreeFirm, &checks));
    // IsFreeFirm would have refused MC0002, so accepting it unchanged depends on the check not
    // being asked.
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(firm, "MC0002");

    // Three refusals with three texts: a malformed code gets the plain message, a taken code gets
    // the reason as well, and an empty field is reported as not set. The caller's string still
    // holds MC0002 after them.
    sim.Script().modalActions.push_back([&](HWND dialog) {
        HWND combo = GetDlgItem(dialog, IDC_FIRM_ID);
        Type(dialog, IDC_FIRM_ID, "MC 01");
        Click(dialog, IDOK);
        EXPECT_EQ(LastBox().text, "Неверно задано значение поля \"Код фирмы\".");
        // In an editable combo the focus sits in its child edit, so comparing with the combo's own
        // handle would fail.
        EXPECT_EQ(GetFocus(), GetWindow(combo, GW_CHILD));
        Type(dialog, IDC_FIRM_ID, "MC0003");
        Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(LastBox().text,
                  "Неверно задано значение поля \"Код фирмы\". Настройки для кода 'MC0003' уже существуют.");
        EXPECT_EQ(LastBox().caption, "Ошибка");
        EXPECT_EQ(LastBox().flags, static_cast<UINT>(MB_ICONERROR));
        Type(dialog, IDC_FIRM_ID, "");
        Click(dialog, IDOK);
        EXPECT_EQ(LastBox().text, "Не задано значение поля \"Код фирмы\".");
        EXPECT_EQ(firm, "MC0002");
        // This code was not added to the market, which shows that a free code may be typed without
        // being listed.
        Type(dialog, IDC_FIRM_ID, "MC0009");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(RunEditFirmIdDlg(sim.MainWindow(), &firm, IsFreeFirm, &checks));
    EXPECT_EQ(firm, "MC0009");
}

// A firm's own settings are kept under keys that hold its code: a code that cannot be part of a
// settings key is refused with the reason, whether typed or one the terminal lists.
TEST_F(EditorsTest, TheFirmEditorRefusesACodeThatCannotBeASettingsKey) {
    const char* const codes[] = {"F=1]X", "F[1", "F]1", "F;1", ";F1", "[F1]"};
    // Each code is also put on the terminal's list, so being listed does not excuse it from the
    // rule.
    for (const char* code : codes) sim.Market().AddFirmId(code);
    for (const char* bad : codes) {
        SCOPED_TRACE(bad);
        std::string firm;
        sim.Script().modalActions.push_back([&](HWND dialog) {
            Type(dialog, IDC_FIRM_ID, bad);
            Click(dialog, IDOK);
            EXPECT_TRUE(IsWindow(dialog));
            // rfind with position 0 returns 0 only when the text starts with the given string, so
            // the end of the message is left open.
            EXPECT_EQ(LastBox().text.rfind("Неверно задано значение поля \"Код фирмы\". Настройки для кода '" +
                                               std::string(bad) + "' не могут быть сохранены: ключ настроек не может",
                                           0),
                      0u)
                << LastBox().text;
            EXPECT_EQ(GetFocus(), GetWindow(GetDlgItem(dialog, IDC_FIRM_ID), GW_CHILD));
            Click(dialog, IDCANCEL);
        });
        // No check is passed, so the refusal has to come from the editor itself.
        EXPECT_FALSE(RunEditFirmIdDlg(sim.MainWindow(), &firm, nullptr, nullptr));
        EXPECT_TRUE(firm.empty());
    }
}

SEC_INFO Security() {
    SEC_INFO security;
    strcpy(security.code, "ABC");
    strcpy(security.shortName, "Abc Corp");
    security.priceScale = 2;
    return security;
}

TEST_F(EditorsTest, ThePriceQuestionTakesOnlyAPositivePrice) {
    const SEC_INFO security = Security();
    // A price of -1 could not come from the dialog, so a write before a valid OK would show up in
    // the comparison below.
    double price = -1;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(Text(dialog), "Введите цену для 'ABC' (Abc Corp)");
        // OK pressed at once finds an empty field: the caller's starting price is not offered as a
        // default.
        Click(dialog, IDOK);
        EXPECT_EQ(LastBox().text, "Не задано значение поля \"Цена\".");
        Type(dialog, IDC_PRICE, "0");
        Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(LastBox().text, "Неверно задано значение поля \"Цена\".");
        EXPECT_EQ(LastBox().caption, "Ошибка");
        EXPECT_EQ(LastBox().flags, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_PRICE));
        EXPECT_EQ(price, -1);
        // The comma is read as the decimal separator, giving 12.5.
        Type(dialog, IDC_PRICE, "12,5");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(RunPriceDlg(sim.MainWindow(), &security, &price));
    EXPECT_DOUBLE_EQ(price, 12.5);

    sim.Script().modalActions.push_back([&](HWND dialog) {
        Type(dialog, IDC_PRICE, "7");
        Click(dialog, IDCANCEL);
    });
    EXPECT_FALSE(RunPriceDlg(sim.MainWindow(), &security, &price));
    EXPECT_DOUBLE_EQ(price, 12.5);

    sim.Script().language = LANG_ENGLISH;
    sim.Script().subLanguage = SUBLANG_ENGLISH_US;
    EXPECT_EQ(FormatPriceDlgTitle(security), "Enter price for 'ABC' (Abc Corp)");
}

// The price question's field through OK (number_field_cases.h), in the security's decimals: what its
// rule cannot hold is refused naming the field with no price given; what it takes is the price as typed.
TEST_F(EditorsTest, ThePriceQuestionTakesWhatItsRuleHoldsAndNothingElse) {
    const SEC_INFO security = Security();
    double price = -1;
    number_field_cases::DIALOG_WAY way;
    // Runs one price dialog with the steps it is handed and returns whether it ended with OK.
    // `price` is captured by reference, so `kept` reads what that run left. The int arguments are
    // ignored because the dialog has a single number field.
    way.run = [&](const std::function<void(HWND)>& inside) {
        sim.Script().modalActions.push_back(inside);
        return RunPriceDlg(sim.MainWindow(), &security, &price);
    };
    way.kept = [&](int) { return price; };
    way.decimals = [&](int) { return static_cast<int>(security.priceScale); };
    number_field_cases::TypeEveryNumberField(IDD_ENTER_PRICE, way);
}

}  // namespace
