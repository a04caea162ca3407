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
struct ListedOrder;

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
    // The figures of the notices' records and the closing's log against the passes' (at the day's end).
    void CheckValues(Day& day);
    // The notices' texts against the templates and the clients' short rows (at the day's end).
    void CheckNoticeTexts(Day& day, const NoticeOutputs& outputs);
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

    // A table of rows the module collects per client, as the step found it.
    struct OwnedRow {
        std::string owner, id;
        bool operator==(const OwnedRow& other) const { return owner == other.owner && id == other.id; }
    };
    struct OwnedTable {
        int id;
        const char* name;
        std::vector<OwnedRow> rows;
    };

private:
    static std::vector<OwnedTable> Tables(const HostMarket& market);
    void CheckCollectors(Day& day);
    void CheckWalks(Day& day);
    void CheckDonor(Day& day);
    // The units of the security the margin rollover's overnight lenders hold in whole lots.
    double LendersOffer(const HostMarket& market, const std::string& partner, const std::string& donor,
                        const std::string& code, const std::vector<std::string>& overnightClasses, double minimalValue) const;
    // One of the donor's orders in the margin rollover window.
    struct DonorOrder {
        std::string id, secCode, account;
        bool sells, overnight;
        double units;
    };
    void CheckDonorAccounts(Day& day, const std::string& donor, const std::string& partner, const std::vector<DonorOrder>& orders,
                            double minimalValue);
    void CheckMarginShorts(Day& day, const std::string& donor, const std::map<std::pair<std::string, std::string>, double>& boughtBack);
    static double AboveNeed(const HostMarket& market, const std::string& code, int lot, double lastOvernightUnits, double minimalValue);
    void CheckClosing(Day& day);
    struct ClosingSays {
        std::set<std::string> short_;                  // the clients named short of assets on the stock market
        std::map<std::string, std::string> skipped;    // client: the lines naming its skipped positions
    };
    ClosingSays StepClosingSays(Day& day) const;
    void CheckClosingSaw(Day& day, const std::string& client, const std::vector<ListedOrder>& own, const ClosingSays& says);
    void CheckCriterionClosing(Day& day);
    void CheckDerivativesPlan(Day& day, const std::vector<ListedOrder>& orders, const std::vector<std::string>& qtyTexts);
    void CheckPlanLots(Day& day, const std::vector<ListedOrder>& orders, const std::vector<std::string>& qtyTexts, const char* what);
    void RecordPass(Day& day);
    void CheckShortNotices(Day& day, const std::vector<HostMessageLine>& lines);
    // The pass steps and clients ("CODE [FIRM]") whose notices of short positions the module may hold back
    // for a retry, with the step each line of the window was said in; into `due`, those whose retry delay has
    // passed as a whole pass begins.
    std::set<std::pair<int, std::string>> ShortNoticesHeld(const std::vector<HostMessageLine>& lines, const std::vector<int>& stepOfLine,
                                                           std::set<std::pair<int, std::string>>* due) const;
    void CheckSpareLot(Day& day, const std::string& client, const std::vector<ListedOrder>& own, double target);
    void CheckOrders(Day& day);
    void CheckShortRollover(Day& day);
    void AddBreach(Rule& rule, int step, const std::string& what);
    // The units of the security the client held as the step began: its own firm's rows of the limit kind
    // that holds the most (each kind's rows are the same holding as of another settlement day).
    double Held(const HostMarket& market, const std::string& client, const std::string& secCode) const;

    std::vector<Rule> m_rules = {
        {"donor", "after a margin rollover, each security it covered leaves the donor at 0 or above and at most one lot "
                  "above its need, unless the lenders' overnight orders take every whole lot that clients owing nothing hold; "
                  "it sells from an account that holds the security where one does, and borrows overnight only what all its "
                  "accounts together lack",
         {}, {}},
        {"closing", "every client a closing planned or chose by its funds level is within its trigger after its orders, or "
                    "is counted as not closed in full; a client at its template's target is not counted, and none outside "
                    "the closing's bounds is planned for; no order of a client's last position could be a lot smaller (the odd "
                    "pieces beside its whole closing: left out) and the client still reach its target; a derivatives closing's orders "
                    "each close part or all of a holding of their account, and bring its net positions within the template's "
                    "reserve (or close every holding they touch), not a lot further",
         {}, {}},
        {"collectors", "every position row of a client lies among the rows the walk from the client's first row reaches, "
                       "a step whose closing or margin rollover planned for a client read every row of its run, and a closing "
                       "that leaves a client beyond its trigger or short of assets plans a sell of every security its rows hold a "
                       "whole lot of, but those it said it skipped; a margin rollover buys back every short of its clients' rows "
                       "(of those judged by their funds), but for a client it said it lacked the assets for and a short it said it "
                       "could not roll over",
         {}, {}},
        {"notices", "every channel switched on for a client carries each notice the message window reports sent there "
                    "to each of its recipients, also those the window did not report, as the client's fullest channel shows "
                    "them (its notices of short positions, which the log of notices keeps none of, beside those the log keeps), "
                    "and no recipient holds more than the window reported sent to it and not failed; a pass that sends notices "
                    "of the stock market notifies each short row of a client judged by its funds by the pass's end, unless the client's "
                    "notices of short positions found no channel and wait out the retry delay the window named, after which a whole "
                    "pass notifies them; with the window's line off, each channel that carries the client's notices names each such "
                    "row by the pass's end",
         {}, {}},
        {"lots", "every order's quantity is a whole number of lots, and no client sells or plans to sell more than it holds", {}, {}},
        {"values", "each record of a notice of the portfolio's valuation carries the client's assets, initial, minimal and "
                   "corrected margins, and each of a notice of the margin level its assets and margin level, as the terminal's "
                   "rows gave them at a pass, a client's records in the order of its passes; each row of the closing's log the "
                   "client's assets (and margins, judged by its funds) at a pass before that closing; each order a closing "
                   "plans is valued at its units times a price the closing may give it (the side's quote or the last price, "
                   "moved by the closing's spread and to the price step, or the price it shows), within the rounding shown; "
                   "a notice's text that a template of the day gives names its own client, and one of a short position a "
                   "security and account the client was short in at a pass or a step's end, no more often to a recipient than the message "
                   "window named that position",
         {}, {}},
        {"internal", "a position rollover of short positions borrows for the shorts of a security what the internal "
                     "clients' shares of their holdings leave of them (all of them, each client its own, without internal "
                     "closing), each short's rest in whole lots: no less, and less than a lot more per short; a run that "
                     "finds no short is a case of its own",
         {}, {}},
    };
    Rule& RuleById(const char* id);

    // The rule of values (rules_values.cpp): what the terminal's rows give each client of a pass, as the
    // pass step finds them.
    struct Figures {
        int step = 0;
        std::string firm, client;
        int clientType = 0;
        double assets = 0, start = 0, minimal = 0, corrected = 0, level = 0;
    };
    void RecordFigures(Day& day);
    const Figures* FiguresAgreeing(const std::string& firm, const std::string& client, int from, int before,
                                   const double (&shown)[5]) const;
    std::string FiguresText(const std::string& firm, const std::string& client, int from, int before, const double (&shown)[5]) const;
    void NoteClosingLog(Day& day);
    void CheckPlanValues(Day& day, const std::vector<std::string>& lines, size_t at, const char* what);
    void CheckValuesAfter(Day& day);
    void RecordShortRows(const std::vector<SimDepoPosition>& rows);
    std::set<std::string> m_shortRows;  // "CLIENT:SECURITY:ACCOUNT" of each short row a pass or a step's end found
    std::vector<Figures> m_figures;
    std::vector<std::string> m_valuedClosing, m_valuedCriterion;  // the plans' lists already valued
    std::vector<std::pair<int, size_t>> m_closingLogEnds;          // each closing's step and the log's rows after it

    // The tables as the step found them.
    std::vector<SimDepoPosition> m_depo;
    std::vector<SimMoneyPosition> m_money;
    size_t m_sentBefore = 0;
    size_t m_callsBefore = 0;                    // the terminal's record of the module's calls before the step
    std::vector<OwnedTable> m_tables;
    std::set<std::string> m_planned;             // the clients the step's closing or margin rollover planned orders for
    size_t m_marginOrdersSeen = 0;               // rows of the margin rollover window's orders already checked
    std::vector<std::string> m_closingChecked;   // the close-positions dialog's lines already checked
    std::set<std::string> m_hiddenRows;          // rows already found out of the walk
    std::vector<std::pair<int, size_t>> m_messageEnds;  // the message window's size after each step
    std::set<std::string> m_donors;              // clients that sell as the donor of a rollover
    // A position rollover of short positions whose orders have not been sent yet, and with internal closing
    // its internal clients and their shares.
    bool m_shortRollover = false;
    std::map<std::string, double> m_internalShares;
    std::map<int, std::string> m_stepTexts;      // each step as the book writes it
    std::map<int, std::pair<double, double>> m_clocks;  // each step's module clock as it begins and ends, in seconds
    // The short rows each pass step found that its notices of short positions cover: step: "CODE [FIRM]":
    // securities.
    std::map<int, std::map<std::string, std::set<std::string>>> m_shortsAtPass;
    // The notices' channels switched on after each step: e-mail, UID files, trader messages, the database log.
    static constexpr int kMail = 1, kUidFile = 2, kTraderMessage = 4, kDatabase = 8;
    std::map<int, int> m_channels;
    bool m_noticeLineOff = false;  // some step had the message window's line of each notice off
    int m_silentChannels = -1;      // the channels switched on in every such step
    std::set<int> m_silentSteps;    // the steps with that line off
    std::map<std::string, int> m_outputSteps;                // each UID file's and e-mail's name: the step it showed after
    std::vector<std::pair<int, size_t>> m_traderMessageEnds;  // the trader messages after each step
    std::set<std::string> m_failedFor;  // "e-mail CLIENT", "user id CLIENT": a channel the window said failed for the client
    std::set<std::pair<int, std::string>> m_shortsHeld;  // the pass steps and clients whose notices of short positions wait out a retry
    // The short positions the notices' texts named in each channel to a client ("channel recipient|CLIENT":
    // security: the first step it was named in, 0 for an e-mail, which its sender may write steps later), and the
    // steps whose UID files or trader messages hold a notice; the rows of silent passes each channel must cover.
    using ShortTexts = std::map<std::string, std::map<std::string, int>>;
    void CheckSilentShortNotices(Day& day, const ShortTexts& named, const std::set<int>& sending);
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
