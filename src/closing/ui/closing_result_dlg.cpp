/*
 * Shows how a batch of closing orders went and keeps the figures current while the dialog is open.
 * The constructor copies the sent requests, the failed codes and the order counts by client, and
 * derives a set of client codes from each, so a number counts orders while the text beside it
 * names a client once. Events about sent orders and transaction replies change only these members
 * and restart a short timer, whose tick rewrites the labels and buttons. The subscription starts
 * in OnInitDialog and must end before the object does.
 */
#include "closing/ui/closing_result_dlg.h"

#include <cstdio>

#include "framework/host/resources.h"
#include "framework/support/event_bus.h"
#include "pickers/list_dialogs.h"
#include "resources/resource.h"

namespace {

constexpr size_t kCountTextSize = 257;
constexpr size_t kClientsTextLength = 1000;

// The resource string serves as the format, so it must take one unsigned value; text beyond 256
// characters is cut off.
std::string CountText(int id, unsigned count) {
    char text[kCountTextSize];
    snprintf(text, sizeof text, LoadResString(id).c_str(), count);
    return text;
}

// "For the clients: A, B, C", the list cut to its first characters; a long set is not joined whole.
std::string ClientsText(const std::set<std::string>& clients) {
    std::string list;
    // The length is tested after a code is added: with seven-character codes the list reaches 1006
    // characters at the 112th and is then cut to 1000, leaving one character of that code.
    for (const std::string& code : clients) {
        if (code.empty()) continue;
        if (!list.empty()) list += ", ";
        list += code;
        if (list.size() >= kClientsTextLength) break;
    }
    if (list.size() > kClientsTextLength) list.resize(kClientsTextLength);
    return LoadResString(IDS_FOR_THE_CLIENTS) + " " + list;
}

}  // namespace

bool IsRejectingReplyStatus(int status) {
    switch (status) {
        case 2: case 4: case 5: case 6: case 8: case 14: return true;
        default: return false;
    }
}

CVantrel_ClosingResultDlg::CVantrel_ClosingResultDlg(int closeRequestId, const CLOSE_SENT_REQUESTS& sentRequests,
                                                     const std::vector<std::string>& failedCodes,
                                                     const CLOSE_ORDER_COUNTS& orderCounts)
    : CBaseDlg("", IDD_CLOSING_RESULT),
      m_closeRequestId(closeRequestId),
      m_sentRequests(sentRequests),
      m_rejectedCodes(failedCodes),
      m_orderCounts(orderCounts) {
    for (const auto& entry : m_sentRequests) m_sentClients.insert(entry.second);
    m_rejectedClients.insert(m_rejectedCodes.begin(), m_rejectedCodes.end());
    // Counts of 2 for A, 0 for B and -1 for C put A and C in the set, while GetPartialCount adds
    // up only A's 2.
    for (const auto& entry : m_orderCounts) {
        if (entry.second != 0) m_partialClients.insert(entry.first);
    }
}

CVantrel_ClosingResultDlg::~CVantrel_ClosingResultDlg() { UnsubscribeAllEvents(this); }

size_t CVantrel_ClosingResultDlg::GetPartialCount() const {
    size_t sum = 0;
    for (const auto& entry : m_orderCounts) {
        if (entry.second > 0) sum += static_cast<size_t>(entry.second);
    }
    return sum;
}

int CVantrel_ClosingResultDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    SetFocus(GetItem(IDC_RESULT_SENT_MORE));
    Refresh();
    UpdateButtons();
    // A dialog without sent orders keeps the focus on a button that works.
    if (!IsWindowEnabled(GetItem(IDC_RESULT_SENT_MORE))) SetFocus(GetItem(IDOK));
    SubscribeEvent(kEventTransReply, this, EventCallback);
    SubscribeEvent(kEventCloseOrderSent, this, EventCallback);
    CBaseDlg::OnInitDialog(wParam, lParam);
    // Zero tells the dialog manager that the focus is already set, so it does not move it to its
    // own default control.
    return 0;
}

int CVantrel_ClosingResultDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    if (notifyCode == BN_CLICKED) {
        switch (controlId) {
            case IDC_RESULT_SENT_MORE: ShowListDlg(m_hDlg, m_sentClients); break;
            case IDC_RESULT_REJECTED_MORE: ShowListDlg(m_hDlg, m_rejectedClients); break;
            case IDC_RESULT_PARTIAL_MORE: ShowListDlg(m_hDlg, m_partialClients); break;
            default: break;
        }
    }
    return CBaseDlg::OnCommand(controlId, notifyCode, control);
}

void CVantrel_ClosingResultDlg::OnTimer(UINT_PTR timerId, LPARAM lParam) {
    if (timerId != kClosingResultTimer) return CBaseDlg::OnTimer(timerId, lParam);
    // A Windows timer repeats until it is killed; this one is to fire once after a burst of
    // events.
    KillTimer(m_hDlg, kClosingResultTimer);
    Refresh();
    UpdateButtons();
    FireEvent(kEventClosingResultRefreshed, 0, 0, 0);
}

