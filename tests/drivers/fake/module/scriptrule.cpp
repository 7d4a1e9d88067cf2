/*
 * Copies a test's rule, with its texts, logon bytes and errors, into storage of its own, so the
 * rule does not depend on the caller's buffers afterwards.
 */
#include "scriptrule.h"

namespace zxfake {

// An nth of 0 is stored as 1, so a rule that leaves it unset starts at the first call.
ScriptRule::ScriptRule(EntryPoint target, const ZxFakeRule& rule)
    : entryPoint(target), first(rule.nth == 0 ? 1 : rule.nth), times(rule.times),
      actions(rule.actions), result(rule.result), delayMs(rule.delayMs),
      recordSize(rule.recordSize), nullEntry(rule.nullEntry), answer(rule.answer),
      text(rule.text ? rule.text : u"") {
    if (rule.logonBytes && rule.nLogonBytes) {
        const auto* bytes = static_cast<const uint8_t*>(rule.logonBytes);
        logonBytes.assign(bytes, bytes + rule.nLogonBytes);
    }
    for (uint32_t i = 0; rule.errors && i < rule.nErrors; ++i) {
        const ZxFakeError& error = rule.errors[i];
        // hasMessage keeps a null message apart from an empty one, since both are stored as an
        // empty string.
        errors.push_back({error.code, error.message ? error.message : u"", error.message != nullptr,
                          error.nativeError});
    }
}

} // namespace zxfake
