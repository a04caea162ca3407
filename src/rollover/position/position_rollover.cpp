/*
 * Turns the clients and donors of a position rollover's parameters into a list of move orders. The
 * clients are first narrowed by the settings, then their margin rows are copied, loaded with money
 * and security positions, and kept only if the chosen positions type has something to roll. The
 * short part runs before the long part; both work on the same clients, donors, active orders and
 * result list, and a failed short part skips the long one. Repo template rates are applied last,
 * once the list is complete.
 */
#include "rollover/position/position_rollover.h"

#include <cstdio>

#include "rollover/common/rollover_classes.h"
#include "store/storage_controller.h"
#include "framework/host/framework_resource.h"
#include "framework/host/front_client.h"
#include "framework/support/notices.h"
#include "framework/host/host_api.h"
#include "framework/host/module_identity.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/numbers.h"
#include "resources/resource.h"

namespace {

// A client passes only if the codes filter allows it and it has a margin row for the settlement
// day. The marginal-clients and long-exclusion settings take effect only where the facts of the
// rollover kind support them, so the same settings can select different clients for another kind.
bool IsSelectable(const ROLLOVER_PARAMS& params, const FIRM_CLIENT_TAG& key) {
    const int kind = params.GetRolloverKind();
    const POSITION_ROLLOVER_SETTINGS& settings = params.GetSettings();
    if (!settings.CodesFilterAllows(key.GetClientCode())) return false;
    CVantrel_MarginRow* row = FindMarginRow(params.GetPorts().storage, key.GetFirmCode(), key.GetClientCode(),
                                            key.GetTag(), params.GetSettlementDay());
    if (!row) return false;
    if (RolloverKindFacts(kind).onlyMarginalClientsOption && settings.onlyMarginalClients) {
        const int type = row->GetClientType();
        if (type != 2 && type != 4 && type != 5) return false;
    }
    // A client with a non-empty second code is treated as a sub-client; when the lookup fails the
    // client stays selectable.
    if (!settings.enableSubClients) {
        std::string parent;
        if (CFrontClient::GetClientSecondCode(key.GetFirmCode(), key.GetClientCode(), parent) && !parent.empty()) {
            return false;
        }
    }
    if (params.GetPositionsType() == kRollLong && RolloverKindFacts(kind).filterExcludesLong &&
        settings.excludeRolloverLongPositions &&
        settings.IsExcludedFromLongRollover(key.GetClientCode())) {
        return false;
    }
    return true;
}

// Expects a row already filled by LoadRow. With kRollShort and onlyMoneyLongPos off, a row is
// taken whatever its positions. With kRollAll it needs a short security position, or a long one
// together with negative money: long securities with money of -500 pass, with money of 0 they do
// not.
bool IsRowTaken(const ROLLOVER_PARAMS& params, CVantrel_MarginRow4Correct& row) {
    const int type = params.GetPositionsType();
    const POSITION_ROLLOVER_SETTINGS& settings = params.GetSettings();
    if (type == kRollShort && (!settings.onlyMoneyLongPos || HasPositiveMoney(row))) return true;
    if ((type == kRollShort || type == kRollAll) && HasShortSecurityPosition(row)) return true;
    if (type == kRollLong || type == kRollAll) {
        if (!HasLongSecurityPosition(row)) return false;
        if (settings.separateMovingCashPositions) return HasNegativeMoney(row);
        return row.GetMoneyAssets() && GetClientMoneyInDonorCurrency(settings, *row.GetMoneyAssets()) < 0;
    }
    return false;
}

void LoadRow(CVantrel_MarginRow4Correct& row) {
    row.LoadMoneyAssets();
    row.LoadDepoAssets();
}

}  // namespace

