// The table of the margin-call kinds held kind by kind against what each kind is: its title, market,
// whether it notifies position by position, whether a status selects its texts, which template and
// subject it takes, which placeholders its composer knows, the notice memory it keeps and how its
// notices are logged.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

#include "host_test.h"
#include "margincall/mc_dispatch.h"
#include "margincall/mc_kind_names.h"
#include "margincall/mc_senders.h"
#include "settings/vantrel_settings.h"

namespace {

struct KindFacts {
    int kind;
    int titleId;
    int market;
    bool positions;        // its notices go position by position
    bool status;           // a status or level selects the texts (asked here at 1)
    const char* body;      // the e-mail template that the settings below give the kind
    const char* sms;       // its SMS template, the kind's use-SMS flag on
    const char* subject;   // its subject
    const char* composed;  // kTokens composed without a row
    bool memory;           // a notice leaves its memory in the row as a whole (1 and 3: per position)
    bool notified;         // a notified flag
    bool stands;           // the values saved with the last notice can still break the threshold
    bool logged;           // its notices go to the database
    int dbType;            // the code of column MCType
};

// A client code, a value token, the margin level, a kind-3 code and a kind-1 code.
constexpr char kTokens[] = "%cc|%val|%m|%glsc|%nmsc";

const KindFacts kFacts[] = {
    {0, 4300, 1002, false, true, "P-1", "PS-1", "subject-set", "|0.00|%m|%glsc|%nmsc",
     true, false, false, true, 8},
    {1, 4301, 1002, true, false, "SH", "SHS", "subject-set", "|0.00|%m|%glsc|", false, false,
     false, false, -1},
    {2, 4302, 1002, false, true, "ML-1", "MLS-1", "subject-2", "|%val|0.00|%glsc|%nmsc", true,
     false, false, true, 0},
    {3, 4303, 1002, true, false, "B3", "S3", "subject-2", "|0.00|%m||%nmsc", false, false, false,
     false, -1},
    {4, 4411, 1024, false, false, "B4", "S4", "subject-4", "|0.00|%m|%glsc|%nmsc", true, true,
     true, true, 1},
    {5, 4412, 1024, false, true, "F-1", "FS-1", "subject-5-1", "|0.00|%m|%glsc|%nmsc", true, true, false, true, 2},
    {6, 4413, 1024, false, true, "FO-1", "FOS-1", "subject-6-1", "|0.00|%m|%glsc|%nmsc", true, true, false, true,
     9},
    {7, 4414, 1024, false, false, "B7", "S7", "subject-7", "|0.00|%m|%glsc|%nmsc", true, true,
     true, true, 3},
    {8, 4415, 1024, false, false, "B8", "S8", "subject-8", "|0.00|%m|%glsc|%nmsc", true,
     true, true, true, 4},
    {9, 4416, 1024, false, false, "B9", "S9", "subject-9", "|0.00|%m|%glsc|%nmsc", true, true,
     true, true, 5},
    {10, 4417, 1024, false, false, "B10", "S10", "subject-10", "|0.00|%m|%glsc|%nmsc", true, true, true,
     true, 6},
    {11, 4483, 1024, false, false, "B11", "S11", "subject-11", "|0.00|%m|%glsc|%nmsc", true, false,
     true, true, 11},
};

class MarginCallKinds : public HostTest {
protected:
    void PrepareTest() override {
        settings = std::make_unique<CVantrel_Settings>();
        MD_TEMPLATE_SETTINGS& set = settings->GetOrAddParamSet("");
        set.SetTemplateText(1, "P-1");
        set.SetSmsTemplateText(1, "PS-1");
        set.SetUseSmsTemplate(1, true);
        set.SetShortMCallText("SH");
        set.SetShortMCallSmsText("SHS");
        set.SetShortMCallUseSmsTemplate(true);
        set.sendOptions = std::make_unique<MCALL_SEND_OPTIONS>(MakeSingleLevelSet());
        set.sendOptions->SetText(0, "subject-set");
        settings->SetMLStatusBodyText(1, "ML-1");
        settings->SetMLStatusSmsBodyText(1, "MLS-1");
        settings->SetMLStatusUseSmsTemplate(1, true);
        settings->SetSFRBody(1, "F-1");
        settings->SetSmsSFRBody(1, "FS-1");
        settings->SetUseSmsSFRFile(1, true);
        settings->SetSFRBodyFp(1, "FO-1");
        settings->SetSmsSFRBodyFp(1, "FOS-1");
        settings->SetUseSmsSFRFileFp(1, true);
        for (int kind : {3, 4, 7, 8, 9, 10, 11}) {
            settings->SetBodyText(kind, "B" + std::to_string(kind));
            settings->SetSmsBodyText(kind, "S" + std::to_string(kind));
            settings->SetUseSmsTemplate(kind, true);
        }
        for (int kind : {2, 4, 7, 8, 9, 10, 11}) {
            settings->GetSendSchedule(kind)->SetText(0, "subject-" + std::to_string(kind));
        }
        for (int kind : {5, 6}) {
            settings->GetSendSchedule(kind)->SetText(0, "subject-" + std::to_string(kind) + "-0");
            settings->GetSendSchedule(kind)->SetText(1, "subject-" + std::to_string(kind) + "-1");
        }
    }
    void FinishTest() override { settings.reset(); }

