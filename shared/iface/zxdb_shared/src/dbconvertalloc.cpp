// Sizing and allocating the destination of a value conversion.
#include "convertsource.h"
#include "dbassert.h"
#include "valuebuffer.h"

#include "zxdb_shared/zxdb_dbconvert.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <cstdlib>
#include <limits>

namespace {

using namespace zxdb::convert;

// The scratch that measures the exact text of a value that is not text.
constexpr uint32_t kScratchBytes = 128;

// The bytes of a text of `length` units and its terminator.
DbResult textBytes(size_t length, uint32_t& size) {
    // The limit leaves room for the terminator and keeps the byte count within 32 bits. With
    // two-byte units the longest length is 2147483646, which needs 4294967294 bytes.
    if (length > (std::numeric_limits<uint32_t>::max() - sizeof(DbChar)) / sizeof(DbChar))
        return DbErr_ConversionFailed;
    // Three two-byte units need 8 bytes with the terminator.
    size = uint32_t((length + 1) * sizeof(DbChar));
    return DbErr_NoError;
}

bool isTextToText(uint32_t sourceType, uint32_t destinationType) {
    return textAsString(sourceType) == QEStringValue &&
           textAsString(destinationType) == QEStringValue;
}

} // namespace

// Gives the bytes a destination needs. Fixed-size types answer from the layout table, text from
// its length, and other sources by an estimate or, when exact, by a trial conversion. The size is
// zeroed first and stays 0 on failure.
extern "C" DbResult DbConvertValueSize(const void* source, uint32_t sourceType, uint32_t flags,
                                       uint32_t destinationType, uint32_t* size, bool exact) {
    if (size == nullptr)
        return DbErr_InvalidArgument;
    *size = 0;
    if (source == nullptr || destinationType == QEBlobValue || destinationType == QEUnknownValue)
        return DbErr_InvalidArgument;
    const zxdb::BufferLayout layout = zxdb::bufferLayout(textAsString(destinationType));
    if (layout.kind != zxdb::BufferKind::Text) {
        if (layout.kind == zxdb::BufferKind::None) {
            ZXDB_REPORT("destType == stringValue", kSource);
            return DbErr_ConversionFailed;
        }
        *size = layout.size;
        return DbErr_NoError;
    }
    if (textAsString(sourceType) == QEStringValue) {
        if ((flags & DbConvert_MultiByteSource) == 0)
            return textBytes(textLengthAt(source), *size);
        // With no destination the call only measures. Its count includes the terminator, which
        // textBytes adds again, so one is taken off; a count of 0 is sized as empty text.
        const uint32_t needed = MbcsToWideString(static_cast<const char*>(source), nullptr, 0);
        return textBytes(needed > 0 ? needed - 1 : 0, *size);
    }
    // Without exact, the scratch size stands in for the real length and saves a conversion.
    if (!exact) {
        *size = kScratchBytes;
        return DbErr_NoError;
    }
    DbChar scratch[kScratchBytes / sizeof(DbChar)];
    const DbResult result =
        DbConvertValue(source, sourceType, flags, scratch, QEStringValue, kScratchBytes);
    if (result != DbErr_NoError)
        return result;
    return textBytes(textOf(scratch).size(), *size);
}

// On success the caller owns the block and gives it back through FreeConvertedValue; on failure
// the buffer pointer is null.
extern "C" DbResult DbConvertValueAlloc(const void* source, uint32_t sourceType, uint32_t flags,
                                        void** buffer, uint32_t destinationType) {
    if (buffer == nullptr)
        return DbErr_InvalidArgument;
    *buffer = nullptr;
    // Aligned wide text needs only a duplicate. Multibyte or misaligned text takes the general
    // path below, where DbConvertValue widens or aligns it first.
    if (source != nullptr && isTextToText(sourceType, destinationType) &&
        (flags & DbConvert_MultiByteSource) == 0 && isTextAligned(source)) {
        *buffer = DuplicateWideString(static_cast<const DbChar*>(source));
        return *buffer != nullptr ? DbErr_NoError : DbErr_OutOfMemory;
    }
    uint32_t size = 0;
    // The inexact size will do, since the conversion runs next anyway and an exact one would
    // format the value twice.
    if (const DbResult result =
            DbConvertValueSize(source, sourceType, flags, destinationType, &size, false);
        result != DbErr_NoError)
        return result;
    void* block = std::calloc(1, size);
    if (block == nullptr)
        return DbErr_OutOfMemory;
    const DbResult result = DbConvertValue(source, sourceType, flags, block, destinationType, size);
    if (result != DbErr_NoError) {
        // A failed conversion stores nothing: the block holds nothing to release.
        std::free(block);
        return result;
    }
    *buffer = block;
    return DbErr_NoError;
}

// Releases with std::free, so each block handed out above must come from the matching allocator.
// Null is accepted.
extern "C" DbResult FreeConvertedValue(void* buffer) {
    std::free(buffer);
    return DbErr_NoError;
}
