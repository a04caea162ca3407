#include "pickers/calculator_fields.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/host/front_client.h"
#include "framework/host/host_rows.h"
#include "framework/host/resources.h"
#include "framework/host/sec_params.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "model/calculator_setup.h"
#include "model/closing_shared.h"
#include "model/stored_rows.h"
#include "model/discounts.h"
#include "model/instrument_lookups.h"
#include "model/market_table.h"
#include "resources/resource.h"
#include "settings/class_rows.h"
#include "settings/fx_settings.h"
#include "settings/file_only_values.h"
#include "settings/market_slots.h"

namespace {

constexpr int kNoInstrument = INT_MIN;
// The leverage a margin row answers when the client has none.
constexpr double kNoLeverage = -1e50;
// Classes whose prices are a percentage of the face value.
constexpr int32_t kPercentPricedClass = 0x400;
// The most decimals a position is shown with.
constexpr int kMaxPositionDecimals = 15;

bool Given(const char* text) { return text && *text; }


std::string ComboItemText(HWND combo, LRESULT index) {
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR || length < 0) return std::string();
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

std::string SecurityItemText(const char* shortName, const char* code) {
    char text[128];
    snprintf(text, sizeof text, "%s [%s]", shortName, code);
    return text;
}

// A usable cross rate: one the host gave, not 0 (the host's answer for a pair it does not know).
bool IsUsableRate(double rate) { return std::isfinite(rate) && !DoubleEqual(rate, 0); }

// The calculator takes the settings' main closing currency as they stand when it is set up.
std::string MainClosingCurrency() {
    const char* code = CVantrel_ClosingSettings::GetMainClosePositionCurrencyCode();
    return code ? code : "";
}

double LastOrPrevPrice(int secIndex) {
    const double last = GetLastPrice(secIndex);
    return DoubleEqual(last, 0) ? GetPrevPrice(secIndex) : last;
}

struct REAL_VALUES {
    double v = 0;  // portfolio value
    double a = 0;  // initial margin
    double b = 0;  // minimal margin
};

// An item the host does not give counts as 0.
REAL_VALUES RequestRealValues(const char* firm, const char* client, const char* tag, int kind) {
    const int32_t codes[] = {7, 52, 53};
    MARGIN_PARAM_ITEM items[3] = {};
    for (int i = 0; i < 3; ++i) {
        items[i].code = codes[i];
        items[i].type[0] = 'A';
        items[i].index = -1;
    }
    REAL_VALUES values;
    if (CFrontClient::RequestClientParams(firm, client, tag, kind, -1, items, 3) != 0) return values;
    double* targets[] = {&values.v, &values.a, &values.b};
    for (int i = 0; i < 3; ++i) {
        if (items[i].status == 0) *targets[i] = items[i].value.number;
    }
    return values;
}

void CalculatorFieldsShowError(HWND dialog, const std::string& text) {
    HostMessageBox(dialog, text.c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR);
}

// A price (or cross rate) that cannot value the instrument: the message, no change and the real free
// value as the target.
std::unique_ptr<ICalculator> RefusePrice(HWND dialog, int textId, const REAL_VALUES& real) {
    CalculatorFieldsShowError(dialog, LoadResString(textId));
    SetDlgItemNumber(dialog, IDC_CALC_CHANGE, 0, 0, false);
    SetDlgItemNumber(dialog, IDC_CALC_TARGET, real.v - real.a, 2, false);
    return nullptr;
}

int PositionDecimals(int secIndex) {
    double scale = 0;
    if (!CFrontClient::GetSecParamEx(secIndex, "MAX_ACT_QTYSCALE", 0, &scale) || !std::isfinite(scale)) return 0;
    return std::clamp(static_cast<int>(std::clamp(scale, 0.0, 1.0 * kMaxPositionDecimals)), 0, kMaxPositionDecimals);
}

// The tag under which the host keeps the client's position in the security; empty when it has none.
std::string PositionTagOf(const char* firm, const char* client, const SEC_INFO& sec, int secIndex) {
    int tagId = 0;
    if (!CFrontClient::GetPositionTagId(firm, client, secIndex, sec.classIndex, &tagId)) return std::string();
    return CFrontClient::GetPositionTag(firm, client, sec.classIndex, secIndex, tagId);
}

}  // namespace

