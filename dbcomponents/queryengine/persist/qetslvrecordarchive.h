// QETslvRecordArchive: the compact binary record archive. Each record is a tag, a schema
// version, a length and the value bytes (TSLV), all numbers big-endian; records nest, and a
// reader skips what it does not read of a record. The bytes inside masked records are XOR-ed
// with the low bytes of the tag ids of all open masked records.
//
// Header: a flag byte (bits 7-6 the size of the length field: none, 1, 2 or 4 bytes; 0x20 a
// version word follows, else the version is 2304; 0x10 strings are length-prefixed; 0x08 the
// value bytes are masked; 0x04 a long tag in two further bytes, else bits 1-0 and the second byte
// hold a 10-bit tag id), the second byte, then the long tag, the version and the length. The
// value bytes begin with the record's id.
//
// Reading never trusts a count: every count is held against what is left of its record before
// anything is allocated, buffers grow as bytes arrive, and a nested record must end within its
// parent. The archive keeps the stream position itself: nothing else may move the stream while
// the archive uses it. Writing, the bytes of open records may still wait in the archive: the
// stream holds everything written once no record is open.
#ifndef ZXQE_PERSIST_QETSLVRECORDARCHIVE_H
#define ZXQE_PERSIST_QETSLVRECORDARCHIVE_H

#include "qedatastreambase.h"
#include "qerecordarchivebase.h"
#include "qetslvrecord.h"

#include <bit>
#include <cstring>
#include <string_view>

class QETslvRecordArchive final : public QERecordArchiveBase {
public:
    // Over the stream from its present position; the archive does not own it.
    QETslvRecordArchive(QEDataStreamBase& stream, bool forSave);
    ~QETslvRecordArchive() override;

    // Whether records written from now on are masked (the save chain turns it on).
    void setMasking(bool on) noexcept { masking = on; }

    uint32_t getFormat() override { return 1; }

    void beginRecord(const QEPersistTag& tag, uint32_t id, uint16_t version) override;
    // A record of 2^32 - 1 bytes or more: E_UNEXPECTED.
    void endRecord() override;
    void beginCollection(const QEPersistTag& tag, uint32_t count, uint16_t version) override;
    void endCollection() override {}
    void writeBytes(std::u16string_view name, const BYTE* bytes, uint32_t count) override;
    void writeVariant(std::u16string_view name, const VARIANT& value,
                      IGetIdForObject* ids) override;
    void writeBool(std::u16string_view, bool value) override { writeNumber(uint16_t(value)); }
    void writeDouble(std::u16string_view name, double value) override;
    void writeInt64(std::u16string_view, int64_t value) override { writeNumber(value); }
    void writeUInt32(std::u16string_view, uint32_t value) override { writeNumber(value); }
    void writeInt32(std::u16string_view, int32_t value) override { writeNumber(value); }
    void writeUInt16(std::u16string_view, uint16_t value) override { writeNumber(value); }
    void writeInt16(std::u16string_view, int16_t value) override { writeNumber(value); }
    void writeUInt8(std::u16string_view, uint8_t value) override { writeNumber(value); }
    void writeInt8(std::u16string_view, int8_t value) override { writeNumber(value); }
    // A count of UTF-8 bytes with the zero byte, then the bytes and the zero byte.
    void writeString(std::u16string_view name, const NQLib500::SWCharString& value) override;

    // More than kMaxOpenRecords open: E_UNEXPECTED.
    void readRecord(QEPersistTag& tag, uint32_t& id, uint16_t& version) override;
    void endReadRecord() override;
    uint32_t readCollection(const QEPersistTag& tag) override;
    void endReadCollection() override {}
    void readBytes(std::u16string_view name, std::unique_ptr<BYTE[]>& bytes,
                   uint32_t& count) override;
    void readVariant(std::u16string_view name, VARIANT& value, IGetObjectForId* objects) override;
    void readBool(std::u16string_view, bool& value) override {
        value = readNumber<uint16_t>() != 0;
    }
    void readDouble(std::u16string_view name, double& value) override;
    void readInt64(std::u16string_view, int64_t& value) override {
        value = readNumber<int64_t>();
    }
    void readUInt32(std::u16string_view, uint32_t& value) override {
        value = readNumber<uint32_t>();
    }
    void readInt32(std::u16string_view, int32_t& value) override {
        value = readNumber<int32_t>();
    }
    void readUInt16(std::u16string_view, uint16_t& value) override {
        value = readNumber<uint16_t>();
    }
    void readInt16(std::u16string_view, int16_t& value) override {
        value = readNumber<int16_t>();
    }
    void readUInt8(std::u16string_view, uint8_t& value) override {
        value = readNumber<uint8_t>();
    }
    void readInt8(std::u16string_view, int8_t& value) override { value = readNumber<int8_t>(); }
    void readString(std::u16string_view name, NQLib500::SWCharString& value) override;

