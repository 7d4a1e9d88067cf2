/*
 * Writes and reads the header that announces the compression and encryption layers of saved data.
 * The length of the header depends on the layers, so the writer puts a zero in its place and
 * patches it at the end; the reader uses it to jump to the data behind the header. Both work from
 * the stream's current position and turn a QEException into a returned HRESULT.
 */
#include "qestreamheader.h"

#include "qeerrorraise.h"
#include "qeexception.h"
#include "qepersisterrors.h"

#include <cstring>

namespace {

constexpr BYTE kMagic[4] = {'Q', 'E', 'N', 'G'};
constexpr uint16_t kFormatVersion = 0x0100;
constexpr uint16_t kCompressionVersion = 0x0100;
constexpr uint16_t kEncryptionVersion = 0x0100;
constexpr uint32_t kFlagCompressed = 1;
constexpr uint32_t kFlagEncrypted = 2;
constexpr uint32_t kCompressionFieldsLength = 2;
// Version and vector take 2 + 16 = 18 bytes, so a header with both layers has 18 + 2 + 18 = 38.
constexpr uint32_t kEncryptionFieldsLength = 2 + kStreamHeaderIvLength;

} // namespace

HRESULT WriteStreamHeader(CQESession* errorOwner, QEDataStreamBase& stream, bool compressed,
                          uint32_t uncompressedLength, bool encrypted, const BYTE* iv) {
    try {
        // Checked before the first write, so a missing vector leaves the stream unchanged.
        if (encrypted && !iv)
            throw QEException(E_POINTER);
        const int64_t start = stream.tell();
        stream.write(kMagic, sizeof(kMagic));
        stream.writeInt16u(kFormatVersion);
        const int64_t lengthField = stream.tell();
        stream.writeInt32u(0);
        stream.writeInt32u((compressed ? kFlagCompressed : 0) | (encrypted ? kFlagEncrypted : 0));
        stream.writeInt32u(uncompressedLength);
        if (compressed)
            stream.writeInt16u(kCompressionVersion);
        if (encrypted) {
            stream.writeInt16u(kEncryptionVersion);
            stream.write(iv, kStreamHeaderIvLength);
        }
        const int64_t end = stream.tell();
        stream.seek(lengthField, QEDataStreamBase::kFromStart);
        // The length counts from the magic on, itself included: 20 for a header with compression
        // alone.
        stream.writeInt32u(uint32_t(end - start));
        stream.seek(end, QEDataStreamBase::kFromStart);
        return S_OK;
    } catch (const QEException& failure) {
        return SetQEErrorFromException(failure, errorOwner);
    }
}

HRESULT ReadStreamHeader(CQESession* errorOwner, QEDataStreamBase& stream, bool& hasHeader,
                         bool& compressed, uint32_t& uncompressedLength, bool& encrypted,
                         BYTE* iv) {
    // The outputs get defined values before the first read, whatever happens afterwards.
    hasHeader = false;
    compressed = false;
    uncompressedLength = 0;
    encrypted = false;
    if (iv)
        std::memset(iv, 0, kStreamHeaderIvLength);
    try {
        const int64_t start = stream.tell();
        BYTE magic[sizeof(kMagic)];
        // Fewer than four bytes left also counts as data without a header.
        if (stream.read(magic, sizeof(magic)) != sizeof(magic) ||
            std::memcmp(magic, kMagic, sizeof(kMagic)) != 0) {
            stream.seek(start, QEDataStreamBase::kFromStart);
            return S_OK;
        }
        hasHeader = true;
        stream.readInt16u(); // the format version: later formats keep these fields
        const uint32_t headerLength = stream.readInt32u();
        const uint32_t flags = stream.readInt32u();
        compressed = (flags & kFlagCompressed) != 0;
        encrypted = (flags & kFlagEncrypted) != 0;
        uncompressedLength = stream.readInt32u();
        // An encrypted header needs 18 + 18 = 36 bytes: a stated length of 30 is refused, while
        // with 40 the last 4 bytes are skipped by the final seek.
        uint32_t fieldsLength = MinimumHeaderLength;
        if (compressed)
            fieldsLength += kCompressionFieldsLength;
        if (encrypted)
            fieldsLength += kEncryptionFieldsLength;
        // A length that does not cover the fields the flags announce is no header of ours.
        if (headerLength < fieldsLength)
            throw QEException(kQENewerFormat, kQENewerFormatMessage);
        // Unlike the format version, a layer version above the known one is refused, since the
        // layer's data could not be interpreted.
        if (compressed && stream.readInt16u() > kCompressionVersion)
            throw QEException(kQENewerFormat, kQENewerFormatMessage);
        if (encrypted) {
            if (stream.readInt16u() > kEncryptionVersion)
                throw QEException(kQENewerFormat, kQENewerFormatMessage);
            // Goes through a local, so the field is consumed even when the caller passes no iv.
            BYTE vector[kStreamHeaderIvLength];
            stream.readExactly(vector, kStreamHeaderIvLength);
            if (iv)
                std::memcpy(iv, vector, kStreamHeaderIvLength);
        }
        stream.seek(start + int64_t(headerLength), QEDataStreamBase::kFromStart);
        return S_OK;
    } catch (const QEException& failure) {
        return SetQEErrorFromException(failure, errorOwner);
    }
}
