// QERecordArchiveBase: what persistable objects write and read through: records opened with a
// tag, an id and a version, collections opened with a tag and a count, and named values. The
// binary archive ignores the names; the XML archive uses them as element names. An archive is
// made for saving or for loading: writers on a loading archive and readers on a saving one
// fail with E_UNEXPECTED. Every failure is thrown as a QEException.
#ifndef ZXQE_PERSIST_QERECORDARCHIVEBASE_H
#define ZXQE_PERSIST_QERECORDARCHIVEBASE_H

#include "nqlib/swcharstring.h"
#include "qepersisttag.h"
#include "qerecordbase.h"
#include "win/oaidl.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class IGetIdForObject;
class IGetObjectForId;
// The value-to-name map of one persisted enumeration and the name-to-value map of all of them;
// the archives store enumerations as numbers and do not consult either.
class QEEnumValueToNameMap;
class QEEnumNameToValueMap;

class QERecordArchiveBase {
public:
    // Records open at once, in writing and in reading: hostile nesting is refused.
    static constexpr size_t kMaxOpenRecords = 1024;
    // The version of the first records, and of every collection.
    static constexpr uint16_t kFirstVersion = 2304;

    QERecordArchiveBase(const QERecordArchiveBase&) = delete;
    QERecordArchiveBase& operator=(const QERecordArchiveBase&) = delete;
    // Deletes the records left open.
    virtual ~QERecordArchiveBase();

    // 1 for the binary archive, 2 for the XML archive.
    virtual uint32_t getFormat() = 0;

    // id: the object's save id, 0 for none.
    virtual void beginRecord(const QEPersistTag& tag, uint32_t id, uint16_t version) = 0;
    virtual void endRecord() = 0;
    virtual void beginCollection(const QEPersistTag& tag, uint32_t count, uint16_t version) = 0;
    virtual void endCollection() = 0;
    virtual void writeBytes(std::u16string_view name, const BYTE* bytes, uint32_t count) = 0;
    // Object values are written as the save ids that ids gives (0 without it).
    virtual void writeVariant(std::u16string_view name, const VARIANT& value,
                              IGetIdForObject* ids) = 0;
    virtual void writeBool(std::u16string_view name, bool value) = 0;
    virtual void writeDouble(std::u16string_view name, double value) = 0;
    virtual void writeInt64(std::u16string_view name, int64_t value) = 0;
    virtual void writeUInt32(std::u16string_view name, uint32_t value) = 0;
    virtual void writeInt32(std::u16string_view name, int32_t value) = 0;
    virtual void writeUInt16(std::u16string_view name, uint16_t value) = 0;
    virtual void writeInt16(std::u16string_view name, int16_t value) = 0;
    virtual void writeUInt8(std::u16string_view name, uint8_t value) = 0;
    virtual void writeInt8(std::u16string_view name, int8_t value) = 0;
    virtual void writeString(std::u16string_view name, const NQLib500::SWCharString& value) = 0;
    // Written as writeInt32 of the value.
    virtual void writeEnum(std::u16string_view name, int32_t value,
                           const QEEnumValueToNameMap* names);

    // Reads the next record header and opens the record: the binary archive fills the tag's id,
    // the XML archive its name. A record without a version word has kFirstVersion.
    virtual void readRecord(QEPersistTag& tag, uint32_t& id, uint16_t& version) = 0;
    // Skips what is left of the innermost record and closes it.
    virtual void endReadRecord() = 0;
    virtual uint32_t readCollection(const QEPersistTag& tag) = 0;
    virtual void endReadCollection() = 0;
    // A new buffer of count bytes; null for 0 bytes.
    virtual void readBytes(std::u16string_view name, std::unique_ptr<BYTE[]>& bytes,
                           uint32_t& count) = 0;
    // value is VT_EMPTY on entry; object values are resolved through objects (null without it).
    virtual void readVariant(std::u16string_view name, VARIANT& value,
                             IGetObjectForId* objects) = 0;
    virtual void readBool(std::u16string_view name, bool& value) = 0;
    virtual void readDouble(std::u16string_view name, double& value) = 0;
    virtual void readInt64(std::u16string_view name, int64_t& value) = 0;
    virtual void readUInt32(std::u16string_view name, uint32_t& value) = 0;
    virtual void readInt32(std::u16string_view name, int32_t& value) = 0;
    virtual void readUInt16(std::u16string_view name, uint16_t& value) = 0;
    virtual void readInt16(std::u16string_view name, int16_t& value) = 0;
    virtual void readUInt8(std::u16string_view name, uint8_t& value) = 0;
    virtual void readInt8(std::u16string_view name, int8_t& value) = 0;
    virtual void readString(std::u16string_view name, NQLib500::SWCharString& value) = 0;
    // Read as readInt32.
    virtual void readEnum(std::u16string_view name, int32_t& value,
                          const QEEnumNameToValueMap* values);

    bool isForSave() const noexcept { return forSave; }
    size_t openRecordCount() const noexcept { return recordStack.size(); }

protected:
    explicit QERecordArchiveBase(bool saving) noexcept : forSave(saving) {}

    // E_UNEXPECTED unless the archive was made for saving (or for loading).
    void requireSaving() const {
        if (!forSave)
            refuseDirection();
    }
    void requireLoading() const {
        if (forSave)
            refuseDirection();
    }
    // E_UNEXPECTED when kMaxOpenRecords records are open already.
    void requireRoomForRecord() const;

    const bool forSave;
    // The open records, the innermost last.
    std::vector<std::unique_ptr<QERecordBase>> recordStack;

private:
    [[noreturn]] static void refuseDirection();
};

#endif
