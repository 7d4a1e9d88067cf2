// The two fixed result-code maps, at the ends of every range they list and just outside.
#include "qeresultmaps.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Feeds two tables of result codes through the two mapping functions and compares the outcome with
// the expected HRESULT. The maps treat a code they do not list differently: DbErrToHResult turns
// it into the general failure 0x80004005, while MapOmnivarResult returns it unchanged and does not
// touch the message id. The tables therefore hold the edges of the ranges together with close
// neighbours, so a range that grows or shrinks by one fails a case. The cases share no state and
// their order does not matter.
struct DriverCase {
    DbResult code;
    uint32_t expected;
};

// Sampled at the edges: 200 and 202 give 0x80049000, 203 has a result of its own, and 204 is back
// at the general failure. From 1000 the result follows the code, so 1004 gives 0x800D4004, and
// 1005 is outside again. Only code 0 maps to success.
const DriverCase kDriverCases[] = {
    {0, 0},
    {1, 0x80004005u},
    {9, 0x80004005u},
    {10, 0x8007000Eu},
    {11, 0x8000FFFFu},
    {12, 0x80070057u},
    {13, 0x80004001u},
    {14, 0x80004005u},
    {19, 0x80004005u},
    {20, 0x80004004u},
    {21, 0x80004005u},
    {29, 0x80004005u},
    {30, 0x80049204u},
    {31, 0x80004005u},
    {199, 0x80004005u},
    {200, 0x80049000u},
    {201, 0x80049000u},
    {202, 0x80049000u},
    {203, 0x80049001u},
    {204, 0x80004005u},
    {209, 0x80004005u},
    {210, 0x80049000u},
    {211, 0x80004005u},
    {219, 0x80004005u},
    {220, 0x80049100u},
    {223, 0x80049100u},
    {224, 0x80049017u},
    {225, 0x80004005u},
    {300, 0x80004005u}, // still running is no error the map knows
    {301, 0x80049002u},
    {303, 0x80049002u},
    {304, 0x80004005u},
    {399, 0x80004005u},
    {400, 0x80049003u},
    {401, 0x80004005u},
    {500, 0x80004005u},
    {599, 0x80004005u},
    {600, 0x80049004u},
    {601, 0x80004005u},
    {699, 0x80004005u},
    {700, 0x80049005u},
    {701, 0x80049005u},
    {702, 0x80004005u},
    {799, 0x80004005u},
    {800, 0x80049025u},
    {809, 0x80049025u},
    {810, 0x80004005u},
    {999, 0x80004005u},
    {1000, 0x800D4000u},
    {1001, 0x800D4001u},
    {1004, 0x800D4004u},
    {1005, 0x80004005u},
    {1099, 0x80004005u},
    {1100, 0x800D5000u},
    {1101, 0x80004005u},
    {0x80000000u, 0x80004005u}, // a negative code
    {0xFFFFFFFFu, 0x80004005u},
};

TEST(DbErrToHResult, MapsEachRangeAndNothingBeside) {
    // The table holds unsigned values because a literal such as 0x80004005u does not fit the
    // signed HRESULT and would be a narrowing error inside braces. The cast happens here instead.
    for (const DriverCase& c : kDriverCases)
        EXPECT_EQ(HRESULT(c.expected), DbErrToHResult(c.code)) << "driver result " << c.code;
}

// One input code with both outputs of the map: the returned HRESULT and the message id written
// through the reference.
struct OmnivarCase {
    uint32_t code;
    uint32_t expected;
    uint32_t messageId; // 0: not mapped
};

