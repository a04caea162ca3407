// The two-list pickers and the clients combo boxes on real windows: what each picker lists, what
// moving, "Add all", "Clear", Up and Down do and what OK and Cancel leave in the caller's containers;
// the combo before and after its deferred fill, with nothing, one or several clients chosen, the
// clients its filter or the market gate reject, the count row, and the pickers behind "...".
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/ui/edit_table_dialog.h"
#include "framework/ui/virtual_list.h"
#include "model/market_table.h"
#include "pickers/clients_combo.h"
#include "pickers/selection_dlgs.h"
#include "pickers_fixture.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

using Texts = std::vector<std::string>;

// Runs the two-list pickers and the client combos on real windows and checks both the rows shown
// and the containers left to the caller. Pickers are driven by actions queued before the modal
// call: choose rows, click a button, then OK or Cancel. The combo tests run for three kinds of
// combo and follow parts of one path: fill with the full set and the chosen clients, notify to
// trigger the deferred fill, pick a row, open the picker. The derivatives market is off
// throughout, which is what the gate acts on.
class ComboSettings : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_virtualCombo;
};

// Apart from the code and market type the fields are fixed, so keys in these tests sort by code.
FIRM_CLIENT_TAG Key(const char* code, uint8_t marketType = 0) {
    return FIRM_CLIENT_TAG("MC0001", code, "EQTV", marketType, 4);
}
// Expected rows go through the key's own ToString, so the tests do not fix how a client is written
// out.
std::string Shown(const FIRM_CLIENT_TAG& key) { return key.ToString(CVantrel_FileOnlyValues::GetOfflineMode()); }

