// The saved column layout of a table: written and read back through the host's state stream, older
// versions read from hand-made records, and records with impossible counts refused whole.
#include <functional>
#include <random>

#include "tables_fixture.h"

namespace {

// Helpers for moving a table's saved state through the simulated host. SaveState turns a live
// table into bytes, and Restore feeds bytes to a new table through LoadState and then creates its
// window. The static readers below pull columns, ODBC settings, filters and formattings out of the
// result for comparison.
class TableLayout : public TableTest {
protected:
    // The window's whole saved state: the window record, the table marker and the layout.
    std::vector<uint8_t> SaveState(TestTable* table) {
        // A null buffer of length 0 opens the stream with nothing to read, ready for the table to
        // write into.
        CallHost<host_entry::BeginStateStream>(nullptr, 0);
        const bool saved = table->SaveState(nullptr);
        // The bytes are copied out while the stream is still open, so the result does not depend
        // on what the host keeps after EndStateStream.
        std::vector<uint8_t> bytes = sim.StateStream().bytes;
        CallHost<host_entry::EndStateStream>();
        // A failed save comes back as an empty vector. Callers check for that before using the
        // bytes, because a good save holds at least the two markers.
        return saved ? bytes : std::vector<uint8_t>();
    }

    bool LoadState(TestTable* table, const std::vector<uint8_t>& bytes) {
        CallHost<host_entry::BeginStateStream>(bytes.data(), static_cast<int>(bytes.size()));
        // The result tells whether the framing was accepted, not whether the layout was. A refused
        // layout still gives true, and IsLayoutLoaded tells the two apart.
        const bool loaded = table->LoadState(nullptr);
        CallHost<host_entry::EndStateStream>();
        return loaded;
    }

    // The framing in front of a layout record.
    static RecordWriter Framed() {
        // Two ints of 4 bytes each come first, so the layout version begins at byte 8. The
        // mutation test counts on that offset.
        RecordWriter w;
        w.Int(kWindowRecordMarker).Int(kTableRecordMarker);
        return w;
    }

    // Collects the ids in display order, so comparing the vectors checks both which columns are
    // shown and where they stand.
    static std::vector<int> Ids(CYPluginTableView* view) {
        std::vector<int> ids;
        for (const VISIBLE_COLUMN& c : view->VisibleColumns()) ids.push_back(c.id);
        return ids;
    }

    // Restores a table from the bytes and creates it; null when either fails.
    TestTable* Restore(const std::vector<uint8_t>& bytes) {
        auto* table = new TestTable({rowA.get(), rowB.get(), rowC.get()});
        // The state has to be loaded before Create, because the window is built from the loaded
        // layout and the column dialog is skipped for it.
        if (!LoadState(table, bytes)) {
            delete table;
            return nullptr;
        }
        if (!table->Create()) return nullptr;
        return table;
    }

    static int ReadOdbcInt(TestTable* table, int offset) {
        int32_t value = 0;
        // The offset counts bytes into the settings block. Copying with memcpy reads the value
        // without requiring that place to be aligned for an int.
        memcpy(&value, table->GetView()->GetOdbcSettings() + offset, sizeof value);
        return value;
    }

    static std::vector<LIST_FILTER> Filters(HWND list) {
        // The first call passes no buffer and only returns the count, and the second fills a
        // vector of that size. The tests release the handles they get here with FreeFilter.
        std::vector<LIST_FILTER> filters(static_cast<size_t>(ListGetFiltersEx2(list, 0, nullptr)));
        ListGetFiltersEx2(list, static_cast<int>(filters.size()), filters.data());
        return filters;
    }

