// Lines for the terminal's message window from code that owns no window: the closing engine, the
// settings, the client model and the margin calls' channels and writers. The core installs a sink at
// start-up that hands every line to the terminal; a test installs one that records what it was told.
// With no sink installed a line goes straight to the terminal's message window, as the core's sink
// sends it, so nothing below the dialogs calls the window itself. Worker threads post notices too:
// a sink is installed before any worker starts and uninstalled after the last one stopped.
#pragma once

#include <string>

// The kinds of line the message window shows.
constexpr int kNoticeInformation = 1;
constexpr int kNoticeWarning = 2;
constexpr int kNoticeError = 3;

// The terminal's flag that follows the kind; its meaning is the terminal's own, and each line
// passes the value it always passed.
constexpr int kNoticeFlagClear = 0;
constexpr int kNoticeFlagSet = 1;

struct NOTICE {
    const char* text;
    int kind;            // kNoticeInformation, kNoticeWarning or kNoticeError
    int flag;            // kNoticeFlagClear or kNoticeFlagSet
    const char* source;  // the module's caption
    const char* label;   // the area the line is about: "Closing", "Margin Call", the mail library's...
    bool fromWorker;     // posted from a worker thread (or a path the terminal treats as one)
};

using NoticeSink = void (*)(const NOTICE& notice);

// Installs the sink that takes every notice from now on (null: none); returns the one it replaces.
NoticeSink SetNoticeSink(NoticeSink sink);

// Hands the notice to the installed sink, else puts it into the terminal's message window.
void PostNotice(const NOTICE& notice);
void PostNotice(const char* text, int kind, int flag, const char* source, const char* label,
                bool fromWorker);

// The terminal's message window itself: what the core's sink does with a notice.
void ShowNoticeInMessageWindow(const NOTICE& notice);

// Whether a line of this key is to be said: true the first time since the module started (or since
// ForgetSaidLines), false after. A fact that every order of a run would repeat (its comment sent cut) is
// said once. User-interface thread only.
bool FirstTimeSaid(const std::string& key);
void ForgetSaidLines();
