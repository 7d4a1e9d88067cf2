/*
 * Runs a whole source stream through zlib in one call, in either direction, and reports failures
 * as an HRESULT. CompressStream owns the zlib state and converts exceptions, while runCompression
 * loops over reading a block, stepping zlib and writing out full blocks. The state is passed by
 * reference, so that CompressStream can end it after a throw as well as after success.
 */
#include "qecompressstream.h"

#include "czlib.h"
#include "qeassert.h"
#include "qeerrorraise.h"
#include "qeexception.h"
#include "qepersisterrors.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

[[noreturn]] void compressionFailed() {
    throw QEException(kQECompressionFailed, kQECompressionFailedMessage);
}

void runCompression(QEDataStreamBase& source, QEDataStreamBase& destination, bool compress,
                    CZStream*& state) {
    if (!source.isOpen() || !destination.isOpen())
        compressionFailed();
    const int64_t start = source.tell();
    // A position beyond the end counts as 0 bytes of input instead of wrapping to a huge unsigned
    // length.
    const uint64_t inputLength = uint64_t(std::max<int64_t>(source.length() - start, 0));
    std::unique_ptr<BYTE[]> input(new (std::nothrow) BYTE[kCompressBlockSize]);
    std::unique_ptr<BYTE[]> output(new (std::nothrow) BYTE[kCompressBlockSize]);
    if (!input || !output)
        throw QEException(E_OUTOFMEMORY);
    if ((compress ? CZDeflateInit(state, kCompressionLevel) : CZInflateInit(state)) != CZ_OK)
        compressionFailed();

    uint16_t inputLeft = 0;
    uint16_t freeSpace = uint16_t(kCompressBlockSize);
    uint64_t consumed = 0;
    bool finish = false;
    int step = CZ_OK;
    for (;;) {
        if (step == CZ_STREAM_END) {
            // The last block is usually partial: with 64000 bytes still free, 512 are written. If
            // the final step filled the block exactly, it has already gone out below and 0 bytes
            // are left for here.
            destination.write(output.get(), kCompressBlockSize - freeSpace);
            return;
        }
        if (inputLeft == 0) {
            // Past the end this asks for nothing: an inflater that still needs input then
            // fails on its next step.
            const uint32_t ask =
                uint32_t(std::min<uint64_t>(kCompressBlockSize, inputLength - consumed));
            if (source.read(input.get(), ask) != ask)
                compressionFailed();
            consumed += ask;
            inputLeft = uint16_t(ask);
            // An empty source gets here on the first pass with 0 == 0, so the deflater is told to
            // finish at once and still produces a complete zlib stream.
            if (consumed == inputLength)
                finish = true;
        }
        step = compress ? CZDeflate(state, finish, input.get(), inputLeft, output.get(), freeSpace)
                        : CZInflate(state, input.get(), inputLeft, output.get(), freeSpace);
        if (step == CZ_ERROR)
            compressionFailed();
        if (freeSpace == 0) {
            destination.write(output.get(), kCompressBlockSize);
            freeSpace = uint16_t(kCompressBlockSize);
        }
    }
}

} // namespace

HRESULT CompressStream(QEDataStreamBase& source, QEDataStreamBase& destination, bool compress,
                       CQESession* errorOwner) noexcept {
    CZStream* state = nullptr;
    HRESULT hr = S_OK;
    try {
        runCompression(source, destination, compress, state);
    } catch (const QEException& failure) {
        hr = SetQEErrorFromException(failure, errorOwner);
    }
    // The state is still null when the failure came before zlib was initialised, and then there is
    // nothing to end.
    if (state) {
        // A stream given up half way leaves zlib with data pending, which it reports.
        const int ended = compress ? CZDeflateEnd(state) : CZInflateEnd(state);
        QE_ASSERT(ended == CZ_OK || FAILED(hr));
    }
    return hr;
}
