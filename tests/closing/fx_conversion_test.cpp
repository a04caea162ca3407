// Currency positions across limit kinds and their conversion through FX instruments: what may be closed
// at a kind, which instrument may serve, and the currency record of one conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "closing/plan/fx_conversion.h"
#include "closing_fixture.h"
#include "closing/plan/money_positions.h"
#include "closing/plan/spot_closing.h"
#include "framework/host/host_records.h"
#include "framework/host/text_utils.h"
#include "host_test.h"
#include "model/margin_row.h"
#include "records/currency_record.h"
#include "settings/vantrel_settings.h"

namespace {

// The tag shared by the fixture's client parameters, money positions, rows and limit kind answers.
// An instrument answered under another tag, such as OTHR in InstrumentChecks, must be refused.
const char kClientTag[] = "EQTV";

// A store without rows that notes the kinds whose stored rows the plan asked for.
class KindNotingStore : public TestStore {
public:
    // The kind is noted before the lookup, so requests that find no row are recorded too, in the
    // order they were made.
    CVantrel_MarginRow* FindStoredRow(const char* firm, const char* client, const char* tag, int kind) override {
        rowKinds.push_back(kind);
        return TestStore::FindStoredRow(firm, client, tag, kind);
    }

    // Kinds in call order, repeats kept, so a test can compare the whole sequence. PrepareTest
    // makes a new store, so it starts empty for each test.
    std::vector<int> rowKinds;
};

// One client with three limit kinds and two currency pairs against SUR. Tests add only the
// balances and discounts their case turns on, and a fresh MONEY_POSITION_SET wherever the host's
// balances have changed.
class FxClosing : public HostTest, protected closing_test::OwnStore<KindNotingStore> {
protected:
    // The order matters: classes are added before Pair, which looks up the index of a security in
    // its class, and the client before the parameters and limit kinds that name it.
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        store = std::make_unique<KindNotingStore>();
        market.AddFirm("F1");
        market.AddClass("CETS", "Currency", "F1");
        market.AddClass("CETS_SU", "Currency, small lots", "F1");
        // The kinds are deliberately out of order, so that a walk in ascending order has to come
        // from the code under test and not from the host's list.
        market.AddClient("F1", "C1").limitKinds = {2, 0, 1};
        for (int kind = 0; kind <= 2; ++kind) {
            market.SetClientParam("F1", "C1", kClientTag, kind, 58, 4, true);
            market.SetClientParam("F1", "C1", kClientTag, kind, 77, 0, true);
        }
        // Both pairs trade at limit kind 0, which is the kind InstrumentChecks compares its
        // expected kind with.
        usd = Pair("CETS", "USDRUB_TOM", "USD", "SUR", 1000, 0);
        eur = Pair("CETS", "EURRUB_TOM", "EUR", "SUR", 1000, 0);
        // The cross rate of 100 lies midway between the bid of 99 and the offer of 101 that Pair
        // sets, so selling USD at the bid costs 1%. A long discount of 0.03 therefore leaves room
        // for a conversion.
        market.crossRates.push_back({"USD", "SUR", 100});
        market.crossRates.push_back({"EUR", "SUR", 110});
        sim.SetRecording(false);
    }
    void FinishTest() override {
        store.reset();
        settings.reset();
    }

    // Adds a pair the client can trade: the security, its two quotes and the limit kind under the
    // client's tag. The last is essential, since CheckFxInstrument refuses an instrument that has
    // no answer for it. The index is read only after the pair exists.
    int Pair(const char* cls, const char* code, const char* base, const char* quote, int lot, int kind) {
        market.AddCurrencyPair(cls, code, base, quote, lot);
        const int index = market.SecIndex(cls, code);
        market.SetSecParam(index, "BID", 99);
        market.SetSecParam(index, "OFFER", 101);
        market.SetTradeLimitKind("F1", "C1", cls, code, kind, kClientTag);
        return index;
    }
    void Money(const char* currency, int kind, double balance) {
        market.AddMoneyPosition("F1", "C1", kClientTag, currency, kind, balance);
    }
    // The two discounts are passed twice, filling both pairs of values in the entry alike, so a
    // test does not depend on which pair the code reads.
    void Discount(const char* code, int kind, double longDiscount, double shortDiscount, int flags = 0) {
        market.discounts.AddDiscount({"F1", "C1", code, kind, longDiscount, shortDiscount, longDiscount, shortDiscount,
                                    flags});
    }
    std::unique_ptr<CVantrel_MarginRow> Row(int kind) {
        auto row = std::make_unique<CVantrel_MarginRow>("F1", "C1", kClientTag, kind, -1);
        row->SetMarketType(0);
        row->SetClientType(4);
        return row;
    }
    // The set works as a cache: the first call for a currency and kind adds an entry, and later
    // calls return that same entry with any change made to it. A host balance changed afterwards
    // needs a new set to be seen.
    CVantrel_MoneyAsset* Find(MONEY_POSITION_SET& set, const char* currency, int kind) {
        return FindOrAddMoneyPosition("F1", "C1", kClientTag, currency, kind, 4, set);
    }
    // EXPECT_TRUE is used because the ASSERT macros return without a value and so cannot stand in
    // a function that returns one. A failed load is reported, but the test goes on.
    SEC_INFO Sec(int index) {
        SEC_INFO sec;
        EXPECT_TRUE(sec.Load(index, false));
        return sec;
    }

