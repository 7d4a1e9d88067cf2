/*
 * Writes and reads nested records, each made of flags, tag, optional version, length, id and
 * values. The writer gathers bytes in a stage; beginRecord leaves room for the length and
 * endRecord fills it in, in the stage or by seeking back in the stream. The reader keeps the open
 * records on a stack and checks reads against the innermost length. maskByte is the XOR of the
 * mask bytes of the open records, so begin and end calls must pair up. Strings and variants are
 * built on the same staged writes and bounded reads.
 */
#include "qetslvrecordarchive.h"

#include "igetidforobject.h"
#include "igetobjectforid.h"
#include "qeassert.h"
#include "qeexception.h"
#include "qepersisterrors.h"
#include "win/oleauto.h"
#include "win/safearray.h"
#include "win/utf.h"
#include "win/variant.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

using NQLib500::SWCharString;

namespace {

// The top two bits of the flag byte select the size of the length field (0, 1, 2 or 4 bytes). The
// lowest two bits are left for the high bits of a short tag.
constexpr BYTE kFlagLength4 = 0xC0;
constexpr BYTE kFlagLengthMask = 0xC0;
constexpr BYTE kFlagVersion = 0x20;
constexpr BYTE kFlagEnhancedStrings = 0x10;
constexpr BYTE kFlagMasked = 0x08;
constexpr BYTE kFlagLongTag = 0x04;
// Ten bits: two in the flag byte and eight in the byte after it.
constexpr uint16_t kLongestShortTag = 1023;
constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;
// Counts up to this are allocated at once (the data holds them or fails within one step);
// larger ones grow as their bytes arrive.
constexpr uint32_t kGrowthStep = 65536;

[[noreturn]] void throwPastRecordEnd() {
    QE_ASSERT(!"read past the end of a TSLV record");
    throw QEException(kQEPastRecordEnd, kQEPastRecordEndMessage);
}

[[noreturn]] void throwUnexpected() { throw QEException(E_UNEXPECTED); }

// Text of code units below 0x80 is the same in UTF-8 and UTF-16: the common case converts
// without the general routines.
template <class Text>
bool isAscii(const Text& text) {
    // The cast also catches a signed char: 0xC3 is negative there and becomes a very large
    // unsigned number, so it does not pass as ASCII.
    return std::all_of(text.begin(), text.end(), [](auto c) { return uint32_t(c) < 0x80; });
}

// Owns a SAFEARRAY until it is handed out.
struct ArrayGuard {
    // Set to null by readByteArray to hand the array out; otherwise the destructor frees it, for
    // instance when a read throws.
    SAFEARRAY* array;
    ~ArrayGuard() {
        if (array)
            SafeArrayDestroy(array);
    }
};

} // namespace

// Offsets are stream positions counted from where the stream stands now, so records can follow
// data that is already in it.
QETslvRecordArchive::QETslvRecordArchive(QEDataStreamBase& stream, bool saving)
    : QERecordArchiveBase(saving), dataStream(stream), position(stream.tell()),
      stageStart(position) {}

// What is still staged belongs to a record left open: it is not written.
QETslvRecordArchive::~QETslvRecordArchive() = default;

// Grows to exactly size and does not shrink. The first kept bytes are carried over, so kept must
// not exceed the old capacity; the rest of the new memory is uninitialised.
void QETslvRecordArchive::ByteBuffer::reserve(uint32_t size, uint32_t kept) {
    if (size <= capacity)
        return;
    std::unique_ptr<BYTE[]> grown(new (std::nothrow) BYTE[size]);
    if (!grown)
        throw QEException(E_OUTOFMEMORY);
    if (kept > 0)
        std::memcpy(grown.get(), data.get(), kept);
    data = std::move(grown);
    capacity = size;
}

