// A column's value written into a buffer that a client supplied, in the fixed layout of the
// buffer's value type, the layout ConvertBoundBufferToVariant reads back (little-endian, no
// alignment needed):
//   0-5   the integer of the type                              1, 1, 2, 2, 4, 4 bytes
//   6, 7, 16, 17, 18  a double of the value times 100          8 bytes
//   8     unsigned 16-bit, 1 for true and 0 for false          2 bytes
//   9     driver date-time {day, -1, 0}                        12 bytes
//   10    {seconds of the day, -1, 0}                          12 bytes
//   15    {day, seconds of the day, 0}                         12 bytes
//   11    UTF-16 text of at most size / 2 - 1 characters and a terminating zero
// A driver date-time carried in a decimal gives {day, 0, 0}, {seconds, 0, 0} and {day, seconds,
// 0}. A buffer smaller than its type receives the leading bytes; nothing is ever written past
// `size` bytes. Memo, blob and any other type are not written.
#ifndef ZXQE_ROWSET_COPYVALUETOCLIENTBUFFER_H
#define ZXQE_ROWSET_COPYVALUETOCLIENTBUFFER_H

#include "win/oaidl.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <cstdint>

// An empty or null value sets the null flag and writes nothing (S_OK); any other clears it. A
// value that cannot be changed to the buffer's type, and text for a buffer under 2 bytes
// (E_INVALIDARG), get nothing written, the null flag set and the failure returned; so does a
// value that cannot be copied.
HRESULT CopyValueToClientBuffer(const VARIANT* value, void* buffer, QEValueTypeEnum type,
                                uint32_t size, bool& nullFlag) noexcept;

#endif