bool RunPositionRollover(HWND owner, const ROLLOVER_PARAMS& params, bool checkPass, ROLLOVER_RESULT& out) {
    std::set<FIRM_CLIENT_TAG> selected;
    for (const FIRM_CLIENT_TAG& key : params.GetClients()) {
        if (IsSelectable(params, key)) selected.insert(key);
    }
    if (selected.empty()) {
        AskPositionRollover(params, RolloverQuestion::kAllClientsDisabled, owner, LoadResString(IDS_ALL_CLIENTS_DISABLED),
                            IDS_ERROR_CAPTION, MB_OK | MB_ICONERROR, IDOK);
        return false;
    }
    const int day = params.GetSettlementDay();
    const POSITION_ROLLOVER_SETTINGS& settings = params.GetSettings();
    const std::string donorTag = settings.donorMoneyPosTag;
    CVantrel_StorageController* storage = params.GetPorts().storage;
    ROLLOVER_CLIENT_ROWS donorRows;
    for (const FIRM_CLIENT& donor : params.GetDonors()) {
        CVantrel_MarginRow* row = FindMarginRow(storage, donor.GetFirmCode(), donor.GetClientCode(), donorTag.c_str(), day);
        // A donor without a margin row for the day is left out without a message;
        // CollectDonorAssets decides whether the remaining ones will do.
        if (!row) continue;
        CVantrel_MarginRow4Correct copy(*row);
        LoadRow(copy);
        donorRows.emplace(static_cast<const FIRM_CLIENT_TAG_KIND&>(copy), copy);
    }
    DONOR_ASSETS_LIST donors;
    if (!CollectDonorAssets(params, owner, donorRows, donorTag.c_str(), donors)) return false;
    ROLLOVER_CLIENT_ROWS clients;
    for (const FIRM_CLIENT_TAG& key : selected) {
        CVantrel_MarginRow* row = FindMarginRow(storage, key.GetFirmCode(), key.GetClientCode(), key.GetTag(), day);
        if (!row || row->GetMarketType() == 2) continue;
        // Loaded where it is kept: a row's positions are copied once.
        const auto made = clients.try_emplace(static_cast<const FIRM_CLIENT_TAG_KIND&>(*row), *row);
        // A key already in the map has been loaded and accepted, so it is not handled again. A new
        // row is inserted first, then loaded, then judged, and erased if it is not taken.
        if (!made.second) continue;
        LoadRow(made.first->second);
        if (!IsRowTaken(params, made.first->second)) clients.erase(made.first);
    }
    if (clients.empty()) {
        char text[513];
        snprintf(text, sizeof text, LoadResString(IDS_NO_POSITIONS_FOR_ROLLOVER).c_str(), day);
        AskPositionRollover(params, RolloverQuestion::kNoPositions, owner, text, IDS_ATTENTION, MB_OK | MB_ICONINFORMATION, IDOK);
        return false;
    }
    ROLLOVER_CLIENT_ORDERS orders;
    CollectActiveNegDealOrders(storage, selected, orders);
    const bool templates = settings.repoRates.useRepoTemplates;
    // Volumes are gathered only when repo templates are in use; otherwise the two parts get null.
    ROLLOVER_VOLUMES shortVolumes, longVolumes;
    CLIENT_MOVE_ORDERS_LIST list;
    bool stop = false;
    bool ok = true;
    const int type = params.GetPositionsType();
    if (type == kRollShort || type == kRollAll) {
        ok = RolloverShortPositions(owner, params, checkPass, clients, donors, orders, stop,
                                    templates ? &shortVolumes : nullptr, list);
    }
    if (ok && (type == kRollLong || type == kRollAll)) {
        const std::set<std::string> classes =
            FilterClassesByKind(settings.rolloverClasses, params.GetClassesMode());
        ROLLOVER_CASH_ENTRIES cash;
        bool warned = false;
        ok = RolloverClientCash(owner, params, checkPass, orders, classes, clients, donors, warned, cash,
                                templates ? &longVolumes : nullptr, list);
    }
    if (ok && templates) {
        ApplyRepoTemplateRates(params.GetPorts().storage, settings.repoRates, params.GetRolloverKind(), type,
                               &shortVolumes, &longVolumes, nullptr, list);
    }
    // Only a successful check pass asks the host for fresh data, and only while connected.
    if (ok && checkPass && CFrontClient::IsConnected()) CallHost<host_entry::RequestDataRefresh>();
    // The list is handed over even when a part returned false, so callers must go by the return
    // value. The early returns above leave `out` untouched.
    ToRolloverResult(list, out);
    return ok;
}
