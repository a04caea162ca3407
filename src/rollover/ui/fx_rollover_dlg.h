// The FX positions rollover's dialog (template 190) and the command that runs it: the clients, the
// currency, the class and trade account of the orders, the donor, and per step its instruments and its
// price or rate. OK writes the run's parameters and runs the rollover; the dialog closes only when the
// run took place.
#pragma once

#include <windows.h>

#include <set>
#include <string>

#include "framework/host/host_records.h"
#include "framework/ui/base_dlg.h"
#include "records/client_keys.h"
#include "rollover/fx/fx_params.h"

class Vantrel_RolloverFxDlg : public CBaseDlg {
public:
    Vantrel_RolloverFxDlg(FX_ROLLOVER_PARAMS* params, const std::set<FIRM_CLIENT_TAG>& clients);
    ~Vantrel_RolloverFxDlg() override;

    LRESULT DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A value the dialog writes itself is no typing to check.
    bool DispatchCommand(WPARAM wParam, LPARAM lParam) override;
    int OnCommand(int controlId, int notifyCode, HWND control) override;
    int OnOK() override;
    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    int OnDestroy() override;
    uint16_t GetSpinPrecision(int buddyId) override;
    double GetSpinLimit(int buddyId, bool upper) override;
    void LoadControls() override;
    bool Validate(bool showErrors) override;
    void SaveControls() override;

    // The instruments of both steps: the step instrument and its small-lot instrument, security
    // indexes (-1 not found) with their codes.
    struct Instruments {
        int index[2][2] = {{-1, -1}, {-1, -1}};
        std::string code[2][2];
    };
    Instruments ResolveInstruments();
    // 0 when the chosen currency is the quote currency of the step's instrument, else 1.
    int StepSide(int step);
    // The default rates of side 0 and side 1, fractions.
    void GetDefaultRates(double* rate0, double* rate1);

private:
    bool TwoSteps() const;
    void FillClasses();
    void FillCurrencies();
    void SelectCurrency(const char* code);
    void OnClassChanged();
    void FillTradeAccounts(const std::string& classCode);
    void SelectDonorAccount();
    std::string GetDonorClientCode();
    bool LoadSelectedClass(CLASS_INFO& cls);
    void UpdateInstruments();
    void UpdateRateLabels();
    void UpdateControlStates();
    void ApplyDefaultRate(int step);
    void ApplyDefaults();
    void EmptyValues();
    void RateToPrice(int step, double ratePercent);
    void PriceToRate(int step, double price);
    void WriteNumber(int id, double value, int precision);
    // A step's price in its instrument's decimals.
    int FieldDecimals(int id) const override;
    // The number a step's field shows as its rule reads it: 0 for none, NaN for a text the rule refuses.
    double ShownNumber(int id) const;
    void LoadStep(int step, bool sameCurrency);
    bool StepRuns(int step);
    int StepMode(int step);
    // A step's price or rate edited (the other follows it) or entered (its mode taken from it).
    void OnStepValueCommand(int step, bool price, int controlId, int notifyCode);
    // The automatic account on: the account box's choice is kept aside and cleared; off: it comes back.
    void OnAutoAccountClicked();
    // A step's defaults on: its rate mode and its default rate.
    void OnStepDefaultsClicked(int step);
    bool Fail(bool show, const std::string& text, int focusId);
    bool ValidateStepInstruments(bool show, int step, const Instruments& found, const std::string& className);

    FX_ROLLOVER_PARAMS* m_params;
    std::set<FIRM_CLIENT_TAG> m_availableClients;
    std::set<FIRM_CLIENT_TAG> m_selectedClients;
    int m_savedAccountSelection = -1;
    int16_t m_decimals[2] = {2, 2};
    int64_t m_priceStep[2] = {1, 1};
    bool m_updating = false;
    HBRUSH m_labelBrush = nullptr;
};

// The clients the dialog's client box offers: any but those of the derivatives market alone, within the
// FX codes filter.
int FxClientsComboFilter(const FIRM_CLIENT_TAG& client, LPARAM userData);

// Filters the clients by the FX rollover's codes filter and templates, reads the files it needs and runs
// the dialog; true when it ended with OK (the rollover took place).
bool RunFxRolloverCommand(HWND owner, const std::set<FIRM_CLIENT_TAG>& passClients, FX_ROLLOVER_PARAMS& params);
