/*
 * Puts the questions of a closing run to the user as message boxes and turns the buttons into
 * consents. The returned callback picks a box by question: some only inform and yield yes, others
 * offer Yes, No and Cancel.
 */
#include "closing/ui/closing_consent.h"

#include <cstdio>
#include <set>
#include <string>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "model/closing_shared.h"
#include "pickers/list_dialogs.h"
#include "resources/resource.h"

namespace {

constexpr size_t kQuestionCodes = 10;

// Collecting into a set drops repeats, so two tags with the same client code appear as one entry,
// in sorted order.
std::set<std::string> CodesOf(const std::set<FIRM_CLIENT_TAG>& clients) {
    std::set<std::string> codes;
    for (const FIRM_CLIENT_TAG& client : clients) codes.insert(client.GetClientCode());
    return codes;
}

// A message box with the clients' codes listed.
int ShowClientsBox(HWND owner, int upperTextId, const std::set<FIRM_CLIENT_TAG>& clients, int lowerTextId,
                   UINT style) {
    // Kept in a local variable because the box receives a pointer into it. Without a lower text
    // the box gets null, not an empty string.
    const std::string lower = lowerTextId ? LoadResString(lowerTextId) : std::string();
    return ShowMessageBoxWithList(owner, LoadResString(upperTextId).c_str(), CodesOf(clients),
                                  lowerTextId ? lower.c_str() : nullptr, LoadResString(IDS_CLOSE_POSITIONS).c_str(),
                                  style);
}

}  // namespace

ClosingConsentCallback ClosingConsentByMessageBoxes(HWND owner) {
    // The owner handle is captured by value, so the callback can outlive this function, but the
    // window must still exist when a question comes.
    return [owner](ClosingQuestion question, const std::set<FIRM_CLIENT_TAG>& clients) {
        switch (question) {
            case ClosingQuestion::kShortsUnclosable:
            case ClosingQuestion::kShortsOnlyApart:
                ShowClientsBox(owner, IDS_SHORTS_UNCLOSABLE, clients, 0, MB_OK);
                return ClosingConsent::kYes;
            case ClosingQuestion::kShortsOddLots:
                ShowClientsBox(owner, IDS_SHORTS_ODD_LOTS, clients, 0, MB_OK);
                return ClosingConsent::kYes;
            case ClosingQuestion::kBuyBackShortsNow: {
                const int answer = ShowClientsBox(owner, IDS_SHORTS_UNCLOSABLE, clients, IDS_CLOSE_SHORTS_NOW,
                                                  MB_YESNOCANCEL);
                // Whatever ends the box but its Yes and No buttons cancels.
                return answer == IDYES ? ClosingConsent::kYes
                                       : answer == IDNO ? ClosingConsent::kNo : ClosingConsent::kCancel;
            }
            case ClosingQuestion::kSubbrokersNotTaken: {
                char codes[1024] = {};
                JoinQuotedCodes(clients, kQuestionCodes, codes, sizeof codes);
                char text[2048] = {};
                // The resource text is the format string, so it needs one string placeholder for
                // the codes. Longer results are cut to the buffer.
                snprintf(text, sizeof text, LoadResString(IDS_CP_SUBBROKERS_NOT_SELECTED).c_str(), codes);
                const int answer = HostMessageBox(owner, text, LoadResString(IDS_ATTENTION).c_str(),
                                                  MB_ICONWARNING | MB_YESNOCANCEL);
                // Only Cancel stops the run here.
                return answer == IDCANCEL ? ClosingConsent::kCancel
                                          : answer == IDYES ? ClosingConsent::kYes : ClosingConsent::kNo;
            }
        }
        // Reached only by a question value outside the cases above, which stops the run.
        return ClosingConsent::kCancel;
    };
}
