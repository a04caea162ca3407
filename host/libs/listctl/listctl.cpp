// Stand-in of the host's list-control library: the window class "MultiList" with columns, lines that
// carry row data, cell texts from the callbacks, properties and styles by scope, selection, fixed
// lines and columns, sorting, filters and formattings, and the notifications to the list's owner. It
// paints plainly: a header, the cells' texts and the selected line.
#define VOVUV_API __declspec(dllexport)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <intrin.h>

#include "listctl_control.h"
#include "platform/vovuv.h"

namespace {

// RegisterListClass, CreateListClientEx and DllMain's unregistering share this name. The class is
// registered with CS_GLOBALCLASS, so other modules of the process can also create the control by
// name, for example from a dialog template.
const char kClassName[] = "MultiList";
// Set in DllMain before the class is registered under it; CreateListClientEx falls back to it when
// its caller passes no instance.
HINSTANCE g_instance = nullptr;

// ----- what the calls on the lists cost
//
// The wall-clock time spent inside the library by the thread that loaded it (the one that owns the
// windows): from entering an outermost call on a list (or a message to a list's window) to leaving it,
// less the time the caller's own callbacks and the notifications to the list's owner take meanwhile.
// Benchmarks set it beside the time of the code that uses the lists. The clock is the processor's
// time-stamp counter: the system's performance counter costs a call into Wine's own layer each time,
// and a fill reads the clock several times per row.

int64_t Ticks() { return static_cast<int64_t>(__rdtsc()); }

// `start` means something only while `inside` is true: it is the moment the running interval
// began. `ticks` sums the closed intervals, so an interval still open is not in it yet. The thread
// is fixed at load, and the sums change on that thread alone, which is why they need no lock.
struct CostClock {
    DWORD thread = 0;
    bool inside = false;
    int64_t start = 0;
    int64_t ticks = 0;
    int64_t calls = 0;
    // The counter and the performance counter read together when the library is loaded: the counter's rate.
    int64_t firstTicks = 0;
    LARGE_INTEGER firstCounter = {};
};
CostClock g_cost;

// Calls from another thread fail this test and leave the clock as it is; they work on the lists as
// usual but add neither time nor a count.
bool Counting() { return g_cost.thread == GetCurrentThreadId(); }

// A call on a list: counted once however deeply it runs into the library.
class ListCall {
public:
    // A list function reached from another one, or a message sent to the list's window from inside
    // a call, finds `inside` set and does nothing here. While CallerCode has paused the clock,
    // `inside` is false, so a call the owner makes from its notification handler counts as an
    // outermost call of its own.
    ListCall() : m_outermost(!g_cost.inside && Counting()) {
        if (!m_outermost) return;
        g_cost.inside = true;
        ++g_cost.calls;
        g_cost.start = Ticks();
    }
    // Closes the interval that is open now, which need not be the one the constructor opened.
    // Entered at tick 1000, paused by CallerCode from 1400 to 1900 and left at 2100, a call adds
    // 400 at the pause and 200 here: 600 in all.
    ~ListCall() {
        if (!m_outermost) return;
        g_cost.ticks += Ticks() - g_cost.start;
        g_cost.inside = false;
    }
    // A copy would run the destructor a second time and add the same interval twice.
    ListCall(const ListCall&) = delete;
    ListCall& operator=(const ListCall&) = delete;

private:
    bool m_outermost;
};

// The caller's code run from inside a call: its time is the caller's.
class CallerCode {
public:
    // Closes the running interval and clears `inside`. Outside a counted call, or inside a pause
    // already begun, there is nothing to stop and the object does nothing.
    CallerCode() : m_paused(g_cost.inside && Counting()) {
        if (!m_paused) return;
        g_cost.ticks += Ticks() - g_cost.start;
        g_cost.inside = false;
    }
    // Starts a new interval instead of going on with the old one: what ran before the pause is
    // already in `ticks`, and list calls made during the pause have added their own time.
    ~CallerCode() {
        if (!m_paused) return;
        g_cost.inside = true;
        g_cost.start = Ticks();
    }
    CallerCode(const CallerCode&) = delete;
    CallerCode& operator=(const CallerCode&) = delete;

private:
    bool m_paused;
};

// A plain value with its text held inside, so `new Condition(*c)` gives a full copy that shares
// nothing with its source.
struct Condition {
    int type = 0;
    int compare = 0;
    char value[256] = {};
    int dataSource = -1;
};

struct FormatSettings {
    COLORREF back = 0;
    COLORREF fore = 0;
    COLORREF selBack = 0;
    COLORREF selFore = 0;
    LOGFONTA font = {};
    int wholeRow = 0;
};

// Owns its conditions. A member-wise copy would leave two filters deleting the same conditions, so
// copies are made with CopyFilter.
struct Filter {
    int type = 0;
    int field = 0;
    int enabled = 0;
    int orLogic = 0;
    std::vector<Condition*> conditions;
    ~Filter() {
        for (Condition* c : conditions) delete c;
    }
};

// Owns both vectors, which run side by side: `settings[i]` is the look for `conditions[i]`.
// FormattingSetConditions adds to both together to keep them the same length. Copy it with
// CopyFormatting, for the same reason as a filter.
struct Formatting {
    int type = 0;
    int field = 0;
    int enabled = 0;
    std::vector<Condition*> conditions;
    std::vector<FormatSettings*> settings;
    ~Formatting() {
        for (Condition* c : conditions) delete c;
        for (FormatSettings* s : settings) delete s;
    }
};

// A deep copy that the receiver must free. The list hands out and takes in filters through it, so
// no filter object is shared between a list and its caller.
Filter* CopyFilter(const Filter* source) {
    auto* copy = new Filter;
    copy->type = source->type;
    copy->field = source->field;
    copy->enabled = source->enabled;
    copy->orLogic = source->orLogic;
    for (const Condition* c : source->conditions) copy->conditions.push_back(new Condition(*c));
    return copy;
}

Formatting* CopyFormatting(const Formatting* source) {
    auto* copy = new Formatting;
    copy->type = source->type;
    copy->field = source->field;
    copy->enabled = source->enabled;
    for (const Condition* c : source->conditions) copy->conditions.push_back(new Condition(*c));
    for (const FormatSettings* s : source->settings) copy->settings.push_back(new FormatSettings(*s));
    return copy;
}

// The map tells "not set" from "set to 0": Lookup passes on to a wider scope only when the id is
// absent. A callback stored as 0 on a cell therefore hides the column's callback instead of
// letting it through.
struct Props {
    std::map<int, int64_t> values;
    int style = 0;
};

// Rows are held by unique_ptr, so a Row keeps its address while the vectors around it grow and
// shift. `lines`, `byData`, `selected` and `multi` point at it without owning it, and have to let
// go of it when it is deleted.
struct Row {
    void* data = nullptr;
    bool header = false;
    Props props;
    // Keyed by the column's present position, like `texts`. When a column moves or goes, the keys
    // of every row, hidden ones too, are renumbered with MoveColumnKey or RemoveColumnKey.
    std::map<int, Props> cells;
    std::map<int, std::string> texts;  // SetData
    ListCellCallback callback = nullptr;  // SetRowDataCallBack: below the column's own callback
    int line = -1;                        // where the row stands among the shown lines; -1 when hidden
};

struct Column {
    int width = 0;
    LIST_COLUMN_INFO info = {};
    Props props;
};

// These column types compare as strings in filters and sorting; the rest compare as the numbers
// NumberOf gives.
bool IsTextType(int type) { return type == 3 || type == 5 || type == 6; }

// Everything one list knows, created at WM_NCCREATE and deleted at WM_NCDESTROY. `rows` is the
// full content and `lines` the view of it: after Relayout, `lines` holds the header, if there is
// one, and the rows that pass the filters. Each shown row's `line` is its index in `lines`.
struct ListState {
    HWND window = nullptr;
    HWND owner = nullptr;
    std::vector<Column> columns;
    std::unique_ptr<Row> header;
    std::vector<std::unique_ptr<Row>> rows;  // every data row, in the default order
    std::vector<Row*> lines;                 // the header, then the rows shown, in display order
    std::unordered_map<void*, Row*> byData;  // every data row by its data
    Props all;
    int fixedRows = 0;
    int fixedColumns = 0;
    int lineHeight = 18;
    bool cellSelection = false;
    ListCellCallback sortCallback = nullptr;
    void* sortContext = nullptr;
    ListCompareCallback compareCallback = nullptr;
    void* compareContext = nullptr;
    ListCellCallback filterCallback = nullptr;
    void* filterContext = nullptr;
    ListCellCallback formatCallback = nullptr;
    void* formatContext = nullptr;
    std::vector<LIST_SORT_FIELD> sortFields;
    std::vector<Filter*> filters;
    std::vector<Formatting*> formattings;
    std::vector<LIST_STYLE_RULE> rules;
    Row* selected = nullptr;
    std::vector<Row*> multi;
    // Four times -1 stands for no selected cells; GetSelectedCells tells that from `firstRow`.
    CELL_RANGE cells = {-1, -1, -1, -1};
    int captionColumn = -1;
    bool redrawOff = false;  // WM_SETREDRAW FALSE: changes are not drawn until it is turned on again

