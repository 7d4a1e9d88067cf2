/*
 * Translates result codes from two foreign sources into the engine's HRESULTs by searching two
 * constant tables from the top and taking the first range that holds the code. Both tables use the
 * same range record; the semantic-view table adds a message id to each range. The two lookups
 * treat an unlisted code differently: a driver code becomes E_FAIL, a semantic-view code passes
 * through. Nothing is stored between calls.
 */
#include "qeresultmaps.h"

namespace {

// A range of codes, both ends included, and what the first of them maps to. With `stepping`
// each code maps to its own result (first + k gives result + k); otherwise all to one.
struct RangeEntry {
    uint32_t first;
    uint32_t last;
    HRESULT result;
    bool stepping;

    // Since both ends belong to the range, a single code is written with first equal to last.
    constexpr bool contains(uint32_t code) const noexcept { return first <= code && code <= last; }
};

// Values such as 0x80049204 do not fit a signed 32-bit HRESULT, and brace initialisers reject a
// narrowing constant; the explicit cast keeps the bit pattern.
constexpr HRESULT hr(uint32_t value) noexcept {
    return HRESULT(value);
}

// The ranges do not overlap, so their order does not affect the result; a new range must keep it
// that way or stand before the one it overrides. Codes in the gaps, such as 14 or 204, end in
// E_FAIL.
constexpr RangeEntry kDriverResults[] = {
    {0, 0, S_OK, false},
    {10, 10, E_OUTOFMEMORY, false},
    {11, 11, E_UNEXPECTED, false},
    {12, 12, E_INVALIDARG, false},
    {13, 13, E_NOTIMPL, false},
    {20, 20, E_ABORT, false},
    {30, 30, hr(0x80049204u), false},
    {200, 202, hr(0x80049000u), false},
    {203, 203, hr(0x80049001u), false},
    {210, 210, hr(0x80049000u), false},
    {220, 223, hr(0x80049100u), false},
    {224, 224, hr(0x80049017u), false},
    {301, 303, hr(0x80049002u), false},
    {400, 400, hr(0x80049003u), false},
    {600, 600, hr(0x80049004u), false},
    {700, 701, hr(0x80049005u), false},
    {800, 809, hr(0x80049025u), false},
    {1000, 1004, hr(0x800D4000u), true},
    {1100, 1100, hr(0x800D5000u), false},
};

// The semantic-view codes, compared as unsigned numbers, with the message of each target.
struct OmnivarEntry {
    RangeEntry range;
    uint32_t messageId;
};

// Stepping is fixed to false here, which lets MapOmnivarResult return the range's result without
// adding an offset.
constexpr OmnivarEntry omnivar(uint32_t first, uint32_t last, uint32_t result,
                               uint32_t messageId) noexcept {
    return {{first, last, hr(result), false}, messageId};
}

// Codes in the gaps, such as 0x8004702A or 0x80047047, are not translated. The message id cannot
// be derived from the result: 0x80049014 goes with 1000 and 0x800D3013 with 1018.
constexpr OmnivarEntry kOmnivarResults[] = {
    omnivar(0x80047000u, 0x80047001u, 0x80049300u, 1000),
    omnivar(0x80047002u, 0x80047002u, 0x80049301u, 1001),
    omnivar(0x80047003u, 0x80047003u, 0x80049302u, 1002),
    omnivar(0x80047004u, 0x80047004u, 0x80049303u, 1003),
    omnivar(0x80047005u, 0x80047006u, 0x80049300u, 1000),
    omnivar(0x80047007u, 0x80047007u, 0x80049301u, 1001),
    omnivar(0x80047008u, 0x80047009u, 0x80049300u, 1000),
    omnivar(0x8004700Au, 0x8004700Cu, 0x80049301u, 1001),
    omnivar(0x8004700Du, 0x8004700Du, 0x80049304u, 1004),
    omnivar(0x8004700Eu, 0x8004700Eu, 0x80049300u, 1000),
    omnivar(0x8004700Fu, 0x8004700Fu, 0x80049304u, 1004),
    omnivar(0x80047010u, 0x80047010u, 0x800D3013u, 1018),
    omnivar(0x80047011u, 0x80047011u, 0x80049300u, 1000),
    omnivar(0x80047012u, 0x80047013u, 0x80049306u, 1006),
    omnivar(0x80047014u, 0x80047014u, 0x80049014u, 1000),
    omnivar(0x80047015u, 0x80047017u, 0x80049307u, 1007),
    omnivar(0x80047018u, 0x80047018u, 0x80049305u, 1005),
    omnivar(0x80047019u, 0x8004701Bu, 0x80049307u, 1007),
    omnivar(0x8004701Cu, 0x80047021u, 0x80049305u, 1005),
    omnivar(0x80047022u, 0x80047027u, 0x80049308u, 1008),
    omnivar(0x80047028u, 0x80047029u, 0x80049309u, 1009),
    omnivar(0x8004702Cu, 0x80047031u, 0x800D3010u, 1010),
    omnivar(0x80047032u, 0x80047033u, 0x800D3011u, 1011),
    omnivar(0x80047034u, 0x80047034u, 0x80049305u, 1005),
    omnivar(0x80047035u, 0x80047035u, 0x80049304u, 1004),
    omnivar(0x80047036u, 0x80047036u, 0x80049305u, 1005),
    omnivar(0x80047037u, 0x80047037u, 0x80049303u, 1003),
    omnivar(0x80047038u, 0x80047039u, 0x80049305u, 1005),
    omnivar(0x80047040u, 0x80047040u, 0x80049304u, 1004),
    omnivar(0x80047041u, 0x80047044u, 0x80049307u, 1007),
    omnivar(0x80047045u, 0x80047046u, 0x80049308u, 1008),
    omnivar(0x80047048u, 0x8004704Au, 0x80049307u, 1007),
    omnivar(0x8004704Bu, 0x8004704Bu, 0x80049306u, 1006),
    omnivar(0x8004704Cu, 0x8004704Cu, 0x80049307u, 1007),
    omnivar(0x8004704Du, 0x8004704Du, 0x80049306u, 1006),
    // The three codes outside the objects' own range.
    omnivar(0x80042907u, 0x80042907u, 0x80049306u, 1006),
    omnivar(0x8002702Au, 0x8002702Bu, 0x80049309u, 1009),
};

} // namespace

HRESULT DbErrToHResult(DbResult driverResult) noexcept {
    for (const RangeEntry& entry : kDriverResults) {
        if (entry.contains(driverResult)) {
            if (!entry.stepping)
                return entry.result;
            // Code 1003 lies 3 past the first code 1000, so it gives 0x800D4000 + 3 = 0x800D4003.
            return HRESULT(uint32_t(entry.result) + (driverResult - entry.first));
        }
    }
    return E_FAIL;
}

HRESULT MapOmnivarResult(HRESULT code, uint32_t& messageId) noexcept {
    for (const OmnivarEntry& entry : kOmnivarResults) {
        if (entry.range.contains(uint32_t(code))) {
            messageId = entry.messageId;
            return entry.range.result;
        }
    }
    // S_OK is not listed either, so a success code also comes back as it is.
    return code;
}
