// Every number field of the module's dialogs and pages, found in the module's dialog templates: each edit
// a user types into is a number field of the module's table or one of the text fields below, each field
// of the table is such an edit and keeps what it takes exactly; the fields of the pages are typed here,
// those of the dialogs in the tests of their windows (number_field_cases.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "framework/ui/dialog_controls.h"
#include "number_field_cases.h"
#include "settings/ui/settings_pages.h"
#include "sheet_pages_fixture.h"
#include "resources/fx_rollover_dlg_ids.h"
#include "resources/fx_rollover_pages_ids.h"
#include "resources/margin_rollover_pages_ids.h"
#include "resources/mc_kind_pages_ids.h"
#include "resources/mc_spot_pages_ids.h"
#include "resources/move_pos_dlg_ids.h"
#include "resources/number_fields.h"
#include "resources/resource.h"
#include "resources/rollover_pages_ids.h"

namespace {

const LANGID kLanguages[] = {MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)};

BOOL CALLBACK CollectTemplate(HMODULE, LPCSTR, LPSTR name, LONG_PTR ids) {
    if (IS_INTRESOURCE(name)) reinterpret_cast<std::set<int>*>(ids)->insert(static_cast<int>(reinterpret_cast<uintptr_t>(name)));
    return TRUE;
}

