// Manual closing on its real dialogs: the templates of the close-positions dialog, its filters and its
// template chooser; what the close-positions dialog opens with, which controls the settings, markets
// and check marks leave open, what "Calculate" refuses and where it puts the focus, what it remembers,
// when it recalculates and what its confirmation names; the filters dialog, the template chooser,
// which clients may be closed, and the command's refusals and question.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "closing/ui/close_filters_dlg.h"
#include "closing/ui/close_pos_command.h"
#include "closing/ui/close_pos_dlg.h"
#include "closing/ui/close_template_dlg.h"
#include "dialog_probe.h"
#include "dialog_templates.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/host_list.h"
#include "host_test.h"
#include "number_field_cases.h"
#include "margincall/mc_rules.h"
#include "model/market_table.h"
#include "resources/resource.h"
#include "records/settings_records.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

// ----- templates

enum Kind { kLabel, kEllipsisLabel, kPush, kDefPush, kRadio, kCheck, kEdit, kDropList, kHostList };

// The buffer starts zeroed, so a failed GetClassNameA yields an empty string, which then fails the
// class comparison in CheckKind instead of reading garbage.
std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Compares a control's window class and style bits with the wanted kind. The class is compared
// without regard to case, as Windows itself treats class names, and the control id is appended to
// each failure so that one bad control can be found among dozens.
void CheckKind(HWND item, Kind kind, int id) {
    const LONG_PTR style = GetWindowLongPtrA(item, GWL_STYLE);
    const std::string name = ClassOf(item);
    switch (kind) {
        case kLabel:
        case kEllipsisLabel:
            EXPECT_STRCASEEQ(name.c_str(), "Static") << id;
            // Checked in both directions: a summary label must have the end-ellipsis style, and a
            // plain label must not have it.
            EXPECT_EQ((style & SS_ENDELLIPSIS) != 0, kind == kEllipsisLabel) << id;
            break;
        case kPush:
        case kDefPush:
            EXPECT_STRCASEEQ(name.c_str(), "Button") << id;
            // The low style bits of a button hold a number, not independent flags, so they are
            // masked and compared as a whole. BS_PUSHBUTTON is 0 and could not be found with a
            // plain bit test.
            EXPECT_EQ(style & BS_TYPEMASK, kind == kDefPush ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) << id;
            break;
        case kRadio:
            EXPECT_STRCASEEQ(name.c_str(), "Button") << id;
            EXPECT_EQ(style & BS_TYPEMASK, BS_AUTORADIOBUTTON) << id;
            break;
        case kCheck:
            EXPECT_STRCASEEQ(name.c_str(), "Button") << id;
            EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX) << id;
            break;
        case kEdit: EXPECT_STRCASEEQ(name.c_str(), "Edit") << id; break;
        case kDropList:
            EXPECT_STRCASEEQ(name.c_str(), "ComboBox") << id;
            // CBS_DROPDOWNLIST is 3, both low bits together. Testing for "some bit set" would also
            // accept CBS_DROPDOWN (2), whose text can be edited, so the two bits are compared with
            // the full value.
            EXPECT_EQ(style & 3, CBS_DROPDOWNLIST) << id;
            break;
        case kHostList: EXPECT_STRCASEEQ(name.c_str(), "MultiList") << id; break;
    }
}

// Creates each template in each language as a real window, then looks up each listed control by
// id, checks its kind and passes its rectangle to the placement check. This test uses no fixture,
// so it resets the simulated host itself before and after.
TEST(ClosingTemplates, EveryControlIsThereInBothLanguagesWithItsClassInsideTheDialogAndClearOfTheOthers) {
    HostSim::Instance().Reset();
    struct TemplateCase {
        int templateId;
        std::vector<std::pair<int, Kind>> controls;
    };
    // A control added to a template is not checked until it is listed here. In the close-positions
    // template "Calculate" is the default button and IDOK a plain one, while in the other two
    // templates IDOK is the default.
    const TemplateCase cases[] = {
        {IDD_CLOSE_POSITIONS,
         {{IDC_CP_CALCULATE, kDefPush},       {IDC_CP_TITLE, kLabel},
          {IDC_CP_BY_CODES, kRadio},          {IDC_CP_BY_FUNDS_LEVEL, kRadio},
          {IDC_CP_BY_MARGIN_LEVEL, kRadio},   {IDC_CP_BY_DERIVATIVES, kRadio},
          {IDC_CP_CLIENTS, kDropList},        {IDC_CP_CHOOSE_CLIENTS, kPush},
          {IDC_CP_FUNDS_GREATER, kLabel},     {IDC_CP_FUNDS_LESS, kLabel},
          {IDC_CP_FUNDS_FROM, kEdit},         {IDC_CP_FUNDS_TO, kEdit},
          {IDC_CP_MARGIN_GREATER, kLabel},    {IDC_CP_MARGIN_LESS, kLabel},
          {IDC_CP_MARGIN_FROM, kEdit},        {IDC_CP_MARGIN_TO, kEdit},
          {IDC_CP_FUT_PARAM, kDropList},      {IDC_CP_PARAM_GREATER, kLabel},
          {IDC_CP_PARAM_FROM, kEdit},         {IDC_CP_PARAM_TO, kEdit},
          {IDC_CP_FILTERS_SUMMARY, kEllipsisLabel}, {IDC_CP_SET_FILTERS, kPush},
          {IDC_CP_TEMPLATE_LABEL, kLabel},    {IDC_CP_TEMPLATE_SUMMARY, kEllipsisLabel},
          {IDC_CP_CHOOSE_TEMPLATE, kPush},    {IDC_CP_DEFAULT_TEMPLATE, kPush},
          {IDC_CP_POSITIONS_LABEL, kLabel},   {IDC_CP_STOCK, kCheck},
          {IDC_CP_FX, kCheck},                {IDC_CP_DERIVATIVES, kCheck},
          {IDC_CP_ONLY_NON_MARGIN, kCheck},   {IDC_CP_CLOSE_LONG_NON_MARGIN, kCheck},
          {IDC_CP_CLOSE_LONG_WITH_FX, kCheck}, {IDC_CP_NO_COUNTER_ORDERS, kCheck},
          {IDC_CP_CANCEL_ORDERS, kCheck},     {IDC_CP_RESULTS, kHostList},
          {IDOK, kPush},                      {IDCANCEL, kPush}}},
        {IDD_CLOSE_FILTERS,
         {{IDC_CF_POSITIONS_LABEL, kLabel}, {IDC_CF_STOCK, kCheck}, {IDC_CF_FX, kCheck}, {IDC_CF_DERIVATIVES, kCheck},
          {IDC_CF_CLIENT_TYPE_LABEL, kLabel}, {IDC_CF_WITH_UCP, kCheck}, {IDC_CF_WITHOUT_UCP, kCheck},
          {IDC_CF_BY_FIRM, kCheck}, {IDC_CF_CHOOSE_FIRMS, kPush}, {IDOK, kDefPush}, {IDCANCEL, kPush}}},
        {IDD_SELECT_CLOSE_TEMPLATE, {{IDC_CT_LABEL, kLabel}, {IDC_CT_LIST, kHostList}, {IDOK, kDefPush}, {IDCANCEL, kPush}}},
    };
    for (LANGID language : kTemplateLanguages) {
        for (const TemplateCase& c : cases) {
            SCOPED_TRACE(std::to_string(c.templateId) + " in language " + std::to_string(language));
            HWND dialog = CreateTemplateDialog(c.templateId, language, HostSim::Instance().MainWindow());
            ASSERT_NE(dialog, nullptr);
            // Starts empty for each dialog, because rectangles are only comparable within one
            // template in one language.
            std::vector<RECT> placed;
            // A missing control stops the test at once: the kind and placement checks that follow
            // need a valid window handle.
            for (const auto& control : c.controls) {
                HWND item = GetDlgItem(dialog, control.first);
                ASSERT_NE(item, nullptr) << control.first;
                CheckKind(item, control.second, control.first);
                ExpectPlacedApart(dialog, PlacedRect(dialog, item), control.first, placed);
            }
            DestroyWindow(dialog);
        }
    }
    HostSim::Instance().Reset();
}

