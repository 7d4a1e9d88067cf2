// What the files of entry points share: the exported declarations and small helpers.
#ifndef ZXDB_FAKE_ENTRYPOINTSUPPORT_H
#define ZXDB_FAKE_ENTRYPOINTSUPPORT_H

#include "driverrecords.h"
#include "fakecall.h"
#include "logontext.h"
#include "querydump.h"
#include "valuetext.h"
#include "valuewriter.h"

#include <string>
#include <string_view>

ZXDB_ENTRY_POINTS(ZXDB_DECLARE_ENTRY_POINT)

namespace zxfake {

inline std::u16string textOf(const DbChar* text) {
    return text ? std::u16string(text) : std::u16string();
}

// Under the call's lock: hands out the call's text answer in *out: the rule's text, none under
// ZxFake_NoText, else `normal`.
void answerText(FakeCall& call, std::u16string_view normal, DbChar** out);

// Under the lock: hands out an array of records as a root of `kind` with its count.
template <class T>
void handOutArray(FakeCall& call, uint32_t kind, T** array, uint32_t count, T*** outArray,
                  uint32_t* outCount) {
    *outArray = array;
    *outCount = count;
    call.state().memory.handOut(array, kind, call.entryPoint(), count);
}

} // namespace zxfake

#endif
