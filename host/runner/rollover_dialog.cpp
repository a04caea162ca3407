// The position rollover's run dialog filled as the risk manager does it.
#include "runner.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <string>
#include <vector>

namespace runner {

namespace {

// Control ids of the run dialog that the step reads or sets.
constexpr int kAllClients = 1067;
constexpr int kClassesMode = 1071;
constexpr int kClassesList = 1096;
constexpr int kPriceMode = 1076;
constexpr int kDonors = 1072;
constexpr int kDonorAccount = 1079;
constexpr int kRepoDays = 1083;
constexpr int kSettleCode = 1085;
constexpr int kRepoRate = 1057;
constexpr int kCompensation = 1059;
constexpr int kReference = 1060;
constexpr int kPartner = 1092;
constexpr int kInternalClosing = 1080;
constexpr int kInternalClients = 1081;
constexpr int kChooseInternal = 1082;
// The client picker's "Add all" and its list of the chosen.
constexpr int kPickerAddAll = 994;
constexpr int kPickerChosen = 997;
constexpr int kOrderKindRepo = 3;
constexpr int kPriceLastTrade = 1;

std::string ItemText(HWND dialog, int id) {
    char text[512] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::string SelectedText(HWND dialog, int id) {
    HWND combo = GetDlgItem(dialog, id);
    char text[512] = {};
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index >= 0) SendMessageA(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
}

void SelectData(HWND dialog, int id, LPARAM data) {
    HWND combo = GetDlgItem(dialog, id);
    for (int i = 0; i < static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0)); ++i) {
        if (SendMessageA(combo, CB_GETITEMDATA, i, 0) != data) continue;
        SendMessageA(combo, CB_SETCURSEL, i, 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        return;
    }
}

// The item whose text ends so ("Name [CODE]").
void SelectEnding(HWND dialog, int id, const std::string& ending) {
    HWND combo = GetDlgItem(dialog, id);
    for (int i = 0; i < static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0)); ++i) {
        char text[512] = {};
        SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        const std::string item = text;
        if (item.size() < ending.size() || item.compare(item.size() - ending.size(), ending.size(), ending) != 0) continue;
        SendMessageA(combo, CB_SETCURSEL, i, 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        return;
    }
}

// The positions type's radio buttons by the step's word.
constexpr std::pair<const char*, int> kPositionsTypes[] = {{"long", 1064}, {"short", 1065}, {"all", 1066}};

std::string CheckedPositionsType(HWND dialog) {
    for (const auto& type : kPositionsTypes) {
        if (IsDlgButtonChecked(dialog, type.second) == BST_CHECKED) return type.first;
    }
    return "none";
}

}  // namespace

bool IsPositionsType(const std::string& word) {
    return std::any_of(std::begin(kPositionsTypes), std::end(kPositionsTypes),
                       [&word](const auto& type) { return word == type.first; });
}

bool ReadRolloverChoice(const std::vector<std::string>& words, RolloverChoice& choice) {
    choice = RolloverChoice();
    size_t next = 0;
    if (next < words.size() && IsPositionsType(words[next])) choice.side = words[next++];
    if (next < words.size() && words[next] != "internal") choice.partner = words[next++];
    if (next < words.size() && words[next] == "internal") {
        choice.internal = true;
        ++next;
    }
    return next == words.size();
}

namespace {

// Internal closing ticked, then "..." beside its clients with every client the picker offers added;
// false when the dialog does not take the box or its "..." (the settings leave internal closing off).
bool ChooseInternalClients(Day& day, HWND dialog, std::vector<std::string>& lines) {
    if (IsDlgButtonChecked(dialog, kInternalClosing) != BST_CHECKED && !day.ClickEnabled(dialog, kInternalClosing)) {
        return false;
    }
    if (!day.ControlTakes(GetDlgItem(dialog, kChooseInternal))) return false;
    auto picked = std::make_shared<std::string>("the client picker did not open");
    day.sim.Script().modalActions.push_front([picked](HWND picker) {
        SendMessageA(GetDlgItem(picker, kPickerAddAll), BM_CLICK, 0, 0);
        const LRESULT count = SendMessageA(GetDlgItem(picker, kPickerChosen), LB_GETCOUNT, 0, 0);
        *picked = "the picker offered " + std::to_string(count < 0 ? 0 : count) + " client(s), all added";
        SendMessageA(GetDlgItem(picker, IDOK), BM_CLICK, 0, 0);
    });
    SendMessageA(GetDlgItem(dialog, kChooseInternal), BM_CLICK, 0, 0);
    lines.push_back("  internal closing ticked: " + *picked + "; clients \"" + ItemText(dialog, kInternalClients) + "\"");
    return true;
}

}  // namespace

