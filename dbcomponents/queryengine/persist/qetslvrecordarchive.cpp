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

constexpr BYTE kFlagLength4 = 0xC0;
constexpr BYTE kFlagLengthMask = 0xC0;
constexpr BYTE kFlagVersion = 0x20;
constexpr BYTE kFlagEnhancedStrings = 0x10;
constexpr BYTE kFlagMasked = 0x08;
constexpr BYTE kFlagLongTag = 0x04;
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
    return std::all_of(text.begin(), text.end(), [](auto c) { return uint32_t(c) < 0x80; });
}

// Owns a SAFEARRAY until it is handed out.
struct ArrayGuard {
    SAFEARRAY* array;
    ~ArrayGuard() {
        if (array)
            SafeArrayDestroy(array);
    }
};

} // namespace

QETslvRecordArchive::QETslvRecordArchive(QEDataStreamBase& stream, bool saving)
    : QERecordArchiveBase(saving), dataStream(stream), position(stream.tell()) {}

QETslvRecordArchive::~QETslvRecordArchive() = default;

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

QETslvRecord& QETslvRecordArchive::pushRecord() {
    requireRoomForRecord();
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
    std::unique_ptr<QETslvRecord> closed(&top());
    recordStack.back().release();
    recordStack.pop_back();
    spareRecords.push_back(std::move(closed));
}

// ---- writing

void QETslvRecordArchive::putMasked(BYTE* bytes, uint32_t count) {
    if (maskByte != 0) {
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] ^= maskByte;
    }
    dataStream.write(bytes, count);
    position += count;
}

void QETslvRecordArchive::writeRaw(const void* bytes, uint32_t count) {
    if (count == 0)
        return;
    if (maskByte == 0) {
        dataStream.write(bytes, count);
        position += count;
        return;
    }
    const BYTE* in = static_cast<const BYTE*>(bytes);
    BYTE chunk[1024];
    while (count > 0) {
        const uint32_t n = std::min<uint32_t>(count, sizeof(chunk));
        for (uint32_t i = 0; i < n; ++i)
            chunk[i] = BYTE(in[i] ^ maskByte);
        dataStream.write(chunk, n);
        position += n;
        in += n;
        count -= n;
    }
}

void QETslvRecordArchive::beginRecord(const QEPersistTag& tag, uint32_t id, uint16_t version) {
    requireSaving();
    requireRoomForRecord();
    BYTE flags = kFlagLength4 | kFlagEnhancedStrings;
    if (version != kFirstVersion)
        flags |= kFlagVersion;
    if (masking)
        flags |= kFlagMasked;
    // The header under the enclosing mask, then the length placeholder in the clear.
    BYTE header[8];
    uint32_t n = 0;
    if (tag.id <= kLongestShortTag) {
        header[n++] = BYTE(flags | (tag.id >> 8));
        header[n++] = BYTE(tag.id);
    } else {
        header[n++] = BYTE(flags | kFlagLongTag);
        header[n++] = 0;
        header[n++] = BYTE(tag.id >> 8);
        header[n++] = BYTE(tag.id);
    }
    if (flags & kFlagVersion) {
        header[n++] = BYTE(version >> 8);
        header[n++] = BYTE(version);
    }
    putMasked(header, n);
    const BYTE placeholder[4] = {0, 0, 0, 0};
    dataStream.write(placeholder, 4);
    position += 4;

    QETslvRecord& record = pushRecord();
    record.startOfValueBytes = position;
    record.nLengthBytes = 4;
    record.maskByte = masking ? BYTE(tag.id) : 0;
    record.enhancedStrings = true;
    record.recordLength = 0;
    record.version = version;
    maskByte ^= record.maskByte;
    writeNumber(id);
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
    const int64_t length = position - start;
    if (length < 0 || length >= int64_t(UINT32_MAX))
        throwUnexpected();
    if (lengthBytes == 0) {
        if (length != 0)
            throwUnexpected();
        return;
    }
    const int64_t end = position;
    dataStream.seek(start - lengthBytes, QEDataStreamBase::kFromStart);
    position = start - lengthBytes;
    switch (lengthBytes) {
    case 1:
        writeNumber(uint8_t(length));
        break;
    case 2:
        writeNumber(uint16_t(length));
        break;
    default:
        writeNumber(uint32_t(length));
        break;
    }
    dataStream.seek(end, QEDataStreamBase::kFromStart);
    position = end;
}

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
    writeText(value.view());
}

