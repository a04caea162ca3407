// The worker's searches for the records that a commit without an answer may have written, and the notes
// of what a table held before a commit.
#include "delivery/db_worker.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "framework/support/logger.h"

namespace {

// A group of alike records, and what the table held before the first commit that may have written one of
// them; none when any of them may have been written before it was noted.
struct SEARCH_GROUP {
    std::vector<uint64_t> sequences;
    std::optional<DB_ID_NOTE> before;
};

// The records that may be written, grouped by their searches (`keyOf`).
std::map<std::string, SEARCH_GROUP> GroupAlike(const std::vector<DB_QUEUED_ITEM>& records,
                                               const std::function<bool(const MCALL_DB_ITEM&, std::string&)>& keyOf) {
    std::map<std::string, SEARCH_GROUP> alike;
    for (const DB_QUEUED_ITEM& queued : records) {
        std::string key;
        if (!keyOf(queued.item, key)) continue;
        SEARCH_GROUP& group = alike[key];
        const bool first = group.sequences.empty();
        group.sequences.push_back(queued.sequence);
        if (first || (group.before && !queued.before)) {
            group.before = queued.before;
        } else if (group.before && (queued.before->commitsBefore < group.before->commitsBefore ||
                                    (queued.before->commitsBefore == group.before->commitsBefore &&
                                     queued.before->largestId < group.before->largestId))) {
            group.before = queued.before;
        }
    }
    return alike;
}

// The records found written leave the queue and the keeping file; those found not written are no longer
// searched for. Takes the lock.
void TakeSearched(DB_WRITER_STATE& state, int table, std::vector<uint64_t>& written, std::vector<uint64_t>& unwritten) {
    std::lock_guard<std::mutex> guard(state.lock);
    std::sort(written.begin(), written.end());
    std::sort(unwritten.begin(), unwritten.end());
    std::vector<std::string> lines;
    std::deque<DB_QUEUED_ITEM>& queue = state.queues[table];
    for (auto queued = queue.begin(); queued != queue.end();) {
        if (std::binary_search(written.begin(), written.end(), queued->sequence)) {
            ReleaseNotes(state, *queued);
            lines.push_back(std::move(queued->keptLine));
            queued = queue.erase(queued);
            continue;
        }
        if (std::binary_search(unwritten.begin(), unwritten.end(), queued->sequence)) {
            queued->mayBeWritten = false;
            queued->before.reset();
            ReleaseNotes(state, *queued);
        }
        ++queued;
    }
    LetKeptLinesGo(state, std::move(lines));
}

}  // namespace