    std::unique_ptr<CVantrel_Settings> settings;
    // Security indexes, -1 until PrepareTest has added the pairs.
    int usd = -1, eur = -1;
};

// The amount closable at a kind is limited by the smallest balance from that kind to the max kind,
// on the same side. With 1000, 500 and 800, kind 0 can close only 500, because closing more would
// exceed what kind 1 holds. Shorts work alike: -1000, -300 and -800 give -300.
TEST_F(FxClosing, ClosableAmountIsWhatEveryLaterKindStillHolds) {
    struct Case {
        double kind0, kind1, kind2;
        bool hasKind1;
        double closable0, closable1;
    };
    // In the second case kind 1 is short while the max kind is long. Kind 0 gets 0 because the
    // side changes on the way, yet kind 1 may close its own -500 in full.
    const Case cases[] = {
        {1000, 500, 800, true, 500, 500},
        // A kind before the max kind on the other side: nothing closable at the kinds before it.
        {1000, -500, 800, true, 0, -500},
        {-1000, -300, -800, true, -300, -300},
        {300, 500, 800, true, 300, 500},
        // No row at kind 1 reads as 0 there, which is another side than the max kind's.
        {1000, 0, 800, false, 0, 0},
        {0, 500, 800, true, 0, 500},
    };
    for (const Case& c : cases) {
        // Both the host's positions and the set start anew in each case, otherwise Find could
        // return balances of the case before.
        market.moneyPositions.clear();
        Money("USD", 0, c.kind0);
        // Leaving the row out differs from adding one with balance 0: the host then has no
        // position at all at kind 1, and Find supplies a blank one.
        if (c.hasKind1) Money("USD", 1, c.kind1);
        Money("USD", 2, c.kind2);
        MONEY_POSITION_SET set;
        const CVantrel_MoneyAsset at0 = *Find(set, "USD", 0), at1 = *Find(set, "USD", 1), at2 = *Find(set, "USD", 2);
        const std::vector<int> kinds = {0, 1, 2};
        EXPECT_DOUBLE_EQ(ClosableAmount(4, at0, at2, kinds, set), c.closable0) << c.kind0 << " " << c.kind1;
        EXPECT_DOUBLE_EQ(ClosableAmount(4, at1, at2, kinds, set), c.closable1) << c.kind0 << " " << c.kind1;
        // No later kind limits the max kind, so its whole balance is closable.
        EXPECT_DOUBLE_EQ(ClosableAmount(4, at2, at2, kinds, set), c.kind2);
    }
}

TEST_F(FxClosing, RoubleCodesFindOneEntryAndMissingCodesFindNone) {
    Money("SUR", 0, 700);
    MONEY_POSITION_SET set;
    CVantrel_MoneyAsset* sur = Find(set, "SUR", 0);
    ASSERT_NE(sur, nullptr);
    // 123 differs from the host's 700 on purpose. Reading 123 back under each code proves that the
    // entry came from the set and was not loaded from the host again.
    sur->SetCurrentBalance(123);
    for (const char* code : {"RUB", "RUR", "SUR"}) {
        CVantrel_MoneyAsset* found = Find(set, code, 0);
        ASSERT_NE(found, nullptr) << code;
        EXPECT_EQ(found, sur) << code;
        EXPECT_DOUBLE_EQ(found->GetCurrentBalance(), 123) << code;
    }
    EXPECT_EQ(set.size(), 1u);
    // Not in the host and not in the set: a blank entry of the code asked for.
    CVantrel_MoneyAsset* eurAsset = Find(set, "EUR", 1);
    ASSERT_NE(eurAsset, nullptr);
    EXPECT_STREQ(eurAsset->currency, "EUR");
    EXPECT_DOUBLE_EQ(eurAsset->Position(), 0);
    EXPECT_EQ(set.size(), 2u);
    // An empty client, an empty currency or a null firm gives a null pointer instead of a blank
    // entry, so callers with uncertain codes must check the result.
    EXPECT_EQ(FindOrAddMoneyPosition("F1", "", kClientTag, "USD", 0, 4, set), nullptr);
    EXPECT_EQ(FindOrAddMoneyPosition("F1", "C1", kClientTag, "", 0, 4, set), nullptr);
    EXPECT_EQ(FindOrAddMoneyPosition(nullptr, "C1", kClientTag, "USD", 0, 4, set), nullptr);
}

