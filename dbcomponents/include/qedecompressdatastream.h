// QEDecompressDataStream: reads the bytes of the zlib stream that another stream holds,
// inflating whole windows at a time. An invalid or truncated zlib stream fails when the damaged
// part is read, with 0x80049017 (message 254).
#ifndef ZXQE_PERSIST_QEDECOMPRESSDATASTREAM_H
#define ZXQE_PERSIST_QEDECOMPRESSDATASTREAM_H

#include "qefowardreaderdatastream.h"

struct CZStream;

class QEDecompressDataStream final : public QEFowardReaderDataStream {
public:
    explicit QEDecompressDataStream(QEDataStreamBase& inner);
    ~QEDecompressDataStream() override { close(); }

protected:
    void openDecoder() override;
    void closeDecoder() override;
    void decodeNextBlock() override;
    QEException decoderError() const override;

private:
    // Null while the decoder is not open.
    CZStream* inflateState = nullptr;
};

#endif