// ----- instruments ---------------------------------------------------------------------------------------

// ----- the portfolio currency ---------------------------------------------------------------------------

bool CheckClientsPortfolioCurrency(HWND owner, const std::set<FIRM_CLIENT_TAG>& clients, CVantrel_StoredRows* stored) {
    if (!stored) return true;
    const std::set<std::string> instruments = CollectFlaggedClassSecurityCodes();
    for (CVantrel_MarginRow* row : stored->StoredRows()) {
        if (!row || !clients.count(*row)) continue;
        const std::string currency = GetClientPositionCurrency(*row, instruments, MainClosingCurrency());
        if (currency.empty()) continue;
        const std::string firmCurrency = stored->FirmCurrency(row->GetFirmCode());
        if (SameCurrencyCode(currency.c_str(), firmCurrency.c_str())) continue;
        char text[257];
        snprintf(text, sizeof text, LoadResString(IDS_PORTFOLIO_CURRENCY_MISMATCH).c_str(), row->GetFirmCode(),
                 currency.c_str());
        HostMessageBox(owner, text, LoadResString(IDS_TB_CLOSING_POSITIONS).c_str(), MB_ICONERROR);
        return false;
    }
    return true;
}

// ----- the instruments combo box -------------------------------------------------------------------------

namespace {

// The instruments box's items by their text: the currencies (data kCurrencyItem) and the securities (data
// the security's index).
struct INSTRUMENT_ITEMS {
    std::map<std::string, int> currencies;
    std::map<std::string, int> securities;
};

// The securities of a row's depository positions that a trading class of the row's firm holds.
void AddRowPositionSecurities(CVantrel_MarginRow& row, std::map<std::string, int>& securities) {
    const double leverage = row.GetLeverage();
    const double* given = DoubleEqualPrec(leverage, kNoLeverage, 2) ? nullptr : &leverage;
    for (const auto& [index, position] : CollectClientDepoAssets(row, row.GetKind())) {
        CLASS_INFO cls;
        int secIndex = -1;
        if (!FindSecurityOfPosition(row.GetFirmCode(), row.GetClientCode(), given, position.secCode,
                                    kClassUseForTrading, &cls, nullptr, &secIndex)) {
            continue;
        }
        char name[sizeof(HOST_SEC_ROW::shortName) + 1] = {};
        GetDepoRowSecName(position, name, sizeof name);
        securities.emplace(SecurityItemText(name, position.secCode), secIndex);
    }
}

// The instruments of the client's open positions: in the stored rows of its kinds (kind 0 always) on
// the spot side, the securities with the stock market and the currencies with the FX market.
void CollectOpenInstruments(const FIRM_CLIENT_TAG& client, CVantrel_StoredRows* stored, bool stock, bool fx,
                            INSTRUMENT_ITEMS& items) {
    const char* firm = client.GetFirmCode();
    const char* code = client.GetClientCode();
    std::vector<int> kinds;
    GetIntList(firm, code, kinds);
    if (std::find(kinds.begin(), kinds.end(), 0) == kinds.end()) kinds.push_back(0);
    for (int kind : kinds) {
        CVantrel_MarginRow* row = stored ? stored->FindStoredRow(firm, code, client.GetTag(), kind) : nullptr;
        if (!row) continue;
        const bool spotSide = GetEffectiveMarketType(*row, stock, fx, false) <= FIRM_CLIENT::kBothMarkets;
        if (stock && spotSide) AddRowPositionSecurities(*row, items.securities);
        if (fx && spotSide) {
            for (const auto& [index, asset] : CollectClientMoneyAssets(*row, row->GetTag(), row->GetKind())) {
                const std::string currency = RowText(asset.currency);
                if (!currency.empty()) items.currencies.emplace(currency, kCurrencyItem);
            }
        }
    }
}

// The host's classes, those the client's settings name first.
std::vector<int> ClientClassesFirst(const char* firm, const char* code) {
    std::vector<int> order;
    std::set<int> taken;
    for (const std::string& classCode : GetClassCodesOf(firm, code, 0)) {
        const int index = CFrontClient::GetClassIndex(classCode.c_str());
        if (index >= 0 && taken.insert(index).second) order.push_back(index);
    }
    const int count = CFrontClient::GetClassCount();
    for (int i = 0; i < count; ++i) {
        if (taken.insert(i).second) order.push_back(i);
    }
    return order;
}

// The securities (of types 1 and 2) of the trading classes of the client's firm.
void AddTradableSecurities(const char* firm, const char* code, std::map<std::string, int>& securities) {
    for (int classIndex : ClientClassesFirst(firm, code)) {
        CLASS_INFO cls;
        if (!cls.Load(classIndex, true) || RowText(cls.firmCode) != firm ||
            !IsHostRowUsableForKind(cls, kClassUseForTrading)) {
            continue;
        }
        for (int i = 0; i < cls.securityCount; ++i) {
            SEC_INFO sec;
            if (!sec.Load(cls.securities[i], false) || (sec.type != 1 && sec.type != 2)) continue;
            securities.emplace(SecurityItemText(RowText(sec.shortName).c_str(), RowText(sec.code).c_str()),
                               cls.securities[i]);
        }
    }
}

// Every instrument the client may trade: with the stock market, the securities of its firm's trading
// classes when it trades on the spot side; with the FX market, the host's currencies.
void CollectTradableInstruments(const FIRM_CLIENT_TAG& client, bool stock, bool fx, INSTRUMENT_ITEMS& items) {
    if (stock && GetEffectiveMarketType(client, stock, fx, false) <= FIRM_CLIENT::kBothMarkets) {
        AddTradableSecurities(client.GetFirmCode(), client.GetClientCode(), items.securities);
    }
    if (!fx) return;
    HOST_NAME_LIST* list = CFrontClient::GetNameList(kNameListCurrencies);
    if (!list) return;
    for (int i = 0; i < list->count; ++i) {
        const char* name = GetNameListItem(list, i);
        if (Given(name)) items.currencies.emplace(name, kCurrencyItem);
    }
    CFrontClient::FreeNameList(list);
}

}  // namespace

