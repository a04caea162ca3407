// The close-positions dialog's result list on the real dialog: the cells of planned orders, the edit
// of a price or a quantity (typed, committed with Enter, or refused) with the terminal's new amounts,
// removal, and the column layout kept across openings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "closing/ui/close_pos_dlg.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"
#include "framework/ui/cell_edit.h"
#include "host_test.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"
#include "themes_control.h"
#include "test_support.h"

namespace {

// Sets up a simulated market with two clients and four securities, then drives the real dialog
// from inside its modal loop. A test builds orders with Planned and hands them to Run, which opens
// the dialog, fills the list, calls the test's action and cancels the dialog. The action works on
// the list through mouse and key messages and reads the cells back by column id. Expected amounts
// follow from the lot sizes, face value, accrued interest and commission rate set in PrepareTest,
// so changing one of these changes the numbers in the tests.
class ClosePosResults : public HostTest {
protected:
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        sim.MdiClient();
        market.AddFirm("F1");
        market.AddClass("TQBR", "Shares", "F1");
        market.AddClass("SPBFUT", "Futures", "F1");
        // The fee comes to this rate times price times lots, without the lot size: 5 lots at 100
        // give 0.5.
        market.commissionRate = 0.001;
        // The third argument is the security type, and the expected results depend on it: 1
        // behaves as a share, 2 as a bond priced in percent of its face value, 3 as a future that
        // accepts negative prices.
        Security("TQBR", "SBER", 1, 10, 0, 2);
        Security("TQBR", "OFZ", 2, 1, 0, 2).row.faceValue = 1000;
        // Interest per bond: an order for 4 shows 50 in column 13.
        market.SetSecParam(market.SecIndex("TQBR", "OFZ"), "ACCRUEDINT", 12.5);
        Security("SPBFUT", "SiZ6", 3, 1, 0, 0);
        Security("TQBR", "FRAC", 1, 1, 2, 2);
        market.AddClient("F1", "C1");
        market.AddClient("F1", "C2");
    }
    void FinishTest() override { settings.reset(); }

    // Returns the simulator's own record, so a caller can set further fields on it, as PrepareTest
    // does with the face value.
    SimSecurity& Security(const char* cls, const char* code, int type, int lot, int qtyScale, int priceScale) {
        SimSecurity& sec = market.AddSecurity(cls, code, std::string(code) + " short");
        sec.row.type = static_cast<uint16_t>(type);
        sec.row.lotSize = lot;
        sec.row.qtyScale = static_cast<uint16_t>(qtyScale);
        sec.row.priceScale = static_cast<uint16_t>(priceScale);
        return sec;
    }

    // Builds an order as if planning had already produced it. The class and security are looked up
    // by name, so they must be in the market first. raw counts the smallest units: 300 with two
    // decimals means 3.00. Rows are listed in the order in which these calls were made, so the
    // sequence of calls matters.
    CLOSE_PLANNED_ORDER Planned(const char* client, const char* cls, const char* sec, bool sell, double price,
                                int64_t raw, int qtyDecimals) {
        CLOSE_ORDER order(kCloseMarketStock);
        order.SetClientCode(client);
        order.SetClassCode(cls);
        order.SetSecCode(sec);
        order.SetAccount("L01");
        order.SetFirmCode("F1");
        order.Sell = sell ? 1 : 0;
        order.Price = price;
        order.PriceDecimals = 2;
        order.CurrencyDecimals = 2;
        order.RawQty = raw;
        order.QtyDecimals = qtyDecimals;
        order.QtyDivisor = 1;
        order.ClassIndex = market.ClassIndex(cls);
        order.SecIndex = market.SecIndex(cls, sec);
        // Placeholder amounts that no calculation on these securities would give. A row still
        // showing 1 and 3 after an edit proves that the edit was refused and nothing was
        // recalculated.
        order.Amount = 1;
        order.Amount2 = 2;
        order.ClientAmount = 3;
        return CLOSE_PLANNED_ORDER{order, FIRM_CLIENT_TAG("F1", client, "")};
    }

