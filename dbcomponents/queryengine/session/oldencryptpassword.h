// The old stored form of a database password, which the report server reads back
// (NQLib500::SScrambler), with the scheme's settings under the database options key.
#ifndef ZXQE_SESSION_OLDENCRYPTPASSWORD_H
#define ZXQE_SESSION_OLDENCRYPTPASSWORD_H

#include "nqlib/sscrambler.h"
#include "nqlib/swcharstring.h"

#include <string_view>

inline constexpr const char16_t* kOldPasswordScrambleTableValue = NQLib500::SScrambler::kTableValue;
inline constexpr const char16_t* kOldPasswordScrambleShiftValue = NQLib500::SScrambler::kShiftValue;

// "z", four characters for the byte count, then four characters per three scrambled bytes; the
// empty string for an empty password. Passwords of 2^23 characters or more cannot be written in
// this form and give the empty string too.
NQLib500::SWCharString OldEncryptPassword(std::u16string_view password);

// The password back from its old stored form; false for a text not in that form.
bool OldDecryptPassword(std::u16string_view text, NQLib500::SWCharString& password);

#endif