Texts ListTexts(HWND list) {
    Texts texts;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

// Asks the combo by messages alone, so the same helper serves the plain, sorted and virtual kinds.
Texts ComboTexts(HWND combo) {
    Texts texts;
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

std::string Current(HWND combo) {
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // No selection is CB_ERR, -1; the marker keeps it apart from a row with empty text.
    if (index < 0) return "<none>";
    char text[256] = {};
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

void Choose(HWND dialog, int listId, std::initializer_list<int> indexes) {
    HWND list = GetDlgItem(dialog, listId);
    // Index -1 clears the whole selection first, so just the given rows end up chosen. LB_SETSEL
    // sends the dialog no LBN_SELCHANGE.
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    for (int index : indexes) SendMessageA(list, LB_SETSEL, TRUE, index);
}

class SelectionTest : public PickersTest {
protected:
    void SetUp() override {
        PickersTest::SetUp();
        settings = std::make_unique<ComboSettings>();
        SetMarketEnabled(kStockMarketId, 1);
        SetMarketEnabled(kFxMarketId, 1);
        SetMarketEnabled(kDerivativesMarketId, 0);
    }
    void TearDown() override {
        settings.reset();
        // The market switch is global state, not part of the settings object, so it is turned back
        // on for later tests.
        SetMarketEnabled(kDerivativesMarketId, 1);
        PickersTest::TearDown();
    }
    std::unique_ptr<ComboSettings> settings;
};

// ----- pickers

TEST_F(SelectionTest, ClassesPickerNamesKnownClassesAndChangesTheSelectionOnlyOnOk) {
    // Two of the classes are known to the terminal; XXXX is not and is listed by its bare code.
    sim.Market().AddClass("TQBR", "Shares");
    sim.Market().AddClass("CETS", "Currency");
    const std::set<std::string> available = {"CETS", "TQBR", "XXXX"};
    // ZZZZ is chosen but not available: it is not listed, OK drops it and Cancel leaves it in the
    // set.
    std::set<std::string> selected = {"CETS", "ZZZZ"};
    // Cancel runs first, because it must leave the set as it was for the second pass.
    for (bool confirm : {false, true}) {
        sim.Script().modalActions.push_back([&](HWND d) {
            EXPECT_EQ(ListTexts(GetDlgItem(d, kIdAvailableList)), (Texts{"TQBR [Shares]", "XXXX"}));
            EXPECT_EQ(ListTexts(GetDlgItem(d, kIdSelectedList)), (Texts{"CETS [Currency]"}));
            EXPECT_EQ(ItemText(d, kIdAvailableCaption), "Доступно (2)");
            Choose(d, kIdAvailableList, {1});
            Click(d, kIdAddButton);
            EXPECT_EQ(ListTexts(GetDlgItem(d, kIdSelectedList)), (Texts{"CETS [Currency]", "XXXX"}));
            Click(d, confirm ? IDOK : IDCANCEL);
        });
        EXPECT_EQ(RunSelectClassesDlg(sim.MainWindow(), available, selected), confirm);
        EXPECT_EQ(selected, confirm ? (std::set<std::string>{"CETS", "XXXX"}) : (std::set<std::string>{"CETS", "ZZZZ"}));
    }
}

TEST_F(SelectionTest, ClientsPickerMovesScatteredAllAndNothingKeepingBothListsSortedWithoutRepeats) {
    std::set<FIRM_CLIENT_TAG> available;
    for (const char* code : {"A1", "A2", "A3", "A4", "A5", "A6", "A7"}) available.insert(Key(code));
    std::set<FIRM_CLIENT_TAG> selected = {Key("A4"), Key("Z9")};
    sim.Script().modalActions.push_back([&](HWND d) {
        HWND left = GetDlgItem(d, kIdAvailableList);
        HWND right = GetDlgItem(d, kIdSelectedList);
        EXPECT_EQ(ListTexts(right), (Texts{Shown(Key("A4"))}));
        // Seven clients less the chosen A4; Z9 is not available, so it appears on neither side.
        EXPECT_EQ(ListTexts(left).size(), 6u);
        Choose(d, kIdAvailableList, {0, 2, 5});  // A1, A3, A7
        Click(d, kIdAddButton);
        EXPECT_EQ(ListTexts(right), (Texts{Shown(Key("A1")), Shown(Key("A3")), Shown(Key("A4")), Shown(Key("A7"))}));
        EXPECT_EQ(ListTexts(left), (Texts{Shown(Key("A2")), Shown(Key("A5")), Shown(Key("A6"))}));
        EXPECT_EQ(ItemText(d, kIdSelectedCaption), "Выбрано (4)");
        Choose(d, kIdSelectedList, {1, 3});  // A3, A7 back
        Click(d, kIdRemoveButton);
        // Three left plus two back; A3 returns between A2 and A5 and not at the end.
        EXPECT_EQ(ListTexts(left).size(), 5u);
        EXPECT_EQ(ListTexts(left)[1], Shown(Key("A3")));
        Click(d, kIdAddAllButton);
        EXPECT_TRUE(ListTexts(left).empty());
        EXPECT_EQ(ListTexts(right).size(), 7u);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kIdAddAllButton)));
        Click(d, kIdClearButton);
        EXPECT_TRUE(ListTexts(right).empty());
        EXPECT_EQ(ListTexts(left).size(), 7u);
        // Typing a client code in a list selects nothing.
        SendMessageA(left, LB_SETSEL, FALSE, -1);
        SendMessageA(left, WM_CHAR, 'A', 0);
        EXPECT_EQ(SendMessageA(left, LB_GETSELCOUNT, 0, 0), 0);
        Choose(d, kIdAvailableList, {6});
        Click(d, kIdAddButton);
        Click(d, IDOK);
    });
    CVantrel_SelectClientsDlg picker(available, selected);
    EXPECT_EQ(picker.DoModal(sim.MainWindow()), IDOK);
    EXPECT_EQ(selected, (std::set<FIRM_CLIENT_TAG>{Key("A7")}));
}

TEST_F(SelectionTest, FindSortedPositionGivesTheIndexOrTheInsertionPlace) {
    const FIRM_CLIENT_TAG b = Key("B"), d = Key("D"), f = Key("F"), a = Key("A"), e = Key("E"), g = Key("G");
    const ClientKeyVector keys = {&b, &d, &f};
    // A value no search gives, so a place that was not written would show.
    int position = -5;
    EXPECT_EQ(FindSortedPosition(&d, keys, FIRM_CLIENT_TAG::Compare, &position), 1);
    EXPECT_EQ(FindSortedPosition(&a, keys, FIRM_CLIENT_TAG::Compare, &position), -1);
    EXPECT_EQ(position, 0);
    // E falls between D at 1 and F at 2, so it would go in at 2; G gives 3, the size, which is
    // still a valid insertion place.
    EXPECT_EQ(FindSortedPosition(&e, keys, FIRM_CLIENT_TAG::Compare, &position), -1);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(FindSortedPosition(&g, keys, FIRM_CLIENT_TAG::Compare, &position), -1);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(FindSortedPosition(&g, ClientKeyVector(), FIRM_CLIENT_TAG::Compare, &position), -1);
    EXPECT_EQ(position, 0);
}

