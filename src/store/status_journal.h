// The status-change journal "Vantrel.dat" and the list it keeps: the changes of clients' margin levels,
// read back at start-up, appended to the journal's log by each marginal-calculation pass, folded into the
// journal on a thread of its own when the log grows long, and written whole at shut-down. The store owns
// one and hands its list to the table of status changes. Its writing and its log's appends and folds are
// in status_journal.cpp, its reading back at start-up in status_journal_read.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/journal_log.h"
#include "store/status_change.h"
#include "framework/host/data_objects.h"

class CVantrel_MarginRow;

// The longest journal the module reads back: the most a data object holds, and so the most it writes.
// A larger file is not a journal. Its log is read at any size.
constexpr int64_t kMaxJournalBytes = INT32_MAX;
// The size past which a pass's append starts folding the log into the journal, while the journal holds
// fewer entries than it holds records.
constexpr uint64_t kJournalFoldBytes = 16 * 1024 * 1024;
// The log's records a pass writes at a time (320 KiB), from one buffer reused for each chunk.
constexpr size_t kJournalAppendChunkRecords = 4096;
// A fold's cut of the log holds the log's lock for at most this many bytes of records that passes appended
// while it copied the rest, after at most this many rounds of copying them without it.
constexpr uint64_t kJournalCutLockedBytes = 64 * 1024;
constexpr int kJournalCutRounds = 8;
// The journal's work on the terminal's thread between passes (the entries turned into the terminal's
// fields, a fold's start) goes a slice at a time on a timer of that thread: a slice turns entries for at
// most this long on the wall clock, and the timer comes back this often while work is left.
constexpr int kJournalSliceMilliseconds = 8;
constexpr unsigned kJournalSliceTimerMilliseconds = 10;

// The log a start replays after the journal file: its records from `first` on, folds left out; `clears`
// when they empty the list.
struct REPLAYED_LOG {
    JOURNAL_LOG_CONTENT log;
    size_t first = 0;
    bool clears = false;
};

class CVantrel_StatusJournal {
public:
    CVantrel_StatusJournal() = default;
    CVantrel_StatusJournal(const CVantrel_StatusJournal&) = delete;
    CVantrel_StatusJournal& operator=(const CVantrel_StatusJournal&) = delete;
    // A fold in progress ends first.
    ~CVantrel_StatusJournal();

    CVantrel_StatusChange* AddStatusChange(const CVantrel_MarginRow& row, int view, int previousLevel,
                                           double previousValue);
    STATUS_CHANGE_LIST& GetStatusChanges() { return m_statusChanges; }
    void ClearStatusChanges() { m_statusChanges.clear(); }
    // Appends the journal's entries, numbered after those given already. False when the file is
    // missing, unreadable or damaged; the entries read before the damage stay. A file another program
    // holds is tried again a few times. A journal that was there but not read whole is kept under a
    // dated name beside it, and the user told where and how many entries were read. Its log is read at
    // any size; a log that extends another journal file is left out only when the journal holds its
    // entries, else kept under a dated name and said, unless the journal was damaged and the log
    // extends it as it stood whole: its entries are then read after the journal's and the loss said. A
    // fold in progress ends first.
    bool LoadStatusChanges();
    // Writes the whole list. The previous journal is replaced only by a file written whole, and never
    // while it is a journal that was not read whole and could not be kept: the list then goes to a
    // dated file beside it, and so do the later writes of the session. False when it could not be
    // written; the user is told once until a write succeeds again. The journal's log of appends goes
    // once the list is in the journal: what it held is in the file now. A fold in progress ends first.
    bool SaveStatusChanges() { return WriteJournalWhole(false); }
    // Once the journal was read (a write before would replace entries not read back yet), the entries
    // the journal does not hold yet are appended to its log, a chunk of records a write, with one flush,
    // so that the terminal dying, or the machine losing power, loses at most the pass in progress. Each
    // marginal-calculation pass calls it; a pass that changed nothing writes nothing. When the log
    // cannot take them the whole list is written instead. A log that passed its bound is folded into
    // the journal on a thread of its own (the entries turned into the terminal's fields on the
    // terminal's thread between passes, a slice at a time, the files written on the fold's thread), so
    // that it stays small however long the day; a fold that could not be written is said once, until
    // one succeeds.
    bool SaveChangedStatusChanges();
    // Work a pass left for the terminal's thread between passes (entries to turn into the terminal's
    // fields, a fold to start) waits for the slices' timer.
    bool JournalSlicesDue() const { return m_sliceTimer != 0; }
    // Does at once the work the slices' timer waits for, then waits for a fold of the log into the journal
    // to end, and says it when it failed.
    void WaitForJournalFold();
    // The dated file that keeps a journal not read whole; empty when none was made.
    const std::string& GetKeptJournalPath() const { return m_keptJournal; }
    // "Vantrel.dat" in the folder of the host's executable; empty when the path cannot be had.
    static std::string GetJournalPath();

