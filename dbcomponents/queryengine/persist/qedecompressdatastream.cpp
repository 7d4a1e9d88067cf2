/*
 * Supplies the zlib half of the forward reader: the base class fills the input buffer and calls
 * decodeNextBlock, which inflates from it into the free part of the output buffer.
 */
#include "qedecompressdatastream.h"

#include "czlib.h"
#include "qepersisterrors.h"

QEDecompressDataStream::QEDecompressDataStream(QEDataStreamBase& inner_)
    : QEFowardReaderDataStream(inner_) {}

QEException QEDecompressDataStream::decoderError() const {
    return QEException(kQECompressionFailed, kQECompressionFailedMessage);
}

void QEDecompressDataStream::openDecoder() {
    if (!inflateState && CZInflateInit(inflateState) != CZ_OK)
        throw decoderError();
}

void QEDecompressDataStream::closeDecoder() {
    if (inflateState)
        CZInflateEnd(inflateState);
}

void QEDecompressDataStream::decodeNextBlock() {
    // Unprocessed input and free output both lie at the tails of their buffers, so each pointer is
    // the end minus the count left.
    const int result =
        CZInflate(inflateState, inputEnd() - nInputBytesLeftToProcess, nInputBytesLeftToProcess,
                  outputEnd() - nFreeBytesInOutputBuffer, nFreeBytesInOutputBuffer);
    // The zlib end marker finishes the data, even when input bytes remain behind it.
    if (result == CZ_STREAM_END) {
        finishedProcessingInput = true;
    } else if (result != CZ_OK) {
        closeDecoder();
        throw decoderError();
    }
}
