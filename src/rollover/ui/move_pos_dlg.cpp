/*
 * Runs the modal dialog in which the user sets up a rollover, and starts the rollover timer with
 * the result. RunMovePosDlg picks the first order kind, applies the client filter and opens the
 * dialog on the caller's ROLLOVER_PARAMS. LoadControls copies the parameters into the controls; a
 * changed choice refills the lists that depend on it, and UpdateControls then sets what can be
 * edited. OnOK writes the controls back through SaveControls once the checks pass. The order kind
 * must be selected before IsFieldApplicable is asked, and the settlement day and repo days before
 * the settlement codes are built.
 */
#include "rollover/ui/move_pos_dlg.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "rollover/common/rollover_classes.h"
#include "rollover/common/rollover_collect.h"
#include "rollover/ui/rollover_settings_classes.h"
#include "rollover/orders/rollover_orders.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/host_api.h"
#include "framework/host/host_records.h"
#include "framework/host/host_rows.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dates.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/virtual_list.h"
#include "pickers/client_code_dlgs.h"
#include "pickers/clients_combo.h"
#include "rollover/ui/pages/rollover_client_filters.h"
#include "resources/move_pos_dlg_ids.h"
#include "resources/number_fields.h"
#include "resources/resource.h"
#include "rollover/common/rollover_dates.h"
#include "settings/vantrel_settings.h"

namespace {

// The index under which this dialog reads the options, the client rates, the codes filter and the
// templates.
constexpr int kPositionRollover = 0;
// Order kinds run from 1 to this count; loops over them start at 1, and kind - 1 indexes
// kModeStrings.
constexpr int kModeCount = 5;
// Room for 512 characters and the terminator; longer messages are cut to 512 before they are
// shown.
constexpr int kMovePosDlgMessageSize = 513;
// A COLORREF keeps red in the low byte, so this is red 32, green 64, blue 128.
constexpr COLORREF kClassesListColour = 8405024;
constexpr int kMovePosDlgRateDecimals = 4;
constexpr int kMovePosDlgPercentDecimals = 2;
// The separators of transaction texts: a value holding one cannot be sent.
constexpr const char* kTextSeparators = ";[]|";

// Must stay in the numeric order of the order kinds: LoadControls takes the name of kind 3 from
// element 2.
const int kModeStrings[kModeCount] = {IDS_MPD_KIND_RPS, IDS_MPD_KIND_RPS_CCP, IDS_MPD_KIND_REPO, IDS_MPD_KIND_REPO_M,
                                      IDS_MPD_KIND_REPO_CCP};

// Keeps at most `size` characters and also stops at the first null inside the string.
std::string MovePosDlgTrimmed(const std::string& text, size_t size) { return std::string(text.c_str(), strnlen(text.c_str(), size)); }

// For the fixed character arrays of host records: strnlen keeps the read inside the array even
// when the text fills it and leaves no terminator. Pass sizeof the array itself, not of a pointer
// to it.
std::string MovePosDlgRowText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Rates are kept per side, so a run of both sides needs one side to read from, and that is the
// short one. Any other value passes through unchanged, including the -1 that GetPositionsType
// gives when no button is set.
int ModeSide(int positionsType) { return positionsType == kRollAll ? kRollShort : positionsType; }

// Returns the id of the pressed button, which ValidateDates and ValidateRepoRate act on.
int MessageBoxOf(HWND owner, const std::string& text, int captionId, UINT flags) {
    return HostMessageBox(owner, text.c_str(), LoadResString(captionId).c_str(), flags);
}

// False also when the class has no transaction form for the order kind or the form does not load,
// so a negative answer does not prove that a form of another type exists.
bool IsTransFormType10006(int classIndex, int orderKind) {
    const int position = FindTransFormIndex(classIndex, orderKind);
    if (position < 0) return false;
    TRANS_INFO form;
    return form.Load(classIndex, position, false) && form.value148 == 10006;
}

// One matching class is enough; an empty set gives false.
bool HasClassWithForm10006(int orderKind, const std::set<std::string>& classes) {
    for (const std::string& code : classes) {
        if (IsTransFormType10006(CFrontClient::GetClassIndex(code.c_str()), orderKind)) return true;
    }
    return false;
}

// "%s%02ld" from "B" and every number from `first` to 30; the item of `select` is selected.
void FillBSettleCodes(HWND combo, int first, int select) {
    // The number is also the item's data and is padded to two digits: 3 becomes "B03". If `select`
    // lies below `first` or above 30, no item matches and this loop selects nothing.
    for (int n = first; n <= 30; ++n) {
        char text[16];
        snprintf(text, sizeof text, "%s%02d", "B", n);
        const int index = ComboAddItem(combo, text, n);
        if (n == select) SendMessageA(combo, CB_SETCURSEL, index, 0);
    }
}

// The date behind a settlement code, taken from the first RPS class, in the set's order, that has
// a record for the code. Returns 0 when no class has one, which ValidateDates treats as nothing to
// warn about.
int FirstModeDate(const CVantrel_StorageController* storage, const std::string& settleCode) {
    std::set<std::string> classes;
    GetModeClasses(kOrderKindRps, classes);
    for (const std::string& code : classes) {
        const HOST_CODE_DATE* record = FindCodePairRecord(storage, code.c_str(), settleCode.c_str());
        if (record) return record->date;
    }
    return 0;
}

// Names the weekend day of a date packed as year * 10000 + month * 100 + day. The trip through
// FILETIME is there for its side effect: SystemTimeToFileTime ignores wDayOfWeek, and
// FileTimeToSystemTime fills it in. Every day but Saturday comes out as Sunday, so call it only
// after IsWeekendDate has said yes.
std::string WeekdayName(int date) {
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(date / 10000);
    time.wMonth = static_cast<WORD>(date / 100 % 100);
    time.wDay = static_cast<WORD>(date % 100);
    FILETIME file = {};
    SystemTimeToFileTime(&time, &file);
    FileTimeToSystemTime(&file, &time);
    return LoadResString(time.wDayOfWeek == 6 ? IDS_MPD_SATURDAY : IDS_MPD_SUNDAY);
}

// The string resource is the format itself: it may hold at most two %s and no other conversion,
// because just these two texts are passed. An unused second text does no harm, and the result is
// cut to 512 characters.
std::string FormatWith(int stringId, const std::string& a, const std::string& b = "") {
    char text[kMovePosDlgMessageSize];
    snprintf(text, sizeof text, LoadResString(stringId).c_str(), a.c_str(), b.c_str());
    return text;
}

}  // namespace

// ----- the order kinds' lists ------------------------------------------------------------------------

bool HasT1Classes() {
    // True as soon as one class configured for the rollover supports one of the four kinds that
    // can settle on T1. Plain kOrderKindRepo is missing from the list on purpose of the rule kept
    // elsewhere: OnClassesModeChanged puts that kind back to T0.
    for (const std::string& code : CVantrel_RolloverOptions::GetRolloverClasses(kPositionRollover)) {
        const std::set<int> kinds = GetClassOrderKindsByCode(code.c_str());
        for (int kind : {kOrderKindRps, kOrderKindRpsCcp, kOrderKindRepoM, kOrderKindRepoCcp}) {
            if (kinds.count(kind)) return true;
        }
    }
    return false;
}

// Decides which price modes FillPriceModes offers for an order kind. The range checks rely on the
// numeric order of the price constants: whatever lies between kPriceLastTrade and kPriceManual is
// accepted, so a constant added between them becomes allowed for four of the kinds.
bool IsPriceModeAllowed(int mode, int price) {
    switch (mode) {
        case kOrderKindRps:
        case kOrderKindRpsCcp:
        case kOrderKindRepo: return price >= kPriceLastTrade && price <= kPriceManual;
        // This kind has a single price mode, so its list holds one item.
        case kOrderKindRepoCcp: return price == kPriceViaDiscount;
        case kOrderKindRepoM: {
            // The start discount price needs field 454 in the transaction form. The choice is made
            // once for the whole order kind, so one class whose form does not load or lacks the
            // field rules it out for the others too. Classes without an index or without a form
            // for this kind have no say.
            if (price != kPriceViaStartDiscount) return price >= kPriceLastTrade && price <= kPriceManual;
            for (const std::string& code : CVantrel_RolloverOptions::GetRolloverClasses(kPositionRollover)) {
                const int classIndex = CFrontClient::GetClassIndex(code.c_str());
                if (classIndex < 0) continue;
                const int position = FindTransFormIndex(classIndex, kOrderKindRepoM);
                if (position < 0) continue;
                TRANS_INFO form;
                if (!form.Load(classIndex, position, true) || !form.FindField(454)) return false;
            }
            // Also reached when no class had a form to check.
            return true;
        }
        default: return false;
    }
}

