// In-place text edits, delimited lists, currency codes, the client-code field of transactions and the
// word search filter.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/host/text_utils.h"

namespace {

using Items = std::vector<std::string>;

// Tests of text helpers: edits inside a char buffer, splitting and searching delimited lists,
// bounded formatting, currency codes, the client-code field and a word filter. Most groups are
// tables, in which a case struct holds the input and the expected outcome and one parameterized
// test runs each case. Separate tests take what does not fit a table, such as null pointers, texts
// longer than a buffer and state left by an earlier call. The functions are called directly,
// without a module or the simulated terminal.
struct EditCase {
    const char* text;
    char* (*edit)(char*);
    const char* result;
};

class InPlaceEdit : public testing::TestWithParam<EditCase> {};

TEST_P(InPlaceEdit, ChangesTheTextItself) {
    const EditCase& c = GetParam();
    // The edits write into their argument, so the literal is copied first. strcpy checks no
    // length: a new case must fit in 31 characters plus the terminator.
    char text[32];
    strcpy(text, c.text);
    // Compares addresses, not texts: the edit must hand back the very buffer it was given, even
    // when it removed characters from the front.
    EXPECT_EQ(c.edit(text), text);
    EXPECT_STREQ(text, c.result);
}

// Trim takes only spaces from the ends, so "\ta \t" stays as it is. RemoveBlanks works on the
// whole text and drops spaces and "\n" but keeps tabs and "\r": " a b\tc\r\n" becomes "ab\tc\r".
INSTANTIATE_TEST_SUITE_P(Edits, InPlaceEdit,
                         testing::ValuesIn(std::vector<InPlaceEdit::ParamType>{
                             EditCase{"   ", Trim, ""}, EditCase{"  a b  ", Trim, "a b"},
                             EditCase{"", Trim, ""}, EditCase{"\ta \t", Trim, "\ta \t"},
                             EditCase{"  a ", TrimLeft, "a "}, EditCase{"  a ", TrimRight, "  a"},
                             EditCase{" a b\tc\r\n", RemoveBlanks, "ab\tc\r"},
                             EditCase{"", RemoveBlanks, ""}}));

TEST(InPlaceEdit, ReplaceCharChangesEveryOccurrenceAndNullStaysNull) {
    char text[] = "1.234.5";
    EXPECT_STREQ(ReplaceChar(text, '.', ','), "1,234,5");
    EXPECT_EQ(ReplaceChar(nullptr, '.', ','), nullptr);
    EXPECT_EQ(Trim(nullptr), nullptr);
}

// The first flag selects the start of the text and the second its end. Unlike Trim, this function
// also removes tabs and line breaks, and a text made of nothing else becomes empty.
TEST(TrimString, TrimsBlanksTabsAndLineBreaksAtTheChosenEnds) {
    std::string text = " \t\r\nABC \r\n";
    TrimString(text, false, true);
    EXPECT_EQ(text, " \t\r\nABC");
    TrimString(text, true, false);
    EXPECT_EQ(text, "ABC");
    text = " \n ";
    TrimString(text, true, true);
    EXPECT_EQ(text, "");
}

// ----- tokens and lists ---------------------------------------------------------------------------

TEST(GetNextToken, ReturnsEachPartThenNull) {
    char part[8];
    // The returned pointer is where the next call goes on. Once "b" has been taken, a further call
    // gives null, and so does a null text, so a loop can keep feeding the result back until it
    // ends.
    const char* rest = GetNextToken("a,b", part, sizeof part, ',');
    EXPECT_STREQ(part, "a");
    rest = GetNextToken(rest, part, sizeof part, ',');
    EXPECT_STREQ(part, "b");
    EXPECT_EQ(GetNextToken(rest, part, sizeof part, ','), nullptr);
    EXPECT_EQ(GetNextToken(nullptr, part, sizeof part, ','), nullptr);
}

TEST(GetNextToken, RefusesAPartThatDoesNotFit) {
    char part[8];
    // The filler makes an untouched buffer recognisable. It leaves no terminator, so the check
    // after the refused call looks at one character only.
    memset(part, 'x', sizeof part);
    EXPECT_EQ(GetNextToken("abcd,e", part, 4, ','), nullptr);
    EXPECT_EQ(part[0], 'x');
    // The size includes the terminator: with 4 bytes "abc" just fits, while "abcd" above is
    // refused.
    EXPECT_NE(GetNextToken("abc,e", part, 4, ','), nullptr);
    EXPECT_STREQ(part, "abc");
}

// A maxItemLength of 0 sets no limit. The items are what the containers hold afterwards, which can
// be non-empty even when the result is false.
struct SplitCase {
    const char* text;
    int maxItemLength;
    bool skipEmpty;
    bool result;
    Items items;
};

class Split : public testing::TestWithParam<SplitCase> {};

// Both containers start with an old entry, so each case also shows that a split replaces the
// contents, even when it fails.
TEST_P(Split, TakesTrimmedPartsIntoAListAndASet) {
    const SplitCase& c = GetParam();
    Items list = {"old"};
    std::set<std::string> set = {"old"};
    EXPECT_EQ(SplitStringToList(&list, c.text, c.maxItemLength, ',', c.skipEmpty), c.result);
    EXPECT_EQ(SplitStringToSet(&set, c.text, c.maxItemLength, ',', c.skipEmpty), c.result);
    EXPECT_EQ(list, c.items);
    // Building the expected set from the list removes order and duplicates, so one table serves
    // both functions.
    EXPECT_EQ(set, std::set<std::string>(c.items.begin(), c.items.end()));
    // Without a list to fill, the split must still report the same result.
    EXPECT_EQ(SplitStringToList(nullptr, c.text, c.maxItemLength, ',', c.skipEmpty), c.result);
}

// With empty parts kept, "a,,b" gives three items, but a lone "," gives false and no items at all.
// With a limit of 3, "abc" is still accepted.
INSTANTIATE_TEST_SUITE_P(Texts, Split,
                         testing::ValuesIn(std::vector<Split::ParamType>{
                             SplitCase{",x, ,y", 0, true, true, {"x", "y"}},
                             SplitCase{"a,,b", 0, false, true, {"a", "", "b"}},
                             SplitCase{" a , b ,", 0, true, true, {"a", "b"}},
                             SplitCase{"", 0, true, false, {}}, SplitCase{",", 0, false, false, {}},
                             SplitCase{" , ", 0, true, false, {}},
                             // A part over the limit ends the split; the parts before it stay.
                             SplitCase{"ab,abcd,c", 3, true, false, {"ab"}},
                             SplitCase{"ab,abc", 3, true, true, {"ab", "abc"}}}));

TEST(Split, NullTextGivesFalse) { EXPECT_FALSE(SplitStringToList(nullptr, nullptr, 0, ',', true)); }

// This differs from a part over maxItemLength: the 600 characters end the split quietly, the
// result stays true because "a" was taken, and "b" is never reached.
TEST(Split, APartTooLongForItsBufferEndsTheText) {
    const std::string text = "a," + std::string(600, 'x') + ",b";
    Items list;
    EXPECT_TRUE(SplitStringToList(&list, text.c_str(), 0, ',', true));
    EXPECT_EQ(list, Items{"a"});
}

struct InListCase {
    const char* value;
    const char* list;
    bool caseSensitive;
    bool found;
};

class InList : public testing::TestWithParam<InListCase> {};

TEST_P(InList, FindsATrimmedItem) {
    const InListCase& c = GetParam();
    EXPECT_EQ(IsInList(c.value, '|', c.list, c.caseSensitive), c.found);
}

// Items are trimmed before they are compared, and the whole item has to match: "XY" is not found
// in "X|Y". An empty value matches the empty item in "a||b", but an empty or null list contains
// nothing.
INSTANTIATE_TEST_SUITE_P(Lists, InList,
                         testing::ValuesIn(std::vector<InList::ParamType>{
                             InListCase{"SPBFUT", "TQBR| spbfut |X", false, true},
                             InListCase{"SPBFUT", "TQBR| spbfut |X", true, false},
                             InListCase{"TQBR", "TQBR", true, true}, InListCase{"X", "TQBR|X", true, true},
                             InListCase{"XY", "X|Y", true, false}, InListCase{"", "a||b", true, true},
                             InListCase{"TQBR", "", false, false}, InListCase{"TQBR", nullptr, false, false},
                             InListCase{"ЦБ", "тq|цб", false, true}}));

// The same 600 characters that end a split must not stop the search, neither for the long item
// itself.
TEST(InList, ComparesItemsOfAnyLength) {
    const std::string item(600, 'q');
    EXPECT_TRUE(IsInList(item.c_str(), '|', ("a|" + item + "|b").c_str(), true));
}

// ----- formatting into a buffer -------------------------------------------------------------------

TEST(AppendFormat, AppendsCutToTheBuffer) {
    char buffer[16] = "ab";
    AppendFormat(buffer, sizeof buffer, "%d-%s", 12, "xyz");
    EXPECT_STREQ(buffer, "ab12-xyz");
    // The size is that of the whole buffer, not of the free space. "ab12-xyz" takes 8 of the 12
    // bytes and the terminator one, which leaves room for "123".
    AppendFormat(buffer, 12, "%s", "123456789");
    EXPECT_STREQ(buffer, "ab12-xyz123");
    // The array was zero-filled from this position on, so a zero here shows that nothing was
    // written past the given size.
    EXPECT_EQ(buffer[12], '\0');
}

// A formatted text of 1024 characters is dropped whole instead of being cut to the buffer. A null
// format, a zero size and a null buffer likewise change nothing.
TEST(AppendFormat, DropsWhatItCannotFormat) {
    char buffer[16] = "ab";
    AppendFormat(buffer, sizeof buffer, "%s", std::string(1024, 'x').c_str());
    AppendFormat(buffer, sizeof buffer, nullptr);
    AppendFormat(buffer, 0, "%s", "x");
    EXPECT_STREQ(buffer, "ab");
    AppendFormat(nullptr, 4, "%s", "x");
}

// ----- currencies and the client-code field -------------------------------------------------------

struct CurrencyCase {
    const char* a;
    const char* b;
    bool same;
};

class Currency : public testing::TestWithParam<CurrencyCase> {};

// RUB, RUR and SUR count as equal in any letter case. Other codes equal only themselves, and a
// null code does not match RUB.
TEST_P(Currency, RoubleCodesNameOneCurrency) {
    const CurrencyCase& c = GetParam();
    EXPECT_EQ(SameCurrencyCode(c.a, c.b), c.same);
}

INSTANTIATE_TEST_SUITE_P(Codes, Currency,
                         testing::ValuesIn(std::vector<Currency::ParamType>{
                             CurrencyCase{"rub", "SUR", true}, CurrencyCase{"RUR", "Rub", true},
                             CurrencyCase{"USD", "usd", true}, CurrencyCase{"USD", "EUR", false},
                             CurrencyCase{"RUB", "USD", false}, CurrencyCase{nullptr, "RUB", false}}));

TEST(Currency, IsRoubleCode) {
    EXPECT_TRUE(IsRoubleCode("sur"));
    EXPECT_FALSE(IsRoubleCode("RU"));
    EXPECT_FALSE(IsRoubleCode(nullptr));
}

// Bit 0x200 in flags gives a plain code a slash of its own before the separating one: "C01" with
// "note" becomes "C01//note" instead of "C01/note". A code that already contains a slash, such as
// "C01/A", gets only the separator.
struct ClientFieldCase {
    int flags;
    const char* code;
    const char* comment;
    const char* field;
};

class ClientCodeComment : public testing::TestWithParam<ClientFieldCase> {};

TEST_P(ClientCodeComment, JoinsCodeAndCommentWithASlash) {
    const ClientFieldCase& c = GetParam();
    EXPECT_EQ(ComposeClientCodeComment(c.flags, c.code, c.comment), c.field);
}

// Code and comment are trimmed, and a slash already present at the joint is not doubled, whether
// it ends the code or opens the comment. The code is cut to 12 characters, and the 40-digit
// comment keeps its first 30.
INSTANTIATE_TEST_SUITE_P(
    Fields, ClientCodeComment,
    testing::ValuesIn(std::vector<ClientCodeComment::ParamType>{
        ClientFieldCase{0, "C01", "", "C01/"}, ClientFieldCase{0x200, "C01", "note", "C01//note"},
        ClientFieldCase{0, "", "", ""}, ClientFieldCase{0x200, nullptr, nullptr, ""},
        ClientFieldCase{0, "C01", "note", "C01/note"}, ClientFieldCase{0, "C01", "/note", "C01/note"},
        ClientFieldCase{0, "C01/", "", "C01/"}, ClientFieldCase{0x200, "C01", "", "C01/"},
        ClientFieldCase{0x200, "C01/A", "", "C01/A/"}, ClientFieldCase{0x200, "C01/A", "n", "C01/A/n"},
        ClientFieldCase{0, "  C01  ", "  n  ", "C01/n"},
        ClientFieldCase{0, "ABCDEFGHIJKLMNOP", "", "ABCDEFGHIJKL/"},
        ClientFieldCase{0, "C01", "0123456789012345678901234567890123456789",
                        "C01/012345678901234567890123456789"}}));

// A field too short for the whole text keeps the code as the class writes it, with its own "/" in a class
// of the code-and-comment form, and cuts what follows it.
TEST(ClientCodeComment, TheCodePartIsTheCodeAsTheFieldOpensWithIt) {
    const struct {
        int flags;
        const char* code;
        const char* part;
    } cases[] = {{0, "C01", "C01"},          {0x200, "C01", "C01/"},     {0x200, "C01/A", "C01/A"},
                 {0, "  C01  ", "C01"},      {0, "C01/", "C01/"},        {0, nullptr, ""},
                 {0, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"}};
    // ClientCodePartLength has to agree with the composer on where the code ends, so its length is
    // checked against the expected part and then used to cut the composed text. Here the 16-letter
    // code stays whole, while ComposeClientCodeComment cuts it to 12.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code ? c.code : "(null)");
        const size_t length = ClientCodePartLength(c.flags, c.code);
        EXPECT_EQ(length, strlen(c.part));
        EXPECT_EQ(ComposeWholeClientCodeComment(c.flags, c.code, "note").substr(0, length), c.part);
    }
}

// ----- system texts and upper case ----------------------------------------------------------------

TEST(LastErrorText, GivesTheSystemsTextOnOneLineWhenCleaned) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    const std::string raw = LastErrorText(false);
    // Set again because calls made since the first SetLastError may have replaced the thread's
    // error code.
    SetLastError(ERROR_FILE_NOT_FOUND);
    const std::string clean = LastErrorText(true);
    // An assertion rather than an expectation, because back() below needs a non-empty string.
    ASSERT_FALSE(clean.empty());
    EXPECT_EQ(clean.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(clean.back(), ' ');
    // The wording depends on the system's language, so the two texts are compared with each other,
    // and only by their first four characters, ahead of the line break that cleaning removes.
    EXPECT_NE(raw.find(clean.substr(0, 4)), std::string::npos);
}

// The letter ё lies outside the run а to я, so shifting codes by a fixed distance would miss it.
TEST(ToUpperString, UsesThePlatformsUpperCaseOfAnsiText) {
    EXPECT_EQ(ToUpperString("abc абв ё"), "ABC АБВ Ё");
    EXPECT_EQ(ToUpperString(nullptr), "");
}

struct SearchFilterCase {
    const char* filter;
    const char* text;
    bool matches;
};

class SearchFilter : public testing::TestWithParam<SearchFilterCase> {};

TEST_P(SearchFilter, MatchesTheWholeTextOrEveryWord) {
    const SearchFilterCase& c = GetParam();
    TEXT_SEARCH_FILTER filter;
    filter.Init(c.filter);
    // The caller upper-cases the text before matching, while the filter may be given in either
    // case.
    EXPECT_EQ(filter.Matches(ToUpperString(c.text).c_str()), c.matches);
}

// The words may come in any order and inside longer words, and each must be present: "ABC" fails
// for want of "CD". The double blank in "ab  cd" adds no word of its own, and an empty filter
// matches everything.
INSTANTIATE_TEST_SUITE_P(Filters, SearchFilter,
                         testing::ValuesIn(std::vector<SearchFilter::ParamType>{
                             SearchFilterCase{"AB CD", "CD XX AB", true}, SearchFilterCase{"AB CD", "ABC", false},
                             SearchFilterCase{"ab  cd", "xabcdx", true}, SearchFilterCase{"", "anything", true},
                             SearchFilterCase{"ab", "XABY", true}, SearchFilterCase{"ab", "A B", false},
                             SearchFilterCase{"сбер", "ПАО СБЕРБАНК", true}}));

// A filter of one word leaves the word list empty. If "AB" and "CD" survived the second Init, the
// list would not be empty.
TEST(SearchFilter, InitForgetsThePreviousWords) {
    TEXT_SEARCH_FILTER filter;
    filter.Init("AB CD");
    filter.Init("EF");
    EXPECT_TRUE(filter.words.empty());
    EXPECT_TRUE(filter.Matches("XEF"));
}

}  // namespace
