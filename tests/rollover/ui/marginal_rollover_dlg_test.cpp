// The margin positions rollover's launch dialog on a real window: the defaults it shows, the partner
// firms it offers, when its OK button is enabled, the price data it asks for and a cancel that keeps
// and runs nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rollover/margin/marginal_rollover.h"
#include "rollover/ui/marginal_rollover_dlg.h"
#include "resources/resource.h"
#include "framework/host/resources.h"
#include "framework/support/event_bus.h"
#include "dialog_probe.h"
#include "module_fixture.h"
#include "number_field_cases.h"

namespace {

// The launch dialog on a real window: the defaults it shows, the partner firms it offers and when its OK
// button is enabled.
class MarginalRolloverDialogTest : public ModuleTest {
protected:
    // Index 0 is the long side and 1 the short. Only the short side gets a last-used REPO rate, so
    // the dialog has to fall back on MoveMarginalRepoRate0 for the long rate, while the short one
    // shows 0.07 and not its default 0.06. GONE is a class that BuildMarket never adds.
    void SetUp() override {
        Begin("ClosePositionStyle=TypeS\r\nMoveMarginalRepoRate0=0.05\r\nMoveMarginalRepoRate1=0.06\r\n"
              "MoveMarginalRefundRate0=0.01\r\nMoveMarginalRefundRate1=0.02\r\nLastMoveMarginalRepoRate1=0.07\r\n"
              "LastMoveMarginalClass=RPMA,GONE\r\nLastMoveMarginalDonor=DONOR\r\nLastMoveMarginalRepoTerm=3\r\n"
              "MoveMarginalBrokerRef0=MARGIN\r\nOTCBrokerRef0=\r\n" +
              extraIni);
    }
    // RPMA is owned by kFirm, PF2 has it in its class list and PF3 has only TQBR, which gives one
    // firm of each kind for the partner list. The language is fixed because the tests compare
    // window titles and field names in English.
    void BuildMarket() override {
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        HostMarket& m = sim.Market();
        m.AddClass("RPMA", "REPO", kFirm);
        m.AddFirm("PF2", "Lists RPMA", "|TQBR|RPMA");
        m.AddFirm("PF3", "Unrelated", "|TQBR");
        strcpy(m.firms[0].row.name, "B");
    }
    // Appended after the default settings when SetUp runs, so a derived fixture has to fill it
    // earlier, for instance in its constructor.
    std::string extraIni;
};

TEST_F(MarginalRolloverDialogTest, DefaultsFirmsAndTheOkButton) {
    PARTNER_FIRM partner;
    // Starts as true so that the false expected after OK proves the dialog wrote the unticked box
    // back.
    bool previous = true;
    CVantrel_MarginalRolloverDlg dialog(settings, &partner, &previous);
    // The action is queued first because DoModal does not return until the dialog closes; the
    // checks run inside it, on the live window. What the lambda captures by reference must
    // therefore outlive the DoModal call.
    sim.Script().modalActions.push_back([&](HWND hwnd) {
        // The dialogs speak the terminal's language, English here.
        EXPECT_EQ("Marginal rollover", [&] {
            char text[100] = {};
            GetWindowTextA(hwnd, text, sizeof text);
            return std::string(text);
        }());
        // Classes the terminal does not offer for REPO are dropped at opening.
        EXPECT_EQ("", dialog_probe::Text(hwnd, IDC_MR_CLASSES));
        // No last-used rate (1e50): the phase-1 default, as a percentage.
        EXPECT_EQ("5,0000", dialog_probe::Text(hwnd, IDC_MR_REPO_RATE_LONG));
        EXPECT_EQ("7,0000", dialog_probe::Text(hwnd, IDC_MR_REPO_RATE_SHORT));
        EXPECT_EQ("1,00", dialog_probe::Text(hwnd, IDC_MR_REFUND_LONG));
        EXPECT_EQ("2,00", dialog_probe::Text(hwnd, IDC_MR_REFUND_SHORT));
        EXPECT_EQ("DONOR", dialog_probe::Text(hwnd, IDC_MR_DONOR));
        EXPECT_EQ("3", dialog_probe::Text(hwnd, IDC_MR_REPO_TERM));
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(hwnd, IDC_MR_BY_QUANTITY));
        // Phase 2 has no comment for client orders: previous rollovers cannot be told apart.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_MR_PREVIOUS_VOLUMES)));
        EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(hwnd, IDC_MR_PREVIOUS_VOLUMES));
        // OK is off here because the class list opened empty; the remembered donor, term and rates
        // are already filled in.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDOK)));

        // The firm that owns a chosen class and the firm that lists one are offered, the others not.
        HWND combo = GetDlgItem(hwnd, IDC_MR_PARTNER_FIRM);
        SetDlgItemTextA(hwnd, IDC_MR_CLASSES, "RPMA");
        dialog.FillPartnerFirms(IDC_MR_PARTNER_FIRM, {"RPMA"});
        EXPECT_EQ((std::vector<std::string>{"B [MC0001]", "Lists RPMA [PF2]"}), dialog_probe::Items(hwnd, IDC_MR_PARTNER_FIRM));
        EXPECT_EQ("B [MC0001]", dialog_probe::Selected(hwnd, IDC_MR_PARTNER_FIRM));
        dialog.UpdateButtons();
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, IDOK)));

        // The rows run in order on the same window and nothing is reset between them, so a row
        // that disables OK is followed by one that repairs the field. The values left at the end
        // are the ones OK later stores: term 2, donor " D ON ", short rate 1, an empty long refund
        // and class RPMA. A new row must keep OK enabled at the end.
        struct Case {
            int id;
            const char* text;
            bool enabled;
        } cases[] = {
            {IDC_MR_REPO_TERM, "0", false},           {IDC_MR_REPO_TERM, "2", true},
            {IDC_MR_DONOR, "  ", false},              {IDC_MR_DONOR, " D ON ", true},
            {IDC_MR_REPO_RATE_SHORT, "", false},      {IDC_MR_REPO_RATE_SHORT, "1", true},
            {IDC_MR_REFUND_LONG, "", true},           {IDC_MR_CLASSES, "RPMA, ABCDEFGHIJKLM", false},
            {IDC_MR_CLASSES, ", ", false},            {IDC_MR_CLASSES, "RPMA", true},
        };
        for (const Case& c : cases) {
            SetDlgItemTextA(hwnd, c.id, c.text);
            dialog.UpdateButtons();
            EXPECT_EQ(c.enabled, IsWindowEnabled(GetDlgItem(hwnd, IDOK)) != 0) << c.id << " '" << c.text << "'";
        }
        // CB_SETCURSEL sends the dialog no selection notification, so PF2, the second entry, can
        // reach the result only if the dialog reads the combo box itself.
        SendMessageA(combo, CB_SETCURSEL, 1, 0);
        // A line break pasted into a text: OK is refused, naming the field, and nothing of the dialog
        // is kept yet.
        SetDlgItemTextA(hwnd, IDC_MR_MATCHREF, "M\r\n1");
        const size_t boxes = sim.MessageBoxes().size();
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDOK)));
        ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(sim.MessageBoxes().back().text, FormatResText(IDS_FIELD_CONTROL_CHARACTER, "Matchref"));
        EXPECT_EQ(GetFocus(), GetDlgItem(hwnd, IDC_MR_MATCHREF));
        // The donor field already holds " D ON ", yet the remembered donor is still the one from
        // the settings: a refusal in one field must come before any other field is stored.
        EXPECT_STREQ("DONOR", CVantrel_RememberedValues::GetLastMoveMarginalDonor());
        EXPECT_STREQ("", CVantrel_RememberedValues::GetLastMoveMarginalMatchref());
        SetDlgItemTextA(hwnd, IDC_MR_MATCHREF, " M 1 ");
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDOK)));
    });
    ASSERT_EQ(IDOK, dialog.DoModal(sim.MainWindow()));
    EXPECT_EQ("PF2", partner.firmCode);
    EXPECT_EQ("Lists RPMA", partner.firmName);
    // The remaining values trace back to the last edits: " D ON " and " M 1 " lose their inner
    // spaces too, the short rate 1 is a percentage and becomes 0.01, and the empty long refund
    // becomes 0.
    EXPECT_FALSE(previous);
    EXPECT_STREQ("DON", CVantrel_RememberedValues::GetLastMoveMarginalDonor());
    EXPECT_STREQ("M1", CVantrel_RememberedValues::GetLastMoveMarginalMatchref());
    EXPECT_STREQ("PF2", CVantrel_RememberedValues::GetLastMoveMarginalFirm());
    EXPECT_EQ(2, CVantrel_RememberedValues::GetLastMoveMarginalRepoTerm());
    EXPECT_DOUBLE_EQ(0.01, CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(1));
    EXPECT_DOUBLE_EQ(0, CVantrel_RememberedValues::GetLastMoveMarginalRefundRate(0));
    EXPECT_EQ(std::set<std::string>{"RPMA"}, CVantrel_RolloverOptions::GetRolloverClasses(1));
}