    // The terminal's list metrics: columns get their widths in pixels from them.
    void SetLook(int textWidth, int numberWidth) {
        // Starts from the current appearance so that fields not set here keep their values. A
        // nonzero size also tells Run that the metrics are already there.
        HOST_APPEARANCE look = module->GetHostAppearance();
        look.size = sizeof look;
        look.textCharWidth = textWidth;
        look.numberCharWidth = numberWidth;
        look.lineHeight1 = look.lineHeight2 = 18;
        module->SetHostAppearance(&look);
    }

    // Runs the dialog with the orders in its list (made in the order given, listed in the reverse order
    // when asked) and the action inside it.
    void Run(const std::vector<CLOSE_PLANNED_ORDER>& orders, std::function<void(CVantrel_ClosePosDlg&, HWND)> action,
             bool reversed = false) {
        // Sets default metrics unless the test chose its own beforehand.
        if (module->GetHostAppearance().size == 0) SetLook(7, 8);
        std::set<FIRM_CLIENT_TAG> clients = {FIRM_CLIENT_TAG("F1", "C1", ""), FIRM_CLIENT_TAG("F1", "C2", "")};
        CVantrel_ClosePosDlg dialog(clients, {}, CLOSING_PORTS());
        // DoModal does not return until the dialog closes, so the work is queued here and runs
        // inside it. That is also why the lambdas may capture locals by reference.
        sim.Script().modalActions.push_back([&](HWND window) {
            for (const CLOSE_PLANNED_ORDER& planned : orders) dialog.plannedOrders.push_back(planned);
            if (reversed) dialog.plannedOrders.reverse();
            dialog.FillResultList();
            action(dialog, GetDlgItem(window, IDC_CP_RESULTS));
            // Ends the modal loop. A failed ASSERT in the action returns from that lambda alone,
            // so the cancel is still sent and DoModal can return.
            SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
        });
        dialog.DoModal(nullptr);
    }

    static int Position(HWND list, int id) {
        for (int i = 0; i < GetNColumns(list); ++i) {
            if (GetProperty(list, 0, i, kListPropData) == id) return i;
        }
        return -1;
    }
    static std::string Cell(HWND list, int line, int id) {
        char text[256] = {};
        const int column = Position(list, id);
        // A hidden column gives a distinct text, so it can't be mistaken for an empty cell.
        if (column < 0) return "<no column>";
        GetCellText(list, line, column, text, sizeof text);
        return text;
    }
    // A number as the list shows it with two decimals; empty for the no-value mark.
    static std::string Num(double value) {
        if (value >= kMarketOrderPrice) return "";
        char text[64] = {};
        CVemoPluginModule::FormatDouble(text, sizeof text, value, 2, true, true);
        return text;
    }
    // Joins cells with a bar in the order of the ids given, not in the order on screen.
    static std::string RowText(HWND list, int line, std::initializer_list<int> ids) {
        std::string text;
        bool first = true;
        for (int id : ids) {
            text += (first ? "" : "|") + Cell(list, line, id);
            first = false;
        }
        return text;
    }
    // A double click on the cell, as the mouse gives it: down, up, double click.
    static void DoubleClick(HWND list, int line, int id) {
        RECT cell = {};
        GetItemRect(list, line, Position(list, id), &cell);
        const LPARAM point = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
        SendMessageA(list, WM_LBUTTONUP, 0, point);
        SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    }
    // Keys through the dialog manager, as the modal loop hands them on.
    static void Key(HWND dialog, HWND target, UINT key) { test_support::PressDialogKey(dialog, target, key); }
    static void Type(HWND edit, const char* text) {
        // Selects the old text so that the first character replaces it. An empty string sends no
        // character and leaves the old text in place.
        SendMessageA(edit, EM_SETSEL, 0, -1);
        for (const char* p = text; *p; ++p) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*p), 1);
    }

    // Kept for the whole test, because the layout test reads the stored columns back after the
    // dialog has closed.
    std::unique_ptr<CVantrel_Settings> settings;
};