    // Filters and formattings are held as raw pointers and have to be deleted by hand; the rows go
    // with their unique_ptrs.
    ~ListState() {
        for (Filter* f : filters) delete f;
        for (Formatting* f : formattings) delete f;
    }
};

// The lists by window, from their creation to their destruction: every call of the library finds its
// list, and asking the window system for the window's class and data costs a call into the window
// server under Wine, which a fill of many rows pays on every row.
std::unordered_map<HWND, ListState*>& Lists() {
    // Built on first use. Reach the map only with g_listsLock held, shared to look up and
    // exclusive to change it.
    static std::unordered_map<HWND, ListState*> lists;
    return lists;
}
SRWLOCK g_listsLock = SRWLOCK_INIT;

// Gives null for a window that is not a live list, and the exported functions turn that into their
// "no list" answer. The lock covers the lookup and not the state returned: that pointer lasts
// until the window is destroyed, so code that has let the owner run must ask again.
ListState* State(HWND list) {
    if (!list) return nullptr;
    AcquireSRWLockShared(&g_listsLock);
    auto it = Lists().find(list);
    ListState* state = it != Lists().end() ? it->second : nullptr;
    ReleaseSRWLockShared(&g_listsLock);
    return state;
}

// A null state takes the window out of the map; otherwise the entry is added or replaced.
void SetState(HWND list, ListState* state) {
    AcquireSRWLockExclusive(&g_listsLock);
    if (state) Lists()[list] = state;
    else Lists().erase(list);
    ReleaseSRWLockExclusive(&g_listsLock);
}

// Rows know their line and the list knows its rows by data: a fill of many rows looks up each one it
// puts in, and a search through every line or row each time grows with the square of the count.
int LineOf(const ListState&, const Row* row) { return row ? row->line : -1; }

// Finds rows that a filter hides as well, so a row can be found here and still have line -1. The
// header is not in the map.
Row* FindRow(const ListState& s, void* data) {
    auto it = s.byData.find(data);
    return it != s.byData.end() ? it->second : nullptr;
}

// Lines before `from` keep their numbers. After one line is put in or taken out at `from`, just
// those from there on have shifted.
void Renumber(ListState& s, size_t from) {
    for (size_t i = from; i < s.lines.size(); ++i) s.lines[i]->line = static_cast<int>(i);
}

// Uses the same test as RowShown for a filter that counts: a callback is set, and the filter is
// enabled and has conditions. The two must agree, or Plain would allow the shortcuts on a list
// that hides rows.
bool Filtering(const ListState& s) {
    if (!s.filterCallback) return false;
    for (const Filter* f : s.filters) {
        if (f->enabled && !f->conditions.empty()) return true;
    }
    return false;
}

Row* LineRow(const ListState& s, int line) {
    return line >= 0 && line < static_cast<int>(s.lines.size()) ? s.lines[static_cast<size_t>(line)] : nullptr;
}

// The most specific value of a property: cell, line, column, whole list. `fromColumn` tells whether it
// came from the column as a whole.
bool Lookup(const ListState& s, const Row* row, int column, int id, int64_t* value, bool* fromColumn = nullptr) {
    // Cleared first, so every return but the column's own leaves it false.
    if (fromColumn) *fromColumn = false;
    if (row) {
        auto cell = row->cells.find(column);
        if (cell != row->cells.end()) {
            auto it = cell->second.values.find(id);
            if (it != cell->second.values.end()) return *value = it->second, true;
        }
        // A data row's own pointer answers for this id, so the value stored under the same id for
        // the whole list, which Context reads, is not taken for the row's data. A value set on the
        // single cell still comes first.
        if (id == kListPropData && !row->header) return *value = reinterpret_cast<int64_t>(row->data), true;
        auto it = row->props.values.find(id);
        if (it != row->props.values.end()) return *value = it->second, true;
    }
    if (column >= 0 && column < static_cast<int>(s.columns.size())) {
        const auto& values = s.columns[static_cast<size_t>(column)].props.values;
        auto it = values.find(id);
        if (it != values.end()) {
            if (fromColumn) *fromColumn = true;
            return *value = it->second, true;
        }
    }
    auto it = s.all.values.find(id);
    if (it != s.all.values.end()) return *value = it->second, true;
    return false;
}

// Looks at the two narrowest scopes alone. CellText uses it to decide whether the row's own
// callback gives way: a callback set on the cell or line wins over it, one set on the column or
// the whole list does not. The row must not be null.
bool RowOrCellValue(const Row* row, int column, int id) {
    auto cell = row->cells.find(column);
    if (cell != row->cells.end() && cell->second.values.count(id)) return true;
    return row->props.values.count(id) > 0;
}

// The list-wide data value, which CellText passes as the context to callbacks that come from
// properties or from the row. Null if it was never set.
void* Context(const ListState& s) {
    auto it = s.all.values.find(kListPropData);
    return it == s.all.values.end() ? nullptr : reinterpret_cast<void*>(it->second);
}

// A column out of range counts as type 6, a text type, so its cells compare as strings.
int ColumnType(const ListState& s, int column) {
    return column >= 0 && column < static_cast<int>(s.columns.size()) ? s.columns[static_cast<size_t>(column)].info.type
                                                                        : 6;
}

// The text and the value of a cell as the list shows it, through the callback of the purpose (or the
// cell's own callback when none is given).
std::string CellText(const ListState& s, const Row* row, int line, int column, ListCellCallback callback,
                     void* context, int64_t* value) {
    int64_t raw = 0;
    // Set before the early returns, so the header, stored texts and row numbers report a value of
    // 0 rather than leaving the caller's variable as it was.
    if (value) *value = 0;
    if (!row) return std::string();
    auto text = row->texts.find(column);
    if (row->header) return text != row->texts.end() ? text->second : std::string();
    bool fromColumn = false;
    int64_t found = 0;
    const bool hasCallback = Lookup(s, row, column, kListPropCallback, &found, &fromColumn) && found;
    // In column 0, a callback set for the column as a whole has another signature: it gets the
    // line and a 64-byte buffer, not the row's data. It must be told apart here, before the
    // pointer is cast to a ListCellCallback. It also comes before a text stored with SetData and
    // before a sort or filter callback.
    if (hasCallback && fromColumn && column == 0) {
        char buffer[64] = {};
        {
            const CallerCode caller;
            reinterpret_cast<ListRowNumberCallback>(found)(Context(s), line, 0, 0, buffer, sizeof buffer);
        }
        return buffer;
    }
    if (text != row->texts.end()) return text->second;
    // The order from here on: the callback of the purpose, then the row's own callback unless the
    // cell or line has one set, then whatever Lookup found. With none of them the cell is empty.
    if (!callback && row->callback && !RowOrCellValue(row, column, kListPropCallback)) {
        callback = row->callback;
        context = Context(s);
    }
    if (!callback) {
        if (!hasCallback) return std::string();
        callback = reinterpret_cast<ListCellCallback>(found);
        context = Context(s);
    }
    // Zeroed, so a callback that writes nothing gives an empty text.
    std::vector<char> buffer(4096, '\0');
    {
        // The inner braces end the pause as soon as the callback returns; turning the buffer into
        // a string counts as the library's time again.
        const CallerCode caller;
        callback(context, line, row->data, column, buffer.data(), static_cast<int>(buffer.size()), &raw);
    }
    // Ends the text within the buffer even if the callback filled all 4096 bytes.
    buffer.back() = '\0';
    if (value) *value = raw;
    return buffer.data();
}

// A cell's number for comparisons, from its typed value by the column's type.
double NumberOf(int type, int64_t raw, const std::string& text) {
    // Type 1 takes the low 32 bits as a signed number: a raw value of 0xFFFFFFFF is -1, not
    // 4294967295. Type 2 carries the bits of a double in the integer, so they are copied and not
    // converted. The types in the default case are read from the text, where "12 pcs" gives 12 and
    // a text without a leading number 0.
    switch (type) {
        case 1: return static_cast<double>(static_cast<int32_t>(raw));
        case 2: {
            double d;
            memcpy(&d, &raw, sizeof d);
            return d;
        }
        case 4:
        case 7:
        case 8:
        case 10: return static_cast<double>(raw);
        default: return atof(text.c_str());
    }
}

bool ConditionHolds(const Condition& c, bool text, const std::string& cell, double number) {
    if (c.type != 0) return true;  // data-source conditions need the host's data; they never hide a row here
    int order;
    // Whether text or number decides changes the result: a cell 10 against the value "9" is
    // greater as a number but smaller as text, because '1' sorts before '9'.
    if (text) {
        order = strcmp(cell.c_str(), c.value);
    } else {
        const double other = atof(c.value);
        order = number < other ? -1 : number > other ? 1 : 0;
    }
    switch (c.compare) {
        case 0: return order == 0;
        case 1: return order != 0;
        case 2: return order > 0;
        case 3: return order < 0;
        // Looks for the value anywhere in the cell's text, in number columns too; `order` plays no
        // part.
        case 4: return strstr(cell.c_str(), c.value) != nullptr;
        default: return true;
    }
}

// A row is shown when it passes every filter that counts, so filters combine with "and" whatever
// logic each uses for its own conditions. Without a filter callback, all rows are shown.
bool RowShown(const ListState& s, const Row* row) {
    if (!s.filterCallback) return true;
    for (const Filter* f : s.filters) {
        if (!f->enabled || f->conditions.empty()) continue;
        int64_t raw = 0;
        const std::string cell = CellText(s, row, 0, f->field, s.filterCallback, s.filterContext, &raw);
        const int type = ColumnType(s, f->field);
        const double number = NumberOf(type, raw, cell);
        // Starts from the neutral value: true for "and", false for "or". With "or" and conditions
        // that give false and then true, the result goes false, false, true, and the row passes.
        bool result = !f->orLogic;
        for (const Condition* c : f->conditions) {
            const bool holds = ConditionHolds(*c, IsTextType(type), cell, number);
            result = f->orLogic ? (result || holds) : (result && holds);
        }
        if (!result) return false;
    }
    return true;
}

// Visits the header and all data rows, hidden ones included. Work on `lines` alone would miss rows
// that a filter keeps out at the moment.
template <class F>
void ForEachRow(ListState& s, F f) {
    if (s.header) f(*s.header);
    for (auto& row : s.rows) f(*row);
}

// A window whose redrawing is off draws nothing of a change, and a hidden one is drawn whole when it
// shows: asking to redraw either then only costs a call into the window server.
bool Drawn(const ListState& s) { return s.window && !s.redrawOff && IsWindowVisible(s.window); }

void Invalidate(ListState& s) {
    if (Drawn(s)) InvalidateRect(s.window, nullptr, TRUE);
}

// A change to a line that may move the lines below it. Lines below the client area are not drawn, so a
// change there asks nothing of the window: a fill of many rows would otherwise ask the window server
// to redraw once for every row, which the terminal's own control does not do.
void InvalidateFrom(ListState& s, int line) {
    // A row hidden by a filter has line -1, and a change to it needs no drawing.
    if (!Drawn(s) || line < 0) return;
    RECT client;
    const int height = s.lineHeight > 0 ? s.lineHeight : 18;
    if (GetClientRect(s.window, &client) && line * height > client.bottom) return;
    InvalidateRect(s.window, nullptr, TRUE);
}

// Rebuilds the shown lines: the rows that pass the filters, in the default order or by the sort fields.
void Relayout(ListState& s) {
    std::vector<Row*> shown;
    for (const auto& row : s.rows) {
        if (RowShown(s, row.get())) shown.push_back(row.get());
    }
    if (!s.sortFields.empty()) {
        // The texts and numbers are collected once per row and field before sorting, so the
        // callbacks run in proportion to the rows and not once for each comparison.
        struct Key {
            Row* row;
            std::vector<std::string> texts;
            std::vector<double> numbers;
        };
        std::vector<Key> keys;
        for (Row* row : shown) {
            Key key{row, {}, {}};
            for (const LIST_SORT_FIELD& field : s.sortFields) {
                int64_t raw = 0;
                const std::string text = CellText(s, row, 0, field.column, s.sortCallback, s.sortContext, &raw);
                key.texts.push_back(text);
                key.numbers.push_back(NumberOf(ColumnType(s, field.column), raw, text));
            }
            keys.push_back(std::move(key));
        }
        // A stable sort: rows equal in all the fields keep the default order of `rows`.
        std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
            for (size_t i = 0; i < s.sortFields.size(); ++i) {
                int order;
                if (IsTextType(ColumnType(s, s.sortFields[i].column))) {
                    order = strcmp(a.texts[i].c_str(), b.texts[i].c_str());
                } else {
                    order = a.numbers[i] < b.numbers[i] ? -1 : a.numbers[i] > b.numbers[i] ? 1 : 0;
                }
                // The first field in which the rows differ decides. A nonzero `order` sorts
                // upwards, so 3 comes before 7; zero turns that round.
                if (order) return s.sortFields[i].order ? order < 0 : order > 0;
            }
            return false;
        });
        shown.clear();
        for (const Key& key : keys) shown.push_back(key.row);
    }
    // Clears the old numbers in every row first; Renumber then sets those of the rows shown, which
    // leaves -1 in the ones a filter hides.
    ForEachRow(s, [](Row& row) { row.line = -1; });
    s.lines.clear();
    if (s.header) s.lines.push_back(s.header.get());
    s.lines.insert(s.lines.end(), shown.begin(), shown.end());
    Renumber(s, 0);
    // A selected row that is now hidden stops being the selected one. `multi` may still hold it,
    // and GetSelectedItems leaves it out by its line.
    if (s.selected && LineOf(s, s.selected) < 0) s.selected = nullptr;
    Invalidate(s);
}

