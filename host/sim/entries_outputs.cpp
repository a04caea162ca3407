// Entries of the terminal's table services: the DDE and ODBC outputs of a table, the right click the
// terminal may take over, and the list's own commands.
#include <cstring>

#include "hostsim.h"

using namespace hostsim;

namespace {

constexpr int32_t kOdbcMarker = 0x0DBC;

// The terminal's view of the 128-byte link record through which its ODBC output reads a table.
struct ODBC_LINK_VIEW {
    int32_t size;
    int32_t reserved;
    HWND table;
    HWND list;
    void* settings;
    void* view;
    int64_t (*visibleColumnCount)(void* view);
    double (*cell)(void* view, int columnId, void* row, char* text, int mode, int* isText);
    const char* (*visibleCaption)(void* view, int position);
    int64_t (*visibleId)(void* view, int position);
};
static_assert(offsetof(ODBC_LINK_VIEW, cell) == 48 && offsetof(ODBC_LINK_VIEW, visibleId) == 64, "link record");

int32_t& OdbcInt(void* settings, int offset) { return *reinterpret_cast<int32_t*>(static_cast<uint8_t*>(settings) + offset); }

SimDdeOutput* Dde(void* output) {
    auto it = Sim().DdeOutputs().find(output);
    return it == Sim().DdeOutputs().end() ? nullptr : it->second.get();
}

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
    snprintf(number, sizeof number, "%.15g", value);
    return number;
}

std::vector<std::string> ReadDdeLine(const SimDdeOutput& dde, int line) {
    std::vector<std::string> cells;
    const int columns = dde.columnCount ? dde.columnCount(dde.view) : 0;
    for (int column = 0; dde.cell && column < columns; ++column) {
        char text[1024] = {};
        int isText = 0;
        const double value = dde.cell(dde.view, nullptr, 0, line, column, text, sizeof text, &isText);
        cells.push_back(CellText(text, isText, value));
    }
    return cells;
}

void Entry81_GetDefaultDdeSettings(void* settings) {
    Sim().Record(81, "");
    if (settings) snprintf(static_cast<char*>(settings), kDdeSettingsSize, "%s", "default");
}

// The serialised settings: an int (runs after a restore), then the topic's characters.
int Entry163_CreateDdeOutput(void** output, void* view, TableExtentFn extent, TableRowFilterFn, TableColumnCountFn columns,
                             TableCellValueFn cell, const void* blob, int size) {
    Sim().Record(163, std::to_string(size));
    if (!output) return 0;
    *output = NewDde(view, extent, columns, cell);
    if (blob && size >= 4) {
        SimDdeOutput* dde = Dde(*output);
        int32_t restore = 0;
        memcpy(&restore, blob, sizeof restore);
        dde->runAfterRestore = restore != 0;
        dde->topic.assign(static_cast<const char*>(blob) + 4, static_cast<size_t>(size - 4));
    }
    return 1;
}

int Entry164_CreateDdeOutputFromSettings(void** output, void* view, TableExtentFn extent, TableRowFilterFn,
                                         TableColumnCountFn columns, TableCellValueFn cell, const void* settings) {
    Sim().Record(164, settings ? Str(static_cast<const char*>(settings)) : "(null)");
    if (!output) return 0;
    *output = NewDde(view, extent, columns, cell);
    if (settings) Dde(*output)->topic = std::string(static_cast<const char*>(settings), strnlen(static_cast<const char*>(settings), kDdeSettingsSize));
    return 1;
}

int Entry165_StartDdeOutput(void* output, int mode, char* title, char*, int) {
    Sim().Record(165, std::to_string(mode) + "|" + Text(title));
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
    Sim().Record(166, "");
    SimDdeOutput* dde = Dde(output);
    if (wasRunning) *wasRunning = dde && dde->running ? 1 : 0;
    if (dde) dde->running = false;
    return dde ? 1 : 0;
}

void Entry168_ReleaseDdeOutput(void* output) {
    Sim().Record(168, "");
    Sim().DdeOutputs().erase(output);
}

