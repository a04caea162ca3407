// The per-client entry dialogs: the client combo over the host's codes and the page's new-client test,
// the "<Default>" entry, the asset share and the rollover rates and terms of a client.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/virtual_list.h"
#include "pickers/client_code_dlgs.h"
#include "number_field_cases.h"
#include "pickers_fixture.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

using Texts = std::vector<std::string>;

// Runs the modal per-client dialogs against four host codes, one of them empty. Each test first
// queues an action in modalActions and then calls a Run function; the action receives the dialog's
// handle, types, clicks and checks the message boxes, and has to end with an accepted OK or a
// Cancel so that the call returns. What the dialog wrote into the caller's entry is checked after
// that. ComboItems reads a list through messages, which works for the system's combo and the
// module's own alike.
class ClientDialogsTest : public PickersTest {
protected:
    void SetUp() override {
        PickersTest::SetUp();
        // The empty code is there to be left out: the lists expected below have no blank entry.
        sim.Market().clientCodes = {"C01", "C02", "", "C03"};
    }
    static Texts ComboItems(HWND combo) {
        Texts items;
        // The buffer below bounds an item to 63 characters, since CB_GETLBTEXT is not told its
        // size.
        for (int i = 0; i < static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0)); ++i) {
            char text[64] = {};
            SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
};

// Two runs with different existing entries. A client that has an entry is missing from the list,
// and the default entry is treated the same way under its key DEFAULT_CLIENT.
TEST_F(ClientDialogsTest, EnterClientOffersDefaultOnceAndRefusesAListedClient) {
    const std::map<std::string, std::string> entries = {{"C02", ""}};
    std::string code;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        HWND combo = GetDlgItem(dialog, IDC_CLIENT_CODE);
        EXPECT_EQ(Text(dialog), "Выбор клиента");
        EXPECT_EQ(ComboItems(combo), (Texts{"<По умолчанию>", "C01", "C03"}));
        EXPECT_TRUE(IsWindowEnabled(combo));
        // C02 is not in the list but can still be typed, so the dialog has to check for an
        // existing entry on OK as well.
        Type(dialog, IDC_CLIENT_CODE, "C02");
        Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(LastBox().text, "Неверно задано значение поля \"Клиент\". Настройки для кода 'C02' уже существуют.");
        EXPECT_EQ(LastBox().caption, "Ошибка");
        EXPECT_EQ(LastBox().flags, static_cast<UINT>(MB_ICONERROR));
        // The focus is expected on the combo's inner edit control, its first child window, not on
        // the combo itself.
        EXPECT_EQ(GetFocus(), GetWindow(combo, GW_CHILD));
        // A text that names no client of the host would make an entry without a client.
        Type(dialog, IDC_CLIENT_CODE, "NOBODY");
        Click(dialog, IDOK);
        EXPECT_EQ(LastBox().text, "Неверно задано значение поля \"Клиент\".");
        // The caller's string is untouched after two refusals; it is filled on an accepted OK.
        EXPECT_TRUE(code.empty());
        // Index 0 is the default entry. Its caption is for display, and the code handed back is
        // the fixed key DEFAULT_CLIENT.
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(RunEnterClientDlg(&code, &entries, sim.MainWindow()));
    EXPECT_EQ(code, "DEFAULT_CLIENT");

    // Now the default has its entry and C02 has none, so the first disappears from the list and
    // the second returns.
    const std::map<std::string, std::string> withDefault = {{"DEFAULT_CLIENT", ""}};
    code.clear();
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(ComboItems(GetDlgItem(dialog, IDC_CLIENT_CODE)), (Texts{"C01", "C02", "C03"}));
        Type(dialog, IDC_CLIENT_CODE, "C03");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(RunEnterClientDlg(&code, &withDefault, sim.MainWindow()));
    EXPECT_EQ(code, "C03");
}

