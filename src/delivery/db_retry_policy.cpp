// When the database writer's worker tries again (the rules: db_retry_policy.h).
#include "delivery/db_retry_policy.h"

#include <algorithm>

// Tracks for the tables a wait after failure, a count of repeats and a limit up to which records
// go singly. Failed starts the wait, IsDue tells by the clock when it is over, and NextTable and
// IdleWait choose the next table or the sleep from it. The two AgainAfter functions set the limit
// that GoesSingly reads.
bool DB_RETRY_POLICY::IsDue(int table) const {
    const TABLE_RETRY& retry = m_tables[table];
    // The signed difference survives the wrap of the tick count: due at 5, with now 5 ticks before
    // the wrap, gives -10, not yet due.
    return !retry.waiting || static_cast<LONG>(GetTickCount() - retry.dueTick) >= 0;
}

bool DB_RETRY_POLICY::Failed(int table, uint64_t sequence, const std::string& failure, int periodMs) {
    TABLE_RETRY& retry = m_tables[table];
    if (retry.sequence != sequence) retry = TABLE_RETRY{};
    retry.sequence = sequence;
    ++retry.failures;
    // Failures A, A, B of one record give true, false, true, and the count goes 1, 2, 1.
    const bool say = retry.failures == 1 || failure != retry.failure;
    if (say) {
        retry.failure = failure;
        retry.failures = 1;
    }
    retry.waiting = true;
    retry.dueTick = GetTickCount() + static_cast<DWORD>(periodMs);
    return say;
}

bool DB_RETRY_POLICY::AgainAfterStatement(int table, size_t writing, bool recordFault, uint64_t failed) {
    if (writing <= 1 || recordFault) return false;
    // If records 11 to 20 fail at 14, those through 14 go singly and a batch may start again at
    // 15.
    m_singlyThrough[table] = failed;
    return true;
}

bool DB_RETRY_POLICY::AgainAfterCommit(int table, size_t writing, bool recordFault, uint64_t last) {
    if (writing <= 1 || !recordFault) return false;
    m_singlyThrough[table] = last;
    return true;
}

int DB_RETRY_POLICY::NextTable(int last, const std::function<bool(int table)>& hasRecords) const {
    for (int step = 1; step <= kDBTableCount; ++step) {
        const int table = (last + step) % kDBTableCount;
        if (IsDue(table) && hasRecords(table)) return table;
    }
    return -1;
}

DWORD DB_RETRY_POLICY::IdleWait() const {
    DWORD wait = kDBIdleWaitMs;
    for (const TABLE_RETRY& retry : m_tables) {
        if (!retry.waiting) continue;
        const LONG left = static_cast<LONG>(retry.dueTick - GetTickCount());
        wait = std::min<DWORD>(wait, left > 0 ? static_cast<DWORD>(left) : 0);
    }
    return wait;
}

bool DB_RETRY_POLICY::AnyFailingAgain() const {
    for (const TABLE_RETRY& retry : m_tables) {
        if (retry.failures > 1) return true;
    }
    return false;
}

int DB_RETRY_POLICY::NextAtStop(const std::function<bool(int table)>& hasRecords) const {
    for (int table = 0; table < kDBTableCount; ++table) {
        // The test is IsWaiting, not IsDue, so a table whose wait has run out is passed over too.
        if (!IsWaiting(table) && hasRecords(table)) return table;
    }
    return -1;
}
