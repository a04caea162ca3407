// Every text a dialog or a settings page takes for a transaction field of fixed room (a matchref 10
// characters, a code 12, an orders' comment 34): a rollover once sent such a text cut ("NIGHT-ROLL-0617"
// went as "NIGHT-ROLL"), a reference its partner does not match. The longest text that fits is taken
// whole; one character more is refused at OK, naming the field and its room, with the focus on the field,
// and nothing of it is kept.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/vantrel_module.h"
#include "resources/fx_rollover_pages_ids.h"
#include "resources/margin_rollover_pages_ids.h"
#include "resources/move_pos_dlg_ids.h"
#include "resources/resource.h"
#include "resources/rollover_pages_ids.h"
#include "rollover/margin/marginal_rollover.h"
#include "rollover/common/rollover_params.h"
#include "rollover/ui/marginal_rollover_dlg.h"
#include "rollover/ui/move_pos_dlg.h"
#include "settings/fx_settings.h"
#include "sheet_pages_fixture.h"

namespace {

bool PassingCheck(HWND, const ROLLOVER_PARAMS&, bool, ROLLOVER_RESULT&) { return true; }

class TransactionFieldRoomTest : public SheetPagesTest {
public:
    void BuildMarket() override {
        sim.SetTradeDate(20240311);  // a Monday
        HostMarket& m = sim.Market();
        m.AddRepoClass("RPMA", "MC0002", {3});
        m.AddRepoClass("OTCR", "MC0002", {4, 3});
        m.AddRepoClass("RPRS", kFirm, {1});
        m.AddFirm("MC0002", "Partner bank", "|RPMA|OTCR|");
        m.AddFirm("PF1", "Partner", "|RPRS|");
        m.AddTradeAccount(kFirm, "R01", "|RPRS|");
        AddClient("C1", 0, 4, -100);
        AddClient("D1", 0, 4, 1000);
    }
    void Open() {
        OpenSheet("ClosePositionStyle=TypeS\r\nLastMoveMarginalClass=RPMA\r\nLastMoveMarginalFirm=MC0002\r\n"
                  "LastMoveMarginalDonor=D1\r\nLastMoveMarginalRepoTerm=1\r\nMoveMarginalBrokerRef0=MR\r\n"
                  "OTCBrokerRef0=OTC\r\nMovingClasses=RPRS\r\nSuspendedMakeOrdersDelayMs=60000\r\n"
                  "[Vantrel2_Donors]\r\nMC0001=D1\r\n"
                  "[VantrelFX]\r\nRolloverFx=1\r\nUseTwoStepSchema=1\r\nRepoRate0=0.05\r\nRepoRate1=0.05\r\n");
        sheet.PressCancel();
        Pass();
        module->SetPositionRolloverRun(PassingCheck);
    }
    std::string FileKey(const char* section, const char* key) const { return IniValue(iniPath, section, key); }
};

// Where a field is: the page of the settings tree a number of pages below the page of this title, or a
// dialog.
enum class Place { Page, LaunchDialog, PositionDialog };

struct RoomField {
    const char* name;
    Place place;
    const char* title;  // the page's title above it
    int below;          // how far below that page
    int id;
    const char* label;
    int room;
    // What is kept once OK took the text: a key of the settings file, or what the dialog handed on.
    std::function<std::string(TransactionFieldRoomTest&)> kept;
};

}  // namespace

