// The order of a sorted list box over many texts: keys made from the characters' weights are the
// platform's own keys, and the sort gives the order of the platform's keys with equal texts in the
// order they came.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/ui/list_box_order.h"

namespace {

// Letters and digits, brackets, blanks and signs the platform weighs apart (hyphen, apostrophe), a
// letter with a diacritic weight (Cyrillic Yo in the module's code page), both cases, prefixes.
const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = {
        "S000123", "s000123", "S00012", "S0001230", "[S000012]", "[S]", "SBER", "Sber", "SBER-P", "SBERP",
        "SBER P", "SBER.P", "SBER_P", "O'KEY", "OKEY", "Option 1", "OPTION 10", "Option 2", "\xC0\xC1\xC2",
        "\xE0\xE1\xE2", "\xA8\xEB\xEA\xE0", "\xC5\xEB\xEA\xE0", "\xB8", "0", "9", "", "[", "]", "A", "a",
        "ZZZ", "zz", "RUR", "SUR", "USD/RUB", "1-2", "12", "#1", "~x", "Si-12.25", "Share of company number 7",
        "Share of company number 70", "Futures contract 3"};
    return texts;
}

TEST(ListBoxOrder, ComposedKeysAreThePlatformsKeys) {
    const ListBoxCollation& collation = ListBoxCollation::Instance();
    int composable = 0;
    for (const std::string& text : Texts()) {
        EXPECT_EQ(collation.Key(text.c_str()), PlatformSortKey(text.c_str())) << text;
        if (!collation.Composable(text.c_str())) continue;
        ++composable;
        for (const std::string& other : Texts()) {
            if (!collation.Composable(other.c_str())) continue;
            const int order = collation.CompareComposable(text.c_str(), other.c_str());
            const int platform = PlatformSortKey(text.c_str()).compare(PlatformSortKey(other.c_str()));
            EXPECT_EQ(order < 0, platform < 0) << text << " / " << other;
            EXPECT_EQ(order == 0, platform == 0) << text << " / " << other;
        }
    }
    // Codes and names of letters and digits are composed, not asked for one by one.
    EXPECT_TRUE(collation.Composable("S000123"));
    EXPECT_TRUE(collation.Composable("[S000012]"));
    EXPECT_TRUE(collation.Composable("Share of company number 7"));
    EXPECT_GT(composable, static_cast<int>(Texts().size()) / 2);
}

// Items (a text and the place it came in) sorted as a sorted list box orders them come in the order of
// the platform's keys, equal texts in the order they came.
using Item = std::pair<std::string, int>;
void ExpectPlatformsOrder(const std::vector<Item>& items) {
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(), [](const Item& a, const Item& b) {
        return PlatformSortKey(a.first.c_str()) < PlatformSortKey(b.first.c_str());
    });
    std::vector<const Item*> sorted;
    for (const Item& item : items) sorted.push_back(&item);
    SortByListBoxText(sorted, [](const Item* item, char (&)[kListBoxTextBufferSize]) { return item->first.c_str(); });
    ASSERT_EQ(sorted.size(), expected.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(sorted[i]->second, expected[i].second) << i << ": " << sorted[i]->first << " / " << expected[i].first;
    }
}

TEST(ListBoxOrder, SortsAsThePlatformsKeysKeepingTheOrderOfEqualTexts) {
    // Every text twice (the second in the other case where it has one), given nearly in byte order and
    // reversed: runs in order and out of it.
    std::vector<Item> items;
    for (const std::string& text : Texts()) {
        std::string other = text;
        for (char& c : other) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
        items.emplace_back(text, 0);
        items.emplace_back(other, 0);
    }
    std::sort(items.begin(), items.end());
    std::vector<Item> reversed(items.rbegin(), items.rend());
    for (auto* list : {&items, &reversed}) {
        for (size_t i = 0; i < list->size(); ++i) (*list)[i].second = static_cast<int>(i);
        ExpectPlatformsOrder(*list);
    }
}

TEST(ListBoxOrder, TwoRunsAreMergedOrTurnedRoundKeepingEqualTextsInOrder) {
    // Each list is two runs in order: the second wholly before the first (turned round in place), or
    // meeting the first at an equal text or within it (merged, equal texts in the order given).
    const std::vector<std::vector<std::string>> cases = {
        {"S000001", "S000002", "[S000001]"},
        {"c", "d", "e", "a", "b"},
        {"b", "c", "B"},
        {"b", "c", "a", "B"},
        {"a", "c", "b", "d"},
        {"F000001", "S000001", "[F000001]", "[S000001]"},
    };
    for (const std::vector<std::string>& texts : cases) {
        std::vector<Item> items;
        for (size_t i = 0; i < texts.size(); ++i) items.emplace_back(texts[i], static_cast<int>(i));
        SCOPED_TRACE(texts.front() + "...");
        ExpectPlatformsOrder(items);
    }
}

}  // namespace
