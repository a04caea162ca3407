// The closing-instruments picker on its real dialog over the simulated terminal, opened as the rule
// editor opens it: which instruments each view option, closing type and permission lists and which
// boxes are open, codes the host does not know, filters, moving and ordering, the instrument-list file
// (import, export and the messages of both), actualization from the host's derivatives positions,
// and what the rule gets on OK and on Cancel.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "closing/ui/close_rule_dlg.h"
#include "closing/ui/select_close_securities_dlg.h"
#include "../closing_fixture.h"
#include "dialog_probe.h"
#include "framework/host/resources.h"
#include "host_test.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

using closing_test::Permissions;

// The bits are one permission per character. The view test below shows their effect by position:
// clearing the last drops the option SiOP, and clearing the fourth drops the futures and the
// option alike. AtUcp is stored as 1 or 0; with closing type 0, a 1 adds the derivatives to the
// spot and currency instruments.
CLOSE_INSTRUMENT_PARAMS Params(const char* bits, int closingType, bool atUcp = false) {
    CLOSE_INSTRUMENT_PARAMS params;
    params.Permissions = Permissions(bits);
    params.ClosingType = closingType;
    params.AtUcp = atUcp ? 1 : 0;
    return params;
}

// The texts of a list box (of its chosen items only) joined by blanks.
std::string ListTexts(HWND dialog, int id, bool chosenOnly = false) {
    // Reads the items from the list box itself, top to bottom, so a comparison checks the order as
    // well as the contents. An empty list gives an empty string. Items are parted by a single
    // blank, which is why the fixture's codes and names are single words.
    HWND list = GetDlgItem(dialog, id);
    std::string joined;
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // LB_GETSEL answers a positive number for a chosen item, 0 for one not chosen and LB_ERR,
        // which is negative, on failure; the last two are both skipped.
        if (chosenOnly && SendMessageA(list, LB_GETSEL, i, 0) <= 0) continue;
        // LB_GETTEXT takes no buffer size, so an item must stay below 256 characters including its
        // terminating zero.
        char text[256] = {};
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        joined += (joined.empty() ? "" : " ") + std::string(text);
    }
    return joined;
}

using dialog_probe::Checked;
using dialog_probe::Enabled;
// A click as the user makes it: a disabled button ignores it.
using dialog_probe::Click;
using dialog_probe::Text;

// Selects the items with these texts (only them) and tells the dialog.
void SelectItems(HWND dialog, int id, const std::vector<std::string>& texts) {
    HWND list = GetDlgItem(dialog, id);
    // Index -1 addresses every item of a multiple-selection list, so whatever an earlier step
    // chose is dropped first.
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    for (const std::string& text : texts) {
        // Starting at -1 searches the list from its top. The whole text must match, but letter
        // case does not count.
        const LRESULT index = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.c_str()));
        // A fatal assertion leaves only this helper: the notification below is not sent, and the
        // calling test goes on with its next step.
        ASSERT_NE(index, LB_ERR) << text;
        SendMessageA(list, LB_SETSEL, TRUE, index);
    }
    // A list box does not notify its parent when the selection is changed by message, so the
    // notification a mouse click would cause is sent by hand. Without it the dialog would not
    // learn of the new selection, and checks of its buttons would see the state from before.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// Types into a filter edit and lets its timer run out at once.
void Filter(HWND dialog, int id, const char* text) {
    // The edit's control id doubles as the id of its timer, so the WM_TIMER sent below stands for
    // the end of the typing delay. Setting the text alone leaves the list as it was.
    SetDlgItemTextA(dialog, id, text);
    SendMessageA(dialog, WM_TIMER, static_cast<WPARAM>(id), 0);
}

// Writes a rule's list in the form the tests compare: codes in their saved order, parted by
// blanks, with groups in square brackets. The brackets come from the isBaseAsset flag, so a group
// that lost its flag shows up as a difference. An empty list gives an empty string.
std::string Codes(const std::vector<RULE_INSTRUMENT>& list) {
    std::string text;
    for (const RULE_INSTRUMENT& item : list) {
        text += (text.empty() ? "" : " ") + (item.isBaseAsset ? "[" + std::string(item.code) + "]" : item.code);
    }
    return text;
}

// The reverse of Codes: a code in square brackets becomes a group. Each code must have at least
// one character, because its first one is read without a check.
std::vector<RULE_INSTRUMENT> Rule(std::initializer_list<const char*> codes) {
    std::vector<RULE_INSTRUMENT> list;
    for (const char* code : codes) {
        const std::string text = code;
        const bool group = text.front() == '[';
        // The brackets are cut off and only the flag remembers them: "[Si]" has 4 characters, so 2
        // are taken from position 1, giving "Si" with the flag set.
        list.emplace_back(group ? text.substr(1, text.size() - 2).c_str() : code, group);
    }
    return list;
}

