// The byte helpers of the instrument sets, shared by the set and its building: the platform's upper case
// of every byte, and the copies and lengths of the host rows' text fields, a word at a time. A set of
// every instrument measures and compares a million texts; none of these calls the runtime per text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace instrument_text {

// The platform's upper case of every byte, made once: key comparisons run for every insert into sets
// of many thousands of instruments and must not call the platform per character.
struct UpperTable {
    unsigned char map[256];
    UpperTable();
};

inline const unsigned char* Upper() {
    static const UpperTable table;
    return table.map;
}

// Copies at most `size - 1` characters and terminates.
inline void CopyCut(char* field, size_t size, const char* text) {
    const size_t length = text ? strnlen(text, size - 1) : 0;
    if (length) memcpy(field, text, length);
    field[length] = '\0';
}

template <size_t N>
void CopyCut(char (&field)[N], const char* text) {
    CopyCut(field, N, text);
}

// The length of a text within `most` bytes that may all be read (a host row's field, which need not end
// with a zero), a word at a time: a set of every instrument measures a million of them, and the
// runtime's strnlen goes a byte at a time.
inline size_t FieldLength(const char* text, size_t most) {
    size_t at = 0;
    for (; at + 8 <= most; at += 8) {
        uint64_t word;
        memcpy(&word, text + at, 8);
        // The lowest byte marked is the first zero byte.
        const uint64_t zero = (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
        if (zero) return at + static_cast<size_t>(__builtin_ctzll(zero) >> 3);
    }
    while (at < most && text[at]) ++at;
    return at;
}

// Copies `length` bytes, reading and writing only those: the texts of a set are a few characters each, and
// a call of the runtime's copy for each of them costs more than the copy.
inline void CopyShort(char* to, const char* from, size_t length) {
    if (length >= 8) {
        size_t at = 0;
        for (; at + 8 <= length; at += 8) {
            uint64_t word;
            memcpy(&word, from + at, 8);
            memcpy(to + at, &word, 8);
        }
        if (at < length) {
            uint64_t word;
            memcpy(&word, from + length - 8, 8);
            memcpy(to + length - 8, &word, 8);
        }
    } else if (length >= 4) {
        uint32_t head;
        uint32_t tail;
        memcpy(&head, from, 4);
        memcpy(&tail, from + length - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + length - 4, &tail, 4);
    } else {
        for (size_t at = 0; at < length; ++at) to[at] = from[at];
    }
}

// The length of a host row's text field, cut to `most` characters.
template <size_t N>
size_t FieldTextLength(const char (&field)[N], size_t most) {
    return FieldLength(field, N < most ? N : most);
}

// IsRoubleCode through the upper-case table: a set of a hundred thousand instruments compares codes
// millions of times, and the runtime's case-blind compare costs more than the whole comparison.
inline bool IsRoubleKey(const char* code, const unsigned char* upper) {
    const unsigned char a = upper[static_cast<unsigned char>(code[0])];
    if (a != 'R' && a != 'S') return false;
    const unsigned char b = upper[static_cast<unsigned char>(code[1])];
    if (b != 'U') return false;
    const unsigned char c = upper[static_cast<unsigned char>(code[2])];
    if (!c || code[3] != '\0') return false;
    return a == 'R' ? (c == 'R' || c == 'B') : c == 'R';
}

}  // namespace instrument_text
