#include "czlib.h"

#define ZLIB_CONST
#include <zlib.h>

#include <new>

struct CZStream {
    z_stream z;
};

namespace {

// Hands the caller's buffers to the record where it has used up its own, and checks that the
// counts it still holds are the caller's.
bool takeBuffers(z_stream& z, const BYTE* input, uint16_t inputCount, BYTE* output,
                 uint16_t outputSpace) {
    if (z.avail_in == 0) {
        z.next_in = input;
        z.avail_in = inputCount;
    }
    if (z.avail_out == 0) {
        z.next_out = output;
        z.avail_out = outputSpace;
    }
    return z.avail_in == inputCount && z.avail_out == outputSpace;
}

int resultOf(const z_stream& z, int zlibResult, uint16_t& inputCount, uint16_t& outputSpace) {
    inputCount = uint16_t(z.avail_in);
    outputSpace = uint16_t(z.avail_out);
    if (zlibResult == Z_STREAM_END)
        return CZ_STREAM_END;
    return zlibResult == Z_OK ? CZ_OK : CZ_ERROR;
}

CZStream* newRecord() {
    return new (std::nothrow) CZStream{};
}

} // namespace

int CZDeflateInit(CZStream*& state, int level) {
    state = nullptr;
    if (level < -1 || level > 9)
        return CZ_ERROR;
    CZStream* record = newRecord();
    if (!record)
        return CZ_OUTOFMEMORY;
    if (deflateInit(&record->z, level) != Z_OK) {
        delete record;
        return CZ_ERROR;
    }
    state = record;
    return CZ_OK;
}

int CZDeflate(CZStream* state, bool finish, const BYTE* input, uint16_t& inputCount, BYTE* output,
              uint16_t& outputSpace) {
    if (!state || outputSpace == 0)
        return CZ_ERROR;
    z_stream& z = state->z;
    if (!takeBuffers(z, input, inputCount, output, outputSpace))
        return CZ_ERROR;
    int result = Z_OK;
    if (finish) {
        while (z.avail_out > 0 && result == Z_OK)
            result = deflate(&z, Z_FINISH);
    } else {
        while (z.avail_out > 0 && z.avail_in > 0 && result == Z_OK)
            result = deflate(&z, Z_NO_FLUSH);
    }
    return resultOf(z, result, inputCount, outputSpace);
}

int CZDeflateEnd(CZStream*& state) {
    if (!state)
        return CZ_ERROR;
    const int result = deflateEnd(&state->z);
    delete state;
    state = nullptr;
    return result == Z_OK ? CZ_OK : CZ_ERROR;
}

int CZInflateInit(CZStream*& state) {
    state = nullptr;
    CZStream* record = newRecord();
    if (!record)
        return CZ_OUTOFMEMORY;
    if (inflateInit(&record->z) != Z_OK) {
        delete record;
        return CZ_ERROR;
    }
    state = record;
    return CZ_OK;
}

int CZInflate(CZStream* state, const BYTE* input, uint16_t& inputCount, BYTE* output,
              uint16_t& outputSpace) {
    if (!state || outputSpace == 0)
        return CZ_ERROR;
    z_stream& z = state->z;
    if (!takeBuffers(z, input, inputCount, output, outputSpace))
        return CZ_ERROR;
    int result = Z_OK;
    // Without input this drains what zlib still holds; a stream that needs more input than
    // there is then answers Z_BUF_ERROR.
    const bool hadInput = z.avail_in > 0;
    while (z.avail_out > 0 && (!hadInput || z.avail_in > 0) && result == Z_OK)
        result = inflate(&z, Z_NO_FLUSH);
    return resultOf(z, result, inputCount, outputSpace);
}

int CZInflateEnd(CZStream*& state) {
    if (!state)
        return CZ_ERROR;
    const int result = inflateEnd(&state->z);
    delete state;
    state = nullptr;
    return result == Z_OK ? CZ_OK : CZ_ERROR;
}
