/*
 * Replays saved rowset data as a rowset. Creation opens the source, checks the outer record, turns
 * the column descriptions into a table and columns, and reads the first row; later moves read one
 * record each into rowValues. Reading goes through archive(), which belongs to the load helper
 * that openArchive() builds anew each time. The flag beforeRows tells readFirstRecord() whether
 * the archive still stands ahead of the rows or has to be opened again. The reading methods throw
 * QEException inside and turn it into an HRESULT before they return.
 */
#include "qepersistedrowset.h"

#include "qeassert.h"
#include "qeerrorraise.h"
#include "qeexception.h"
#include "qeloadhelper.h"
#include "qepersisterrors.h"
#include "qepersisthelpers.h"
#include "qerecordarchivebase.h"
#include "qerowsetcolumn.h"
#include "qerowsetdataformat.h"
#include "qetable.h"
#include "variantaccessors.h"

#include "atl/comobject.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <limits>
#include <new>
#include <string_view>

using NQLib500::SWCharString;
namespace Format = QERowsetDataFormat;

namespace {

// Whether a record read from the data is the tag's: by its id (binary) or its name (XML).
bool isTag(const QEPersistTag& found, const QEPersistTag& tag) noexcept {
    // A zero id and an empty name are excluded, so a record that was given neither matches no tag,
    // not even one whose own id is zero.
    return (found.id != 0 && found.id == tag.id) ||
           (found.name[0] != 0 && std::u16string_view(found.name) == tag.name);
}

// The tag of the next record, opened; its id and version are not needed.
QEPersistTag readRecordTag(QERecordArchiveBase& archive) {
    QEPersistTag tag{};
    uint32_t id = Format::kRecordId;
    uint16_t version = Format::kVersion;
    archive.readRecord(tag, id, version);
    return tag;
}

// Opens the next record, which must be the tag's (else E_FAIL, the record skipped).
void expectRecord(QERecordArchiveBase& archive, const QEPersistTag& tag) {
    uint32_t id = Format::kRecordId;
    uint16_t version = Format::kVersion;
    ExpectRecord(archive, tag, id, version);
}

// Meant for use inside a try block: readFirstRecord() and readRow() catch the exception and return
// it as an HRESULT.
[[noreturn]] void throwInvalidFormat() {
    throw QEException(kQEXmlInvalidFormat, kQEXmlInvalidFormatMessage);
}

} // namespace

CQEPersistedRowset::CQEPersistedRowset() noexcept = default;

// Defined here and not in the header, because destroying the unique_ptr needs the complete
// QELoadHelper, which the header only declares.
CQEPersistedRowset::~CQEPersistedRowset() = default;

HRESULT CQEPersistedRowset::raise(HRESULT hr, uint32_t messageId, int32_t line) const noexcept {
    return SetQEError(kSourceFile, line, hr, messageId, getQESession());
}

