// The database writer's client: its queues filled on the user-interface thread, its worker started and
// stopped, the records of the keeping file queued again at a start.
#include "delivery/db_client.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "delivery/db_worker.h"
#include "framework/host/module_identity.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "resources/resource.h"

CVantrel_DBClient::CVantrel_DBClient(MARGIN_CALL_DB_TYPE dbTypeOfKind)
    : m_state(std::make_shared<DB_WRITER_STATE>()), m_worker(*m_state), m_dbTypeOfKind(dbTypeOfKind) {}

CVantrel_DBClient::~CVantrel_DBClient() {
    Stop();
    if (m_worker.HasThread()) {
        LogWrite(1, "CVantrel_DBClient::~CVantrel_DBClient", __LINE__, "The writer's worker outlives the writer");
    }
}

bool CVantrel_DBClient::IsWorkerRunning() { return !m_worker.WaitForEnd(0); }

void CVantrel_DBClient::Start(const char* dsn, const char* user, const char* password, const char* mcTableName,
                              const char* logTableName) {
    if (!dsn || !dsn[0] || !user || !password) return;
    if (IsWorkerRunning()) {
        Stop();
        return;
    }
    RequeueKeptRecords();
    auto params = std::make_shared<DB_THREAD_PARAMS>();
    params->state = m_state;
    params->dsn = dsn;
    params->user = user;
    params->password = password;
    params->mcTableName = mcTableName ? mcTableName : "";
    params->logTableName = logTableName ? logTableName : "";
    params->connected = LoadResString(IDS_DB_CONNECTED);
    params->disconnected = LoadResString(IDS_DB_DISCONNECTED);
    params->connectFailed = LoadResString(IDS_DB_CONNECT_FAILED);
    params->mcFailed = LoadResString(IDS_MC_DB_INSERT_FAILED);
    params->logFailed = LoadResString(IDS_PORTFOLIO_LOG_FAILED);
    params->tableWaits = LoadResString(IDS_DB_TABLE_WAITS);
    params->recordsLost = LoadResString(IDS_DB_RECORDS_LOST);
    params->recordsKept = LoadResString(IDS_DB_RECORDS_KEPT);
    params->recordsRefused = LoadResString(IDS_DB_RECORDS_REFUSED);
    params->recordsCut = LoadResString(IDS_DB_RECORDS_CUT);
    params->textCut = LoadResString(IDS_DB_TEXT_CUT);
    params->mayBeDoubled = LoadResString(IDS_DB_ROW_MAY_BE_DOUBLED);
    params->lostAtCommit = LoadResString(IDS_DB_LOST_AT_COMMIT);
    params->closingLabel = LoadResString(IDS_CLOSING);
    params->target = GetWorkerEventTarget();
    m_state->breakConnection = false;
    if (!m_worker.Start(std::string("DBClient (") + QueryPluginName(false) + ")",
                        [params] { DbClientRunWorker(*params); })) {
        LogWrite(1, "CVantrel_DBClient::Start", __LINE__, "No worker thread (error %lu)", GetLastError());
    }
}


