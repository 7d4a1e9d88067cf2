/*
 * Passes writing and reading of old password texts to SScrambler, both under kDatabaseOptionsKey
 * so that their settings match.
 */
#include "oldencryptpassword.h"

#include "configkeys.h"

NQLib500::SWCharString OldEncryptPassword(std::u16string_view password) {
    return NQLib500::SScrambler::EncryptPasswordDB(password, kDatabaseOptionsKey);
}

bool OldDecryptPassword(std::u16string_view text, NQLib500::SWCharString& password) {
    return NQLib500::SScrambler::DecryptPasswordDB(text, password, kDatabaseOptionsKey);
}
