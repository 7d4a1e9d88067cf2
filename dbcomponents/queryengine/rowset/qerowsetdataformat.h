// The records of saved rowset data, as Encapsulate writes them and the persisted rowset reads
// them back: one "Rowset" record holding an optional "RowsetInfo" (the rowset's Name and one
// "RowsetColumn" per column in the collection "RowsetColumns") and an optional "RowsetData"
// (one "Row" per written row, each with its values in the collection "ColumnValues", then
// "RowsetDataEnd" with whether the rowset stood at its end). Every record is opened with id 0
// and every record and collection carries the first version.
#ifndef ZXQE_ROWSET_QEROWSETDATAFORMAT_H
#define ZXQE_ROWSET_QEROWSETDATAFORMAT_H

#include "qepersisttag.h"
#include "qerecordarchivebase.h"

#include <cstdint>

namespace QERowsetDataFormat {

inline constexpr const QEPersistTag& kRowset = kQETagRowset;
inline constexpr const QEPersistTag& kRowsetInfo = kQETagRowsetInfo;
inline constexpr const QEPersistTag& kRowsetColumns = kQETagRowsetColumns;
inline constexpr const QEPersistTag& kRowsetColumn = kQETagRowsetColumn;
inline constexpr const QEPersistTag& kRowsetData = kQETagRowsetData;
inline constexpr const QEPersistTag& kRow = kQETagRow;
inline constexpr const QEPersistTag& kColumnValues = kQETagColumnValues;
inline constexpr const QEPersistTag& kRowsetDataEnd = kQETagRowsetDataEnd;

inline constexpr uint32_t kRecordId = 0;
inline constexpr uint16_t kVersion = QERecordArchiveBase::kFirstVersion;

// The named values.
inline constexpr char16_t kName[] = u"Name";
inline constexpr char16_t kDescription[] = u"Description";
inline constexpr char16_t kDataType[] = u"DataType";
inline constexpr char16_t kFieldSize[] = u"FieldSize";
inline constexpr char16_t kAttributes[] = u"Attributes";
inline constexpr char16_t kPrecision[] = u"Precision";
inline constexpr char16_t kColumnValue[] = u"ColumnValue";
inline constexpr char16_t kEof[] = u"EOF";

// The DataType read and written when a field has none (QEUnknownValue).
inline constexpr int32_t kUnknownDataType = 255;

} // namespace QERowsetDataFormat

#endif