// A new row goes before the first row the default order puts after it, else at the end; an order that
// is not consistent (every pair "less") keeps rows as they came.
size_t PlaceRow(ListState& s, std::unique_ptr<Row> row) {
    size_t at = s.rows.size();
    if (s.compareCallback) {
        // The rows are kept in the callback's order, so the place is found by halving: after every row
        // that does not sort after the new one, as a walk from the top would place it. A row that does
        // not sort before the last one goes at the end without the halving: fills mostly come in order.
        void* data = row->data;
        // True only if the callback agrees in both directions, so an order that answers "less" for
        // every pair never puts a row before another.
        auto before = [&s](void* value, const std::unique_ptr<Row>& other) {
            const CallerCode caller;
            return s.compareCallback(s.compareContext, value, other->data, 0, 0) < 0 &&
                   s.compareCallback(s.compareContext, other->data, value, 0, 0) > 0;
        };
        if (!s.rows.empty() && before(data, s.rows.back())) {
            // The last row is left out of the search because the new one is known to go before it.
            // With 10, 20, 30 in the list and another 20 to place, the search covers 10 and 20,
            // finds no row to go before and gives 2: after the equal row and before 30.
            at = static_cast<size_t>(std::upper_bound(s.rows.begin(), s.rows.end() - 1, data, before) - s.rows.begin());
        }
    }
    // Has to come before the move on the next line, after which `row` is empty. The address stored
    // stays right, since moving a unique_ptr does not move the Row.
    s.byData[row->data] = row.get();
    s.rows.insert(s.rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
    return at;
}

// Without filters or sort fields the shown lines are the header and the rows in the default order: a
// row put in, changed or taken out keeps the others' lines without the whole list being laid out again.
bool Plain(const ListState& s) { return !Filtering(s) && s.sortFields.empty(); }

void ShowPlacedRow(ListState& s, size_t at) {
    if (!Plain(s)) {
        Relayout(s);
        return;
    }
    const size_t line = at + (s.header ? 1 : 0);
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(line), s.rows[at].get());
    Renumber(s, line);
    InvalidateFrom(s, static_cast<int>(line));
}

// Goes to the owner while that window exists, else to the parent, and gives back the answer, or 0
// if there is nobody to ask. The message is sent, not posted, so `n` can live on the caller's
// stack. The owner may destroy or rebuild the list before this returns: look the list up again
// before touching it.
int Notify(ListState& s, int code, LIST_NOTIFY& n) {
    n.code = code;
    n.list = s.window;
    HWND target = s.owner && IsWindow(s.owner) ? s.owner : GetParent(s.window);
    const CallerCode caller;
    return target ? static_cast<int>(SendMessageA(target, kListNotifyMessage, static_cast<WPARAM>(code),
                                                  reinterpret_cast<LPARAM>(&n)))
                  : 0;
}

// Sets the line and column fields to -1, meaning none, because 0 is a real line and column;
// senders fill in what applies.
LIST_NOTIFY NewNotify() {
    LIST_NOTIFY n = {};
    n.line = -1;
    n.column = -1;
    n.sourceColumn = -1;
    n.targetColumn = -1;
    return n;
}

// The sum of the widths before the column: for widths 50, 80 and 60, column 2 starts at 130.
// Passing the number of columns gives the full width, as GetXSize does.
int ColumnLeft(const ListState& s, int column) {
    int x = 0;
    for (int i = 0; i < column && i < static_cast<int>(s.columns.size()); ++i) x += s.columns[static_cast<size_t>(i)].width;
    return x;
}

// A column covers its left edge but not its right one, so neighbours do not overlap and a column
// of width 0 is never hit. Right of the last column the answer is -1.
int ColumnAt(const ListState& s, int x) {
    int left = 0;
    for (size_t i = 0; i < s.columns.size(); ++i) {
        if (x >= left && x < left + s.columns[i].width) return static_cast<int>(i);
        left += s.columns[i].width;
    }
    return -1;
}

int LineAt(const ListState& s, int y) {
    const int line = y / (s.lineHeight > 0 ? s.lineHeight : 18);
    return line < static_cast<int>(s.lines.size()) ? line : -1;
}

// Cell-level values move with their column.
template <class T>
void MoveColumnKey(std::map<int, T>& map, int from, int to) {
    // Follows a column taken out at `from` and put in again at `to`: first the gap closes, then a
    // place opens. From 1 to 3, key 1 becomes 3, 2 becomes 1, 3 becomes 2, and 0 and 4 stay. A
    // second map is filled because old and new keys overlap.
    std::map<int, T> moved;
    for (auto& entry : map) {
        int key = entry.first;
        if (key == from) {
            key = to;
        } else {
            if (key > from) --key;
            if (key >= to) ++key;
        }
        moved[key] = std::move(entry.second);
    }
    map.swap(moved);
}