void WORKER::SearchBatch(int table, const std::vector<DB_QUEUED_ITEM>& batch, std::vector<char>& found,
                         std::vector<char>& unasked) {
    DB_WRITER_STATE& state = State();
    auto keyOf = [&](const MCALL_DB_ITEM& item, std::string& key) {
        std::string statement;
        std::vector<DB_VALUE> values;
        if (!connection.BuildRecordSearch(item, statement, values)) return false;
        key = RecordSearchKey(statement, values);
        return true;
    };
    std::map<std::string, SEARCH_GROUP> alike = GroupAlike(PeekMayBeWritten(state, table), keyOf);
    // Each group's answer: 1 written, 0 not written, -1 the search failed. The equal rows written before
    // the commits without an answer are not the group's: an equal row written before (one client under
    // two tags in one second), by this run or an earlier one, would make a record that was never written
    // look written. Where the table has an Id, only the rows of a larger Id than the one noted before
    // the first of those commits, or of none, are counted, less those this worker's answered commits
    // put in since (for a record back from the keeping file, the one its note gives, less every one
    // this worker put in); without an Id (or for an earlier version's kept records), every equal row is,
    // less every one this worker put in, and an equal row an earlier run wrote can still be taken for
    // the record's own.
    std::map<std::string, int> answers;
    std::vector<uint64_t> written, unwritten;
    bool searchFailed = false;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (!batch[i].mayBeWritten) continue;
        std::string key;
        uint64_t rowKey = 0;
        if (!keyOf(batch[i].item, key) || !connection.RowKey(batch[i].item, rowKey)) {
            unasked[i] = 1;
            continue;
        }
        auto answer = answers.find(key);
        if (answer == answers.end()) {
            const SEARCH_GROUP& alikeGroup = alike[key];
            const std::vector<uint64_t>& group = alikeGroup.sequences;
            std::optional<DB_ID_NOTE> before = alikeGroup.before;
            if (before && !connection.HasColumn(batch[i].item.TableName, kDBIdColumn)) before.reset();
            size_t rows = 0;
            const bool asked = connection.CountRecord(batch[i].item, rows, before ? &before->largestId : nullptr);
            searchFailed = searchFailed || !asked;
            std::vector<uint64_t>& answered = answeredRows[table][rowKey];
            const size_t since = before ? static_cast<size_t>(std::count_if(answered.begin(), answered.end(),
                                                                            [&](uint64_t commit) {
                                                                                return commit > before->commitsBefore;
                                                                            }))
                                        : answered.size();
            const size_t added = rows > since ? rows - since : 0;
            const int result = !asked ? -1 : added >= std::max<size_t>(group.size(), 1) ? 1 : 0;
            answer = answers.emplace(key, result).first;
            if (result == 1) {
                written.insert(written.end(), group.begin(), group.end());
                // The group's rows are counted as answered from now on, as of the first commit that may
                // have written them.
                const uint64_t commit = before ? before->commitsBefore + 1 : std::max<uint64_t>(commits, 1);
                answered.insert(answered.end(), std::max<size_t>(group.size(), 1), commit);
            }
            if (result == 0) unwritten.insert(unwritten.end(), group.begin(), group.end());
        }
        found[i] = answer->second == 1;
        unasked[i] = answer->second < 0;
        if (found[i]) {
            LogWrite(1, "WORKER::SearchBatch", __LINE__,
                     "Record of %s[%s] was written before its connection failed; it is not written again",
                     batch[i].item.ClientCode, batch[i].item.FirmCode);
        }
    }
    // A server may refuse the rest of a transaction after a failed search; nothing is written yet.
    if (searchFailed) connection.Rollback();
    TakeSearched(state, table, written, unwritten);
}

void WORKER::NoteBefore(int table, const std::vector<DB_QUEUED_ITEM>& batch, const std::vector<char>& found) {
    std::optional<DB_ID_NOTE>& before = batchBefore[table];
    before.reset();
    if (std::all_of(found.begin(), found.end(), [](char f) { return f != 0; })) return;
    const char* tableName = batch.front().item.TableName;
    const bool oneTable = std::all_of(batch.begin(), batch.end(), [&](const DB_QUEUED_ITEM& queued) {
        return strcmp(queued.item.TableName, tableName) == 0;
    });
    if (!oneTable || !connection.HasColumn(tableName, kDBIdColumn)) return;
    int64_t largest = 0;
    if (!connection.LargestId(tableName, largest)) {
        LogWrite(1, "WORKER::NoteBefore", __LINE__,
                 "The largest Id of '%s' could not be read (SQL state %s: %s); its records are searched for by "
                 "every equal row should their commit go without an answer",
                 tableName, connection.LastSqlState(), connection.LastSqlMessage());
        // A server may refuse the rest of a transaction after a failed statement; nothing is written yet.
        connection.Rollback();
        return;
    }
    before = DB_ID_NOTE{largest, commits};
}

void WORKER::NoteCommit(int table, const std::vector<DB_QUEUED_ITEM>& batch, const std::vector<char>& found) {
    DB_WRITER_STATE& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.inHand[table] = {true, batch.front().sequence, batch.back().sequence, batchBefore[table]};
    std::deque<DB_QUEUED_ITEM>& queue = state.queues[table];
    std::vector<DB_QUEUED_ITEM*> kept;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (found[i]) continue;
        const auto record = std::lower_bound(queue.begin(), queue.end(), batch[i].sequence,
                                             [](const DB_QUEUED_ITEM& q, uint64_t sequence) { return q.sequence < sequence; });
        if (record != queue.end() && record->sequence == batch[i].sequence && !record->keptLine.empty() &&
            record->notes.empty()) {
            kept.push_back(&*record);
        }
    }
    NoteKept(state, kept, batchBefore[table]);
}

