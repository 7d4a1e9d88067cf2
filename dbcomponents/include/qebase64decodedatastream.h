// QEBase64DecodeDataStream: reads the bytes of the Base64 text of another stream, decoding whole
// windows at a time. Decoding stops at the group that ends in padding; up to three characters
// after the last whole group are ignored. A character outside the alphabet, a blank or a line
// break fails with 0x80049021 (message 257).
#ifndef ZXQE_PERSIST_QEBASE64DECODEDATASTREAM_H
#define ZXQE_PERSIST_QEBASE64DECODEDATASTREAM_H

#include "qefowardreaderdatastream.h"

class QEBase64DecodeDataStream final : public QEFowardReaderDataStream {
public:
    explicit QEBase64DecodeDataStream(QEDataStreamBase& inner);
    ~QEBase64DecodeDataStream() override { close(); }

protected:
    void openDecoder() override {}
    void closeDecoder() override {}
    void decodeNextBlock() override;
    QEException decoderError() const override;
};

#endif
