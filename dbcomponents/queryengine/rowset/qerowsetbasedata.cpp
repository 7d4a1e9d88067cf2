// The rowset base's saved data: the records that Encapsulate writes through an archive.
#include "qerowsetbase.h"

#include "bstrtext.h"
#include "qeexception.h"
#include "qerecordarchivebase.h"
#include "qerowsetdataformat.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqefield.h"
#include "iqerowsetcolumns.h"
#include "win/oleauto.h"

#include <vector>

using NQLib500::SWCharString;
namespace Format = QERowsetDataFormat;

namespace {

// A text property of the field; empty when the getter fails.
SWCharString fieldText(IQEField* field, HRESULT (STDMETHODCALLTYPE IQEField::*getter)(BSTR*)) {
    // The getter hands over a BSTR that this helper owns, so it is freed on both paths.
    // SysFreeString accepts null, which covers a getter that fails without setting the text.
    BSTR text = nullptr;
    SWCharString value;
    if (SUCCEEDED((field->*getter)(&text)))
        value.assign(BstrView(text));
    SysFreeString(text);
    return value;
}

// A number property of the field; 0 when the getter fails.
int32_t fieldNumber(IQEField* field, HRESULT (STDMETHODCALLTYPE IQEField::*getter)(LONG*)) {
    LONG number = 0;
    return SUCCEEDED((field->*getter)(&number)) ? int32_t(number) : 0;
}

// Writes one column description. A property that can't be read becomes an empty text, a 0 or the
// unknown data type instead of an error, so one bad property doesn't stop the save. The writes
// keep a fixed order between beginRecord and endRecord.
void writeColumnInfo(QERecordArchiveBase& archive, IQEField* field) {
    archive.beginRecord(Format::kRowsetColumn, Format::kRecordId, Format::kVersion);
    archive.writeString(Format::kName, fieldText(field, &IQEField::get_Name));
    archive.writeString(Format::kDescription, fieldText(field, &IQEField::get_Description));
    QEValueTypeEnum dataType = QEUnknownValue;
    if (FAILED(field->get_DataType(&dataType)))
        dataType = QEValueTypeEnum(Format::kUnknownDataType);
    archive.writeEnum(Format::kDataType, int32_t(dataType), nullptr);
    archive.writeInt32(Format::kFieldSize, fieldNumber(field, &IQEField::get_FieldSize));
    archive.writeInt32(Format::kAttributes, fieldNumber(field, &IQEField::get_Attributes));
    archive.writeInt32(Format::kPrecision, fieldNumber(field, &IQEField::get_Precision));
    archive.endRecord();
}

} // namespace

HRESULT CQERowsetBase::writeRowsetData(QERecordArchiveBase& archive, bool includeSchema,
                                       bool includeData, int32_t nRows) {
    // The columns are all collected before the first beginRecord, so a failure up to that point
    // returns with nothing written to the archive.
    CComPtr<IQERowsetColumns> collection;
    HRESULT hr = get_Columns(&collection);
    if (FAILED(hr))
        return hr;
    if (!collection)
        return E_UNEXPECTED;
    LONG count = 0;
    hr = collection->get_Count(&count);
    if (FAILED(hr))
        return hr;
    // A count of zero or below gives an empty vector. The references held here keep the columns
    // alive while the rows are moved through.
    std::vector<CComPtr<IQERowsetColumn>> columns(size_t(count > 0 ? count : 0));
    for (size_t i = 0; i < columns.size(); ++i) {
        hr = collection->get_Item(CComVariant(int32_t(i)), &columns[i]);
        if (FAILED(hr))
            return hr;
        if (!columns[i])
            return E_UNEXPECTED;
    }
    // This one count heads both the column descriptions and the values of each row, and both loops
    // walk the same vector, so the n-th value of a row belongs to the n-th description.
    const uint32_t nColumns = uint32_t(columns.size());

    archive.beginRecord(Format::kRowset, Format::kRecordId, Format::kVersion);
    if (includeSchema) {
        archive.beginRecord(Format::kRowsetInfo, Format::kRecordId, Format::kVersion);
        archive.writeString(Format::kName, GetRowsetName(rowsetFace()));
        archive.beginCollection(Format::kRowsetColumns, nColumns, Format::kVersion);
        for (IQERowsetColumn* column : columns) {
            CComPtr<IQEField> field;
            hr = column->get_Field(&field);
            if (SUCCEEDED(hr) && !field)
                hr = E_UNEXPECTED;
            if (FAILED(hr))
                return hr;
            writeColumnInfo(archive, field);
        }
        archive.endCollection();
        archive.endRecord();
    }
    if (includeData) {
        archive.beginRecord(Format::kRowsetData, Format::kRecordId, Format::kVersion);
        int32_t written = 0;
        // An nRows below 1 sets no limit. With nRows = 2 the tests see written as 0 and 1, write
        // two rows and stop at 2; a rowset already at its end writes no row, only the end record.
        while (!isEOF() && (nRows < 1 || written < nRows)) {
            archive.beginRecord(Format::kRow, Format::kRecordId, Format::kVersion);
            archive.beginCollection(Format::kColumnValues, nColumns, Format::kVersion);
            for (IQERowsetColumn* column : columns) {
                // A value that can't be read is written as an empty variant. Skipping it would
                // leave the row with fewer values than the nColumns announced by beginCollection.
                CComVariant value;
                if (FAILED(column->get_Value(&value)))
                    value.Clear();
                archive.writeVariant(Format::kColumnValue, value, nullptr);
            }
            archive.endCollection();
            archive.endRecord();
            ++written;
            // The move follows each written row, so after a limited save the rowset stands on the
            // first row not yet written and a further call goes on from there.
            hr = rowsetFace()->MoveNext();
            if (FAILED(hr))
                throw QEException(hr);
        }
        // The end record is written after the last move: its flag is false when the row limit
        // stopped the loop with a record still current, and true when the rows ran out.
        archive.beginRecord(Format::kRowsetDataEnd, Format::kRecordId, Format::kVersion);
        archive.writeBool(Format::kEof, isEOF());
        archive.endRecord();
        archive.endRecord();
    }
    archive.endRecord();
    return S_OK;
}
