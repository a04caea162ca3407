// The rule of values: the figures of a client that reach its notices' records and the closing's log, and
// the values of the closing's planned orders, against what the terminal's own rows give. The terminal
// values a client's portfolio from its rows (host/sim/market.h): its money, each security row's current
// balance at the security's price, the sums over them and the client's rates; a value the book gives the
// terminal for a client outright stands for the reckoning.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "rules.h"
#include "rules_text.h"
#include "runner.h"

namespace runner {

namespace {

// The captions and words of the close-positions dialog's lists that the rule reads.
#define RU_VALUES_PRICE "\xD0\xA6\xD0\xB5\xD0\xBD\xD0\xB0"                                    // "Цена"
#define RU_VALUES_SENDING \
    "\xD0\x9E\xD1\x82\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB0 \xD0\xBC\xD0\xB0\xD1\x80\xD0\xB6\xD0\xB8\xD0\xBD-\xD0\xBA\xD0\xBE\xD0\xBB\xD0\xBB\xD0\xB0 ("  // "Отправка маржин-колла ("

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

std::string Units(double value) {
    char text[64];
    snprintf(text, sizeof text, "%.10g", value);
    return text;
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

// A template of the notices as a pattern of its texts: its placeholders, each a group of the pattern, in
// the order they stand. The placeholders the module fills, the longest first where one begins another.
struct NoticePattern {
    std::string file;
    std::regex pattern;
    std::vector<std::string> names;
};

const char* const kPlaceholders[] = {"%UIDs", "%nmsc", "%nmsn", "%nmta", "%glsc", "%glsn", "%glta", "%npr1", "%npr2", "%im1",
                                     "%cc",   "%ct",   "%cd",   "%em",   "%lk",   "%sm",   "%mm",   "%cm",   "%vd",   "%vm",
                                     "%eq",   "%M1",   "%M2",   "%M3",   "%m"};

// The text with its line ends as LF and without the line ends and blanks it ends with.
std::string PlainText(std::string text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        plain += text[i];
    }
    while (!plain.empty() && (plain.back() == '\n' || plain.back() == '\r' || plain.back() == ' ')) plain.pop_back();
    return plain;
}

bool ReadPattern(const std::string& file, const std::string& text, NoticePattern& out) {
    std::string pattern;
    for (size_t at = 0; at < text.size();) {
        std::string token;
        for (const char* name : kPlaceholders) {
            if (text.compare(at, strlen(name), name) == 0) {
                token = name;
                break;
            }
        }
        // A value placeholder: "%", at most four characters, "val".
        for (size_t end = at + 4; token.empty() && text[at] == '%' && end <= at + 8 && end <= text.size(); ++end) {
            if (text.compare(end - 3, 3, "val") == 0 && text.find('%', at + 1) >= end - 3) token = text.substr(at, end - at);
        }
        if (!token.empty()) {
            out.names.push_back(token);
            pattern += "([\\s\\S]*?)";
            at += token.size();
            continue;
        }
        const char c = text[at++];
        if (strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
        pattern += c;
    }
    if (out.names.empty()) return false;
    try {
        out.pattern = std::regex(pattern);
    } catch (const std::regex_error&) {
        return false;
    }
    out.file = file;
    return true;
}

// The body of an e-mail in the outbox, its quoted-printable bytes decoded; empty for another encoding.
std::string MailBody(const std::string& mail) {
    const size_t blank = mail.find("\r\n\r\n");
    if (blank == std::string::npos) return std::string();
    const std::string headers = mail.substr(0, blank), body = mail.substr(blank + 4);
    if (headers.find("Content-Transfer-Encoding: quoted-printable") == std::string::npos) {
        return headers.find("Content-Transfer-Encoding: base64") == std::string::npos ? body : std::string();
    }
    std::string text;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '=') {
            text += body[i];
        } else if (body.compare(i + 1, 2, "\r\n") == 0) {
            i += 2;
        } else if (i + 2 < body.size() && isxdigit(static_cast<unsigned char>(body[i + 1])) && isxdigit(static_cast<unsigned char>(body[i + 2]))) {
            text += static_cast<char>(strtol(body.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        }
    }
    return text;
}

// A notice's text as an output holds it: where it lies, the recipient it went to, the text.
struct NoticeText {
    std::string where, recipient, text;
    std::vector<std::string> channels;  // "channel recipient": "UID file CLIENT", "trader message UID", "e-mail ADDRESS"
    int step = 0;                       // the step it showed after; 0 for an e-mail
};

// The notices' texts of the day: the UID files (after their line naming the user ids), the e-mails in the
// outbox and the trader messages.
std::vector<NoticeText> ReadNoticeTexts(const Day& day, const NoticeOutputs& outputs, const std::map<std::string, int>& outputSteps,
                                        const std::vector<std::pair<int, size_t>>& traderMessageEnds) {
    std::vector<NoticeText> texts;
    for (const std::string& name : outputs.uidFiles) {
        const std::string bytes = ReadBytes(day.out + "\\mc2y\\" + name);
        const size_t line = bytes.find('\n');
        const size_t dash = name.rfind('-'), dot = name.rfind('.');
        const std::string owner = dash != std::string::npos && dot > dash ? name.substr(dash + 1, dot - dash - 1) : name;
        const auto step = outputSteps.find(name);
        if (line != std::string::npos) {
            texts.push_back({"the UID file " + name, "the UID files of " + owner, bytes.substr(line + 1), {"UID file " + owner},
                             step == outputSteps.end() ? 0 : step->second});
        }
    }
    for (const std::string& name : FilesIn(day.out + "\\outbox", "*.eml")) {
        const std::string mail = ReadBytes(day.out + "\\outbox\\" + name);
        const size_t to = mail.find("\r\nTo: ");
        const std::string recipients = to == std::string::npos ? name : mail.substr(to + 6, mail.find("\r\n", to + 6) - to - 6);
        const std::string body = MailBody(mail);
        std::vector<std::string> channels;
        for (const std::string& address : SplitText(recipients, ',')) channels.push_back("e-mail " + Trim(address));
        if (!body.empty()) texts.push_back({"the e-mail " + name, "the e-mails to " + recipients, body, channels, 0});
    }
    for (size_t n = 0; n < outputs.traderMessages.size(); ++n) {
        const std::string& message = outputs.traderMessages[n];
        int step = 0;
        for (auto end = traderMessageEnds.rbegin(); end != traderMessageEnds.rend() && n < end->second; ++end) step = end->first;
        size_t at = 0;
        for (int bar = 0; bar < 3 && at != std::string::npos; ++bar) at = message.find('|', at + (bar ? 1 : 0));
        const std::string uid = message.substr(0, message.find('|'));
        if (at != std::string::npos) {
            texts.push_back({"the trader message to " + uid, "the trader messages to " + uid, message.substr(at + 1), {"trader message " + uid}, step});
        }
    }
    return texts;
}

// The names of a security as the module names a position: its code, its short name or its name, in at
// most 32 characters.
std::set<std::string> NamesOf(const HostMarket& market, const std::string& code) {
    std::set<std::string> names = {code};
    for (const SimSecurity& security : market.securities) {
        if (FieldCode(security.row.code, sizeof security.row.code) != code) continue;
        names.insert(FieldCode(security.row.shortName, sizeof security.row.shortName).substr(0, 32));
        names.insert(FieldCode(security.row.name, sizeof security.row.name).substr(0, 32));
    }
    return names;
}

// The positions the message window's lines named in the notices of short positions it reported sent, by
// client, in the order it reported them.
std::map<std::string, std::vector<std::string>> WindowShorts(const std::vector<HostMessageLine>& lines) {
    std::map<std::string, std::vector<std::string>> shorts;
    for (const HostMessageLine& line : lines) {
        const std::string& text = line.text;
        if (text.find(Ansi(RU_VALUES_SENDING)) == std::string::npos && text.find("Sending Margin Call (") == std::string::npos) continue;
        std::vector<size_t> quotes;
        for (size_t at = text.find('"'); at != std::string::npos && quotes.size() < 4; at = text.find('"', at + 1)) quotes.push_back(at);
        if (quotes.size() < 4) continue;
        const std::string named = text.substr(quotes[0] + 1, quotes[1] - quotes[0] - 1);
        const std::string status = text.substr(quotes[2] + 1, quotes[3] - quotes[2] - 1);
        for (const std::string& heading : {Ansi(RU_UNALLOWABLE_SHORT " ("), std::string("Unallowable short position (")}) {
            if (status.compare(0, heading.size(), heading) != 0 || status.back() != ')') continue;
            shorts[named.substr(0, named.find(" ["))].push_back(status.substr(heading.size(), status.size() - heading.size() - 1));
        }
    }
    return shorts;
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
    RecordShortRows(m_depo);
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

// The short rows of the terminal's table of security positions: those with a balance below 0, current or
// planned.
void DayRules::RecordShortRows(const std::vector<SimDepoPosition>& rows) {
    for (const SimDepoPosition& row : rows) {
        if (row.row.values[2] >= 0 && row.row.values[2] + row.row.values[3] - row.row.values[1] >= 0) continue;
        m_shortRows.insert(FieldCode(row.row.clientCode, sizeof row.row.clientCode) + ":" + FieldCode(row.row.secCode, sizeof row.row.secCode) +
                           ":" + FieldCode(row.row.tradeAccount, sizeof row.row.tradeAccount));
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

// The shown figures, and the client's at its first pass from step `from` on (its last before step `before`
// when `from` is 0), as the breach names them.
std::string DayRules::FiguresText(const std::string& firm, const std::string& client, int from, int before,
                                  const double (&shown)[5]) const {
    static const char* const kNames[5] = {"assets", "initial margin", "minimal margin", "corrected margin", "margin level"};
    const Figures* last = nullptr;
    for (const Figures& figures : m_figures) {
        if (figures.firm != firm || figures.client != client || figures.step < from || figures.step >= before) continue;
        if (!last || from == 0) last = &figures;
    }
    std::string text;
    for (int i = 0; i < 5; ++i) {
        if (std::isnan(shown[i])) continue;
        text += (text.empty() ? "" : ", ") + std::string(kNames[i]) + " " + Money(shown[i]);
    }
    if (!last) return text + ", where no pass it may come from valued the client";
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
    const int client = ColumnOf(header, RU_CLIENT_CODE, "Client code"), cls = ColumnOf(header, RU_CLASS_CODE, "Class code");
    const int sec = ColumnOf(header, RU_SEC_CODE, "Instrument code"), operation = ColumnOf(header, RU_OPERATION, "Operation");
    const int qty = ColumnOf(header, RU_QTY, "Qty"), volume = ColumnOf(header, RU_VOLUME, "Volume");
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
        const bool sell = Cell(cells, operation) == Ansi(RU_SELL) || Cell(cells, operation) == "Sell";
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
                                      "a quantity of " + Cell(cells, qty) + " in " + secCode + " (" + Units(units) + " units) for " + Money(shownVolume) +
                                      (priced ? " at the price " + Money(shownPrice) : std::string()) + ", where the terminal's prices give " +
                                      Money(units * low) + " to " + Money(units * high));
    }
}

// After a step: the close-positions dialog's lists of planned orders that are new, the closing's log, and
// the short rows the step left.
void DayRules::CheckValuesAfter(Day& day) {
    NoteClosingLog(day);
    RecordShortRows(day.sim.Market().depoPositions);
    if (day.closingLines != m_valuedClosing) {
        m_valuedClosing = day.closingLines;
        for (size_t i = 0; i < day.closingLines.size(); ++i) {
            const std::vector<std::string> cells = Cells(day.closingLines[i]);
            if (ColumnOf(cells, RU_VOLUME, "Volume") >= 0) CheckPlanValues(day, day.closingLines, i, "closing");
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
                               FiguresText(cells[2], cells[1], reached[key], INT_MAX, shown));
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
                                                              "] carries " + FiguresText(cells[3], cells[2], 0, closing, shown));
    }
}

// The notices' texts in the UID files, the e-mails and the trader messages, each read against the templates of the day's
// templates folder: a text that one of them gives names its own client (a UID file's, by the file's name),
// and a notice of a short position names a security, its name and an account in which the client was
// short as a pass began or a step ended. Figures the texts fill are not read: the templates that name them are those of the
// derivatives market and of the terminal's own values.
void DayRules::CheckNoticeTexts(Day& day, const NoticeOutputs& outputs) {
    Rule& rule = RuleById("values");
    std::vector<NoticePattern> patterns;
    const std::string folder = day.out + "\\VantrelTemplates";
    for (const std::string& name : FilesIn(folder, "*.txt")) {
        NoticePattern pattern;
        if (ReadPattern(name, PlainText(ReadBytes(folder + "\\" + name)), pattern)) patterns.push_back(pattern);
    }
    const std::vector<NoticeText> texts = ReadNoticeTexts(day, outputs, m_outputSteps, m_traderMessageEnds);
    ShortTexts silentShorts;  // what the silent steps' rule reads: the short positions each channel named
    std::set<int> sending;    // the steps whose UID files or trader messages hold a notice
    const std::map<std::string, std::vector<std::string>> windowShorts = WindowShorts(outputs.messageLines);
    const HostMarket& market = day.sim.Market();
    std::map<std::string, std::map<std::string, int>> textShorts;  // "where's recipient|client": security: texts
    for (const NoticeText& notice : texts) {
        const std::string& where = notice.where;
        const std::string text = PlainText(notice.text);
        std::smatch match;
        const NoticePattern* found = nullptr;
        for (const NoticePattern& pattern : patterns) {
            if (std::regex_match(text, match, pattern.pattern)) {
                found = &pattern;
                break;
            }
        }
        if (!found) continue;
        std::map<std::string, std::string> filled;
        for (size_t i = 0; i < found->names.size(); ++i) filled.emplace(found->names[i], match[i + 1].str());
        if (!filled.count("%cc")) continue;
        const std::string client = filled["%cc"];
        rule.cases.insert(where + " (" + found->file + ")");
        if (notice.step) sending.insert(notice.step);
        if (notice.recipient.compare(0, 17, "the UID files of ") == 0 && notice.recipient.substr(17) != client) {
            AddBreach(rule, 0, where + ", made from " + found->file + ", names the client " + client);
        }
        if (!filled.count("%nmsc") && !filled.count("%nmsn") && !filled.count("%nmta")) continue;
        bool named = false;
        for (const std::string& row : m_shortRows) {
            const std::vector<std::string> f = SplitText(row, ':');
            if (f.size() < 3 || f[0] != client) continue;
            const std::set<std::string> names = NamesOf(market, f[1]);
            const bool code = !filled.count("%nmsc") || filled["%nmsc"] == f[1];
            const bool title = !filled.count("%nmsn") || names.count(filled["%nmsn"]);
            const bool account = !filled.count("%nmta") || filled["%nmta"] == f[2];
            named = named || (code && title && account);
            if (!code || !title || !account) continue;
            ++textShorts[notice.recipient + "|" + client][f[1]];
            for (const std::string& channel : notice.channels) {
                const auto first = silentShorts[channel + "|" + client].emplace(f[1], notice.step).first;
                first->second = std::min(first->second, notice.step);
            }
        }
        if (!named) {
            std::string held;
            for (const std::string& row : m_shortRows) {
                if (row.compare(0, client.size() + 1, client + ":") == 0) held += (held.empty() ? "" : ", ") + row.substr(client.size() + 1);
            }
            AddBreach(rule, 0, where + ", a notice of a short position made from " + found->file + ", names " +
                                   (filled.count("%nmsc") ? filled["%nmsc"] : filled["%nmsn"]) + " of " + client +
                                   ", where the client was short at the day's passes in " + (held.empty() ? std::string("nothing") : held) +
                                   " (security:account)");
        }
    }
    if (m_noticeLineOff) {
        CheckSilentShortNotices(day, silentShorts, sending);
        return;
    }
    for (const auto& [key, counts] : textShorts) {
        const std::string client = key.substr(key.find('|') + 1);
        for (const auto& [code, count] : counts) {
            const std::set<std::string> names = NamesOf(market, code);
            const auto lines = windowShorts.count(client) ? windowShorts.at(client) : std::vector<std::string>();
            const long said = std::count_if(lines.begin(), lines.end(), [&names](const std::string& name) { return names.count(name) != 0; });
            if (count <= said) continue;
            AddBreach(rule, 0, key.substr(0, key.find('|')) + " holds " + std::to_string(count) + " notices of " + client + "'s short position in " +
                                   code + ", where the message window named that position in " + std::to_string(said) + " notices sent to it");
        }
    }
}

}  // namespace runner
