// The host maker's mail library, ZAZEV.DLL: mail channels that send messages through an SMTP server.
// The module links it; the library does its own SMTP dialogue, queueing and logging.
#pragma once

#include <windows.h>

#include <cstdint>

#ifndef ZAZEV_API
#define ZAZEV_API __declspec(dllimport)
#endif

// Size of the error buffers the library writes into, terminator included.
constexpr int kZazevErrorSize = 513;

// Called by the library with an error text whenever a channel reports one, on a thread of its choice;
// the second argument is the library's own and is not used.
typedef void (*ZAZEV_ERROR_HANDLER)(const char* text, void* reserved);

extern "C" {
// Makes a channel; non-zero and its id in *id when made, else 0 with a reason in the error buffer.
ZAZEV_API int YMLCreateId(int* id, char* error);
// Gives the channel its error handler; non-zero when the channel exists.
ZAZEV_API int YMLSetErrorHandlerIdEx(int id, ZAZEV_ERROR_HANDLER handler, char* error);
// Starts the channel against an SMTP server without a login; non-zero when the channel is up, else 0
// with a reason (possibly empty) in the error buffer.
ZAZEV_API int YMLStartId(int id, const char* server, uint16_t port, const char* sender, char* error);
// The same with SMTP authentication.
ZAZEV_API int YMLStartIdEx(int id, const char* server, uint16_t port, const char* login, const char* password,
                           const char* sender, char* error);
// Stops the channel and forgets it.
ZAZEV_API int YMLStopId(int id);
// Accepts a message for sending: recipients, copies and hidden copies as address lists separated by
// ";" or ",". Non-zero when accepted, else 0 with a reason in the error buffer.
ZAZEV_API int YMLAddMsgIdEx(int id, const char* to, const char* cc, const char* bcc, const char* subject,
                            const char* body, int64_t option, char* error, int reserved);
// Makes the library log into the file at the level, with rotation and the number of files it keeps.
ZAZEV_API int LogEnableEx(const char* file, int level, BYTE rotation, int depth);
}
