// How a closing went, shown after its orders were sent: the orders sent and their clients, the orders
// rejected and their clients, and the clients whose orders will not close their positions in full. The
// dialog keeps counting while it is open, as staged orders go out and replies arrive.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "closing/closing.h"
#include "framework/ui/base_dlg.h"


constexpr UINT_PTR kClosingResultTimer = 1000;
constexpr UINT kClosingResultRefreshMs = 250;

class CVantrel_ClosingResultDlg : public CBaseDlg {
public:
    CVantrel_ClosingResultDlg(int closeRequestId, const CLOSE_SENT_REQUESTS& sentRequests,
                              const std::vector<std::string>& failedCodes, const CLOSE_ORDER_COUNTS& orderCounts);
    ~CVantrel_ClosingResultDlg() override;

    int OnCommand(int controlId, int notifyCode, HWND control) override;
    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR timerId, LPARAM lParam) override;
    int OnDestroy() override;

    // Writes the six labels from the current counts.
    void Refresh();
    void UpdateButtons();

    size_t GetPartialCount() const;

private:
    static bool EventCallback(void* subscriber, int eventId, INT_PTR a, INT_PTR b, INT_PTR c);
    void OnOrderSent(int closeRequestId, int requestId, const char* clientCode);
    void OnReply(int requestId, int status);
    void AddRejected(const std::string& clientCode);
    void RestartRefreshTimer();

    int m_closeRequestId;
    CLOSE_SENT_REQUESTS m_sentRequests;
    std::set<std::string> m_sentClients;
    std::vector<std::string> m_rejectedCodes;
    std::set<std::string> m_rejectedClients;
    CLOSE_ORDER_COUNTS m_orderCounts;
    std::set<std::string> m_partialClients;
    // Sent requests already counted as rejected: a second reply to one of them counts nothing.
    std::set<int> m_rejectedRequests;
};

// The modal result of the dialog over the parent.
INT_PTR ShowClosingResultDlg(HWND parent, const CLOSE_SENT_REQUESTS& sentRequests,
                             const std::vector<std::string>& failedCodes, const CLOSE_ORDER_COUNTS& orderCounts,
                             int closeRequestId);

// A transaction reply status that rejects the transaction.
bool IsRejectingReplyStatus(int status);