std::set<int> Templates() {
    std::set<int> ids;
    EnumResourceNamesA(nullptr, RT_DIALOG, CollectTemplate, reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

// The edits of the templates that take text, not a number: names, codes, comments, paths, times, subjects,
// addresses and lists.
const std::set<std::pair<int, int>>& TextFields() {
    // The table editor's name of a new table has no id of its own in the framework's header.
    constexpr int kTableName = 991;
    static const std::set<std::pair<int, int>> fields = {
        {IDD_CHANGE_PASSWORD, IDC_PASSWORD}, {IDD_CHANGE_PASSWORD, IDC_PASSWORD_CONFIRM}, {IDD_EDIT_TABLE, kTableName},
        {IDD_PAGE_SENDING_MC, IDC_MCP_TEMPLATES}, {IDD_PAGE_SENDING_MC, IDC_MCP_PERIODS},
        {IDD_POSITION_ROLLOVER_PAGE, IDC_PR_CURRENCY}, {IDD_POSITION_ROLLOVER_PAGE, IDC_PR_POSITION_TAG},
        {IDD_PAGE_SENDING_EMAIL, IDC_EMP_SUBJECT}, {IDD_PAGE_SENDING_EMAIL, IDC_EMP_SERVER},
        {IDD_PAGE_SENDING_EMAIL, IDC_EMP_SENDER}, {IDD_PAGE_SENDING_EMAIL, IDC_EMP_LOGIN},
        {IDD_PAGE_SENDING_EMAIL, IDC_EMP_COPY}, {IDD_UID_SENDING_PAGE, IDC_UID_FOLDERS},
        {IDD_UID_SENDING_PAGE, IDC_UID_ADDRESSES}, {IDD_PAGE_DATA_STORAGE, IDC_DSP_LOGIN},
        {IDD_PAGE_DATA_STORAGE, IDC_DSP_MC_TABLE}, {IDD_PAGE_DATA_STORAGE, IDC_DSP_CLOSING_TABLE},
        {IDD_CLASSES_INSTRUMENTS_PAGE, IDC_CI_INSTRUMENTS}, {IDD_MOVE_POSITIONS, IDC_MPD_REFERENCE},
        {IDD_CLOSING_SWITCHES_PAGE, IDC_CS_FILTER_FILE}, {IDD_CLOSING_SWITCHES_PAGE, IDC_CS_SMALL_LOTS_CLASS},
        {IDD_EDIT_CLOSE_RULE, IDC_RULE_NAME}, {IDD_CLOSE_ORDER_PARAMS_PAGE, IDC_OP_COMMENT},
        {IDD_CLOSE_ORDER_PARAMS_PAGE, IDC_OP_MAIN_CURRENCY}, {IDD_DISCOUNTS_SCHEMA_PAGE, IDC_DS_SCHEDULE},
        {IDD_DISCOUNTS_SCHEMA_PAGE, IDC_DS_SUBJECT}, {IDD_OTHER_SCHEMAS_PAGE, IDC_OS_SCHEDULE},
        {IDD_OTHER_SCHEMAS_PAGE, IDC_OS_SUBJECT}, {IDD_MARGINAL_ROLLOVER, IDC_MR_DONOR},
        {IDD_MARGINAL_ROLLOVER, IDC_MR_MATCHREF}, {IDD_PHASE1_ROLLOVER_PARAMS_PAGE, IDC_MP_ACCOUNTS},
        {IDD_PHASE1_ROLLOVER_PARAMS_PAGE, IDC_MP_TEMPLATES}, {IDD_FX_POSITION_ROLLOVER_PAGE, IDC_FXR_CURRENCIES},
        {IDD_FX_POSITION_ROLLOVER_PAGE, IDC_FXR_TAGS}, {IDD_FX_POSITION_ROLLOVER_PAGE, IDC_FXR_TEMPLATES},
        {IDD_EDIT_CURR_ROLLOVER, IDC_CURR_CODE}, {IDD_EDIT_CURR_ROLLOVER, IDC_CURR_MAIN},
        {IDD_EDIT_CURR_ROLLOVER, IDC_CURR_ADDITIONAL}, {IDD_EDIT_CURR_ROLLOVER, IDC_CURR_MAIN_SMALL},
        {IDD_EDIT_CURR_ROLLOVER, IDC_CURR_ADDITIONAL_SMALL}, {IDD_MC_NEG_FUNDS_PAGE, IDC_NEGF_TIMES},
        {IDD_MC_NEG_FUNDS_PAGE, IDC_NEGF_SUBJECT}, {IDD_MC_ADEQUACY_FUNDS_PAGE, IDC_SFR_TIMES},
        {IDD_MC_ADEQUACY_FUNDS_PAGE, IDC_SFR_DANGER_SUBJECT},
        {IDD_MC_ADEQUACY_FUNDS_PAGE, IDC_SFR_CRITICAL_SUBJECT}, {IDD_MC_LIQUIDITY_RATIO_PAGE, IDC_CLGO_TIMES},
        {IDD_MC_LIQUIDITY_RATIO_PAGE, IDC_CLGO_SUBJECT}, {IDD_MC_PLANNED_LIQUIDITY_RATIO_PAGE, IDC_CLGO_TIMES},
        {IDD_MC_PLANNED_LIQUIDITY_RATIO_PAGE, IDC_CLGO_SUBJECT}, {IDD_MC_COMPOSITE_PAGE, IDC_COMP_TIMES},
        {IDD_MC_COMPOSITE_PAGE, IDC_COMP_SUBJECT}, {IDD_MC_RISK_PARAM_PAGE, IDC_UP_TIMES},
        {IDD_MC_RISK_PARAM_PAGE, IDC_UP_SUBJECT}, {IDD_CLOSE_TEMPLATES_PAGE, IDC_TP_FILTER},
        {IDD_SELECT_CLOSE_SECURITIES, IDC_CLOSE_SEC_AVAILABLE_FILTER},
        {IDD_SELECT_CLOSE_SECURITIES, IDC_CLOSE_SEC_SELECTED_FILTER},
        {IDD_FX_ROLLOVER_PARAMS_PAGE, IDC_RP_COMMENT_SHORT},
        {IDD_FX_ROLLOVER_PARAMS_PAGE, IDC_FRP_SUMMARIZE_CURRENCY},
        {IDD_FX_ROLLOVER_PARAMS_PAGE, IDC_RP_COMMENT_LONG}, {IDD_FX_ROLLOVER_PARAMS_PAGE, IDC_FRP_PARTNER},
        {IDD_POS_ORDER_PARAMS_PAGE, IDC_RP_COMMENT_SHORT}, {IDD_POS_ORDER_PARAMS_PAGE, IDC_RP_COMMENT_LONG},
        {IDD_POS_ORDER_PARAMS_PAGE, IDC_PO_FOLDER}, {IDD_EDIT_ACCOUNTS_LIST, IDC_ACCOUNTS},
        {IDD_EDIT_LEVERAGE_TEMPLATES, IDC_ROLLOVER_TEMPLATES}, {IDD_EDIT_CURR_PAIR, IDC_CURR_CODE},
        {IDD_EDIT_CURR_PAIR, IDC_CURR_INSTRUMENTS}, {IDD_PHASE1_ORDER_PARAMS_PAGE, IDC_MP_CLIENT_COMMENT},
        {IDD_PHASE1_ORDER_PARAMS_PAGE, IDC_MP_DONOR_COMMENT},
        {IDD_PHASE2_ORDER_PARAMS_PAGE, IDC_MP_CLIENT_COMMENT},
        {IDD_PHASE2_ORDER_PARAMS_PAGE, IDC_MP_DONOR_COMMENT}, {IDD_MC_GROSS_LIMIT_PAGE, IDC_GL_SUBJECT},
        {IDD_MC_GROSS_LIMIT_PAGE, IDC_GL_UIDS}};
    return fields;
}

using Edit = std::pair<int, int>;

std::string Name(const Edit& edit) {
    return "template " + std::to_string(edit.first) + ", edit " + std::to_string(edit.second);
}

// Every edit a user types into, of every template in both languages.
TEST(EveryNumberField, EachTypedEditIsANumberFieldOrATextFieldAndEachFieldIsATypedEdit) {
    std::set<Edit> typed;
    for (int id : Templates()) {
        for (LANGID language : kLanguages) {
            for (int edit : number_field_cases::TypedEdits(id, language)) typed.insert({id, edit});
        }
    }
    ASSERT_GT(typed.size(), 60u);
    std::set<Edit> numbers;
    for (const NUMBER_FIELD& field : NumberFields()) {
        const Edit edit{field.templateId, field.id};
        EXPECT_TRUE(numbers.insert(edit).second) << Name(edit) << " twice in the table";
        EXPECT_TRUE(typed.count(edit)) << Name(edit) << " is in the table but no edit a user types into";
        EXPECT_FALSE(TextFields().count(edit)) << Name(edit) << " is both a number and a text field";
        // A double keeps 15 significant digits exactly (where the window gives the decimals, the rule's are
        // the most it gives).
        EXPECT_LE(field.rule.digits + field.rule.decimals, 15) << Name(edit) << " takes more digits than it keeps";
    }
    std::vector<std::string> unknown;
    for (const Edit& edit : typed) {
        if (!numbers.count(edit) && !TextFields().count(edit)) unknown.push_back(Name(edit));
    }
    EXPECT_EQ(unknown, std::vector<std::string>()) << "edits that are neither a number field of the table nor a text field";
    for (const Edit& edit : TextFields()) EXPECT_TRUE(typed.count(edit)) << Name(edit) << " is no edit a user types into";
}

// The kinds of the settings sheet's controls a page's number fields follow: a box ticked, a text typed, a
// combo box's entry by its data, a template file chosen; on the page itself or on another of the sheet.
struct PageStep {
    enum { Tick, Pick, File, Type } what;
    int id;
    int data;
    const char* text;
    int onTemplate;  // 0: the page's own
};

// What makes every number field of a page one the user types into, and the page one OK takes: the boxes
// that enable them, the entries and template files the enabled parts then need.
const std::map<int, std::vector<PageStep>>& PageSteps() {
    using S = PageStep;
    static const std::map<int, std::vector<PageStep>> steps = {
        {IDD_MC_ADEQUACY_FUNDS_PAGE,
         {{S::Tick, IDC_SFR_DANGER, 0, nullptr, 0}, {S::Tick, IDC_SFR_CRITICAL, 0, nullptr, 0},
          {S::Tick, IDC_SFR_DONT_SEND_IF_CLGO, 0, nullptr, 0}, {S::File, IDC_SFR_DANGER_TEMPLATE, 0, nullptr, 0},
          {S::File, IDC_SFR_CRITICAL_TEMPLATE, 0, nullptr, 0}}},
        {IDD_MC_LIQUIDITY_RATIO_PAGE, {{S::Tick, IDC_CLGO_NOTIFY, 0, nullptr, 0}, {S::File, IDC_MCP_TEMPLATE, 0, nullptr, 0}}},
        {IDD_MC_PLANNED_LIQUIDITY_RATIO_PAGE,
         {{S::Tick, IDC_CLGO_NOTIFY, 0, nullptr, 0}, {S::File, IDC_MCP_TEMPLATE, 0, nullptr, 0}}},
        {IDD_MC_COMPOSITE_PAGE,
         {{S::Tick, IDC_COMP_NOTIFY_0, 0, nullptr, 0}, {S::Pick, IDC_COMP_PARAM_0, 5, nullptr, 0},
          {S::Pick, IDC_COMP_COND1_0, 6, nullptr, 0}, {S::Pick, IDC_COMP_COND2_0, 10, nullptr, 0},
          {S::Tick, IDC_COMP_NOTIFY_1, 0, nullptr, 0}, {S::Pick, IDC_COMP_PARAM_1, 30, nullptr, 0},
          {S::Pick, IDC_COMP_COND1_1, 6, nullptr, 0}, {S::Pick, IDC_COMP_COND2_1, 10, nullptr, 0},
          {S::Tick, IDC_COMP_NOTIFY_2, 0, nullptr, 0}, {S::Pick, IDC_COMP_PARAM_2, 18, nullptr, 0},
          {S::Pick, IDC_COMP_COND1_2, 20, nullptr, 0}, {S::Pick, IDC_COMP_COND2_2, 21, nullptr, 0},
          {S::File, IDC_MCP_TEMPLATE, 0, nullptr, 0}}},
        {IDD_MC_RISK_PARAM_PAGE,
         {{S::Tick, IDC_UP_NOTIFY, 0, nullptr, 0}, {S::Pick, IDC_UP_PARAM, 24, nullptr, 0},
          {S::File, IDC_MCP_TEMPLATE, 0, nullptr, 0}}},
        {IDD_MC_GROSS_LIMIT_PAGE, {{S::Tick, IDC_GL_NOTIFY, 0, nullptr, 0}, {S::File, IDC_MCP_TEMPLATE, 0, nullptr, 0}}},
        {IDD_OTHER_SCHEMAS_PAGE,
         {{S::Tick, IDC_OS_SEND_QUOTA, 0, nullptr, 0}, {S::File, IDC_OS_QUOTA_TEMPLATE, 0, nullptr, 0}}},
        {IDD_PAGE_SENDING_EMAIL,
         {{S::Tick, IDC_EMP_SEND, 0, nullptr, 0}, {S::Type, IDC_EMP_SERVER, 0, "smtp.example", 0},
          {S::Type, IDC_EMP_SENDER, 0, "risk@broker.example", 0}}},
        {IDD_POS_ORDER_PARAMS_PAGE, {{S::Tick, IDC_PO_AUTO_DISCOUNT, 0, nullptr, 0}}},
        // The closing's small lots enable the small lots' spread.
        {IDD_CLOSE_ORDER_PARAMS_PAGE,
         {{S::Tick, IDC_CS_SMALL_LOTS, 0, nullptr, IDD_CLOSING_SWITCHES_PAGE},
          {S::Type, IDC_CS_SMALL_LOTS_CLASS, 0, "SMAL2", IDD_CLOSING_SWITCHES_PAGE}}},
    };
    return steps;
}

using number_field_cases::TYPED;

// Every number field of every page of the settings sheet through OK (number_field_cases.h), on a sheet
// where the module's margin positions rollover and the FX rollover's two steps are on: what a field's
// rule cannot hold is refused naming the field, with the focus on it and nothing written; what it takes
// (its largest and its least value) is written and read back exactly as typed; an empty field is refused
// as not given, or written as what its rule gives for none.
class EveryNumberFieldOfThePages : public SheetPagesTest {
public:
    void BuildMarket() override { AddClient("D1", 2, 1, 1000); }
    void Open() {
        Reopen();
        pages.clear();
        for (size_t i = 0; i < sheet.Pages().size(); ++i) {
            const int made = SettingsPageTemplate(sheet.Pages()[i].window);
            if (made && !pages.count(made)) pages[made] = static_cast<int>(i);
        }
    }
    // The sheet opened afresh on the page of the template, shown, with its steps made.
    int Reach(int templateId) {
        Open();
        const int page = pages.at(templateId);
        const auto steps = PageSteps().find(templateId);
        if (steps != PageSteps().end()) {
            for (const PageStep& step : steps->second) Make(step.onTemplate ? pages.at(step.onTemplate) : page, step);
        }
        ShowWindow(sheet.Window(), SW_SHOW);
        sheet.Show(page);
        return page;
    }
    void Make(int page, const PageStep& step) {
        switch (step.what) {
            case PageStep::Tick: sheet.SetCheck(page, step.id, true); break;
            case PageStep::Type: sheet.SetText(page, step.id, step.text); break;
            case PageStep::File:
                sim.Script().chosenFile = templateFile;
                sheet.Click(page, step.id);
                sim.Script().chosenFile.clear();
                break;
            case PageStep::Pick: {
                HWND combo = sheet.Control(page, step.id);
                for (LRESULT i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i) {
                    if (SendMessageA(combo, CB_GETITEMDATA, i, 0) != step.data) continue;
                    SendMessageA(combo, CB_SETCURSEL, i, 0);
                    SendMessageA(sheet.Pages()[page].window, WM_COMMAND, MAKEWPARAM(step.id, CBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(combo));
                }
                break;
            }
        }
    }
    // Typed without the focus, as a tool types it; OK. The refusing page, -1 when the sheet took it.
    int TypeAndOk(int page, const NUMBER_FIELD& field, const std::string& text) {
        SetFocus(nullptr);
        SetWindowTextA(sheet.Control(page, field.id), text.c_str());
        return sheet.PressOk();
    }
    // OK refused the field's text naming the field, with the focus on it and nothing written.
    void ExpectFieldRefused(int page, const NUMBER_FIELD& field, const TYPED& typed, int refusing, size_t boxes,
                            const std::string& before) {
        const std::string label = NumberFieldLabel(Page(page), field);
        EXPECT_EQ(refusing, page);
        ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
        const std::string& said = sim.MessageBoxes().back().text;
        const std::string notGiven = FormatResText(IDS_FIELD_NOT_DEFINED, label.c_str());
        const std::string incorrect = FormatResText(IDS_FIELD_INCORRECT, label.c_str());
        if (typed.outcome == TYPED::EmptyOrRefused) {
            EXPECT_TRUE(said == notGiven || said == incorrect) << said;
        } else {
            EXPECT_EQ(said, typed.outcome == TYPED::NotGiven ? notGiven : incorrect);
        }
        EXPECT_EQ(GetFocus(), sheet.Control(page, field.id));
        EXPECT_EQ(ReadFileBytes(iniPath), before);
    }
    // The file the sheet wrote read again, each field as the page shows it then, read by its rule.
    std::vector<double> KeptAfterLoad(int templateId, const std::vector<NUMBER_FIELD>& fields) {
        settings->Load(iniPath.c_str(), false);
        const int page = Reach(templateId);
        std::vector<double> kept;
        for (const NUMBER_FIELD& field : fields) {
            const std::string shown = sheet.Text(page, field.id);
            kept.push_back(-12345);
            EXPECT_NE(ReadNumberText(shown, field.rule, &kept.back()), kNumberRefused) << shown;
        }
        sheet.PressCancel();
        return kept;
    }

    std::map<int, int> pages;  // the page of each template
    std::string templateFile;
};

TEST_F(EveryNumberFieldOfThePages, EachTakesWhatItsRuleHoldsAndNothingElse) {
    Begin("ClosePositionStyle=TypeS\r\n[VantrelFX]\r\nRolloverFx=1\r\nUseTwoStepSchema=1\r\n");
    AnswerInEnglish();
    EnableAllMarkets();
    templateFile = folder.NewFile("template", ".txt", "Top up, please.");
    Open();
    // Every template of the table is a page of the sheet or a dialog typed in its own test.
    for (const NUMBER_FIELD& field : NumberFields()) {
        const bool dialog = std::count(std::begin(number_field_cases::kDialogsTypedInTheirTests),
                                       std::end(number_field_cases::kDialogsTypedInTheirTests), field.templateId) != 0;
        EXPECT_NE(dialog, pages.count(field.templateId) != 0) << "template " << field.templateId;
    }
    sheet.PressCancel();
    const std::map<int, int> found = pages;  // each opening finds them again
    for (const auto& entry : found) {
        const int templateId = entry.first;
        const std::vector<NUMBER_FIELD> fields = NumberFieldsOf(templateId);
        if (fields.empty()) continue;
        // The texts no field holds, each refused in turn on one sheet; the field then set back.
        int page = Reach(templateId);
        for (const NUMBER_FIELD& field : fields) {
            HWND edit = sheet.Control(page, field.id);
            ASSERT_TRUE(IsWindowEnabled(edit)) << "the test does not reach field " << field.id << " of template " << templateId;
            const std::string shown = GetWindowString(edit);
            for (const TYPED& typed : number_field_cases::TextsOf(field.rule)) {
                if (typed.outcome != TYPED::Refused && typed.outcome != TYPED::NotGiven) continue;
                SCOPED_TRACE("template " + std::to_string(templateId) + ", field " + std::to_string(field.id) + ", \"" +
                             typed.text + "\"");
                const std::string before = ReadFileBytes(iniPath);
                const size_t boxes = sim.MessageBoxes().size();
                ExpectFieldRefused(page, field, typed, TypeAndOk(page, field, typed.text), boxes, before);
            }
            SetWindowTextA(edit, shown.c_str());
        }
        sheet.PressCancel();
        // The largest and the least value of every field of the page at once.
        for (size_t which : {0u, 1u}) {
            SCOPED_TRACE("template " + std::to_string(templateId) + (which ? ", the least values" : ", the largest values"));
            page = Reach(templateId);
            std::vector<double> typed;
            for (const NUMBER_FIELD& field : fields) {
                const std::vector<TYPED> texts = number_field_cases::TextsOf(field.rule);
                const TYPED& value = texts[texts.size() - 2 + which];
                typed.push_back(value.kept);
                SetWindowTextA(sheet.Control(page, field.id), value.text.c_str());
            }
            ASSERT_EQ(sheet.PressOk(), -1) << (sim.MessageBoxes().empty() ? "" : sim.MessageBoxes().back().text);
            EXPECT_EQ(KeptAfterLoad(templateId, fields), typed);
        }
        // Every field that may be empty emptied at once: OK refuses one after the other as not given or
        // incorrect, each then given its least value again, and writes the others as their rules give none.
        page = Reach(templateId);
        std::vector<NUMBER_FIELD> emptied;
        for (const NUMBER_FIELD& field : fields) {
            if (field.rule.required) continue;
            emptied.push_back(field);
            SetWindowTextA(sheet.Control(page, field.id), "");
        }
        if (emptied.empty()) {
            sheet.PressCancel();
            continue;
        }
        const TYPED empty{"", TYPED::EmptyOrRefused, 0};
        for (size_t tries = emptied.size() + 1; tries > 0; --tries) {
            const std::string before = ReadFileBytes(iniPath);
            const size_t boxes = sim.MessageBoxes().size();
            SetFocus(nullptr);
            const int refusing = sheet.PressOk();
            if (refusing == -1) break;
            const auto it = std::find_if(emptied.begin(), emptied.end(),
                                         [&](const NUMBER_FIELD& f) { return GetFocus() == sheet.Control(page, f.id); });
            ASSERT_NE(it, emptied.end()) << "refused: " << sim.MessageBoxes().back().text;
            SCOPED_TRACE("template " + std::to_string(templateId) + ", field " + std::to_string(it->id) + " empty");
            ExpectFieldRefused(page, *it, empty, refusing, boxes, before);
            const std::vector<TYPED> texts = number_field_cases::TextsOf(it->rule);
            SetWindowTextA(sheet.Control(page, it->id), texts.back().text.c_str());
            emptied.erase(it);
        }
        ASSERT_FALSE(sheet.IsOpen());
        const std::vector<double> kept = KeptAfterLoad(templateId, emptied);
        for (size_t i = 0; i < emptied.size(); ++i) EXPECT_EQ(kept[i], emptied[i].rule.empty) << "field " << emptied[i].id;
    }
}

}  // namespace