    static std::vector<LIST_FORMATTING> Formattings(HWND list) {
        // Same two-step read as for filters: count first, then fill. The handles go back through
        // FreeFormatting.
        std::vector<LIST_FORMATTING> formattings(static_cast<size_t>(ListGetFormattingEx2(list, 0, nullptr)));
        ListGetFormattingEx2(list, static_cast<int>(formattings.size()), formattings.data());
        return formattings;
    }
};

// A 60-byte font in the list library's layout.
LOGFONTA Font(const char* face, int height, BYTE italic) {
    // Zeroing first gives the fields not set below a fixed value, so the font bytes put into
    // records are the same on each run.
    LOGFONTA font = {};
    // The tests pass negative heights, which Windows takes as the character height instead of the
    // cell height.
    font.lfHeight = height;
    font.lfWeight = 700;
    font.lfItalic = italic;
    font.lfCharSet = RUSSIAN_CHARSET;
    // snprintf cuts a long face name to the field and keeps the terminating zero.
    snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", face);
    return font;
}

// Gives each part of the layout a value that differs from the default, saves, restores into a
// second table and compares. The first table stays open throughout, so its list can serve as the
// reference for the column widths.
TEST_F(TableLayout, WrittenAndReadBackRestoresColumnsSortFiltersFormattingsAndFrozenColumns) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    CYPluginTableView* view = table->GetView();
    HWND list = view->GetList();
    ASSERT_TRUE(SimListDragColumn(list, 3, 1));  // 0, price, name, qty
    // A column drag posts a message to the window. It is handled here, before Recreate rebuilds
    // the list.
    Pump();
    ASSERT_EQ(view->Recreate(), 1);
    // The list handle is read again after Recreate, and the sort, filter and formatting below go
    // to this list.
    list = view->GetList();
    // Sort fields name columns by their place in the list, not by id. After the drag quantity is
    // at 3 and name at 2. Order 0 is descending and 1 ascending.
    const LIST_SORT_FIELD sort[] = {{3, 0}, {2, 1}};  // qty descending, then name
    ListSetSortFields(list, 2, sort);

    LIST_FILTER filter = CreateFilter(5);
    SetFilterField(filter, 3);
    SetFilterEnabled(filter, 1);
    FilterUseOrLogic(filter, 1);
    // The arguments are condition type, compare type, value and data source index. The three
    // conditions differ in what they carry: a value without a source, source 7 with an empty
    // value, and neither of the two.
    LIST_CONDITION conditions[] = {CreateCondition(0, 2, "4", -1), CreateCondition(1, 1, "", 7),
                                   CreateCondition(9, 0, "", -1)};
    FilterSetConditions(filter, conditions, 3);
    ListSetFiltersEx2(list, 1, &filter);
    // The handle can be released straight after the list has taken the filter, since the save
    // further down still finds the filter in the list.
    FreeFilter(filter);

    LIST_FORMATTING formatting = CreateFormatting(2);
    // Field 1 is the price column, which the drag moved to that place.
    SetFormattingField(formatting, 1);
    SetFormattingEnabled(formatting, 1);
    LIST_CONDITION below = CreateCondition(0, 3, "0", -1);
    LIST_FORMAT_SETTINGS red = CreateFormatSettings();
    // The four colours differ from each other, so a reader that mixes up two of the fields gives a
    // wrong value in the checks below.
    SetFormattingBackColor(red, RGB(255, 0, 0));
    SetFormattingForeColor(red, RGB(1, 1, 1));
    SetFormattingSelBackColor(red, RGB(2, 2, 2));
    SetFormattingSelForeColor(red, RGB(3, 3, 3));
    const LOGFONTA font = Font("Arial", -12, 1);
    SetFormattingFont(red, &font);
    FormattingApplyToRow(red, 1);
    // Conditions and settings are parallel arrays: the settings at an index belong to the
    // condition at the same index.
    FormattingSetConditions(formatting, &below, &red, 1);
    ListSetFormattingEx2(list, 1, &formatting);
    FreeFormatting(formatting);
    // One row and two columns are fixed: the header line, the number column at 0 and price at 1.
    SetFixed(list, 1, 2);  // the user froze the price column

    const std::vector<uint8_t> saved = SaveState(table);
    ASSERT_FALSE(saved.empty());
    // Cleared after the save, so the counts below cover the restore alone.
    sim.ClearCalls();

