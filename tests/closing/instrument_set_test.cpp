// Instrument sets over the simulated terminal: currencies without a security, base assets of futures,
// one code in several classes, keys ignoring case and the rouble codes, the client scope, the upper-case
// texts the pickers filter with, the entries' texts, and the set of every instrument the pickers share
// while the terminal's instruments stay as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>
#include <string>

#include "closing/orders/instrument_set.h"
#include "host_test.h"
#include "records/client_keys.h"

namespace {

// "code:kind:index:name:base" of every entry, in key order.
std::string Describe(const INSTRUMENT_SET& set) {
    std::string text;
    for (const INSTRUMENT_ENTRY& e : set) {
        if (!text.empty()) text += " ";
        text += std::string(e.Code()) + ":" + std::to_string(e.Kind) + ":" + std::to_string(e.SecIndex) + ":" +
                e.Name() + ":" + e.BaseCode();
    }
    return text;
}

struct SetCase {
    const char* name;
    std::function<void(HostMarket&)> fill;
    const char* expected;
};

class InstrumentSet : public HostTest {};

TEST_F(InstrumentSet, EntriesOfEveryInstrument) {
    auto stock = [](HostMarket& m, const char* cls, const char* code, int type = 1) {
        m.AddSecurity(cls, code).row.type = static_cast<uint16_t>(type);
    };
    const SetCase cases[] = {
        {"a listed currency without a security",
         [&](HostMarket& m) {
             m.nameLists[5] = {"EUR", "", "usd"};
             m.AddClass("CETS");
             stock(m, "CETS", "USD", 18);
         },
         // "usd" is traded by the security USD (index 0); EUR is not, the empty name is no currency.
         "EUR:-2:-1:: USD:18:0:USD:"},
        {"a futures contract on a known base asset",
         [&](HostMarket& m) {
             m.AddClass("TQBR");
             stock(m, "TQBR", "SBER");
             m.AddClass("SPBFUT");
             m.AddDerivative("SPBFUT", "SRZ6", 3, "TQBR", "SBER");
         },
         "SBER:1:0:SBER: SRZ6:3:1:SRZ6:SBER [SBER]:-3:0:[SBER]:SBER"},
        {"a base asset the terminal finds only by its code",
         [&](HostMarket& m) {
             m.AddClass("TQBR");
             stock(m, "TQBR", "GAZP");
             m.AddClass("SPBFUT");
             m.AddDerivative("SPBFUT", "GZZ6", 3, "", "GAZP");
         },
         // Without a firm code the search goes through every class.
         "GAZP:1:0:GAZP: GZZ6:3:1:GZZ6:GAZP [GAZP]:-3:0:[GAZP]:GAZP"},
        {"a base asset the terminal does not know",
         [&](HostMarket& m) {
             m.AddClass("SPBFUT");
             m.AddDerivative("SPBFUT", "BRF7", 3, "", "BRENTLONGCOD");
         },
         // The bracketed code is cut to 12 characters like every code; the asset's own code is kept whole.
         "BRF7:3:0:BRF7:BRENTLONGCOD [BRENTLONGCO:-3:-1:[BRENTLONGCOD]:BRENTLONGCOD"},
        {"one code in two classes: the first class wins",
         [&](HostMarket& m) {
             m.AddClass("A");
             m.AddSecurity("A", "X", "first").row.type = 1;
             m.AddClass("B");
             m.AddSecurity("B", "X", "second").row.type = 2;
         },
         "X:1:0:first:"},
        {"a futures contract of a secondary class gives way",
         [&](HostMarket& m) {
             m.AddClass("OLD").row.flags = kSecondaryClassFlag;
             m.AddDerivative("OLD", "SIZ6", 3, "", "");
             m.AddClass("NEW");
             m.AddDerivative("NEW", "SIZ6", 3, "", "");
             m.securities[1].row.name[0] = 'N';
         },
         "SIZ6:3:1:NIZ6:"},
        {"type 7 takes the class's kind, not in a secondary class",
         [&](HostMarket& m) {
             m.AddClass("K5").row.type = 5;
             stock(m, "K5", "P1", 7);
             m.AddClass("K6").row.type = 6;
             m.classes[1].row.flags = kSecondaryClassFlag;
             stock(m, "K6", "P2", 7);
             stock(m, "K6", "Z", 9);
         },
         "P1:5:0:P1:"},
        {"codes differing in case and rouble codes are one key",
         [&](HostMarket& m) {
             m.nameLists[5] = {"SUR"};
             m.AddClass("A");
             stock(m, "A", "abc");
             stock(m, "A", "ABC");
             stock(m, "A", "RUB", 18);
             stock(m, "A", "RUR", 18);
         },
         // The listed "SUR" is traded by RUB, so no currency entry is added.
         "abc:1:0:abc: RUB:18:2:RUB:"},
        {"a class its firm's list names comes first",
         [&](HostMarket& m) {
             InternFirmCode("FIRMQ");
             m.AddFirm("FIRMQ", "", "|LATE");
             m.AddClass("EARLY", "", "FIRMQ");
             stock(m, "EARLY", "X");
             m.AddClass("LATE", "", "FIRMQ");
             stock(m, "LATE", "X", 2);
         },
         "X:2:1:X:"},
        {"a class named by another firm's list only comes after its own firm's classes",
         [&](HostMarket& m) {
             InternFirmCode("FIRMA");
             InternFirmCode("FIRMB");
             m.AddFirm("FIRMA", "", "|XB");
             m.AddFirm("FIRMB", "", "|YB");
             m.AddClass("XB", "", "FIRMB");
             stock(m, "XB", "CODE");
             m.AddClass("YB", "", "FIRMB");
             stock(m, "YB", "CODE", 2);
         },
         "CODE:2:1:CODE:"},
        {"a class its firm's list leaves out comes before a listed currency",
         [&](HostMarket& m) {
             InternFirmCode("FIRMQ");
             m.nameLists[5] = {"EUR"};
             m.AddFirm("FIRMQ", "", "|LATE");
             m.AddClass("EARLY", "", "FIRMQ");
             stock(m, "EARLY", "EUR");
             m.AddClass("LATE", "", "FIRMQ");
         },
         "EUR:1:0:EUR:"},
        {"long codes alike in their first characters",
         [&](HostMarket& m) {
             m.AddClass("A");
             stock(m, "A", "RU000A0JX0J2");
             stock(m, "A", "RU000A0JX0J1");
             stock(m, "A", "ru000a0jx0j2", 2);
             stock(m, "A", "RU000A0J");
         },
         "RU000A0J:1:3:RU000A0J: RU000A0JX0J1:1:1:RU000A0JX0J1: RU000A0JX0J2:1:0:RU000A0JX0J2:"},
        {"only a contract of a secondary class gives way",
         [&](HostMarket& m) {
             m.AddClass("OLD").row.flags = kSecondaryClassFlag;
             m.AddDerivative("OLD", "SIZ6", 3, "", "");
             m.AddClass("NEW");
             m.AddDerivative("NEW", "SIZ6", 3, "", "");
             m.AddClass("NEWER");
             m.AddDerivative("NEWER", "SIZ6", 3, "", "");
             m.securities[1].row.name[0] = 'N';
             m.securities[2].row.name[0] = 'L';
         },
         "SIZ6:3:1:NIZ6:"},
        {"classes whose codes interleave, out of order within each class",
         [&](HostMarket& m) {
             m.AddClass("A");
             for (const char* code : {"C", "A", "E"}) stock(m, "A", code);
             m.AddClass("B");
             for (const char* code : {"D", "B", "A"}) stock(m, "B", code, 2);
         },
         "A:1:1:A: B:2:4:B: C:1:0:C: D:2:3:D: E:1:2:E:"},
        {"base assets taken out of the order of their codes",
         [&](HostMarket& m) {
             m.AddClass("TQBR");
             stock(m, "TQBR", "S2");
             stock(m, "TQBR", "S1");
             m.AddClass("FUT");
             m.AddDerivative("FUT", "F2", 3, "TQBR", "S2");
             m.AddDerivative("FUT", "F1", 3, "TQBR", "S1");
         },
         "F1:3:3:F1:S1 F2:3:2:F2:S2 S1:1:1:S1: S2:1:0:S2: [S1]:-3:1:[S1]:S1 [S2]:-3:0:[S2]:S2"},
    };
    for (const SetCase& c : cases) {
        sim.Reset();
        Start();
        c.fill(market);
        EXPECT_EQ(Describe(BuildInstrumentSet(kInstrumentScopeAll, nullptr, nullptr, nullptr)), c.expected) << c.name;
    }
}

TEST_F(InstrumentSet, ClientScopeTakesTheHoldingsWithTheirFirm) {
    const int firmIndex = InternFirmCode("FIRMH");
    market.nameLists[5] = {"EUR"};
    market.AddFirm("FIRMH", "", "|SPBFUT");
    market.AddClass("TQBR", "", "FIRMH");
    market.AddSecurity("TQBR", "SBER").row.type = 1;
    market.AddClass("SPBFUT", "", "FIRMH");
    market.AddDerivative("SPBFUT", "SRZ6", 3, "TQBR", "SBER");
    market.AddDerivative("SPBFUT", "SIZ6", 3, "", "SI");

    std::map<int, HOLDING_ROW> holdings;
    strcpy(holdings[0].secCode, "SRZ6");
    strcpy(holdings[1].secCode, "NONE");
    const INSTRUMENT_SET set = BuildInstrumentSet(kInstrumentScopeClient, nullptr, nullptr, &holdings);
    // No currencies and no security that is not held; the base asset comes with its contract.
    EXPECT_EQ(Describe(set), "SRZ6:3:1:SRZ6:SBER [SBER]:-3:0:[SBER]:SBER");
    for (const INSTRUMENT_ENTRY& item : set) EXPECT_EQ(item.KeyValue(), firmIndex) << item.Code();

    const auto bases = BuildBaseAssetMap(set);
    ASSERT_EQ(bases.size(), 1u);
    EXPECT_EQ(bases.at("SRZ6"), "SBER");
}

TEST_F(InstrumentSet, FirmClassListsFromTheTerminalsTexts) {
    InternFirmCode("FIRMA");
    market.AddFirm("FIRMA", "", "|TQBR|SPBFUT|A_CLASS_CODE_TOO_LONG");
    market.AddClient("FIRMA", "C1").classList = "CETS, TQBR";
    // A class list longer than the first buffer comes through the second call.
    std::string longList;
    for (int i = 0; i < 40; ++i) longList += "|CLS" + std::to_string(i);
    InternFirmCode("FIRMB");
    market.AddFirm("FIRMB", "", longList);

    const FIRM_CLASS_LISTS single = CollectFirmClassLists("FIRMA", "C1");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], (std::vector<std::string>{"CETS", "TQBR"}));

    const FIRM_CLASS_LISTS lists = CollectFirmClassLists(nullptr, nullptr);
    ASSERT_EQ(lists.size(), GetFirmCodeTable().size());
    EXPECT_EQ(lists[FindFirmCode("FIRMA")], (std::vector<std::string>{"TQBR", "SPBFUT", "A_CLASS_CODE"}));
    EXPECT_EQ(lists[FindFirmCode("FIRMB")].size(), 40u);
    // A firm the terminal does not know gives an empty list.
    InternFirmCode("FIRMX");
    EXPECT_TRUE(CollectFirmClassLists(nullptr, nullptr)[FindFirmCode("FIRMX")].empty());
}

