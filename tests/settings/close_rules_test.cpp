// Close-position rules: their order in the rule set, the instrument-list text and the INI sections
// that hold them.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "settings/close_rules.h"
#include "settings/ini_formats.h"
#include "settings/close_rules.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

using Section = std::map<std::string, std::string>;

// Each row is parsed and the parsed list is joined again, so one row checks both directions.
// Commas and line breaks both separate items, blank items vanish, and square brackets set the
// second member of the entry, which the join turns back into brackets. For example
// "SBER\r\nGAZP\n,," gives two entries and comes back as "SBER, GAZP", so the joined text need not
// equal the input.
TEST(RuleInstrumentList, ParseAndJoin) {
    struct Case {
        const char* text;
        std::vector<RULE_INSTRUMENT> expected;
        const char* joined;
    } cases[] = {
        {"SBER, [TQBR], GAZP", {{"SBER", false}, {"TQBR", true}, {"GAZP", false}}, "SBER, [TQBR], GAZP"},
        {"SBER\r\nGAZP\n,,", {{"SBER", false}, {"GAZP", false}}, "SBER, GAZP"},
        {"[ABCDEFGHIJKL]", {{"ABCDEFGHIJKL", true}}, "[ABCDEFGHIJKL]"},
        // Fourteen characters fit, the code is cut to twelve; fifteen empty the whole list.
        {"ABCDEFGHIJKLMN", {{"ABCDEFGHIJKL", false}}, "ABCDEFGHIJKL"},
        {"SBER,ABCDEFGHIJKLMNO,GAZP", {}, ""},
        {"", {}, ""},
        {" , ", {}, ""},
    };
    for (const Case& c : cases) {
        const std::vector<RULE_INSTRUMENT> list = ParseRuleInstrumentList(c.text);
        EXPECT_EQ(list, c.expected) << c.text;
        EXPECT_EQ(JoinAllRuleInstruments(list, ", ", false), c.joined) << c.text;
    }
    EXPECT_TRUE(ParseRuleInstrumentList(nullptr).empty());

    // This list is built by hand because parsing drops blank items, as the rows above show, and so
    // cannot give the empty second code that the flag of the join is about.
    const std::vector<RULE_INSTRUMENT> list = {{"A", false}, {"", false}, {"B", true}, {"C", false}};
    // With true the empty code is skipped, with false it leaves two separators in a row. Limit 3
    // cuts off C although just two codes stand before the dots, which fits a limit that counts
    // list entries, the skipped one included.
    EXPECT_EQ(JoinRuleInstruments(list, ";", true, 3), "A;[B];...");
    EXPECT_EQ(JoinRuleInstruments(list, ";", false, 10), "A;;[B];C");
    // Limit 0 writes no code, yet the separator still comes before the dots.
    EXPECT_EQ(JoinRuleInstruments(list, ";", false, 0), ";...");
}

// Sets just the fields that place a rule in the set, so the result serves both as a new rule and
// as the key for find and erase. The other fields keep what the constructor gives them.
CLOSE_POS_RULE NamedRule(int templateType, int closingType, const char* name) {
    CLOSE_POS_RULE rule;
    rule.TemplateType = templateType;
    rule.ClosingType = closingType;
    rule.SetName(name);
    return rule;
}

// The template type sorts before the closing type: T with types 1 and 2 comes ahead of A with
// types 2 and 0. Rules with equal types follow by name, so A precedes B although it was inserted
// later.
TEST(ClosePosRuleOrder, KeyAndAllClientsRules) {
    CLOSE_POS_RULE_SET rules;
    EXPECT_TRUE(rules.insert(NamedRule(0, 0, "AllClients")).second);
    // One all-clients rule per closing type, whatever its name.
    EXPECT_FALSE(rules.insert(NamedRule(0, 0, "Other")).second);
    EXPECT_TRUE(rules.insert(NamedRule(0, 1, "AllClients")).second);
    EXPECT_TRUE(rules.insert(NamedRule(2, 0, "B")).second);
    EXPECT_TRUE(rules.insert(NamedRule(2, 0, "A")).second);
    EXPECT_TRUE(rules.insert(NamedRule(1, 2, "T")).second);
    std::vector<std::string> order;
    // The closing type is not part of this text, so the two all-clients rules look the same here
    // although their closing types are 0 and 1.
    for (const CLOSE_POS_RULE& rule : rules) order.push_back(std::to_string(rule.TemplateType) + rule.Name);
    EXPECT_EQ(order, (std::vector<std::string>{"0AllClients", "0AllClients", "1T", "2A", "2B"}));
    // The argument is a closing type and the result is the PropPos that a loaded rule gets when
    // its section has no such key; the load tests below see 2, 1 and 0 for the types 0, 1 and 2.
    EXPECT_EQ(DefaultClosingMode(0), 2);
    EXPECT_EQ(DefaultClosingMode(3), 2);
    EXPECT_EQ(DefaultClosingMode(1), 1);
    EXPECT_EQ(DefaultClosingMode(2), 0);
    // Type 1 puts a letter into the section name and type 3 gives the plain prefix that type 0
    // rules have in the files below. An unknown type such as 7 loses even the underscore before
    // the rule's name.
    EXPECT_EQ(MakeClosePosRuleSectionName(1, "T"), "Vantrel2_ClosePosRules_M_T");
    EXPECT_EQ(MakeClosePosRuleSectionName(3, "T"), "Vantrel2_ClosePosRules_T");
    EXPECT_EQ(MakeClosePosRuleSectionName(7, "T"), "Vantrel2_ClosePosRulesT");
}