// CURRENCY_PAIR_MAP relies on this order: if equivalence were not transitive, a pair could be
// stored twice or missed in a lookup. The test checks irreflexivity and the transitivity of both
// order and equivalence over all triples of 60 keys.
TEST_F(FxClosing, CurrencyPairKeysFormAStrictWeakOrder) {
    // Three rouble codes and two lower case spellings must count as equal to their counterparts,
    // while RUS and SUA resemble the rouble codes and must stay distinct.
    const char* codes[] = {"RUB", "SUR", "RUR", "rub", "USD", "usd", "EUR", "CNY", "RUS", "SUA"};
    // The fixed seed gives the same number sequence in every run, so a failure can be reproduced.
    std::mt19937 random(27);
    std::vector<std::pair<std::string, std::string>> keys;
    for (int i = 0; i < 60; ++i) keys.emplace_back(codes[random() % 10], codes[random() % 10]);
    const CurrencyPairLess less;
    const auto same = [&](const auto& a, const auto& b) { return !less(a, b) && !less(b, a); };
    for (const auto& a : keys) {
        EXPECT_FALSE(less(a, a));
        for (const auto& b : keys) {
            const bool sameCurrencies = SameCurrencyCode(a.first.c_str(), b.first.c_str()) &&
                                        SameCurrencyCode(a.second.c_str(), b.second.c_str());
            // Two keys are equivalent exactly when both their currencies match by
            // SameCurrencyCode, which ties the comparator to the equality used elsewhere.
            EXPECT_EQ(same(a, b), sameCurrencies) << a.first << a.second << " " << b.first << b.second;
            for (const auto& c : keys) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
                if (same(a, b) && same(b, c)) {
                    EXPECT_TRUE(same(a, c));
                }
            }
        }
    }
    CURRENCY_PAIR_MAP pairs;
    pairs[{"USD", "RUB"}] = "USD";
    // This finds the entry made under USD and RUB, so the value is overwritten and no second entry
    // appears.
    pairs[{"usd", "SUR"}] = "SUR";
    EXPECT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs.begin()->second, "SUR");
}

TEST_F(FxClosing, InstrumentChecks) {
    auto row = Row(2);
    // Main currency of each limit kind. An instrument cannot serve to convert the main currency of
    // its own kind.
    const LIMIT_KIND_CURRENCIES kindCurrencies = {{0, "SUR"}, {1, "SUR"}, {2, "SUR"}};
    const SEC_INFO sec = Sec(usd);
    // With USD as the main currency of kind 0, the rouble can be the currency to convert, which
    // the SUR maps would refuse.
    const LIMIT_KIND_CURRENCIES dollars = {{0, "USD"}};
    struct Case {
        const char* name;
        const char* currency;
        // Pairs already in use, each with the currency it was used for. A pair may serve that
        // currency again but no other, and rouble codes count as one: used for SUR, it still
        // serves RUB.
        CURRENCY_PAIR_MAP pairs;
        // Without a value any limit kind of the instrument will do; with one, the instrument's
        // kind must equal it.
        std::optional<int> expectedKind;
        const LIMIT_KIND_CURRENCIES& kinds;
        bool pass;
    };
    const Case cases[] = {
        {"free pair", "USD", {}, std::nullopt, kindCurrencies, true},
        {"kind as expected", "USD", {}, 0, kindCurrencies, true},
        {"another kind expected", "USD", {}, 1, kindCurrencies, false},
        {"pair used for this currency", "USD", {{{"USD", "SUR"}, "USD"}}, std::nullopt, kindCurrencies, true},
        {"pair used for another currency", "EUR", {{{"USD", "SUR"}, "USD"}}, std::nullopt, kindCurrencies, false},
        {"pair used for SUR, RUB asks", "RUB", {{{"USD", "RUB"}, "SUR"}}, std::nullopt, dollars, true},
        {"pair used for SUR, USD asks", "USD", {{{"USD", "RUR"}, "SUR"}}, std::nullopt, kindCurrencies, false},
        {"the kind's main currency itself", "RUB", {}, std::nullopt, kindCurrencies, false},
    };
    for (const Case& c : cases) {
        // A marker that shows whether the call wrote the main currency at all.
        std::string main = "unset";
        EXPECT_EQ(CheckFxInstrument(*row, usd, sec, c.currency, c.kinds, c.pairs, nullptr, std::nullopt,
                                    c.expectedKind, nullptr, &main),
                  c.pass)
            << c.name;
        // The main currency is known once the instrument's kind is.
        EXPECT_EQ(main, c.expectedKind.value_or(0) == 0 ? c.kinds.at(0) : "unset") << c.name;
    }
    // Without an answer for the limit kind, or under another tag, the instrument cannot serve.
    market.positionTags.clear();
    EXPECT_FALSE(CheckFxInstrument(*row, usd, sec, "USD", kindCurrencies, {}, nullptr, std::nullopt, std::nullopt,
                                   nullptr, nullptr));
    market.SetTradeLimitKind("F1", "C1", "CETS", "USDRUB_TOM", 0, "OTHR");
    EXPECT_FALSE(CheckFxInstrument(*row, usd, sec, "USD", kindCurrencies, {}, nullptr, std::nullopt, std::nullopt,
                                   nullptr, nullptr));
}

