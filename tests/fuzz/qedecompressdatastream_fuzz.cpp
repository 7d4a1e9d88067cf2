// Fuzz target: the inflating reader, checked against zlib's own inflate of the same bytes. The
// first byte chooses the size of the pieces read; the rest is the zlib stream. Both must fail
// (the reader with the compression failure) or give the same bytes. What the reader yields also
// compresses and inflates back unchanged.
#include "fuzzreading.h"
#include "qecompressstream.h"
#include "qedecompressdatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"

#define ZLIB_CONST
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using zxfuzz::Bytes;

// Output beyond this is not compared: a small input may inflate a thousandfold.
constexpr size_t kMaxOutput = size_t(16) << 20;

// zlib's inflate of the whole input; none when zlib refuses it or the stream does not end.
// tooLarge is set when the output passes kMaxOutput.
std::optional<Bytes> zlibInflate(const uint8_t* data, size_t size, bool& tooLarge) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        std::abort();
    z.next_in = data;
    z.avail_in = uInt(size);
    Bytes out;
    uint8_t buffer[16384];
    int result = Z_OK;
    while (result == Z_OK && !tooLarge) {
        z.next_out = buffer;
        z.avail_out = sizeof(buffer);
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof(buffer) - z.avail_out));
        tooLarge = out.size() > kMaxOutput;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? std::optional<Bytes>(std::move(out)) : std::nullopt;
}

std::optional<Bytes> readerInflate(Bytes& packed, uint32_t piece) {
    QEMemoryDataStream source(packed.data(), packed.size(), 0);
    QEDecompressDataStream reader(source);
    return zxfuzz::readAll(reader, piece, kQECompressionFailed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint32_t piece = zxfuzz::pieceSize(data[0]);
    bool tooLarge = false;
    const std::optional<Bytes> expected = zlibInflate(data + 1, size - 1, tooLarge);
    if (tooLarge)
        return 0;
    Bytes packed(data + 1, data + size);
    const std::optional<Bytes> inflated = readerInflate(packed, piece);
    if (inflated != expected)
        std::abort();
    if (!inflated)
        return 0;

    Bytes plain = *inflated;
    QEMemoryDataStream source(plain.data(), plain.size(), 0);
    QEMemoryDataStream repacked(65536);
    if (CompressStream(source, repacked, true, nullptr) != S_OK)
        std::abort();
    Bytes again(repacked.getData(), repacked.getData() + repacked.length());
    if (readerInflate(again, 65536) != inflated)
        std::abort();
    return 0;
}
