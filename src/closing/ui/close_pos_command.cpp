/*
 * Prepares a manual closing and runs its dialog. First the cancellations still awaited are settled
 * with the user, then the settings must allow at least one way of closing, then the client filter,
 * if used, cuts down the clients on offer. A refusal at one of these steps ends the command before
 * the dialog is built. The preselected clients are reduced separately to those the settings allow
 * to be closed.
 */
#include "closing/ui/close_pos_command.h"

#include <cstdio>

#include "closing/ui/close_pos_dlg.h"
#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

bool IsClientClosable(const FIRM_CLIENT_TAG& client, int) {
    const bool futures = CVantrel_Settings::IsCloseFuturesEnabled();
    bool spot = false;
    // Clients of types 4 and 5 are closed by discounts or by currency positions, the others by
    // margin level, so a setting for one group does not open the other.
    if (client.IsClientType4() || client.IsClientType5()) {
        spot = CVantrel_ClosingSettings::GetCloseByDiscounts() || CVantrel_ClosingSettings::GetCloseCurrencyPositions();
    } else {
        spot = CVantrel_ClosingSettings::GetCloseByMarginLevel();
    }
    switch (client.GetMarketType()) {
        case FIRM_CLIENT::kSpotMarket: return spot;
        // One permitted side is enough: with futures closing alone switched on, a client of both
        // markets is closable and a spot client is not.
        case FIRM_CLIENT::kBothMarkets: return spot || futures;
        case FIRM_CLIENT::kDerivativesMarket: return futures;
        default: return false;  // not known yet
    }
}

std::string FormatPendingCancelsQuestion(const std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>>& pending) {
    std::string text = LoadResString(IDS_PENDING_CANCELS);
    const std::string numberLabel = LoadResString(IDS_ORDER_NUMBER);
    size_t clients = 0;
    for (const auto& entry : pending) {
        // Ten clients are written out; the eleventh entry adds the dots and ends the loop, which
        // keeps the message box to a readable height.
        if (clients++ == 10) {
            text += "\n...";
            break;
        }
        text += "\n" + entry.first.ToString(CVantrel_FileOnlyValues::GetOfflineMode()) + ": ";
        size_t records = 0;
        for (const CLOSE_PENDING_CANCEL& cancel : entry.second) {
            // Three orders are shown for a client: with five waiting, the text has three numbers
            // followed by ", ...".
            if (records == 3) {
                text += ", ...";
                break;
            }
            if (records++) text += ", ";
            char number[64] = {};
            FormatInt64(number, sizeof number, cancel.OrderNumber, true);
            char item[256] = {};
            snprintf(item, sizeof item, "%s %s", numberLabel.c_str(), number);
            text += item;
            SEC_INFO security;
            CLASS_INFO info;
            // An order whose security or class cannot be loaded is still listed, by its number
            // alone.
            if (security.Load(cancel.SecIndex, false) && info.Load(security.classIndex, false)) {
                // The zeroed buffer is one byte longer than the host's field, so a code that fills
                // the field completely still ends with a zero.
                char code[sizeof security.code + 1] = {};
                memcpy(code, security.code, sizeof security.code);
                char classCode[sizeof info.code + 1] = {};
                memcpy(classCode, info.code, sizeof info.code);
                snprintf(item, sizeof item, " (%s[%s])", code, classCode);
                text += item;
            }
        }
    }
    text += "\n\n" + LoadResString(IDS_STOP_WAITING_CANCELS);
    return text;
}

bool RunClosePositions(HWND owner, const std::set<FIRM_CLIENT_TAG>& clients, const std::set<FIRM_CLIENT_TAG>& preselected,
                       const CLOSING_PORTS& ports) {
    std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>> pending;
    // Cancel ends the command, No goes on and leaves the staged closings waiting, Yes drops them
    // and goes on. Dropping them is not undone if a later step ends the command.
    if (ports.CollectPendingCancels(pending) && !pending.empty()) {
        const std::string question = FormatPendingCancelsQuestion(pending);
        const int answer = HostMessageBox(owner, question.c_str(), LoadResString(IDS_ATTENTION).c_str(),
                                          MB_ICONWARNING | MB_YESNOCANCEL);
        if (answer == IDCANCEL) return false;
        // The orders that waited for those cancellations are not sent any more.
        if (answer == IDYES) ports.ClearCloseRequests();
    }
    if (!CVantrel_ClosingSettings::GetCloseByDiscounts() && !CVantrel_ClosingSettings::GetCloseByMarginLevel() &&
        !CVantrel_ClosingSettings::GetCloseCurrencyPositions() && !CVantrel_Settings::IsCloseFuturesEnabled()) {
        HostMessageBox(owner, LoadResString(IDS_CLOSING_FORBIDDEN).c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(),
                       MB_ICONERROR | MB_OK);
        return false;
    }
    std::set<FIRM_CLIENT_TAG> offered = clients;
    if (CVantrel_ClosingSettings::GetLoadCloseCodesFilter()) {
        std::string error;
        // The filter file is read anew for each command. A failed read stops the closing instead
        // of offering clients unfiltered.
        if (!VantrelSettings() || !VantrelSettings()->ReadCloseCodesFilterFile(error)) {
            HostMessageBox(owner, error.c_str(), LoadResString(IDS_TB_CLOSING_POSITIONS).c_str(), MB_ICONERROR | MB_OK);
            return false;
        }
        offered.clear();
        for (const FIRM_CLIENT_TAG& client : clients) {
            // The source set is walked in its own order, so the end is the right hint and the
            // insertion needs no search.
            if (CVantrel_Settings::CloseCodesFilterAllows(client.GetClientCode())) offered.insert(offered.end(), client);
        }
        if (offered.empty()) {
            HostMessageBox(owner, LoadResString(IDS_ALL_CLOSING_CLIENTS_DISABLED).c_str(),
                           LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR | MB_OK);
            return false;
        }
    }
    std::set<FIRM_CLIENT_TAG> chosen;
    for (const FIRM_CLIENT_TAG& client : preselected) {
        if (IsClientClosable(client, 0)) chosen.insert(chosen.end(), client);
    }
    // The wait cursor covers just the building of the dialog; the former one is back before the
    // dialog is shown.
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    CVantrel_ClosePosDlg dialog(offered, chosen, ports);
    SetCursor(cursor);
    return dialog.DoModal(owner) == IDOK;
}
