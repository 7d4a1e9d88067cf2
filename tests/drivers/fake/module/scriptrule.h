// A rule of the script, copied from the test's ZxFakeRule.
#ifndef ZXDB_FAKE_SCRIPTRULE_H
#define ZXDB_FAKE_SCRIPTRULE_H

#include "entrypoint.h"
#include "fakedriver_control.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zxfake {

// Holds one scripted rule: the calls of an entry point it covers, the action bits, and the result,
// errors and data that go with them. Strings and vectors own their contents.
struct ScriptError {
    uint32_t code = 0;
    std::u16string message;
    bool hasMessage = false;
    uint32_t nativeError = 0;
};

struct ScriptRule {
    EntryPoint entryPoint{};
    uint32_t first = 1; // first call covered
    uint32_t times = 0; // 0: every call from first on
    uint32_t actions = 0;
    uint32_t result = 0;
    std::vector<ScriptError> errors;
    uint32_t delayMs = 0;
    uint32_t recordSize = 0;
    uint32_t nullEntry = 0;
    uint32_t answer = 0;
    std::u16string text;
    std::vector<uint8_t> logonBytes;

    ScriptRule(EntryPoint target, const ZxFakeRule& rule);

    // With first 3 and times 2, calls 3 and 4 are covered. The order of the tests matters:
    // callNumber - first is unsigned and would wrap for an earlier call.
    bool covers(EntryPoint target, uint32_t callNumber) const {
        return target == entryPoint && callNumber >= first &&
               (times == 0 || callNumber - first < times);
    }
    bool has(uint32_t action) const { return (actions & action) != 0; }
};

} // namespace zxfake

#endif
