/*
 * Builds the text a call returns, preferring the rule's text, and registers it as a string root of
 * that entry point.
 */
#include "entrypointsupport.h"

namespace zxfake {

void answerText(FakeCall& call, std::u16string_view normal, DbChar** out) {
    if (!out || call.has(ZxFake_NoText))
        return;
    const std::u16string* scripted = call.text();
    *out =
        DriverRecords(call.state().memory).text(scripted ? std::u16string_view(*scripted) : normal);
    call.state().memory.handOut(*out, ZxFakeKind_String, call.entryPoint());
}

} // namespace zxfake
