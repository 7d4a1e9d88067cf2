// Simple case mappings and white space of the Basic Multilingual Plane, independent of the C
// locale. The tables are generated (casetable.cpp, tools/gencasetable.pl); this header gives the
// lookups. Surrogates and unmapped code units map to themselves. Case folding is the platform's
// (win/casefold.h), the one its registry and module names use.
#ifndef NQLIB_CASETABLE_H
#define NQLIB_CASETABLE_H

#include "win/casefold.h"

#include <cstddef>
#include <cstdint>

namespace NQLib500::casetable {

// Code units first, first + stride, ... last move by delta (modulo 2^16).
struct CaseRun {
    char16_t first;
    char16_t last;
    char16_t delta;
    uint8_t stride;
};

struct CaseTable {
    const CaseRun* runs;
    size_t count;
};

// Sorted [first, end) pairs.
struct SpaceTable {
    const char16_t* bounds;
    size_t count;
};

extern const CaseTable kLower;
extern const CaseTable kUpper;
extern const SpaceTable kSpace;

inline char16_t map(const CaseTable& table, char16_t c) {
    size_t lo = 0;
    size_t hi = table.count;
    while (lo < hi) { // first run whose first is greater than c
        const size_t mid = (lo + hi) / 2;
        if (table.runs[mid].first <= c) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == 0) {
        return c;
    }
    const CaseRun& run = table.runs[lo - 1];
    if (c > run.last || (c - run.first) % run.stride != 0) {
        return c;
    }
    return char16_t(c + run.delta);
}

inline char16_t toLower(char16_t c) {
    if (c < 0x80) {
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return map(kLower, c);
}

inline char16_t toUpper(char16_t c) {
    if (c < 0x80) {
        return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    }
    return map(kUpper, c);
}

inline char16_t fold(char16_t c) {
    if (c < 0x80) {
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return zx::foldCase(c);
}

inline bool isSpace(char16_t c) {
    if (c < 0x80) {
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    }
    for (size_t i = 0; i + 1 < kSpace.count; i += 2) {
        if (c < kSpace.bounds[i]) {
            return false;
        }
        if (c < kSpace.bounds[i + 1]) {
            return true;
        }
    }
    return false;
}

} // namespace NQLib500::casetable

#endif
