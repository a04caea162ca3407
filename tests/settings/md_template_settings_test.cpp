// The margin-call set-up of one leverage template: status accessors, their range, and copies that own
// their sending options.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "records/static_tables.h"
#include "settings/md_template_settings.h"

namespace {

// Gives every status and the short call values that differ from a new record's. Each text carries
// its status number, so status 1 gets "mail1.txt" and "sms text 1", and a value landing in the
// wrong status fails in ExpectFilled. That function repeats the same values and has to be changed
// together with this one.
void Fill(MD_TEMPLATE_SETTINGS& record) {
    for (int status = 0; status < 3; ++status) {
        const std::string n = std::to_string(status);
        record.SetSendStatus(status, true);
        record.SetTemplateFile(status, "mail" + n + ".txt");
        record.SetTemplateText(status, "text " + n);
        record.SetUseSmsTemplate(status, true);
        record.SetSmsTemplateFile(status, "sms" + n + ".txt");
        record.SetSmsTemplateText(status, "sms text " + n);
        // Gives 0.5, 1.5 and 2.5, which a double holds exactly, so ExpectFilled can compare them
        // with EXPECT_EQ.
        record.statuses[status].value = status + 0.5;
    }
    record.SetSendShortMCall(true);
    record.SetShortMCallTemplateFile("short.txt");
    record.SetShortMCallText("short text");
    record.SetShortMCallUseSmsTemplate(true);
    record.SetShortMCallSmsTemplateFile("shortsms.txt");
    record.SetShortMCallSmsText("short sms text");
    record.GetSendDescriptors()->SetChecked(0, true);
    record.GetSendDescriptors()->SetTimes({905});
    record.GetSendDescriptors()->SetText(0, "Subject");
}

void ExpectFilled(const MD_TEMPLATE_SETTINGS& record) {
    for (int status = 0; status < 3; ++status) {
        const std::string n = std::to_string(status);
        EXPECT_TRUE(record.GetSendStatus(status));
        EXPECT_EQ(record.GetTemplateFile(status), "mail" + n + ".txt");
        EXPECT_EQ(record.GetTemplateText(status), "text " + n);
        EXPECT_TRUE(record.GetUseSmsTemplate(status));
        EXPECT_EQ(record.GetSmsTemplateFile(status), "sms" + n + ".txt");
        EXPECT_EQ(record.GetSmsTemplateText(status), "sms text " + n);
        EXPECT_EQ(record.statuses[status].value, status + 0.5);
    }
    EXPECT_TRUE(record.GetSendShortMCall());
    EXPECT_EQ(record.GetShortMCallTemplateFile(), "short.txt");
    EXPECT_EQ(record.GetShortMCallText(), "short text");
    EXPECT_TRUE(record.GetShortMCallUseSmsTemplate());
    EXPECT_EQ(record.GetShortMCallSmsTemplateFile(), "shortsms.txt");
    EXPECT_EQ(record.GetShortMCallSmsText(), "short sms text");
    const MCALL_SEND_OPTIONS* options = record.GetSendDescriptors();
    // A failed ASSERT leaves only this helper: it keeps the lines below from following a null
    // pointer, while the calling test goes on.
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->IsChecked(0));
    EXPECT_EQ(options->GetList(), (std::set<int>{905}));
    EXPECT_EQ(options->GetText(0), "Subject");
}

TEST(MdTemplateSettings, NewRecordIsOffAndEmptyWithOneSlotOfOptions) {
    const MD_TEMPLATE_SETTINGS record;
    for (int status = 0; status < 3; ++status) {
        EXPECT_FALSE(record.GetSendStatus(status));
        EXPECT_EQ(record.GetTemplateFile(status), "");
        EXPECT_EQ(record.GetTemplateText(status), "");
        EXPECT_FALSE(record.GetUseSmsTemplate(status));
        EXPECT_EQ(record.GetSmsTemplateFile(status), "");
        EXPECT_EQ(record.GetSmsTemplateText(status), "");
        EXPECT_EQ(record.statuses[status].value, 0);
    }
    EXPECT_FALSE(record.GetSendShortMCall());
    EXPECT_FALSE(record.GetShortMCallUseSmsTemplate());
    EXPECT_EQ(record.GetShortMCallTemplateFile(), "");
    EXPECT_EQ(record.GetShortMCallSmsText(), "");
    const MCALL_SEND_OPTIONS* options = record.GetSendDescriptors();
    ASSERT_NE(options, nullptr);
    // Slot 0 is there from the start, though with no schedule, time or subject.
    EXPECT_EQ(options->slots, (std::set<int>{0}));
    EXPECT_TRUE(options->scheduleOn.empty());
    EXPECT_TRUE(options->GetList().empty());
    EXPECT_TRUE(options->subjects.empty());
}

