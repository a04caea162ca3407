// The saved column layout of a table in the host's state stream: visible columns and widths, sort
// fields, the DDE and ODBC output settings, filters and formattings, and the columns the user froze.
// The current version is written; older versions are still read.
//
// A saved desktop is input like any other: every count and size in a record is checked against what
// it can be before anything is read for it, counts and positions of columns against the columns the
// table has, and a record that fails or is cut short is refused as a whole, so the table keeps the
// layout it had.
#include <cstring>
#include <string>
#include <vector>

#include "framework/host/plugin_module.h"
#include "framework/support/logger.h"
#include "framework/ui/table_view.h"

namespace {

// No table has more columns than this, and no column more sort fields, filters or formattings; a
// filter or formatting holds a handful of conditions. The DDE settings are a small host record.
constexpr int64_t kMaxLayoutColumns = 1024;
// Caps the number of filters and, separately, of formattings in one record.
constexpr int64_t kMaxLayoutItems = 1024;
constexpr int64_t kMaxLayoutConditions = 256;
// WriteCondition stores every value as 256 bytes, so a lower limit would refuse the records
// written here.
constexpr int64_t kMaxConditionValue = 256;
// 1048576 bytes, checked before the buffer for the settings is allocated.
constexpr int64_t kMaxDdeSettingsSize = 1 << 20;
// A column is never wider than a window can be.
constexpr int32_t kMaxColumnWidth = 0x7FFF;

// These sizes are fixed by records already saved. A filter is 16 bytes of fields and two
// conditions of 256 + 4, which makes 536; a formatting is 12 bytes and three conditions of 256 + 4
// + 80, which makes 1032; a version 1046 condition is 4 + 4 + 256 + 4, which makes 268.
constexpr int kOldFilterSize = 536;
constexpr int kOldFormattingSize = 1032;
constexpr int kOldFormatBlockSize = 80;
constexpr int kOldConditionSize = 268;

// The colours, font and row flag of one formatting condition as plain values, independent of the
// order in which a record version stores them.
struct SavedFormat {
    COLORREF back = 0;
    COLORREF fore = 0;
    COLORREF selBack = 0;
    COLORREF selFore = 0;
    LOGFONTA font = {};
    int wholeRow = 0;
};

// Type 0 compares with the text in value; types 1 and 2 refer to a data source by index instead,
// and -1 stands for none. The format is filled only for conditions of a formatting.
struct SavedCondition {
    int type = 0;
    int compare = 0;
    std::string value;
    int dataSource = -1;
    SavedFormat format;
};

// Old and current records both end up in this form, so MakeFilter needs to know nothing of
// versions. Older records give exactly two conditions, current ones as many as they state.
struct SavedFilter {
    int type = 0;
    int column = 0;
    int enabled = 0;
    int orLogic = 0;
    std::vector<SavedCondition> conditions;
};

struct SavedFormatting {
    int type = 0;
    int column = 0;
    int enabled = 0;
    std::vector<SavedCondition> conditions;
};

// Holds a whole record while it is read and checked. It consists of plain data, so a refused
// record can be dropped without list objects to free and without the table having changed. The two
// has flags tell settings that the version does not store from settings that are stored but empty;
// a fixedColumn of -1 means no frozen column.
struct SavedLayout {
    int version = 0;
    std::vector<VISIBLE_COLUMN> columns;
    bool sortPresent = false;
    SORT_FIELDS sort;
    bool hasDdeBlob = false;
    std::vector<uint8_t> ddeBlob;
    bool hasOdbc = false;
    std::vector<SavedFilter> filters;
    std::vector<SavedFormatting> formattings;
    int fixedColumn = -1;
};

// ----- the stream

void WriteBytes(const void* data, int count) { CallHost<host_entry::WriteStateBytes>(data, count); }

// Stores the value's bytes as they lie in memory, so T decides the stored size. Callers name T
// explicitly to keep the format independent of the argument's type: a size_t count goes out as 8
// bytes in a 32-bit build too.
template <class T>
void Write(T value) {
    WriteBytes(&value, static_cast<int>(sizeof value));
}

// Set by a short read: a record cut anywhere is refused whole, never read as padded with zeros.
bool g_recordCut = false;

// Only ever sets the flag, so one short read marks the record until LoadLayout clears the flag for
// the next one. That lets callers read many values in a row and check once.
bool ReadBytes(void* data, int count) {
    const bool whole = CallHost<host_entry::ReadStateBytes>(data, count) == count;
    if (!whole) g_recordCut = true;
    return whole;
}

// A short read leaves the value zero and marks the record cut.
template <class T>
T Read() {
    T value{};
    ReadBytes(&value, static_cast<int>(sizeof value));
    return value;
}

// Taking 64-bit arguments lets 32-bit counts be compared without conversion trouble, and a
// negative count is refused before it can become a huge unsigned size.
bool TableLayoutInRange(int64_t count, int64_t limit) { return count >= 0 && count <= limit; }

// Copies the bytes because the record is a plain byte array without guaranteed alignment. The
// caller must keep offset + 4 within the record.
int32_t IntAt(const uint8_t* record, int offset) {
    int32_t value;
    memcpy(&value, record + offset, sizeof value);
    return value;
}

// The text ends at its first zero byte or at the end of the field, so a field filled to the last
// byte needs no terminator.
std::string TextAt(const uint8_t* record, int offset, int size) {
    const char* text = reinterpret_cast<const char*>(record + offset);
    return std::string(text, strnlen(text, static_cast<size_t>(size)));
}

// The 80-byte format block of older records: colours in the order fore, back, selected fore, selected
// back; the 60-byte font; the whole-row byte.
SavedFormat OldFormatAt(const uint8_t* block) {
    SavedFormat format;
    format.fore = static_cast<COLORREF>(IntAt(block, 0));
    format.back = static_cast<COLORREF>(IntAt(block, 4));
    format.selFore = static_cast<COLORREF>(IntAt(block, 8));
    format.selBack = static_cast<COLORREF>(IntAt(block, 12));
    // The font takes bytes 16 to 75, which puts the whole-row byte at 76.
    memcpy(&format.font, block + 16, sizeof format.font);
    // The name comes from the record and may lack its terminator.
    format.font.lfFaceName[LF_FACESIZE - 1] = '\0';
    format.wholeRow = block[76];
    return format;
}

// Records before version 1046 know only comparisons with a text, so the type is 0 and there is no
// data source.
SavedCondition ValueCondition(const std::string& value, int compare) {
    SavedCondition condition;
    condition.type = 0;
    condition.compare = compare;
    condition.value = value;
    condition.dataSource = -1;
    return condition;
}

// The fields lie at 0, 4, 8 and 264; the 256-byte text fills the gap from 8 to 264, and the last
// field ends at 268, the size of the record.
SavedCondition Condition1046At(const uint8_t* record) {
    SavedCondition condition;
    condition.type = IntAt(record, 0);
    condition.compare = IntAt(record, 4);
    condition.value = TextAt(record, 8, 256);
    condition.dataSource = IntAt(record, 264);
    return condition;
}

// Reads the filters of versions up to 1046. False means only that the count is out of range; a cut
// record shows in g_recordCut, which ReadRecord checks afterwards. In both forms the column comes
// before the type, the reverse of the current order.
bool ReadOldFilters(int version, std::vector<SavedFilter>* filters) {
    const int32_t count = Read<int32_t>();
    if (!TableLayoutInRange(count, kMaxLayoutItems)) return false;
    for (int32_t i = 0; i < count; ++i) {
        SavedFilter filter;
        // Version 1046 stores each condition with its own type and data source, 16 + 2 * 268 = 552
        // bytes per filter, where the earlier form is one block of 536.
        if (version == 1046) {
            filter.column = Read<int32_t>();
            filter.type = Read<int32_t>();
            filter.enabled = Read<int32_t>();
            filter.orLogic = Read<int32_t>();
            for (int c = 0; c < 2; ++c) {
                uint8_t record[kOldConditionSize] = {};
                ReadBytes(record, kOldConditionSize);
                filter.conditions.push_back(Condition1046At(record));
            }
        } else {
            uint8_t record[kOldFilterSize] = {};
            ReadBytes(record, kOldFilterSize);
            filter.column = IntAt(record, 0);
            filter.type = IntAt(record, 4);
            filter.enabled = IntAt(record, 8);
            filter.orLogic = IntAt(record, 12);
            // Each condition is a 256-byte text followed by its comparison: 16 + 256 = 272 for the
            // first, 276 + 256 = 532 for the second.
            filter.conditions.push_back(ValueCondition(TextAt(record, 16, 256), IntAt(record, 272)));
            filter.conditions.push_back(ValueCondition(TextAt(record, 276, 256), IntAt(record, 532)));
        }
        filters->push_back(std::move(filter));
    }
    return true;
}

// Works like ReadOldFilters, but with three conditions per formatting, each followed by its
// format.
bool ReadOldFormattings(int version, std::vector<SavedFormatting>* formattings) {
    const int32_t count = Read<int32_t>();
    if (!TableLayoutInRange(count, kMaxLayoutItems)) return false;
    for (int32_t i = 0; i < count; ++i) {
        SavedFormatting formatting;
        if (version == 1046) {
            formatting.column = Read<int32_t>();
            formatting.type = Read<int32_t>();
            formatting.enabled = Read<int32_t>();
            for (int c = 0; c < 3; ++c) {
                uint8_t record[kOldConditionSize] = {};
                uint8_t block[kOldFormatBlockSize] = {};
                ReadBytes(record, kOldConditionSize);
                // The 77 bytes reach just past the whole-row byte at 76; the rest of the block
                // stays zero.
                ReadBytes(block, 77);  // the block without its padding
                SavedCondition condition = Condition1046At(record);
                condition.format = OldFormatAt(block);
                formatting.conditions.push_back(condition);
            }
        } else {
            uint8_t record[kOldFormattingSize] = {};
            ReadBytes(record, kOldFormattingSize);
            formatting.column = IntAt(record, 0);
            formatting.type = IntAt(record, 4);
            formatting.enabled = IntAt(record, 8);
            // The three conditions start 340 bytes apart: 256 of text, 4 of comparison and 80 of
            // format. The last one ends at 692 + 340 = 1032, the end of the record.
            for (int offset : {12, 352, 692}) {
                SavedCondition condition = ValueCondition(TextAt(record, offset, 256), IntAt(record, offset + 256));
                condition.format = OldFormatAt(record + offset + 260);
                formatting.conditions.push_back(condition);
            }
        }
        formattings->push_back(std::move(formatting));
    }
    return true;
}

// Must take exactly the bytes that WriteCondition puts out, or everything after the condition is
// read from the wrong place. What follows the type depends on it: 0 has a comparison and a text, 1
// and 2 a comparison and a source index, and other types nothing.
bool ReadCondition(SavedCondition* condition) {
    condition->type = Read<int32_t>();
    if (condition->type == 0) {
        condition->compare = Read<int32_t>();
        const uint64_t length = Read<uint64_t>();
        // Checked before the read because the buffer is fixed. The comparison is unsigned, so a
        // length with its top bit set is refused as well.
        if (length > static_cast<uint64_t>(kMaxConditionValue)) return false;
        char value[kMaxConditionValue + 1] = {};
        ReadBytes(value, static_cast<int>(length));
        // Drops the zero padding of the stored field: the text "12" saved in 256 bytes comes back
        // as two characters.
        condition->value = std::string(value, strnlen(value, static_cast<size_t>(length)));
        condition->dataSource = -1;
    } else if (condition->type == 1 || condition->type == 2) {
        condition->compare = Read<int32_t>();
        condition->dataSource = Read<int32_t>();
    }
    return true;
}

// Mirrors WriteFormat field by field. The back colour comes before the fore colour here, unlike in
// the 80-byte block that OldFormatAt reads.
SavedFormat ReadFormat() {
    SavedFormat format;
    format.back = static_cast<COLORREF>(Read<int32_t>());
    format.fore = static_cast<COLORREF>(Read<int32_t>());
    format.selBack = static_cast<COLORREF>(Read<int32_t>());
    format.selFore = static_cast<COLORREF>(Read<int32_t>());
    LOGFONTA& font = format.font;
    font.lfHeight = Read<int32_t>();
    font.lfWidth = Read<int32_t>();
    font.lfEscapement = Read<int32_t>();
    font.lfOrientation = Read<int32_t>();
    font.lfWeight = Read<int32_t>();
    font.lfItalic = Read<BYTE>();
    font.lfUnderline = Read<BYTE>();
    font.lfStrikeOut = Read<BYTE>();
    font.lfCharSet = Read<BYTE>();
    font.lfOutPrecision = Read<BYTE>();
    font.lfClipPrecision = Read<BYTE>();
    font.lfQuality = Read<BYTE>();
    font.lfPitchAndFamily = Read<BYTE>();
    CallHost<host_entry::ReadStateString>(font.lfFaceName, static_cast<int>(sizeof font.lfFaceName));
    font.lfFaceName[LF_FACESIZE - 1] = '\0';
    format.wholeRow = Read<int32_t>();
    return format;
}

// After a short read the counts come back as zero, which passes the range checks, so a true result
// still has to be combined with g_recordCut by the caller.
bool ReadFilters(std::vector<SavedFilter>* filters) {
    const uint64_t count = Read<uint64_t>();
    if (count > static_cast<uint64_t>(kMaxLayoutItems)) return false;
    for (uint64_t i = 0; i < count; ++i) {
        SavedFilter filter;
        filter.type = Read<int32_t>();
        filter.column = Read<int32_t>();
        filter.enabled = Read<int32_t>();
        filter.orLogic = Read<int32_t>();
        const uint64_t conditions = Read<uint64_t>();
        if (conditions > static_cast<uint64_t>(kMaxLayoutConditions)) return false;
        for (uint64_t c = 0; c < conditions; ++c) {
            SavedCondition condition;
            if (!ReadCondition(&condition)) return false;
            filter.conditions.push_back(condition);
        }
        filters->push_back(std::move(filter));
    }
    return true;
}

// Unlike a filter, a formatting has no or-logic field, and a format follows each of its
// conditions.
bool ReadFormattings(std::vector<SavedFormatting>* formattings) {
    const uint64_t count = Read<uint64_t>();
    if (count > static_cast<uint64_t>(kMaxLayoutItems)) return false;
    for (uint64_t i = 0; i < count; ++i) {
        SavedFormatting formatting;
        formatting.type = Read<int32_t>();
        formatting.column = Read<int32_t>();
        formatting.enabled = Read<int32_t>();
        const uint64_t conditions = Read<uint64_t>();
        if (conditions > static_cast<uint64_t>(kMaxLayoutConditions)) return false;
        for (uint64_t c = 0; c < conditions; ++c) {
            SavedCondition condition;
            if (!ReadCondition(&condition)) return false;
            condition.format = ReadFormat();
            formatting.conditions.push_back(condition);
        }
        formattings->push_back(std::move(formatting));
    }
    return true;
}

// Reads a whole record after its version; false when it is refused. The ODBC settings go into the
// copy given, which the caller takes over only for an accepted record.
bool ReadRecord(SavedLayout* layout, uint8_t* odbcCopy) {
    // The version decides which parts exist. 1043 ends after its single sort field; later ones go
    // on to filters and formattings, preceded from 1045 on by the DDE and ODBC settings. Up to
    // 1046 the items have the old fixed forms, after that the counted ones, and 1048 adds the
    // frozen column. The stream has no markers between parts, so each must be read in full to
    // reach the next.
    const int version = layout->version;
    const int32_t columns = Read<int32_t>();
    // The flag is needed beside the range check: a count that could not be read is zero, which is
    // in range.
    if (!TableLayoutInRange(columns, kMaxLayoutColumns) || g_recordCut) return false;
    for (int32_t i = 0; i < columns && !g_recordCut; ++i) {
        VISIBLE_COLUMN column;
        column.id = Read<int32_t>();
        column.width = Read<int32_t>();
        layout->columns.push_back(column);
    }
    layout->sortPresent = Read<BYTE>() != 0;
    if (layout->sortPresent) {
        // Version 1043 stores no count, just the one field.
        const int32_t count = version == 1043 ? 1 : Read<int32_t>();
        if (!TableLayoutInRange(count, kMaxLayoutColumns) || g_recordCut) return false;
        for (int32_t i = 0; i < count && !g_recordCut; ++i) {
            LIST_SORT_FIELD field;
            field.column = Read<int32_t>();
            field.order = Read<int32_t>();
            layout->sort.push_back(field);
        }
    }
    if (version == 1043) return !g_recordCut;
    if (version >= 1045) {
        int32_t size = 0;
        // The size is checked before the buffer is allocated, and a short read ends the work here,
        // before the host is asked for the ODBC settings.
        if (!ReadBytes(&size, static_cast<int>(sizeof size)) || !TableLayoutInRange(size, kMaxDdeSettingsSize)) return false;
        layout->ddeBlob.assign(static_cast<size_t>(size), 0);
        if (size > 0 && !ReadBytes(layout->ddeBlob.data(), size)) return false;
        layout->hasDdeBlob = true;
        CallHost<host_entry::ReadOdbcSettings>(odbcCopy);
        layout->hasOdbc = true;
    }
    if (version <= 1046) {
        return ReadOldFilters(version, &layout->filters) && ReadOldFormattings(version, &layout->formattings) &&
               !g_recordCut;
    }
    if (!ReadFilters(&layout->filters) || !ReadFormattings(&layout->formattings) || g_recordCut) return false;
    if (version == 1048) {
        // A record without its last item is one of a writer that had none: no column was frozen.
        int32_t fixed = -1;
        // Reads from the host directly, not through ReadBytes, which would set g_recordCut and
        // turn the permitted missing item into a cut record.
        if (CallHost<host_entry::ReadStateBytes>(&fixed, static_cast<int>(sizeof fixed)) != static_cast<int>(sizeof fixed)) fixed = -1;
        layout->fixedColumn = fixed;
    }
    return true;
}

// This and the functions below create the list's own objects from the saved values. LoadLayout
// reaches them only after the record has been accepted.
LIST_CONDITION MakeCondition(const SavedCondition& saved) {
    return CreateCondition(saved.type, saved.compare, saved.value.c_str(), saved.dataSource);
}

LIST_FORMAT_SETTINGS MakeFormat(const SavedFormat& saved) {
    LIST_FORMAT_SETTINGS settings = CreateFormatSettings();
    SetFormattingBackColor(settings, saved.back);
    SetFormattingForeColor(settings, saved.fore);
    SetFormattingSelBackColor(settings, saved.selBack);
    SetFormattingSelForeColor(settings, saved.selFore);
    SetFormattingFont(settings, &saved.font);
    FormattingApplyToRow(settings, saved.wholeRow);
    return settings;
}

// The list's filter and formatting of their saved forms.
LIST_FILTER MakeFilter(const SavedFilter& saved) {
    LIST_FILTER filter = CreateFilter(saved.type);
    SetFilterField(filter, saved.column);
    SetFilterEnabled(filter, saved.enabled);
    FilterUseOrLogic(filter, saved.orLogic);
    std::vector<LIST_CONDITION> conditions;
    for (const SavedCondition& condition : saved.conditions) conditions.push_back(MakeCondition(condition));
    FilterSetConditions(filter, conditions.empty() ? nullptr : conditions.data(), conditions.size());
    return filter;
}

LIST_FORMATTING MakeFormatting(const SavedFormatting& saved) {
    LIST_FORMATTING formatting = CreateFormatting(saved.type);
    SetFormattingField(formatting, saved.column);
    SetFormattingEnabled(formatting, saved.enabled);
    std::vector<LIST_CONDITION> conditions;
    // Both vectors are filled in the same pass, so the settings at an index belong to the
    // condition at that index; the list gets one count for both.
    std::vector<LIST_FORMAT_SETTINGS> settings;
    for (const SavedCondition& condition : saved.conditions) {
        conditions.push_back(MakeCondition(condition));
        settings.push_back(MakeFormat(condition.format));
    }
    FormattingSetConditions(formatting, conditions.empty() ? nullptr : conditions.data(),
                            settings.empty() ? nullptr : settings.data(), conditions.size());
    return formatting;
}

// Why a saved layout (`read`: read whole and in range) does not fit a table of so many columns; null when
// it fits. Counts and positions must fit the columns the table has; the frozen column is a position among
// the saved columns.
const char* LayoutRefusal(const SavedLayout& layout, bool read, size_t tableColumns) {
    // A width of 0 is accepted and so is 32767; one column outside that range refuses the whole
    // layout.
    bool widthsFit = true;
    for (const VISIBLE_COLUMN& column : layout.columns) widthsFit = widthsFit && column.width >= 0 && column.width <= kMaxColumnWidth;
    // The tests run in order and the first that fails names the reason. The read result comes
    // first because the other values mean nothing after a failed read. With three saved columns a
    // frozen position from -1 to 2 fits; with none, only -1.
    return !read ? (g_recordCut ? "cut short" : "a count out of range")
           : layout.columns.size() > tableColumns ? "more columns than the table has"
           : !widthsFit ? "a column width out of range"
           : layout.sort.size() > tableColumns ? "more sort fields than the table has columns"
           : layout.fixedColumn < -1 || layout.fixedColumn >= static_cast<int>(layout.columns.size())
               ? "a frozen column out of range"
               : nullptr;
}

// Any change here needs the same change in ReadCondition and a new record version, since saved
// records keep the present form.
void WriteCondition(LIST_CONDITION condition) {
    const int type = GetConditionType(condition);
    Write<int32_t>(type);
    if (type == 0) {
        Write<int32_t>(GetConditionCompareType(condition));
        // The stored length is that of the padded field, not of the text, so it is 256 for every
        // value.
        Write<uint64_t>(256);
        char value[256] = {};
        const char* text = GetConditionValue(condition);
        // Copies at most 255 characters, so the zero-filled buffer keeps its terminator; a longer
        // text is saved shortened. A null text is saved as an empty one.
        if (text) strncpy(value, text, sizeof value - 1);
        WriteBytes(value, static_cast<int>(sizeof value));
    } else if (type == 1 || type == 2) {
        Write<int32_t>(GetConditionCompareType(condition));
        Write<int32_t>(GetConditionDataSourceIndex(condition));
    }
}

void WriteFormat(LIST_FORMAT_SETTINGS settings) {
    Write<int32_t>(static_cast<int32_t>(GetFormattingBackColor(settings)));
    Write<int32_t>(static_cast<int32_t>(GetFormattingForeColor(settings)));
    Write<int32_t>(static_cast<int32_t>(GetFormattingSelBackColor(settings)));
    Write<int32_t>(static_cast<int32_t>(GetFormattingSelForeColor(settings)));
    LOGFONTA font = {};
    GetFormattingFont(settings, &font);
    Write<int32_t>(font.lfHeight);
    Write<int32_t>(font.lfWidth);
    Write<int32_t>(font.lfEscapement);
    Write<int32_t>(font.lfOrientation);
    Write<int32_t>(font.lfWeight);
    // Written as one run of eight bytes in the order in which ReadFormat reads them singly.
    const BYTE bytes[8] = {font.lfItalic,      font.lfUnderline,      font.lfStrikeOut, font.lfCharSet,
                           font.lfOutPrecision, font.lfClipPrecision, font.lfQuality,   font.lfPitchAndFamily};
    WriteBytes(bytes, static_cast<int>(sizeof bytes));
    font.lfFaceName[LF_FACESIZE - 1] = '\0';
    CallHost<host_entry::WriteStateString>(font.lfFaceName);
    Write<int32_t>(IsFormattingAppliedToRow(settings));
}

}  // namespace

