// Depo-limit rows that change what the margin rows know of short positions, the host's flags of a
// client's position, and the module's base currency.
#include <cstring>

#include "core/storage_controller.h"
#include "core/vantrel_module.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/support/logger.h"
#include "framework/support/settings.h"
#include "framework/support/text_utils.h"
#include "settings/vantrel_settings.h"

namespace {

// Position parameter 8: the flags word.
constexpr int kPositionFlagsParam = 8;
// Kind flag of the class whose securities are the cross-rate currencies.
constexpr int kCurrencyClassFlag = 0x2000;
constexpr int kFlagsBlocked = 0x10;
constexpr int kFlagsType2 = 0x5;
constexpr int kFlagsType45 = 0x18;

int FlagsOfClientTypes0To3(const char* tag, const DEPO_ROW& row, int classIndex) {
    CLASS_INFO cls;
    if (!cls.Load(classIndex, false)) return 0;
    char classCode[kCodeSize] = {};
    memcpy(classCode, cls.code, sizeof classCode - 1);
    MARGINAL_PARAM_REQUEST item = {};
    item.id = kPositionFlagsParam;
    item.status = 1;
    const int error = CFrontClient::RequestPositionParams(row.firmCode, row.clientCode, tag ? tag : "", row.limitKind,
                                                          row.secCode, classCode, &item, 1);
    return error == 0 && item.status == 0 ? item.value.integer : 0;
}

int FlagsOfClientTypes4And5(const DEPO_ROW& row) {
    int flags = 0;
    const int answered = CallHost<host_entry::GetDiscounts>(row.firmCode, row.clientCode, row.secCode, row.limitKind, nullptr, nullptr,
                                       nullptr, nullptr, &flags);
    return answered ? flags : 0;
}

bool FlagsMark(int clientType, int flags) {
    if (clientType == 2) return (flags & kFlagsType2) != 0;
    if (FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType)) {
        return (flags & kFlagsType45) != 0;
    }
    return false;
}

bool NeedsFlags(int clientType) {
    return clientType == 2 || FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType);
}

}  // namespace

int GetPositionHostFlags(int clientType, const char* tag, const DEPO_ROW& row) {
    if (clientType < 0) return 0;
    if (clientType <= 3) {
        CVantrel_DepoAsset asset(row, tag);
        return FlagsOfClientTypes0To3(tag, row, asset.GetClassIndex());
    }
    if (FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType)) {
        return FlagsOfClientTypes4And5(row);
    }
    return 0;
}

bool IsPositionFlagged(int clientType, const char* tag, const DEPO_ROW& row) {
    return NeedsFlags(clientType) && FlagsMark(clientType, GetPositionHostFlags(clientType, tag, row));
}

int PositionRow::GetHostFlags2(int clientType, const char* tag, CVantrel_DepoAsset& asset) {
    if (clientType < 0) return 0;
    if (clientType <= 3) return FlagsOfClientTypes0To3(tag, asset, asset.GetClassIndex());
    if (FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType)) {
        return FlagsOfClientTypes4And5(asset);
    }
    return 0;
}

bool PositionRow::IsFlagged2(int clientType, const char* tag, CVantrel_DepoAsset& asset) {
    return NeedsFlags(clientType) && FlagsMark(clientType, GetHostFlags2(clientType, tag, asset));
}

bool PositionRow::IsAllowed(int clientType, const char* tag, const DEPO_ROW& row) {
    return (GetPositionHostFlags(clientType, tag, row) & kFlagsBlocked) == 0;
}

// ----- depo-limit rows ----------------------------------------------------------------------------------

void CVantrel_Module::DropShortPositionEntries(const HOST_DEPO_POS_ROW& row, bool force) {
    const char* firm = row.firmCode ? row.firmCode : "";
    char client[kCodeSize] = {};
    memcpy(client, row.clientCode, sizeof client - 1);
    if (!CVantrel_Settings::GetSendShortMCall(firm, 1)) return;
    auto tags = m_firmTagsMap.find(firm);
    if (tags == m_firmTagsMap.end()) return;
    for (const std::string& tag : tags->second) {
        if (CVantrel_MarginRow* margin = m_storage->FindItem(firm, client, tag.c_str(), row.limitKind)) {
            margin->RemoveShortPositionSnapshot(row, force);
        }
    }
}

void CVantrel_Module::OnDepoLimit(const HOST_DEPO_POS_ROW& row) {
    if (!CFrontClient::IsConnected()) return;
    char client[kCodeSize] = {}, sec[kCodeSize] = {};
    memcpy(client, row.clientCode, sizeof client - 1);
    memcpy(sec, row.secCode, sizeof sec - 1);
    LogWrite(2, "CVantrel_Module::OnDepoLimit", __LINE__, "firm '%s' client '%s' sec '%s' kind %d curBal %.0f",
             row.firmCode ? row.firmCode : "", client, sec, row.limitKind, row.values[2]);
    DropShortPositionEntries(row, false);
}

void CVantrel_Module::OnDepoLimitKill(const HOST_DEPO_POS_ROW& row) {
    char client[kCodeSize] = {};
    memcpy(client, row.clientCode, sizeof client - 1);
    LogWrite(2, "CVantrel_Module::OnDepoLimitKill", __LINE__, "firm '%s' client '%s' kind %d curBal %.0f",
             row.firmCode ? row.firmCode : "", client, row.limitKind, row.values[2]);
    DropShortPositionEntries(row, true);
}

// ----- base currency --------------------------------------------------------------------------------------

const char* CVantrel_Module::GetBaseCurrency() {
    const char* setting = CSettings::GetCurrencyForCrossRate();
    strcpy(m_baseCurrency, "SUR");
    if (!setting || !*setting) return m_baseCurrency;
    const int classIndex = FindClassByFlags(kCurrencyClassFlag);
    CLASS_INFO cls;
    if (classIndex < 0 || !cls.Load(classIndex, false)) return m_baseCurrency;
    char classCode[kCodeSize] = {};
    memcpy(classCode, cls.code, sizeof classCode - 1);
    if (CFrontClient::GetSecIndex(classCode, setting) < 0) return m_baseCurrency;
    strncpy(m_baseCurrency, setting, sizeof m_baseCurrency - 1);
    m_baseCurrency[sizeof m_baseCurrency - 1] = '\0';
    return m_baseCurrency;
}

double GetCrossRateToBase(const char* code) {
    if (!code || !*code) return 1.0;
    const char* setting = CSettings::GetCurrencyForCrossRate();
    if (!setting || !*setting || !g_vantrelModule) return 1.0;
    if (SameCurrencyCode(code, g_vantrelModule->GetBaseCurrency())) return 1.0;
    return CFrontClient::GetCrossRate(code, setting);
}