HRESULT CQEPersistedRowset::CreateInstance(CQEPersistedRowset** ppRowset, CQESession* session,
                                           const VARIANT* source, uint32_t format) noexcept {
    if (!ppRowset)
        return E_POINTER;
    *ppRowset = nullptr;
    CComObject<CQEPersistedRowset>* rowset = nullptr;
    if (FAILED(CComObject<CQEPersistedRowset>::CreateInstance(&rowset)) || !rowset)
        return E_OUTOFMEMORY;
    // References taken and dropped during the initialisation cannot end the rowset.
    rowset->InternalAddRef();
    HRESULT hr;
    // CreateInstance is noexcept, so a bad_alloc leaving it would end the process;
    // readColumnInfo() and createColumns() do not catch it themselves.
    try {
        hr = rowset->init(session, source, format);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // InternalRelease lowers the count without deleting, unlike Release. The object therefore
    // still exists for both outcomes: dispose on failure, or an AddRef that becomes the caller's
    // one reference.
    rowset->InternalRelease();
    if (FAILED(hr)) {
        rowset->loadHelper.reset();
        dispose(rowset);
        return hr;
    }
    rowset->AddRef();
    *ppRowset = rowset;
    return S_OK;
}

// The order matters: the stream position is noted before anything is read, the columns need the
// table made by readColumnInfo(), and reading a row needs the number of columns.
HRESULT CQEPersistedRowset::init(CQESession* session, const VARIANT* dataSource,
                                 uint32_t dataFormat) {
    bind(session, nullptr);
    if (dataSource) {
        const HRESULT copied = source.Copy(dataSource);
        if (FAILED(copied))
            return copied;
    }
    format = dataFormat;
    if (IUnknown* object = VariantIsObject(source) ? VariantGetInterface(source) : nullptr) {
        // An object that does not answer IStream is no error at this point; sourceStream just
        // stays null.
        if (SUCCEEDED(object->QueryInterface(IID_IStream,
                                             reinterpret_cast<void**>(&sourceStream)))) {
            LARGE_INTEGER none{};
            // Moving by 0 from the current place only reports the position. A stream handed over
            // at byte 128 is thus replayed from 128, not from 0.
            const HRESULT hr = sourceStream->Seek(none, STREAM_SEEK_CUR, &streamStart);
            if (FAILED(hr))
                return hr;
        }
    }
    HRESULT hr = openArchive();
    if (FAILED(hr))
        return hr;
    QE_ASSERT(loadHelper && loadHelper->getArchive());
    hr = readColumnInfo();
    if (FAILED(hr))
        return hr;
    hr = createColumns();
    if (FAILED(hr))
        return hr;
    // The result is not passed on: once the columns are built the rowset is made, and a failure to
    // read the first row shows in position (ROW_POS_INVALID) and lookupFoundNoRows.
    readFirstRecord();
    return S_OK;
}

// Throws when nothing is open, for instance after closeRowset(), so callers need a handler for
// QEException around it.
QERecordArchiveBase& CQEPersistedRowset::archive() const {
    QERecordArchiveBase* open = loadHelper ? loadHelper->getArchive() : nullptr;
    QE_ASSERT(open != NULL);
    if (!open)
        throw QEException(E_UNEXPECTED);
    return *open;
}

HRESULT CQEPersistedRowset::openArchive() {
    // The old load chain is let go before the source is opened again, and beforeRows stays false
    // unless the whole opening succeeds.
    loadHelper.reset();
    beforeRows = false;
    try {
        if (sourceStream) {
            // A stream read before stands at the end of the data: back to where it began.
            LARGE_INTEGER start{};
            // Seek reports an unsigned position but takes a signed offset, hence the conversion.
            start.QuadPart = int64_t(streamStart.QuadPart);
            const HRESULT hr = sourceStream->Seek(start, STREAM_SEEK_SET, nullptr);
            if (FAILED(hr))
                return hr;
        }
        SWCharString fileName;
        // Whichever of file name, stream and bytes does not apply stays empty or null; all three
        // go to the load helper.
        SAFEARRAY* bytes = nullptr;
        if (VariantIsString(source))
            fileName = VariantGetString(source);
        else if (VariantIsByteArray(source))
            bytes = VariantGetArray(source);
        loadHelper = std::make_unique<QELoadHelper>(getQESession());
        loadHelper->open(format, fileName, sourceStream, bytes);
        // The record is left open on purpose: the column descriptions and the rows are read from
        // inside it.
        expectRecord(archive(), Format::kRowset);
        beforeRows = true;
    } catch (const QEException& failure) {
        // Without the helper get_State() reports the rowset as closed, so a half-opened archive is
        // never taken for an open one.
        loadHelper.reset();
        return SetQEErrorFromException(failure, getQESession());
    } catch (const std::bad_alloc&) {
        loadHelper.reset();
        return raise(E_OUTOFMEMORY, 0, __LINE__);
    }
    return S_OK;
}

// Runs once, straight after openArchive(). Opening and ending must nest: each column record ends
// before the next begins, then the collection, then the info record. That leaves the archive just
// before the row data, with beforeRows still true.
HRESULT CQEPersistedRowset::readColumnInfo() {
    try {
        QERecordArchiveBase& in = archive();
        expectRecord(in, Format::kRowsetInfo);
        in.readString(Format::kName, tableName);
        const uint32_t count = in.readCollection(Format::kRowsetColumns);
        FieldDescriptors descriptors(count);
        for (uint32_t i = 0; i < count; ++i) {
            expectRecord(in, Format::kRowsetColumn);
            SWCharString name;
            SWCharString description;
            // Declared inside the loop, so that no value carries over from the previous column.
            int32_t dataType = Format::kUnknownDataType;
            int32_t fieldSize = 0;
            int32_t attributes = 0;
            int32_t precision = 0;
            in.readString(Format::kName, name);
            in.readString(Format::kDescription, description);
            in.readEnum(Format::kDataType, dataType, nullptr);
            in.readInt32(Format::kFieldSize, fieldSize);
            in.readInt32(Format::kAttributes, attributes);
            in.readInt32(Format::kPrecision, precision);
            DbFieldInfo& field = descriptors[i];
            // The descriptor holds plain pointers, while name and description end with this pass
            // of the loop, so it gets copies of its own.
            field.fieldName = DuplicateWideString(name.c_str());
            field.description = DuplicateWideString(description.c_str());
            if (!field.fieldName || !field.description)
                return E_OUTOFMEMORY;
            // A number outside the value types' range is no type the engine knows.
            if (dataType < 0 || dataType > Format::kUnknownDataType)
                dataType = Format::kUnknownDataType;
            // The cast comes after the range check: a saved -1 has become kUnknownDataType by now,
            // where a direct cast would give 4294967295.
            field.valueType = uint32_t(dataType);
            field.fieldSize = uint32_t(fieldSize);
            field.attributes = uint32_t(attributes);
            field.precision = uint32_t(precision);
            in.endReadRecord();
        }
        in.endReadCollection();
        in.endReadRecord();
        // A failure is thrown so that it is recorded by the same handler as the archive's own
        // errors.
        const HRESULT hr = buildRowsetTable(descriptors);
        if (FAILED(hr))
            throw QEException(hr);
    } catch (const QEException& failure) {
        return SetQEErrorFromException(failure, getQESession());
    }
    return S_OK;
}

HRESULT CQEPersistedRowset::createColumns() {
    QE_ASSERT(rowsetTable != NULL);
    if (!rowsetTable)
        return raise(E_UNEXPECTED, 0, 324);
    const HRESULT hr = addColumns();
    if (FAILED(hr))
        return hr;
    // Handles start at 1, which leaves 0 to mean "no column" in fetchColumnValue(). The first
    // column has handle 1 and reads rowValues[0].
    for (size_t i = 0; i < rowsetColumns.size(); ++i)
        rowsetColumns[i]->setBindingHandle(uintptr_t(i + 1));
    return S_OK;
}

// ---- Reading the rows -------------------------------------------------------------------

HRESULT CQEPersistedRowset::readFirstRecord() {
    // On the first saved row already: nothing to read.
    if (position == 1 && loadHelper && !beforeRows)
        return S_OK;
    invalidateRecord();
    try {
        // The archive cannot go backwards, so coming from a later row or from the end means
        // opening the data again.
        if (!beforeRows) {
            const HRESULT hr = openArchive();
            if (FAILED(hr)) {
                lookupFoundNoRows = true;
                position = ROW_POS_INVALID;
                return hr;
            }
        }
        QERecordArchiveBase& in = archive();
        QEPersistTag tag = readRecordTag(in);
        // On the first read readColumnInfo() has already consumed the column descriptions and the
        // row data comes next. After a reopening they come first again and are skipped, as the
        // columns already exist.
        if (isTag(tag, Format::kRowsetInfo)) {
            in.endReadRecord();
            tag = readRecordTag(in);
        }
        // Cleared before the checks below, so that after a failure here the next call opens the
        // data again instead of reading on from an unknown place.
        beforeRows = false;
        if (!isTag(tag, Format::kRowsetData)) {
            QE_ASSERT(false);
            throwInvalidFormat();
        }
        bool got = false;
        const HRESULT hr = readRow(got);
        if (FAILED(hr))
            throw QEException(hr);
        // Data without rows is a success: the method returns S_OK with position at
        // ROW_POS_INVALID.
        lookupFoundNoRows = !got;
        position = got ? 1 : ROW_POS_INVALID;
    } catch (const QEException& failure) {
        lookupFoundNoRows = true;
        position = ROW_POS_INVALID;
        return SetQEErrorFromException(failure, getQESession());
    }
    return S_OK;
}

HRESULT CQEPersistedRowset::readNextRecord(bool moveForward) {
    QE_ASSERT(moveForward);
    invalidateRecord();
    bool got = false;
    const HRESULT hr = readRow(got);
    if (FAILED(hr))
        return hr;
    // A failed read has returned above with position unchanged. Otherwise 1 becomes 2 and so on,
    // and the count stays at 2147483647 rather than overflow.
    if (!got)
        position = ROW_POS_PAST_END;
    else if (position >= 1 && position < std::numeric_limits<int32_t>::max())
        ++position;
    return S_OK;
}

// The end of the rows is not an error: it gives S_OK with got false, while a failed HRESULT means
// unreadable data.
HRESULT CQEPersistedRowset::readRow(bool& got) {
    got = false;
    try {
        // One value per column, sized on the first read and reused for later rows.
        if (rowValues.size() != rowsetColumns.size())
            rowValues.assign(rowsetColumns.size(), CComVariant());
        QERecordArchiveBase& in = archive();
        const QEPersistTag tag = readRecordTag(in);
        if (isTag(tag, Format::kRowsetDataEnd)) {
            bool eof = false;
            // Read only to get past the field; the end is known from the record's tag.
            in.readBool(Format::kEof, eof);
            in.endReadRecord();
            return S_OK;
        }
        if (!isTag(tag, Format::kRow)) {
            QE_ASSERT(false);
            throwInvalidFormat();
        }
        readRowValues(in);
        in.endReadRecord();
        got = true;
    } catch (const QEException& failure) {
        return SetQEErrorFromException(failure, getQESession());
    }
    return S_OK;
}

// Takes one value per column whatever the count says. With 5 columns and 3 saved values the last
// two become empty; saved values beyond the columns are not read.
void CQEPersistedRowset::readRowValues(QERecordArchiveBase& in) {
    const uint32_t count = in.readCollection(Format::kColumnValues);
    QE_ASSERT(count == rowValues.size());
    for (size_t i = 0; i < rowValues.size(); ++i) {
        CComVariant& value = rowValues[i];
        value.Clear();
        if (i < count)
            in.readVariant(Format::kColumnValue, value, nullptr);
    }
    in.endReadCollection();
}

// A null column gives ordinal 0 and is refused like one out of range, which also covers a call
// before any row was read. VariantCopy clears its target first, so value must be an initialised
// VARIANT.
HRESULT CQEPersistedRowset::fetchColumnValue(CQERowsetColumn* column, VARIANT* value) {
    const uintptr_t ordinal = column ? column->getBindingHandle() : 0;
    if (ordinal < 1 || ordinal > rowValues.size()) {
        QE_ASSERT(false);
        return raise(E_UNEXPECTED, 0, 674);
    }
    return VariantCopy(value, &rowValues[ordinal - 1]);
}

// ---- State, closing and deletion --------------------------------------------------------

HRESULT CQEPersistedRowset::get_State(QERowsetStateEnum* pState) {
    // The state is derived from the load helper rather than stored, so the rowset still counts as
    // open after its last row.
    if (!pState)
        return E_POINTER;
    *pState = loadHelper && loadHelper->getArchive() ? QERowsetOpen : QERowsetClosed;
    return S_OK;
}

// The source, table and columns are kept, so a later readFirstRecord() can open the data again.
// Closing twice does no harm.
HRESULT CQEPersistedRowset::closeRowset() {
    loadHelper.reset();
    beforeRows = false;
    return S_OK;
}

void CQEPersistedRowset::prepareForDeletion() {
    detachRowsetTable();
    CQERowsetBase::prepareForDeletion();
    closeRowset();
    releaseConnectionAndColumns();
}

HRESULT CQEPersistedRowset::BuildTableForRowset(IQETable** ppTable) {
    if (!ppTable)
        return E_POINTER;
    *ppTable = nullptr;
    if (!rowsetTable)
        return raise(E_FAIL, 0, 692);
    return CQESchemaRowsetBase::BuildTableForRowset(ppTable);
}
