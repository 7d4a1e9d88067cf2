// CfbCipher: AES in cipher-feedback mode with 128-bit feedback (CFB-128, NIST SP 800-38A) over
// a RijndaelEncryption. The ciphertext has the length of the plaintext; successive calls go on
// with the same key stream, so data may be processed in pieces of any size. One cipher runs in
// one direction: the first encrypt or decrypt chooses it.
#ifndef ZXQE_PERSIST_CFBCIPHER_H
#define ZXQE_PERSIST_CFBCIPHER_H

#include "rijndael.h"

class CfbCipher {
public:
    // The feedback size 0 means a whole block, the only size offered; any other but 16:
    // E_INVALIDARG. iv is blockSize bytes.
    CfbCipher(RijndaelEncryption& blockCipher, const BYTE* iv, int32_t feedbackSize);
    ~CfbCipher() { release(); }
    CfbCipher(const CfbCipher&) = delete;
    CfbCipher& operator=(const CfbCipher&) = delete;

    // In place.
    void encrypt(BYTE* bytes, uint32_t count) { run(true, bytes, bytes, count); }
    void decrypt(BYTE* bytes, uint32_t count) { run(false, bytes, bytes, count); }
    // From input into output (which may be input itself).
    void decrypt(const BYTE* input, BYTE* output, uint32_t count) {
        run(false, input, output, count);
    }

    // Frees the key stream state; the cipher cannot be used afterwards.
    void release() noexcept;

private:
    // A direction other than the first, or use after release: E_UNEXPECTED; a failure of
    // libcrypto: 0x80049022 (message 258).
    void run(bool encrypting, const BYTE* input, BYTE* output, uint32_t count);

    RijndaelEncryption& blockCipher;
    const int32_t blockSize = int32_t(Rijndael::kBlockSize);
    int32_t feedbackSize;
    BYTE initVector[Rijndael::kBlockSize];
    // Made by the first call, in its direction; holds the register and the key-stream block.
    EVP_CIPHER_CTX* context = nullptr;
    bool encrypting = false;
    bool released = false;
};

#endif
