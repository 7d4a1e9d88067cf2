// A BSTR that may hold a secret (a password, a logon token): wiped before it is freed.
#ifndef ZXQE_FRAME_SECRETBSTR_H
#define ZXQE_FRAME_SECRETBSTR_H

#include "bstrtext.h"

#include "win/oleauto.h"

#include <openssl/crypto.h>

#include <string_view>

struct SecretBstr {
    BSTR text = nullptr;

    SecretBstr() noexcept = default;
    SecretBstr(const SecretBstr&) = delete;
    SecretBstr& operator=(const SecretBstr&) = delete;
    ~SecretBstr() { clear(); }

    void clear() noexcept {
        if (text)
            OPENSSL_cleanse(text, SysStringByteLen(text));
        SysFreeString(text);
        text = nullptr;
    }
    std::u16string_view view() const noexcept { return BstrView(text); }
};

#endif
