// The currency record editor on its two templates: the new-code check (rouble codes, letter case), the
// code lists of kind 2, the rollover instruments of kind 6 looked up in the terminal's classes with
// their refusals and warnings answered both ways, and the record changed only on OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_probe.h"
#include "framework/host/resources.h"
#include "pickers/curr_pair_dlg.h"
#include "pickers_fixture.h"
#include "resources/resource.h"

namespace {

using CurrPairTest = PickersTest;

// Empty codes stay visible in the result: {"A", "", "B"} gives "A||B" and four empty codes give
// "|||". An empty list and a list holding one empty code both give "", so the two cannot be told
// apart here.
std::string Joined(const std::list<std::string>& codes) {
    std::string text;
    bool first = true;
    for (const std::string& code : codes) {
        text += (first ? "" : "|") + code;
        first = false;
    }
    return text;
}

using dialog_probe::FocusedId;

// A format with a single %s simply ignores `b`, so one helper serves messages with one or two
// arguments. A result longer than 511 characters is cut by snprintf.
std::string Formatted(int formatId, const std::string& a, const std::string& b = "") {
    char text[512];
    snprintf(text, sizeof text, LoadResString(formatId).c_str(), a.c_str(), b.c_str());
    return text;
}

// A global counter, because the check's `data` argument already carries the record set. A test
// that reads it sets it to zero first.
int g_checks = 0;
bool CountingCheck(const char* code, void* data) {
    ++g_checks;
    return IsNewCurrencyCode(code, data);
}

// RUB, RUR and SUR count as one currency, so a stored RUR makes both "RUB" and "sur" taken, while
// the set holding only EUR leaves RUB new. A null code or a null set gives false, that is, not
// new.
TEST_F(CurrPairTest, NewCodesIgnoreCaseAndTakeTheRoubleCodesAsOne) {
    CURRENCY_RECORD_SET records = {CURRENCY_RECORD(2, "RUR"), CURRENCY_RECORD(2, "USD")};
    CURRENCY_RECORD_SET euro = {CURRENCY_RECORD(2, "EUR")};
    struct Case {
        const char* code;
        CURRENCY_RECORD_SET* set;
        bool isNew;
    };
    const Case cases[] = {
        {"RUB", &records, false}, {"sur", &records, false}, {"RUR", &records, false}, {"usd", &records, false},
        {"EUR", &records, true},  {"RUB", &euro, true},     {nullptr, &records, false}, {"EUR", nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNewCurrencyCode(c.code, c.set), c.isNew) << (c.code ? c.code : "null");
    }
}

// Unlike the accounts parser, this one refuses empty text and takes its separator as an argument.
TEST_F(CurrPairTest, CodeListsSplitAtTheSeparatorOrPointAtTheCodeTooLong) {
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_POPUP | ES_MULTILINE, 0, 0, 300, 60, sim.MainWindow(), nullptr,
                                nullptr, nullptr);
    struct Case {
        const char* typed;
        bool valid;
        const char* codes;
        const char* selected;
    };
    // With ';' as the separator a comma is ordinary text, so "A, B" is one code with its inner
    // blank kept. The leading separator and the line breaks in ";A;\r\nB\r\n" produce no empty
    // codes.
    const Case cases[] = {
        {"", false, "", ""},
        {"A; B", true, "A|B", ""},
        {";A;\r\nB\r\n", true, "A|B", ""},
        {"A, B", true, "A, B", ""},
        {"123456789012", true, "123456789012", ""},
        {"A; 1234567890123; B", false, "", "1234567890123"},
        {" ; ", false, "", ""},
    };
    for (const Case& c : cases) {
        SetWindowTextA(edit, c.typed);
        SendMessageA(edit, EM_SETSEL, 0, 0);
        // The list starts with OLD, yet the refused rows expect it empty: a refusal clears the
        // caller's list here, so a caller that needs its old codes must parse into a separate
        // list.
        std::list<std::string> codes = {"OLD"};
        EXPECT_EQ(ParseCodeListEdit(edit, ';', &codes), c.valid) << c.typed;
        EXPECT_EQ(Joined(codes), c.codes) << c.typed;
        EXPECT_EQ(Selection(edit), c.selected) << c.typed;
    }
    DestroyWindow(edit);
}