    TestTable* restored = Restore(saved);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::DoModal), 0);  // a restored table opens without the dialog
    EXPECT_EQ(sim.CountCalls(host_entry::ReadOdbcSettings), 1);
    CYPluginTableView* again = restored->GetView();
    HWND newList = again->GetList();
    EXPECT_EQ(Ids(again), (std::vector<int>{kColNumber, kColPrice, kColName, kColQty}));
    // Widths are compared by position. That works because both lists now have the dragged order.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(GetColumnWidth(newList, i), GetColumnWidth(list, i)) << i;

    LIST_SORT_FIELD read[2] = {};
    ASSERT_EQ(ListGetSortFields(newList, 2, read), 2);
    EXPECT_EQ(read[0].column, 3);
    EXPECT_EQ(read[0].order, 0);
    EXPECT_EQ(read[1].column, 2);
    EXPECT_EQ(Cell(newList, 1, 2), "beta");  // the biggest quantity first

    std::vector<LIST_FILTER> filters = Filters(newList);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(GetFilterType(filters[0]), 5);
    EXPECT_EQ(GetFilterField(filters[0]), 3);
    EXPECT_EQ(FilterUsesOrLogic(filters[0]), 1);
    ASSERT_EQ(GetFilterConditionNum(filters[0]), 3u);
    EXPECT_STREQ(GetConditionValue(GetFilterCondition(filters[0], 0)), "4");
    EXPECT_EQ(GetConditionCompareType(GetFilterCondition(filters[0], 0)), 2);
    EXPECT_EQ(GetConditionType(GetFilterCondition(filters[0], 1)), 1);
    EXPECT_EQ(GetConditionDataSourceIndex(GetFilterCondition(filters[0], 1)), 7);
    EXPECT_EQ(GetConditionType(GetFilterCondition(filters[0], 2)), 9);
    FreeFilter(filters[0]);

    std::vector<LIST_FORMATTING> formattings = Formattings(newList);
    ASSERT_EQ(formattings.size(), 1u);
    EXPECT_EQ(GetFormattingType(formattings[0]), 2);
    EXPECT_EQ(GetFormattingField(formattings[0]), 1);
    ASSERT_EQ(GetFormattingConditionNum(formattings[0]), 1u);
    LIST_FORMAT_SETTINGS settings = GetFormattingSettings(formattings[0], 0);
    EXPECT_EQ(GetFormattingBackColor(settings), RGB(255, 0, 0));
    EXPECT_EQ(GetFormattingSelForeColor(settings), RGB(3, 3, 3));
    EXPECT_EQ(IsFormattingAppliedToRow(settings), 1);
    LOGFONTA readFont = {};
    GetFormattingFont(settings, &readFont);
    EXPECT_STREQ(readFont.lfFaceName, "Arial");
    EXPECT_EQ(readFont.lfHeight, -12);
    EXPECT_EQ(readFont.lfItalic, 1);
    EXPECT_EQ(readFont.lfCharSet, RUSSIAN_CHARSET);
    FreeFormatting(formattings[0]);

    int rows = 0, columns = 0;
    GetFixed(newList, &rows, &columns);
    // The count includes the number column, so 2 means that price is frozen again beside it.
    EXPECT_EQ(columns, 2);
}

// Marks both outputs as running in the state that gets saved, then checks that the restored table
// starts each exactly once and takes over the saved DDE topic.
TEST_F(TableLayout, OutputsThatRanBeforeTheSaveStartAfterTheRestore) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    // The view hands out only an opaque handle. The simulator's map turns it into the object whose
    // fields the test can change.
    SimDdeOutput* dde = sim.DdeOutputs().at(table->GetView()->GetDdeOutput()).get();
    dde->runAfterRestore = true;
    dde->topic = "orders";
    int32_t start = 1;
    // The ODBC flag lives inside the raw settings block, so it is written at its byte offset as a
    // 32-bit value.
    memcpy(table->GetView()->GetOdbcSettings() + kOdbcStartAfterRestoreOffset, &start, sizeof start);
    const std::vector<uint8_t> saved = SaveState(table);
    sim.ClearCalls();
    TestTable* restored = Restore(saved);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(sim.DdeOutputs().at(restored->GetView()->GetDdeOutput())->topic, "orders");
    ASSERT_EQ(sim.CallsTo(host_entry::StartDdeOutput).size(), 1u);
    // The table's title, Orders, travels with the start call.
    EXPECT_EQ(sim.CallsTo(host_entry::StartDdeOutput)[0].args, "0|Orders");
    ASSERT_EQ(sim.CallsTo(host_entry::StartOdbcOutput).size(), 1u);
    EXPECT_EQ(sim.CallsTo(host_entry::StartOdbcOutput)[0].args, "2");
    // The output object made at construction gave way to the saved one.
    EXPECT_EQ(sim.CountCalls(host_entry::ReleaseDdeOutput), 1);
}

