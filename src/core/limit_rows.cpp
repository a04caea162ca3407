// Depo-limit rows that change what the margin rows know of short positions, and the module's base
// currency.
#include <cstring>

#include "core/margin_pass.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/support/logger.h"
#include "framework/support/settings.h"
#include "framework/host/text_utils.h"
#include "settings/vantrel_settings.h"

namespace {

// Kind flag of the class whose securities are the cross-rate currencies.
constexpr int kCurrencyClassFlag = 0x2000;

}  // namespace

// ----- depo-limit rows ----------------------------------------------------------------------------------

void CVantrel_MarginPass::DropShortPositionEntries(const HOST_DEPO_POS_ROW& row, bool force) {
    // The row may come without a firm code; the empty string then stands in, so the settings and
    // map lookups below never receive a null pointer.
    const char* firm = row.firmCode ? row.firmCode : "";
    // At most kCodeSize - 1 bytes are copied over a zeroed buffer, so the last byte stays zero and
    // the code is terminated even when the row's field is full.
    char client[kCodeSize] = {};
    memcpy(client, row.clientCode, sizeof client - 1);
    if (!CVantrel_Settings::GetSendShortMCall(firm, 1)) return;
    const auto& firmTags = m_storage->GetFirmTagsMap();
    auto tags = firmTags.find(firm);
    if (tags == firmTags.end()) return;
    // The depo row names no tag, so the margin row of each tag known for the firm is tried with
    // the same client and limit kind. A firm with two tags can have two margin rows updated by one
    // depo row; tags without a row are skipped.
    for (const std::string& tag : tags->second) {
        if (CVantrel_MarginRow* margin = m_storage->FindItem(firm, client, tag.c_str(), row.limitKind)) {
            margin->RemoveShortPositionSnapshot(row, force);
        }
    }
}

void CVantrel_MarginPass::OnDepoLimit(const HOST_DEPO_POS_ROW& row) {
    if (!CFrontClient::IsConnected()) return;
    char client[kCodeSize] = {}, sec[kCodeSize] = {};
    memcpy(client, row.clientCode, sizeof client - 1);
    // The security code is cut out for the log line only; DropShortPositionEntries gets the whole
    // row and reads its own copy of the client code.
    memcpy(sec, row.secCode, sizeof sec - 1);
    LogWrite(2, "CVantrel_Module::OnDepoLimit", __LINE__, "firm '%s' client '%s' sec '%s' kind %d curBal %.0f",
             row.firmCode ? row.firmCode : "", client, sec, row.limitKind, row.values[2]);
    DropShortPositionEntries(row, false);
}

// A deleted limit goes the same way as a changed one but with force set, and it is handled without
// asking for a connection first.
void CVantrel_MarginPass::OnDepoLimitKill(const HOST_DEPO_POS_ROW& row) {
    char client[kCodeSize] = {};
    memcpy(client, row.clientCode, sizeof client - 1);
    LogWrite(2, "CVantrel_Module::OnDepoLimitKill", __LINE__, "firm '%s' client '%s' kind %d curBal %.0f",
             row.firmCode ? row.firmCode : "", client, row.limitKind, row.values[2]);
    DropShortPositionEntries(row, true);
}

// ----- base currency --------------------------------------------------------------------------------------

const char* CVantrel_MarginPass::GetBaseCurrency() {
    // The result lives in m_baseCurrency, which each call rewrites starting from "SUR". A caller
    // that keeps the pointer sees the value of the latest call, and each early return below leaves
    // "SUR" in place.
    const char* setting = CSettings::GetCurrencyForCrossRate();
    strcpy(m_baseCurrency, "SUR");
    if (!setting || !*setting) return m_baseCurrency;
    const int classIndex = FindClassByFlags(kCurrencyClassFlag);
    CLASS_INFO cls;
    if (classIndex < 0 || !cls.Load(classIndex, false)) return m_baseCurrency;
    char classCode[kCodeSize] = {};
    memcpy(classCode, cls.code, sizeof classCode - 1);
    // The configured currency counts only when it is a security of the currency class; a negative
    // index means it is not found there.
    if (CFrontClient::GetSecIndex(classCode, setting) < 0) return m_baseCurrency;
    // strncpy writes no terminator when the setting fills the whole length, hence the explicit
    // zero in the last byte.
    strncpy(m_baseCurrency, setting, sizeof m_baseCurrency - 1);
    m_baseCurrency[sizeof m_baseCurrency - 1] = '\0';
    return m_baseCurrency;
}
