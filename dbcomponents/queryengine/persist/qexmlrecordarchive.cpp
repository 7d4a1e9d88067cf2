/*
 * Writes persisted records as nested XML elements and reads them back from a parsed document.
 * Saving runs through beginElement, the value writers and endElement, with one stack entry per
 * open element so that the end tag gets the name its start tag had. Loading starts with
 * loadDocument; readRecord then opens an element and takeValue hands out its children in document
 * order. One record stack serves both directions, so the writer and topRead check the archive's
 * direction before they touch it. The text forms here and in QEXmlWriter depend on each other,
 * dates above all: what oleDateText writes, parseDateText must accept.
 */
#include "qexmlrecordarchive.h"

#include "igetidforobject.h"
#include "igetobjectforid.h"
#include "qeassert.h"
#include "qebase64.h"
#include "qeexception.h"
#include "qeistreamdatastream.h"
#include "qepersisterrors.h"
#include "qepersisthelpers.h"
#include "qexmlreadrecord.h"
#include "qexmlwriter.h"
#include "qexmlwriterecord.h"
#include "variantaccessors.h"

#include "win/objidl.h"
#include "win/oleauto.h"
#include "win/safearray.h"
#include "win/variant.h"
#include "zxdb_shared/datetimeshift.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

using NQLib500::SWCharString;