TEST_F(FxClosing, DiscountTestOfBothCurrencies) {
    auto row = Row(2);
    const LIMIT_KIND_CURRENCIES kindCurrencies = {{0, "SUR"}, {2, "SUR"}};
    const std::vector<int> kinds = {0, 2};
    const SEC_INFO sec = Sec(usd);
    struct Case {
        double usd, sur;                  // balances at both kinds
        double usdLong, usdShort, surLong, surShort;
        bool pass;
    };
    // The fourth case has both currencies long at 0.1, so converting one into the other gains
    // nothing and it fails. In the fifth, long USD at 0.1 meets short SUR at 0.1 and passes.
    const Case cases[] = {
        {1000, -50000, 0.1, 0.2, 0, 0.05, true},
        {1000, -50000, 0, 0.2, 0, 0.05, true},   // long USD at 0, short SUR at 0.05
        {1000, -50000, 0, 0.2, 0.3, 0, false},   // both discounts on their sides are 0
        {1000, 50000, 0.1, 0.2, 0.1, 0.2, false},  // equal and on one side
        {1000, -50000, 0.1, 0.2, 0.3, 0.1, true},  // equal, on two sides
    };
    for (const Case& c : cases) {
        market.moneyPositions.clear();
        market.discounts.clear();
        for (int kind : kinds) {
            Money("USD", kind, c.usd);
            Money("SUR", kind, c.sur);
            Discount("USD", kind, c.usdLong, c.usdShort);
            Discount("SUR", kind, c.surLong, c.surShort);
        }
        MONEY_POSITION_SET set;
        // Giving the kinds, the max kind and the set brings in the discount test. InstrumentChecks
        // passes none of them, and its pairs pass although the host has no discounts there.
        EXPECT_EQ(CheckFxInstrument(*row, usd, sec, "USD", kindCurrencies, {}, &kinds, 2, std::nullopt, &set, nullptr),
                  c.pass)
            << c.usd << " " << c.sur << " " << c.usdLong << " " << c.surShort;
    }
    // A currency the host gives no discounts for cannot be judged.
    market.discounts.clear();
    // The balances of the last case are still in the host, so only the missing discounts can cause
    // the refusal.
    MONEY_POSITION_SET set;
    EXPECT_FALSE(CheckFxInstrument(*row, usd, sec, "USD", kindCurrencies, {}, &kinds, 2, std::nullopt, &set, nullptr));
}