    // Shut-down: writes the journal whole, then lets the list's data object go; the list stays until
    // it is cleared.
    void WriteAtShutDown();

private:
    // A name beside the journal that no file has: "Vantrel-YYYYMMDD-HHMMSS.dat", numbered when taken.
    static std::string DatedJournalName(const std::string& path);
    // Says in the host's message window and the log what became of a journal or its log.
    static void ShowJournalMessage(int id, const std::string& path, int entries, const std::string& kept);
    // Keeps a copy of a journal not read whole (true when made), telling the user where.
    void JournalNotReadWhole(const std::string& path, int entriesRead);
    bool ReadJournal();
    bool WriteJournalWhole(bool shutDown);
    // The journal (file and log) holds the list's first m_journalFileEntries entries.
    bool JournalHoldsListStart() const {
        return m_journalIsListStart && m_journalFileClearings == m_statusChanges.Clearings() &&
               m_journalFileEntries <= m_statusChanges.size();
    }
    // The journal now holds the whole list.
    void NoteListJournalled();
    // Its bytes, from a log that is there and was read whole; else false, the log said when it is there.
    bool ReadJournalLogBytes(const std::string& logPath, std::vector<char>* bytes);
    // What follows the log's last whole record: a record cut short is cut off and said, damage kept under
    // a dated name, said and cut off; a log without a sound header goes. False when the log is not to be
    // replayed (left as it is, or gone).
    bool SettleJournalLogEnd(const std::string& logPath, const JOURNAL_LOG_CONTENT& content);
    // The log of appends of the journal just read: replayed when it extends the file read (`base`), or
    // from the fold that wrote the file read; a last record cut short cut off and said. A log that
    // extends another file is held in `m_foreignLog` until the file's entries are read. The log whose
    // records from `replayed.first` on are replayed (folds left out), and whether they empty the entries
    // read from the file, come back through `replayed`.
    void ReadJournalLog(const std::string& path, const JOURNAL_IDENTITY& base, REPLAYED_LOG* replayed);
    // A log that could not be read whole is said, and left as it is for the next start.
    void JournalLogNotRead(const std::string& logPath, DWORD error);
    // A log that extends another journal file: removed when the entries read from `from` on hold every
    // entry it holds (a shut-down wrote the file and died before removing it), else kept under a dated
    // name and said.
    void SettleForeignJournalLog(const std::string& path, size_t from);
    // The log held in `m_foreignLog` beside a journal file the disk damaged (`entriesRead` entries read
    // from it, those that can be entries appended to the list from `from` on), when it extends that
    // journal as it stood whole: it names a journal file that held no fewer entries than were read. Its
    // entries are then appended after the file's, the user told that the journal was damaged and how
    // many of its entries are lost, and true comes back; else false, and the log stays held as another
    // journal's (or is left as it is when its own damaged end could not be kept).
    bool ReadLogOfDamagedJournal(const std::string& path, size_t from, int entriesRead);
    // The log of a journal that was not read whole is kept aside under a dated name: it extends a file
    // this session cannot vouch for.
    void PutJournalLogAside(const std::string& path);
    // The log's entries after its last emptying appended to the list; the journal is then what the list
    // begins with when the list was empty before the journal was read.
    void ReplayJournalLog(const REPLAYED_LOG& replayed, bool listWasEmpty);
    // The entry of the log's record appended to the list, numbered.
    void AddJournalLogEntry(const JOURNAL_LOG_CONTENT& log, size_t record);
    // Appends what the journal does not hold to its log; false when the log could not take it all
    // (then cut back to where it stood).
    bool AppendStatusChanges(const std::string& path);
    // Appends the bytes at the log's end and flushes them; the log is cut back to where it stood when
    // they did not all reach the disk. 0, or the failed step's error. Under the log's lock.
    DWORD AppendToJournalLog(const std::string& logPath, const std::string& bytes);
    // The same with the bytes a chunk at a time: `fill` appends the next chunk's bytes to its empty
    // buffer, and none once all were given. One flush after the last.
    DWORD AppendToJournalLog(const std::string& logPath, const std::function<void(std::string* chunk)>& fill);
    // The fold of the log into the journal: started by a pass whose append took the log past its
    // bound, run on its own thread, collected (its root freed, a failure said) by a later pass, or
    // waited for by whatever writes the journal whole or reads it.
    void StartJournalFold(const std::string& path);
    // The log's growth since the last fold past which a pass starts the next: the larger of the module's
    // bound and a record for each entry the journal file holds. Each fold then at least doubles the
    // journal, so that a day's folds are as few as the doublings of its entries and the work of turning
    // the whole journal into one object on the terminal's thread, fold after fold, adds up to a few times
    // the day's entries, not their square; and a start replays at most about as many records of the log
    // as it reads entries of the file.
    uint64_t JournalFoldBound() const;
    void CollectJournalFold(bool wait);
    static DWORD WINAPI JournalFoldThread(void* parameter);
    // The fold's writes; 0, or the failed step's error.
    DWORD FoldJournal();
    // The log cut to the records appended after those the new journal `folded` holds, under a header
    // naming it, in the log's place. The records appended while the cut copied are copied after them, a
    // round at a time, outside the log's lock too; the lock is held only for the last few (those past a
    // few rounds of passes that never stop) and for the move: a pass appends meanwhile without waiting
    // for the cut, and one that comes at its end waits only for the copy of those few and the move.
    DWORD CutJournalLog(const JOURNAL_IDENTITY& folded);
    void CloseJournalLog();
    // A log this session could not read, or not keep a copy of before cutting it, is left as it is: the
    // session writes the journal whole and never removes the log.
    void LeaveJournalLog();
    bool KeepUnreadJournal(const std::string& path);

