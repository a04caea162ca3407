// Entries of the terminal's table services: the DDE and ODBC outputs of a table, the right click the
// terminal may take over, and the list's own commands.
#include <cstring>

#include "hostsim.h"

using namespace hostsim;

namespace {

// Entry84 stamps this on the first int of a settings block, and Entry86 puts it first in the saved
// fields. Entry87 refuses saved fields that start with anything else, so changing the value makes
// earlier saved layouts unreadable.
constexpr int32_t kOdbcMarker = 0x0DBC;

// The settings arrive as an untyped block, so fields are reached by byte offset, not by index.
// Nothing is checked here: callers must rule out null first, and the offset must be aligned for an
// int.
int32_t& OdbcInt(void* settings, int offset) { return *reinterpret_cast<int32_t*>(static_cast<uint8_t*>(settings) + offset); }

// A handle is looked up in the map before it is ever dereferenced, so a null, unknown or already
// released one gives nullptr. Every entry below that takes a DDE handle relies on this, apart from
// the release, which erases by key.
SimDdeOutput* Dde(void* output) {
    auto it = Sim().DdeOutputs().find(output);
    return it == Sim().DdeOutputs().end() ? nullptr : it->second.get();
}

// The handle is the object's own address, and the map keeps ownership. The address has to be taken
// before the move, which leaves the local pointer empty. The object lives until Entry168 erases
// it.
void* NewDde(void* view, TableExtentFn extent, TableColumnCountFn columns, TableCellValueFn cell) {
    auto output = std::make_unique<SimDdeOutput>();
    output->view = view;
    output->extent = extent;
    output->columnCount = columns;
    output->cell = cell;
    void* handle = output.get();
    Sim().DdeOutputs()[handle] = std::move(output);
    return handle;
}

// A cell as the terminal publishes it: the text when the table says it is one, else the value.
std::string CellText(const char* text, int isText, double value) {
    if (isText) return text;
    char number[64];
    // Fifteen significant digits hide binary rounding noise: 0.1 prints as 0.1, where seventeen
    // digits would give 0.10000000000000001. Whole numbers come out without a decimal point.
    snprintf(number, sizeof number, "%.15g", value);
    return number;
}

// Reads one line through the table's own callbacks. Without a column count function there are no
// columns, and without a cell function none are read, so either gap gives an empty line and not a
// failure.
std::vector<std::string> ReadDdeLine(const SimDdeOutput& dde, int line) {
    std::vector<std::string> cells;
    const int columns = dde.columnCount ? dde.columnCount(dde.view) : 0;
    for (int column = 0; dde.cell && column < columns; ++column) {
        // The buffer and the text flag start afresh for each column. A cell function that reports
        // text but writes none therefore gives an empty cell, not the text of its neighbour.
        char text[1024] = {};
        int isText = 0;
        const double value = dde.cell(dde.view, nullptr, 0, line, column, text, sizeof text, &isText);
        cells.push_back(CellText(text, isText, value));
    }
    return cells;
}

void Entry81_GetDefaultDdeSettings(void* settings) {
    SIM_RECORD(host_entry::GetDefaultDdeSettings, "");
    // The caller's buffer must hold kDdeSettingsSize bytes, the same limit within which Entry164
    // later looks for the end of the text.
    if (settings) snprintf(static_cast<char*>(settings), kDdeSettingsSize, "%s", "default");
}

// The serialised settings: an int (runs after a restore), then the topic's characters.
int Entry163_CreateDdeOutput(void** output, void* view, TableExtentFn extent, TableRowFilterFn, TableColumnCountFn columns,
                             TableCellValueFn cell, const void* blob, int size) {
    SIM_RECORD(host_entry::CreateDdeOutput, std::to_string(size));
    // This test has to come before NewDde, otherwise the map would own an output whose handle
    // nobody received and nobody could release.
    if (!output) return 0;
    *output = NewDde(view, extent, columns, cell);
    // Four bytes are the least that hold the int, and the test also keeps size - 4 from going
    // negative. A blob of 9 bytes gives the flag and a topic of 5 characters. A shorter or null
    // blob is ignored: the output is still created, with its default settings.
    if (blob && size >= 4) {
        SimDdeOutput* dde = Dde(*output);
        int32_t restore = 0;
        // Copied bytewise because a blob from the caller need not be aligned for an int.
        memcpy(&restore, blob, sizeof restore);
        dde->runAfterRestore = restore != 0;
        dde->topic.assign(static_cast<const char*>(blob) + 4, static_cast<size_t>(size - 4));
    }
    return 1;
}

int Entry164_CreateDdeOutputFromSettings(void** output, void* view, TableExtentFn extent, TableRowFilterFn,
                                         TableColumnCountFn columns, TableCellValueFn cell, const void* settings) {
    SIM_RECORD(host_entry::CreateDdeOutputFromSettings, settings ? Str(static_cast<const char*>(settings)) : "(null)");
    if (!output) return 0;
    *output = NewDde(view, extent, columns, cell);
    // The text may fill the whole settings buffer without a terminator, so the search for its end
    // stops at kDdeSettingsSize. Only the topic is taken from it; the restore flag keeps its
    // default.
    if (settings) Dde(*output)->topic = std::string(static_cast<const char*>(settings), strnlen(static_cast<const char*>(settings), kDdeSettingsSize));
    return 1;
}

// Marks the output as running and takes a full snapshot of the table. The old snapshot is cleared
// first, so starting twice replaces the lines and does not append them. If the extent is not
// known, the output still runs, with nothing published.
int Entry165_StartDdeOutput(void* output, int mode, char* title, char*, int) {
    SIM_RECORD(host_entry::StartDdeOutput, std::to_string(mode) + "|" + Text(title));
    SimDdeOutput* dde = Dde(output);
    if (!dde) return 0;
    dde->running = true;
    dde->published.clear();
    int rows = 0;
    if (dde->extent && dde->extent(dde->view, nullptr, &rows, nullptr, nullptr, nullptr)) {
        for (int line = 0; line < rows; ++line) dde->published.push_back(ReadDdeLine(*dde, line));
    }
    return 1;
}

int Entry166_StopDdeOutput(void* output, int* wasRunning, char*, int) {
    SIM_RECORD(host_entry::StopDdeOutput, "");
    SimDdeOutput* dde = Dde(output);
    // The old state has to be reported before the next line clears it. An unknown handle still
    // writes 0 here, although the call itself then fails.
    if (wasRunning) *wasRunning = dde && dde->running ? 1 : 0;
    if (dde) dde->running = false;
    return dde ? 1 : 0;
}

void Entry168_ReleaseDdeOutput(void* output) {
    SIM_RECORD(host_entry::ReleaseDdeOutput, "");
    // Erasing the map entry destroys the output, since the map is its owner. Later calls with this
    // handle find nothing and return 0; releasing it again does nothing.
    Sim().DdeOutputs().erase(output);
}

int Entry169_DdeRowChanged(void* output, int line, int change, char* error, int errorSize) {
    SIM_RECORD(host_entry::DdeRowChanged, std::to_string(line) + "|" + std::to_string(change));
    SimDdeOutput* dde = Dde(output);
    if (!dde) return 0;
    // A scripted error refuses the notification before anything is stored, so a refused change
    // shows up only in the call record.
    if (!Sim().Script().ddeRowError.empty()) {
        CopyText(Sim().Script().ddeRowError, error, errorSize);
        return 0;
    }
    dde->rowChanges.push_back({line, change});
    // Change 2 is noted without reading the line's cells, so the two lists can differ in length.
    // Changes 1, 2, 1 leave three entries in rowChanges but two in changedRows, and an index into
    // one does not fit the other.
    if (change != 2) dde->changedRows.push_back(ReadDdeLine(*dde, line));
    return 1;
}

int Entry170_IsDdeOutputRunning(void* output) {
    SimDdeOutput* dde = Dde(output);
    return dde && dde->running ? 1 : 0;
}

int Entry171_DdeRunsAfterRestore(void* output) {
    SimDdeOutput* dde = Dde(output);
    return dde && dde->runAfterRestore ? 1 : 0;
}

int Entry172_DdeRunsOnRestart(void* output) {
    SimDdeOutput* dde = Dde(output);
    return dde && dde->runOnRestart ? 1 : 0;
}

// Writes the layout that Entry163 reads: the int, then the topic without a terminator, so the size
// must travel with the blob. A topic of "abc" makes 7 bytes. The block comes from the simulator's
// allocator and has to go back through Entry174, not through the caller's own free.
int Entry173_SerializeDdeSettings(void* output, void** blob, int* size) {
    SIM_RECORD(host_entry::SerializeDdeSettings, "");
    SimDdeOutput* dde = Dde(output);
    if (!dde || !blob || !size) return 0;
    *size = static_cast<int>(4 + dde->topic.size());
    auto* bytes = static_cast<uint8_t*>(Sim().Alloc(static_cast<uint32_t>(*size)));
    const int32_t restore = dde->runAfterRestore ? 1 : 0;
    memcpy(bytes, &restore, sizeof restore);
    memcpy(bytes + 4, dde->topic.data(), dde->topic.size());
    *blob = bytes;
    return 1;
}

void Entry174_FreeDdeSettings(void* blob) {
    SIM_RECORD(host_entry::FreeDdeSettings, "");
    if (blob) Sim().Free(blob);
}

// The running flag lives in the settings block the link points to, not in the simulator, which is
// how Entry85 can later report it from the settings alone. A link without settings is refused
// before anything changes.
int Entry83_StartOdbcOutput(void* link, int mode) {
    SIM_RECORD(host_entry::StartOdbcOutput, std::to_string(mode));
    if (!link) return 0;
    const auto* table = static_cast<const ODBC_TABLE_LINK*>(link);
    void* settings = table->settings;
    if (!settings) return 0;
    OdbcInt(settings, kOdbcRunningOffset) = 1;
    // The captions describe the latest start only. They are collected in shown order, and stay
    // empty when the table gives no count or caption function.
    Sim().OdbcColumns().clear();
    const int64_t count = table->visibleColumnCount ? table->visibleColumnCount(table->view) : 0;
    for (int position = 0; table->visibleCaption && position < count; ++position) {
        Sim().OdbcColumns().push_back(Str(table->visibleCaption(table->view, position)));
    }
    return 1;
}

void Entry84_InitOdbcSettings(void* settings) {
    SIM_RECORD(host_entry::InitOdbcSettings, "");
    // Only the first int is written; the other fields of the block keep whatever the caller had
    // there.
    if (settings) OdbcInt(settings, 0) = kOdbcMarker;
}

int Entry85_StopOdbcOutput(void* settings) {
    SIM_RECORD(host_entry::StopOdbcOutput, "");
    if (!settings) return 0;
    // The flag is read before it is cleared, so the first stop after a start returns 1 and a
    // second one returns 0.
    const int ran = OdbcInt(settings, kOdbcRunningOffset);
    OdbcInt(settings, kOdbcRunningOffset) = 0;
    return ran;
}

// Saves the marker and three options as four ints, 16 bytes in all. The running flag and the table
// link are left out because they belong to the live session. The order must match the one Entry87
// reads.
void Entry86_WriteOdbcSettings(void* settings, int) {
    SIM_RECORD(host_entry::WriteOdbcSettings, "");
    if (!settings) return;
    const int32_t fields[4] = {kOdbcMarker, OdbcInt(settings, kOdbcSendClearOffset), OdbcInt(settings, kOdbcStartAfterRestoreOffset), OdbcInt(settings, kOdbcRestartOffset)};
    // The write goes through the installed function table, the same way a module would reach it,
    // so that entry must be installed before this one is called.
    GetHostEntry<host_entry::WriteStateBytes>(Sim().Functions())(fields, static_cast<int>(sizeof fields));
}

int Entry87_ReadOdbcSettings(void* settings) {
    SIM_RECORD(host_entry::ReadOdbcSettings, "");
    int32_t fields[4] = {};
    // The fields are read into a local array first, so a short read or a wrong marker leaves the
    // settings untouched. The null test stands last, which means the read is attempted even when
    // there are no settings to fill.
    if (GetHostEntry<host_entry::ReadStateBytes>(Sim().Functions())(fields, static_cast<int>(sizeof fields)) != sizeof fields ||
        fields[0] != kOdbcMarker || !settings) {
        return 0;
    }
    OdbcInt(settings, kOdbcSendClearOffset) = fields[1];
    OdbcInt(settings, kOdbcStartAfterRestoreOffset) = fields[2];
    OdbcInt(settings, kOdbcRestartOffset) = fields[3];
    return 1;
}

// Records a row change together with the row's cells when they can be read. The change is kept in
// any case: without settings, link, row or the needed callbacks it is stored with no cells, and so
// is change 3.
void Entry88_OdbcRowChanged(void* settings, void* row, int change) {
    SIM_RECORD(host_entry::OdbcRowChanged, std::to_string(change));
    SimOdbcChange record = {row, change, {}};
    const ODBC_TABLE_LINK* table = nullptr;
    // The link is stored inside the block as a raw pointer, and copying its bytes avoids any
    // demand on the alignment of that offset.
    if (settings) memcpy(&table, static_cast<uint8_t*>(settings) + kOdbcLinkOffset, sizeof table);
    if (table && row && change != 3 && table->visibleColumnCount && table->visibleId && table->cell) {
        const int64_t count = table->visibleColumnCount(table->view);
        for (int position = 1; position < count; ++position) {
            char text[1024] = {};
            int isText = 0;
            // The cell function wants a column's id, not its place on screen, so the position is
            // translated first. Columns that the user has moved therefore still give their own
            // values.
            const int id = static_cast<int>(table->visibleId(table->view, position));
            const double value = table->cell(table->view, id, row, text, 0, &isText);
            record.cells.push_back(CellText(text, isText, value));
        }
    }
    Sim().OdbcChanges().push_back(std::move(record));
}

void Entry175_ReleaseOdbcStatements(void*) { SIM_RECORD(host_entry::ReleaseOdbcStatements, ""); }
void Entry176_ReleaseOdbcConnection(void*) { SIM_RECORD(host_entry::ReleaseOdbcConnection, ""); }

// The terminal's copy: every cell the extent names, rows through the row filter, cells by the table's
// cell function in the scripted mode, tab between cells and a line break after each row, as text on
// the clipboard.
int Entry177_CopyTableToClipboard(void* view, void* context, HWND table, TableExtentFn extent, TableRowFilterFn rowFilter,
                                  TableCellValueFn cell, char* error, int errorSize) {
    const HostScript& script = Sim().Script();
    // The counts start at zero so that the record below has defined numbers even without an extent
    // function. Recording waits until the extent has answered, so failed copies are logged with
    // their counts too.
    int rows = 0, fixedRows = 0, columns = 0, fixedColumns = 0;
    const int known = extent ? extent(view, context, &rows, &fixedRows, &columns, &fixedColumns) : 0;
    SIM_RECORD(host_entry::CopyTableToClipboard, std::to_string(rows) + "|" + std::to_string(fixedRows) + "|" + std::to_string(columns) + "|" +
                          std::to_string(fixedColumns) + "|" + std::to_string(errorSize));
    if (!script.copyError.empty()) {
        CopyText(script.copyError, error, errorSize);
        return 0;
    }
    if (!known || !cell) {
        CopyText("Nothing to copy", error, errorSize);
        return 0;
    }
    std::string text;
    for (int row = 0; row < rows; ++row) {
        // A filtered row is skipped whole, line break included, so it leaves no blank line. Two
        // kept rows of two cells give "1\t2\r\n3\t4\r\n".
        if (rowFilter && !rowFilter(view, row)) continue;
        for (int column = 0; column < columns; ++column) {
            char buffer[1024] = {};
            int isText = 0;
            const double value = cell(view, context, script.copyMode, row, column, buffer, sizeof buffer, &isText);
            if (column > 0) text += '\t';
            if (isText) {
                text += buffer;
            } else {
                char number[64];
                snprintf(number, sizeof number, "%.15g", value);
                text += number;
            }
        }
        text += "\r\n";
    }
    // The simulator's copy is set before the system clipboard is tried. The entry returns 1 even
    // if another program holds that clipboard, and the text can still be read from here.
    Sim().Clipboard() = text;
    if (OpenClipboard(table)) {
        EmptyClipboard();
        // The clipboard needs movable memory, and CF_TEXT needs the terminating NUL, hence the
        // extra byte.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (memory) {
            memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            // On success the system owns the memory and it must not be freed here; only a refused
            // handle is still ours to free.
            if (!SetClipboardData(CF_TEXT, memory)) GlobalFree(memory);
        }
        CloseClipboard();
    }
    return 1;
}

