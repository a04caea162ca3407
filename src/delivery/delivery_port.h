// What the layers above send through delivery: a notice's record for the database log and its e-mails,
// the closing's portfolio log, and the records the writer keeps on disk taken to the disk itself. The
// module owns the database writer and the mail client, fills one port with them once and hands it down:
// to the margin calls' senders (MCALL_SEND_PORTS), the margin pass (MARGIN_PASS_LINKS) and the closing
// (CLOSING_PORTS); a test fills one with the clients it makes. A port without a client answers as that
// client answers when it cannot take anything: nothing is queued, no e-mail goes, nothing is flushed.
#pragma once

#include <cstddef>

class CVantrel_DBClient;
class CVantrel_DBRowValues;
class CVantrel_MailClient;

struct DELIVERY_PORT {
    // The module's, which outlive every holder of the port; null: none.
    CVantrel_DBClient* writer = nullptr;
    CVantrel_MailClient* mail = nullptr;

    // True when the writer queued the record; false without a writer.
    bool EnqueueMarginCall(int kind, int subType, const char* text, const char* subject, const char* emails,
                           const CVantrel_DBRowValues& row, int time) const;
    bool EnqueuePortfolioLog(const CVantrel_DBRowValues& row, int time) const;
    // The mail client's result; without a mail client 0, with the text that the mail is not connected
    // naming `to` in the error buffer.
    int AddMessage(const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
                   int option, char* error, size_t errorSize) const;
    // The records the writer keeps on disk go to the disk itself; nothing without a writer.
    void FlushKeptRecords() const;
};
