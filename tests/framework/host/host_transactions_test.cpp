// The searches over a class's transaction forms and the reasons they give when nothing fits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/host/front_client.h"
#include "host_test.h"

namespace {

// One row of a case's class. AddClass turns the rows into simulated forms in vector order, so the
// position a search reports is the index of the row in the list.
struct Form {
    int kind;
    int flags;
    bool enabled;
    int extra;
    bool displayedQty;
};

class TransactionSearchTest : public HostTest {
protected:
    // Builds the one class these tests search, which is why they pass 0 as the class to the
    // index-based functions. Call it before any search. Rights matter to the code-based searches,
    // and the default lets those pass.
    void AddClass(const std::vector<Form>& forms, int rights = kClassTradeRight) {
        market.AddClass("TQBR", "Т+ Акции").row.rights = rights;
        for (const Form& f : forms) {
            SimTransForm& form = market.AddTransaction("TQBR", f.kind, f.flags);
            form.desc.enabled = f.enabled ? 1 : 0;
            form.desc.extra = f.extra;
            form.AddField("PRICE", 455);
            // A PRICE field is put on every form, so a form without displayed quantity still has a
            // field, just not the one looked for.
            if (f.displayedQty) form.AddField("DISPLAYEDQTY", 460);
        }
    }
};

struct SearchCase {
    const char* name;
    std::vector<Form> forms;
    int required;
    int excluded;  // 0: no excluded flags
    int start;     // -2: no position pointer
    bool needExtra;
    // Index into forms of the row that must be chosen, or -1 when none may be.
    int expected;
};

class FindTransactionCase : public TransactionSearchTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(FindTransactionCase, AcceptsTheFirstFittingForm) {
    const SearchCase& c = GetParam();
    AddClass(c.forms);
    // The search writes its answer through the pointer and the parameter is const, so it works on
    // a copy.
    int position = c.start;
    // The excluded flags go by pointer, and a 0 in the case becomes a null pointer, not a pointer
    // to 0.
    const int result = FindTransaction(0, c.required, c.excluded ? &c.excluded : nullptr,
                                       c.start == -2 ? nullptr : &position, c.needExtra);
    EXPECT_EQ(result, c.expected);
    // The position is compared after a success only. This test does not pin down what a failed
    // search leaves in it.
    if (c.start != -2 && c.expected >= 0) {
        EXPECT_EQ(position, c.expected);
    }
}

const Form kPlain{66, 4, true, 1, false};
const Form kLimit{1, 4, true, 1, false};
// Flags come to 0x24, so the form satisfies a search for 4 and falls to an exclusion of 0x20.
const Form kStop{2, 4 | 0x20, true, 1, false};
const Form kDisabled{1, 4, false, 1, false};
const Form kNoExtra{1, 4, true, 0, false};

// With {kStop, kLimit}, required 4 and excluded 0x20, kStop has 4 but also 0x20, so the answer is
// 1. Without the exclusion it is 0. With three equal forms and start 1 the answer is 1, so the
// start position itself is examined. In the first case kLimit at 0 has flag 4 too, yet the kind-66
// form at 1 is expected.
INSTANTIATE_TEST_SUITE_P(
    Forms, FindTransactionCase,
    testing::ValuesIn(std::vector<FindTransactionCase::ParamType>{
        SearchCase{"PlainOrderFormComesFirst", {kLimit, kPlain}, 4, 0, -2, false, 1},
        SearchCase{"FlagTenSkipsThePlainOrderForm", {kLimit, kPlain}, 4 | 0x10, 0, -2, false, -1},
        SearchCase{"WithoutThePlainFormTheFlagDecides", {kStop, kLimit}, 4, 0, -2, false, 0},
        SearchCase{"ExcludedFlagsSkipAForm", {kStop, kLimit}, 4, 0x20, 0, false, 1},
        SearchCase{"DisabledFormsAreSkipped", {kDisabled, kLimit}, 4, 0, 0, false, 1},
        SearchCase{"ExtraWordWhenAsked", {kNoExtra, kLimit}, 4, 0, 0, true, 1},
        SearchCase{"ExtraWordNotAsked", {kNoExtra, kLimit}, 4, 0, 0, false, 0},
        SearchCase{"StartsAtThePointedPosition", {kStop, kStop, kStop}, 4, 0, 1, false, 1},
        SearchCase{"NegativeStartCountsAsZero", {kStop}, 4, 0, -1, false, 0},
        SearchCase{"NothingFits", {kStop}, 8, 0, 0, false, -1},
        SearchCase{"ClassWithoutForms", {}, 4, 0, 0, false, -1}}),
    [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

TEST_F(TransactionSearchTest, KindSearchesRequireTheKind) {
    AddClass({kLimit, kStop, kPlain, kStop});
    // Starting at 2, the kind-66 form there is passed over and the kind-2 form at 3 is taken. The
    // equal form at 1 lies before the start.
    int position = 2;
    EXPECT_EQ(FindTransactionOfKind(0, 4, nullptr, 2, &position, false), 3);
    EXPECT_EQ(position, 3);
    // A negative start is treated as 0 here too, and the kind alone leads to position 2.
    position = -5;
    EXPECT_EQ(FindTransactionByKind(0, 66, nullptr, &position, false), 2);
    EXPECT_EQ(FindTransactionByKind(0, 77, nullptr, nullptr, false), -1);
}

TEST_F(TransactionSearchTest, DisplayedQuantityNeedsKind87OrTheField) {
    AddClass({kPlain, kLimit, Form{87, 0, true, 1, false}});
    EXPECT_FALSE(TransHasDisplayedQty(0, 0));
    EXPECT_TRUE(TransHasDisplayedQty(0, 2));
    // The class has three forms, so 7 is past the end and must read as no displayed quantity.
    EXPECT_FALSE(TransHasDisplayedQty(0, 7));
    // The plain form lacks the field, the flag-4 form after it too; the kind-87 form has neither
    // the kind 66 nor flag 4, so no scan reaches it.
    EXPECT_EQ(FindDisplayedQtyTransaction(0, nullptr, false), -1);
    // Whatever the calls above obtained from the host must have been given back, on the failing
    // paths too.
    EXPECT_EQ(sim.LiveHostBlocks(), 0u);
}

TEST_F(TransactionSearchTest, DisplayedQuantityScansPastFormsWithoutTheField) {
    AddClass({kPlain, kLimit, Form{66, 0, true, 1, true}, Form{1, 4, true, 1, true}});
    // Positions 0 and 1 lack the field. Position 2 qualifies by kind 66 although its flags are 0,
    // and it is answered before position 3, which has flag 4 and the field.
    EXPECT_EQ(FindDisplayedQtyTransaction(0, nullptr, false), 2);
    const int excluded = 4;
    // Excluding flag 4 rules out positions 0, 1 and 3, but position 2 has no flags, so the answer
    // stays 2.
    EXPECT_EQ(FindDisplayedQtyTransaction(0, &excluded, false), 2);
}

TEST_F(TransactionSearchTest, DisplayedQuantityFallsBackToFlagFourForms) {
    AddClass({kLimit, Form{1, 4, true, 1, true}});
    // No form has kind 66. Of the two forms with flag 4, the first lacks the field, which leaves
    // position 1.
    EXPECT_EQ(FindDisplayedQtyTransaction(0, nullptr, false), 1);
}

struct ClassTransactionCase {
    const char* name;
    const char* code;
    int rights;
    std::vector<Form> forms;
    bool needDisplayedQty;
    bool found;
    int position;
    const char* error;  // English texts: the tests' host speaks English
};

class ClassTransaction : public TransactionSearchTest, public testing::WithParamInterface<ClassTransactionCase> {};

TEST_P(ClassTransaction, FindsAFormOrSaysWhy) {
    const ClassTransactionCase& c = GetParam();
    // The reasons are worded in the host's language, so it must be set before the search for the
    // English texts to match.
    sim.Script().language = LANG_ENGLISH;
    sim.Script().subLanguage = SUBLANG_ENGLISH_US;
    AddClass(c.forms, c.rights);
    // The marker shows whether the buffer was written. A success and an empty class code are both
    // expected to leave it alone.
    char error[513] = "untouched";
    // No case expects 99, so the comparison also proves that the position is written on every
    // outcome, with -1 for a failure.
    int position = 99;
    EXPECT_EQ(FindClassTransaction(c.code, 4, nullptr, c.needDisplayedQty, false, error, sizeof error, &position),
              c.found);
    EXPECT_EQ(position, c.position);
    EXPECT_STREQ(error, c.error);
}

// An unknown class is reported by the code asked for, the other failures by the class's name.
// Rights of 0x3FF set the low ten bits and must still be refused. A form that merely lacks
// displayed quantity gives the same text as having no form.
INSTANTIATE_TEST_SUITE_P(
    Classes, ClassTransaction,
    testing::ValuesIn(std::vector<ClassTransaction::ParamType>{
        ClassTransactionCase{"Found", "TQBR", kClassTradeRight, {kStop, kLimit}, false, true, 0, "untouched"},
        ClassTransactionCase{"FoundWithDisplayedQty",
                             "TQBR", kClassTradeRight, {kLimit, Form{1, 4, true, 1, true}}, true, true, 1, "untouched"},
        ClassTransactionCase{"EmptyCodeIsSilent", "", kClassTradeRight, {kLimit}, false, false, -1, "untouched"},
        ClassTransactionCase{"UnknownClassNamesTheCode", "TQXX", kClassTradeRight, {kLimit}, false, false, -1,
                             "Can't find class with code \"TQXX\"."},
        ClassTransactionCase{"NoRightsNamesTheClass", "TQBR", 0x3FF, {kLimit}, false, false, -1,
                             "Haven't permissions on class \"Т+ Акции\"."},
        ClassTransactionCase{"NoFormNamesTheClass", "TQBR", kClassTradeRight, {kDisabled}, false, false, -1,
                             "Can't find transaction on class \"Т+ Акции\"."},
        ClassTransactionCase{"NoDisplayedQtyForm", "TQBR", kClassTradeRight, {kLimit}, true, false, -1,
                             "Can't find transaction on class \"Т+ Акции\"."}}),
    [](const testing::TestParamInfo<ClassTransactionCase>& info) { return info.param.name; });

TEST_F(TransactionSearchTest, ReasonsAreInTheHostsLanguageAndCutToTheBuffer) {
    AddClass({kLimit}, 0);
    char error[16];
    int position = 5;
    EXPECT_FALSE(FindClassTransaction("TQBR", 4, nullptr, false, false, error, sizeof error, &position));
    // The buffer has 16 bytes: 15 characters of the Russian text and the terminator.
    EXPECT_STREQ(error, "Нет прав на кла");
    // A null buffer of size 0 must be tolerated. The search still fails and still sets the
    // position to -1.
    EXPECT_FALSE(FindClassTransaction("TQBR", 4, nullptr, false, false, nullptr, 0, &position));
    EXPECT_EQ(position, -1);
}

TEST_F(TransactionSearchTest, ClassTransactionOfKindSearchesFromTheStart) {
    AddClass({kPlain, kStop, kLimit});
    char error[513] = "";
    int position = -1;
    // Kind 1 is looked for, so the kind-66 form at 0 and the kind-2 form at 1 are passed over
    // although both have flag 4.
    EXPECT_TRUE(FindClassTransactionOfKind("TQBR", 4, nullptr, 1, false, error, sizeof error, &position));
    EXPECT_EQ(position, 2);
    EXPECT_FALSE(FindClassTransactionOfKind("TQBR", 4, nullptr, 9, false, error, sizeof error, &position));
    // The position held 2 from the call before, so -1 is a fresh write.
    EXPECT_EQ(position, -1);
    EXPECT_STREQ(error, "Не найдена транзакция для класса \"Т+ Акции\".");
}

}  // namespace
