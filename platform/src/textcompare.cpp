/*
 * Compares two counted strings in one pass with an index for each, so characters ignored on one
 * side need no partner on the other. The first difference in primary weight decides at once; a
 * difference in case is only remembered and counts if both strings end together.
 */
#include "textcompare.h"

#include "win/casefold.h"
#include "win/casemap.h"
#include "win/winnls.h"

namespace zx::oa {

namespace {

bool isSymbol(char16_t c) {
    if (c < 0x80)
        return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    return (c >= 0xA0 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
           (c >= 0x3000 && c <= 0x3003) || (c >= 0xFF01 && c <= 0xFF0F);
}

char16_t mapChar(char16_t c, ULONG flags) {
    // Full-width 0xFF21 becomes 0x41, "A"; below, katakana 0x30A2 becomes hiragana 0x3042.
    if ((flags & NORM_IGNOREWIDTH) && c >= 0xFF01 && c <= 0xFF5E)
        c = char16_t(c - 0xFEE0);
    if ((flags & NORM_IGNOREKANATYPE) && c >= 0x30A1 && c <= 0x30F6)
        c = char16_t(c - 0x60);
    return c;
}

bool skipped(char16_t c, ULONG flags) {
    return ((flags & NORM_IGNORESYMBOLS) && isSymbol(c)) ||
           ((flags & NORM_IGNORENONSPACE) && c >= 0x0300 && c <= 0x036F);
}

// Symbols (in code order), then digits, then ASCII letters, then all other characters.
uint32_t primaryWeight(char16_t c) {
    const char16_t f = foldCase(c);
    // The offsets keep the groups apart: "_" weighs 0x5F, "1" 0x131, and "B" and "b" both 0x262.
    if (c < 0x80) {
        if (c >= '0' && c <= '9')
            return 0x100u + c;
        if (f >= 'a' && f <= 'z')
            return 0x200u + f;
        return c;
    }
    return 0x10000u + f;
}

} // namespace

int compareText(const char16_t* a, size_t na, const char16_t* b, size_t nb, ULONG flags) {
    const bool ignoreCase = (flags & NORM_IGNORECASE) != 0;
    int caseOrder = 0;
    size_t i = 0, j = 0;
    for (;;) {
        while (i < na && skipped(a[i], flags))
            ++i;
        while (j < nb && skipped(b[j], flags))
            ++j;
        // Ignored characters at both tails are already passed here, so "ab" equals "ab-" under
        // NORM_IGNORESYMBOLS.
        if (i == na || j == nb)
            break;
        const char16_t ca = mapChar(a[i], flags), cb = mapChar(b[j], flags);
        const uint32_t pa = primaryWeight(ca), pb = primaryWeight(cb);
        if (pa != pb)
            return pa < pb ? -1 : 1;
        if (!ignoreCase && caseOrder == 0 && ca != cb)
            caseOrder = lowerCase(ca) == ca ? -1 : 1; // lower case first
        ++i;
        ++j;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return caseOrder;
}

} // namespace zx::oa
