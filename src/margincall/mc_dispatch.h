// The margin-call kinds and the two entry points that take a kind: whether a notice of a kind is due for
// a margin row under a send type, and sending it. Also the search for the kinds scheduled at a minute and
// the bounded formatting of the subsystem's writers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "delivery/delivery_port.h"

class CVantrel_MarginRow;
class CVantrel_StoredRows;

// Send types: every check, send and settings test carries one.
enum MCALL_SEND_TYPE : int {
    MCALL_AUTO = 0,        // the automatic road, with the repeat rules
    MCALL_SCHEDULED = 1,   // at a scheduled minute HHMM, passed as the value
    MCALL_MANUAL = 2,      // by hand to one client (also: does the condition still hold)
    MCALL_MANUAL_ALL = 3,  // by hand with one text common to several clients
};

// The kinds 0 to 11 in ascending order; every loop over kinds walks this list, so that a notice of a
// lower kind goes out before one of a higher kind for the same row.
extern const int kMarginCallKindList[];
extern const size_t kMarginCallKindListCount;

// The text dialog of a send by hand to one client: true when the user pressed Send; the text is edited
// in place. The dialog is a window of the layer above: the module hands it in with the send.
using MarginCallTextDialog = bool (*)(HWND owner, int kind, bool forSms, const char* clientCode, std::string& text);

// What a send needs from the module above it: the text dialog of a send by hand (null: nothing goes by
// hand), the store whose last pass told each firm's portfolio currency, whose decimals the amounts of
// kinds 0 and 1 take (null: none is known, and they take two), and the delivery port whose mail client
// and database writer carry the notice (empty: no e-mail goes and no record is queued).
struct MCALL_SEND_PORTS {
    MarginCallTextDialog dialog = nullptr;
    const CVantrel_StoredRows* stored = nullptr;
    DELIVERY_PORT delivery{};
};

// What a kind's test asks the settings besides the row: whether the kind's notices go to the row's firm
// under the test's send type, and whether they go to it automatically (the row's levels are then read as
// the settings set them).
struct MCALL_SEND_ANSWERS {
    bool sends = false;
    bool automatic = false;
};

// The kinds whose notices the settings let go to a firm's clients, bit k for kind k: automatically, and
// by hand (also the test whether a kind's condition still holds).
struct MCALL_FIRM_KINDS {
    uint16_t sendable = 0;
    uint16_t holdable = 0;

    // What a kind's test under send type 0 or 2 asks of the settings.
    MCALL_SEND_ANSWERS Answers(int kind, int sendType) const;
};

// The kinds of every firm, taken from the settings at once: a firm that names a leverage template
// answers by that template, any other firm as the template without a name (the other kinds do not ask
// the firm).
class MCALL_KINDS_OF_FIRMS {
public:
    static MCALL_KINDS_OF_FIRMS FromSettings();
    MCALL_FIRM_KINDS Of(const char* firm) const;

private:
    std::map<std::string, MCALL_FIRM_KINDS, std::less<>> m_templates;
    MCALL_FIRM_KINDS m_others;
};

// One due position of a kind that notifies a row's positions one by one: the sender sends its notice,
// named in the message-window line and composed for the position, and answers whether the position's
// entry of the row's memory is to be saved (the notice was taken and the send is not scheduled).
using MarginCallPositionCompose = std::function<void(const std::string& tmpl, std::string& out)>;
using MarginCallPositionSend = std::function<bool(const std::string& name, const MarginCallPositionCompose& compose)>;
// Walks the row's positions of the kind and hands each one due under the send type to `send`, saving the
// position's entry of the row's memory, at `now`, where `send` answers so.
using MarginCallPositionWalk = void (*)(CVantrel_MarginRow& row, int sendType, int64_t now,
                                        const CVantrel_StoredRows* stored, const MarginCallPositionSend& send);