namespace {

// The one array type that has a name in the table. It is a constant expression because readVariant
// uses it as a case label.
constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

struct VtName {
    VARTYPE vt;
    std::u16string_view name;
};
// Searched from the front in both directions, so a type or a name entered twice would be found at
// its first entry only. The names are part of the saved form: a value saved under a spelling that
// is no longer here reads back as VT_EMPTY.
constexpr VtName kVtNames[] = {
    {VT_EMPTY, u"VT_EMPTY"},     {VT_NULL, u"VT_NULL"},       {VT_I2, u"VT_I2"},
    {VT_I4, u"VT_I4"},           {VT_R4, u"VT_R4"},           {VT_R8, u"VT_R8"},
    {VT_CY, u"VT_CY"},           {VT_DATE, u"VT_DATE"},       {VT_BSTR, u"VT_BSTR"},
    {VT_DISPATCH, u"VT_DISPATCH"}, {VT_ERROR, u"VT_ERROR"},   {VT_BOOL, u"VT_BOOL"},
    {VT_VARIANT, u"VT_VARIANT"}, {VT_UNKNOWN, u"VT_UNKNOWN"}, {VT_DECIMAL, u"VT_DECIMAL"},
    {VT_RECORD, u"VT_RECORD"},   {VT_I1, u"VT_I1"},           {VT_UI1, u"VT_UI1"},
    {VT_UI2, u"VT_UI2"},         {VT_UI4, u"VT_UI4"},         {VT_I8, u"VT_I8"},
    {VT_UI8, u"VT_UI8"},         {VT_INT, u"VT_INT"},         {VT_UINT, u"VT_UINT"},
    {kByteArray, u"VT_ARRAY_UI1"},
};
// An entry added or lost stops the build until the count here is changed as well.
static_assert(std::size(kVtNames) == 25);

// Reports content that does not fit what the reader asks for. Being noreturn, it lets callers such
// as takeValue go on after the check without an else branch.
[[noreturn]] void invalidFormat() {
    throw QEException(kQEXmlInvalidFormat, kQEXmlInvalidFormatMessage);
}

// Reports wrong use of the archive, such as ending a record when none is open, as distinct from a
// bad document.
[[noreturn]] void unexpected() {
    throw QEException(E_UNEXPECTED);
}

// The longest 64-bit texts, "-9223372036854775808" and "18446744073709551615", have 20 characters,
// so 24 are enough and the error code of to_chars needs no look. The digits are ASCII and widen to
// UTF-16 one by one.
template <class Integer>
SWCharString decimalText(Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    return SWCharString(std::u16string(digits, end));
}

// A number of decimal digits, with blanks around it, up to max; false for anything else.
bool parseUnsigned(std::u16string_view text, uint64_t max, uint64_t& value) {
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return false;
    uint64_t result = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        const uint64_t digit = uint64_t(c - u'0');
        // Tests for overflow before multiplying. With max 65535 and result 6553, the digit 5 gives
        // a limit of 65530 / 10 = 6553 and passes, while the digit 6 gives 65529 / 10 = 6552 and
        // is refused. A max below 9 could make the subtraction wrap; the callers pass UINT16_MAX
        // and UINT32_MAX.
        if (result > (max - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    // Stored on success alone, so a refused text leaves the caller's number as it was.
    value = result;
    return true;
}

// count digits at text[at...]; false when they are not all digits.
bool digitsAt(std::u16string_view text, size_t at, size_t count, int32_t& value) {
    // The length is tested before the text is indexed. When a later character is no digit, value
    // is left with the digits before it, so callers must not use it after false.
    if (text.size() < at + count)
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        value = value * 10 + (text[i] - u'0');
    }
    return true;
}

// The time text "hh:mm:ss", optionally "." with one to three digits of milliseconds, into value.
bool parseClockText(std::u16string_view text, DbDateTime& value) {
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    if (text.size() < 8 || !digitsAt(text, 0, 2, hour) || text[2] != u':' ||
        !digitsAt(text, 3, 2, minute) || text[5] != u':' || !digitsAt(text, 6, 2, second) ||
        hour > 23 || minute > 59 || second > 59)
        return false;
    SetDbTimeHMS(&value, hour, minute, second);
    if (text.size() > 8) {
        // What follows the eight clock characters and the point. It cannot wrap, as the text has
        // at least nine characters here; a text that ends in the point gives 0 and is refused.
        const size_t digits = text.size() - 9;
        int32_t fraction = 0;
        if (text[8] != u'.' || digits < 1 || digits > 3 || !digitsAt(text, 9, digits, fraction))
            return false;
        // Scales the fraction to milliseconds by its number of digits: ".5" is 5, then 50, then
        // 500, while ".05" is 5, then 50. Without this ".5" would read as 5 milliseconds.
        for (size_t i = digits; i < 3; ++i)
            fraction *= 10;
        value.nanoseconds = uint32_t(fraction) * 1000000u;
    }
    return true;
}

// The date text the writer writes: "yyyy-mm-dd", optionally " hh:mm:ss" and "." with one to
// three digits of the second's fraction, or a time of day without a date in the same clock
// form alone. The calendar is the driver date-time's, as the writer's, and no year shift
// applies: the date comes back as it went.
bool parseDateText(std::u16string_view text, DATE& date) {
    DbDateTime value{};
    // A text of ten characters does not reach parseClockText, so the time fields must already
    // stand for no time of day.
    value.seconds = 0;
    value.nanoseconds = 0;
    // A time of day without a date.
    if (text.size() >= 3 && text[2] == u':') {
        // A colon at index 2 tells the two forms apart, since a date has a digit of its year
        // there.
        value.julianDay = DbDateTime_NoDate;
        if (!parseClockText(text, value))
            return false;
        // The shift of 0 matches the one oleDateText passes when it writes; a different shift on
        // one side would move the date on each save and load.
        date = zxdb::dbDateTimeToOleDate(value, 0);
        return true;
    }
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    if (!digitsAt(text, 0, 4, year) || text.size() < 10 || text[4] != u'-' ||
        !digitsAt(text, 5, 2, month) || text[7] != u'-' || !digitsAt(text, 8, 2, day))
        return false;
    SetDbDateYMD(&value, int16_t(year), int16_t(month), int16_t(day));
    // A negative day number counts as no usable date. The false result sends readVariant on to the
    // OLE conversion.
    if (value.julianDay < 0)
        return false;
    // Beyond ten characters the rest must be one blank and a complete clock text. In "2024-03-05
    // 14:30:00.250" index 10 is the blank and "14:30:00.250" goes to parseClockText; trailing
    // characters make that fail.
    if (text.size() > 10 && (text[10] != u' ' || !parseClockText(text.substr(11), value)))
        return false;
    date = zxdb::dbDateTimeToOleDate(value, 0);
    return true;
}

// The caller owns the string and frees it, directly or by clearing the VARIANT it is put in. The
// length is passed on because a view need not end in a null.
BSTR allocText(std::u16string_view text) {
    BSTR made = SysAllocStringLen(text.data(), UINT(text.size()));
    if (!made)
        throw QEException(E_OUTOFMEMORY);
    return made;
}

// The text as a value of type vt, by the OLE Automation conversion; a text that does not
// convert: 231.
void convertText(std::u16string_view text, VARTYPE vt, VARIANT& value) {
    VARIANT source;
    VariantInit(&source);
    V_VT(&source) = VT_BSTR;
    V_BSTR(&source) = allocText(text);
    const HRESULT hr = VariantChangeType(&value, &source, 0, vt);
    // Cleared before the result is judged, so that neither throw below leaks the string.
    VariantClear(&source);
    // Lack of memory keeps its own code; reported as a format error it would blame the document.
    if (hr == E_OUTOFMEMORY)
        throw QEException(hr);
    if (FAILED(hr) || V_VT(&value) != vt)
        invalidFormat();
}

// The save id of the object in its text.
uint32_t objectIdOf(std::u16string_view text) {
    // A VT_I4 owns nothing, so id needs no VariantClear.
    VARIANT id;
    VariantInit(&id);
    convertText(text, VT_I4, id);
    return uint32_t(V_I4(&id));
}

// The caller owns the array. An empty text gives an array of no elements, not a null pointer.
SAFEARRAY* byteArrayOf(const SWCharString& text) {
    std::unique_ptr<BYTE[]> bytes;
    uint32_t count = 0;
    if (!text.isEmpty())
        Base64DecodeString(text.view(), bytes, count);
    // Made after the decoding, so a text that fails to decode leaves no array to destroy.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, count);
    if (!array)
        throw QEException(E_OUTOFMEMORY);
    // With an empty text bytes is still null, and memcpy must not get a null pointer. The new
    // array is known to nobody else, so its data is filled without locking it.
    if (count > 0)
        std::memcpy(array->pvData, bytes.get(), count);
    return array;
}

// The object saved under the id, with a reference, through the interface of its VARTYPE; null
// for id 0, an unknown id or no resolver.
IUnknown* resolvedObject(uint32_t id, IGetObjectForId* objects, VARTYPE vt) {
    IUnknown* object = id != 0 && objects ? objects->GetObjectForId(id) : nullptr;
    if (!object)
        return nullptr;
    // The reference handed on is the one QueryInterface adds; the pointer from GetObjectForId is
    // not released here.
    void* wanted = nullptr;
    if (FAILED(object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &wanted))) {
        QE_ASSERT(!"saved object without the interface of its value");
        return nullptr;
    }
    // Holds for both interfaces: IDispatch derives from IUnknown, so the pointer can be read as
    // either.
    return static_cast<IUnknown*>(wanted);
}

} // namespace

