// Rollover orders through the simulated terminal: the order record, transaction texts byte for byte,
// sending to the host and into transaction files, replies by status, order rows that come early,
// pair advance, two-group sending with the wait dialog, kills and the orders export.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rollover/orders/order_sending.h"
#include "rollover/orders/rollover_orders.h"
#include "store/storage_controller.h"
#include "rollover/ui/wait_dialog.h"
#include "rollover/common/rollover_terms.h"
#include "failing_disk.h"
#include "framework/host/host_records.h"
#include "framework/support/event_bus.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"
#include "test_move_orders.h"
#include "trans_roles.h"
#include "module_fixture.h"

namespace {

std::vector<int> g_events;
bool RecordEvent(void*, int eventId, INT_PTR a, INT_PTR b, INT_PTR) {
    g_events.push_back(eventId);
    g_events.push_back(static_cast<int>(a));
    g_events.push_back(static_cast<int>(b));
    return true;
}

// The ports' position rollover: the checking run passes; the run that makes the orders hands these over,
// after what the user does while it runs.
ROLLOVER_RESULT g_runOrders;
std::function<void()> g_whileRunning;
bool RunMakingOrders(HWND, const ROLLOVER_PARAMS&, bool checkPass, ROLLOVER_RESULT& result) {
    if (!checkPass) {
        g_whileRunning();
        result = g_runOrders;
    }
    return true;
}

class RolloverOrdersTest : public ModuleTest {
protected:
    void Begin(const std::string& iniText) override {
        g_events.clear();
        ModuleTest::Begin(iniText);
        SubscribeEvent(kEventTransReply, this, RecordEvent);
        sim.ClearCalls();
    }

    void BuildMarket() override {
        sim.Script().language = LANG_ENGLISH;
        sim.Script().subLanguage = SUBLANG_ENGLISH_US;
        HostMarket& m = sim.Market();
        m.AddFirm("F1");
        m.AddClass("EQRP", "Negotiated", "F1");
        SimSecurity& sec = m.AddSecurity("EQRP", "SBER");
        sec.row.priceScale = 2;
        sec.row.qtyScale = 0;
        SimTransForm& form = m.AddTransaction("EQRP", 96, 0x8);
        SetName(form, "NEW_NEG_DEAL");
        form.desc.extra = 1;  // usable while connected
        AddField(form, "CLASSCODE", "CLASS_CODE", kRoleClass);
        AddField(form, "SECCODE", "SEC_CODE", kRoleSec);
        AddField(form, "ACCOUNT", "ACCOUNT", kRoleAccount);
        AddField(form, "PARTNER", "PARTNER", kRolePartner);
        AddField(form, "OPERATION", "OPERATION", kRoleSide, 4, "Buy=B|Sell=S|Bogus");
        AddField(form, "PRICE", "PRICE", kRolePrice);
        AddField(form, "QUANTITY", "QTY", kRoleQty);
        AddField(form, "CLIENT_CODE", "CLIENT", kRoleComment, 0, "", 10);
        AddField(form, "TYPE", "TYPE", 0, 0, "", 0, "L");
    }

    static void SetName(SimTransForm& form, const char* action) {
        strncpy(form.desc.actionName, action, sizeof form.desc.actionName - 1);
    }
    static SimTransField& AddField(SimTransForm& form, const char* apiName, const char* fileName, int roles,
                                   int type = 0, const char* list = "", int maxLength = 0, const char* value = "",
                                   int id = 0) {
        SimTransField& field = form.AddField(apiName, id);
        memset(field.field.fileName, 0, sizeof field.field.fileName);
        strncpy(field.field.fileName, fileName, sizeof field.field.fileName - 1);
        strncpy(field.field.valueList, list, sizeof field.field.valueList - 1);
        strncpy(field.field.defaultValue, value, sizeof field.field.defaultValue - 1);
        field.field.roleFlags = roles;
        field.field.valueType = static_cast<int16_t>(type);
        field.field.maxLength = static_cast<int16_t>(maxLength);
        return field;
    }

    static CVantrel_MoveOrder Order(const char* client, const char* account, bool sell, int rolloverKind = 0,
                                    int stage = 0) {
        return TestMoveOrder(client, account, sell, rolloverKind, stage);
    }
    // A stored pair: client C1 sells, donor D1 buys.
    ORDER_PAIR_KEY AddPair(const char* client = "C1", int stage = 0) {
        MOVE_ORDER_PAIR pair(Order(client, "L01", true, 0, stage), Order("D1", "L02", false, 0, stage));
        pair.followUp.SetDonorCode("D1");
        return *storage->AddMoveOrderPair(pair);
    }
    std::string BuildText(CVantrel_MoveOrder& order, bool fileMode, std::string* error = nullptr) {
        TRANS_INFO form;
        EXPECT_TRUE(form.Load(0, 0, true));
        char text[1024];
        std::string reason;
        if (!BuildTransText(form, order, storage, fileMode, text, sizeof text, &reason)) {
            if (error) *error = reason;
            return "(refused)";
        }
        return text;
    }
    int LastRequestId() const { return sim.Market().sentTransactions.back().requestId; }

