// The tables' queues of the database writer, as the client and its worker share them.
#include "delivery/db_writer_state.h"

#include <algorithm>
#include <iterator>

// Picks a record's queue and reads, takes or marks the records waiting there. The Peek functions
// lock state.lock and return copies, so the records stay queued until TakeQueued removes them by
// sequence number. WritesPromptly, TakeQueued and MarkMayBeWritten take no lock and leave that to
// their callers.
int TableOf(const MCALL_DB_ITEM& item) { return item.ItemKind == 0 ? kDBMarginCallTable : kDBPortfolioLogTable; }

bool WritesPromptly(const DB_WRITER_STATE& state, int table) {
    const DWORD began = state.batchTick;
    // A batchTick of 0 counts as no batch under way; otherwise one running longer than kDBPromptMs
    // rules out a prompt write.
    return state.prompt[table] && !(began && GetTickCount() - began > kDBPromptMs) &&
           state.queues[table].size() <= kDBBatchLimit;
}

bool PeekHead(DB_WRITER_STATE& state, int table, DB_QUEUED_ITEM& head) {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.queues[table].empty()) return false;
    head = state.queues[table].front();
    return true;
}

std::vector<DB_QUEUED_ITEM> PeekBatch(DB_WRITER_STATE& state, int table, size_t limit) {
    std::lock_guard<std::mutex> guard(state.lock);
    const std::deque<DB_QUEUED_ITEM>& queue = state.queues[table];
    const auto end = queue.begin() + static_cast<ptrdiff_t>(std::min(limit, queue.size()));
    return std::vector<DB_QUEUED_ITEM>(queue.begin(), end);
}

std::vector<DB_QUEUED_ITEM> PeekMayBeWritten(DB_WRITER_STATE& state, int table) {
    std::lock_guard<std::mutex> guard(state.lock);
    std::vector<DB_QUEUED_ITEM> found;
    for (const DB_QUEUED_ITEM& queued : state.queues[table]) {
        if (queued.mayBeWritten) found.push_back(queued);
    }
    return found;
}

std::vector<DB_QUEUED_ITEM> TakeQueued(DB_WRITER_STATE& state, int table, uint64_t first, uint64_t last) {
    std::deque<DB_QUEUED_ITEM>& queue = state.queues[table];
    // Both searches rely on sequence numbers growing along the queue: with 7, 8, 9 and 10 queued,
    // first 8 and last 9 take the middle two.
    const auto begin =
        std::find_if(queue.begin(), queue.end(), [&](const DB_QUEUED_ITEM& q) { return q.sequence >= first; });
    const auto end = std::find_if(begin, queue.end(), [&](const DB_QUEUED_ITEM& q) { return q.sequence > last; });
    std::vector<DB_QUEUED_ITEM> taken(std::make_move_iterator(begin), std::make_move_iterator(end));
    queue.erase(begin, end);
    for (DB_QUEUED_ITEM& record : taken) ReleaseNotes(state, record);
    if (queue.size() <= kDBQueueLimit) state.overflowShown[table] = false;
    return taken;
}

void MarkMayBeWritten(DB_WRITER_STATE& state, int table, uint64_t first, uint64_t last,
                      const std::optional<DB_ID_NOTE>& before) {
    for (DB_QUEUED_ITEM& queued : state.queues[table]) {
        // A record already marked keeps its first bound; a later, larger Id could shut out a row
        // that the earlier commit added.
        if (queued.sequence < first || queued.sequence > last || queued.mayBeWritten) continue;
        queued.mayBeWritten = true;
        queued.before = before;
    }
}
