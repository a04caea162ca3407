// "Margin Call" mode and the tick's scheduler: the mode's state, the mode by the schedule's windows,
// the scheduled margin calls minute by minute and the periodic reload of the message templates.
#include <set>
#include <vector>

#include "marginpass/margin_pass.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/support/module_clock.h"
#include "margincall/mc_dispatch.h"
#include "records/time_windows.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int64_t kTemplateReloadSeconds = 60;
constexpr int kScheduledSend = 1;
constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

}  // namespace

bool IsInMarginCallSchedule(int time) {
    for (int64_t window : CVantrel_MainMarginCalls::GetSwitchMCModeSchedule()) {
        if (IsTimeInWindow(time, window)) return true;
    }
    return false;
}

std::vector<int> MinutesBetween(time_t previous, time_t now) {
    std::vector<int> minutes;
    if (previous <= 0 || now <= previous) return minutes;
    // Counting real minutes rather than HHMM numbers keeps the minute after 23:59 (00:00) and sends
    // each minute of a gap longer than a day only once.
    time_t first = previous - previous % 60 + 60;
    if (now - first >= kSecondsPerDay) first = now - now % 60 - kSecondsPerDay + 60;
    for (time_t t = first; t <= now; t += 60) minutes.push_back(LocalTimeOfDay(t) / 100);
    return minutes;
}

bool CVantrel_MarginPass::SetMarginCallMode(bool on) {
    const bool changed = on != (m_marginCallMode != 0);
    m_marginCallMode = on ? 1 : 0;
    return changed;
}

void CVantrel_MarginPass::RunSchedule(int64_t now, int64_t previousTick) {
    if (!CFrontClient::IsConnected()) return;
    const time_t current = static_cast<time_t>(now);
    // Without an earlier tick there is no interval to look back on: nothing has passed since.
    const time_t previous = previousTick > 0 ? static_cast<time_t>(previousTick) : current;

    if (CVantrel_MainMarginCalls::GetSwitchMCModeInTimeInterval() && CVantrel_Settings::IsAnySendEnabled(0)) {
        const bool inCurrent = IsInMarginCallSchedule(LocalTimeOfDay(current));
        const bool inPrevious = IsInMarginCallSchedule(LocalTimeOfDay(previous));
        if (inCurrent != inPrevious) m_links.switchMode(inCurrent, 1);
    }

    const std::vector<int> minutes = MinutesBetween(previous, current);
    if (!minutes.empty() && !IsTooEarlyForMarginCalls(now, m_connectionTime, m_lastDataChangeTime, m_lastTickTime)) {
        std::set<int> kinds;
        for (int minute : minutes) {
            CollectScheduledMarginCallKinds(minute, kinds);
            for (int kind : kinds) RunScheduledTask(kind, minute);
        }
    }

    if (now - m_lastTemplateReload > kTemplateReloadSeconds) {
        m_links.settings->ReloadTemplates(true);
        m_lastTemplateReload = now;
    }
}

int CVantrel_MarginPass::RunScheduledTask(int kind, int minute) {
    for (const FIRM_CLIENT_TAG_KIND& key : m_passRowSet) {
        CVantrel_MarginRow* row = m_storage->FindItem(key.GetFirmCode(), key.GetClientCode(), key.GetTag(), key.GetKind());
        if (row && CheckMarginCallCriterion(kind, kScheduledSend, &minute, *row)) {
            m_links.sendMarginCall(kind, kScheduledSend, *row, nullptr, {nullptr, m_storage, m_links.delivery});
        }
    }
    return 0;
}
