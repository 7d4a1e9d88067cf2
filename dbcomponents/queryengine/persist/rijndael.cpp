/*
 * Checks and keeps an AES key in the base class and encrypts single 16-byte blocks through one
 * libcrypto context that the derived class prepares at construction. Later block calls reuse that
 * context, so the key is expanded once. Failures surface as QEException.
 */
#include "rijndael.h"

#include "qeexception.h"
#include "qepersisterrors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

Rijndael::Rijndael(const BYTE* key_, uint32_t keyLength_) : keyLength(keyLength_) {
    if (!key_ || (keyLength != 16 && keyLength != 24 && keyLength != 32))
        throw QEException(E_INVALIDARG);
    // 16, 24 and 32 bytes give 4+6=10, 6+6=12 and 8+6=14 rounds.
    rounds = int32_t(keyLength / 4 + 6);
    std::memcpy(key, key_, keyLength);
}

Rijndael::~Rijndael() {
    // OPENSSL_cleanse is used because a plain memset before destruction may be optimized away.
    OPENSSL_cleanse(key, sizeof(key));
}

RijndaelEncryption::RijndaelEncryption(const BYTE* key_, uint32_t keyLength_)
    : Rijndael(key_, keyLength_), blockContext(EVP_CIPHER_CTX_new()) {
    if (!blockContext)
        throw QEException(E_OUTOFMEMORY);
    if (EVP_EncryptInit_ex(blockContext, cipherOf(false), nullptr, getKey(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(blockContext, 0) != 1) {
        // A throwing constructor never reaches this class's destructor, so the context is freed
        // here; the base destructor still wipes the key.
        EVP_CIPHER_CTX_free(blockContext);
        throw QEException(kQECipherFailed, kQECipherFailedMessage);
    }
}

RijndaelEncryption::~RijndaelEncryption() {
    EVP_CIPHER_CTX_free(blockContext);
}

const EVP_CIPHER* RijndaelEncryption::cipherOf(bool feedbackMode) const noexcept {
    switch (getKeyLength()) {
    case 24:
        return feedbackMode ? EVP_aes_192_cfb128() : EVP_aes_192_ecb();
    case 32:
        return feedbackMode ? EVP_aes_256_cfb128() : EVP_aes_256_ecb();
    default:
        return feedbackMode ? EVP_aes_128_cfb128() : EVP_aes_128_ecb();
    }
}

void RijndaelEncryption::encryptBlock(const BYTE* input, BYTE* output) {
    int written = 0;
    // ECB carries no state between blocks, so calls are independent and need no final step.
    if (EVP_EncryptUpdate(blockContext, output, &written, input, int(kBlockSize)) != 1 ||
        written != int(kBlockSize))
        throw QEException(kQECipherFailed, kQECipherFailedMessage);
}
