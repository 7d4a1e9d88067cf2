/*
 * Converts between bytes and Base64 text through two cores, encodeRun and decodeRun, templates
 * over the character type so that wide strings and byte streams share the same rules. Tables built
 * at compile time map characters to values and 12-bit values to character pairs. decodeRun handles
 * plain groups itself and hands a group with any other character to decodeGroup, which applies the
 * padding rules or throws. The stream encoder feeds encodeRun runs of whole groups, so that
 * padding can appear only at the very end.
 */
#include "qebase64.h"

#include "qeexception.h"
#include "qepersisterrors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

using NQLib500::SWCharString;

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The value of a character: 0 to 63 in the alphabet, 64 for "=", 65 for anything else.
constexpr uint8_t kPad = 64;
constexpr uint8_t kInvalid = 65;

constexpr std::array<uint8_t, 256> makeValues() {
    std::array<uint8_t, 256> values{};
    for (auto& v : values)
        v = kInvalid;
    for (uint8_t i = 0; i < 64; ++i)
        values[uint8_t(kAlphabet[i])] = i;
    values['='] = kPad;
    return values;
}
constexpr std::array<uint8_t, 256> kValues = makeValues();

// The bytes a stream is encoded in at a time: a multiple of 3.
constexpr uint32_t kEncodeRunBytes = 49152;
// 65536 characters for the 49152 bytes.
constexpr uint32_t kEncodeRunCharacters = kEncodeRunBytes / 3 * 4;

[[noreturn]] void codingFailed() {
    throw QEException(kQECodingFailed, kQECodingFailedMessage);
}

// Characters above 127 are outside the alphabet, whatever their low byte.
template <class Char>
uint8_t valueOf(Char c) noexcept {
    // The range test must come before the narrowing: U+0141 has the low byte 0x41 and would
    // otherwise pass for "A".
    return uint32_t(c) < 128 ? kValues[uint8_t(c)] : kInvalid;
}

// One group; returns the bytes it gives (1 to 3).
template <class Char>
uint32_t decodeGroup(const Char* c, BYTE* out) {
    const uint8_t p = valueOf(c[0]);
    const uint8_t q = valueOf(c[1]);
    const uint8_t r = valueOf(c[2]);
    // The first byte needs all of p and two bits of q, so neither may be padding; r may be.
    if (p >= kPad || q >= kPad || r > kPad)
        codingFailed();
    // "TWFu" has the values 19, 22, 5 and 46 and gives 0x4D, 0x61 and 0x6E: 19 << 2 is 76, and the
    // top bits of 22 add 1, which makes 77.
    out[0] = BYTE((p << 2) | (q >> 4));
    if (r == kPad)
        return 1;
    out[1] = BYTE(((q & 0x0F) << 4) | (r >> 2));
    const uint8_t s = valueOf(c[3]);
    if (s >= kPad)
        return 2;
    out[2] = BYTE(((r & 0x03) << 6) | s);
    return 3;
}

// The output needs room for three bytes per group. Text behind a padded group is neither decoded
// nor checked.
template <class Char>
size_t decodeRun(const Char* text, size_t groups, BYTE* bytes, bool& padded) {
    padded = false;
    BYTE* out = bytes;
    for (size_t g = 0; g < groups; ++g, text += 4) {
        const uint8_t p = valueOf(text[0]);
        const uint8_t q = valueOf(text[1]);
        const uint8_t r = valueOf(text[2]);
        const uint8_t s = valueOf(text[3]);
        // The values 0 to 63 leave bit 6 clear, while kPad and kInvalid both have it set, so one
        // OR tests all four characters at once.
        if ((p | q | r | s) < kPad) {
            const uint32_t bits =
                (uint32_t(p) << 18) | (uint32_t(q) << 12) | (uint32_t(r) << 6) | s;
            out[0] = BYTE(bits >> 16);
            out[1] = BYTE(bits >> 8);
            out[2] = BYTE(bits);
            out += 3;
            continue;
        }
        const uint32_t n = decodeGroup(text, out);
        out += n;
        if (n < 3) {
            padded = true;
            break;
        }
    }
    return size_t(out - bytes);
}

// The two characters of every 12 bits, low byte first: a group of three bytes is two look-ups.
constexpr std::array<uint16_t, 4096> makePairs() {
    std::array<uint16_t, 4096> pairs{};
    // Entry 0x4D6 splits into 19 and 22, "T" and "W", and is stored as 0x5754: the first character
    // in the low byte.
    for (uint32_t i = 0; i < 4096; ++i)
        pairs[i] = uint16_t(uint8_t(kAlphabet[i >> 6]) | uint8_t(kAlphabet[i & 0x3F]) << 8);
    return pairs;
}
constexpr std::array<uint16_t, 4096> kPairs = makePairs();

