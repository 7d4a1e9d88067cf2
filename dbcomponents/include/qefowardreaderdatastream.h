// QEFowardReaderDataStream: the base of the readers that decode another stream window by
// window while they are read (Base64 text, compressed and encrypted data). Decoding always
// begins at the inner stream's position at construction; seeking backwards starts it again
// from there. Writing and the length are not offered.
//
// A decoder works on the input buffer and the decoded window through the counters below:
// nInputBytesLeftToProcess bytes of input are left at inputEnd() - nInputBytesLeftToProcess,
// and nFreeBytesInOutputBuffer bytes of room at outputEnd() - nFreeBytesInOutputBuffer. Each
// decodeNextBlock consumes input, produces output, or sets finishedProcessingInput; a step that
// does none of these fails with decoderError, so a decoder that can make no progress (a zlib
// stream asking for a dictionary, data cut short) cannot make the reader loop.
//
// The destructor of every decoder calls close(), so that its closeDecoder runs while it is
// still a decoder.
#ifndef ZXQE_PERSIST_QEFOWARDREADERDATASTREAM_H
#define ZXQE_PERSIST_QEFOWARDREADERDATASTREAM_H

#include "qedatastreambase.h"
#include "qeexception.h"

#include <memory>

class QEFowardReaderDataStream : public QEDataStreamBase {
public:
    // Below 65,535, so that window counts fit 16 bits, and a multiple of 3 and of 4, so that
    // Base64 groups never straddle two input blocks.
    static constexpr uint32_t kBufferSize = 64512;

    ~QEFowardReaderDataStream() override;

    uint32_t read(void* buffer, uint32_t count) override;
    // E_NOTIMPL.
    void write(const void* buffer, uint32_t count) override;
    // From the start or the current position; from the end: 0x80049106; another origin counts
    // as the start of the data. A position past the decoded end: 0x80049105.
    int64_t seek(int64_t offset, uint32_t origin) override;
    int64_t tell() override { return fileOffset + bufferOffset; }
    // E_NOTIMPL.
    int64_t length() override;
    bool isOpen() override { return true; }
    // Ends the decoder; the next read starts decoding again from the beginning.
    void close() override;
    bool isBuffered() override { return true; }

protected:
    // Takes the inner stream's position as the start of the encoded data; allocation failure:
    // E_OUTOFMEMORY.
    explicit QEFowardReaderDataStream(QEDataStreamBase& inner);

    virtual void openDecoder() = 0;
    virtual void closeDecoder() = 0;
    virtual void decodeNextBlock() = 0;
    // What a decoding step that made no progress throws.
    virtual QEException decoderError() const = 0;

    const BYTE* inputEnd() const noexcept { return inputBuffer.get() + nInputBytes; }
    BYTE* outputEnd() noexcept { return dataBuffer.get() + kBufferSize; }

    QEDataStreamBase& inner;
    // Set when the inner stream returned fewer bytes than asked.
    bool endOfInput = false;
    // Set by the decoder after its last byte.
    bool finishedProcessingInput = false;
    uint32_t nInputBytes = 0;
    uint16_t nInputBytesLeftToProcess = 0;
    uint16_t nFreeBytesInOutputBuffer = 0;

private:
    void fillBuffer();

    const uint32_t bufferSize = kBufferSize;
    uint32_t bufferOffset = 0;
    uint32_t nBytesInBuffer = 0;
    // Decoded position of the window's first byte.
    int64_t fileOffset = 0;
    std::unique_ptr<BYTE[]> dataBuffer;
    bool started = false;
    int64_t startPosition;
    std::unique_ptr<BYTE[]> inputBuffer;
    uint64_t totalInput = 0;
    uint64_t totalOutput = 0;
};

#endif