TEST_F(FxClosing, PickTakesTheFirstInstrumentNotBeforeTheCurrentCode) {
    auto row = Row(2);
    const int second = Pair("CETS", "USDRUB_TMS", "USD", "SUR", 1000, 0);
    const int unlisted = Pair("CETS", "USDRUB_XXX", "USD", "SUR", 1000, 0);
    // The second code is in lower case while the security's is in upper case: positions are found
    // without regard to case.
    const std::list<std::string> codes = {"USDRUB_TOM", "usdrub_tms"};
    const LIMIT_KIND_CURRENCIES kindCurrencies = {{0, "SUR"}};
    const auto pick = [&](const char* current, std::vector<int32_t> indexes) {
        return PickFxInstrument(codes, current, indexes, "USD", *row, kindCurrencies, {}, nullptr, std::nullopt,
                                std::nullopt, nullptr);
    };
    EXPECT_EQ(pick("USDRUB_TOM", {usd, second}), usd);
    // The current code stands at position 1. USDRUB_TOM at 0 lies before it and is passed over, so
    // the second index is picked.
    EXPECT_EQ(pick("USDRUB_TMS", {usd, second}), second);
    // A security missing from the codes stands after all of them, so no current code excludes it.
    EXPECT_EQ(pick("USDRUB_TMS", {usd, unlisted}), unlisted);
    // The only candidate lies before the current code, and -1 reports that none is left.
    EXPECT_EQ(pick("USDRUB_TMS", {usd}), -1);
    // 2 is the length of the list, one past its last position, and marks a code not found.
    EXPECT_EQ(FindCodePosition(codes, Sec(unlisted)), 2u);
    EXPECT_EQ(FindCodePosition(codes, Sec(second)), 1u);
}

// Adds what one sale of USD at kind 0 needs: a long balance, discounts and the host's maximum
// order. Each test then changes one of these to get another outcome.
class FxConversionRecord : public FxClosing {
protected:
    void PrepareTest() override {
        // The base goes first, since it creates the pair and the client that the entries below
        // refer to.
        FxClosing::PrepareTest();
        Money("USD", 0, 5000);
        Discount("USD", 0, 0.03, 0.04);
        Discount("SUR", 0, 0, 0);
        market.maxOrderQty.push_back({"F1", "C1", "USDRUB_TOM", 3, 0, false});
    }
    // Returned by value because the set that owns the entry ends with this function.
    CVantrel_MoneyAsset Usd() {
        MONEY_POSITION_SET set;
        return *Find(set, "USD", 0);
    }
    // By the run's record `taken`, else by the settings as they are.
    double Make(double amount, std::vector<PositionRecord>& records, CLOSE_SKIP_LISTS& skip,
                const PositionRecord* driving = nullptr, std::optional<double> fraction = std::nullopt,
                const CLOSING_RUN_SETTINGS* taken = nullptr) {
        auto row = Row(0);
        CLOSE_RUN_OPTIONS options;
        return MakeFxConversionRecord(*row, Usd(), amount, usd, Sec(usd), 77, false, "ACC1", "SUR", driving, fraction,
                                      &options, taken ? *taken : RunSettings(), records, skip);
    }
};

// A closing run prices the conversion by the spread it started with, whatever is saved since.
TEST_F(FxConversionRecord, ThePriceMovesByTheRunsSpread) {
    // Taken before the settings change, so it keeps the old spread while RunSettings called later
    // gives the new one.
    const CLOSING_RUN_SETTINGS taken = RunSettings();
    settings->SetCloseSpread(false, 0.01);
    std::vector<PositionRecord> kept, anew;
    CLOSE_SKIP_LISTS skip;
    Make(5000, kept, skip, nullptr, std::nullopt, &taken);
    market.maxOrderQty.push_back({"F1", "C1", "USDRUB_TOM", 3, 0, false});
    Make(5000, anew, skip);
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(anew.size(), 1u);
    // The spread taken at the start leaves the close price at the quote, while the one saved
    // afterwards moves it.
    EXPECT_DOUBLE_EQ(kept[0].ClosePrice, kept[0].QuotePrice);
    EXPECT_NE(anew[0].ClosePrice, anew[0].QuotePrice);
}

TEST_F(FxConversionRecord, TheRecordKeepsTheAmountAndTheHostCapsWhatIsCovered) {
    std::vector<PositionRecord> records;
    CLOSE_SKIP_LISTS skip;
    // The host allows 3 lots of 1000: 3000 of the 5000 asked for.
    EXPECT_DOUBLE_EQ(Make(5000, records, skip), 3000);
    ASSERT_EQ(records.size(), 1u);
    const PositionRecord& r = records[0];
    EXPECT_EQ(r.Kind, kPositionCurrency);
    // The record keeps the full 5000 asked for, and the host's cap goes separately into QtyLimit,
    // the same 3000 that is returned as covered.
    EXPECT_DOUBLE_EQ(r.Qty, 5000);
    EXPECT_DOUBLE_EQ(r.QtyLimit, 3000);
    // A long USD position is sold, so the bid and the long discount of USD apply, not the offer or
    // 0.04.
    EXPECT_DOUBLE_EQ(r.QuotePrice, 99);
    EXPECT_DOUBLE_EQ(r.Discount, 0.03);
    EXPECT_EQ(r.SecIndex, usd);
    EXPECT_EQ(r.PairSecIndex, 77);
    EXPECT_EQ(r.SortKey, 0);
    EXPECT_STREQ(r.InstrumentCode, "USD");
    EXPECT_STREQ(r.Account, "ACC1");
    EXPECT_STREQ(r.RefCode, "SUR");
    EXPECT_STREQ(r.LinkedClientCode, "");
    EXPECT_TRUE(skip.Unallowable.empty());
    EXPECT_TRUE(skip.NoCounterOffer.empty());
}