TEST_F(SelectionTest, DonorsArriveLastFirstAndUpAndDownSetTheOrderThatOkReturns) {
    const std::set<FIRM_CLIENT_TAG> available = {Key("a"), Key("b"), Key("c"), Key("d")};
    // x is not available, so it is not listed and is gone after OK.
    std::vector<FIRM_CLIENT_TAG> selected = {Key("x")};
    sim.Script().modalActions.push_back([&](HWND d) {
        HWND right = GetDlgItem(d, kIdSelectedList);
        EXPECT_TRUE(ListTexts(right).empty());
        Choose(d, kIdAvailableList, {0, 1, 2});
        Click(d, kIdAddButton);
        // The rows a, b, c chosen together arrive reversed, unlike in the sorted clients picker.
        EXPECT_EQ(ListTexts(right), (Texts{Shown(Key("c")), Shown(Key("b")), Shown(Key("a"))}));
        Choose(d, kIdSelectedList, {2});
        // Choose raises no notification, so the test sends it; the buttons follow the selection
        // from it, and Down goes off on the last row.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(kIdSelectedList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(right));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kIdDownButton)));
        // The selection travels with the row, so repeated clicks move the same client: c b a, then
        // c a b, then a c b.
        Click(d, kIdUpButton);
        Click(d, kIdUpButton);
        EXPECT_EQ(ListTexts(right), (Texts{Shown(Key("a")), Shown(Key("c")), Shown(Key("b"))}));
        Click(d, kIdDownButton);
        EXPECT_EQ(ListTexts(right), (Texts{Shown(Key("c")), Shown(Key("a")), Shown(Key("b"))}));
        Click(d, IDOK);
    });
    CVantrel_SelectDonorsDlg picker(available, selected);
    EXPECT_EQ(picker.DoModal(sim.MainWindow()), IDOK);
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_STREQ(selected[0].GetClientCode(), "c");
    EXPECT_STREQ(selected[1].GetClientCode(), "a");
    EXPECT_STREQ(selected[2].GetClientCode(), "b");
}

// ----- the combo

enum class ComboKind { kPlain, kSorted, kVirtual };

// Nonzero lets the client pass, so the strcmp result is compared with 0.
int RejectC3(const FIRM_CLIENT_TAG& client, LPARAM) { return strcmp(client.GetClientCode(), "C3") != 0; }

class ClientsComboTest : public SelectionTest, public testing::WithParamInterface<ComboKind> {
protected:
    void SetUp() override {
        SelectionTest::SetUp();
        settings->m_virtualCombo = GetParam() == ComboKind::kVirtual;
        owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST;
        if (GetParam() != ComboKind::kPlain) style |= CBS_SORT;
        combo = CreateWindowExA(0, "COMBOBOX", "", style, 0, 0, 200, 150, owner, nullptr, nullptr, nullptr);
        if (GetParam() == ComboKind::kVirtual) AttachVirtualCombo(combo, ComboCompareItemText);
        // C1, C2 spot; C3 rejected by the filter; C4 derivatives only (its market is off); C5 spot.
        all = {Key("C1"), Key("C2"), Key("C3"), Key("C4", 2), Key("C5")};
    }
    void TearDown() override {
        // The parameters belong to the combo, so they are freed while it exists; destroying the
        // owner takes the child combo with it.
        FreeClientsComboParams(combo);
        DestroyWindow(owner);
        SelectionTest::TearDown();
    }
    // Just the combo, the code and the selection are passed: the full set, gate and filter were
    // given to FillClientsCombo and are kept with the combo.
    void Notify(int code, std::set<FIRM_CLIENT_TAG>* selected) { OnClientsComboNotify(combo, code, selected); }
    void Pick(int index, std::set<FIRM_CLIENT_TAG>* selected) {
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the handler is called by hand.
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Notify(CBN_SELCHANGE, selected);
    }