// Reuses a closed record where there is one. It still holds its old values, so beginRecord and
// readRecord set the fields again.
QETslvRecord& QETslvRecordArchive::pushRecord() {
    std::unique_ptr<QETslvRecord> record;
    if (spareRecords.empty()) {
        record = std::make_unique<QETslvRecord>();
    } else {
        record = std::move(spareRecords.back());
        spareRecords.pop_back();
    }
    QETslvRecord& made = *record;
    recordStack.push_back(std::move(record));
    return made;
}

void QETslvRecordArchive::popRecord() {
    // For a moment the record has two owners; the stack's pointer must release it before pop_back,
    // or the record would be destroyed. It goes to the spares, so callers copy what they need from
    // it before the next pushRecord.
    std::unique_ptr<QETslvRecord> closed(&top());
    recordStack.back().release();
    recordStack.pop_back();
    spareRecords.push_back(std::move(closed));
}

// ---- writing

BYTE* QETslvRecordArchive::reserveStageSlowly(uint32_t count) {
    if (!stage) {
        stage.reset(new (std::nothrow) BYTE[kStageSize + kStageSlack]);
        if (!stage)
            throw QEException(E_OUTOFMEMORY);
    }
    // A flush frees the whole stage, so a request may be as large as kStageSize, the most that
    // writeRaw asks for at once.
    if (kStageSize - staged < count)
        flushStage();
    return stage.get() + staged;
}

void QETslvRecordArchive::flushStage() {
    if (staged == 0)
        return;
    const uint32_t count = staged;
    // Whatever happens, the bytes are gone from the stage.
    staged = 0;
    dataStream.write(stage.get(), count);
    // stageStart is the stream position of the stage's first byte; endRecord relies on it to find
    // a length field.
    stageStart += count;
}

void QETslvRecordArchive::putMasked(const BYTE* bytes, uint32_t count) {
    BYTE* at = reserveStage(count);
    for (uint32_t i = 0; i < count; ++i)
        at[i] = BYTE(bytes[i] ^ maskByte);
    commitStage(at + count);
}

void QETslvRecordArchive::writeRaw(const void* bytes, uint32_t count) {
    const BYTE* in = static_cast<const BYTE*>(bytes);
    if (maskByte == 0 && count >= kStageSize) {
        // Nothing to mask: large pieces go to the stream as they are.
        flushStage();
        dataStream.write(in, count);
        position += count;
        // The stage is empty here and the piece went past it, so its start must be moved to the
        // new position by hand.
        stageStart = position;
        return;
    }
    while (count > 0) {
        // Masking needs a copy, because the caller's bytes are const; a large masked piece
        // therefore passes through the stage in parts of at most kStageSize.
        const uint32_t n = std::min(count, kStageSize);
        BYTE* at = reserveStage(n);
        if (maskByte == 0) {
            std::memcpy(at, in, n);
        } else {
            for (uint32_t i = 0; i < n; ++i)
                at[i] = BYTE(in[i] ^ maskByte);
        }
        commitStage(at + n);
        in += n;
        count -= n;
    }
}

void QETslvRecordArchive::beginRecord(const QEPersistTag& tag, uint32_t id, uint16_t version) {
    requireSaving();
    requireRoomForRecord();
    BYTE flags = kFlagLength4 | kFlagEnhancedStrings;
    // The first version is not written; readRecord assumes kFirstVersion when the flag is missing.
    if (version != kFirstVersion)
        flags |= kFlagVersion;
    if (masking)
        flags |= kFlagMasked;
    // The header under the enclosing mask, the length placeholder in the clear, the id under
    // the record's own mask.
    BYTE* const start = reserveStage(16);
    // At most 14 of the 16 reserved bytes are used: 2 for flags and short tag, 2 for a long tag, 2
    // for the version, 4 for the length and 4 for the id.
    BYTE* at = start;
    // Tag 0x123, unmasked and in the first version, gives flags 0xD0 and the bytes 0xD1 0x23. A
    // tag above 1023 sets the long flag, leaves the second byte 0 and follows in full.
    if (tag.id <= kLongestShortTag) {
        *at++ = BYTE(flags | (tag.id >> 8));
        *at++ = BYTE(tag.id);
    } else {
        *at++ = BYTE(flags | kFlagLongTag);
        *at++ = 0;
        appendNumber(at, tag.id);
    }
    if (flags & kFlagVersion)
        appendNumber(at, version);
    maskStaged(start, at);
    appendNumber(at, uint32_t(0));

    QETslvRecord& record = pushRecord();
    // position does not yet include the staged header, hence the added offset. The values start
    // right after the length field, so the id counts as part of the record's length.
    record.startOfValueBytes = position + (at - start);
    record.nLengthBytes = 4;
    record.maskByte = masking ? BYTE(tag.id) : 0;
    record.enhancedStrings = true;
    record.recordLength = 0;
    record.version = version;
    // Masks of nested records combine: with tag 0x105 around tag 0x123, the inner bytes are XORed
    // with 0x05 ^ 0x23 = 0x26. endRecord XORs the same byte again to restore the outer mask.
    maskByte ^= record.maskByte;
    BYTE* const idBytes = at;
    appendNumber(at, id);
    maskStaged(idBytes, at);
    commitStage(at);
}

