// Fuzz target: the decrypting reader, checked against CryptStream under the same
// initialisation vector. The first 16 bytes are the vector, the next two choose the size of the
// pieces read and a position to seek back to; the rest is the ciphertext. The reader must give
// the bytes CryptStream gives, also after seeking back.
#include "fuzzreading.h"
#include "fuzzsupport.h"
#include "qecryptstream.h"
#include "qedecryptiondatastream.h"
#include "qememorydatastream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using zxfuzz::Bytes;

// The saved-data key comes from the registry: an empty one of this process gives the default key.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zxfuzz::useOwnRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kInitVectorLength + 2)
        return 0;
    const uint8_t* iv = data;
    const uint32_t piece = zxfuzz::pieceSize(data[kInitVectorLength]);
    Bytes ciphertext(data + kInitVectorLength + 2, data + size);
    const size_t seekTo =
        ciphertext.empty() ? 0 : data[kInitVectorLength + 1] * 131 % (ciphertext.size() + 1);
    try {
        QEMemoryDataStream source(ciphertext.data(), ciphertext.size(), 0);
        QEMemoryDataStream plain(65536);
        CryptStream(iv, source, &plain, false);
        const Bytes expected(plain.getData(), plain.getData() + plain.length());

        QEMemoryDataStream encrypted(ciphertext.data(), ciphertext.size(), 0);
        QEDecryptionDataStream reader(encrypted, iv);
        if (zxfuzz::readAll(reader, piece, S_OK) != expected)
            std::abort();
        if (reader.seek(int64_t(seekTo), QEDataStreamBase::kFromStart) != int64_t(seekTo) ||
            zxfuzz::readAll(reader, piece, S_OK) !=
                Bytes(expected.begin() + int64_t(seekTo), expected.end()))
            std::abort();
    } catch (const QEException&) {
        // Neither path may fail on any ciphertext.
        std::abort();
    }
    return 0;
}
