// The terminal's log sink: every line is recorded as "source|line".
#include <string>

#include "hostsim.h"

using namespace hostsim;

namespace {

void Entry320_LogSink(const char* source, const char* line) {
    SIM_RECORD(host_entry::LogSink, Text(source) + "|" + Text(line));
}

}  // namespace

void InstallLogEntries(HOST_FUNCTION_TABLE& t) { SetHostEntry<host_entry::LogSink>(t, Entry320_LogSink); }
