// The old stored form of a database password, which the report server reads and writes: the
// password's UTF-16 bytes, low byte first, each XORed with an entry of a 128-byte scramble
// table (the entry chosen by a fixed index function of the byte's position plus the shift of the
// scheme in use), written as text of the characters "0" to "o": "z", four characters for the
// byte count, then four characters per three bytes (the last group padded with zero bytes). It
// is a scramble, not a cipher; it exists only for that peer.
//
// The table and the shift are machine-wide settings under the key the caller names (below
// HKEY_LOCAL_MACHINE), "OldPasswordScrambleTable" (REG_BINARY, 128 bytes) and
// "OldPasswordScrambleShift" (REG_DWORD), read afresh by each call; a setting that is absent, or
// of another type or size (asserted), gives the built-in value. Without a key the built-in
// values serve.
#ifndef NQLIB_SSCRAMBLER_H
#define NQLIB_SSCRAMBLER_H

#include "nqlib/nqlibapi.h"
#include "nqlib/swcharstring.h"

#include <string_view>

namespace NQLib500 {

class NQLIB_API SScrambler {
public:
    static constexpr char16_t kTableValue[] = u"OldPasswordScrambleTable";
    static constexpr char16_t kShiftValue[] = u"OldPasswordScrambleShift";

    // The stored form; the empty string for an empty password, and for one of 2^23 characters
    // or more, which the form cannot hold.
    static SWCharString EncryptPasswordDB(std::u16string_view password,
                                          const char16_t* settingsKey);
    // The password back from its stored form; false (and password empty) for a text that is
    // not in that form: no leading "z", a length that is not 5 plus a multiple of 4, a
    // character outside "0" to "o", a byte count that is odd, 0 or does not match the length,
    // or padding that is not zero. The empty text gives the empty password.
    static bool DecryptPasswordDB(std::u16string_view text, SWCharString& password,
                                  const char16_t* settingsKey);
};

} // namespace NQLib500

#endif
