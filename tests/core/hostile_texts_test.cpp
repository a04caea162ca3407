// Hostile texts through the ways in that the module guards: typed on a settings page and typed in a
// dialog. For each text: what the settings file holds afterwards. A control character (a line end, a
// tab, DEL) is refused where it is typed; every other text arrives as it stands or is refused by the
// check it always met.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_probe.h"
#include "framework/host/resources.h"
#include "resources/rollover_pages.h"
#include "sheet_pages_fixture.h"

namespace {

struct HostileText {
    const char* name;
    std::string text;
    bool control;  // holds a control character
};

const std::vector<HostileText>& Hostile() {
    static const std::vector<HostileText> texts = {
        {"CR LF planting a section", "x\r\n[Vantrel2]\r\nSaveMCToDB=1", true},
        {"LF planting a header", "MC\nBcc: spy@evil.example", true},
        {"CR alone", "x\ry", true},
        {"tab", "a\tb", true},
        {"DEL", "a\x7F" "b", true},
        {"equals sign", "A=1", false},
        {"brackets", "[Vantrel2]", false},
        {"semicolon", "A;PRICE=1", false},
        {"comma", "RO,LL", false},
        {"quotes", "\"Q\" 'X'", false},
        {"format", "%s%n", false},
        {"transaction separator", "A[]|B", false},
        {"10 KB", std::string(10240, 'K'), false},
        {"code page 1251", "\xCA\xEE\xE4", false},  // "Код"
    };
    return texts;
}

class HostileTextsTest : public SheetPagesTest {
public:
    // The terminal knows a client by every short text of the table.
    void BuildMarket() override {
        for (const HostileText& h : Hostile()) {
            if (h.text.size() <= 12) sim.Market().clientCodes.push_back(h.text);
        }
    }
    // The lines of the settings file that open the module's main section.
    int MainSectionHeaders() const {
        int count = 0;
        std::istringstream lines(FileText());
        for (std::string line; std::getline(lines, line);) count += line == "[Vantrel2]\r";
        return count;
    }
};

// Typed on the "Sending by e-mail" page as the subject, sending on: a control character is refused,
// naming the field and focusing it, the file as it was; every other text is saved whole, on its own line.
TEST_F(HostileTextsTest, TypedOnAPage) {
    OpenSheet("SendMCByEMail=1\r\nSmtpServerUrl=smtp.example\r\nSmtpServerPort=25\r\n"
              "SmtpSenderAddress=risk@broker.example\r\nEmailSubject=before\r\n");
    sheet.PressCancel();
    for (const HostileText& h : Hostile()) {
        SCOPED_TRACE(h.name);
        const int page = Reopen("Sending by e-mail");
        const std::string label = sheet.Text(page, IDC_EMP_SUBJECT_LABEL);
        const std::string before = FileText();
        sheet.SetText(page, IDC_EMP_SUBJECT, h.text);
        if (h.control) {
            ExpectRefusal(page, FormatResText(IDS_FIELD_CONTROL_CHARACTER, label.c_str()), IDC_EMP_SUBJECT);
            EXPECT_EQ(FileText(), before);
            continue;
        }
        ASSERT_EQ(sheet.PressOk(), -1);
        EXPECT_NE(FileText().find("\r\nEmailSubject=" + h.text + "\r\n"), std::string::npos);
        EXPECT_EQ(MainSectionHeaders(), 1);
    }
    // The closing orders' comment as the report typed it: 27 characters, within the field's 34.
    const int page = Reopen("Closing positions") + 2;
    ASSERT_EQ(std::string(sheet.Pages()[page].title), "Order parameters");
    sheet.Show(page);
    sheet.SetText(page, IDC_OP_COMMENT, Hostile()[0].text);
    ExpectRefusal(page, FormatResText(IDS_FIELD_CONTROL_CHARACTER, "Comment"), IDC_OP_COMMENT);
    EXPECT_EQ(MainSectionHeaders(), 1);
}

// Typed as the client's code in the client dialog of "Classes and instruments": a control character is
// refused before the dialog's own check, naming the field and focusing the code; a code the terminal
// knows is taken, the others are refused as unknown, as always. The sheet is then cancelled.
TEST_F(HostileTextsTest, TypedInADialog) {
    OpenSheet("");
    const int classes = sheet.FindPage("Position rollover") + 3;
    ASSERT_EQ(std::string(sheet.Pages()[classes].title), "Classes and instruments");
    const std::string before = FileText();
    for (const HostileText& h : Hostile()) {
        SCOPED_TRACE(h.name);
        const size_t boxes = sim.MessageBoxes().size();
        std::string message, expected;
        bool focusOnCode = false;
        sim.Script().modalActions.push_back([&](HWND dialog) {
            SetDlgItemTextA(dialog, IDC_CLIENT_CODE, h.text.c_str());
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            if (sim.MessageBoxes().size() == boxes) return;
            message = sim.MessageBoxes().back().text;
            expected = FormatResText(IDS_FIELD_CONTROL_CHARACTER, dialog_probe::Text(dialog, IDC_CLIENT_LABEL).c_str());
            HWND focus = GetFocus();
            focusOnCode = focus && GetParent(focus) == GetDlgItem(dialog, IDC_CLIENT_CODE);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        sheet.Click(classes, IDC_CI_ADD);
        const std::vector<std::string> shown = Column(classes, IDC_CI_LIST, 1);
        const bool taken = std::find(shown.begin(), shown.end(), h.text) != shown.end();
        if (h.control) {
            EXPECT_EQ(message, expected);
            EXPECT_TRUE(focusOnCode);
            EXPECT_FALSE(taken);
        } else {
            EXPECT_EQ(taken, h.text.size() <= 12) << message;
        }
    }
    sheet.PressCancel();
    EXPECT_EQ(FileText(), before);
}

}  // namespace