// The flag true makes the archive a saving one, which is what requireSaving and requireLoading
// test later.
QEXmlRecordArchive::QEXmlRecordArchive(QEXmlWriter& writer_) noexcept
    : QERecordArchiveBase(true), xmlWriter(&writer_) {}

QEXmlRecordArchive::QEXmlRecordArchive() noexcept : QERecordArchiveBase(false), xmlWriter(nullptr) {}

// The records go before the document whose elements they point at.
QEXmlRecordArchive::~QEXmlRecordArchive() { recordStack.clear(); }

// The view points at a string literal of the table, so it stays valid after the call.
std::u16string_view QEXmlRecordArchive::vtName(VARTYPE vt) noexcept {
    for (const VtName& entry : kVtNames)
        if (entry.vt == vt)
            return entry.name;
    return {};
}

VARTYPE QEXmlRecordArchive::vtByName(std::u16string_view name) noexcept {
    for (const VtName& entry : kVtNames)
        if (entry.name == name)
            return entry.vt;
    // A missing attribute reads the same way as an unknown name, and readVariant then returns an
    // empty value and does not fail.
    return VT_EMPTY;
}

// The writing methods get the writer through here, so the check of the direction stands in one
// place. They call it before they format a value or touch the record stack.
QEXmlWriter& QEXmlRecordArchive::writer() const {
    requireSaving();
    if (!xmlWriter)
        unexpected();
    return *xmlWriter;
}