void QETslvRecordArchive::endRecord() {
    requireSaving();
    if (recordStack.empty()) {
        QE_ASSERT(!recordStack.empty());
        throwUnexpected();
    }
    const QETslvRecord& record = top();
    maskByte ^= record.maskByte;
    const int64_t start = record.startOfValueBytes;
    const uint16_t lengthBytes = record.nLengthBytes;
    popRecord();
    // Covers the id and nested records too; a record without values has length 4.
    const int64_t length = position - start;
    if (length < 0 || length >= int64_t(UINT32_MAX))
        throwUnexpected();
    if (lengthBytes == 0) {
        if (length != 0)
            throwUnexpected();
        return;
    }
    // The length under the enclosing mask, into the stage while it still holds the field.
    BYTE bytes[4];
    BYTE* at = bytes;
    switch (lengthBytes) {
    case 1:
        appendNumber(at, uint8_t(length));
        break;
    case 2:
        appendNumber(at, uint16_t(length));
        break;
    default:
        appendNumber(at, uint32_t(length));
        break;
    }
    for (BYTE& b : bytes)
        b ^= maskByte;
    // With values starting at 110, the field is at 106: offset 6 in a stage that starts at 100,
    // but already in the stream if the stage starts at 200. The header is reserved in one piece,
    // so the field is not split between the two.
    const int64_t field = start - lengthBytes;
    if (field >= stageStart) {
        BYTE* const target = stage.get() + (field - stageStart);
        if (lengthBytes == 4)
            std::memcpy(target, bytes, 4);
        else
            std::memcpy(target, bytes, lengthBytes);
    } else {
        flushStage();
        dataStream.seek(field, QEDataStreamBase::kFromStart);
        dataStream.write(bytes, lengthBytes);
        // Back to the end, so that the next flush appends instead of overwriting the record.
        dataStream.seek(position, QEDataStreamBase::kFromStart);
    }
    // With the outermost record closed, no length is left to patch. This flush is what brings the
    // last bytes to the stream, as the destructor writes nothing.
    if (recordStack.empty())
        flushStage();
}

// Just the count is stored; the tag and version are ignored, and the items follow directly.
void QETslvRecordArchive::beginCollection(const QEPersistTag&, uint32_t count, uint16_t) {
    writeNumber(count);
}

void QETslvRecordArchive::writeBytes(std::u16string_view, const BYTE* bytes, uint32_t count) {
    if (count > 0 && !bytes)
        throw QEException(E_POINTER);
    writeNumber(count);
    writeRaw(bytes, count);
}

void QETslvRecordArchive::writeDouble(std::u16string_view, double value) {
    writeNumber(std::bit_cast<uint64_t>(value));
}

void QETslvRecordArchive::writeString(std::u16string_view, const SWCharString& value) {
    requireSaving();
    writeText(value.view(), nullptr, 0);
}