// A terminal whose instruments every change below touches: shares, contracts on a listed and on an
// unlisted base asset, one code in two classes, currency pairs and a listed currency.
void FillSharedSetMarket(HostMarket& market) {
    market.nameLists[5] = {"USD"};
    InternFirmCode("FIRMA");
    market.AddFirm("FIRMA", "", "|TQBR");
    market.AddClass("TQBR", "", "FIRMA");
    market.AddSecurity("TQBR", "SBER", "Sberbank").row.type = 1;
    market.AddSecurity("TQBR", "GAZP", "Gazprom").row.type = 1;
    market.AddClass("SPBFUT", "", "FIRMA");
    market.AddDerivative("SPBFUT", "SRZ6", 3, "TQBR", "SBER");
    market.AddDerivative("SPBFUT", "GZZ6", 3, "", "GZ");
    market.AddClass("OTHER", "", "FIRMA");
    market.AddDerivative("OTHER", "GZZ6", 3, "", "GZOTHER");
    market.AddClass("CETS", "", "FIRMA").row.type = 7;
    market.AddSecurity("CETS", "USDRUB", "Dollar").row.type = 7;
}

HOST_SEC_ROW& SecurityRow(HostMarket& m, const char* code) {
    for (SimSecurity& s : m.securities) {
        if (RowText(s.row.code) == code) return s.row;
    }
    ADD_FAILURE() << code;
    return m.securities.front().row;
}

