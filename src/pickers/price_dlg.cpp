#include "pickers/price_dlg.h"

#include <cstdio>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "resources/resource.h"

namespace {

constexpr int kPriceIntegerDigits = 10;

}  // namespace

std::string FormatPriceDlgTitle(const SEC_INFO& security) {
    char title[257];
    snprintf(title, sizeof title, LoadResString(IDS_ENTER_PRICE_FOR).c_str(), security.code, security.shortName);
    return title;
}

CVantrel_PriceDlg::CVantrel_PriceDlg(const SEC_INFO* security, double* price)
    : CBaseDlg(FormatPriceDlgTitle(*security).c_str(), IDD_ENTER_PRICE), m_security(security), m_price(price) {}

int CVantrel_PriceDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    SubclassNumberEditItem(IDC_PRICE);
    return CBaseDlg::OnInitDialog(wParam, lParam);
}

int CVantrel_PriceDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    if (controlId == IDC_PRICE && notifyCode == EN_CHANGE)
        CVemoPluginModule::OnNumberEditChange(m_hDlg, IDC_PRICE, notifyCode, m_security->priceScale, kPriceIntegerDigits, 1);
    return CBaseDlg::OnCommand(controlId, notifyCode, control);
}

bool CVantrel_PriceDlg::Validate(bool showErrors) {
    if (!CheckRequiredItem(IDC_PRICE, showErrors, IDC_PRICE_LABEL)) return false;
    if (DoubleGreater(GetItemDouble(IDC_PRICE), 0)) return true;
    if (showErrors) {
        char text[513];
        snprintf(text, sizeof text, LoadResString(IDS_FIELD_INCORRECT).c_str(), GetItemText(IDC_PRICE_LABEL).c_str());
        HostMessageBox(m_hDlg, text, LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR);
        SetFocus(GetItem(IDC_PRICE));
    }
    return false;
}

void CVantrel_PriceDlg::SaveControls() { *m_price = GetItemDouble(IDC_PRICE); }

bool RunPriceDlg(HWND owner, const SEC_INFO* security, double* price) {
    if (!security || !price) return false;
    CVantrel_PriceDlg dialog(security, price);
    return dialog.DoModal(owner) == IDOK;
}