class CloseRulesTest : public testing::Test {
protected:
    std::string NewFile(const std::string& content) { return folder.NewFile("rules", ".ini", content); }
    // Reads the raw text of the keys without going through LoadClosePosRules, so a save is checked
    // by itself. A section that is not in the file gives an empty map.
    static Section Read(const std::string& file, const std::string& section) {
        Section map;
        ReadIniSectionToMap(map, file.c_str(), section.c_str());
        return map;
    }
    // The pointer leads into the set and is good only until that rule is erased or the set is
    // loaded again; null means that no rule has this key.
    const CLOSE_POS_RULE* Find(int templateType, int closingType, const char* name) const {
        auto it = rules.find(NamedRule(templateType, closingType, name));
        return it == rules.end() ? nullptr : &*it;
    }
    TempFolder folder;
    CVantrel_Settings settings;
    CLOSE_POS_RULE_SET rules;
};

// Codes lists the rules of closing type 0, while all-clients sections are found without being
// listed. The five rules are R1, " R2" and one AllClients for each closing type from 0 to 2.
// "Gone" is listed but has no section. The lower-case header shows that section names match in any
// case.
TEST_F(CloseRulesTest, LoadReadsListedRulesAndAllClients) {
    const std::string file = NewFile(
        "[Vantrel2_ClosePosRules]\nCodes=R1, R2,Gone\nCodesM=\n"
        "[Vantrel2_ClosePosRules_R1]\nTemplateType=1\nReserve=12.5\nPropPos=0\nSecOrder=SBER, [TQBR]\nCloseOrder=0\n"
        "QualClient=40\nUpToTargetFundsLevel=1\nAtUcpApplyToFutPos=1\n"
        "[Vantrel2_ClosePosRules_ R2]\nPropPos=1\nSecOrder=SBER\n"
        "[vantrel2_closeposrules_allclients]\nReserve=3\n"
        "[Vantrel2_ClosePosRules_M_AllClients]\n"
        "[Vantrel2_ClosePosRules_F_X]\nQualClient=40\n"
        "[Vantrel2_ClosePosRules_F_AllClients]\nTemplateType=1\nFutRiskParam=17\n");
    // Put in before the load to show that loading replaces the content of the set and does not add
    // to it.
    rules.insert(NamedRule(2, 0, "Stale"));
    ASSERT_TRUE(settings.LoadClosePosRules(file.c_str(), rules));
    ASSERT_EQ(rules.size(), 5u);

    const CLOSE_POS_RULE* r1 = Find(1, 0, "R1");
    ASSERT_NE(r1, nullptr);
    EXPECT_DOUBLE_EQ(r1->Reserve, 12.5);
    EXPECT_EQ(r1->PropPos, 0);
    EXPECT_EQ(r1->SecOrder, (std::vector<RULE_INSTRUMENT>{{"SBER", false}, {"TQBR", true}}));
    EXPECT_EQ(r1->CloseOrder, 0);
    EXPECT_DOUBLE_EQ(r1->QualClient, 40);
    EXPECT_EQ(r1->UpToTargetFundsLevel, 1);
    EXPECT_EQ(r1->AtUcpApplyToFutPos, 1);

    // The name keeps the blank after the comma; a rule with another mode ignores its instrument list.
    const CLOSE_POS_RULE* r2 = Find(2, 0, " R2");
    // The section of this rule has no TemplateType line, which makes it type 2, so the search has
    // to use 2. CloseOrder and QualClient are absent as well and show their defaults.
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r2->PropPos, 1);
    EXPECT_TRUE(r2->SecOrder.empty());
    EXPECT_EQ(r2->CloseOrder, 2);
    EXPECT_DOUBLE_EQ(r2->QualClient, 1e50);

    const CLOSE_POS_RULE* all = Find(0, 0, "AllClients");
    ASSERT_NE(all, nullptr);
    EXPECT_DOUBLE_EQ(all->Reserve, 3);
    EXPECT_EQ(all->PropPos, 2);
    const CLOSE_POS_RULE* allM = Find(0, 1, "AllClients");
    ASSERT_NE(allM, nullptr);
    EXPECT_EQ(allM->PropPos, 1);

    // Nothing lists the type-2 rule X, and AllClients of type 2 is a template by its own key.
    EXPECT_EQ(Find(2, 2, "X"), nullptr);
    const CLOSE_POS_RULE* allF = Find(1, 2, "AllClients");
    ASSERT_NE(allF, nullptr);
    EXPECT_EQ(allF->FutRiskParam, 17);
    EXPECT_EQ(Find(2, 0, "Stale"), nullptr);
    EXPECT_EQ(Find(2, 0, "Gone"), nullptr);

    // An empty file name is refused and leaves the five rules in place, unlike a path to a file
    // that does not exist, which counts as a successful load of nothing.
    EXPECT_FALSE(settings.LoadClosePosRules("", rules));
    EXPECT_EQ(rules.size(), 5u);
    // A file without rules (or none at all) empties the set.
    EXPECT_TRUE(settings.LoadClosePosRules(folder.File("missing.ini").c_str(), rules));
    EXPECT_TRUE(rules.empty());
}