    // Writes the bytes masked; the caller's buffer is not changed.
    void writeRaw(const void* bytes, uint32_t count);
    // Reads count bytes of the current record and unmasks them. More than the record holds:
    // 0x80049200 (message 225), nothing consumed; the data ends first: 0x80049105 (message
    // 224). Outside a record only a record header may be read.
    void readRaw(void* bytes, uint32_t count);
    // What is left of the innermost record; no record open: E_UNEXPECTED.
    uint32_t remainingInRecord() const;

private:
    // A reading buffer that only grows.
    struct ByteBuffer {
        std::unique_ptr<BYTE[]> data;
        uint32_t capacity = 0;
        // Room for at least size bytes, keeping the first kept ones.
        void reserve(uint32_t size, uint32_t kept);
    };

    // Bytes written in front of a value in the same piece: a VARIANT's type.
    static constexpr uint32_t kMaxPrefix = 2;

    // The value's bytes, most significant first, at `at`, which moves past them.
    template <class T>
    static void appendNumber(BYTE*& at, T value) noexcept {
        using U = std::make_unsigned_t<T>;
        U bits = U(value);
        if constexpr (std::endian::native == std::endian::little && sizeof(U) == 2)
            bits = U(__builtin_bswap16(bits));
        else if constexpr (std::endian::native == std::endian::little && sizeof(U) == 4)
            bits = U(__builtin_bswap32(bits));
        else if constexpr (std::endian::native == std::endian::little && sizeof(U) == 8)
            bits = U(__builtin_bswap64(bits));
        std::memcpy(at, &bits, sizeof(U));
        at += sizeof(U);
    }
    template <class T>
    void writeNumber(T value) {
        requireSaving();
        BYTE* const start = reserveStage(sizeof(T));
        BYTE* at = start;
        appendNumber(at, value);
        maskStaged(start, at);
        commitStage(at);
    }
    template <class T>
    T readNumber() {
        requireLoading();
        return readNumberRaw<T>();
    }
    template <class T>
    T readNumberRaw() {
        using U = std::make_unsigned_t<T>;
        BYTE bytes[sizeof(T)];
        readRaw(bytes, sizeof(T));
        U bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits = U((bits << 8) | bytes[i]);
        return T(bits);
    }
    // Writing goes through the stage: the bytes wait there, masked, and reach the stream in
    // large pieces: when the stage is full, as soon as no record is open, and before a record's
    // length is written outside it.
    static constexpr uint32_t kStageSize = 65536;
    // Bytes past those reserved that the masking of whole words may touch.
    static constexpr uint32_t kStageSlack = 8;
    // Room for count bytes (at most kStageSize) at the end of the stage, and kStageSlack more.
    BYTE* reserveStage(uint32_t count) {
        if (stage && kStageSize - staged >= count)
            return stage.get() + staged;
        return reserveStageSlowly(count);
    }
    BYTE* reserveStageSlowly(uint32_t count);
    // The bytes reserved up to end are written.
    void commitStage(const BYTE* end) {
        const uint32_t count = uint32_t(end - (stage.get() + staged));
        staged += count;
        position += count;
        if (recordStack.empty())
            flushStage();
    }
    void flushStage();
    // Masks reserved bytes of the stage from start to end, a word at a time (up to
    // kStageSlack - 1 bytes beyond end are masked too).
    void maskStaged(BYTE* start, const BYTE* end) const noexcept {
        if (maskByte == 0)
            return;
        const uint64_t mask = uint64_t(maskByte) * 0x0101010101010101ull;
        for (BYTE* at = start; at < end; at += 8) {
            uint64_t word;
            std::memcpy(&word, at, 8);
            word ^= mask;
            std::memcpy(at, &word, 8);
        }
    }
    // Writes the bytes masked, without changing them.
    void putMasked(const BYTE* bytes, uint32_t count);
    // A count about to be read: more than the innermost record holds is refused.
    void requireInRecord(uint64_t count) const;
    // Reads count bytes into buffer, growing it as they arrive, so that a count the data cannot
    // back allocates little more than the bytes that exist.
    void readGrowing(ByteBuffer& buffer, uint32_t count);
    // The text's count and UTF-8 bytes, after the prefix bytes (at most kMaxPrefix).
    void writeText(std::u16string_view text, const BYTE* prefix, uint32_t prefixLength);
    // Reads a string's bytes into the string buffer; length counts them with the zero byte.
    void readStringBytes(uint32_t& length);
    // A string's UTF-8 text up to its first zero byte, in the string buffer.
    std::string_view readText();
    BSTR readBstr();
    void writeByteArray(const SAFEARRAY* array, const BYTE* prefix, uint32_t prefixLength);
    SAFEARRAY* readByteArray();

    QETslvRecord& top() const { return static_cast<QETslvRecord&>(*recordStack.back()); }
    // The caller has made sure there is room for one more record.
    QETslvRecord& pushRecord();
    void popRecord();

    QEDataStreamBase& dataStream;
    // The stream position as this archive moved it.
    int64_t position;
    bool masking = false;
    uint8_t maskByte = 0;
    bool readingHeader = false;
    ByteBuffer stringBytes;
    // The bytes written and not yet in the stream, which go there from stageStart on.
    std::unique_ptr<BYTE[]> stage;
    uint32_t staged = 0;
    int64_t stageStart;
    // Records closed, kept for the next ones.
    std::vector<std::unique_ptr<QETslvRecord>> spareRecords;
};

#endif
