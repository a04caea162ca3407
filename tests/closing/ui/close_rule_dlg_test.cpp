// The close-position rule editor on its real dialog: what it shows for a rule, which controls the
// permissions and the choices leave open, what each click changes, what it refuses and where it puts
// the focus, what it writes on OK, and a rule made in it that survives the INI file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "closing/ui/close_rule_dlg.h"
#include "../closing_fixture.h"
#include "dialog_probe.h"
#include "framework/ui/dialog_controls.h"
#include "host_test.h"
#include "number_field_cases.h"
#include "resources/resource.h"
#include "records/settings_records.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

// Widens access to the base's m_values, so a test can set an option such as useQualClients
// straight on the object, with no INI file involved.
class RuleSettings : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_values;
};

using closing_test::Permissions;

// Builds a rule that most cases can use as it is: the mode is the default for the closing type,
// and the reserve of 10 passes both the funds check (above 0) and the margin check (0 to 100). A
// case that needs another mode has to set PropPos after this call, because it is filled in here.
CLOSE_POS_RULE Rule(int templateType, int closingType, const char* name) {
    CLOSE_POS_RULE rule;
    rule.TemplateType = templateType;
    rule.ClosingType = closingType;
    rule.SetName(name);
    rule.PropPos = DefaultClosingMode(closingType);
    rule.Reserve = 10;
    return rule;
}

std::string ItemText(HWND dialog, int id) { return GetDlgItemString(dialog, id); }
using dialog_probe::Checked;
using dialog_probe::Enabled;
// A click as the user makes it: a disabled button ignores it, an automatic one checks itself.
using dialog_probe::Click;

// Replaces the whole text in one message. Unlike typing, this works on a disabled field too and is
// not cut by the control's text limit.
void SetText(HWND dialog, int id, const char* text) { SetDlgItemTextA(dialog, id, text); }