TEST_F(ClosePosResults, RowsShowTheOrdersInTheOrderTheyWereMade) {
    const CLOSE_PLANNED_ORDER first = Planned("C1", "TQBR", "SBER", true, 101.5, 7, 0);
    CLOSE_PLANNED_ORDER second = Planned("C2", "TQBR", "OFZ", false, kMarketOrderPrice, 3, 0);
    second.order.Amount = 3045.5;
    second.order.Amount2 = 37.5;
    // The list is filled in reverse, yet the rows must come out in order of creation. Three rows
    // are the header and two orders.
    Run({first, second}, [&](CVantrel_ClosePosDlg&, HWND list) {
        ASSERT_EQ(GetNRows(list), 3);
        // The first made comes first whatever the list was filled with.
        EXPECT_EQ(RowText(list, 1, {1, 2, 4, 7, 8, 9, 10, 12, 13, 11}),
                  "C1|TQBR|SBER|L01|Продажа|" + Num(101.5) + "|7|" + Num(1) + "||" + Num(3));
        // The market order has an empty price cell. Interest shows for the bond, while the share
        // above leaves column 13 empty although its Amount2 is 2.
        EXPECT_EQ(RowText(list, 2, {1, 4, 8, 9, 10, 12, 13}), "C2|OFZ|Покупка||3|" + Num(3045.5) + "|" + Num(37.5));
        EXPECT_EQ(Cell(list, 2, 3), "<no column>");  // class, short name and full name are not shown at first
    }, true);
}

TEST_F(ClosePosResults, QuantityTypedAndEnteredIsTakenWithTheTerminalsNewAmounts) {
    Run({Planned("C1", "TQBR", "SBER", true, 100, 7, 0)}, [&](CVantrel_ClosePosDlg& dialog, HWND list) {
        DoubleClick(list, 1, kResultColumnQty);
        HWND edit = GetCellEdit(list);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(dialog.editColumn, kResultColumnQty);
        Type(edit, "5");
        Key(GetParent(list), edit, VK_RETURN);
        EXPECT_EQ(GetCellEdit(list), nullptr);
        EXPECT_EQ(dialog.editOrder, nullptr);
        // 5 lots of 10 at 100; the fee is 0.1 % of price x lots.
        EXPECT_EQ(RowText(list, 1, {kResultColumnQty, 12, 11}), "5|" + Num(5000) + "|" + Num(0.5));
        // Enter committed the edit without executing or removing the order.
        EXPECT_EQ(dialog.plannedOrders.size(), 1u);
    });
}

TEST_F(ClosePosResults, EditIsCommittedWhenTheFocusLeavesItAndDroppedByEscape) {
    Run({Planned("C1", "TQBR", "SBER", true, 100, 7, 0)}, [&](CVantrel_ClosePosDlg& dialog, HWND list) {
        HWND window = GetParent(list);
        DoubleClick(list, 1, kResultColumnPrice);
        HWND edit = GetCellEdit(list);
        ASSERT_NE(edit, nullptr);
        Type(edit, "95");
        SetFocus(GetDlgItem(window, IDC_CP_CLIENTS));
        // Shift changes nothing by itself; the key is sent for the message processing that comes
        // with it.
        Key(window, GetFocus(), VK_SHIFT);  // lets the posted commit arrive
        EXPECT_EQ(GetCellEdit(list), nullptr);
        EXPECT_EQ(Cell(list, 1, kResultColumnPrice), Num(95));

        DoubleClick(list, 1, kResultColumnQty);
        edit = GetCellEdit(list);
        ASSERT_NE(edit, nullptr);
        Type(edit, "3");
        Key(window, edit, VK_ESCAPE);
        EXPECT_EQ(GetCellEdit(list), nullptr);
        EXPECT_EQ(dialog.editOrder, nullptr);
        EXPECT_TRUE(IsWindow(window));  // Escape closed the edit, not the dialog
        // The typed 3 is gone, and the earlier price edit had left the quantity at 7.
        EXPECT_EQ(Cell(list, 1, kResultColumnQty), "7");

        // Scrolling the list commits the edit rather than leaving it over another row.
        DoubleClick(list, 1, kResultColumnQty);
        ASSERT_NE(GetCellEdit(list), nullptr);
        Type(GetCellEdit(list), "4");
        SendMessageA(list, WM_VSCROLL, SB_LINEDOWN, 0);
        EXPECT_EQ(GetCellEdit(list), nullptr);
        EXPECT_EQ(Cell(list, 1, kResultColumnQty), "4");
    });
}