void QETslvRecordArchive::writeText(std::u16string_view text, const BYTE* prefix,
                                    uint32_t prefixLength) {
    // Short ASCII text, the common case, is narrowed straight into the stage with its prefix
    // and count.
    constexpr size_t kShort = 256;
    if (text.size() < kShort) {
        // Enough for the longest case: prefix, 4 bytes of count, 255 characters and the closing
        // zero.
        BYTE* const start = reserveStage(uint32_t(kMaxPrefix + 4 + kShort));
        BYTE* at = start;
        if (prefixLength == kMaxPrefix) {
            std::memcpy(at, prefix, kMaxPrefix);
            at += kMaxPrefix;
        }
        // The count includes the closing zero: "abc" is stored as 4 followed by four bytes.
        appendNumber(at, uint32_t(text.size() + 1));
        char16_t high = 0;
        for (const char16_t c : text) {
            high |= c;
            *at++ = BYTE(c);
        }
        // high has a bit from 0x80 up if some character has one. Then nothing has been committed,
        // and the general path below starts over and overwrites the staged bytes.
        if (high < 0x80) {
            *at++ = 0;
            maskStaged(start, at);
            commitStage(at);
            return;
        }
    }
    const std::string utf8 = zx::toUtf8(text);
    if (utf8.size() >= UINT32_MAX)
        throwUnexpected();
    const uint32_t count = uint32_t(utf8.size() + 1);
    BYTE head[16];
    BYTE* at = std::copy_n(prefix, prefixLength, head);
    appendNumber(at, count);
    putMasked(head, uint32_t(at - head));
    // c_str supplies the closing zero that count includes.
    writeRaw(utf8.c_str(), count);
}

void QETslvRecordArchive::writeByteArray(const SAFEARRAY* array, const BYTE* prefix,
                                         uint32_t prefixLength) {
    uint32_t count = 0;
    if (array) {
        // The count is stored as a signed 32-bit number, which sets the upper limit. A null array
        // is written with count 0 and is read back as an empty array.
        if (array->cDims != 1 || array->rgsabound[0].cElements > uint32_t(INT32_MAX))
            throwUnexpected();
        count = array->rgsabound[0].cElements;
    }
    BYTE head[16];
    BYTE* at = std::copy_n(prefix, prefixLength, head);
    appendNumber(at, int32_t(count));
    putMasked(head, uint32_t(at - head));
    if (count > 0)
        writeRaw(array->pvData, count);
}