// The record saves name, an unknown column 99 and quantity. Column 99 has to vanish together with
// its sort field and its filter, while the other two keep their widths and close the gap.
TEST_F(TableLayout, DroppedColumnsAreSkippedAndTheirSettingsDropped) {
    RecordWriter w = Framed();
    // After the version come the column count and then pairs of id and width: name 90, 99 with 40,
    // quantity 55.
    w.Int(1048).Int(3).Int(kColName).Int(90).Int(99).Int(40).Int(kColQty).Int(55);
    // The byte says that a sort follows. Then come the number of fields and pairs of column id and
    // order. The saved sort uses ids, while the list uses positions.
    w.Byte(1).Int(2).Int(99).Int(1).Int(kColQty).Int(0);
    w.Int(0);                                   // DDE settings
    w.Int(0x0DBC).Int(0).Int(0).Int(0);         // ODBC settings as the terminal writes them
    w.U64(1).Int(0).Int(99).Int(1).Int(0).U64(0);  // a filter of the dropped column
    // No formattings, then the frozen column, where -1 means that the user froze none.
    w.U64(0).Int(-1);
    TestTable* table = Restore(w.bytes);
    ASSERT_NE(table, nullptr);
    CYPluginTableView* view = table->GetView();
    EXPECT_EQ(Ids(view), (std::vector<int>{kColName, kColQty}));
    EXPECT_EQ(GetColumnWidth(view->GetList(), 0), 90);
    EXPECT_EQ(GetColumnWidth(view->GetList(), 1), 55);
    LIST_SORT_FIELD field = {};
    ASSERT_EQ(ListGetSortFields(view->GetList(), 1, &field), 1);
    // Quantity was third in the record, at position 2, but with 99 gone it stands at 1. The saved
    // id therefore has to be mapped to a position after the unknown columns are dropped.
    EXPECT_EQ(field.column, 1);
    EXPECT_EQ(ListGetFiltersEx2(view->GetList(), 0, nullptr), 0);
}

TEST_F(TableLayout, NoColumnsLeftShowsTheDefaultColumns) {
    RecordWriter w = Framed();
    // Column 77 is the only one saved and the table does not have it. This 1047 record ends after
    // the formatting count, without the frozen column that the 1048 records carry.
    w.Int(1047).Int(1).Int(77).Int(10).Byte(0).Int(0).Int(0x0DBC).Int(0).Int(0).Int(0).U64(0).U64(0);
    TestTable* table = Restore(w.bytes);
    ASSERT_NE(table, nullptr);
    // The default set leaves out the note column, just as for a table that was never saved.
    EXPECT_EQ(Ids(table->GetView()), (std::vector<int>{kColNumber, kColName, kColQty, kColPrice}));
}

TEST_F(TableLayout, Version1043RestoresOneSortFieldAndDefaultDdeSettings) {
    RecordWriter w = Framed();
    // In this version the sort byte is followed directly by one id and one order, with no count
    // between them. The record ends there, so DDE and ODBC settings have to come from elsewhere.
    w.Int(1043).Int(3).Int(0).Int(40).Int(kColName).Int(70).Int(kColQty).Int(64).Byte(1).Int(kColQty).Int(1);
    TestTable* table = Restore(w.bytes);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::GetDefaultDdeSettings), 1);
    ASSERT_EQ(sim.CallsTo(host_entry::CreateDdeOutputFromSettings).size(), 1u);
    EXPECT_EQ(sim.CallsTo(host_entry::CreateDdeOutputFromSettings)[0].args, "default");
    // The record holds no ODBC settings, so the host must not be asked to read them from the
    // stream.
    EXPECT_EQ(sim.CountCalls(host_entry::ReadOdbcSettings), 0);
    LIST_SORT_FIELD field = {};
    ASSERT_EQ(ListGetSortFields(table->GetView()->GetList(), 1, &field), 1);
    // The saved quantity id is now the third shown column, position 2, and the name is at 1.
    // Ascending order puts alpha on the first data line.
    EXPECT_EQ(field.column, 2);
    EXPECT_EQ(field.order, 1);
    EXPECT_EQ(Cell(table->GetView()->GetList(), 1, 1), "alpha");
}

