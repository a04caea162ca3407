// Host data objects against the simulated terminal: the typed-field reader and its error texts, the
// loaders of data sets 881 and 876, the journal written into an object and read back, and broken or
// hostile objects that must fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/host/data_objects.h"
#include "host_test.h"

namespace {

// Fixture for the tests that need the simulated terminal. A test writes fields with SimDataWriter,
// turns them into a record with Record and gives that to the module's readers or loaders. The
// parameterized suites FieldMismatch and JournalMismatch derive from it and so share its closing
// check.
class DataObjectsTest : public HostTest {
protected:
    // Counts host objects still open once a test is done, so a read that ends in an exception must
    // also leave nothing open behind it.
    void FinishTest() override { EXPECT_EQ(sim.Data().LiveObjects(), 0u) << "a data object was left open"; }

    // Data as the terminal hands it to the module.
    const SimHostDataRecord* Record(int dataSet, const SimDataWriter& data) {
        // The record keeps a bare pointer into `bytes`, so the copy has to be made first. A second
        // call overwrites both members, which makes the pointer returned earlier describe the new
        // data.
        bytes = data.Bytes();
        record = {dataSet, static_cast<int32_t>(bytes.size()), bytes.data()};
        return &record;
    }

    // Storage behind `record.data`-style pointers: it has to stay unchanged for as long as the
    // record made from it is in use.
    std::vector<uint8_t> bytes;
    SimHostDataRecord record = {};
};

// Runs the read and gives the text it threw. Only a std::string is caught, as the typed-field
// reader throws; any other exception type passes through and fails the test. The fallback text
// equals no expected message, so a read that wrongly succeeds shows up in the comparison.
std::string ThrownText(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::string& text) {
        return text;
    }
    return "(nothing thrown)";
}

// ----- the typed-field reader ---------------------------------------------------------------------

TEST_F(DataObjectsTest, ReaderGivesEachFieldOfItsType) {
    SimDataWriter entry;
    // The explicit length 8 keeps the zero byte and the four letters after it in the field; built
    // from the literal alone, the string would end at "RUB".
    entry.String(std::string("RUB\0tail", 8)).ScaledInt64(2, -123456789012345LL);
    SimDataWriter data;
    data.Long(20240315).Composite(entry).Field(T_COMPOSITE_EX, nullptr, 0);

    CParsePluginData reader(Record(881, data));
    ASSERT_NE(reader.GetHandle(), nullptr);
    EXPECT_FALSE(reader.IsAtEnd());
    int date = 0;
    reader.ReadLong(&date);
    EXPECT_EQ(date, 20240315);
    {
        // The nested reader lives in a block of its own, so it is gone before the parent goes on
        // to its next field.
        CParsePluginData nested;
        reader.ReadComposite(&nested);
        std::string currency;
        nested.ReadString(&currency);
        EXPECT_EQ(currency, "RUB");  // up to the first zero byte
        uint8_t scale = 0;
        int64_t value = 0;
        nested.ReadScaledInt64(&scale, &value);
        EXPECT_EQ(scale, 2);
        EXPECT_EQ(value, -123456789012345LL);
        EXPECT_TRUE(nested.IsAtEnd());
    }
    // A T_COMPOSITE_EX field of zero length opens as an object that is at its end at once, and it
    // still counts as a field taken from the parent.
    CParsePluginData empty;
    reader.ReadComposite(&empty);  // the other composite type is taken too
    EXPECT_TRUE(empty.IsAtEnd());
    EXPECT_TRUE(reader.IsAtEnd());
    reader.ReadComposite(&reader);  // into itself: nothing happens
    EXPECT_TRUE(reader.IsAtEnd());
}

