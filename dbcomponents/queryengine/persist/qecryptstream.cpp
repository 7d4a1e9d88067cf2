/*
 * Makes random initialisation vectors and runs a stream through the CFB cipher block by block,
 * into a second stream or in place over the source. One cipher object serves the whole run and
 * carries its chaining state from block to block, so the blocks must be processed in stream order.
 */
#include "qecryptstream.h"

#include "cfbcipher.h"
#include "qeexception.h"
#include "qepersisterrors.h"
#include "qesaveddatakey.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

static_assert(kInitVectorLength == Rijndael::kBlockSize);

namespace {

// Blocks this large are read and written straight, without a buffering wrapper.
constexpr uint32_t kCryptBlockSize = QEDataStreamBase::kBufferedWindow;

[[noreturn]] void cipherFailed() {
    throw QEException(kQECipherFailed, kQECipherFailedMessage);
}

} // namespace

void MakeInitVector(BYTE* iv) {
    for (size_t filled = 0; filled < kInitVectorLength;) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // carries on from what is already filled.
        const ssize_t n = getrandom(iv + filled, kInitVectorLength - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            cipherFailed();
        }
        filled += size_t(n);
    }
}

void CryptStream(const BYTE* iv, QEDataStreamBase& source, QEDataStreamBase* destination,
                 bool encrypt) {
    // The key is read before the length is looked at, so an unusable key setting fails even for an
    // empty source.
    const std::unique_ptr<RijndaelEncryption> blockCipher = CreateSavedDataCipher();
    if (!source.isOpen() || (destination && !destination->isOpen()))
        cipherFailed();
    CfbCipher cipher(*blockCipher, iv, 0);
    const int64_t total = source.length() - source.tell();
    if (total <= 0)
        return;
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[kCryptBlockSize]);
    if (!block)
        throw QEException(E_OUTOFMEMORY);
    for (int64_t processed = 0; processed < total;) {
        // In place, the read moves the position past the block. It is noted here so that the
        // result can be written over the same bytes, which leaves the position at the next block.
        const int64_t blockStart = destination ? 0 : source.tell();
        const uint32_t ask = uint32_t(std::min<int64_t>(kCryptBlockSize, total - processed));
        if (source.read(block.get(), ask) != ask)
            cipherFailed();
        processed += ask;
        if (encrypt)
            cipher.encrypt(block.get(), ask);
        else
            cipher.decrypt(block.get(), ask);
        if (destination) {
            destination->write(block.get(), ask);
        } else {
            source.seek(blockStart, QEDataStreamBase::kFromStart);
            source.write(block.get(), ask);
        }
    }
}