template <class Char>
void encodeRun(const BYTE* in, size_t length, Char* out) noexcept {
    size_t i = 0;
    // The pairs land in reading order only where the low byte is stored first, and they hold
    // one-byte characters. Wide text and big-endian machines use the loop below instead.
    if constexpr (sizeof(Char) == 1 && std::endian::native == std::endian::little) {
        for (; i + 3 <= length; i += 3, out += 4) {
            const uint32_t bits = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
            const uint32_t four = uint32_t(kPairs[bits >> 12]) | uint32_t(kPairs[bits & 0xFFF]) << 16;
            // memcpy, because out need not be aligned for a 32-bit store.
            std::memcpy(out, &four, 4);
        }
    }
    // After the table loop no whole group is left, and this one does nothing.
    for (; i + 3 <= length; i += 3, out += 4) {
        const uint32_t bits = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        out[0] = Char(kAlphabet[bits >> 18]);
        out[1] = Char(kAlphabet[(bits >> 12) & 0x3F]);
        out[2] = Char(kAlphabet[(bits >> 6) & 0x3F]);
        out[3] = Char(kAlphabet[bits & 0x3F]);
    }
    // One or two bytes remain, and the missing ones count as zero bits: 0x4D alone gives "TQ==",
    // 0x4D 0x61 gives "TWE=".
    if (i < length) {
        const bool two = length - i == 2;
        const uint32_t bits = (uint32_t(in[i]) << 16) | (two ? uint32_t(in[i + 1]) << 8 : 0);
        out[0] = Char(kAlphabet[bits >> 18]);
        out[1] = Char(kAlphabet[(bits >> 12) & 0x3F]);
        out[2] = two ? Char(kAlphabet[(bits >> 6) & 0x3F]) : Char('=');
        out[3] = Char('=');
    }
}

} // namespace

void Base64EncodeGroup(const BYTE* bytes, uint32_t count, char16_t characters[4]) {
    if (!bytes || !characters || count == 0)
        codingFailed();
    encodeRun(bytes, std::min<uint32_t>(count, 3), characters);
}

void Base64DecodeGroup(const char16_t characters[4], BYTE bytes[3], uint32_t& count) {
    if (!characters || !bytes)
        codingFailed();
    count = decodeGroup(characters, bytes);
}

SWCharString Base64EncodeBuffer(const BYTE* bytes, size_t length) {
    if (!bytes || length == 0)
        return {};
    // Rounded up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    std::u16string text((length + 2) / 3 * 4, u'\0');
    encodeRun(bytes, length, text.data());
    return SWCharString(std::move(text));
}

void Base64DecodeString(std::u16string_view text, std::unique_ptr<BYTE[]>& bytes, uint32_t& count) {
    // The second test keeps the buffer size, and with it the decoded count, within the 32 bits of
    // count.
    if (text.size() % 4 != 0 || text.size() / 4 * 3 > UINT32_MAX)
        codingFailed();
    std::unique_ptr<BYTE[]> result(new (std::nothrow) BYTE[text.size() / 4 * 3]);
    if (!result)
        throw QEException(E_OUTOFMEMORY);
    bool padded = false;
    // A group that breaks the rules throws before count or bytes is assigned, so the caller's
    // values survive a failure. Empty text gives a non-null buffer and a count of 0.
    count = uint32_t(decodeRun(text.data(), text.size() / 4, result.get(), padded));
    bytes = std::move(result);
}

void Base64EncodeStream(QEDataStreamBase& source, QEDataStreamBase& destination) {
    if (!source.isOpen() || !destination.isOpen())
        codingFailed();
    // Fixed once at the start, so the loop knows which run is the last and can tell a short read
    // from the end.
    const int64_t total = source.length() - source.tell();
    // A group of no bytes cannot be encoded.
    if (total <= 0)
        codingFailed();
    // Whole runs straight from the source into the destination: no wrapper is needed for
    // blocks of this size.
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[kEncodeRunBytes]);
    std::unique_ptr<char[]> text(new (std::nothrow) char[kEncodeRunCharacters]);
    if (!bytes || !text)
        throw QEException(E_OUTOFMEMORY);
    for (int64_t consumed = 0; consumed < total;) {
        const uint32_t ask = uint32_t(std::min<int64_t>(kEncodeRunBytes, total - consumed));
        // Runs written before a short read stay in the destination.
        if (source.read(bytes.get(), ask) != ask)
            codingFailed();
        consumed += ask;
        encodeRun(bytes.get(), ask, text.get());
        // Rounded up for the last run, the only one whose size may not be a multiple of 3.
        destination.write(text.get(), (ask + 2) / 3 * 4);
    }
}

void WriteBase64Marker(QEDataStreamBase& stream) {
    stream.write(kBase64Marker, kBase64MarkerLength);
}

void ReadBase64Marker(QEDataStreamBase& stream, bool& found) {
    const int64_t start = stream.tell();
    char bytes[kBase64MarkerLength];
    // A stream with fewer than eight bytes left counts as having no marker; it is not an error.
    found = stream.read(bytes, kBase64MarkerLength) == kBase64MarkerLength &&
            std::memcmp(bytes, kBase64Marker, kBase64MarkerLength) == 0;
    // The bytes read are then ordinary data, and the next reader must see them.
    if (!found)
        stream.seek(start, QEDataStreamBase::kFromStart);
}

size_t Base64DecodeRun(const BYTE* text, size_t groups, BYTE* bytes, bool& padded) {
    return decodeRun(text, groups, bytes, padded);
}
