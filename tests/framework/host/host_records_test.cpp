// Records over the host's rows: loading with and without a copy of the variable part, copies that
// outlive the host's data, class lists, option codes and transaction forms in host memory.
#include <gtest/gtest.h>

#include <string>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "host_test.h"

namespace {

// ----- class lists ----------------------------------------------------------------------------

struct ListCase {
    const char* name;
    const char* list;
    const char* code;
    bool inList;        // IsCodeInList: ignoring case
    bool inSetOfCode;   // HasCodeInSet with a set of just the code: exactly
};

class ClassList : public testing::TestWithParam<ListCase> {};

TEST_P(ClassList, IsSearchedPieceByPiece) {
    const ListCase& c = GetParam();
    // Blanks around a piece are ignored. A piece of thirteen characters ends the search, so TQBR
    // behind it is not found.
    EXPECT_EQ(IsCodeInList(c.list, c.code), c.inList);
    // The set is compared exactly, so "spbfut" is found by the first function and not by this one.
    // An empty code matches in neither, even in "|TQBR||", which has an empty piece.
    EXPECT_EQ(HasCodeInSet(c.list, {c.code}), c.inSetOfCode);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ClassList,
    testing::ValuesIn(std::vector<ClassList::ParamType>{
        ListCase{"LeadingBar", "|TQBR|SPBFUT", "SPBFUT", true, true},
        ListCase{"OtherCase", "|TQBR|SPBFUT", "spbfut", true, false},
        ListCase{"BlanksAroundPieces", " TQBR | SPBFUT ", "SPBFUT", true, true},
        ListCase{"LongPieceEndsTheList", "|CLASSCODE013C|TQBR", "TQBR", false, false},
        ListCase{"EmptyList", "", "TQBR", false, false},
        ListCase{"EmptyCode", "|TQBR||", "", false, false}}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });

// A missing list or code is answered with false, so callers need no check of their own. No host is
// involved, hence no fixture.
TEST(ClassListNull, MissingListsHoldNothing) {
    EXPECT_FALSE(IsCodeInList(nullptr, "TQBR"));
    EXPECT_FALSE(IsCodeInList("|TQBR", nullptr));
    EXPECT_FALSE(HasCodeInSet(nullptr, {"TQBR"}));
}

class FirmAndAccountTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Firm and account get the same list, so differences between the two records come from how
        // they compare, not from the data.
        market.AddFirm("MC01", "Брокер", "|TQBR|SPBFUT");
        market.AddTradeAccount("MC01", "L01", "|TQBR|SPBFUT");
    }
};

TEST_F(FirmAndAccountTest, FirmClassSetIsExactAndAccountListIgnoresCase) {
    FIRM_INFO firm;
    ASSERT_TRUE(firm.Load(0, true));
    EXPECT_TRUE(firm.HasClassInSet({"SPBFUT"}));
    EXPECT_FALSE(firm.HasClassInSet({"spbfut"}));
    // An empty set holds no class, so the answer is false however long the firm's list is.
    EXPECT_FALSE(firm.HasClassInSet({}));
    TRD_ACC_INFO account;
    ASSERT_TRUE(account.LoadByCode("MC01", "L01", true));
    EXPECT_TRUE(account.HasClass("spbfut"));
    EXPECT_FALSE(account.HasClass(""));
    EXPECT_TRUE(account.HasClassInSet({"TQBR"}));
    // The record takes the firm first and the account second, while the host receives the account
    // first.
    EXPECT_EQ(sim.CallsTo(host_entry::FindTradeAccount).at(0).args, "L01|MC01");
}

TEST_F(FirmAndAccountTest, TextListIsKeptOnlyWhenCopied) {
    FIRM_INFO firm;
    ASSERT_TRUE(firm.Load(0, true));
    EXPECT_STREQ(firm.GetRecordData()->classList, "|TQBR|SPBFUT");
    // Twelve characters and the closing zero: the length counts the terminator.
    EXPECT_EQ(firm.classListLength, 13);
    EXPECT_EQ(RowText(firm.name), "Брокер");
    market.firms[0].classList = "|OTHER";  // the host changes its own copy
    EXPECT_STREQ(firm.classList, "|TQBR|SPBFUT");
    // Loading again without a copy drops the list of the earlier load. The firm now has OTHER at
    // the host, but the record does not look there, so the class check below is false.
    ASSERT_TRUE(firm.Load(0, false));
    EXPECT_EQ(firm.classList, nullptr);
    EXPECT_EQ(firm.classListLength, 0);
    EXPECT_FALSE(firm.HasClassInSet({"OTHER"}));
    EXPECT_FALSE(firm.Load(1, true));
}