// A code is offered when at least one class can take it. A class counts if the storage does not
// know its code, since nothing then speaks against the settlement code, or if a record exists for
// the pair. Classes whose form is of type 10006 are passed over here; FillSettleCodes deals with
// them through HasClassWithForm10006.
bool IsSettleCodeOffered(const CVantrel_StorageController* storage, int orderKind,
                         const std::set<std::string>& classes, const char* settleCode) {
    for (const std::string& code : classes) {
        if (IsTransFormType10006(CFrontClient::GetClassIndex(code.c_str()), orderKind)) continue;
        if (!IsKnownDataCode(storage, code.c_str()) || FindCodePairRecord(storage, code.c_str(), settleCode)) return true;
    }
    return false;
}

// ----- the dialog ----------------------------------------------------------------------------------

CVantrel_MovePosDlg::CVantrel_MovePosDlg(ROLLOVER_PARAMS* params, const std::set<FIRM_CLIENT_TAG>& allClients)
    : CBaseDlg("", IDD_MOVE_POSITIONS), m_params(params), m_allClients(allClients), m_selectedClients(params->GetClients()) {
    UseNumberFields(NumberFieldsOf(IDD_MOVE_POSITIONS));
    // The dialog edits its own list of donors; the one in the parameters is replaced only by
    // SaveControls, so leaving the dialog without OK keeps it as it was.
    for (const FIRM_CLIENT& donor : params->GetDonors()) {
        m_donors.emplace_back(donor.GetFirmCode(), donor.GetClientCode(), "");
    }
}

CVantrel_MovePosDlg::~CVantrel_MovePosDlg() = default;

// Sets up what does not depend on the chosen order kind: the fixed list items, text limits, the
// drawing of the class list and the price data event. The contents that follow the parameters are
// filled by LoadControls.
int CVantrel_MovePosDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    if (CVantrel_FileOnlyValues::GetVirtualCombo()) {
        for (int id : {IDC_MPD_CLIENTS, IDC_MPD_DONORS, IDC_MPD_INTERNAL_CLIENTS}) {
            AttachVirtualCombo(GetItem(id), ComboCompareItemText);
        }
    }
    // Item positions and item data must agree here: LoadControls and OnClassesModeChanged select
    // by position 0 or 1, while GetSettlementDay reads the data.
    ComboAddItem(IDC_MPD_SETTLE_DAY, "T0", 0);
    ComboAddItem(IDC_MPD_SETTLE_DAY, "T1", 1);
    ComboFitDropWidth(IDC_MPD_SETTLE_DAY);
    HWND classesList = GetItem(IDC_MPD_CLASSES_LIST);
    // Owner drawing makes Windows ask the dialog to paint the text, and OnDrawItem answers for
    // this control.
    SetWindowLongPtrA(classesList, GWL_STYLE, GetWindowLongPtrA(classesList, GWL_STYLE) | SS_OWNERDRAW);
    // The colour value itself travels in the property's handle, so there is nothing to free, but
    // OnDestroy has to remove the property before the window goes.
    SetPropA(classesList, kTextColorProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(kClassesListColour)));
    FillRepoDaysCombo(GetItem(IDC_MPD_REPO_DAYS), false);
    // These limits stop only typing. Text put in by code, such as the remembered reference in
    // LoadControls, passes them, which is why Validate measures the lengths again.
    SendDlgItemMessageA(m_hDlg, IDC_MPD_FIRST_CODE, CB_LIMITTEXT, kNegDealCodeLength, 0);
    SendDlgItemMessageA(m_hDlg, IDC_MPD_SECOND_CODE, CB_LIMITTEXT, kNegDealCodeLength, 0);
    SendDlgItemMessageA(m_hDlg, IDC_MPD_REFERENCE, EM_LIMITTEXT, kNegDealReferenceLength, 0);
    // Subscribed before the refresh is requested, so that an answer arriving at once is not
    // missed. Without a connection no request goes out, but the subscription stands until the
    // event comes or the dialog is destroyed.
    SubscribeEvent(kEventPriceData, this, &CVantrel_MovePosDlg::OnMovePosDlgEvent);
    if (CFrontClient::IsConnected()) CallHost<host_entry::RequestDataRefresh>();
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

// Fills the controls from the parameters, and the order matters. The order kind comes first
// because IsFieldApplicable reads it from the box; the settlement day comes before the repo days,
// and both before the settlement codes; the side buttons are set before the rates of that side are
// looked up.
void CVantrel_MovePosDlg::LoadControls() {
    const int mode = m_params->GetClassesMode();
    std::set<std::string> classes;
    GetModeClasses(mode, classes);
    ComboResetContent(IDC_MPD_CLASSES_MODE);
    for (int kind = 1; kind <= kModeCount; ++kind) {
        std::set<std::string> kindClasses;
        GetModeClasses(kind, kindClasses);
        // The kind held by the parameters is listed even without classes, so that it can be
        // selected below; another kind appears only if it has at least one class.
        if (kind == mode || !kindClasses.empty()) ComboAddItem(IDC_MPD_CLASSES_MODE, LoadResString(kModeStrings[kind - 1]).c_str(), kind);
    }
    ComboFitDropWidth(IDC_MPD_CLASSES_MODE);
    SendDlgItemMessageA(m_hDlg, IDC_MPD_CLASSES_MODE, CB_SETCURSEL, ComboFindData(IDC_MPD_CLASSES_MODE, -1, mode), 0);
    SetClassesListText(classes);
    // A remembered T1 falls back to T0 when no configured class supports T1, since UpdateControls
    // would then lock the box on a day that cannot be used.
    SendDlgItemMessageA(m_hDlg, IDC_MPD_SETTLE_DAY, CB_SETCURSEL, m_params->GetSettlementDay() != 0 && HasT1Classes() ? 1 : 0, 0);
    FillClientsCombo(GetItem(IDC_MPD_CLIENTS), &m_allClients, &m_selectedClients, 1, FilterRolloverClient, 0);
    UpdateAllClientsCheck();
    int side = IDC_MPD_LONG;
    if (m_params->GetPositionsType() == kRollShort) side = IDC_MPD_SHORT;
    if (m_params->GetPositionsType() == kRollAll) {
        // With the option off the button for both sides is disabled, so a remembered choice of
        // both sides becomes the short side.
        side = CVantrel_RolloverOptions::GetEnableSimulClosingLongAndShortPos() ? IDC_MPD_ALL_POSITIONS : IDC_MPD_SHORT;
    }
    // Clears every button whose id lies between the two given ids, so the ids of the three buttons
    // must stay next to each other.
    CheckRadioButton(m_hDlg, IDC_MPD_LONG, IDC_MPD_ALL_POSITIONS, side);
    FillPriceModes(mode, m_params->GetPriceMode());
    FillDonorsCombo(GetItem(IDC_MPD_DONORS), &m_allClients, &m_donors, 1, FilterDonorClient, 0);
    // The tick makes sense only with donors. It must be set before FillDonorAccounts, which asks
    // IsFieldApplicable whether to select an account by default.
    SetChecked(IDC_MPD_ACCOUNT_IS_CODE, !m_donors.empty() && m_params->IsAccountMatchesClientCode());
    FillDonorAccounts(classes, m_params->GetDonorAccount());
    FillClientsCombo(GetItem(IDC_MPD_INTERNAL_CLIENTS), &m_allClients, &m_internalClients, 1,
                     FilterInternalClosingClient, 0);
    // Comes before FillSettleCodes, because the code of a kOrderKindRepo order is built from the
    // selected number of days.
    SelectRepoDays(mode);
    const int positions = GetPositionsType();
    SetRepoRateText(CVantrel_RolloverOptions::GetRepoRate(kPositionRollover, ModeSide(positions)));
    SetCompensationText(
        positions == kRollAll ? 0 : CVantrel_RolloverOptions::GetRefundRate(kPositionRollover, positions), positions);
    ShowSettleCodeControls(mode);
    SetModeLabels(mode);
    FillSettleCodes(mode);
    SetItemText(IDC_MPD_REFERENCE, m_params->GetReference().c_str());
    SendDlgItemMessageA(m_hDlg, IDC_MPD_PARTNER, CB_INITSTORAGE, CFrontClient::GetFirmCount(), 65);
    FillPartners(mode, classes, m_params->GetPartnerFirm());
    UpdateControls();
}

