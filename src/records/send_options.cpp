/*
 * Keeps a sending schedule in memory and carries it between a settings file and
 * MCALL_SEND_OPTIONS. Reading turns "hh:mm" text into numbers through ParseScheduleTimes, and
 * writing turns them back through FormatScheduleTimes. The calls for a single slot wrap their keys
 * as slot 0 and hand over to the Ex calls, which do the file work and skip a slot whose key is
 * empty.
 */
#include "records/send_options.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "records/static_tables.h"
#include "framework/support/ini_file.h"
#include "framework/host/text_utils.h"

namespace {

constexpr int kMaxTimeItemLength = 5;  // "hh:mm"

bool Given(const char* text) { return text && *text; }

std::string ReadLongValue(const char* file, const char* section, const char* key) {
    std::vector<char> buffer;
    GetIniString(file, section, key, buffer);
    // An empty vector may give a null data pointer, from which a std::string must not be built.
    return buffer.empty() ? std::string() : std::string(buffer.data());
}

}  // namespace

bool MCALL_SEND_OPTIONS::IsChecked(int slot) const {
    // Looks the slot up without operator[], which would add an entry; a slot never set counts as
    // unchecked.
    const auto found = scheduleOn.find(slot);
    return found != scheduleOn.end() && found->second;
}

void MCALL_SEND_OPTIONS::SetChecked(int slot, bool checked) { scheduleOn[slot] = checked; }

void MCALL_SEND_OPTIONS::SetTimes(const std::set<int>& newTimes) { times = newTimes; }

bool MCALL_SEND_OPTIONS::HasTime(int hhmm) const { return times.count(hhmm) != 0; }

const std::string& MCALL_SEND_OPTIONS::GetText(int slot) const {
    const auto found = subjects.find(slot);
    // The shared empty text outlives the call, so a reference can be returned for an unknown slot
    // too.
    return found != subjects.end() ? found->second : g_emptyString;
}

void MCALL_SEND_OPTIONS::SetText(int slot, const std::string& text) {
    // Trim gets a NUL-terminated copy, so the caller's text stays as it is.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    subjects[slot] = Trim(buffer.data());
}

std::set<int> MakeSingleLevelSet() { return {0}; }

bool ParseScheduleTimes(const char* text, std::set<int>& times, bool* everyItemRead) {
    if (everyItemRead) *everyItemRead = true;
    std::vector<std::string> items;
    if (!SplitStringToList(&items, text, kMaxTimeItemLength, ',', true)) {
        // A text of blanks and commas holds no item to read; a longer item ended the split.
        if (everyItemRead) *everyItemRead = !text || strspn(text, " \t,") == strlen(text);
        return false;
    }
    // An item that cannot be read is passed over and the later ones are still taken, so
    // "09:30,24:00" adds 930 and reports that not every item was read.
    for (const std::string& item : items) {
        long hour = -1;
        long minute = -1;
        const bool read = sscanf(item.c_str(), "%02ld:%02ld", &hour, &minute) == 2 && hour >= 0 && hour <= 23 &&
                          minute >= 0 && minute <= 59;
        // 09:30 becomes 930 and 23:59 becomes 2359; a time given twice is held once.
        if (read) times.insert(static_cast<int>(hour * 100 + minute));
        else if (everyItemRead) *everyItemRead = false;
    }
    return !times.empty();
}

// The set is sorted, so the text runs from the earliest time to the latest: 1800 and 930 give
// "09:30,18:00". Each item has the five characters that ParseScheduleTimes accepts.
std::string FormatScheduleTimes(const std::set<int>& times, bool withBlank) {
    std::string text;
    for (const int time : times) {
        if (!text.empty()) text += withBlank ? ", " : ",";
        char item[32];
        snprintf(item, sizeof item, "%02ld:%02ld", static_cast<long>(time / 100), static_cast<long>(time % 100));
        text += item;
    }
    return text;
}

void ReadSendOptionsEx(const char* file, const char* section, const std::map<int, std::string>& flagKeys,
                       const char* timesKey, const std::map<int, std::string>& subjectKeys,
                       MCALL_SEND_OPTIONS& options) {
    // A null times key stops the whole read, while an empty one only leaves the times already in
    // the options untouched.
    if (!Given(file) || !Given(section) || flagKeys.empty() || subjectKeys.empty() || !timesKey) return;
    for (const auto& [slot, key] : flagKeys) {
        if (key.empty()) continue;
        options.SetChecked(slot, ReadIniFlag(section, key.c_str(), 0, file));
    }
    if (*timesKey) {
        std::set<int> times;
        const std::string text = ReadLongValue(file, section, timesKey);
        bool everyItemRead = true;
        ParseScheduleTimes(text.c_str(), times, &everyItemRead);
        // The note carries both the text as found and the times that could be read from it, since
        // those are what the options will hold.
        if (!everyItemRead) NoteUnreadableIniValue(section, timesKey, text, kIniTimesOfDay, FormatScheduleTimes(times, false));
        // Replaces the earlier times even when nothing was read, so a missing value clears the
        // schedule.
        options.SetTimes(times);
    }
    for (const auto& [slot, key] : subjectKeys) {
        if (key.empty()) continue;
        options.SetText(slot, ReadLongValue(file, section, key.c_str()));
    }
}

void ReadSendOptions(const char* file, const char* section, const char* flagKey, const char* timesKey,
                     const char* subjectKey, MCALL_SEND_OPTIONS& options) {
    // Null must be turned away before the keys are wrapped, because the maps build a std::string
    // from each of them.
    if (!file || !section || !flagKey || !timesKey || !subjectKey) return;
    ReadSendOptionsEx(file, section, {{0, flagKey}}, timesKey, {{0, subjectKey}}, options);
}

void WriteSendOptionsEx(const MCALL_SEND_OPTIONS& options, const char* file, const char* section,
                        const std::map<int, std::string>& flagKeys, const char* timesKey,
                        const std::map<int, std::string>& subjectKeys) {
    // Unlike the read, empty key maps or a null times key do not stop the write; just their part
    // is left out.
    if (!Given(file) || !Given(section)) return;
    for (const auto& [slot, key] : flagKeys) {
        if (key.empty()) continue;
        // A slot without an entry is written as "0", so the file gets an explicit value for every
        // named key.
        WriteIniString(section, key.c_str(), options.IsChecked(slot) ? "1" : "0", file);
    }
    if (Given(timesKey)) {
        WriteIniString(section, timesKey, FormatScheduleTimes(options.GetList(), false).c_str(), file);
    }
    for (const auto& [slot, key] : subjectKeys) {
        if (key.empty()) continue;
        WriteIniString(section, key.c_str(), options.GetText(slot).c_str(), file);
    }
}

void WriteSendOptions(const MCALL_SEND_OPTIONS& options, const char* file, const char* section, const char* flagKey,
                      const char* timesKey, const char* subjectKey) {
    if (!file || !section || !flagKey || !timesKey || !subjectKey) return;
    WriteSendOptionsEx(options, file, section, {{0, flagKey}}, timesKey, {{0, subjectKey}});
}
