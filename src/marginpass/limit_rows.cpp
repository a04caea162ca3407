// Depo-limit rows that change what the margin rows know of short positions, and the module's base
// currency.
#include <cstring>
#include <string>

#include "marginpass/margin_pass.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/support/logger.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "settings/main_margin_calls.h"

// ----- depo-limit rows ----------------------------------------------------------------------------------

void CVantrel_MarginPass::DropShortPositionEntries(const HOST_DEPO_POS_ROW& row, bool force) {
    // A null firm code becomes an empty string here, so the lookups below get a valid pointer.
    const char* firm = row.firmCode ? row.firmCode : "";
    char client[kCodeSize] = {};
    // The copy stops one byte short of the zeroed buffer, so a code that fills its field still
    // ends in a zero.
    memcpy(client, row.clientCode, sizeof client - 1);
    // With the setting off for the firm, nothing is removed, even when force is true.
    if (!CVantrel_MainMarginCalls::GetSendShortMCall(firm, 1)) return;
    // The limit row is matched by firm, client and kind but names no tag, so each tag of the firm
    // is tried; with two tags and one matching margin row, one removal is made.
    for (const std::string& tag : m_storage->GetFirmTags(firm)) {
        if (CVantrel_MarginRow* margin = m_storage->FindItem(firm, client, tag.c_str(), row.limitKind)) {
            margin->RemoveShortPositionSnapshot(row, force);
        }
    }
}

void CVantrel_MarginPass::OnDepoLimit(const HOST_DEPO_POS_ROW& row) {
    // Rows that come while disconnected are neither logged nor acted on; OnDepoLimitKill has no
    // such check.
    if (!CFrontClient::IsConnected()) return;
    char client[kCodeSize] = {}, sec[kCodeSize] = {};
    memcpy(client, row.clientCode, sizeof client - 1);
    memcpy(sec, row.secCode, sizeof sec - 1);
    // Under the name of the module's callback that hands the row on, as the pass's own lines.
    LogWrite(2, "CVantrel_Module::OnDepoLimit", __LINE__, "firm '%s' client '%s' sec '%s' kind %d curBal %.0f",
             row.firmCode ? row.firmCode : "", client, sec, row.limitKind, row.values[2]);
    DropShortPositionEntries(row, false);
}

void CVantrel_MarginPass::OnDepoLimitKill(const HOST_DEPO_POS_ROW& row) {
    char client[kCodeSize] = {};
    memcpy(client, row.clientCode, sizeof client - 1);
    LogWrite(2, "CVantrel_Module::OnDepoLimitKill", __LINE__, "firm '%s' client '%s' kind %d curBal %.0f",
             row.firmCode ? row.firmCode : "", client, row.limitKind, row.values[2]);
    // Unlike a changed limit, a killed one passes force as true.
    DropShortPositionEntries(row, true);
}