// A client's own entry is kept under a key that is its code: a code of the terminal that cannot be a
// settings key is refused with the reason, in each of the per-client dialogs, and nothing is entered.
TEST_F(ClientDialogsTest, AClientCodeThatCannotBeASettingsKeyIsRefused) {
    // Characters with a meaning of their own in INI text, then a space at the start and at the
    // end.
    const std::vector<std::string> codes = {"C=1", "C[1", "C]1", "C;1", " C1", "C1 "};
    // The codes are made known to the host, so the refusal comes from their spelling and not from
    // an unknown client.
    sim.Market().clientCodes = codes;
    // The three maps stay empty, which rules out the refusal for an existing entry.
    const std::map<std::string, std::string> entries;
    const std::map<std::string, double> shares;
    const std::map<std::string, CLIENT_REPO_PARAMS> records;
    for (const std::string& bad : codes) {
        SCOPED_TRACE("'" + bad + "'");
        const std::string expected = "Неверно задано значение поля \"Клиент\". Настройки для кода '" + bad +
                                     "' не могут быть сохранены";
        // One action serves the three kinds of dialog because they share the client combo's id.
        // The refused dialog stays open, so Cancel ends it and makes the Run function return
        // false.
        auto refuse = [&](HWND dialog) {
            HWND combo = GetDlgItem(dialog, IDC_CLIENT_CODE);
            SetWindowTextA(combo, bad.c_str());
            Click(dialog, IDOK);
            EXPECT_TRUE(IsWindow(dialog));
            // rfind with position 0 tests for a prefix: the text after the expected part is not
            // compared, but it is printed on failure.
            EXPECT_EQ(LastBox().text.rfind(expected, 0), 0u) << LastBox().text;
            EXPECT_EQ(GetFocus(), GetWindow(combo, GW_CHILD));
            Click(dialog, IDCANCEL);
        };
        std::string code;
        sim.Script().modalActions.push_back(refuse);
        EXPECT_FALSE(RunEnterClientDlg(&code, &entries, sim.MainWindow()));
        EXPECT_TRUE(code.empty());
        CLIENT_ASSET_SHARE share;
        // Queued anew before each run, since one queued action serves one dialog.
        sim.Script().modalActions.push_back(refuse);
        EXPECT_FALSE(RunClientAssetPercentDlg(&share, &shares, sim.MainWindow()));
        EXPECT_TRUE(share.clientCode.empty());
        // The four kinds of rollover dialog go through the same check of the code, whichever
        // template they use.
        for (int kind : {0, 1, 2, 3}) {
            CLIENT_REPO_PARAMS record;
            sim.Script().modalActions.push_back(refuse);
            EXPECT_FALSE(RunClientMoveParamsDlg(sim.MainWindow(), &record, &records, kind));
            EXPECT_TRUE(record.clientCode.empty());
        }
    }
}

// With the "VirtualCombo" setting on (its default) the codes go straight into the module's vector of
// the combo box; the box answers, finds and selects as the system's box would.
TEST_F(ClientDialogsTest, EnterClientFillsTheModulesOwnListWhenTheSettingAsks) {
    // Held for the whole test although nothing uses it by name: the setting read on the next line
    // is expected to be on while this object exists.
    const auto vantrelSettings = std::make_unique<CVantrel_Settings>();
    ASSERT_TRUE(CVantrel_FileOnlyValues::GetVirtualCombo());
    const std::map<std::string, std::string> entries = {{"C02", ""}};
    std::string code;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        HWND combo = GetDlgItem(dialog, IDC_CLIENT_CODE);
        EXPECT_TRUE(IsVirtualCombo(combo));
        EXPECT_EQ(ComboItems(combo), (Texts{"<По умолчанию>", "C01", "C03"}));
        // The first entry is already selected when the dialog opens.
        EXPECT_EQ(Text(combo), "<По умолчанию>");
        // The indices follow from the list checked above, where C02 is missing: "C0" meets C01 at
        // 1 and "C03" is at 2. The exact search does not accept a mere beginning, "c0" fails on
        // letter case, and "C1" begins no entry.
        struct {
            UINT message;
            const char* text;
            LRESULT index;
        } finds[] = {{CB_FINDSTRING, "C0", 1},    {CB_FINDSTRING, "C03", 2}, {CB_FINDSTRINGEXACT, "C0", CB_ERR},
                     {CB_FINDSTRING, "c0", CB_ERR}, {CB_FINDSTRING, "C1", CB_ERR}};
        for (const auto& find : finds) {
            // A start index of -1 searches from the top of the list.
            EXPECT_EQ(SendMessageA(combo, find.message, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(find.text)),
                      find.index)
                << find.text;
        }
        Type(dialog, IDC_CLIENT_CODE, "C03");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(RunEnterClientDlg(&code, &entries, sim.MainWindow()));
    EXPECT_EQ(code, "C03");
}

