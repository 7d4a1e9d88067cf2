// Rijndael: the AES block cipher (FIPS-197) with a 16-, 24- or 32-byte key, over OpenSSL's
// libcrypto. Only encryption is offered: the cipher-feedback mode of the saved data decrypts
// with the encryption function too. The key is wiped when the cipher goes.
#ifndef ZXQE_PERSIST_RIJNDAEL_H
#define ZXQE_PERSIST_RIJNDAEL_H

#include "win/wintypes.h"

#include <openssl/types.h>

#include <cstdint>

class Rijndael {
public:
    static constexpr uint32_t kBlockSize = 16;
    static constexpr uint32_t kMaxKeyLength = 32;

    virtual ~Rijndael();
    Rijndael(const Rijndael&) = delete;
    Rijndael& operator=(const Rijndael&) = delete;

    // The standard encryption of one block.
    virtual void encryptBlock(const BYTE* input, BYTE* output) = 0;
    virtual void encryptBlockInPlace(BYTE* block) = 0;

    // 10, 12 or 14.
    int32_t getRounds() const noexcept { return rounds; }
    const BYTE* getKey() const noexcept { return key; }
    uint32_t getKeyLength() const noexcept { return keyLength; }

protected:
    // A key length other than 16, 24 or 32: E_INVALIDARG.
    Rijndael(const BYTE* key, uint32_t keyLength);

private:
    int32_t rounds;
    uint32_t keyLength;
    BYTE key[kMaxKeyLength];
};

class RijndaelEncryption final : public Rijndael {
public:
    // Expands the key once. A key length other than 16, 24 or 32: E_INVALIDARG; no memory:
    // E_OUTOFMEMORY.
    RijndaelEncryption(const BYTE* key, uint32_t keyLength);
    ~RijndaelEncryption() override;

    void encryptBlock(const BYTE* input, BYTE* output) override;
    void encryptBlockInPlace(BYTE* block) override { encryptBlock(block, block); }

    // The AES cipher of this key length in the given mode of libcrypto (ECB or CFB-128).
    const EVP_CIPHER* cipherOf(bool feedbackMode) const noexcept;

private:
    EVP_CIPHER_CTX* blockContext;
};

#endif
