// What must hold on every day the runner plays, whatever the book: rules of the trade checked against the
// simulated terminal's own tables, the transactions it received and the outputs of the day, never against
// the module's own reckoning. Each rule counts the cases it looked at; a breach names its step and rows
// and fails the day.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "hostsim.h"

namespace runner {

struct Day;
class Report;

// The outputs of the day's margin-call notices, as the day's end reads them.
struct NoticeOutputs {
    std::vector<std::string> mailRecipients;  // each e-mail's "To:" header
    std::vector<std::string> uidFiles;        // the UID message files' names
    std::vector<std::string> traderMessages;  // the arguments of each trader message ("UID|...|text")
    std::vector<std::string> databaseRows;    // "date | time | kind | client | firm | subject"
    std::vector<HostMessageLine> messageLines;  // the message window of the whole day
};

class DayRules {
public:
    // Before a step plays: the terminal's tables as the step finds them.
    void BeforeStep(Day& day);
    // After it: what the step planned and sent, against the tables as it found them.
    void AfterStep(Day& day, const std::string& verb, const std::string& args);
    // The day's notices against their outputs (at the day's end).
    void CheckNotices(Day& day, const NoticeOutputs& outputs);
    // "What must hold", each rule with its cases and breaches, into the summary; false when the day
    // breached a rule.
    bool Show(Day& day) const;

    struct Breach {
        int step;          // 0: the day's end
        std::string what;  // the rows and what is wrong with them
    };
    struct Rule {
        const char* id;
        const char* statement;
        std::set<std::string> cases;  // what the rule looked at, each once
        std::vector<Breach> breaches;
    };

private:
    void CheckCollectors(Day& day);
    void CheckDonor(Day& day);
    void CheckClosing(Day& day);
    void CheckOrders(Day& day);
    void AddBreach(Rule& rule, int step, const std::string& what);
    // The units of the security the client held as the step began (its own firm's rows of kind 0).
    double Held(const HostMarket& market, const std::string& client, const std::string& secCode) const;

    std::vector<Rule> m_rules = {
        {"donor", "after a margin rollover, each security it covered leaves the donor at 0 or above and at most one lot "
                  "above its need, unless the window says that the offers ran out",
         {}, {}},
        {"closing", "every client a closing planned is within its trigger after its orders, or is counted as not closed "
                    "in full; a client at its template's target is not counted",
         {}, {}},
        {"collectors", "every position row of a client lies among the rows the walk from the client's first row reaches",
         {}, {}},
        {"notices", "every notice the message window reports as sent is in an output of its client, and no channel's "
                    "output holds more notices of a client than the window reported sent and not failed there",
         {}, {}},
        {"lots", "every order's quantity is a whole number of lots, and no client sells more than it holds", {}, {}},
    };
    Rule& RuleById(const char* id);

    // The tables as the step found them.
    std::vector<SimDepoPosition> m_depo;
    std::vector<SimMoneyPosition> m_money;
    size_t m_sentBefore = 0;
    size_t m_marginOrdersSeen = 0;               // rows of the margin rollover window's orders already checked
    std::vector<std::string> m_closingChecked;   // the close-positions dialog's lines already checked
    std::set<std::string> m_hiddenRows;          // rows already found out of the walk
    std::vector<std::pair<int, size_t>> m_messageEnds;  // the message window's size after each step
    std::set<std::string> m_donors;              // clients that sell as the donor of a rollover
    std::map<int, std::string> m_stepTexts;      // each step as the book writes it
    // The notices' channels switched on after each step: e-mail, by user id, the database log.
    static constexpr int kMail = 1, kUid = 2, kDatabase = 4;
    std::map<int, int> m_channels;
    int ChannelsOn(int step) const {
        const auto found = m_channels.find(step);
        return found == m_channels.end() ? 0 : found->second;
    }
    std::string StepText(int step) const {
        const auto found = m_stepTexts.find(step);
        return found == m_stepTexts.end() ? std::string() : found->second;
    }
};

}  // namespace runner