// Writes the parts in the order in which ReadRecord takes them for the current version. Returns 0
// when the host cannot serialize the DDE settings, otherwise 1.
int CYPluginTableView::SaveLayout(void*) {
    Write<int32_t>(kTableLayoutVersion);
    Write<int32_t>(static_cast<int32_t>(m_visible.size()));
    for (size_t i = 0; i < m_visible.size(); ++i) {
        Write<int32_t>(m_visible[i].id);
        // A live list knows the width the user has dragged a column to; without a list the last
        // known width is saved. The list is asked by position, the record stores the column's id
        // beside it.
        Write<int32_t>(m_list ? GetColumnWidth(m_list, static_cast<int>(i)) : m_visible[i].width);
    }
    // Brings the members up to date with the list first, because the sort fields, filters and
    // formattings below are written from them.
    GetListSettings(m_list, m_visible, &m_sortFields, &m_filters, &m_formattings);
    Write<BYTE>(m_sortFields.empty() ? 0 : 1);
    if (!m_sortFields.empty()) {
        Write<int32_t>(static_cast<int32_t>(m_sortFields.size()));
        for (const LIST_SORT_FIELD& field : m_sortFields) {
            Write<int32_t>(field.column);
            Write<int32_t>(field.order);
        }
    }
    void* blob = nullptr;
    int size = 0;
    if (!CallHost<host_entry::SerializeDdeSettings>(m_ddeOutput, &blob, &size)) return 0;
    // The size goes first because ReadRecord allocates its buffer by it; a size of 0 is followed
    // by no bytes.
    Write<int32_t>(size);
    if (blob && size > 0) WriteBytes(blob, size);
    // The host allocated the block, so it goes back to the host, once its bytes are written.
    CallHost<host_entry::FreeDdeSettings>(blob);
    CallHost<host_entry::WriteOdbcSettings>(m_odbcSettings, 0);

    // Counts of filters, formattings and conditions are 64-bit, while those of columns and sort
    // fields are 32-bit; ReadRecord relies on the difference.
    Write<uint64_t>(m_filters.size());
    for (LIST_FILTER filter : m_filters) {
        Write<int32_t>(GetFilterType(filter));
        Write<int32_t>(GetFilterField(filter));
        Write<int32_t>(IsFilterEnabled(filter));
        Write<int32_t>(FilterUsesOrLogic(filter));
        const uint64_t count = GetFilterConditionNum(filter);
        Write<uint64_t>(count);
        for (uint64_t i = 0; i < count; ++i) WriteCondition(GetFilterCondition(filter, i));
    }
    Write<uint64_t>(m_formattings.size());
    for (LIST_FORMATTING formatting : m_formattings) {
        Write<int32_t>(GetFormattingType(formatting));
        Write<int32_t>(GetFormattingField(formatting));
        Write<int32_t>(IsFormattingEnabled(formatting));
        const uint64_t count = GetFormattingConditionNum(formatting);
        Write<uint64_t>(count);
        for (uint64_t i = 0; i < count; ++i) {
            // Each condition is followed at once by its own format, so the reader can pair them
            // without an index.
            WriteCondition(GetFormattingCondition(formatting, i));
            WriteFormat(GetFormattingSettings(formatting, i));
        }
    }
    Write<int32_t>(m_list ? GetLastUserFixedColumn(m_list) : -1);
    return 1;
}