void QETslvRecordArchive::writeVariant(std::u16string_view name, const VARIANT& value,
                                       IGetIdForObject* ids) {
    requireSaving();
    const VARTYPE vt = value.vt;
    if ((vt & VT_BYREF) || vt == VT_VARIANT) {
        // Written as the value referred to; object references in it are written as 0.
        VARIANT resolved;
        VariantInit(&resolved);
        const HRESULT hr = VariantCopyInd(&resolved, &value);
        if (FAILED(hr))
            throw QEException(hr);
        // One step of resolving must be enough; refusing what is still a reference keeps the
        // recursion below to a single level.
        if ((resolved.vt & VT_BYREF) || resolved.vt == VT_VARIANT) {
            VariantClear(&resolved);
            throwUnexpected();
        }
        try {
            writeVariant(name, resolved, nullptr);
        } catch (...) {
            VariantClear(&resolved);
            throw;
        }
        VariantClear(&resolved);
        return;
    }
    // The type and the value in one piece.
    BYTE bytes[2 + 14];
    // Sized for the largest value, a DECIMAL: 2 bytes of type, then 1 + 1 + 4 + 8 = 14.
    BYTE* at = bytes;
    appendNumber(at, vt);
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        break;
    case VT_I2:
        appendNumber(at, value.iVal);
        break;
    case VT_BOOL:
        appendNumber(at, value.boolVal);
        break;
    case VT_I4:
        appendNumber(at, value.lVal);
        break;
    case VT_ERROR:
        appendNumber(at, value.scode);
        break;
    case VT_INT:
        appendNumber(at, value.intVal);
        break;
    case VT_R4:
        // Stored as a double, which holds every finite float exactly, so readVariant gets the same
        // number back by narrowing.
        appendNumber(at, std::bit_cast<uint64_t>(double(value.fltVal)));
        break;
    case VT_R8:
        appendNumber(at, std::bit_cast<uint64_t>(value.dblVal));
        break;
    case VT_DATE:
        appendNumber(at, std::bit_cast<uint64_t>(value.date));
        break;
    case VT_CY:
        appendNumber(at, value.cyVal.int64);
        break;
    case VT_BSTR:
        // The type goes along as prefix, so that it is masked and staged with the text. A null
        // BSTR is written as empty text and comes back as an empty string, not as null.
        writeText(value.bstrVal ? std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal))
                                : std::u16string_view(),
                  bytes, 2);
        return;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // Id 0 stands for a null pointer, and also for an object when there is no id source.
        appendNumber(at, value.punkVal && ids ? ids->GetIdForObject(value.punkVal) : uint32_t(0));
        break;
    case VT_DECIMAL: {
        const DECIMAL& d = value.decVal;
        appendNumber(at, d.scale);
        appendNumber(at, d.sign);
        appendNumber(at, d.Hi32);
        appendNumber(at, d.Lo64);
        break;
    }
    case VT_I1:
        appendNumber(at, value.cVal);
        break;
    case VT_UI1:
        appendNumber(at, value.bVal);
        break;
    case VT_UI2:
        appendNumber(at, value.uiVal);
        break;
    case VT_UI4:
        appendNumber(at, value.ulVal);
        break;
    case VT_UINT:
        appendNumber(at, value.uintVal);
        break;
    case kByteArray:
        writeByteArray(value.parray, bytes, 2);
        return;
    default:
        QE_ASSERT(!"VARIANT type that cannot be saved");
        throwUnexpected();
    }
    BYTE* const start = reserveStage(sizeof(bytes));
    // Copies the full fixed size, but only the part up to end is masked and committed.
    std::memcpy(start, bytes, sizeof(bytes));
    BYTE* const end = start + (at - bytes);
    maskStaged(start, end);
    commitStage(end);
}

// ---- reading

uint32_t QETslvRecordArchive::remainingInRecord() const {
    if (recordStack.empty()) {
        QE_ASSERT(!recordStack.empty());
        throwUnexpected();
    }
    const QETslvRecord& record = top();
    // With values from 100, length 20 and position 108, 8 bytes are consumed and 12 remain. A
    // position beyond the record is an error rather than a remainder of 0.
    const int64_t consumed = position - record.startOfValueBytes;
    if (consumed <= 0)
        return record.recordLength;
    if (consumed > int64_t(record.recordLength))
        throwUnexpected();
    return uint32_t(record.recordLength - uint32_t(consumed));
}

void QETslvRecordArchive::requireInRecord(uint64_t count) const {
    if (count > remainingInRecord())
        throwPastRecordEnd();
}

void QETslvRecordArchive::readRaw(void* bytes, uint32_t count) {
    // A header outside every record is the only read not bounded by a record; a header inside
    // one is bounded by it.
    if (!recordStack.empty() || !readingHeader)
        requireInRecord(count);
    const uint32_t got = dataStream.read(bytes, count);
    // Advances by what arrived, even on a short read, so position stays in step with the stream.
    position += got;
    if (got != count)
        throw QEException(kQEEndOfData, kQEEndOfDataMessage);
    if (maskByte != 0) {
        BYTE* out = static_cast<BYTE*>(bytes);
        for (uint32_t i = 0; i < count; ++i)
            out[i] ^= maskByte;
    }
}