// Builds the expected counter text from the string resource, so the tests do not depend on its
// wording. The resource has to hold one integer placeholder for the count.
std::string Counter(int formatId, int count) {
    char text[128];
    snprintf(text, sizeof text, LoadResString(formatId).c_str(), count);
    return text;
}

// Opened in binary mode so that line ends arrive unchanged and an exported file can be compared
// byte for byte. A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::string bytes;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t read;
        while ((read = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, read);
        fclose(file);
    }
    return bytes;
}

// Gives each test a small market with a case for every view option: shares and a bond, a currency
// pair, two currencies, two futures and an option. The expected lists in the tests are worked out
// from exactly these instruments, so adding one here changes many of them.
class CloseSecurities : public HostTest {
protected:
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        sim.MdiClient();
        HostMarket& m = market;
        // USD comes from a name list and not from a security, so it has no separate name: it reads
        // USD whether codes or names are shown.
        m.nameLists[5] = {"USD"};
        m.AddClass("TQBR");
        m.AddSecurity("TQBR", "SBER", "Sberbank").row.type = 1;
        m.AddSecurity("TQBR", "GAZP", "Gazprom").row.type = 1;
        m.AddSecurity("TQBR", "OFZ", "Bond").row.type = 2;
        m.AddClass("CETS").row.type = 7;
        // Listed only while the currency pairs option is on, which is why USDRUB is absent from
        // most of the expected lists.
        m.AddSecurity("CETS", "USDRUB", "Dollar").row.type = 7;
        m.AddClass("CURR");
        m.AddSecurity("CURR", "EUR", "Euro").row.type = 18;
        m.AddClass("SPBFUT");
        // The last argument is the underlying, which becomes the group: SiH5 belongs to [Si] and
        // RIH5 to [RTSI].
        m.AddDerivative("SPBFUT", "SiH5", 3, "", "Si");
        m.AddDerivative("SPBFUT", "RIH5", 3, "", "RTSI");
        m.AddClass("SPBOPT");
        // The option's underlying is itself a futures contract, so its group is [SiH5], beside the
        // plain instrument SiH5. Only the brackets tell the two apart in a list.
        m.AddDerivative("SPBOPT", "SiOP", 4, "SPBFUT", "SiH5");
    }
    void FinishTest() override { settings.reset(); }

    // Opens the picker on the list and flag and runs the action inside it; whether it ended with OK.
    bool Pick(const CLOSE_INSTRUMENT_PARAMS& params, std::vector<RULE_INSTRUMENT>& list, unsigned char& onlyFixed,
              std::function<void(HWND)> action) {
        // Proves that the dialog came up. If it never opened, the expectations inside the action
        // would be skipped and the test could pass without checking anything.
        bool ran = false;
        // Queued before the dialog is run, because the call below returns only once the dialog is
        // closed. The action therefore has to end with a click on OK or Cancel. The captures by
        // reference stay valid, since this function is still on the stack while the action runs.
        sim.Script().modalActions.push_back([&](HWND dialog) {
            ran = true;
            action(dialog);
        });
        // The list and the flag go in as the rule's present values and hold the result afterwards:
        // changed on OK, untouched on Cancel.
        const bool ok = RunSelectCloseSecuritiesDlg(nullptr, params, &list, &onlyFixed);
        EXPECT_TRUE(ran);
        return ok;
    }

    std::unique_ptr<CVantrel_Settings> settings;
    TempFolder folder;
    // All permissions and closing type 2 without AtUcp: the available list then offers RIH5, SiH5
    // and SiOP and nothing from the spot or currency classes.
    const CLOSE_INSTRUMENT_PARAMS derivatives = Params("1111111", 2);
};

