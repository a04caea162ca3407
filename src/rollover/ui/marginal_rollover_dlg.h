// The margin positions rollover's launch dialog (template 158) and the command that runs it, then the
// rollover, and hands the orders and balance rows to the module.
#pragma once

#include <set>
#include <string>

#include "rollover/margin/marginal_rollover.h"
#include "framework/ui/base_dlg.h"

class CVantrel_Settings;

struct PARTNER_FIRM {
    std::string firmCode;
    std::string firmName;
};

class CVantrel_MarginalRolloverDlg : public CBaseDlg {
public:
    CVantrel_MarginalRolloverDlg(CVantrel_Settings* settings, PARTNER_FIRM* partner, bool* previousVolumes);
    ~CVantrel_MarginalRolloverDlg() override;

    int OnCommand(int controlId, int notifyCode, HWND control) override;
    // What OK keeps once the dialog's texts are accepted: the remembered values and the chosen partner.
    bool Validate(bool showErrors) override;
    void SaveControls() override;
    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    int OnDestroy() override;

    void FillPartnerFirms(int comboId, const std::set<std::string>& classes);
    void ClearPartnerFirms(int comboId);
    void UpdateButtons();
    static bool OnPriceData(void* subscriber, int eventId, INT_PTR a, INT_PTR b, INT_PTR c);

private:
    const PARTNER_FIRM* SelectedFirm() const;

    CVantrel_Settings* m_settings;
    PARTNER_FIRM* m_partner;
    bool* m_previousVolumes;
};

// The margin rollover command: checks the phases' files, asks for the run's parameters,
// runs the rollover and hands its orders and balance rows over; false when nothing is to be stored. The
// money debtors' stage asks its questions through `ports`.
bool RunMarginalRollover(HWND owner, CVantrel_Settings* settings, const std::shared_ptr<const ROLLOVER_PORTS>& ports,
                         const std::set<FIRM_CLIENT_TAG>& clients,
                                MARGIN_ORDER_PAIRS& pairs, MARGIN_BALANCES& balances);