// ---- writing

void QEXmlRecordArchive::beginElement(const QEPersistTag& tag, uint32_t id, uint16_t version,
                                      bool empty) {
    QEXmlWriter& out = writer();
    requireRoomForRecord();
    // The attributes hold views of these two texts, so both need to live until startElement has
    // returned.
    const SWCharString idText = decimalText(id);
    const SWCharString versionText = decimalText(version);
    QEXmlAttribute attributes[2];
    size_t count = 0;
    // An attribute is left out when readRecord would supply the same value by default. With id 7
    // and the first version the element gets the id alone; a collection of the first version gets
    // none.
    if (id != 0)
        attributes[count++] = {u"id", idText.view()};
    if (version != kFirstVersion)
        attributes[count++] = {u"schema", versionText.view()};
    auto record = std::make_unique<QEXmlWriteRecord>();
    record->version = version;
    // The record keeps its own copy of the name, because endElement needs it when the tag may be
    // gone.
    record->elementName = SWCharString(tag.name);
    record->empty = empty;
    // Still valid after the move below: that moves the pointer, while the record and its string
    // stay where they are.
    const std::u16string_view name = record->elementName.view();
    recordStack.push_back(std::move(record));
    out.startElement(name, QEXmlAttributes(attributes, count), empty);
}

void QEXmlRecordArchive::endElement() {
    QEXmlWriter& out = writer();
    if (recordStack.empty()) {
        QE_ASSERT(!recordStack.empty());
        unexpected();
    }
    // The cast holds because beginElement pushes no other kind of record and writer() has refused
    // a loading archive.
    const auto& record = static_cast<const QEXmlWriteRecord&>(*recordStack.back());
    // An empty element was closed by its start tag and did not deepen the indentation. It still
    // has a record, so that endCollection pairs with beginCollection in either case.
    if (!record.empty)
        out.endElement(record.elementName.view());
    // Last, since record refers to the object that this destroys.
    recordStack.pop_back();
}

void QEXmlRecordArchive::beginRecord(const QEPersistTag& tag, uint32_t id, uint16_t version) {
    beginElement(tag, id, version, false);
}

void QEXmlRecordArchive::endRecord() { endElement(); }

void QEXmlRecordArchive::beginCollection(const QEPersistTag& tag, uint32_t count,
                                         uint16_t version) {
    // The count is not saved; readCollection counts child elements. It only picks the empty form,
    // so after a count of 0 nothing may be written before endCollection.
    beginElement(tag, 0, version, count == 0);
}

void QEXmlRecordArchive::endCollection() { endElement(); }

void QEXmlRecordArchive::writeString(std::u16string_view name, const SWCharString& value) {
    writer().writeElement(name, value.view());
}

void QEXmlRecordArchive::writeBool(std::u16string_view name, bool value) {
    // Both words are ones that the OLE conversion to VT_BOOL in readBool understands.
    writer().writeElement(name, value ? u"true" : u"false");
}

void QEXmlRecordArchive::writeDouble(std::u16string_view name, double value) {
    QEXmlWriter& out = writer();
    out.writeElement(name, QEXmlWriter::formatDouble(value).view());
}

// The integer writers meet here because int64_t holds each of their ranges unchanged, 4294967295
// as well as -128. Widening also makes the 8-bit types print as numbers, not as characters.
void QEXmlRecordArchive::writeInteger(std::u16string_view name, int64_t value) {
    QEXmlWriter& out = writer();
    out.writeElement(name, decimalText(value).view());
}

void QEXmlRecordArchive::writeInt64(std::u16string_view name, int64_t value) {
    writeInteger(name, value);
}
void QEXmlRecordArchive::writeUInt32(std::u16string_view name, uint32_t value) {
    writeInteger(name, value);
}
void QEXmlRecordArchive::writeInt32(std::u16string_view name, int32_t value) {
    writeInteger(name, value);
}
void QEXmlRecordArchive::writeUInt16(std::u16string_view name, uint16_t value) {
    writeInteger(name, value);
}
void QEXmlRecordArchive::writeInt16(std::u16string_view name, int16_t value) {
    writeInteger(name, value);
}
void QEXmlRecordArchive::writeUInt8(std::u16string_view name, uint8_t value) {
    writeInteger(name, value);
}
void QEXmlRecordArchive::writeInt8(std::u16string_view name, int8_t value) {
    writeInteger(name, value);
}