template <class T>
void RemoveColumnKey(std::map<int, T>& map, int column) {
    // Drops the column's entry and moves the later ones down: without column 1, key 0 stays and
    // key 2 becomes 1.
    std::map<int, T> kept;
    for (auto& entry : map) {
        if (entry.first == column) continue;
        kept[entry.first > column ? entry.first - 1 : entry.first] = std::move(entry.second);
    }
    map.swap(kept);
}

// The room a cell's text keeps from the cell's sides: the indent the table gives its scope (a text
// column's on the left, a number column's, negative, on the right), and at least the cell's frame.
void CellMargins(const ListState& s, const Row* row, int column, int* left, int* right) {
    // Stays 0 if no scope sets an indent, which gives 2 on both sides. An indent of 5 gives 5 on
    // the left and 2 on the right; -5 gives 2 and 5.
    int64_t indent = 0;
    Lookup(s, row, column, kListPropIndent, &indent);
    *left = static_cast<int>(std::max<int64_t>(2, indent));
    *right = static_cast<int>(std::max<int64_t>(2, -indent));
}

void Paint(ListState& s, HDC dc) {
    RECT client;
    GetClientRect(s.window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    const int height = s.lineHeight > 0 ? s.lineHeight : 18;
    for (size_t line = 0; line < s.lines.size(); ++line) {
        const Row* row = s.lines[line];
        const int top = static_cast<int>(line) * height;
        if (top > client.bottom) break;
        RECT lineRect = {0, top, client.right, top + height};
        // The first case that fits decides: the header's face, then the highlight of the selected
        // line, then a line's own colour. A coloured line therefore shows the highlight while it
        // is selected.
        if (row->header) FillRect(dc, &lineRect, GetSysColorBrush(COLOR_BTNFACE));
        else if (row == s.selected) FillRect(dc, &lineRect, GetSysColorBrush(COLOR_HIGHLIGHT));
        else if (auto back = row->props.values.find(kListPropBackColor); back != row->props.values.end()) {
            // A line's own background colour (not one of a column, such as the first column's face).
            HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(back->second));
            FillRect(dc, &lineRect, brush);
            DeleteObject(brush);
        }
        for (size_t column = 0; column < s.columns.size(); ++column) {
            const int c = static_cast<int>(column);
            int left = 0, right = 0;
            CellMargins(s, row, c, &left, &right);
            RECT cell = {ColumnLeft(s, c) + left, top, ColumnLeft(s, c) + s.columns[column].width - right, top + height};
            int64_t value = 0;
            // Keeps the font that was selected before and stays null if the cell sets none. It is
            // put back after the cell, or this cell's font would carry over to the next. The
            // cell's font belongs to whoever set the property and is not deleted here.
            HGDIOBJ previous = nullptr;
            if (Lookup(s, row, c, kListPropFont, &value) && value) {
                previous = SelectObject(dc, reinterpret_cast<HFONT>(value));
            }
            COLORREF color = GetSysColor(row == s.selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
            // A text colour from the properties does not apply to the selected line, which keeps
            // the system's highlight text colour.
            if (row != s.selected && Lookup(s, row, c, kListPropTextColor, &value)) color = static_cast<COLORREF>(value);
            SetTextColor(dc, color);
            // The header's caption stands as its column's values do.
            const bool alignRight = (s.columns[column].props.style & kListStyleRightAlign) != 0;
            // No callback of a purpose is given, so the cell's own is used; the real line is
            // passed because a row-number callback shows it.
            const std::string text = CellText(s, row, static_cast<int>(line), c, nullptr, nullptr, nullptr);
            // A text that fits its cell is drawn unclipped: the last glyph may run a pixel or two past its
            // measure into the cell's margin. One that does not fit ends in an ellipsis.
            SIZE size = {};
            // Must come after the cell's font is selected, since the text is measured with the
            // font in the context.
            const bool fits = GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size) &&
                              size.cx <= cell.right - cell.left;
            DrawTextA(dc, text.c_str(), -1, &cell,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (fits ? DT_NOCLIP : DT_END_ELLIPSIS) |
                          (alignRight ? DT_RIGHT : DT_LEFT));
            if (previous) SelectObject(dc, previous);
        }
    }
}

// Makes one row the whole selection, or clears it for a null row. The owner is told last, once
// `selected`, `cells` and `multi` agree, because it may query or even destroy the list while it is
// told; callers must not use `s` afterwards.
void Select(ListState& s, Row* row, int column) {
    s.selected = row;
    const int line = LineOf(s, row);
    s.cells = line > 0 ? CELL_RANGE{line, line, s.cellSelection ? column : 0,
                                    s.cellSelection ? column : static_cast<int>(s.columns.size()) - 1}
                       : CELL_RANGE{-1, -1, -1, -1};
    s.multi.clear();
    if (row) s.multi.push_back(row);
    Invalidate(s);
    LIST_NOTIFY n = NewNotify();
    n.line = line;
    n.column = column;
    Notify(s, kListNotifySelection, n);
}

LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const ListCall call;
    // Null until WM_NCCREATE has stored the state and again after WM_NCDESTROY, so each message
    // that needs the state tests it.
    ListState* s = reinterpret_cast<ListState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
        case WM_NCCREATE: {
            // The state is stored twice: in the window's data for this procedure and in the map
            // for the exported functions. Going on to DefWindowProc returns the TRUE that lets the
            // creation continue.
            auto* state = new ListState;
            state->window = window;
            state->owner = reinterpret_cast<CREATESTRUCTA*>(lParam)->hwndParent;
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
            SetState(window, state);
            break;
        }
        // The last message a window gets. The state leaves the map before it is deleted, so that
        // State cannot hand out a pointer to a deleted list.
        case WM_NCDESTROY:
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            SetState(window, nullptr);
            delete s;
            s = nullptr;
            break;
        case WM_PAINT:
            if (s) {
                PAINTSTRUCT ps;
                Paint(*s, BeginPaint(window, &ps));
                EndPaint(window, &ps);
                return 0;
            }
            break;
        // Here the caller supplies the context in wParam, so there is no BeginPaint and EndPaint.
        case WM_PRINTCLIENT:
            if (s) {
                Paint(*s, reinterpret_cast<HDC>(wParam));
                return 0;
            }
            break;
        // Reports the background as erased; Paint fills it, and erasing here as well would
        // flicker.
        case WM_ERASEBKGND: return 1;
        case WM_SETREDRAW:
            // Remembered for Drawn, so that changes ask for no redraw meanwhile; the message still
            // goes on to DefWindowProc.
            if (s) s->redrawOff = !wParam;
            break;
        // Inside a dialog, arrow keys and characters then come to the list instead of moving the
        // focus between controls.
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS:
            if (s) {
                LIST_NOTIFY n = NewNotify();
                Notify(*s, kListNotifyFocus, n);
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN: {
            if (!s) break;
            // The owner hears of each step and may close or rebuild the list meanwhile (a command of
            // the menu a right click opens): the list is looked up again after every notification,
            // and nothing more is said of a list that went.
            SetFocus(window);
            s = State(window);
            if (!s) return 0;
            // The halves of lParam are signed: without the cast to short, a position left of or
            // above the client area would turn into a large positive number.
            const int x = static_cast<short>(LOWORD(lParam));
            const int y = static_cast<short>(HIWORD(lParam));
            const int line = LineAt(*s, y);
            const int column = ColumnAt(*s, x);
            Row* row = LineRow(*s, line);
            // The menu is created empty for the owner to fill and show while it handles the
            // message. It is destroyed as soon as that returns, so the owner must not keep the
            // handle.
            if (message == WM_RBUTTONDOWN && row && row->header) {
                HMENU menu = CreatePopupMenu();
                {
                    const CallerCode caller;
                    SendMessageA(s->owner ? s->owner : GetParent(window), kListColumnMenuMessage,
                                 reinterpret_cast<WPARAM>(menu), 1);
                }
                DestroyMenu(menu);
                return 0;
            }
            // Worked out before any notification; the code after them tests this flag and not
            // `row`, which the owner may have deleted by then.
            const bool dataRow = row && !row->header;
            // This notifies the owner, so the list may be gone afterwards. For this message
            // nothing below uses `s` again.
            if (message == WM_LBUTTONDOWN && dataRow) Select(*s, row, column);
            LIST_NOTIFY n = NewNotify();
            n.line = line;
            n.column = column;
            n.point = POINT{x, y};
            // A double click does not select by itself: the WM_LBUTTONDOWN that comes before it
            // has already done so.
            if (message == WM_LBUTTONDBLCLK && dataRow) Notify(*s, kListNotifyActivate, n);
            if (message == WM_RBUTTONDOWN) {
                // Sent for a click on empty space too, with line -1. The second notification
                // follows just for a data row, and only if the list outlived the first.
                Notify(*s, kListNotifyRightClick, n);
                s = State(window);
                if (s && dataRow) Notify(*s, kListNotifyRowClick, n);
            }
            return 0;
        }
        case WM_KEYDOWN: {
            if (!s) break;
            // The list does nothing with the key itself: the owner gets it with the selected line,
            // or -1, and decides.
            LIST_NOTIFY n = NewNotify();
            n.key = static_cast<int>(wParam);
            n.line = LineOf(*s, s->selected);
            Notify(*s, kListNotifyKey, n);
            return 0;
        }
        case kListCaptionMessage:
            if (s) s->captionColumn = static_cast<int>(lParam);
            return 1;
        case WM_GETTEXTLENGTH:
        case WM_GETTEXT:
            // With a caption column set, the window's text is that column's header text. Without
            // one, or with a column out of range, the call goes on to the window's ordinary title.
            if (s && s->captionColumn >= 0 && s->captionColumn < static_cast<int>(s->columns.size()) && s->header) {
                auto it = s->header->texts.find(s->captionColumn);
                const std::string caption = it != s->header->texts.end() ? it->second : std::string();
                if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(caption.size());
                char* buffer = reinterpret_cast<char*>(lParam);
                if (!buffer || wParam == 0) return 0;
                // wParam counts the closing zero: for a caption of 10 characters and a wParam of
                // 5, 4 are copied and 4 is returned.
                const size_t n = std::min(caption.size(), static_cast<size_t>(wParam) - 1);
                memcpy(buffer, caption.data(), n);
                buffer[n] = '\0';
                return static_cast<LRESULT>(n);
            }
            break;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterListClass() {
    WNDCLASSA wc = {};
    // CS_DBLCLKS is what makes Windows send WM_LBUTTONDBLCLK; without it a double click arrives as
    // two plain clicks and kListNotifyActivate is never sent.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = ListProc;
    wc.hInstance = g_instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassA(&wc) != 0;
}

// Maps a pair of indexes to a scope, where a negative one means "all": (-1, -1) is the whole list,
// (-1, 2) a column, (3, -1) a line and (3, 2) a cell. Null if the line or column does not exist. A
// cell's entry is created when first asked for, even if GetStyle just reads it.
Props* ScopeProps(ListState& s, int row, int column) {
    if (row < 0 && column < 0) return &s.all;
    if (row < 0) return column < static_cast<int>(s.columns.size()) ? &s.columns[static_cast<size_t>(column)].props : nullptr;
    Row* line = LineRow(s, row);
    if (!line) return nullptr;
    if (column < 0) return &line->props;
    return &line->cells[column];
}

bool SetValue(Props* props, int id, int64_t value) {
    if (!props) return false;
    props->values[id] = value;
    return true;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        // The thread that loads the library is the one whose time is counted. Both clocks are read
        // one after the other, so that SimListCost can work out the counter's rate from the two
        // spans.
        g_cost.thread = GetCurrentThreadId();
        QueryPerformanceCounter(&g_cost.firstCounter);
        g_cost.firstTicks = Ticks();
        RegisterListClass();
    } else if (reason == DLL_PROCESS_DETACH) {
        // Windows does not remove a class when the DLL that registered it is unloaded, and its
        // procedure would then point at code that is gone.
        UnregisterClassA(kClassName, instance);
    }
    return TRUE;
}