// Walks one open dialog through a row of refusals and then a valid entry, with the record watched
// for early changes.
TEST_F(CurrPairTest, ClosingInstrumentsOfANewRecord) {
    CURRENCY_RECORD_SET records = {CURRENCY_RECORD(2, "USD"), CURRENCY_RECORD(2, "RUR")};
    CURRENCY_RECORD record(2, "");
    const std::string label = "Коды инструментов для закрытия позиций (через ';')";
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, IDC_CURR_INSTRUMENTS_LABEL), label);
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_CURR_CODE, EM_GETLIMITTEXT, 0, 0), 4);
        EXPECT_EQ(GetWindowLongPtrA(GetDlgItem(dialog, IDC_CURR_CODE), GWL_STYLE) & ES_READONLY, 0);
        EXPECT_EQ(FocusedId(dialog), IDC_CURR_CODE);
        struct Step {
            const char *code, *instruments;
            int message;
            std::string argument;
            int focus;
        };
        // Each row has just one wrong field, so the message and the focus can be tied to it. "usd"
        // is refused because USD is in the set whatever the case, and RUB because RUR is. In the
        // last row the first code has exactly twelve characters and passes; the second has
        // thirteen.
        const Step steps[] = {
            {"", "SiH5", IDS_FIELD_NOT_DEFINED, "Код валюты", IDC_CURR_CODE},
            {"usd", "SiH5", IDS_FIELD_INCORRECT, "Код валюты", IDC_CURR_CODE},
            {"RUB", "SiH5", IDS_FIELD_INCORRECT, "Код валюты", IDC_CURR_CODE},
            {"EUR", "", IDS_FIELD_NOT_DEFINED, label, IDC_CURR_INSTRUMENTS},
            {"EUR", "EUR_RUB__TOM; 1234567890123", IDS_FIELD_INCORRECT, label, IDC_CURR_INSTRUMENTS},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.code) + " / " + step.instruments);
            Type(dialog, IDC_CURR_CODE, step.code);
            Type(dialog, IDC_CURR_INSTRUMENTS, step.instruments);
            // Counting the boxes before OK proves that this press showed exactly one. Otherwise
            // LastBox could still be returning the message of the row before.
            const size_t boxes = sim.MessageBoxes().size();
            Click(dialog, IDOK);
            ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(LastBox().text, Formatted(step.message, step.argument));
            EXPECT_EQ(LastBox().caption, LoadResString(IDS_ERROR_CAPTION));
            EXPECT_EQ(FocusedId(dialog), step.focus);
            EXPECT_EQ(record.code[0], '\0');
        }
        // The selection left by the last row covers only the code at fault, not the whole text.
        EXPECT_EQ(Selection(GetDlgItem(dialog, IDC_CURR_INSTRUMENTS)), "1234567890123");
        Type(dialog, IDC_CURR_INSTRUMENTS, "EUR_RUB__TOM;\r\nEURUSD000TOM");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(RunEditCurrPairDlg(sim.MainWindow(), &record, false, "", "", IsNewCurrencyCode, &records));
    EXPECT_STREQ(record.code, "EUR");
    EXPECT_EQ(Joined(record.codes), "EUR_RUB__TOM|EURUSD000TOM");
}

// Opens the same record twice, first ending with Cancel and then with OK.
TEST_F(CurrPairTest, AnExistingRecordKeepsItsCodeAndNeverAsksTheCheck) {
    CURRENCY_RECORD_SET records = {CURRENCY_RECORD(2, "USD")};
    CURRENCY_RECORD record(2, "USD");
    // The empty code in the middle is skipped when the edit is filled, but it is still in the
    // record after Cancel, where the joined text reads "USD000UTSTOM||USD000TODTOM".
    record.SetCodes({"USD000UTSTOM", "", "USD000TODTOM"});
    g_checks = 0;
    // Cancel has to come first: both runs expect the dialog to open with the two original
    // instruments, and OK cuts the list down to one.
    for (int button : {IDCANCEL, IDOK}) {
        sim.Script().modalActions.push_back([&](HWND dialog) {
            EXPECT_NE(GetWindowLongPtrA(GetDlgItem(dialog, IDC_CURR_CODE), GWL_STYLE) & ES_READONLY, 0);
            EXPECT_EQ(ItemText(dialog, IDC_CURR_INSTRUMENTS), "USD000UTSTOM; USD000TODTOM");
            EXPECT_EQ(FocusedId(dialog), IDC_CURR_INSTRUMENTS);
            EXPECT_EQ(Selection(GetDlgItem(dialog, IDC_CURR_INSTRUMENTS)), "USD000UTSTOM; USD000TODTOM");
            // The record must still say USD after OK, whatever was entered in its read-only code
            // field.
            Type(dialog, IDC_CURR_CODE, "EUR");
            Type(dialog, IDC_CURR_INSTRUMENTS, "USD000UTSTOM");
            Click(dialog, button);
        });
        EXPECT_EQ(RunEditCurrPairDlg(sim.MainWindow(), &record, false, "", "", CountingCheck, &records),
                  button == IDOK);
        EXPECT_STREQ(record.code, "USD");
        EXPECT_EQ(Joined(record.codes), button == IDOK ? "USD000UTSTOM" : "USD000UTSTOM||USD000TODTOM");
    }
    // Covers both runs: the check was passed to each dialog, but an existing record never called
    // it.
    EXPECT_EQ(g_checks, 0);
}