// Reads a large count in growing steps, so that a count far above the real data fails before its
// full size is allocated. For 200000 the buffer is filled to 65536, then 131072, then 200000. The
// doubling is done in 64 bits so that it cannot overflow.
void QETslvRecordArchive::readGrowing(ByteBuffer& buffer, uint32_t count) {
    uint32_t filled = 0;
    while (filled < count) {
        uint32_t next = count;
        if (count - filled > kGrowthStep)
            next = uint32_t(std::min<uint64_t>(count, std::max<uint64_t>(2ull * filled, kGrowthStep)));
        buffer.reserve(next, filled);
        readRaw(buffer.data.get() + filled, next - filled);
        filled = next;
    }
}

void QETslvRecordArchive::readRecord(QEPersistTag& tag, uint32_t& id, uint16_t& version) {
    requireLoading();
    requireRoomForRecord();
    id = 0;
    version = kFirstVersion;
    uint16_t tagId = 0;
    uint16_t lengthBytes = 0;
    uint32_t length = 0;
    BYTE flags = 0;
    // Lets readRaw read without an enclosing record; both ways out reset it, or later reads
    // outside a record would go unchecked.
    readingHeader = true;
    try {
        BYTE head[2];
        readRaw(head, 2);
        flags = head[0];
        static constexpr uint16_t kLengthSizes[4] = {0, 1, 2, 4};
        lengthBytes = kLengthSizes[(flags & kFlagLengthMask) >> 6];
        QE_ASSERT(flags & kFlagEnhancedStrings);
        if (flags & kFlagLongTag) {
            tagId = readNumberRaw<uint16_t>();
        } else {
            // Reverses beginRecord: 0xD1 0x23 has length code 3, so a 4-byte length, and tag (1 <<
            // 8) | 0x23 = 0x123. For a long tag the second byte is ignored.
            tagId = uint16_t(((flags & 0x03) << 8) | head[1]);
        }
        if (flags & kFlagVersion)
            version = readNumberRaw<uint16_t>();
        switch (lengthBytes) {
        case 1:
            length = readNumberRaw<uint8_t>();
            break;
        case 2:
            length = readNumberRaw<uint16_t>();
            break;
        case 4:
            length = readNumberRaw<uint32_t>();
            break;
        default:
            break;
        }
        // A nested record ends within its parent.
        if (!recordStack.empty() && length > remainingInRecord())
            throwPastRecordEnd();
    } catch (...) {
        readingHeader = false;
        throw;
    }
    readingHeader = false;

    QETslvRecord& record = pushRecord();
    record.startOfValueBytes = position;
    record.nLengthBytes = lengthBytes;
    record.maskByte = (flags & kFlagMasked) ? BYTE(tagId) : 0;
    record.enhancedStrings = (flags & kFlagEnhancedStrings) != 0;
    record.recordLength = length;
    record.version = version;
    // The header was read under the enclosing mask; from the id on, the record's own mask applies
    // as well, matching beginRecord.
    maskByte ^= record.maskByte;
    tag.id = tagId;
    tag.name[0] = u'\0';
    id = readNumberRaw<uint32_t>();
}

void QETslvRecordArchive::endReadRecord() {
    requireLoading();
    if (recordStack.empty()) {
        QE_ASSERT(!recordStack.empty());
        throwUnexpected();
    }
    const QETslvRecord& record = top();
    // recordLength counts from the first byte after the length field, so the end is fixed however
    // much was read.
    const int64_t end = record.startOfValueBytes + record.recordLength;
    maskByte ^= record.maskByte;
    popRecord();
    // Values read past the record's length: the record overran.
    if (position > end)
        throwUnexpected();
    // Skips values the caller did not read: with the end at 120 and position 112, the stream moves
    // on 8 bytes. This lets a reader pass over trailing values it does not know.
    if (position < end) {
        const int64_t landed = dataStream.seek(end - position, QEDataStreamBase::kFromCurrent);
        if (landed != end)
            throw QEException(kQEEndOfData, kQEEndOfDataMessage);
        position = end;
    }
}

uint32_t QETslvRecordArchive::readCollection(const QEPersistTag&) {
    const uint32_t count = readNumber<uint32_t>();
    // Every item takes at least one byte of the record.
    requireInRecord(count);
    return count;
}

