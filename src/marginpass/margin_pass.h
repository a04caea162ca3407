// The margin pass: the host's marginal-calculation passes and the margin row of each reported client,
// whether the host's data have settled, "Margin Call" mode's state and the tick's scheduler, the
// depo-limit rows that touch short positions and the module's base currency. The module owns one and
// forwards its host callbacks and commands to it; the pass shows no window of its own: what it changes
// in the module's menu and windows, and the mode's switch with its message, go through the links the
// module gives it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/host/host_rows.h"
#include "margincall/mc_dispatch.h"
#include "records/client_keys.h"
#include "records/sorted_keys.h"

class CVantrel_MarginRow;
class CVantrel_Settings;
class CVantrel_StatusChange;
class CVantrel_StorageController;
struct HOST_CLIENT_RECORD;
struct HOST_DEPO_POS_ROW;

using PASS_CLIENT_SET = SORTED_KEYS<FIRM_CLIENT_TAG>;
using PASS_ROW_SET = SORTED_KEYS<FIRM_CLIENT_TAG_KIND>;

// The periods that tell whether the host's data have settled, in whole seconds, as the settings give
// them: "SilentPeriodSeconds", "MaxSilentPeriodSeconds" and "LimitChangeMiliSeconds".
struct SETTLING_PERIODS {
    int64_t silent = 0;
    int64_t maxSilent = 0;
    int64_t limitChange = 0;

    static SETTLING_PERIODS FromSettings();
};

// True while the host's data have not settled: the pass started too soon after the connection (or the
// last reload of the host's data), or the last limit change lies too close to the last tick. Times in
// seconds; without periods, those of the settings now.
bool IsTooEarlyForMarginCalls(const SETTLING_PERIODS& periods, int64_t passStart, int64_t connection,
                              int64_t lastDataChange, int64_t lastTick);
bool IsTooEarlyForMarginCalls(int64_t passStart, int64_t connection, int64_t lastDataChange, int64_t lastTick);
// The limit kind under which the margin row of a client key is stored.
int GetClientHostKind(const FIRM_CLIENT& key);

// Whether a local time of day HHMMSS lies in one of the "Margin Call" mode schedule's windows.
bool IsInMarginCallSchedule(int time);
// The minutes HHMM whose first second lies after `previous` and not after `now`, in the order they
// began: each minute once, across midnight too; none when the clock went back.
std::vector<int> MinutesBetween(time_t previous, time_t now);

// What the pass needs of the module that owns it. The storage and the settings outlive the pass's work.
struct MARGIN_PASS_LINKS {
    CVantrel_StorageController* storage = nullptr;
    CVantrel_Settings* settings = nullptr;
    // The module's menu and toolbar follow the pass's state.
    std::function<void()> updateMenuState;
    // A status change was stored: the windows that show status changes learn of it.
    std::function<void(CVantrel_StatusChange* change)> statusChanged;
    // "Margin Call" mode switched with its message and menu check (reason as the module's switch takes).
    std::function<void(bool on, int reason)> switchMode;
    // A notice that is due, to its kind's sender.
    MarginCallSender sendMarginCall = SendMarginCall;
    // What carries the notices (handed to the senders with each), whose writer's kept records go to the
    // disk at the end of each pass.
    DELIVERY_PORT delivery{};
};

// What a pass's rows read of the settings, taken when the pass starts: a pass goes on with the values it
// started with, as the module's runs do, and no row asks the settings again.
struct MARGIN_PASS_SETTINGS {
    SETTLING_PERIODS settling;
    bool offlineMode = false;
    // "DisableSendAfterTempImprove" is off: the snapshots of eased conditions are kept.
    bool keepSnapshots = true;
    // Kind 11 sends: the rows store the gross volume of their earlier trades.
    bool grossVolume = false;
    // The host's "hightlight-ucp-mode": which view of a row of market type 1 is journalled.
    int highlightUcpMode = 0;
    // The log takes a line per row.
    bool logRows = false;
    // The kinds whose notices the settings let go to each firm's clients: a row's tests read them.
    MCALL_KINDS_OF_FIRMS kinds;

    static MARGIN_PASS_SETTINGS FromSettings();
};

// The margin-call kinds whose notices the settings let go to a firm's clients, bit k for kind k: sent
// automatically, and asked whether their condition still holds (by hand).
using MARGIN_PASS_KINDS = MCALL_FIRM_KINDS;

class CVantrel_MarginPass {
public:
    explicit CVantrel_MarginPass(MARGIN_PASS_LINKS links);
    CVantrel_MarginPass(const CVantrel_MarginPass&) = delete;
    CVantrel_MarginPass& operator=(const CVantrel_MarginPass&) = delete;

    // ----- the marginal-calculation pass (host events 16, 32 and 17) and its rows
    void OnStartMarginalCalculation();
    void OnCalculateMarginalRow(const char* firm, const char* client, const char* currency, const char* tag, int kind,
                                int requestArgument);
    // The same for the host's record of the row, each code read as a terminated text of its field.
    void OnCalculateMarginalRow(const HOST_CLIENT_RECORD& record, int requestArgument);
    void OnStopMarginalCalculation();

    // ----- what tells whether the host's data have settled
    void NoteConnection(time_t now) { m_connectionTime = now; }
    void NoteTick(time_t now) { m_lastTickTime = now; }
    // A limit row arrived: while margin rows exist, the host's data count as changed at the last tick.
    void NoteDataChange();
    // Linked codes were reset: the sets' copies are taken from the rows again when the next pass ends.
    void MarkPassSetsStale() { m_passMembersChanged = true; }

