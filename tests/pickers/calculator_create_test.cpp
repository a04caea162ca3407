// The what-if calculator built from a client's real data in the simulated market: the portfolio
// currency of clients, the instrument list, money summed in the portfolio currency, and calculators of
// money, currencies and securities (cross rates, a bond priced in percent, "LAST" and "PREVPRICE")
// checked by applying a change against hand-computed values.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/instrument_lookups.h"
#include "model/closing_shared.h"
#include "framework/ui/dialog_controls.h"
#include "model/calculator_setup.h"
#include "model/market_table.h"
#include "../model/model_fixture.h"
#include "pickers/calculator_fields.h"
#include "resources/resource.h"
#include "records/currency_record.h"
#include "settings/class_rows.h"

namespace {

// Builds calculators for one simulated client whose portfolio value, initial margin and minimal
// margin are these three constants, so the effect of a change reads as an offset from them. The
// fixture first fills the market, the settings and the store, then adds the client's row and a
// bare window carrying the calculator's control ids. Tests fill the instrument combo, choose an
// item and a mode and call CreateCalculator, which takes the choice from the window and writes its
// figures or refusals back. Tests change the shared market data as they go, so the order of steps
// inside a test matters.
const double kV = 100000;
const double kA = 20000;
const double kB = 10000;

class CalculatorMarketTest : public ModelTest {
protected:
    void PrepareTest() override {
        // The base step comes first because it creates the settings object that is filled below.
        ModelTest::PrepareTest();
        // Expected message texts are in English, so the language is fixed before anything can
        // produce one.
        UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        EnableAllMarkets();
        // The firm's portfolio currency as the host reports it: "RUB", one currency with the positions' "SUR".
        store = std::make_unique<TestStore>();
        store->NotePassFirm("F1", "RUB", "");

        settings->SetMarketClassCode(2, "CETS");
        CURRENCY_RECORD usd(2, "USD");
        // The first code has no security in the market and the second one does, so lookups have to
        // pass over a code they cannot find.
        usd.SetCodes({"USDRUB_OLD", "USD000UTSTOM"});
        CURRENCY_RECORD_SET pairs;
        pairs.insert(usd);
        settings->SetCurrencyPairs(2, pairs);

        market.AddFirm("F1");
        // The flag marks the class whose securities are the candidates for a portfolio currency;
        // the four codes added next are those candidates.
        market.AddClass("CURR", "Portfolio currencies").row.kindFlags = kPortfolioCurrencyClassFlag;
        for (const char* code : {"SUR", "USD", "EUR", "CNY"}) market.AddSecurity("CURR", code);
        market.AddClass("TQBR", "Shares", "F1");
        AddPricedSecurity("TQBR", "SBER", "Sberbank", 1, "LAST", 250);
        AddPricedSecurity("TQBR", "GAZP", "GAZP", 1, "PREVPRICE", 10);
        AddPricedSecurity("TQBR", "VTBR", "VTBR", 1, "", 0);       // no price at all
        AddPricedSecurity("TQBR", "RIZ4", "RIZ4", 3, "LAST", 100);  // not a stock-market type
        market.AddClass("TQOB", "Bonds", "F1").row.kindFlags = 0x400;
        AddPricedSecurity("TQOB", "SU26", "OFZ 26", 2, "LAST", 101.5);
        SetText(Sec("TQOB", "SU26").faceCurrency, "SUR");
        // Together with "LAST" 101.5 this gives the bond's unit value: 101.5 % of 1000 is 1015,
        // and 500 with two decimals is 5.00 accrued, 1020 in all.
        Sec("TQOB", "SU26").faceValue = 1000;
        Sec("TQOB", "SU26").accruedInterest = 500;
        Sec("TQOB", "SU26").accruedScale = 2;
        market.AddClass("SPBX", "Foreign shares", "F1");
        AddPricedSecurity("SPBX", "AAPL", "AAPL", 1, "LAST", 200);
        SetText(Sec("SPBX", "AAPL").faceCurrency, "USD");
        // The class belongs to F2, so XOTH must stay out of the instrument list of an F1 client,
        // while a search across classes can still find it.
        market.AddClass("OTHR", "Another firm's class", "F2");
        AddPricedSecurity("OTHR", "XOTH", "XOTH", 1, "LAST", 5);
        market.AddClass("CETS", "Currency market", "F1");
        AddPricedSecurity("CETS", "USD000UTSTOM", "USDRUB_TOM", 7, "LAST", 91);
        SetText(Sec("CETS", "USD000UTSTOM").faceCurrency, "USD");
        SetText(Sec("CETS", "USD000UTSTOM").secondCurrency, "SUR");
        // Both parameters are set to 1 so that the pair counts as tradable; a later test sets one
        // of them to 0 and the pair drops out for class kind 2.
        for (const char* param : {"STATUS", "TRADINGSTATUS"}) {
            market.SetSecParam(market.SecIndex("CETS", "USD000UTSTOM"), param, 1);
        }
        // The combo takes its currencies from this list. The empty name must not become an item,
        // and CNY is left out although it is a portfolio currency candidate.
        market.nameLists[5] = {"SUR", "USD", "", "EUR"};
        // One USD is worth 90 SUR. It is the single rate in the market, so EUR and CNY cannot be
        // converted.
        market.crossRates.push_back({"USD", "SUR", 90});

        market.AddClient("F1", "C1");
        SetClientTypes("F1", "C1", "", 0, 0, 1);
        market.AddMoneyPosition("F1", "C1", "", "SUR", 0, 1000);
        market.AddMoneyPosition("F1", "C1", "", "USD", 0, 100);
        market.AddDepoPosition("F1", "C1", "L01", "SBER", 0, 30).classCode = "TQBR";
        market.AddDepoPosition("F1", "C1", "L01", "SU26", 0, 5).classCode = "TQOB";
        market.AddDepoPosition("F1", "C1", "L01", "AAPL", 0, 2).classCode = "SPBX";
        // SUR has no short discount, which makes it the client's portfolio currency. Keep this
        // entry first: later tests reach it as discounts[0] to take that currency away.
        Discount("C1", "SUR", 0, 0, 0, 0);
        Discount("C1", "USD", 0.2, 0.3, 0.1, 0.15);
        Discount("C1", "EUR", 0.2, 0.4, 0.1, 0.2);
        Discount("C1", "CNY", 0.2, 0.5, 0.1, 0.25);
        Discount("C1", "SBER", 0.25, 0.5, 0.125, 0.25);
        Discount("C1", "GAZP", 0.5, 0.5, 0.25, 0.25);
        Discount("C1", "SU26", 0.1, 0.2, 0.05, 0.1);
        Discount("C1", "AAPL", 0.3, 0.6, 0.2, 0.4);
        // These three parameters come back as the calculator's real value, initial margin and
        // minimal margin.
        market.SetClientParam("F1", "C1", "", 0, 7, kV);
        market.SetClientParam("F1", "C1", "", 0, 52, kA);
        market.SetClientParam("F1", "C1", "", 0, 53, kB);
    }
    void SetUp() override {
        // The base SetUp has to run first: it leads to PrepareTest, which creates the store that
        // AddRow needs.
        ModelTest::SetUp();
        AddRow("C1");
        // A plain STATIC window stands in for the dialog. It is created without WS_VISIBLE, and
        // the code under test finds the controls by their ids.
        window = CreateWindowExA(0, "STATIC", "calculator", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        Control("COMBOBOX", IDC_CALC_INSTRUMENT, CBS_DROPDOWNLIST | WS_VSCROLL);
        // WS_GROUP starts a new radio group here and at the stock risk button, so the choice of
        // mode and the choice of risk type do not clear each other.
        Control("BUTTON", IDC_CALC_DEPOSIT, BS_AUTORADIOBUTTON | WS_GROUP);
        Control("BUTTON", IDC_CALC_BUY_SELL, BS_AUTORADIOBUTTON);
        Control("BUTTON", IDC_CALC_STOCK_RISK, BS_AUTORADIOBUTTON | WS_GROUP);
        Control("BUTTON", IDC_CALC_DERIVATIVES_RISK, BS_AUTORADIOBUTTON);
        for (int id : {IDC_CALC_POSITION, IDC_CALC_CHANGE, IDC_CALC_TARGET, IDC_CALC_REAL_VALUE,
                       IDC_CALC_REAL_INIT_MARGIN, IDC_CALC_REAL_MIN_MARGIN, IDC_CALC_REAL_FREE}) {
            Control("EDIT", id, ES_AUTOHSCROLL);
        }
        Control("STATIC", IDC_CALC_STATUS, 0);
        // Every test starts with deposit and stock risk checked; Choose changes the first pair and
        // leaves the second as it is.
        CheckRadioButton(window, IDC_CALC_DEPOSIT, IDC_CALC_BUY_SELL, IDC_CALC_DEPOSIT);
        CheckRadioButton(window, IDC_CALC_STOCK_RISK, IDC_CALC_DERIVATIVES_RISK, IDC_CALC_STOCK_RISK);
    }
    void FinishTest() override {
        // The window is null if its creation failed. Destroying it destroys the child controls
        // too, so they need no clean-up of their own.
        if (window) DestroyWindow(window);
        store.reset();
        // One test switches the stock and FX markets off, and those flags would otherwise reach
        // the tests that follow.
        EnableAllMarkets();
        ModelTest::FinishTest();
    }

    template <size_t N>
    static void SetText(char (&field)[N], const char* text) {
        // At most N - 1 characters are written, so the last byte of the field stays as it was; for
        // a shorter text strncpy fills the rest with zeros.
        strncpy(field, text, N - 1);
    }
    // The security must have been added before, since its index is used directly to reach the row.
    HOST_SEC_ROW& Sec(const char* classCode, const char* code) {
        return market.securities[market.SecIndex(classCode, code)].row;
    }
    void AddPricedSecurity(const char* classCode, const char* code, const char* name, int type, const char* priceName,
                           double price) {
        market.AddSecurity(classCode, code, name).row.type = static_cast<uint16_t>(type);
        // An empty price name leaves the security with no price at all, which is how VTBR comes to
        // be refused later.
        if (*priceName) market.SetSecParam(market.SecIndex(classCode, code), priceName, price);
    }
    void Discount(const char* client, const char* code, double il, double is, double ml, double ms) {
        // The order is initial long, initial short, minimal long, minimal short. A held position
        // uses the long pair, so 30 SBER are margined at 0.25 and 0.125.
        market.discounts.AddDiscount({"F1", client, code, 0, il, is, ml, ms, 0});
    }
    void AddRow(const char* client) { store->Row("F1", client); }
    void Control(const char* className, int id, DWORD style) {
        CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 200, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }

    HWND Combo() const { return GetDlgItem(window, IDC_CALC_INSTRUMENT); }
    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        const int count = static_cast<int>(SendMessageA(Combo(), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[128] = {};
            SendMessageA(Combo(), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    std::string SelectedText() const {
        const LRESULT index = SendMessageA(Combo(), CB_GETCURSEL, 0, 0);
        if (index == CB_ERR) return "(none)";
        char text[128] = {};
        SendMessageA(Combo(), CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
        return text;
    }
    LPARAM DataOf(const char* text) const {
        // Starting at -1 searches the whole list. A text that is not there gives -99 instead of
        // the item data.
        const LRESULT index = SendMessageA(Combo(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text));
        return index == CB_ERR ? LPARAM(-99) : SendMessageA(Combo(), CB_GETITEMDATA, index, 0);
    }
    void Choose(const char* instrument, bool buySell) {
        // The selection is cleared first so that the instrument of the previous case does not
        // carry over into this one.
        SendMessageA(Combo(), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ComboSelectString(Combo(), instrument, true);
        CheckRadioButton(window, IDC_CALC_DEPOSIT, IDC_CALC_BUY_SELL, buySell ? IDC_CALC_BUY_SELL : IDC_CALC_DEPOSIT);
    }
    std::string Text(int id) const { return GetDlgItemString(window, id); }
    double Number(int id) const { return GetDlgItemDouble(window, id); }
    // The message boxes shown since the count was taken, joined.
    std::string BoxesSince(size_t count) const {
        std::string texts;
        const auto& boxes = sim.MessageBoxes();
        for (size_t i = count; i < boxes.size(); ++i) texts += boxes[i].caption + ": " + boxes[i].text + "\n";
        return texts;
    }

    const FIRM_CLIENT_TAG c1{"F1", "C1", ""};
    HWND window = nullptr;
    std::unique_ptr<TestStore> store;
};

TEST_F(CalculatorMarketTest, ClientsPortfolioCurrencyAgainstTheFirms) {
    // C2 holds its positions in USD (only USD has no short discount); C3 in none of the currencies.
    market.AddClient("F1", "C2");
    market.AddClient("F1", "C3");
    for (const char* code : {"SUR", "EUR", "CNY"}) Discount("C2", code, 0.1, 0.3, 0.1, 0.1);
    Discount("C2", "USD", 0, 0, 0, 0);
    for (const char* code : {"SUR", "USD", "EUR", "CNY"}) Discount("C3", code, 0.1, 0.3, 0.1, 0.1);
    AddRow("C2");
    AddRow("C3");
    const FIRM_CLIENT_TAG c2("F1", "C2", ""), c3("F1", "C3", "");
    struct Case {
        std::set<FIRM_CLIENT_TAG> clients;
        bool passes;
        const char* box;
    } cases[] = {
        {{c1}, true, ""},  // "SUR" against the firm's "RUB"
        {{c3}, true, ""},  // no currency found: not checked
        {{c1, c3}, true, ""},
        {{c1, c2}, false,
         "Closing positions: For calculation risk parameters set the postfolio calculation currency (by firm 'F1') "
         "with 'USD'.\n"},
        {{}, true, ""},
    };
    // The count is taken anew for a case, so a passing one must add no box. C1 agrees with the
    // firm and C3 is passed over, but C2 holds USD against the firm's RUB, which alone is enough
    // to refuse the pair of C1 and C2.
    for (const Case& c : cases) {
        const size_t boxes = sim.MessageBoxes().size();
        EXPECT_EQ(CheckClientsPortfolioCurrency(window, c.clients, store.get()), c.passes) << c.clients.size();
        EXPECT_EQ(BoxesSince(boxes), c.box);
        if (!c.passes) {
            EXPECT_EQ(sim.MessageBoxes().back().owner, window);
            EXPECT_EQ(sim.MessageBoxes().back().flags & MB_ICONERROR, UINT(MB_ICONERROR));
        }
    }
}

TEST_F(CalculatorMarketTest, CurrencyOfMoneyPositionsWithTheMainClosingCurrency) {
    // Without codes the money positions decide, each by the discount of its side: the short EUR position
    // has a short discount and does not count.
    market.AddClient("F1", "C5");
    SetClientTypes("F1", "C5", "", 0, 0, 1);
    market.AddMoneyPosition("F1", "C5", "", "USD", 0, 10);
    market.AddMoneyPosition("F1", "C5", "", "SUR", 0, 10);
    market.AddMoneyPosition("F1", "C5", "", "EUR", 0, -5);
    Discount("C5", "USD", 0, 0.3, 0, 0.1);
    Discount("C5", "SUR", 0, 0.3, 0, 0.1);
    Discount("C5", "EUR", 0, 0.3, 0, 0.1);
    const CVantrel_MarginRow c5("F1", "C5", "", 0, -1);
    struct Case {
        const char* main;
        // USD and SUR both qualify, being long with a long discount of 0. A main currency among
        // them wins; for EUR, RUB or an empty text the answer is SUR, although the USD position
        // was added first.
        const char* currency;
    } cases[] = {{"SUR", "SUR"}, {"EUR", "SUR"}, {"USD", "USD"}, {"RUB", "SUR"}, {"", "SUR"}};
    // The main currency is the one handed in, which the caller's run took: the settings as they stand
    // now say another.
    for (const char* saved : {"USD", "SUR"}) {
        // Saving USD and then SUR must not change an answer: if the functions read the settings
        // instead of their argument, one of the two rounds would fail.
        settings->SetMainClosePositionCurrencyCode(saved);
        for (const Case& c : cases) {
            EXPECT_EQ(GetClientPositionCurrency(c5, {}, c.main), c.currency) << c.main << ", saved " << saved;
            EXPECT_EQ(GetClientPositionCurrencyBySecurities(c5, nullptr, c.main), c.currency) << c.main;
        }
    }
    // With the portfolio currencies' codes only their short discounts count.
    EXPECT_EQ(GetClientPositionCurrency(store->Row("F1", "C1"), CollectFlaggedClassSecurityCodes(), "SUR"), "SUR");
    const std::vector<int32_t> securities = CollectFlaggedClassSecurities();
    EXPECT_EQ(securities.size(), 4u);
    EXPECT_EQ(GetClientPositionCurrencyBySecurities(store->Row("F1", "C1"), &securities, "SUR"), "SUR");
}

TEST_F(CalculatorMarketTest, MoneyInThePortfolioCurrencyThroughCrossRates) {
    bool valued = false;
    // SUR counts as it is and USD goes through the cross rate: 1000 + 100 x 90 = 10000.
    EXPECT_DOUBLE_EQ(SumMoneyInPortfolioCurrency(c1, store.get(), "SUR", &valued), 1000 + 100 * 90);
    EXPECT_TRUE(valued);
    // No row.
    EXPECT_DOUBLE_EQ(SumMoneyInPortfolioCurrency(FIRM_CLIENT_TAG("F1", "C9", ""), store.get(), "SUR", &valued), 0);
    EXPECT_TRUE(valued);

    // A currency without a cross rate is not counted as worth nothing: the sum says it is incomplete.
    market.AddMoneyPosition("F1", "C1", "", "CNY", 0, 10);
    // The 10 CNY add nothing to the sum, so 10000 alone looks right; a caller has to read the flag
    // to learn that a part is missing.
    EXPECT_DOUBLE_EQ(SumMoneyInPortfolioCurrency(c1, store.get(), "SUR", &valued), 10000);
    EXPECT_FALSE(valued);
    // Without a portfolio currency nothing can be valued.
    market.discounts[0].initialShort = 0.1;  // "SUR" no longer free of discount
    EXPECT_DOUBLE_EQ(SumMoneyInPortfolioCurrency(c1, store.get(), "SUR", &valued), 0);
    EXPECT_FALSE(valued);
}

TEST_F(CalculatorMarketTest, InstrumentsOfTheClient) {
    // With false the list holds what the client could use, held or not. RIZ4 is missing because of
    // its type, XOTH because of its firm, and the currency pair appears as the currency USD rather
    // than under its own name.
    FillInstrumentsCombo(Combo(), &c1, false, store.get());
    EXPECT_EQ(Items(), (std::vector<std::string>{"Money assets", "EUR", "SUR", "USD", "AAPL [AAPL]", "GAZP [GAZP]",
                                                 "OFZ 26 [SU26]", "Sberbank [SBER]", "VTBR [VTBR]"}));
    EXPECT_EQ(SelectedText(), "Money assets");
    // Money and currencies carry marker values as item data, while a security carries its index in
    // the market's list. Code reading the data has to tell the two sorts apart.
    EXPECT_EQ(DataOf("Money assets"), kMoneyAssetsItem);
    EXPECT_EQ(DataOf("EUR"), kCurrencyItem);
    EXPECT_EQ(DataOf("Sberbank [SBER]"), market.SecIndex("TQBR", "SBER"));
    EXPECT_EQ(DataOf("OFZ 26 [SU26]"), market.SecIndex("TQOB", "SU26"));

    // The choice is made before the refill to show that it survives by its text. With true just
    // held items remain, so EUR, GAZP and VTBR drop out.
    ComboSelectString(Combo(), "USD", false);
    FillInstrumentsCombo(Combo(), &c1, true, store.get());
    EXPECT_EQ(Items(), (std::vector<std::string>{"Money assets", "SUR", "USD", "AAPL [AAPL]", "OFZ 26 [SU26]",
                                                 "Sberbank [SBER]"}));
    EXPECT_EQ(SelectedText(), "USD");  // kept
    EXPECT_EQ(DataOf("AAPL [AAPL]"), market.SecIndex("SPBX", "AAPL"));

    ComboSelectString(Combo(), "Sberbank [SBER]", false);
    // Switching the stock market off removes the chosen Sberbank from the list, and the selection
    // falls back to the first item.
    SetMarketEnabled(kStockMarketId, 0);
    FillInstrumentsCombo(Combo(), &c1, true, store.get());
    EXPECT_EQ(Items(), (std::vector<std::string>{"Money assets", "SUR", "USD"}));
    EXPECT_EQ(SelectedText(), "Money assets");
    // With FX off as well the currencies go too; the money item depends on neither market.
    SetMarketEnabled(kFxMarketId, 0);
    FillInstrumentsCombo(Combo(), &c1, false, store.get());
    EXPECT_EQ(Items(), (std::vector<std::string>{"Money assets"}));

    // A null client is allowed and empties the combo, the money item included.
    FillInstrumentsCombo(Combo(), nullptr, false, store.get());
    EXPECT_TRUE(Items().empty());
}

TEST_F(CalculatorMarketTest, SecurityOfAPositionByClass) {
    CLASS_INFO cls;
    const int tqbr = market.ClassIndex("TQBR");
    struct Case {
        const char* firm;
        const char* code;
        int classIn;
        bool found;
        int classOut;
        const char* secClass;
    } cases[] = {
        {"F1", "SBER", tqbr, true, tqbr, "TQBR"},
        {"F1", "SU26", tqbr, true, market.ClassIndex("TQOB"), "TQOB"},  // the given class does not know it
        {"F1", "XOTH", -1, true, market.ClassIndex("OTHR"), "OTHR"},    // the first class that knows it
        {"F1", "NONE", tqbr, false, -1, nullptr},
        {"", "SBER", 5, false, 5, nullptr},  // no firm: nothing is looked at
    };
    for (const Case& c : cases) {
        // The class index goes in as a hint and comes out as the class found. SU26 asked for with
        // TQBR comes back with TQOB, and NONE turns the hint into -1 so that no stale class is
        // left behind.
        int classIndex = c.classIn;
        // Starting from 7 shows that a failed search really writes -1 and does not just leave the
        // index alone.
        int secIndex = 7;
        EXPECT_EQ(FindSecurityOfPosition(c.firm, "C1", nullptr, c.code, 5, &cls, &classIndex, &secIndex), c.found)
            << c.code;
        EXPECT_EQ(classIndex, c.classOut) << c.code;
        if (c.found) {
            EXPECT_EQ(secIndex, market.SecIndex(c.secClass, c.code)) << c.code;
            EXPECT_STREQ(cls.code, c.secClass) << c.code;
        } else if (*c.firm) {
            EXPECT_EQ(secIndex, -1) << c.code;
        }
    }
}

TEST_F(CalculatorMarketTest, CalculatorsOfTheClientAppliedToAChange) {
    FillInstrumentsCombo(Combo(), &c1, false, store.get());
    const char* const onlyDeposit = "For instruments of this type only deposit / withdrawal are allowed";
    struct Case {
        const char* instrument;
        bool buySell;
        const char* kind;  // "money", "marginal", "fx" or "" for none
        const char* status;
        // Cases that expect no calculator leave these numbers at zero; the loop moves on before it
        // would compare them.
        double position = 0;
        double change = 0;
        // A deposit adds its full worth, so 2 SBER at 250 raise the value by 500 and the margins
        // by 500 x 0.25 = 125 and 500 x 0.125 = 62.5. A purchase is paid for with money: the value
        // stays, or falls by 10 when USD valued at 900 cost 910, while the margins rise as for a
        // deposit.
        double v = 0, a = 0, b = 0;  // after the change
    } cases[] = {
        // Money in the portfolio currency: SUR 1000 + USD 100 x 90.
        {"Money assets", false, "money", "", 10000, 500, kV + 500, kA, kB},
        {"Money assets", true, "", onlyDeposit},
        // A currency without a short discount is plain money at its cross rate (1 for SUR into RUB).
        {"SUR", false, "money", "", 1000, 100, kV + 100, kA, kB},
        {"SUR", true, "", onlyDeposit},
        {"EUR", true, "", onlyDeposit},  // no FX closing record
        // USD 100 at 90 with discounts 0.2 / 0.1 long: 10 more.
        {"USD", false, "marginal", "", 100, 10, kV + 900, kA + 180, kB + 90},
        // Bought at 91 through USD000UTSTOM, valued at 90.
        {"USD", true, "fx", "", 100, 10, kV - 10, kA + 180, kB + 90},
        // "LAST" 250, 30 held, discounts 0.25 / 0.125.
        {"Sberbank [SBER]", false, "marginal", "", 30, 2, kV + 500, kA + 125, kB + 62.5},
        {"Sberbank [SBER]", true, "marginal", "", 30, 2, kV, kA + 125, kB + 62.5},
        // No "LAST": "PREVPRICE" 10, none held, discounts 0.5 / 0.25.
        {"GAZP [GAZP]", false, "marginal", "", 0, 1, kV + 10, kA + 5, kB + 2.5},
        // 101.5 % of 1000 plus 5 accrued = 1020, discounts 0.1 / 0.05.
        {"OFZ 26 [SU26]", false, "marginal", "", 5, 1, kV + 1020, kA + 102, kB + 51},
        // 200 USD x 90 = 18000, discounts 0.3 / 0.2.
        {"AAPL [AAPL]", false, "marginal", "", 2, 1, kV + 18000, kA + 5400, kB + 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.instrument) + (c.buySell ? " buy/sell" : " deposit"));
        Choose(c.instrument, c.buySell);
        const size_t boxes = sim.MessageBoxes().size();
        std::unique_ptr<ICalculator> calculator = CreateCalculator(window, &c1, store.get());
        // A mode that the instrument does not allow is refused in the status line and not in a
        // message box, so both places are checked.
        EXPECT_EQ(Text(IDC_CALC_STATUS), c.status);
        EXPECT_EQ(BoxesSince(boxes), "");
        // The plain marginal type is asked for last, so that a calculator deriving from it would
        // be named by its own type first.
        const std::string kind = !calculator                                                 ? ""
                                 : dynamic_cast<MoneyMarginalCalculator*>(calculator.get())   ? "money"
                                 : dynamic_cast<CurrencyBuySellCalculator*>(calculator.get()) ? "fx"
                                 : dynamic_cast<MarginalCalculator*>(calculator.get())        ? "marginal"
                                                                                              : "other";
        ASSERT_EQ(kind, c.kind);
        if (!calculator) continue;
        // These figures are read before Apply and show the present state; free money is the value
        // less the initial margin, 100000 - 20000 = 80000.
        EXPECT_DOUBLE_EQ(Number(IDC_CALC_POSITION), c.position);
        EXPECT_DOUBLE_EQ(Number(IDC_CALC_REAL_VALUE), kV);
        EXPECT_DOUBLE_EQ(Number(IDC_CALC_REAL_INIT_MARGIN), kA);
        EXPECT_DOUBLE_EQ(Number(IDC_CALC_REAL_MIN_MARGIN), kB);
        EXPECT_DOUBLE_EQ(Number(IDC_CALC_REAL_FREE), kV - kA);
        // From here on the calculator itself is asked, since its getters give the planned figures
        // with the change worked in.
        calculator->Apply(c.change);
        EXPECT_NEAR(calculator->GetPortfolioValue(), c.v, 1e-6);
        EXPECT_NEAR(calculator->GetInitialMargin(), c.a, 1e-6);
        EXPECT_NEAR(calculator->GetMinimalMargin(), c.b, 1e-6);
    }
}

TEST_F(CalculatorMarketTest, NoCalculatorWithoutAPriceACrossRateOrACurrency) {
    market.AddMoneyPosition("F1", "C1", "", "CNY", 0, 10);  // no cross rate into SUR
    // Without the name in this list the combo would not offer CNY, and its case could not be
    // chosen.
    market.nameLists[5].push_back("CNY");
    FillInstrumentsCombo(Combo(), &c1, false, store.get());
    const std::string noPrice = "Error: Price is not found for selected instrument. Values can't be calcualted.\n";
    const std::string noRate =
        "Error: The price or cross rate of the instrument is zero. Planned values can't be calculated.\n";
    struct Case {
        const char* instrument;
        bool removeRates;
        std::string box;
    } cases[] = {
        {"VTBR [VTBR]", false, noPrice},   // neither "LAST" nor "PREVPRICE"
        {"CNY", false, noRate},            // a currency without a cross rate
        {"Money assets", false, noRate},   // the CNY in it cannot be valued
        {"AAPL [AAPL]", true, noRate},     // USD into SUR missing
        {"USD", true, noRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instrument);
        // The cases share one market, so the rates are put back at the end of the loop body;
        // otherwise a case that clears them would affect those after it.
        const auto rates = market.crossRates;
        if (c.removeRates) market.crossRates.clear();
        Choose(c.instrument, false);
        // The 7 stands for input left from an earlier instrument. A failed creation has to reset
        // the change to 0 and the target to the free value, 80000.
        SetDlgItemTextA(window, IDC_CALC_CHANGE, "7");
        const size_t boxes = sim.MessageBoxes().size();
        EXPECT_EQ(CreateCalculator(window, &c1, store.get()), nullptr);
        EXPECT_EQ(BoxesSince(boxes), c.box);
        EXPECT_EQ(sim.MessageBoxes().back().owner, window);
        EXPECT_DOUBLE_EQ(Number(IDC_CALC_CHANGE), 0);
        EXPECT_DOUBLE_EQ(Number(IDC_CALC_TARGET), kV - kA);  // the real free value
        market.crossRates = rates;
    }

    // Nothing chosen, no client, or the derivatives risk type: no calculator and no message.
    const size_t boxes = sim.MessageBoxes().size();
    SendMessageA(Combo(), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(CreateCalculator(window, &c1, store.get()), nullptr);
    // The instrument itself is a good one, so the refusals below come from the missing client and
    // from the risk type. It stays chosen for the last check, where the missing currency is the
    // one obstacle.
    Choose("Sberbank [SBER]", false);
    EXPECT_EQ(CreateCalculator(window, nullptr, store.get()), nullptr);
    CheckRadioButton(window, IDC_CALC_STOCK_RISK, IDC_CALC_DERIVATIVES_RISK, IDC_CALC_DERIVATIVES_RISK);
    EXPECT_EQ(CreateCalculator(window, &c1, store.get()), nullptr);
    CheckRadioButton(window, IDC_CALC_STOCK_RISK, IDC_CALC_DERIVATIVES_RISK, IDC_CALC_STOCK_RISK);
    EXPECT_EQ(BoxesSince(boxes), "");

    // Without a portfolio currency the row is named.
    market.discounts[0].initialShort = 0.1;  // "SUR" no longer free of discount
    EXPECT_EQ(CreateCalculator(window, &c1, store.get()), nullptr);
    EXPECT_EQ(BoxesSince(boxes), "Error: Can not determine main currency for \"C1 [F1]\".\n");
}

TEST_F(CalculatorMarketTest, TradableFxInstrumentsOfACurrency) {
    const int tom = market.SecIndex("CETS", "USD000UTSTOM");
    const CURRENCY_RECORD* usd = CVantrel_MarketSlots::FindMarketClass(2, "USD");
    ASSERT_NE(usd, nullptr);
    // The 42 shows that the function replaces the list it is given and does not append to it.
    std::vector<int32_t> list = {42};
    CollectCurrencyInstrumentIndexes(2, usd, "CETS", list);
    EXPECT_EQ(list, std::vector<int32_t>{tom});
    // An empty class code finds nothing, yet the earlier result must still be cleared.
    CollectCurrencyInstrumentIndexes(2, usd, "", list);
    EXPECT_TRUE(list.empty());

    // Changed after the lists above were collected, because those need the pair to be trading.
    // From here class kind 2 refuses it, while kind 8 still finds it.
    market.SetSecParam(tom, "TRADINGSTATUS", 0);
    struct Case {
        int classKind;
        const char* classCode;
        const char* code;
        int index;
    } cases[] = {
        {2, "CETS", "USD000UTSTOM", -1},  // not trading now
        {8, "CETS", "USD000UTSTOM", tom},
        {8, "CETS", "USDRUB_TOM", tom},   // by its short name
        {3, "CETS", "USD000UTSTOM", -1},
        {8, "", "USD000UTSTOM", -1},
        {8, "CETS", "NONE", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindTradableSecurity(c.classKind, c.classCode, c.code), c.index) << c.classKind << " " << c.code;
    }
}

TEST_F(CalculatorMarketTest, EffectiveMarketTypeAndUsableClasses) {
    struct MarketCase {
        int marketType, clientType;
        bool stock, fx, derivatives;
        int effective;
    } markets[] = {
        {0, 1, false, false, true, 0}, {2, 1, false, false, false, 2}, {1, 1, true, false, true, 1},
        {1, 1, false, true, true, 2},  {1, 4, false, true, true, 1},   {1, 5, false, true, true, 1},
        {1, 1, true, true, false, 0},  {7, 1, true, true, true, 0},
    };
    // Market type 1 is the one that depends on the switches here. With client type 1, stock plus
    // derivatives stays 1, FX plus derivatives becomes 2, and derivatives switched off gives 0.
    // Client types 4 and 5 stay at 1 even with stock off.
    for (const MarketCase& c : markets) {
        const FIRM_CLIENT client("F1", "X", static_cast<uint8_t>(c.marketType), static_cast<uint8_t>(c.clientType));
        EXPECT_EQ(GetEffectiveMarketType(client, c.stock, c.fx, c.derivatives), c.effective)
            << c.marketType << " " << c.clientType << " " << c.stock << c.fx << c.derivatives;
    }
    struct ClassCase {
        int kind;
        uint32_t flags;
        int type;
        bool usable;
    } classes[] = {
        {1, 0x1000, 0, true},  {5, 0x1000, 0, false}, {5, 0x400, 0, true},       {5, 0, 23, false},
        {1, 0, 23, false},     {1, 0x80000000u, 0, false}, {5, 0x20000000, 0, false}, {0, 0, 0, false},
        {2, 0, 0, false},      {6, 0, 0, false},
    };
    // Usability depends on the kind asked for as well as on the row: flag 0x1000 passes for kind 1
    // but not for kind 5, and 0x400 passes for kind 5. Type 23 is refused for both.
    for (const ClassCase& c : classes) {
        HOST_CLASS_ROW row = {};
        // The flags are kept unsigned in the table because 0x80000000 does not fit a signed 32-bit
        // value; the cast carries the bits over to the host's signed field.
        row.kindFlags = static_cast<int32_t>(c.flags);
        row.type = static_cast<int16_t>(c.type);
        EXPECT_EQ(IsHostRowUsableForKind(row, c.kind), c.usable) << c.kind << " " << c.flags << " " << c.type;
    }
}

}  // namespace