int CVantrel_ClosingResultDlg::OnDestroy() {
    KillTimer(m_hDlg, kClosingResultTimer);
    // The subscription holds a raw pointer to this object. The destructor unsubscribes as well,
    // for an object whose OnDestroy has not run.
    UnsubscribeAllEvents(this);
    return CBaseDlg::OnDestroy();
}

void CVantrel_ClosingResultDlg::Refresh() {
    SetItemText(IDC_RESULT_SENT, CountText(IDS_ORDERS_SENT_COUNT, static_cast<unsigned>(m_sentRequests.size())).c_str());
    SetItemText(IDC_RESULT_SENT_CLIENTS, ClientsText(m_sentClients).c_str());
    SetItemText(IDC_RESULT_REJECTED,
                CountText(IDS_ORDERS_REJECTED_COUNT, static_cast<unsigned>(m_rejectedCodes.size())).c_str());
    SetItemText(IDC_RESULT_REJECTED_CLIENTS, ClientsText(m_rejectedClients).c_str());
    SetItemText(IDC_RESULT_PARTIAL, CountText(IDS_ORDERS_PARTIAL_COUNT, static_cast<unsigned>(GetPartialCount())).c_str());
    SetItemText(IDC_RESULT_PARTIAL_CLIENTS, ClientsText(m_partialClients).c_str());
}

void CVantrel_ClosingResultDlg::UpdateButtons() {
    EnableItem(IDC_RESULT_SENT_MORE, !m_sentClients.empty());
    EnableItem(IDC_RESULT_REJECTED_MORE, !m_rejectedClients.empty());
    // The clients' group stays open after the last of them has gone.
    EnableItem(IDC_RESULT_PARTIAL_MORE, !m_orderCounts.empty());
}

// A sent order arrives as closing request id, order request id and client code pointer; a reply
// arrives as request id and status, of which only the low 16 bits are used.
bool CVantrel_ClosingResultDlg::EventCallback(void* subscriber, int eventId, INT_PTR a, INT_PTR b, INT_PTR c) {
    auto* dialog = static_cast<CVantrel_ClosingResultDlg*>(subscriber);
    if (eventId == kEventCloseOrderSent) {
        dialog->OnOrderSent(static_cast<int>(a), static_cast<int>(b), reinterpret_cast<const char*>(c));
    } else if (eventId == kEventTransReply) {
        dialog->OnReply(static_cast<int>(a), static_cast<uint16_t>(b));
    }
    // Other subscribers, the staged request among them, still get the event.
    return false;
}

// Orders of other closings are ignored. A negative request id counts as a rejected order and takes
// one off the client's count: from 2, the first leaves 1 and the second 0, which drops the client
// from the partial set but keeps its map entry.
void CVantrel_ClosingResultDlg::OnOrderSent(int closeRequestId, int requestId, const char* clientCode) {
    if (closeRequestId != m_closeRequestId || !clientCode || !clientCode[0]) return;
    if (requestId < 0) {
        AddRejected(clientCode);
        auto count = m_orderCounts.find(clientCode);
        if (count != m_orderCounts.end() && count->second > 0 && --count->second == 0) m_partialClients.erase(clientCode);
    } else {
        m_sentRequests[requestId] = clientCode;
        m_sentClients.insert(clientCode);
    }
    RestartRefreshTimer();
}

void CVantrel_ClosingResultDlg::OnReply(int requestId, int status) {
    // Done and interim replies reject nothing; a request is rejected once however many replies say so.
    if (!IsRejectingReplyStatus(status)) return;
    auto sent = m_sentRequests.find(requestId);
    // The lookup comes before the insert, so a reply to a request not sent by this closing leaves
    // no trace in m_rejectedRequests.
    if (sent == m_sentRequests.end() || !m_rejectedRequests.insert(requestId).second) return;
    AddRejected(sent->second);
    RestartRefreshTimer();
}

void CVantrel_ClosingResultDlg::AddRejected(const std::string& clientCode) {
    m_rejectedCodes.push_back(clientCode);
    m_rejectedClients.insert(clientCode);
}

// Each call starts the wait afresh, so events at 0, 100 and 200 ms give one refresh at about 450
// ms. Before the window exists there is nothing to refresh.
void CVantrel_ClosingResultDlg::RestartRefreshTimer() {
    if (!m_hDlg) return;
    KillTimer(m_hDlg, kClosingResultTimer);
    SetTimer(m_hDlg, kClosingResultTimer, kClosingResultRefreshMs, nullptr);
}

INT_PTR ShowClosingResultDlg(HWND parent, const CLOSE_SENT_REQUESTS& sentRequests,
                             const std::vector<std::string>& failedCodes, const CLOSE_ORDER_COUNTS& orderCounts,
                             int closeRequestId) {
    CVantrel_ClosingResultDlg dialog(closeRequestId, sentRequests, failedCodes, orderCounts);
    return dialog.DoModal(parent);
}
