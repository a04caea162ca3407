// Hostile texts through the ways in that the module guards: typed on a settings page, typed in a dialog,
// and codes and comments that the terminal and the settings hand to closing orders and to margin calls
// by e-mail. For each text: what the settings file, the order's transaction text and the e-mail hold
// afterwards. A control character (a line end, a tab, DEL) never reaches any of them; every other text
// arrives as it stands or is refused by the check it always met.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/close_request.h"
#include "closing/orders/closing_run_settings.h"
#include "dialog_probe.h"
#include "framework/host/resources.h"
#include "delivery/mail_client.h"
#include "margincall/mc_channels.h"
#include "resources/rollover_pages_ids.h"
#include "settings/ini_formats.h"
#include "sheet_pages_fixture.h"
#include "test_support.h"
#include "trans_roles.h"
#include "zazev_control.h"

namespace {

struct HostileText {
    const char* name;
    std::string text;
    bool control;       // holds a control character
    std::string clean;  // as it goes where each run of control characters is one blank
};

const std::vector<HostileText>& Hostile() {
    static const std::vector<HostileText> texts = {
        {"CR LF planting a section", "x\r\n[Vantrel2]\r\nSaveMCToDB=1", true, "x [Vantrel2] SaveMCToDB=1"},
        {"LF planting a header", "MC\nBcc: spy@evil.example", true, "MC Bcc: spy@evil.example"},
        {"CR alone", "x\ry", true, "x y"},
        {"tab", "a\tb", true, "a b"},
        {"DEL", "a\x7F" "b", true, "a b"},
        {"equals sign", "A=1", false, "A=1"},
        {"brackets", "[Vantrel2]", false, "[Vantrel2]"},
        {"semicolon", "A;PRICE=1", false, "A;PRICE=1"},
        {"comma", "RO,LL", false, "RO,LL"},
        {"quotes", "\"Q\" 'X'", false, "\"Q\" 'X'"},
        {"format", "%s%n", false, "%s%n"},
        {"transaction separator", "A[]|B", false, "A[]|B"},
        {"10 KB", std::string(10240, 'K'), false, std::string(10240, 'K')},
        {"code page 1251", "\xCA\xEE\xE4", false, "\xCA\xEE\xE4"},  // "Код"
    };
    return texts;
}

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class HostileTextsTest : public SheetPagesTest {
public:
    // The terminal knows a client by every short text of the table, and trades shares with a form that
    // takes the client field.
    void BuildMarket() override {
        HostMarket& m = sim.Market();
        for (const HostileText& h : Hostile()) {
            if (h.text.size() <= 12) m.clientCodes.push_back(h.text);
        }
        m.AddClass("TQBR", "Shares", kFirm);
        SimSecurity& sber = m.AddSecurity("TQBR", "SBER");
        sber.row.lotSize = 1;
        sber.row.priceScale = 2;
        SimTransForm& form = m.AddTransaction("TQBR", 1, 4);
        form.desc.extra = 1;
        const struct {
            const char* name;
            int role;
            const char* value;
        } fields[] = {{"CLASSCODE", kRoleClass, ""}, {"SECCODE", kRoleSec, ""},      {"ACCOUNT", kRoleAccount, ""},
                      {"OPERATION", kRoleSide, ""},  {"PRICE", kRolePrice, ""},      {"QUANTITY", kRoleQty, ""},
                      {"CLIENT_CODE", kRoleClient, ""}, {"ACTION", 0, "NEW_ORDER"}};
        for (const auto& f : fields) {
            SimTransField& field = form.AddField(f.name, 0);
            field.field.roleFlags = f.role;
            strncpy(field.field.defaultValue, f.value, sizeof field.field.defaultValue - 1);
        }
    }
    // A closing order of the client in SBER with the comment a closing run takes from the settings; true
    // when the terminal got it, its text then in `text`.
    bool SendClosing(const std::string& client, std::string& text, std::string& error) {
        CLOSE_ORDER order(kCloseMarketStock, 0);
        order.SetClassCode("TQBR");
        order.SetSecCode("SBER");
        order.SetFirmCode(kFirm);
        order.SetAccount("L01");
        order.SetClientCode(client.c_str());
        order.ClassIndex = sim.Market().ClassIndex("TQBR");
        order.SecIndex = sim.Market().SecIndex("TQBR", "SBER");
        order.Sell = true;
        order.Price = 100;
        order.QtyDivisor = 1;
        order.RawQty = 3;
        const size_t sent = sim.Market().sentTransactions.size();
        std::set<std::string> reported;
        std::ostringstream errors;
        const bool ok = SendCloseOrder(order, CLOSING_RUN_SETTINGS::FromSettings(nullptr).comment, reported, nullptr, errors);
        error = errors.str();
        EXPECT_EQ(sim.Market().sentTransactions.size(), sent + (ok ? 1 : 0));
        text = ok ? sim.Market().sentTransactions.back().text : "";
        return ok;
    }
    // The lines of the settings file that open the module's main section.
    int MainSectionHeaders() const {
        int count = 0;
        std::istringstream lines(FileText());
        for (std::string line; std::getline(lines, line);) count += line == "[Vantrel2]\r";
        return count;
    }
    // The value of the field in a transaction text; "(none)" without it.
    static std::string Field(const std::string& text, const std::string& name) {
        const size_t at = text.find(name + "=");
        if (at == std::string::npos) return "(none)";
        const size_t start = at + name.size() + 1;
        return text.substr(start, text.find("[]|", start) - start);
    }
};

// Typed on the "Sending by e-mail" page as the subject, sending on: a control character is refused,
// naming the field and focusing it, the file as it was; every other text is saved whole, on its own line.
TEST_F(HostileTextsTest, TypedOnAPage) {
    OpenSheet("SendMCByEMail=1\r\nSmtpServerUrl=smtp.example\r\nSmtpServerPort=25\r\n"
              "SmtpSenderAddress=risk@broker.example\r\nEmailSubject=before\r\n");
    sheet.PressCancel();
    // The refused texts go one after the other into one sheet; each accepted one closes it.
    int page = -1;
    std::string label;
    const auto open = [&] {
        page = Reopen("Sending by e-mail");
        label = sheet.Text(page, IDC_EMP_SUBJECT_LABEL);
    };
    RefuseOnOneSheet(open, Hostile(), [&](const HostileText& h) {
        SCOPED_TRACE(h.name);
        const std::string before = FileText();
        sheet.SetText(page, IDC_EMP_SUBJECT, h.text);
        if (h.control) {
            ExpectRefused(page, FormatResText(IDS_FIELD_CONTROL_CHARACTER, label.c_str()), IDC_EMP_SUBJECT);
            EXPECT_EQ(FileText(), before);
            return;
        }
        ASSERT_EQ(sheet.PressOk(), -1);
        EXPECT_NE(FileText().find("\r\nEmailSubject=" + h.text + "\r\n"), std::string::npos);
        EXPECT_EQ(MainSectionHeaders(), 1);
    });
    // The closing orders' comment as the report typed it: 27 characters, within the field's 34.
    page = Reopen("Closing positions") + 2;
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
            // A code is kept as a settings key: one that could not be one is refused, as a long one is.
            EXPECT_EQ(taken, h.text.size() <= 12 && IsSettingsKeyCode(h.text)) << message;
        }
    }
    sheet.PressCancel();
    EXPECT_EQ(FileText(), before);
}