// ----- the dialogs over the simulated terminal

class ClosingSettings : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_closePosCalculateOnlyByCalcBtn;
    using CVantrel_Settings::m_virtualCombo;
};

// The closing switches as a text of seven '0'/'1': by funds level, by margin level, currency positions,
// futures by spot parameters, futures by their own parameters, long positions by non-margin
// instruments, long positions with FX positions.
void UseSwitches(ClosingSettings& s, const char* bits) {
    // The text must have at least seven characters, and whatever is not '1' counts as off. All
    // seven switches are written on each call, so nothing is left over from the previous case;
    // "0100000", for instance, leaves closing by margin level as the one open way.
    s.SetCloseByDiscounts(bits[0] == '1');
    s.SetCloseByMarginLevel(bits[1] == '1');
    s.SetCloseCurrencyPositions(bits[2] == '1');
    s.SetCloseFuturesBySpotRiskParams(bits[3] == '1');
    s.SetCloseFuturesByFutRiskParams(bits[4] == '1');
    s.SetCloseLongNonMarginPositions(bits[5] == '1');
    s.SetCloseLongWithCurrencyPos(bits[6] == '1');
}

// Stock, FX and derivatives markets as a text of three '0'/'1'.
void UseMarkets(const char* bits) {
    // The markets are set through a free function and not through the settings object, so they
    // outlive it. That is why FinishTest puts them back to "111".
    SetMarketEnabled(kStockMarketId, bits[0] == '1');
    SetMarketEnabled(kFxMarketId, bits[1] == '1');
    SetMarketEnabled(kDerivativesMarketId, bits[2] == '1');
}