// Covers both uses of the share dialog. An entry that comes with a client code is edited with its
// client locked; one without a code is new and offers the clients that have no share yet.
TEST_F(ClientDialogsTest, AnExistingEntryKeepsItsClientAndItsShareIsAPercentUpToAHundred) {
    const std::map<std::string, double> shares = {{"C01", 0.5}};
    CLIENT_ASSET_SHARE entry{"C01", 0.5};
    // Clears the record of host calls so that the count after the dialog covers this run alone.
    sim.ClearCalls();
    sim.Script().modalActions.push_back([&](HWND dialog) {
        HWND combo = GetDlgItem(dialog, IDC_CLIENT_CODE);
        EXPECT_EQ(ComboItems(combo), (Texts{"C01"}));
        EXPECT_FALSE(IsWindowEnabled(combo));
        // The share is a fraction in the entry and a percentage with two decimals in the field:
        // 0.5 * 100 = 50,00.
        EXPECT_EQ(ItemText(dialog, IDC_ASSET_PERCENT), "50,00");
        struct {
            const char* typed;
            const char* box;  // null: accepted
        } cases[] = {{"", "Не задано значение поля \"Доля активов, %\"."},
                     {"0", "Неверно задано значение поля \"Доля активов, %\"."},
                     {"100,01", "Неверно задано значение поля \"Доля активов, %\"."}};
        // Each refusal leaves the dialog open with the focus in the field, so the next text can be
        // typed straight away. Zero is outside the range, while exactly 100 is accepted further
        // down.
        for (const auto& c : cases) {
            Type(dialog, IDC_ASSET_PERCENT, c.typed);
            Click(dialog, IDOK);
            EXPECT_EQ(LastBox().text, c.box) << c.typed;
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_ASSET_PERCENT)) << c.typed;
        }
        // Three refused attempts have not touched the entry.
        EXPECT_DOUBLE_EQ(entry.share, 0.5);
        Type(dialog, IDC_ASSET_PERCENT, "12,5");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(RunClientAssetPercentDlg(&entry, &shares, sim.MainWindow()));
    EXPECT_EQ(entry.clientCode, "C01");
    EXPECT_DOUBLE_EQ(entry.share, 0.125);
    EXPECT_EQ(sim.CountCalls(host_entry::FioToClientCode), 0);  // an existing entry's client is not looked up again

    // The empty client code makes this a new entry; C01 is missing from its list because shares
    // already has it.
    CLIENT_ASSET_SHARE added;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(ComboItems(GetDlgItem(dialog, IDC_CLIENT_CODE)), (Texts{"C02", "C03"}));
        Type(dialog, IDC_CLIENT_CODE, "C03");
        Type(dialog, IDC_ASSET_PERCENT, "100");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(RunClientAssetPercentDlg(&added, &shares, sim.MainWindow()));
    EXPECT_EQ(added.clientCode, "C03");
    EXPECT_DOUBLE_EQ(added.share, 1.0);
}