// Picks an entry by its text and then tells the dialog about it, as a user's choice would. The
// entry has to be in the list at that moment, so choices that refill the list come first.
void SelectComboText(HWND dialog, int id, const std::string& text) {
    HWND combo = GetDlgItem(dialog, id);
    // A text that is not in the list gives CB_ERR, and passing that on to CB_SETCURSEL clears the
    // selection instead of keeping the old one. A misspelt entry therefore shows up in the checks
    // that follow.
    SendMessageA(combo, CB_SETCURSEL, SendMessageA(combo, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(text.c_str())), 0);
    // CB_SETCURSEL sends no notification to the parent. Without this message the dialog would not
    // react to the new choice, and labels and enabled states would stay those of the previous
    // entry.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

std::string ComboText(HWND dialog, int id) {
    HWND combo = GetDlgItem(dialog, id);
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return "<none>";
    char text[256] = {};
    SendMessageA(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
}

// Reads a radio group: the first checked id in the order given, or 0 when none is checked. It
// stops at the first hit, so it does not notice a second checked button.
int CheckedOf(HWND dialog, std::initializer_list<int> ids) {
    for (int id : ids) {
        if (Checked(dialog, id)) return id;
    }
    return 0;
}

using dialog_probe::FocusedId;

// Runs the modal editor from a test. Edit queues the clicks and checks first, then opens the
// dialog, which carries them out while it is up. The rule is changed in place, so a test looks at
// its own copy once Edit has returned.
class RuleEditor : public HostTest {
protected:
    void PrepareTest() override {
        // The editor is not given the settings as an argument, yet useQualClients set here changes
        // which controls it enables. The object therefore has to exist before a dialog is opened.
        settings = std::make_unique<RuleSettings>();
        sim.MdiClient();  // the thread's first windows are the terminal's, not the dialog's
    }
    void FinishTest() override { settings.reset(); }

    // Opens the editor on the rule and runs the action inside it; whether it ended with OK.
    bool Edit(CLOSE_POS_RULE& rule, bool isNew, const CLOSE_PERMISSIONS& permissions, const CLOSE_POS_RULE_SET& rules,
              std::function<void(HWND)> action) {
        // The action is queued before the call because EditCloseRule does not return until the
        // dialog has closed. For the same reason the actions written here end with a click on OK
        // or Cancel; without one the modal loop would go on.
        sim.Script().modalActions.push_back(std::move(action));
        // The editor receives addresses, not copies. A temporary passed to Edit, such as
        // Permissions("1000110"), lives until the end of the calling statement, which is after the
        // dialog has gone.
        return EditCloseRule(nullptr, &rule, isNew, &permissions, &rules);
    }

    std::unique_ptr<RuleSettings> settings;
    // Every one of the seven permission positions is granted, so what is disabled under this value
    // is disabled by the rule itself.
    const CLOSE_PERMISSIONS all = Permissions("1111111");
    // An empty rule set: no name is taken, so tests that are not about clashes cannot be refused
    // for one.
    const CLOSE_POS_RULE_SET none;
};

// Opens the editor once for every row and compares what the controls show with the row's expected
// ids and texts. It always leaves with Cancel, so nothing here depends on validation or saving.
TEST_F(RuleEditor, LoadControlsShowsTheRuleOfEachClosingTypeAndMode) {
    struct Case {
        int templateType, closingType, propPos;
        unsigned char upToTarget;
        double qualClient;
        int riskParam;
        int typeRadio, modeRadio;
        const char *nameLabel, *modeLabel, *mode, *reserveLabel, *qualLabel;
    };
    // Marks a qualified level that was never given. The same constant goes into the rule and into
    // the comparison below, so the exact == on a double is reliable.
    const double unset = kNotSetValue;
    // The rows start with template type, closing type and mode. Modes 2, 1 and 0 open on minimum
    // volume, proportional and fixed order. Closing type 3 has no radio button of its own here and
    // opens as closing by funds level, with the same labels as type 0.
    const Case cases[] = {
        {1, 0, 2, 0, unset, 0, IDC_RULE_BY_FUNDS, IDC_RULE_MIN_VOLUME, "Название", "Режим", "До нормального статуса",
         "Резерв, %", "Высокий уровень риска"},
        {1, 0, 1, 0, unset, 0, IDC_RULE_BY_FUNDS, IDC_RULE_PROPORTIONAL, "Название", "Режим",
         "До нормального статуса", "Резерв, %", "Высокий уровень риска"},
        // Proportional closing up to a target is not offered: such a rule opens on the fixed order.
        {1, 0, 1, 1, 30, 0, IDC_RULE_BY_FUNDS, IDC_RULE_FIXED_ORDER, "Название", "Режим",
         "До заданного уровня средств", "Целевое значение", "Высокий уровень риска"},
        {0, 0, 0, 1, unset, 0, IDC_RULE_BY_FUNDS, IDC_RULE_FIXED_ORDER, "Название", "Режим",
         "До заданного уровня средств", "Целевое значение", "Высокий уровень риска"},
        {2, 1, 1, 0, 20, 0, IDC_RULE_BY_MARGIN, IDC_RULE_PROPORTIONAL, "Код клиента", "", "<none>",
         "Уровень маржи, %", "Квалифицированные клиенты, %"},
        {2, 1, 1, 0, unset, 0, IDC_RULE_BY_MARGIN, IDC_RULE_PROPORTIONAL, "Код клиента", "", "<none>",
         "Уровень маржи, %", "Квалифицированные клиенты, %"},
        {1, 2, 0, 0, unset, 18, IDC_RULE_ON_DERIVATIVES, IDC_RULE_FIXED_ORDER, "Название", "Параметр риска",
         "Достаточность средств", "Целевое значение", "Квалифицированные клиенты, %"},
        // A parameter the editor does not offer leaves the choice empty.
        {1, 2, 0, 0, unset, 5, IDC_RULE_ON_DERIVATIVES, IDC_RULE_FIXED_ORDER, "Название", "Параметр риска", "<none>",
         "Целевое значение", "Квалифицированные клиенты, %"},
        {1, 3, 2, 0, unset, 0, IDC_RULE_BY_FUNDS, IDC_RULE_MIN_VOLUME, "Название", "Режим", "До нормального статуса",
         "Резерв, %", "Высокий уровень риска"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.closingType) + "/" + std::to_string(c.propPos) + "/" + std::to_string(c.upToTarget));
        CLOSE_POS_RULE rule = Rule(c.templateType, c.closingType, "R1");
        // Overrides the default mode set by Rule, because several rows pair a closing type with a
        // mode that is not its default.
        rule.PropPos = c.propPos;
        rule.UpToTargetFundsLevel = c.upToTarget;
        rule.QualClient = c.qualClient;
        rule.FutRiskParam = c.riskParam;
        // A value with a fraction, so a level cut to a whole number on its way to the field would
        // be noticed.
        rule.Reserve = 12.5;
        rule.CloseOrder = 1;
        // Two entries that differ in their flag: the one with true is shown in square brackets,
        // giving "SBER, [Si]" in the order of the list.
        rule.SecOrder = {RULE_INSTRUMENT("SBER", false), RULE_INSTRUMENT("Si", true)};
        EXPECT_FALSE(Edit(rule, false, all, none, [&](HWND dialog) {
            // The dialog has two buttons for three template types. Type 2 checks the client one,
            // while types 0 and 1 both show as a template.
            EXPECT_EQ(CheckedOf(dialog, {IDC_RULE_TEMPLATE, IDC_RULE_BY_CLIENT}),
                      c.templateType == 2 ? IDC_RULE_BY_CLIENT : IDC_RULE_TEMPLATE);
            EXPECT_EQ(ItemText(dialog, IDC_RULE_NAME), "R1");
            EXPECT_EQ(CheckedOf(dialog, {IDC_RULE_BY_FUNDS, IDC_RULE_BY_MARGIN, IDC_RULE_ON_DERIVATIVES}), c.typeRadio);
            EXPECT_EQ(CheckedOf(dialog, {IDC_RULE_MIN_VOLUME, IDC_RULE_PROPORTIONAL, IDC_RULE_FIXED_ORDER}), c.modeRadio);
            EXPECT_EQ(ItemText(dialog, IDC_RULE_NAME_LABEL), c.nameLabel);
            EXPECT_EQ(ItemText(dialog, IDC_RULE_MODE_LABEL), c.modeLabel);
            if (c.closingType != 1) {
                EXPECT_EQ(ComboText(dialog, IDC_RULE_MODE), c.mode);
            }
            EXPECT_EQ(ItemText(dialog, IDC_RULE_RESERVE_LABEL), c.reserveLabel);
            EXPECT_EQ(ItemText(dialog, IDC_RULE_QUAL_LABEL), c.qualLabel);
            EXPECT_DOUBLE_EQ(GetDlgItemDouble(dialog, IDC_RULE_RESERVE), 12.5);
            // An unset level has to appear as an empty field; reading it as a number would hide
            // the marker value being printed.
            if (c.qualClient == unset) {
                EXPECT_EQ(ItemText(dialog, IDC_RULE_QUAL), "");
            } else {
                EXPECT_DOUBLE_EQ(GetDlgItemDouble(dialog, IDC_RULE_QUAL), c.qualClient);
            }
            // Close order 1 reads as shorts first. Order 0 is longs first, as the saving test
            // below shows, and a rule whose order was not set shows the entry for all.
            EXPECT_EQ(ComboText(dialog, IDC_RULE_CLOSE_ORDER), "Сначала короткие");
            EXPECT_EQ(ItemText(dialog, IDC_RULE_INSTRUMENTS), "SBER, [Si]");
            Click(dialog, IDCANCEL);
        }));
    }
}

TEST_F(RuleEditor, TheInstrumentsListIsOwnerDrawnInItsColourUntilTheDialogGoes) {
    CLOSE_POS_RULE rule = Rule(1, 0, "R1");
    // Built directly instead of through Edit, because the test needs the object itself to call
    // OnDestroy from inside the running dialog.
    CVantrel_EditClosePosRuleDlg dialogObject(&rule, false, &all, &none);
    sim.Script().modalActions.push_back([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_RULE_INSTRUMENTS);
        // SS_OWNERDRAW is one value of the style's type field and not a separate bit, so the field
        // is masked out and compared as a whole.
        EXPECT_EQ(GetWindowLongPtrA(list, GWL_STYLE) & SS_TYPEMASK, SS_OWNERDRAW);
        // The property holds the colour number itself in place of a handle, so it is cast back to
        // an integer and not followed as a pointer.
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetPropA(list, kTextColorProp)), 8405024u);
        // Entries with no code are not part of the order.
        EXPECT_EQ(ComboText(dialog, IDC_RULE_CLOSE_ORDER), "Все");
        // Called by hand while the window still exists. After the real destruction the list's
        // handle would be invalid and GetPropA would return null whether or not the property had
        // been removed.
        dialogObject.OnDestroy();
        EXPECT_EQ(GetPropA(list, kTextColorProp), nullptr);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(dialogObject.DoModal(nullptr), IDCANCEL);
}