// Works in two stages: the record is read into a local SavedLayout and judged, and only then are
// the members replaced. A return of 0 therefore means that the table's settings are as they were,
// 1 that the saved layout has been taken over.
int CYPluginTableView::LoadLayout(void*) {
    SavedLayout layout;
    layout.version = Read<int32_t>();
    if (layout.version < kTableLayoutOldestVersion || layout.version > kTableLayoutVersion) {
        LogWrite(1, "CYPluginTableView::LoadLayout", __LINE__,
                 "The saved layout of table '%s' has version %d; the table keeps its default layout", m_title.c_str(),
                 layout.version);
        return 0;
    }
    uint8_t odbc[kOdbcSettingsSize];
    // The host reads into this copy, so the settings in use survive a record that is refused later
    // on.
    memcpy(odbc, m_odbcSettings, sizeof odbc);
    // The flag is global and may still be set from an earlier record, which would refuse this one.
    g_recordCut = false;
    const bool read = ReadRecord(&layout, odbc);
    // A table without a column map counts as having no columns, so a layout that names one is
    // refused.
    const char* refused = LayoutRefusal(layout, read, m_columns ? m_columns->size() : 0);
    if (refused) {
        LogWrite(1, "CYPluginTableView::LoadLayout", __LINE__,
                 "The saved layout of table '%s' (version %d) is refused: %s; the table keeps its default layout",
                 m_title.c_str(), layout.version, refused);
        return 0;
    }

    // The record is accepted; from here on the members are replaced and no path returns 0.
    m_askColumnsOnCreate = false;
    m_visible.clear();
    for (const VISIBLE_COLUMN& column : layout.columns) {
        // A column the table no longer has is skipped and the others keep their order: saved ids
        // 5, 9 and 12 give 5 and 12 when 9 is gone.
        if (m_columns && m_columns->count(column.id)) m_visible.push_back(column);
    }
    // Releases the list objects held so far, before the members are filled from the record.
    FreeListSettings(&m_sortFields, &m_filters, &m_formattings);
    m_sortFields = layout.sort;

    // The output object made at construction gives way to the one of the saved settings.
    if (m_ddeOutput) CallHost<host_entry::ReleaseDdeOutput>(m_ddeOutput);
    // Cleared so that the member does not point to the released object while the new one is being
    // made.
    m_ddeOutput = nullptr;
    if (layout.hasDdeBlob) {
        // An empty block is passed as null with size 0, as data() of an empty vector promises no
        // usable pointer.
        CreateDdeOutput(layout.ddeBlob.empty() ? nullptr : layout.ddeBlob.data(), static_cast<int>(layout.ddeBlob.size()));
    } else {
        // Versions before 1045 store no DDE settings, so the output starts from the host's
        // defaults.
        uint8_t defaults[kDdeSettingsSize] = {};
        CallHost<host_entry::GetDefaultDdeSettings>(defaults);
        CallHost<host_entry::CreateDdeOutputFromSettings>(&m_ddeOutput, this, GetTableExtent, AcceptAllRows, GetListColumnCount, TableCellValue, defaults);
    }
    // Versions without ODBC settings leave the present ones in place.
    if (layout.hasOdbc) memcpy(m_odbcSettings, odbc, sizeof odbc);

    for (const SavedFilter& saved : layout.filters) m_filters.push_back(MakeFilter(saved));
    for (const SavedFormatting& saved : layout.formattings) m_formattings.push_back(MakeFormatting(saved));
    // The flag is separate because -1 is a meaningful value here: it says that the layout has no
    // frozen column, not that nothing is pending.
    m_pendingFixed = layout.fixedColumn;
    m_hasPendingFixed = true;
    m_layoutLoaded = true;
    return 1;
}