// Closing type 2 defaults PropPos to 0, and that is the mode in which SecOrder is read, so the
// list is kept here without a PropPos line. QualClient=40 is ignored because the rule is of
// template type 2; R1 above, of type 1, keeps the same line.
TEST_F(CloseRulesTest, DerivativesRuleDefaults) {
    const std::string file =
        NewFile("[Vantrel2_ClosePosRules]\nCodesF=X\n[Vantrel2_ClosePosRules_F_X]\nQualClient=40\nSecOrder=SBER\n");
    ASSERT_TRUE(settings.LoadClosePosRules(file.c_str(), rules));
    const CLOSE_POS_RULE* x = Find(2, 2, "X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->PropPos, 0);
    EXPECT_EQ(x->FutRiskParam, 6);
    EXPECT_DOUBLE_EQ(x->QualClient, 1e50);
    EXPECT_EQ(x->SecOrder, (std::vector<RULE_INSTRUMENT>{{"SBER", false}}));
}

TEST_F(CloseRulesTest, SaveWritesTheKeysOfEachTypeAndDropsRemovedRules) {
    const std::string file = NewFile(
        "[Vantrel2_ClosePosRules]\nCodes=A\nCodesM=R,S\n"
        "[Vantrel2_ClosePosRules_A]\nTemplateType=1\n"
        "[Vantrel2_ClosePosRules_M_R]\nTemplateType=1\nReserve=20\n"
        "[Vantrel2_ClosePosRules_M_S]\nTemplateType=1\n"
        "[Other]\nKey=kept\n");
    ASSERT_TRUE(settings.LoadClosePosRules(file.c_str(), rules));
    // This changes the set only; the section of R stays in the file until the save removes it.
    rules.erase(NamedRule(1, 1, "R"));
    CLOSE_POS_RULE futures = NamedRule(2, 2, "F1");
    futures.QualClient = 40;  // never kept by a type-2 rule
    futures.FutRiskParam = 18;
    futures.SecOrder = {{"SBER", false}, {"Si", true}};
    rules.insert(futures);
    // Forty characters go in, and the rule is listed and found again under the first 32.
    CLOSE_POS_RULE longName = NamedRule(2, 0, "0123456789012345678901234567890123456789");
    longName.Reserve = 1.005;
    rules.insert(longName);
    settings.SaveClosePosRules(rules, file.c_str());

    // The names follow the order of the set: A has template type 1 and so stands before the long
    // name of type 2, although a digit sorts before a letter.
    EXPECT_EQ(Read(file, "Vantrel2_ClosePosRules"),
              (Section{{"Codes", "A,01234567890123456789012345678901"}, {"CodesM", "S"}, {"CodesF", "F1"}}));
    EXPECT_TRUE(Read(file, "Vantrel2_ClosePosRules_M_R").empty());
    EXPECT_EQ(Read(file, "Other"), (Section{{"Key", "kept"}}));
    // Whole sections are compared, so a surplus key fails the test too. PropPos is 2 because the
    // rule was made in code; since it is written out, it survives the reload, where an absent key
    // would give 0 for this closing type.
    EXPECT_EQ(Read(file, "Vantrel2_ClosePosRules_F_F1"),
              (Section{{"TemplateType", "2"}, {"Reserve", "0.00"}, {"PropPos", "2"}, {"SecOrder", "SBER, [Si]"},
                       {"UseOnlyFixedFutList", "0"}, {"CloseOrder", "2"}, {"QualClient", "40.00"},
                       {"FutRiskParam", "18"}}));
    EXPECT_EQ(Read(file, "Vantrel2_ClosePosRules_A"),
              (Section{{"TemplateType", "1"}, {"Reserve", "0.00"}, {"PropPos", "2"}, {"SecOrder", ""},
                       {"UseOnlyFixedFutList", "0"}, {"CloseOrder", "2"}, {"UpToTargetFundsLevel", "0"},
                       {"AtUcpApplyToFutPos", "0"}, {"AtUcpApplyToFutPosWithoutSpotPos", "0"},
                       {"UseOnFutMarket", "0"}}));

    CLOSE_POS_RULE_SET again;
    ASSERT_TRUE(settings.LoadClosePosRules(file.c_str(), again));
    EXPECT_EQ(again.size(), 4u);
    auto f1 = again.find(NamedRule(2, 2, "F1"));
    ASSERT_NE(f1, again.end());
    EXPECT_DOUBLE_EQ(f1->QualClient, 1e50);
    EXPECT_EQ(f1->PropPos, 2);
    EXPECT_NE(again.find(NamedRule(2, 0, "01234567890123456789012345678901")), again.end());
}

// Rule sections damaged at random, one rule at a time: no crash, no hang, and every other rule loads
// as it was written.
TEST_F(CloseRulesTest, MutatedRuleSectionsKeepTheOtherRules) {
    const char* const names[] = {"R0", "R1", "R2", "R3", "R4"};
    auto body = [](int i) {
        return "TemplateType=1\nReserve=" + std::to_string(i) + ".5\nPropPos=0\nSecOrder=SBER, [TQBR]\nCloseOrder=0\n";
    };
    // A fixed seed repeats the same damage on each run of a build, so the round number in a
    // failure message is enough to find the case again.
    std::mt19937 random(4122);
    for (int round = 0; round < 100; ++round) {
        const int spoiled = static_cast<int>(random() % 5);
        std::string content = "[Vantrel2_ClosePosRules]\nCodes=R0,R1,R2,R3,R4\n";
        for (int i = 0; i < 5; ++i) {
            std::string text = body(i);
            if (i == spoiled) {
                const size_t at = random() % text.size();
                // The rounds take turns: overwrite one byte with any value, insert 1 to 2000 equal
                // digits, or delete a stretch. The deletion length stays below the rest of the
                // text, so at least its last character remains.
                switch (round % 3) {
                    case 0: text[at] = static_cast<char>(random() % 256); break;
                    case 1: text.insert(at, std::string(1 + random() % 2000, static_cast<char>('0' + random() % 10))); break;
                    default: text.erase(at, random() % (text.size() - at));
                }
            }
            // The extra line break keeps the next header on a line of its own even when the damage
            // has hit the final line break of this text.
            content += std::string("[Vantrel2_ClosePosRules_") + names[i] + "]\n" + text + "\n";
        }
        CLOSE_POS_RULE_SET loaded;
        ASSERT_TRUE(settings.LoadClosePosRules(NewFile(content).c_str(), loaded)) << round;
        for (int i = 0; i < 5; ++i) {
            // The damaged rule may load with other values or not at all, so nothing is asked of
            // it.
            if (i == spoiled) continue;
            auto it = loaded.find(NamedRule(1, 0, names[i]));
            ASSERT_NE(it, loaded.end()) << round << " " << names[i];
            EXPECT_DOUBLE_EQ(it->Reserve, i + 0.5) << round;
            EXPECT_EQ(it->SecOrder, (std::vector<RULE_INSTRUMENT>{{"SBER", false}, {"TQBR", true}})) << round;
        }
    }
}

}  // namespace