using dialog_probe::Checked;
using dialog_probe::Enabled;
using dialog_probe::FocusedId;
using dialog_probe::Click;
using dialog_probe::Text;
// Setting the text of a single-line edit makes it send EN_CHANGE to the dialog, so the change
// handler runs as it does for a keystroke. The whole text is replaced in one step and the focus
// does not move, so leaving the field has to be played separately with Leave.
void Type(HWND dialog, int id, const char* text) { SetDlgItemTextA(dialog, id, text); }
// Sends the notification straight to the dialog, so the handler has finished when this returns,
// whether or not the field ever had the focus.
void Leave(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
// CB_SETCURSEL changes the selection without notifying the parent. Without the CBN_SELCHANGE sent
// by hand the dialog would not learn of the choice.
void SelectParam(HWND dialog, int index) {
    HWND combo = GetDlgItem(dialog, IDC_CP_FUT_PARAM);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CP_FUT_PARAM, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Expected texts go through the program's own formatter, so the tests do not spell out its
// separators. The last flag is false here, while the template summary is formatted with true; this
// helper therefore does not fit that text.
std::string Number(double value) {
    char text[64] = {};
    CVemoPluginModule::FormatDouble(text, sizeof text, value, 2, true, false);
    return text;
}

// Firm and "EQTV" are the same for all test clients, so they differ by code, market type and
// client type alone. The defaults, 0 and 4, describe a client that closing by funds level admits,
// as the row "1000000", 0, 4 of the IsClientClosable table shows.
FIRM_CLIENT_TAG Client(const char* code, uint8_t marketType = 0, uint8_t clientType = 4) {
    return FIRM_CLIENT_TAG("MC0001", code, "EQTV", marketType, clientType);
}

// Fixture for the dialog tests: it starts the simulated terminal, opens all switches and markets,
// and gives the remembered values a known state, so that a test narrows only what it is about. Run
// then drives a real modal dialog from inside through an action queued beforehand.
class ClosingDialogs : public HostTest {
protected:
    ClosingDialogs() : HostTest(Startup::ByTest) {}
    void PrepareTest() override {
        // The terminal is started first, then the event bus, then the settings. FinishTest
        // releases the settings before the bus, so the settings object never outlives the bus it
        // was created under.
        Start();
        CreateEventBus();
        settings = std::make_unique<ClosingSettings>();
        UseSwitches(*settings, "1111111");
        UseMarkets("111");
        // The remembered values are static and survive from one test to the next, so all of them
        // are written here. Tests rely on these numbers: funds bounds 0 and 1, margin bounds 25
        // and 50. A bound holding kNotSetValue opens as an empty edit, and parameter 0 leaves no
        // parameter chosen.
        CVantrel_RememberedValues::SetClosePosLastCriticFundsLevel(0);
        CVantrel_RememberedValues::SetClosePosLastDangerFundsLevel(1);
        CVantrel_RememberedValues::SetClosePosLastClosingMarginLevel(25);
        CVantrel_RememberedValues::SetClosePosLastRestrictionMarginLevel(50);
        CVantrel_RememberedValues::SetClosePosLastFutParam(0);
        CVantrel_RememberedValues::SetClosePosLastMinFutParamLevel(kNotSetValue);
        CVantrel_RememberedValues::SetClosePosLastMaxFutParamLevel(kNotSetValue);
        sim.MdiClient();
        // Three market types are covered: C1 and C2 have 0, C3 has 1 and C4 has 2. C3 also differs
        // in its client type, 2 instead of 4.
        all = {Client("C1"), Client("C2"), Client("C3", 1, 2), Client("C4", 2, 4)};
    }
    void FinishTest() override {
        // The settings go first, while the bus still exists.
        settings.reset();
        DestroyEventBus();
        UseMarkets("111");
    }

    // Opens the close-positions dialog and runs the action inside it; the modal result.
    INT_PTR Run(const std::set<FIRM_CLIENT_TAG>& preselected, std::function<void(CVantrel_ClosePosDlg&, HWND)> action) {
        // The action is queued before DoModal, because DoModal returns only once the dialog has
        // ended; the action must therefore end it, normally by clicking IDCANCEL. Capturing the
        // local dialog by reference is sound, as the action runs inside this call. An action that
        // opens a further dialog has to queue another action before the click that opens it.
        CVantrel_ClosePosDlg dialog(all, preselected, CLOSING_PORTS());
        sim.Script().modalActions.push_back([&](HWND window) { action(dialog, window); });
        return dialog.DoModal(nullptr);
    }

    std::string LastBoxText() const { return sim.MessageBoxes().empty() ? "<none>" : sim.MessageBoxes().back().text; }

    // Held by pointer so that it can be created after Start() and destroyed before the event bus.
    std::unique_ptr<ClosingSettings> settings;
    std::set<FIRM_CLIENT_TAG> all;
};

// Opens the dialog with prices that arrive in the middle of the request for them, and checks both
// what the fields show and that one answer is enough.
TEST_F(ClosingDialogs, OpeningShowsRememberedValuesParametersAndAsksForPricesOnce) {
    // Both values differ from those PrepareTest wrote, so a dialog that ignored the remembered
    // values could not pass by accident.
    CVantrel_RememberedValues::SetClosePosLastCriticFundsLevel(0.5);
    CVantrel_RememberedValues::SetClosePosLastFutParam(18);
    int answered = 0;
    // The answer lambda captures nothing and reaches the counter through a static pointer. The
    // pointer is assigned separately because a static initialiser runs only once, and the counter
    // is a local of this call.
    static int* s_answered = nullptr;
    s_answered = &answered;
    sim.Script().dataRefreshAnswer = [] {
        ++*s_answered;
        // The event is fired from within the refresh request, so the dialog has to cope with
        // prices that come before its own request has returned.
        FireEvent(kEventPriceData, 0, 0, 0);
    };
    Run({Client("C2")}, [&](CVantrel_ClosePosDlg& d, HWND h) {
        EXPECT_TRUE(Checked(h, IDC_CP_BY_CODES));
        EXPECT_EQ(Text(h, IDC_CP_FUNDS_FROM), Number(0.5));
        EXPECT_EQ(Text(h, IDC_CP_FUNDS_TO), Number(1));
        EXPECT_EQ(Text(h, IDC_CP_MARGIN_FROM), Number(25));
        EXPECT_EQ(Text(h, IDC_CP_MARGIN_TO), Number(50));
        EXPECT_EQ(Text(h, IDC_CP_PARAM_FROM), "");
        EXPECT_EQ(Text(h, IDC_CP_PARAM_TO), "");
        HWND params = GetDlgItem(h, IDC_CP_FUT_PARAM);
        // The loop below reads seven entries, so a different count ends the check here.
        ASSERT_EQ(SendMessageA(params, CB_GETCOUNT, 0, 0), 7);
        for (int i = 0; i < 7; ++i) {
            // Row i of the combo must carry kCloseFutParams[i]. The other tests depend on this
            // when they call SelectParam with index 0 and expect the caption of
            // kCloseFutParams[0].
            EXPECT_EQ(SendMessageA(params, CB_GETITEMDATA, i, 0), kCloseFutParams[i]);
        }
        // Compared by the item data and not by the row: what is remembered is the parameter's own
        // number, 18, while the combo has only seven rows.
        EXPECT_EQ(ComboGetSelectedInt(params), 18);
        // The combo shows the preselected client before it lists the others.
        EXPECT_EQ(GetWindowString(GetDlgItem(h, IDC_CP_CLIENTS)), Client("C2").ToString(false));
        // One entry although four clients were passed: the full list is built when the combo drops
        // down, which the client-list test below triggers with CBN_DROPDOWN.
        EXPECT_EQ(SendMessageA(GetDlgItem(h, IDC_CP_CLIENTS), CB_GETCOUNT, 0, 0), 1);
        // Entry 246 was answered with prices at once; later prices ask for nothing more.
        EXPECT_EQ(d.priceDataEvents, 1);
        FireEvent(kEventPriceData, 0, 0, 0);
        EXPECT_EQ(d.priceDataEvents, 1);
        // Nothing has been calculated yet, so there is nothing to close and IDOK must be disabled.
        EXPECT_FALSE(Enabled(h, IDOK));
        Click(h, IDCANCEL);
    });
    // Counts the answers given, while the next check counts the requests made; together they show
    // one request with one answer.
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(sim.CountCalls(host_entry::RequestDataRefresh), 1);
    // The static pointer refers to a local variable that is about to go, so the answer must not
    // remain installed.
    sim.Script().dataRefreshAnswer = nullptr;
}

// The connection is dropped before the dialog is built, since the request belongs to opening. Both
// sides are checked: the dialog saw no price event and the host received no request.
TEST_F(ClosingDialogs, NoRefreshIsAskedWhileDisconnected) {
    market.connected = false;
    Run({}, [&](CVantrel_ClosePosDlg& d, HWND h) {
        EXPECT_EQ(d.priceDataEvents, 0);
        Click(h, IDCANCEL);
    });
    EXPECT_EQ(sim.CountCalls(host_entry::RequestDataRefresh), 0);
}

// Each case opens a fresh dialog under its own switches and markets, clicks the criterion, then
// the check marks, and compares the listed controls. The maps name just the controls a case is
// about; an empty map checks nothing.
TEST_F(ClosingDialogs, EnablingFollowsSwitchesMarketsCriterionAndCheckMarks) {
    struct Case {
        const char *switches, *markets;
        int criterion;  // radio clicked
        std::vector<int> clicks;
        std::map<int, bool> enabled;
        std::map<int, bool> checked;
    };
    // In the last case the order of clicks matters. "Long positions by non-margin instruments"
    // opens checked, as the first case shows, so the first click clears it. When the second click
    // then finds it checked and disabled, the tick must come from "Only non-margin instruments"
    // and not from the opening state.
    const Case cases[] = {
        // Everything allowed: codes criterion leaves the bounds closed.
        {"1111111", "111", IDC_CP_BY_CODES, {},
         {{IDC_CP_CLIENTS, true}, {IDC_CP_CHOOSE_CLIENTS, true}, {IDC_CP_FUNDS_FROM, false}, {IDC_CP_SET_FILTERS, false},
          {IDC_CP_BY_FUNDS_LEVEL, true}, {IDC_CP_BY_MARGIN_LEVEL, true}, {IDC_CP_BY_DERIVATIVES, true},
          {IDC_CP_DEFAULT_TEMPLATE, false}, {IDC_CP_STOCK, true}, {IDC_CP_FX, true}, {IDC_CP_DERIVATIVES, true}},
         {{IDC_CP_STOCK, true}, {IDC_CP_FX, true}, {IDC_CP_DERIVATIVES, true}, {IDC_CP_CLOSE_LONG_NON_MARGIN, true}}},
        {"1111111", "111", IDC_CP_BY_FUNDS_LEVEL, {},
         {{IDC_CP_CLIENTS, false}, {IDC_CP_FUNDS_FROM, true}, {IDC_CP_FUNDS_TO, true}, {IDC_CP_MARGIN_FROM, false},
          {IDC_CP_SET_FILTERS, true}},
         {}},
        {"1111111", "111", IDC_CP_BY_DERIVATIVES, {},
         {{IDC_CP_FUT_PARAM, true}, {IDC_CP_PARAM_FROM, true}, {IDC_CP_FUNDS_FROM, false}, {IDC_CP_SET_FILTERS, true}},
         {}},
        // Only margin level on a stock market: funds level and derivatives are closed.
        {"0100000", "100", IDC_CP_BY_CODES, {},
         {{IDC_CP_BY_FUNDS_LEVEL, false}, {IDC_CP_BY_MARGIN_LEVEL, true}, {IDC_CP_BY_DERIVATIVES, false},
          {IDC_CP_STOCK, true}, {IDC_CP_FX, false}, {IDC_CP_DERIVATIVES, false}, {IDC_CP_ONLY_NON_MARGIN, false}},
         {{IDC_CP_STOCK, true}, {IDC_CP_FX, false}, {IDC_CP_DERIVATIVES, false}}},
        // The stock market switched off: the margin-level criterion and the stock box are closed.
        {"1100000", "011", IDC_CP_BY_CODES, {},
         {{IDC_CP_BY_MARGIN_LEVEL, false}, {IDC_CP_BY_FUNDS_LEVEL, true}, {IDC_CP_STOCK, false},
          {IDC_CP_CLOSE_LONG_WITH_FX, false}},
         {{IDC_CP_STOCK, false}}},
        // Unchecking both spot markets unchecks and closes the long-position boxes.
        {"1111111", "111", IDC_CP_BY_CODES, {IDC_CP_STOCK, IDC_CP_FX},
         {{IDC_CP_ONLY_NON_MARGIN, false}, {IDC_CP_CLOSE_LONG_NON_MARGIN, false}, {IDC_CP_CLOSE_LONG_WITH_FX, false}},
         {{IDC_CP_ONLY_NON_MARGIN, false}, {IDC_CP_CLOSE_LONG_NON_MARGIN, false}, {IDC_CP_CLOSE_LONG_WITH_FX, false}}},
        // "Only non-margin instruments" checks and closes "long positions by non-margin instruments".
        {"1111111", "111", IDC_CP_BY_CODES, {IDC_CP_CLOSE_LONG_NON_MARGIN, IDC_CP_ONLY_NON_MARGIN},
         {{IDC_CP_ONLY_NON_MARGIN, true}, {IDC_CP_CLOSE_LONG_NON_MARGIN, false}},
         {{IDC_CP_ONLY_NON_MARGIN, true}, {IDC_CP_CLOSE_LONG_NON_MARGIN, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.switches) + " " + c.markets + " radio " + std::to_string(c.criterion));
        // Must come before Run, which builds the dialog: the controls are expected to reflect the
        // switches and markets in force when it opens. Both are set in full, as the previous case
        // leaves its own values behind.
        UseSwitches(*settings, c.switches);
        UseMarkets(c.markets);
        Run({Client("C1")}, [&](CVantrel_ClosePosDlg&, HWND h) {
            // The criterion is chosen first, so the later clicks act on the controls as that
            // criterion leaves them.
            Click(h, c.criterion);
            for (int id : c.clicks) Click(h, id);
            for (const auto& e : c.enabled) EXPECT_EQ(Enabled(h, e.first), e.second) << e.first;
            for (const auto& e : c.checked) EXPECT_EQ(Checked(h, e.first), e.second) << e.first;
            Click(h, IDCANCEL);
        });
    }
}

// Each case enters one kind of bad input, presses "Calculate" and expects exactly one error box
// with the full text, and the focus in the field to be corrected. The cases also fix the order of
// the checks for derivatives: first the parameter, then its bounds.
TEST_F(ClosingDialogs, CalculateRefusesEachCriterionsBadInputNamingTheFieldAndFocusingIt) {
    // Field names in the messages are put together from this common beginning and the criterion's
    // own words, which are spelled out in each case.
    const std::string title = "Закрыть позиции клиентов ";
    // The caption belongs to the same table position that SelectParam chooses with index 0, so
    // message and selection speak of one parameter.
    const std::string param = LoadResString(GetRiskParamCaptionId(kCloseFutParams[0]));
    struct Case {
        int radio;
        const char *from, *to;
        int paramIndex;  // -1: none chosen
        bool noMarkets;
        std::string message;
        int focus;
    };
    // With "5" and "3" the lower bound is above the upper one; the message names the lower field
    // and quotes the limit with two decimals, "3.00". The last case has a valid upper bound on its
    // own, so its refusal can come only from the unchecked position types; no field is to blame
    // there, and its focus 0 means the focus stays on the button.
    const Case cases[] = {
        {IDC_CP_BY_FUNDS_LEVEL, "", "", -1, false,
         "Не задано значение поля \"" + title + "с уровнем средств больше\".", IDC_CP_FUNDS_FROM},
        {IDC_CP_BY_FUNDS_LEVEL, "5", "3", -1, false,
         "Значение поля \"" + title + "с уровнем средств больше\" должно быть меньше или равно 3.00", IDC_CP_FUNDS_FROM},
        {IDC_CP_BY_MARGIN_LEVEL, "", "", -1, false,
         "Не задано значение поля \"" + title + "с уровнем маржи больше\".", IDC_CP_MARGIN_FROM},
        {IDC_CP_BY_MARGIN_LEVEL, "60", "50", -1, false,
         "Значение поля \"" + title + "с уровнем маржи больше\" должно быть меньше или равно 50.00", IDC_CP_MARGIN_FROM},
        {IDC_CP_BY_DERIVATIVES, "", "", -1, false,
         "Не задано значение поля \"" + title + "на срочном рынке с\".", IDC_CP_FUT_PARAM},
        {IDC_CP_BY_DERIVATIVES, "", "", 0, false,
         "Не задано значение поля \"" + title + "на срочном рынке с " + param + " больше\".",
         IDC_CP_PARAM_FROM},
        {IDC_CP_BY_DERIVATIVES, "7", "2", 0, false,
         "Значение поля \"" + title + "на срочном рынке с " + param + " больше\" должно быть меньше или равно 2.00",
         IDC_CP_PARAM_FROM},
        {IDC_CP_BY_FUNDS_LEVEL, "", "3", -1, true, "Не выбраны типы позиций в поле \"Закрываемые позиции\"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Run({Client("C1")}, [&](CVantrel_ClosePosDlg&, HWND h) {
            Click(h, c.radio);
            // The lower edit follows from the radio button, and the upper edit below follows from
            // the lower one.
            const int from = c.radio == IDC_CP_BY_FUNDS_LEVEL ? IDC_CP_FUNDS_FROM
                             : c.radio == IDC_CP_BY_MARGIN_LEVEL ? IDC_CP_MARGIN_FROM : IDC_CP_PARAM_FROM;
            // Empty texts are typed too: the dialog opens with remembered bounds, such as 25 and
            // 50 for the margin level, and these would otherwise be taken as valid input.
            Type(h, from, c.from);
            Type(h, from == IDC_CP_FUNDS_FROM ? IDC_CP_FUNDS_TO : from == IDC_CP_MARGIN_FROM ? IDC_CP_MARGIN_TO : IDC_CP_PARAM_TO,
                 c.to);
            // With -1 the combo is left as it opened, with no parameter chosen, because the
            // fixture remembers 0.
            if (c.paramIndex >= 0) SelectParam(h, c.paramIndex);
            if (c.noMarkets) {
                // A click toggles. All three boxes open checked under the fixture's settings, so
                // one click clears each.
                for (int id : {IDC_CP_STOCK, IDC_CP_FX, IDC_CP_DERIVATIVES}) Click(h, id);
            }
            // Gives the focus a known starting place, so that finding it in a field afterwards is
            // the work of the refusal.
            SetFocus(GetDlgItem(h, IDC_CP_CALCULATE));
            // Boxes pile up over all cases of the test. Exactly one more shows that the first
            // problem found is the only one reported, and makes the calls to back() below valid.
            const size_t before = sim.MessageBoxes().size();
            Click(h, IDC_CP_CALCULATE);
            ASSERT_EQ(sim.MessageBoxes().size(), before + 1);
            EXPECT_EQ(LastBoxText(), c.message);
            EXPECT_EQ(sim.MessageBoxes().back().caption, "Ошибка");
            // The flags also hold the button set, so the icon bits are masked out before the
            // comparison.
            EXPECT_EQ(sim.MessageBoxes().back().flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
            EXPECT_EQ(FocusedId(h), c.focus ? c.focus : IDC_CP_CALCULATE);
            Click(h, IDCANCEL);
        });
    }
}

// Each bound of each criterion with "Calculate" (number_field_cases.h), the other bound of its pair empty
// (or, for an empty one, given): what the bound's rule cannot hold is refused naming it and nothing is
// calculated or remembered; what it takes is calculated with and remembered exactly as typed; an empty
// bound is none.
TEST_F(ClosingDialogs, EveryBoundCalculatesWithWhatItsRuleHoldsAndNothingElse) {
    // For each bound: the radio button of its criterion and the other bound of the same pair.
    const std::map<int, std::pair<int, int>> pairs = {
        {IDC_CP_FUNDS_FROM, {IDC_CP_BY_FUNDS_LEVEL, IDC_CP_FUNDS_TO}}, {IDC_CP_FUNDS_TO, {IDC_CP_BY_FUNDS_LEVEL, IDC_CP_FUNDS_FROM}},
        {IDC_CP_MARGIN_FROM, {IDC_CP_BY_MARGIN_LEVEL, IDC_CP_MARGIN_TO}}, {IDC_CP_MARGIN_TO, {IDC_CP_BY_MARGIN_LEVEL, IDC_CP_MARGIN_FROM}},
        {IDC_CP_PARAM_FROM, {IDC_CP_BY_DERIVATIVES, IDC_CP_PARAM_TO}}, {IDC_CP_PARAM_TO, {IDC_CP_BY_DERIVATIVES, IDC_CP_PARAM_FROM}}};
    // Tells the shared number-field cases how this dialog is worked: how to open it, which button
    // takes the input, how to make a field usable and where its accepted value is kept.
    number_field_cases::DIALOG_WAY way;
    way.run = [&](const std::function<void(HWND)>& inside) {
        Run({Client("C1")}, [&](CVantrel_ClosePosDlg&, HWND h) { inside(h); });
        return true;
    };
    way.button = IDC_CP_CALCULATE;
    way.reach = [&](HWND h, int id, const std::string& text) {
        // at() throws for an id that is not in the map, so a field without an entry here ends in a
        // failure and is not passed over.
        const auto& [criterion, other] = pairs.at(id);
        Click(h, criterion);
        // Without a parameter "Calculate" would already refuse for that reason and never get to
        // the bound under test.
        if (criterion == IDC_CP_BY_DERIVATIVES) SelectParam(h, 0);
        // A typed value stands alone, so the rule "lower not above upper" cannot interfere with
        // it. An empty value needs the partner filled, here with "1", because a pair with both
        // bounds empty is refused.
        Type(h, other, text.empty() ? "1" : "");
    };
    // Reads back what was remembered for a field. The default branch serves IDC_CP_PARAM_TO, so a
    // further number field needs a case of its own or it would be compared with that bound.
    way.kept = [](int id) {
        switch (id) {
            case IDC_CP_FUNDS_FROM: return CVantrel_RememberedValues::GetClosePosLastCriticFundsLevel();
            case IDC_CP_FUNDS_TO: return CVantrel_RememberedValues::GetClosePosLastDangerFundsLevel();
            case IDC_CP_MARGIN_FROM: return CVantrel_RememberedValues::GetClosePosLastClosingMarginLevel();
            case IDC_CP_MARGIN_TO: return CVantrel_RememberedValues::GetClosePosLastRestrictionMarginLevel();
            case IDC_CP_PARAM_FROM: return CVantrel_RememberedValues::GetClosePosLastMinFutParamLevel();
            default: return CVantrel_RememberedValues::GetClosePosLastMaxFutParamLevel();
        }
    };
    number_field_cases::TypeEveryNumberField(IDD_CLOSE_POSITIONS, way);
}

// The dialog opens on the codes criterion, so with no preselected client "Calculate" has nothing
// to work on; the client combo receives the focus.
TEST_F(ClosingDialogs, CodesWithoutAClientAreRefused) {
    Run({}, [&](CVantrel_ClosePosDlg&, HWND h) {
        Click(h, IDC_CP_CALCULATE);
        EXPECT_EQ(LastBoxText(), "Не задано значение поля \"Закрыть позиции клиентов с кодами\".");
        EXPECT_EQ(FocusedId(h), IDC_CP_CLIENTS);
        Click(h, IDCANCEL);
    });
}

// Plays the same typing with automatic recalculation off and on. The invalid pair 5 and 3 must
// stay silent on the timer in both modes, while a valid pair is remembered by the timer only in
// automatic mode and by the button in both.
TEST_F(ClosingDialogs, TypingOnlyRestartsTheTimerWhoseRecalculationFailsSilentlyAndCalculateRemembers) {
    for (bool onlyByButton : {true, false}) {
        SCOPED_TRACE(onlyByButton);
        // Written before Run, so the dialog is built under this mode.
        settings->m_closePosCalculateOnlyByCalcBtn = onlyByButton;
        const size_t boxes = sim.MessageBoxes().size();
        Run({Client("C1")}, [&](CVantrel_ClosePosDlg&, HWND h) {
            Click(h, IDC_CP_BY_FUNDS_LEVEL);
            Type(h, IDC_CP_FUNDS_FROM, "5");
            Type(h, IDC_CP_FUNDS_TO, "3");
            // The timer message is sent by hand, so the test neither waits nor depends on the
            // delay; the handler has finished when SendMessage returns.
            SendMessageA(h, WM_TIMER, kRecalcTimerId, 0);
            EXPECT_EQ(sim.MessageBoxes().size(), boxes);
            Type(h, IDC_CP_FUNDS_TO, "8");
            SendMessageA(h, WM_TIMER, kRecalcTimerId, 0);
            // Without the button only the automatic recalculation remembers the bounds.
            EXPECT_EQ(CVantrel_RememberedValues::GetClosePosLastDangerFundsLevel(), onlyByButton ? 1.0 : 8.0);
            Click(h, IDC_CP_CALCULATE);
            EXPECT_EQ(sim.MessageBoxes().size(), boxes);
            Click(h, IDCANCEL);
        });
        EXPECT_EQ(CVantrel_RememberedValues::GetClosePosLastCriticFundsLevel(), 5.0);
        EXPECT_EQ(CVantrel_RememberedValues::GetClosePosLastDangerFundsLevel(), 8.0);
        // The second round expects the timer to change this value from 1 to 8. Were the 8 of the
        // first round left in place, that check would pass without any recalculation.
        CVantrel_RememberedValues::SetClosePosLastDangerFundsLevel(1);
    }
}

// Values outside -100 to 100 are brought to the nearer limit when the field loses the focus: 150
// becomes 100 and -300 becomes -100. An empty field stays empty and is not turned into a number.
TEST_F(ClosingDialogs, LeavingAMarginLevelEditClampsItAndAnEmptyBoundIsRememberedAsUnset) {
    Run({Client("C1")}, [&](CVantrel_ClosePosDlg&, HWND h) {
        Click(h, IDC_CP_BY_MARGIN_LEVEL);
        Type(h, IDC_CP_MARGIN_FROM, "150");
        Leave(h, IDC_CP_MARGIN_FROM);
        EXPECT_EQ(Text(h, IDC_CP_MARGIN_FROM), Number(100));
        Type(h, IDC_CP_MARGIN_FROM, "-300");
        Leave(h, IDC_CP_MARGIN_FROM);
        EXPECT_EQ(Text(h, IDC_CP_MARGIN_FROM), Number(-100));
        Type(h, IDC_CP_MARGIN_TO, "");
        Leave(h, IDC_CP_MARGIN_TO);
        EXPECT_EQ(Text(h, IDC_CP_MARGIN_TO), "");
        // A lower bound alone is enough for the calculation. The empty upper bound is remembered
        // as well and replaces the 50 set by the fixture; it does not leave the old value
        // standing.
        Click(h, IDC_CP_CALCULATE);
        Click(h, IDCANCEL);
    });
    EXPECT_EQ(CVantrel_RememberedValues::GetClosePosLastClosingMarginLevel(), -100.0);
    EXPECT_EQ(CVantrel_RememberedValues::GetClosePosLastRestrictionMarginLevel(), kNotSetValue);
}

// Follows the filter record and its summary while the criterion changes. Before the user confirms
// the filters, a criterion brings its own market along; afterwards setByUser is 1 and the same
// clicks must leave the record alone.
TEST_F(ClosingDialogs, CriterionSetsTheFilterMarketsUntilTheUserConfirmedTheFilters) {
    Run({Client("C1")}, [&](CVantrel_ClosePosDlg& d, HWND h) {
        EXPECT_EQ(Text(h, IDC_CP_FILTERS_SUMMARY), "");
        Click(h, IDC_CP_BY_DERIVATIVES);
        EXPECT_TRUE(d.filters->derivatives);
        EXPECT_FALSE(d.filters->stock);
        EXPECT_EQ(Text(h, IDC_CP_FILTERS_SUMMARY), "Срочные");
        Click(h, IDC_CP_BY_MARGIN_LEVEL);
        EXPECT_EQ(Text(h, IDC_CP_FILTERS_SUMMARY), "Фондовые");
        // The user confirms the filters with FX and clients without a unified cash position.
        sim.Script().modalActions.push_back([](HWND f) {
            // Starting from the margin-level criterion, Stock is checked and is cleared by this
            // click, while the next one sets FX. Clearing "with unified cash position" leaves only
            // the other client type, and this is why the summary now names a client type: with
            // both checked it said just the market.
            Click(f, IDC_CF_STOCK);
            Click(f, IDC_CF_FX);
            Click(f, IDC_CF_WITH_UCP);
            Click(f, IDOK);
        });
        Click(h, IDC_CP_SET_FILTERS);
        EXPECT_EQ(d.filters->setByUser, 1);
        EXPECT_EQ(Text(h, IDC_CP_FILTERS_SUMMARY), "Валютные, Без единой денежной позиции");
        Click(h, IDC_CP_BY_DERIVATIVES);
        EXPECT_EQ(Text(h, IDC_CP_FILTERS_SUMMARY), "Валютные, Без единой денежной позиции");
        Click(h, IDCANCEL);
    });
}

// The question must describe the list on screen, not the controls as they stand now. The test
// calculates, asks once, changes criterion and template without a new calculation, and expects the
// second question to be identical.
TEST_F(ClosingDialogs, TheConfirmationNamesTheChoicesTheListWasCalculatedWith) {
    CLOSE_POS_RULE_SET rules;
    CLOSE_POS_RULE rule;
    rule.TemplateType = kRuleTemplate;
    rule.ClosingType = 1;
    rule.SetName("Margin");
    rule.Reserve = 30;
    rule.CloseOrder = 0;
    rule.PropPos = 1;
    rules.insert(rule);
    settings->SetClosePosRules(rules);
    // Taken after SetClosePosRules, so that it points at the rule held in the settings and not at
    // the local one above.
    const CLOSE_POS_RULE* chosen = &*CVantrel_CloseRules::GetClosePosRules().begin();
    // One answer for each of the two ConfirmClosing calls; IDNO makes both return false.
    sim.Script().messageBoxAnswers = {IDNO, IDNO};
    Run({Client("C1")}, [&](CVantrel_ClosePosDlg& d, HWND h) {
        Click(h, IDC_CP_BY_FUNDS_LEVEL);
        Type(h, IDC_CP_FUNDS_FROM, "2");
        Type(h, IDC_CP_FUNDS_TO, "4");
        Click(h, IDC_CP_CALCULATE);
        EXPECT_FALSE(d.resultsOutOfDate);
        // The orders of two clients, as a calculation would list them.
        for (const char* code : {"C1", "C2"}) {
            // Two different clients are needed, since orders of a single client are confirmed
            // without a question. The "2 шт." expected below is the number of orders.
            CLOSE_PLANNED_ORDER planned{CLOSE_ORDER(), Client(code)};
            planned.order.SetFirmCode("MC0001");
            planned.order.SetClientCode(code);
            d.plannedOrders.push_back(planned);
        }
        ASSERT_TRUE(d.ConfirmClosing() == false);
        const std::string calculated = LastBoxText();
        EXPECT_NE(calculated.find("(2 шт.) по\nЗакрыть позиции клиентов\n"), std::string::npos) << calculated;
        // The question shows the bounds without decimals, "2" and "4", unlike the refusal
        // messages, which write "3.00".
        EXPECT_NE(calculated.find("\nс уровнем средств больше 2 и меньше 4;\n"), std::string::npos) << calculated;
        EXPECT_NE(calculated.find("Шаблон закрытия позиций\n<По умолчанию>;\n"), std::string::npos) << calculated;
        // The user changes the criterion and the template but does not calculate again.
        Click(h, IDC_CP_BY_MARGIN_LEVEL);
        // The template is set directly instead of through the chooser, so its summary has to be
        // refreshed by hand.
        d.closeTemplate = chosen;
        d.ShowTemplateSummary();
        // This recalculation does not replace the list: the two planned orders stay and are merely
        // marked as out of date.
        d.Recalculate(2);
        EXPECT_TRUE(d.resultsOutOfDate);
        EXPECT_EQ(d.plannedOrders.size(), 2u);
        EXPECT_NE(Text(h, IDC_CP_TEMPLATE_SUMMARY), "<По умолчанию>");
        ASSERT_FALSE(d.ConfirmClosing());
        // The whole text is compared, so a single choice taken from the current controls would
        // show up.
        EXPECT_EQ(LastBoxText(), calculated);
        Click(h, IDCANCEL);
    });
}

// Three orders for C8, C7 and C8 must be quoted as two clients, each once and C7 first, followed
// by their number in brackets. With names switched on C7 appears as Ivanov, while C8, added
// without a name, is still quoted by its code.
TEST_F(ClosingDialogs, TheConfirmationByCodesQuotesTheClientsAsTheTerminalShowsThem) {
    market.AddFirm("MC0001");
    market.AddClient("MC0001", "C7", "Ivanov");
    market.AddClient("MC0001", "C8");
    for (bool names : {true, false}) {
        SCOPED_TRACE(names);
        sim.Script().clientCodesToNames = names;
        // Set again in each round, as every round asks its own question.
        sim.Script().messageBoxAnswers = {IDYES};
        Run({Client("C1")}, [&](CVantrel_ClosePosDlg& d, HWND h) {
            // Calculated before the orders are added, because the question takes its criterion
            // from the last calculation. The preselected C1 does not appear in the text: the
            // clients named are those of the orders.
            Click(h, IDC_CP_CALCULATE);
            for (const char* code : {"C8", "C7", "C8"}) {
                CLOSE_PLANNED_ORDER planned{CLOSE_ORDER(), Client(code)};
                planned.order.SetFirmCode("MC0001");
                planned.order.SetClientCode(code);
                d.plannedOrders.push_back(planned);
            }
            EXPECT_TRUE(d.ConfirmClosing());
            const std::string expected = std::string("(3 шт.) по\nЗакрыть позиции клиентов\nс кодами\n") +
                                         (names ? "'Ivanov','C8'" : "'C7','C8'") + " (2);\n";
            EXPECT_NE(LastBoxText().find(expected), std::string::npos) << LastBoxText();
            Click(h, IDCANCEL);
        });
    }
    sim.Script().clientCodesToNames = true;
}

// Two orders of the same client still ask nothing: the number of clients decides, not the number
// of orders.
TEST_F(ClosingDialogs, OneClientOrNoGroupConfirmationAsksNothing) {
    Run({Client("C1")}, [&](CVantrel_ClosePosDlg& d, HWND h) {
        CLOSE_PLANNED_ORDER planned{CLOSE_ORDER(), Client("C1")};
        planned.order.SetFirmCode("MC0001");
        planned.order.SetClientCode("C1");
        d.plannedOrders.push_back(planned);
        d.plannedOrders.push_back(planned);
        const size_t before = sim.MessageBoxes().size();
        EXPECT_TRUE(d.ConfirmClosing());
        EXPECT_EQ(sim.MessageBoxes().size(), before);
        Click(h, IDCANCEL);
    });
}

// Checks which rules the chooser offers, how a chosen one is summed up, and that choosing,
// reopening and returning to the default keep the dialog's pointer right. A null closeTemplate
// stands for the default template.
TEST_F(ClosingDialogs, TemplateSummaryAndChooserFollowTheRules) {
    CLOSE_POS_RULE_SET rules;
    // All rules share their contents and differ only in template type, closing type and name, so
    // nothing else can explain why one is listed and another is not.
    auto make = [](int templateType, int closingType, const char* name) {
        CLOSE_POS_RULE r;
        r.TemplateType = templateType;
        r.ClosingType = closingType;
        r.SetName(name);
        r.Reserve = 1234.5;
        r.CloseOrder = 1;
        r.PropPos = 0;
        // One instrument with each value of the flag: the summary puts the one marked true in
        // square brackets, "SBER,[RTS]".
        r.SecOrder = {RULE_INSTRUMENT("SBER", false), RULE_INSTRUMENT("RTS", true)};
        return r;
    };
    rules.insert(make(kRuleAllClients, 0, "All clients"));
    rules.insert(make(kRuleAllClients, 1, "All clients"));
    rules.insert(make(kRuleTemplate, 1, "Margin"));
    rules.insert(make(kRuleTemplate, 2, "Futures"));
    rules.insert(make(kRuleClient, 1, "C1"));
    settings->SetClosePosRules(rules);
    // Only closing by margin level on the stock market is left open. Of the five rules the chooser
    // must then list the two with closing type 1 that are not for a single client: types 0 and 2
    // drop out, and so does the rule for C1.
    UseSwitches(*settings, "0100000");
    UseMarkets("100");
    Run({Client("C1")}, [&](CVantrel_ClosePosDlg& d, HWND h) {
        EXPECT_EQ(Text(h, IDC_CP_TEMPLATE_SUMMARY), "<По умолчанию>");
        EXPECT_FALSE(Enabled(h, IDC_CP_DEFAULT_TEMPLATE));
        std::vector<std::string> listed;
        sim.Script().modalActions.push_back([&](HWND t) {
            HWND list = GetDlgItem(t, IDC_CT_LIST);
            // Starts at 1 because row 0 carries no rule; the pointer read from the row data is
            // used without a check.
            for (int row = 1; row < GetNRows(list); ++row) {
                const auto* r = static_cast<const CLOSE_POS_RULE*>(GetRowData(list, row));
                listed.push_back(std::string(r->Name) + "/" + std::to_string(r->ClosingType));
            }
            // Activating the margin template's row closes the chooser with it.
            for (int row = 1; row < GetNRows(list); ++row) {
                if (std::string(static_cast<const CLOSE_POS_RULE*>(GetRowData(list, row))->Name) == "Margin") {
                    SetSelection(list, row, 0);
                }
            }
            LIST_NOTIFY notify = {};
            // The notification a double-click would cause is put together by hand. It can live on
            // the stack, as SendMessage returns only after the chooser has dealt with it.
            notify.code = kListNotifyActivate;
            notify.list = list;
            SendMessageA(t, kListNotifyMessage, kListNotifyActivate, reinterpret_cast<LPARAM>(&notify));
        });
        Click(h, IDC_CP_CHOOSE_TEMPLATE);
        EXPECT_EQ(listed, (std::vector<std::string>{"All clients/1", "Margin/1"}));
        // The checks that follow dereference the template, so a null pointer ends the test's
        // action here.
        ASSERT_NE(d.closeTemplate, nullptr);
        EXPECT_STREQ(d.closeTemplate->Name, "Margin");
        char value[64] = {};
        CVemoPluginModule::FormatDouble(value, sizeof value, 1234.5, 2, true, true);
        EXPECT_EQ(Text(h, IDC_CP_TEMPLATE_SUMMARY), std::string("Тип: M, Уровень маржи, %: ") + value +
                                                        ", Очерёдность: Сначала короткие, Приор. бумаг: SBER,[RTS]");
        EXPECT_TRUE(Enabled(h, IDC_CP_DEFAULT_TEMPLATE));
        // Opening the chooser again selects the chosen template; OK without a change keeps it.
        const CLOSE_POS_RULE* selectedAtOpening = nullptr;
        sim.Script().modalActions.push_back([&](HWND t) {
            // Only the pointer is noted here; the comparison follows after the chooser has closed,
            // and it asks for the very same rule object, not just one with an equal name.
            selectedAtOpening = static_cast<const CLOSE_POS_RULE*>(GetSelectedRowData(GetDlgItem(t, IDC_CT_LIST)));
            Click(t, IDOK);
        });
        Click(h, IDC_CP_CHOOSE_TEMPLATE);
        EXPECT_EQ(selectedAtOpening, d.closeTemplate);
        Click(h, IDC_CP_DEFAULT_TEMPLATE);
        EXPECT_EQ(d.closeTemplate, nullptr);
        EXPECT_EQ(Text(h, IDC_CP_TEMPLATE_SUMMARY), "<По умолчанию>");
        Click(h, IDCANCEL);
    });
}

// No rules are set, so no row can be selected. The refused OK must leave the chooser open, or the
// following Cancel would have nothing to close; the caller's pointer then stays as it was.
TEST_F(ClosingDialogs, ChooserRefusesOkWithoutARowAndCancelKeepsTheTemplate) {
    const CLOSE_POS_RULE* rule = nullptr;
    sim.Script().modalActions.push_back([&](HWND t) {
        Click(t, IDOK);
        EXPECT_EQ(LastBoxText(), "Не задано значение поля \"Шаблоны закрытия\".");
        Click(t, IDCANCEL);
    });
    EXPECT_FALSE(RunSelectCloseTemplate(nullptr, &rule));
    EXPECT_EQ(rule, nullptr);
}

// ----- the filters dialog

class FiltersDialog : public ClosingDialogs {
protected:
    // Runs the filters dialog on the caller's record, which the dialog gets by pointer, and
    // returns true only if it ended with OK. The action is queued first, as in Run.
    bool Edit(CLOSE_FILTER& filter, std::function<void(HWND)> action) {
        sim.Script().modalActions.push_back(std::move(action));
        CVantrel_CloseFiltersDlg dialog(&filter);
        return dialog.DoModal(nullptr) == IDOK;
    }
};

// The record starts with derivatives set although that market is off: the box must open cleared
// and disabled, and OK must save it as false.
TEST_F(FiltersDialog, ADisabledMarketSavesNothingAndEachGroupNeedsACheck) {
    UseMarkets("110");
    CLOSE_FILTER filter;
    filter.derivatives = true;
    filter.stock = true;
    EXPECT_TRUE(Edit(filter, [&](HWND f) {
        EXPECT_FALSE(Enabled(f, IDC_CF_DERIVATIVES));
        EXPECT_FALSE(Checked(f, IDC_CF_DERIVATIVES));
        EXPECT_TRUE(Checked(f, IDC_CF_STOCK));
        EXPECT_FALSE(Enabled(f, IDC_CF_CHOOSE_FIRMS));
        // Both client types open checked, so these clicks clear the group and the first OK is
        // refused for it. Once Stock is cleared too, both groups are empty and the message changes
        // to the position types, so that group is checked first. FX and one client type then
        // satisfy both.
        Click(f, IDC_CF_WITH_UCP);
        Click(f, IDC_CF_WITHOUT_UCP);
        Click(f, IDOK);
        EXPECT_EQ(LastBoxText(), "Не задано значение поля \"По типу клиента\".");
        Click(f, IDC_CF_STOCK);
        Click(f, IDOK);
        EXPECT_EQ(LastBoxText(), "Не задано значение поля \"По типу открытых позиций\".");
        Click(f, IDC_CF_FX);
        Click(f, IDC_CF_WITHOUT_UCP);
        Click(f, IDOK);
    }));
    EXPECT_FALSE(filter.derivatives);
    EXPECT_FALSE(filter.stock);
    EXPECT_TRUE(filter.fx);
    EXPECT_FALSE(filter.withUnifiedCash);
    EXPECT_TRUE(filter.withoutUnifiedCash);
}

// Goes through the three outcomes of the firm selection: confirmed with a firm but the dialog
// cancelled, confirmed with none, and cancelled. Clicking "By firm" opens the host's selection at
// once, so its scripted answer has to be in place before the click.
TEST_F(FiltersDialog, FirmsAreEditedOnACopyUntilOk) {
    CLOSE_FILTER filter;
    ASSERT_TRUE(filter.firms.IsEmpty());
    sim.Script().indexSetEdit.confirm = true;
    // The simulated selection returns the entry at index 0, so a firm really was chosen when the
    // dialog is cancelled.
    sim.Script().indexSetEdit.entries = {0};
    // Cancel after choosing firms keeps the record's firms.
    EXPECT_FALSE(Edit(filter, [&](HWND f) {
        Click(f, IDC_CF_BY_FIRM);
        EXPECT_TRUE(Checked(f, IDC_CF_BY_FIRM));
        EXPECT_TRUE(Enabled(f, IDC_CF_CHOOSE_FIRMS));
        Click(f, IDCANCEL);
    }));
    EXPECT_TRUE(filter.firms.IsEmpty());
    // Confirming the host's selection with no firm leaves "By firm" checked and "..." closed; OK saves
    // an empty set.
    sim.Script().indexSetEdit.entries = {};
    EXPECT_TRUE(Edit(filter, [&](HWND f) {
        // A new filter record has no position type checked, and OK would be refused without this
        // click.
        Click(f, IDC_CF_STOCK);
        Click(f, IDC_CF_BY_FIRM);
        EXPECT_TRUE(Checked(f, IDC_CF_BY_FIRM));
        EXPECT_FALSE(Enabled(f, IDC_CF_CHOOSE_FIRMS));
        Click(f, IDOK);
    }));
    EXPECT_TRUE(filter.firms.IsEmpty());
    // A selection the user cancels unchecks "By firm" again.
    sim.Script().indexSetEdit.confirm = false;
    EXPECT_FALSE(Edit(filter, [&](HWND f) {
        Click(f, IDC_CF_BY_FIRM);
        EXPECT_FALSE(Checked(f, IDC_CF_BY_FIRM));
        Click(f, IDCANCEL);
    }));
}

// ----- which clients may be closed, and the command

TEST_F(ClosingDialogs, IsClientClosableFollowsMarketTypeClientTypeAndSwitches) {
    struct Case {
        const char* switches;
        uint8_t marketType, clientType;
        bool closable;
    };
    // For market type 0 the client type decides which switch counts: 4 needs the first, 2 the
    // second and 5 the third. Market type 1 with client type 2 is admitted by the margin-level
    // switch or by futures by their own parameters, but not by funds level. For market type 2 the
    // first three switches together are not enough, and 255, a market type not yet known, is
    // refused with the first five all on.
    const Case cases[] = {
        {"1000000", 0, 4, true},  {"0010000", 0, 5, true},  {"0100000", 0, 4, false}, {"0100000", 0, 2, true},
        {"1010000", 0, 2, false}, {"0001000", 0, 4, false}, {"0001000", 1, 4, true},  {"0000100", 1, 2, true},
        {"0100000", 1, 2, true},  {"1000000", 1, 2, false}, {"0000100", 2, 4, true},  {"1110000", 2, 4, false},
        {"1111100", 255, 4, false},
    };
    for (const Case& c : cases) {
        UseSwitches(*settings, c.switches);
        EXPECT_EQ(IsClientClosable(Client("X", c.marketType, c.clientType), 0), c.closable)
            << c.switches << " market " << int(c.marketType) << " client " << int(c.clientType);
    }
}

// No modal action is queued: the refusal must come before any dialog is opened.
TEST_F(ClosingDialogs, TheCommandRefusesWhenTheSettingsForbidEveryClosing) {
    UseSwitches(*settings, "0000000");
    EXPECT_FALSE(RunClosePositions(nullptr, all, {Client("C1")}, CLOSING_PORTS()));
    EXPECT_EQ(LastBoxText(), "Настройками запрещено закрытие позиций для всех типов клиентов");
    EXPECT_EQ(sim.MessageBoxes().back().caption, "Ошибка");
}

// Three client list files in turn: one that is missing, one that lists nobody on offer, and one
// that lists C1. The first two end in a message without a dialog; only the third gets as far as
// opening it.
TEST_F(ClosingDialogs, TheClientListFileLimitsTheOfferButNotThePreselection) {
    TempFolder folder;
    settings->SetLoadCloseCodesFilter(true);
    settings->SetCloseCodesFilterFile(folder.File("missing.txt").c_str());
    EXPECT_FALSE(RunClosePositions(nullptr, all, {}, CLOSING_PORTS()));
    EXPECT_EQ(sim.MessageBoxes().back().caption, "Закрытие позиций");
    // Only the presence of a text is checked, not its wording.
    EXPECT_NE(LastBoxText(), "");

    settings->SetCloseCodesFilterFile(folder.NewFile("none", ".txt", "[Filter]\r\nIncludeClients=Z9\r\n").c_str());
    EXPECT_FALSE(RunClosePositions(nullptr, all, {}, CLOSING_PORTS()));
    EXPECT_EQ(LastBoxText(), "Все выбранные клиенты запрещены настройками закрытия позиций");

    settings->SetCloseCodesFilterFile(folder.NewFile("c1", ".txt", "[Filter]\r\nIncludeClients=C1\r\n").c_str());
    std::string shown;
    // Starts at -1, which no filled list can return, so an action that never ran is noticed.
    LRESULT count = -1;
    sim.Script().modalActions.push_back([&](HWND h) {
        HWND combo = GetDlgItem(h, IDC_CP_CLIENTS);
        shown = GetWindowString(combo);
        // The full client list is built on this notification, so it is sent before the entries are
        // counted.
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_CP_CLIENTS, CBN_DROPDOWN), reinterpret_cast<LPARAM>(combo));
        count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        Click(h, IDCANCEL);
    });
    // C2 is not listed in the file but was chosen in a table: it stays preselected; C9's market type is
    // not known yet, so it is never offered.
    std::set<FIRM_CLIENT_TAG> withUnknown = all;
    withUnknown.insert(Client("C9", 255, 4));
    // The result is false here because the action cancels the dialog, not because the command
    // refused.
    EXPECT_FALSE(RunClosePositions(nullptr, withUnknown, {Client("C2"), Client("C9", 255, 4)}, CLOSING_PORTS()));
    EXPECT_EQ(shown, Client("C2").ToString(false));
    // The list holds the one listed client (the shown C2 is dropped when the full list is built).
    EXPECT_EQ(count, 1);
}

// Builds twelve clients, two more than the question shows, and gives the first one five orders,
// two more than are listed per client, so both limits are exceeded in one text.
TEST_F(ClosingDialogs, ThePendingCancellationsQuestionListsTenClientsAndThreeOrdersEach) {
    std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>> pending;
    for (int i = 0; i < 12; ++i) {
        char code[8];
        // Two digits keep the order of the codes equal to the order of the numbers: K00 to K09 are
        // shown, and K10 is the first to be left out.
        snprintf(code, sizeof code, "K%02d", i);
        std::list<CLOSE_PENDING_CANCEL>& records = pending[FIRM_CLIENT("MC0001", code)];
        const int count = i == 0 ? 5 : 2;
        // The order numbers run from 1000000 upwards, so the fourth order of K00 is 1000003. It is
        // the first that must be missing from the line.
        for (int k = 0; k < count; ++k) records.emplace_back(kOrdersTable, k, -1, 1000000LL + k);
    }
    const std::string text = FormatPendingCancelsQuestion(pending);
    EXPECT_EQ(text.find("В данный момент ожидаются результаты снятия заявок"), 0u) << text;
    EXPECT_NE(text.find("\n\nПрекратить ожидание результатов снятия заявок?"), std::string::npos);
    size_t lines = 0;
    // Counts the lines that begin with a client code; the heading and the closing question do not
    // begin with K.
    for (size_t at = text.find("\nK"); at != std::string::npos; at = text.find("\nK", at + 1)) ++lines;
    EXPECT_EQ(lines, 10u);
    EXPECT_NE(text.find("K09"), std::string::npos);
    EXPECT_EQ(text.find("K10"), std::string::npos);
    EXPECT_NE(text.find("\n...\n\n"), std::string::npos);
    // K00 has five: three shown, then ", ...".
    const size_t first = text.find("K00");
    // Cuts out the line of K00 alone, so that neither the other clients' orders nor the final
    // "..." can affect the checks.
    const std::string line = text.substr(first, text.find('\n', first) - first);
    EXPECT_NE(line.find(", ..."), std::string::npos) << line;
    // The number is looked for with and without a space between its groups of digits, as the text
    // may separate thousands.
    EXPECT_EQ(line.find("000 003"), std::string::npos) << line;
    EXPECT_EQ(line.find("000003"), std::string::npos) << line;
}

// The limit passed to the terminal counts integer digits and decimals together: 12 for the funds
// level leaves ten before the point, as in 9876543210.5, 5 for the margin level leaves three, and
// 11 for the derivatives parameter leaves nine. The minus sign of -100.5 does not change the
// limit.
TEST_F(ClosingDialogs, CriterionBoundsTakeTwoDecimalsAndTheirIntegerDigits) {
    struct Case {
        int id;
        const char* typed;
        const char* asked;  // the terminal's number check: text, decimals, digits in all
    } cases[] = {
        {IDC_CP_FUNDS_FROM, "1234567.25", "1234567.25|2|12"},
        {IDC_CP_FUNDS_TO, "9876543210.5", "9876543210.5|2|12"},
        {IDC_CP_MARGIN_FROM, "-100.5", "-100.5|2|5"},
        {IDC_CP_MARGIN_TO, "99.75", "99.75|2|5"},
        {IDC_CP_PARAM_FROM, "123456789.01", "123456789.01|2|11"},
        {IDC_CP_PARAM_TO, "250000", "250000|2|11"},
    };
    Run({}, [&](CVantrel_ClosePosDlg&, HWND h) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            // Opening the dialog and the earlier cases also cause number checks; clearing them
            // makes the first recorded call the one for this text.
            sim.ClearCalls();
            Type(h, c.id, c.typed);
            // The text must stand exactly as typed, since it is not to be rounded or padded to two
            // decimals while the user is still typing.
            EXPECT_EQ(Text(h, c.id), c.typed);
            const std::vector<HostCall> calls = sim.CallsTo(host_entry::CheckNumberText);
            // Without a recorded call front() would read from an empty list.
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.front().args, c.asked);
        }
        Click(h, IDCANCEL);
    });
}

}  // namespace
