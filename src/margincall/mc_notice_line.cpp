/*
 * Reports a margin call to the user of the workstation as a message-window line and a sound.
 * ShowMCallNotice joins the row's name, the status text from the kind's table entry and the reason
 * for the send type into one line. The line and the sound hang on separate settings, read at each
 * call, so either can occur without the other.
 */
#include "margincall/mc_notice_line.h"

#include <windows.h>
#include <mmsystem.h>

#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/notices.h"
#include "margincall/mc_dispatch.h"
#include "model/margin_row.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

// The line in the message window holds at most this many characters.
constexpr size_t kNoticeLineSize = 512;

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
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    // A kind without a table entry gets an empty status instead of a null dereference.
    return entry ? entry->statusText(row, extra) : std::string();
}

void ShowMCallNotice(CVantrel_MarginRow& row, int kind, const char* extra, int sendType) {
    if (CVantrel_MainMarginCalls::GetSystemMsgOnMCall()) {
        std::string status = MCallStatusText(row, kind, extra ? extra : "");
        // Cut before formatting, so that a long status alone cannot use up the 512 characters of
        // the line.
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
            // The system alias is a numeric id passed in the pointer argument, so it needs the
            // cast and SND_ALIAS_ID.
            PlaySoundA(reinterpret_cast<LPCSTR>(SND_ALIAS_SYSTEMDEFAULT), nullptr, SND_ALIAS_ID | SND_ASYNC);
        }
    }
}
