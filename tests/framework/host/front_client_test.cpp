// The host service wrappers against the simulated terminal: argument order, the guards that spare a
// host call, row reads, the two-call protocol of class lists, and the searches built on them.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/host/front_client.h"
#include "host_test.h"

namespace {

// ----- what reaches the host ------------------------------------------------------------------

struct ArgumentCase {
    const char* name;
    std::function<void()> call;
    // Number of the host entry the wrapper must end in; the simulator's call record is filtered by
    // it.
    int entry;
    // Arguments as the simulator records them, joined with bars. A text that itself ends in a bar
    // therefore shows two in a row, as in "A=1[]||0|513".
    const char* args;
};

class WrapperArguments : public HostTest, public testing::WithParamInterface<ArgumentCase> {};

// Exactly one recorded call is required before its arguments are compared, so a wrapper that calls
// the host twice fails here, and an empty record is never indexed.
TEST_P(WrapperArguments, ReachTheHostInItsOrder) {
    GetParam().call();
    const auto calls = sim.CallsTo(GetParam().entry);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, GetParam().args);
}

// At namespace scope because the lambdas in the table below capture nothing and run long after the
// table was built. The error buffer has the same 513 bytes that the calls state as its size.
int g_requestId;
char g_error[513];

INSTANTIATE_TEST_SUITE_P(
    Entries, WrapperArguments,
    testing::ValuesIn(std::vector<WrapperArguments::ParamType>{
        ArgumentCase{"SecurityCodeFirst", [] { CFrontClient::GetSecIndex("TQBR", "SBER"); }, 91, "SBER|TQBR"},
        ArgumentCase{"TransactionWithFlag",
                     [] { CFrontClient::SendTransaction(3, 1, "ACTION=NEW_ORDER[]|", true, &g_requestId, g_error, 513); },
                     178, "0|3|1|ACTION=NEW_ORDER[]||1024|513"},
        ArgumentCase{"TransactionWithoutFlag",
                     [] { CFrontClient::SendTransaction(3, 1, "A=1[]|", false, &g_requestId, g_error, 513); }, 178,
                     "0|3|1|A=1[]||0|513"},
        ArgumentCase{"TransactionFormBySize",
                     [] {
                         // The caller gives only 2, 5 and a place for the result. The 192 recorded
                         // between them is supplied by the wrapper, as is the 856 in the parameter
                         // descriptor case below.
                         HOST_TRANS_DESC desc;
                         CFrontClient::GetClassTrans(2, 5, &desc);
                     },
                     36, "2|192|5"},
        ArgumentCase{"ParameterDescriptorBySize", [] { CFrontClient::GetClassParamDesc(2, 5); }, 38, "2|856|5"},
        ArgumentCase{"RowWithInterfaceVersion",
                     [] {
                         // Of the four recorded values the caller supplies just the 7; the others
                         // come from the wrapper.
                         HOST_SEC_ROW row;
                         CFrontClient::GetSecInfo(7, &row);
                     },
                     266, "3|752|7|655360"},
        ArgumentCase{"CommissionPointersReordered",
                     [] {
                         // The caller's order at the end is first, second, fee, 1, while the
                         // host's record reads first, 1, second. Distinct names in the record make
                         // a swap of the two int pointers visible.
                         double fee = 0;
                         int first = 0, second = 0;
                         CFrontClient::CalcOrderCommissionEx("F", "C", "S", "CL", "ACC", 10.5, 3, 1, 0, 7, &first,
                                                             &second, &fee, 1);
                     },
                     289, "0|F|C|S|CL|ACC|10.5|3|1|0|7|first|1|second"},
        ArgumentCase{"CommissionWithoutTerm",
                     [] {
                         // The shorter wrapper ends in the same entry 289. Compared with the case
                         // above it has no 7 and no first pointer, and the host gets 0 and null in
                         // those two places.
                         double fee = 0;
                         int second = 0;
                         CFrontClient::CalcOrderCommission("F", "C", "S", "CL", "ACC", 10.5, 3, 0, 1, &second, &fee, 0);
                     },
                     289, "0|F|C|S|CL|ACC|10.5|3|0|1|0|null|0|second"},
        ArgumentCase{"ClientSelection",
                     [] {
                         // The window and the place for the result do not show in the recorded
                         // text, which leaves 5 and 1.
                         HOST_CLIENT_SELECTION* selection = nullptr;
                         CFrontClient::SelectClients(nullptr, 5, &selection, 1);
                     },
                     161, "5|1"},
        ArgumentCase{"UserMessage", [] { CFrontClient::SendUserMessage(7, "hello"); }, 156, "7|0|1|hello"},
        ArgumentCase{"HostIcon", [] { DestroyIcon(CFrontClient::LoadHostIcon(20108, 32)); }, 227, "20108|1|32"},
        ArgumentCase{"NumberCheck",
                     [] {
                         // The final 10 in the record is not the caller's; the wrapper adds it
                         // after the text and the 2.
                         double value;
                         CFrontClient::ParseNumber("12.5", 2, &value);
                     },
                     42, "12.5|2|10"},
        ArgumentCase{"ChosenFileToWrite",
                     [] {
                         char path[261] = "orders.txt";
                         // A list of zero-terminated pieces that ends with an empty one: the
                         // written \0 closes the last piece and the literal's own zero closes the
                         // list. The array takes its size from the literal, so the embedded zeros
                         // are kept. In the record each piece is followed by a bar, and the end of
                         // the list shows as a double bar.
                         char filter[] = "*.txt - text files \0*.txt\0*.* - all files\0*.*\0";
                         int value = 2;
                         CFrontClient::SelectFile(nullptr, "Choose export file", filter, path, &value, true);
                     },
                     129, "Choose export file|*.txt - text files |*.txt|*.* - all files|*.*||orders.txt|2|1"}}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

TEST_F(HostTest, ParseNumberGivesTheValueOnlyForANumber) {
    double value = -1;
    // A blank between digit groups is accepted, so "1 234.5" gives 1234.5.
    EXPECT_NE(CFrontClient::ParseNumber("1 234.5", 2, &value), 0);
    EXPECT_DOUBLE_EQ(value, 1234.5);
    // Set back to -1 so that the check after the refused text can tell an untouched value from a
    // written one.
    value = -1;
    EXPECT_EQ(CFrontClient::ParseNumber("12x", 2, &value), 0);
    EXPECT_EQ(value, -1);
}

TEST_F(HostTest, SendTransactionGivesTheRequestIdOrTheHostsReason) {
    // The answers are used up in order: the empty text accepts the first transaction and the
    // second text refuses the next one.
    sim.Script().transactionRefusals = {"", "Нет связи"};
    int id = 0;
    char error[8] = {};
    EXPECT_NE(CFrontClient::SendTransaction(1, 0, "A=1[]|", false, &id, error, sizeof error), 0);
    EXPECT_EQ(id, 1);
    // The stated size of 4, not the array's 8, limits the text: three letters and the closing
    // zero. This holds only when a Cyrillic letter takes one byte in the compiled strings; with
    // two bytes per letter the comparison below would fail.
    EXPECT_EQ(CFrontClient::SendTransaction(1, 0, "A=2[]|", false, &id, error, 4), 0);
    EXPECT_STREQ(error, "Нет");
    // A refused transaction is recorded by the simulator too, so the count is two and the second
    // entry is the refused one.
    ASSERT_EQ(market.sentTransactions.size(), 2u);
    EXPECT_EQ(market.sentTransactions[1].text, "A=2[]|");
}

TEST_F(HostTest, OwnerWindowIsTheHostsParentOrElseTheMainFrame) {
    // No parent window is scripted yet, so the wrapper falls back to asking for the main frame,
    // with 1 as the host's argument.
    EXPECT_EQ(CFrontClient::GetOwnerWindow(), sim.MainWindow());
    EXPECT_EQ(sim.CallsTo(host_entry::GetHostWindow).at(0).args, "1");
    sim.ClearCalls();
    // The desktop window is a real handle that differs from the main frame and needs neither
    // creating nor destroying.
    const HWND parent = GetDesktopWindow();
    sim.Script().parentWindow = parent;
    EXPECT_EQ(CFrontClient::GetOwnerWindow(), parent);
    // Once the host names a parent, the fallback call is not made at all.
    EXPECT_EQ(sim.CountCalls(host_entry::GetHostWindow), 0);
}

TEST_F(HostTest, MessageLineReachesTheHostWithEveryArgumentInItsPlace) {
    // Kind and flag differ, and so do the three texts, so that two arguments changing places would
    // fail a check below.
    CFrontClient::ShowMessage("Уведомление", 2, 1, "Vantrel", "Margin Call", false);
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    const HostMessageLine& line = sim.MessageWindow()[0];
    EXPECT_EQ(line.text, "Уведомление");
    EXPECT_EQ(line.kind, 2);
    EXPECT_EQ(line.flag, 1);
    EXPECT_EQ(line.source, "Vantrel");
    EXPECT_EQ(line.label, "Margin Call");
    EXPECT_FALSE(line.fromWorker);
}

// ----- guards that spare the host call --------------------------------------------------------

TEST_F(HostTest, MissingCodesAndListsNeverReachTheHost) {
    EXPECT_EQ(CFrontClient::GetClassIndex(nullptr), -1);
    EXPECT_EQ(CFrontClient::GetFirmIndex(nullptr), -1);
    EXPECT_EQ(CFrontClient::GetFirmIndex(""), -1);
    CFrontClient::FreeNameList(nullptr);
    // Counts cannot be negative, so a sum of zero means that none of the three entries was called.
    EXPECT_EQ(sim.CountCalls(host_entry::GetClassIndex) + sim.CountCalls(host_entry::GetFirmIndex) + sim.CountCalls(host_entry::FreeNameList), 0);
}

struct CrossRateCase {
    const char* from;
    const char* to;
    double rate;
    // Whether the pair has to be looked up; the test turns it into an expected count of one call
    // or none.
    bool asksHost;
};

class CrossRate : public HostTest, public testing::WithParamInterface<CrossRateCase> {};

// RUB, RUR and SUR count as one currency whatever their case, and a null or empty code also gives
// 1 without a call. USD to RUB is asked and gives 90. USD to EUR is asked as well, but the market
// holds no such rate, so the answer is 0.
TEST_P(CrossRate, IsOneForTheSameCurrencyWithoutAskingTheHost) {
    market.crossRates.push_back({"USD", "RUB", 90.0});
    const CrossRateCase& c = GetParam();
    EXPECT_DOUBLE_EQ(CFrontClient::GetCrossRate(c.from, c.to), c.rate);
    EXPECT_EQ(sim.CountCalls(host_entry::GetCrossRate), c.asksHost ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Pairs, CrossRate,
                         testing::ValuesIn(std::vector<CrossRate::ParamType>{
                             CrossRateCase{"RUB", "RUR", 1.0, false}, CrossRateCase{"rur", "SUR", 1.0, false},
                             CrossRateCase{"Rub", "rub", 1.0, false}, CrossRateCase{"usd", "USD", 1.0, false},
                             CrossRateCase{"USD", "", 1.0, false}, CrossRateCase{nullptr, "USD", 1.0, false},
                             CrossRateCase{"USD", "RUB", 90.0, true},
                             CrossRateCase{"USD", "EUR", 0.0, true}}));

// ----- rows -----------------------------------------------------------------------------------

TEST_F(HostTest, ClassAndSecurityRowsWithANegativeOwnIndexCountAsMissing) {
    market.AddClass("TQBR");
    market.AddSecurity("TQBR", "SBER");
    // This row exists at index 1, yet its own index of -1 makes the load report failure, just like
    // index 2, where there is no row.
    market.AddSecurity("TQBR", "GAZP").row.ownIndex = -1;
    market.AddClass("BAD").row.ownIndex = -1;
    HOST_SEC_ROW sec;
    HOST_CLASS_ROW cls;
    EXPECT_TRUE(CFrontClient::GetSecInfo(0, &sec));
    EXPECT_FALSE(CFrontClient::GetSecInfo(1, &sec));
    EXPECT_FALSE(CFrontClient::GetSecInfo(2, &sec));
    EXPECT_TRUE(CFrontClient::GetClassInfo(0, &cls));
    EXPECT_FALSE(CFrontClient::GetClassInfo(1, &cls));
    // Three security loads and two class loads cost one row call each, whether or not they
    // succeed.
    EXPECT_EQ(sim.CountCalls(host_entry::GetTableRow), 5);
}

TEST_F(HostTest, ClientCodeIsCutToTheCallersBuffer) {
    market.AddClient("MC01", "CLIENT123456");
    char code[5];
    // Filled with a letter so that a missing closing zero would show up in the comparison below.
    memset(code, 'x', sizeof code);
    // Cutting is not a failure: five bytes hold "CLIE" and the zero, and the result is still true.
    EXPECT_TRUE(CFrontClient::GetClientCode(0, code, sizeof code));
    EXPECT_STREQ(code, "CLIE");
    char full[kCodeSize];
    EXPECT_TRUE(CFrontClient::GetClientCode(0, full, sizeof full));
    EXPECT_STREQ(full, "CLIENT123456");
    // There is only one client, so index 1 has no row and the result is false.
    EXPECT_FALSE(CFrontClient::GetClientCode(1, full, sizeof full));
}

TEST_F(HostTest, PositionRowsCarryTheFirmAsTheHostsText) {
    // The 2 is the position's limit kind and also the place in the row's values where the amount
    // lands.
    market.AddMoneyPosition("MC01", "C1", "EQTV", "SUR", 2, 1234.56);
    market.AddDepoPosition("MC01", "C1", "L01", "SBER", 0, 10);
    HOST_MONEY_POS_ROW money = {};
    HOST_DEPO_POS_ROW depo = {};
    ASSERT_TRUE(CFrontClient::GetMoneyPosRow(0, &money));
    ASSERT_TRUE(CFrontClient::GetClientPosRow(0, &depo));
    EXPECT_STREQ(money.firmCode, "MC01");
    // The row holds the amount scaled by 100: 1234.56 is stored as 123456.
    EXPECT_DOUBLE_EQ(money.values[2], 123456);  // two decimals
    EXPECT_EQ(CFrontClient::FindMoneyPosIndex("MC01", "C1", "EQTV", "SUR", 2), 0);
    // The same four codes with kind 0 instead of 2 match no row. Absence is reported as a negative
    // index, so 0 must not be read as a miss.
    EXPECT_LT(CFrontClient::FindMoneyPosIndex("MC01", "C1", "EQTV", "SUR", 0), 0);
    EXPECT_STREQ(depo.firmCode, "MC01");
    EXPECT_EQ(RowText(depo.secCode), "SBER");
}

TEST_F(HostTest, OwnerOfAnOrderComesFromItsClientSideCode) {
    market.AddOrder("MC01", "C1", "C1/17", true);
    HOST_ORDER_ROW order = {};
    ASSERT_TRUE(CFrontClient::GetOrderRow8(0, &order));
    // Masked before comparing, because other flag bits may be set in the row as well.
    EXPECT_EQ(order.flags & kOrderActive, kOrderActive);
    char owner[kCodeSize];
    // Both codes are taken from the row just read, which is how the owner "C1" is reached from
    // "C1/17". The pointers from c_str() are used within this one expression and must not be kept
    // beyond it.
    EXPECT_NE(CFrontClient::GetClientCodeOfOrder(RowText(order.firmCode).c_str(),
                                                 RowText(order.clientSideCode).c_str(), owner, sizeof owner),
              0);
    EXPECT_STREQ(owner, "C1");
    // A client-side code that no order carries gives 0.
    EXPECT_EQ(CFrontClient::GetClientCodeOfOrder("MC01", "other", owner, sizeof owner), 0);
}

// ----- class lists: the two-call protocol -----------------------------------------------------

class ClassListTest : public HostTest {
protected:
    // A firm whose class list needs exactly 300 bytes: fifty five-letter codes and commas.
    void FillLongFirm() {
        // With bars the fifty codes take 50 × 6 = 300 characters. Joined by commas they take 50 ×
        // 5 + 49 = 299, and the closing zero makes the 300 bytes the host asks for.
        std::string list;
        for (int i = 1; i <= 50; ++i) {
            // Room for a letter, four digits and the zero. Numbering starts at 1 while class
            // indices start at 0, so C0050 is class 49.
            char code[8];
            snprintf(code, sizeof code, "C%04d", i);
            market.AddClass(code);
            list += std::string("|") + code;
        }
        market.AddFirm("MC01", "", list);
        // The security sits in the last class only. A buffer of 128 bytes holds at most twenty-one
        // of these codes, so the search succeeds only if the whole list was read.
        market.AddSecurity("C0050", "SBER");
    }
};

TEST_F(ClassListTest, ALongListIsAskedAgainWithTheSizeTheHostNeeds) {
    FillLongFirm();
    int secIndex = -1;
    EXPECT_EQ(FindClassOfSecurity("MC01", "", 0, "SBER", &secIndex), 49);
    EXPECT_EQ(secIndex, 0);
    const auto calls = sim.CallsTo(host_entry::GetFirmClassList);
    ASSERT_EQ(calls.size(), 2u);
    // The first call offers a fixed 128 bytes; the second offers exactly the size the host
    // reported.
    EXPECT_EQ(calls[0].args, "MC01|128");
    EXPECT_EQ(calls[1].args, "MC01|300");
}

TEST_F(ClassListTest, AnyOtherFailureEndsTheSearchWithoutASecondCall) {
    FillLongFirm();
    // The list is still too long for 128 bytes, but with this error the failure is not taken as a
    // request for more room, so no second call follows.
    sim.Script().classListError = ERROR_ACCESS_DENIED;
    int secIndex = -1;
    EXPECT_EQ(FindClassOfSecurity("MC01", "", 0, "SBER", &secIndex), -1);
    EXPECT_EQ(sim.CountCalls(host_entry::GetFirmClassList), 1);
    // A failed search leaves the caller's index as it was.
    EXPECT_EQ(secIndex, -1);
}

TEST_F(ClassListTest, AClientsLongListIsAskedAgainTooAndAnyOtherFailureIsNot) {
    FillLongFirm();
    std::string list;  // the same fifty codes, 300 bytes
    // The comma goes before each code but the first, so no empty piece appears and the length
    // stays at 299 plus the zero.
    for (const auto& cls : market.classes) list += (list.empty() ? "" : ",") + RowText(cls.row.code);
    market.AddClient("MC01", "C1").classList = list;
    // The third argument is handed on to the host unchanged, as the 1 in the recorded calls shows.
    const std::set<std::string> codes = GetClassCodesOf("MC01", "C1", 1);
    EXPECT_EQ(codes.size(), 50u);
    EXPECT_EQ(codes.count("C0050"), 1u);
    const auto calls = sim.CallsTo(host_entry::GetClientClassList);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, "MC01|C1|1|128");
    EXPECT_EQ(calls[1].args, "MC01|C1|1|300");

    // The earlier calls are dropped from the record so that the count at the end covers only the
    // two refused lookups.
    sim.ClearCalls();
    sim.Script().classListError = ERROR_ACCESS_DENIED;
    EXPECT_EQ(GetClassCodesOf("MC01", "C1", 1), std::set<std::string>{});
    int secIndex = -1;
    EXPECT_EQ(FindClassOfSecurity("MC01", "C1", 1, "SBER", &secIndex), -1);
    EXPECT_EQ(sim.CountCalls(host_entry::GetClientClassList), 2);  // one call each
}

// A host that asks for a larger buffer every time: the module asks once more, then gives up.
int g_greedyCalls;
// Stands in for both class list entries: it leaves the buffer alone, always asks for 300 bytes and
// always fails.
int GreedyClassList(char*, int* size) {
    ++g_greedyCalls;
    *size = 300;
    // The module reads this error as a request for more room. With access denied, as in the tests
    // above, it would stop after one call and the counts below would be 1 instead of 2.
    SetLastError(16);
    return 0;
}
// The two adapters give the shared function the signatures of the two entries, so both add to the
// same counter.
int GreedyFirmClasses(const char*, char* buffer, int* size) { return GreedyClassList(buffer, size); }
int GreedyClientClasses(const char*, const char*, int, char* buffer, int* size) {
    return GreedyClassList(buffer, size);
}

TEST_F(ClassListTest, ASecondFailureEndsTheSearch) {
    FillLongFirm();
    market.AddClient("MC01", "C1");
    // The entries are replaced before Start(), as in the other tests that put in a function of
    // their own.
    SetHostEntry<host_entry::GetFirmClassList>(sim.Functions(), GreedyFirmClasses);
    SetHostEntry<host_entry::GetClientClassList>(sim.Functions(), GreedyClientClasses);
    Start();
    int secIndex = -1;
    // The counter is shared by the firm and the client path, so it is set back before each lookup.
    g_greedyCalls = 0;
    EXPECT_EQ(FindClassOfSecurity("MC01", "", 0, "SBER", &secIndex), -1);
    EXPECT_EQ(g_greedyCalls, 2);
    g_greedyCalls = 0;
    // The client code switches this search to the client's list; the limit of two calls is the
    // same there.
    EXPECT_EQ(FindClassOfSecurity("MC01", "C1", 0, "SBER", &secIndex), -1);
    EXPECT_EQ(g_greedyCalls, 2);
    g_greedyCalls = 0;
    EXPECT_EQ(GetClassCodesOf("MC01", "C1", 0), std::set<std::string>{});
    EXPECT_EQ(g_greedyCalls, 2);
    // None of the failed searches wrote to the index.
    EXPECT_EQ(secIndex, -1);
}

TEST_F(ClassListTest, AClientCodeAsksTheClientsClasses) {
    market.AddClass("TQBR");
    market.AddClass("SPBFUT");
    market.AddSecurity("SPBFUT", "RIZ4");
    // Blanks around the codes are dropped before they are compared or put into the set; without
    // that neither lookup below would match.
    market.AddClient("MC01", "C1").classList = " TQBR , SPBFUT ";
    int secIndex = -1;
    EXPECT_EQ(FindClassOfSecurity("MC01", "C1", 1, "RIZ4", &secIndex), 1);
    EXPECT_EQ(secIndex, 0);
    // With a client code given, the firm's own list is not asked for.
    EXPECT_EQ(sim.CountCalls(host_entry::GetFirmClassList), 0);
    EXPECT_EQ(sim.CallsTo(host_entry::GetClientClassList).at(0).args, "MC01|C1|1|128");
    EXPECT_EQ(GetClassCodesOf("MC01", "C1", 1), (std::set<std::string>{"SPBFUT", "TQBR"}));
}

TEST_F(ClassListTest, WithoutAFirmEveryClassOfTheTableIsTried) {
    market.AddClass("TQBR");
    // A class whose row counts as missing is passed over and does not end the scan: the match lies
    // behind it, at index 2.
    market.AddClass("BAD").row.ownIndex = -1;
    market.AddClass("TQOB");
    market.AddSecurity("TQOB", "SU26238");
    int secIndex = -1;
    EXPECT_EQ(FindClassOfSecurity("", "", 0, "SU26238", &secIndex), 2);
    EXPECT_EQ(secIndex, 0);
    // A null firm means the same as an empty one: the scan covers the table and ends with -1 when
    // no class has the security.
    EXPECT_EQ(FindClassOfSecurity(nullptr, "", 0, "NONE", &secIndex), -1);
}

TEST_F(ClassListTest, APieceLongerThanACodeEndsTheList) {
    market.AddClass("TQBR");
    market.AddClass("SPBFUT");
    market.AddSecurity("SPBFUT", "RIZ4");
    // The middle piece has thirteen characters. It is not skipped: reading stops there, so SPBFUT
    // behind it is never seen and RIZ4 is not found, while TQBR in front of it still counts.
    market.AddClient("MC01", "C1").classList = "TQBR,CLASSCODE013C,SPBFUT";
    int secIndex = -1;
    EXPECT_EQ(FindClassOfSecurity("MC01", "C1", 0, "RIZ4", &secIndex), -1);
    EXPECT_EQ(GetClassCodesOf("MC01", "C1", 0), std::set<std::string>{"TQBR"});
}

TEST_F(ClassListTest, ClassCodesNeedBothCodesAndAnAnswer) {
    market.AddClient("MC01", "C1").classList = "TQBR";
    EXPECT_EQ(GetClassCodesOf("MC01", "", 0), std::set<std::string>{});
    EXPECT_EQ(GetClassCodesOf("", "C1", 0), std::set<std::string>{});
    // Both lookups above lacked a code and were answered with an empty set before any host call;
    // the one below is asked, but C2 is unknown.
    EXPECT_EQ(sim.CountCalls(host_entry::GetClientClassList), 0);
    EXPECT_EQ(GetClassCodesOf("MC01", "C2", 0), std::set<std::string>{});
}

// ----- searches over classes and securities ---------------------------------------------------

TEST_F(HostTest, FindClassByFlagsWantsEveryBitOfTheMask) {
    market.AddClass("A").row.kindFlags = 0x2000;
    // Bits beyond the mask do no harm: this class also has 0x1 and is still the answer for
    // 0x4000000.
    market.AddClass("B").row.kindFlags = 0x4000000 | 0x1;
    market.AddClass("C").row.kindFlags = 0x2000 | 0x4000000;
    // Classes 0 and 2 both carry this bit; the lower index wins.
    EXPECT_EQ(FindClassByFlags(0x2000), 0);
    EXPECT_EQ(FindClassByFlags(0x4000000), 1);
    // Class 0 has one of the two bits and class 1 the other, which is not enough, so the answer is
    // class 2.
    EXPECT_EQ(FindClassByFlags(0x2000 | 0x4000000), 2);
    EXPECT_EQ(FindClassByFlags(0x10), -1);
}

class FindSecurityTest : public HostTest {
protected:
    void SetUp() override {
        // The base fixture goes first, before the market is filled. The securities then get the
        // indices the tests rely on: SBER 0, GAZP 1 and the option 2.
        HostTest::SetUp();
        market.AddClass("TQBR");
        market.AddClass("SPBOPT");
        market.AddSecurity("TQBR", "SBER", "Сбербанк");
        market.AddSecurity("TQBR", "GAZP", "Газпром");
        HOST_SEC_ROW& option = market.AddSecurity("SPBOPT", "SR25000BC4", "SR25000BC4").row;
        option.type = 4;
        option.flags = 4;
        option.expiryDate = 20240315;
        option.strike = 25000;
        // Points at SBER, whose name becomes the first part of the option code.
        option.underlyingIndex = 0;
    }
};

// The hint is checked by reading that one row. The row count is not asked for, which shows that no
// scan was started.
TEST_F(FindSecurityTest, AMatchingHintIsReturnedWithoutAScan) {
    int hint = 1;
    EXPECT_EQ(FindSecurity(nullptr, "Газпром", 0, &hint), 1);
    EXPECT_EQ(sim.CountCalls(host_entry::GetTableRow), 1);
    EXPECT_EQ(sim.CountCalls(host_entry::GetTableRowCount), 0);
}

TEST_F(FindSecurityTest, AScanWritesWhatItFoundToTheHint) {
    // Row 0 is SBER, so this hint does not match and the scan has to correct it.
    int hint = 0;
    EXPECT_EQ(FindSecurity(nullptr, "Газпром", 0, &hint), 1);
    EXPECT_EQ(hint, 1);
    // A negative hint is allowed and simply leads to the scan.
    hint = -1;
    EXPECT_EQ(FindSecurity("TQBR", "Газпром", 0, &hint), 1);
    EXPECT_EQ(hint, 1);
    // A null hint is allowed too. The security exists but belongs to TQBR, so a search limited to
    // another class misses it; an unknown class and an empty name also give -1.
    EXPECT_EQ(FindSecurity("SPBOPT", "Газпром", 0, nullptr), -1);
    EXPECT_EQ(FindSecurity("NONE", "Газпром", 0, nullptr), -1);
    EXPECT_EQ(FindSecurity(nullptr, "", 0, nullptr), -1);
    EXPECT_EQ(FindSecurity(nullptr, "газпром", 0, nullptr), -1);  // names compare exactly
}

TEST_F(FindSecurityTest, OptionsAreFoundByTheirOptionCodeWhenAsked) {
    // The code is put together from the option's row: the underlying's name filled up to eleven
    // columns, 20240315 as 150324, the series letter, a blank, the strike in six columns and C for
    // a call.
    const char* code = "Сбербанк   150324M  25000C";
    EXPECT_EQ(FindSecurity("SPBOPT", code, 1, nullptr), 2);
    // Without the 1 only names are compared, and the option's own name is SR25000BC4.
    EXPECT_EQ(FindSecurity("SPBOPT", code, 0, nullptr), -1);
}

// ----- lookups of a client --------------------------------------------------------------------

struct ParentCodeCase {
    const char* name;
    const char* firm;
    // Firms entered in the host's table before the firm set is built; they are tried when no firm
    // is given.
    std::vector<std::string> firmSet;
    const char* expected;  // "buffer" for the host's answer
};

class ParentClientCode : public HostTest, public testing::WithParamInterface<ParentCodeCase> {};

TEST_P(ParentClientCode, FallsBackToTheClientCode) {
    const ParentCodeCase& c = GetParam();
    // MC02 answers with P1. MC03 knows the client but has no parent code for it, and MC01, used in
    // the table below, does not know the client.
    market.AddClient("MC02", "C1").parentCode = "P1";
    market.AddClient("MC03", "C1");
    for (const auto& firm : c.firmSet) market.AddFirmId(firm);
    // Comes after the firms were added, because the set is read from their rows at this moment.
    RefreshFirmSet(nullptr);
    char buffer[kCodeSize] = {};
    const char* client = "C1";
    // A named firm is asked alone: MC03 gives no answer, and the MC02 in the firm set is not
    // tried. Without a firm the set is gone through until one answers, so MC01 is passed over and
    // MC02 supplies P1.
    const char* result = GetParentClientCode(c.firm, client, buffer, sizeof buffer);
    if (std::string(c.expected) == "buffer") {
        EXPECT_EQ(result, buffer);
        EXPECT_STREQ(buffer, "P1");
    } else {
        // Pointers are compared, not texts: the fallback returns the caller's own pointer, so the
        // result lives only as long as the argument did.
        EXPECT_EQ(result, client);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Firms, ParentClientCode,
    testing::ValuesIn(std::vector<ParentClientCode::ParamType>{
        ParentCodeCase{"FirmThatAnswers", "MC02", {}, "buffer"},
        ParentCodeCase{"FirmWithoutAnswer", "MC03", {"MC02"}, "client"},
        ParentCodeCase{"NoFirmAndEmptyFirmSet", "", {}, "client"},
        ParentCodeCase{"NoFirmAnswerInTheFirmSet", "", {"MC01", "MC02"}, "buffer"},
        ParentCodeCase{"NoFirmNoAnswerInTheFirmSet", nullptr, {"MC01", "MC03"}, "client"}}),
    [](const testing::TestParamInfo<ParentCodeCase>& info) { return info.param.name; });

TEST_F(HostTest, GetParentClientCodeWithoutABufferLeavesTheHostAlone) {
    EXPECT_STREQ(GetParentClientCode("MC01", "C1", nullptr, 13), "C1");
    // A null client code comes back as null, so callers must be ready for it.
    EXPECT_EQ(GetParentClientCode("MC01", nullptr, nullptr, 13), nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::GetParentClientCode), 0);
}

TEST_F(HostTest, FirmSetTakesTheFirmIdRowsThatHaveAText) {
    market.AddFirmId("MC01");
    // The row exists but has no text; this keeps MC02 out of the rebuilt set and also makes adding
    // it by hand fail below.
    market.AddFirmId("MC02").hasText = false;
    market.AddFirmId("MC03");
    RefreshFirmSet("");
    EXPECT_EQ(GetFirmSet(), (std::set<std::string>{"MC01", "MC03"}));
    EXPECT_FALSE(AddFirmToSet("MC02"));
    EXPECT_TRUE(AddFirmToSet("mc01"));  // table 14 is searched ignoring case; the code is kept as given
    // A code that is not empty does not rebuild the set. MC04 has no row, so nothing is added, and
    // the earlier mc01 stays.
    RefreshFirmSet("MC04");
    EXPECT_EQ(GetFirmSet(), (std::set<std::string>{"MC01", "MC03", "mc01"}));
    // Null, like the empty text, rebuilds the set from the rows, which drops the mc01 added by
    // hand.
    RefreshFirmSet(nullptr);
    EXPECT_EQ(GetFirmSet(), (std::set<std::string>{"MC01", "MC03"}));
}

TEST_F(HostTest, LimitKindsComeInTwoCalls) {
    market.AddClient("MC01", "C1").limitKinds = {0, 3, 1};
    std::vector<int> kinds;
    GetIntList("MC01", "C1", kinds);
    EXPECT_EQ(kinds, (std::vector<int>{0, 3, 1}));
    EXPECT_EQ(GetIntListMax("MC01", "C1"), 3);
    sim.ClearCalls();
    market.AddClient("MC01", "C2");
    // The vector still holds the three kinds of C1; they must be gone afterwards, even though
    // nothing is filled in.
    GetIntList("MC01", "C2", kinds);
    EXPECT_EQ(kinds, std::vector<int>{});
    // No kinds gives 0, the same answer as a list whose largest kind is 0.
    EXPECT_EQ(GetIntListMax("MC01", "C2"), 0);
    EXPECT_EQ(sim.CountCalls(host_entry::GetIntList), 2);  // one count call each, no fill call
}

TEST_F(HostTest, LimitKindsKeepTheCountOfTheFirstCall) {
    market.AddClient("MC01", "C1").limitKinds = {0, 3, 1};
    std::vector<int> kinds;
    for (int answer : {1, 2, 5}) {  // a plain success, a smaller and a larger number
        // Whatever number the fill call returns, anything but 0 counts as success, and the length
        // stays the 3 reported by the first call. Taking the 2 would lose a kind and taking the 5
        // would add two.
        sim.Script().intListFillAnswer = answer;
        GetIntList("MC01", "C1", kinds);
        EXPECT_EQ(kinds, (std::vector<int>{0, 3, 1})) << answer;
    }
    sim.Script().intListFillAnswer = 0;  // the fill refused
    GetIntList("MC01", "C1", kinds);
    // A refused fill leaves no half-filled list: the vector is emptied, and the maximum falls back
    // to 0.
    EXPECT_EQ(kinds, std::vector<int>{});
    EXPECT_EQ(GetIntListMax("MC01", "C1"), 0);
}

TEST_F(HostTest, ANullBlockIsNotHandedBackToTheHost) {
    CFrontClient::Free(nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::Free), 0);
    void* block = CFrontClient::Alloc(16);
    ASSERT_NE(block, nullptr);
    // A block from the host's allocator goes back through the host as well, and this is the one
    // call counted below.
    CFrontClient::Free(block);
    EXPECT_EQ(sim.CountCalls(host_entry::Free), 1);
}

TEST_F(HostTest, PositionTagAndSecondCodeAreEmptyWhenTheHostFails) {
    market.positionTags.push_back({"MC01", "C1", 2, 5, 7, "EQTV"});
    int tagId = -1;
    // The two wrappers take the numbers in opposite order: 5, 2 here and 2, 5 in the lookup by id
    // below.
    EXPECT_NE(CFrontClient::GetPositionTagId("MC01", "C1", 5, 2, &tagId), 0);
    EXPECT_EQ(tagId, 7);
    EXPECT_EQ(CFrontClient::GetPositionTag("MC01", "C1", 2, 5, 7), "EQTV");
    // The id 8 has no entry, so the text is empty; an error is not reported separately.
    EXPECT_EQ(CFrontClient::GetPositionTag("MC01", "C1", 2, 5, 8), "");
    market.AddClient("MC01", "C1").secondCode = "S-1";
    market.AddClient("MC01", "C2");
    std::string code = "unchanged";
    EXPECT_TRUE(CFrontClient::GetClientSecondCode("MC01", "C1", code));
    EXPECT_EQ(code, "S-1");
    code = "unchanged";
    // The client exists but has no second code. The caller's string is left alone, so the result
    // must be checked before it is used.
    EXPECT_FALSE(CFrontClient::GetClientSecondCode("MC01", "C2", code));
    EXPECT_EQ(code, "unchanged");
}

TEST_F(HostTest, QueryClientIntParamGivesTheStatusAndTheValueOnlyWhenPresent) {
    market.SetClientParam("MC01", "C1", "EQTV", 2, 58, 5, true);
    int value = -7;
    EXPECT_EQ(QueryClientIntParam("MC01", "C1", "EQTV", 2, -1, 58, &value), 0);
    EXPECT_EQ(value, 5);
    value = -7;
    // Parameter 77 was never set. The request itself goes through, and the item's own status
    // becomes the result.
    EXPECT_NE(QueryClientIntParam("MC01", "C1", "EQTV", 2, -1, 77, &value), 0);
    EXPECT_EQ(value, -7);
    sim.Script().clientParamsError = 12;
    // When the whole request fails, the host's error is handed on as it is.
    EXPECT_EQ(QueryClientIntParam("MC01", "C1", "EQTV", 2, -1, 58, &value), 12);
    EXPECT_EQ(sim.CallsTo(host_entry::RequestClientParams).at(0).args, "MC01|C1|EQTV|2|-1|1");
}

// What the module puts into the one item it builds itself.
MARGIN_PARAM_ITEM g_sentItem;
int g_sentCount;
// Replaces the host's entry: it keeps what the module sent and then answers in the same item,
// which is where the module reads status and value from.
int CaptureClientParams(const char*, const char*, const char*, int, int, MARGIN_PARAM_ITEM* items, int count) {
    g_sentCount = count;
    // Copied before the answer is written below, so that the checks see the item as it was sent.
    g_sentItem = items[0];
    items[0].status = 0;
    items[0].value.integer = 42;
    return 0;
}

TEST_F(HostTest, AnIntegerClientParameterIsAskedAsOneItemOfTypeA) {
    SetHostEntry<host_entry::RequestClientParams>(sim.Functions(), CaptureClientParams);
    Start();
    int value = 0;
    EXPECT_EQ(QueryClientIntParam("MC01", "C1", "EQTV", 2, 7, 77, &value), 0);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(g_sentCount, 1);
    EXPECT_EQ(g_sentItem.code, 77);
    EXPECT_STREQ(g_sentItem.type, "A");
    // The caller's 7 does not end up here; the item's index is -1 regardless.
    EXPECT_EQ(g_sentItem.index, -1);
    EXPECT_EQ(g_sentItem.reserved56, 0);
}

TEST_F(HostTest, PositionParamsAnswerAFlagsWord) {
    market.SetPositionParam("MC01", "C1", "EQTV", 0, "SBER", "TQBR", 8, 0x21, true);
    // Only parameter 8 has a value in the market; 9 is there to fail.
    MARGINAL_PARAM_REQUEST items[2] = {{8, -1, {}}, {9, -1, {}}};
    // The request succeeds although one of its items does not, so each item's status has to be
    // checked before its value is used.
    EXPECT_EQ(CFrontClient::RequestPositionParams("MC01", "C1", "EQTV", 0, "SBER", "TQBR", items, 2), 0);
    EXPECT_EQ(items[0].status, 0);
    EXPECT_EQ(items[0].value.integer, 0x21);
    EXPECT_NE(items[1].status, 0);
}

TEST_F(HostTest, FindClassParamComparesNamesIgnoringCase) {
    market.AddClass("TQBR");
    // Indices follow the order of adding, so LAST is 0 and SETTLECODE is 1.
    market.AddClassParam("TQBR", "LAST", "Последняя цена");
    market.AddClassParam("TQBR", "SETTLECODE", "Код расчетов");
    EXPECT_EQ(FindClassParam(0, "settlecode"), 1);
    EXPECT_EQ(FindClassParam(0, "BID"), -1);
    EXPECT_EQ(FindClassParam(0, ""), -1);
    EXPECT_EQ(FindClassParam(0, nullptr), -1);
    // The index found by the search is the one the descriptor lookup takes.
    EXPECT_STREQ(CFrontClient::GetClassParamDesc(0, 1)->caption, "Код расчетов");
}

// ----- index sets over name lists -------------------------------------------------------------

struct MatchCase {
    const char* name;
    // Positions in the name list, not names.
    std::vector<int> entries;
    // Turns the answer round: a listed text is rejected and an unlisted one accepted.
    int invert;
    // When set, an entry matches any text that begins with its name; otherwise the whole text must
    // be equal, case included.
    int prefix;
    const char* text;
    bool accepted;
};

class IndexSetMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(IndexSetMatch, DecidesByTheFirstMatchingEntry) {
    const MatchCase& c = GetParam();
    // Positions 0 to 2 exist. A 7 in a set points past them and is skipped, so {7, 1} still
    // accepts MC02. Used as a prefix, the "MC" at position 2 accepts MC0115.
    HOST_NAME_ITEM items[3] = {{nullptr, "MC01"}, {nullptr, "MC02"}, {nullptr, "MC"}};
    HOST_NAME_LIST list = {items, 3, 0};
    // The set only points at these numbers, so the vector has to outlive the comparison.
    std::vector<int32_t> entries(c.entries.begin(), c.entries.end());
    HOST_INDEX_SET set = {static_cast<int32_t>(entries.size()), 0, entries.data(), c.invert, c.prefix};
    // Inverting does not rescue an empty text in prefix mode: with {2} inverted it matches
    // nothing, yet it is rejected.
    EXPECT_EQ(MatchIndexSet(c.text, &list, &set), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, IndexSetMatch,
    testing::ValuesIn(std::vector<IndexSetMatch::ParamType>{
        MatchCase{"EmptySetRejects", {}, 0, 0, "MC01", false},
        MatchCase{"ListedIsAccepted", {0, 1}, 0, 0, "MC02", true},
        MatchCase{"UnlistedIsRejected", {0}, 0, 0, "MC02", false},
        MatchCase{"InvertedUnlistedIsAccepted", {0}, 1, 0, "MC02", true},
        MatchCase{"InvertedListedIsRejected", {0}, 1, 0, "MC01", false},
        MatchCase{"ExactIsCaseSensitive", {0}, 0, 0, "mc01", false},
        MatchCase{"PrefixMatchesLongerText", {2}, 0, 1, "MC0115", true},
        MatchCase{"PrefixRejectsEmptyText", {2}, 1, 1, "", false},
        MatchCase{"EntryOutsideTheListIsSkipped", {7, 1}, 0, 0, "MC02", true}}),
    [](const testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

// ----- text formatting and threads ------------------------------------------------------------

struct ShortTextCase {
    // The most characters to write; -1 leaves the buffer as the only limit.
    int count;
    const char* text;
    const char* expected;
    // The length written, or -1 when the text had to be cut.
    int result;
};

class ShortText : public testing::TestWithParam<ShortTextCase> {};

TEST_P(ShortText, CutsToTheCountOrTheBuffer) {
    const ShortTextCase& c = GetParam();
    // Seventy characters are cut to 63 and the closing zero, and the result is -1. A count of 6
    // for a text of six is no cut, so it gives 6, while a count of 3 leaves "100" and gives -1.
    char buffer[64];
    EXPECT_EQ(FormatShortText(buffer, c.count, "%s", c.text), c.result);
    EXPECT_STREQ(buffer, c.expected);
}

// The table below keeps only pointers to this text, so the strings must live as long as the tests
// do.
const std::string kSeventy(70, 'x');
const std::string kSixtyThree(63, 'x');

INSTANTIATE_TEST_SUITE_P(Counts, ShortText,
                         testing::ValuesIn(std::vector<ShortText::ParamType>{
                             ShortTextCase{-1, "100000", "100000", 6}, ShortTextCase{3, "100000", "100", -1},
                             ShortTextCase{6, "100000", "100000", 6},
                             ShortTextCase{-1, kSeventy.c_str(), kSixtyThree.c_str(), -1}}));

TEST_F(HostTest, MessagesFromWorkerThreadsAreAllShown) {
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([] {
            for (int i = 0; i < 200; ++i) CFrontClient::ShowMessage("notice", 3, 0, "Vantrel", "Margin Call", true);
        });
    }
    // The main thread uses another host entry while the four workers send their messages, so the
    // wrappers run side by side.
    for (int i = 0; i < 200; ++i) CFrontClient::GetTradeDate();
    // Joined before the checks, so that all 4 × 200 messages have been sent when they are counted;
    // a thread object destroyed unjoined would also end the program.
    for (auto& worker : workers) worker.join();
    ASSERT_EQ(sim.MessageWindow().size(), 800u);
    EXPECT_EQ(sim.CountCalls(host_entry::ShowMessage), 800);
    EXPECT_TRUE(sim.MessageWindow().back().fromWorker);
}

}  // namespace