// The message id cannot be worked out from the HRESULT: 0x80049306 goes with 1006, but 0x80049014
// goes with 1000 and 0x800D3013 with 1018. Gaps inside the range count as unlisted, so 0x8004702A
// and 0x8004702B come back unchanged although their neighbours on both sides are mapped.
const OmnivarCase kOmnivarCases[] = {
    {0x80046FFFu, 0x80046FFFu, 0},
    {0x80047000u, 0x80049300u, 1000},
    {0x80047001u, 0x80049300u, 1000},
    {0x80047002u, 0x80049301u, 1001},
    {0x80047003u, 0x80049302u, 1002},
    {0x80047004u, 0x80049303u, 1003},
    {0x80047005u, 0x80049300u, 1000},
    {0x80047006u, 0x80049300u, 1000},
    {0x80047007u, 0x80049301u, 1001},
    {0x80047008u, 0x80049300u, 1000},
    {0x80047009u, 0x80049300u, 1000},
    {0x8004700Au, 0x80049301u, 1001},
    {0x8004700Cu, 0x80049301u, 1001},
    {0x8004700Du, 0x80049304u, 1004},
    {0x8004700Eu, 0x80049300u, 1000},
    {0x8004700Fu, 0x80049304u, 1004},
    {0x80047010u, 0x800D3013u, 1018},
    {0x80047011u, 0x80049300u, 1000},
    {0x80047012u, 0x80049306u, 1006},
    {0x80047013u, 0x80049306u, 1006},
    {0x80047014u, 0x80049014u, 1000},
    {0x80047015u, 0x80049307u, 1007},
    {0x80047017u, 0x80049307u, 1007},
    {0x80047018u, 0x80049305u, 1005},
    {0x80047019u, 0x80049307u, 1007},
    {0x8004701Bu, 0x80049307u, 1007},
    {0x8004701Cu, 0x80049305u, 1005},
    {0x80047021u, 0x80049305u, 1005},
    {0x80047022u, 0x80049308u, 1008},
    {0x80047027u, 0x80049308u, 1008},
    {0x80047028u, 0x80049309u, 1009},
    {0x80047029u, 0x80049309u, 1009},
    {0x8004702Au, 0x8004702Au, 0},
    {0x8004702Bu, 0x8004702Bu, 0},
    {0x8004702Cu, 0x800D3010u, 1010},
    {0x80047031u, 0x800D3010u, 1010},
    {0x80047032u, 0x800D3011u, 1011},
    {0x80047033u, 0x800D3011u, 1011},
    {0x80047034u, 0x80049305u, 1005},
    {0x80047035u, 0x80049304u, 1004},
    {0x80047036u, 0x80049305u, 1005},
    {0x80047037u, 0x80049303u, 1003},
    {0x80047038u, 0x80049305u, 1005},
    {0x80047039u, 0x80049305u, 1005},
    {0x8004703Au, 0x8004703Au, 0},
    {0x8004703Fu, 0x8004703Fu, 0},
    {0x80047040u, 0x80049304u, 1004},
    {0x80047041u, 0x80049307u, 1007},
    {0x80047044u, 0x80049307u, 1007},
    {0x80047045u, 0x80049308u, 1008},
    {0x80047046u, 0x80049308u, 1008},
    {0x80047047u, 0x80047047u, 0},
    {0x80047048u, 0x80049307u, 1007},
    {0x8004704Au, 0x80049307u, 1007},
    {0x8004704Bu, 0x80049306u, 1006},
    {0x8004704Cu, 0x80049307u, 1007},
    {0x8004704Du, 0x80049306u, 1006},
    {0x8004704Eu, 0x8004704Eu, 0},
    // The three codes outside the objects' own range, and their neighbours.
    {0x80042906u, 0x80042906u, 0},
    {0x80042907u, 0x80049306u, 1006},
    {0x80042908u, 0x80042908u, 0},
    {0x80027029u, 0x80027029u, 0},
    {0x8002702Au, 0x80049309u, 1009},
    {0x8002702Bu, 0x80049309u, 1009},
    {0x8002702Cu, 0x8002702Cu, 0},
    {0x00000000u, 0x00000000u, 0},
};

TEST(MapOmnivarResult, MapsListedCodesAndLeavesTheRest) {
    // Must differ from the message ids in the table, or a write could pass for no write.
    constexpr uint32_t kUntouched = 4242;
    for (const OmnivarCase& c : kOmnivarCases) {
        // Set again for each case, so an id left by the case before cannot hide a missing or an
        // unwanted write.
        uint32_t messageId = kUntouched;
        EXPECT_EQ(HRESULT(c.expected), MapOmnivarResult(HRESULT(c.code), messageId))
            << std::hex << c.code;
        // A 0 in the table means that the id must still be the start value: 0x8004702A expects
        // 4242, while 0x80047000 expects 1000.
        EXPECT_EQ(c.messageId ? c.messageId : kUntouched, messageId) << std::hex << c.code;
    }
}

} // namespace
