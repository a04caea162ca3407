// The position rollover's run dialog (template 136): one rollover's clients, side, order kind, prices,
// donors, terms and partner, written into the run's parameters on OK, which starts the checking run;
// the dialog stays open while that run refuses. RunMovePosDlg is the module's dialog hook.
#pragma once

#include <windows.h>

#include <list>
#include <map>
#include <set>
#include <string>

#include "framework/ui/base_dlg.h"
#include "records/client_keys.h"
#include "rollover/common/rollover_params.h"

// Item data of the partner combo box.
struct PARTNER_ITEM {
    std::string firmCode;
    std::string firmName;
};

class CVantrel_MovePosDlg : public CBaseDlg {
public:
    CVantrel_MovePosDlg(ROLLOVER_PARAMS* params, const std::set<FIRM_CLIENT_TAG>& allClients);
    ~CVantrel_MovePosDlg() override;

    int OnDrawItem(int controlId, DRAWITEMSTRUCT* item) override;
    int OnCommand(int controlId, int notifyCode, HWND control) override;
    int OnOK() override;
    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    int OnDestroy() override;
    uint16_t GetSpinPrecision(int buddyId) override;
    double GetSpinLimit(int buddyId, bool upper) override;
    // The start discount's decimals follow the classes' mode.
    int FieldDecimals(int id) const override;
    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;

    void UpdateControls();
    bool IsFieldApplicable(int controlId);
    // The chosen values; 0 (or -1 for the side) when nothing is chosen.
    int GetClassesMode();
    int GetPriceMode();
    int GetPositionsType();
    int GetSettlementDay();
    int GetRepoDays();
    const PARTNER_ITEM* GetSelectedPartner();

    // The lists that follow the choices.
    void FillPriceModes(int mode, int priceModeToSelect);
    void FillSettleCodes(int mode);
    void SelectRepoDays(int mode);
    void FillPartners(int mode, const std::set<std::string>& classes, std::string rememberedFirm);
    void FillDonorAccounts(const std::set<std::string>& classes, std::string rememberedAccount);

    static bool OnMovePosDlgEvent(void* subscriber, int eventId, INT_PTR a, INT_PTR b, INT_PTR c);

private:
    void OnClassesModeChanged();
    void OnPositionsTypeChanged();
    void OnPriceModeChanged();
    // The boxes of the clients, the donors and the internal clients, and their choosers.
    void OnClientListCommand(int controlId, int notifyCode);
    // The donor's account taken for its code: the account box's choice cleared; not: one chosen.
    void OnAccountIsCodeClicked();
    void UpdateAllClientsCheck();
    void SetClassesListText(const std::set<std::string>& classes);
    void SetRepoRateText(double fraction);
    void SetCompensationText(double fraction, int positionsType);
    void SetModeLabels(int mode);
    void ShowSettleCodeControls(int mode);
    void FreePartnerItems();
    // An error box under "Error"; the control gets the focus.
    bool Fail(bool show, const std::string& text, int focusId);
    bool FailField(bool show, int stringId, const std::string& name, int focusId);
    bool ValidateDates(bool show);
    bool ValidateRepoRate(bool show);

    ROLLOVER_PARAMS* m_params;
    std::set<FIRM_CLIENT_TAG> m_allClients;
    std::set<FIRM_CLIENT_TAG> m_selectedClients;
    std::vector<FIRM_CLIENT_TAG> m_donors;
    std::set<FIRM_CLIENT_TAG> m_internalClients;
    std::map<int, std::set<std::string>> m_partnerCache;
    bool m_useClientRepoRates = true;
};

// The order kinds' lists of the dialog.
bool HasT1Classes();
bool IsPriceModeAllowed(int classesMode, int priceMode);
// The host's reference records are looked up in `storage`.
bool IsSettleCodeOffered(const CVantrel_StorageController* storage, int orderKind,
                         const std::set<std::string>& classes, const char* settleCode);

// The module's dialog hook: checks that some class can roll, applies the rollover's codes filter and
// repo templates, and runs the dialog; true when it ended with OK.
bool RunMovePosDlg(HWND owner, ROLLOVER_PARAMS& params, const std::set<FIRM_CLIENT_TAG>& allClients);
