// The summary: its contents and scenes, the menus and toolbar as the terminal shows them, the
// transactions it received.
#include "runner.h"

#include <windows.h>
#include <commctrl.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hostsim.h"
#include "language_check.h"
#include "platform/vovuv.h"

namespace runner {

// Each element of the body becomes one line of the file, and Scene and Write compute line numbers
// from the element count, so a text with a line break inside would shift every number after it.
// Scene calls this while keeping its own Hold(), so Hold() must bear nesting.
void Report::Line(const std::string& ansi) {
    const auto hold = Hold();
    const std::string text = ToUtf8(ansi);
    printf("%s\n", text.c_str());
    fflush(stdout);
    m_body.push_back(text);
}

void Report::Scene(const std::vector<std::string>& heading) {
    if (heading.empty()) return;
    const auto hold = Hold();
    if (!m_body.empty()) Line("");
    std::string words;
    for (const std::string& line : heading) words += (words.empty() ? "" : " ") + line;
    // The position is taken after the blank line and before the heading, so it is the zero-based
    // index of the "==" line in the body. Moving this statement would make the contents point
    // beside the heading.
    m_scenes.emplace_back(m_body.size(), ToUtf8(words));
    Line("== " + heading.front());
    for (size_t i = 1; i < heading.size(); ++i) Line("   " + heading[i]);
}

// Figures are kept apart from the body, so they can be told at any moment of the day and still
// stand together at the end of the file.
void Report::Figure(const std::string& ansi) {
    const auto hold = Hold();
    const std::string text = ToUtf8(ansi);
    printf("%s\n", text.c_str());
    fflush(stdout);
    m_figures.push_back(text);
}

bool Report::Write(const std::string& title) const {
    const auto hold = Hold();
    // The contents name each scene by its first sentence, cut to a line.
    std::vector<std::string> toc;
    for (const auto& scene : m_scenes) {
        std::string words = scene.second;
        // A full stop counts only with a space after it, so "3.5" does not end the sentence; a
        // heading without such a stop stays whole until the length limit, where 93 characters and
        // the dots make 96.
        const size_t stop = words.find(". ");
        if (stop != std::string::npos) words.resize(stop + 1);
        if (words.size() > 96) words = words.substr(0, 93) + "...";
        toc.push_back(words);
    }
    const size_t head = 5 + toc.size();  // title, blank, "Contents", the entries, the figures' entry, blank
    std::vector<std::string> lines = {ToUtf8(title), "", "Contents (line: scene)"};
    for (size_t i = 0; i < toc.size(); ++i) {
        char number[16];
        snprintf(number, sizeof number, "%5zu", head + m_scenes[i].first + 1);
        lines.push_back(std::string(number) + ": " + toc[i]);
    }
    char number[16];
    // The 2 stands for the blank line after the body and the step to the first figure: with a head
    // of 7 and 10 body lines, the body ends at 17, the blank is 18 and the figures start at 19.
    snprintf(number, sizeof number, "%5zu", head + m_body.size() + 2);
    lines.push_back(std::string(number) + ": The day in figures");
    lines.push_back("");
    lines.insert(lines.end(), m_body.begin(), m_body.end());
    lines.push_back("");
    lines.insert(lines.end(), m_figures.begin(), m_figures.end());
    return WriteLinesWhole(m_path, lines);
}

// The lines go to a file beside the target that replaces it only when complete, so a failure
// leaves the former file at the path and removes the partial one. The binary mode keeps the
// explicit "\r\n" from becoming "\r\r\n".
bool WriteLinesWhole(const std::string& path, const std::vector<std::string>& lines) {
    const std::string partial = path + ".partial";
    FILE* file = fopen(partial.c_str(), "wb");
    if (!file) return false;
    bool written = true;
    // fprintf stands left of the &&, so the remaining lines are still attempted after a failure,
    // while the failure itself sticks.
    for (const std::string& line : lines) written = fprintf(file, "%s\r\n", line.c_str()) >= 0 && written;
    // The close must come before the move: it writes out what is still buffered, which can fail,
    // and the open file could not be renamed.
    written = fclose(file) == 0 && written;
    if (!written || !MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(partial.c_str());
        return false;
    }
    return true;
}

namespace {
std::vector<std::pair<std::string, std::string>> g_moduleTexts;  // where, text
}  // namespace

// MenuItems and ToolbarButtons add here whatever they list, and TextsOutOfLanguage reads it all
// later. Repeats are kept, since that function drops them.
void NoteModuleText(const std::string& where, const std::string& text) {
    if (!text.empty()) g_moduleTexts.emplace_back(where, text);
}

// Only texts noted before the call are checked, so menus and toolbars have to be listed first.
// Names of the day and the market, and the user's values, are handed to the check along with each
// text.
std::vector<std::string> TextsOutOfLanguage(HostSim& sim, const std::vector<std::string>& dayNames,
                                            const std::set<std::string>& userValues) {
    const LANGID language = MAKELANGID(sim.Script().language, sim.Script().subLanguage);
    std::set<std::string> names(dayNames.begin(), dayNames.end());
    // The row's fields are arrays of fixed size; strnlen stops at the array's end when no
    // terminator comes earlier.
    auto name = [&names](const char* field, size_t size) { names.emplace(field, strnlen(field, size)); };
    HostMarket& market = sim.Market();
    for (const SimFirm& firm : market.firms) name(firm.row.name, sizeof firm.row.name);
    for (const SimClass& cls : market.classes) name(cls.row.name, sizeof cls.row.name);
    for (const SimSecurity& security : market.securities) {
        name(security.row.shortName, sizeof security.row.shortName);
        name(security.row.name, sizeof security.row.name);
    }
    for (const SimClient& client : market.clients) names.insert(client.name);
    std::vector<std::pair<std::string, std::string>> shown = g_moduleTexts;
    for (const std::string& text : sim.DialogTexts()) shown.emplace_back("dialog", text);
    for (const HostMessageLine& line : sim.MessageWindowCopy()) shown.emplace_back("message window", line.text);
    for (const HostMessageBoxCall& box : sim.MessageBoxes()) {
        shown.emplace_back("message box", box.caption);
        shown.emplace_back("message box", box.text);
    }
    std::vector<std::string> found;
    std::set<std::string> told;
    for (const auto& [where, text] : shown) {
        std::string words;
        for (const std::string& word : language_check::ForeignWords(text, language, names, userValues)) words += " " + word;
        const std::string line = where + ": " + text + " [" + (words.empty() ? "" : words.substr(1)) + "]";
        // The set drops repeats while the list keeps the order of first appearance. The place is
        // part of the line, so one text in both a menu and a dialog is told twice.
        if (!words.empty() && told.insert(line).second) found.push_back(line);
    }
    return found;
}

// Submenus are listed by recursion right after the item that opens them, each level adding four
// spaces to the indent.
std::vector<std::string> MenuItems(HMENU menu) {
    const HostSim& sim = HostSim::Instance();
    std::vector<std::string> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        // A separator has no text, so an item without one is shown as a rule and its state is not
        // looked at.
        if (GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION) <= 0) {
            items.push_back("----");
            continue;
        }
        const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        const int id = static_cast<int>(GetMenuItemID(menu, i));
        auto command = sim.CommandStates().find(id);
        // Either source can disable the item: the menu's own gray flag or the terminal's state for
        // the command. A command with no recorded state is left to the flag.
        const bool disabled = (state & MF_GRAYED) || (command != sim.CommandStates().end() && !command->second);
        // The bare text is noted, before the marks are added, so that the language check does not
        // see "(disabled)" as the module's word.
        NoteModuleText("menu", text);
        std::string line = std::string((state & MF_CHECKED) ? "[x] " : "") + text + (disabled ? " (disabled)" : "");
        items.push_back(line);
        if (HMENU sub = GetSubMenu(menu, i)) {
            for (const std::string& item : MenuItems(sub)) items.push_back("    " + item);
        }
    }
    return items;
}