    // Brings the list's data object up to the list's first `upTo` entries: the entries added since are
    // appended to it, or it is made anew after a clearing. With `until` (a performance counter's reading)
    // it stops there, a few dozen entries past it at most. False when the host did not take an entry;
    // nothing is kept then.
    bool UpdateJournalObject(size_t upTo = SIZE_MAX, int64_t until = 0);
    // The entries the journal (file and log) holds that the list's data object does not.
    size_t EntriesToTurn() const;
    // The log passed its bound since the last fold, and no fold runs.
    bool FoldDue() const { return !m_foldThread && m_journalLogBytes >= m_journalLogFoldedAt + JournalFoldBound(); }
    // After a pass's append: what it leaves to turn or to fold goes to the slices' timer, once a bound's
    // worth of entries waits or a fold is due. The pass does it itself only when no timer can be had, or
    // when the log grew a whole bound since a pass found the fold due: the terminal's thread gave the
    // slices no time between passes.
    void LeaveWorkBetweenPasses();
    // One slice of that work, turning entries until `until` (0: all of them); once every entry the log
    // holds is turned, a fold due starts (when the log holds the whole list) and the slices stop.
    void RunJournalSlice(int64_t until);
    void StopJournalSlices();
    static void CALLBACK JournalSliceTimer(HWND window, UINT message, UINT_PTR timer, DWORD time);

