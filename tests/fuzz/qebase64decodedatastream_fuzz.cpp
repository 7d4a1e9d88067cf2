// Fuzz target: the Base64 decoding reader, checked against Base64DecodeString on the same text.
// The first byte chooses the size of the pieces read, the second how often the text is repeated
// (so that windows of 64,512 characters are crossed); the rest is the text. Both must fail, with
// the coding failure, or give the same bytes.
#include "fuzzreading.h"
#include "qebase64.h"
#include "qebase64decodedatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using zxfuzz::Bytes;

// Up to three characters after the last whole group are no part of the text for the reader.
std::optional<Bytes> decodedString(const Bytes& text) {
    std::u16string wide(text.begin(), text.end() - text.size() % 4);
    std::unique_ptr<BYTE[]> bytes;
    uint32_t count = 0;
    try {
        Base64DecodeString(wide, bytes, count);
    } catch (const QEException& failure) {
        if (failure.hr != kQECodingFailed)
            std::abort();
        return std::nullopt;
    }
    return Bytes(bytes.get(), bytes.get() + count);
}

std::optional<Bytes> decodedStream(Bytes& text, uint32_t piece) {
    QEMemoryDataStream source(text.data(), text.size(), 0);
    QEBase64DecodeDataStream reader(source);
    return zxfuzz::readAll(reader, piece, kQECodingFailed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint32_t piece = zxfuzz::pieceSize(data[0]);
    const size_t repeats = 1 + data[1] % 32;
    Bytes text;
    text.reserve((size - 2) * repeats);
    for (size_t i = 0; i < repeats; ++i)
        text.insert(text.end(), data + 2, data + size);
    if (decodedStream(text, piece) != decodedString(text))
        std::abort();
    return 0;
}