// ----- the control

HWND CreateListClientEx(HINSTANCE instance, HWND parent, int) {
    if (!parent) return nullptr;
    RECT client = {};
    GetClientRect(parent, &client);
    // Fills the parent's client area as it is now; nothing here follows a later change of size.
    // The parent also becomes the owner that gets the notifications, through the creation data
    // read at WM_NCCREATE.
    return CreateWindowExA(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, client.right,
                           client.bottom, parent, nullptr, instance ? instance : g_instance, nullptr);
}

void SetSuspendedInvalidation(HWND, int) {}

void EnableCellsSelection(HWND list, int enable) {
    const ListCall call;
    // Takes effect with the next selection; the range selected now is left as it is.
    if (ListState* s = State(list)) s->cellSelection = enable != 0;
}

void EnableColumnsDND(HWND, int) {}
void EnableTooltips(HWND, int) {}
void EnableTooltipsDisplay(HWND, int) {}
void ListUseCtrlToSort(HWND, int) {}
void ListShowHeaderButtons(HWND, int) {}
void SetStandardSchema(HWND list) {
    const ListCall call;
    if (list) InvalidateRect(list, nullptr, TRUE);
}
void ScrollIn(HWND, int) {}

BOOL SetLineHeight(HWND list, int first, int second) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return FALSE;
    // The larger of the two heights is used. If neither is positive, the old height stays and the
    // call still succeeds.
    const int height = std::max(first, second);
    if (height > 0) s->lineHeight = height;
    return TRUE;
}

BOOL SetFixed(HWND list, int rows, int columns) {
    const ListCall call;
    ListState* s = State(list);
    if (!s || rows < 0 || columns < 0) return FALSE;
    s->fixedRows = rows;
    s->fixedColumns = columns;
    return TRUE;
}

BOOL GetFixed(HWND list, int* rows, int* columns) {
    const ListCall call;
    ListState* s = State(list);
    if (rows) *rows = s ? s->fixedRows : 0;
    if (columns) *columns = s ? s->fixedColumns : 0;
    return s != nullptr;
}

// ----- columns

BOOL AddColumn(HWND list, int width, const LIST_COLUMN_INFO* info) {
    const ListCall call;
    ListState* s = State(list);
    if (!s || !info || width < 0) return FALSE;
    Column column;
    column.width = width;
    column.info = *info;
    // Added on the right. Rows need no change: their cells and texts are maps that hold only the
    // columns that were set.
    s->columns.push_back(column);
    return TRUE;
}

int GetNColumns(HWND list) {
    const ListCall call;
    ListState* s = State(list);
    return s ? static_cast<int>(s->columns.size()) : 0;
}

int GetColumnWidth(HWND list, int column) {
    const ListCall call;
    ListState* s = State(list);
    if (!s || column < 0 || column >= static_cast<int>(s->columns.size())) return 0;
    return s->columns[static_cast<size_t>(column)].width;
}

int GetXSize(HWND list) {
    const ListCall call;
    ListState* s = State(list);
    return s ? ColumnLeft(*s, static_cast<int>(s->columns.size())) : 0;
}

int GetColumnByPoint(HWND list, POINT point) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return -1;
    // The point comes in screen coordinates, such as GetCursorPos gives.
    ScreenToClient(list, &point);
    return ColumnAt(*s, point.x);
}

// ----- lines

int InsLineWithData(HWND list, void* rowData) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return -1;
    if (!rowData) {
        if (!s->header) {
            s->header = std::make_unique<Row>();
            s->header->header = true;
            Relayout(*s);
        }
        return 0;
    }
    // A row is known by its data pointer, so putting in the same one again refreshes the row
    // instead of adding a second. In a plain list it keeps its place; with filters or sorting it
    // may move or vanish.
    Row* found = FindRow(*s, rowData);
    if (found) {
        if (Plain(*s)) InvalidateFrom(*s, LineOf(*s, found));
        else Relayout(*s);
        return LineOf(*s, found);
    }
    auto row = std::make_unique<Row>();
    row->data = rowData;
    Row* placed = row.get();
    ShowPlacedRow(*s, PlaceRow(*s, std::move(row)));
    // Read after the layout, because a filter may have hidden the new row, in which case this is
    // -1.
    return LineOf(*s, placed);
}

int UpdateLineWithData(HWND list, void* rowData) {
    const ListCall call;
    ListState* s = State(list);
    Row* row = s && rowData ? FindRow(*s, rowData) : nullptr;
    // Unlike InsLineWithData, never adds a row: unknown data gives -1. A row that a filter hides
    // also ends with -1, but after the layout was renewed.
    if (!row) return -1;
    if (Plain(*s)) InvalidateFrom(*s, LineOf(*s, row));
    else Relayout(*s);
    return LineOf(*s, row);
}

int DelLineWithData(HWND list, void* rowData) {
    const ListCall call;
    ListState* s = State(list);
    if (!s || !rowData) return -1;
    Row* row = FindRow(*s, rowData);
    if (!row) return -1;
    const int line = LineOf(*s, row);
    // The pointers to the row are dropped while it still exists; erasing it from `rows` deletes
    // it.
    if (s->selected == row) s->selected = nullptr;
    s->multi.erase(std::remove(s->multi.begin(), s->multi.end(), row), s->multi.end());
    s->byData.erase(rowData);
    const size_t at = static_cast<size_t>(line);
    if (Plain(*s) && line >= (s->header ? 1 : 0) && at < s->lines.size() && s->lines[at] == row) {
        s->lines.erase(s->lines.begin() + static_cast<std::ptrdiff_t>(at));
        s->rows.erase(s->rows.begin() + static_cast<std::ptrdiff_t>(at - (s->header ? 1 : 0)));
        Renumber(*s, at);
        InvalidateFrom(*s, line);
        return line;
    }
    // `lines` keeps the deleted row's pointer for a moment. That does no harm because Relayout
    // builds from `rows` and clears `lines` without following its pointers.
    s->rows.erase(std::find_if(s->rows.begin(), s->rows.end(), [&](const auto& r) { return r.get() == row; }));
    Relayout(*s);
    return line;
}

