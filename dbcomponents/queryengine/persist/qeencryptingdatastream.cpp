/*
 * Encrypts what is written in a private block and passes it to the inner stream, leaving the
 * caller's buffer untouched. One cipher lives as long as the object, so its state carries over
 * from one write to the next.
 */
#include "qeencryptingdatastream.h"

#include "cfbcipher.h"
#include "qecryptstream.h"
#include "qeexception.h"
#include "qesaveddatakey.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kBlockSize = QEDataStreamBase::kBufferedWindow;

} // namespace

// blockCipher is declared before cipher in the class; members are initialised in that order, and
// the cipher needs the finished block cipher.
QEEncryptingDataStream::QEEncryptingDataStream(QEDataStreamBase& inner_, const BYTE* iv)
    : inner(inner_), blockCipher(CreateSavedDataCipher()),
      cipher(std::make_unique<CfbCipher>(*blockCipher, iv, 0)),
      block(new (std::nothrow) BYTE[kBlockSize]) {
    if (!block)
        throw QEException(E_OUTOFMEMORY);
}

QEEncryptingDataStream::~QEEncryptingDataStream() = default;

uint32_t QEEncryptingDataStream::read(void*, uint32_t) { throw QEException(E_NOTIMPL); }

int64_t QEEncryptingDataStream::seek(int64_t, uint32_t) { throw QEException(E_NOTIMPL); }

void QEEncryptingDataStream::write(const void* buffer, uint32_t count) {
    if (!buffer)
        throw QEException(E_POINTER);
    const BYTE* in = static_cast<const BYTE*>(buffer);
    while (count > 0) {
        // A write of kBlockSize + 10 bytes goes out as one full block and then 10 bytes.
        const uint32_t n = std::min(count, kBlockSize);
        std::memcpy(block.get(), in, n);
        cipher->encrypt(block.get(), n);
        inner.write(block.get(), n);
        in += n;
        count -= n;
    }
}