// Every number field of the launch dialog through OK (number_field_cases.h): what its rule cannot hold is
// refused naming the field, with nothing remembered; what it takes is remembered exactly as typed, the
// rates as fractions, a compensation left empty as 0.
TEST_F(MarginalRolloverDialogTest, EveryNumberFieldTakesWhatItsRuleHoldsAndNothingElse) {
    number_field_cases::DIALOG_WAY way;
    // Each run opens a new dialog with a valid class and partner firm, so that the number typed by
    // the callback alone decides whether OK goes through. The null pointers mean this caller wants
    // neither the partner nor the previous-volumes choice back.
    way.run = [&](const std::function<void(HWND)>& inside) {
        CVantrel_MarginalRolloverDlg dialog(settings, nullptr, nullptr);
        sim.Script().modalActions.push_back([&](HWND hwnd) {
            SetDlgItemTextA(hwnd, IDC_MR_CLASSES, "RPMA");
            dialog.FillPartnerFirms(IDC_MR_PARTNER_FIRM, {"RPMA"});
            inside(hwnd);
        });
        return dialog.DoModal(sim.MainWindow()) == IDOK;
    };
    way.kept = [](int id) -> double {
        switch (id) {
            case IDC_MR_REPO_RATE_LONG: return CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(0);
            case IDC_MR_REPO_RATE_SHORT: return CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(1);
            case IDC_MR_REFUND_LONG: return CVantrel_RememberedValues::GetLastMoveMarginalRefundRate(0);
            case IDC_MR_REFUND_SHORT: return CVantrel_RememberedValues::GetLastMoveMarginalRefundRate(1);
            // The term is the fallback, so a further number field in the dialog needs its own
            // case; otherwise its typed value would be compared with the term.
            default: return CVantrel_RememberedValues::GetLastMoveMarginalRepoTerm();
        }
    };
    number_field_cases::TypeEveryNumberField(IDD_MARGINAL_ROLLOVER, way);
}

