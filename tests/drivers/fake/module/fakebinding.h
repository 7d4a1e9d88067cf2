// What a field-binding handle points at: a column of a rowset and the client's buffer.
#ifndef ZXDB_FAKE_FAKEBINDING_H
#define ZXDB_FAKE_FAKEBINDING_H

#include "fakerowset.h"

namespace zxfake {

struct FakeBinding {
    FakeRowset* rowset;
    int32_t column; // 0-based
    void* clientBuffer;
    int32_t clientBufferSize;
    uint16_t usesClientBuffer;
};

} // namespace zxfake

#endif