// One margin-call kind, all its facts in one row (the table is kept in mc_kinds.cpp, a row for each
// kind in kind order):
// - whether its notice is due for a row under a send type with the settings' answers for it (the
//   connection is asked by the caller; the test is handed the kind, whose facts it reads), and the
//   market the kind belongs to;
// - for the kinds that notify a row's positions one by one (1 and 3), the walk over the row's due
//   positions (null: one notice for the row as a whole);
// - its title's string id;
// - the status or level its notice is about (the row's levels read as the automatic sending sets them),
//   for the kinds that have one (0, 2, 5 and 6), else null;
// - its template for a firm ("" the default parameter set), e-mail or SMS (SMS only where the kind's
//   use-SMS-template flag is on) and the status, and that flag;
// - its composer (5 and 6 the funds-adequacy variant of their set), true when some placeholder was found;
// - its subject's text for a firm and status, empty where the settings give none;
// - the status text of its message-window line, `extra` naming the position of kinds 1 and 3;
// - the notice memory a notice leaves in the row (null for kinds 1 and 3, which keep it per position;
//   the record it fills and the kind's notified flag are the kind's facts, settings/mcall_kind.h);
//   whether the values saved with its last notice still break its threshold (null: kinds that keep no
//   value to ask, which never stand);
// - whether its notices go to the broker's own users rather than the client: the copy addresses and
//   the kind's own UIDs, by SMS only under the kind's own switch, never into a client's file;
// - whether its notices are logged to the database, and the code of its column MCType.
// The table names each field of a row; a field a row leaves out is the kind's lack of it.
struct MCALL_KIND_ENTRY {
    bool (*check)(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
    MarginCallPositionWalk eachDuePosition = nullptr;
    int market;
    int titleId = 0;
    int (*status)(const CVantrel_MarginRow& row) = nullptr;
    const std::string& (*templateOf)(const char* firm, bool sms, const int* status) = nullptr;
    bool (*usesSmsTemplate)(const char* firm, const int* status) = nullptr;
    bool (*compose)(const std::string& tmpl, const CVantrel_MarginRow* row, const CVantrel_StoredRows* stored,
                    std::string& out) = nullptr;
    std::string (*subject)(const char* firm, const int* status) = nullptr;
    std::string (*statusText)(const CVantrel_MarginRow& row, const std::string& extra) = nullptr;
    void (*saveMemory)(CVantrel_MarginRow& row, int64_t now) = nullptr;
    bool (*stillStands)(CVantrel_MarginRow& row) = nullptr;
    bool toBroker = false;
    bool logged = false;
    int dbType = -1;
    // The kind's template is chosen by a status: without one no text of it is plain.
    bool templateByStatus = false;
    // The kind's templates are the parameter sets' own: with more than one set none is plain for all.
    bool templateOfParamSet = false;
};
// The kinds 0 to 11, one entry each in kind order.
extern const MCALL_KIND_ENTRY kMarginCallKindTable[];
extern const size_t kMarginCallKindTableCount;
// The kind's row; null for a number outside 0 to 11.
const MCALL_KIND_ENTRY* MarginCallKindEntry(int kind);
// Whether the kind's notices go to the broker's own users; false for a number outside 0 to 11.
bool IsMarginCallToBroker(int kind);
// The kind's number in the database writer's MCType column; -1 for a kind not recorded or out of range.
int MarginCallKindToDbType(int kind);

// `value` is the scheduled minute for send type 1, else null. False for every kind while the terminal
// is disconnected and "OfflineMode" is off, and for a number outside 0 to 11.
bool CheckMarginCallCriterion(int kind, int sendType, const int* value, CVantrel_MarginRow& row);
// The same under send type 0 or 2 for a caller that asked itself whether the terminal is connected or
// "OfflineMode" is on (`online`) and took the kinds of the row's firm: a pass asks once for a row's
// kinds, not once for each, and takes the settings once for all its rows.
bool CheckMarginCallCriterion(int kind, int sendType, CVantrel_MarginRow& row, bool online,
                              const MCALL_FIRM_KINDS& kinds);
// The sender of every kind (mc_senders.cpp): composes the kind's notice for the row as the kind's row
// of the table says, shows it, hands it to the channels and, unless the send is scheduled, writes the
// row's notice memory; nothing for a number outside 0 to 11. Callers test first. `text` is the common
// text of send type 3; the ports' dialog shows the texts of send type 2 (none for the other types:
// nothing goes by hand without one).
void SendMarginCall(int kind, int sendType, CVantrel_MarginRow& row, const std::string* text,
                    const MCALL_SEND_PORTS& ports);
// Who hears a notice that is due: SendMarginCall for the module, what a test stands in for a test.
using MarginCallSender = void (*)(int kind, int sendType, CVantrel_MarginRow& row, const std::string* text,
                                  const MCALL_SEND_PORTS& ports);
// The kinds whose notices the settings let go at all to a firm's clients under a send type (no value), bit
// k for kind k: every kind's test asks the settings so before it looks at the row, so a kind left out is
// due for none of the firm's rows and its test need not run.
uint16_t SendableMarginCallKinds(const char* firm, int sendType);
// The kind's market: 1002 for kinds 0 to 3, 1024 for kinds 4 to 11, -1 otherwise.
int GetMarginCallKindMarket(int kind);
// The kinds with a scheduled send at the minute (HHMM); kind 3 is never scheduled.
void CollectScheduledMarginCallKinds(int minute, std::set<int>& kinds);

// printf into a buffer of kPrintfBufferSize bytes, cut to fit and always terminated: at most
// min(count, kPrintfBufferSize) - 1 characters. The number written, or -1 when cut or the format failed.
constexpr size_t kPrintfBufferSize = 1024;
int PrintfToBuffer(char* buffer, size_t count, const char* format, ...);