// A rate the dialog refuses makes no order: the launch ends with the dialog cancelled, nothing run.
TEST_F(MarginalRolloverDialogTest, ARefusedRateRunsNothing) {
    sim.Script().modalActions.push_back([](HWND hwnd) {
        // strtod reads "nan" as a number, and ordered comparisons with it are false, so a check
        // that only rejects values below or above a limit would let it through.
        SetDlgItemTextA(hwnd, IDC_MR_REPO_RATE_LONG, "nan");
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // The refused OK leaves the dialog open, so without this cancel the modal loop would not
        // end.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    MARGIN_ORDER_PAIRS pairs;
    MARGIN_BALANCES balances;
    const size_t boxes = sim.MessageBoxes().size();
    EXPECT_FALSE(RunMarginalRollover(sim.MainWindow(), settings, nullptr, {}, pairs, balances));
    ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(sim.MessageBoxes().back().text, FormatResText(IDS_FIELD_INCORRECT, "REPO rate (long)"));
    EXPECT_TRUE(pairs.empty());
    // The settings hold no last-used long rate, so it must still be unset after the refusal.
    EXPECT_EQ(CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(0), kNotSetValue);
}

TEST_F(MarginalRolloverDialogTest, ALastFirmThatIsNotOfferedFallsBack) {
    for (const char* last : {"PF3", "PF2"}) {
        // Set before the dialog is built, so that it opens with this remembered firm. PF3 does not
        // list RPMA, so the selection falls back to the first entry, the class's owner; PF2 is
        // offered and gets selected.
        settings->SetLastMoveMarginalFirm(last);
        CVantrel_MarginalRolloverDlg dialog(settings, nullptr, nullptr);
        std::string selected;
        sim.Script().modalActions.push_back([&](HWND hwnd) {
            dialog.FillPartnerFirms(IDC_MR_PARTNER_FIRM, {"RPMA"});
            selected = dialog_probe::Selected(hwnd, IDC_MR_PARTNER_FIRM);
            SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        EXPECT_EQ(IDCANCEL, dialog.DoModal(sim.MainWindow()));
        EXPECT_EQ(std::string(last) == "PF2" ? "Lists RPMA [PF2]" : "B [MC0001]", selected) << last;
    }
}

TEST_F(MarginalRolloverDialogTest, PriceDataAsksForTheParametersOfTheChosenAndPhaseTwoClasses) {
    HostMarket& m = sim.Market();
    m.AddRepoClass("OTCR", kFirm, {4, 3});
    m.AddClass("EQRP_INFO", "REPO info", kFirm);
    m.AddSecurity("RPMA", "AAA");
    m.AddSecurity("OTCR", "BBB");
    m.AddSecurity("EQRP_INFO", "CCC");
    // OTCR comes from the phase 2 settings and RPMA from the dialog's text, while EQRP_INFO is
    // chosen nowhere and is still asked for.
    settings->SetRolloverClasses(2, {"OTCR"});
    CVantrel_MarginalRolloverDlg dialog(settings, nullptr, nullptr);
    bool first = false, again = true;
    sim.Script().modalActions.push_back([&](HWND hwnd) {
        SetDlgItemTextA(hwnd, IDC_MR_CLASSES, "RPMA");
        // Drops the calls made while the dialog was opening, so the lists below hold only requests
        // made from the event onwards.
        sim.ClearCalls();
        first = FireEvent(kEventPriceData, 0, 0, 0);
        again = FireEvent(kEventPriceData, 0, 0, 0);
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal(sim.MainWindow()));
    EXPECT_TRUE(first) << "the dialog answers the event";
    EXPECT_FALSE(again) << "and answers it once";
    std::vector<std::string> securities, params;
    for (const HostCall& call : sim.CallsTo(host_entry::RequestSecParams)) securities.push_back(call.args);
    for (const HostCall& call : sim.CallsTo(host_entry::RequestClassParam)) params.push_back(call.args);
    // Order matters in both lists: phase 2 classes first, then the chosen ones, then EQRP_INFO.
    // The parameters differ by class: RPMA needs only PREVPRICE, while OTCR also needs RC and
    // marketprice.
    EXPECT_EQ((std::vector<std::string>{"OTCR|BBB", "RPMA|AAA", "EQRP_INFO|CCC"}), securities);
    EXPECT_EQ((std::vector<std::string>{"OTCR|RC", "OTCR|marketprice", "OTCR|PREVPRICE", "RPMA|PREVPRICE",
                                        "EQRP_INFO|RCRUB", "EQRP_INFO|RC", "EQRP_INFO|REPODISCOUNT",
                                        "EQRP_INFO|PREVPRICE"}),
              params);
}

TEST_F(MarginalRolloverDialogTest, CancelStoresNothingAndRunsNothing) {
    sim.Script().modalActions.push_back(
        [](HWND hwnd) { SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    MARGIN_ORDER_PAIRS pairs;
    MARGIN_BALANCES balances;
    // The launch reports a cancel as false and leaves the caller's pairs empty, so the caller has
    // no orders to work with.
    EXPECT_FALSE(RunMarginalRollover(sim.MainWindow(), settings, nullptr, {}, pairs, balances));
    EXPECT_TRUE(pairs.empty());
    EXPECT_STREQ("DONOR", CVantrel_RememberedValues::GetLastMoveMarginalDonor());
}

}  // namespace