    // A position rollover through its timer, begun with the donors' orders going into a transaction file
    // in `startFolder` or to the host, whose run makes one pair of client C1 for each stage; while it
    // runs, the user saves the other choice and another folder, which stay. Pair n's orders are 2n, 2n + 1.
    void RollOverSavingMeanwhile(bool toFile, const std::string& startFolder, const std::string& laterFolder,
                                 std::initializer_list<int> stages) {
        Begin(std::string("SuspendedMakeOrdersDelayMs=60000\r\nSaveDonorsOrdersTri2=") + (toFile ? "1" : "0") +
              "\r\nDonorsOrdersTri2=" + startFolder + "\r\n");
        sim.SetTradeDate(20240115);
        g_runOrders.assign(1, {});
        for (int stage : stages) {
            g_runOrders.front().emplace_back(Order("C1", "L01", true, 0, stage), Order("D1", "L02", false, 0, stage));
        }
        g_whileRunning = [this, toFile, laterFolder] {
            settings->SetSaveDonorsOrdersTri(0, !toFile);
            settings->SetDonorsOrdersTri(0, laterFolder.c_str());
        };
        module->SetPositionRolloverRun(RunMakingOrders);
        ROLLOVER_PARAMS params(0);
        params.SetPorts(module->GetRolloverPorts());
        ASSERT_TRUE(module->StartRolloverTimer(nullptr, params));
        OnPositionRolloverTimer(nullptr, WM_TIMER, *module->GetRolloverTimers().begin(), 0);
        ASSERT_EQ(storage->GetMoveOrders().size(), 2 * stages.size());
        ASSERT_EQ(CVantrel_RolloverOptions::GetSaveDonorsOrdersTri(0), !toFile);
    }

};

// ----- the order record

TEST_F(RolloverOrdersTest, QuantityRefundRateAndStateFromTheHostRecord) {
    sim.Market().securities[0].row.qtyScale = 2;
    CVantrel_MoveOrder order(0, kTransRps, 0, 0, 0, 0);
    struct QuantityCase { double value; bool scaled; int64_t raw; } quantities[] = {{0, false, 0}, {5, false, 500}, {500, true, 500}};
    for (const auto& c : quantities) {
        order.SetQuantity(c.value, c.scaled);
        EXPECT_EQ(order.GetQuantity().second, c.raw) << c.value;
    }
    order.SetRefundRate(0.0725);
    int32_t stored;
    memcpy(&stored, reinterpret_cast<const char*>(&order.Record()) + 256, sizeof stored);
    EXPECT_EQ(stored, 725);
    EXPECT_DOUBLE_EQ(order.GetRefundRate(), 0.0725);

    struct StateCase { int32_t flags; int64_t balance; int state; } states[] = {
        {1, 400, kMoveOrderPartlyFilled}, {1, 1000, kMoveOrderActive}, {1, 0, kMoveOrderActive},
        {2, 0, kMoveOrderKilled}, {0, 0, kMoveOrderFilled}};
    for (const auto& c : states) {
        order.SetHostRecord(MakeNegDealRow(1, 77, 0, c.flags, 1000, c.balance));
        EXPECT_EQ(order.GetState(), c.state) << c.flags << " " << c.balance;
    }
}

// Whole units are scaled as 64-bit integers, so no unit is lost above 2^53; a quantity that does not fit
// is refused and the stored one stays.
TEST_F(RolloverOrdersTest, LargeQuantitiesKeepEveryUnitAndOverflowsAreRefused) {
    sim.Market().securities[0].row.qtyScale = 2;
    struct Case { double value; bool scaled; bool stored; int64_t raw; } cases[] = {
        // 360287970189641 x 100 lies above 2^55, where doubles step by 8.
        {360287970189641.0, false, true, 36028797018964100},
        {5.25, false, true, 525},
        {9007199254740992.0, true, true, 9007199254740992},
        {92233720368547758.0, false, false, 0},  // times 100 passes INT64_MAX
        {9223372036854775807.0, true, false, 0},  // rounds to 2^63 as a double
        {-9223372036854775807.0, true, false, 0},
        {std::nan(""), false, false, 0},
        {1e300, true, false, 0},
    };
    for (const auto& c : cases) {
        CVantrel_MoveOrder order(0, kTransRps, 0, 0, 0, 0);
        ASSERT_TRUE(order.SetQuantity(7, true));
        EXPECT_EQ(order.SetQuantity(c.value, c.scaled), c.stored) << c.value;
        EXPECT_EQ(order.GetQuantity().second, c.stored ? c.raw : 7) << c.value;
    }
}

// The refund rate is held in hundredths of a percent, rounded half away from zero; a rate that does not
// fit is no rate at all.
TEST_F(RolloverOrdersTest, RefundRateRoundsHalfAwayFromZeroAndUnfitRatesStoreNone) {
    struct Case { double fraction; int32_t stored; } cases[] = {
        {-0.0125, -125}, {0.0125, 125}, {-0.00005, -1}, {0.00005, 1}, {0.0725, 725},
        {1e50, 0}, {-1e50, 0}, {std::nan(""), 0}, {214748.3647, INT32_MAX}, {214748.3648, 0},
    };
    for (const auto& c : cases) {
        CVantrel_MoveOrder order(0, kTransRepo, 0, 0, 0, 0);
        order.SetRefundRate(0.5);
        order.SetRefundRate(c.fraction);
        int32_t stored;
        memcpy(&stored, reinterpret_cast<const char*>(&order.Record()) + 256, sizeof stored);
        EXPECT_EQ(stored, c.stored) << c.fraction;
    }
}

TEST_F(RolloverOrdersTest, DecimalsOfAnUnknownSecurityAreLookedUpAgain) {
    CVantrel_MoveOrder order(0, kTransRps, 0, 0, 0, 5);
    EXPECT_EQ(order.GetPriceDecimals(), 0);
    SimSecurity& sec = sim.Market().AddSecurity("EQRP", "GAZP");
    for (int i = 1; i < 5; ++i) sim.Market().AddSecurity("EQRP", "X" + std::to_string(i));
    sim.Market().securities[5].row.priceScale = 3;
    (void)sec;
    EXPECT_EQ(order.GetPriceDecimals(), 3);
}

TEST_F(RolloverOrdersTest, CommentKeepsItsFirst34Characters) {
    CVantrel_MoveOrder order;
    order.SetComment(0, "C1", std::string(60, 'x').c_str());
    EXPECT_EQ(std::string(order.GetCommentBuffer()), "C1/" + std::string(31, 'x'));
}

// ----- transaction texts

TEST_F(RolloverOrdersTest, TextsForTheSendServiceAndForFiles) {
    CVantrel_MoveOrder order = Order("C1", "L01", true);
    EXPECT_EQ(BuildText(order, false),
              "CLASSCODE=EQRP[]|SECCODE=SBER[]|ACCOUNT=L01[]|PARTNER=F1[]|OPERATION=S[]|PRICE=101.50[]|"
              "QUANTITY=10[]|CLIENT_CODE=C1/roll[]|TYPE=L[]|");
    // In files the field names differ and type-4 values become their codes.
    order.SetSell(false);
    EXPECT_EQ(BuildText(order, true),
              "CLASS_CODE=EQRP;SEC_CODE=SBER;ACCOUNT=L01;PARTNER=F1;OPERATION=B;PRICE=101.50;QTY=10;"
              "CLIENT=C1/roll;TYPE=L;");
}

TEST_F(RolloverOrdersTest, FormWithoutRolesWritesDefaultsAndListValuesTranslateOnlyWhenListed) {
    SimTransForm& form = sim.Market().classes[0].transactions[0];
    form.fields.clear();
    AddField(form, "A", "FA", 0, 0, "", 0, "1");
    AddField(form, "B", "FB", 0, 4, "Buy = B | Sell=S", 0, "Buy");
    AddField(form, "C", "FC", 0, 4, "Buy=B", 0, "Other");
    CVantrel_MoveOrder order = Order("C1", "L01", true);
    EXPECT_EQ(BuildText(order, false), "A=1[]|B=Buy[]|C=Other[]|");
    EXPECT_EQ(BuildText(order, true), "FA=1;FB=B;FC=Other;");
}

TEST_F(RolloverOrdersTest, RatesByValueTypeAndRepoRateWithoutTrailingZeros) {
    SimTransForm& form = sim.Market().classes[0].transactions[0];
    form.fields.clear();
    AddField(form, "R2", "R2", kRoleRefund, 2);
    AddField(form, "R", "R", kRoleRefund);
    AddField(form, "RATE", "RATE", kRoleRepoRate);
    AddField(form, "V", "V", kRoleValue);
    AddField(form, "X", "X", kRoleClass | kRoleSec);
    struct Case { double rate; const char* text; } cases[] = {{0.0525, "5.25"}, {0.05, "5.0"}, {0.1, "10.0"}};
    for (const auto& c : cases) {
        CVantrel_MoveOrder order(0, kTransRepo, 0, 0, 0, 0);
        order.SetRefundRate(0.0725);
        order.SetRepoRate(c.rate);
        EXPECT_EQ(BuildText(order, false),
                  std::string("R2=7.25[]|R=7.2500[]|RATE=") + c.text + "[]|V=7.2500[]|X=EQRP[]|");
    }
}

// The REPO rate keeps its own decimals whatever the security's price decimals; the price keeps those.
TEST_F(RolloverOrdersTest, RepoRateIsWrittenWithItsOwnDecimals) {
    SimTransForm& form = sim.Market().classes[0].transactions[0];
    form.fields.clear();
    AddField(form, "RATE", "RATE", kRoleRepoRate);
    AddField(form, "PRICE", "PRICE", kRolePrice);
    struct Case { int priceDecimals; double rate; const char* text; const char* price; } cases[] = {
        {0, 0.0735, "7.35", "102"},   {2, 0.0735, "7.35", "101.50"},  {4, 0.0735, "7.35", "101.5000"},
        {0, 0.005, "0.5", "102"},     {2, 0.005, "0.5", "101.50"},    {4, 0.005, "0.5", "101.5000"},
        {0, 0.12125, "12.125", "102"}, {2, 0.12125, "12.125", "101.50"}, {4, 0.12125, "12.125", "101.5000"},
    };
    for (const auto& c : cases) {
        sim.Market().securities[0].row.priceScale = static_cast<uint16_t>(c.priceDecimals);
        CVantrel_MoveOrder order(0, kTransRepo, 0, 0, 0, 0);
        order.SetRepoRate(c.rate);
        order.SetPrice(101.5);
        EXPECT_EQ(BuildText(order, false), std::string("RATE=") + c.text + "[]|PRICE=" + c.price + "[]|")
            << c.priceDecimals << " " << c.rate;
    }
}

TEST_F(RolloverOrdersTest, FollowUpOnForm10007TakesItsFirstOrdersDealValues) {
    SimTransForm& form = sim.Market().classes[0].transactions[0];
    form.fields.clear();
    form.desc.value148 = 10007;
    AddField(form, "AMOUNT", "AMOUNT", kRoleValue, 2);
    AddField(form, "PRICE2", "PRICE2", kRolePrice, 2);
    AddField(form, "FIRST", "FIRST", 0, 0, "", 0, "", 225);
    MOVE_ORDER_PAIR pair(CVantrel_MoveOrder(0, kTransRepoM, 0, 0, 0, 0), CVantrel_MoveOrder(0, kTransRepoM, 0, 0, 0, 0));
    const ORDER_PAIR_KEY key = *storage->AddMoveOrderPair(pair);
    CVantrel_MoveOrder* first = storage->FindById(key.first);
    HOST_NEG_DEAL_ORDER_ROW row = MakeNegDealRow(1, 555, 0, 0, 10, 0);
    // The currency code is empty: the alternative code decides the decimals.
    sim.Market().currencyDecimals["USD"] = 2;
    memcpy(reinterpret_cast<char*>(&row) + 441, "USD", 4);
    const double amount = 12345600;
    const int32_t price2 = 10125;
    memcpy(reinterpret_cast<char*>(&row) + 280, &amount, sizeof amount);
    memcpy(reinterpret_cast<char*>(&row) + 300, &price2, sizeof price2);
    first->SetHostRecord(row);
    CVantrel_MoveOrder* followUp = storage->FindById(key.second);
    followUp->SetLinkedNumber(555);
    EXPECT_EQ(BuildText(*followUp, false), "AMOUNT=123456.00[]|PRICE2=101.25[]|FIRST=555[]|");
}

TEST_F(RolloverOrdersTest, ValuesHoldingTheSeparatorAndTextsThatDoNotFitAreRefused) {
    std::string error;
    CVantrel_MoveOrder order = Order("C1", "L01", true);
    order.SetComment(0, "C1", "a;B=X");
    EXPECT_NE(BuildText(order, false), "(refused)");
    EXPECT_EQ(BuildText(order, true, &error), "(refused)");
    EXPECT_NE(error.find("\"C1/a;B=X\""), std::string::npos) << error;
    order.SetComment(0, "C1", "x[]|ACC=1");
    EXPECT_EQ(BuildText(order, false, &error), "(refused)");
    order.SetComment(0, "C1", "ok");
    TRANS_INFO form;
    ASSERT_TRUE(form.Load(0, 0, true));
    char small[40] = "untouched";
    EXPECT_FALSE(BuildTransText(form, order, storage, false, small, sizeof small, &error));
    EXPECT_STREQ(small, "");
}

// Every code and reference of an order that goes into a field of fixed room goes whole or not at all:
// one longer than the order's record holds it (a matchref 10 characters, a code 12), or longer than the
// form's own field, refuses the order, to the terminal as into a file, its reason naming the field, the
// room and the whole text; the longest text that fits goes as it stands.
TEST_F(RolloverOrdersTest, TextsLongerThanTheirFieldAreRefusedNotSentCut) {
    constexpr int kRoleFirm = 0x100000;
    constexpr int kRoleReference = 0x20000000;
    SimTransForm& form = sim.Market().classes[0].transactions[0];
    form.fields.clear();
    AddField(form, "FIRM", "FIRM_CODE", kRoleFirm);
    AddField(form, "ACCOUNT", "ACCOUNT_CODE", kRoleAccount);
    AddField(form, "PARTNER", "PARTNER_CODE", kRolePartner);
    AddField(form, "SETTLE_CODE", "SETTLE", kRoleSettleCode);
    AddField(form, "MATCHREF", "MATCH_REF", kRoleReference);
    AddField(form, "CLIENT_CODE", "CLIENT", kRoleComment);
    SimTransField& reference = form.fields[4];
    SimTransField& client = form.fields[5];
    using Setter = void (*)(CVantrel_MoveOrder&, const std::string&);
    const struct {
        const char* field;     // to the terminal
        const char* fileName;  // in a transaction file
        Setter set;
        int room;
        int formRoom;        // the form field's own room, 0 for none
        const char* prefix;  // what the field's text begins with
        const char* suffix;  // what the field sends after the text
    } cases[] = {
        {"FIRM", "FIRM_CODE", [](CVantrel_MoveOrder& o, const std::string& t) { o.SetFirmCode(t.c_str()); }, 12, 0, "", ""},
        {"ACCOUNT", "ACCOUNT_CODE", [](CVantrel_MoveOrder& o, const std::string& t) { o.SetAccount(t.c_str()); }, 12, 0, "", ""},
        {"PARTNER", "PARTNER_CODE", [](CVantrel_MoveOrder& o, const std::string& t) { o.SetPartner(t.c_str(), "P"); }, 12, 0, "", ""},
        {"SETTLE_CODE", "SETTLE", [](CVantrel_MoveOrder& o, const std::string& t) { o.SetSettleCode(t.c_str()); }, 12, 0, "", ""},
        {"MATCHREF", "MATCH_REF", [](CVantrel_MoveOrder& o, const std::string& t) { o.SetReference(t.c_str()); }, 10, 0, "", ""},
        {"MATCHREF", "MATCH_REF", [](CVantrel_MoveOrder& o, const std::string& t) { o.SetReference(t.c_str()); }, 8, 8, "", ""},
        // The client field opens with the client's code, which the record holds in 12 characters.
        {"CLIENT_CODE", "CLIENT",
         [](CVantrel_MoveOrder& o, const std::string& t) {
             o.SetClientCode(t.c_str());
             o.SetComment(0, t.c_str(), "roll");
         },
         12, 0, "", "/roll"},
        // A form's field as long as the code: the comment goes, cut to nothing, only while the code fits.
        {"CLIENT_CODE", "CLIENT",
         [](CVantrel_MoveOrder& o, const std::string& t) {
             o.SetClientCode(t.c_str());
             o.SetComment(0, t.c_str(), "roll");
         },
         4, 4, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " of " + std::to_string(c.room));
        reference.field.maxLength = static_cast<int16_t>(c.field == std::string("MATCHREF") ? c.formRoom : 0);
        client.field.maxLength = static_cast<int16_t>(c.field == std::string("CLIENT_CODE") ? c.formRoom : 0);
        const std::string fits = c.prefix + std::string(c.room - strlen(c.prefix), 'N');
        const std::string tooLong = fits + "7";
        CVantrel_MoveOrder order = Order("C1", "L01", true);
        c.set(order, tooLong);
        for (const bool fileMode : {false, true}) {
            std::string error;
            EXPECT_EQ(BuildText(order, fileMode, &error), "(refused)");
            const std::string name = fileMode ? c.fileName : c.field;
            EXPECT_NE(error.find("\"" + tooLong + "\" does not fit field \"" + name + "\", which holds at most " +
                                 std::to_string(c.room) + " characters"),
                      std::string::npos)
                << error;
        }
        c.set(order, fits);
        EXPECT_NE(BuildText(order, false).find(std::string(c.field) + "=" + fits + c.suffix + "[]|"), std::string::npos);
        EXPECT_NE(BuildText(order, true).find(std::string(c.fileName) + "=" + fits + c.suffix + ";"), std::string::npos);
    }
}

// An order is never refused for its comment: the client's code goes whole, the comment cut to the room
// the order's record (34 characters) and the form's field leave after it, to the terminal as into a file.
// The cut is said once, in the message window and the log, for the room and the comment: neither the
// next order with it (another client's too) nor the same order built again, into a file, says it again.
TEST_F(RolloverOrdersTest, ACommentTooLongGoesCutAfterTheWholeCodeAndIsSaidOnce) {
    SimTransForm& form = sim.Market().classes[0].transactions[0];
    form.fields.clear();
    AddField(form, "CLIENT_CODE", "CLIENT", kRoleComment);
    SimTransField& client = form.fields[0];
    const std::string thirty(30, 'x');
    const struct {
        const char* name;
        int formRoom;  // 0: none of its own
        const char* code;
        std::string comment;
        std::string sent;
        bool said;
    } cases[] = {
        {"fits the form's field", 20, "CL01", "ROLL-RPS-EXTRA", "CL01/ROLL-RPS-EXTRA", false},
        {"cut to the form's field", 20, "CL01", "ROLL-RPS-EXTRA-LONG-TEXT", "CL01/ROLL-RPS-EXTRA-", true},
        {"the same comment of another client: said already", 20, "CL02", "ROLL-RPS-EXTRA-LONG-TEXT",
         "CL02/ROLL-RPS-EXTRA-", false},
        {"cut to the record's 34 characters", 0, "CL01", thirty, "CL01/" + std::string(29, 'x'), true},
        {"a longer code leaves less of the same comment: said already", 20, "CLIENT12", "ROLL-RPS-EXTRA-LONG-TEXT",
         "CLIENT12/ROLL-RPS-EX", false},
        {"with a slash of its own", 20, "CL03/", "ROLL-RPS-EXTRA-LONG", "CL03//ROLL-RPS-EXTRA", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.field.maxLength = static_cast<int16_t>(c.formRoom);
        CVantrel_MoveOrder order = Order(c.code, "L01", true);
        order.SetComment(0, c.code, c.comment.c_str());
        const size_t lines = sim.MessageWindow().size();
        EXPECT_EQ(BuildText(order, false), "CLIENT_CODE=" + c.sent + "[]|");
        EXPECT_EQ(BuildText(order, true), "CLIENT=" + c.sent + ";");
        const std::string whole = std::string(c.code) + "/" + c.comment;
        const std::vector<std::string> said = [&] {
            std::vector<std::string> texts;
            for (size_t i = lines; i < sim.MessageWindow().size(); ++i) texts.push_back(sim.MessageWindow()[i].text);
            return texts;
        }();
        if (!c.said) {
            EXPECT_TRUE(said.empty()) << said.front();
            continue;
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "The order's comment does not fit field \"CLIENT_CODE\", which holds at most " +
                               std::to_string(c.sent.size()) + " characters with the client code: \"" + whole +
                               "\" is sent as \"" + c.sent + "\". Orders with that comment go with it cut alike; this is "
                               "said once.");
    }
}

// A code the terminal supplied with a control character would change the transaction on its way, to the
// terminal as in a file (a line end starts another one there): the order is refused in both, its reason
// naming the field. A comment is free text: its control characters go as blanks.
TEST_F(RolloverOrdersTest, ControlCharactersRefuseACodeAndGoAsBlanksInAComment) {
    const struct {
        const char* name;
        const char* client;
        const char* account;
        const char* comment;
        const char* sent;       // the client field sent; null: refused, naming the field
        const char* fields[2];  // its name to the terminal and in a file
    } cases[] = {
        {"line end in the account", "C1", "L\r\n01", "roll", nullptr, {"ACCOUNT", "ACCOUNT"}},
        {"tab in the client code", "C\t1", "L01", "roll", nullptr, {"CLIENT_CODE", "CLIENT"}},
        {"DEL in the client code", "C\x7F" "1", "L01", "roll", nullptr, {"CLIENT_CODE", "CLIENT"}},
        {"line ends in the comment", "C1", "L01", "a\r\nb", "C1/a b", {"CLIENT_CODE", "CLIENT"}},
        {"tab in the comment", "C1", "L01", "\tx", "C1/x", {"CLIENT_CODE", "CLIENT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVantrel_MoveOrder order = Order(c.client, c.account, true);
        order.SetComment(0, c.client, c.comment);
        for (const bool fileMode : {false, true}) {
            std::string error;
            const std::string text = BuildText(order, fileMode, &error);
            const std::string field = c.fields[fileMode ? 1 : 0];
            if (c.sent) {
                EXPECT_NE(text.find(field + "=" + c.sent + (fileMode ? ";" : "[]|")), std::string::npos) << text;
                continue;
            }
            EXPECT_EQ(text, "(refused)");
            EXPECT_NE(error.find("\"" + field + "\""), std::string::npos) << error;
            EXPECT_NE(error.find("control character"), std::string::npos) << error;
            EXPECT_EQ(error.find_first_of("\r\n\t\x7F"), std::string::npos) << error;
        }
    }
}

// ----- sending

TEST_F(RolloverOrdersTest, SendingLinksTheRequestAndRefusalsReject) {
    const ORDER_PAIR_KEY key = AddPair();
    CVantrel_MoveOrder* first = storage->FindById(key.first);
    std::string error = "kept";
    ASSERT_TRUE(module->SendMoveOrder(*first, error)) << error;
    EXPECT_EQ(first->GetState(), kMoveOrderSent);
    EXPECT_EQ(storage->FindMoveOrderByRequest(LastRequestId()), first);
    EXPECT_EQ(sim.Market().sentTransactions.back().text.substr(0, 17), "CLASSCODE=EQRP[]|");
    // Not prepared: not sent again and no reason given.
    EXPECT_FALSE(module->SendMoveOrder(*first, error));
    EXPECT_EQ(error, "kept");
    EXPECT_EQ(sim.Market().sentTransactions.size(), 1u);

    CVantrel_MoveOrder* followUp = storage->FindById(key.second);
    sim.Script().transactionRefusals.push_back("no money");
    EXPECT_FALSE(module->SendMoveOrder(*followUp, error));
    EXPECT_EQ(error, "no money");
    EXPECT_EQ(followUp->GetState(), kMoveOrderRejected);
}

// The mirror's text is built before the first order goes out: when it cannot be, neither leaves, and the
// message says why; so no client order stays live without its counter order.
TEST_F(RolloverOrdersTest, AFirstOrderWhoseFollowUpCannotBeWrittenIsNotSent) {
    const ORDER_PAIR_KEY key = AddPair();
    CVantrel_MoveOrder* first = storage->FindById(key.first);
    CVantrel_MoveOrder* followUp = storage->FindById(key.second);
    followUp->SetComment(0, "D1", "x[]|ACC=1");
    std::string error;
    EXPECT_FALSE(module->SendMoveOrder(*first, error));
    EXPECT_NE(error.find("x[]|"), std::string::npos) << error;
    EXPECT_EQ(first->GetState(), kMoveOrderPrepared);
    EXPECT_TRUE(sim.Market().sentTransactions.empty());
    followUp->SetComment(0, "D1", "ok");
    EXPECT_TRUE(module->SendMoveOrder(*first, error)) << error;
}

TEST_F(RolloverOrdersTest, TransactionFilesAreNamedByCounterAndContinueTheirNumbers) {
    TempFolder tri;
    sim.SetTradeDate(20240115);
    ROLLOVER_RESULT result(1);
    result.front().emplace_back(Order("C1", "L01", true), Order("D1", "L02", false));
    const DONORS_ORDERS_FILE toFile{true, tri.Path()};
    module->WriteRolloverOrders(0, result, toFile);
    CVantrel_MoveOrder* followUp = storage->FindById(1);
    ASSERT_NE(followUp, nullptr);
    EXPECT_EQ(followUp->GetFileName(), "RolloverOrders_20240115_000.tri");
    // A run whose file was never written reuses its counter.
    module->WriteRolloverOrders(0, result, toFile);
    EXPECT_EQ(storage->FindById(3)->GetFileName(), "RolloverOrders_20240115_000.tri");

    WriteFileBytes(tri.File("RolloverOrders_20240115_000.tri"),
                   "TRANS_ID=3;A=1;\r\n TRANS_ID = 7 ;A=2;\r\nnoise\r\n");
    std::string error;
    ASSERT_TRUE(module->SendMoveOrder(*followUp, error)) << error;
    EXPECT_EQ(followUp->GetState(), kMoveOrderSent);
    EXPECT_EQ(ReadFileBytes(tri.File("RolloverOrders_20240115_000.tri")),
              "TRANS_ID=3;A=1;\r\n TRANS_ID = 7 ;A=2;\r\nnoise\r\n"
              "TRANS_ID=8;CLASSCODE=EQRP;ACTION=NEW_NEG_DEAL;CLASS_CODE=EQRP;SEC_CODE=SBER;ACCOUNT=L02;PARTNER=F1;"
              "OPERATION=B;PRICE=101.50;QTY=10;CLIENT=D1/roll;TYPE=L;\r\n");
    EXPECT_TRUE(sim.Market().sentTransactions.empty());

    module->WriteRolloverOrders(0, result, toFile);
    EXPECT_EQ(storage->FindById(5)->GetFileName(), "RolloverOrders_20240115_001.tri");
}

// A follow-up goes where the settings its run started with sent it, into the file named when the run's
// orders were stored: the user saving the other choice or another folder meanwhile, even while the run
// makes the orders, moves no order made before.
TEST_F(RolloverOrdersTest, AFollowUpGoesWhereItsRunsSettingsSentItWhateverIsSavedMeanwhile) {
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "into a file at the run's start" : "to the host at the run's start");
        TempFolder startFolder, laterFolder;
        RollOverSavingMeanwhile(toFile, startFolder.Path(), laterFolder.Path(), {0});
        const std::string name = "RolloverOrders_20240115_000.tri";
        CVantrel_MoveOrder* followUp = storage->FindById(1);
        ASSERT_NE(followUp, nullptr);
        EXPECT_EQ(followUp->GetFileName(), toFile ? name : "");
        SendPreparedOrders(*module->GetRolloverPorts(), {0});
        ASSERT_EQ(sim.Market().sentTransactions.size(), 1u);
        module->OnTransReplyReceived(LastRequestId(), 0, 3, 700, "");
        module->OnAddNegDeal(MakeNegDealRow(1, 700, 0, kNegDealActive, 10, 10), true);
        EXPECT_EQ(followUp->GetState(), kMoveOrderSent);
        EXPECT_EQ(GetFileAttributesA(laterFolder.File(name).c_str()), INVALID_FILE_ATTRIBUTES);
        if (toFile) {
            EXPECT_EQ(sim.Market().sentTransactions.size(), 1u);
            EXPECT_EQ(ReadFileBytes(startFolder.File(name)),
                      "TRANS_ID=1;CLASSCODE=EQRP;ACTION=NEW_NEG_DEAL;CLASS_CODE=EQRP;SEC_CODE=SBER;ACCOUNT=L02;"
                      "PARTNER=F1;OPERATION=B;PRICE=101.50;QTY=10;CLIENT=D1/roll;TYPE=L;\r\n");
        } else {
            ASSERT_EQ(sim.Market().sentTransactions.size(), 2u);
            EXPECT_EQ(sim.Market().sentTransactions.back().text.substr(0, 17), "CLASSCODE=EQRP[]|");
            EXPECT_EQ(GetFileAttributesA(startFolder.File(name).c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
}

// A later stage waits for the first one's execution unless its run sent the donors' orders into a file,
// whatever the settings say when the orders are sent.
TEST_F(RolloverOrdersTest, TheSecondGroupWaitsAsItsRunsSettingsSaidWhateverIsSavedMeanwhile) {
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "into a file at the run's start" : "to the host at the run's start");
        TempFolder startFolder, laterFolder;
        RollOverSavingMeanwhile(toFile, startFolder.Path(), laterFolder.Path(), {0, 1});
        int waits = 0;
        sim.Script().modalActions.push_back([&](HWND) {
            ++waits;
            module->OnTransReplyReceived(LastRequestId(), 0, 6, 0, "");  // rejected: nothing left to wait for
        });
        SendPreparedOrders(*module->GetRolloverPorts(), {0, 2});
        EXPECT_EQ(waits, toFile ? 0 : 1);
        EXPECT_EQ(storage->FindById(2)->GetState(), kMoveOrderSent);
    }
}

// The FX rollover's later stage goes with the first one; the position rollover's waits for the first
// one's execution while its donors' orders go to the host.
TEST_F(RolloverOrdersTest, ALaterStageWaitsAsItsRolloverSends) {
    const struct {
        int kind;
        int waits;
        const char* name;
    } cases[] = {{kRolloverPosition, 1, "position rollover"}, {kRolloverFx, 0, "FX rollover"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<int> firsts;
        for (const int stage : {0, 1}) {
            MOVE_ORDER_PAIR pair(Order("C1", "L01", true, c.kind, stage), Order("D1", "L02", false, c.kind, stage));
            pair.followUp.SetDonorCode("D1");
            const ORDER_PAIR_KEY* key = storage->AddMoveOrderPair(pair);
            ASSERT_NE(key, nullptr);
            firsts.insert(key->first);
        }
        int waits = 0;
        sim.Script().modalActions.clear();
        sim.Script().modalActions.push_back([&](HWND) {
            ++waits;
            module->OnTransReplyReceived(LastRequestId(), 0, 6, 0, "");  // rejected: nothing left to wait for
        });
        SendPreparedOrders(*module->GetRolloverPorts(), firsts);
        EXPECT_EQ(waits, c.waits);
    }
}

TEST_F(RolloverOrdersTest, DonorsOfAnotherFirmCountOnceAndAreHidden) {
    ROLLOVER_RESULT result(1);
    CVantrel_MoveOrder other = Order("D2", "L03", false);
    other.SetPartner("F9", "Elsewhere");
    result.front().emplace_back(Order("C1", "L01", true), Order("D1", "L02", false));
    result.front().emplace_back(Order("C2", "L01", true), other);
    module->WriteRolloverOrders(0, result, DONORS_ORDERS_FILE{});
    EXPECT_EQ(sim.MessageWindow().back().text, "Created orders for positions rollover: 3.");
    EXPECT_EQ(storage->FindById(3), nullptr);
}

// The notice of a run's orders counts them in the words of its rollover, under that rollover's caption.
TEST_F(RolloverOrdersTest, ARunsOrdersAreCountedUnderItsRolloversCaption) {
    const struct {
        int kind;
        const char* text;
        const char* caption;
    } cases[] = {
        {kRolloverPosition, "Created orders for positions rollover: 2.", "Rollover"},
        {kRolloverFx, "Created orders for currency positions rollover: 2.", "Rollover (currency)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        ROLLOVER_RESULT result(1);
        result.front().emplace_back(Order("C1", "L01", true, c.kind), Order("D1", "L02", false, c.kind));
        module->WriteRolloverOrders(c.kind, result, DONORS_ORDERS_FILE{});
        ASSERT_FALSE(sim.MessageWindow().empty());
        EXPECT_EQ(sim.MessageWindow().back().text, c.text);
        EXPECT_EQ(sim.MessageWindow().back().label, c.caption);
    }
}

// No rollover order of any kind is made with a quantity of 0 or less, a price that is not finite or beyond
// what the host holds (nor, but for an FX swap's shift, one not above 0), or a second-part price that is
// not finite; the store keeps no pair that holds one, for the position rollover and the FX one alike.
TEST_F(RolloverOrdersTest, NoOrderWithoutAQuantityPriceOrRateIsKept) {
    struct Case {
        const char* name;
        int64_t raw;  // the quantity's raw value
        double price, second, rate;
        bool soundPosition, soundFx;
    } cases[] = {
        {"sound", 10, 101.5, 0, 0, true, true},
        {"quantity 0", 0, 101.5, 0, 0, false, false},
        {"quantity below 0", -10, 101.5, 0, 0, false, false},
        {"price 0", 10, 0, 0, 0, false, true},
        {"price below 0", 10, -0.25, 0, 0, false, true},
        {"price infinite", 10, HUGE_VAL, 0, 0, false, false},
        {"price not a number", 10, NAN, 0, 0, false, false},
        {"price beyond the host", 10, 1e300, 0, 0, false, false},
        {"second part infinite", 10, 101.5, HUGE_VAL, 0, false, false},
        {"REPO rate infinite", 10, 101.5, 0, HUGE_VAL, false, false},
        {"REPO rate not a number", 10, 101.5, 0, NAN, false, false},
        {"REPO rate beyond any page", 10, 101.5, 0, -1e300, false, false},
    };
    for (const int kind : {kRolloverPosition, kRolloverFx, kRolloverMarginPhase1, kRolloverMarginPhase2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(kind));
            CVantrel_MoveOrder order = Order("C1", "L01", true, kind);
            order.SetQuantity(static_cast<double>(c.raw), true);
            order.SetPrice(c.price);
            order.SetRepo2Price(c.second);
            order.SetRepoRate(c.rate);
            const bool sound = kind == kRolloverFx ? c.soundFx : c.soundPosition;
            EXPECT_EQ(IsSoundRolloverOrder(order, {CalcOrderValue, storage}), sound);
            if (IsMarginFamily(kind)) continue;
            const size_t before = storage->GetMoveOrders().size();
            ROLLOVER_RESULT result(1);
            result.front().emplace_back(order, Order("D1", "L02", false, kind));
            module->WriteRolloverOrders(kind, result, DONORS_ORDERS_FILE{});
            EXPECT_EQ(storage->GetMoveOrders().size(), before + (sound ? 2 : 0));
        }
    }
}

// ----- replies, rows and pair advance

TEST_F(RolloverOrdersTest, RepliesByStatus) {
    struct Case { uint16_t status; int state; bool linked; } cases[] = {
        {3, kMoveOrderSent, true}, {13, kMoveOrderSent, true}, {2, kMoveOrderRejected, false},
        {4, kMoveOrderRejected, false}, {5, kMoveOrderRejected, false}, {6, kMoveOrderRejected, false},
        {8, kMoveOrderRejected, false}, {14, kMoveOrderRejected, false}, {7, kMoveOrderSent, false},
        {0, kMoveOrderSent, false}, {1, kMoveOrderSent, false}, {12, kMoveOrderSent, false},
        {15, kMoveOrderSent, false}};
    for (const auto& c : cases) {
        const ORDER_PAIR_KEY key = AddPair();
        CVantrel_MoveOrder* first = storage->FindById(key.first);
        std::string error;
        ASSERT_TRUE(module->SendMoveOrder(*first, error)) << error;
        const uint64_t number = 1000 + key.first;
        module->OnTransReplyReceived(LastRequestId(), 0, c.status, number, "");
        EXPECT_EQ(first->GetState(), c.state) << c.status;
        EXPECT_EQ(first->GetOrderNumber(), c.linked ? number : 0u) << c.status;
        EXPECT_EQ(storage->FindMoveOrderByDeal(number, "EQRP") == first, c.linked) << c.status;
    }
    EXPECT_TRUE(g_events.empty());
    module->OnTransReplyReceived(9999, 0, 3, 1, "");
    EXPECT_EQ(g_events, (std::vector<int>{1010, 9999, 3}));
}

TEST_F(RolloverOrdersTest, DoneReplyWithoutNumberKeepsTheOrdersNumber) {
    const ORDER_PAIR_KEY key = AddPair();
    CVantrel_MoveOrder* first = storage->FindById(key.first);
    std::string error;
    ASSERT_TRUE(module->SendMoveOrder(*first, error)) << error;
    first->SetOrderNumber(42);
    module->OnTransReplyReceived(LastRequestId(), 0, 3, 0, "");
    EXPECT_EQ(first->GetOrderNumber(), 42u);
}

TEST_F(RolloverOrdersTest, BothLegsFilledWithARowBeforeTheReply) {
    const ORDER_PAIR_KEY key = AddPair();
    CVantrel_MoveOrder* first = storage->FindById(key.first);
    CVantrel_MoveOrder* followUp = storage->FindById(key.second);
    std::string error;
    ASSERT_TRUE(module->SendMoveOrder(*first, error)) << error;
    // The host's row comes before the done reply: it is kept, not applied.
    EXPECT_TRUE(module->OnAddNegDeal(MakeNegDealRow(1, 700, 0, kNegDealActive, 10, 10), true));
    EXPECT_EQ(storage->CountEarlyDeals(), 1u);
    EXPECT_EQ(followUp->GetState(), kMoveOrderPrepared);
    module->OnTransReplyReceived(LastRequestId(), 0, 3, 700, "");
    EXPECT_EQ(storage->CountEarlyDeals(), 0u);
    EXPECT_EQ(first->GetState(), kMoveOrderActive);
    // The follow-up went out with the first leg's number.
    EXPECT_EQ(followUp->GetState(), kMoveOrderSent);
    EXPECT_EQ(followUp->GetLinkedNumber(), 700u);
    EXPECT_EQ(sim.Market().sentTransactions.size(), 2u);
    // A second row of the first leg does not send the follow-up again.
    module->OnAddNegDeal(MakeNegDealRow(2, 700, 0, 0, 10, 0), true);
    EXPECT_EQ(first->GetState(), kMoveOrderFilled);
    EXPECT_EQ(sim.Market().sentTransactions.size(), 2u);
    module->OnTransReplyReceived(LastRequestId(), 0, 3, 701, "");
    module->OnAddNegDeal(MakeNegDealRow(3, 701, 0, 0, 10, 0), true);
    EXPECT_EQ(followUp->GetState(), kMoveOrderFilled);
}

TEST_F(RolloverOrdersTest, KilledOrRejectedFirstLegSendsNoMirrorOrder) {
    const ORDER_PAIR_KEY key = AddPair();
    CVantrel_MoveOrder* first = storage->FindById(key.first);
    CVantrel_MoveOrder* followUp = storage->FindById(key.second);
    std::string error;
    ASSERT_TRUE(module->SendMoveOrder(*first, error)) << error;
    module->OnTransReplyReceived(LastRequestId(), 0, 3, 800, "");
    module->OnAddNegDeal(MakeNegDealRow(1, 800, 0, kNegDealKilled, 10, 10), true);
    EXPECT_EQ(first->GetState(), kMoveOrderKilled);
    EXPECT_EQ(followUp->GetState(), kMoveOrderPrepared);
    EXPECT_EQ(sim.Market().sentTransactions.size(), 1u);
    EXPECT_EQ(sim.MessageWindow().back().kind, 3);

    const ORDER_PAIR_KEY rejected = AddPair();
    sim.Script().transactionRefusals.push_back("refused");
    EXPECT_FALSE(module->SendMoveOrder(*storage->FindById(rejected.first), error));
    EXPECT_FALSE(CanSendMoveOrder(*module->GetRolloverPorts(), *storage->FindById(rejected.second)));
    EXPECT_TRUE(CanSendMoveOrder(*module->GetRolloverPorts(), *storage->FindById(AddPair().second)));
}

TEST_F(RolloverOrdersTest, PartlyFilledFirstLegAdvancesThePair) {
    const ORDER_PAIR_KEY key = AddPair();
    std::string error;
    ASSERT_TRUE(module->SendMoveOrder(*storage->FindById(key.first), error));
    module->OnTransReplyReceived(LastRequestId(), 0, 13, 900, "");
    module->OnAddNegDeal(MakeNegDealRow(1, 900, 0, kNegDealActive, 10, 4), true);
    EXPECT_EQ(storage->FindById(key.first)->GetState(), kMoveOrderPartlyFilled);
    EXPECT_EQ(storage->FindById(key.second)->GetState(), kMoveOrderSent);
}

TEST_F(RolloverOrdersTest, ARepliesLinkNeverReachesTheOtherFamily) {
    const ORDER_PAIR_KEY position = AddPair();
    CVantrel_MoveOrder* marginFirst = new CVantrel_MoveOrder(Order("C1", "L01", true, 1));
    storage->AddMarginOrderPair({marginFirst, new CVantrel_MoveOrder(Order("D1", "L02", false, 1))});
    ASSERT_EQ(marginFirst->GetNumber(), position.first);
    std::string error;
    ASSERT_TRUE(module->SendMoveOrder(*marginFirst, error));
    module->OnTransReplyReceived(LastRequestId(), 0, 6, 0, "");
    EXPECT_EQ(marginFirst->GetState(), kMoveOrderRejected);
    EXPECT_EQ(storage->FindById(position.first)->GetState(), kMoveOrderPrepared);
}

// ----- two groups, the confirmation and the wait dialog

TEST_F(RolloverOrdersTest, ConfirmationListsTheClientsAndNoSendsNothing) {
    const ORDER_PAIR_KEY a = AddPair("A1");
    const ORDER_PAIR_KEY b = AddPair("B2");
    sim.Script().messageBoxAnswers.push_back(IDNO);
    SendPreparedOrders(*module->GetRolloverPorts(), {a.first, a.second, b.first});
    ASSERT_EQ(sim.MessageBoxes().size(), 1u);
    EXPECT_EQ(sim.MessageBoxes()[0].text,
              "Do you really want to execute transactions (pairs of orders: 2) on\nRollover positions of clients\n'A1','B2' (2)?");
    EXPECT_TRUE(sim.Market().sentTransactions.empty());
    // One client: no question.
    SendPreparedOrders(*module->GetRolloverPorts(), {a.first});
    EXPECT_EQ(sim.MessageBoxes().size(), 1u);
    EXPECT_EQ(sim.Market().sentTransactions.size(), 1u);
}

TEST_F(RolloverOrdersTest, SecondGroupWaitsForTheFirstGroupsExecution) {
    const ORDER_PAIR_KEY first = AddPair("C1", 0);
    const ORDER_PAIR_KEY second = AddPair("C1", 1);
    int requestId = 0;
    int shownLeft = -1;
    sim.Script().modalActions.push_back([&](HWND dialog) {
        char text[128] = {};
        GetDlgItemTextA(dialog, kWaitDialogTextId, text, sizeof text);
        shownLeft = std::string(text).find("Left orders: 1.") != std::string::npos ? 1 : 0;
        requestId = sim.Market().sentTransactions.back().requestId;
        module->OnTransReplyReceived(requestId, 0, 6, 0, "");  // rejected: nothing left to wait for
    });
    SendPreparedOrders(*module->GetRolloverPorts(), {first.first, second.first});
    EXPECT_EQ(shownLeft, 1);
    EXPECT_EQ(module->GetWaitDialog(), nullptr);
    EXPECT_EQ(storage->FindById(second.first)->GetState(), kMoveOrderSent);
}

TEST_F(RolloverOrdersTest, CancelledWaitKeepsTheSecondGroupPrepared) {
    const ORDER_PAIR_KEY first = AddPair("C1", 0);
    const ORDER_PAIR_KEY second = AddPair("C1", 1);
    sim.Script().modalActions.push_back([](HWND dialog) { SendMessageA(dialog, WM_USER, kCloseRequest, 0); });
    SendPreparedOrders(*module->GetRolloverPorts(), {first.first, second.first});
    EXPECT_EQ(storage->FindById(first.first)->GetState(), kMoveOrderSent);
    EXPECT_EQ(storage->FindById(second.first)->GetState(), kMoveOrderPrepared);
}

TEST_F(RolloverOrdersTest, FailedFirstGroupHoldsTheSecondGroupBack) {
    const ORDER_PAIR_KEY first = AddPair("C1", 0);
    const ORDER_PAIR_KEY second = AddPair("C1", 1);
    sim.Script().transactionRefusals.push_back("closed");
    SendPreparedOrders(*module->GetRolloverPorts(), {first.first, second.first});
    EXPECT_EQ(storage->FindById(first.first)->GetState(), kMoveOrderRejected);
    EXPECT_EQ(storage->FindById(second.first)->GetState(), kMoveOrderPrepared);
    EXPECT_EQ(sim.Market().sentTransactions.size(), 1u);
    EXPECT_NE(sim.MessageWindow().back().text.find("second group"), std::string::npos);
    // With no first group at all the second goes out at once.
    SendPreparedOrders(*module->GetRolloverPorts(), {second.first});
    EXPECT_EQ(storage->FindById(second.first)->GetState(), kMoveOrderSent);
}

TEST_F(RolloverOrdersTest, WaitDialogCountsDownAwaitedOrders) {
    CVantrel_WaitExecutionDlg dialog({4, 6});
    std::string before, after;
    INT_PTR result = 0;
    sim.Script().modalActions.push_back([&](HWND window) {
        char text[128] = {};
        GetDlgItemTextA(window, kWaitDialogTextId, text, sizeof text);
        before = text;
        dialog.OnOrderDone(5);
        dialog.OnOrderDone(4);
        GetDlgItemTextA(window, kWaitDialogTextId, text, sizeof text);
        after = text;
        dialog.OnOrderDone(6);
    });
    result = dialog.DoModal(sim.MainWindow());
    EXPECT_EQ(before, "Waiting for execution orders for positions rollover.\nLeft orders: 2.");
    EXPECT_EQ(after, "Waiting for execution orders for positions rollover.\nLeft orders: 1.");
    EXPECT_EQ(result, 1);
}

// ----- kills, deletes and the export

TEST_F(RolloverOrdersTest, KillSendsTheOrderNumberIntoItsFields) {
    SimTransForm& kill = sim.Market().AddTransaction("EQRP", 0, 2);
    kill.desc.extra = 1;
    AddField(kill, "ACTION", "ACTION", 0, 0, "", 0, "KILL_NEG_DEAL");
    AddField(kill, "ORDER_KEY", "ORDER_KEY", 0x4000);
    int requestId = 0;
    std::string error;
    ASSERT_TRUE(KillOrder(0, 123456789012ull, 2, false, false, &requestId, error)) << error;
    EXPECT_EQ(sim.Market().sentTransactions.back().text, "ACTION=KILL_NEG_DEAL[]|ORDER_KEY=123456789012[]|");
    EXPECT_EQ(requestId, LastRequestId());
    EXPECT_FALSE(KillOrder(99, 1, 2, false, false, nullptr, error));
    // A default value of the terminal's form that would add a field or a line of its own sends no kill.
    const size_t sent = sim.Market().sentTransactions.size();
    for (const char* value : {"KILL\r\nACTION=NEW_ORDER", "KILL[]|ACTION=NEW_ORDER"}) {
        strncpy(kill.fields[0].field.defaultValue, value, sizeof kill.fields[0].field.defaultValue - 1);
        error.clear();
        EXPECT_FALSE(KillOrder(0, 1, 2, false, false, nullptr, error));
        EXPECT_NE(error.find("\"ACTION\""), std::string::npos) << error;
    }
    EXPECT_EQ(sim.Market().sentTransactions.size(), sent);
}

TEST_F(RolloverOrdersTest, DeletingFollowUpNumbersDeletesNothing) {
    const ORDER_PAIR_KEY key = AddPair();
    DeleteMoveOrders(*module->GetRolloverPorts(), {key.second});
    EXPECT_NE(storage->FindById(key.first), nullptr);
    DeleteMoveOrders(*module->GetRolloverPorts(), {key.first});
    EXPECT_EQ(storage->FindById(key.first), nullptr);
    EXPECT_EQ(storage->FindById(key.second), nullptr);
}

TEST_F(RolloverOrdersTest, ExportLinesByTransactionKind) {
    const ORDER_PAIR_KEY key = AddPair();
    CVantrel_MoveOrder* first = storage->FindById(key.first);
    EXPECT_EQ(FormatExportLine(storage, *first),
              "EQRP,SBER,L01,S,F1,C1,C1/roll,10.000000,RPS,101.50,Y0,,,,,,,L02,0,0,0\n");
    first->SetHostRecord(MakeNegDealRow(1, 5, 0, 0x80 | kNegDealSell | 0x10, 10, 0));
    const std::string line = FormatExportLine(storage, *first);
    EXPECT_EQ(line.substr(line.size() - 13), ",L02,1,1,128\n");

    CVantrel_MoveOrder m(0, kTransRepoM, 0, 0, 0, 0);
    m.SetRepoRate(0.05);
    m.SetRefundRate(0.1);
    m.SetRepoTerm(7);
    m.SetDiscount(0.2, true);
    EXPECT_EQ(FormatExportLine(storage, m), "EQRP,SBER,,B,,,,0.000000,M,,,10.00,5.00,,7,20.00,,,0,0,0\n");
}

TEST_F(RolloverOrdersTest, ExportAsksBeforeOverwritingAndCancelKeepsTheFile) {
    const ORDER_PAIR_KEY key = AddPair();
    const std::string path = folder.File("orders.txt");
    WriteFileBytes(path, "old\r\n");
    sim.Script().chosenFile = path;
    sim.Script().messageBoxAnswers.push_back(IDCANCEL);
    ExportMoveOrders(*module->GetRolloverPorts(), {key.first, key.second});
    EXPECT_EQ(ReadFileBytes(path), "old\r\n");
    sim.Script().chosenFile = path;
    sim.Script().messageBoxAnswers.push_back(IDOK);
    ExportMoveOrders(*module->GetRolloverPorts(), {key.first, key.second});
    EXPECT_EQ(ReadFileBytes(path),
              "EQRP,SBER,L01,S,F1,C1,C1/roll,10.000000,RPS,101.50,Y0,,,,,,,L02,0,0,0\r\n"
              "EQRP,SBER,L02,B,F1,D1,D1/roll,10.000000,RPS,101.50,Y0,,,,,,D1,L01,0,0,0\r\n");
}

// The ways a disk fails the files the orders are written into: it fills after part of a line or
// before any, turns read-only or loses its folder.
const struct {
    const char* name;
    DiskFault fault;
    uint64_t room;
} kFailingDisks[] = {
    {"full, part fits", DiskFault::Full, 40},
    {"full", DiskFault::Full, 0},
    {"read-only", DiskFault::ReadOnly, 0},
    {"folder removed", DiskFault::FolderRemoved, 0},
};

// A follow-up written into its transaction file on a disk that fills (part of the line fits, or none),
// turns read-only or loses its folder: the order is not counted as sent, the error names the file, and
// the file holds what it held (no part of a line that the terminal would read as an order).
TEST_F(RolloverOrdersTest, TransactionFileOnAFailingDiskKeepsTheOrderPreparedAndTheFileAsItWas) {
    for (const auto& c : kFailingDisks) {
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (earlier ? ", after earlier lines" : ", a new file"));
            TempFolder tri;
            Begin("");
            sim.SetTradeDate(20240115);
            ROLLOVER_RESULT result(1);
            result.front().emplace_back(Order("C1", "L01", true), Order("D1", "L02", false));
            module->WriteRolloverOrders(0, result, DONORS_ORDERS_FILE{true, tri.Path()});
            CVantrel_MoveOrder* followUp = storage->FindById(1);
            ASSERT_NE(followUp, nullptr);
            const std::string path = tri.File(followUp->GetFileName());
            if (earlier) WriteFileBytes(path, "TRANS_ID=3;A=1;\r\n");
            std::string error;
            {
                FailingDisk failing(nullptr, tri.Path(), c.fault, c.room);
                EXPECT_FALSE(module->SendMoveOrder(*followUp, error));
            }
            EXPECT_EQ(followUp->GetState(), kMoveOrderPrepared);
            EXPECT_NE(error.find("Error writing file"), std::string::npos) << error;
            EXPECT_NE(error.find(path), std::string::npos) << error;
            if (earlier) {
                EXPECT_EQ(ReadFileBytes(path), "TRANS_ID=3;A=1;\r\n");
            } else {
                EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
            }
        }
    }
}

// An export onto a disk that fills (the write stores part of the lines, or none), turns read-only or
// loses its folder: the error message the failed open gives, naming the file and the system's error;
// an earlier file stays as it was and no file is left where there was none.
TEST_F(RolloverOrdersTest, ExportOntoAFailingDiskLeavesNoPartialFileAndSaysSo) {
    const ORDER_PAIR_KEY key = AddPair();
    for (const auto& c : kFailingDisks) {
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (earlier ? ", over an earlier file" : ", a new file"));
            TempFolder disk;
            const std::string path = disk.File("orders.txt");
            if (earlier) WriteFileBytes(path, "old\r\n");
            const size_t boxes = sim.MessageBoxes().size();
            sim.Script().chosenFile = path;
            sim.Script().messageBoxAnswers.push_back(IDOK);
            {
                FailingDisk failing(nullptr, disk.Path(), c.fault, c.room);
                ExportMoveOrders(*module->GetRolloverPorts(), {key.first, key.second});
            }
            if (earlier) {
                EXPECT_EQ(ReadFileBytes(path), "old\r\n");
            } else {
                EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
            }
            EXPECT_EQ(GetFileAttributesA((path + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
            ASSERT_EQ(sim.MessageBoxes().size(), boxes + (earlier && c.fault == DiskFault::Full ? 2u : 1u));
            const std::string& text = sim.MessageBoxes().back().text;
            EXPECT_NE(text.find("Error opening file"), std::string::npos) << text;
            EXPECT_NE(text.find(path), std::string::npos) << text;
            sim.Script().messageBoxAnswers.clear();
        }
    }
}

}  // namespace