void DelLines(HWND list, int first, int count) {
    const ListCall call;
    ListState* s = State(list);
    if (!s || first < 0) return;
    const int total = static_cast<int>(s->lines.size());
    const int last = count < 0 ? total : std::min(total, first + count);
    std::set<Row*> gone;
    for (int line = first; line < last; ++line) gone.insert(s->lines[static_cast<size_t>(line)]);
    // Has to run before `rows` is trimmed, since the key is read from the row itself. Rows hidden
    // by a filter have no line and so are not deleted.
    for (Row* row : gone) {
        if (!row->header) s->byData.erase(row->data);
    }
    if (s->header && gone.count(s->header.get())) s->header.reset();
    if (gone.count(s->selected)) s->selected = nullptr;
    s->multi.clear();
    s->rows.erase(std::remove_if(s->rows.begin(), s->rows.end(), [&](const auto& r) { return gone.count(r.get()) > 0; }),
                  s->rows.end());
    s->cells = CELL_RANGE{-1, -1, -1, -1};
    Relayout(*s);
}

void SetRowDataCallBack(HWND list, int line, ListCellCallback callback) {
    const ListCall call;
    ListState* s = State(list);
    Row* row = s ? LineRow(*s, line) : nullptr;
    if (!row || row->header) return;
    row->callback = callback;
}

int GetNRows(HWND list) {
    const ListCall call;
    ListState* s = State(list);
    // Counts the lines shown: the header is included, and rows hidden by a filter are not.
    return s ? static_cast<int>(s->lines.size()) : 0;
}

int GetDefaultIndex(HWND list, void* rowData) {
    const ListCall call;
    ListState* s = State(list);
    return s && rowData ? LineOf(*s, FindRow(*s, rowData)) : -1;
}

void* GetUserDataByCurrentRow(HWND list, int line) {
    const ListCall call;
    ListState* s = State(list);
    Row* row = s ? LineRow(*s, line) : nullptr;
    // The header's data is null, so the answer for it is the same as for a line that does not
    // exist.
    return row ? row->data : nullptr;
}

BOOL SetData(HWND list, int line, int column, const char* text) {
    const ListCall call;
    ListState* s = State(list);
    Row* row = s ? LineRow(*s, line) : nullptr;
    if (!row || column < 0 || column >= static_cast<int>(s->columns.size())) return FALSE;
    // The text belongs to the row and not to the line number, so it moves along when the list is
    // sorted. Null is stored as an empty text, which still comes before the callbacks. On the
    // header line this sets the column's caption.
    row->texts[column] = text ? text : "";
    InvalidateFrom(*s, line);
    return TRUE;
}

BOOL GetCellText(HWND list, int line, int column, char* text, int size) {
    const ListCall call;
    ListState* s = State(list);
    if (!text || size <= 0) return FALSE;
    // Done before the other checks, so the caller has a valid empty string even when FALSE is
    // returned.
    text[0] = '\0';
    Row* row = s ? LineRow(*s, line) : nullptr;
    if (!row || column < 0 || column >= static_cast<int>(s->columns.size())) return FALSE;
    snprintf(text, static_cast<size_t>(size), "%s", CellText(*s, row, line, column, nullptr, nullptr, nullptr).c_str());
    return TRUE;
}

BOOL GetItemRect(HWND list, int line, int column, RECT* rect) {
    const ListCall call;
    ListState* s = State(list);
    if (!s || !rect || !LineRow(*s, line) || column < 0 || column >= static_cast<int>(s->columns.size())) return FALSE;
    const int height = s->lineHeight > 0 ? s->lineHeight : 18;
    // The full cell in client coordinates, laid out as Paint does but without the text margins.
    rect->left = ColumnLeft(*s, column);
    rect->right = rect->left + s->columns[static_cast<size_t>(column)].width;
    rect->top = line * height;
    rect->bottom = rect->top + height;
    return TRUE;
}

// ----- properties and styles

BOOL SetProperty(HWND list, int row, int column, int id, int64_t value) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return FALSE;
    if (row > 0 && column < 0 && id == kListPropData) return FALSE;  // a line's data is its own
    const bool done = SetValue(ScopeProps(*s, row, column), id, value);
    if (done) Invalidate(*s);
    return done;
}

int64_t GetProperty(HWND list, int row, int column, int id) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return kListNoValue;
    int64_t value = kListNoValue;
    // The whole list is read directly; the other scopes go through Lookup, so asking for a line,
    // column or cell gives the value in force there, which may come from a wider scope.
    if (row < 0 && column < 0) {
        auto it = s->all.values.find(id);
        return it != s->all.values.end() ? it->second : kListNoValue;
    }
    Row* line = row >= 0 ? LineRow(*s, row) : nullptr;
    if (row >= 0 && !line) return kListNoValue;
    return Lookup(*s, line, column, id, &value) ? value : kListNoValue;
}

BOOL SetPropertyWithData(HWND list, void* rowData, int column, int id, int64_t value) {
    const ListCall call;
    ListState* s = State(list);
    Row* row = s && rowData ? FindRow(*s, rowData) : nullptr;
    if (!row || id == kListPropData) return FALSE;
    if (column < 0) row->props.values[id] = value;
    else row->cells[column].values[id] = value;
    // Works for a row hidden by a filter too: the value is stored, and line -1 simply draws
    // nothing.
    InvalidateFrom(*s, LineOf(*s, row));
    return TRUE;
}

BOOL ResetPropertyWithData(HWND list, void* rowData, int column, int id) {
    const ListCall call;
    ListState* s = State(list);
    Row* row = s && rowData ? FindRow(*s, rowData) : nullptr;
    if (!row) return FALSE;
    // Taking the value out lets the wider scopes show through again, which setting it to 0 would
    // not do.
    if (column < 0) row->props.values.erase(id);
    else row->cells[column].values.erase(id);
    InvalidateFrom(*s, LineOf(*s, row));
    return TRUE;
}

int64_t GetPropertyWithData(HWND list, void* rowData, int column, int id) {
    const ListCall call;
    ListState* s = State(list);
    Row* row = s && rowData ? FindRow(*s, rowData) : nullptr;
    // A hidden row reports no value, although SetPropertyWithData stores values for it.
    if (!row || LineOf(*s, row) < 0) return kListNoValue;
    int64_t value = kListNoValue;
    return Lookup(*s, row, column, id, &value) ? value : kListNoValue;
}

BOOL SetStyle(HWND list, int row, int column, int mask, int value) {
    const ListCall call;
    ListState* s = State(list);
    Props* props = s ? ScopeProps(*s, row, column) : nullptr;
    if (!props) return FALSE;
    // Changes just the bits in the mask: style 0101 with mask 0110 and value 0010 keeps 0001 and
    // becomes 0011.
    props->style = (props->style & ~mask) | (value & mask);
    Invalidate(*s);
    return TRUE;
}

int GetStyle(HWND list, int row, int column) {
    const ListCall call;
    ListState* s = State(list);
    Props* props = s ? ScopeProps(*s, row, column) : nullptr;
    // Gives the style of exactly this scope. Styles are not inherited as properties are, so a cell
    // without one gives 0 even if its column has one.
    return props ? props->style : 0;
}

BOOL SetStyleEx(HWND list, const LIST_STYLE_RULE* rule) {
    const ListCall call;
    ListState* s = State(list);
    if (!s || !rule) return FALSE;
    s->rules.push_back(*rule);
    return TRUE;
}

// ----- selection

int GetSelection(HWND list) {
    const ListCall call;
    ListState* s = State(list);
    return s && s->selected ? LineOf(*s, s->selected) : -1;
}

void SetSelection(HWND list, int line, int) {
    const ListCall call;
    ListState* s = State(list);
    Row* row = s ? LineRow(*s, line) : nullptr;
    if (!row || row->header) return;
    // Goes the same way as a click, so the owner gets the selection notification from this call as
    // well.
    Select(*s, row, s->cellSelection ? 1 : 0);
}

void SetSelectionWithData(HWND list, void* rowData) {
    const ListCall call;
    ListState* s = State(list);
    Row* row = s && rowData ? FindRow(*s, rowData) : nullptr;
    if (row && LineOf(*s, row) > 0) Select(*s, row, s->cellSelection ? 1 : 0);
}

BOOL GetSelectedCells(HWND list, CELL_RANGE* range) {
    const ListCall call;
    ListState* s = State(list);
    if (!range) return FALSE;
    *range = s ? s->cells : CELL_RANGE{-1, -1, -1, -1};
    // The range is filled in either way; the result tells whether it holds a selection.
    return s && s->cells.firstRow >= 0;
}

int GetSelectedItems(HWND list, int* lines, int size) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return 0;
    int count = 0;
    for (Row* row : s->multi) {
        const int line = LineOf(*s, row);
        if (line <= 0) continue;
        // Counting goes on when the array is full or null: with 5 rows selected and room for 3,
        // three lines are written and 5 is returned, so a first call without an array gives the
        // size needed.
        if (lines && count < size) lines[count] = line;
        ++count;
    }
    return count;
}