    // ----- depo-limit rows
    void OnDepoLimit(const HOST_DEPO_POS_ROW& row);
    void OnDepoLimitKill(const HOST_DEPO_POS_ROW& row);

    // ----- "Margin Call" mode and the tick's scheduler
    bool IsMarginCallModeOn() const { return m_marginCallMode != 0; }
    // True when the mode changed.
    bool SetMarginCallMode(bool on);
    // The mode by the schedule's edges, the scheduled sends of every minute since the previous tick,
    // the quiet template reload. Times in seconds; a previous tick of 0 means none.
    void RunSchedule(int64_t now, int64_t previousTick);
    int RunScheduledTask(int kind, int minute);

    // ----- the pass's state
    time_t GetPassStartTime() const { return m_passStartTime; }
    time_t GetConnectionTime() const { return m_connectionTime; }
    time_t GetLastTickTime() const { return m_lastTickTime; }
    PASS_CLIENT_SET& GetPassClientSet() { return m_passClientSet; }
    PASS_ROW_SET& GetPassRowSet() { return m_passRowSet; }
    // A reader that copies the pass's clients only when it first needs them: `copy(reader)` is called
    // before a pass or the shut-down changes them, so that its copy is what they were when it asked.
    // A reader is called once, and forgotten then or when it forgets itself.
    void WatchPassClients(void* reader, void (*copy)(void* reader));
    void ForgetPassClientsReader(void* reader);
    // The module goes: the readers take their copies, and the pass's sets are emptied (the firm maps go
    // with the store).
    void Clear();

private:
    // The texts of a row's firm and tag, as the row's report gave them.
    struct ROW_CODES {
        const char* firm;
        const char* tag;
    };
    // `connected`: the host's connection as the row's report found it. The settings are those the pass
    // took when it started.
    void ProcessMarginRow(CVantrel_MarginRow* row, const ROW_CODES& codes, bool settled, bool connected);
    // A row's work once its firm, currency and tag are noted. It and the steps below are inlined where
    // they are called, in the pass's own source: calls a row at a time cost the pass a few per cent.
    inline __attribute__((always_inline)) void WorkOnRow(const char* firm, const PADDED_CLIENT_CODE& client,
                                                         const char* tag, int kind, int requestArgument);
    void ReadEarlierTrades();
    // What the pass noted of the firm it reports goes, in the store and here: the kinds its settings
    // let send. The next row notes them afresh.
    void ForgetFirmNotes();
    void NoteRowInPass(CVantrel_MarginRow& row);
    // The pass's end for its members: the sets built again when they changed.
    void EndPassMembers();
    // The watching readers take their copies of the pass's clients, which are about to change.
    void CopyForPassClientsReaders();
    void NoteStatusChange(CVantrel_MarginRow& row, int view, int previousLevel, double previousValue);
    const MARGIN_PASS_KINDS& KindsOfFirm(const CVantrel_MarginRow& row);
    // The steps of one row's work (`ProcessMarginRow`) after the host answered its portfolio request.
    struct RowWork;
    // The derivatives levels of notices a row had before its values changed.
    struct DERIVATIVES_SEND_LEVELS {
        bool changed = false;
        int level = 0;
        int openLevel = 0;
    };
    inline __attribute__((always_inline)) void ProcessSpotPortfolio(RowWork& work);
    inline __attribute__((always_inline)) void ProcessSpotMargin(RowWork& work);
    inline __attribute__((always_inline)) void ProcessDerivatives(RowWork& work);
    void CheckDerivativesKinds(RowWork& work, const DERIVATIVES_SEND_LEVELS& before);
    void DropShortPositionEntries(const HOST_DEPO_POS_ROW& row, bool force);

    MARGIN_PASS_LINKS m_links;
    CVantrel_StorageController* m_storage;
    int m_marginCallMode = 0;
    time_t m_lastTickTime = 0;
    time_t m_connectionTime = 0;
    time_t m_lastDataChangeTime = 0;
    time_t m_passStartTime = 0;
    PASS_CLIENT_SET m_passClientSet;
    PASS_ROW_SET m_passRowSet;
    std::vector<std::pair<void*, void (*)(void*)>> m_passClientsReaders;
    // The pass's members. Each reported row takes the mark of the store's pass generation, and the two
    // sets above are built from the marks when a pass ends, only if its members differ from the pass
    // before's (a row joined or left, a row's types changed, linked codes were reset) or the sets were
    // changed from outside: a pass that reports the same rows as the one before leaves them untouched.
    // Their readers (commands, dialogs, the scheduler) run between passes, so a pass never shows them
    // half built.
    bool m_passOpen = false;
    bool m_passMembersChanged = true;
    // Distinct rows reported by the current (or last) pass, by the one before, and the current pass's
    // rows that the one before reported too.
    size_t m_passMembers = 0;
    size_t m_lastPassMembers = 0;
    size_t m_passMembersKept = 0;
    // The sets' sizes as last built; and whether some entry was built with a type the host had not
    // given yet, which a row may learn at any time.
    size_t m_builtRowCount = 0;
    size_t m_builtClientCount = 0;
    bool m_builtWithUnsetTypes = false;
    MARGIN_PASS_SETTINGS m_settings;
    // The kinds the settings let send to the clients of one firm, automatically and by hand (the test
    // whether a kind's condition still holds), as the pass took them: those of the firm of the row before,
    // found again only when the firm changes. The firm's code-table index; `m_kindsTaken` false: none yet.
    MARGIN_PASS_KINDS m_kinds;
    uint16_t m_kindsFirmIndex = 0;
    bool m_kindsTaken = false;
    // When the scheduler last reloaded the message templates; 0: not since the module was loaded.
    int64_t m_lastTemplateReload = 0;
};