// Every change the terminal can make to what the set of every instrument is made of.
std::vector<SetCase> SharedSetChanges() {
    return {
        {"a security renamed", [](HostMarket& m) { strcpy(SecurityRow(m, "GAZP").name, "Gazprom PJSC"); }, ""},
        {"a security added", [](HostMarket& m) { m.AddSecurity("TQBR", "LKOH", "Lukoil").row.type = 1; }, ""},
        {"a contract's base asset replaced",
         [](HostMarket& m) {
             HOST_SEC_ROW& row = SecurityRow(m, "SRZ6");
             row.underlyingIndex = SecurityRow(m, "GAZP").ownIndex;
             strcpy(row.underlyingCode, "GAZP");
         },
         ""},
        {"a base asset's row renamed", [](HostMarket& m) { strcpy(SecurityRow(m, "GAZP").name, "Gazprom"); }, ""},
        {"a currency listed", [](HostMarket& m) { m.nameLists[5].push_back("EUR"); }, ""},
        // The other class's contract GZZ6 comes first.
        {"a firm's class list changed", [](HostMarket& m) { m.firms[0].classList = "|OTHER|TQBR"; }, ""},
        // Its currency pairs are no instruments.
        {"a class flagged secondary", [](HostMarket& m) { m.classes.back().row.flags |= kSecondaryClassFlag; }, ""},
    };
}