// ----- the chosen values -----------------------------------------------------------------------------

int CVantrel_MovePosDlg::GetClassesMode() { return ComboGetSelectedInt(GetItem(IDC_MPD_CLASSES_MODE)); }
int CVantrel_MovePosDlg::GetPriceMode() { return ComboGetSelectedInt(GetItem(IDC_MPD_PRICE_MODE)); }
int CVantrel_MovePosDlg::GetSettlementDay() { return ComboGetSelectedInt(GetItem(IDC_MPD_SETTLE_DAY)); }
int CVantrel_MovePosDlg::GetRepoDays() { return GetComboSelectedInt(GetItem(IDC_MPD_REPO_DAYS)); }

// Returns -1 when none of the three buttons is set.
int CVantrel_MovePosDlg::GetPositionsType() {
    if (IsChecked(IDC_MPD_LONG)) return kRollLong;
    if (IsChecked(IDC_MPD_SHORT)) return kRollShort;
    if (IsChecked(IDC_MPD_ALL_POSITIONS)) return kRollAll;
    return -1;
}

// Returns null when nothing is selected or the item has no data. The item belongs to the combo
// box: FreePartnerItems deletes it, so do not keep the pointer across a refill of the list.
const PARTNER_ITEM* CVantrel_MovePosDlg::GetSelectedPartner() {
    LPARAM data = 0;
    if (!ComboGetSelectedData(GetItem(IDC_MPD_PARTNER), &data) || data == CB_ERR) return nullptr;
    return reinterpret_cast<const PARTNER_ITEM*>(data);
}

// The one place that decides whether a field has a meaning for the present choices; UpdateControls
// locks and the change handlers clear according to it. It reads the live controls, not the
// parameters, so the order kind, price mode and side must already be selected. An id without a
// case gives false.
bool CVantrel_MovePosDlg::IsFieldApplicable(int controlId) {
    const int mode = GetClassesMode();
    switch (controlId) {
        case IDC_MPD_START_DISCOUNT:
            // kOrderKindRepoCcp takes a discount under its only price mode, while kOrderKindRepoM
            // takes one only when the price is worked out from the start discount.
            return mode == kOrderKindRepoCcp || (mode == kOrderKindRepoM && GetPriceMode() == kPriceViaStartDiscount);
        case IDC_MPD_COMPENSATION: return mode == kOrderKindRepo || mode == kOrderKindRepoM;
        case IDC_MPD_DONOR_ACCOUNT: return !IsChecked(IDC_MPD_ACCOUNT_IS_CODE);
        case IDC_MPD_AUTO_DISCOUNT: {
            const int side = GetPositionsType();
            // Needs the option, the kOrderKindRepoCcp kind and a run that includes long positions;
            // a short-only run has nothing to apply it to.
            return CVantrel_RolloverOptions::GetAutoRolloverDiscount(kPositionRollover, 0) &&
                   mode == kOrderKindRepoCcp && (side == kRollLong || side == kRollAll);
        }
        default: return false;
    }
}

// Recomputes what can be edited from the current state and changes no values, so it may be called
// at any time and must be called after each change of a choice or client list. Validate depends on
// it: it reads the enabled state of the account box and the read-only style of the discount and
// compensation to learn which fields are required.
void CVantrel_MovePosDlg::UpdateControls() {
    const int mode = GetClassesMode();
    const bool t1Mode = mode == kOrderKindRps || mode == kOrderKindRpsCcp || mode == kOrderKindRepoM || mode == kOrderKindRepoCcp;
    EnableItem(IDC_MPD_SETTLE_DAY, t1Mode && HasT1Classes());
    EnableItem(IDC_MPD_ALL_CLIENTS, !m_allClients.empty());
    const bool byHand = !IsChecked(IDC_MPD_ALL_CLIENTS);
    EnableItem(IDC_MPD_CLIENTS, byHand);
    EnableItem(IDC_MPD_CHOOSE_CLIENTS, byHand);
    EnableItem(IDC_MPD_ALL_POSITIONS, CVantrel_RolloverOptions::GetEnableSimulClosingLongAndShortPos() != 0);
    auto count = [&](int id) { return static_cast<int>(SendDlgItemMessageA(m_hDlg, id, CB_GETCOUNT, 0, 0)); };
    EnableItem(IDC_MPD_PRICE_MODE, count(IDC_MPD_PRICE_MODE) > 0);
    EnableItem(IDC_MPD_ACCOUNT_IS_CODE, !m_donors.empty());
    EnableItem(IDC_MPD_DONOR_ACCOUNT, IsFieldApplicable(IDC_MPD_DONOR_ACCOUNT));
    EnableItem(IDC_MPD_INTERNAL_CLOSING, CVantrel_RolloverOptions::GetInternalClosing());
    const bool internal = IsChecked(IDC_MPD_INTERNAL_CLOSING);
    EnableItem(IDC_MPD_INTERNAL_CLIENTS, internal);
    EnableItem(IDC_MPD_CHOOSE_INTERNAL, internal);
    // A list of one item or none leaves nothing to choose, so the box is locked; for T0 with
    // kOrderKindRpsCcp, for example, only "Y0" is there.
    for (int id : {IDC_MPD_SETTLE_CODE, IDC_MPD_FIRST_CODE, IDC_MPD_SECOND_CODE}) EnableItem(id, count(id) > 1);
    const bool discount = IsFieldApplicable(IDC_MPD_START_DISCOUNT);
    // Made read-only instead of disabled; Validate tests ES_READONLY to see whether the value is
    // required.
    SetItemReadOnly(!discount, m_hDlg, IDC_MPD_START_DISCOUNT, 0);
    EnableItem(IDC_MPD_DISCOUNT_SPIN, discount);
    const bool compensation = IsFieldApplicable(IDC_MPD_COMPENSATION);
    SetItemReadOnly(!compensation, m_hDlg, IDC_MPD_COMPENSATION, 0);
    EnableItem(IDC_MPD_COMPENSATION_SPIN, compensation);
    EnableItem(IDC_MPD_AUTO_DISCOUNT, IsFieldApplicable(IDC_MPD_AUTO_DISCOUNT));
}

void CVantrel_MovePosDlg::UpdateAllClientsCheck() {
    // An empty selection stands for all clients, unless there are no clients at all.
    SetChecked(IDC_MPD_ALL_CLIENTS, m_selectedClients.empty() && !m_allClients.empty());
}

// Joins the codes with ", " and stops once 256 characters are reached, then cuts to exactly that
// length, so the last code shown may be incomplete. The text is for display only; the checks read
// the classes again through GetModeClasses.
void CVantrel_MovePosDlg::SetClassesListText(const std::set<std::string>& classes) {
    std::string text;
    for (const std::string& code : classes) {
        text += (text.empty() ? "" : ", ") + code;
        if (text.size() >= 256) break;
    }
    SetItemText(IDC_MPD_CLASSES_LIST, MovePosDlgTrimmed(text, 256).c_str());
}

// The options hold the rate as a fraction and the field shows percent: 0.0825 is shown as 8.25.
void CVantrel_MovePosDlg::SetRepoRateText(double fraction) { SetItemNumber(IDC_MPD_REPO_RATE, fraction * 100, kMovePosDlgRateDecimals, false); }

// The refund rate is kept per side and there is one field, so for both sides it is left blank, as
// it is for order kinds without compensation. Callers pass 0 for both sides, and that number is
// not shown.
void CVantrel_MovePosDlg::SetCompensationText(double fraction, int positionsType) {
    if (IsFieldApplicable(IDC_MPD_COMPENSATION) && positionsType != kRollAll) {
        SetItemNumber(IDC_MPD_COMPENSATION, fraction * 100, kMovePosDlgPercentDecimals, false);
    } else {
        SetItemText(IDC_MPD_COMPENSATION, "");
    }
}