// Codes the terminal supplies and the comment of the settings, in a closing order: a code with a control
// character or the separator refuses the order, saying which field; a comment is free text, its control
// characters go as blanks (the separator still refuses it). The client field holds at most 34
// characters, a code at most 12.
TEST_F(HostileTextsTest, CodesAndCommentsInClosingOrders) {
    Begin("");
    AnswerInEnglish();
    for (const HostileText& h : Hostile()) {
        SCOPED_TRACE(h.name);
        const bool separator = h.text.find("[]|") != std::string::npos;
        std::string text, error;
        settings->SetComment("close");
        const bool codeSent = SendClosing(h.text, text, error);
        EXPECT_EQ(codeSent, !h.control && !separator) << error;
        if (codeSent) {
            EXPECT_EQ(Field(text, "CLIENT_CODE"), h.text.substr(0, 12) + "/close");
        } else {
            EXPECT_NE(error.find("\"CLIENT_CODE\""), std::string::npos) << error;
            EXPECT_EQ(error.find_first_of("\r\n\t\x7F"), std::string::npos) << error;
        }
        settings->SetComment(h.text.c_str());
        const bool commentSent = SendClosing("C1", text, error);
        EXPECT_EQ(commentSent, !separator) << error;
        if (commentSent) {
            EXPECT_EQ(Field(text, "CLIENT_CODE"), ("C1/" + h.clean).substr(0, 34));
        }
        EXPECT_EQ(text.find_first_of("\r\n\t\x7F"), std::string::npos) << text;
    }
}

// A margin call by e-mail: the subject reaches the mail library with each run of control characters as
// one blank, so no line end can start a header of its own; an address with a control character is no
// address, and the message is not handed over. Other texts go as they stand.
TEST_F(HostileTextsTest, SubjectsAndAddressesOfMails) {
    Begin("");
    AnswerInEnglish();
    const std::string outbox = folder.File("outbox");
    ZazevReset();
    ZazevSetOutbox(outbox.c_str());
    CVantrel_MailClient* mail = module->GetMailClient();
    mail->Start("smtp.example", 25, "risk@broker.example");
    ASSERT_TRUE(test_support::WaitUntil([&] { return mail->IsUp() && !mail->IsWorkerRunning(); }));
    for (const HostileText& h : Hostile()) {
        SCOPED_TRACE(h.name);
        char error[kChannelErrorSize + 1] = {};
        EXPECT_TRUE(SendMCallByEmail(module->GetDeliveryPort(), "client@broker.example", h.text.c_str(), "Please top up.",
                                     error, kChannelErrorSize))
            << error;
        const std::vector<std::string> files = test_support::FilesIn(outbox, "*.eml");
        ASSERT_FALSE(files.empty());
        const std::string eml = ReadFileBytes(outbox + "\\" + files.back());
        if (IsAscii(h.text)) {
            EXPECT_NE(eml.find("\r\nSubject: " + h.clean + "\r\n"), std::string::npos);
        }
        EXPECT_EQ(eml.find("\r\nBcc:"), std::string::npos);
        EXPECT_EQ(eml.find("\r\n[Vantrel2]"), std::string::npos);

        error[0] = '\0';
        const bool sent = SendMCallByEmail(module->GetDeliveryPort(), (h.text + "@broker.example").c_str(), "MC",
                                           "Please top up.", error, kChannelErrorSize);
        EXPECT_EQ(sent, !h.control) << error;
        if (!sent) {
            EXPECT_EQ(std::string(error), FormatResText(IDS_MAIL_ADDRESS_CONTROL, (h.clean + "@broker.example").c_str()));
        }
    }
    ZAZEV_COUNTS counts = {};
    ZazevGetCounts(&counts);
    EXPECT_EQ(counts.headerLineBreaks, 0);
    mail->Stop(true);
    ZazevReset();
}

}  // namespace
