// QEXmlRecordArchive: the XML record archive. Saving, each record is an element named by its tag
// (with the attributes "id" when the id is not 0 and "schema" when the version is not 2304), and
// each value a child element named by the value's name with the value's text; a value of a
// VARIANT carries its VARTYPE's name in the attribute "vt". Loading, the whole document is
// parsed first; then every record and value takes the next child element of the record it is
// in, so values are read in the order and by the names they were written: a missing element, or
// one of another name, fails with 0x80049206 (message 231).
#ifndef ZXQE_PERSIST_QEXMLRECORDARCHIVE_H
#define ZXQE_PERSIST_QEXMLRECORDARCHIVE_H

#include "qerecordarchivebase.h"
#include "qexmldomdocument.h"

#include <memory>
#include <string_view>

class QEXmlWriter;
class QEXmlReadRecord;

class QEXmlRecordArchive final : public QERecordArchiveBase {
public:
    // Elements nested deeper fail to load while the document is parsed: the bound of open
    // records, and the values inside the innermost of them.
    static constexpr uint32_t kMaxDocumentDepth = uint32_t(kMaxOpenRecords) + 1;

    // A saving archive over the writer, which it does not own.
    explicit QEXmlRecordArchive(QEXmlWriter& writer) noexcept;
    // A loading archive; loadDocument gives it its document.
    QEXmlRecordArchive() noexcept;
    ~QEXmlRecordArchive() override;

    uint32_t getFormat() override { return 2; }

    // The name of one of the 25 VARTYPEs that have one ("VT_I4", "VT_ARRAY_UI1" ...); empty for
    // any other. And back: VT_EMPTY for a name outside them.
    static std::u16string_view vtName(VARTYPE vt) noexcept;
    static VARTYPE vtByName(std::u16string_view name) noexcept;

    // Parses the whole document of the source: a file name (VT_BSTR) or an IStream (an object
    // that answers IStream). Another source, a file that cannot be opened or a document that
    // does not parse: 0x80049205 (message 230); a failure of the IStream passes unchanged.
    void loadDocument(const VARIANT& source);

    // A record or a collection of count 0 opens an element of its own; an empty collection is
    // written as an empty element. More than kMaxOpenRecords open: E_UNEXPECTED.
    void beginRecord(const QEPersistTag& tag, uint32_t id, uint16_t version) override;
    void endRecord() override;
    void beginCollection(const QEPersistTag& tag, uint32_t count, uint16_t version) override;
    void endCollection() override;
    // Base64.
    void writeBytes(std::u16string_view name, const BYTE* bytes, uint32_t count) override;
    // The text of the value (a by-reference value as the value referred to, its objects as id
    // 0); an object as its save id; 64-bit integers and error codes in decimal.
    void writeVariant(std::u16string_view name, const VARIANT& value,
                      IGetIdForObject* ids) override;
    void writeBool(std::u16string_view name, bool value) override;
    void writeDouble(std::u16string_view name, double value) override;
    // Integers in decimal.
    void writeInt64(std::u16string_view name, int64_t value) override;
    void writeUInt32(std::u16string_view name, uint32_t value) override;
    void writeInt32(std::u16string_view name, int32_t value) override;
    void writeUInt16(std::u16string_view name, uint16_t value) override;
    void writeInt16(std::u16string_view name, int16_t value) override;
    void writeUInt8(std::u16string_view name, uint8_t value) override;
    void writeInt8(std::u16string_view name, int8_t value) override;
    void writeString(std::u16string_view name, const NQLib500::SWCharString& value) override;

    // The next child element of the open record, or the document element when none is open
    // (no document: 0x80049202, message 229). The tag gets the element's name; the id and the
    // version come from its attributes (0 and 2304 when absent or not a number). More than
    // kMaxOpenRecords open: 0x80049206 (message 231).
    void readRecord(QEPersistTag& tag, uint32_t& id, uint16_t& version) override;
    void endReadRecord() override;
    // The next element as a record of the tag (another name: the record is closed again and
    // E_FAIL thrown) and the number of its child elements.
    uint32_t readCollection(const QEPersistTag& tag) override;
    void endReadCollection() override;
    // The value texts are converted as OLE Automation converts text (dates as the writer writes
    // them, without the year shift); a text that does not convert: 0x80049206 (message 231).
    void readBytes(std::u16string_view name, std::unique_ptr<BYTE[]>& bytes,
                   uint32_t& count) override;
    // VT_EMPTY and VT_NULL come back as written; an object id without an object, or without a
    // resolver, gives VT_EMPTY.
    void readVariant(std::u16string_view name, VARIANT& value, IGetObjectForId* objects) override;
    void readBool(std::u16string_view name, bool& value) override;
    void readDouble(std::u16string_view name, double& value) override;
    void readInt64(std::u16string_view name, int64_t& value) override;
    void readUInt32(std::u16string_view name, uint32_t& value) override;
    void readInt32(std::u16string_view name, int32_t& value) override;
    void readUInt16(std::u16string_view name, uint16_t& value) override;
    void readInt16(std::u16string_view name, int16_t& value) override;
    void readUInt8(std::u16string_view name, uint8_t& value) override;
    void readInt8(std::u16string_view name, int8_t& value) override;
    void readString(std::u16string_view name, NQLib500::SWCharString& value) override;

private:
    QEXmlWriter& writer() const;
    void beginElement(const QEPersistTag& tag, uint32_t id, uint16_t version, bool empty);
    void endElement();
    void writeInteger(std::u16string_view name, int64_t value);
    QEXmlReadRecord& topRead() const;
    // The next child element of the open record, which must have the name.
    QEXmlDomElement takeValue(std::u16string_view name);
    // The text of the next value converted to vt, a type whose values own nothing.
    VARIANT readNumber(std::u16string_view name, VARTYPE vt);

    QEXmlWriter* xmlWriter;
    std::unique_ptr<QEXmlDomDocument> domDocument;
};

#endif