    STATUS_CHANGE_LIST m_statusChanges;
    // The journal was there but not read whole, and no copy of it is kept yet.
    bool m_journalToKeep = false;
    int m_journalEntriesRead = 0;
    std::string m_keptJournal;
    // The dated file the session's list went to instead of a journal it could not keep.
    std::string m_journalBeside;
    // The list as the journal's data object, of its first entries since the clearing counted: a write
    // turns only the entries added since the last one into the host's fields, not a long list each time.
    DATA_BUFFER m_journalObject;
    size_t m_journalObjectEntries = 0;
    uint64_t m_journalObjectClearings = 0;
    // The slices' timer on the terminal's thread; 0 when no work waits for it.
    UINT_PTR m_sliceTimer = 0;
    // What the journal file holds: the list's first entries, since the clearing counted, as last
    // written or read whole into an empty list.
    size_t m_journalFileEntries = 0;
    uint64_t m_journalFileClearings = 0;
    bool m_journalRead = false;
    bool m_journalFailureShown = false;
    // The journal (file and log) holds the list's first m_journalFileEntries entries; false when it
    // holds entries the list does not begin with (read into a list that held entries already).
    bool m_journalIsListStart = true;
    // The journal file the log extends, known once the file was read whole or written whole by this
    // session; until then the whole list is written. The log's handle and the bytes it holds whole
    // (0: no log yet).
    bool m_journalLogBaseKnown = false;
    JOURNAL_IDENTITY m_journalLogBase;
    // How many entries that file holds: the log's header says it, so that a start that finds the file
    // damaged knows how many the damage took.
    uint64_t m_journalLogBaseEntries = 0;
    HANDLE m_journalLog = INVALID_HANDLE_VALUE;
    uint64_t m_journalLogBytes = 0;
    bool m_journalLogLeft = false;
    // A fold's thread and the log's handle, bytes and base share the log, under this lock.
    std::mutex m_journalLogLock;
    // A fold in progress: its thread, the journal's path, the new journal's bytes (freed here once the
    // thread ended), the log's records they hold, and what the thread ended with.
    HANDLE m_foldThread = nullptr;
    HMODULE m_foldModule = nullptr;
    std::string m_foldPath;
    DATA_BUFFER m_foldRoot;
    uint64_t m_foldRecords = 0;
    uint64_t m_foldEntries = 0;
    DWORD m_foldError = 0;
    // The log's bytes when the last fold ended (or failed): the next one starts a bound past them.
    uint64_t m_journalLogFoldedAt = 0;
    // The log's bytes when a pass found the next fold due, not started since (0: none due).
    uint64_t m_foldDueAt = 0;
    bool m_foldFailureShown = false;
    std::unique_ptr<JOURNAL_LOG_CONTENT> m_foreignLog;
};

namespace storage_testing {
// Where the journal is read and written; empty: beside the host's executable.
void SetJournalPath(const std::string& path);
// How often a journal held by another program is tried at start-up, and what is done between tries
// (the default waits half a second).
void SetJournalOpenRetries(int tries, std::function<void()> wait);
// The log's size past which it is folded into the journal (0: the module's own bound).
void SetJournalFoldBytes(uint64_t bytes);
// Called on the fold's thread at each of its steps, outside the log's lock but for the last: the new
// journal written beside the old one (0), the fold record in the log (1), the new journal in place (2),
// the log's cut written beside it up to the records appended before it began, and again after each
// round that added those appended since (3), and with the last of them, under the lock (4).
void SetJournalFoldSteps(std::function<void(int step)> step);
// Called by a pass that found a fold's thread holding the log, with the seconds it waited for it.
void SetJournalLogWaits(std::function<void(double seconds)> wait);
// Called by a fold's cut of the log, under the log's lock, with the bytes of records it copied there.
void SetJournalLockedCuts(std::function<void(uint64_t bytes)> cut);
// Called after each slice of the journal's work between passes, and after such work a pass did itself
// (`inPass`), with its seconds on the wall clock, the entries it turned into the terminal's fields and
// whether it started a fold.
void SetJournalSlices(std::function<void(double seconds, size_t turned, bool foldStarted, bool inPass)> slice);
// While held, a pass's changes stay out of a journal that was read, as before it was: a benchmark takes
// passes without the journal by turns with passes with it.
void HoldPassesFromJournal(bool held);
}  // namespace storage_testing