TEST_F(FirmAndAccountTest, AccountNeedsBothCodesAndAKnownAccount) {
    TRD_ACC_INFO account;
    EXPECT_FALSE(account.LoadByCode("", "L01", true));
    EXPECT_FALSE(account.LoadByCode("MC01", nullptr, true));
    // A missing code is caught before the host is asked; the unknown firm below is asked for and
    // fails there.
    EXPECT_EQ(sim.CountCalls(host_entry::FindTradeAccount), 0);
    EXPECT_FALSE(account.LoadByCode("MC02", "L01", true));
}

TEST_F(FirmAndAccountTest, CopiedRecordsOwnTheirLists) {
    // Declared outside the block so that it outlives the record it is assigned from. If the two
    // shared one list, the comparison after the block would read freed memory.
    FIRM_INFO copy;
    {
        FIRM_INFO firm;
        ASSERT_TRUE(firm.Load(0, true));
        copy = firm;
        EXPECT_NE(copy.classList, firm.classList);
    }
    EXPECT_STREQ(copy.classList, "|TQBR|SPBFUT");
    TRD_ACC_INFO account;
    ASSERT_TRUE(account.Load(0, true));
    // Copy construction has its own path beside the assignment above and must duplicate the list
    // as well.
    const TRD_ACC_INFO second(account);
    EXPECT_NE(second.classList, account.classList);
    EXPECT_TRUE(second.HasClass("TQBR"));
}

// ----- classes and securities -----------------------------------------------------------------

TEST_F(HostTest, ClassWithoutAListLoadsEmptyEvenWhenCopied) {
    market.AddClass("EMPTY");
    CLASS_INFO cls;
    // A leftover count that the load has to overwrite; otherwise the record would claim five
    // securities behind a null pointer.
    cls.securityCount = 5;
    ASSERT_TRUE(cls.LoadByCode("EMPTY", true));
    EXPECT_EQ(cls.securities, nullptr);
    EXPECT_EQ(cls.securityCount, 0);
    EXPECT_EQ(cls.securityCapacity, 0);
    EXPECT_FALSE(cls.LoadByCode("NONE", true));
    EXPECT_FALSE(cls.LoadByCode(nullptr, true));
}

TEST_F(HostTest, CopiedListsStopAtABoundNoRealRowReaches) {
    market.AddClass("HUGE");
    // Three entries more than the bound. The load does not fail; it keeps the first
    // kMaxClassSecurities entries and drops the rest.
    market.classes[0].securities.assign(kMaxClassSecurities + 3, 7);
    CLASS_INFO cls;
    ASSERT_TRUE(cls.Load(0, true));
    EXPECT_EQ(cls.securityCount, kMaxClassSecurities);
    // The last entry kept was really copied, not just counted.
    EXPECT_EQ(cls.securities[kMaxClassSecurities - 1], 7);

    market.AddSecurity("HUGE", "SBER");
    // One element over the bound is enough to show that the count is cut for elements too.
    market.securities[0].elements.resize(kMaxSecElements + 1);
    SEC_INFO sec;
    ASSERT_TRUE(sec.Load(0, true));
    EXPECT_EQ(sec.elementCount, kMaxSecElements);
}