std::string FreshSetOfEveryInstrument() {
    return Describe(BuildInstrumentSet(kInstrumentScopeAll, nullptr, nullptr, nullptr));
}

// The shared set is always the set a fresh build makes: kept while nothing it is made of changes, made
// anew after any change the terminal can make to its instruments.
TEST_F(InstrumentSet, TheSharedSetFollowsTheTerminalsInstruments) {
    FillSharedSetMarket(market);
    auto fresh = FreshSetOfEveryInstrument;

    const std::shared_ptr<const INSTRUMENT_SET> first = GetSharedInstrumentSet();
    EXPECT_EQ(Describe(*first), fresh());
    EXPECT_EQ(GetSharedInstrumentSet(), first);

    for (const SetCase& change : SharedSetChanges()) {
        const std::shared_ptr<const INSTRUMENT_SET> before = GetSharedInstrumentSet();
        change.fill(market);
        const std::shared_ptr<const INSTRUMENT_SET> after = GetSharedInstrumentSet();
        EXPECT_NE(Describe(*after), Describe(*before)) << change.name;
        EXPECT_EQ(Describe(*after), fresh()) << change.name;
        EXPECT_EQ(GetSharedInstrumentSet(), after) << change.name;
    }
}

// The first set of a session weighs its sources while it reads them, instead of in a pass of their own:
// the next check finds them unchanged and keeps the set, and finds any change.
TEST_F(InstrumentSet, TheFirstSharedSetOfASessionIsWeighedAsEveryCheckWeighs) {
    FillSharedSetMarket(market);
    for (const SetCase& change : SharedSetChanges()) {
        ReleaseSharedInstrumentSet();
        const std::shared_ptr<const INSTRUMENT_SET> first = GetSharedInstrumentSet();
        EXPECT_EQ(Describe(*first), FreshSetOfEveryInstrument()) << change.name;
        EXPECT_EQ(GetSharedInstrumentSet(), first) << change.name;
        ReleaseSharedInstrumentSet();
        const std::shared_ptr<const INSTRUMENT_SET> again = GetSharedInstrumentSet();
        change.fill(market);
        const std::shared_ptr<const INSTRUMENT_SET> after = GetSharedInstrumentSet();
        EXPECT_NE(after, again) << change.name;
        EXPECT_EQ(Describe(*after), FreshSetOfEveryInstrument()) << change.name;
    }
}