void QETslvRecordArchive::writeText(std::u16string_view text) {
    // Short ASCII text, the common case, is narrowed on the stack.
    constexpr size_t kShort = 256;
    if (text.size() < kShort && isAscii(text)) {
        BYTE bytes[4 + kShort];
        const uint32_t count = uint32_t(text.size() + 1);
        bytes[0] = BYTE(count >> 24);
        bytes[1] = BYTE(count >> 16);
        bytes[2] = BYTE(count >> 8);
        bytes[3] = BYTE(count);
        for (size_t i = 0; i < text.size(); ++i)
            bytes[4 + i] = BYTE(text[i]);
        bytes[4 + text.size()] = 0;
        putMasked(bytes, 4 + count);
        return;
    }
    const std::string utf8 = zx::toUtf8(text);
    if (utf8.size() >= UINT32_MAX)
        throwUnexpected();
    const uint32_t count = uint32_t(utf8.size() + 1);
    writeNumber(count);
    writeRaw(utf8.c_str(), count);
}

void QETslvRecordArchive::writeObjectValue(IUnknown* object, IGetIdForObject* ids) {
    writeNumber(object && ids ? ids->GetIdForObject(object) : uint32_t(0));
}

void QETslvRecordArchive::writeByteArray(const SAFEARRAY* array) {
    if (!array) {
        writeNumber(int32_t(0));
        return;
    }
    if (array->cDims != 1 || array->rgsabound[0].cElements > uint32_t(INT32_MAX))
        throwUnexpected();
    const uint32_t count = array->rgsabound[0].cElements;
    writeNumber(int32_t(count));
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
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        writeNumber(vt);
        return;
    case VT_I2:
    case VT_BOOL:
    case VT_I4:
    case VT_ERROR:
    case VT_INT:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case kByteArray:
        break;
    default:
        QE_ASSERT(!"VARIANT type that cannot be saved");
        throwUnexpected();
    }
    writeNumber(vt);
    switch (vt) {
    case VT_I2:
        writeNumber(value.iVal);
        break;
    case VT_BOOL:
        writeNumber(value.boolVal);
        break;
    case VT_I4:
        writeNumber(value.lVal);
        break;
    case VT_ERROR:
        writeNumber(value.scode);
        break;
    case VT_INT:
        writeNumber(value.intVal);
        break;
    case VT_R4:
        writeNumber(std::bit_cast<uint64_t>(double(value.fltVal)));
        break;
    case VT_R8:
        writeNumber(std::bit_cast<uint64_t>(value.dblVal));
        break;
    case VT_DATE:
        writeNumber(std::bit_cast<uint64_t>(value.date));
        break;
    case VT_CY:
        writeNumber(value.cyVal.int64);
        break;
    case VT_BSTR:
        writeText(value.bstrVal ? std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal))
                                : std::u16string_view());
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        writeObjectValue(value.punkVal, ids);
        break;
    case VT_DECIMAL: {
        const DECIMAL& d = value.decVal;
        writeNumber(d.scale);
        writeNumber(d.sign);
        writeNumber(d.Hi32);
        writeNumber(d.Lo64);
        break;
    }
    case VT_I1:
        writeNumber(value.cVal);
        break;
    case VT_UI1:
        writeNumber(value.bVal);
        break;
    case VT_UI2:
        writeNumber(value.uiVal);
        break;
    case VT_UI4:
        writeNumber(value.ulVal);
        break;
    case VT_UINT:
        writeNumber(value.uintVal);
        break;
    default:
        writeByteArray(value.parray);
        break;
    }
}

// ---- reading

uint32_t QETslvRecordArchive::remainingInRecord() const {
    if (recordStack.empty()) {
        QE_ASSERT(!recordStack.empty());
        throwUnexpected();
    }
    const QETslvRecord& record = top();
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
    position += got;
    if (got != count)
        throw QEException(kQEEndOfData, kQEEndOfDataMessage);
    if (maskByte != 0) {
        BYTE* out = static_cast<BYTE*>(bytes);
        for (uint32_t i = 0; i < count; ++i)
            out[i] ^= maskByte;
    }
}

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
    const int64_t end = record.startOfValueBytes + record.recordLength;
    maskByte ^= record.maskByte;
    popRecord();
    // Values read past the record's length: the record overran.
    if (position > end)
        throwUnexpected();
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
        if (n == stringBytes.capacity)
            stringBytes.reserve(stringBytes.capacity + 256, n);
        readRaw(stringBytes.data.get() + n, 1);
        if (stringBytes.data[n++] == 0)
            break;
    }
    length = n;
}

std::string_view QETslvRecordArchive::readText() {
    uint32_t length = 0;
    readStringBytes(length);
    const char* text = reinterpret_cast<const char*>(stringBytes.data.get());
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
        made = SysAllocStringLen(nullptr, UINT(text.size()));
        if (made)
            std::copy(text.begin(), text.end(), made);
    } else {
        const std::u16string wide = zx::toUtf16(text);
        made = SysAllocStringLen(wide.data(), UINT(wide.size()));
    }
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
    if (value.vt != VT_EMPTY)
        VariantClear(&value);
    const VARTYPE vt = readNumberRaw<uint16_t>();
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
    value = read;
}