void FillInstrumentsCombo(HWND combo, const FIRM_CLIENT_TAG* client, bool openOnly, CVantrel_StoredRows* stored) {
    std::string remembered;
    const LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (selected != CB_ERR) remembered = ComboItemText(combo, selected);
    ComboResetContent(combo);
    if (!client) {
        FitComboDropWidth(combo, nullptr);
        return;
    }
    const std::string moneyAssets = LoadResString(IDS_MONEY_ASSETS);
    ComboAddItem(combo, moneyAssets.c_str(), kMoneyAssetsItem);

    const bool stock = IsMarketEnabled(kStockMarketId);
    const bool fx = IsMarketEnabled(kFxMarketId);
    INSTRUMENT_ITEMS items;
    if (openOnly) {
        CollectOpenInstruments(*client, stored, stock, fx, items);
    } else {
        CollectTradableInstruments(*client, stock, fx, items);
    }
    for (const auto* group : {&items.currencies, &items.securities}) {
        for (const auto& [text, data] : *group) {
            const int item = ComboAddItem(combo, text.c_str(), data);
            // ComboAddItem leaves a data of 0 unset; the first security of table 3 has index 0.
            if (item >= 0) SendMessageA(combo, CB_SETITEMDATA, item, data);
        }
    }
    if (!remembered.empty() &&
        SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(remembered.c_str())) !=
            CB_ERR) {
        ComboSelectString(combo, remembered.c_str(), false);
    } else {
        ComboSelectString(combo, moneyAssets.c_str(), true);
    }
    FitComboDropWidth(combo, nullptr);
}

// ----- the calculator ------------------------------------------------------------------------------------

void SetValueOrInf(HWND dialog, int id, double value) {
    if (CFrontClient::IsInfiniteValue(value)) SetDlgItemTextA(dialog, id, "INF");
    else SetDlgItemNumber(dialog, id, value, 2, false);
}

