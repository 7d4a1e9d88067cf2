// Base64 text (the standard alphabet, "=" as padding, no line breaks and no other characters):
// groups, byte buffers and wide strings, whole streams, and the marker "BASE64++" in front of
// saved data in Base64 form. Every failure is 0x80049021 (message 257).
#ifndef ZXQE_PERSIST_QEBASE64_H
#define ZXQE_PERSIST_QEBASE64_H

#include "nqlib/swcharstring.h"
#include "qedatastreambase.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// The eight bytes in front of saved data in Base64 form.
inline constexpr char kBase64Marker[] = "BASE64++";
inline constexpr uint32_t kBase64MarkerLength = 8;

// The four characters of one group of 1 to 3 bytes (a count above 3 counts as 3): one byte
// gives two characters and "==", two bytes three and "=". No bytes or a count of 0: 257.
void Base64EncodeGroup(const BYTE* bytes, uint32_t count, char16_t characters[4]);
// The 1 to 3 bytes of a group of four characters: the first two from the alphabet, the third
// from the alphabet or "=", and a fourth that is "=" or outside the alphabet ends the group
// after two bytes. Anything else, or no characters: 257.
void Base64DecodeGroup(const char16_t characters[4], BYTE bytes[3], uint32_t& count);

// The text of the bytes; empty for none.
NQLib500::SWCharString Base64EncodeBuffer(const BYTE* bytes, size_t length);
// The bytes of the text in a new buffer of length / 4 x 3 bytes, with the count actually
// decoded: decoding stops after a group that ends in padding. A length that is not a multiple
// of 4, or a character that breaks the rules of a group: 257. Out of memory: E_OUTOFMEMORY.
void Base64DecodeString(std::u16string_view text, std::unique_ptr<BYTE[]>& bytes, uint32_t& count);

// Encodes the source from its position to its end into the destination as ASCII text. A closed
// stream, a short read or an empty source: 257.
void Base64EncodeStream(QEDataStreamBase& source, QEDataStreamBase& destination);

void WriteBase64Marker(QEDataStreamBase& stream);
// Reads eight bytes: found when they are the marker; otherwise the stream goes back to where it
// was.
void ReadBase64Marker(QEDataStreamBase& stream, bool& found);

// The decoding reader's bulk step: decodes up to groups groups of four characters, stopping
// after one that ends in padding (then padded is set); returns the bytes written. A group that
// breaks the rules: 257.
size_t Base64DecodeRun(const BYTE* text, size_t groups, BYTE* bytes, bool& padded);

#endif