namespace {

// A file that holds as many bytes as the lines of the records queued and of those written holds
// nothing else (every one of those lines is in it): there is nothing to take back. Under the lock.
bool HoldsOnlyKnownLines(const DB_WRITER_STATE& state, const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    uint64_t bytes = 0;
    for (const std::string& line : state.writtenKeptLines) bytes += line.size();
    for (const auto& note : state.notes) bytes += note.second.line.size();
    for (const std::deque<DB_QUEUED_ITEM>& queue : state.queues) {
        for (const DB_QUEUED_ITEM& queued : queue) bytes += queued.keptLine.size();
    }
    return ((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == bytes;
}

// The records of the file's text that wait to be written, each with the database type of its kind; its
// notes taken back, the lines that are no records and those written cut said in the log. Under the lock.
std::vector<DB_QUEUED_ITEM> ReadWaitingRecords(DB_WRITER_STATE& state, const std::string& text,
                                               const std::string& path, MARGIN_CALL_DB_TYPE dbTypeOfKind) {
    // The lines of records queued already (kept while no worker ran) and of records written whose lines
    // are yet to leave the file are not queued again.
    // By the texts where they are, which stay until the lines are read.
    std::unordered_map<std::string_view, size_t> known;
    for (const std::string& line : state.writtenKeptLines) ++known[line];
    for (const auto& note : state.notes) ++known[note.second.line];
    for (const std::deque<DB_QUEUED_ITEM>& queue : state.queues) {
        for (const DB_QUEUED_ITEM& queued : queue) {
            if (!queued.keptLine.empty()) ++known[queued.keptLine];
        }
    }
    std::vector<DB_QUEUED_ITEM> waiting;
    // The records of this writer's lines that no note has named yet, by their lines' hashes: a note names
    // records whose lines are before it.
    std::unordered_map<uint64_t, std::vector<size_t>> unnamed;
    size_t bad = 0, cut = 0;
    bool torn = false;
    for (const std::string& line : WholeLines(text, torn)) {
        if (line == "\n" || line == "\r\n") continue;
        const auto queued = known.find(line);
        if (queued != known.end() && queued->second > 0) {
            --queued->second;
            continue;
        }
        KEPT_NOTE note;
        if (ParseKeptNote(line.substr(0, line.size() - 1), note)) {
            TakeNoteBack(state, line, note, waiting, unnamed);
            continue;
        }
        KEPT_RECORD kept;
        if (!ParseKeptRecord(line.substr(0, line.size() - 1), kept)) {
            ++bad;
        } else if (kept.sqlState == kCutSqlState) {
            // Its row is in the table already, cut: it waits for the administrator, never written twice.
            ++cut;
        } else {
            // A refused record is tried again too: the administrator may have mended the table since;
            // refused again, it comes back with its reason. Each stays in the file until its commit is
            // answered: one that a note names may have been written before a crash let it go, and is
            // searched for first; an earlier version's record always is.
            if (kept.noted) unnamed[KeptLineHash(line)].push_back(waiting.size());
            if (kept.item.ItemKind == 0) kept.item.MCType = dbTypeOfKind ? dbTypeOfKind(kept.item.MCKind) : -1;
            waiting.push_back({0, kept.item, line, !kept.noted, {}, {}});
        }
    }
    if (torn) {
        LogWrite(1, "CVantrel_DBClient::RequeueKeptRecords", __LINE__,
                 "'%s' ends in a part of a line, no record; it is cut at the next append",
                 path.c_str());
    }
    if (bad) {
        LogWrite(1, "CVantrel_DBClient::RequeueKeptRecords", __LINE__,
                 "%llu lines of '%s' are no records; they stay in the file",
                 static_cast<unsigned long long>(bad), path.c_str());
    }
    if (cut) {
        LogWrite(1, "CVantrel_DBClient::RequeueKeptRecords", __LINE__,
                 "%llu records of '%s' were written cut; they stay in the file and are not written again",
                 static_cast<unsigned long long>(cut), path.c_str());
    }
    return waiting;
}

// No worker runs at a start, so the queues can be numbered anew: the kept records first, in the order
// they were kept, then the records that came before the start. Under the lock.
void QueueKeptFirst(DB_WRITER_STATE& state, std::vector<DB_QUEUED_ITEM>& waiting) {
    std::vector<DB_QUEUED_ITEM> queued;
    for (std::deque<DB_QUEUED_ITEM>& queue : state.queues) {
        queued.insert(queued.end(), std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
        queue.clear();
    }
    std::stable_sort(queued.begin(), queued.end(),
                     [](const DB_QUEUED_ITEM& a, const DB_QUEUED_ITEM& b) { return a.sequence < b.sequence; });
    for (std::vector<DB_QUEUED_ITEM>* records : {&waiting, &queued}) {
        for (DB_QUEUED_ITEM& item : *records) {
            item.sequence = state.nextSequence++;
            state.queues[TableOf(item.item)].push_back(std::move(item));
        }
    }
}

}  // namespace

void CVantrel_DBClient::RequeueKeptRecords() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    const std::string& path = m_state->keepingFile;
    if (path.empty()) return;
    CloseKeptFile(*m_state);
    if (HoldsOnlyKnownLines(*m_state, path)) return;
    std::string text;
    bool missing = false;
    if (!ReadWholeFile(path, text, missing)) {
        if (!missing) {
            LogWrite(1, "CVantrel_DBClient::RequeueKeptRecords", __LINE__, "The kept records of '%s' cannot be read",
                     path.c_str());
        }
        return;
    }
    std::vector<DB_QUEUED_ITEM> waiting = ReadWaitingRecords(*m_state, text, path, m_dbTypeOfKind);
    if (waiting.empty()) return;
    QueueKeptFirst(*m_state, waiting);
    LogWrite(1, "CVantrel_DBClient::RequeueKeptRecords", __LINE__, "%llu kept records queued again from '%s'",
             static_cast<unsigned long long>(waiting.size()), path.c_str());
}

void CVantrel_DBClient::Stop() {
    {
        // From now on a record queued goes to the keeping file at once.
        std::lock_guard<std::mutex> guard(m_state->lock);
        for (bool& prompt : m_state->prompt) prompt = false;
    }
    m_state->stopTick = GetTickCount();
    m_worker.AskToStop();
    m_worker.WaitForEnd(static_cast<DWORD>(m_state->stopWaitMs.load()));
}

void CVantrel_DBClient::OnNotify(WORKER_EVENT* event) { delete event; }

void CVantrel_DBClient::AddToQueue(MCALL_DB_ITEM&& item, const char* label) {
    // The worker is woken for a record it is to write as it comes, and for the flush of records kept on
    // disk: once for all those kept until it flushes them (a wake is pending while some wait for it). A
    // kept record it writes when it can, coming back to its queue unwoken, so the notices of a pass kept
    // while the database is away or behind spare the terminal's thread a wake each.
    const bool wake = [&] {
        std::lock_guard<std::mutex> guard(m_state->lock);
        const int table = TableOf(item);
        std::deque<DB_QUEUED_ITEM>& queue = m_state->queues[table];
        const bool flushPending = m_state->keptFlushTaken < m_state->keptAppends;
        DWORD error = 0;
        // Beyond the bound the record goes to the file only, behind the queue's records, which are all
        // in the file first: the queue's last ones may be in memory only, the worker writing them as
        // they came.
        if (queue.size() > kDBQueueLimit && !m_state->keepingFile.empty() && KeepQueued(*m_state, table, false) &&
            AppendKept(*m_state, {FormatKeptRecord(item, "", "")}, false, error) == 1) {
            if (!m_state->overflowShown[table]) {
                m_state->overflowShown[table] = true;
                char text[768];
                snprintf(text, sizeof text, LoadResString(IDS_DB_QUEUE_FULL).c_str(),
                         static_cast<unsigned long long>(queue.size()), m_state->keepingFile.c_str());
                PostNotice(text, kNoticeError, kNoticeFlagClear, kModuleCaption, label, true);
            }
            return !flushPending;
        }
        while (queue.size() > kDBQueueLimit) {
            const MCALL_DB_ITEM& oldest = queue.front().item;
            char text[257];
            snprintf(text, sizeof text,
                     oldest.ItemKind == 0
                         ? "Margin call Item '%s[%s]' excluded due to queue overflow (queue size %llu)"
                         : "Portfolio log Item '%s[%s]' excluded due to queue overflow (queue size %llu)",
                     oldest.ClientCode, oldest.FirmCode, static_cast<unsigned long long>(queue.size()));
            ReleaseNotes(*m_state, queue.front());
            queue.pop_front();
            PostNotice(text, kNoticeError, kNoticeFlagClear, kModuleCaption, label, true);
        }
        queue.push_back({m_state->nextSequence++, std::move(item), "", false, {}, {}});
        // A record the worker cannot write as it comes (no worker, no connection, its table failing, a
        // batch that hangs) is in the keeping file before the caller goes on, and leaves it once its
        // commit is answered. What is written is the system's at once and outlives the terminal's
        // process; the worker flushes it to the disk once for all the records kept meanwhile
        // (FlushKept), which spares each notice of a pass a disk's turn. A file that failed is tried
        // again after a pause, not by every record.
        DB_WRITER_STATE& state = *m_state;
        if (!state.keepingFile.empty() && !WritesPromptly(state, table) &&
            (!state.keepFailedTick || GetTickCount() - state.keepFailedTick >= kDBKeptRewriteMs)) {
            const bool kept = KeepQueued(state, table, false);
            state.keepFailedTick = kept ? 0 : GetTickCount() | 1;
            return !kept || !flushPending;
        }
        return true;
    }();
    if (wake) m_worker.Wake();
}

size_t CVantrel_DBClient::GetQueueSize() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    size_t size = 0;
    for (const std::deque<DB_QUEUED_ITEM>& queue : m_state->queues) size += queue.size();
    return size;
}

// In the order they were queued, both tables together.
std::vector<MCALL_DB_ITEM> CVantrel_DBClient::GetQueuedItems() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    std::vector<const DB_QUEUED_ITEM*> all;
    for (const std::deque<DB_QUEUED_ITEM>& queue : m_state->queues) {
        for (const DB_QUEUED_ITEM& queued : queue) all.push_back(&queued);
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const DB_QUEUED_ITEM* a, const DB_QUEUED_ITEM* b) { return a->sequence < b->sequence; });
    std::vector<MCALL_DB_ITEM> items;
    for (const DB_QUEUED_ITEM* queued : all) items.push_back(queued->item);
    return items;
}

int CVantrel_DBClient::GetMsgTextSize(const std::string& column) const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    auto found = m_state->sizes.find(column);
    return found == m_state->sizes.end() ? kDefaultMsgTextSize : found->second;
}

void CVantrel_DBClient::SetPeriods(int reconnectMs, int stopWaitMs) {
    if (reconnectMs > 0) m_state->reconnectMs = reconnectMs;
    if (stopWaitMs > 0) m_state->stopWaitMs = stopWaitMs;
}

void CVantrel_DBClient::SetKeepingFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    if (path != m_state->keepingFile) CloseKeptFile(*m_state);
    m_state->keepingFile = path;
}

const std::string& CVantrel_DBClient::GetKeepingFile() const { return m_state->keepingFile; }

void CVantrel_DBClient::FlushKeptRecords() { FlushKept(*m_state); }

void CVantrel_DBClient::BreakConnectionForTest() {
    m_state->breakConnection = true;
    m_worker.Wake();
}

void CVantrel_DBClient::BeforeNextCommitForTest(std::function<void(CVantrel_DBConnection&)> action) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->beforeCommit = std::move(action);
}

