// Fuzz target: the stream header reader. The first byte chooses the stream the header is read
// from (bit 0: a memory stream, or a buffered stream of the smallest window over one), the rest
// is the saved data. Whatever the data says, the reader answers with success, a newer format or
// the end of the data; data it does not take for a header leaves the stream where it was.
#include "fuzzsupport.h"

#include "qebuffereddatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"
#include "qestreamheader.h"

#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const bool buffered = (input.byte() & 1) != 0;
    const std::string_view rest = input.rest();
    std::vector<BYTE> bytes(rest.begin(), rest.end());
    QEMemoryDataStream memory(bytes.data(), bytes.size(), 0);
    std::unique_ptr<QEBufferedDataStream> window;
    if (buffered)
        window = std::make_unique<QEBufferedDataStream>(memory, 0);
    QEDataStreamBase& stream = window ? static_cast<QEDataStreamBase&>(*window) : memory;

    bool hasHeader = true;
    bool compressed = false;
    bool encrypted = false;
    uint32_t uncompressedLength = 0;
    BYTE iv[kStreamHeaderIvLength];
    const HRESULT hr =
        ReadStreamHeader(nullptr, stream, hasHeader, compressed, uncompressedLength, encrypted, iv);
    if (FAILED(hr) && hr != kQENewerFormat && hr != kQEEndOfData)
        std::abort();
    if (SUCCEEDED(hr) && !hasHeader && stream.tell() != 0)
        std::abort();
    return 0;
}
