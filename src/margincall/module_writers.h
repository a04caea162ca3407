// The module's database writer and mail client for code that has no module object at hand: the module
// installs its forwarders while it exists; without them every call answers false or 0.
#pragma once

#include <cstddef>

class CVantrel_DBRowValues;

struct MODULE_WRITERS {
    bool (*enqueueMarginCall)(int kind, int subType, const char* text, const char* subject, const char* emails,
                              const CVantrel_DBRowValues& row, int time) = nullptr;
    bool (*enqueuePortfolioLog)(const CVantrel_DBRowValues& row, int time) = nullptr;
    int (*addMailMessage)(const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
                          int option, char* error, size_t errorSize) = nullptr;
};

// Replaces every forwarder at once; a default-constructed record uninstalls them.
void SetModuleWriters(const MODULE_WRITERS& writers);

bool EnqueueMarginCall(int kind, int subType, const char* text, const char* subject, const char* emails,
                       const CVantrel_DBRowValues& row, int time);
bool EnqueuePortfolioLog(const CVantrel_DBRowValues& row, int time);
int AddMailMessage(const char* to, const char* cc, const char* bcc, const char* subject, const char* body, int option,
                   char* error, size_t errorSize);