TEST_F(ClosePosResults, ExecuteWhileAnEditIsOpenCommitsItAndKeepsTheDialog) {
    Run({Planned("C1", "TQBR", "SBER", true, 100, 7, 0)}, [&](CVantrel_ClosePosDlg& dialog, HWND list) {
        HWND window = GetParent(list);
        DoubleClick(list, 1, kResultColumnQty);
        HWND edit = GetCellEdit(list);
        ASSERT_NE(edit, nullptr);
        Type(edit, "4");
        // Counted before the click, so the later comparison covers just what the button caused.
        const size_t sent = market.sentTransactions.size();
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
        EXPECT_TRUE(IsWindow(window));
        EXPECT_EQ(GetCellEdit(list), nullptr);
        EXPECT_EQ(dialog.editOrder, nullptr);
        EXPECT_EQ(Cell(list, 1, kResultColumnQty), "4");
        EXPECT_EQ(dialog.plannedOrders.size(), 1u);  // nothing was executed
        EXPECT_EQ(market.sentTransactions.size(), sent);
    });
}

TEST_F(ClosePosResults, CellEditsTakeWhatMakesSenseAndLeaveTheRest) {
    // Num turns this mark into an empty text, so it stands for a blank cell in the table below.
    constexpr double kEmpty = kMarketOrderPrice;
    struct Case {
        const char* sec;
        const char* cls;
        int column;
        double price;
        int64_t raw;
        int qtyDecimals;
        const char* typed;
        // After the edit: price, quantity text, volume, accrued interest, commission.
        double newPrice;
        const char* qty;
        double volume, aci, commission;
        const char* why;
    };
    // Refused edits keep volume 1 and commission 3 from Planned. Accepted ones are recalculated: 7
    // lots of 10 at 90 give 6300 and a fee of 0.63; 4 bonds at 98 % of 1000 give 3920. A future at
    // -3 has volume -21 but a positive fee of 0.021. For FRAC the amounts count raw units: 1.15 is
    // 115 units, at 10 that makes 1150.
    const Case cases[] = {
        {"SBER", "TQBR", kResultColumnQty, 100, 7, 0, "0", 100, "7", 1, kEmpty, 3, "zero quantity"},
        {"SBER", "TQBR", kResultColumnQty, 100, 7, 0, "-5", 100, "7", 1, kEmpty, 3, "negative quantity"},
        {"SBER", "TQBR", kResultColumnQty, 100, 7, 0, "", 100, "7", 1, kEmpty, 3, "emptied quantity"},
        {"SBER", "TQBR", kResultColumnQty, 100, 7, 0, "1e30", 100, "7", 1, kEmpty, 3, "more units than an order counts"},
        {"SBER", "TQBR", kResultColumnQty, 100, 7, 0, "inf", 100, "7", 1, kEmpty, 3, "infinite quantity"},
        {"SBER", "TQBR", kResultColumnQty, 100, 7, 0, "nan", 100, "7", 1, kEmpty, 3, "a quantity that is no number"},
        {"SBER", "TQBR", kResultColumnQty, 100, 7, 0, "5e0", 100, "7", 1, kEmpty, 3, "a quantity with an exponent"},
        {"SBER", "TQBR", kResultColumnPrice, 100, 7, 0, "nan", 100, "7", 1, kEmpty, 3, "a price that is no number"},
        {"SBER", "TQBR", kResultColumnPrice, 100, 7, 0, "inf", 100, "7", 1, kEmpty, 3, "an infinite price"},
        {"SBER", "TQBR", kResultColumnPrice, 100, 7, 0, "1e308", 100, "7", 1, kEmpty, 3, "a price past the field"},
        {"SiZ6", "SPBFUT", kResultColumnPrice, 100, 7, 0, "-inf", 100, "7", 1, kEmpty, 3, "an infinite price of a future"},
        {"SBER", "TQBR", kResultColumnPrice, 100, 7, 0, "", kEmpty, "7", 0, kEmpty, 0, "emptied price: no price"},
        {"SBER", "TQBR", kResultColumnPrice, 100, 7, 0, "-3", 100, "7", 1, kEmpty, 3, "negative price of a share"},
        {"SBER", "TQBR", kResultColumnPrice, 100, 7, 0, "0", 100, "7", 1, kEmpty, 3, "zero price of a share"},
        {"SiZ6", "SPBFUT", kResultColumnPrice, 100, 7, 0, "-3", -3, "7", -21, kEmpty, 0.021, "negative price of a future"},
        {"SBER", "TQBR", kResultColumnPrice, 100, 7, 0, "90", 90, "7", 6300, kEmpty, 0.63, "a new price"},
        {"OFZ", "TQBR", kResultColumnQty, 98, 1, 0, "4", 98, "4", 3920, 50, 0.392, "bond: value and interest"},
        // 1.15 in binary is a little below 1.15: the quantity must not become 1.14.
        {"FRAC", "TQBR", kResultColumnQty, 10, 300, 2, "1.15", 10, "1.15", 1150, kEmpty, 1.15, "two decimals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Run({Planned("C1", c.cls, c.sec, false, c.price, c.raw, c.qtyDecimals)},
            [&](CVantrel_ClosePosDlg& dialog, HWND list) {
                DoubleClick(list, 1, c.column);
                HWND edit = GetCellEdit(list);
                ASSERT_NE(edit, nullptr);
                // Sets the text directly, because Type can't empty the field.
                SetWindowTextA(edit, c.typed);
                dialog.FinishCellEdit(true);
                EXPECT_EQ(GetCellEdit(list), nullptr);
                // A whole quantity is compared as written; one with a decimal point goes through
                // Num to get the list's own format.
                const std::string qty = std::string(c.qty).find('.') == std::string::npos ? c.qty : Num(atof(c.qty));
                EXPECT_EQ(RowText(list, 1, {kResultColumnPrice, kResultColumnQty, 12, 13, 11}),
                          Num(c.newPrice) + "|" + qty + "|" + Num(c.volume) + "|" + Num(c.aci) + "|" +
                              Num(c.commission));
            });
    }
}

