// The rule of values: the figures of a client that reach its notices' records and the closing's log, and
// the values of the closing's planned orders, against what the terminal's own rows give. The terminal
// values a client's portfolio from its rows (host/sim/market.h): its money, each security row's current
// balance at the security's price, the sums over them and the client's rates; a value the book gives the
// terminal for a client outright stands for the reckoning.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "rules.h"
#include "rules_text.h"
#include "runner.h"

namespace runner {

namespace {

// The captions and words of the close-positions dialog's lists that the rule reads.
#define RU_VALUES_CLIENT_CODE "\xD0\x9A\xD0\xBE\xD0\xB4 \xD0\xBA\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82\xD0\xB0"  // "Код клиента"
#define RU_VALUES_CLASS_CODE "\xD0\x9A\xD0\xBE\xD0\xB4 \xD0\xBA\xD0\xBB\xD0\xB0\xD1\x81\xD1\x81\xD0\xB0"         // "Код класса"
#define RU_VALUES_SEC_CODE \
    "\xD0\x9A\xD0\xBE\xD0\xB4 \xD0\xB8\xD0\xBD\xD1\x81\xD1\x82\xD1\x80\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD0\xB0"  // "Код инструмента"
#define RU_VALUES_OPERATION "\xD0\x9E\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB0\xD1\x86\xD0\xB8\xD1\x8F"  // "Операция"
#define RU_VALUES_QTY "\xD0\x9A\xD0\xBE\xD0\xBB-\xD0\xB2\xD0\xBE"                             // "Кол-во"
#define RU_VALUES_VOLUME "\xD0\x9E\xD0\xB1\xD1\x8A\xD0\xB5\xD0\xBC"                           // "Объем"
#define RU_VALUES_PRICE "\xD0\xA6\xD0\xB5\xD0\xBD\xD0\xB0"                                    // "Цена"
#define RU_VALUES_SELL "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB4\xD0\xB0\xD0\xB6\xD0\xB0"             // "Продажа"

// Figures shown with two decimals (the records' columns, the lists' cells) agree within half a hundredth.
constexpr double kShownRounding = 0.005 + 1e-7;

bool Agree(double shown, double reckoned) {
    return std::fabs(shown - reckoned) <= kShownRounding + 1e-9 * std::fabs(reckoned);
}

std::string FieldCode(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

std::string ValuesSetting(const Day& day, const char* key) {
    char value[512] = {};
    GetPrivateProfileStringA("Vantrel2", key, "", value, sizeof value, day.iniPath.c_str());
    return value;
}

std::string Money(double value) {
    char text[64];
    snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The value the book gives the terminal for the client's row outright (the last one given counts, as the
// terminal answers it); the reckoning otherwise.
double Given(const HostMarket& market, const SimMarginClient& client, int code, double reckoned) {
    double value = reckoned;
    for (const SimClientParam& p : market.clientParams) {
        if (p.firm == client.firm && p.client == client.client && p.tag == client.tag && p.limitKind == client.limitKind &&
            p.code == code) {
            value = p.value;
        }
    }
    return value;
}

// The query's cells of a database row, each trimmed.
std::vector<std::string> RowCells(const std::string& row) {
    std::vector<std::string> cells = SplitText(row, '|');
    for (std::string& cell : cells) {
        const size_t first = cell.find_first_not_of(' ');
        cell = first == std::string::npos ? std::string() : cell.substr(first, cell.find_last_not_of(' ') - first + 1);
    }
    return cells;
}

}  // namespace

// What the terminal's rows give each client of the pass, as the step finds them: its assets (money and each
// security row's current balance at its price), its initial, minimal and corrected margins (the sum of the
// rows' values each taken whole, at the client's rates) and its margin level.
void DayRules::RecordFigures(Day& day) {
    const HostMarket& market = day.sim.Market();
    const std::string args = day.stepText.find(' ') == std::string::npos ? std::string() : day.stepText.substr(day.stepText.find(' ') + 1);
    std::vector<std::string> listed;  // "FIRM:CLIENT" of a pass over chosen rows
    for (const std::string& row : SplitText(args, ',')) {
        const std::vector<std::string> f = SplitText(row, ':');
        if (f.size() > 1) listed.push_back(f[0] + ":" + f[1]);
    }
    constexpr int kDerivativesMarket = 2;
    for (const SimMarginClient& client : market.marginClients) {
        if (client.marketType == kDerivativesMarket) continue;
        if (!listed.empty() && std::find(listed.begin(), listed.end(), client.firm + ":" + client.client) == listed.end()) continue;
        double value = 0, gross = 0;
        for (const SimDepoPosition& row : m_depo) {
            if (row.firm != client.firm || FieldCode(row.row.clientCode, sizeof row.row.clientCode) != client.client) continue;
            const auto price = market.prices.find(FieldCode(row.row.secCode, sizeof row.row.secCode));
            const double amount = row.row.values[2] * (price == market.prices.end() ? 0 : price->second);
            value += amount;
            gross += std::fabs(amount);
        }
        Figures figures;
        figures.step = day.step;
        figures.firm = client.firm;
        figures.client = client.client;
        figures.clientType = static_cast<int>(Given(market, client, 58, client.clientType));
        figures.assets = Given(market, client, 7, client.cash + value);
        figures.start = Given(market, client, 52, gross * client.initialRate);
        figures.minimal = Given(market, client, 53, gross * client.minRate);
        figures.corrected = Given(market, client, 54, gross * client.correctedRate);
        figures.level = Given(market, client, 8, gross > 0 ? (client.cash + value) / gross * 100 : 100);
        m_figures.push_back(figures);
    }
}

// The first figures of the client from the pass of step `from` on, before step `before`, whose values agree
// with the shown ones (a NaN is not shown); null when none does.
const DayRules::Figures* DayRules::FiguresAgreeing(const std::string& firm, const std::string& client, int from, int before,
                                                   const double (&shown)[5]) const {
    for (const Figures& figures : m_figures) {
        if (figures.firm != firm || figures.client != client || figures.step < from || figures.step >= before) continue;
        const double reckoned[5] = {figures.assets, figures.start, figures.minimal, figures.corrected, figures.level};
        bool agree = true;
        for (int i = 0; i < 5; ++i) agree = agree && (std::isnan(shown[i]) || Agree(shown[i], reckoned[i]));
        if (agree) return &figures;
    }
    return nullptr;
}

// The client's figures at its last pass before the step, as the breach names them.
std::string DayRules::FiguresText(const std::string& firm, const std::string& client, int before, const double (&shown)[5]) const {
    static const char* const kNames[5] = {"assets", "initial margin", "minimal margin", "corrected margin", "margin level"};
    const Figures* last = nullptr;
    for (const Figures& figures : m_figures) {
        if (figures.firm == firm && figures.client == client && figures.step < before) last = &figures;
    }
    std::string text;
    for (int i = 0; i < 5; ++i) {
        if (std::isnan(shown[i])) continue;
        text += (text.empty() ? "" : ", ") + std::string(kNames[i]) + " " + Money(shown[i]);
    }
    if (!last) return text + ", where no pass before valued the client";
    const double reckoned[5] = {last->assets, last->start, last->minimal, last->corrected, last->level};
    std::string given;
    for (int i = 0; i < 5; ++i) {
        if (!std::isnan(shown[i])) given += (given.empty() ? "" : ", ") + std::string(kNames[i]) + " " + Money(reckoned[i]);
    }
    return text + ", where the terminal's rows give " + given + " at the pass of step " + std::to_string(last->step) +
           " (and no pass it may come from agrees)";
}

// The closing's log of the clients it found beyond their trigger, as the step that executed it left it:
// where its rows end.
void DayRules::NoteClosingLog(Day& day) {
    if (day.closingLogRows > (m_closingLogEnds.empty() ? 0 : m_closingLogEnds.back().second)) {
        m_closingLogEnds.emplace_back(day.step, day.closingLogRows);
    }
}

// Each planned order's value in the close-positions dialog: its units at a price the closing may give
// it, the side's quote (or the last price) moved by the closing's spread toward the other side and to the
// price step, or the price the list shows. Bonds, futures, options and a security priced in another
// currency are left out (their value carries accrued interest, a step's price or a cross rate).
void DayRules::CheckPlanValues(Day& day, const std::vector<std::string>& lines, size_t at, const char* what) {
    if (at >= lines.size()) return;
    Rule& rule = RuleById("values");
    const HostMarket& market = day.sim.Market();
    const std::vector<std::string> header = Cells(lines[at]);
    const int client = ColumnOf(header, RU_VALUES_CLIENT_CODE, "Client code"), cls = ColumnOf(header, RU_VALUES_CLASS_CODE, "Class code");
    const int sec = ColumnOf(header, RU_VALUES_SEC_CODE, "Instrument code"), operation = ColumnOf(header, RU_VALUES_OPERATION, "Operation");
    const int qty = ColumnOf(header, RU_VALUES_QTY, "Qty"), volume = ColumnOf(header, RU_VALUES_VOLUME, "Volume");
    const int priceColumn = ColumnOf(header, RU_VALUES_PRICE, "Price");
    if (qty < 0 || volume < 0 || sec < 0) return;
    const double spread = atof(ValuesSetting(day, "CloseSpread").c_str()), smallSpread = atof(ValuesSetting(day, "CloseSmalSpread").c_str());
    const std::string smallClass = ValuesSetting(day, "SmallLotsClassCode");
    for (size_t i = at + 1; i < lines.size() && lines[i].find(" | ") != std::string::npos; ++i) {
        const std::vector<std::string> cells = Cells(lines[i]);
        const std::string classCode = Cell(cells, cls), secCode = Cell(cells, sec);
        const int index = market.SecIndex(classCode, secCode);
        double lots = 0, shownVolume = 0, shownPrice = 0;
        if (index < 0 || !Number(Cell(cells, qty), &lots) || lots <= 0 || !Number(Cell(cells, volume), &shownVolume)) continue;
        const HOST_SEC_ROW& row = market.securities[index].row;
        const SimClass* owner = nullptr;
        for (const SimClass& candidate : market.classes) {
            if (FieldCode(candidate.row.code, sizeof candidate.row.code) == classCode) owner = &candidate;
        }
        const bool plain = row.type != 2 && row.type != 3 && row.type != 4 && !row.secondCurrency[0] && row.accruedInterest == 0 &&
                           owner && !(owner->row.kindFlags & 0x400);
        if (!plain) continue;
        const double units = lots * std::max(1, row.lotSize);
        const bool sell = Cell(cells, operation) == Ansi(RU_VALUES_SELL) || Cell(cells, operation) == "Sell";
        const std::string id = "step " + std::to_string(day.step) + " " + what + " " + Cell(cells, client) + " " + secCode + " " + Cell(cells, qty);
        rule.cases.insert(id);
        const double step = row.priceStep > 0 ? row.priceStep / std::pow(10.0, row.priceScale) : 0;
        const double moved = classCode == smallClass ? smallSpread : spread;
        double low = HUGE_VAL, high = -HUGE_VAL;
        for (const char* name : {sell ? "BID" : "OFFER", "LAST", "PREVPRICE"}) {
            const SimSecParam* quote = market.FindSecParam(index, name);
            if (!quote || quote->number <= 0) continue;
            low = std::min(low, sell ? quote->number * (1 - moved) - step : quote->number);
            high = std::max(high, sell ? quote->number : quote->number * (1 + moved) + step);
        }
        for (const char* name : {"PRICEMIN", "PRICEMAX"}) {
            const SimSecParam* limit = market.FindSecParam(index, name);
            if (limit && limit->number > 0) low = std::min(low, limit->number), high = std::max(high, limit->number);
        }
        const bool priced = Number(Cell(cells, priceColumn), &shownPrice) && shownPrice > 0;
        if (priced) low = std::min(low, shownPrice), high = std::max(high, shownPrice);
        if (low > high) continue;
        const bool within = shownVolume >= units * low - kShownRounding && shownVolume <= units * high + kShownRounding;
        const bool atItsPrice = !priced || Agree(shownVolume, units * shownPrice) || std::fabs(shownVolume - units * shownPrice) <= 0.01;
        if (within && atItsPrice) continue;
        AddBreach(rule, day.step, std::string("the ") + what + " plans " + Cell(cells, client) + " to " + (sell ? "sell " : "buy ") +
                                      Cell(cells, qty) + " lots of " + secCode + " (" + Money(units) + " units) for " + Money(shownVolume) +
                                      (priced ? " at the price " + Money(shownPrice) : std::string()) + ", where the terminal's prices give " +
                                      Money(units * low) + " to " + Money(units * high));
    }
}

// After a step: the close-positions dialog's lists of planned orders that are new.
void DayRules::CheckValuesAfter(Day& day) {
    NoteClosingLog(day);
    if (day.closingLines != m_valuedClosing) {
        m_valuedClosing = day.closingLines;
        for (size_t i = 0; i < day.closingLines.size(); ++i) {
            const std::vector<std::string> cells = Cells(day.closingLines[i]);
            if (ColumnOf(cells, RU_VALUES_VOLUME, "Volume") >= 0) CheckPlanValues(day, day.closingLines, i, "closing");
        }
    }
    if (day.criterionPlanned && day.criterionRows != m_valuedCriterion) {
        m_valuedCriterion = day.criterionRows;
        CheckPlanValues(day, day.criterionRows, 0, "criterion closing");
    }
}

// At the day's end: each record of a notice of the portfolio's valuation carries the client's assets, initial
// margin, minimal margin and corrected margin, and each of a notice of the margin level its assets and margin
// level, as the terminal's rows gave them at a pass, a client's records in the order of its passes; each row
// of the closing's log the client's assets (and for a client judged by its funds, its initial and minimal
// margins) at a pass before the closing that wrote it.
void DayRules::CheckValues(Day& day) {
    if (!day.databaseReady) return;
    Rule& rule = RuleById("values");
    constexpr int kValuationRecord = 8, kMarginLevelRecord = 0;
    std::map<std::string, int> reached;  // "FIRM:CLIENT": the pass its last record agreed with
    const std::vector<std::string> records = MarginCallValueRows(day.databaseDsn, day.marginCallTable, 0);
    for (size_t n = 0; n < records.size(); ++n) {
        // MCType, CCode, FirmID, Equity, Margin, MinMargin, CorrMargin
        const std::vector<std::string> cells = RowCells(records[n]);
        if (cells.size() < 7) continue;
        const int type = atoi(cells[0].c_str());
        if (type != kValuationRecord && type != kMarginLevelRecord) continue;
        double shown[5] = {NAN, NAN, NAN, NAN, NAN};
        double number = 0;
        const bool valuation = type == kValuationRecord;
        for (int column = 3; column < 7; ++column) {
            if (!valuation && column > 4) break;
            const int slot = valuation ? column - 3 : (column == 3 ? 0 : 4);
            shown[slot] = Number(cells[column], &number) ? number : HUGE_VAL;
        }
        const std::string key = cells[2] + ":" + cells[1];
        rule.cases.insert("record " + std::to_string(n + 1) + " of " + cells[1] + " [" + cells[2] + "]");
        const Figures* found = FiguresAgreeing(cells[2], cells[1], reached[key], INT_MAX, shown);
        if (found) {
            reached[key] = found->step;
            continue;
        }
        AddBreach(rule, 0, "the database's record " + std::to_string(n + 1) + " of a notice of the " +
                               (valuation ? "portfolio's valuation" : "margin level") + " to " + cells[1] + " [" + cells[2] + "] carries " +
                               FiguresText(cells[2], cells[1], INT_MAX, shown));
    }
    const std::vector<std::string> logged = DatabaseRows(day.databaseDsn, day.closingLogTable, 0);
    size_t end = 0;
    for (size_t n = 0; n < logged.size(); ++n) {
        while (end < m_closingLogEnds.size() && n >= m_closingLogEnds[end].second) ++end;
        const int closing = end < m_closingLogEnds.size() ? m_closingLogEnds[end].first : INT_MAX;
        // TDate, TimeStamp, ClientCode, FirmID, LimitKind, Assets, InitMargin, MinMargin
        const std::vector<std::string> cells = RowCells(logged[n]);
        if (cells.size() < 8) continue;
        const Figures* any = nullptr;
        for (const Figures& figures : m_figures) {
            if (figures.firm == cells[3] && figures.client == cells[2]) any = &figures;
        }
        if (!any) continue;  // a client of the derivatives market, whose portfolio the rows do not give
        const bool byFunds = any->clientType == 4 || any->clientType == 5;
        double shown[5] = {NAN, NAN, NAN, NAN, NAN};
        double number = 0;
        for (int column = 5; column < (byFunds ? 8 : 6); ++column) shown[column - 5] = Number(cells[column], &number) ? number : HUGE_VAL;
        rule.cases.insert("closing log row " + std::to_string(n + 1) + " of " + cells[2] + " [" + cells[3] + "]");
        if (FiguresAgreeing(cells[3], cells[2], 0, closing, shown)) continue;
        AddBreach(rule, closing == INT_MAX ? 0 : closing, "the closing's log row " + std::to_string(n + 1) + " of " + cells[2] + " [" + cells[3] +
                                                              "] carries " + FiguresText(cells[3], cells[2], closing, shown));
    }
}

}  // namespace runner
