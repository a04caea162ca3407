// The question of one instrument's price, asked when a rollover runs at manual prices.
#pragma once

#include <windows.h>

#include <string>

#include "framework/host/host_records.h"
#include "framework/ui/base_dlg.h"

// "Enter price for '<code>' (<short name>)".
std::string FormatPriceDlgTitle(const SEC_INFO& security);

class CVantrel_PriceDlg : public CBaseDlg {
public:
    CVantrel_PriceDlg(const SEC_INFO* security, double* price);

    void SaveControls() override;

protected:
    // The security's price decimals.
    int FieldDecimals(int id) const override;

private:
    const SEC_INFO* m_security;
    double* m_price;
};

// True on OK with a positive price, written to `price` with the security's decimals at most.
bool RunPriceDlg(HWND owner, const SEC_INFO* security, double* price);