// A conversion is planned only if its cost is strictly below the discount it releases: at a cost
// of 0.02 a discount of 0.02 is refused and 0.0201 is accepted.
TEST_F(FxConversionRecord, ConversionCostAgainstTheDiscount) {
    // Selling USD at 98, 2% below the cross rate of 100, costs 2%.
    market.SetSecParam(usd, "BID", 98);
    struct Case {
        double longDiscount;
        bool planned;
    };
    for (const Case& c : {Case{0.02, false}, Case{0.019, false}, Case{0.0201, true}, Case{0.5, true}}) {
        // This also drops the discount entry of SUR, so the cases depend on the USD long discount
        // alone.
        market.discounts.clear();
        Discount("USD", 0, c.longDiscount, 0.04);
        std::vector<PositionRecord> records;
        CLOSE_SKIP_LISTS skip;
        const double covered = Make(1000, records, skip);
        EXPECT_EQ(!records.empty(), c.planned) << c.longDiscount;
        // 1000 is one lot and the host allows three, so a planned conversion is covered in full.
        EXPECT_DOUBLE_EQ(covered, c.planned ? 1000 : 0) << c.longDiscount;
        EXPECT_EQ(skip.Unallowable.count("USDRUB_TOM"), c.planned ? 0u : 1u) << c.longDiscount;
        if (c.planned) {
            EXPECT_DOUBLE_EQ(records[0].ClosePrice, 98);
        }
    }
}

TEST_F(FxConversionRecord, RefusalsLeaveTheirReasons) {
    std::vector<PositionRecord> records;
    CLOSE_SKIP_LISTS skip;
    // No bid: the no-counter-offer list.
    market.secParams.erase(std::remove_if(market.secParams.begin(), market.secParams.end(),
                                          [&](const SimSecParam& p) { return p.secIndex == usd && p.name == "BID"; }),
                           market.secParams.end());
    EXPECT_DOUBLE_EQ(Make(1000, records, skip), 0);
    EXPECT_EQ(skip.NoCounterOffer.count("USDRUB_TOM"), 1u);
    // The bid is put back so that the next refusal can come only from the discounts. The same is
    // done with the USD discount before the order limit is tried.
    market.SetSecParam(usd, "BID", 99);
    // Both discounts 0: the unallowable list.
    market.discounts.clear();
    Discount("USD", 0, 0, 0);
    Discount("SUR", 0, 0, 0);
    EXPECT_DOUBLE_EQ(Make(1000, records, skip), 0);
    EXPECT_EQ(skip.Unallowable.count("USDRUB_TOM"), 1u);
    market.discounts.clear();
    Discount("USD", 0, 0.03, 0.04);
    // The host allows nothing: no record and no entry.
    skip = CLOSE_SKIP_LISTS();
    market.maxOrderQty[0].lots = 0;
    EXPECT_DOUBLE_EQ(Make(1000, records, skip), 0);
    // Nothing has cleared the records since the start, so this covers all three refusals.
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(skip.Unallowable.empty());
}

