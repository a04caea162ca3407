// The firm filter: preset from the user's rights, edited through the host's dialog, and every piece of
// host memory given back.
#include <gtest/gtest.h>

#include <string>

#include "framework/host/front_client.h"
#include "framework/support/host_list_filter.h"
#include "host_test.h"

namespace {

// Tests the firm filter against a simulated host with three firms. A test sets the user's rights,
// builds a filter, which takes its preset from them, and asks which firms pass. Edits go through a
// copy of the filter's set: the host's dialog changes the copy, and only Assign brings it into the
// filter. Call counts and the number of live host blocks show what the filter asked for and gave
// back.
class FirmsFilterTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // The order matters: the editor's entries are positions in this list, so 0 is MC01 and 2
        // is MC03.
        market.AddFirm("MC01");
        market.AddFirm("MC02");
        market.AddFirm("MC03");
    }
    // The tests call this before they build the filter, as the preset comes from these rights.
    void LimitFirmsTo(std::set<std::string> allowed) {
        market.rightsLimited = 4;
        market.rightsFull = 0;
        market.allowedItems[3] = std::move(allowed);
    }
};

// An empty set passes even a name outside the firm list, but never null, and the host isn't asked
// about single firms.
TEST_F(FirmsFilterTest, FullAccessLetsEveryFirmPass) {
    CFirmsFilter filter;
    EXPECT_TRUE(filter.IsEmpty());
    EXPECT_TRUE(filter.Accept("MC02"));
    EXPECT_TRUE(filter.Accept("any"));
    EXPECT_FALSE(filter.Accept(nullptr));
    EXPECT_EQ(sim.CountCalls(host_entry::IsItemAllowed), 0);
}

TEST_F(FirmsFilterTest, LimitedAccessKeepsTheAllowedFirms) {
    LimitFirmsTo({"MC01", "MC03"});
    CFirmsFilter filter;
    EXPECT_FALSE(filter.IsEmpty());
    EXPECT_TRUE(filter.Accept("MC01"));
    EXPECT_FALSE(filter.Accept("MC02"));
    EXPECT_TRUE(filter.Accept("MC03"));
    // Positions count the kept firms, so MC03 is at 1 although it is third in the host's list;
    // positions outside the set give null.
    EXPECT_STREQ(filter.GetSelectedName(1), "MC03");
    EXPECT_EQ(filter.GetSelectedName(2), nullptr);
    EXPECT_EQ(filter.GetSelectedName(-1), nullptr);
}

TEST_F(FirmsFilterTest, LimitedAccessWithoutAllowedFirmsEndsEmptyAndLetsEveryFirmPass) {
    LimitFirmsTo({});
    CFirmsFilter filter;
    EXPECT_TRUE(filter.IsEmpty());
    EXPECT_TRUE(filter.Accept("MC02"));
    // One question for each of the three firms.
    EXPECT_EQ(sim.CountCalls(host_entry::IsItemAllowed), 3);
}

TEST_F(FirmsFilterTest, NeitherLimitedNorFullLeavesTheSetAlone) {
    market.rightsFull = 0;
    CFirmsFilter filter;
    EXPECT_TRUE(filter.IsEmpty());
    EXPECT_EQ(sim.CountCalls(host_entry::ClearIndexSet), 0);
    EXPECT_EQ(sim.CountCalls(host_entry::IsItemAllowed), 0);
}

TEST_F(FirmsFilterTest, InvertedSetFromTheEditorRejectsTheListedFirms) {
    CFirmsFilter filter;
    IndexSetPtr copy = filter.CloneSet();
    sim.Script().indexSetEdit.confirm = true;
    // With the set inverted, the listed MC01 and MC03 are the ones turned away.
    sim.Script().indexSetEdit.entries = {0, 2};
    sim.Script().indexSetEdit.invert = 1;
    EXPECT_NE(filter.Edit(nullptr, copy.get()), 0);
    // No title is passed, so the default one is used; 17 is its length with the bar, at one byte a
    // letter.
    EXPECT_EQ(sim.CallsTo(host_entry::EditIndexSet).at(0).args.substr(0, 17), "Фильтр по фирмам|");
    EXPECT_TRUE(filter.IsEmpty());  // the editor worked on the copy
    filter.Assign(copy.get());
    EXPECT_FALSE(filter.Accept("MC01"));
    EXPECT_TRUE(filter.Accept("MC02"));
    EXPECT_FALSE(filter.Accept("MC03"));
}

TEST_F(FirmsFilterTest, CancelledEditKeepsTheSet) {
    LimitFirmsTo({"MC02"});
    CFirmsFilter filter;
    IndexSetPtr copy = filter.CloneSet();
    EXPECT_EQ(copy->count, 1);
    // The copy has entries of its own; shared ones would let an edit reach the filter before
    // Assign.
    EXPECT_NE(copy->entries, filter.GetSet().entries);
    // The dialog isn't confirmed, so this choice of MC01 must not show up anywhere.
    sim.Script().indexSetEdit.entries = {0};
    EXPECT_EQ(filter.Edit(nullptr, copy.get(), "Фирмы"), 0);
    EXPECT_EQ(sim.CallsTo(host_entry::EditIndexSet).at(0).args.substr(0, 6), "Фирмы|");
    EXPECT_TRUE(filter.Accept("MC02"));
    EXPECT_FALSE(filter.Accept("MC01"));
}

TEST_F(FirmsFilterTest, EveryHostBlockIsGivenBack) {
    LimitFirmsTo({"MC01"});
    {
        CFirmsFilter filter;
        IndexSetPtr copy = filter.CloneSet();
        // Assigning must not leave the replaced entries behind, or the count below would exceed
        // three.
        filter.Assign(copy.get());
        EXPECT_EQ(sim.LiveHostBlocks(), 3u);  // the firm list, the filter's entries and the copy's
    }
    EXPECT_EQ(sim.LiveHostBlocks(), 0u);
    EXPECT_EQ(sim.CountCalls(host_entry::FreeNameList), 1);
}

TEST_F(FirmsFilterTest, WithoutAFirmListTheFilterStaysEmpty) {
    SetHostEntry<host_entry::GetNameList>(sim.Functions(), nullptr);
    // Started again after the entry was removed from the host's functions, and before the rights
    // are limited.
    Start();
    LimitFirmsTo({"MC01"});
    CFirmsFilter filter;
    EXPECT_TRUE(filter.IsEmpty());
    EXPECT_TRUE(filter.Accept("MC01"));
    // No list was received, so there is none to free.
    EXPECT_EQ(sim.CountCalls(host_entry::FreeNameList), 0);
}

}  // namespace