void CVantrel_MovePosDlg::SetModeLabels(int mode) {
    // The two RPS kinds use the same controls as the repo kinds under other captions. Validate
    // quotes these captions in its messages, so they have to follow the order kind.
    const bool rps = mode == kOrderKindRps || mode == kOrderKindRpsCcp;
    SetItemText(IDC_MPD_REPO_DAYS_LABEL, LoadResString(rps ? IDS_MPD_DAYS : IDS_MPD_REPO_DAYS).c_str());
    SetItemText(IDC_MPD_RATE_LABEL, LoadResString(rps ? IDS_MPD_RATE : IDS_MPD_REPO_RATE).c_str());
    SetItemText(IDC_MPD_DISCOUNT_LABEL,
                LoadResString(mode == kOrderKindRepoCcp ? IDS_MO_COL_DISCOUNT : IDS_MPD_START_DISCOUNT).c_str());
}

// kOrderKindRps names a settlement code for each of its two parts, while the other kinds have one
// code and a number of days. The hidden controls keep their contents: SaveControls still reads the
// days for an RPS order, which SelectRepoDays has set.
void CVantrel_MovePosDlg::ShowSettleCodeControls(int mode) {
    const bool rps = mode == kOrderKindRps;
    for (int id : {IDC_MPD_FIRST_CODE_LABEL, IDC_MPD_FIRST_CODE, IDC_MPD_SECOND_CODE_LABEL, IDC_MPD_SECOND_CODE}) {
        ShowItem(m_hDlg, id, rps);
    }
    for (int id : {IDC_MPD_REPO_DAYS_LABEL, IDC_MPD_REPO_DAYS, IDC_MPD_SETTLE_CODE_LABEL, IDC_MPD_SETTLE_CODE}) {
        ShowItem(m_hDlg, id, !rps);
    }
}

// ----- the lists that follow the choices ----------------------------------------------------------------

void CVantrel_MovePosDlg::FillPriceModes(int mode, int priceModeToSelect) {
    // Zero means keep the present choice, which has to be read before the list is emptied.
    if (priceModeToSelect == 0) priceModeToSelect = GetPriceMode();
    ComboResetContent(IDC_MPD_PRICE_MODE);
    static const std::pair<int, int> kModes[] = {{kPriceLastTrade, IDS_MPD_PRICE_LAST},
                                                 {kPricePrevClose, IDS_MPD_PRICE_PREV_CLOSE},
                                                 {kPriceManual, IDS_MPD_PRICE_MANUAL},
                                                 {kPriceViaStartDiscount, IDS_MPD_PRICE_VIA_START_DISCOUNT},
                                                 {kPriceViaDiscount, IDS_MPD_PRICE_VIA_DISCOUNT}};
    for (const auto& price : kModes) {
        if (IsPriceModeAllowed(mode, price.first)) ComboAddItem(IDC_MPD_PRICE_MODE, LoadResString(price.second).c_str(), price.first);
    }
    ComboFitDropWidth(IDC_MPD_PRICE_MODE);
    const int index = ComboFindData(IDC_MPD_PRICE_MODE, -1, priceModeToSelect);
    // If the wanted price mode is not allowed for this order kind, the first one in the list is
    // taken.
    SendDlgItemMessageA(m_hDlg, IDC_MPD_PRICE_MODE, CB_SETCURSEL, index >= 0 ? index : 0, 0);
}

// Rebuilds the settlement codes for the order kind and the selected day. Both the day and the
// number of repo days are read from their boxes, so after a change of either this has to run
// again, and after SelectRepoDays if both change.
void CVantrel_MovePosDlg::FillSettleCodes(int mode) {
    const int day = GetSettlementDay();
    const int tradeDate = CFrontClient::GetTradeDate();
    HWND settleCode = GetItem(IDC_MPD_SETTLE_CODE);
    HWND firstCode = GetItem(IDC_MPD_FIRST_CODE);
    HWND secondCode = GetItem(IDC_MPD_SECOND_CODE);
    for (HWND combo : {settleCode, firstCode, secondCode}) ::ComboResetContent(combo);
    auto add = [&](const char* code) { ::ComboAddItem(settleCode, code, 0); };
    switch (mode) {
        case kOrderKindRps: {
            // The numbers in the B codes count calendar days from the trade date. If the next
            // working day is 3 days away and the one after it 4, T0 preselects "B03" for the
            // second part, and T1 preselects "B03" and "B04".
            const int first = DaysBetweenDates(tradeDate, NextWorkingDay(tradeDate));
            const int second = DaysBetweenDates(tradeDate, NextWorkingDay(NextWorkingDay(tradeDate)));
            if (day == 0) {
                ::ComboAddItem(firstCode, "T0", tradeDate);
                ::ComboAddItem(firstCode, "B0", tradeDate);
                // "T0" was added first and becomes the default for a first part on the trade date.
                SendMessageA(firstCode, CB_SETCURSEL, 0, 0);
                FillBSettleCodes(secondCode, 1, first);
            } else {
                FillBSettleCodes(firstCode, 1, first);
                // The second part's list starts one day later than the first part's, at "B02".
                FillBSettleCodes(secondCode, 2, second);
            }
            break;
        }
        case kOrderKindRpsCcp: add(day == 0 ? "Y0" : "Y1"); break;
        case kOrderKindRepo: {
            char code[16];
            // The code carries the term: 7 days give "R07". This is why OnCommand refills the list
            // when the days change under this order kind.
            snprintf(code, sizeof code, "%s%02d", "R", static_cast<uint16_t>(GetRepoDays()));
            add(code);
            break;
        }
        case kOrderKindRepoM: {
            std::set<std::string> classes;
            GetModeClasses(kOrderKindRepoM, classes);
            // A class with a form of type 10006 makes the plain code available without a look at
            // the storage. The special code is added first, so when both are offered it becomes
            // the selected one.
            const bool any10006 = HasClassWithForm10006(kOrderKindRepoM, classes);
            const char* special = day == 0 ? "Rb" : "S01";
            const char* plain = day == 0 ? "T0" : "T1";
            const CVantrel_StorageController* storage = m_params->GetPorts().storage;
            if (IsSettleCodeOffered(storage, kOrderKindRepoM, classes, special)) add(special);
            if (any10006 || IsSettleCodeOffered(storage, kOrderKindRepoM, classes, plain)) add(plain);
            break;
        }
        case kOrderKindRepoCcp:
            if (day == 0) {
                add("T0");
                add("Y0");
            } else {
                add("Y1");
            }
            break;
        default: break;
    }
    // The first code added is the default. The RPS branch fills the two other boxes and has
    // already selected in them.
    if (mode != kOrderKindRps) SendMessageA(settleCode, CB_SETCURSEL, 0, 0);
}

// Preselects the shortest usual term: the calendar days from the first part to the next working
// day after it. With a trade date on Thursday and ordinary weekends, T0 runs Thursday to Friday, 1
// day; T1 runs Friday to Monday, 3 days. The user may still pick another number.
void CVantrel_MovePosDlg::SelectRepoDays(int mode) {
    const int day = GetSettlementDay();
    const int tradeDate = CFrontClient::GetTradeDate();
    int start = tradeDate;
    int end = 0;
    const bool fromTradeDate = mode == kOrderKindRps || mode == kOrderKindRpsCcp || mode == kOrderKindRepo ||
                               ((mode == kOrderKindRepoM || mode == kOrderKindRepoCcp) && day == 0);
    if (fromTradeDate) {
        // The term runs between the parts: a T1 run's parts lie a working day later, not a day further apart.
        if (day == 1 && (mode == kOrderKindRps || mode == kOrderKindRpsCcp)) start = NextWorkingDay(tradeDate);
        end = NextWorkingDay(start);
    } else {
        start = NextWorkingDay(tradeDate);
        end = NextWorkingDay(start);
    }
    // At least one day, even if the two dates come out equal.
    const int days = std::max(1, DaysBetweenDates(start, end));
    // A term that is not in the list gives -1, and CB_SETCURSEL then clears the selection.
    const int index = ComboFindData(IDC_MPD_REPO_DAYS, -1, days);
    SendDlgItemMessageA(m_hDlg, IDC_MPD_REPO_DAYS, CB_SETCURSEL, index, 0);
}