// The message starts with the depth of the object and a position one past the fields taken so far.
// In an outermost object without fields that is 1.1, and the total in brackets is 0.
TEST_F(DataObjectsTest, EmptyObjectIsAtItsEndAndNamesTheExpectedType) {
    CParsePluginData reader(Record(876, SimDataWriter()));
    ASSERT_NE(reader.GetHandle(), nullptr);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(ThrownText([&] {
                  int value;
                  reader.ReadLong(&value);
              }),
              "1.1: Alert finished, but expected field type 'T_LONG' (all fields 0)");

    // Null data gives a reader without a handle that reports its end. The single counted call
    // belongs to the reader above.
    CParsePluginData none(nullptr);
    EXPECT_EQ(none.GetHandle(), nullptr);
    EXPECT_TRUE(none.IsAtEnd());
    EXPECT_EQ(sim.CountCalls(host_entry::OpenHostData), 1);  // no host object asked for null data
}

// Two strings are taken and the third read finds nothing, so the position is 2 + 1 = 3 while the
// total stays 2.
TEST_F(DataObjectsTest, ReadingPastTheLastFieldCountsTheFieldsRead) {
    CParsePluginData reader(Record(876, SimDataWriter().String("a").String("b")));
    std::string text;
    reader.ReadString(&text);
    reader.ReadString(&text);
    EXPECT_EQ(ThrownText([&] { reader.ReadString(&text); }),
              "1.3: Alert finished, but expected field type 'T_STRING' (all fields 2)");
}

// One wrong second field and the read tried on it. The value bytes matter as well as the type,
// since a field of the right type with the wrong length is refused too.
struct MismatchCase {
    const char* name;
    int type;  // of the second field of a nested object
    std::vector<uint8_t> value;
    int read;  // the type the test reads there
    const char* text;
};

class FieldMismatch : public DataObjectsTest, public testing::WithParamInterface<MismatchCase> {};

// The wrong field sits in a nested object, hence depth 2. It is the second field yet is reported
// at 3, because a field that was met counts as taken: one good T_LONG, the wrong field, plus one.
// When the fields run out instead, nothing more is counted.
TEST_P(FieldMismatch, IsReportedWithItsPositionAndBothTypes) {
    const MismatchCase& c = GetParam();
    SimDataWriter data;
    data.Composite(SimDataWriter().Long(1).Field(static_cast<uint16_t>(c.type), c.value.data(), c.value.size()));

    CParsePluginData reader(Record(876, data));
    CParsePluginData object;
    reader.ReadComposite(&object);
    // Takes the valid first field so that the next read lands on the wrong one.
    int first;
    object.ReadLong(&first);
    EXPECT_EQ(ThrownText([&] {
                  int value;
                  uint8_t scale;
                  int64_t scaled;
                  std::string text;
                  CParsePluginData deeper;
                  // Whichever call is chosen must throw, so the outputs declared above are never
                  // looked at and need no starting values.
                  switch (c.read) {
                      case T_LONG: object.ReadLong(&value); break;
                      case T_SCALED_INT64: object.ReadScaledInt64(&scale, &scaled); break;
                      case T_STRING: object.ReadString(&text); break;
                      default: object.ReadComposite(&deeper); break;
                  }
              }),
              c.text);
}

// ShortLong names T_LONG on both sides of its message: the type matches, but two bytes are not a
// T_LONG. UnknownType shows that a type without a name is printed with its number.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldMismatch,
    testing::ValuesIn(std::vector<FieldMismatch::ParamType>{
        MismatchCase{"DoubleForLong", T_DOUBLE, std::vector<uint8_t>(8), T_LONG,
                     "2.3: Encountered field type 'T_DOUBLE', but expected type 'T_LONG' (all fields 2)"},
        MismatchCase{"ShortLong", T_LONG, std::vector<uint8_t>(2), T_LONG,
                     "2.3: Encountered field type 'T_LONG', but expected type 'T_LONG' (all fields 2)"},
        MismatchCase{"ScaledDoubleForScaledInt", T_SCALED_DOUBLE, std::vector<uint8_t>(9), T_SCALED_INT64,
                     "2.3: Encountered field type 'T_SCALED_DOUBLE', but expected type 'T_SCALED_INT64' (all fields 2)"},
        MismatchCase{"StringForComposite", T_STRING, {'x'}, T_COMPOSITE,
                     "2.3: Encountered field type 'T_STRING', but expected type 'T_COMPOSITE' (all fields 2)"},
        MismatchCase{"UnknownType", 99, std::vector<uint8_t>(2), T_STRING,
                     "2.3: Encountered field type 'T_UNKNOWN(99)', but expected type 'T_STRING' (all fields 2)"}}),
    [](const testing::TestParamInfo<MismatchCase>& info) { return std::string(info.param.name); });