    HWND owner = nullptr;
    HWND combo = nullptr;
    std::set<FIRM_CLIENT_TAG> all;
};

TEST_P(ClientsComboTest, NothingChosenListsNothingUntilTheDropDownThenTheGatedAndFilteredClientsInSetOrder) {
    std::set<FIRM_CLIENT_TAG> selected;
    FillClientsCombo(combo, &all, &selected, 1, RejectC3, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Current(combo), "<none>");
    Notify(CBN_DROPDOWN, &selected);
    // C3 falls to the filter and C4 to its switched-off market, so index 1 is C2.
    EXPECT_EQ(ComboTexts(combo), (Texts{Shown(Key("C1")), Shown(Key("C2")), Shown(Key("C5"))}));
    Pick(1, &selected);
    EXPECT_EQ(selected, (std::set<FIRM_CLIENT_TAG>{Key("C2")}));
}

TEST_P(ClientsComboTest, OneChosenClientShowsAloneAndStaysSelectedAfterTheFill) {
    std::set<FIRM_CLIENT_TAG> selected = {Key("C5")};
    FillClientsCombo(combo, &all, &selected, 1, RejectC3, 0);
    EXPECT_EQ(ComboTexts(combo), (Texts{Shown(Key("C5"))}));
    EXPECT_EQ(Current(combo), Shown(Key("C5")));
    // Focus triggers the fill as well as the drop-down. C5 moves from row 0 to row 2, and the
    // selection moves with it.
    Notify(CBN_SETFOCUS, &selected);
    EXPECT_EQ(ComboTexts(combo).size(), 3u);
    EXPECT_EQ(Current(combo), Shown(Key("C5")));
}

TEST_P(ClientsComboTest, AClientTheFilterOrTheGateRejectsStaysChosenButIsNotSelected) {
    std::set<FIRM_CLIENT_TAG> filtered = {Key("C3")};
    FillClientsCombo(combo, &all, &filtered, 1, RejectC3, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Current(combo), "<none>");
    EXPECT_EQ(filtered.size(), 1u);

    std::set<FIRM_CLIENT_TAG> gated = {Key("C4", 2)};
    FillClientsCombo(combo, &all, &gated, 1, RejectC3, 0);
    // The filter is already applied when the single client is shown, but the market gate is not:
    // C4 is visible until the full fill drops it. In both cases the caller's set is left alone.
    EXPECT_EQ(Current(combo), Shown(Key("C4", 2)));
    Notify(CBN_DROPDOWN, &gated);
    EXPECT_EQ(Current(combo), "<none>");
    EXPECT_EQ(ComboTexts(combo).size(), 3u);
    EXPECT_EQ(gated.size(), 1u);
}

TEST_P(ClientsComboTest, SeveralChosenShowTheCountRowFirstWhichChangesNothingWhenChosen) {
    std::set<FIRM_CLIENT_TAG> selected = {Key("C1"), Key("C2"), Key("C5")};
    FillClientsCombo(combo, &all, &selected, 1, RejectC3, 0);
    EXPECT_EQ(ComboTexts(combo), (Texts{"<Выбрано 3>"}));
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 0, 0), kCountRowData);
    Notify(CBN_DROPDOWN, &selected);
    EXPECT_EQ(ComboTexts(combo), (Texts{"<Выбрано 3>", Shown(Key("C1")), Shown(Key("C2")), Shown(Key("C5"))}));
    Pick(0, &selected);
    EXPECT_EQ(selected.size(), 3u);
    // The count row shifts the clients by one, so index 2 is C2. Picking a client replaces the
    // whole choice, and the count row goes.
    Pick(2, &selected);
    EXPECT_EQ(selected, (std::set<FIRM_CLIENT_TAG>{Key("C2")}));
    EXPECT_EQ(ComboTexts(combo), (Texts{Shown(Key("C1")), Shown(Key("C2")), Shown(Key("C5"))}));
}

