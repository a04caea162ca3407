// The marginal calculator: a modeless what-if window in which the user picks a client and an
// instrument and sees the client's real portfolio value, margins and free value beside the planned ones
// after a change of position that the user types, or the change that brings the free value to a typed
// target. Each calculation builds its calculator anew from the client's data.
#pragma once

#include <windows.h>

#include <memory>
#include <set>
#include <string>

#include "framework/ui/base_dlg.h"
#include "model/calculators.h"
#include "records/client_keys.h"

class CVantrel_StoredRows;

// The host tells its windows that the user's rights changed.
constexpr UINT kMsgRightsChanged = 4042;

class CVantrel_MarginalCalculatorDlg : public CBaseDlg {
public:
    // `stored`: the rows the calculations read, kept by the module while the dialog lives (null: none).
    CVantrel_MarginalCalculatorDlg(const std::set<FIRM_CLIENT_TAG>& clients, CVantrel_StoredRows* stored);
    ~CVantrel_MarginalCalculatorDlg() override;

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCommand(int controlId, int notifyCode, HWND control) override;
    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    int OnDestroy() override;
    void OnNotify(WPARAM wParam, NMHDR* header) override;

    void Recalculate(bool solve);
    void ResetTargetAndRecalculate();
    void ShowPlan(const ICalculator& calculator);
    void ClearValues();
    void SetValueLabels();
    void SetRiskType(bool derivatives);
    bool IsDerivativesRiskType() const;
    void FillClients();
    void OnClientChanged();
    void ReadRights();
    bool IsItemPermitted(const char* name, int kind) const;
    bool IsCalculatorClient(const FIRM_CLIENT_TAG& client) const;

    const std::set<FIRM_CLIENT_TAG>& GetSelectedClients() const { return m_selected; }
    bool IsSolving() const { return m_solve; }

private:
    const FIRM_CLIENT_TAG* SelectedClient() const;
    void SetTarget(double value);
    void OnClientKillFocus();
    void OnInstrumentKillFocus();

    std::set<FIRM_CLIENT_TAG> m_clients;
    CVantrel_StoredRows* m_stored;
    std::set<FIRM_CLIENT_TAG> m_selected;
    bool m_solve = false;
    bool m_busy = false;
    int m_rightsLimited = 0;
    int m_rightsFull = 0;
    std::string m_preselected;  // only while the client box is filled for the first time
};

// Opens the calculator over the clients unless their portfolio currency is refused (with a message);
// whether it opened. The clients' rows are those of `stored`.
bool OpenMarginalCalculatorDlg(const std::set<FIRM_CLIENT_TAG>& clients, CVantrel_StoredRows* stored);