// The module's toolbar bands: each button's text, image, check state and whether its command is enabled.
std::vector<std::string> ToolbarButtons() {
    const HostSim& sim = HostSim::Instance();
    std::vector<std::string> lines;
    for (const auto& band : sim.ToolbarBands()) {
        HWND toolbar = band.second.toolbar;
        // A band can outlast its toolbar window, so one whose window is gone is passed over.
        if (!toolbar || !IsWindow(toolbar)) continue;
        const int count = static_cast<int>(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            TBBUTTON button = {};
            // This message takes the button's position, while the text and check state below are
            // asked for by command id, so it has to come first.
            SendMessageA(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
            char text[256] = {};
            SendMessageA(toolbar, TB_GETBUTTONTEXTA, button.idCommand, reinterpret_cast<LPARAM>(text));
            NoteModuleText("toolbar", text);
            const bool checked = SendMessageA(toolbar, TB_ISBUTTONCHECKED, button.idCommand, 0) != 0;
            auto command = sim.CommandStates().find(button.idCommand);
            const bool disabled = command != sim.CommandStates().end() && !command->second;
            lines.push_back(std::string(checked ? "[x] " : "[ ] ") + text + " (image " + std::to_string(button.iBitmap) +
                            ")" + (disabled ? " (disabled)" : ""));
        }
    }
    return lines;
}


// The action's name comes from the form the transaction was sent by; when the class or position is
// out of range, such as -1, or the form has no name, the ACTION field of the text serves, and
// without that the result is empty.
std::string SentAction(const HostMarket& market, const SimSentTransaction& sent) {
    if (sent.classIndex >= 0 && static_cast<size_t>(sent.classIndex) < market.classes.size()) {
        const auto& forms = market.classes[static_cast<size_t>(sent.classIndex)].transactions;
        if (sent.position >= 0 && static_cast<size_t>(sent.position) < forms.size()) {
            const HOST_TRANS_DESC& desc = forms[static_cast<size_t>(sent.position)].desc;
            const std::string action(desc.actionName, strnlen(desc.actionName, sizeof desc.actionName));
            if (!action.empty()) return action;
        }
    }
    const std::map<std::string, std::string> fields = SplitTransactionText(sent.text);
    const auto field = fields.find("ACTION");
    return field == fields.end() ? std::string() : field->second;
}

// "from" is the number of transactions before the step and must not exceed the present number, as
// the subtraction is unsigned. The reply lists are copies, so taking entries off them leaves the
// caller's alone.
void ReportTransactions(Report& report, size_t from, std::deque<int> orderReplies, std::deque<int> killReplies) {
    const HostMarket& market = HostSim::Instance().Market();
    const auto& sent = market.sentTransactions;
    report.Line("  The terminal received " + std::to_string(sent.size() - from) + " transactions:");
    for (size_t i = from; i < sent.size(); ++i) {
        const std::string& text = sent[i].text;
        // The key carries the "[]\|" before the name, so "PRICE=" cannot match the end of a longer
        // field name. The value runs to the next "[]\|"; for the last field the count is huge and
        // substr stops at the text's end. An absent field gives an empty string.
        auto value = [&text](const char* key) {
            const size_t at = text.find(key);
            if (at == std::string::npos) return std::string();
            const size_t start = at + strlen(key);
            std::string item = text.substr(start, text.find("[]|", start) - start);
            return item;
        };
        const std::string action = SentAction(market, sent[i]);
        const bool kill = action.compare(0, 5, "KILL_") == 0;
        std::string line = "    " + action;
        if (kill) {
            line += " " + value("[]|ORDER_KEY=");
        } else {
            std::string client = value("[]|CLIENT_CODE=");
            // The client code with the orders' comment, "CODE/COMMENT".
            line += " " + client + " " + value("[]|OPERATION=") + " " + value("[]|SECCODE=") + " " +
                    value("[]|QUANTITY=") + " at " + value("[]|PRICE=");
        }
        // Kills and orders use up separate lists, one entry per transaction, including one refused
        // when sent. When a list runs out the status is 3: replies 3,5 for three orders read done,
        // rejected (5), done.
        std::deque<int>& script = kill ? killReplies : orderReplies;
        int status = 3;
        if (!script.empty()) {
            status = script.front();
            script.pop_front();
        }
        // A request id of 0 is tested first, because a refused transaction has no answer to tell,
        // whatever status was taken for it.
        if (sent[i].requestId == 0) line += ": refused when sent";
        else if (status < 0) line += ": no answer";
        else line += std::string(": answered ") + (status == 3 ? "done (3)" : "rejected (" + std::to_string(status) + ")");
        report.Line(line);
    }
}

// The whole text of each, so that a book's test can tell every field that reached the terminal, also
// those that no window shows.
void PlayTransactionTexts(Day& day, const std::string&) {
    // This goes through all transactions since the start, not just the last step's, and changes
    // none of them, so it can be played repeatedly.
    const auto& sent = day.sim.Market().sentTransactions;
    day.Say("The transactions the terminal received so far: " + std::to_string(sent.size()));
    for (const SimSentTransaction& transaction : sent) {
        day.report.Line("  Transaction: " + transaction.text + (transaction.requestId == 0 ? " (refused when sent)" : ""));
    }
}

}  // namespace runner
