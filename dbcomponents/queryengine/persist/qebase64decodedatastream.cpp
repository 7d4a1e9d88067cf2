#include "qebase64decodedatastream.h"

#include "qebase64.h"
#include "qepersisterrors.h"

#include <algorithm>

// Groups of four characters never straddle two input blocks, and the three bytes of a group
// always fit the window.
static_assert(QEFowardReaderDataStream::kBufferSize % 4 == 0);
static_assert(QEFowardReaderDataStream::kBufferSize % 3 == 0);

QEBase64DecodeDataStream::QEBase64DecodeDataStream(QEDataStreamBase& inner_)
    : QEFowardReaderDataStream(inner_) {}

void QEBase64DecodeDataStream::decodeNextBlock() {
    const size_t groups = std::min(nInputBytesLeftToProcess / 4, nFreeBytesInOutputBuffer / 3);
    bool padded = false;
    const size_t produced = Base64DecodeRun(inputEnd() - nInputBytesLeftToProcess, groups,
                                            outputEnd() - nFreeBytesInOutputBuffer, padded);
    // Every group but a padded last one gives three bytes.
    const size_t consumed = padded ? (produced / 3 + 1) * 4 : produced / 3 * 4;
    nInputBytesLeftToProcess = uint16_t(nInputBytesLeftToProcess - consumed);
    nFreeBytesInOutputBuffer = uint16_t(nFreeBytesInOutputBuffer - produced);
    if (padded || (endOfInput && nInputBytesLeftToProcess < 4))
        finishedProcessingInput = true;
}

QEException QEBase64DecodeDataStream::decoderError() const {
    return QEException(kQECodingFailed, kQECodingFailedMessage);
}