TEST_F(TransactionFieldRoomTest, EveryFieldRefusesAtOkATextLongerThanItsRoomAndTakesOneThatFitsWhole) {
    Open();
    std::string reference, firstCode, secondCode;
    const RoomField fields[] = {
        {"position rollover, long comment", Place::Page, "Position rollover", 2, IDC_RP_COMMENT_LONG, "Comment", 34,
         [](TransactionFieldRoomTest& t) { return t.FileKey("Vantrel2", "BrokerRef0"); }},
        {"position rollover, short comment", Place::Page, "Position rollover", 2, IDC_RP_COMMENT_SHORT, "Comment", 34,
         [](TransactionFieldRoomTest& t) { return t.FileKey("Vantrel2", "BrokerRef1"); }},
        {"margin rollover phase 1, clients' comment", Place::Page, "Margin positions rollover", 3, IDC_MP_CLIENT_COMMENT,
         "for clients", 34, [](TransactionFieldRoomTest& t) { return t.FileKey("Vantrel2", "MoveMarginalBrokerRef0"); }},
        {"margin rollover phase 1, donors' comment", Place::Page, "Margin positions rollover", 3, IDC_MP_DONOR_COMMENT,
         "for donors", 34, [](TransactionFieldRoomTest& t) { return t.FileKey("Vantrel2", "MoveMarginalBrokerRef1"); }},
        {"margin rollover phase 2, clients' comment", Place::Page, "Margin positions rollover", 6, IDC_MP_CLIENT_COMMENT,
         "for clients", 34, [](TransactionFieldRoomTest& t) { return t.FileKey("Vantrel2", "OTCBrokerRef0"); }},
        {"margin rollover phase 2, donors' comment", Place::Page, "Margin positions rollover", 6, IDC_MP_DONOR_COMMENT,
         "for donors", 34, [](TransactionFieldRoomTest& t) { return t.FileKey("Vantrel2", "OTCBrokerRef1"); }},
        {"FX rollover, long comment", Place::Page, "FX position rollover", 1, IDC_RP_COMMENT_LONG, "Comment", 34,
         [](TransactionFieldRoomTest& t) { return t.FileKey("VantrelFX", "BrokerRef0"); }},
        {"FX rollover, short comment", Place::Page, "FX position rollover", 1, IDC_RP_COMMENT_SHORT, "Comment", 34,
         [](TransactionFieldRoomTest& t) { return t.FileKey("VantrelFX", "BrokerRef1"); }},
        {"FX rollover, partner", Place::Page, "FX position rollover", 1, IDC_FRP_PARTNER, "Partner", 12,
         [](TransactionFieldRoomTest& t) { return t.FileKey("VantrelFX", "Partner"); }},
        {"closing orders' comment", Place::Page, "Closing positions", 2, IDC_OP_COMMENT, "Comment", 34,
         [](TransactionFieldRoomTest& t) { return t.FileKey("Vantrel2", "Comment"); }},
        {"margin rollover launch, donor", Place::LaunchDialog, "", 0, IDC_MR_DONOR, "Donor code", 12,
         [](TransactionFieldRoomTest&) { return std::string(CVantrel_RememberedValues::GetLastMoveMarginalDonor()); }},
        {"margin rollover launch, matchref", Place::LaunchDialog, "", 0, IDC_MR_MATCHREF, "Matchref", 10,
         [](TransactionFieldRoomTest&) { return std::string(CVantrel_RememberedValues::GetLastMoveMarginalMatchref()); }},
        {"position rollover dialog, reference", Place::PositionDialog, "", 0, IDC_MPD_REFERENCE, "Reference", 10,
         [&reference](TransactionFieldRoomTest&) { return reference; }},
        {"position rollover dialog, first settle code", Place::PositionDialog, "", 0, IDC_MPD_FIRST_CODE, "Settle code", 12,
         [&firstCode](TransactionFieldRoomTest&) { return firstCode; }},
        {"position rollover dialog, second part's settle code", Place::PositionDialog, "", 0, IDC_MPD_SECOND_CODE,
         "Second part", 12, [&secondCode](TransactionFieldRoomTest&) { return secondCode; }},
    };
    auto fitting = [](const RoomField& f) { return std::string(f.room - 1, 'N') + "7"; };
    auto refusalOf = [](const RoomField& f) {
        return "Value of field \"" + std::string(f.label) + "\" is too long: the field holds at most " +
               std::to_string(f.room) + " characters.";
    };
    // Each page's field refuses its text one character too long, one field after the other on one sheet
    // set back after each; the texts that fit then go in together on one more sheet, whose OK takes every
    // one of them whole.
    RefuseOnOneSheet([&] { Reopen(fields[0].title); }, fields, [&](const RoomField& f) {
        if (f.place != Place::Page) return;
        SCOPED_TRACE(f.name);
        const std::string before = f.kept(*this);
        const int page = sheet.FindPage(f.title) + f.below;
        sheet.Show(page);
        sheet.SetText(page, f.id, fitting(f) + "8");
        ExpectRefused(page, refusalOf(f), f.id);
        EXPECT_EQ(f.kept(*this), before);
    });
    // Nothing is refused on it, so it needs no focus and stays hidden.
    Reopen();
    for (const RoomField& f : fields) {
        if (f.place != Place::Page) continue;
        const int page = sheet.FindPage(f.title) + f.below;
        sheet.Show(page);
        sheet.SetText(page, f.id, fitting(f));
    }
    ASSERT_EQ(sheet.PressOk(), -1) << (sim.MessageBoxes().empty() ? "" : sim.MessageBoxes().back().text);
    for (const RoomField& f : fields) {
        SCOPED_TRACE(f.name);
        const std::string fits = fitting(f);
        const std::string tooLong = fits + "8";
        const std::string refusal = refusalOf(f);
        if (f.place == Place::Page) {
            EXPECT_EQ(f.kept(*this), fits);
            continue;
        }
        const std::string before = f.kept(*this);
        // The dialog is pressed OK with the text too long, then with the text that fits.
        bool refused = false, focused = false, keptBefore = false;
        auto type = [&](HWND dialog, const std::string& text) {
            HWND control = GetDlgItem(dialog, f.id);
            SetWindowTextA(control, text.c_str());
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        };
        sim.Script().modalActions.push_back([&](HWND dialog) {
            const size_t boxes = sim.MessageBoxes().size();
            type(dialog, tooLong);
            refused = sim.MessageBoxes().size() == boxes + 1 && sim.MessageBoxes().back().text == refusal;
            HWND focus = GetFocus();
            focused = focus && (focus == GetDlgItem(dialog, f.id) || GetParent(focus) == GetDlgItem(dialog, f.id));
            keptBefore = f.kept(*this) == before;
            type(dialog, fits);
        });
        if (f.place == Place::LaunchDialog) {
            PARTNER_FIRM partner;
            bool previous = false;
            CVantrel_MarginalRolloverDlg dialog(settings, &partner, &previous);
            EXPECT_EQ(dialog.DoModal(sim.MainWindow()), IDOK);
        } else {
            ROLLOVER_PARAMS params(0);
            params.SetPorts(module->GetRolloverPorts());
            params.SetClassesMode(kOrderKindRps);
            params.SetDonors({FIRM_CLIENT(kFirm, "D1")});
            params.SetPartner("PF1", "");
            CVantrel_MovePosDlg dialog(&params, {FIRM_CLIENT_TAG(kFirm, "C1", "")});
            EXPECT_EQ(dialog.DoModal(sim.MainWindow()), IDOK) << sim.MessageBoxes().back().text;
            reference = params.GetReference();
            firstCode = params.GetSettleCode1();
            secondCode = params.GetSettleCode2();
        }
        EXPECT_TRUE(refused) << sim.MessageBoxes().back().text;
        EXPECT_TRUE(focused);
        EXPECT_TRUE(keptBefore);
        EXPECT_EQ(f.kept(*this), fits);
    }
}