// The combo box owns the PARTNER_ITEM objects through its item data, and Windows does not free
// them, so they are deleted before the list is emptied. Call this instead of a plain reset, and
// treat every pointer from GetSelectedPartner as dead afterwards.
void CVantrel_MovePosDlg::FreePartnerItems() {
    HWND combo = GetItem(IDC_MPD_PARTNER);
    if (!combo) return;
    const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const LRESULT data = SendMessageA(combo, CB_GETITEMDATA, i, 0);
        if (data != CB_ERR) delete reinterpret_cast<PARTNER_ITEM*>(data);
    }
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
}

// Lists the firms that can be a partner for the order kind, as "name [code]". An empty
// `remembered` keeps the selected firm if it is still in the new list; otherwise the first firm is
// taken.
void CVantrel_MovePosDlg::FillPartners(int mode, const std::set<std::string>& classes, std::string remembered) {
    if (remembered.empty()) {
        // The code is copied into the string here because the next step deletes the selected item.
        if (const PARTNER_ITEM* selected = GetSelectedPartner()) remembered = selected->firmCode;
    }
    FreePartnerItems();
    // Without classes the list stays empty, and Validate then finds no partner to accept.
    if (classes.empty()) return;
    HWND combo = GetItem(IDC_MPD_PARTNER);
    std::set<std::string> classFirms;
    for (const std::string& code : classes) {
        CLASS_INFO cls;
        if (cls.LoadByCode(code.c_str(), false)) classFirms.insert(MovePosDlgRowText(cls.firmCode, sizeof cls.firmCode));
    }
    auto cached = m_partnerCache.find(mode);
    // Must be settled before the operator[] below, which creates the entry and would make every
    // order kind look known.
    const bool known = cached != m_partnerCache.end();
    std::set<std::string>& cache = m_partnerCache[mode];
    const int count = CFrontClient::GetFirmCount();
    SendMessageA(combo, CB_INITSTORAGE, count, 64);
    for (int i = 0; i < count; ++i) {
        FIRM_INFO firm;
        // A firm that does not load is left out, and the rest are still listed.
        if (!firm.Load(i, true)) continue;
        const std::string code = MovePosDlgRowText(firm.code, sizeof firm.code);
        if (known) {
            // On later visits to an order kind only the remembered codes are compared; `classes`
            // is not consulted again for as long as the dialog lives.
            if (!cache.count(code)) continue;
        } else {
            // On the first visit a firm qualifies if one of the classes belongs to it or if it
            // works in one of them.
            if (!classFirms.count(code) && !firm.HasClassInSet(classes)) continue;
            cache.insert(code);
        }
        const std::string name = MovePosDlgRowText(firm.name, sizeof firm.name);
        char text[257];
        snprintf(text, sizeof text, "%s [%s]", name.c_str(), code.c_str());
        const LRESULT index = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // A negative result means that the text was not added; going on here avoids creating an
        // item that no list entry would own.
        if (index < 0) continue;
        // The data goes to the index that CB_ADDSTRING returned, which in a sorted box need not be
        // the last one. From here on the box owns the item.
        SendMessageA(combo, CB_SETITEMDATA, index, reinterpret_cast<LPARAM>(new PARTNER_ITEM{code, name}));
        if (remembered == code) SendMessageA(combo, CB_SETCURSEL, index, 0);
    }
    ComboFitDropWidth(IDC_MPD_PARTNER);
    if (SendMessageA(combo, CB_GETCURSEL, 0, 0) < 0) SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

// Lists the accounts that can be used with one of the classes. An empty `remembered` keeps the
// account now shown, which is read before the box is emptied.
void CVantrel_MovePosDlg::FillDonorAccounts(const std::set<std::string>& classes, std::string remembered) {
    if (remembered.empty()) remembered = GetItemText(IDC_MPD_DONOR_ACCOUNT);
    HWND combo = GetItem(IDC_MPD_DONOR_ACCOUNT);
    ::ComboResetContent(combo);
    if (classes.empty()) return;
    const int rows = CFrontClient::GetTableRowCount(4);
    for (int i = 0; i < rows; ++i) {
        TRD_ACC_INFO account;
        // Leaves out rows that do not load, are not in use or have state -1.
        if (!account.Load(i, true) || account.inUse == 0 || account.state == -1) continue;
        const std::string code = MovePosDlgRowText(account.code, sizeof account.code);
        if (code.empty() || !account.HasClassInSet(classes)) continue;
        const int index = ::ComboAddItem(combo, code.c_str(), 0);
        if (code == remembered) SendMessageA(combo, CB_SETCURSEL, index, 0);
    }
    // A first account is chosen by default only while the account is picked by hand; with the
    // client code used as account, the box may stay without a selection.
    if (IsFieldApplicable(IDC_MPD_DONOR_ACCOUNT) && SendMessageA(combo, CB_GETCURSEL, 0, 0) < 0) {
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
    }
    ComboFitDropWidth(IDC_MPD_DONOR_ACCOUNT);
}

// ----- reactions --------------------------------------------------------------------------------------

void CVantrel_MovePosDlg::OnClassesModeChanged() {
    const int mode = GetClassesMode();
    // An order kind without T1 goes back to T0 first, because the repo days and settlement codes
    // filled below are worked out from the selected day.
    if (mode != kOrderKindRps && mode != kOrderKindRpsCcp && mode != kOrderKindRepoM && mode != kOrderKindRepoCcp) {
        SendDlgItemMessageA(m_hDlg, IDC_MPD_SETTLE_DAY, CB_SETCURSEL, 0, 0);
    }
    std::set<std::string> classes;
    GetModeClasses(mode, classes);
    SetClassesListText(classes);
    // Zero and the empty strings passed to the fill methods here mean keep the present choice
    // where the new order kind still offers it.
    FillPriceModes(mode, 0);
    FillDonorAccounts(classes, "");
    ShowSettleCodeControls(mode);
    SelectRepoDays(mode);
    FillSettleCodes(mode);
    SetModeLabels(mode);
    const int positions = GetPositionsType();
    // A compensation already typed survives the change of kind; the stored rate is put in only
    // when the field is empty, for instance after a kind that does not use it.
    if (!IsFieldApplicable(IDC_MPD_COMPENSATION)) {
        SetItemText(IDC_MPD_COMPENSATION, "");
    } else if (GetItemTextLength(IDC_MPD_COMPENSATION) == 0) {
        SetCompensationText(
            positions == kRollAll ? 0 : CVantrel_RolloverOptions::GetRefundRate(kPositionRollover, positions),
            positions);
    }
    if (!IsFieldApplicable(IDC_MPD_AUTO_DISCOUNT)) SetChecked(IDC_MPD_AUTO_DISCOUNT, 0);
    if (!IsFieldApplicable(IDC_MPD_START_DISCOUNT)) {
        SetItemText(IDC_MPD_START_DISCOUNT, "");
    } else {
        // Shown again in the decimals of the new mode; a text that does not read stays for OK to refuse.
        const NUMBER_RULE rule = NumberRuleOf(IDC_MPD_START_DISCOUNT).WithDecimals(kMovePosDlgRateDecimals);
        double discount = 0;
        // Read with the wider four decimals, since the text may come from a kind that allows them,
        // then written with the decimals of the new kind: two for kOrderKindRepoCcp, four for the
        // others.
        if (ReadNumberText(GetItemText(IDC_MPD_START_DISCOUNT), rule, &discount) == kNumberGiven) {
            SetItemNumber(IDC_MPD_START_DISCOUNT, discount * rule.scale, FieldDecimals(IDC_MPD_START_DISCOUNT), false);
        }
    }
    // Runs after FreePartnerItems has no readers left: the handler holds no partner pointer, and
    // the selected firm is carried over by its code.
    FillPartners(mode, classes, "");
}

void CVantrel_MovePosDlg::OnPositionsTypeChanged() {
    // The stored rates differ by side, so choosing another side replaces both the repo rate and
    // the compensation, including values typed by hand. A change of order kind, in contrast, keeps
    // them.
    const int positions = GetPositionsType();
    SetRepoRateText(CVantrel_RolloverOptions::GetRepoRate(kPositionRollover, ModeSide(positions)));
    if (!IsFieldApplicable(IDC_MPD_AUTO_DISCOUNT)) SetChecked(IDC_MPD_AUTO_DISCOUNT, 0);
    if (!IsFieldApplicable(IDC_MPD_START_DISCOUNT)) SetItemText(IDC_MPD_START_DISCOUNT, "");
    SetCompensationText(
        positions == kRollAll ? 0 : CVantrel_RolloverOptions::GetRefundRate(kPositionRollover, positions), positions);
}

void CVantrel_MovePosDlg::OnPriceModeChanged() {
    if (!IsFieldApplicable(IDC_MPD_COMPENSATION)) SetItemText(IDC_MPD_COMPENSATION, "");
    if (!IsFieldApplicable(IDC_MPD_AUTO_DISCOUNT)) SetChecked(IDC_MPD_AUTO_DISCOUNT, 0);
    // Of the three fields only the start discount depends on the price mode, and only for
    // kOrderKindRepoM: leaving the price via start discount empties it.
    if (!IsFieldApplicable(IDC_MPD_START_DISCOUNT)) SetItemText(IDC_MPD_START_DISCOUNT, "");
}

// The framework hands a command no control window: each box's notice goes to the dialog's own box.
void CVantrel_MovePosDlg::OnClientListCommand(int controlId, int notifyCode) {
    switch (controlId) {
        case IDC_MPD_CLIENTS:
            OnClientsComboNotify(GetItem(IDC_MPD_CLIENTS), notifyCode, &m_selectedClients);
            UpdateControls();
            break;
        case IDC_MPD_CHOOSE_CLIENTS:
            // The buttons react to a click only, and the boxes are updated when the chooser
            // reports a change by returning true.
            if (notifyCode == BN_CLICKED && ChooseClientsForCombo(GetItem(IDC_MPD_CLIENTS), &m_selectedClients)) {
                // Emptying the selection in the chooser is read as choosing all clients;
                // UpdateControls then locks the client box and its button.
                if (m_selectedClients.empty() && !m_allClients.empty()) SetChecked(IDC_MPD_ALL_CLIENTS, 1);
                UpdateControls();
            }
            break;
        case IDC_MPD_DONORS:
            OnDonorsComboNotify(GetItem(IDC_MPD_DONORS), notifyCode, &m_donors);
            // Without donors there is no client code to use as the account, so the tick is removed
            // before UpdateControls disables its box.
            if (m_donors.empty()) SetChecked(IDC_MPD_ACCOUNT_IS_CODE, 0);
            UpdateControls();
            break;
        case IDC_MPD_CHOOSE_DONORS:
            if (notifyCode == BN_CLICKED && ChooseDonorsForCombo(GetItem(IDC_MPD_DONORS), &m_donors)) {
                if (m_donors.empty()) SetChecked(IDC_MPD_ACCOUNT_IS_CODE, 0);
                UpdateControls();
            }
            break;
        case IDC_MPD_INTERNAL_CLIENTS:
            OnClientsComboNotify(GetItem(IDC_MPD_INTERNAL_CLIENTS), notifyCode, &m_internalClients);
            UpdateControls();
            break;
        case IDC_MPD_CHOOSE_INTERNAL:
            if (notifyCode == BN_CLICKED && ChooseClientsForCombo(GetItem(IDC_MPD_INTERNAL_CLIENTS), &m_internalClients)) {
                UpdateControls();
            }
            break;
        default: break;
    }
}

// With the tick set the account box loses its selection and UpdateControls disables it, so
// Validate does not ask for an account. Without the tick an account is needed again, and the first
// one is taken if none is selected.
void CVantrel_MovePosDlg::OnAccountIsCodeClicked() {
    HWND accounts = GetItem(IDC_MPD_DONOR_ACCOUNT);
    if (IsChecked(IDC_MPD_ACCOUNT_IS_CODE)) {
        SendMessageA(accounts, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    } else if (SendMessageA(accounts, CB_GETCURSEL, 0, 0) < 0) {
        SendMessageA(accounts, CB_SETCURSEL, 0, 0);
    }
    UpdateControls();
}

// The discount has two decimals for kOrderKindRepoCcp and four for the other kinds;
// GetSpinPrecision has to give the same numbers for this field. The box is read directly because
// GetClassesMode is not a const method.
int CVantrel_MovePosDlg::FieldDecimals(int id) const {
    if (id != IDC_MPD_START_DISCOUNT) return CBaseDlg::FieldDecimals(id);
    const int mode = ComboGetSelectedInt(GetItem(IDC_MPD_CLASSES_MODE));
    return mode == kOrderKindRepoCcp ? kMovePosDlgPercentDecimals : kMovePosDlgRateDecimals;
}

// Each case first brings the dependent values and lists up to date and then calls UpdateControls,
// which looks at their results. The notification code is checked because the controls send other
// notices as well. The base class gets the command in every case.
int CVantrel_MovePosDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    switch (controlId) {
        case IDC_MPD_SETTLE_DAY:
            if (notifyCode == CBN_SELCHANGE) {
                // The days must be chosen before the codes are filled, and both depend on the new
                // settlement day.
                SelectRepoDays(GetClassesMode());
                FillSettleCodes(GetClassesMode());
                UpdateControls();
            }
            break;
        case IDC_MPD_LONG:
        case IDC_MPD_SHORT:
        case IDC_MPD_ALL_POSITIONS:
            if (notifyCode == BN_CLICKED) {
                OnPositionsTypeChanged();
                UpdateControls();
            }
            break;
        case IDC_MPD_ALL_CLIENTS:
        case IDC_MPD_INTERNAL_CLOSING:
            if (notifyCode == BN_CLICKED) UpdateControls();
            break;
        case IDC_MPD_CLIENTS:
        case IDC_MPD_CHOOSE_CLIENTS:
        case IDC_MPD_DONORS:
        case IDC_MPD_CHOOSE_DONORS:
        case IDC_MPD_INTERNAL_CLIENTS:
        case IDC_MPD_CHOOSE_INTERNAL: OnClientListCommand(controlId, notifyCode); break;
        case IDC_MPD_CLASSES_MODE:
            if (notifyCode == CBN_SELCHANGE) {
                OnClassesModeChanged();
                UpdateControls();
            }
            break;
        case IDC_MPD_PRICE_MODE:
            if (notifyCode == CBN_SELCHANGE) {
                OnPriceModeChanged();
                UpdateControls();
            }
            break;
        case IDC_MPD_ACCOUNT_IS_CODE:
            if (notifyCode == BN_CLICKED) OnAccountIsCodeClicked();
            break;
        case IDC_MPD_REPO_DAYS:
            // Only the "Rnn" code of this order kind contains the number of days, so the other
            // kinds have nothing to refill.
            if (notifyCode == CBN_SELCHANGE && GetClassesMode() == kOrderKindRepo) {
                FillSettleCodes(kOrderKindRepo);
                UpdateControls();
            }
            break;
        default: break;
    }
    return CBaseDlg::OnCommand(controlId, notifyCode, control);
}

uint16_t CVantrel_MovePosDlg::GetSpinPrecision(int buddyId) {
    if (buddyId == IDC_MPD_COMPENSATION) return kMovePosDlgPercentDecimals;
    if (buddyId == IDC_MPD_START_DISCOUNT && GetClassesMode() == kOrderKindRepoCcp) return kMovePosDlgPercentDecimals;
    return kMovePosDlgRateDecimals;
}

// The discount is bounded just past 100 by one step of its precision: 100.01 with two decimals,
// 100.0001 with four. The other fields get 1e10, which is no bound in practice. The lower limit is
// the same number negated.
double CVantrel_MovePosDlg::GetSpinLimit(int buddyId, bool upper) {
    const double limit = buddyId == IDC_MPD_START_DISCOUNT ? 100 + std::pow(10.0, -GetSpinPrecision(buddyId)) : 1e10;
    return upper ? limit : -limit;
}

int CVantrel_MovePosDlg::OnDrawItem(int controlId, DRAWITEMSTRUCT* item) {
    if (controlId == IDC_MPD_CLASSES_LIST) return DrawListTextWithCount(item);
    return CBaseDlg::OnDrawItem(controlId, item);
}

// ----- checking and saving ---------------------------------------------------------------------------

bool CVantrel_MovePosDlg::Fail(bool show, const std::string& text, int focusId) {
    // With `show` false the check fails silently and leaves the focus alone. The result is always
    // false, so a check can return this call directly.
    if (show) {
        MessageBoxOf(m_hDlg, MovePosDlgTrimmed(text, kMovePosDlgMessageSize - 1), IDS_ERROR_CAPTION, MB_OK | MB_ICONERROR);
        SetFocus(GetItem(focusId));
    }
    return false;
}

bool CVantrel_MovePosDlg::FailField(bool show, int stringId, const std::string& name, int focusId) {
    return Fail(show, FormatWith(stringId, name), focusId);
}

// Stops at the first problem. The required fields follow what UpdateControls left editable, so the
// controls must be up to date. The two steps that may ask the user a question come last, so nobody
// has to answer one before a plain error is reported.
bool CVantrel_MovePosDlg::Validate(bool show) {
    if (!CheckRequiredItem(IDC_MPD_SETTLE_DAY, show, IDC_MPD_SETTLE_DAY_LABEL)) return false;
    if (!IsChecked(IDC_MPD_ALL_CLIENTS) && m_selectedClients.empty()) {
        return FailField(show, IDS_FIELD_NOT_DEFINED, LoadResString(IDS_MPD_CLIENT_CODE), IDC_MPD_CLIENTS);
    }
    const int mode = GetClassesMode();
    if (mode <= 0) {
        return FailField(show, IDS_FIELD_NOT_DEFINED, GetItemText(IDC_MPD_CLASSES_MODE_LABEL), IDC_MPD_CLASSES_MODE);
    }
    std::set<std::string> classes;
    // Looked up again instead of relying on the list filled earlier, so an order kind that has no
    // classes at this moment is refused.
    GetModeClasses(mode, classes);
    if (classes.empty()) {
        return FailField(show, IDS_MPD_NO_MODE_CLASSES, GetItemText(IDC_MPD_CLASSES_MODE), IDC_MPD_CLASSES_MODE);
    }
    if (IsWindowEnabled(GetItem(IDC_MPD_DONOR_ACCOUNT)) &&
        !CheckRequiredItem(IDC_MPD_DONOR_ACCOUNT, show, IDC_MPD_DONOR_ACCOUNT_LABEL)) {
        return false;
    }
    if (IsChecked(IDC_MPD_INTERNAL_CLOSING) && m_internalClients.empty()) {
        return FailField(show, IDS_FIELD_NOT_DEFINED, GetItemText(IDC_MPD_INTERNAL_CLOSING), IDC_MPD_INTERNAL_CLIENTS);
    }
    if (!CheckRequiredItem(IDC_MPD_REPO_RATE, show, IDC_MPD_RATE_LABEL)) return false;
    // When the option chooses the sign of the rate by itself, the user may enter only its size, so
    // a negative number is refused.
    if (CVantrel_RolloverOptions::GetAutoSelectRepoRateSign(kPositionRollover) && NumberValue(IDC_MPD_REPO_RATE, 0) < 0) {
        return FailField(show, IDS_FIELD_INCORRECT, GetItemText(IDC_MPD_RATE_LABEL), IDC_MPD_REPO_RATE);
    }
    auto readOnly = [&](int id) { return (GetWindowLongPtrA(GetItem(id), GWL_STYLE) & ES_READONLY) != 0; };
    if (!readOnly(IDC_MPD_START_DISCOUNT)) {
        // With the price via discount the field may stay blank; SaveControls then stores
        // kRolloverNotGiven.
        if (GetPriceMode() != kPriceViaDiscount &&
            !CheckRequiredItem(IDC_MPD_START_DISCOUNT, show, IDC_MPD_DISCOUNT_LABEL)) {
            return false;
        }
    }
    // For both sides the field was left blank by SetCompensationText, so it is not demanded.
    if (!readOnly(IDC_MPD_COMPENSATION) && GetPositionsType() != kRollAll &&
        !CheckRequiredItem(IDC_MPD_COMPENSATION, show, IDC_MPD_COMPENSATION_LABEL)) {
        return false;
    }
    if (!GetSelectedPartner()) {
        return FailField(show, IDS_FIELD_NOT_DEFINED, GetItemText(IDC_MPD_PARTNER_LABEL), IDC_MPD_PARTNER);
    }
    // The values that go into transaction texts: a separator of the texts in one would break the order
    // that carries it, or its follow-up after the first part went out; each goes into a field of the
    // order's record of fixed room, which would keep it cut (a reference the partner does not match, a
    // settlement code of another day).
    const int firstCodeId = mode == kOrderKindRps ? IDC_MPD_FIRST_CODE : IDC_MPD_SETTLE_CODE;
    const struct {
        int id;
        int label;
        int room;
    } texts[] = {{IDC_MPD_REFERENCE, IDC_MPD_REFERENCE_LABEL, kNegDealReferenceLength},
                 {firstCodeId, mode == kOrderKindRps ? IDC_MPD_FIRST_CODE_LABEL : IDC_MPD_SETTLE_CODE_LABEL,
                  kNegDealCodeLength},
                 {IDC_MPD_SECOND_CODE, IDC_MPD_SECOND_CODE_LABEL, kNegDealCodeLength}};
    for (const auto& text : texts) {
        // The second code belongs to kOrderKindRps only; for other kinds its box is hidden and may
        // hold an old text that is not saved.
        if (text.id == IDC_MPD_SECOND_CODE && mode != kOrderKindRps) continue;
        const std::string value = GetItemText(text.id);
        if (value.find_first_of(kTextSeparators) != std::string::npos) {
            return FailField(show, IDS_FIELD_INCORRECT, GetItemText(text.label), text.id);
        }
        if (!CheckTextRoom(m_hDlg, show, text.id, value.size(), text.room, GetItemText(text.label))) return false;
    }
    if (!ValidateDates(show)) return false;
    return ValidateRepoRate(show);
}

// Asks for confirmation when a part would settle on a weekend. RPS dates come from the records of
// the two codes; for other kinds the second date is the trade date plus the repo days, so a Friday
// with 1 day gives Saturday and asks, while 3 days give Monday and pass. A silent check answers
// false where the user would be asked.
bool CVantrel_MovePosDlg::ValidateDates(bool show) {
    const int mode = GetClassesMode();
    std::string text;
    int focus = IDC_MPD_FIRST_CODE;
    if (mode == kOrderKindRps) {
        const CVantrel_StorageController* storage = m_params->GetPorts().storage;
        const int date1 = FirstModeDate(storage, GetItemText(IDC_MPD_FIRST_CODE));
        const int date2 = FirstModeDate(storage, GetItemText(IDC_MPD_SECOND_CODE));
        const bool first = date1 != 0 && IsWeekendDate(date1);
        const bool second = date2 != 0 && IsWeekendDate(date2);
        if (!first && !second) return true;
        // With both dates on a weekend each sentence ends its line and the question follows on a
        // third; with one, the question continues on the same line.
        if (first) text += FormatWith(IDS_MPD_FIRST_DATE_ON, FormatDate(date1), WeekdayName(date1)) + (second ? "\n" : " ");
        if (second) text += FormatWith(IDS_MPD_SECOND_DATE_ON, FormatDate(date2), WeekdayName(date2)) + (first ? "\n" : " ");
        // A refusal puts the focus on the code to change: the first one if its date is a weekend,
        // else the second.
        if (!first) focus = IDC_MPD_SECOND_CODE;
    } else {
        // For the kinds with a number of days, only a T0 run is checked.
        if (GetSettlementDay() != 0) return true;
        const int date2 = AddDaysToDate(CFrontClient::GetTradeDate(), GetRepoDays());
        if (!IsWeekendDate(date2)) return true;
        text = FormatWith(IDS_MPD_SECOND_DATE_ON, FormatDate(date2), WeekdayName(date2)) + " ";
        focus = IDC_MPD_REPO_DAYS;
    }
    text += LoadResString(IDS_MPD_CONTINUE);
    if (!show) return false;
    if (MessageBoxOf(m_hDlg, MovePosDlgTrimmed(text, kMovePosDlgMessageSize - 1), IDS_ATTENTION, MB_YESNO | MB_ICONWARNING) == IDYES) return true;
    SetFocus(GetItem(focus));
    return false;
}

// Settles which rate wins when clients have their own. No question is asked if the entered rate
// equals the stored one for the side, or if no chosen client has a different rate of its own. A
// silent check accepts here, unlike ValidateDates, because a difference is a matter of choice and
// not an error.
bool CVantrel_MovePosDlg::ValidateRepoRate(bool show) {
    const int side = ModeSide(GetPositionsType());
    const double rate = NumberValue(IDC_MPD_REPO_RATE, 0);
    // Compared as fractions: one step of the field, 0.0001 percent, is 0.000001, so a tolerance of
    // 1e-8 absorbs rounding but never hides a changed digit.
    if (std::fabs(rate - CVantrel_RolloverOptions::GetRepoRate(kPositionRollover, side)) < 1e-8) return true;
    const std::set<FIRM_CLIENT_TAG>& clients = IsChecked(IDC_MPD_ALL_CLIENTS) ? m_allClients : m_selectedClients;
    bool differs = false;
    for (const FIRM_CLIENT_TAG& client : clients) {
        const ROLLOVER_PARAM_VALUE* own = CVantrel_Settings::FindClientRepoParam(kPositionRollover, client.GetClientCode(), side);
        // A client without a record, or with a rate marked as not set, has nothing that the
        // entered rate could override.
        if (own && own->repoRate != kNotSetValue && std::fabs(own->repoRate - rate) >= 1e-8) {
            differs = true;
            break;
        }
    }
    if (!differs) return true;
    if (!show) return true;
    switch (MessageBoxOf(m_hDlg, LoadResString(IDS_MPD_APPLY_RATE_TO_ALL), IDS_ATTENTION, MB_YESNOCANCEL | MB_ICONWARNING)) {
        case IDCANCEL:
            SetFocus(GetItem(IDC_MPD_REPO_RATE));
            return false;
        // No lets clients keep their own rates, Yes applies the entered rate to everyone, and
        // Cancel returns to the rate field with nothing decided.
        case IDNO: m_useClientRepoRates = true; break;
        default: m_useClientRepoRates = false; break;
    }
    return true;
}

// Copies the controls into the caller's parameters. It checks nothing itself and must run only
// after the checks have passed, as in OnOK.
void CVantrel_MovePosDlg::SaveControls() {
    const int mode = GetClassesMode();
    m_params->SetClassesMode(mode);
    m_params->SetSettlementDay(GetSettlementDay());
    // "All clients" is stored as the full list of clients, not as a flag.
    m_params->SetClients(IsChecked(IDC_MPD_ALL_CLIENTS) ? m_allClients : m_selectedClients);
    m_params->SetPriceMode(GetPriceMode());
    m_params->SetPositionsType(GetPositionsType());
    m_params->SetDonors(std::list<FIRM_CLIENT>(m_donors.begin(), m_donors.end()));
    m_params->SetAccountMatchesClientCode(IsChecked(IDC_MPD_ACCOUNT_IS_CODE));
    m_params->SetDonorAccount(GetItemText(IDC_MPD_DONOR_ACCOUNT));
    if (IsChecked(IDC_MPD_INTERNAL_CLOSING)) m_params->SetInternalClosingClients(m_internalClients);
    m_params->SetRepoDays(static_cast<uint16_t>(GetRepoDays()));
    m_params->SetSettleCode1(GetItemText(mode == kOrderKindRps ? IDC_MPD_FIRST_CODE : IDC_MPD_SETTLE_CODE));
    if (mode == kOrderKindRps) m_params->SetSettleCode2(GetItemText(IDC_MPD_SECOND_CODE));
    // The numbers were read whole by their rules at OK (AcceptsOK).
    m_params->SetRepoRate(NumberValue(IDC_MPD_REPO_RATE, 0));
    m_params->SetAutoDiscountForLong(IsChecked(IDC_MPD_AUTO_DISCOUNT));
    // kRolloverNotGiven stands for a blank field, so that a missing discount or compensation can
    // be told from an entered zero.
    m_params->SetStartDiscount(NumberValue(IDC_MPD_START_DISCOUNT, kRolloverNotGiven));
    m_params->SetCompensation(NumberValue(IDC_MPD_COMPENSATION, kRolloverNotGiven));
    m_params->SetUseClientRepoRates(m_useClientRepoRates);
    m_params->SetReference(GetItemText(IDC_MPD_REFERENCE));
    // The texts are taken from the item while the list still exists; OnDestroy deletes the items.
    const PARTNER_ITEM* partner = GetSelectedPartner();
    m_params->SetPartner(partner ? partner->firmCode : "", partner ? partner->firmName : "");
}

// The base class's OnOK is reached only when the checks pass and the timer starts. If the timer
// does not start, the parameters have already been written, and the next OK writes them again.
int CVantrel_MovePosDlg::OnOK() {
    if (!AcceptsOK(true)) return 0;
    SaveControls();
    if (!StartRolloverTimer(m_hDlg, *m_params)) return 0;
    return CYPluginDialog::OnOK();
}

// Acts once: the first price data event sends the request and ends the subscription, so later ones
// do not repeat it. `subscriber` is the dialog passed to SubscribeEvent, and events of another
// kind are left unhandled.
bool CVantrel_MovePosDlg::OnMovePosDlgEvent(void* subscriber, int eventId, INT_PTR, INT_PTR, INT_PTR) {
    if (eventId != kEventPriceData || !subscriber) return false;
    // The terminal's price data is there: ask it for what the rollover's prices read.
    RequestRolloverClassParams(nullptr, 0, nullptr, 0);
    UnsubscribeEvent(kEventPriceData, subscriber);
    return true;
}

// The child windows still exist when a dialog is told of its destruction, so this is the last
// chance to read the data held by the combo boxes and free it. Ending the subscriptions keeps the
// event bus from calling a dialog that is gone.
int CVantrel_MovePosDlg::OnDestroy() {
    for (int id : {IDC_MPD_CLIENTS, IDC_MPD_DONORS, IDC_MPD_INTERNAL_CLIENTS}) FreeClientsComboParams(GetItem(id));
    UnsubscribeAllEvents(this);
    FreePartnerItems();
    RemovePropA(GetItem(IDC_MPD_CLASSES_LIST), kTextColorProp);
    return CBaseDlg::OnDestroy();
}

// ----- the module's hook --------------------------------------------------------------------------------

bool RunMovePosDlg(HWND owner, ROLLOVER_PARAMS& params, const std::set<FIRM_CLIENT_TAG>& allClients) {
    int defaultKind = 0;
    // The lowest-numbered kind that has classes becomes the starting choice; without any, the
    // dialog is not opened.
    for (int kind = 1; kind <= kModeCount && !defaultKind; ++kind) {
        std::set<std::string> classes;
        GetModeClasses(kind, classes);
        if (!classes.empty()) defaultKind = kind;
    }
    if (!defaultKind) {
        MessageBoxOf(owner, LoadResString(IDS_MPD_NO_ROLLOVER_CLASS), IDS_ERROR_CAPTION, MB_OK | MB_ICONERROR);
        return false;
    }
    CVantrel_Settings* settings = VantrelSettings();
    std::set<FIRM_CLIENT_TAG> filtered;
    const bool codesFilter = CVantrel_RolloverOptions::GetLoadCodesFilter(kPositionRollover);
    if (codesFilter) {
        std::string error;
        if (!settings || !settings->ReadCodesFilterFile(kPositionRollover, error)) {
            MessageBoxOf(owner, error, IDS_ROLLOVER_CLIENTS, MB_OK | MB_ICONERROR);
            return false;
        }
        // Works on a copy and writes it back below. A client refused by the filter is dropped from
        // the remembered selection as well as from the offered list, so it cannot come back
        // preselected.
        std::set<FIRM_CLIENT_TAG> clients = params.GetClients();
        for (const FIRM_CLIENT_TAG& client : allClients) {
            if (CVantrel_Settings::CodesFilterAllows(kPositionRollover, client.GetClientCode())) {
                filtered.insert(client);
            } else {
                clients.erase(client);
            }
        }
        params.SetClients(clients);
    }
    if (CVantrel_RolloverOptions::GetUseRepoTemplates(kPositionRollover)) {
        std::string error;
        // Read before the dialog opens, and a failure ends the command with the error shown.
        if (!settings || !settings->ReadRepoTemplatesFile(kPositionRollover, error)) {
            MessageBoxOf(owner, error, IDS_ROLLOVER_CLIENTS, MB_OK | MB_ICONERROR);
            return false;
        }
    }
    // The order kind held by the parameters is replaced on each call. This and the filtered client
    // selection stay in `params` even if the user cancels.
    params.SetClassesMode(defaultKind);
    // `filtered` is declared outside the block above so that it outlives the dialog, whichever of
    // the two sets is passed.
    CVantrel_MovePosDlg dialog(&params, codesFilter ? filtered : allClients);
    return dialog.DoModal(owner) == IDOK;
}

