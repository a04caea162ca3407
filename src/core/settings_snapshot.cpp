// Settings take effect without restarting the module: a snapshot taken when the settings sheet opens is
// compared with the settings after the host's file changed, and exactly what changed is redone.
#include <cstring>

#include "store/storage_controller.h"
#include "core/table_registry.h"
#include "core/vantrel_module.h"
#include "framework/support/front_toolbar.h"
#include "settings/fx_settings.h"
#include "settings/vantrel_settings.h"

// Rebuilds the map from empty with keys 0, 1 and 2, each holding its three parameters in a fixed
// order. Two such maps can therefore be compared as a whole, and swapping two parameters of one
// status also counts as a change.
void GetCompCriterionParams(std::map<int, std::vector<int>>& params) {
    params.clear();
    for (int status = 0; status < 3; ++status) {
        params[status] = {CVantrel_MarginCallKinds::GetCompCriterionRiskParam(status),
                          CVantrel_MarginCallKinds::GetCompCriterionRiskParam2(status),
                          CVantrel_MarginCallKinds::GetCompCriterionRiskParam3(status)};
    }
}

// An even index holds a background and the next odd one its text colour. The snapshot and the
// later comparison both fill their arrays here, which keeps the two in the same order.
void GetStatusColors(COLORREF (&colors)[14]) {
    colors[0] = CSettings::GetAboveCorrectedBack();
    colors[1] = CSettings::GetAboveCorrectedFore();
    colors[2] = CSettings::GetBelowCorrectedBack();
    colors[3] = CSettings::GetBelowCorrectedFore();
    colors[4] = CSettings::GetBelowInitialBack();
    colors[5] = CSettings::GetBelowInitialFore();
    colors[6] = CSettings::GetBelowMinimalBack();
    colors[7] = CSettings::GetBelowMinimalFore();
    colors[8] = CSettings::GetNormalFundsLevelBack();
    colors[9] = CSettings::GetNormalFundsLevelFore();
    colors[10] = CSettings::GetDangerFundsLevelBack();
    colors[11] = CSettings::GetDangerFundsLevelFore();
    colors[12] = CSettings::GetCriticFundsLevelBack();
    colors[13] = CSettings::GetCriticFundsLevelFore();
}

namespace {

// Turns a null string into an empty one, so that null and empty compare equal and a std::string is
// never built from a null pointer.
std::string SettingsSnapshotText(const char* text) { return text ? text : ""; }

// The margin-call kinds whose criteria the user picks from the risk parameters.
constexpr int kCompositeCriterionKind = MCALL_COMPOSITE_CRITERION;
constexpr int kRiskParamKind = MCALL_RISK_PARAM;

}  // namespace

// Asked only while e-mail sending is on; otherwise the caller just stops the client. Having
// switched sending on is enough for a restart. Login and password count only while authentication
// is on, so a new password with authentication off leaves the client running.
bool MailClientNeedsRestart(const SETTINGS_SNAPSHOT& before) {
    // Both sides are reduced to a bool, so a stored 1 and a stored 2 count as the same setting.
    const bool auth = CVantrel_NoticeChannels::GetUseSmtpServerAuth() != 0;
    return !before.sendMCByEMail || (before.useSmtpServerAuth != 0) != auth ||
           before.smtpServerUrl != SettingsSnapshotText(CVantrel_NoticeChannels::GetSmtpServerUrl()) ||
           before.smtpServerPort != CVantrel_NoticeChannels::GetSmtpServerPort() ||
           before.smtpSenderAddress != SettingsSnapshotText(CVantrel_NoticeChannels::GetSmtpSenderAddress()) ||
           (auth && (before.smtpServerLogin != SettingsSnapshotText(CVantrel_NoticeChannels::GetSmtpServerLogin()) ||
                     before.smtpServerPwd != SettingsSnapshotText(CVantrel_NoticeChannels::GetSmtpServerPwd())));
}

// An output just switched on needs the restart; one switched off does not while the other still
// writes. With margin calls on before and now, and closings on before but off now, the result is
// false if nothing else changed. A table name counts only while its own output is on.
bool DbWriterNeedsRestart(const SETTINGS_SNAPSHOT& before, bool dbPasswordChanged) {
    const bool marginCalls = CVantrel_NoticeChannels::GetSaveToDB(0);
    const bool closings = CVantrel_NoticeChannels::GetSaveToDB(1);
    return (marginCalls && !before.saveMCToDB) || (closings && !before.saveClosingLogToDB) ||
           before.dbDsn != SettingsSnapshotText(CVantrel_NoticeChannels::GetDbDSN()) ||
           before.dbLogin != SettingsSnapshotText(CVantrel_NoticeChannels::GetDbLogin()) ||
           before.dbPwd != SettingsSnapshotText(CVantrel_NoticeChannels::GetDbPwd()) ||
           (marginCalls && before.dbTableName != SettingsSnapshotText(CVantrel_NoticeChannels::GetDBTableName(0))) ||
           (closings && before.closingLogDbTableName != SettingsSnapshotText(CVantrel_NoticeChannels::GetDBTableName(1))) ||
           dbPasswordChanged;
}