TEST_F(TableLayout, Version1044FilterRecordRestoresTwoValueConditions) {
    RecordWriter w = Framed();
    w.Int(1044).Int(2).Int(0).Int(40).Int(kColQty).Int(64).Byte(0);
    // The old filter is a fixed block: 16 bytes of ints, a 256-byte value and its compare type at
    // 272, then a second value at 276 and its compare type at 532, which makes 536. Zero filling
    // ends both strings.
    uint8_t filter[536] = {};
    // The column id comes first and the filter type second, the reverse of the order in the 1048
    // records.
    const int32_t head[4] = {kColQty, 3, 1, 1};
    memcpy(filter, head, sizeof head);
    strcpy(reinterpret_cast<char*>(filter + 16), "5");
    const int32_t compare1 = 0, compare2 = 2;
    memcpy(filter + 272, &compare1, 4);
    strcpy(reinterpret_cast<char*>(filter + 276), "10");
    memcpy(filter + 532, &compare2, 4);
    // The counts are 32-bit here, while the 1048 records use 64-bit ones. The last zero is the
    // number of formattings.
    w.Int(1).Raw(filter, sizeof filter).Int(0);
    TestTable* table = Restore(w.bytes);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::CreateDdeOutputFromSettings), 1);
    std::vector<LIST_FILTER> filters = Filters(table->GetView()->GetList());
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(GetFilterType(filters[0]), 3);
    EXPECT_EQ(GetFilterField(filters[0]), 1);
    ASSERT_EQ(GetFilterConditionNum(filters[0]), 2u);
    // The old block has no place for a condition type or a data source, so the reader has to fill
    // in type 0 and source -1 for both conditions.
    for (uint64_t i = 0; i < 2; ++i) {
        LIST_CONDITION c = GetFilterCondition(filters[0], i);
        EXPECT_EQ(GetConditionType(c), 0);
        EXPECT_EQ(GetConditionDataSourceIndex(c), -1);
    }
    EXPECT_STREQ(GetConditionValue(GetFilterCondition(filters[0], 1)), "10");
    EXPECT_EQ(GetConditionCompareType(GetFilterCondition(filters[0], 1)), 2);
    FreeFilter(filters[0]);
}