void QEXmlRecordArchive::writeBytes(std::u16string_view name, const BYTE* bytes, uint32_t count) {
    QEXmlWriter& out = writer();
    // A null pointer is accepted for a count of 0.
    if (count > 0 && !bytes)
        throw QEException(E_POINTER);
    out.writeElement(name, Base64EncodeBuffer(bytes, count).view());
}

void QEXmlRecordArchive::writeVariant(std::u16string_view name, const VARIANT& value,
                                      IGetIdForObject* ids) {
    QEXmlWriter& out = writer();
    // A value held by reference is written as the value referred to, objects in it as id 0.
    const bool byReference = (value.vt & VT_BYREF) || value.vt == VT_VARIANT;
    // A borrowed view: value goes on owning the string, array or object, so v is not cleared.
    const VARIANT v = VariantViewValue(value);
    if (byReference)
        ids = nullptr;
    SWCharString text;
    switch (V_VT(&v)) {
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // A null object, or one without ids to ask, is written as 0, which resolvedObject turns
        // back into no object.
        text = decimalText(v.punkVal && ids ? ids->GetIdForObject(v.punkVal) : uint32_t(0));
        break;
    case VT_I8:
        // The 64-bit types are handled here because variantToText has no case for them and would
        // return an empty text.
        text = decimalText(V_I8(&v));
        break;
    case VT_UI8:
        text = decimalText(V_UI8(&v));
        break;
    case VT_ERROR:
        // Signed decimal: 0x80004005 is written as -2147467259, which readVariant converts as a
        // VT_I4.
        text = decimalText(V_ERROR(&v));
        break;
    default:
        text = QEXmlWriter::variantToText(v);
        break;
    }
    // The type after looking through references, so that it describes the text written. A type
    // outside the table gives an empty attribute value.
    const QEXmlAttribute vt{u"vt", vtName(V_VT(&v))};
    out.writeElement(name, text.view(), QEXmlAttributes(&vt, 1));
}

// ---- reading

void QEXmlRecordArchive::loadDocument(const VARIANT& source) {
    requireLoading();
    // The same order as in the destructor: open records hold elements of the document that the
    // next line destroys.
    recordStack.clear();
    domDocument.reset();
    // Kept in a local until the load has succeeded. When it throws, the archive has no document,
    // and a later readRecord reports the missing source instead of reading half a tree.
    auto document = std::make_unique<QEXmlDomDocument>(kMaxDocumentDepth);
    const VARIANT v = VariantViewValue(source);
    if (V_VT(&v) == VT_BSTR) {
        document->loadFile(SWCharString(VariantGetStringView(v)));
    } else if ((V_VT(&v) == VT_UNKNOWN || V_VT(&v) == VT_DISPATCH) && v.punkVal) {
        IStream* stream = nullptr;
        if (FAILED(v.punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) ||
            !stream)
            throw QEException(kQEXmlLoadFailed, kQEXmlLoadFailedMessage);
        QEIStreamDataStream input(stream);
        // Given back before the load starts, so a throw from loadStream cannot leak the reference
        // that QueryInterface added.
        stream->Release();
        document->loadStream(input);
    } else {
        throw QEException(kQEXmlLoadFailed, kQEXmlLoadFailedMessage);
    }
    domDocument = std::move(document);
}

// The direction is checked before the cast, since the stack of a saving archive holds records of
// another type. The reference is valid until that record is popped.
QEXmlReadRecord& QEXmlRecordArchive::topRead() const {
    requireLoading();
    if (recordStack.empty()) {
        QE_ASSERT(!recordStack.empty());
        unexpected();
    }
    return static_cast<QEXmlReadRecord&>(*recordStack.back());
}