    std::unique_ptr<CVantrel_Settings> settings;
};

TEST_F(MarginCallKinds, EachRowHoldsItsKindsFacts) {
    ASSERT_EQ(kMarginCallKindTableCount, std::size(kFacts));
    for (const KindFacts& facts : kFacts) {
        SCOPED_TRACE(facts.kind);
        const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(facts.kind);
        ASSERT_EQ(entry, &kMarginCallKindTable[facts.kind]);
        EXPECT_EQ(MarginCallKindNameId(facts.kind), facts.titleId);
        EXPECT_EQ(GetMarginCallKindMarket(facts.kind), facts.market);
        EXPECT_EQ(entry->eachDuePosition != nullptr, facts.positions);
        EXPECT_EQ(entry->status != nullptr, facts.status);
        const int level = 1;
        const int* status = facts.status ? &level : nullptr;
        EXPECT_EQ(GetMarginCallTemplate("", facts.kind, false, status), facts.body);
        EXPECT_EQ(GetMarginCallTemplate("", facts.kind, true, status), facts.sms);
        EXPECT_EQ(BuildMarginCallSubject("", facts.kind, status), facts.subject);
        std::string composed;
        ComposeMarginCallText(facts.kind, kTokens, nullptr, nullptr, composed);
        EXPECT_EQ(composed, facts.composed);
        EXPECT_EQ(entry->saveMemory != nullptr, facts.memory);
        EXPECT_EQ(HasNotifiedFlag(facts.kind), facts.notified);
        EXPECT_EQ(entry->stillStands != nullptr, facts.stands);
        EXPECT_EQ(entry->logged, facts.logged);
        EXPECT_EQ(MarginCallKindToDbType(facts.kind), facts.dbType);
    }
}

// A number outside 0 to 11 has no row: no title, market, template, subject or database type.
TEST_F(MarginCallKinds, NoRowOutsideTheKinds) {
    for (int kind : {-1, 12}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(MarginCallKindEntry(kind), nullptr);
        EXPECT_EQ(MarginCallKindNameId(kind), 0);
        EXPECT_EQ(GetMarginCallKindMarket(kind), -1);
        EXPECT_EQ(GetMarginCallTemplate("", kind, false, nullptr), "");
        EXPECT_EQ(BuildMarginCallSubject("", kind, nullptr), "");
        EXPECT_EQ(MarginCallKindToDbType(kind), -1);
        std::string composed;
        EXPECT_FALSE(ComposeMarginCallText(kind, kTokens, nullptr, nullptr, composed));
        EXPECT_EQ(composed, kTokens);
    }
}

}  // namespace