TEST_F(ClientDialogsTest, RolloverParametersNeedOneValueAndDropASideLeftEmpty) {
    std::map<std::string, CLIENT_REPO_PARAMS> records;
    CLIENT_REPO_PARAMS record;
    record.clientCode = "C01";
    // Shown as a percentage with four decimals: 0.0712345 * 100 = 7.12345, which appears as
    // 7,1235.
    record.slots[0].repoRate = 0.0712345;
    record.slots[0].repoTerm = 7;
    // Slot 0 is the long side and slot 1 the short one. This side gets a term but no rate, so its
    // rate field opens empty.
    record.slots[1].repoTerm = 120;  // outside the list: kept as an entry of its own
    records["C01"] = record;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, IDC_RATE_LONG_LABEL), "Ставка,% (лонг)");
        EXPECT_EQ(ItemText(dialog, IDC_TERM_SHORT_LABEL), "Срок (шорт)");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_RATE_LONG)));
        EXPECT_EQ(ItemText(dialog, IDC_RATE_LONG), "7,1235");
        EXPECT_EQ(ItemText(dialog, IDC_TERM_LONG), "7");
        EXPECT_EQ(ItemText(dialog, IDC_RATE_SHORT), "");
        EXPECT_EQ(ItemText(dialog, IDC_TERM_SHORT), "120");
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_TERM_LONG, CB_GETCOUNT, 0, 0), 91);
        // Nothing given at all is refused.
        Type(dialog, IDC_RATE_LONG, "");
        // Index 0 of a term list is the empty choice. The short rate is empty from the start, so
        // these three steps leave the dialog without a value.
        SendDlgItemMessageA(dialog, IDC_TERM_LONG, CB_SETCURSEL, 0, 0);
        SendDlgItemMessageA(dialog, IDC_TERM_SHORT, CB_SETCURSEL, 0, 0);
        Click(dialog, IDOK);
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(LastBox().text, "Не задано значение поля \"Ставка,% (шорт)\".");
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_RATE_SHORT));
        // One value is enough: a term on the short side is accepted with its rate still empty.
        // Index 3 gives a term of 3.
        SendDlgItemMessageA(dialog, IDC_TERM_SHORT, CB_SETCURSEL, 3, 0);
        Click(dialog, IDOK);
    });
    // A copy, so the record in the map keeps its term of 120 for the second half of the test.
    CLIENT_REPO_PARAMS edited = records["C01"];
    EXPECT_TRUE(RunClientMoveParamsDlg(sim.MainWindow(), &edited, &records, 0));
    EXPECT_EQ(edited.clientCode, "C01");
    // Checked before slots[1] is read, because operator[] would add a missing side and hide the
    // loss.
    ASSERT_EQ(edited.slots.size(), 1u);
    EXPECT_EQ(edited.slots.count(0), 0u);
    EXPECT_EQ(edited.slots[1].repoTerm, 3);
    // 1e50 is what an empty rate field leaves in the entry.
    EXPECT_DOUBLE_EQ(edited.slots[1].repoRate, 1e50);

    // OK without a change keeps a term outside the list; the long side has no entry, so its rate is off.
    CLIENT_REPO_PARAMS kept = records["C01"];
    // Without slot 0 the dialog opens with the long rate disabled.
    kept.slots.erase(0);
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_RATE_LONG)));
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(RunClientMoveParamsDlg(sim.MainWindow(), &kept, &records, 0));
    EXPECT_EQ(kept.slots[1].repoTerm, 120);
}