// A driving record limits the conversion to its own quantity, and the fraction is applied after
// that: 1000 is cut to 600, and half of it is 300. With 0.001 the result would be 0.6 and is
// raised to 1. A driving record that is short or in another currency gives no conversion.
TEST_F(FxConversionRecord, DrivingRecordAndFraction) {
    const PositionRecord driving(0, 0, 600, 600, 99, 99, 0, usd, 0, 0, -1, "USD", "ACC1", "SUB1", "F1");
    const PositionRecord otherCurrency(0, 0, 600, 600, 99, 99, 0, usd, 0, 0, -1, "EUR", "ACC1", "SUB1", "F1");
    const PositionRecord shortDriving(0, 0, -600, 600, 99, 99, 0, usd, 0, 0, -1, "USD", "ACC1", "SUB1", "F1");
    struct Case {
        const PositionRecord* driving;
        std::optional<double> fraction;
        double amount, recorded;
    };
    const Case cases[] = {
        {nullptr, std::nullopt, 1000, 1000},
        {&driving, std::nullopt, 1000, 600},
        {&driving, 0.5, 1000, 300},
        {&driving, 0.001, 1000, 1},  // a part is never less than a unit
        {&shortDriving, std::nullopt, 1000, 0},
        {&otherCurrency, std::nullopt, 1000, 0},
        {nullptr, 0.25, 1000, 250},
    };
    for (const Case& c : cases) {
        std::vector<PositionRecord> records;
        CLOSE_SKIP_LISTS skip;
        EXPECT_DOUBLE_EQ(Make(c.amount, records, skip, c.driving, c.fraction), c.recorded);
        ASSERT_EQ(records.size(), c.recorded != 0 ? 1u : 0u);
        if (!records.empty()) {
            EXPECT_DOUBLE_EQ(records[0].Qty, c.recorded);
            // The linked client code comes from the driving record and stays empty without one.
            EXPECT_STREQ(records[0].LinkedClientCode, c.driving ? "SUB1" : "");
        }
    }
}

TEST_F(FxClosing, KindsAreWalkedInAscendingOrderAndTheGivenRowServesTheLargest) {
    auto row = Row(2);
    CLOSE_POS_RULE rule;
    CLOSE_RUN_OPTIONS options;
    options.FxMarket = true;
    std::vector<PositionRecord> records;
    CLOSE_SKIP_LISTS skip;
    PlanClientMoneyClosing(*row, rule, options, RunSettings(), nullptr, std::nullopt, records, skip);
    // Kind 2 is absent because the given row already serves it. The client lists its kinds as 2,
    // 0, 1, so the order here shows that they were sorted.
    EXPECT_EQ(store->rowKinds, (std::vector<int>{0, 1}));
    // No currency qualifies as any kind's main currency: each kind is reported and skipped.
    int reports = 0;
    for (const HostMessageLine& line : sim.MessageWindow()) {
        // The message is looked for in both languages, so the count does not depend on the
        // language in use.
        if (line.text.find("Can not determine main currency") != std::string::npos ||
            line.text.find("основную валюту") != std::string::npos) {
            ++reports;
            EXPECT_EQ(line.kind, 3);
        }
    }
    // One report for each of the three kinds: a kind without a main currency does not end the
    // walk.
    EXPECT_EQ(reports, 3);
    EXPECT_TRUE(records.empty());
}

// The same position stops at two different points. With CloseLongByNonMargin the plan reaches the
// search for a trade account and leaves a notice naming USD; without it the margin test refuses
// first and the code goes to the unallowable list.
TEST_F(FxClosing, ConversionsStopAtTheTradeAccountOrTheMarginTest) {
    // USD 1500 long at the only kind: the USD pair (lots of 1000) would sell one lot of it.
    market.FindClient("F1", "C1")->limitKinds = {0};
    Money("USD", 0, 1500);
    Money("SUR", 0, -50000);
    Discount("USD", 0, 0.1, 0.2);
    Discount("SUR", 0, 0, 0.05);
    CURRENCY_RECORD_SET fx;
    CURRENCY_RECORD usdEntry(0, "USD");
    usdEntry.SetCodes({"USDRUB_TOM"});
    fx.insert(usdEntry);
    settings->SetCurrencyPairs(2, fx);
    settings->SetMarketClassCode(2, "CETS");
    auto row = Row(0);
    CLOSE_POS_RULE rule;
    const std::vector<int> kinds = {0};
    MONEY_POSITION_SET money;
    for (const char* code : {"USD", "SUR"}) Find(money, code, 0);
    struct Case {
        bool closeLongByNonMargin;
        bool notice, unallowable;
    };
    // Without an FX trade account of the client.
    for (const Case& c : {Case{true, true, false}, Case{false, false, true}}) {
        sim.ClearCalls();
        // The message window keeps the lines of the previous case, so only those after this count
        // are searched for the notice.
        const size_t lines = sim.MessageWindow().size();
        CLOSE_RUN_OPTIONS options;
        options.FxMarket = true;
        options.CloseLongByNonMargin = c.closeLongByNonMargin;
        std::vector<PositionRecord> records;
        CLOSE_SKIP_LISTS skip;
        PlanCurrencyConversions(*row, rule, money, options, RunSettings(), {{0, "SUR"}}, kinds,
                                nullptr, std::nullopt, records, skip);
        EXPECT_TRUE(records.empty());
        EXPECT_EQ(skip.Unallowable.count("USDRUB_TOM"), c.unallowable ? 1u : 0u);
        bool noticed = false;
        for (size_t i = lines; i < sim.MessageWindow().size(); ++i) {
            noticed = noticed || sim.MessageWindow()[i].text.find("'USD'") != std::string::npos;
        }
        EXPECT_EQ(noticed, c.notice) << c.closeLongByNonMargin;
        // The caller's money positions are never touched.
        EXPECT_DOUBLE_EQ(Find(money, "USD", 0)->Position(), 1500);
    }
}