void SimListSelectLines(HWND list, const int* lines, int count) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return;
    s->multi.clear();
    for (int i = 0; lines && i < count; ++i) {
        Row* row = LineRow(*s, lines[i]);
        if (row && !row->header) s->multi.push_back(row);
    }
    s->selected = s->multi.empty() ? nullptr : s->multi.front();
    const int first = s->selected ? LineOf(*s, s->selected) : -1;
    int last = first;
    for (Row* row : s->multi) last = std::max(last, LineOf(*s, row));
    s->cells = first > 0 ? CELL_RANGE{first, last, 0, static_cast<int>(s->columns.size()) - 1} : CELL_RANGE{-1, -1, -1, -1};
    Invalidate(*s);
}

void SimListCost(SIM_LIST_COST* cost) {
    if (!cost) return;
    *cost = SIM_LIST_COST{0, 0};
    // The fields belong to the counted thread; any other gets zeros. There is no ListCall here, so
    // asking does not add to the count.
    if (!Counting()) return;
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    const int64_t ticks = Ticks() - g_cost.firstTicks;
    const double seconds = static_cast<double>(counter.QuadPart - g_cost.firstCounter.QuadPart) /
                           static_cast<double>(frequency.QuadPart);
    cost->calls = g_cost.calls;
    // The rate comes from the whole span since loading: with 6,000,000,000 ticks passed in 2
    // seconds, 3,000,000 ticks inside the library are 0.001 seconds. The longer the library has
    // been loaded, the less the gap between reading the two clocks matters.
    cost->seconds = ticks > 0 ? static_cast<double>(g_cost.ticks) * seconds / static_cast<double>(ticks) : 0;
}

// ----- header actions of a user

BOOL SimListDragColumn(HWND list, int from, int to) {
    const ListCall call;
    ListState* s = State(list);
    const int count = s ? static_cast<int>(s->columns.size()) : 0;
    if (!s || from < 0 || from >= count || to < 0 || to >= count) return FALSE;
    // Copied before the erase. `to` is the place in the finished order: moving 1 to 3 turns A B C
    // D into A C D B.
    Column column = s->columns[static_cast<size_t>(from)];
    s->columns.erase(s->columns.begin() + from);
    s->columns.insert(s->columns.begin() + to, column);
    // The column's own properties travel inside Column, but cell values and texts are keyed by
    // position and must be moved in the same way.
    ForEachRow(*s, [&](Row& row) {
        MoveColumnKey(row.cells, from, to);
        MoveColumnKey(row.texts, from, to);
    });
    Invalidate(*s);
    LIST_NOTIFY n = NewNotify();
    n.sourceColumn = from;
    n.targetColumn = to;
    Notify(*s, kListNotifyColumnMoved, n);
    return TRUE;
}

BOOL SimListRemoveColumn(HWND list, int column) {
    const ListCall call;
    ListState* s = State(list);
    if (!s || column < 0 || column >= static_cast<int>(s->columns.size())) return FALSE;
    LIST_NOTIFY n = NewNotify();
    n.sourceColumn = column;
    // The owner decides: an answer of 0 keeps the column, and so does having no one to ask.
    if (!Notify(*s, kListNotifyColumnRemove, n)) return FALSE;
    s = State(list);  // the owner may have rebuilt or destroyed the list meanwhile
    if (!s || column >= static_cast<int>(s->columns.size())) return FALSE;
    s->columns.erase(s->columns.begin() + column);
    ForEachRow(*s, [&](Row& row) {
        RemoveColumnKey(row.cells, column);
        RemoveColumnKey(row.texts, column);
    });
    Invalidate(*s);
    return TRUE;
}

int SimListFitColumn(HWND list, int column) {
    const ListCall call;
    ListState* s = State(list);
    if (!s || column < 0 || column >= static_cast<int>(s->columns.size())) return -1;
    // Each line's text measured in the font it is drawn in, with the margins Paint leaves on its sides.
    HDC dc = GetDC(s->window);
    int widest = 0;
    // Measures the header and all shown lines, also those below the client area, so the cost grows
    // with the list.
    for (size_t line = 0; line < s->lines.size(); ++line) {
        const Row* row = s->lines[line];
        int64_t font = 0;
        HGDIOBJ previous = Lookup(*s, row, column, kListPropFont, &font) && font ? SelectObject(dc, reinterpret_cast<HFONT>(font)) : nullptr;
        const std::string text = CellText(*s, row, static_cast<int>(line), column, nullptr, nullptr, nullptr);
        SIZE size = {};
        int left = 0, right = 0;
        CellMargins(*s, row, column, &left, &right);
        if (GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size)) {
            widest = std::max<int>(widest, size.cx + left + right);
        }
        if (previous) SelectObject(dc, previous);
    }
    ReleaseDC(s->window, dc);
    Column& fitted = s->columns[static_cast<size_t>(column)];
    // Only ever widens: a widest text of 82 makes a column of 60 wide 86, while one of 40 leaves
    // it at 60.
    fitted.width = std::max(fitted.width, widest + 4);
    Invalidate(*s);
    return fitted.width;
}

// ----- sorting, filters and formattings

BOOL ListSortEnable(HWND list, ListCellCallback callback, void* context) {
    const ListCall call;
    ListState* s = State(list);
    // Null is refused and the present callback stays. The lines are not laid out here;
    // ListSetSortFields does that.
    if (!s || !callback) return FALSE;
    s->sortCallback = callback;
    s->sortContext = context;
    return TRUE;
}

BOOL ListDefSortEnableEx(HWND list, ListCompareCallback callback, void* context, int, int) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return FALSE;
    // Rows already in the list are not put in the new order, and PlaceRow's halving relies on
    // `rows` being in it, so the callback has to be set before the rows go in.
    s->compareCallback = callback;
    s->compareContext = context;
    return TRUE;
}

BOOL ListFilteringEnable(HWND list, ListCellCallback callback, void* context) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return FALSE;
    s->filterCallback = callback;
    s->filterContext = context;
    // Laid out at once, since the callback alone can change which rows show: null switches
    // filtering off and brings hidden rows back.
    Relayout(*s);
    return TRUE;
}

BOOL ListFormattingEnable(HWND list, ListCellCallback callback, void* context) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return FALSE;
    s->formatCallback = callback;
    s->formatContext = context;
    return TRUE;
}

int ListGetSortFields(HWND list, int count, LIST_SORT_FIELD* fields) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return 0;
    for (int i = 0; fields && i < count && i < static_cast<int>(s->sortFields.size()); ++i) {
        fields[i] = s->sortFields[static_cast<size_t>(i)];
    }
    // The full number, however many were copied, so a call without an array tells how much room is
    // needed. The getters for filters and formattings do the same.
    return static_cast<int>(s->sortFields.size());
}

void ListSetSortFields(HWND list, int count, const LIST_SORT_FIELD* fields) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return;
    // A count of 0 or a null array leaves no fields, which returns the list to its default order.
    // The first field given weighs most; fields naming a column that does not exist are dropped.
    s->sortFields.clear();
    for (int i = 0; fields && i < count; ++i) {
        if (fields[i].column >= 0 && fields[i].column < static_cast<int>(s->columns.size())) s->sortFields.push_back(fields[i]);
    }
    Relayout(*s);
}

int ListGetFiltersEx2(HWND list, int count, LIST_FILTER* filters) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return 0;
    for (int i = 0; filters && i < count && i < static_cast<int>(s->filters.size()); ++i) {
        // The caller gets copies of its own and must free each with FreeFilter; changing one has
        // no effect until it is set again.
        filters[i] = CopyFilter(s->filters[static_cast<size_t>(i)]);
    }
    return static_cast<int>(s->filters.size());
}

void ListSetFiltersEx2(HWND list, int count, const LIST_FILTER* filters) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return;
    for (Filter* f : s->filters) delete f;
    s->filters.clear();
    for (int i = 0; filters && i < count; ++i) {
        // The list keeps copies, so the caller's filters remain its own to free.
        if (filters[i]) s->filters.push_back(CopyFilter(static_cast<const Filter*>(filters[i])));
    }
    Relayout(*s);
}

int ListGetFormattingEx2(HWND list, int count, LIST_FORMATTING* formattings) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return 0;
    for (int i = 0; formattings && i < count && i < static_cast<int>(s->formattings.size()); ++i) {
        formattings[i] = CopyFormatting(s->formattings[static_cast<size_t>(i)]);
    }
    return static_cast<int>(s->formattings.size());
}

void ListSetFormattingEx2(HWND list, int count, const LIST_FORMATTING* formattings) {
    const ListCall call;
    ListState* s = State(list);
    if (!s) return;
    for (Formatting* f : s->formattings) delete f;
    s->formattings.clear();
    for (int i = 0; formattings && i < count; ++i) {
        if (formattings[i]) s->formattings.push_back(CopyFormatting(static_cast<const Formatting*>(formattings[i])));
    }
    // Formattings do not decide which rows show or in what order, so a redraw is enough where
    // filters need a new layout.
    Invalidate(*s);
}

LIST_CONDITION CreateCondition(int type, int compareType, const char* value, int dataSourceIndex) {
    auto* c = new Condition;
    c->type = type;
    c->compare = compareType;
    // Cuts a value longer than 255 characters and ends it with a zero; null becomes an empty
    // value. The condition belongs to the caller until it is given to a filter or formatting.
    snprintf(c->value, sizeof c->value, "%s", value ? value : "");
    c->dataSource = dataSourceIndex;
    return c;
}