class RolloverCurrencyTest : public CurrPairTest {
protected:
    // Gives the terminal two known classes, with two instruments in CETS and a single one in
    // CETS_SU. The cases rely on other codes, and the class NOCLASS, being absent.
    void SetUp() override {
        CurrPairTest::SetUp();
        HostMarket& m = sim.Market();
        m.AddClass("CETS");
        m.AddSecurity("CETS", "USD000UTSTOM");
        m.AddSecurity("CETS", "USD000TODTOM");
        m.AddClass("CETS_SU");
        m.AddSecurity("CETS_SU", "USDRUB_SMALL");
    }

    struct Outcome {
        bool ok;
        std::vector<std::string> boxes;  // texts of the message boxes shown, in order
        int focus;                       // after the last refusal (0 when it ended with OK)
    };

    // Types the four codes, presses OK with the warnings answered in order, then Cancel if still open.
    Outcome Enter(CURRENCY_RECORD& record, bool additional, const char* mainClass, const char* smallClass,
                  const std::vector<const char*>& codes, std::vector<int> answers) {
        Outcome outcome = {false, {}, 0};
        // The log of message boxes keeps growing from case to case, so this mark separates the
        // boxes of this run from earlier ones.
        const size_t before = sim.MessageBoxes().size();
        // Answers are queued in the order in which the warnings are expected to appear, and before
        // the dialog opens.
        for (int answer : answers) sim.Script().messageBoxAnswers.push_back(answer);
        sim.Script().modalActions.push_back([&](HWND dialog) {
            const int ids[] = {IDC_CURR_MAIN, IDC_CURR_MAIN_SMALL, IDC_CURR_ADDITIONAL, IDC_CURR_ADDITIONAL_SMALL};
            // Codes go to the fields in the order main, main small, additional, additional small.
            // A shorter list leaves the remaining fields untouched.
            for (size_t i = 0; i < codes.size(); ++i) Type(dialog, ids[i], codes[i]);
            // A dialog that stays open ends without a result of its own once the action is done.
            Click(dialog, IDOK);
            outcome.focus = FocusedId(dialog);
        });
        outcome.ok = RunEditCurrPairDlg(sim.MainWindow(), &record, additional, mainClass, smallClass, nullptr, nullptr);
        for (size_t i = before; i < sim.MessageBoxes().size(); ++i) outcome.boxes.push_back(sim.MessageBoxes()[i].text);
        // Drops answers that were not used, so they cannot answer a warning of the next case.
        sim.Script().messageBoxAnswers.clear();
        return outcome;
    }

    static std::string Missing(const char* code, const char* cls) {
        return Formatted(IDS_INSTRUMENT_NOT_IN_CLASS, code, cls);
    }
};