namespace {

// The client a calculator is made for: its codes and limit kind, the terminal's real values, its stored
// row, the portfolio currency and its money positions.
struct CALCULATOR_CLIENT {
    HWND dialog;
    const FIRM_CLIENT_TAG& client;
    CVantrel_StoredRows* stored;
    const char* firm;
    const char* code;
    int kind;
    REAL_VALUES real;
    CVantrel_MarginRow* row;
    std::string portfolio;
    // The main closing currency the portfolio currency was told by.
    std::string portfolioMain;
    std::map<int, CVantrel_MoneyAsset> assets;
    int clientType;
};

// What a marginal calculator works with: the price in the portfolio currency, the position, the
// discounts with their flags, and the decimals the position is shown with.
struct MARGINAL_TERMS {
    double price = 0;
    double position = 0;
    double initialLong = 0, initialShort = 0, minimalLong = 0, minimalShort = 0;
    int32_t flags = 0;
    int decimals = 2;
};

// The terminal's real values of the client, shown beside the calculation.
REAL_VALUES ShowRealValues(HWND dialog, const FIRM_CLIENT_TAG& client, int kind) {
    const REAL_VALUES real = RequestRealValues(client.GetFirmCode(), client.GetClientCode(), client.GetTag(), kind);
    SetValueOrInf(dialog, IDC_CALC_REAL_VALUE, real.v);
    SetValueOrInf(dialog, IDC_CALC_REAL_INIT_MARGIN, real.a);
    SetValueOrInf(dialog, IDC_CALC_REAL_MIN_MARGIN, real.b);
    SetValueOrInf(dialog, IDC_CALC_REAL_FREE, real.v - real.a);
    return real;
}

// Money deposited or withdrawn: the currency at its cross rate into the portfolio's, or all the client's
// money in the portfolio currency.
std::unique_ptr<ICalculator> MakeMoneyCalculator(const CALCULATOR_CLIENT& c, bool isCurrency, const std::string& currency) {
    double price = 1;
    double position = 0;
    if (isCurrency) {
        price = CFrontClient::GetCrossRate(currency.c_str(), c.portfolio.c_str());
        position = SumMoneyPosition(c.assets, c.clientType, currency.c_str(), c.row->GetTag());
    } else {
        bool valued = true;
        position = SumMoneyInPortfolioCurrency(*c.row, c.stored, c.portfolioMain, &valued);
        if (!valued) price = 0;
    }
    if (!IsUsableRate(price)) return RefusePrice(c.dialog, IDS_CALC_ZERO_PRICE, c.real);
    auto calculator = std::make_unique<MoneyMarginalCalculator>(price);
    calculator->SetValues(c.real.v, c.real.a, c.real.b);
    calculator->SetPosition(position);
    SetDlgItemNumber(c.dialog, IDC_CALC_POSITION, position, 2, false);
    return calculator;
}

MARGINAL_TERMS CurrencyDiscountTerms(const CALCULATOR_CLIENT& c, const std::string& currency) {
    MARGINAL_TERMS terms;
    int currencyFlags = 0;
    GetCurrencyDiscounts(c.firm, c.code, currency.c_str(), c.kind, &terms.initialLong, &terms.initialShort,
                         &terms.minimalLong, &terms.minimalShort, &currencyFlags);
    terms.flags = currencyFlags;
    return terms;
}

// The currency bought or sold on the closing FX market: priced by the first instrument of its class there,
// with the client's position under that instrument's tag.
std::unique_ptr<ICalculator> MakeCurrencyBuySellCalculator(const CALCULATOR_CLIENT& c, const std::string& currency,
                                                           const MARGINAL_TERMS& discounts) {
    std::vector<int32_t> indexes;
    CollectCurrencyInstrumentIndexes(kFxClosingMarketSlot,
                                     CVantrel_MarketSlots::FindMarketClass(kFxClosingMarketSlot, currency.c_str()),
                                     CVantrel_MarketSlots::GetMarketClassCode(kFxClosingMarketSlot), indexes);
    SEC_INFO trade;
    int tradeIndex = -1;
    for (int32_t index : indexes) {
        if (trade.Load(index, false)) {
            tradeIndex = index;
            break;
        }
    }
    if (tradeIndex < 0) return nullptr;
    const double tradePrice = LastOrPrevPrice(tradeIndex);
    if (DoubleEqual(tradePrice, 0)) return RefusePrice(c.dialog, IDS_NO_INSTRUMENT_PRICE, c.real);
    const std::string tag = PositionTagOf(c.firm, c.code, trade, tradeIndex);
    const double position = SumMoneyPosition(c.assets, c.clientType, currency.c_str(), tag.c_str());
    SetDlgItemNumber(c.dialog, IDC_CALC_POSITION, position, 2, false);
    const bool pricedInPortfolio = SameCurrencyCode(trade.TradeCurrency().c_str(), c.portfolio.c_str());
    const double rate = pricedInPortfolio ? CFrontClient::GetCrossRate(currency.c_str(), c.portfolio.c_str())
                                          : CFrontClient::GetCrossRate(c.portfolio.c_str(), currency.c_str());
    if (!IsUsableRate(rate)) return RefusePrice(c.dialog, IDS_CALC_ZERO_PRICE, c.real);
    return std::make_unique<CurrencyBuySellCalculator>(pricedInPortfolio ? position : -position, c.real.v, c.real.a,
                                                       c.real.b, tradePrice, rate, discounts.initialLong,
                                                       discounts.minimalLong, discounts.initialShort,
                                                       discounts.minimalShort);
}

// A security's terms: its last price (of a bond priced in percent, with its face value and accrued
// interest) in the portfolio currency, the client's position and the discounts of its class. None where it
// cannot be valued; the user is told why where a price is the reason.
std::optional<MARGINAL_TERMS> SecurityTerms(const CALCULATOR_CLIENT& c, int instrument) {
    SEC_INFO sec;
    if (!sec.Load(instrument, false)) return std::nullopt;
    MARGINAL_TERMS terms;
    terms.price = LastOrPrevPrice(instrument);
    if (DoubleEqual(terms.price, 0)) {
        RefusePrice(c.dialog, IDS_NO_INSTRUMENT_PRICE, c.real);
        return std::nullopt;
    }
    CLASS_INFO cls;
    const bool hasClass = cls.Load(sec.classIndex, false);
    const std::string tradeCurrency = sec.TradeCurrency();
    if (hasClass && (cls.kindFlags & kPercentPricedClass)) {
        const std::string faceCurrency = RowText(sec.faceCurrency);
        const double faceRate = CFrontClient::GetCrossRate(faceCurrency.c_str(), tradeCurrency.c_str());
        if (!IsUsableRate(faceRate)) {
            RefusePrice(c.dialog, IDS_CALC_ZERO_PRICE, c.real);
            return std::nullopt;
        }
        terms.price = terms.price / 100 * faceRate * GetFaceValue(instrument) + GetAccruedInt(instrument);
    }
    const double rate = CFrontClient::GetCrossRate(tradeCurrency.c_str(), c.portfolio.c_str());
    if (!IsUsableRate(rate)) {
        RefusePrice(c.dialog, IDS_CALC_ZERO_PRICE, c.real);
        return std::nullopt;
    }
    terms.price *= rate;
    terms.position = SumDepoPosition(c.client, sec, c.stored, &terms.flags);
    const std::string secCode = RowText(sec.code);
    const std::string classCode = hasClass ? RowText(cls.code) : std::string();
    GetSecDiscounts(secCode.c_str(), c.firm, c.code, classCode.c_str(), c.kind, &terms.initialLong, &terms.initialShort,
                    &terms.minimalLong, &terms.minimalShort);
    terms.decimals = PositionDecimals(instrument);
    return terms;
}

}  // namespace