void QEXmlRecordArchive::readRecord(QEPersistTag& tag, uint32_t& id, uint16_t& version) {
    requireLoading();
    // Set first, so that an absent or unreadable attribute leaves the default.
    id = 0;
    version = kFirstVersion;
    // Checked before the parent's cursor moves, so a refusal leaves the open record unchanged.
    if (recordStack.size() >= kMaxOpenRecords)
        invalidFormat();
    QEXmlDomElement element;
    if (!recordStack.empty()) {
        QEXmlReadRecord& parent = topRead();
        element = parent.nextChildNode;
        if (!element)
            invalidFormat();
        // The parent moves past the child before the child is read. Closing the child is then a
        // plain pop, however many of its own children were read.
        parent.nextChildNode = element.nextSibling();
    } else {
        if (!domDocument || !domDocument->isLoaded())
            throw QEException(kQENoSource, kQENoSourceMessage);
        // No cursor is kept at this level: with no record open, a call starts at the document
        // element again.
        element = domDocument->documentElement();
        if (!element)
            invalidFormat();
    }
    auto record = std::make_unique<QEXmlReadRecord>();
    uint64_t number = 0;
    // The text "70000" is beyond UINT16_MAX, so it is refused and version stays at kFirstVersion.
    if (parseUnsigned(element.attribute(u"schema"), UINT16_MAX, number)) {
        QE_ASSERT(number >= 1 && number <= 65534);
        version = uint16_t(number);
    }
    if (parseUnsigned(element.attribute(u"id"), UINT32_MAX, number))
        id = uint32_t(number);
    record->version = version;
    record->recordNode = element;
    record->nextChildNode = element.firstChild();
    recordStack.push_back(std::move(record));

    const std::u16string_view name = element.name();
    // A longer name is cut. The terminator then lands at index kMaxNameLength, so tag.name must
    // have room for one character more than that.
    const size_t n = std::min(name.size(), QEPersistTag::kMaxNameLength);
    std::copy_n(name.data(), n, tag.name);
    tag.name[n] = u'\0';
    // The document carries names alone, so the numeric id of a tag is given as 0.
    tag.id = 0;
}

void QEXmlRecordArchive::endReadRecord() {
    // Called for its checks: it throws when the archive is saving or no record is open. Children
    // that were not read are passed over without an error.
    topRead();
    recordStack.pop_back();
}

uint32_t QEXmlRecordArchive::readCollection(const QEPersistTag& tag) {
    uint32_t id = 0;
    uint16_t version = 0;
    ExpectRecord(*this, tag, id, version);
    // ExpectRecord leaves the collection's record open, so topRead is that record, and
    // endReadCollection must follow. The count is right as long as each item was written as one
    // child element.
    return topRead().recordNode.childCount();
}

void QEXmlRecordArchive::endReadCollection() { endReadRecord(); }

QEXmlDomElement QEXmlRecordArchive::takeValue(std::u16string_view name) {
    QEXmlReadRecord& record = topRead();
    const QEXmlDomElement element = record.nextChildNode;
    if (!element)
        invalidFormat();
    // The cursor moves before the name is compared, so after a mismatch the element has been used
    // up. With children a and b, asking for a leaves the cursor at b; asking then for c throws
    // with no child left.
    record.nextChildNode = element.nextSibling();
    if (element.name() != name)
        invalidFormat();
    return element;
}

VARIANT QEXmlRecordArchive::readNumber(std::u16string_view name, VARTYPE vt) {
    const SWCharString text = takeValue(name).text();
    VARIANT value;
    VariantInit(&value);
    // The conversion also checks the range: "300" asked for as a VT_UI1 overflows and ends in
    // invalidFormat.
    convertText(text.view(), vt, value);
    return value;
}

void QEXmlRecordArchive::readString(std::u16string_view name, SWCharString& value) {
    value = takeValue(name).text();
}

void QEXmlRecordArchive::readBool(std::u16string_view name, bool& value) {
    // OLE's true is -1, so the test is against 0 and not against 1.
    value = readNumber(name, VT_BOOL).boolVal != 0;
}

