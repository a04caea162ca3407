// The terminal's log sink: every line is recorded as "source|line".
#include <string>

#include "hostsim.h"

namespace {

void Entry320_LogSink(const char* source, const char* line) {
    HostSim::Instance().Record(320, std::string(source ? source : "(null)") + "|" + (line ? line : "(null)"));
}

}  // namespace

void InstallLogEntries(HOST_FUNCTION_TABLE& t) { SetHostEntry<320>(t, Entry320_LogSink); }