// A type, the bytes of a value and whether that length fits the type. For nullable types the
// content counts too, which is why whole bytes are given and not just a size.
struct LengthCase {
    int type;
    std::vector<uint8_t> value;
    bool valid;
};

// Derives from the plain gtest class, not from DataObjectsTest, because the length check is called
// without a terminal.
class FieldLength : public testing::TestWithParam<LengthCase> {};

TEST_P(FieldLength, FollowsTheTableOfTypes) {
    const LengthCase& c = GetParam();
    EXPECT_EQ(IsDataFieldLengthValid(c.type, c.value.data(), static_cast<int>(c.value.size())), c.valid);
}

// The first byte of a nullable value decides its length. 0 stands alone as a null, so {0} is valid
// and ten bytes starting with 0 are not; 1 announces a scale and eight more bytes, so {1} is too
// short and ten bytes are right. T_BINARY accepts three bytes, while T_INVALID and the unlisted
// type 40 are refused.
INSTANTIATE_TEST_SUITE_P(Types, FieldLength,
                         testing::ValuesIn(std::vector<FieldLength::ParamType>{
                             LengthCase{T_NULLABLE_SCALED_DOUBLE, {0}, true},
                             LengthCase{T_NULLABLE_SCALED_DOUBLE, {1}, false},
                             LengthCase{T_NULLABLE_SCALED_DOUBLE, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, true},
                             LengthCase{T_NULLABLE_SCALED_DOUBLE, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, false},
                             LengthCase{T_CHAR, {7}, true}, LengthCase{T_SHORT, {7}, false},
                             LengthCase{T_INT64, {0, 0, 0, 0, 0, 0, 0, 0}, true},
                             LengthCase{T_SCALED_DOUBLE, {0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
                             LengthCase{T_BINARY, {1, 2, 3}, true}, LengthCase{T_INVALID, {0}, false},
                             LengthCase{40, {0}, false}}));

// ----- data sets 876 and 881 ----------------------------------------------------------------------

SimDataWriter CodeDates(std::vector<std::string> codes, const std::string& second, int date) {
    // Builds data set 876 in the order the loader reads it: a string, the list of first codes, the
    // second code, another string, the date. The one second code and date apply to each code in
    // the list, so a list of three codes describes three pairs.
    SimDataWriter list;
    for (const auto& code : codes) list.String(code);
    SimDataWriter data;
    data.String("not kept").Composite(list).String(second).String("not kept either").Long(date);
    return data;
}

// One entry of the list in data set 881. The loader keeps the first scaled pair, with scale 2; the
// zero pair after it fills the last place in the layout.
SimDataWriter DatedEntry(const std::string& currency, int date, int64_t value) {
    SimDataWriter entry;
    entry.String(currency).Long(date).ScaledInt64(2, value).ScaledInt64(0, 0);
    return entry;
}

TEST_F(DataObjectsTest, CodeDatesKeepOneDatePerPairOfTrimmedCodes) {
    std::set<HOST_CODE_DATE> dates;
    std::string error;
    // Four codes make three elements: "A1" and "A1 " become equal once trimmed, "B2" loses its tab
    // and line end, and the 15-character code is cut. The second code is trimmed as well, from "Y0
    // " to "Y0".
    ASSERT_TRUE(LoadCodeDates(Record(876, CodeDates({"A1", "A1 ", "B2\t\r\n", "LONGCLASSCODE13"}, "Y0 ", 20240315)),
                              &dates, &error))
        << error;
    ASSERT_EQ(dates.size(), 3u);
    auto it = dates.begin();
    EXPECT_STREQ(it->firstCode, "A1");
    EXPECT_STREQ(it->secondCode, "Y0");
    EXPECT_EQ(it->date, 20240315);
    EXPECT_STREQ((++it)->firstCode, "B2");
    EXPECT_STREQ((++it)->firstCode, "LONGCLASSCOD");  // cut to 12 characters

    // The date is not part of the set's order, so the new element equals the old one. A plain
    // insert into the set would leave 20240315 in place; the loader has to replace the element.
    // The error argument may be left out.
    ASSERT_TRUE(LoadCodeDates(Record(876, CodeDates({"A1"}, "Y0", 20240320)), &dates));
    ASSERT_EQ(dates.size(), 3u);
    EXPECT_EQ(dates.begin()->date, 20240320);  // the later delivery replaces the date
}

// Five entries end as three. RUB and SUR on one date are the same rouble, so the second replaces
// the first whole, code included, and SUR with 2000 remains. "usd" and "USD " meet as USD with
// 4000. The RUB entry of the next day has another date and stays apart, ordered before USD.
TEST_F(DataObjectsTest, DatedValuesOfOneCurrencyReplaceEachOther) {
    SimDataWriter list;
    list.Composite(DatedEntry("RUB", 20240315, 1000))
        .Composite(DatedEntry("SUR", 20240315, 2000))
        .Composite(DatedEntry("usd", 20240315, 3000))
        .Composite(DatedEntry("USD ", 20240315, 4000))
        .Composite(DatedEntry("RUB", 20240316, 5000));
    SimDataWriter data;
    data.String("SU26238RMFS4\r\n").Composite(list);

    std::set<HOST_DATED_VALUE> values;
    std::string error;
    ASSERT_TRUE(LoadDatedValues(Record(881, data), &values, &error)) << error;
    ASSERT_EQ(values.size(), 3u);
    auto it = values.begin();
    EXPECT_STREQ(it->securityCode, "SU26238RMFS4");
    EXPECT_STREQ(it->currencyCode, "SUR");
    EXPECT_EQ(it->date, 20240315);
    EXPECT_EQ(it->scale, 2);
    EXPECT_EQ(it->value, 2000);
    EXPECT_EQ((++it)->date, 20240316);
    EXPECT_STREQ((++it)->currencyCode, "USD");
    EXPECT_EQ(it->value, 4000);
}

// std::set needs a strict weak order. If RUB and SUR were equal but RUC were still compared by
// bytes, RUC would come after RUB and before SUR, which contradicts their being equal, and lookups
// would depend on the order of insertion.
TEST_F(DataObjectsTest, DatedValueOrderIsStrictAroundRoubleCodes) {
    // Codes that lie between two rouble codes in byte order, or differ only in case, must still
    // give a strict order: every rouble code is one element, every other currency one element.
    std::set<HOST_DATED_VALUE> values;
    for (const char* currency : {"RUB", "RUC", "rur", "RUA", "SUR", "SUA", "rua", "Sur"}) {
        // Zeroed so that date and scale are the same in each element and the currency alone
        // decides; the values go in without the loader, which tests the comparison itself.
        HOST_DATED_VALUE value = {};
        strcpy(value.securityCode, "X");
        strcpy(value.currencyCode, currency);
        values.insert(value);
    }
    // RUB, rur, SUR and Sur are one element, RUA and rua another, RUC and SUA one each.
    EXPECT_EQ(values.size(), 4u);  // roubles, RUA, RUC, SUA
}

// A record that ends after the security code is accepted as having no values. The code dates
// differ: there the missing list is an error, as the next test shows.
TEST_F(DataObjectsTest, SecurityWithoutListLoadsNothing) {
    std::set<HOST_DATED_VALUE> values;
    EXPECT_TRUE(LoadDatedValues(Record(881, SimDataWriter().String("SU26238RMFS4")), &values));
    EXPECT_TRUE(values.empty());
}

TEST_F(DataObjectsTest, BrokenDataSetStopsAtTheWrongFieldWithoutThrowing) {
    SimDataWriter bad;
    bad.String("EUR").String("20240315");  // a date as text
    SimDataWriter list;
    // The wrong entry stands between two good ones. The first is already in the set when reading
    // stops, and the USD entry behind it is not reached.
    list.Composite(DatedEntry("RUB", 20240315, 1000)).Composite(bad).Composite(DatedEntry("USD", 20240315, 3000));
    SimDataWriter data;
    data.String("SEC").Composite(list);

    std::set<HOST_DATED_VALUE> values;
    std::string error;
    EXPECT_FALSE(LoadDatedValues(Record(881, data), &values, &error));
    // Depth 3 is data set, list, entry. The text date is the second field of its entry and was
    // met, so the position is 3.
    EXPECT_EQ(error, "3.3: Encountered field type 'T_STRING', but expected type 'T_LONG' (all fields 2)");
    ASSERT_EQ(values.size(), 1u);  // what came before the wrong field stays
    EXPECT_STREQ(values.begin()->currencyCode, "RUB");

    std::set<HOST_CODE_DATE> dates;
    // The record ends where the list of codes should begin: one field was taken, so the position
    // is 2.
    EXPECT_FALSE(LoadCodeDates(Record(876, SimDataWriter().String("x")), &dates, &error));
    EXPECT_EQ(error, "1.2: Alert finished, but expected field type 'T_COMPOSITE' (all fields 1)");
    EXPECT_FALSE(LoadCodeDates(nullptr, &dates, &error));
    EXPECT_TRUE(dates.empty());
}

// Bytes that no terminal would send: every one must give a clean failure, never a crash or a read
// past the bytes.
std::vector<std::vector<uint8_t>> HostileObjects() {
    // Writes a field by hand: two bytes of type and four of length, low byte first, then the tail.
    // The length is taken as given, so it can disagree with the tail; 100 becomes the bytes 100,
    // 0, 0, 0 whatever follows.
    auto withHeader = [](uint16_t type, uint32_t length, std::vector<uint8_t> tail) {
        std::vector<uint8_t> b = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8),
                                  static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    std::vector<uint8_t> security = SimDataWriter().String("SEC").Bytes();
    std::vector<std::vector<uint8_t>> cases = {
        {6, 0, 3},                                   // a cut header
        withHeader(T_STRING, 100, {'a', 'b'}),        // a string longer than the bytes
        withHeader(T_STRING, 0xFFFFFFFFu, {'a'}),     // a length that is negative as an int
        withHeader(T_STRING, 0x7FFFFFFFu, {}),        // the largest length
    };
    // A list whose entry claims more bytes than the list holds.
    std::vector<uint8_t> list = withHeader(T_COMPOSITE, 0x40000000u, {1, 2, 3});
    std::vector<uint8_t> data = security;
    // The outer list carries its true length, the 6 header bytes plus 3, so the fault lies one
    // level down and is met after the security code was read properly.
    std::vector<uint8_t> outer = withHeader(T_COMPOSITE, static_cast<uint32_t>(list.size()), list);
    data.insert(data.end(), outer.begin(), outer.end());
    cases.push_back(data);
    // A cut object: the valid start of a data set, the rest lost.
    std::vector<uint8_t> cut =
        SimDataWriter().String("SEC").Composite(SimDataWriter().Composite(DatedEntry("RUB", 1, 2))).Bytes();
    // Both enclosing composites keep lengths that still count the five lost bytes.
    cut.resize(cut.size() - 5);
    cases.push_back(cut);
    return cases;
}

TEST_F(DataObjectsTest, HostileBytesFailCleanly) {
    int index = 0;
    for (const auto& hostile : HostileObjects()) {
        SCOPED_TRACE("case " + std::to_string(index++));
        // Points straight at the case's own bytes, with their true size, so the false lengths are
        // those inside the data.
        const SimHostDataRecord data = {881, static_cast<int32_t>(hostile.size()), hostile.data()};
        std::set<HOST_DATED_VALUE> values;
        std::set<HOST_CODE_DATE> dates;
        std::string error;
        EXPECT_FALSE(LoadDatedValues(&data, &values, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(values.empty());
        EXPECT_FALSE(LoadCodeDates(&data, &dates, &error));

        // The same bytes as a stored journal: a string, then an entry holding a string.
        DATA_BLOCK stored = {0, static_cast<int32_t>(hostile.size()), const_cast<uint8_t*>(hostile.data()), nullptr};
        DATA_READER reader, nested;
        // Opening succeeds even for these bytes; the failure comes from the reads.
        ASSERT_TRUE(OpenDataObject(&reader, &stored));
        std::string text;
        // Which call throws depends on the case. Those that begin with a bad header fail at the
        // first string, while the two that begin with a valid "SEC" get past it and fail at the
        // nested entry or inside it.
        EXPECT_THROW(
            {
                ReadDataString(reader.handle, &text);
                OpenNestedDataObject(&nested, &reader);
                ReadDataString(nested.handle, &text);
            },
            int);
        // When the throw came before the nested open, this closes a reader that was never opened,
        // which has to be harmless. The nested one goes before its parent.
        CloseDataObject(&nested);
        CloseDataObject(&reader);
    }
}

TEST_F(DataObjectsTest, SubscribedDataSetsReachTheModule) {
    // The callback below captures nothing, and a static local can be named without a capture. It
    // is set anew on each run because `dates` lives only as long as the test.
    static std::set<HOST_CODE_DATE>* delivered;
    std::set<HOST_CODE_DATE> dates;
    delivered = &dates;
    PluginHost host;
    host.Callbacks().OnHostData = [](const void* record) {
        // The record begins with the number of its data set, so the callback can tell the sets
        // apart before it loads one.
        if (*static_cast<const int*>(record) == kHostDataSetCodeDates) LoadCodeDates(record, delivered);
    };
    const std::vector<uint8_t> data = CodeDates({"A1"}, "Y0", 20240315).Bytes();
    // Without a subscription the delivery is refused, and it is refused again once the
    // subscription is cancelled; the one delivery between the two fills the set.
    EXPECT_FALSE(host.DeliverHostData(kHostDataSetCodeDates, data));
    CallHost<host_entry::SubscribeHostData>(kHostDataSetCodeDates, 0, 0, 0, 0);
    EXPECT_TRUE(host.DeliverHostData(kHostDataSetCodeDates, data));
    EXPECT_EQ(dates.size(), 1u);
    CallHost<host_entry::UnsubscribeHostData>(kHostDataSetCodeDates, 0, 0);
    EXPECT_FALSE(host.DeliverHostData(kHostDataSetCodeDates, data));
}

// ----- the journal --------------------------------------------------------------------------------

// Builds a journal object as the status-change journal does and gives its bytes, as a file keeps them.
std::vector<uint8_t> WriteJournal(const std::string& longText) {
    DATA_BUFFER entry, journal;
    CreateDataBuffer(&entry);
    CreateDataBuffer(&journal);
    const int level = 3;
    const double value = -1234.5678;
    EXPECT_TRUE(AppendDataInt(GetDataHandle(entry), &level));
    EXPECT_TRUE(AppendDataString(GetDataHandle(entry), "Клиент 1"));
    EXPECT_TRUE(AppendDataInt(GetDataHandle(journal), &level));
    EXPECT_TRUE(AppendDataDouble(GetDataHandle(journal), &value));
    // A null string is accepted and takes a place of its own in the journal; it reads back as an
    // empty string.
    EXPECT_TRUE(AppendDataString(GetDataHandle(journal), nullptr));
    EXPECT_TRUE(AppendDataString(GetDataHandle(journal), longText.c_str()));
    EXPECT_TRUE(AppendDataComposite(GetDataHandle(journal), GetDataHandle(entry)));
    // The bytes belong to the buffer's block, so they are copied out before the buffers are freed.
    const DATA_BLOCK* block = GetDataHandle(journal);
    std::vector<uint8_t> stored(static_cast<const uint8_t*>(block->bytes),
                                static_cast<const uint8_t*>(block->bytes) + block->length);
    FreeDataBuffer(&entry);
    FreeDataBuffer(&journal);
    EXPECT_EQ(entry.block, nullptr);
    return stored;
}

TEST_F(DataObjectsTest, JournalWrittenInOneRunReadsBackInTheNext) {
    // Longer than a signed 16-bit length can hold.
    const std::string longText(40000, 'z');
    // The journal must be read in the order it was written: int, double, the null string, the long
    // text, then the entry.
    std::vector<uint8_t> stored = WriteJournal(longText);
    EXPECT_EQ(sim.Data().LiveBlocks(), 0u);

    sim.Reset();  // the next run: a fresh terminal
    Start();
    DATA_BLOCK block = {0, static_cast<int32_t>(stored.size()), stored.data(), nullptr};
    DATA_READER reader;
    ASSERT_TRUE(OpenDataObject(&reader, &block));
    int level = 0;
    double value = 0;
    // Starts as "x" so that the empty result proves the read wrote to it.
    std::string empty = "x", text, name;
    ReadDataInt(GetDataHandle(reader), &level);
    ReadDataDouble(reader.handle, &value);
    ReadDataString(reader.handle, &empty);
    ReadDataString(reader.handle, &text);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(value, -1234.5678);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(text, longText);
    EXPECT_FALSE(IsDataObjectEnd(reader.handle));

    DATA_READER entry;
    OpenNestedDataObject(&entry, &reader);
    ReadDataInt(entry.handle, &level);
    ReadDataString(entry.handle, &name);
    EXPECT_EQ(name, "Клиент 1");
    EXPECT_TRUE(IsDataObjectEnd(entry.handle));
    EXPECT_TRUE(IsDataObjectEnd(reader.handle));
    CloseDataObject(&entry);
    CloseDataObject(&reader);
}

struct JournalReadCase {
    const char* name;
    SimDataWriter data;
    int read;  // T_LONG, T_DOUBLE, T_STRING or T_COMPOSITE
};

// The journal's readers throw an int where the typed-field reader throws a text, so they have a
// suite of their own.
class JournalMismatch : public DataObjectsTest, public testing::WithParamInterface<JournalReadCase> {};

TEST_P(JournalMismatch, ThrowsOne) {
    const JournalReadCase& c = GetParam();
    std::vector<uint8_t> stored = c.data.Bytes();
    DATA_BLOCK block = {0, static_cast<int32_t>(stored.size()), stored.data(), nullptr};
    DATA_READER reader;
    ASSERT_TRUE(OpenDataObject(&reader, &block));
    // Stays 0 if the read succeeds, so a missing exception fails the comparison with 1 just as a
    // wrong code does.
    int thrown = 0;
    try {
        int i;
        double d;
        std::string s;
        DATA_READER nested;
        switch (c.read) {
            case T_LONG: ReadDataInt(reader.handle, &i); break;
            case T_DOUBLE: ReadDataDouble(reader.handle, &d); break;
            case T_STRING: ReadDataString(reader.handle, &s); break;
            // `nested` is not closed here, so an open that throws must leave no object behind; the
            // fixture's count would show it.
            default: OpenNestedDataObject(&nested, &reader); break;
        }
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, 1);
    CloseDataObject(&reader);
}

const uint8_t kEightBytes[8] = {};

// IntOfEightBytes has the right type and the wrong length. CompositeExIsNotAJournalEntry marks a
// difference between the readers: the typed-field reader takes T_COMPOSITE_EX, the journal's does
// not.
INSTANTIATE_TEST_SUITE_P(
    Reads, JournalMismatch,
    testing::ValuesIn(std::vector<JournalMismatch::ParamType>{
        JournalReadCase{"IntFromDouble", SimDataWriter().Double(1), T_LONG},
        JournalReadCase{"DoubleFromInt", SimDataWriter().Long(1), T_DOUBLE},
        JournalReadCase{"IntOfEightBytes", SimDataWriter().Field(T_LONG, kEightBytes, 8), T_LONG},
        JournalReadCase{"StringFromInt", SimDataWriter().Long(1), T_STRING},
        JournalReadCase{"CompositeFromString", SimDataWriter().String("a"), T_COMPOSITE},
        JournalReadCase{"CompositeExIsNotAJournalEntry",
                        SimDataWriter().Field(T_COMPOSITE_EX, nullptr, 0), T_COMPOSITE},
        JournalReadCase{"PastTheEnd", SimDataWriter(), T_LONG}}),
    [](const testing::TestParamInfo<JournalReadCase>& info) { return std::string(info.param.name); });

// The size passed includes the closing zero: 4 leaves room for "abc", and buffer[4] must keep its
// 'x'. Asking for the length, 6 without the zero, does not take the field, so the read after it
// still finds the string.
TEST_F(DataObjectsTest, StringIsCutToTheCallersBuffer) {
    std::vector<uint8_t> stored = SimDataWriter().String("abcdef").Bytes();
    DATA_BLOCK block = {0, static_cast<int32_t>(stored.size()), stored.data(), nullptr};
    DATA_READER reader;
    ASSERT_TRUE(OpenDataObject(&reader, &block));
    EXPECT_EQ(GetDataStringLength(reader.handle), 6);
    char buffer[6];
    memset(buffer, 'x', sizeof buffer);
    ReadDataStringTo(reader.handle, buffer, 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x');
    CloseDataObject(&reader);
}

// A host whose string length cannot be trusted must not decide how much the module allocates.
int LyingStringLength(void*) { return 0x7FFFFFFF; }
// Together with the function above this covers both ends: a length so large that adding one for a
// closing zero overflows an int, and one below zero.
int NegativeStringLength(void*) { return -2; }

// The stored string is a valid "abc"; the reported length alone is wrong. The read must throw
// before it touches the caller's text, which is why "kept" is checked afterwards.
TEST_F(DataObjectsTest, ImplausibleStringLengthFailsBeforeAllocating) {
    for (auto lie : {LyingStringLength, NegativeStringLength}) {
        HOST_FUNCTION_TABLE table = sim.Functions();
        SetHostEntry<host_entry::GetDataStringLength>(table, lie);
        Start(table);
        std::vector<uint8_t> stored = SimDataWriter().String("abc").Bytes();
        DATA_BLOCK block = {0, static_cast<int32_t>(stored.size()), stored.data(), nullptr};
        DATA_READER reader;
        ASSERT_TRUE(OpenDataObject(&reader, &block));
        std::string text = "kept";
        EXPECT_THROW(ReadDataString(reader.handle, &text), int);
        EXPECT_EQ(text, "kept");
        CloseDataObject(&reader);
    }
}

// With the append entry empty in the host's table the call returns false, and so does an append to
// a null handle. The caller learns of the loss from the result, not from an exception.
TEST_F(DataObjectsTest, AppendThatTheHostDidNotTakeIsReported) {
    HOST_FUNCTION_TABLE table = sim.Functions();
    SetHostEntry<host_entry::AppendDataField>(table, nullptr);
    Start(table);
    DATA_BUFFER buffer;
    CreateDataBuffer(&buffer);
    const int value = 1;
    EXPECT_FALSE(AppendDataInt(GetDataHandle(buffer), &value));
    EXPECT_FALSE(AppendDataString(nullptr, "x"));
    FreeDataBuffer(&buffer);
}

}  // namespace
