/*
 * Edits the markets, cash-position kinds and firms that narrow a closing. The firms are changed on
 * a clone made by the constructor, and the boxes stay in their controls, until SaveControls writes
 * everything to the caller's record. The firm box and its button follow the clone's content, so
 * the set itself tells whether firms are filtered.
 */
#include "closing/ui/close_filters_dlg.h"

#include <cstdio>

#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "model/market_table.h"
#include "resources/resource.h"

// The filter is borrowed and must outlive the dialog. With a null filter there is no clone, and
// loading, saving and the firm clicks do nothing.
CVantrel_CloseFiltersDlg::CVantrel_CloseFiltersDlg(CLOSE_FILTER* filter)
    : CBaseDlg("", IDD_CLOSE_FILTERS), m_filter(filter), m_firmsCopy(filter ? filter->firms.CloneSet() : IndexSetPtr()) {}

CVantrel_CloseFiltersDlg::~CVantrel_CloseFiltersDlg() = default;

bool CVantrel_CloseFiltersDlg::HasFirms() const {
    return m_firmsCopy && CFrontClient::GetIndexSetCount(m_firmsCopy.get()) > 0;
}

void CVantrel_CloseFiltersDlg::ClearFirms() {
    if (m_firmsCopy) CFrontClient::ClearIndexSet(m_firmsCopy.get());
}

int CVantrel_CloseFiltersDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    EnableItem(IDC_CF_STOCK, IsMarketEnabled(kStockMarketId));
    EnableItem(IDC_CF_FX, IsMarketEnabled(kFxMarketId));
    EnableItem(IDC_CF_DERIVATIVES, IsMarketEnabled(kDerivativesMarketId));
    EnableItem(IDC_CF_CHOOSE_FIRMS, HasFirms());
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

void CVantrel_CloseFiltersDlg::LoadControls() {
    if (!m_filter) return;
    // A market that is switched off shows as unchecked even if the record has it set, and
    // SaveControls then stores false for it.
    SetChecked(IDC_CF_STOCK, IsMarketEnabled(kStockMarketId) && m_filter->stock);
    SetChecked(IDC_CF_FX, IsMarketEnabled(kFxMarketId) && m_filter->fx);
    SetChecked(IDC_CF_DERIVATIVES, IsMarketEnabled(kDerivativesMarketId) && m_filter->derivatives);
    SetChecked(IDC_CF_WITH_UCP, m_filter->withUnifiedCash);
    SetChecked(IDC_CF_WITHOUT_UCP, m_filter->withoutUnifiedCash);
    SetChecked(IDC_CF_BY_FIRM, HasFirms());
}

int CVantrel_CloseFiltersDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    if (notifyCode == BN_CLICKED && m_filter && m_firmsCopy) {
        if (controlId == IDC_CF_BY_FIRM) {
            if (!IsChecked(IDC_CF_BY_FIRM)) {
                // Unticking the box discards the edited firms at once; ticking it opens the
                // editor, and a refused edit takes the tick back.
                ClearFirms();
            } else if (!m_filter->firms.Edit(GetDialog(), m_firmsCopy.get())) {
                SetChecked(IDC_CF_BY_FIRM, false);
            }
            EnableItem(IDC_CF_CHOOSE_FIRMS, HasFirms());
        } else if (controlId == IDC_CF_CHOOSE_FIRMS) {
            // Removing the last firm through the button equals switching the firm filter off, so
            // the box and the button are reset with it.
            if (m_filter->firms.Edit(GetDialog(), m_firmsCopy.get()) && !HasFirms()) {
                SetChecked(IDC_CF_BY_FIRM, false);
                EnableItem(IDC_CF_CHOOSE_FIRMS, false);
            }
        }
    }
    return CBaseDlg::OnCommand(controlId, notifyCode, control);
}

bool CVantrel_CloseFiltersDlg::Validate(bool showErrors) {
    // Zero means that nothing is missing. The markets are tested first, so with both groups empty
    // just the markets are reported.
    int labelId = 0;
    if (!IsChecked(IDC_CF_STOCK) && !IsChecked(IDC_CF_FX) && !IsChecked(IDC_CF_DERIVATIVES)) {
        labelId = IDC_CF_POSITIONS_LABEL;
    } else if (!IsChecked(IDC_CF_WITH_UCP) && !IsChecked(IDC_CF_WITHOUT_UCP)) {
        labelId = IDC_CF_CLIENT_TYPE_LABEL;
    }
    if (!labelId) return CBaseDlg::Validate(showErrors);
    if (showErrors) {
        char text[1024] = {};
        snprintf(text, sizeof text, LoadResString(IDS_FIELD_NOT_DEFINED).c_str(), GetItemText(labelId).c_str());
        HostMessageBox(GetDialog(), text, LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR | MB_OK);
    }
    return false;
}

void CVantrel_CloseFiltersDlg::SaveControls() {
    if (!m_filter) return;
    m_filter->stock = IsChecked(IDC_CF_STOCK);
    m_filter->fx = IsChecked(IDC_CF_FX);
    m_filter->derivatives = IsChecked(IDC_CF_DERIVATIVES);
    m_filter->withUnifiedCash = IsChecked(IDC_CF_WITH_UCP);
    m_filter->withoutUnifiedCash = IsChecked(IDC_CF_WITHOUT_UCP);
    // The firm box is not stored: LoadControls derives it from whether the set has firms.
    m_filter->firms.Assign(m_firmsCopy.get());
}
