// The client keys: the code tables, order and equality, display texts, the linked code, the first
// rows of a client in the host's tables, and what happens when a code table is full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/support/logger.h"
#include "host_test.h"
#include "records/client_keys.h"
#include "records/sorted_keys.h"

namespace {

// The code tables live as long as the process: every test uses codes of its own.

TEST(CodeTables, InternOnceAndCaseSensitive) {
    // The index is the code's place in the table. The next new code must get first + 1, which
    // holds because nothing else is interned between these calls.
    const uint16_t first = InternFirmCode("TBL_ABC");
    EXPECT_EQ(InternFirmCode("TBL_ABC"), first);
    EXPECT_EQ(InternFirmCode("TBL_abc"), first + 1);
    EXPECT_EQ(FindFirmCode("TBL_abc"), first + 1);
    EXPECT_EQ(GetFirmCodeTable()[first], "TBL_ABC");
    // Looking up does not add the code, and the int result leaves room for -1 beside the whole
    // uint16_t range.
    EXPECT_EQ(FindFirmCode("TBL_none"), -1);
    EXPECT_EQ(FindFirmCode(nullptr), -1);

    const uint16_t tag = InternTag("TBL_T");
    EXPECT_EQ(InternTag("TBL_T"), tag);
    EXPECT_EQ(FindTag("TBL_T"), tag);
    EXPECT_EQ(FindTag("tbl_t"), -1);
    EXPECT_EQ(FindTag(nullptr), -1);
}

TEST(ClientKeys, CodesAreCutAndANullCodeIsEmpty) {
    // Sixteen letters go in and the first twelve stay, so codes that differ only after the twelfth
    // character make the same key.
    FIRM_CLIENT key("CUT_F", "ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(key.GetClientCode(), "ABCDEFGHIJKL");
    // A null code leaves the key as it was when set, but gives an empty code when passed to the
    // constructor, as checked below.
    key.SetClientCode(nullptr);
    EXPECT_STREQ(key.GetClientCode(), "ABCDEFGHIJKL");
    key.SetClientCode("C2");
    EXPECT_STREQ(key.GetClientCode(), "C2");
    EXPECT_STREQ(FIRM_CLIENT("CUT_F", nullptr).GetClientCode(), "");
    EXPECT_EQ(key.GetMarketType(), FIRM_CLIENT::kUnsetType);
    EXPECT_EQ(key.GetClientType(), FIRM_CLIENT::kUnsetType);
    EXPECT_TRUE(key.SetFirm("CUT_G"));
    EXPECT_STREQ(key.GetFirmCode(), "CUT_G");
}

// A padded code from a host field of every length of code, whatever the field holds after the code's
// end (zeros, letters, bytes with the top bit, ones), matches the key of that code exactly: also a key
// that held a longer code before, and none whose code is one character longer, shorter or different.
TEST(ClientKeys, PaddedCodesMatchTheirKeysWhateverFollowsTheCodesEnd) {
    // Twelve bytes, as many as a key keeps. Those with the top bit set are negative where char is
    // signed, so a comparison that widens them wrongly would show here.
    const std::string letters = "A9\xC0\xFF\x80\x01z\xE9_7\x7F\x81";  // Cyrillic and edge bytes among them
    for (size_t length = 0; length <= FIRM_CLIENT::kCodeLength; ++length) {
        const std::string code = letters.substr(0, length);
        for (const char filler : {'\0', 'X', '\xFF', '\x01', '\x80'}) {
            SCOPED_TRACE("length " + std::to_string(length) + ", filler " + std::to_string(filler & 0xFF));
            char field[FIRM_CLIENT::kCodeLength + 1];
            // The filler goes in first, so the bytes after the terminator are garbage: length 2
            // with filler X gives A, 9, a zero and then ten X. At full length no terminator is
            // written and the last byte stays X, so FromField has to stop by length and not by a
            // zero.
            memset(field, filler, sizeof field);
            memcpy(field, code.data(), length);
            if (length < FIRM_CLIENT::kCodeLength) field[length] = '\0';
            const PADDED_CLIENT_CODE padded = PADDED_CLIENT_CODE::FromField(field);
            EXPECT_EQ(std::string(padded.text), code);
            // The tail must be zero to the very end of the array, whatever the field held there,
            // so that equal codes have equal bytes throughout.
            for (size_t i = length; i < sizeof padded.text; ++i) EXPECT_EQ(padded.text[i], '\0') << i;
            EXPECT_TRUE(PADDED_CLIENT_CODE(code.c_str()).SameAs(padded.text));

            // Starting from twelve Z makes leftovers visible: if setting a short code left old
            // letters behind its end, the padded comparison would fail.
            FIRM_CLIENT key("PAD_F", "ZZZZZZZZZZZZ");
            key.SetClientCode(code.c_str());
            EXPECT_TRUE(key.HasClientCode(padded));
            // At full length the added Q would be cut off again and the keys would rightly match,
            // so that case is left out.
            if (length < FIRM_CLIENT::kCodeLength) {
                EXPECT_FALSE(FIRM_CLIENT("PAD_F", (code + "Q").c_str()).HasClientCode(padded));
            }
            // The empty code has no shorter neighbour and no last character to change.
            if (length > 0) {
                EXPECT_FALSE(FIRM_CLIENT("PAD_F", code.substr(0, length - 1).c_str()).HasClientCode(padded));
                std::string changed = code;
                // The replacement differs from the old character even when that is already Q.
                changed.back() = changed.back() == 'Q' ? 'R' : 'Q';
                EXPECT_FALSE(FIRM_CLIENT("PAD_F", changed.c_str()).HasClientCode(padded));
            }
        }
    }
    // A longer text is cut as a key cuts it.
    EXPECT_TRUE(FIRM_CLIENT("PAD_F", "ABCDEFGHIJKLMNOP").HasClientCode(PADDED_CLIENT_CODE("ABCDEFGHIJKLXYZ")));
    // Null gives the empty code on both sides, so the two match.
    EXPECT_TRUE(FIRM_CLIENT("PAD_F", nullptr).HasClientCode(PADDED_CLIENT_CODE(nullptr)));
}

TEST(ClientKeys, FirmsOrderByTextNotByInterningOrder) {
    // ORD_F2 is interned first and gets the lower index, so comparing indexes instead of texts
    // would put it before ORD_F1 and fail this test.
    InternFirmCode("ORD_F2");
    InternFirmCode("ORD_F1");
    const FIRM_CLIENT second("ORD_F2", "C1"), first("ORD_F1", "C1"), other("ORD_F2", "B9");
    EXPECT_TRUE(first < second);
    EXPECT_FALSE(second < first);
    EXPECT_TRUE(other < first);  // the client code decides first
    EXPECT_FALSE(first < first);
    EXPECT_TRUE(first == first);
    EXPECT_FALSE(first == second);
    // Four keys go in and the repeated ORD_F1 with C1 is dropped. The order is B9 of ORD_F2, C1 of
    // ORD_F1, C1 of ORD_F2, which is why the first key shows ORD_F2.
    const std::set<FIRM_CLIENT> keys = {second, first, other, FIRM_CLIENT("ORD_F1", "C1")};
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_STREQ(keys.begin()->GetFirmCode(), "ORD_F2");
    EXPECT_STREQ(std::next(keys.begin())->GetFirmCode(), "ORD_F1");
}

TEST(ClientKeys, TagsAndKindsRefineTheOrder) {
    // TAG_B is interned before TAG_A, so here too the text has to decide and not the index.
    const FIRM_CLIENT_TAG a("TAG_F", "C1", "TAG_B"), b("TAG_F", "C1", "TAG_A"), same("TAG_F", "C1", "TAG_B");
    // Equal as firm and client, ordered by the tag.
    EXPECT_TRUE(static_cast<const FIRM_CLIENT&>(a) == b);
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < b);
    EXPECT_EQ(FIRM_CLIENT_TAG::Compare(a, b), 1);
    EXPECT_EQ(FIRM_CLIENT_TAG::Compare(b, a), -1);
    EXPECT_EQ(FIRM_CLIENT_TAG::Compare(a, same), 0);
    // The firm decides before the tag.
    EXPECT_TRUE(FIRM_CLIENT_TAG("TAG_E", "C1", "TAG_Z") < b);

    // The kind outranks the client code: Z9 with kind 0 comes before A1 with kind 2.
    const FIRM_CLIENT_TAG_KIND kind2("TAG_F", "A1", "TAG_A", 2, 0, 0), kind0("TAG_F", "Z9", "TAG_A", 0, 0, 0);
    EXPECT_TRUE(kind0 < kind2);
    EXPECT_FALSE(kind2 < kind0);
    FIRM_CLIENT_TAG_KIND changed(kind2);
    // With both kinds 0 the client code decides again, and A1 comes before Z9. The copy is changed
    // because a key already in an ordered set must not have its order altered.
    changed.SetKind(0);
    EXPECT_EQ(changed.GetKind(), 0);
    EXPECT_TRUE(changed < kind0);
    EXPECT_STREQ(changed.GetTag(), "TAG_A");
}

// A set of keys in one block is built from keys in any order: it holds each once, the first given
// of equal keys (with its types), and finds every key as a std::set would; nothing of the build
// before stays.
TEST(SortedKeys, HoldEachKeyOnceInOrderAndFindIt) {
    using Keys = std::vector<FIRM_CLIENT_TAG>;
    // c1Typed equals c1 in the ordering but carries market type 2 and client type 4, so it shows
    // which of two equal keys survived a build.
    const FIRM_CLIENT_TAG c1("SK_F", "C1", ""), c2("SK_F", "C2", ""), c1t("SK_F", "C1", "SK_T"),
        c1Typed("SK_F", "C1", "", 2, 4);
    const std::vector<Keys> orders = {
        {c1, c1t, c2},            // in order
        {c2, c1t, c1},            // backwards
        {c1, c1t, c2, c1Typed},   // the clients of a second kind after the first kind's
        {c2, c1, c1Typed, c1t},   // an equal key right after the first
    };
    for (const Keys& order : orders) {
        SORTED_KEYS<FIRM_CLIENT_TAG> keys;
        // This key is in none of the orders, so the size check below fails if the build keeps it.
        keys.insert(FIRM_CLIENT_TAG("SK_F", "C9", ""));  // gone with the next build
        // StartBuild gives the storage to fill in the order given, and the lookups wait until
        // EndBuild has been called.
        keys.StartBuild(order.size()).assign(order.begin(), order.end());
        keys.EndBuild();
        // A std::set built from a range also keeps the first of equal keys, so it serves as the
        // model: each order leaves three keys.
        const std::set<FIRM_CLIENT_TAG> expected(order.begin(), order.end());
        ASSERT_EQ(keys.size(), expected.size());
        // Equality in the ordering alone would not tell c1 from c1Typed, so the kept market type
        // is compared as well.
        EXPECT_TRUE(std::equal(keys.begin(), keys.end(), expected.begin(), [](const auto& a, const auto& b) {
            return !(a < b) && !(b < a) && a.GetKeptMarketType() == b.GetKeptMarketType();
        }));
        for (const FIRM_CLIENT_TAG& key : order) EXPECT_NE(keys.find(key), keys.end()) << key.GetClientCode();
        // C3 lies after the last key and C0 before the first, so the search is tried past both
        // ends.
        EXPECT_EQ(keys.find(FIRM_CLIENT_TAG("SK_F", "C3", "")), keys.end());
        EXPECT_EQ(keys.find(FIRM_CLIENT_TAG("SK_F", "C0", "")), keys.end());
        EXPECT_FALSE(keys.insert(c1Typed).second);
        // C15 sorts between C1 and C2, so it has to be placed inside the block and not appended;
        // the size then goes from 3 to 4.
        EXPECT_TRUE(keys.insert(FIRM_CLIENT_TAG("SK_F", "C15", "")).second);
        EXPECT_EQ(keys.ToSet().size(), expected.size() + 1);
        EXPECT_NE(keys.find(FIRM_CLIENT_TAG("SK_F", "C15", "")), keys.end());
    }
}

// Stores client type 1 but reports 5 through the override, so a check that reads the stored value
// gives a different answer from one that makes the virtual call.
class TypedKey : public FIRM_CLIENT {
public:
    TypedKey() : FIRM_CLIENT("TYPE_F", "C1", 0, 1) {}
    uint8_t GetClientType() const override { return 5; }
};

TEST(ClientKeys, ClientTypesAskTheVirtualOperation) {
    const TypedKey key;
    EXPECT_TRUE(key.IsClientType5());
    EXPECT_FALSE(key.IsClientType4());
    EXPECT_TRUE(FIRM_CLIENT("TYPE_F", "C1", 0, 4).IsClientType4());
    // The static forms judge a bare number and need no key.
    EXPECT_TRUE(FIRM_CLIENT::IsClientType4Value(4));
    EXPECT_FALSE(FIRM_CLIENT::IsClientType5Value(3));
}

struct MarketCase {
    int marketType;
    bool spot, derivatives, enabled;
};

class MarketTypes : public testing::TestWithParam<MarketCase> {};

// Type 0 needs the spot market and type 2 the derivatives market, while type 1 is enabled even
// with neither. Unknown values such as 255 and -1 are refused even when both markets are there.
TEST_P(MarketTypes, NeedTheirMarkets) {
    const MarketCase& c = GetParam();
    EXPECT_EQ(IsMarketTypeEnabled(c.marketType, c.spot, c.derivatives), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarketTypes,
                         testing::ValuesIn(std::vector<MarketTypes::ParamType>{
                             MarketCase{0, true, false, true}, MarketCase{0, false, true, false},
                             MarketCase{1, false, false, true}, MarketCase{2, false, true, true},
                             MarketCase{2, true, false, false}, MarketCase{255, true, true, false},
                             MarketCase{-1, true, true, false}}));

// ----- against the simulated terminal

class ClientKeysHost : public HostTest {
protected:
    // C1 has no parent code, so its linked code falls back to C1 itself, while C2 is linked to D2.
    // C1 must stay the first client added, because a test below changes it as clients[0].
    void PrepareTest() override {
        market.AddClient("F1", "C1");
        market.AddClient("F1", "C2").parentCode = "D2";
        market.AddClient("F1", "C3", "Ivanov");
    }
};

struct DisplayCase {
    const char* name;
    const char* client;
    uint8_t marketType;
    const char* tag;  // null: an untagged key
    bool offline;
    const char* text;
};

class KeyDisplay : public ClientKeysHost, public testing::WithParamInterface<DisplayCase> {};

TEST_P(KeyDisplay, ShowsCodesAsTheHostDoes) {
    const DisplayCase& c = GetParam();
    const FIRM_CLIENT plain("F1", c.client, c.marketType, 0);
    const FIRM_CLIENT_TAG tagged("F1", c.client, c.tag ? c.tag : "", c.marketType, 0);
    // The key is used through its base type, so the tag appears in the text only if formatting
    // reaches the derived class. A null tag picks the plain key, an empty one still picks the
    // tagged key.
    const FIRM_CLIENT& key = c.tag ? static_cast<const FIRM_CLIENT&>(tagged) : plain;
    char buffer[64];
    EXPECT_EQ(key.Format(buffer, sizeof buffer, c.offline), buffer);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(key.ToString(c.offline), c.text);
}

// Market type 1 shows the client code and the linked code, the other types one code. The tag
// appears only offline and only when it is not empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyDisplay,
    testing::ValuesIn(std::vector<KeyDisplay::ParamType>{
        DisplayCase{"SpotClient", "C1", 0, nullptr, false, "C1 [F1]"},
        DisplayCase{"BothMarkets", "C2", 1, nullptr, false, "C2 / D2 [F1]"},
        DisplayCase{"NoLinkedCode", "C1", 1, nullptr, false, "C1 / C1 [F1]"},
        DisplayCase{"DerivativesOnly", "C2", 2, nullptr, false, "C2 [F1]"},
        DisplayCase{"HostShowsNames", "C3", 0, nullptr, false, "Ivanov [F1]"},
        // A code the host does not know is shown as it is.
        DisplayCase{"UnknownToTheHost", "X9", 0, nullptr, false, "X9 [F1]"},
        DisplayCase{"TagOffline", "C1", 0, "T1", true, "C1 [F1, T1]"},
        DisplayCase{"TagOfflineBothMarkets", "C2", 1, "T1", true, "C2 / D2 [F1, T1]"},
        DisplayCase{"TagOnline", "C1", 0, "T1", false, "C1 [F1]"},
        DisplayCase{"EmptyTagOffline", "C1", 0, "", true, "C1 [F1]"}}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

TEST_F(ClientKeysHost, DisplayTextsAreCutNeverOverrun) {
    const FIRM_CLIENT key("F1", "C1", 0, 0);
    char buffer[8];
    memset(buffer, 'x', sizeof buffer);
    // Size 5 leaves room for four characters and the terminator, which lands in buffer[4]. The x
    // in buffer[5] proves that nothing was written past the given size, though the array is
    // longer.
    EXPECT_EQ(key.Format(buffer, 5, false), buffer);
    EXPECT_STREQ(buffer, "C1 [");
    EXPECT_EQ(buffer[5], 'x');
    EXPECT_EQ(key.Format(nullptr, 10, false), nullptr);

    const std::string longFirm(300, 'L');
    // The text is cut to 128 characters: the four of "C1 [" and 124 letters of the firm, without
    // the closing bracket.
    EXPECT_EQ(FIRM_CLIENT(longFirm.c_str(), "C1").ToString(false), ("C1 [" + longFirm).substr(0, 128));
}

TEST_F(ClientKeysHost, TheLinkedCodeIsAskedOnceUntilReset) {
    // Market type 1 makes the key ask the host. ToString already does so and the key keeps the
    // answer, so the direct call after it adds no second request.
    FIRM_CLIENT key("F1", "C1", 1, 0);
    EXPECT_EQ(key.ToString(false), "C1 / C1 [F1]");
    EXPECT_STREQ(key.GetLinkedCode(), "C1");
    EXPECT_EQ(sim.CountCalls(host_entry::GetParentClientCode), 1);
    EXPECT_EQ(sim.CallsTo(host_entry::GetParentClientCode)[0].args, "F1|C1|13");

    // The key goes on answering C1 after the host's data has changed, until ResetLinkedCode drops
    // the kept answer and the next call asks again.
    market.clients[0].parentCode = "D1";
    EXPECT_STREQ(key.GetLinkedCode(), "C1");
    key.ResetLinkedCode();
    EXPECT_STREQ(key.GetLinkedCode(), "D1");
    EXPECT_EQ(sim.CountCalls(host_entry::GetParentClientCode), 2);

    // Other market types use the client code and never ask.
    EXPECT_STREQ(FIRM_CLIENT("F1", "C2", 0, 0).GetLinkedCode(), "C2");
    EXPECT_STREQ(FIRM_CLIENT("F1", "C2", 2, 0).GetLinkedCode(), "C2");
    EXPECT_EQ(sim.CountCalls(host_entry::GetParentClientCode), 2);
}

TEST_F(ClientKeysHost, CopiesKeepTheirOwnLinkedCode) {
    // The source lives on the heap so that it can be deleted before its copies are read: a copy
    // that shared its storage would then read freed memory.
    auto* source = new FIRM_CLIENT_TAG("F1", "C2", "T1", 1, 0);
    EXPECT_STREQ(source->GetLinkedCode(), "D2");
    const FIRM_CLIENT_TAG copy(*source);
    FIRM_CLIENT assigned("F1", "C1", 1, 0);
    EXPECT_STREQ(assigned.GetLinkedCode(), "C1");
    // Only the FIRM_CLIENT part is assigned. D2 must replace the C1 already kept, and the
    // self-assignment after it must not lose the code.
    assigned = *source;
    assigned = assigned;
    delete source;
    EXPECT_STREQ(copy.GetLinkedCode(), "D2");
    EXPECT_STREQ(assigned.GetLinkedCode(), "D2");
    EXPECT_STREQ(copy.GetTag(), "T1");
    EXPECT_EQ(sim.CountCalls(host_entry::GetParentClientCode), 2);  // the source's, and the assigned key's before it was assigned
}

TEST_F(ClientKeysHost, MovesTakeTheLinkedCodeAlong) {
    FIRM_CLIENT source("F1", "C2", 1, 0);
    EXPECT_STREQ(source.GetLinkedCode(), "D2");
    // The move hands over the answer already fetched, so reading it from the new keys costs no
    // call. The two calls counted below are the source's own and that of the assigned key before
    // it was overwritten.
    FIRM_CLIENT moved(std::move(source));
    FIRM_CLIENT assigned("F1", "C1", 1, 0);
    EXPECT_STREQ(assigned.GetLinkedCode(), "C1");
    assigned = std::move(moved);
    EXPECT_STREQ(assigned.GetLinkedCode(), "D2");
    EXPECT_STREQ(assigned.GetClientCode(), "C2");
    EXPECT_EQ(assigned.GetMarketType(), 1);
    EXPECT_EQ(sim.CountCalls(host_entry::GetParentClientCode), 2);
    // A key moved from is still whole: it asks the host again.
    EXPECT_STREQ(source.GetLinkedCode(), "D2");
    EXPECT_EQ(sim.CountCalls(host_entry::GetParentClientCode), 3);
}

TEST_F(ClientKeysHost, FirstRowsOfAClient) {
    // The rows before the match make the expected index differ between tables: C2 is row 1 of the
    // money positions and row 0 of the depo positions, and D2 is row 1 of the holdings and row 0
    // of the accounts.
    market.AddMoneyPosition("F1", "C0", "", "SUR", 0, 1);
    market.AddMoneyPosition("F1", "C2", "", "SUR", 0, 1);
    market.AddDepoPosition("F1", "C2", "A1", "S1", 0, 1);
    market.AddHolding("F1", "X", "FUT", 1);
    market.AddHolding("F1", "D2", "FUT", 1);
    market.AddClientAccount("F1", "D2");
    Start();

    const FIRM_CLIENT both("F1", "C2", 1, 0);
    EXPECT_EQ(FindFirstMoneyLimitRow(both), 1);
    EXPECT_EQ(FindFirstDepoLimitRow(both), 0);
    EXPECT_EQ(both.FindFirstTable9Row(), 1);  // by the linked code
    EXPECT_EQ(both.FindFirstTable10Row(), 0);
    // Money and depo rows are searched by the client code C2, the other two tables by the linked
    // code D2. The trailing -1 is the index as it stands before the host writes to it.
    EXPECT_EQ(sim.CallsTo(host_entry::FindFirstMoneyPosRow)[0].args, "F1|C2|||0|-1");
    EXPECT_EQ(sim.CallsTo(host_entry::FindFirstClientPosRow)[0].args, "F1|C2|||0|-1");
    EXPECT_EQ(sim.CallsTo(host_entry::FindFirstAccountPosRow)[0].args, "F1|D2||-1");
    EXPECT_EQ(sim.CallsTo(host_entry::FindFirstTable10Row)[0].args, "F1|D2||-1");

    // Market type 2: the client code is the derivatives code.
    EXPECT_EQ(FIRM_CLIENT("F1", "D2", 2, 0).FindFirstTable9Row(), 1);

    // C1 has no row in the four tables, and each search reports that as -1.
    const FIRM_CLIENT none("F1", "C1", 0, 0);
    EXPECT_EQ(FindFirstMoneyLimitRow(none), -1);
    EXPECT_EQ(FindFirstDepoLimitRow(none), -1);
    EXPECT_EQ(none.FindFirstTable9Row(), -1);
    EXPECT_EQ(none.FindFirstTable10Row(), -1);
}

// A terminal may answer success and write nothing, or write a negative index.
int SuccessWithoutIndex(const char*, const char*, const char*, const char*, int, int*) { return 1; }
// The value -7 must not reach the caller as a row number; it has to come out as -1.
int NegativeIndex(const char*, const char*, const char*, const char*, int, int* index) {
    *index = -7;
    return 0;
}

TEST_F(ClientKeysHost, AnyOtherAnswerMeansNoRow) {
    // The two entries are replaced in a copy of the simulated terminal's table, before Start is
    // given that copy. With a success and no index written, -1 comes out only if the index was
    // preset.
    HOST_FUNCTION_TABLE table = sim.Functions();
    SetHostEntry<host_entry::FindFirstMoneyPosRow>(table, SuccessWithoutIndex);
    SetHostEntry<host_entry::FindFirstClientPosRow>(table, NegativeIndex);
    Start(table);
    const FIRM_CLIENT key("F1", "C1", 0, 0);
    EXPECT_EQ(FindFirstMoneyLimitRow(key), -1);
    EXPECT_EQ(FindFirstDepoLimitRow(key), -1);
}

// ----- a full code table

class FullCodeTable : public HostTest {
protected:
    // The logger is started so that refusals reach the LogSink entry, whose calls the simulated
    // terminal records for LogLines.
    void PrepareTest() override {
        int level = 1;
        InitLogger(&level);
    }
    void FinishTest() override {
        // The limit outlives the test, as the tables do: left in place, it would make later tests
        // fail on their new codes.
        client_keys_testing::SetCodeTableLimit(0);
        CloseLogger();
    }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (const auto& call : sim.CallsTo(host_entry::LogSink)) lines.push_back(call.args);
        return lines;
    }
};

TEST_F(FullCodeTable, ANewFirmIsRefusedAndNoIndexWraps) {
    const FIRM_CLIENT before("FULL_F0", "C1");
    // The size is taken after FULL_F0 is interned, so the limit leaves room for exactly one more
    // firm.
    const size_t size = GetFirmCodeTable().size();
    client_keys_testing::SetCodeTableLimit(size + 1);

    const FIRM_CLIENT last("FULL_F1", "C1");
    EXPECT_TRUE(last.HasFirm());
    // The last free place gets the old size as its index, being the next one in the table.
    EXPECT_EQ(last.GetFirmIndex(), size);

    FIRM_CLIENT refused("FULL_F2", "C1");
    EXPECT_FALSE(refused.HasFirm());
    // A refused firm gets a reserved index instead of a real one, so its key reads as having no
    // firm while the client code stays usable.
    EXPECT_EQ(refused.GetFirmIndex(), kNoCodeIndex);
    EXPECT_STREQ(refused.GetFirmCode(), "");
    EXPECT_EQ(FindFirmCode("FULL_F2"), -1);
    EXPECT_EQ(GetFirmCodeTable().size(), size + 1);
    EXPECT_EQ(refused.ToString(false), "C1 []");
    // The refused key is not taken for a key of a firm in the table.
    EXPECT_FALSE(refused == before);
    EXPECT_FALSE(refused == last);
    // The return value is how a caller learns of the refusal.
    EXPECT_FALSE(refused.SetFirm("FULL_F3"));
    // Codes in the table are still found.
    EXPECT_TRUE(refused.SetFirm("FULL_F0"));
    EXPECT_EQ(refused.GetFirmIndex(), before.GetFirmIndex());

    const auto lines = LogLines();
    // Two refusals give two lines, for FULL_F2 and FULL_F3. The lookup of FULL_F2 and the return
    // to FULL_F0 log nothing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("InternFirmCode("), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("'FULL_F2' is refused"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("'FULL_F3' is refused"), std::string::npos) << lines[1];
}

TEST_F(FullCodeTable, ANewTagIsRefused) {
    // The firm is interned before the limit is lowered, because the limit holds for firms too and
    // the key below must fail on its tag alone.
    InternFirmCode("FULL_F0");
    // The limit is the index of FULL_T0 plus one, so the tag table is full right after that tag.
    const size_t size = static_cast<size_t>(InternTag("FULL_T0")) + 1;
    client_keys_testing::SetCodeTableLimit(size);
    FIRM_CLIENT_TAG refused("FULL_F0", "C1", "FULL_T1");
    EXPECT_TRUE(refused.HasFirm());
    EXPECT_FALSE(refused.HasTag());
    EXPECT_STREQ(refused.GetTag(), "");
    EXPECT_EQ(FindTag("FULL_T1"), -1);
    // A known tag is still accepted after the refusal and logs nothing, so the single line comes
    // from FULL_T1.
    EXPECT_TRUE(refused.SetTag("FULL_T0"));
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_NE(LogLines()[0].find("InternTag("), std::string::npos);
}

}  // namespace
