#include "margincall/mc_notice_line.h"

#include <windows.h>
#include <mmsystem.h>

#include "framework/host/module_identity.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/notices.h"
#include "framework/support/numbers.h"
#include "model/margin_row.h"
#include "model/risk_params.h"
#include "resources/resource.h"
#include "resources/status_texts.h"
#include "settings/vantrel_settings.h"

namespace {

// The line in the message window holds at most this many characters.
constexpr size_t kNoticeLineSize = 512;

std::string ParamCaption(int paramId) { return LoadResString(GetRiskParamCaptionId(paramId)); }

}  // namespace

const char kMarginCallNoticeLabel[] = "Margin Call";

std::string MCallReasonText(int sendType) {
    switch (sendType) {
        case 0: return LoadResString(IDS_MC_REASON_AUTO);
        case 1: return LoadResString(IDS_MC_REASON_SCHEDULE);
        case 2:
        case 3: return LoadResString(IDS_MC_REASON_MANUAL);
        default: return std::string();
    }
}

std::string MCallStatusText(CVantrel_MarginRow& row, int kind, const std::string& extra) {
    auto sendEnabled = [&](int k) { return CVantrel_Settings::IsSendEnabled(row.GetFirmCode(), k, 0, nullptr); };
    auto withExtra = [&](std::string text) {
        if (!extra.empty()) text += " (" + extra + ")";
        return text;
    };
    auto fundsStatus = [&](int levelSet) {
        return FundsStatusText(row.GetDerivativesLevel(levelSet, sendEnabled(5 + levelSet)));
    };
    switch (kind) {
        case 0: {
            const int level = row.GetSpotLevel(sendEnabled(0));
            return MarginStatusText(level) + " (" + StatusConditionText(level) + ")";
        }
        case 1: return withExtra(ShortPositionText());
        case 2: return MarginLevelStatusText(row.GetSpotMarginLevel(sendEnabled(2)));
        case 3: {
            char number[64];
            CVemoPluginModule::FormatDouble(number, sizeof number,
                                            CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota() * 100, 2, true, true);
            return withExtra(GlobalQuotaConditionText() + " " + number);
        }
        case 4: return LoadResString(IDS_MC_NEG_FUNDS);
        case 5: return ParamCaption(kRiskFundsAdequacy) + ": " + fundsStatus(0);
        case 6: return ParamCaption(kRiskFundsAdequacyOpen) + ": " + fundsStatus(1);
        case 7: {
            std::string text = ParamCaption(kRiskCollateralRatio);
            if (!DoubleLess(row.GetValue(kRiskCollateralRatio, false), CVantrel_MarginCallKinds::GetCLGOLevel())) {
                text += " (" + ParamCaption(CVantrel_MarginCallKinds::GetCLGOLimitType()) + ")";
            }
            return text;
        }
        case 8: return ParamCaption(kRiskPlannedCollateralRatio);
        case 9: {
            const int slot = row.GetRowKind();
            std::string text = LoadResString(IDS_MC_COMPOSITE) + " (" +
                               ParamCaption(CVantrel_MarginCallKinds::GetCompCriterionRiskParam(slot));
            for (int param : {CVantrel_MarginCallKinds::GetCompCriterionRiskParam2(slot),
                              CVantrel_MarginCallKinds::GetCompCriterionRiskParam3(slot)}) {
                if (param != 0) text += ", " + ParamCaption(param);
            }
            return text + ")";
        }
        case 10:
            return LoadResString(IDS_MC_ARBITRARY_PARAM) + " (" + ParamCaption(CVantrel_MarginCallKinds::GetUPParam()) +
                   ")";
        case 11: return LoadResString(IDS_MC_GROSS_EXCESS);
        default: return std::string();
    }
}

void ShowMCallNotice(CVantrel_MarginRow& row, int kind, const char* extra, int sendType) {
    if (CVantrel_MainMarginCalls::GetSystemMsgOnMCall()) {
        std::string status = MCallStatusText(row, kind, extra ? extra : "");
        if (status.size() > 256) status.resize(256);
        std::string line =
            FormatResText(IDS_MC_NOTICE_LINE, row.ToString(CVantrel_FileOnlyValues::GetOfflineMode()).c_str(),
                          status.c_str(), MCallReasonText(sendType).c_str());
        if (line.size() > kNoticeLineSize) line.resize(kNoticeLineSize);
        PostNotice(line.c_str(), kNoticeInformation, kNoticeFlagClear, GetModuleCaption(), kMarginCallNoticeLabel, false);
    }
    if (CVantrel_MainMarginCalls::GetPlaySoundOnMCall()) {
        if (CVantrel_MainMarginCalls::GetPlaySoundOnMCallFromFile()) {
            PlaySoundA(CVantrel_MainMarginCalls::GetPlaySoundOnMCallFile(), nullptr, SND_FILENAME | SND_ASYNC);
        } else {
            PlaySoundA(reinterpret_cast<LPCSTR>(SND_ALIAS_SYSTEMDEFAULT), nullptr, SND_ALIAS_ID | SND_ASYNC);
        }
    }
}