TEST_F(HostTest, CopiedSecurityIndicesOutliveTheHostsArray) {
    market.AddClass("TQBR");
    market.AddSecurity("TQBR", "SBER");
    market.AddSecurity("TQBR", "GAZP");
    CLASS_INFO cls;
    ASSERT_TRUE(cls.Load(0, true));
    // Replaces the host's list after the load; the record must still give the old indices 0 and 1.
    market.classes[0].securities = {9, 9, 9};
    ASSERT_EQ(cls.securityCount, 2);
    EXPECT_EQ(cls.securities[0], 0);
    EXPECT_EQ(cls.securities[1], 1);
    // The capacity may exceed the count, so loops must run to the count.
    EXPECT_GE(cls.securityCapacity, 2);
    const CLASS_INFO copy = cls;
    EXPECT_NE(copy.securities, cls.securities);
    EXPECT_EQ(copy.securities[1], 1);
    // Without a copy the record keeps no pointer into the host's array: both pointer and count are
    // cleared.
    ASSERT_TRUE(cls.Load(0, false));
    EXPECT_EQ(cls.securities, nullptr);
    EXPECT_EQ(cls.securityCount, 0);
}

TEST_F(HostTest, SecurityElementsAreCopiedWhenAsked) {
    market.AddClass("TQBR");
    SimSecurity& sec = market.AddSecurity("TQBR", "SBER");
    sec.elements.resize(2);
    // A marker in the second element, so that copying only the first one would be noticed.
    sec.elements[1][15] = 0x5A;
    SEC_INFO info;
    ASSERT_TRUE(info.Load(0, true));
    market.securities[0].elements[1][15] = 0;
    ASSERT_EQ(info.elementCount, 2);
    // The copied elements lie one behind the other, so byte 15 of the second is at kSecElementSize
    // + 15.
    EXPECT_EQ(static_cast<const uint8_t*>(info.elements)[kSecElementSize + 15], 0x5A);
    SEC_INFO copy;
    copy = info;
    EXPECT_NE(copy.elements, info.elements);
    EXPECT_EQ(static_cast<const uint8_t*>(copy.elements)[kSecElementSize + 15], 0x5A);
    ASSERT_TRUE(info.Load(0, false));
    EXPECT_EQ(info.elements, nullptr);
    EXPECT_EQ(info.elementCount, 0);
}

struct TradeCurrencyCase {
    const char* second;
    const char* face;
    const char* expected;
};

class TradeCurrency : public HostTest, public testing::WithParamInterface<TradeCurrencyCase> {};