TEST_F(ClosePosResults, RemovingARowKeepsTheOthersAndTheCounts) {
    // Braced initializers are evaluated left to right, so the orders are created, and listed, in
    // the order written. Row 2 is the order of C2.
    Run({Planned("C1", "TQBR", "SBER", true, 100, 7, 0), Planned("C2", "TQBR", "SBER", true, 100, 8, 0),
         Planned("C1", "TQBR", "OFZ", true, 100, 9, 0)},
        [&](CVantrel_ClosePosDlg& dialog, HWND list) {
            dialog.orderCountByClient["C1"] = 2;
            SetSelection(list, 2, 0);
            LIST_NOTIFY key = {};
            key.code = kListNotifyKey;
            key.list = list;
            key.key = VK_DELETE;
            SendMessageA(GetParent(list), kListNotifyMessage, kListNotifyKey, reinterpret_cast<LPARAM>(&key));
            ASSERT_EQ(GetNRows(list), 3);
            EXPECT_EQ(RowText(list, 1, {1, kResultColumnQty}), "C1|7");
            EXPECT_EQ(RowText(list, 2, {1, kResultColumnQty}), "C1|9");
            EXPECT_EQ(dialog.plannedOrders.size(), 2u);
            // The removed order belonged to C2, so the count for C1 must stay as it was.
            EXPECT_EQ(dialog.orderCountByClient["C1"], 2);
            // Without a row nothing happens.
            dialog.RemoveOrder(nullptr);
            EXPECT_EQ(dialog.plannedOrders.size(), 2u);
        });
}

