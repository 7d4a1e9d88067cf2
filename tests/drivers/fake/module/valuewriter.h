// Writes scripted values in the layouts of the driver interface: value buffers, client-bound
// buffers, VARIANTs, blobs and output-parameter values.
#ifndef ZXDB_FAKE_VALUEWRITER_H
#define ZXDB_FAKE_VALUEWRITER_H

#include "fakecell.h"

#include <cstddef>

namespace zxfake {

// Bytes of the cell's value buffer (text with its terminator); 0 for blobs and types without
// a buffer.
size_t cellBufferSize(const FakeCell& cell);
// Writes the value buffer into `buffer` of cellBufferSize bytes.
void writeCell(const FakeCell& cell, void* buffer);
// Writes the client-bound layout into a client's buffer of `size` bytes (text truncated).
void writeClientCell(const FakeCell& cell, void* buffer, int32_t size);
// False for values without a VARIANT form here (blobs).
bool writeVariant(const FakeCell& cell, VARIANT* out);
// A new global-memory block holding the cell's bytes.
HGLOBAL blobOf(const FakeCell& cell);
// An output-parameter value: size 24, content from malloc (the engine frees it).
void writeOutputValue(const FakeCell& cell, DbValue* out);

} // namespace zxfake

#endif