// The terminal's own items of a table's context menu, as the script lists them (ids from 9001 on).
int AddScriptedMenuItems(int entry, HWND, HMENU menu) {
    const std::vector<std::string>& items =
        entry == host_entry::AddTableMenuItems ? Sim().Script().menuItems309 : Sim().Script().menuItems310;
    SIM_RECORD(entry, std::to_string(items.size()));
    // The two entries number their items from separate bases, so both can fill one menu: three
    // items each give 9001 to 9003 and 9101 to 9103. A list of more than 100 items for the first
    // entry would run into the ids of the second.
    int id = entry == host_entry::AddTableMenuItems ? 9001 : 9101;
    for (const std::string& item : items) AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(id++), item.c_str());
    return items.empty() ? 0 : 1;
}
int Entry309_AddTableMenuItems(HWND window, HMENU menu) {
    return AddScriptedMenuItems(host_entry::AddTableMenuItems, window, menu);
}
int Entry310_AddTableMenuItemsEx(HWND window, HMENU menu) {
    return AddScriptedMenuItems(host_entry::AddTableMenuItemsEx, window, menu);
}

int Entry280_TableRightClick(HWND, const void*) {
    SIM_RECORD(host_entry::TableRightClick, "");
    return Sim().Script().hostHandlesRightClick ? 1 : 0;
}