TEST_F(CloseSecurities, ViewOptionsClosingTypeAndPermissionsDecideWhatIsListedAndWhatIsOpen) {
    // The boxes in this order: 1378 1482 1379 1380 1381 1385 1382 1383 1384.
    const int boxes[] = {IDC_CLOSE_SEC_SHOW_SPOT,  IDC_CLOSE_SEC_SHOW_CURR_PAIRS, IDC_CLOSE_SEC_SHOW_CURRENCY,
                         IDC_CLOSE_SEC_SHOW_FUT,   IDC_CLOSE_SEC_BASE_ASSET,      IDC_CLOSE_SEC_ONLY_FIXED,
                         IDC_CLOSE_SEC_ACTUALIZE,  IDC_CLOSE_SEC_IMPORT,          IDC_CLOSE_SEC_EXPORT};
    // In checked and enabled, character n stands for box n of the array above. For example,
    // "111000010" means that the three spot and currency options and the import button are open,
    // and the other five are not.
    struct Case {
        const char* permissions;
        int closingType;
        bool atUcp, pairsOn, baseOn;
        const char* listed;
        const char* checked;
        const char* enabled;
    };
    // The fifth row swaps contracts for their underlyings: RIH5, SiH5 and SiOP become [RTSI], [Si]
    // and [SiH5]. The sixth has every stored option on but no permission, so nothing is listed and
    // no box is ticked: a permission outweighs a remembered option. Import is open in every row.
    // Export is shut in every row, and the rule's list is empty throughout.
    const Case cases[] = {
        {"1111111", 0, false, false, false, "EUR GAZP OFZ SBER USD", "101000000", "111000010"},
        {"1111111", 0, true, false, false, "EUR GAZP OFZ RIH5 SBER SiH5 SiOP USD", "101100000", "111111110"},
        {"1111110", 0, true, false, false, "EUR GAZP OFZ RIH5 SBER SiH5 USD", "101100000", "111111110"},
        {"1111111", 2, false, false, false, "RIH5 SiH5 SiOP", "000100000", "000111110"},
        {"1111111", 2, false, false, true, "[RTSI] [Si] [SiH5]", "000110000", "000111110"},
        {"0000000", 0, true, true, true, "", "000000000", "000000010"},
        {"0010000", 1, false, true, false, "EUR USD", "001000000", "001000010"},
        {"0100000", 1, false, true, false, "GAZP OFZ SBER USDRUB", "110000000", "110000010"},
        // Derivatives are not offered without their permission, whatever the closing type.
        {"1110111", 2, true, false, false, "", "000000000", "000000010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.permissions) + " type " + std::to_string(c.closingType) + " ucp " +
                     std::to_string(c.atUcp) + " base " + std::to_string(c.baseOn));
        // The dialog stores what its boxes showed: every option is set again for each case.
        CVantrel_RememberedValues::SetSelCloseSecDlgShowSecName(false);
        CVantrel_RememberedValues::SetSelCloseSecDlgShowSpot(true);
        CVantrel_RememberedValues::SetSelCloseSecDlgShowCurrency(true);
        CVantrel_RememberedValues::SetSelCloseSecDlgShowFut(true);
        CVantrel_RememberedValues::SetSelCloseSecDlgShowCurrPairs(c.pairsOn);
        CVantrel_RememberedValues::SetSelCloseSecDlgShowBaseActive(c.baseOn);
        std::vector<RULE_INSTRUMENT> list;
        unsigned char onlyFixed = 0;
        EXPECT_FALSE(Pick(Params(c.permissions, c.closingType, c.atUcp), list, onlyFixed, [&](HWND dialog) {
            // 992 is the list of available instruments; 997, used in the later tests, is the list
            // of selected ones.
            EXPECT_EQ(ListTexts(dialog, 992), c.listed);
            std::string checked, enabled;
            for (int id : boxes) {
                checked += Checked(dialog, id) ? '1' : '0';
                enabled += Enabled(dialog, id) ? '1' : '0';
            }
            EXPECT_EQ(checked, c.checked);
            EXPECT_EQ(enabled, c.enabled);
            EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_CLOSE_SEC_AVAILABLE_FILTER, EM_GETLIMITTEXT, 0, 0), 32);
            EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_CLOSE_SEC_SELECTED_FILTER, EM_GETLIMITTEXT, 0, 0), 32);
            Click(dialog, IDCANCEL);
        }));
    }
}

