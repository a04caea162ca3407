// The order of a sorted list box (case ignored, the user's locale) over many texts at once. Asking the
// platform for a sort key per text costs a call and fresh memory for every key; most texts are made of
// characters whose key is a fixed weight each, so their keys are compared from a table of weights read
// from the platform once, and only the other texts get the platform's keys.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

class ListBoxCollation {
public:
    static const ListBoxCollation& Instance();

    // Whether the text's key is its characters' weights one after another and the fixed end: every
    // character was found alone, among others and beside every letter and digit to be such a weight.
    bool Composable(const char* text) const;
    // The order of the keys of two composable texts: negative, 0 or positive.
    int CompareComposable(const char* a, const char* b) const;
    // The key of any text, as the platform makes it.
    std::string Key(const char* text) const;

private:
    ListBoxCollation();
    std::string Compose(const char* text) const;

    // The two bytes of a character's key in the order they compare; 0 for a character whose key is not a
    // plain weight.
    uint16_t m_weights[256] = {};
    // The key's end after the weights (the key of an empty text).
    std::string m_end;
};

// The platform's sort key of a text as a sorted list box orders it, its closing zero included; the text
// itself when the platform makes none.
std::string PlatformSortKey(const char* text);

// Puts `items`, given in the order that equal texts keep, into the order of a sorted list box over their
// texts. `textOf(item, buffer)` gives an item's text, in `buffer` (of kListBoxTextBufferSize characters) or in
// memory of its own that stays while the items are sorted.
constexpr size_t kListBoxTextBufferSize = 320;
template <typename Item, typename TextOf>
void SortByListBoxText(std::vector<Item>& items, TextOf textOf);

// ----- the sort

namespace list_box_order {

// Runs already in order are taken as they come and merged: a list given almost in order (codes in the
// order of their keys) costs about one comparison per item. `spare` is working room; both vectors may
// come back in each other's memory.
template <typename T, typename Less>
void NaturalMergeSort(std::vector<T>& order, std::vector<T>& spare, Less less) {
    const size_t count = order.size();
    std::vector<size_t> runs;  // the start of each run, and the end
    for (size_t i = 0; i < count;) {
        runs.push_back(i);
        ++i;
        while (i < count && !less(order[i], order[i - 1])) ++i;
    }
    runs.push_back(count);
    if (runs.size() <= 2) return;  // in order already: no working room
    if (runs.size() == 3 && less(order[count - 1], order[0])) {
        // Two runs, the second wholly before the first (as texts in brackets before the codes they come
        // after): turned round in place, with no working room.
        std::rotate(order.begin(), order.begin() + static_cast<ptrdiff_t>(runs[1]), order.end());
        return;
    }
    spare.resize(count);
    while (runs.size() > 2) {
        std::vector<size_t> merged;
        size_t r = 0;
        for (; r + 2 < runs.size(); r += 2) {
            merged.push_back(runs[r]);
            std::merge(order.begin() + static_cast<ptrdiff_t>(runs[r]), order.begin() + static_cast<ptrdiff_t>(runs[r + 1]),
                       order.begin() + static_cast<ptrdiff_t>(runs[r + 1]), order.begin() + static_cast<ptrdiff_t>(runs[r + 2]),
                       spare.begin() + static_cast<ptrdiff_t>(runs[r]), less);
        }
        if (r + 1 < runs.size()) {
            merged.push_back(runs[r]);
            std::copy(order.begin() + static_cast<ptrdiff_t>(runs[r]), order.begin() + static_cast<ptrdiff_t>(runs[r + 1]),
                      spare.begin() + static_cast<ptrdiff_t>(runs[r]));
        }
        merged.push_back(count);
        runs.swap(merged);
        order.swap(spare);
    }
}

}  // namespace list_box_order

template <typename Item, typename TextOf>
void SortByListBoxText(std::vector<Item>& items, TextOf textOf) {
    const ListBoxCollation& collation = ListBoxCollation::Instance();
    const size_t count = items.size();
    // The working lists stay from one sort to the next: for a hundred thousand items they are memory
    // that a sort would otherwise write for the first time, at a cost of more than the sort itself.
    static std::vector<uint8_t> composable;
    static std::vector<uint32_t> order;
    static std::vector<uint32_t> spare;
    // The platform's keys of the texts that are not composable, by item.
    composable.assign(count, 1);
    std::vector<std::pair<uint32_t, std::string>> keys;
    char buffer[kListBoxTextBufferSize];
    for (size_t i = 0; i < count; ++i) {
        const char* text = textOf(items[i], buffer);
        if (collation.Composable(text)) continue;
        composable[i] = 0;
        keys.emplace_back(static_cast<uint32_t>(i), collation.Key(text));
    }
    auto keyOf = [&](uint32_t index, const char* text) {
        if (composable[index]) return collation.Key(text);
        return std::lower_bound(keys.begin(), keys.end(), index,
                                [](const std::pair<uint32_t, std::string>& key, uint32_t at) { return key.first < at; })
            ->second;
    };
    char first[kListBoxTextBufferSize];
    char second[kListBoxTextBufferSize];
    auto less = [&](uint32_t a, uint32_t b) {
        const char* textA = textOf(items[a], first);
        const char* textB = textOf(items[b], second);
        int order;
        if (composable[a] && composable[b]) {
            order = collation.CompareComposable(textA, textB);
        } else {
            const std::string keyA = keyOf(a, textA);
            const std::string keyB = keyOf(b, textB);
            order = memcmp(keyA.data(), keyB.data(), std::min(keyA.size(), keyB.size()));
            if (order == 0 && keyA.size() != keyB.size()) order = keyA.size() < keyB.size() ? -1 : 1;
        }
        return order != 0 ? order < 0 : a < b;
    };
    order.resize(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    list_box_order::NaturalMergeSort(order, spare, less);
    // The items put where the order says, one cycle of the permutation at a time, with no second list
    // of them: the order's indexes are marked done in place (its top bit) as their items are moved.
    constexpr uint32_t kDone = 0x80000000u;
    for (size_t start = 0; start < count; ++start) {
        if (order[start] & kDone) continue;
        Item first = std::move(items[start]);
        size_t at = start;
        while (true) {
            const size_t from = order[at];
            order[at] |= kDone;
            if (from == start) {
                items[at] = std::move(first);
                break;
            }
            items[at] = std::move(items[from]);
            at = from;
        }
    }
}