// The click is held back in lastListNotify until the timer fires, and the menu then acts on the
// remembered row. Choice 0 closes the menu, 1 is Change and 2 is Remove.
TEST_F(ClosePosResults, RightClickOpensTheMenuAfterTheDoubleClickTimeWithoutRemovingAnything) {
    struct Case {
        int choice;
        int column;
        size_t ordersLeft;
        bool editing;
        const char* why;
    } cases[] = {
        {0, kResultColumnQty, 2, false, "menu closed without a choice"},
        {2, 4, 1, false, "Remove"},
        {1, kResultColumnQty, 2, true, "Change on the quantity"},
        {1, 4, 2, false, "Change is not offered outside price and quantity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Set before Run, because the menu opens and returns its choice while the timer message is
        // being handled.
        SimThemesSetPopupChoice(c.choice);
        Run({Planned("C1", "TQBR", "SBER", true, 100, 7, 0), Planned("C2", "TQBR", "SBER", true, 100, 8, 0)},
            [&](CVantrel_ClosePosDlg& dialog, HWND list) {
                RECT cell = {};
                GetItemRect(list, 2, Position(list, c.column), &cell);
                // The list reports a right click on a data row as 11 and then 4: neither removes the order.
                SendMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(cell.left + 2, cell.top + 2));
                EXPECT_EQ(dialog.plannedOrders.size(), 2u);
                EXPECT_EQ(GetSelection(list), 2);
                ASSERT_NE(dialog.lastListNotify, nullptr);
                // Sends the timer message by hand instead of waiting for the double-click time to
                // pass.
                SendMessageA(GetParent(list), WM_TIMER, kListMenuTimerId, 0);
                EXPECT_EQ(dialog.lastListNotify, nullptr);
                EXPECT_EQ(dialog.plannedOrders.size(), c.ordersLeft);
                EXPECT_EQ(GetCellEdit(list) != nullptr, c.editing);
                if (c.ordersLeft == 1) {
                    EXPECT_EQ(RowText(list, 1, {1, kResultColumnQty}), "C1|7");
                }
            });
    }
    // The choice outlives the dialog, so it is put back to none for later tests.
    SimThemesSetPopupChoice(0);
}

TEST_F(ClosePosResults, ColumnLayoutIsReadAtOpeningAndStoredAtClosing) {
    SetLook(7, 8);
    // Pairs of column id and width in characters. The order of the pairs is the order on screen.
    settings->SetClosePosLastSelectedColumns({{0, 5}, {10, 9}, {99, 7}, {1, 20}, {13, 4}});
    Run({}, [&](CVantrel_ClosePosDlg&, HWND list) {
        ASSERT_EQ(GetNColumns(list), 4);  // the unknown column 99 is skipped
        EXPECT_EQ(GetProperty(list, 0, 1, kListPropData), 10);
        // Number columns are measured with the number width and text columns with the text width:
        // 9 x 8 = 72 pixels here, 20 x 7 = 140 for column 1. The two metrics differ so that a
        // mix-up would show.
        EXPECT_EQ(GetColumnWidth(list, 1), 9 * 8);
        EXPECT_EQ(GetProperty(list, 0, 2, kListPropData), 1);
        EXPECT_EQ(GetColumnWidth(list, 2), 20 * 7);
    });
    // Closing stores widths in characters again, 72 / 8 = 9 and 140 / 7 = 20, and the unknown
    // column is gone. Cancel is enough to store the layout.
    const std::vector<std::pair<int, int>> stored = {{0, 5}, {10, 9}, {1, 20}, {13, 4}};
    EXPECT_EQ(CVantrel_RememberedValues::GetClosePosLastSelectedColumns(), stored);
}

}  // namespace
