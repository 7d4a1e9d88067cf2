/*
 * Runs AES in CFB mode over caller buffers of any length through a single libcrypto context. The
 * constructor just checks its arguments and copies the IV; the first run with bytes to process
 * creates the context and fixes the direction, and later runs go on from the state it holds.
 */
#include "cfbcipher.h"

#include "qeexception.h"
#include "qepersisterrors.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>

CfbCipher::CfbCipher(RijndaelEncryption& blockCipher_, const BYTE* iv, int32_t feedbackSize_)
    : blockCipher(blockCipher_), feedbackSize(feedbackSize_ == 0 ? blockSize : feedbackSize_) {
    if (!iv || feedbackSize != blockSize)
        throw QEException(E_INVALIDARG);
    std::memcpy(initVector, iv, sizeof(initVector));
}

void CfbCipher::release() noexcept {
    EVP_CIPHER_CTX_free(context);
    context = nullptr;
    released = true;
}

void CfbCipher::run(bool encrypt_, const BYTE* input, BYTE* output, uint32_t count) {
    // Tested before the count, so a wrong direction fails even for zero bytes.
    if (released || (context && encrypt_ != encrypting))
        throw QEException(E_UNEXPECTED);
    if (count == 0)
        return;
    if (!context) {
        context = EVP_CIPHER_CTX_new();
        if (!context)
            throw QEException(E_OUTOFMEMORY);
        encrypting = encrypt_;
        if (EVP_CipherInit_ex(context, blockCipher.cipherOf(true), nullptr, blockCipher.getKey(),
                              initVector, encrypting ? 1 : 0) != 1) {
            // release() also marks the cipher as released; clearing the flag lets a later call
            // start again with a new context.
            release();
            released = false;
            throw QEException(kQECipherFailed, kQECipherFailedMessage);
        }
    }
    while (count > 0) {
        // EVP_CipherUpdate takes an int length: 3000000000 bytes go as 2147483647 and then
        // 852516353.
        const int n = int(std::min<uint32_t>(count, INT_MAX));
        int written = 0;
        if (EVP_CipherUpdate(context, output, &written, input, n) != 1 || written != n)
            throw QEException(kQECipherFailed, kQECipherFailedMessage);
        input += n;
        output += n;
        count -= uint32_t(n);
    }
}
