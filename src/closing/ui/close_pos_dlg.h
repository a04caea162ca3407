// The close-positions dialog: whose positions a manual closing closes (by client codes or by a risk
// criterion), on which markets, with which template and filters; the planned orders of the last
// calculation in its result list; "Execute" after a confirmation.
#pragma once

#include <windows.h>

#include <list>
#include <map>
#include <set>
#include <string>

#include "closing/closing.h"
#include "closing/ui/close_filters_dlg.h"
#include "framework/ui/base_dlg.h"
#include "framework/ui/host_list.h"
#include "records/client_keys.h"
#include "platform/vovuv.h"

// Timer of the recalculation after the last change, and its delay.
constexpr UINT_PTR kRecalcTimerId = 1;
constexpr UINT kRecalcDelayMs = 750;

// The derivatives-market parameters offered by the criterion "on derivatives market with", in order.
extern const int kCloseFutParams[7];

// The result list: its columns (the order the column chooser offers), the timer that tells a right
// click from the start of a double click, and the in-place editor's control id.
constexpr int kResultColumnCount = 14;
extern const LIST_COLUMN_DESC kResultColumns[kResultColumnCount];
constexpr UINT_PTR kListMenuTimerId = 11;
// Column ids of the result list that can be edited in place.
constexpr int kResultColumnPrice = 9;
constexpr int kResultColumnQty = 10;

class CVantrel_ClosePosDlg : public CBaseDlg {
public:
    // The clients' rows are found in the store of `ports`; the closing log and the sends go through them.
    CVantrel_ClosePosDlg(const std::set<FIRM_CLIENT_TAG>& clients, const std::set<FIRM_CLIENT_TAG>& preselected,
                         CLOSING_PORTS ports);
    ~CVantrel_ClosePosDlg() override;

    int OnCommand(int controlId, int notifyCode, HWND control) override;
    int OnOK() override;
    int OnCancel() override;
    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void OnNotify(WPARAM wParam, NMHDR* header) override;
    INT_PTR OnListNotify(WPARAM wParam, void* record) override;
    void OnTimer(UINT_PTR timerId, LPARAM lParam) override;
    int OnDestroy() override;
    void LoadControls() override;
    bool Validate(bool showErrors) override;

    // Empties the result list and the planned orders and starts the orders' numbering again.
    void ClearResults();
    // Mode 0 from "Calculate", 1 after a change of the clients, 2 after a change of another option.
    void Recalculate(int mode);
    void UpdateControls();
    int GetCloseCriterion() const;
    // Plans the closing orders of the chosen clients into plannedOrders: reads the choices and runs the
    // closing run.
    void Calculate();
    void ShowFiltersSummary();
    void ShowTemplateSummary();
    void RestartRecalcTimer();
    // The group confirmation before Execute; true when the orders may go.
    bool ConfirmClosing();
    // Sends the planned orders, reports them, shows the closing result and empties the result.
    void Execute();
    // The texts of the calculation's choices that the confirmation names.
    std::string CriterionConfirmText() const;
    std::string TemplateSummaryText() const;

    // The event bus's price-data notification: the first one refreshes the closing engine's quotes.
    static bool OnPriceData(void* subscriber, int eventId, INT_PTR a, INT_PTR b, INT_PTR c);

    std::set<FIRM_CLIENT_TAG> allClients;
    std::set<FIRM_CLIENT_TAG> selectedClients;
    // Every instrument a closing can address, for the price-data refresh; empty unless futures closing
    // and the derivatives market are on (null then). Shared with the other dialogs while the host's
    // instruments stay as they were.
    std::shared_ptr<const INSTRUMENT_SET> closingInstruments;
    std::set<FIRM_CLIENT_TAG> closingLogClients;
    std::list<CLOSE_PLANNED_ORDER> plannedOrders;
    // The comment of the run that planned them, which they go out with, and its "OfflineMode", which the
    // kills of the orders in their way go by.
    std::string plannedComment;
    bool plannedOfflineMode = false;
    std::map<std::string, int> orderCountByClient;
    int editColumn = -1;
    CLOSE_ORDER* editOrder = nullptr;
    int16_t editPrecision = 0;
    const CLOSE_POS_RULE* closeTemplate = nullptr;
    CLOSE_FILTER* filters = nullptr;
    CLOSING_PORTS m_ports;
    LIST_NOTIFY* lastListNotify = nullptr;

    // The results no longer match the choices: a choice that the calculation reads changed after the
    // last successful calculation. The confirmation then still names the choices the list was
    // calculated with.
    bool resultsOutOfDate = false;
    int priceDataEvents = 0;

    // ----- the result list and its single orders
    // The list's cell texts (context: the list window) and row order.
    static int ResultCellText(void* context, int line, void* rowData, int column, char* text, int size, void* value);
    static int CompareResultRows(void* context, void* a, void* b, LPARAM, LPARAM);
    // Columns in the stored layout ("ClosePosLastSelectedColumns"); the layout is stored back at closing.
    void SetupResultList();
    void StoreResultColumns();
    // One row per planned order, in list order, with redrawing off.
    void FillResultList();
    void BeginCellEdit(void* rowData, const LIST_NOTIFY& notify);
    BOOL FinishCellEdit(bool commit);
    void RemoveOrder(void* rowData);
    // Trade accounts (host table 4) whose class list holds the class code.
    static void CollectFxTradeAccounts(const char* classCode, std::set<std::string>& accounts);
    HWND GetResultList() const;

private:
    void ShowResultMenu(const LIST_NOTIFY& notify);
    void DropListNotify();
    CLOSE_PLANNED_ORDER* FindPlannedOrder(const void* rowData);

    // What the last successful calculation was made with, as the confirmation shows it.
    struct CALCULATED_CHOICES {
        bool valid = false;
        std::string criterion;
        std::string templateSummary;
        bool closeLongNonMargin = false;
    };

    void ChoicesChanged();
    void StoreCriterionValues();
    std::string FieldName(std::initializer_list<int> ids) const;
    bool Fail(bool show, const std::string& text, int focusId) const;
    bool IsEmptyItem(int id) const;
    // A result cell's edit: its decimals, 10 integer digits, a sign; empty, no price.
    NUMBER_RULE CellEditRule() const;
    void RewriteNumber(int id, double low, double high, bool clamp);
    void ApplyCriterionMarkets(int criterion);
    // The commands by their control: a click on a button, a bound typed or left, the result cell's edit.
    void OnClicked(int controlId);
    void OnBoundEdit(int controlId, int notifyCode);
    void OnCellEditCommand(int notifyCode);
    void RecalculateAndUpdate(int mode);

    CALCULATED_CHOICES m_calculated;
    // The in-place edit that lost the focus and waits for its commit.
    HWND m_leftEdit = nullptr;
};