TEST_F(RolloverCurrencyTest, InstrumentsAreCheckedInTheHostsClasses) {
    const std::string additionalWrong = Formatted(IDS_FIELD_INCORRECT, "Дополнительный");
    struct Case {
        const char* name;
        bool additional;
        const char *mainClass, *smallClass;
        std::vector<const char*> codes;
        std::vector<int> answers;
        bool ok;
        std::vector<std::string> boxes;
        int focus;
    };
    // A code missing from a known class only raises a warning: OK keeps the code, Cancel refuses
    // it and puts the focus on its field. The same code as main and additional is refused
    // outright, with no answer to give. In an unknown class nothing is looked up, so X and Y pass
    // without a box, but X entered twice is still refused. An empty small-lot code raises no
    // warning.
    const Case cases[] = {
        {"all found", true, "CETS", "CETS_SU", {"USD000UTSTOM", "USDRUB_SMALL", "USD000TODTOM", ""}, {}, true, {}, 0},
        {"the same instrument twice", true, "CETS", "", {"USD000UTSTOM", "", "USD000UTSTOM"}, {}, false,
         {additionalWrong}, IDC_CURR_ADDITIONAL},
        {"main missing, cancelled", true, "CETS", "", {"NOPE", "", "USD000TODTOM"}, {IDCANCEL}, false,
         {Missing("NOPE", "CETS")}, IDC_CURR_MAIN},
        {"main missing, confirmed", true, "CETS", "", {"NOPE", "", "USD000TODTOM"}, {IDOK}, true,
         {Missing("NOPE", "CETS")}, 0},
        {"additional missing", true, "CETS", "", {"USD000UTSTOM", "", "NOPE2"}, {IDCANCEL}, false,
         {Missing("NOPE2", "CETS")}, IDC_CURR_ADDITIONAL},
        {"small lots missing, both confirmed", true, "CETS", "CETS_SU", {"USD000UTSTOM", "S1", "USD000TODTOM", "S2"},
         {IDOK, IDOK}, true, {Missing("S1", "CETS_SU"), Missing("S2", "CETS_SU")}, 0},
        {"small lots in a class the host does not know", true, "CETS", "NOCLASS",
         {"USD000UTSTOM", "S1", "USD000TODTOM", "S2"}, {}, true, {}, 0},
        {"additional required", true, "CETS", "", {"USD000UTSTOM", "", ""}, {}, false,
         {Formatted(IDS_FIELD_NOT_DEFINED, "Дополнительный")}, IDC_CURR_ADDITIONAL},
        {"no additional instruments", false, "CETS", "", {"USD000UTSTOM"}, {}, true, {}, 0},
        {"no host class: the same text refused", true, "NOCLASS", "", {"X", "", "X"}, {}, false, {additionalWrong},
         IDC_CURR_ADDITIONAL},
        {"no host class: different texts", true, "NOCLASS", "", {"X", "", "Y"}, {}, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CURRENCY_RECORD record(6, "USD");
        const Outcome outcome = Enter(record, c.additional, c.mainClass, c.smallClass, c.codes, c.answers);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.boxes, c.boxes);
        // Focus is compared only after a refusal, since an accepted dialog has closed and has no
        // field to return to.
        if (!c.ok) {
            EXPECT_EQ(outcome.focus, c.focus);
        }
        std::string expected;
        // Fills the expected text up to four places, so a case with only USD000UTSTOM expects
        // "USD000UTSTOM|||". After a refusal the record must still hold its four empty codes.
        for (size_t i = 0; i < 4; ++i) expected += std::string(i ? "|" : "") + (i < c.codes.size() ? c.codes[i] : "");
        EXPECT_EQ(Joined(record.codes), c.ok ? expected : "|||");
    }
}

TEST_F(RolloverCurrencyTest, TheEditsFollowTheModesAndShowTheRecord) {
    struct Case {
        bool additional;
        const char* smallClass;
        const char* enabled;  // 1011 1540 1329 1542
    };
    // One digit per field, in the order of the ids below. The main field is always enabled, its
    // small-lot field needs a small class, the additional field needs the flag, and the last field
    // needs both. With the flag set and no small class this gives 1010.
    const Case cases[] = {{true, "CETS_SU", "1111"}, {true, "", "1010"}, {false, "CETS_SU", "1100"}, {false, "", "1000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabled);
        CURRENCY_RECORD record(6, "USD");
        record.SetCodes({"M", "MS", "A", "AS"});
        sim.Script().modalActions.push_back([&](HWND dialog) {
            std::string enabled, texts;
            for (int id : {IDC_CURR_MAIN, IDC_CURR_MAIN_SMALL, IDC_CURR_ADDITIONAL, IDC_CURR_ADDITIONAL_SMALL}) {
                enabled += IsWindowEnabled(GetDlgItem(dialog, id)) ? '1' : '0';
                texts += ItemText(dialog, id) + ";";
                EXPECT_EQ(SendDlgItemMessageA(dialog, id, EM_GETLIMITTEXT, 0, 0), 12);
            }
            EXPECT_EQ(enabled, c.enabled);
            // The texts are the same in each mode: a disabled field still shows its code from the
            // record.
            EXPECT_EQ(texts, "M;MS;A;AS;");
            EXPECT_EQ(FocusedId(dialog), IDC_CURR_MAIN);
            Click(dialog, IDCANCEL);
        });
        EXPECT_FALSE(RunEditCurrPairDlg(sim.MainWindow(), &record, c.additional, "CETS", c.smallClass, nullptr, nullptr));
        EXPECT_EQ(Joined(record.codes), "M|MS|A|AS");
    }
}

}  // namespace
