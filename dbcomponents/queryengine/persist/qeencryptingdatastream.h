// QEEncryptingDataStream: writes what it is given to another stream encrypted with the saved-data
// key (AES-128 in CFB-128 mode) and an initialisation vector: the bytes EncryptStream gives for
// the same data, encrypted as they pass, so that data written once need not be read back to be
// encrypted. Writing only; the inner stream is not owned.
#ifndef ZXQE_PERSIST_QEENCRYPTINGDATASTREAM_H
#define ZXQE_PERSIST_QEENCRYPTINGDATASTREAM_H

#include "qedatastreambase.h"

#include <memory>

class CfbCipher;
class RijndaelEncryption;

class QEEncryptingDataStream final : public QEDataStreamBase {
public:
    // Reads the saved-data key: an unusable setting fails with 0x80049022 (message 258). iv:
    // kInitVectorLength bytes, copied.
    QEEncryptingDataStream(QEDataStreamBase& inner, const BYTE* iv);
    ~QEEncryptingDataStream() override;

    // E_NOTIMPL.
    uint32_t read(void* buffer, uint32_t count) override;
    void write(const void* buffer, uint32_t count) override;
    // E_NOTIMPL: the key stream goes one way.
    int64_t seek(int64_t offset, uint32_t origin) override;
    int64_t tell() override { return inner.tell(); }
    int64_t length() override { return inner.length(); }
    bool isOpen() override { return inner.isOpen(); }
    void close() override {}
    bool isBuffered() override { return false; }

private:
    QEDataStreamBase& inner;
    std::unique_ptr<RijndaelEncryption> blockCipher;
    std::unique_ptr<CfbCipher> cipher;
    std::unique_ptr<BYTE[]> block;
};

#endif
