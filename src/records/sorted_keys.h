// A set of keys held in one sorted block: it walks in order and finds as a std::set of the keys does,
// with one allocation for the whole set instead of one per key and no node around each key. An insert
// shifts the keys after it, so it suits a set built at once and then read: a set built from keys
// in order takes them as they come, any other order is sorted once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

template <class Key>
class SORTED_KEYS {
public:
    using value_type = Key;
    using const_iterator = typename std::vector<Key>::const_iterator;
    using iterator = const_iterator;

    const_iterator begin() const { return m_keys.begin(); }
    const_iterator end() const { return m_keys.end(); }
    size_t size() const { return m_keys.size(); }
    bool empty() const { return m_keys.empty(); }
    void clear() { m_keys.clear(); }

    const_iterator find(const Key& key) const {
        const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
        return it != m_keys.end() && !(key < *it) ? it : m_keys.end();
    }
    size_t count(const Key& key) const { return find(key) != end() ? 1 : 0; }

    // As std::set::insert: a key equal to one held is not added.
    std::pair<const_iterator, bool> insert(const Key& key) {
        const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
        if (it != m_keys.end() && !(key < *it)) return {it, false};
        return {m_keys.insert(it, key), true};
    }

    // The keys become the set's, in order, each once: of equal keys the first given stays, as
    // inserting them one by one into a std::set would keep it. Keys given in order are not sorted.
    void Assign(std::vector<Key>&& keys) {
        bool ordered = true;
        for (size_t i = 1; i < keys.size() && ordered; ++i) ordered = keys[i - 1] < keys[i];
        if (!ordered) {
            std::stable_sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end(),
                                   [](const Key& a, const Key& b) { return !(a < b) && !(b < a); }),
                       keys.end());
        }
        m_keys = std::move(keys);
    }

    // A std::set of the same keys, for callers that keep or change their own.
    std::set<Key> ToSet() const { return std::set<Key>(m_keys.begin(), m_keys.end()); }

private:
    std::vector<Key> m_keys;
};