// With no picker holding the shared set, the next one is made in its memory: it still equals a set built
// anew, whether it has more entries and longer names than the last one or fewer.
TEST_F(InstrumentSet, TheSharedSetMadeInTheMemoryOfTheLastOne) {
    market.nameLists[5] = {"USD"};
    InternFirmCode("FIRMA");
    market.AddFirm("FIRMA", "", "|TQBR");
    market.AddClass("TQBR", "", "FIRMA");
    market.AddSecurity("TQBR", "SBER", "Sberbank").row.type = 1;
    market.AddClass("SPBFUT", "", "FIRMA");
    market.AddDerivative("SPBFUT", "SRZ6", 3, "TQBR", "SBER");
    auto fresh = [] { return Describe(BuildInstrumentSet(kInstrumentScopeAll, nullptr, nullptr, nullptr)); };
    std::string last = Describe(*GetSharedInstrumentSet());
    EXPECT_EQ(last, fresh());

    const std::string longName(INSTRUMENT_ENTRY::kNameLength, 'N');
    const SetCase changes[] = {
        {"many securities with long names added",
         [&](HostMarket& m) {
             for (int i = 0; i < 3000; ++i) {
                 m.AddSecurity("TQBR", ("S" + std::to_string(i)).c_str(), longName.c_str()).row.type = 1;
             }
         },
         ""},
        {"a security renamed", [](HostMarket& m) { strcpy(m.securities.front().row.name, "Sber"); }, ""},
        {"the long names cut short",
         [](HostMarket& m) {
             for (SimSecurity& s : m.securities) {
                 if (s.row.name[0] == 'N') strcpy(s.row.name, "n");
             }
         },
         ""},
        {"a currency listed", [](HostMarket& m) { m.nameLists[5].push_back("EUR"); }, ""},
    };
    for (const SetCase& change : changes) {
        change.fill(market);
        const std::string made = Describe(*GetSharedInstrumentSet());
        EXPECT_NE(made, last) << change.name;
        EXPECT_EQ(made, fresh()) << change.name;
        last = made;
    }
}

// Marks find every entry of their set by its place, entries added to the set later too, and keep any
// other entry apart.
TEST_F(InstrumentSet, MarksOnEntries) {
    market.AddClass("TQBR");
    for (const char* code : {"SBER", "GAZP", "LKOH"}) market.AddSecurity("TQBR", code).row.type = 1;
    INSTRUMENT_SET set = BuildInstrumentSet(kInstrumentScopeAll, nullptr, nullptr, nullptr);
    // Added entries go into blocks of their own once the first is full.
    for (int i = 0; i < 40; ++i) {
        const std::string code = "X" + std::to_string(i);
        set.InsertEntry(CODE_VALUE(code.c_str(), -1), INSTRUMENT_ENTRY(-1, 1, code.c_str(), "", false, nullptr));
    }
    std::vector<const INSTRUMENT_ENTRY*> entries;
    std::set<ptrdiff_t> ordinals;
    for (const INSTRUMENT_ENTRY& item : set) {
        entries.push_back(&item);
        const ptrdiff_t ordinal = set.Ordinal(&item);
        EXPECT_GE(ordinal, 0) << item.Code();
        EXPECT_LT(static_cast<size_t>(ordinal), set.OrdinalCount()) << item.Code();
        ordinals.insert(ordinal);
    }
    EXPECT_EQ(ordinals.size(), entries.size());
    const INSTRUMENT_ENTRY outside(-1, 1, "OUT", "", false, nullptr);
    EXPECT_EQ(set.Ordinal(&outside), -1);
    // The middle of an entry is no entry.
    EXPECT_EQ(set.Ordinal(reinterpret_cast<const INSTRUMENT_ENTRY*>(reinterpret_cast<const char*>(entries[0]) + 8)),
              -1);

    INSTRUMENT_MARKS marks(&set);
    for (size_t i = 0; i < entries.size(); i += 2) EXPECT_TRUE(marks.Mark(entries[i]));
    EXPECT_FALSE(marks.Mark(entries[0]));
    EXPECT_TRUE(marks.Mark(&outside));
    EXPECT_EQ(marks.Count(), (entries.size() + 1) / 2 + 1);
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(marks.IsMarked(entries[i]), i % 2 == 0) << i;
    EXPECT_TRUE(marks.IsMarked(&outside));
    EXPECT_TRUE(marks.Unmark(entries[2]));
    EXPECT_FALSE(marks.Unmark(entries[2]));
    EXPECT_TRUE(marks.Unmark(&outside));
    EXPECT_EQ(marks.Count(), (entries.size() + 1) / 2 - 1);
    marks.Clear();
    EXPECT_TRUE(marks.IsEmpty());
    EXPECT_FALSE(marks.IsMarked(entries[0]));
}