TEST_F(CloseSecurities, UnknownCodesStayWithAWarningAndGroupsKeepTheirWholeCode) {
    // An underlying whose bracketed code, cut to 12 characters, is that of the rule's group below.
    market.AddDerivative("SPBFUT", "LONGF", 3, "", "ABCDEFGHIJKM");
    struct Case {
        int closingType;
        std::vector<RULE_INSTRUMENT> rule;
        const char* selected;
        bool warned;
        const char* saved;
    };
    const Case cases[] = {
        {0, Rule({"SBER", "GONE"}), "SBER GONE", true, "SBER GONE"},
        {2, Rule({"SiH5", "SiZ4"}), "SiH5 SiZ4", true, "SiH5 SiZ4"},
        // A group the host resolves has a name and raises no warning; an unknown group does.
        {2, Rule({"[Si]", "RIH5"}), "[Si] RIH5", false, "[Si] RIH5"},
        {2, Rule({"[ABCDEFGHIJKL]"}), "[ABCDEFGHIJKL]", true, "[ABCDEFGHIJKL]"},
        {0, Rule({"EUR", "USD"}), "EUR USD", false, "EUR USD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Codes(c.rule));
        // A copy, because the picker writes its result into the list on OK.
        std::vector<RULE_INSTRUMENT> list = c.rule;
        unsigned char onlyFixed = 0;
        EXPECT_TRUE(Pick(Params("1111111", c.closingType), list, onlyFixed, [&](HWND dialog) {
            EXPECT_EQ(ListTexts(dialog, 997), c.selected);
            EXPECT_EQ(Text(dialog, IDC_CLOSE_SEC_WARNING), c.warned ? LoadResString(IDS_NOT_TRADED_WARNING) : "");
            Click(dialog, IDOK);
        }));
        EXPECT_EQ(Codes(list), c.saved);
    }
}

// The instruments the host knows are shared between pickers; the codes it does not know belong to the
// picker whose rule holds them.
TEST_F(CloseSecurities, UnknownCodesTakeTheirSortedPlaceAndStayWithTheirPicker) {
    // The available list is sorted by the text it shows, so the expected order holds only with
    // names switched off.
    CVantrel_RememberedValues::SetSelCloseSecDlgShowSecName(false);
    std::vector<RULE_INSTRUMENT> list = Rule({"SBER", "GONE", "ABC"});
    unsigned char onlyFixed = 0;
    Pick(Params("1111111", 0), list, onlyFixed, [&](HWND dialog) {
        // Clearing sends the rule's codes to the available list, including GONE and ABC, which the
        // host does not know. Only there can their sorted place be seen.
        Click(dialog, kIdClearButton);
        Filter(dialog, IDC_CLOSE_SEC_AVAILABLE_FILTER, "G");
        EXPECT_EQ(ListTexts(dialog, 992), "GAZP GONE");
        Filter(dialog, IDC_CLOSE_SEC_AVAILABLE_FILTER, "");
        EXPECT_EQ(ListTexts(dialog, 992), "ABC EUR GAZP GONE OFZ SBER USD");
        Click(dialog, IDC_CLOSE_SEC_SHOW_NAMES);
        // GONE and ABC have no name and go on showing their code. Sorting ignores letter case:
        // Gazprom comes before GONE because a precedes o, while a plain byte comparison would put
        // the capital O first.
        EXPECT_EQ(ListTexts(dialog, 992), "ABC Bond Euro Gazprom GONE Sberbank USD");
        // Switched back because the option is stored even on Cancel, and the second picker below
        // expects codes.
        Click(dialog, IDC_CLOSE_SEC_SHOW_NAMES);
        Click(dialog, IDCANCEL);
    });
    // With an empty rule the second picker must list neither ABC nor GONE; finding them there
    // would mean the first picker had left them in the shared instruments.
    list.clear();
    Pick(Params("1111111", 0), list, onlyFixed, [&](HWND dialog) {
        EXPECT_EQ(ListTexts(dialog, 992), "EUR GAZP OFZ SBER USD");
        Click(dialog, IDCANCEL);
    });
}

TEST_F(CloseSecurities, NamesAreShownForInstrumentsAndNeverForGroups) {
    CVantrel_RememberedValues::SetSelCloseSecDlgShowSecName(true);
    std::vector<RULE_INSTRUMENT> list = Rule({"SBER", "[Si]"});
    unsigned char onlyFixed = 0;
    Pick(Params("1111111", 0, true), list, onlyFixed, [&](HWND dialog) {
        EXPECT_EQ(ListTexts(dialog, 997), "Sberbank [Si]");
        EXPECT_NE(ListTexts(dialog, 992).find("Gazprom"), std::string::npos);
        Click(dialog, IDC_CLOSE_SEC_SHOW_NAMES);
        EXPECT_EQ(ListTexts(dialog, 997), "SBER [Si]");
        Click(dialog, IDCANCEL);
    });
    // The option stays as the dialog left it, after Cancel too.
    EXPECT_FALSE(CVantrel_RememberedValues::GetSelCloseSecDlgShowSecName());
}

TEST_F(CloseSecurities, AFilteredSelectionRemovesExactlyWhatIsRemovedAndLocksTheWholeListCommands) {
    // Deliberately not in alphabetical order: the selected list keeps the rule's order and is not
    // sorted like the available one.
    std::vector<RULE_INSTRUMENT> list = Rule({"SBER", "GAZP", "OFZ", "EUR"});
    unsigned char onlyFixed = 0;
    EXPECT_TRUE(Pick(Params("1111111", 0, true), list, onlyFixed, [&](HWND dialog) {
        // Typing changes nothing until the edit's timer runs out.
        SetDlgItemTextA(dialog, IDC_CLOSE_SEC_SELECTED_FILTER, "z");
        EXPECT_EQ(ListTexts(dialog, 997), "SBER GAZP OFZ EUR");
        Filter(dialog, IDC_CLOSE_SEC_SELECTED_FILTER, "z");
        // The filter finds its text anywhere in an item and ignores case: "z" keeps GAZP and OFZ.
        // The counter still says 4, since it counts the selection and not the rows shown.
        EXPECT_EQ(ListTexts(dialog, 997), "GAZP OFZ");
        EXPECT_EQ(Text(dialog, 987), Counter(IDS_SELECTED_COUNT, 4));
        // An item is chosen in both lists, so a button that is shut below is shut because of the
        // filter and not for want of a selection.
        SelectItems(dialog, 992, {"RIH5"});
        SelectItems(dialog, 997, {"GAZP"});
        for (int id : {994, 993, 996, 998, 999, IDC_CLOSE_SEC_IMPORT, IDC_CLOSE_SEC_EXPORT, IDC_CLOSE_SEC_ACTUALIZE}) {
            EXPECT_FALSE(Enabled(dialog, id)) << id;
        }
        ASSERT_TRUE(Enabled(dialog, 995));
        Click(dialog, 995);
        EXPECT_EQ(ListTexts(dialog, 997), "OFZ");
        EXPECT_EQ(Text(dialog, 987), Counter(IDS_SELECTED_COUNT, 3));
        EXPECT_NE(ListTexts(dialog, 992).find("GAZP"), std::string::npos);
        // Removing every shown item is not clearing the selection.
        SelectItems(dialog, 997, {"OFZ"});
        Click(dialog, 995);
        // SBER and EUR are hidden by the filter and not part of the removal, so the count drops
        // from 3 to 2 and not to 0.
        EXPECT_EQ(Text(dialog, 987), Counter(IDS_SELECTED_COUNT, 2));
        Filter(dialog, IDC_CLOSE_SEC_SELECTED_FILTER, "");
        EXPECT_EQ(ListTexts(dialog, 997), "SBER EUR");
        EXPECT_TRUE(Enabled(dialog, 996));
        // The available filter hides without changing the count.
        Filter(dialog, IDC_CLOSE_SEC_AVAILABLE_FILTER, "sb");
        EXPECT_EQ(ListTexts(dialog, 992), "");
        // Both words must occur in an item, in any order: RIH5 holds "h5" and "r", while SiH5
        // lacks the "r".
        Filter(dialog, IDC_CLOSE_SEC_AVAILABLE_FILTER, "h5 r");
        EXPECT_EQ(ListTexts(dialog, 992), "RIH5");
        // Eight instruments are on offer, and two of them, SBER and EUR, are still selected, which
        // leaves 6 although the filter shows one.
        EXPECT_EQ(Text(dialog, 986), Counter(IDS_AVAILABLE_COUNT, 6));
        Click(dialog, IDOK);
    }));
    EXPECT_EQ(Codes(list), "SBER EUR");
}

TEST_F(CloseSecurities, MovingAndOrderingGiveTheSavedOrder) {
    std::vector<RULE_INSTRUMENT> list = Rule({"SBER"});
    unsigned char onlyFixed = 1;
    EXPECT_TRUE(Pick(derivatives, list, onlyFixed, [&](HWND dialog) {
        EXPECT_TRUE(Checked(dialog, IDC_CLOSE_SEC_ONLY_FIXED));
        SelectItems(dialog, 992, {"RIH5", "SiH5"});
        Click(dialog, 993);
        // Several items arrive from the last chosen to the first.
        EXPECT_EQ(ListTexts(dialog, 997), "SBER SiH5 RIH5");
        SelectItems(dialog, 997, {"RIH5"});
        Click(dialog, 998);
        // The second click works without choosing again, because a moved item stays chosen. RIH5
        // climbs from third place to first, one place per click.
        Click(dialog, 998);
        EXPECT_EQ(ListTexts(dialog, 997), "RIH5 SBER SiH5");
        Click(dialog, 994);
        EXPECT_EQ(ListTexts(dialog, 992), "");
        EXPECT_EQ(ListTexts(dialog, 997), "RIH5 SBER SiH5 SiOP");
        // Unchecking the derivatives also unchecks the groups and the fixed-list flag.
        Click(dialog, IDC_CLOSE_SEC_BASE_ASSET);
        Click(dialog, IDC_CLOSE_SEC_SHOW_FUT);
        EXPECT_FALSE(Checked(dialog, IDC_CLOSE_SEC_BASE_ASSET));
        EXPECT_FALSE(Checked(dialog, IDC_CLOSE_SEC_ONLY_FIXED));
        Click(dialog, IDOK);
    }));
    // Switching the derivatives view off does not touch the selection: the contracts already
    // chosen are saved all the same.
    EXPECT_EQ(Codes(list), "RIH5 SBER SiH5 SiOP");
    EXPECT_EQ(onlyFixed, 0);
    EXPECT_FALSE(CVantrel_RememberedValues::GetSelCloseSecDlgShowFut());
}

TEST_F(CloseSecurities, MovedItemsTakeTheirSortedPlaceAndEveryListKeepsWhatIsChosenInIt) {
    std::vector<RULE_INSTRUMENT> list = Rule({"SBER"});
    unsigned char onlyFixed = 0;
    EXPECT_TRUE(Pick(derivatives, list, onlyFixed, [&](HWND dialog) {
        EXPECT_EQ(ListTexts(dialog, 992), "RIH5 SiH5 SiOP");
        SelectItems(dialog, 997, {"SBER"});
        SelectItems(dialog, 992, {"SiH5"});
        Click(dialog, 993);
        EXPECT_EQ(ListTexts(dialog, 992), "RIH5 SiOP");
        EXPECT_EQ(ListTexts(dialog, 997), "SBER SiH5");
        // The arriving SiH5 is not chosen, and SBER keeps its mark, although the move was made
        // from the other list.
        EXPECT_EQ(ListTexts(dialog, 997, true), "SBER");
        // A removed item goes back between the others, in the available list's order.
        SelectItems(dialog, 992, {"SiOP"});
        SelectItems(dialog, 997, {"SiH5"});
        Click(dialog, 995);
        EXPECT_EQ(ListTexts(dialog, 992), "RIH5 SiH5 SiOP");
        EXPECT_EQ(ListTexts(dialog, 992, true), "SiOP");
        Click(dialog, 994);
        // Adding everything also runs from the last item to the first: RIH5 SiH5 SiOP arrive
        // behind SBER as SiOP SiH5 RIH5.
        EXPECT_EQ(ListTexts(dialog, 997), "SBER SiOP SiH5 RIH5");
        // Down: each chosen item passes the one after it, and stays chosen.
        SelectItems(dialog, 997, {"SBER", "SiH5"});
        Click(dialog, 999);
        // The lower item has to move first: SiH5 passes RIH5, then SBER passes SiOP. SiH5 is now
        // last and has nothing left to pass, so the down button shuts.
        EXPECT_EQ(ListTexts(dialog, 997), "SiOP SBER RIH5 SiH5");
        EXPECT_EQ(ListTexts(dialog, 997, true), "SBER SiH5");
        EXPECT_FALSE(Enabled(dialog, 999));
        Click(dialog, IDOK);
    }));
    EXPECT_EQ(Codes(list), "SiOP SBER RIH5 SiH5");
}

TEST_F(CloseSecurities, CancelKeepsTheRuleButStoresTheViewOptions) {
    std::vector<RULE_INSTRUMENT> list = Rule({"SBER"});
    unsigned char onlyFixed = 1;
    EXPECT_FALSE(Pick(derivatives, list, onlyFixed, [&](HWND dialog) {
        Click(dialog, 994);
        // Inside the dialog this also takes away the tick of the fixed-list box, yet the caller's
        // flag must still be 1 after Cancel. Only the view option itself is stored.
        Click(dialog, IDC_CLOSE_SEC_SHOW_FUT);
        Click(dialog, IDCANCEL);
    }));
    EXPECT_EQ(Codes(list), "SBER");
    EXPECT_EQ(onlyFixed, 1);
    EXPECT_FALSE(CVantrel_RememberedValues::GetSelCloseSecDlgShowFut());
}

TEST_F(CloseSecurities, ImportFiles) {
    const std::string big = folder.File("big.txt");
    {
        HANDLE file = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        LARGE_INTEGER size;
        size.QuadPart = kMaxInstrumentListFileSize + 1;
        // Placing the end of the file one byte past the limit gives it that size without any data
        // being written.
        SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        CloseHandle(file);
    }
    struct Case {
        const char* name;
        std::string path;
        const char* selected;  // null: refused, the list as it was
        int message;
    };
    const std::string missing = folder.File("missing.txt");
    // An import replaces the selection: in the second case SBER is gone and only OFZ EUR remain.
    // Blank entries are skipped, and both kinds of line end are accepted. The bracketed group of
    // 14 characters passes; the item of 15 makes the whole file refused, including the valid SBER
    // before it.
    const Case cases[] = {
        {"one code per line", folder.NewFile("lines", ".txt", "SBER\r\n\r\n  GAZP  \r\n[Si]\n\nRIH5\r\n"),
         "SBER GAZP [Si] RIH5", 0},
        {"commas, a leading one, blanks", folder.NewFile("commas", ".txt", ", OFZ , ,EUR,"), "OFZ EUR", 0},
        {"a group of a long code", folder.NewFile("group", ".txt", "[ABCDEFGHIJKL]"), "[ABCDEFGHIJKL]", 0},
        {"a 15-character item", folder.NewFile("long", ".txt", "SBER\r\nABCDEFGHIJKLMNO\r\n"), nullptr,
         IDS_INCORRECT_FILE_FORMAT},
        {"empty", folder.NewFile("empty", ".txt", ""), nullptr, IDS_INCORRECT_FILE_FORMAT},
        {"blanks only", folder.NewFile("blank", ".txt", " , \r\n \r\n"), nullptr, IDS_INCORRECT_FILE_FORMAT},
        {"larger than any list", big, nullptr, IDS_INCORRECT_FILE_FORMAT},
        {"unreadable", missing, nullptr, IDS_FILE_OPEN_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RULE_INSTRUMENT> list = Rule({"SBER"});
        unsigned char onlyFixed = 0;
        // The simulated terminal keeps the message boxes of all cases so far, so each case
        // compares against the number it started with.
        const size_t boxes = sim.MessageBoxes().size();
        sim.Script().chosenFile = c.path;
        Pick(Params("1111111", 2, true), list, onlyFixed, [&](HWND dialog) {
            Click(dialog, IDC_CLOSE_SEC_IMPORT);
            EXPECT_EQ(ListTexts(dialog, 997), c.selected ? c.selected : "SBER");
            Click(dialog, IDOK);
        });
        EXPECT_EQ(Codes(list), c.selected ? c.selected : "SBER");
        if (c.message) {
            ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
            const std::string expected = LoadResString(c.message);
            // Only the first line of the resource string is compared literally, since the shown
            // message also carries the file's path. If the string has no line break, find gives
            // npos and the whole of it is used.
            const std::string prefix = expected.substr(0, expected.find('\n'));
            EXPECT_EQ(sim.MessageBoxes().back().text.substr(0, prefix.size()), prefix);
            EXPECT_NE(sim.MessageBoxes().back().text.find(c.path), std::string::npos);
            EXPECT_EQ(sim.MessageBoxes().back().caption, LoadResString(IDS_ERROR_CAPTION));
        } else {
            EXPECT_EQ(sim.MessageBoxes().size(), boxes);
        }
    }
    // The file is chosen to be opened.
    const std::vector<HostCall> choices = sim.CallsTo(host_entry::SelectFile);
    ASSERT_FALSE(choices.empty());
    // The last argument of the call, after the final bar, tells the two uses apart: 0 for import
    // and 1 for export, as the next test checks.
    EXPECT_EQ(choices.back().args.substr(choices.back().args.rfind('|') + 1), "0");
}

TEST_F(CloseSecurities, ExportIsReadBackByteForByteAskedBeforeOverwritingAndImportedAgain) {
    const std::string path = folder.File("export.txt");
    std::vector<RULE_INSTRUMENT> list = Rule({"SBER", "[ABCDEFGHIJKL]", "SiH5"});
    unsigned char onlyFixed = 0;
    sim.Script().chosenFile = path;
    Pick(derivatives, list, onlyFixed, [&](HWND dialog) {
        Click(dialog, IDC_CLOSE_SEC_EXPORT);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(ReadFile(path), "SBER, [ABCDEFGHIJKL], SiH5");
    // The file did not exist before, so it is written without a question. The export also stands
    // although the picker was then cancelled.
    EXPECT_TRUE(sim.MessageBoxes().empty());
    const std::vector<HostCall> choices = sim.CallsTo(host_entry::SelectFile);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].args.substr(choices[0].args.rfind('|') + 1), "1");

    // A file that holds something: Cancel keeps it, OK overwrites it.
    list = Rule({"RIH5"});
    // Cancel has to come first: it is checked against the contents of the first export, which the
    // OK round then replaces with RIH5.
    for (int answer : {IDCANCEL, IDOK}) {
        sim.Script().messageBoxAnswers.push_back(answer);
        Pick(derivatives, list, onlyFixed, [&](HWND dialog) {
            Click(dialog, IDC_CLOSE_SEC_EXPORT);
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(ReadFile(path), answer == IDOK ? "RIH5" : "SBER, [ABCDEFGHIJKL], SiH5");
        ASSERT_FALSE(sim.MessageBoxes().empty());
        EXPECT_EQ(sim.MessageBoxes().back().caption, LoadResString(IDS_ATTENTION));
    }

    // Written again and imported: the same list.
    DeleteFileA(path.c_str());
    list = Rule({"SBER", "[ABCDEFGHIJKL]", "SiH5"});
    Pick(derivatives, list, onlyFixed, [&](HWND dialog) {
        Click(dialog, IDC_CLOSE_SEC_EXPORT);
        Click(dialog, IDCANCEL);
    });
    std::vector<RULE_INSTRUMENT> imported;
    EXPECT_TRUE(Pick(derivatives, imported, onlyFixed, [&](HWND dialog) {
        Click(dialog, IDC_CLOSE_SEC_IMPORT);
        Click(dialog, IDOK);
    }));
    EXPECT_EQ(Codes(imported), "SBER [ABCDEFGHIJKL] SiH5");
    EXPECT_EQ(imported[1].isBaseAsset, true);
}

TEST_F(CloseSecurities, ActualizeTakesTheHostsDerivativesPositions) {
    // Positions in a known futures contract, in one covered by a selected group, in an option (not
    // permitted here) and in a code the host does not know.
    market.AddHolding("F1", "A1", "SiH5", 3);
    market.AddHolding("F1", "A2", "RIH5", 1);
    market.AddHolding("F1", "A3", "SiOP", 1);
    market.AddHolding("F1", "A4", "NONE", 1);
    // SiH5 is held by two clients, A1 and A5, yet must appear in the selection once.
    market.AddHolding("F1", "A5", "SiH5", 2);
    std::vector<RULE_INSTRUMENT> list = Rule({"SiZ4", "[RTSI]", "SBER"});
    unsigned char onlyFixed = 0;
    EXPECT_TRUE(Pick(Params("1111110", 2), list, onlyFixed, [&](HWND dialog) {
        EXPECT_EQ(ListTexts(dialog, 992), "RIH5 SiH5");
        Click(dialog, IDC_CLOSE_SEC_ACTUALIZE);
        // The contract the host no longer knows is gone; RIH5 stays out, covered by its group.
        EXPECT_EQ(ListTexts(dialog, 997), "[RTSI] SBER SiH5");
        EXPECT_EQ(ListTexts(dialog, 992), "RIH5");
        EXPECT_EQ(Text(dialog, 986), Counter(IDS_AVAILABLE_COUNT, 1));
        // With the unknown contract gone nothing untraded is left.
        EXPECT_EQ(Text(dialog, IDC_CLOSE_SEC_WARNING), "");
        Click(dialog, IDOK);
    }));
    EXPECT_EQ(Codes(list), "[RTSI] SBER SiH5");
}

TEST_F(CloseSecurities, TheRuleEditorOpensThePickerOnItsWorkingList) {
    CLOSE_POS_RULE rule;
    rule.TemplateType = 1;
    rule.Reserve = 10;
    // Closing type 2 makes the picker offer derivatives, which the step with RIH5 below depends
    // on.
    rule.ClosingType = 2;
    rule.PropPos = 0;
    rule.FutRiskParam = 28;
    rule.SetName("R1");
    rule.SecOrder = Rule({"SBER"});
    const CLOSE_PERMISSIONS all = Permissions("1111111");
    const CLOSE_POS_RULE_SET none;
    // The editor, then the picker inside it, then the editor again.
    sim.Script().modalActions.push_back([&](HWND editor) {
        // Queued from inside the editor's action and before the click that opens the picker,
        // because that click returns only after the picker has closed. By the next line the
        // picker's result is already in the editor.
        sim.Script().modalActions.push_back([&](HWND picker) {
            SelectItems(picker, 992, {"RIH5"});
            Click(picker, 993);
            Click(picker, IDC_CLOSE_SEC_ONLY_FIXED);
            Click(picker, IDOK);
        });
        // Click passes over a disabled button without a word, so the button's state is checked
        // first; otherwise the picker would not open and its action would stay in the queue.
        ASSERT_TRUE(Enabled(editor, IDC_RULE_SELECT_INSTRUMENTS));
        Click(editor, IDC_RULE_SELECT_INSTRUMENTS);
        EXPECT_EQ(Text(editor, IDC_RULE_INSTRUMENTS), "SBER, RIH5");
        // Not the rule's until the editor's OK.
        EXPECT_EQ(Codes(rule.SecOrder), "SBER");
        Click(editor, IDOK);
    });
    EXPECT_TRUE(EditCloseRule(nullptr, &rule, false, &all, &none));
    EXPECT_EQ(Codes(rule.SecOrder), "SBER RIH5");
    // The flag ticked in the picker reaches the rule by the same way as the list, through the
    // editor's OK.
    EXPECT_EQ(rule.UseOnlyFixedFutList, 1);
}

}  // namespace
