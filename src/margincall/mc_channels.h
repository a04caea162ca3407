// The channels of a composed margin-call notice: e-mail through the mail client, trader messages and
// SMS transactions to the client's user ids, UID message files in the configured folders and a record
// for the database writer, these two through the delivery port handed in. Everything runs on the host's
// user-interface thread; a failed channel is shown in the host's message window and never stops the
// others.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "delivery/delivery_port.h"

class CVantrel_MarginRow;

// Error buffers of the channels hold this many characters and a terminator.
constexpr size_t kChannelErrorSize = 512;
// Trader messages go in pieces of this many characters.
constexpr size_t kTraderMessagePiece = 900;
// The shortest SMS piece; a longer declared text field makes the pieces longer.
constexpr size_t kSmsPieceLength = 140;

// Delivers one notice; nothing when a text is missing, and a channel whose text is empty (the body for
// e-mail, trader messages and UID files, the SMS text for SMS) carries nothing. True when at least one
// channel took it: an e-mail handed to the mail client, a trader message or SMS sent, a UID file written
// or a record queued for the database log (none without the port's writer).
bool SendMCallNotice(const DELIVERY_PORT& delivery, CVantrel_MarginRow& row, int kind, int subType,
                     const std::string* subject, const std::string* body, const std::string* smsText);
// Whether the notice has a text to send: its body, or its SMS text where the kind goes by SMS. One without
// (its templates could not be read, or are empty) tells its reader nothing, and is not said to be sent.
bool HasNoticeText(int kind, const std::string& body, const std::string& smsText);
// Whether the kind's notices go by SMS: the channel is on, and for a kind that goes to the broker's own
// users its own switch too.
bool MarginCallSmsOn(int kind);
// SMS is the only channel on for the kind: its common text is then the SMS template.
bool SmsOnlyChannel(int kind);

// Without an addressee the copy list is the addressee. Without the port's mail client nothing goes, and
// the error says the mail is not connected.
bool SendMCallByEmail(const DELIVERY_PORT& delivery, const char* to, const char* subject, const char* body, char* error,
                      size_t errorSize);
bool SendMCallByTraderMsg(int uid, const char* body, char* error, size_t errorSize);
bool SendMCallBySMS(int uid, const char* text, char* error, size_t errorSize);
// True only when at least one folder got the file. Client codes that cannot stand in a file name
// inside the folder are refused. The copies by e-mail go through the port's mail client.
bool SendMCallByUIDFile(const DELIVERY_PORT& delivery, const char* clientCode, int time, const std::vector<int>& uids,
                        const char* body, char* error, size_t errorSize);

// The UID message file name "%sMsg%08d%06d%04d-%s.txt"; false for a client code that holds path or
// other characters a file name cannot have, or is empty.
bool MakeUIDFileName(const std::string& folder, int date, int time, int counter, const char* clientCode,
                     std::string& name);
