// What a rollover puts before the user in the middle of a run. The engines show no window: each asks
// through the ports its caller hands it (rollover/common/rollover_ports.h), so the run dialogs and a test drive
// a run alike. Without a callback a question takes the answer the user's refusal gives (each place says
// which), and a notice that only tells is passed over.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class RolloverQuestion {
    // ----- the position rollover
    kAllClientsDisabled,      // tells (OK): no selected client is allowed; the run stops
    kNoPositions,             // tells (OK): nothing to roll; the run stops
    kDonorsWithoutPositions,  // Yes: the donors without a margin row are left out; No (refused): the run stops
    kDonorsFileUnreadable,    // tells (OK): the donors' file does not open; the run stops
    kDonorsFileEmpty,         // tells (OK): the donors' file names no donor; the run stops
    kOrderAlreadySent,        // Yes: rolled all the same; No: the position is declined; Cancel (refused): stops
    kDonorsAssetsShort,       // Yes: the side goes on with what is covered; No (refused): that side stops
    kNotEnoughAssets,         // tells (OK): once per run, the shortfalls go to the message window
    // ----- the FX rollover
    kFxOrdersExist,           // own buttons: remove, ignore or cancel (refused: cancel)
    kFxNoConnection,          // tells (OK): active orders cannot be killed offline; the run stops
    kFxConfirmRemove,         // OK: the active orders are killed; Cancel (refused): the run stops
    // ----- the rollover orders
    kConfirmTransactions,     // Yes: the orders of several clients go out; No (refused): nothing is sent
    kExportFileUnopened,      // tells (OK): the export file does not open; nothing is written
    kExportOverwrite,         // OK: the export replaces the file; Cancel (refused): nothing is written
    kExportOrdersLeftOut,     // tells (OK): orders the file's lines cannot carry were left out
};

// One question: its place, the owner window the engine was given (may be null), the text, the
// caption's resource string and the box's flags; `buttons` (id, resource string of the text) when the
// question offers buttons of its own.
struct ROLLOVER_QUESTION {
    RolloverQuestion question;
    HWND owner = nullptr;
    std::string text;
    int captionId = 0;
    UINT flags = 0;
    std::vector<std::pair<int, int>> buttons;
};

// The answer as a message box gives it (IDOK, IDYES, IDNO, IDCANCEL or a button's own id).
using RolloverAskCallback = std::function<int(const ROLLOVER_QUESTION& question)>;

// The answer of `ask`, or `refused` without a callback.
inline int AskRollover(const RolloverAskCallback& ask, const ROLLOVER_QUESTION& question, int refused) {
    return ask ? ask(question) : refused;
}