// Of USD 1500, one whole lot of 1000 goes to the regular class and 500 remains for the class with
// lots of 1.
TEST_F(FxClosing, WholeLotsInTheRegularClassAndTheRestInTheFractionalOne) {
    // USD 1500 at the only kind, lots of 1000 in the regular class and of 1 in the fractional one.
    market.FindClient("F1", "C1")->limitKinds = {0};
    // The quantity is zero: the position is there only to tie the client to account FX01, which
    // FxAccounts then admits.
    market.AddDepoPosition("F1", "C1", "FX01", "X", 0, 0);
    Money("USD", 0, 1500);
    Money("SUR", 0, -50000);
    Discount("USD", 0, 0.1, 0.2);
    Discount("SUR", 0, 0, 0.05);
    // The same code in both classes makes this security the partner of the regular one. USDRUB_SML
    // exists in the small lot class only.
    const int small = Pair("CETS_SU", "USDRUB_TOM", "USD", "SUR", 1, 0);
    const int alone = Pair("CETS_SU", "USDRUB_SML", "USD", "SUR", 1, 0);
    // Both limits exceed what is needed, 5 lots against 1 and 1000 against 500, so the host's cap
    // plays no part in the split.
    market.maxOrderQty.push_back({"F1", "C1", "USDRUB_TOM", 5, 0, false});
    market.maxOrderQty.push_back({"F1", "C1", "USDRUB_SML", 1000, 0, false});
    settings->SetMarketClassCode(2, "CETS");
    settings->SetUseSpecialLotsClass(2, true);
    settings->SetSpecialLotsClassCode(2, "CETS_SU");
    const std::set<std::string> accounts = {"FX01"};
    CLOSE_RUN_OPTIONS options;
    options.FxMarket = true;
    options.CloseLongByNonMargin = true;
    // The options hold a pointer to the set, so the set must outlive each planning call.
    options.FxAccounts = &accounts;
    struct Case {
        std::list<std::string> codes;
        size_t records;
    };
    // The rest of 500 gets a record only through a later code tradable in the fractional class alone.
    for (const Case& c : {Case{{"USDRUB_TOM"}, 1}, Case{{"USDRUB_TOM", "USDRUB_SML"}, 2}}) {
        CURRENCY_RECORD_SET fx;
        CURRENCY_RECORD entry(0, "USD");
        entry.SetCodes(c.codes);
        fx.insert(entry);
        settings->SetCurrencyPairs(2, fx);
        auto row = Row(0);
        MONEY_POSITION_SET money;
        for (const char* code : {"USD", "SUR"}) Find(money, code, 0);
        std::vector<PositionRecord> records;
        CLOSE_SKIP_LISTS skip;
        PlanCurrencyConversions(*row, CLOSE_POS_RULE(), money, options, RunSettings(),
                                {{0, "SUR"}}, {0}, nullptr, std::nullopt, records, skip);
        // With USDRUB_TOM alone the 500 stays unplanned. Its partner in the small lot class
        // appears only as PairSecIndex of the first record and gets no record of its own.
        ASSERT_EQ(records.size(), c.records);
        EXPECT_EQ(records[0].SecIndex, usd);
        EXPECT_DOUBLE_EQ(records[0].Qty, 1000);
        EXPECT_EQ(records[0].PairSecIndex, small);
        EXPECT_EQ(records[0].InSmallLotClass, 0);
        EXPECT_STREQ(records[0].Account, "FX01");
        EXPECT_STREQ(records[0].RefCode, "SUR");
        if (c.records == 2) {
            EXPECT_EQ(records[1].SecIndex, alone);
            // The second record takes 1500 - 1000 = 500, which is 500 lots of 1 in the small lot
            // class.
            EXPECT_DOUBLE_EQ(records[1].Qty, 500);
            EXPECT_EQ(records[1].InSmallLotClass, 1);
        }
    }
}

}  // namespace
