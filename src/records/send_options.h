// The sending schedule of a margin-call kind: per slot a flag for sending by schedule and an e-mail
// subject, and one list of minutes of the day (hour * 100 + minute) shared by the slots.
#pragma once

#include <map>
#include <set>
#include <string>

struct MCALL_SEND_OPTIONS {
    std::set<int> slots;
    std::map<int, bool> scheduleOn;
    std::set<int> times;
    std::map<int, std::string> subjects;

    MCALL_SEND_OPTIONS() = default;
    explicit MCALL_SEND_OPTIONS(const std::set<int>& slotSet) : slots(slotSet) {}

    bool IsChecked(int slot) const;
    void SetChecked(int slot, bool checked);
    const std::set<int>& GetList() const { return times; }
    void SetTimes(const std::set<int>& newTimes);
    bool HasTime(int hhmm) const;
    const std::string& GetText(int slot) const;
    void SetText(int slot, const std::string& text);
};

// {0}: the slot set of every one-slot kind.
std::set<int> MakeSingleLevelSet();

// Adds the "hh:mm" items of a comma-separated text to the set; false (set unchanged) when an item is
// longer than 5 characters or no item remains; true when the set holds a time afterwards.
// `everyItemRead`, when given, tells whether every item read as a time of day.
bool ParseScheduleTimes(const char* text, std::set<int>& times, bool* everyItemRead = nullptr);
// "hh:mm" joined by ", " (with the blank) or ",".
std::string FormatScheduleTimes(const std::set<int>& times, bool withBlank);

void ReadSendOptions(const char* file, const char* section, const char* flagKey, const char* timesKey,
                     const char* subjectKey, MCALL_SEND_OPTIONS& options);
void ReadSendOptionsEx(const char* file, const char* section, const std::map<int, std::string>& flagKeys,
                       const char* timesKey, const std::map<int, std::string>& subjectKeys,
                       MCALL_SEND_OPTIONS& options);
void WriteSendOptions(const MCALL_SEND_OPTIONS& options, const char* file, const char* section, const char* flagKey,
                      const char* timesKey, const char* subjectKey);
void WriteSendOptionsEx(const MCALL_SEND_OPTIONS& options, const char* file, const char* section,
                        const std::map<int, std::string>& flagKeys, const char* timesKey,
                        const std::map<int, std::string>& subjectKeys);
