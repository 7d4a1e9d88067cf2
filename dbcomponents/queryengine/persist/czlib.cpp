#include "czlib.h"

#define ZLIB_CONST
#include <zlib.h>

#include <new>

struct CZStream {
    z_stream z;
};

namespace {

// A new zero-filled record initialised by init (deflateInit or inflateInit).
template <class Init>
int startRecord(CZStream*& state, Init init) {
    state = nullptr;
    CZStream* record = new (std::nothrow) CZStream{};
    if (!record)
        return CZ_OUTOFMEMORY;
    if (init(&record->z) != Z_OK) {
        delete record;
        return CZ_ERROR;
    }
    state = record;
    return CZ_OK;
}

int endRecord(CZStream*& state, int (*end)(z_streamp)) {
    if (!state)
        return CZ_ERROR;
    const int result = end(&state->z);
    delete state;
    state = nullptr;
    return result == Z_OK ? CZ_OK : CZ_ERROR;
}

// The record ready for a step: the caller's buffers handed over where the record has used up
// its own, and the counts it still holds checked against the caller's. Null when the step
// cannot run.
z_stream* recordForStep(CZStream* state, const BYTE* input, uint16_t inputCount, BYTE* output,
                        uint16_t outputSpace) {
    if (!state || outputSpace == 0)
        return nullptr;
    z_stream& z = state->z;
    if (z.avail_in == 0) {
        z.next_in = input;
        z.avail_in = inputCount;
    }
    if (z.avail_out == 0) {
        z.next_out = output;
        z.avail_out = outputSpace;
    }
    return z.avail_in == inputCount && z.avail_out == outputSpace ? &z : nullptr;
}

// Every zlib answer but progress and the end of the stream is an error.
int resultOf(const z_stream& z, int zlibResult, uint16_t& inputCount, uint16_t& outputSpace) {
    inputCount = uint16_t(z.avail_in);
    outputSpace = uint16_t(z.avail_out);
    if (zlibResult == Z_STREAM_END)
        return CZ_STREAM_END;
    return zlibResult == Z_OK ? CZ_OK : CZ_ERROR;
}

} // namespace

int CZDeflateInit(CZStream*& state, int level) {
    if (level < -1 || level > 9) {
        state = nullptr;
        return CZ_ERROR;
    }
    return startRecord(state, [level](z_streamp z) { return deflateInit(z, level); });
}

int CZDeflate(CZStream* state, bool finish, const BYTE* input, uint16_t& inputCount, BYTE* output,
              uint16_t& outputSpace) {
    z_stream* z = recordForStep(state, input, inputCount, output, outputSpace);
    if (!z)
        return CZ_ERROR;
    int result = Z_OK;
    if (finish) {
        while (z->avail_out > 0 && result == Z_OK)
            result = deflate(z, Z_FINISH);
    } else {
        while (z->avail_out > 0 && z->avail_in > 0 && result == Z_OK)
            result = deflate(z, Z_NO_FLUSH);
    }
    return resultOf(*z, result, inputCount, outputSpace);
}

int CZDeflateEnd(CZStream*& state) {
    return endRecord(state, deflateEnd);
}

int CZInflateInit(CZStream*& state) {
    return startRecord(state, [](z_streamp z) { return inflateInit(z); });
}

int CZInflate(CZStream* state, const BYTE* input, uint16_t& inputCount, BYTE* output,
              uint16_t& outputSpace) {
    z_stream* z = recordForStep(state, input, inputCount, output, outputSpace);
    if (!z)
        return CZ_ERROR;
    int result = Z_OK;
    // Without input this drains what zlib still holds; a stream that needs more input than
    // there is then answers Z_BUF_ERROR.
    const bool hadInput = z->avail_in > 0;
    while (z->avail_out > 0 && (!hadInput || z->avail_in > 0) && result == Z_OK)
        result = inflate(z, Z_NO_FLUSH);
    return resultOf(*z, result, inputCount, outputSpace);
}

int CZInflateEnd(CZStream*& state) {
    return endRecord(state, inflateEnd);
}
