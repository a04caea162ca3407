/*
 * Routes a margin-call question to the test in the kind's table row, after asking the settings
 * whether such notices may go. A single question reads the settings afresh; a pass over many rows
 * takes them once as bit masks per firm with FromSettings, looks up the row's firm with Of and
 * hands the result to the second CheckMarginCallCriterion. The masks are a snapshot, so a settings
 * change shows only after they are taken again. The scheduled-kind search and the bounded printf
 * stand apart from this path.
 */
#include "margincall/mc_dispatch.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "framework/host/front_client.h"
#include "framework/support/numbers.h"
#include "model/margin_row.h"
#include "model/market_table.h"
#include "settings/vantrel_settings.h"

const int kMarginCallKindList[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const size_t kMarginCallKindListCount = sizeof kMarginCallKindList / sizeof kMarginCallKindList[0];

bool CheckMarginCallCriterion(int kind, int sendType, const int* value, CVantrel_MarginRow& row) {
    if (!CFrontClient::IsConnected() && !CVantrel_FileOnlyValues::GetOfflineMode()) return false;
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    if (!entry) return false;
    const char* firm = row.GetFirmCode();
    // The second answer is asked for automatic sending whatever the send type, because the row's
    // levels are read by it.
    const MCALL_SEND_ANSWERS answers{CVantrel_Settings::IsSendEnabled(firm, kind, sendType, value),
                                     CVantrel_Settings::IsSendEnabled(firm, kind, MCALL_AUTO, nullptr)};
    return entry->check(kind, row, sendType, answers);
}

bool CheckMarginCallCriterion(int kind, int sendType, CVantrel_MarginRow& row, bool online,
                              const MCALL_FIRM_KINDS& kinds) {
    if (!online) return false;
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    return entry && entry->check(kind, row, sendType, kinds.Answers(kind, sendType));
}

uint16_t SendableMarginCallKinds(const char* firm, int sendType) {
    static_assert(kMarginCallKinds <= 16, "a bit for each kind");
    uint16_t kinds = 0;
    for (int kind = 0; kind < kMarginCallKinds; ++kind) {
        // Kinds 0 and 5 alone give 1 + 32 = 33.
        if (CVantrel_Settings::IsSendEnabled(firm, kind, sendType, nullptr)) kinds |= static_cast<uint16_t>(1u << kind);
    }
    return kinds;
}

MCALL_SEND_ANSWERS MCALL_FIRM_KINDS::Answers(int kind, int sendType) const {
    // Every send type but automatic reads the manual mask. With sendable 0 and holdable 32, kind 5
    // under send type 2 answers true for sending and false for automatic.
    const uint16_t under = sendType == MCALL_AUTO ? sendable : holdable;
    return {(under >> kind & 1u) != 0, (sendable >> kind & 1u) != 0};
}

MCALL_KINDS_OF_FIRMS MCALL_KINDS_OF_FIRMS::FromSettings() {
    auto take = [](const char* firm) {
        return MCALL_FIRM_KINDS{SendableMarginCallKinds(firm, MCALL_AUTO), SendableMarginCallKinds(firm, MCALL_MANUAL)};
    };
    MCALL_KINDS_OF_FIRMS taken;
    for (const auto& entry : CVantrel_MainMarginCalls::GetParamSets()) {
        taken.m_templates.emplace(entry.first, take(entry.first.c_str()));
    }
    taken.m_others = take("");
    return taken;
}

MCALL_FIRM_KINDS MCALL_KINDS_OF_FIRMS::Of(const char* firm) const {
    // A null firm is looked up as an empty name. The map's transparent comparison takes the view
    // without building a string.
    auto found = m_templates.find(std::string_view(firm ? firm : ""));
    return found != m_templates.end() ? found->second : m_others;
}

int GetMarginCallKindMarket(int kind) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    return entry ? entry->market : -1;
}

void CollectScheduledMarginCallKinds(int minute, std::set<int>& kinds) {
    kinds.clear();
    auto scheduledAt = [minute](const MCALL_SEND_OPTIONS* options) {
        if (!options) return false;
        // A time counts only when at least one of the schedule's slots is checked.
        for (int slot : options->slots) {
            if (options->IsChecked(slot) && options->HasTime(minute)) return true;
        }
        return false;
    };
    for (size_t i = 0; i < kMarginCallKindListCount; ++i) {
        const int kind = kMarginCallKindList[i];
        // No firm is given, so this asks only whether the kind goes at this minute at all; the
        // schedules are searched after it.
        if (!CVantrel_Settings::IsSendEnabled(nullptr, kind, 1, &minute)) continue;
        if (SendsByParamSets(kind)) {
            for (const auto& set : CVantrel_MainMarginCalls::GetParamSets()) {
                if (scheduledAt(set.second.GetSendDescriptors())) {
                    kinds.insert(kind);
                    // One parameter set with a send at this minute is enough for the kind.
                    break;
                }
            }
        } else if (VantrelSettings() && scheduledAt(VantrelSettings()->GetSendSchedule(kind))) {
            kinds.insert(kind);
        }
    }
}

int PrintfToBuffer(char* buffer, size_t count, const char* format, ...) {
    if (!buffer || count == 0) return -1;
    // A larger count is cut down, so a caller passing 4096 still gets at most 1023 characters.
    if (count > kPrintfBufferSize) count = kPrintfBufferSize;
    if (!format) {
        buffer[0] = '\0';
        return -1;
    }
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(buffer, count, format, args);
    va_end(args);
    // Some run times leave a full buffer unterminated.
    buffer[count - 1] = '\0';
    // vsnprintf returns the full length the text needed: 8 characters into a count of 8 leave 7 in
    // the buffer and give -1.
    if (written < 0 || static_cast<size_t>(written) >= count) return -1;
    return written;
}
