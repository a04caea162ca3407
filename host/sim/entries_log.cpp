// The terminal's log sink: every line is recorded as "source|line".
#include <string>

#include "hostsim.h"

using namespace hostsim;

namespace {

void Entry320_LogSink(const char* source, const char* line) {
    Sim().Record(320, Text(source) + "|" + Text(line));
}

}  // namespace

void InstallLogEntries(HOST_FUNCTION_TABLE& t) { SetHostEntry<320>(t, Entry320_LogSink); }