TEST_F(InstrumentSet, KeysAndUpperCaseCaches) {
    INSTRUMENT_SET set;
    set.InsertEntry(CODE_VALUE("Sber", 1), INSTRUMENT_ENTRY(1, 1, "Sber", "n", false, nullptr));
    EXPECT_FALSE(set.InsertEntry(CODE_VALUE("SBER", 2), INSTRUMENT_ENTRY(2, 1, "SBER", "n", false, nullptr)).second);
    EXPECT_TRUE(set.InsertEntry(CODE_VALUE("sur", 0), INSTRUMENT_ENTRY(3, 18, "sur", "", false, nullptr)).second);
    EXPECT_FALSE(set.InsertEntry(CODE_VALUE("RUB", 0), INSTRUMENT_ENTRY(4, 18, "RUB", "", false, nullptr)).second);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.begin()->SecIndex, 3);  // "RUR" < "SBER"

    CODE_VALUE key;
    EXPECT_STREQ(key.Set("ABCDEFGHIJKLMNOP", 5), "ABCDEFGHIJKL");
    EXPECT_STREQ(key.Set(nullptr, 6), "");
    EXPECT_EQ(key.Value, 6);

    const std::string name = "Обыкновенная акция публичного общества ПАО";  // more than 32 characters
    const INSTRUMENT_ENTRY entry(0, 1, "sber", name.c_str(), false, nullptr);
    char upperCode[INSTRUMENT_ENTRY::kUpperLength + 1];
    char upperName[INSTRUMENT_ENTRY::kUpperLength + 1];
    entry.MakeUpperTexts(upperCode, upperName);
    EXPECT_STREQ(upperName, "ОБЫКНОВЕННАЯ АКЦИЯ ПУБЛИЧНОГО ОБ");
    EXPECT_STREQ(upperCode, "SBER");
}

// An entry's name and base code lie one after the other, in the set's store or in a block of the
// entry's own: texts of the longest length (and longer ones, cut) keep their ends, and every copy and
// every set made from another has its own texts, equal to the first.
TEST_F(InstrumentSet, TextsOfTheLongestLength) {
    const std::string longName(INSTRUMENT_ENTRY::kNameLength, 'N');
    const std::string longCode(kCodeSize - 1, 'B');
    market.AddClass("TQBR");
    SimSecurity& share = market.AddSecurity("TQBR", longCode.c_str());
    share.row.type = 1;
    memset(share.row.name, 'S', sizeof share.row.name);  // no closing zero: cut to the longest name
    market.AddClass("SPBFUT");
    SimSecurity& future = market.AddDerivative("SPBFUT", "FUTA", 3, "TQBR", longCode.c_str());
    memcpy(future.row.name, longName.c_str(), longName.size() + 1);

    // The base asset's entry: its bracketed code cut to a key, its name bracketed and cut.
    const std::string shareName(INSTRUMENT_ENTRY::kNameLength, 'S');
    const std::string expected = longCode + ":1:0:" + shareName + ": FUTA:3:1:" + longName + ":" + longCode + " [" +
                                 longCode.substr(0, kCodeSize - 2) + ":-3:0:[" +
                                 shareName.substr(0, INSTRUMENT_ENTRY::kNameLength - 1) + ":" + longCode;
    const INSTRUMENT_SET set = BuildInstrumentSet(kInstrumentScopeAll, nullptr, nullptr, nullptr);
    EXPECT_EQ(Describe(set), expected);

    INSTRUMENT_SET copy(set);
    EXPECT_EQ(Describe(copy), expected);
    const auto found = set.FindByKey(CODE_VALUE("futa", -1));
    ASSERT_NE(found, set.end());
    INSTRUMENT_ENTRY entry(*found);
    EXPECT_NE(entry.Name(), found->Name());
    EXPECT_EQ(entry.Name(), longName);
    EXPECT_EQ(entry.BaseCode(), longCode);
    INSTRUMENT_ENTRY moved(std::move(entry));
    EXPECT_EQ(moved.Name(), longName);
    EXPECT_EQ(moved.BaseCode(), longCode);

    // An entry added under a key takes the key's code and value; texts longer than their fields are cut.
    const std::string longer = longName + "XYZ";
    const INSTRUMENT_ENTRY outside(7, 4, "opt", longer.c_str(), false, (longCode + "XYZ").c_str(), 3);
    EXPECT_EQ(outside.Name(), longName);
    EXPECT_EQ(outside.BaseCode(), longCode);
    const auto added = copy.InsertEntry(CODE_VALUE("OPT", 5), outside);
    ASSERT_TRUE(added.second);
    EXPECT_STREQ(added.first->Code(), "OPT");
    EXPECT_EQ(added.first->KeyValue(), 5);
    EXPECT_EQ(added.first->Name(), longName);
    EXPECT_EQ(added.first->BaseCode(), longCode);
    EXPECT_EQ(copy.FindByKey(CODE_VALUE("Opt", -1)), added.first);
    EXPECT_EQ(Describe(set), expected);
}

}  // namespace