// Compares the enabled state of fifteen controls in one go for a set of permissions and a rule. A
// row's expected string has one character per control, so a failure shows by its position which
// control differs.
TEST_F(RuleEditor, UpdateEnablingFollowsPermissionsClosingTypeTargetAndNewness) {
    // The controls in this order: 1362 1363 1364 1365 1366 1359 1175 1367 1368 1369 1370 1371 1372 1373 1374.
    const int ids[] = {IDC_RULE_TEMPLATE,   IDC_RULE_BY_CLIENT,   IDC_RULE_BY_FUNDS,   IDC_RULE_BY_MARGIN,
                       IDC_RULE_ON_DERIVATIVES, IDC_RULE_MODE,    IDC_RULE_QUAL,       IDC_RULE_UCP_FUT,
                       IDC_RULE_UCP_NO_SPOT, IDC_RULE_USE_ON_FUT, IDC_RULE_MIN_VOLUME, IDC_RULE_PROPORTIONAL,
                       IDC_RULE_FIXED_ORDER, IDC_RULE_INSTRUMENTS, IDC_RULE_SELECT_INSTRUMENTS};
    struct Case {
        // Seven characters, one for each permission. The fields after it go into the rule, except
        // isNew, which is passed to the editor, and useQual, which goes into the settings. atUcp
        // fills both AtUcp fields of the rule.
        const char* permissions;
        int closingType, propPos;
        unsigned char upToTarget, atUcp, useOnFut;
        bool isNew, useQual;
        const char* enabled;
    };
    // Neighbouring rows often differ in one input. The two "0100000" rows differ in useQual alone,
    // and the seventh character, the qualified level, goes from 0 to 1. The two "1000100" rows
    // differ in atUcp, and the ninth character, the no-spot box, goes from 1 to 0.
    const Case cases[] = {
        {"1111111", 0, 2, 0, 1, 0, true, false, "111111011111100"},
        // An existing rule keeps its kind and closing type; up to a target opens the second level.
        {"1111111", 0, 0, 1, 1, 1, false, false, "000001111110111"},
        // Derivatives options checked and enabled rule out proportional closing.
        {"1000110", 0, 2, 0, 1, 1, true, false, "111001011110100"},
        {"1000100", 0, 2, 0, 1, 0, true, false, "111001011011100"},
        {"1000100", 0, 2, 0, 0, 0, true, false, "111001010011100"},
        // Without closing by funds level the spot rule stands for derivatives: both boxes come checked.
        {"0010100", 0, 2, 0, 0, 0, true, false, "111001001011100"},
        {"0100000", 1, 1, 0, 0, 0, true, false, "110100000001100"},
        {"0100000", 1, 1, 0, 0, 0, true, true, "110100100001100"},
        {"0001010", 2, 0, 0, 0, 0, true, false, "111011000000111"},
        {"0000000", 2, 0, 0, 0, 0, true, false, "110001000000111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.permissions) + " type " + std::to_string(c.closingType));
        // Set before the dialog opens. It decides whether the qualified level is open for a
        // margin-level rule.
        settings->m_values.useQualClients = c.useQual ? 1 : 0;
        CLOSE_POS_RULE rule = Rule(1, c.closingType, "R1");
        rule.PropPos = c.propPos;
        rule.UpToTargetFundsLevel = c.upToTarget;
        rule.AtUcpApplyToFutPos = c.atUcp;
        rule.AtUcpApplyToFutPosWithoutSpotPos = c.atUcp;
        rule.UseOnFutMarket = c.useOnFut;
        // A parameter the list does offer, so rows on derivatives open with a real choice in it.
        rule.FutRiskParam = 28;
        Edit(rule, c.isNew, Permissions(c.permissions), none, [&](HWND dialog) {
            std::string enabled;
            for (int id : ids) enabled += Enabled(dialog, id) ? '1' : '0';
            EXPECT_EQ(enabled, c.enabled);
            Click(dialog, IDCANCEL);
        });
    }
}

// Each case opens a rule, clicks, and checks the other controls that the click should have moved.
// The rules are edited as new ones, because an existing rule has its kind and closing type buttons
// disabled and Click would then do nothing.
TEST_F(RuleEditor, EachCommandChangesWhatItShould) {
    struct Case {
        const char* what;
        const char* permissions;
        CLOSE_POS_RULE rule;
        std::function<void(HWND)> action;
    };
    // Twenty characters: within the 32 a template name may have, but over the 12 of a client code.
    CLOSE_POS_RULE longName = Rule(1, 0, "ABCDEFGHIJKLMNOPQRST");
    CLOSE_POS_RULE margin = Rule(1, 1, "M");
    CLOSE_POS_RULE fundsWithOptions = Rule(1, 0, "F");
    fundsWithOptions.AtUcpApplyToFutPos = fundsWithOptions.AtUcpApplyToFutPosWithoutSpotPos = 1;
    fundsWithOptions.UseOnFutMarket = 1;
    CLOSE_POS_RULE proportional = Rule(1, 0, "P");
    proportional.PropPos = 1;
    CLOSE_POS_RULE derivatives = Rule(1, 2, "D");
    derivatives.FutRiskParam = 28;

    const Case cases[] = {
        {"by client cuts the name", "1111111", longName,
         [](HWND dialog) {
             // Switching to a client code cuts the text to its first 12 characters, sets the limit
             // to 12 and changes the label. Switching back restores the label and the limit of 32.
             Click(dialog, IDC_RULE_BY_CLIENT);
             EXPECT_EQ(ItemText(dialog, IDC_RULE_NAME), "ABCDEFGHIJKL");
             EXPECT_EQ(ItemText(dialog, IDC_RULE_NAME_LABEL), "Код клиента");
             EXPECT_EQ(SendMessageA(GetDlgItem(dialog, IDC_RULE_NAME), EM_GETLIMITTEXT, 0, 0), 12);
             Click(dialog, IDC_RULE_TEMPLATE);
             EXPECT_EQ(ItemText(dialog, IDC_RULE_NAME_LABEL), "Название");
             EXPECT_EQ(SendMessageA(GetDlgItem(dialog, IDC_RULE_NAME), EM_GETLIMITTEXT, 0, 0), 32);
         }},
        {"funds level without its permission checks the derivatives boxes", "0110100", margin,
         [](HWND dialog) {
             EXPECT_FALSE(Checked(dialog, IDC_RULE_UCP_FUT));
             // The first permission is missing and the third is given, so the button can be
             // clicked but the rule stands for derivatives, and the dialog checks both boxes
             // itself. The next case adds the first permission and they stay clear.
             Click(dialog, IDC_RULE_BY_FUNDS);
             EXPECT_TRUE(Checked(dialog, IDC_RULE_UCP_FUT));
             EXPECT_TRUE(Checked(dialog, IDC_RULE_UCP_NO_SPOT));
             EXPECT_EQ(ItemText(dialog, IDC_RULE_RESERVE_LABEL), "Резерв, %");
         }},
        {"funds level with its permission leaves them", "1110100", margin,
         [](HWND dialog) {
             Click(dialog, IDC_RULE_BY_FUNDS);
             EXPECT_FALSE(Checked(dialog, IDC_RULE_UCP_FUT));
             EXPECT_FALSE(Checked(dialog, IDC_RULE_UCP_NO_SPOT));
         }},
        {"margin level clears the boxes and moves off minimum volume", "1111111", fundsWithOptions,
         [](HWND dialog) {
             EXPECT_TRUE(Checked(dialog, IDC_RULE_USE_ON_FUT));
             EXPECT_TRUE(Checked(dialog, IDC_RULE_MIN_VOLUME));
             Click(dialog, IDC_RULE_BY_MARGIN);
             EXPECT_FALSE(Checked(dialog, IDC_RULE_UCP_FUT) || Checked(dialog, IDC_RULE_UCP_NO_SPOT) ||
                          Checked(dialog, IDC_RULE_USE_ON_FUT));
             // Minimum volume is closed to margin-level rules, so the mode cannot stay there;
             // proportional takes its place.
             EXPECT_EQ(CheckedOf(dialog, {IDC_RULE_MIN_VOLUME, IDC_RULE_PROPORTIONAL, IDC_RULE_FIXED_ORDER}),
                       IDC_RULE_PROPORTIONAL);
             EXPECT_EQ(ItemText(dialog, IDC_RULE_RESERVE_LABEL), "Уровень маржи, %");
         }},
        {"derivatives clear the boxes and go to the fixed order", "1111111", fundsWithOptions,
         [](HWND dialog) {
             Click(dialog, IDC_RULE_ON_DERIVATIVES);
             EXPECT_FALSE(Checked(dialog, IDC_RULE_UCP_FUT) || Checked(dialog, IDC_RULE_USE_ON_FUT));
             EXPECT_EQ(CheckedOf(dialog, {IDC_RULE_MIN_VOLUME, IDC_RULE_PROPORTIONAL, IDC_RULE_FIXED_ORDER}),
                       IDC_RULE_FIXED_ORDER);
             EXPECT_EQ(ComboText(dialog, IDC_RULE_MODE), "<none>");  // risk parameter 0 is not offered
         }},
        {"up to a target moves proportional closing to the fixed order", "1111111", proportional,
         [](HWND dialog) {
             EXPECT_FALSE(Enabled(dialog, IDC_RULE_QUAL));
             // Proportional closing is not available up to a target, so the mode falls to the
             // fixed order. The same choice opens the second level and renames the reserve field.
             SelectComboText(dialog, IDC_RULE_MODE, "До заданного уровня средств");
             EXPECT_EQ(CheckedOf(dialog, {IDC_RULE_MIN_VOLUME, IDC_RULE_PROPORTIONAL, IDC_RULE_FIXED_ORDER}),
                       IDC_RULE_FIXED_ORDER);
             EXPECT_TRUE(Enabled(dialog, IDC_RULE_QUAL));
             EXPECT_EQ(ItemText(dialog, IDC_RULE_RESERVE_LABEL), "Целевое значение");
             // Going back to normal status makes proportional available again; the test checks
             // that it is enabled, not that it is selected.
             SelectComboText(dialog, IDC_RULE_MODE, "До нормального статуса");
             EXPECT_EQ(ItemText(dialog, IDC_RULE_RESERVE_LABEL), "Резерв, %");
             EXPECT_TRUE(Enabled(dialog, IDC_RULE_PROPORTIONAL));
         }},
        {"clearing the UCP box clears the two below it", "1111111", fundsWithOptions,
         [](HWND dialog) {
             Click(dialog, IDC_RULE_UCP_FUT);
             EXPECT_FALSE(Checked(dialog, IDC_RULE_UCP_NO_SPOT));
             EXPECT_FALSE(Checked(dialog, IDC_RULE_USE_ON_FUT));
             EXPECT_FALSE(Enabled(dialog, IDC_RULE_USE_ON_FUT));
             // Checking the box again is not the reverse of clearing it: the no-spot box is
             // checked along with it, but the derivatives market box stays clear until it is
             // clicked.
             Click(dialog, IDC_RULE_UCP_FUT);
             EXPECT_TRUE(Checked(dialog, IDC_RULE_UCP_NO_SPOT));
             EXPECT_FALSE(Checked(dialog, IDC_RULE_USE_ON_FUT));
         }},
        {"derivatives options close proportional closing", "1111111", proportional,
         [](HWND dialog) {
             Click(dialog, IDC_RULE_UCP_FUT);
             // This click has to come second. The box is disabled while the UCP box is clear, and
             // a click on a disabled button is ignored.
             Click(dialog, IDC_RULE_USE_ON_FUT);
             EXPECT_EQ(CheckedOf(dialog, {IDC_RULE_MIN_VOLUME, IDC_RULE_PROPORTIONAL, IDC_RULE_FIXED_ORDER}),
                       IDC_RULE_FIXED_ORDER);
             EXPECT_FALSE(Enabled(dialog, IDC_RULE_PROPORTIONAL));
             Click(dialog, IDC_RULE_FIXED_ORDER);
             EXPECT_TRUE(Enabled(dialog, IDC_RULE_INSTRUMENTS));
             Click(dialog, IDC_RULE_MIN_VOLUME);
             EXPECT_FALSE(Enabled(dialog, IDC_RULE_INSTRUMENTS));
         }},
        {"the risk parameter is taken from the choice", "1111111", derivatives,
         [](HWND dialog) {
             EXPECT_EQ(ComboText(dialog, IDC_RULE_MODE), "План. чистые позиции");
             SelectComboText(dialog, IDC_RULE_MODE, "Тек. задолженность на срочном рынке");
             // The number belongs to the chosen entry and is not its place in the list: this text
             // stands for parameter 17, and the one shown at the start for 28.
             EXPECT_EQ(ComboGetSelectedInt(GetDlgItem(dialog, IDC_RULE_MODE)), 17);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case is const and shared, while the editor needs a rule it may write to, so every
        // run gets its own copy.
        CLOSE_POS_RULE rule = c.rule;
        Edit(rule, true, Permissions(c.permissions), none, [&](HWND dialog) {
            c.action(dialog);
            Click(dialog, IDCANCEL);
        });
    }
}

TEST_F(RuleEditor, ValidateRefusesEachFaultWithItsMessageAndFocus) {
    // The names already taken. "Old,name" holds a comma that a new name may not have and is there
    // for the case of editing such a rule without renaming it.
    CLOSE_POS_RULE_SET rules = {Rule(1, 0, "T1"), Rule(1, 0, "T2"), Rule(2, 1, "C1"), Rule(1, 0, "Old,name")};
    struct Case {
        const char* what;
        CLOSE_POS_RULE rule;
        bool isNew;
        std::function<void(HWND)> edit;
        const char* message;  // null: accepted
        int focus;
    };
    // Both helpers return an action that types the given text. The inner lambda keeps only the
    // pointer, which is enough because the texts are literals and live as long as the program.
    const auto name = [](const char* text) { return [text](HWND dialog) { SetText(dialog, IDC_RULE_NAME, text); }; };
    const auto reserve = [](const char* text) {
        return [text](HWND dialog) { SetText(dialog, IDC_RULE_RESERVE, text); };
    };
    // Fixed order with no instruments, to reach the refusal of an empty list.
    CLOSE_POS_RULE fixedEmpty = Rule(1, 0, "New");
    fixedEmpty.PropPos = 0;
    CLOSE_POS_RULE noParam = Rule(1, 2, "New");
    // Parameter 0 is not in the list, so the choice opens empty and has to be refused.
    noParam.FutRiskParam = 0;
    CLOSE_POS_RULE withParam = Rule(1, 2, "New");
    withParam.FutRiskParam = 18;
    // A target of 0 is accepted on derivatives, while the funds level needs a value above 0. The
    // instrument is there because derivatives rules use the fixed order, which does not accept an
    // empty list.
    withParam.Reserve = 0;
    withParam.SecOrder = {RULE_INSTRUMENT("Si", true)};
    CLOSE_POS_RULE marginLevel = Rule(1, 1, "New");

    // The list is chosen by a selection that is not part of the module yet: its button stays disabled
    // and cannot take the focus.
    constexpr int kNoFocusCheck = -1;
    // A name clashes when another rule has the same name and closing type; the template type makes
    // no difference, so a client rule cannot take T2 either. The limits are tested on both sides:
    // a margin level of 0 and 100 passes, -0,01 and 100,01 do not. The message names the field by
    // its current label, hence "Код клиента" in one row and "Название" in the others.
    const Case cases[] = {
        {"empty name", Rule(1, 0, "New"), true, name(""), "Не задано значение поля \"Название\".", IDC_RULE_NAME},
        {"new rule under a taken name", Rule(1, 0, "New"), true, name("T1"),
         "Неверно задано значение поля \"Название\".", IDC_RULE_NAME},
        {"new client rule under a template's name and type", Rule(2, 0, "New"), true, name("T2"),
         "Неверно задано значение поля \"Код клиента\".", IDC_RULE_NAME},
        {"same name on another closing type", Rule(1, 1, "New"), true, name("T1"), nullptr, 0},
        {"edited rule renamed onto another", Rule(1, 0, "T2"), false, name("T1"),
         "Неверно задано значение поля \"Название\".", IDC_RULE_NAME},
        {"edited rule keeping its own name", Rule(1, 0, "T2"), false, nullptr, nullptr, 0},
        {"a name the INI file cannot keep", Rule(1, 0, "New"), true, name("A,B"),
         "Неверно задано значение поля \"Название\".", IDC_RULE_NAME},
        {"a section bracket in the name", Rule(1, 0, "New"), true, name("A]B"),
         "Неверно задано значение поля \"Название\".", IDC_RULE_NAME},
        {"an old rule with such a name still saves", Rule(1, 0, "Old,name"), false, nullptr, nullptr, 0},
        {"derivatives without a risk parameter", noParam, true, nullptr, "Не задано значение поля \"Параметр риска\".",
         IDC_RULE_MODE},
        {"derivatives with any target", withParam, true, nullptr, nullptr, 0},
        {"empty reserve", Rule(1, 0, "New"), true, reserve(""), "Не задано значение поля \"Резерв, %\".",
         IDC_RULE_RESERVE},
        {"funds level reserve of 0", Rule(1, 0, "New"), true, reserve("0"),
         "Значение поля \"Резерв, %\" должно быть больше 0.00", IDC_RULE_RESERVE},
        {"funds level reserve below 0", Rule(1, 0, "New"), true, reserve("-1"),
         "Значение поля \"Резерв, %\" должно быть больше 0.00", IDC_RULE_RESERVE},
        {"margin level below 0", marginLevel, true, reserve("-0,01"),
         "Значение поля \"Уровень маржи, %\" должно быть больше или равно 0.00", IDC_RULE_RESERVE},
        {"margin level above 100", marginLevel, true, reserve("100,01"),
         "Значение поля \"Уровень маржи, %\" должно быть меньше или равно 100.00", IDC_RULE_RESERVE},
        {"margin level of 0 and 100", marginLevel, true, reserve("0"), nullptr, 0},
        {"margin level of 100", marginLevel, true, reserve("100"), nullptr, 0},
        {"qualified level above 100", marginLevel, true,
         [](HWND dialog) { SetText(dialog, IDC_RULE_QUAL, "101"); },
         "Неверно задано значение поля \"Квалифицированные клиенты, %\".", IDC_RULE_QUAL},
        {"qualified level below 0", marginLevel, true, [](HWND dialog) { SetText(dialog, IDC_RULE_QUAL, "-1"); },
         "Неверно задано значение поля \"Квалифицированные клиенты, %\".", IDC_RULE_QUAL},
        {"fixed order with an empty list", fixedEmpty, true, nullptr,
         "Не задано значение поля \"Фиксированный порядок инструментов\".", kNoFocusCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLOSE_POS_RULE rule = c.rule;
        const CLOSE_POS_RULE before = rule;
        sim.ClearCalls();
        // Boxes are counted from here, so the checks below concern this case alone.
        const size_t boxes = sim.MessageBoxes().size();
        int focus = -1;
        bool open = false;
        settings->m_values.useQualClients = 1;  // the qualified level can be typed
        const bool ok = Edit(rule, c.isNew, all, rules, [&](HWND dialog) {
            if (c.edit) c.edit(dialog);
            Click(dialog, IDOK);
            // After an accepted OK the window may still exist at this point: EndDialog hides it,
            // and it is destroyed once the modal loop ends. Testing visibility as well tells a
            // closed dialog from a refused one.
            open = IsWindow(dialog) && IsWindowVisible(dialog);
            focus = FocusedId(dialog);
            // Cancel is clicked only when OK was refused. After an accepted OK a second ending
            // could replace the result that Edit reports.
            if (open) Click(dialog, IDCANCEL);
        });
        if (c.message) {
            EXPECT_FALSE(ok);
            // A fatal check, because the next lines read the last box and there has to be one.
            ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(sim.MessageBoxes().back().text, c.message);
            EXPECT_EQ(sim.MessageBoxes().back().caption, "Ошибка");
            if (c.focus != kNoFocusCheck) {
                EXPECT_EQ(focus, c.focus);
            }
            // Nothing reaches the rule when it is refused.
            EXPECT_STREQ(rule.Name, before.Name);
            EXPECT_DOUBLE_EQ(rule.Reserve, before.Reserve);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(sim.MessageBoxes().size(), boxes);
        }
    }
}

// The rule's two values through OK (number_field_cases.h): what their rule cannot hold is refused naming
// the field and the rule stays as it was. What each kind of rule takes of them is its own (Validate's
// test above, and what OK writes below).
TEST_F(RuleEditor, TheValuesRefuseWhatNoFieldHolds) {
    // Up to a target funds level, where both values are typed.
    CLOSE_POS_RULE rule = Rule(1, 0, "R1");
    rule.UpToTargetFundsLevel = 1;
    number_field_cases::DIALOG_WAY way;
    // The same rule goes through every run, so whatever one run stored is what the next one opens
    // with.
    way.run = [&](const std::function<void(HWND)>& inside) { return Edit(rule, false, all, none, inside); };
    // Maps a field to where its value is kept in the rule: the reserve field to Reserve, the other
    // one to QualClient.
    way.kept = [&](int id) { return id == IDC_RULE_RESERVE ? rule.Reserve : rule.QualClient; };
    way.refusalsOnly = true;
    number_field_cases::TypeEveryNumberField(IDD_EDIT_CLOSE_RULE, way);
}

// Runs each case twice on the same rule: first changed and cancelled, which must leave it alone,
// then edited and confirmed. The second pass starts from the untouched rule, so the order of the
// two matters.
TEST_F(RuleEditor, SaveControlsWritesTheRuleOnOkOnly) {
    struct Case {
        const char* what;
        CLOSE_POS_RULE rule;
        bool isNew;
        const char* permissions;
        std::function<void(HWND)> edit;
        std::function<void(const CLOSE_POS_RULE&)> expect;
    };
    CLOSE_POS_RULE listed = Rule(1, 0, "New");
    // The case using this rule ends on derivatives, where the fixed order applies and an empty
    // list would be refused on OK.
    listed.SecOrder = {RULE_INSTRUMENT("Si", true)};
    CLOSE_POS_RULE allClients = Rule(0, 0, "AllClients");
    allClients.UseOnFutMarket = 1;
    allClients.PropPos = 0;
    allClients.SecOrder = {RULE_INSTRUMENT("GAZP", false)};
    // Differs from the rule above in the mode alone, so the pair shows that the mode decides
    // whether the derivatives flag is kept.
    CLOSE_POS_RULE kept = allClients;
    kept.PropPos = 2;

    const Case cases[] = {
        {"margin level without a qualified level stores the margin level twice", Rule(1, 1, "New"), true, "1111111",
         [](HWND dialog) {
             SetText(dialog, IDC_RULE_RESERVE, "35");
             // With the field blank, the saved qualified level takes the margin level: 35 is typed
             // once and stored in both Reserve and QualClient.
             SetText(dialog, IDC_RULE_QUAL, "");
         },
         [](const CLOSE_POS_RULE& r) {
             EXPECT_DOUBLE_EQ(r.Reserve, 35);
             EXPECT_DOUBLE_EQ(r.QualClient, 35);
             EXPECT_EQ(r.ClosingType, 1);
             EXPECT_EQ(r.PropPos, 1);
         }},
        {"margin level with a qualified level", Rule(1, 1, "New"), true, "1111111",
         [](HWND dialog) { SetText(dialog, IDC_RULE_QUAL, "15"); },
         [](const CLOSE_POS_RULE& r) { EXPECT_DOUBLE_EQ(r.QualClient, 15); }},
        {"funds level up to a target with a high-risk level", Rule(1, 0, "New"), true, "1111111",
         [](HWND dialog) {
             SelectComboText(dialog, IDC_RULE_MODE, "До заданного уровня средств");
             SetText(dialog, IDC_RULE_QUAL, "7");
             // Minimum volume stays available up to a target, unlike proportional, and is stored
             // as mode 2.
             Click(dialog, IDC_RULE_MIN_VOLUME);
         },
         [](const CLOSE_POS_RULE& r) {
             EXPECT_EQ(r.UpToTargetFundsLevel, 1);
             EXPECT_DOUBLE_EQ(r.QualClient, 7);
             EXPECT_EQ(r.PropPos, 2);
         }},
        {"funds level to normal status keeps no second level", Rule(1, 0, "New"), true, "1111111",
         [](HWND dialog) { SetText(dialog, IDC_RULE_QUAL, "7"); },
         [](const CLOSE_POS_RULE& r) { EXPECT_DOUBLE_EQ(r.QualClient, kNotSetValue); }},
        {"a client rule on derivatives", listed, true, "1111111",
         [](HWND dialog) {
             // The kind is chosen first, since that click rewrites the name field, and the closing
             // type comes before the mode, because it decides which entries the mode list offers.
             Click(dialog, IDC_RULE_BY_CLIENT);
             SetText(dialog, IDC_RULE_NAME, "C77");
             Click(dialog, IDC_RULE_ON_DERIVATIVES);
             SelectComboText(dialog, IDC_RULE_MODE, "Достаточность средств (откр. поз.)");
             SetText(dialog, IDC_RULE_RESERVE, "-3");
             SetText(dialog, IDC_RULE_QUAL, "5");
             SelectComboText(dialog, IDC_RULE_CLOSE_ORDER, "Сначала длинные");
         },
         [](const CLOSE_POS_RULE& r) {
             EXPECT_EQ(r.TemplateType, 2);
             EXPECT_STREQ(r.Name, "C77");
             EXPECT_EQ(r.ClosingType, 2);
             EXPECT_EQ(r.FutRiskParam, 19);
             EXPECT_DOUBLE_EQ(r.Reserve, -3);
             // The 5 typed into the qualified level is dropped, as a derivatives rule has no
             // second level. The negative target above is kept.
             EXPECT_DOUBLE_EQ(r.QualClient, kNotSetValue);
             EXPECT_EQ(r.CloseOrder, 0);
             EXPECT_EQ(r.PropPos, 0);
         }},
        {"an existing all-clients rule keeps its kind; its derivatives flag stays with the fixed order",
         allClients, false, "1000100", nullptr,
         [](const CLOSE_POS_RULE& r) {
             // Type 0 is shown with the template button, so saving from the buttons alone would
             // turn it into 1. It has to come back as 0.
             EXPECT_EQ(r.TemplateType, 0);
             EXPECT_EQ(r.UseOnFutMarket, 1);
             ASSERT_EQ(r.SecOrder.size(), 1u);
             EXPECT_STREQ(r.SecOrder[0].code, "GAZP");
         }},
        {"and goes with any other mode", kept, false, "1000100", nullptr,
         [](const CLOSE_POS_RULE& r) { EXPECT_EQ(r.UseOnFutMarket, 0); }},
        {"the derivatives options as checked", Rule(1, 0, "New"), true, "1000110",
         [](HWND dialog) {
             // This one click also checks the no-spot box, which is why that field is expected to
             // be 1 below without a click of its own.
             Click(dialog, IDC_RULE_UCP_FUT);
             Click(dialog, IDC_RULE_USE_ON_FUT);
         },
         [](const CLOSE_POS_RULE& r) {
             EXPECT_EQ(r.AtUcpApplyToFutPos, 1);
             EXPECT_EQ(r.AtUcpApplyToFutPosWithoutSpotPos, 1);
             EXPECT_EQ(r.UseOnFutMarket, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLOSE_POS_RULE rule = c.rule;
        // Cancel leaves the rule as it was, whatever was changed.
        EXPECT_FALSE(Edit(rule, c.isNew, Permissions(c.permissions), none, [&](HWND dialog) {
            SetText(dialog, IDC_RULE_NAME, "Changed");
            SetText(dialog, IDC_RULE_RESERVE, "55");
            Click(dialog, IDCANCEL);
        }));
        EXPECT_STREQ(rule.Name, c.rule.Name);
        EXPECT_DOUBLE_EQ(rule.Reserve, c.rule.Reserve);
        EXPECT_TRUE(Edit(rule, c.isNew, Permissions(c.permissions), none, [&](HWND dialog) {
            if (c.edit) c.edit(dialog);
            Click(dialog, IDOK);
        }));
        c.expect(rule);
    }
}

// Compares two rules field by field, so a failure names the field that was lost.
void ExpectSameRule(const CLOSE_POS_RULE& a, const CLOSE_POS_RULE& b) {
    EXPECT_EQ(a.TemplateType, b.TemplateType);
    EXPECT_EQ(a.ClosingType, b.ClosingType);
    EXPECT_STREQ(a.Name, b.Name);
    EXPECT_EQ(a.UpToTargetFundsLevel, b.UpToTargetFundsLevel);
    EXPECT_DOUBLE_EQ(a.Reserve, b.Reserve);
    EXPECT_EQ(a.CloseOrder, b.CloseOrder);
    EXPECT_EQ(a.SecOrder, b.SecOrder);
    EXPECT_EQ(a.PropPos, b.PropPos);
    EXPECT_DOUBLE_EQ(a.QualClient, b.QualClient);
    EXPECT_EQ(a.AtUcpApplyToFutPos, b.AtUcpApplyToFutPos);
    EXPECT_EQ(a.AtUcpApplyToFutPosWithoutSpotPos, b.AtUcpApplyToFutPosWithoutSpotPos);
    EXPECT_EQ(a.UseOnFutMarket, b.UseOnFutMarket);
    EXPECT_EQ(a.UseOnlyFixedFutList, b.UseOnlyFixedFutList);
    // The risk parameter has a meaning for derivatives rules only, so a difference in it is not
    // reported for other closing types.
    if (a.ClosingType == 2) {
        EXPECT_EQ(a.FutRiskParam, b.FutRiskParam);
    }
}

// Follows rules from the dialog into an ordered set, through a rename and a refused rename, out to
// the file and back. The set built in memory is then the standard for what is loaded.
TEST_F(RuleEditor, RulesMadeAndRenamedInTheDialogSurviveTheIniFile) {
    TempFolder folder;
    // The file already has another section, so the rules are saved into existing content and not
    // into an empty file.
    const std::string ini = folder.NewFile("rules", ".ini", "[Vantrel]\r\nDebugLevel=0\r\n");
    CLOSE_POS_RULE_SET rules = {Rule(1, 0, "T1"), Rule(1, 0, "T2")};

    // A new margin-level client rule and a new funds-level template with a fixed list.
    CLOSE_POS_RULE client = Rule(1, 1, "");
    ASSERT_TRUE(Edit(client, true, all, rules, [](HWND dialog) {
        Click(dialog, IDC_RULE_BY_CLIENT);
        SetText(dialog, IDC_RULE_NAME, "C001");
        // Typed with a decimal comma. The qualified level is left alone, so 42.5 is expected in
        // both values after loading.
        SetText(dialog, IDC_RULE_RESERVE, "42,5");
        SelectComboText(dialog, IDC_RULE_CLOSE_ORDER, "Сначала короткие");
        Click(dialog, IDOK);
    }));
    // True in second means the set held no equal rule, in line with the dialog having accepted the
    // name.
    EXPECT_TRUE(rules.insert(client).second);
    CLOSE_POS_RULE fixed = Rule(1, 0, "");
    // The instruments and the flag below are set on the rule beforehand, since no click here
    // touches them. They check that values the test does not edit pass through OK unchanged.
    fixed.SecOrder = {RULE_INSTRUMENT("SBER", false), RULE_INSTRUMENT("Si", true)};
    fixed.UseOnlyFixedFutList = 1;
    ASSERT_TRUE(Edit(fixed, true, all, rules, [](HWND dialog) {
        SetText(dialog, IDC_RULE_NAME, "Fixed");
        SelectComboText(dialog, IDC_RULE_MODE, "До заданного уровня средств");
        SetText(dialog, IDC_RULE_RESERVE, "1,25");
        SetText(dialog, IDC_RULE_QUAL, "0,75");
        Click(dialog, IDC_RULE_UCP_FUT);
        Click(dialog, IDC_RULE_USE_ON_FUT);
        // The two options move the mode away from proportional only. This rule starts on minimum
        // volume, so the fixed order has to be chosen explicitly.
        Click(dialog, IDC_RULE_FIXED_ORDER);
        Click(dialog, IDOK);
    }));
    EXPECT_TRUE(rules.insert(fixed).second);

    // T2 renamed to A0 moves to the front of the ordered set; T2 is gone.
    const CLOSE_POS_RULE before = *rules.find(Rule(1, 0, "T2"));
    CLOSE_POS_RULE renamed = before;
    ASSERT_TRUE(Edit(renamed, false, all, rules, [](HWND dialog) {
        SetText(dialog, IDC_RULE_NAME, "A0");
        Click(dialog, IDOK);
    }));
    EXPECT_TRUE(ReplaceClosePosRule(rules, before, renamed));
    std::vector<std::string> names;
    for (const CLOSE_POS_RULE& r : rules) names.push_back(r.Name);
    // C001 comes last although its name sorts before "Fixed", so the name alone does not decide
    // the order.
    EXPECT_EQ(names, (std::vector<std::string>{"A0", "Fixed", "T1", "C001"}));
    EXPECT_EQ(rules.count(Rule(1, 0, "T2")), 0u);

    // A rename onto a taken key changes nothing.
    CLOSE_POS_RULE clash = renamed;
    // T1 is taken by another rule of the same closing type, so the replacement must fail. The
    // checks after it make sure the old entry was not removed on the way.
    clash.SetName("T1");
    EXPECT_FALSE(ReplaceClosePosRule(rules, renamed, clash));
    EXPECT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules.count(renamed), 1u);

    settings->SaveClosePosRules(rules, ini.c_str());
    CLOSE_POS_RULE_SET loaded;
    ASSERT_TRUE(settings->LoadClosePosRules(ini.c_str(), loaded));
    // Has to be fatal: the loop below moves through both sets with one counter and would run past
    // the end of a shorter one.
    ASSERT_EQ(loaded.size(), rules.size());
    // Both sets are of the same type and sort alike, so equal contents come out in the same order
    // and can be compared in pairs.
    auto read = loaded.begin();
    for (const CLOSE_POS_RULE& r : rules) {
        SCOPED_TRACE(r.Name);
        ExpectSameRule(*read++, r);
    }
    const CLOSE_POS_RULE& c001 = *loaded.find(client);
    EXPECT_EQ(c001.TemplateType, 2);
    EXPECT_DOUBLE_EQ(c001.Reserve, 42.5);
    EXPECT_DOUBLE_EQ(c001.QualClient, 42.5);
    EXPECT_EQ(c001.CloseOrder, 1);
    const CLOSE_POS_RULE& f = *loaded.find(fixed);
    EXPECT_EQ(f.PropPos, 0);
    EXPECT_EQ(f.SecOrder.size(), 2u);
    EXPECT_EQ(f.UpToTargetFundsLevel, 1);
    EXPECT_DOUBLE_EQ(f.QualClient, 0.75);
    EXPECT_EQ(f.UseOnFutMarket, 1);
}

// Letters of either alphabet, digits, spaces, hyphens, underscores and dots are accepted. Commas,
// square brackets, equals signs, semicolons, tabs and line breaks are refused, even as a single
// character at the start or end of the name.
TEST(RuleNames, OnlyNamesTheIniFileCanKeepAreStorable) {
    for (const char* good : {"T1", "Шаблон 1", "a-b_c.d", "C001"}) EXPECT_TRUE(IsStorableRuleName(good)) << good;
    for (const char* bad : {"A,B", "[A", "A]", "A=B", "A;B", "A\tB", "A\nB"}) EXPECT_FALSE(IsStorableRuleName(bad)) << bad;
}

}  // namespace
