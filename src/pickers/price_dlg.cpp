/*
 * Asks for one instrument's price in a modal dialog titled with its code and short name. The
 * caller's price is written in SaveControls, and the security's price scale sets the decimals.
 */
#include "pickers/price_dlg.h"

#include <cstdio>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "resources/number_fields.h"
#include "resources/resource.h"

std::string FormatPriceDlgTitle(const SEC_INFO& security) {
    char title[257];
    // The string-table format must take exactly two strings, code first; a longer title is cut to
    // 256 characters.
    snprintf(title, sizeof title, LoadResString(IDS_ENTER_PRICE_FOR).c_str(), security.code, security.shortName);
    return title;
}

CVantrel_PriceDlg::CVantrel_PriceDlg(const SEC_INFO* security, double* price)
    : CBaseDlg(FormatPriceDlgTitle(*security).c_str(), IDD_ENTER_PRICE), m_security(security), m_price(price) {
    UseNumberFields(NumberFieldsOf(IDD_ENTER_PRICE));
}

int CVantrel_PriceDlg::FieldDecimals(int) const { return m_security->priceScale; }

// A price above zero is the field's rule, read at OK (AcceptsOK).
void CVantrel_PriceDlg::SaveControls() { *m_price = NumberValue(IDC_PRICE, *m_price); }

bool RunPriceDlg(HWND owner, const SEC_INFO* security, double* price) {
    // Checked before construction, because the constructor dereferences the security for the
    // title.
    if (!security || !price) return false;
    CVantrel_PriceDlg dialog(security, price);
    return dialog.DoModal(owner) == IDOK;
}