void QETslvRecordArchive::readBytes(std::u16string_view, std::unique_ptr<BYTE[]>& bytes,
                                    uint32_t& count) {
    bytes.reset();
    count = 0;
    const uint32_t n = readNumber<uint32_t>();
    if (n == 0)
        return;
    // Checked before allocating, so a count larger than the rest of the record costs no memory.
    requireInRecord(n);
    ByteBuffer buffer;
    if (n <= kGrowthStep) {
        buffer.reserve(n, 0);
        readRaw(buffer.data.get(), n);
    } else {
        readGrowing(buffer, n);
    }
    bytes = std::move(buffer.data);
    count = n;
}

void QETslvRecordArchive::readDouble(std::u16string_view, double& value) {
    value = std::bit_cast<double>(readNumber<uint64_t>());
}

void QETslvRecordArchive::readStringBytes(uint32_t& length) {
    if (recordStack.empty()) {
        QE_ASSERT(!recordStack.empty());
        throwUnexpected();
    }
    if (top().enhancedStrings) {
        const uint32_t count = readNumberRaw<uint32_t>();
        requireInRecord(count);
        readGrowing(stringBytes, count);
        length = count;
        return;
    }
    // Zero-terminated without a count: byte by byte up to the zero byte.
    uint32_t n = 0;
    for (;;) {
        // The buffer is kept between strings, so it grows by 256 only when the text outruns what
        // earlier strings needed.
        if (n == stringBytes.capacity)
            stringBytes.reserve(stringBytes.capacity + 256, n);
        // Bounded by the record through readRaw, so text without a zero byte ends in an error
        // instead of running on.
        readRaw(stringBytes.data.get() + n, 1);
        if (stringBytes.data[n++] == 0)
            break;
    }
    length = n;
}

// Returns a view into stringBytes, valid until the next read into that buffer; readString and
// readBstr convert it at once.
std::string_view QETslvRecordArchive::readText() {
    uint32_t length = 0;
    readStringBytes(length);
    const char* text = reinterpret_cast<const char*>(stringBytes.data.get());
    // The text ends at the first zero byte: a count of 3 with 'a', 'b', 0 gives "ab". A length of
    // 0 skips the search, as the buffer may not exist yet.
    const void* zero = length > 0 ? std::memchr(text, 0, length) : nullptr;
    return std::string_view(text, zero ? size_t(static_cast<const char*>(zero) - text) : length);
}

void QETslvRecordArchive::readString(std::u16string_view, SWCharString& value) {
    requireLoading();
    const std::string_view text = readText();
    if (text.empty())
        value.clear();
    else if (isAscii(text))
        value = SWCharString(std::u16string(text.begin(), text.end()));
    else
        value = SWCharString(zx::toUtf16(text));
}

BSTR QETslvRecordArchive::readBstr() {
    const std::string_view text = readText();
    BSTR made;
    if (isAscii(text)) {
        // A null source allocates room for the text without copying; the loop-free copy below
        // widens ASCII unit for unit.
        made = SysAllocStringLen(nullptr, UINT(text.size()));
        if (made)
            std::copy(text.begin(), text.end(), made);
    } else {
        const std::u16string wide = zx::toUtf16(text);
        made = SysAllocStringLen(wide.data(), UINT(wide.size()));
    }
    // Empty text yields an empty BSTR, not null, so null means that the allocation failed.
    if (!made)
        throw QEException(E_OUTOFMEMORY);
    return made;
}

SAFEARRAY* QETslvRecordArchive::readByteArray() {
    const int32_t signedCount = readNumberRaw<int32_t>();
    if (signedCount < 0)
        throwPastRecordEnd();
    const uint32_t count = uint32_t(signedCount);
    requireInRecord(count);
    const BYTE* source = nullptr;
    // A large array is collected in the growing buffer first, so the SAFEARRAY is created once the
    // bytes have arrived. A small one is read straight into place.
    if (count > kGrowthStep) {
        readGrowing(stringBytes, count);
        source = stringBytes.data.get();
    }
    ArrayGuard made{SafeArrayCreateVector(VT_UI1, 0, count)};
    if (!made.array)
        throw QEException(E_OUTOFMEMORY);
    if (source)
        std::memcpy(made.array->pvData, source, count);
    else if (count > 0)
        readRaw(made.array->pvData, count);
    SAFEARRAY* array = made.array;
    made.array = nullptr;
    return array;
}