void FreeCondition(LIST_CONDITION condition) { delete static_cast<Condition*>(condition); }
int GetConditionType(LIST_CONDITION c) { return c ? static_cast<Condition*>(c)->type : -1; }
int GetConditionCompareType(LIST_CONDITION c) { return c ? static_cast<Condition*>(c)->compare : 0; }
// Points into the condition itself, so it is valid only as long as that exists.
const char* GetConditionValue(LIST_CONDITION c) { return c ? static_cast<Condition*>(c)->value : ""; }
int GetConditionDataSourceIndex(LIST_CONDITION c) { return c ? static_cast<Condition*>(c)->dataSource : -1; }

// A new filter is disabled, uses "and" and has no conditions. RowShown passes over it until it is
// both enabled and given conditions.
LIST_FILTER CreateFilter(int type) {
    auto* f = new Filter;
    f->type = type;
    return f;
}

void FreeFilter(LIST_FILTER filter) { delete static_cast<Filter*>(filter); }
int GetFilterType(LIST_FILTER f) { return f ? static_cast<Filter*>(f)->type : 0; }
int GetFilterField(LIST_FILTER f) { return f ? static_cast<Filter*>(f)->field : -1; }
void SetFilterField(LIST_FILTER f, int column) {
    if (f) static_cast<Filter*>(f)->field = column;
}
int IsFilterEnabled(LIST_FILTER f) { return f ? static_cast<Filter*>(f)->enabled : 0; }
void SetFilterEnabled(LIST_FILTER f, int enabled) {
    if (f) static_cast<Filter*>(f)->enabled = enabled;
}
int FilterUsesOrLogic(LIST_FILTER f) { return f ? static_cast<Filter*>(f)->orLogic : 0; }
void FilterUseOrLogic(LIST_FILTER f, int orLogic) {
    if (f) static_cast<Filter*>(f)->orLogic = orLogic;
}
uint64_t GetFilterConditionNum(LIST_FILTER f) { return f ? static_cast<Filter*>(f)->conditions.size() : 0; }
LIST_CONDITION GetFilterCondition(LIST_FILTER f, uint64_t index) {
    if (!f || index >= static_cast<Filter*>(f)->conditions.size()) return nullptr;
    // Still the filter's own condition, not a copy: the caller must not free it, and it goes when
    // the filter does or gets new conditions.
    return static_cast<Filter*>(f)->conditions[static_cast<size_t>(index)];
}
void FilterSetConditions(LIST_FILTER f, const LIST_CONDITION* conditions, uint64_t count) {
    auto* filter = static_cast<Filter*>(f);
    if (!filter) return;
    // The filter takes over the conditions it is given, so the caller must not free them
    // afterwards. The old ones are deleted first, which is why the new ones must not be pointers
    // got from GetFilterCondition on the same filter.
    for (Condition* c : filter->conditions) delete c;
    filter->conditions.clear();
    for (uint64_t i = 0; conditions && i < count; ++i) {
        if (conditions[i]) filter->conditions.push_back(static_cast<Condition*>(conditions[i]));
    }
}

LIST_FORMATTING CreateFormatting(int type) {
    auto* f = new Formatting;
    f->type = type;
    return f;
}

void FreeFormatting(LIST_FORMATTING f) { delete static_cast<Formatting*>(f); }
int GetFormattingType(LIST_FORMATTING f) { return f ? static_cast<Formatting*>(f)->type : 0; }
int GetFormattingField(LIST_FORMATTING f) { return f ? static_cast<Formatting*>(f)->field : -1; }
void SetFormattingField(LIST_FORMATTING f, int column) {
    if (f) static_cast<Formatting*>(f)->field = column;
}
int IsFormattingEnabled(LIST_FORMATTING f) { return f ? static_cast<Formatting*>(f)->enabled : 0; }
void SetFormattingEnabled(LIST_FORMATTING f, int enabled) {
    if (f) static_cast<Formatting*>(f)->enabled = enabled;
}
uint64_t GetFormattingConditionNum(LIST_FORMATTING f) { return f ? static_cast<Formatting*>(f)->conditions.size() : 0; }
LIST_CONDITION GetFormattingCondition(LIST_FORMATTING f, uint64_t index) {
    if (!f || index >= static_cast<Formatting*>(f)->conditions.size()) return nullptr;
    return static_cast<Formatting*>(f)->conditions[static_cast<size_t>(index)];
}
LIST_FORMAT_SETTINGS GetFormattingSettings(LIST_FORMATTING f, uint64_t index) {
    if (!f || index >= static_cast<Formatting*>(f)->settings.size()) return nullptr;
    // Remains the formatting's own, so changes through the setters below act on the formatting
    // directly.
    return static_cast<Formatting*>(f)->settings[static_cast<size_t>(index)];
}
void FormattingSetConditions(LIST_FORMATTING f, const LIST_CONDITION* conditions, const LIST_FORMAT_SETTINGS* settings,
                             uint64_t count) {
    auto* formatting = static_cast<Formatting*>(f);
    if (!formatting) return;
    // As with a filter, the old conditions and settings are deleted first and the new ones are
    // taken over from the caller.
    for (Condition* c : formatting->conditions) delete c;
    for (FormatSettings* s : formatting->settings) delete s;
    formatting->conditions.clear();
    formatting->settings.clear();
    for (uint64_t i = 0; conditions && i < count; ++i) {
        if (!conditions[i]) continue;
        formatting->conditions.push_back(static_cast<Condition*>(conditions[i]));
        // A condition without settings gets default ones, so that both vectors keep the same
        // length and one index fits both.
        FormatSettings* s = settings && settings[i] ? static_cast<FormatSettings*>(settings[i]) : new FormatSettings;
        formatting->settings.push_back(s);
    }
}

LIST_FORMAT_SETTINGS CreateFormatSettings() { return new FormatSettings; }
void FreeFormatSettings(LIST_FORMAT_SETTINGS s) { delete static_cast<FormatSettings*>(s); }
COLORREF GetFormattingBackColor(LIST_FORMAT_SETTINGS s) { return s ? static_cast<FormatSettings*>(s)->back : 0; }
void SetFormattingBackColor(LIST_FORMAT_SETTINGS s, COLORREF c) {
    if (s) static_cast<FormatSettings*>(s)->back = c;
}
COLORREF GetFormattingForeColor(LIST_FORMAT_SETTINGS s) { return s ? static_cast<FormatSettings*>(s)->fore : 0; }
void SetFormattingForeColor(LIST_FORMAT_SETTINGS s, COLORREF c) {
    if (s) static_cast<FormatSettings*>(s)->fore = c;
}
COLORREF GetFormattingSelBackColor(LIST_FORMAT_SETTINGS s) { return s ? static_cast<FormatSettings*>(s)->selBack : 0; }
void SetFormattingSelBackColor(LIST_FORMAT_SETTINGS s, COLORREF c) {
    if (s) static_cast<FormatSettings*>(s)->selBack = c;
}
COLORREF GetFormattingSelForeColor(LIST_FORMAT_SETTINGS s) { return s ? static_cast<FormatSettings*>(s)->selFore : 0; }
void SetFormattingSelForeColor(LIST_FORMAT_SETTINGS s, COLORREF c) {
    if (s) static_cast<FormatSettings*>(s)->selFore = c;
}
void GetFormattingFont(LIST_FORMAT_SETTINGS s, LOGFONTA* font) {
    // Copies the font; without settings the caller gets a zeroed LOGFONTA rather than leftovers in
    // its own.
    if (font) *font = s ? static_cast<FormatSettings*>(s)->font : LOGFONTA{};
}
void SetFormattingFont(LIST_FORMAT_SETTINGS s, const LOGFONTA* font) {
    if (s && font) {
        static_cast<FormatSettings*>(s)->font = *font;
        // Makes sure the face name ends within its array, whatever the caller passed.
        static_cast<FormatSettings*>(s)->font.lfFaceName[LF_FACESIZE - 1] = '\0';
    }
}
int IsFormattingAppliedToRow(LIST_FORMAT_SETTINGS s) { return s ? static_cast<FormatSettings*>(s)->wholeRow : 0; }
void FormattingApplyToRow(LIST_FORMAT_SETTINGS s, int wholeRow) {
    if (s) static_cast<FormatSettings*>(s)->wholeRow = wholeRow;
}

// Menu bitmaps are 16 by 16 pixels; each index gets its own pattern so a caller can tell them apart.
HBITMAP ListLoadBitmap4Menu(int index) {
    if (index < 0 || index > 15) return nullptr;
    WORD bits[16];
    // Each row clears one bit, a step further than the row before. For index 3, row 0 is 0xFFF7
    // with bit 3 clear, row 1 clears bit 4 and row 13 wraps round to bit 0. Sixteen indexes give
    // sixteen different starting bits, hence the limit of 15.
    for (int row = 0; row < 16; ++row) bits[row] = static_cast<WORD>(0xFFFF ^ (1u << ((row + index) % 16)));
    // One bit per pixel, so a WORD is exactly one row of 16 pixels. The bitmap is the caller's to
    // delete.
    return CreateBitmap(16, 16, 1, 1, bits);
}
