// A small wrapper over the system zlib that speaks in 16-bit byte counts. Each stream record
// lives on the heap, zero-filled before initialisation, and keeps its own input and output
// pointers: a caller hands a buffer over once (when the record has used up the one before) and
// passes the counts it has left; zlib's progress carries across calls.
#ifndef ZXQE_PERSIST_CZLIB_H
#define ZXQE_PERSIST_CZLIB_H

#include "win/wintypes.h"

#include <cstdint>

struct CZStream;

// The results of every wrapper operation.
enum CZResult : int {
    CZ_OK = 0,
    // The end of the compressed stream has been reached (or written).
    CZ_STREAM_END = 1,
    CZ_ERROR = 2,
    CZ_OUTOFMEMORY = 3,
};

// A deflating record at the level (-1 to 9, else CZ_ERROR); on success state holds it.
int CZDeflateInit(CZStream*& state, int level);
// Deflates from input into output; the counts are what the caller has left, and come back as
// what is left after the step. With finish, the stream is ended once all input is in: CZ_STREAM_END
// when its last byte has been written.
int CZDeflate(CZStream* state, bool finish, const BYTE* input, uint16_t& inputCount, BYTE* output,
              uint16_t& outputSpace);
// Ends and frees the record and clears state; CZ_ERROR for no record or when zlib reports data
// still pending.
int CZDeflateEnd(CZStream*& state);

int CZInflateInit(CZStream*& state);
// Inflates from input into output. With no input, the output that zlib still holds is drained.
// Every zlib answer other than progress and the end of the stream is CZ_ERROR: a stream that
// asks for a preset dictionary fails rather than stalling.
int CZInflate(CZStream* state, const BYTE* input, uint16_t& inputCount, BYTE* output,
              uint16_t& outputSpace);
int CZInflateEnd(CZStream*& state);

#endif