// Kind 3 uses a dialog without terms. Unlike kind 0, it takes no entry with a rate missing: the
// short one is asked for first, then the long one.
TEST_F(ClientDialogsTest, FxRolloverParametersRequireTheShortRateAndShowTwoDecimals) {
    std::map<std::string, CLIENT_REPO_PARAMS> records;
    records["C01"].clientCode = "C01";
    CLIENT_REPO_PARAMS record;
    record.rolloverKind = 3;
    // Two decimals here instead of four: 0.0512 is shown as 5,12.
    record.slots[0].repoRate = 0.0512;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        EXPECT_EQ(GetDlgItem(dialog, IDC_TERM_LONG), nullptr);
        EXPECT_EQ(ComboItems(GetDlgItem(dialog, IDC_CLIENT_CODE)), (Texts{"C02", "C03"}));
        EXPECT_EQ(ItemText(dialog, IDC_RATE_LONG), "5,12");
        Type(dialog, IDC_CLIENT_CODE, "C02");
        Click(dialog, IDOK);
        EXPECT_EQ(LastBox().text, "Не задано значение поля \"Ставка,% (шорт)\".");
        Type(dialog, IDC_RATE_SHORT, "4,5");
        Type(dialog, IDC_RATE_LONG, "");
        Click(dialog, IDOK);
        EXPECT_EQ(LastBox().text, "Не задано значение поля \"Ставка,% (лонг)\".");
        // C02 is already chosen in the dialog, yet the refusals have written nothing to the
        // record.
        EXPECT_TRUE(record.clientCode.empty());
        Type(dialog, IDC_RATE_LONG, "6");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(RunClientMoveParamsDlg(sim.MainWindow(), &record, &records, 3));
    EXPECT_EQ(record.clientCode, "C02");
    EXPECT_DOUBLE_EQ(record.slots[0].repoRate, 0.06);
    EXPECT_DOUBLE_EQ(record.slots[1].repoRate, 0.045);
    // The dialog has no field for a term, so the term stays marked as not set.
    EXPECT_EQ(record.slots[1].repoTerm, kNotSetInt);
}

// Every number field of the share's and the rates' editors through OK (number_field_cases.h): what a
// field's rule cannot hold is refused naming the field and the entry stays as it was; what it takes goes
// into the entry exactly as typed, as a fraction; an empty rate gives the side none.
TEST_F(ClientDialogsTest, EveryNumberFieldTakesWhatItsRuleHoldsAndNothingElse) {
    const std::map<std::string, double> shares = {{"C01", 0.5}};
    CLIENT_ASSET_SHARE share{"C01", 0.5};
    // Tells the shared number field check how to open this dialog and where to find the result:
    // run queues the given action and returns the dialog's answer, and kept reads the value from
    // the entry.
    number_field_cases::DIALOG_WAY shareWay;
    shareWay.run = [&](const std::function<void(HWND)>& inside) {
        sim.Script().modalActions.push_back(inside);
        return RunClientAssetPercentDlg(&share, &shares, sim.MainWindow());
    };
    // The field's id is ignored, since the entry has a single number. It is the fraction, not the
    // percentage typed.
    shareWay.kept = [&](int) { return share.share; };
    number_field_cases::TypeEveryNumberField(IDD_CLIENT_ASSET_PERCENT, shareWay);

    // Kinds 0 and 3 open the two different templates, one with terms and four decimals, the other
    // with rates alone and two.
    for (int kind : {0, 3}) {
        SCOPED_TRACE(kind);
        std::map<std::string, CLIENT_REPO_PARAMS> records;
        CLIENT_REPO_PARAMS record;
        record.clientCode = "C01";
        record.rolloverKind = kind;
        record.slots[0].repoRate = 0.05;
        record.slots[1].repoRate = 0.06;
        records["C01"] = record;
        number_field_cases::DIALOG_WAY way;
        way.run = [&](const std::function<void(HWND)>& inside) {
            // Both sides offered, as the page hands an entry that has them.
            record.slots[0];
            // A side dropped by an earlier run is added again here with no rate; without it the
            // side's rate field would be disabled and could not be tested. Sides that exist are
            // left as they are.
            record.slots[1];
            sim.Script().modalActions.push_back(inside);
            return RunClientMoveParamsDlg(sim.MainWindow(), &record, &records, kind);
        };
        way.kept = [&](int id) {
            // Looked up with find, because operator[] would create the side that the dialog has
            // just dropped.
            const auto side = record.slots.find(id == IDC_RATE_LONG ? 0 : 1);
            return side == record.slots.end() ? kNotSetValue : side->second.repoRate;
        };
        // The number of decimals each template shows for a rate, as in 5,12 and 7,1235 above.
        way.decimals = [kind](int) { return kind == 3 ? 2 : 4; };
        number_field_cases::TypeEveryNumberField(kind == 3 ? IDD_CLIENT_MOVE_PARAMS_SHORT : IDD_CLIENT_MOVE_PARAMS, way);
    }
}

}  // namespace