std::unique_ptr<ICalculator> CreateCalculator(HWND dialog, const FIRM_CLIENT_TAG* client, CVantrel_StoredRows* stored) {
    SetDlgItemTextA(dialog, IDC_CALC_STATUS, "");
    HWND combo = GetDlgItem(dialog, IDC_CALC_INSTRUMENT);
    const LRESULT selected = combo ? SendMessageA(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    const int instrument =
        selected == CB_ERR ? kNoInstrument : static_cast<int>(SendMessageA(combo, CB_GETITEMDATA, selected, 0));
    if (instrument == kNoInstrument || !client) return nullptr;

    const bool buySell = IsDlgButtonChecked(dialog, IDC_CALC_BUY_SELL) == BST_CHECKED;
    const bool derivativesRisk = IsDlgButtonChecked(dialog, IDC_CALC_STOCK_RISK) != BST_CHECKED;
    if (derivativesRisk ||
        GetEffectiveMarketType(*client, IsMarketEnabled(kStockMarketId), IsMarketEnabled(kFxMarketId),
                               IsMarketEnabled(kDerivativesMarketId)) == FIRM_CLIENT::kDerivativesMarket) {
        return nullptr;
    }

    const char* firm = client->GetFirmCode();
    const char* code = client->GetClientCode();
    const int kind = GetIntListMax(firm, code);
    const std::string currency = instrument == kCurrencyItem ? ComboItemText(combo, selected) : std::string();
    const bool isCurrency = instrument == kCurrencyItem;
    const bool moneyLike =
        instrument == kMoneyAssetsItem ||
        (isCurrency && DoubleEqual(GetCurrencyDiscountShort(firm, code, currency.c_str(), kind), 0));
    if (buySell &&
        (moneyLike || (isCurrency && !CVantrel_MarketSlots::FindMarketClass(kFxClosingMarketSlot, currency.c_str())))) {
        SetDlgItemTextA(dialog, IDC_CALC_STATUS, LoadResString(IDS_ONLY_DEPOSIT_WITHDRAW).c_str());
        return nullptr;
    }

    const REAL_VALUES real = ShowRealValues(dialog, *client, kind);
    CVantrel_MarginRow* row = stored ? stored->FindStoredRow(firm, code, client->GetTag(), kind) : nullptr;
    if (!row) return nullptr;
    const std::string mainCurrency = MainClosingCurrency();
    const std::string portfolio = GetRowPortfolioCurrency(*row, mainCurrency);
    if (portfolio.empty()) {
        char text[512];
        snprintf(text, sizeof text, LoadResString(IDS_NO_MAIN_CURRENCY).c_str(),
                 row->ToString(CVantrel_FileOnlyValues::GetOfflineMode()).c_str());
        CalculatorFieldsShowError(dialog, text);
        return nullptr;
    }
    const CALCULATOR_CLIENT c{dialog, *client, stored, firm, code, kind, real, row, portfolio, mainCurrency,
                              CollectClientMoneyAssets(*row, row->GetTag(), row->GetKind()), row->GetClientType()};
    if (moneyLike) return MakeMoneyCalculator(c, isCurrency, currency);

    MARGINAL_TERMS terms;
    if (isCurrency) {
        terms = CurrencyDiscountTerms(c, currency);
        if (buySell) return MakeCurrencyBuySellCalculator(c, currency, terms);
        terms.price = CFrontClient::GetCrossRate(currency.c_str(), portfolio.c_str());
        if (!IsUsableRate(terms.price)) return RefusePrice(dialog, IDS_CALC_ZERO_PRICE, real);
        terms.position = SumMoneyPosition(c.assets, c.clientType, currency.c_str(), nullptr);
    } else {
        const std::optional<MARGINAL_TERMS> security = SecurityTerms(c, instrument);
        if (!security) return nullptr;
        terms = *security;
    }
    auto calculator = std::make_unique<MarginalCalculator>(isCurrency);
    calculator->SetPrice(terms.price);
    calculator->SetPosition(terms.position);
    calculator->Init(buySell ? MarginalCalculator::kBuySellMode : MarginalCalculator::kDepositMode, real.v, real.a,
                     real.b, terms.initialLong, terms.minimalLong, terms.initialShort, terms.minimalShort, terms.flags);
    SetDlgItemNumber(dialog, IDC_CALC_POSITION, terms.position, terms.decimals, false);
    return calculator;
}
