// The worker's searches for the records that a commit without an answer may have written, and the notes
// of what a table held before a commit.
#include "delivery/db_worker.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "framework/support/logger.h"

namespace {

// The records of a group of alike records that the same commit may have written first, and what the table
// held before that commit; none when they may have been written before it was noted.
struct SEARCH_PART {
    std::optional<DB_ID_NOTE> before;
    std::vector<uint64_t> sequences;
};
// A group in parts, the latest commit's first. A group with a record that may have been written before it
// was noted is one part, without a note.
using SEARCH_GROUP = std::vector<SEARCH_PART>;

bool SameNote(const std::optional<DB_ID_NOTE>& a, const std::optional<DB_ID_NOTE>& b) {
    if (!a || !b) return !a && !b;
    return a->largestId == b->largestId && a->commitsBefore == b->commitsBefore && a->earlierRun == b->earlierRun;
}

// The group as one part without a note.
void JoinParts(SEARCH_GROUP& group) {
    if (group.size() == 1 && !group.front().before) return;
    SEARCH_PART whole;
    for (const SEARCH_PART& part : group) {
        whole.sequences.insert(whole.sequences.end(), part.sequences.begin(), part.sequences.end());
    }
    std::sort(whole.sequences.begin(), whole.sequences.end());
    group = {std::move(whole)};
}

// The records that may be written, grouped by their searches (`keyOf`).
std::map<std::string, SEARCH_GROUP> GroupAlike(const std::vector<DB_QUEUED_ITEM>& records,
                                               const std::function<bool(const MCALL_DB_ITEM&, std::string&)>& keyOf) {
    std::map<std::string, SEARCH_GROUP> alike;
    for (const DB_QUEUED_ITEM& queued : records) {
        std::string key;
        if (!keyOf(queued.item, key)) continue;
        SEARCH_GROUP& group = alike[key];
        auto part = std::find_if(group.begin(), group.end(),
                                 [&](const SEARCH_PART& p) { return SameNote(p.before, queued.before); });
        if (part == group.end()) part = group.insert(group.end(), SEARCH_PART{queued.before, {}});
        part->sequences.push_back(queued.sequence);
    }
    for (auto& [key, group] : alike) {
        if (std::any_of(group.begin(), group.end(), [](const SEARCH_PART& part) { return !part.before; })) {
            JoinParts(group);
            continue;
        }
        // A later commit found the table holding at least what an earlier one did; an earlier run's came
        // before this worker's.
        std::sort(group.begin(), group.end(), [](const SEARCH_PART& a, const SEARCH_PART& b) {
            const DB_ID_NOTE &x = *a.before, &y = *b.before;
            if (x.largestId != y.largestId) return x.largestId > y.largestId;
            if (x.earlierRun != y.earlierRun) return y.earlierRun;
            return x.commitsBefore > y.commitsBefore;
        });
    }
    return alike;
}

// A group's answer: whether the table could be asked, and the records found written.
struct ANSWER {
    bool asked = false;
    std::vector<uint64_t> found;
};

// The rows this worker's answered commits put in since a part's note; every one of them without a note.
size_t AnsweredSince(const std::vector<uint64_t>& answered, const std::optional<DB_ID_NOTE>& before) {
    if (!before) return answered.size();
    return static_cast<size_t>(
        std::count_if(answered.begin(), answered.end(), [&](uint64_t commit) { return commit > before->commitsBefore; }));
}

// The commit as of which a part's rows found written count as answered: the first that may have written
// them. An earlier run's came before every commit of this worker, whose own searches' windows are above
// them.
uint64_t FirstCommitOf(const std::optional<DB_ID_NOTE>& before, uint64_t commits) {
    if (!before) return std::max<uint64_t>(commits, 1);
    return before->earlierRun ? 0 : before->commitsBefore + 1;
}

// Asks the table about a group's parts, the latest commit's first: a part counts only the equal rows above
// its note, less those this worker's answered commits put in since (`answered`) and those of the later
// parts found written. When every count was answered, the found parts' rows join `answered`; when one was
// not, nothing is found.
ANSWER SearchGroup(CVantrel_DBConnection& connection, const MCALL_DB_ITEM& item, const SEARCH_GROUP& group,
                   std::vector<uint64_t>& answered, uint64_t commits) {
    ANSWER result;
    result.asked = true;
    size_t taken = 0;
    std::vector<uint64_t> commitsFound;
    for (const SEARCH_PART& part : group) {
        const std::optional<DB_ID_NOTE>& before = part.before;
        size_t rows = 0;
        if (!connection.CountRecord(item, rows, before ? &before->largestId : nullptr)) {
            result.asked = false;
            break;
        }
        const size_t since = AnsweredSince(answered, before);
        const size_t added = rows > since + taken ? rows - since - taken : 0;
        if (added < part.sequences.size()) continue;
        taken += part.sequences.size();
        result.found.insert(result.found.end(), part.sequences.begin(), part.sequences.end());
        commitsFound.insert(commitsFound.end(), part.sequences.size(), FirstCommitOf(before, commits));
    }
    if (!result.asked) {
        result.found.clear();
        return result;
    }
    answered.insert(answered.end(), commitsFound.begin(), commitsFound.end());
    std::sort(result.found.begin(), result.found.end());
    return result;
}

// A group's records to the written (those found, sorted) and the unwritten (the others).
void SortOutGroup(const SEARCH_GROUP& group, const std::vector<uint64_t>& found, std::vector<uint64_t>& written,
                  std::vector<uint64_t>& unwritten) {
    written.insert(written.end(), found.begin(), found.end());
    for (const SEARCH_PART& part : group) {
        for (const uint64_t sequence : part.sequences) {
            if (!std::binary_search(found.begin(), found.end(), sequence)) unwritten.push_back(sequence);
        }
    }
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
    // Each group's answer: whether the table could be asked, and the records found written. The equal rows
    // written before the commits without an answer are not the group's: an equal row written before (one
    // client under two tags in one second), by this run or an earlier one, would make a record that was
    // never written look written. Where the table has an Id, each part of the group (the records a
    // commit may have written first) counts only the rows of a larger Id than the one noted before that
    // commit, or of none, less those this worker's answered commits put in since (for a record back from
    // the keeping file, the one its note gives, less every one this worker put in) and less those of the
    // later parts found written: a commit wrote all of its part or none of it, and a commit's rows are
    // above the Id noted before every earlier one. Without an Id (or for an earlier version's kept
    // records), the group is one part counting every equal row, less every one this worker put in, and an
    // equal row an earlier run wrote can still be taken for the record's own.
    std::map<std::string, ANSWER> answers;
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
            SEARCH_GROUP group = alike[key];
            if (group.empty()) group.push_back({batch[i].before, {batch[i].sequence}});
            if (!connection.HasColumn(batch[i].item.TableName, kDBIdColumn)) JoinParts(group);
            ANSWER result = SearchGroup(connection, batch[i].item, group, answeredRows[table][rowKey], commits);
            searchFailed = searchFailed || !result.asked;
            if (result.asked) SortOutGroup(group, result.found, written, unwritten);
            answer = answers.emplace(key, std::move(result)).first;
        }
        const ANSWER& groupAnswer = answer->second;
        found[i] = std::binary_search(groupAnswer.found.begin(), groupAnswer.found.end(), batch[i].sequence);
        unasked[i] = !groupAnswer.asked;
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