int Entry169_DdeRowChanged(void* output, int line, int change, char* error, int errorSize) {
    Sim().Record(169, std::to_string(line) + "|" + std::to_string(change));
    SimDdeOutput* dde = Dde(output);
    if (!dde) return 0;
    if (!Sim().Script().ddeRowError.empty()) {
        CopyText(Sim().Script().ddeRowError, error, errorSize);
        return 0;
    }
    dde->rowChanges.push_back({line, change});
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

int Entry173_SerializeDdeSettings(void* output, void** blob, int* size) {
    Sim().Record(173, "");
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
    Sim().Record(174, "");
    if (blob) Sim().Free(blob);
}

int Entry83_StartOdbcOutput(void* link, int mode) {
    Sim().Record(83, std::to_string(mode));
    if (!link) return 0;
    void* settings = nullptr;
    memcpy(&settings, static_cast<uint8_t*>(link) + 24, sizeof settings);
    if (!settings) return 0;
    OdbcInt(settings, 108) = 1;
    const auto* table = static_cast<const ODBC_LINK_VIEW*>(link);
    Sim().OdbcColumns().clear();
    const int64_t count = table->visibleColumnCount ? table->visibleColumnCount(table->view) : 0;
    for (int position = 0; table->visibleCaption && position < count; ++position) {
        Sim().OdbcColumns().push_back(Str(table->visibleCaption(table->view, position)));
    }
    return 1;
}

void Entry84_InitOdbcSettings(void* settings) {
    Sim().Record(84, "");
    if (settings) OdbcInt(settings, 0) = kOdbcMarker;
}

int Entry85_StopOdbcOutput(void* settings) {
    Sim().Record(85, "");
    if (!settings) return 0;
    const int ran = OdbcInt(settings, 108);
    OdbcInt(settings, 108) = 0;
    return ran;
}

void Entry86_WriteOdbcSettings(void* settings, int) {
    Sim().Record(86, "");
    if (!settings) return;
    const int32_t fields[4] = {kOdbcMarker, OdbcInt(settings, 136), OdbcInt(settings, 144), OdbcInt(settings, 148)};
    GetHostEntry<62>(Sim().Functions())(fields, static_cast<int>(sizeof fields));
}

int Entry87_ReadOdbcSettings(void* settings) {
    Sim().Record(87, "");
    int32_t fields[4] = {};
    if (GetHostEntry<63>(Sim().Functions())(fields, static_cast<int>(sizeof fields)) != sizeof fields ||
        fields[0] != kOdbcMarker || !settings) {
        return 0;
    }
    OdbcInt(settings, 136) = fields[1];
    OdbcInt(settings, 144) = fields[2];
    OdbcInt(settings, 148) = fields[3];
    return 1;
}

void Entry88_OdbcRowChanged(void* settings, void* row, int change) {
    Sim().Record(88, std::to_string(change));
    SimOdbcChange record = {row, change, {}};
    const ODBC_LINK_VIEW* table = nullptr;
    if (settings) memcpy(&table, static_cast<uint8_t*>(settings) + 288, sizeof table);
    if (table && row && change != 3 && table->visibleColumnCount && table->visibleId && table->cell) {
        const int64_t count = table->visibleColumnCount(table->view);
        for (int position = 1; position < count; ++position) {
            char text[1024] = {};
            int isText = 0;
            const int id = static_cast<int>(table->visibleId(table->view, position));
            const double value = table->cell(table->view, id, row, text, 0, &isText);
            record.cells.push_back(CellText(text, isText, value));
        }
    }
    Sim().OdbcChanges().push_back(std::move(record));
}

void Entry175_ReleaseOdbcStatements(void*) { Sim().Record(175, ""); }
void Entry176_ReleaseOdbcConnection(void*) { Sim().Record(176, ""); }

// The terminal's copy: every cell the extent names, rows through the row filter, cells by the table's
// cell function in the scripted mode, tab between cells and a line break after each row, as text on
// the clipboard.
int Entry177_CopyTableToClipboard(void* view, void* context, HWND table, TableExtentFn extent, TableRowFilterFn rowFilter,
                                  TableCellValueFn cell, char* error, int errorSize) {
    const HostScript& script = Sim().Script();
    int rows = 0, fixedRows = 0, columns = 0, fixedColumns = 0;
    const int known = extent ? extent(view, context, &rows, &fixedRows, &columns, &fixedColumns) : 0;
    Sim().Record(177, std::to_string(rows) + "|" + std::to_string(fixedRows) + "|" + std::to_string(columns) + "|" +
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
    Sim().Clipboard() = text;
    if (OpenClipboard(table)) {
        EmptyClipboard();
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (memory) {
            memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            if (!SetClipboardData(CF_TEXT, memory)) GlobalFree(memory);
        }
        CloseClipboard();
    }
    return 1;
}

// The terminal's own items of a table's context menu, as the script lists them (ids from 9001 on).
int AddScriptedMenuItems(int entry, HWND, HMENU menu) {
    const std::vector<std::string>& items = entry == 309 ? Sim().Script().menuItems309 : Sim().Script().menuItems310;
    Sim().Record(entry, std::to_string(items.size()));
    int id = entry == 309 ? 9001 : 9101;
    for (const std::string& item : items) AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(id++), item.c_str());
    return items.empty() ? 0 : 1;
}
int Entry309_AddTableMenuItems(HWND window, HMENU menu) { return AddScriptedMenuItems(309, window, menu); }
int Entry310_AddTableMenuItemsEx(HWND window, HMENU menu) { return AddScriptedMenuItems(310, window, menu); }

int Entry280_TableRightClick(HWND, const void*) {
    Sim().Record(280, "");
    return Sim().Script().hostHandlesRightClick ? 1 : 0;
}

int Entry281_ListCommand(HWND, int commandId) {
    Sim().Record(281, std::to_string(commandId));
    return Sim().Script().listCommandResult;
}

void Entry279_ShowContextMenu(HWND, int flag) { Sim().Record(279, std::to_string(flag)); }

}  // namespace

