/*
 * Supplies the cipher half of the forward reader, decrypting as many bytes per call as both
 * buffers allow. The initialisation vector is copied, so that every restart after a close can
 * build a fresh cipher from the beginning of the data.
 */
#include "qedecryptiondatastream.h"

#include "cfbcipher.h"
#include "qepersisterrors.h"
#include "qesaveddatakey.h"

#include <algorithm>
#include <cstring>

QEDecryptionDataStream::QEDecryptionDataStream(QEDataStreamBase& inner_, const BYTE* iv)
    : QEFowardReaderDataStream(inner_) {
    if (!iv)
        throw QEException(E_POINTER);
    std::memcpy(initVector, iv, sizeof(initVector));
}

// Closing has to happen here: in the base destructor the virtual closeDecoder would no longer
// reach this class.
QEDecryptionDataStream::~QEDecryptionDataStream() {
    close();
}

QEException QEDecryptionDataStream::decoderError() const {
    return QEException(kQECipherFailed, kQECipherFailedMessage);
}

void QEDecryptionDataStream::openDecoder() {
    blockCipher = CreateSavedDataCipher();
    cipher = std::make_unique<CfbCipher>(*blockCipher, initVector, 0);
}

void QEDecryptionDataStream::closeDecoder() {
    // The cipher was built on the block cipher, so it goes first.
    cipher.reset();
    blockCipher.reset();
}

void QEDecryptionDataStream::decodeNextBlock() {
    const uint16_t n = std::min(nInputBytesLeftToProcess, nFreeBytesInOutputBuffer);
    cipher->decrypt(inputEnd() - nInputBytesLeftToProcess, outputEnd() - nFreeBytesInOutputBuffer,
                    n);
    nInputBytesLeftToProcess = uint16_t(nInputBytesLeftToProcess - n);
    nFreeBytesInOutputBuffer = uint16_t(nFreeBytesInOutputBuffer - n);
    // Encrypted data carries no end mark, so the end is reached when the inner stream has run
    // short and its last bytes are decrypted.
    if (endOfInput && nInputBytesLeftToProcess == 0)
        finishedProcessingInput = true;
}