void QETslvRecordArchive::readVariant(std::u16string_view, VARIANT& value,
                                      IGetObjectForId* objects) {
    requireLoading();
    QE_ASSERT(value.vt == VT_EMPTY);
    // Clears an old value before reading, so a failure leaves the caller's VARIANT empty rather
    // than half replaced.
    if (value.vt != VT_EMPTY)
        VariantClear(&value);
    const VARTYPE vt = readNumberRaw<uint16_t>();
    // Has no destructor that frees its content. Strings, arrays and interface pointers are
    // therefore obtained as the last step of their case, with nothing after them that throws.
    VARIANT read{};
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        break;
    case VT_I2:
        read.iVal = readNumberRaw<int16_t>();
        break;
    case VT_BOOL:
        read.boolVal = readNumberRaw<int16_t>();
        break;
    case VT_I4:
        read.lVal = readNumberRaw<int32_t>();
        break;
    case VT_ERROR:
        read.scode = readNumberRaw<int32_t>();
        break;
    case VT_INT:
        read.intVal = readNumberRaw<int32_t>();
        break;
    case VT_R4:
        read.fltVal = float(std::bit_cast<double>(readNumberRaw<uint64_t>()));
        break;
    case VT_R8:
        read.dblVal = std::bit_cast<double>(readNumberRaw<uint64_t>());
        break;
    case VT_DATE:
        read.date = std::bit_cast<double>(readNumberRaw<uint64_t>());
        break;
    case VT_CY:
        read.cyVal.int64 = readNumberRaw<int64_t>();
        break;
    case VT_BSTR:
        read.bstrVal = readBstr();
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        const uint32_t id = readNumberRaw<uint32_t>();
        // Id 0, no object source or an unknown id gives a null pointer of the saved type, not an
        // error. Otherwise the reference taken by QueryInterface passes to the VARIANT.
        IUnknown* object = id != 0 && objects ? objects->GetObjectForId(id) : nullptr;
        if (object) {
            void* wanted = nullptr;
            if (FAILED(object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                              &wanted))) {
                QE_ASSERT(!"saved object without the interface of its value");
                wanted = nullptr;
            }
            if (vt == VT_DISPATCH)
                read.pdispVal = static_cast<IDispatch*>(wanted);
            else
                read.punkVal = static_cast<IUnknown*>(wanted);
        }
        break;
    }
    case VT_DECIMAL:
        read.decVal.scale = readNumberRaw<uint8_t>();
        read.decVal.sign = readNumberRaw<uint8_t>();
        read.decVal.Hi32 = readNumberRaw<uint32_t>();
        read.decVal.Lo64 = readNumberRaw<uint64_t>();
        break;
    case VT_I1:
        read.cVal = readNumberRaw<int8_t>();
        break;
    case VT_UI1:
        read.bVal = readNumberRaw<uint8_t>();
        break;
    case VT_UI2:
        read.uiVal = readNumberRaw<uint16_t>();
        break;
    case VT_UI4:
        read.ulVal = readNumberRaw<uint32_t>();
        break;
    case VT_UINT:
        read.uintVal = readNumberRaw<uint32_t>();
        break;
    case kByteArray:
        read.parray = readByteArray();
        break;
    default:
        QE_ASSERT(!"saved VARIANT type unknown");
        throwUnexpected();
    }
    // The value is complete: only now does it get its type (the DECIMAL's first word is the
    // type).
    read.vt = vt;
    // A plain structure copy hands over ownership of a string, array or interface pointer; read
    // must not be cleared afterwards.
    value = read;
}