int Entry281_ListCommand(HWND, int commandId) {
    SIM_RECORD(host_entry::ListCommand, std::to_string(commandId));
    return Sim().Script().listCommandResult;
}

void Entry279_ShowContextMenu(HWND, int flag) { SIM_RECORD(host_entry::ShowContextMenu, std::to_string(flag)); }

}  // namespace

// The entries are local to this file, so this table is how they are reached from outside. A new
// entry needs its line here, under the id that its function was written for.
void InstallOutputEntries(HOST_FUNCTION_TABLE& t) {
    SetHostEntry<host_entry::GetDefaultDdeSettings>(t, Entry81_GetDefaultDdeSettings);
    SetHostEntry<host_entry::StartOdbcOutput>(t, Entry83_StartOdbcOutput);
    SetHostEntry<host_entry::InitOdbcSettings>(t, Entry84_InitOdbcSettings);
    SetHostEntry<host_entry::StopOdbcOutput>(t, Entry85_StopOdbcOutput);
    SetHostEntry<host_entry::WriteOdbcSettings>(t, Entry86_WriteOdbcSettings);
    SetHostEntry<host_entry::ReadOdbcSettings>(t, Entry87_ReadOdbcSettings);
    SetHostEntry<host_entry::OdbcRowChanged>(t, Entry88_OdbcRowChanged);
    SetHostEntry<host_entry::CreateDdeOutput>(t, Entry163_CreateDdeOutput);
    SetHostEntry<host_entry::CreateDdeOutputFromSettings>(t, Entry164_CreateDdeOutputFromSettings);
    SetHostEntry<host_entry::StartDdeOutput>(t, Entry165_StartDdeOutput);
    SetHostEntry<host_entry::StopDdeOutput>(t, Entry166_StopDdeOutput);
    SetHostEntry<host_entry::ReleaseDdeOutput>(t, Entry168_ReleaseDdeOutput);
    SetHostEntry<host_entry::DdeRowChanged>(t, Entry169_DdeRowChanged);
    SetHostEntry<host_entry::IsDdeOutputRunning>(t, Entry170_IsDdeOutputRunning);
    SetHostEntry<host_entry::DdeRunsAfterRestore>(t, Entry171_DdeRunsAfterRestore);
    SetHostEntry<host_entry::DdeRunsOnRestart>(t, Entry172_DdeRunsOnRestart);
    SetHostEntry<host_entry::SerializeDdeSettings>(t, Entry173_SerializeDdeSettings);
    SetHostEntry<host_entry::FreeDdeSettings>(t, Entry174_FreeDdeSettings);
    SetHostEntry<host_entry::ReleaseOdbcStatements>(t, Entry175_ReleaseOdbcStatements);
    SetHostEntry<host_entry::CopyTableToClipboard>(t, Entry177_CopyTableToClipboard);
    SetHostEntry<host_entry::AddTableMenuItems>(t, Entry309_AddTableMenuItems);
    SetHostEntry<host_entry::AddTableMenuItemsEx>(t, Entry310_AddTableMenuItemsEx);
    SetHostEntry<host_entry::ReleaseOdbcConnection>(t, Entry176_ReleaseOdbcConnection);
    SetHostEntry<host_entry::ShowContextMenu>(t, Entry279_ShowContextMenu);
    SetHostEntry<host_entry::TableRightClick>(t, Entry280_TableRightClick);
    SetHostEntry<host_entry::ListCommand>(t, Entry281_ListCommand);
}
