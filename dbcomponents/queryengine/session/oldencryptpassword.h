// The old stored form of a database password, which the report server reads back: the
// password's UTF-16 bytes scrambled against a table of 128 bytes and written as text of the
// characters "0" to "o". It is a scramble, not a cipher; it exists only for that peer.
//
// The table and the shift of the scheme in use are machine-wide settings under the database
// options key, "OldPasswordScrambleTable" (REG_BINARY, 128 bytes) and
// "OldPasswordScrambleShift" (REG_DWORD), read afresh by each call; a setting that is absent,
// or of another type or size (asserted), gives the built-in value. The index function is fixed.
#ifndef ZXQE_SESSION_OLDENCRYPTPASSWORD_H
#define ZXQE_SESSION_OLDENCRYPTPASSWORD_H

#include "nqlib/swcharstring.h"

#include <string_view>

inline constexpr char16_t kOldPasswordScrambleTableValue[] = u"OldPasswordScrambleTable";
inline constexpr char16_t kOldPasswordScrambleShiftValue[] = u"OldPasswordScrambleShift";

// "z", four characters for the byte count, then four characters per three scrambled bytes; the
// empty string for an empty password. Passwords of 2^23 characters or more cannot be written in
// this form and give the empty string too.
NQLib500::SWCharString OldEncryptPassword(std::u16string_view password);

#endif