// Holds the texts as copies, so reloading the settings does not alter them. A snapshot left from
// an earlier sheet is replaced, and the two edit flags are cleared so that ApplySettingsChanges
// sees only edits made after this point.
void CVantrel_Module::TakeSettingsSnapshot() {
    auto snapshot = std::make_unique<SETTINGS_SNAPSHOT>();
    SETTINGS_SNAPSHOT& s = *snapshot;
    s.marginalUseColor = CSettings::GetMarginalUseColor();
    GetStatusColors(s.colors);
    GetCompCriterionParams(s.compCriterionParams);
    s.upParam = CVantrel_MarginCallKinds::GetUPParam();
    s.sendMCByEMail = CVantrel_NoticeChannels::GetSendMCByEMail();
    s.useSmtpServerAuth = CVantrel_NoticeChannels::GetUseSmtpServerAuth();
    s.smtpServerUrl = SettingsSnapshotText(CVantrel_NoticeChannels::GetSmtpServerUrl());
    s.smtpServerPort = CVantrel_NoticeChannels::GetSmtpServerPort();
    s.smtpServerLogin = SettingsSnapshotText(CVantrel_NoticeChannels::GetSmtpServerLogin());
    s.smtpServerPwd = SettingsSnapshotText(CVantrel_NoticeChannels::GetSmtpServerPwd());
    s.smtpSenderAddress = SettingsSnapshotText(CVantrel_NoticeChannels::GetSmtpSenderAddress());
    s.dbDsn = SettingsSnapshotText(CVantrel_NoticeChannels::GetDbDSN());
    s.dbLogin = SettingsSnapshotText(CVantrel_NoticeChannels::GetDbLogin());
    s.dbPwd = SettingsSnapshotText(CVantrel_NoticeChannels::GetDbPwd());
    s.saveMCToDB = CVantrel_NoticeChannels::GetSaveToDB(0);
    s.dbTableName = SettingsSnapshotText(CVantrel_NoticeChannels::GetDBTableName(0));
    s.saveClosingLogToDB = CVantrel_NoticeChannels::GetSaveToDB(1);
    s.closingLogDbTableName = SettingsSnapshotText(CVantrel_NoticeChannels::GetDBTableName(1));
    m_snapshot = std::move(snapshot);
    m_settings->SetDbPwdChanged(false);
    m_settings->SetOdbcSourcesEdited(false);
}

// The reload comes first, because ApplySettingsChanges compares the snapshot with the values now
// in force. The commands are offered here as well, since that method can return before it reaches
// its own call.
void CVantrel_Module::OnSettingsFileChanged() {
    m_settings->Load(GetIniFileName().c_str(), true);
    OfferCommandsOfTheSettings();
    ApplySettingsChanges();
    CVemoPluginModule::OnSettingsFileChanged();
}

void CVantrel_Module::ApplySettingsChanges() {
    if (!m_snapshot) return;
    const bool saved = m_settings->TakeSavedFlag();
    const bool dbPasswordChanged = m_settings->GetDbPwdChanged() || m_settings->GetOdbcSourcesEdited();
    // The snapshot stays in place when nothing was saved, so a later change of the file is still
    // compared with it.
    if (!saved && !dbPasswordChanged) return;
    const SETTINGS_SNAPSHOT& before = *m_snapshot;

    m_settings->Save(GetIniFileName().c_str());

    COLORREF colors[14];
    GetStatusColors(colors);
    if (before.marginalUseColor != CSettings::GetMarginalUseColor() ||
        memcmp(before.colors, colors, sizeof colors) != 0) {
        m_registry->RefreshTables(kTableStatusChanges);
    }
    // Margin-call mode does not stay on once the new settings leave no sending enabled.
    if (IsMarginCallModeOn() && !CVantrel_Settings::IsAnySendEnabled(0)) SwitchMarginCallMode(false, 0);

    // A notice remembered for criteria that changed says nothing about the new ones: the rows notify
    // afresh.
    if (m_storage) {
        std::map<int, std::vector<int>> compCriterion;
        GetCompCriterionParams(compCriterion);
        if (compCriterion != before.compCriterionParams) m_storage->ClearNotifiedSnapshots(kCompositeCriterionKind);
        if (before.upParam != CVantrel_MarginCallKinds::GetUPParam()) m_storage->ClearNotifiedSnapshots(kRiskParamKind);
    }

    if (CVantrel_NoticeChannels::GetSendMCByEMail()) {
        if (MailClientNeedsRestart(before)) {
            StopMailClient();
            StartMailClient();
        }
    } else {
        StopMailClient();
    }

    if (!CVantrel_NoticeChannels::GetSaveToDB(0) && !CVantrel_NoticeChannels::GetSaveToDB(1)) {
        StopDbWriter();
    } else if (DbWriterNeedsRestart(before, dbPasswordChanged)) {
        StopDbWriter();
        StartDbWriter();
    }
    m_settings->SetDbPwdChanged(false);
    m_settings->SetOdbcSourcesEdited(false);

    OfferCommandsOfTheSettings();
    UpdateMenuState();
    // Released last, because `before` refers into it. From here on a file change ends at the first
    // check above until a new snapshot is taken.
    m_snapshot.reset();
}
