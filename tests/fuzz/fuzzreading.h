// What the fuzz targets share: reading a stream to its end in pieces of a chosen size.
#ifndef ZX_TESTS_FUZZ_FUZZREADING_H
#define ZX_TESTS_FUZZ_FUZZREADING_H

#include "qedatastreambase.h"
#include "qeexception.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace zxfuzz {

using Bytes = std::vector<uint8_t>;

// A piece size of 1 to 101,206 bytes from one byte of the input.
inline uint32_t pieceSize(uint8_t choice) {
    return 1 + uint32_t(choice) * 397;
}

// Everything the stream yields, read piece bytes at a time; none when reading fails with the
// expected failure. Any other failure is a finding.
inline std::optional<Bytes> readAll(QEDataStreamBase& stream, uint32_t piece,
                                    HRESULT expectedFailure) {
    Bytes all;
    Bytes buffer(piece);
    try {
        while (const uint32_t n = stream.read(buffer.data(), piece))
            all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    } catch (const QEException& failure) {
        if (failure.hr != expectedFailure)
            std::abort();
        return std::nullopt;
    }
    return all;
}

} // namespace zxfuzz

#endif
