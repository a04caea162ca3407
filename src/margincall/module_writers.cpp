/*
 * Passes margin-call, portfolio-log and mail requests on to the forwarders installed last, held in
 * one record for the whole process.
 */
#include "margincall/module_writers.h"

namespace {
MODULE_WRITERS g_writers;
}

void SetModuleWriters(const MODULE_WRITERS& writers) { g_writers = writers; }

bool EnqueueMarginCall(int kind, int subType, const char* text, const char* subject, const char* emails,
                       const CVantrel_DBRowValues& row, int time) {
    // The pointer is tested first, so a missing writer and a refused record both give false and
    // the caller can't tell them apart.
    return g_writers.enqueueMarginCall && g_writers.enqueueMarginCall(kind, subType, text, subject, emails, row, time);
}

bool EnqueuePortfolioLog(const CVantrel_DBRowValues& row, int time) {
    return g_writers.enqueuePortfolioLog && g_writers.enqueuePortfolioLog(row, time);
}

int AddMailMessage(const char* to, const char* cc, const char* bcc, const char* subject, const char* body, int option,
                   char* error, size_t errorSize) {
    return g_writers.addMailMessage ? g_writers.addMailMessage(to, cc, bcc, subject, body, option, error, errorSize)
                                    : 0;
}
