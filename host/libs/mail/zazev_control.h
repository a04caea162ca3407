// What tests and the main job tell the stand-in of the mail library, besides its seven operations.
#pragma once

#include "platform/zazev.h"

extern "C" {
// The folder each accepted message is written to as an .eml file; created when missing. Without one
// the stand-in writes to the folder "outbox" of the current folder.
ZAZEV_API void ZazevSetOutbox(const char* folder);
// The terminal's language (its primary language id), in which the stand-in's errors are written: Russian
// (LANG_RUSSIAN) or English, which it speaks until told.
ZAZEV_API void ZazevSetLanguage(int language);
// The day each message is dated (YYYYMMDD) at the machine's time of day, as the terminal's clock runs
// on its trade date; 0 (the start) dates them by the machine's clock alone.
ZAZEV_API void ZazevSetDate(int date);
// The next `count` channel starts fail with the text (an empty text gives a failure without reason).
ZAZEV_API void ZazevRefuseStarts(int count, const char* text);
// The next `count` messages are refused with the text.
ZAZEV_API void ZazevRefuseMessages(int count, const char* text);
// Reports an error on a channel as the library does later, through the channel's error handler;
// non-zero when the channel has one.
ZAZEV_API int ZazevReportError(int id, const char* text);
// What the stand-in was asked: starts (with and without a login), stops, messages written and the
// last log settings. The login of the last authenticated start is kept; its password never is.
struct ZAZEV_COUNTS {
    int creates;
    int starts;
    int loginStarts;
    int stops;
    int messages;
    int logEnables;
    int liveChannels;
    char lastLogin[64];
    char lastServer[128];
    int lastPort;
    char logFile[260];
    int logLevel;
    int logRotation;
    int logDepth;
    // Messages written whose subject or an address came with a line end: the stand-in writes it as a
    // blank, while a real library may take what follows for a header of its own.
    int headerLineBreaks;
};
ZAZEV_API void ZazevGetCounts(ZAZEV_COUNTS* counts);
// Forgets every channel, refusal, count, the outbox and the language.
ZAZEV_API void ZazevReset();
}