TEST_F(TableLayout, Version1046FormattingRestoresThreeConditionsWithTheirOwnColoursAndFonts) {
    RecordWriter w = Framed();
    w.Int(1046).Int(2).Int(0).Int(40).Int(kColPrice).Int(80).Byte(0);
    w.Int(0);                            // DDE settings
    w.Int(0x0DBC).Int(1).Int(0).Int(0);  // ODBC settings
    w.Int(0);                            // filters
    // One formatting: column id, type 4 and one more int. No number of conditions is written,
    // because this version always holds three.
    w.Int(1).Int(kColPrice).Int(4).Int(1);
    for (int i = 0; i < 3; ++i) {
        // Layout of the 268 bytes: type at 0, compare type at 4, a 256-byte value at 8 and the
        // data source at 264.
        uint8_t condition[268] = {};
        const int32_t kinds[2] = {0, i};
        memcpy(condition, kinds, sizeof kinds);
        snprintf(reinterpret_cast<char*>(condition + 8), 256, "%d", 100 * i);
        const int32_t source = -1;
        memcpy(condition + 264, &source, 4);
        // Four colours take 16 bytes, the font 60 and the row flag one, so 77 of the 80 bytes go
        // into the record and the rest is left out.
        uint8_t block[80] = {};
        const int32_t colours[4] = {RGB(10 + i, 0, 0), RGB(20 + i, 0, 0), RGB(30 + i, 0, 0), RGB(40 + i, 0, 0)};
        memcpy(block, colours, sizeof colours);
        // Face, height and row flag vary with the index, so settings attached to the wrong
        // condition would show up. Condition 1, for example, has Tahoma at height -11.
        const LOGFONTA font = Font(i == 1 ? "Tahoma" : "Courier", -10 - i, 0);
        memcpy(block + 16, &font, 60);
        block[76] = static_cast<uint8_t>(i == 2);
        w.Raw(condition, sizeof condition).Raw(block, 77);
    }
    TestTable* table = Restore(w.bytes);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(sim.CountCalls(host_entry::CreateDdeOutput), 2);  // at construction, then from the saved settings
    // The second ODBC int in the record was 1, and this is where it has to land in the settings
    // block.
    EXPECT_EQ(ReadOdbcInt(table, kOdbcSendClearOffset), 1);
    std::vector<LIST_FORMATTING> formattings = Formattings(table->GetView()->GetList());
    ASSERT_EQ(formattings.size(), 1u);
    EXPECT_EQ(GetFormattingType(formattings[0]), 4);
    EXPECT_EQ(GetFormattingField(formattings[0]), 1);
    ASSERT_EQ(GetFormattingConditionNum(formattings[0]), 3u);
    for (uint64_t i = 0; i < 3; ++i) {
        LIST_CONDITION c = GetFormattingCondition(formattings[0], i);
        EXPECT_EQ(GetConditionCompareType(c), static_cast<int>(i));
        EXPECT_EQ(std::string(GetConditionValue(c)), std::to_string(100 * i));
        LIST_FORMAT_SETTINGS s = GetFormattingSettings(formattings[0], i);
        // Older records keep the fore colour first.
        EXPECT_EQ(GetFormattingForeColor(s), RGB(10 + i, 0, 0));
        EXPECT_EQ(GetFormattingBackColor(s), RGB(20 + i, 0, 0));
        EXPECT_EQ(GetFormattingSelForeColor(s), RGB(30 + i, 0, 0));
        EXPECT_EQ(GetFormattingSelBackColor(s), RGB(40 + i, 0, 0));
        LOGFONTA font = {};
        GetFormattingFont(s, &font);
        EXPECT_STREQ(font.lfFaceName, i == 1 ? "Tahoma" : "Courier");
        EXPECT_EQ(font.lfHeight, -10 - static_cast<int>(i));
        EXPECT_EQ(IsFormattingAppliedToRow(s), i == 2 ? 1 : 0);
    }
    FreeFormatting(formattings[0]);
}