void QEXmlRecordArchive::readDouble(std::u16string_view name, double& value) {
    value = readNumber(name, VT_R8).dblVal;
}

void QEXmlRecordArchive::readInt64(std::u16string_view name, int64_t& value) {
    value = readNumber(name, VT_I8).llVal;
}

void QEXmlRecordArchive::readUInt32(std::u16string_view name, uint32_t& value) {
    value = readNumber(name, VT_UI4).ulVal;
}

void QEXmlRecordArchive::readInt32(std::u16string_view name, int32_t& value) {
    value = readNumber(name, VT_I4).lVal;
}

void QEXmlRecordArchive::readUInt16(std::u16string_view name, uint16_t& value) {
    value = readNumber(name, VT_UI2).uiVal;
}

void QEXmlRecordArchive::readInt16(std::u16string_view name, int16_t& value) {
    value = readNumber(name, VT_I2).iVal;
}

void QEXmlRecordArchive::readUInt8(std::u16string_view name, uint8_t& value) {
    value = readNumber(name, VT_UI1).bVal;
}

void QEXmlRecordArchive::readInt8(std::u16string_view name, int8_t& value) {
    // Whether a plain char is signed depends on the platform; the cast makes it signed on any of
    // them.
    value = int8_t(readNumber(name, VT_I1).cVal);
}

void QEXmlRecordArchive::readBytes(std::u16string_view name, std::unique_ptr<BYTE[]>& bytes,
                                   uint32_t& count) {
    // Cleared first and filled last, so a missing element or a text that does not decode leaves
    // null and 0, not the bytes from before the call.
    bytes.reset();
    count = 0;
    const SWCharString text = takeValue(name).text();
    if (text.isEmpty())
        return;
    std::unique_ptr<BYTE[]> decoded;
    uint32_t decodedCount = 0;
    Base64DecodeString(text.view(), decoded, decodedCount);
    // A text that decodes to nothing gives the same null and 0 as an empty text.
    if (decodedCount == 0)
        return;
    bytes = std::move(decoded);
    count = decodedCount;
}

void QEXmlRecordArchive::readVariant(std::u16string_view name, VARIANT& value,
                                     IGetObjectForId* objects) {
    requireLoading();
    QE_ASSERT(value.vt == VT_EMPTY);
    // Frees what value holds before it is overwritten below. The caller must therefore pass an
    // initialised VARIANT.
    if (value.vt != VT_EMPTY)
        VariantClear(&value);
    const QEXmlDomElement element = takeValue(name);
    const VARTYPE vt = vtByName(element.attribute(u"vt"));
    const SWCharString text = element.text();
    // Built apart from value, which stays VT_EMPTY when a conversion throws.
    VARIANT read;
    VariantInit(&read);
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        // The type says everything here; a text in the element is ignored.
        V_VT(&read) = vt;
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (IUnknown* object = resolvedObject(objectIdOf(text.view()), objects, vt)) {
            read.punkVal = object;
            V_VT(&read) = vt;
        }
        break;
    case kByteArray:
        V_ARRAY(&read) = byteArrayOf(text);
        V_VT(&read) = kByteArray;
        break;
    case VT_BSTR:
        V_BSTR(&read) = allocText(text.view());
        V_VT(&read) = VT_BSTR;
        break;
    case VT_ERROR:
        // Written as its code: the OLE conversion gives an error code no text.
        convertText(text.view(), VT_I4, read);
        // Only the type changes: the error code lies in the same bytes of the VARIANT as the VT_I4
        // just converted.
        V_VT(&read) = VT_ERROR;
        break;
    case VT_DATE:
        // The date is stored while the type is still VT_EMPTY, and the type follows on success.
        // After a refusal read is therefore still an empty value for the conversion below.
        if (parseDateText(text.view(), V_DATE(&read))) {
            V_VT(&read) = VT_DATE;
            break;
        }
        // For date texts in another form than the writer's. When this fails too, convertText
        // throws.
        convertText(text.view(), VT_DATE, read);
        break;
    default:
        convertText(text.view(), vt, read);
        break;
    }
    // A plain copy that passes the string, array or object on to the caller; clearing read here
    // would free it under value.
    value = read;
}
