// The one door of the numbers a window takes: a text read by its field's rule (a plain number of its
// decimals and digits, within its range, an empty field's own value, kept divided by its scale) or
// refused; a value read from a file held to the same range; and a field refused in its window, named by
// its label with the focus on it, unless it is disabled or read-only.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "framework/ui/number_fields.h"
#include "hostsim.h"
#include "regional_fixture.h"

namespace {

using Rule = NUMBER_RULE;

class NumberFieldsTest : public testing::Test {
protected:
    void SetUp() override {
        sim.Reset();
        module = std::make_unique<SeparatorModule>();
        module->SetSeparators(' ', ',');
    }
    void TearDown() override {
        module.reset();
        sim.Reset();
    }

    HostSim& sim = HostSim::Instance();
    std::unique_ptr<SeparatorModule> module;
};

TEST_F(NumberFieldsTest, ATextIsReadByItsRuleOrRefused) {
    const Rule rate = Rule::Of(4, 10).Signed().Percent();
    const Rule term = Rule::Of(0, 2).From(1).UpTo(90).Required();
    const Rule share = Rule::Of(2, 3).Above(0).UpTo(100).Percent().Required();
    const Rule discount = Rule::Of(2, 3).Below(100).Percent().EmptyGives(kNumberNotGiven);
    const std::string twenty(20, '9');
    const struct {
        const char* what;
        std::string text;
        Rule rule;
        NumberReading reading;
        double kept;
    } cases[] = {
        {"a rate with the regional separators", "1 234,5678", rate, kNumberGiven, 1234.5678 / 100},
        {"a rate with a point", "-0.0001", rate, kNumberGiven, -0.0001 / 100},
        {"the largest rate its digits hold", "9999999999.9999", rate, kNumberGiven, 9999999999.9999 / 100},
        {"leading zeros are no digits", "0000000000012", rate, kNumberGiven, 12.0 / 100},
        {"an empty rate gives its rule's empty value", "", rate, kNumberEmpty, 0},
        {"blanks are empty", "  ", rate, kNumberEmpty, 0},
        {"an empty discount gives none", "", discount, kNumberEmpty, kNumberNotGiven},
        {"a term", "90", term, kNumberGiven, 90},
        {"a share of a whole hundred", "100", share, kNumberGiven, 1},
        {"nan", "nan", rate, kNumberRefused, 0},
        {"inf", "inf", rate, kNumberRefused, 0},
        {"-inf", "-inf", rate, kNumberRefused, 0},
        {"an exponent", "1e308", rate, kNumberRefused, 0},
        {"a tiny exponent", "1e-320", rate, kNumberRefused, 0},
        {"a hexadecimal number", "0x1p4", rate, kNumberRefused, 0},
        {"twenty digits", twenty, rate, kNumberRefused, 0},
        {"eleven integer digits", "12345678901", rate, kNumberRefused, 0},
        {"more decimals than the rule's", "0.00001", rate, kNumberRefused, 0},
        {"two decimal points", "1.2.3", rate, kNumberRefused, 0},
        {"a sign alone", "-", rate, kNumberRefused, 0},
        {"a point alone", ".", rate, kNumberRefused, 0},
        {"a letter after the number", "12a", rate, kNumberRefused, 0},
        {"a fraction of a whole number", "300.5", term, kNumberRefused, 0},
        {"below the lowest", "0", term, kNumberRefused, 0},
        {"above the highest", "91", term, kNumberRefused, 0},
        {"a sign the rule does not take", "-1", discount, kNumberRefused, 0},
        {"the lowest left out", "0", share, kNumberRefused, 0},
        {"above a whole hundred", "100.01", share, kNumberRefused, 0},
        {"the highest left out", "100", discount, kNumberRefused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        double kept = -12345;
        EXPECT_EQ(ReadNumberText(c.text, c.rule, &kept), c.reading);
        if (c.reading != kNumberRefused) {
            EXPECT_EQ(kept, c.kept);
        }
    }
}

// A value a file holds is the field's when the field could give it: its range, as kept.
TEST_F(NumberFieldsTest, AKeptValueIsHeldToItsFieldsRange) {
    const Rule share = Rule::Of(2, 3).Above(0).UpTo(100).Percent().Required();
    const struct {
        double kept;
        bool within;
    } cases[] = {{0.3, true}, {1, true}, {0.0001, true}, {1.5, false}, {0, false}, {-0.3, false},
                 {std::nan(""), false}, {INFINITY, false}};
    for (const auto& c : cases) EXPECT_EQ(NumberKeptWithin(share, c.kept), c.within) << c.kept;
    EXPECT_EQ(NumberRuleLowestText(share), "0.0001");
    EXPECT_EQ(NumberRuleHighestText(share), "1");
    const Rule discount = Rule::Of(2, 3).Below(100).Percent();
    EXPECT_EQ(NumberRuleLowestText(discount), "0");
    EXPECT_EQ(NumberRuleHighestText(discount), "0.9999");
}

// In a window: the first enabled and writable field its rule refuses is refused by its label, "not
// defined" when empty and required, "incorrect" otherwise, with the focus on it; disabled and read-only
// fields are left as they are; the value read falls back where the text does not read.
TEST_F(NumberFieldsTest, AFieldIsRefusedInItsWindowByItsLabel) {
    HWND window = CreateWindowA("STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    auto child = [&](const char* cls, const char* text, int id, DWORD style) {
        return CreateWindowA(cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 20, window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    };
    child("STATIC", "Rate", 10, 0);
    HWND rate = child("EDIT", "", 11, 0);
    child("STATIC", "Term", 20, 0);
    HWND term = child("EDIT", "", 21, 0);
    const std::vector<NUMBER_FIELD> fields = {{1, 11, {10}, Rule::Of(4, 10).Signed().Percent()},
                                              {1, 21, {}, Rule::Of(0, 2).From(1).UpTo(90).Required()}};
    const struct {
        const char* rate;
        const char* term;
        bool rateEnabled;
        bool rateReadOnly;
        std::string message;  // empty: none refused
        HWND focus;
    } cases[] = {
        {"nan", "5", true, false, FormatResText(IDS_FIELD_INCORRECT, "Rate"), rate},
        {"5", "", true, false, FormatResText(IDS_FIELD_NOT_DEFINED, "Term"), term},
        {"5", "300.5", true, false, FormatResText(IDS_FIELD_INCORRECT, "Term"), term},
        {"nan", "5", false, false, "", nullptr},
        {"nan", "5", true, true, "", nullptr},
        {"", "5", true, false, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " / " + c.term);
        SetWindowTextA(rate, c.rate);
        SetWindowTextA(term, c.term);
        EnableWindow(rate, c.rateEnabled);
        SendMessageA(rate, EM_SETREADONLY, c.rateReadOnly, 0);
        SetFocus(nullptr);
        const size_t boxes = sim.MessageBoxes().size();
        EXPECT_EQ(CheckNumberFields(window, false, fields), c.message.empty());
        EXPECT_EQ(sim.MessageBoxes().size(), boxes);
        EXPECT_EQ(CheckNumberFields(window, true, fields), c.message.empty());
        if (c.message.empty()) {
            EXPECT_EQ(sim.MessageBoxes().size(), boxes);
            continue;
        }
        ASSERT_EQ(sim.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(sim.MessageBoxes().back().text, c.message);
        EXPECT_EQ(GetFocus(), c.focus);
    }
    SetWindowTextA(rate, "12,5");
    EXPECT_EQ(NumberFieldValue(window, fields[0], fields[0].rule, -1), 12.5 / 100);
    SetWindowTextA(rate, "1e308");
    EXPECT_EQ(NumberFieldValue(window, fields[0], fields[0].rule, -1), -1);
    DestroyWindow(window);
}

}  // namespace