// All clients, the positions type when given (a disabled one refuses the step: the dialog is
// cancelled), REPO, the last trade's price, the donors the settings name and the partner when given;
// the dialog as filled goes to the lines, then OK.
void DriveMovePositions(Day& day, HWND dialog, std::vector<std::string>& lines, const RolloverChoice& choice) {
    const std::string& side = choice.side;
    const std::string& partner = choice.partner;
    auto refuse = [&] {
        lines.push_back("The step was refused: the dialog was cancelled");
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    };
    if (IsDlgButtonChecked(dialog, kAllClients) != BST_CHECKED) {
        CheckDlgButton(dialog, kAllClients, BST_CHECKED);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kAllClients, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, kAllClients)));
    }
    for (const auto& type : kPositionsTypes) {
        if (side != type.first) continue;
        if (!day.ClickEnabled(dialog, type.second)) {
            refuse();
            return;
        }
    }
    SelectData(dialog, kClassesMode, kOrderKindRepo);
    SelectData(dialog, kPriceMode, kPriceLastTrade);
    if (!partner.empty()) SelectEnding(dialog, kPartner, " [" + partner + "]");
    lines.push_back("Position rollover dialog: all clients, " + CheckedPositionsType(dialog) + " positions, order kind \"" +
                    SelectedText(dialog, kClassesMode) +
                    "\" (classes " + ItemText(dialog, kClassesList) + "), price \"" + SelectedText(dialog, kPriceMode) +
                    "\"");
    lines.push_back("  donors \"" + SelectedText(dialog, kDonors) + "\", donor's account " +
                    SelectedText(dialog, kDonorAccount) + ", term " + SelectedText(dialog, kRepoDays) +
                    " day(s), settle code " + SelectedText(dialog, kSettleCode));
    lines.push_back("  REPO rate " + ItemText(dialog, kRepoRate) + " %, compensation " + ItemText(dialog, kCompensation) +
                    " %, reference " + ItemText(dialog, kReference) + ", partner \"" + SelectedText(dialog, kPartner) +
                    "\"");
    if (choice.internal && !ChooseInternalClients(day, dialog, lines)) {
        refuse();
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    // A checking run that refuses keeps the dialog open: the risk manager then gives up. After a
    // successful OK the dialog is gone and the message goes nowhere.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

namespace {

// Control ids of the FX rollover dialog that the step reads or sets.
constexpr int kFxClients = 1068;
constexpr int kFxCurrency = 1418;
constexpr int kFxClass = 1292;
constexpr int kFxAccount = 1079;
constexpr int kFxDonor = 1425;
constexpr int kFxDonorAccount = 1426;
constexpr int kFxStepLabel = 1433;
constexpr int kFxInstruments = 1494;
constexpr int kFxPrice = 1495;
constexpr int kFxRate = 1497;
constexpr int kFxRateLabel = 1491;
constexpr int kFxDefaults = 1487;

// The combo box's item of that text chosen, as the user picks it from the list.
void ChooseText(HWND dialog, int id, const std::string& text) {
    HWND combo = GetDlgItem(dialog, id);
    const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (index < 0) return;
    SendMessageA(combo, CB_SETCURSEL, index, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

}  // namespace

// The dialog as it opens goes to the lines; the currency, the donor and the donor's account are chosen
// and the step's default values ticked, the dialog as filled follows, then OK.
void DriveFxRollover(HWND dialog, const std::string& currency, const std::string& donor,
                     const std::string& donorAccount, std::vector<std::string>& lines) {
    lines.push_back("FX rollover dialog \"" + WindowText(dialog) + "\" as shown: client " + ItemText(dialog, kFxClients) +
                    ", currency " + SelectedText(dialog, kFxCurrency) + ", class \"" + SelectedText(dialog, kFxClass) +
                    "\", trade account " + SelectedText(dialog, kFxAccount) + ", donor \"" + ItemText(dialog, kFxDonor) + "\"");
    ChooseText(dialog, kFxCurrency, currency);
    ChooseText(dialog, kFxDonor, donor);
    ChooseText(dialog, kFxDonorAccount, donorAccount);
    CheckDlgButton(dialog, kFxDefaults, BST_CHECKED);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kFxDefaults, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, kFxDefaults)));
    lines.push_back("  as filled: currency " + SelectedText(dialog, kFxCurrency) + ", donor " + ItemText(dialog, kFxDonor) +
                    ", donor's account " + SelectedText(dialog, kFxDonorAccount));
    lines.push_back("  \"" + ItemText(dialog, kFxStepLabel) + "\": " + ItemText(dialog, kFxInstruments) +
                    ", default values: rate " + ItemText(dialog, kFxRate) + "%, price " + ItemText(dialog, kFxPrice) +
                    " (" + OneLine(ItemText(dialog, kFxRateLabel)) + ")");
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    // A refused OK keeps the dialog open: the risk manager then gives up.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}


// The next dialog is the position rollover's run dialog: all clients, REPO, the last trade's price, the
// settings' donors, then OK. "rollover long|short|all" chooses the positions type (the dialog's own
// otherwise), "rollover ... CODE" the partner firm of that code, "rollover ... internal" internal closing
// by every client the dialog offers for it.
void PlayRollover(Day& day, const std::string& args) {
    std::vector<std::string> words;
    for (const std::string& word : SplitText(args, ' ')) {
        if (!word.empty()) words.push_back(word);
    }
    RolloverChoice choice;
    ReadRolloverChoice(words, choice);
    day.Say("In the position rollover dialog that opens next the risk manager will choose all clients" +
            (choice.side.empty() ? std::string() : ", " + choice.side + " positions,") +
            " by REPO with the settings' donors" + (choice.partner.empty() ? "" : " and partner " + choice.partner) +
            (choice.internal ? ", internal closing by every client offered," : "") + " and press OK");
    day.rolloverLines.clear();
    day.Arm("The position rollover dialog",
            [&day, choice](HWND dialog) { DriveMovePositions(day, dialog, day.rolloverLines, choice); });
}

void PlayRolloverReport(Day& day, const std::string&) {
    day.Say("The position rollover dialog as the risk manager filled it");
    if (day.rolloverLines.empty()) day.report.Line("  the position rollover dialog did not open");
    for (const std::string& line : day.rolloverLines) day.report.Line("  " + line);
}

// The terminal's currency market opens: the FX rollover's classes, swaps, accounts and clients.
void PlayFxMarket(Day& day, const std::string&) {
    HostMarket& market = day.sim.Market();
    const std::vector<std::string> clients = LoadFxMarket(day.book, market);
    std::string names;
    for (const std::string& client : clients) names += (names.empty() ? "" : ", ") + client;
    day.Say("The currency market opens: classes " + ReadBook(day.book, "Market", "FxClasses", "") + "; clients " + names);
    for (const SimMoneyPosition& money : market.moneyPositions) {
        if (std::find(clients.begin(), clients.end(), money.row.clientCode) == clients.end()) continue;
        const int decimals = market.CurrencyDecimals(money.row.currency);
        char text[160];
        snprintf(text, sizeof text, "    %s: %s %.*f", money.row.clientCode, money.row.currency, decimals,
                 money.row.values[2] / std::pow(10.0, decimals));
        day.report.Line(text);
    }
}

// "fxrollover CURRENCY DONOR ACCOUNT": the next dialog is the FX rollover's; the currency, the donor and
// its account are chosen, the default values ticked, then OK.
void PlayFxRollover(Day& day, const std::string& args) {
    const std::vector<std::string> f = SplitText(args, ' ');
    auto field = [&f](size_t i) { return i < f.size() ? f[i] : std::string(); };
    day.Say("In the FX rollover dialog that opens next the risk manager will choose " + field(0) + ", donor " + field(1) +
            " on account " + field(2) + " and the default values, and press OK");
    day.fxRolloverLines.clear();
    day.Arm("The FX rollover dialog", [&day, currency = field(0), donor = field(1), account = field(2)](HWND dialog) {
        DriveFxRollover(dialog, currency, donor, account, day.fxRolloverLines);
    });
}

void PlayFxRolloverReport(Day& day, const std::string&) {
    day.Say("The FX rollover dialog as shown and as filled");
    if (day.fxRolloverLines.empty()) day.report.Line("  the FX rollover dialog did not open");
    for (const std::string& line : day.fxRolloverLines) day.report.Line("  " + line);
}

}  // namespace runner