// Sets one field of status 1 and another of status 2, so a setter that ignored its index would
// show in the neighbours.
TEST(MdTemplateSettings, EachStatusKeepsItsOwnValues) {
    MD_TEMPLATE_SETTINGS record;
    record.SetSendStatus(1, true);
    record.SetTemplateFile(2, "close.txt");
    EXPECT_FALSE(record.GetSendStatus(0));
    EXPECT_TRUE(record.GetSendStatus(1));
    EXPECT_FALSE(record.GetSendStatus(2));
    EXPECT_EQ(record.statuses[1].send, 1);
    EXPECT_EQ(record.GetTemplateFile(0), "");
    EXPECT_EQ(record.GetTemplateFile(1), "");
    EXPECT_EQ(record.GetTemplateFile(2), "close.txt");
    record.SetSendStatus(1, false);
    EXPECT_EQ(record.statuses[1].send, 0);
}

TEST(MdTemplateSettings, StatusOutsideTheRangeAnswersEmptyAndChangesNothing) {
    MD_TEMPLATE_SETTINGS record;
    Fill(record);
    // -1 and 3 lie just beyond the range 0 to 2, and 100 far beyond it.
    for (int status : {-1, 3, 100}) {
        EXPECT_FALSE(record.GetSendStatus(status)) << status;
        EXPECT_FALSE(record.GetUseSmsTemplate(status)) << status;
        for (const std::string* text : {&record.GetTemplateFile(status), &record.GetTemplateText(status),
                                        &record.GetSmsTemplateFile(status), &record.GetSmsTemplateText(status)}) {
            // Compares addresses, not texts: the getters return references, so a refused status
            // has to answer with the shared string, which outlives the call.
            EXPECT_EQ(text, &g_emptyString) << status;
        }
        // The setters get the opposite of what Fill stored, false and "x", so a write that reached
        // one of the statuses would fail in ExpectFilled below.
        record.SetSendStatus(status, false);
        record.SetTemplateFile(status, "x");
        record.SetTemplateText(status, "x");
        record.SetUseSmsTemplate(status, false);
        record.SetSmsTemplateFile(status, "x");
        record.SetSmsTemplateText(status, "x");
    }
    ExpectFilled(record);
    // Had a setter written through the shared string, every later empty answer would carry "x".
    EXPECT_EQ(g_emptyString, "");
}

TEST(MdTemplateSettings, CopiesOwnTheirSendingOptions) {
    // On the heap, so that the test can destroy it while the copies live on.
    auto source = std::make_unique<MD_TEMPLATE_SETTINGS>();
    Fill(*source);
    const MD_TEMPLATE_SETTINGS copy(*source);
    MD_TEMPLATE_SETTINGS assigned;
    // Unlike the copy constructor, assignment meets a record that already holds options of its
    // own.
    assigned = *source;
    EXPECT_NE(copy.GetSendDescriptors(), source->GetSendDescriptors());
    EXPECT_NE(assigned.GetSendDescriptors(), source->GetSendDescriptors());

    // Undoes in the source what ExpectFilled looks for; a copy sharing its options with the source
    // would change too.
    source->GetSendDescriptors()->SetChecked(0, false);
    source->GetSendDescriptors()->SetTimes({});
    source->GetSendDescriptors()->SetText(0, "changed");
    source->SetTemplateFile(0, "changed");
    ExpectFilled(copy);
    ExpectFilled(assigned);

    // With the source gone, a copy that still pointed at its options would read destroyed memory.
    source.reset();
    ExpectFilled(copy);
    ExpectFilled(assigned);

    // Self-assignment: an operator that dropped its own options before copying them would lose the
    // values.
    assigned = assigned;
    ExpectFilled(assigned);
}

TEST(StaticTables, DefaultSendingOptionsHaveOneSlotAndNothingSet) {
    EXPECT_EQ(g_defaultSendOptions.slots, (std::set<int>{0}));
    EXPECT_FALSE(g_defaultSendOptions.IsChecked(0));
    EXPECT_TRUE(g_defaultSendOptions.GetList().empty());
    EXPECT_EQ(&g_defaultSendOptions.GetText(0), &g_emptyString);
}

}  // namespace
