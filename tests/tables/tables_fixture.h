// A small table over the list-control stand-in: three column types (text, integer, double), a hidden
// fourth column and a few rows, on a real window of the simulated terminal's frame.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../ui/ui_fixture.h"
#include "framework/host/framework_resource.h"
#include "framework/ui/base_wnd.h"
#include "framework/ui/table_plugin.h"
#include "hostsim.h"
#include "listctl_control.h"
#include "tables_resources.h"
#include "test_support.h"

// Destroys the window when the test leaves, after a failed assertion too: a window left behind keeps
// pointers into the test's own data, and the messages a later test runs would reach it.
class ScopedWindow {
public:
    explicit ScopedWindow(HWND window) : m_window(window) {}
    ~ScopedWindow() {
        if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
    }
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;
    HWND get() const { return m_window; }

private:
    HWND m_window;
};

struct TestRow : TABLE_ITEM {
    TestRow(const char* name, int qty, double price) : name(name), qty(qty), price(price) {}
    std::string name;
    int qty;
    double price;
};

enum TestColumn { kColNumber = 0, kColName = 1, kColQty = 2, kColPrice = 3, kColNote = 4 };

inline const COLUMN_MAP& TestColumns() {
    static const COLUMN_MAP columns = {
        {kColNumber, TABLE_COLUMN(kColNumber, "", 1, 1, 5)},
        {kColName, TABLE_COLUMN(kColName, "name", 1, "Name", 1, 6, 10)},
        {kColQty, TABLE_COLUMN(kColQty, "qty", 0, "Quantity", 1, 1, 8)},
        {kColPrice, TABLE_COLUMN(kColPrice, "price", 0, "Price", 1, 2, 10)},
        {kColNote, TABLE_COLUMN(kColNote, "Note", 0, 6, 10)},
    };
    return columns;
}

// The cells of a test row; a quantity of 0 shows as an empty cell with the column's no-value.
inline bool TestCellText(const CYPluginTableView* view, int column, void* row, char* text, int size, int64_t* value) {
    const TABLE_COLUMN* c = view ? view->ColumnAt(column) : nullptr;
    auto* r = static_cast<TestRow*>(row);
    if (!c || !r) return false;
    switch (c->id) {
        case kColName: snprintf(text, static_cast<size_t>(size), "%s", r->name.c_str()); return true;
        case kColQty:
            snprintf(text, static_cast<size_t>(size), "%d", r->qty);
            *value = r->qty;
            return true;
        case kColPrice:
            snprintf(text, static_cast<size_t>(size), "%.2f", r->price);
            memcpy(value, &r->price, sizeof r->price);
            return true;
        default: text[0] = '\0'; return true;
    }
}

class TestTable : public CTablePlugin {
public:
    explicit TestTable(std::vector<TestRow*> rows = {}, const char* editTitle = "Создание таблицы")
        : CTablePlugin(&TestColumns(), "Orders", editTitle, IDD_EDIT_TABLE, nullptr, 4712, nullptr, nullptr),
          rows(std::move(rows)) {}

    bool GetCellText(int, int column, void* row, char* text, int size, int, int64_t* value) override {
        if (!row) return false;
        currentDuringCallback = GetCurrentTable() == this && GetCurrentRow() == row;
        return TestCellText(m_view, column, row, text, size, value);
    }
    int CompareRows(void* a, void* b) override {
        return static_cast<TestRow*>(a)->name.compare(static_cast<TestRow*>(b)->name);
    }
    int Reload() override {
        ++reloads;
        for (TestRow* row : rows) UpsertRow(row, row->GetStyle());
        return 1;
    }
    int ShowRow(void* row) override { return static_cast<TestRow*>(row)->qty >= 0; }
    void OnContextMenu(HMENU menu, int column, int row) override {
        menus.push_back({menu != nullptr, column, row});
    }

    struct Menu {
        bool hasMenu;
        int column;
        int row;
    };
    std::vector<TestRow*> rows;
    std::vector<Menu> menus;
    int reloads = 0;
    bool currentDuringCallback = false;
};

class TableTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        HOST_APPEARANCE look = TerminalAppearance();
        look.numberCharWidth = 8;
        module->SetHostAppearance(&look);
        rowA = std::make_unique<TestRow>("beta", 20, 1.5);
        rowB = std::make_unique<TestRow>("alpha", 5, 100.25);
        rowC = std::make_unique<TestRow>("gamma", 7, -3.0);
    }

    // A table created without its dialog (as after a restored layout), with the three rows.
    TestTable* CreateTable() {
        auto* table = new TestTable({rowA.get(), rowB.get(), rowC.get()});
        table->GetView()->SetAskColumnsOnCreate(false);
        if (!table->Create()) return nullptr;
        sim.ClearCalls();
        return table;
    }

    static std::string Cell(HWND list, int line, int column) {
        char text[256] = {};
        GetCellText(list, line, column, text, sizeof text);
        return text;
    }

    static void Pump() { test_support::PumpMessages(); }

    // A row of a test's own that lives as long as the fixture: the tables' windows outlive the test's
    // body (TearDown closes them) and may read their rows until then.
    TestRow& OwnRow(const char* name, int qty, double price) {
        ownRows.push_back(std::make_unique<TestRow>(name, qty, price));
        return *ownRows.back();
    }

    std::unique_ptr<TestRow> rowA, rowB, rowC;
    std::vector<std::unique_ptr<TestRow>> ownRows;
};

// Builds a saved record by hand, in the terminal's stream encoding (strings: a 32-bit length and the
// characters).
class RecordWriter {
public:
    RecordWriter& Int(int32_t v) { return Raw(&v, sizeof v); }
    RecordWriter& U64(uint64_t v) { return Raw(&v, sizeof v); }
    RecordWriter& Byte(uint8_t v) { return Raw(&v, sizeof v); }
    RecordWriter& Raw(const void* data, size_t size) {
        const auto* b = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), b, b + size);
        return *this;
    }
    RecordWriter& Text(const std::string& text) {
        Int(static_cast<int32_t>(text.size()));
        return Raw(text.data(), text.size());
    }
    RecordWriter& Zeros(size_t size) {
        bytes.insert(bytes.end(), size, 0);
        return *this;
    }
    std::vector<uint8_t> bytes;
};