void InstallOutputEntries(HOST_FUNCTION_TABLE& t) {
    SetHostEntry<81>(t, Entry81_GetDefaultDdeSettings);
    SetHostEntry<83>(t, Entry83_StartOdbcOutput);
    SetHostEntry<84>(t, Entry84_InitOdbcSettings);
    SetHostEntry<85>(t, Entry85_StopOdbcOutput);
    SetHostEntry<86>(t, Entry86_WriteOdbcSettings);
    SetHostEntry<87>(t, Entry87_ReadOdbcSettings);
    SetHostEntry<88>(t, Entry88_OdbcRowChanged);
    SetHostEntry<163>(t, Entry163_CreateDdeOutput);
    SetHostEntry<164>(t, Entry164_CreateDdeOutputFromSettings);
    SetHostEntry<165>(t, Entry165_StartDdeOutput);
    SetHostEntry<166>(t, Entry166_StopDdeOutput);
    SetHostEntry<168>(t, Entry168_ReleaseDdeOutput);
    SetHostEntry<169>(t, Entry169_DdeRowChanged);
    SetHostEntry<170>(t, Entry170_IsDdeOutputRunning);
    SetHostEntry<171>(t, Entry171_DdeRunsAfterRestore);
    SetHostEntry<172>(t, Entry172_DdeRunsOnRestart);
    SetHostEntry<173>(t, Entry173_SerializeDdeSettings);
    SetHostEntry<174>(t, Entry174_FreeDdeSettings);
    SetHostEntry<175>(t, Entry175_ReleaseOdbcStatements);
    SetHostEntry<177>(t, Entry177_CopyTableToClipboard);
    SetHostEntry<309>(t, Entry309_AddTableMenuItems);
    SetHostEntry<310>(t, Entry310_AddTableMenuItemsEx);
    SetHostEntry<176>(t, Entry176_ReleaseOdbcConnection);
    SetHostEntry<279>(t, Entry279_ShowContextMenu);
    SetHostEntry<280>(t, Entry280_TableRightClick);
    SetHostEntry<281>(t, Entry281_ListCommand);
}