TEST_P(TradeCurrency, IsTheSecondCurrencyWhenSet) {
    market.AddClass("TQOB");
    HOST_SEC_ROW& row = market.AddSecurity("TQOB", "BOND").row;
    strcpy(row.secondCurrency, GetParam().second);
    strcpy(row.faceCurrency, GetParam().face);
    SEC_INFO sec;
    ASSERT_TRUE(sec.Load(0, false));
    // The second currency wins when it is set, otherwise the face currency is used; with neither
    // the result is empty. The code is returned as stored: SUR stays SUR.
    EXPECT_EQ(sec.TradeCurrency(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Currencies, TradeCurrency,
                         testing::Values(TradeCurrencyCase{"", "USD", "USD"}, TradeCurrencyCase{"SUR", "USD", "SUR"},
                                         TradeCurrencyCase{"", "", ""}));

// ----- option codes ---------------------------------------------------------------------------

struct OptionCase {
    const char* name;
    const char* classCode;
    const char* code;
    int flags;
    // With -1 the strike is left out of the code, but the blank before it and the kind letter
    // stay.
    int64_t strike;
    // Decides whether the name comes from the underlying's row or only its code is at hand.
    bool withUnderlyingRow;
    const char* expected;
};

class OptionCode : public HostTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(OptionCode, IsFormattedFromTheRow) {
    const OptionCase& c = GetParam();
    market.AddClass("TQBR");
    market.AddClass(c.classCode);
    // Must be the first security: the option's row refers to it by index 0, and the option itself
    // is loaded as index 1 below.
    market.AddSecurity("TQBR", "SBER", "SBERBANK");
    HOST_SEC_ROW& row = market.AddSecurity(c.classCode, c.code).row;
    row.type = 4;
    row.flags = c.flags;
    row.expiryDate = 20240315;
    row.strike = c.strike;
    strcpy(row.underlyingCode, "SBRF");
    // With the row present the code starts with its name, SBERBANK; with -1 it starts with the
    // underlying code, SBRF.
    row.underlyingIndex = c.withUnderlyingRow ? 0 : -1;
    SEC_INFO sec;
    ASSERT_TRUE(sec.Load(1, false));
    char buffer[65];
    // The letter after the date is M when the third character from the end of the code is B or F
    // in either case, as in SR100000BC4 and SR100000fC4, and P in the other cases here. The last
    // letter is the kind: C for flags of 4, P for 0. A strike of 250 is padded on the left to six
    // columns.
    EXPECT_STREQ(sec.FormatOptionCode(buffer, sizeof buffer), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionCode,
    testing::ValuesIn(std::vector<OptionCode::ParamType>{
        OptionCase{"Put", "OPTCLS", "SR100000", 0, 100000, true, "SBERBANK   150324P 100000P"},
        OptionCase{"CallOfSeriesM", "SPBOPT", "SR100000BC4", 4, 100000, true,
                   "SBERBANK   150324M 100000C"},
        OptionCase{"SeriesLetterInLowerCase", "OPTUX", "SR100000fC4", 0, 100000, true,
                   "SBERBANK   150324M 100000P"},
        OptionCase{"OtherLetterIsNotSeriesM", "SPBOPT", "SR100000AC4", 0, 100000, true,
                   "SBERBANK   150324P 100000P"},
        OptionCase{"CodeTooShortForASeries", "SPBOPT", "B4", 0, 100000, true,
                   "SBERBANK   150324P 100000P"},
        OptionCase{"NoStrike", "OPTCLS", "SR0", 4, -1, true, "SBERBANK   150324P C"},
        OptionCase{"SmallStrikeIsPadded", "OPTCLS", "SR0", 4, 250, true, "SBERBANK   150324P    250C"},
        OptionCase{"UnderlyingCodeWithoutItsRow", "OPTCLS", "SR0", 0, 100000, false,
                   "SBRF       150324P 100000P"}}),
    [](const testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

TEST_F(HostTest, OptionCodeIsCutToTheBuffer) {
    market.AddClass("OPTCLS");
    HOST_SEC_ROW& row = market.AddSecurity("OPTCLS", "SR0").row;
    row.type = 4;
    strcpy(row.underlyingCode, "SBRF");
    SEC_INFO sec;
    ASSERT_TRUE(sec.Load(0, false));
    char buffer[8];
    // Eight bytes leave seven characters and the zero, so the cut falls inside the padding after
    // SBRF.
    EXPECT_STREQ(sec.FormatOptionCode(buffer, sizeof buffer), "SBRF   ");
    EXPECT_FALSE(sec.IsCallOption());
    // No flags were set, so an option that is not a call counts as a put.
    EXPECT_TRUE(sec.IsPutOption());
    row.type = 1;
    // The record holds its own copy of the row, so the changed type is seen only after another
    // load. With type 1 it is no option, hence no put either.
    ASSERT_TRUE(sec.Load(0, false));
    EXPECT_FALSE(sec.IsPutOption());
}

// ----- transaction forms ----------------------------------------------------------------------

class TransInfoTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        market.AddClass("TQBR");
        SimTransForm& form = market.AddTransaction("TQBR", 66, 4);
        // The only field with a list of values; the other two show how a field without one is
        // copied.
        form.AddField("OPERATION", 454, {{"B", "Купля"}, {"S", "Продажа"}});
        form.AddField("PRICE", 455);
        form.AddField("DisplayedQty", 460);
    }
};

TEST_F(TransInfoTest, CopiedFieldsOutliveTheHostsForm) {
    {
        TRANS_INFO info;
        ASSERT_TRUE(info.Load(0, 0, true));
        // Both the text and the field list are changed at the host, so the copy has to reach down
        // to the single strings to pass.
        market.classes[0].transactions[0].fields[0].values[0].second = "changed";
        market.classes[0].transactions[0].fields.clear();
        ASSERT_EQ(info.GetFieldCount(), 3);
        const HOST_TRANS_FIELD* operation = info.FindField(454);
        ASSERT_NE(operation, nullptr);
        EXPECT_EQ(RowText(operation->apiName), "OPERATION");
        ASSERT_EQ(operation->valuePairCount, 2);
        EXPECT_STREQ(operation->valuePairs[0]->first, "B");
        EXPECT_STREQ(operation->valuePairs[0]->second, "Купля");
        EXPECT_STREQ(operation->valuePairs[1]->second, "Продажа");
        // A field without values gets a null pointer, not an empty array.
        EXPECT_EQ(info.GetField(1)->valuePairs, nullptr);
        // Names are searched ignoring case, and the result points to the same field that the index
        // gives.
        EXPECT_EQ(info.FindFieldByName("displayedqty"), info.GetField(2));
        EXPECT_EQ(info.FindFieldByName(nullptr), nullptr);
        EXPECT_EQ(info.FindField(999), nullptr);
        // An index past the end or below zero gives null, so callers can probe without knowing the
        // count.
        EXPECT_EQ(info.GetField(3), nullptr);
        EXPECT_EQ(info.GetField(-1), nullptr);
        // The copy lives in blocks of the host's memory. The count after the inner block shows
        // that the record's end gives them all back.
        EXPECT_GT(sim.LiveHostBlocks(), 0u);
    }
    EXPECT_EQ(sim.LiveHostBlocks(), 0u);
}

TEST_F(TransInfoTest, LoadingAgainGivesThePreviousCopyBack) {
    TRANS_INFO info;
    ASSERT_TRUE(info.Load(0, 0, true));
    // The number of blocks one copy takes. The same number after the second load means the first
    // copy was released.
    const size_t blocks = sim.LiveHostBlocks();
    ASSERT_TRUE(info.Load(0, 0, true));
    EXPECT_EQ(sim.LiveHostBlocks(), blocks);
    ASSERT_TRUE(info.Load(0, 0, false));
    EXPECT_EQ(info.GetFieldCount(), 0);
    EXPECT_EQ(info.fields, nullptr);
    EXPECT_EQ(sim.LiveHostBlocks(), 0u);
    // The class has only one form, so index 1 fails, and the record stays empty.
    EXPECT_FALSE(info.Load(0, 1, true));
    EXPECT_EQ(info.GetFieldCount(), 0);
}

// A form whose field count is broken: the pointer array alone would need just over 4 GiB, more than
// the host's memory service can be asked for.
HOST_TRANS_FIELD* g_brokenFormFields[1];
HOST_TRANS_DESC g_brokenForm;
// Ignores its arguments and hands out the same broken form every time.
const HOST_TRANS_DESC* BrokenForm(int, int, int) { return &g_brokenForm; }

TEST_F(TransInfoTest, AFieldCountBeyondTheHostsMemoryServiceGetsNoCopy) {
    // The form is a global, so it is reset before the fields that matter are set.
    g_brokenForm = HOST_TRANS_DESC();
    g_brokenForm.enabled = 1;
    g_brokenForm.fields = g_brokenFormFields;
    // With pointers of eight bytes the array takes 0x20000001 × 8 = 0x100000008 bytes. Cut to 32
    // bits that would be just 8, so the size has to be checked before it is passed on. The real
    // array has one element, so the count must not be used for reading either.
    g_brokenForm.fieldCount = 0x20000001;
    SetHostEntry<host_entry::GetClassTrans>(sim.Functions(), BrokenForm);
    Start();
    TRANS_INFO info;
    EXPECT_FALSE(info.Load(0, 0, true));
    EXPECT_EQ(info.GetFieldCount(), 0);
    EXPECT_EQ(info.fields, nullptr);
    EXPECT_EQ(sim.LiveHostBlocks(), 0u);
}

TEST_F(TransInfoTest, WithoutHostMemoryTheCopyFailsWithoutLeaking) {
    // Takes the allocator away altogether. The load must then report failure and leave an empty
    // record, not one with part of the fields.
    SetHostEntry<host_entry::Alloc>(sim.Functions(), nullptr);
    Start();
    TRANS_INFO info;
    EXPECT_FALSE(info.Load(0, 0, true));
    EXPECT_EQ(info.GetFieldCount(), 0);
    EXPECT_EQ(sim.LiveHostBlocks(), 0u);
}

}  // namespace
