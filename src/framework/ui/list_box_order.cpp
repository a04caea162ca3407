#include "framework/ui/list_box_order.h"

#include <windows.h>

std::string PlatformSortKey(const char* text) {
    char key[256];
    const int size = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, text, -1, key, sizeof key);
    if (size > 0) return std::string(key, static_cast<size_t>(size));
    const int needed = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, text, -1, nullptr, 0);
    if (needed <= 0) return text;
    std::string longer(static_cast<size_t>(needed), '\0');
    LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, text, -1, &longer[0], needed);
    return longer;
}

const ListBoxCollation& ListBoxCollation::Instance() {
    static const ListBoxCollation collation;
    return collation;
}

// A character's weight is taken from its key alone: two bytes before the end of an empty text's key,
// the first above the end's first byte (so that a shorter text sorts first, as its key's end meets
// the longer one's next weight). It is kept only where the platform's keys of the character among
// other characters and of every pair of letters and digits (where a locale may sort two characters as
// one) are the weights put together.
ListBoxCollation::ListBoxCollation() {
    m_end = PlatformSortKey("");
    if (m_end.empty() || m_end[0] == '\0') return;
    const unsigned char endByte = static_cast<unsigned char>(m_end[0]);
    for (int c = 1; c < 256; ++c) {
        const char text[2] = {static_cast<char>(c), '\0'};
        const std::string key = PlatformSortKey(text);
        if (key.size() != m_end.size() + 2 || key.compare(2, std::string::npos, m_end) != 0) continue;
        const unsigned char high = static_cast<unsigned char>(key[0]);
        const unsigned char low = static_cast<unsigned char>(key[1]);
        if (high <= endByte) continue;
        m_weights[c] = static_cast<uint16_t>(high << 8 | low);
    }
    auto holds = [this](const std::string& text) { return Compose(text.c_str()) == PlatformSortKey(text.c_str()); };
    for (int c = 1; c < 256; ++c) {
        if (!m_weights[c]) continue;
        const std::string one(1, static_cast<char>(c));
        if (!holds("A" + one) || !holds(one + "A") || !holds("0" + one + "0") || !holds(one + one) ||
            !holds(one + " " + one)) {
            m_weights[c] = 0;
        }
    }
    std::string letters;
    for (int c = 1; c < 256; ++c) {
        if (m_weights[c] && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            letters += static_cast<char>(c);
        }
    }
    std::vector<int> joined;
    for (char a : letters) {
        for (char b : letters) {
            const std::string pair{a, b};
            if (!holds(pair)) {
                joined.push_back(static_cast<unsigned char>(a));
                joined.push_back(static_cast<unsigned char>(b));
            }
        }
    }
    for (int c : joined) m_weights[c] = 0;
}

bool ListBoxCollation::Composable(const char* text) const {
    if (m_end.empty()) return false;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (!m_weights[*c]) return false;
    }
    return true;
}

int ListBoxCollation::CompareComposable(const char* a, const char* b) const {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        if (!*x || !*y) return *x ? 1 : *y ? -1 : 0;
        const uint16_t wx = m_weights[*x];
        const uint16_t wy = m_weights[*y];
        if (wx != wy) return wx < wy ? -1 : 1;
    }
}

std::string ListBoxCollation::Key(const char* text) const {
    return Composable(text) ? Compose(text) : PlatformSortKey(text);
}

std::string ListBoxCollation::Compose(const char* text) const {
    std::string key;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        key += static_cast<char>(m_weights[*c] >> 8);
        key += static_cast<char>(m_weights[*c] & 0xFF);
    }
    return key + m_end;
}