// Records the table must refuse: versions it does not know and counts or sizes no saved desktop can
// hold. Each is refused whole and the table keeps its layout.
// A refused layout leaves the table its default layout, and the window is still restored with it.
TEST_F(TableLayout, RecordsWithImpossibleCountsAreRefusedAndTheTableKeepsItsLayout) {
    // The text names the case in a failure message. The function appends the damaged layout after
    // the valid framing.
    struct Case {
        const char* what;
        std::function<void(RecordWriter&)> write;
    };
    // A valid beginning with one column, name at width 70. The cases add the bad part after it, so
    // the reader gets past the start before it meets the problem.
    auto start = [](RecordWriter& w, int version) { w.Int(version).Int(1).Int(kColName).Int(70); };
    // Goes on with valid parts up to the filter count: no sort, an empty DDE block and the four
    // ODBC ints.
    auto upToFilters = [&](RecordWriter& w, int version) {
        start(w, version);
        w.Byte(0).Int(0).Int(0x0DBC).Int(0).Int(0).Int(0);
    };
    // Bad values come in three sorts: numbers out of range, limits passed by one, and records that
    // end early. With one saved column, for example, the only position is 0, so a frozen column of
    // 1 is refused. The case cut in the columns promises two but lacks the second width.
    const Case cases[] = {
        {"version 1042", [&](RecordWriter& w) { start(w, 1042); }},
        {"version 1049", [&](RecordWriter& w) { start(w, 1049); }},
        {"negative column count", [](RecordWriter& w) { w.Int(1048).Int(-1); }},
        {"huge column count", [](RecordWriter& w) { w.Int(1048).Int(0x7FFFFFFF); }},
        {"huge sort count", [&](RecordWriter& w) { start(w, 1048); w.Byte(1).Int(1 << 30); }},
        {"negative sort count", [&](RecordWriter& w) { start(w, 1047); w.Byte(1).Int(-5); }},
        {"negative DDE size", [&](RecordWriter& w) { start(w, 1048); w.Byte(0).Int(-1); }},
        {"huge DDE size", [&](RecordWriter& w) { start(w, 1048); w.Byte(0).Int(0x7FFFFFF0); }},
        {"short DDE bytes", [&](RecordWriter& w) { start(w, 1045); w.Byte(0).Int(64).Zeros(10); }},
        {"huge filter count", [&](RecordWriter& w) { upToFilters(w, 1048); w.U64(1ull << 40); }},
        {"huge condition count",
         [&](RecordWriter& w) { upToFilters(w, 1048); w.U64(1).Int(0).Int(1).Int(1).Int(0).U64(~0ull); }},
        {"long condition value",
         [&](RecordWriter& w) { upToFilters(w, 1047); w.U64(1).Int(0).Int(1).Int(1).Int(0).U64(1).Int(0).Int(0).U64(4096); }},
        {"huge formatting count", [&](RecordWriter& w) { upToFilters(w, 1048); w.U64(0).U64(5000); }},
        {"huge formatting conditions",
         [&](RecordWriter& w) { upToFilters(w, 1048); w.U64(0).U64(1).Int(0).Int(1).Int(1).U64(1ull << 33); }},
        {"negative old filter count", [&](RecordWriter& w) { upToFilters(w, 1046); w.Int(-3); }},
        {"huge old formatting count", [&](RecordWriter& w) { start(w, 1044); w.Byte(0).Int(0).Int(100000); }},
        {"more columns than the table has",
         [](RecordWriter& w) {
             // One more than the table knows, with a valid id repeated, so the count alone is what
             // makes the record impossible.
             const int count = static_cast<int>(TestColumns().size()) + 1;
             w.Int(1043).Int(count);
             for (int i = 0; i < count; ++i) w.Int(kColName).Int(10);
             w.Byte(0);
         }},
        {"more sort fields than columns",
         [&](RecordWriter& w) {
             // The sort count follows the same rule. The record saves a single column but claims
             // more sort fields than the table has columns.
             const int count = static_cast<int>(TestColumns().size()) + 1;
             start(w, 1044);
             w.Byte(1).Int(count);
             for (int i = 0; i < count; ++i) w.Int(kColName).Int(0);
         }},
        {"column width far out", [](RecordWriter& w) { w.Int(1043).Int(1).Int(kColName).Int(0x41414141).Byte(0); }},
        {"column width negative", [](RecordWriter& w) { w.Int(1043).Int(1).Int(kColName).Int(-70).Byte(0); }},
        {"frozen column far out", [&](RecordWriter& w) { upToFilters(w, 1048); w.U64(0).U64(0).Int(0x41414141); }},
        {"frozen column negative", [&](RecordWriter& w) { upToFilters(w, 1048); w.U64(0).U64(0).Int(-7); }},
        {"frozen column past the saved ones", [&](RecordWriter& w) { upToFilters(w, 1048); w.U64(0).U64(0).Int(1); }},
        {"cut in the columns", [](RecordWriter& w) { w.Int(1048).Int(2).Int(kColName).Int(70).Int(kColQty); }},
        {"cut in a filter", [&](RecordWriter& w) { upToFilters(w, 1048); w.U64(1).Int(0).Int(1); }},
        {"cut before the sort byte", [&](RecordWriter& w) { start(w, 1043); }},
    };
    for (const Case& c : cases) {
        auto* table = new TestTable();
        CYPluginTableView* view = table->GetView();
        const std::vector<int> before = Ids(view);
        void* dde = view->GetDdeOutput();
        // The constructor already makes a DDE output. Clearing here keeps that call out of the
        // zero count checked below.
        sim.ClearCalls();
        RecordWriter w = Framed();
        c.write(w);
        // Loading still succeeds, because the window can be opened with its default layout.
        // Refusal shows in the checks that follow.
        EXPECT_TRUE(LoadState(table, w.bytes)) << c.what;
        EXPECT_EQ(Ids(view), before) << c.what;
        // The table must still ask for its columns when it is created, as a table without a saved
        // layout does.
        EXPECT_TRUE(view->GetAskColumnsOnCreate()) << c.what;
        EXPECT_FALSE(view->IsLayoutLoaded()) << c.what;
        EXPECT_EQ(view->GetDdeOutput(), dde) << c.what;
        // Outputs may be replaced only after the whole record has been accepted. Otherwise a
        // record that fails late would leave the table with a changed output.
        EXPECT_EQ(sim.CountCalls(host_entry::CreateDdeOutput) + sim.CountCalls(host_entry::CreateDdeOutputFromSettings) + sim.CountCalls(host_entry::ReleaseDdeOutput), 0) << c.what;
        // The window was never created, so the test still owns the table and deletes it.
        delete table;
    }
}

