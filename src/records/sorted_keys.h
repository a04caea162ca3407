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

    // A build: the keys go and their block is handed out for the new keys, appended in any order,
    // until EndBuild. The block stays from one build to the next, as freed heap memory stays with the
    // process: a set built again of about as many keys takes no fresh memory.
    std::vector<Key>& StartBuild(size_t expected) {
        m_keys.clear();
        m_keys.reserve(expected);
        return m_keys;
    }
    // The keys appended become the set, in order, each once: of equal keys the first appended stays,
    // as inserting them one by one into a std::set would keep it. Keys appended in order are not sorted;
    // with `inOrder` the caller vouches that they came in order, each once, and they are not compared.
    void EndBuild(bool inOrder = false) {
        if (inOrder) return;
        bool ordered = true;
        for (size_t i = 1; i < m_keys.size() && ordered; ++i) ordered = m_keys[i - 1] < m_keys[i];
        if (ordered) return;
        std::stable_sort(m_keys.begin(), m_keys.end());
        m_keys.erase(std::unique(m_keys.begin(), m_keys.end(),
                                 [](const Key& a, const Key& b) { return !(a < b) && !(b < a); }),
                     m_keys.end());
    }

    // A std::set of the same keys, for callers that keep or change their own.
    std::set<Key> ToSet() const { return std::set<Key>(m_keys.begin(), m_keys.end()); }

private:
    std::vector<Key> m_keys;
};
