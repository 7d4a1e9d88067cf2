// QEDecryptionDataStream: reads the plaintext of the encrypted bytes that another stream holds
// (AES-128 in CFB-128 mode with the saved-data key and the given initialisation vector),
// decrypting whole windows at a time. A wrong key or vector cannot be detected: it gives wrong
// bytes.
#ifndef ZXQE_PERSIST_QEDECRYPTIONDATASTREAM_H
#define ZXQE_PERSIST_QEDECRYPTIONDATASTREAM_H

#include "qecryptstream.h"
#include "qefowardreaderdatastream.h"

#include <memory>

class CfbCipher;
class RijndaelEncryption;

class QEDecryptionDataStream final : public QEFowardReaderDataStream {
public:
    // iv: kInitVectorLength bytes, copied.
    QEDecryptionDataStream(QEDataStreamBase& inner, const BYTE* iv);
    ~QEDecryptionDataStream() override;

protected:
    // Reads the saved-data key: an unusable setting fails with 0x80049022 (message 258).
    void openDecoder() override;
    void closeDecoder() override;
    void decodeNextBlock() override;
    QEException decoderError() const override;

private:
    BYTE initVector[kInitVectorLength];
    // Both null while the decoder is not open.
    std::unique_ptr<RijndaelEncryption> blockCipher;
    std::unique_ptr<CfbCipher> cipher;
};

#endif
