/*
 * Passes each call on to the database writer or the mail client the port holds, and gives the
 * answer itself when that pointer is null.
 */
#include "delivery/delivery_port.h"

#include <cstdio>

#include "delivery/db_client.h"
#include "delivery/mail_client.h"
#include "framework/host/resources.h"
#include "resources/resource.h"

bool DELIVERY_PORT::EnqueueMarginCall(int kind, int subType, const char* text, const char* subject,
                                      const char* emails, const CVantrel_DBRowValues& row, int time) const {
    return writer && writer->EnqueueMarginCall(kind, subType, text, subject, emails, row, time);
}

bool DELIVERY_PORT::EnqueuePortfolioLog(const CVantrel_DBRowValues& row, int time) const {
    return writer && writer->EnqueuePortfolioLog(row, time);
}

int DELIVERY_PORT::AddMessage(const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
                              int option, char* error, size_t errorSize) const {
    if (mail) return mail->AddMessage(to, cc, bcc, subject, body, option, error, errorSize);
    // The resource text is the format and takes `to` as its argument. snprintf cuts the result to
    // errorSize and terminates it; a null or zero-sized buffer is left alone.
    if (error && errorSize) snprintf(error, errorSize, LoadResString(IDS_MAIL_NOT_CONNECTED).c_str(), to ? to : "");
    return 0;
}

void DELIVERY_PORT::FlushKeptRecords() const {
    if (writer) writer->FlushKeptRecords();
}