// Saved states damaged at random: never a crash or a hang; a layout either restores columns the table
// has, with a frozen column among them, or is refused whole and the table keeps its default layout.
TEST_F(TableLayout, MutatedLayoutsAreRestoredWholeOrRefusedWhole) {
    TestTable* table = CreateTable();
    ASSERT_NE(table, nullptr);
    HWND list = table->GetView()->GetList();
    // A sort, a filter and a frozen column are set, so the saved bytes contain those parts for the
    // mutations to hit.
    const LIST_SORT_FIELD sort[] = {{2, 1}};
    ListSetSortFields(list, 1, sort);
    LIST_FILTER filter = CreateFilter(5);
    SetFilterField(filter, 3);
    LIST_CONDITION condition = CreateCondition(0, 2, "4", -1);
    FilterSetConditions(filter, &condition, 1);
    ListSetFiltersEx2(list, 1, &filter);
    FreeFilter(filter);
    SetFixed(list, 1, 2);
    const std::vector<uint8_t> saved = SaveState(table);
    ASSERT_FALSE(saved.empty());
    // The temporary table lives until the end of this statement, long enough for Ids to copy the
    // numbers out.
    const std::vector<int> defaults = Ids(TestTable().GetView());

    // The fixed seed gives the same mutations on each run, so the round number in a failure
    // message is enough to find the case again.
    std::mt19937 random(41);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = saved;
        // Yields a position from 8 to the last byte. The state has to be longer than 8 bytes, or
        // the remainder would divide by zero.
        const size_t at = 8 + random() % (bytes.size() - 8);  // past the window record and table marker
        // The rounds take turns: 100 cut the state short, 100 flip one bit and 100 overwrite four
        // bytes.
        switch (round % 3) {
            case 0: bytes.resize(at); break;
            case 1: bytes[at] ^= static_cast<uint8_t>(1 << (random() % 8)); break;
            default: {
                // Writes either a huge number or one from -1 to -100. A remainder of 6, for
                // example, gives -7.
                const uint32_t value = random() % 2 ? 0x41414141u : static_cast<uint32_t>(-(1 + random() % 100));
                // In the last three positions four bytes would run past the end, so such a round
                // loads the state unchanged.
                if (at + 4 <= bytes.size()) memcpy(&bytes[at], &value, 4);
            }
        }
        auto* restored = new TestTable({rowA.get(), rowB.get(), rowC.get()});
        CYPluginTableView* view = restored->GetView();
        // The framing is never touched, so loading has to succeed even when the whole layout was
        // cut away.
        ASSERT_TRUE(LoadState(restored, bytes)) << round;
        if (!view->IsLayoutLoaded()) {
            ++refused;
            EXPECT_EQ(Ids(view), defaults) << round;
        }
        // A table whose layout was refused would otherwise open the column dialog in Create, and
        // no answer is scripted for it here.
        view->SetAskColumnsOnCreate(false);  // as the restore does
        ASSERT_TRUE(restored->Create()) << round;
        int rows = 0, columns = 0;
        GetFixed(view->GetList(), &rows, &columns);
        EXPECT_LE(columns, view->GetColumnCount() + 1) << round;
        for (int id : Ids(view)) EXPECT_TRUE(view->GetColumns().count(id)) << round;
        // Each window is closed in its own round, so windows and outputs do not pile up over the
        // 300 rounds.
        DestroyWindow(restored->GetHwnd());
    }
    // Makes sure that the mutations reached the refusing path. Without it the test could pass on
    // accepted layouts alone.
    EXPECT_GT(refused, 0);
}

TEST_F(TableLayout, AForeignMarkerIsRefused) {
    RecordWriter w;
    // The window record is right but the marker after it is not the table's. Unlike a bad layout,
    // this makes the whole load fail.
    w.Int(kWindowRecordMarker).Int(20934).Int(1048);
    auto* table = new TestTable();
    EXPECT_FALSE(LoadState(table, w.bytes));
    delete table;
}

}  // namespace