TEST_P(ClientsComboTest, TheCountRowGroupsThousands) {
    std::set<FIRM_CLIENT_TAG> many;
    for (int i = 0; i < 1500; ++i) many.insert(Key(("K" + std::to_string(i)).c_str()));
    // One set serves as both list and choice; a null filter rejects nothing.
    FillClientsCombo(combo, &many, &many, 1, nullptr, 0);
    EXPECT_EQ(Current(combo), "<Выбрано 1 500>");
}

TEST_P(ClientsComboTest, ThePickerChangesComboAndSelectionOnlyOnOkAndKeepsChosenClientsAvailable) {
    std::set<FIRM_CLIENT_TAG> selected = {Key("C3")};
    FillClientsCombo(combo, &all, &selected, 1, RejectC3, 0);
    Texts offered;
    sim.Script().modalActions.push_back([&](HWND d) {
        offered = ListTexts(GetDlgItem(d, kIdAvailableList));
        Choose(d, kIdAvailableList, {0, 1});
        Click(d, kIdAddButton);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(ChooseClientsForCombo(combo, &selected), 0);
    // C3 is missing here because chosen clients stand in the right list; it is there although the
    // filter rejects it.
    EXPECT_EQ(offered, (Texts{Shown(Key("C1")), Shown(Key("C2")), Shown(Key("C5"))}));
    EXPECT_EQ(selected, (std::set<FIRM_CLIENT_TAG>{Key("C3")}));
    EXPECT_EQ(Current(combo), "<none>");
    sim.Script().modalActions.push_back([&](HWND d) {
        EXPECT_EQ(ListTexts(GetDlgItem(d, kIdSelectedList)), (Texts{Shown(Key("C3"))}));
        Choose(d, kIdAvailableList, {0, 1});
        Click(d, kIdAddButton);
        Click(d, IDOK);
    });
    // C3 stays chosen beside the added C1 and C2, so the count row says 3 with one of them
    // rejected by the filter.
    EXPECT_EQ(ChooseClientsForCombo(combo, &selected), 1);
    EXPECT_EQ(selected.size(), 3u);
    EXPECT_EQ(Current(combo), "<Выбрано 3>");
    // OK with nothing chosen empties the combo's choice.
    sim.Script().modalActions.push_back([&](HWND d) {
        Click(d, kIdClearButton);
        Click(d, IDOK);
    });
    // The result tells OK from Cancel, not whether a client was chosen.
    EXPECT_EQ(ChooseClientsForCombo(combo, &selected), 1);
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(Current(combo), "<none>");
}

TEST_P(ClientsComboTest, TheDonorsComboKeepsTheOrderOfItsList) {
    std::vector<FIRM_CLIENT_TAG> donors = {Key("C5"), Key("C1")};
    FillDonorsCombo(combo, &all, &donors, 1, nullptr, 0);
    EXPECT_EQ(Current(combo), "<Выбрано 2>");
    sim.Script().modalActions.push_back([&](HWND d) {
        // Donors already chosen are listed in the caller's order, C5 before C1; they are neither
        // sorted nor reversed on opening.
        EXPECT_EQ(ListTexts(GetDlgItem(d, kIdSelectedList)), (Texts{Shown(Key("C5")), Shown(Key("C1"))}));
        Choose(d, kIdSelectedList, {0});
        Click(d, kIdRemoveButton);
        Click(d, IDOK);
    });
    EXPECT_EQ(ChooseDonorsForCombo(combo, &donors), 1);
    ASSERT_EQ(donors.size(), 1u);
    EXPECT_STREQ(donors[0].GetClientCode(), "C1");
    EXPECT_EQ(Current(combo), Shown(Key("C1")));
    // Without this fill row 3 would not exist. No filter is given here, so C3 is listed and the
    // rows are C1, C2, C3, C5; the gate still drops C4.
    OnDonorsComboNotify(combo, CBN_DROPDOWN, &donors);
    SendMessageA(combo, CB_SETCURSEL, 3, 0);
    OnDonorsComboNotify(combo, CBN_SELCHANGE, &donors);
    ASSERT_EQ(donors.size(), 1u);
    EXPECT_STREQ(donors[0].GetClientCode(), "C5");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClientsComboTest,
                         testing::Values(ComboKind::kPlain, ComboKind::kSorted, ComboKind::kVirtual));

}  // namespace
