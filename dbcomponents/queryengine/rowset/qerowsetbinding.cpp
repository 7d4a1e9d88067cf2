// CQERowset: its columns, the table that presents it, and the binding of the columns to the
// driver's fields, optionally into buffers of the client's.
#include "qerowset.h"

#include "collectioniter.h"
#include "dbdll.h"
#include "dberrorinfo.h"
#include "driverlistfixups.h"
#include "qeassert.h"
#include "qeclientbindinginfo.h"
#include "qeconnection.h"
#include "qeerrorraise.h"
#include "qelogging.h"
#include "qequerycollectors.h"
#include "qequeryinfo.h"
#include "qerowsetcolumn.h"
#include "qerowsetcolumns.h"
#include "qetable.h"

#include "nqlib/swcharstringconv.h"
#include "win/safearray.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <algorithm>
#include <map>
#include <new>
#include <string>

using NQLib500::SWCharString;

namespace {

// The largest repeat number a "Name(n)" field name may carry.
constexpr uint64_t kMaxNameIndex = 429496729;

// Memo and blob values are the long ones. buildColumns moves their columns behind the others for a
// query on tables.
bool isLongValue(QEValueTypeEnum type) noexcept {
    return type == QEMemoValue || type == QEBlobValue;
}

// Whether the file name of the driver module (without its folder) is the name, without regard
// to case.
bool moduleIs(const SWCharString& module, std::u16string_view fileName) {
    // Both slash kinds end the folder part, and only the text after the last one is compared. A
    // name without a folder is compared whole.
    std::u16string_view name = module.view();
    const size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string_view::npos)
        name.remove_prefix(slash + 1);
    return SWCharString::equalsNoCase(name, fileName);
}

// The driver's name for the n-th repeat of a field name, "Name(n)" with n a decimal number
// other than 0: the base name and n; false for any other name.
bool splitRepeatedName(std::u16string_view name, std::u16string_view& base, uint32_t& index) {
    // The shortest name accepted has four characters, such as "a(1)". The last character must be
    // the closing bracket, so "Total(2) net" is not split.
    if (name.size() < 4 || name.back() != u')')
        return false;
    // For "Amount(2)" open is 6 and close is 8, so the digits are the one character at 7, the base
    // is "Amount" and the index 2. Searching from the end keeps earlier brackets in the base:
    // "Sum(x)(3)" gives "Sum(x)" and 3. Empty brackets fail the second test.
    const size_t open = name.rfind(u'(');
    const size_t close = name.rfind(u')');
    if (open == std::u16string_view::npos || close <= open + 1)
        return false;
    uint64_t number = 0;
    const SWCharString digits(name.substr(open + 1, close - open - 1));
    if (!NQLib500::SWCharStringConv::toUInt64(digits.c_str(), number, kMaxNameIndex) || number == 0)
        return false;
    // The base is a view into the caller's name, not a copy, so it is good only while that name
    // lives. Both outputs are written only when the split succeeds.
    base = name.substr(0, open);
    index = uint32_t(number);
    return true;
}

// A field-binding record whose name is freed with it.
struct BindingRecord : DbClientBinding {
    BindingRecord() = default;
    BindingRecord(const BindingRecord&) = delete;
    BindingRecord& operator=(const BindingRecord&) = delete;
    ~BindingRecord() { FreeDbBuffer(this); }
    // The text may be a prefix of a longer name, so it is first copied into a terminated string.
    // The binding kind is saved and put back, which leaves the caller's choice in force whatever
    // SetDbBindingString writes there. A name that is still null afterwards is treated as a failed
    // allocation, which bindToField catches.
    void setName(std::u16string_view text) {
        const SWCharString copy(text);
        const uint32_t kind = bindingKind;
        SetDbBindingString(this, copy.c_str());
        bindingKind = kind;
        if (!fieldName)
            throw std::bad_alloc();
    }
};

} // namespace

// ---- Columns --------------------------------------------------------------------------------

HRESULT CQERowset::addColumn(IQEField* field) {
    // The new column becomes a child of this rowset and goes to the end of rowsetColumns.
    if (!field)
        return raise(E_INVALIDARG, 0, __LINE__);
    return CQERowsetColumn::AppendTo(rowsetColumns, *this, getQESession(), this, field);
}

// Makes one column for each required field of the query and then orders rowsetColumns by query
// type. It must run once, on an empty list. The order matters to bindColumns, which takes a
// column's ordinal from its place in this list.
HRESULT CQERowset::buildColumns() {
    QE_ASSERT(rowsetColumns.empty());
    QE_ASSERT(queryInfo != NULL);
    std::vector<CComPtr<IQEField>> required;
    HRESULT hr = queryInfo->getRequiredFieldList(required, false);
    if (FAILED(hr))
        return hr;
    for (IQEField* field : required) {
        hr = addColumn(field);
        if (FAILED(hr))
            return hr;
    }
    // A query without required fields succeeds with no columns, and no ordering by type is needed.
    if (required.empty())
        return S_OK;
    const uint32_t queryType = queryInfo->getQueryType();
    if (queryType == QueryType_Tables) {
        // Callers see the columns in the order of the required fields; the driver gets memo and
        // blob fields last.
        collectionColumns = rowsetColumns;
        // Setting the flag here stops get_Columns from replacing the saved order with the
        // reordered list. With fields A (memo), B, C (blob), D the collection stays A, B, C, D
        // while rowsetColumns becomes B, D, A, C; the stable partition keeps the order within each
        // group.
        collectionBuilt = true;
        std::stable_partition(
            rowsetColumns.begin(), rowsetColumns.end(),
            [](CQERowsetColumn* column) { return !isLongValue(column->getValueType()); });
    } else if (queryType == QueryType_StoredProcedure) {
        // The columns of a stored procedure are put in the order of the procedure's own fields.
        // The first collected table must therefore be a stored procedure that can list its fields;
        // anything else ends in E_UNEXPECTED.
        QETableList tables;
        hr = CollectQueryTables(queryInfo, tables, true);
        if (FAILED(hr))
            return hr;
        CComPtr<IQEFields> procedureFields;
        QETableTypeEnum tableType = QETableType_BaseTable;
        if (tables.empty() || FAILED(tables.front()->get_Type(&tableType)) ||
            tableType != QETableType_StoredProc ||
            FAILED(tables.front()->get_Fields(&procedureFields)) || !procedureFields)
            return raise(E_UNEXPECTED, 0, __LINE__);
        std::map<SWCharString, int32_t> positions;
        int32_t next = 0;
        // The counter advances even for a field whose name can't be read, so later fields keep
        // their true positions. For a name that occurs twice, emplace keeps the first position.
        for (CollectionIter<IQEField> it(procedureFields.p); it.current(); it.next()) {
            BSTR fieldName = nullptr;
            if (SUCCEEDED(it.current()->get_Name(&fieldName)) && fieldName)
                positions.emplace(
                    SWCharString(std::u16string_view(fieldName, SysStringLen(fieldName))), next);
            SysFreeString(fieldName);
            ++next;
        }
        // A column whose name is not among the procedure's fields counts as position 0 and sorts
        // level with the first field. The stable sort leaves columns of equal position in the
        // order they had.
        auto positionOf = [&](CQERowsetColumn* column) {
            const auto found = positions.find(column->getFieldName());
            return found == positions.end() ? 0 : found->second;
        };
        std::stable_sort(
            rowsetColumns.begin(), rowsetColumns.end(),
            [&](CQERowsetColumn* a, CQERowsetColumn* b) { return positionOf(a) < positionOf(b); });
    }
    return S_OK;
}

// Takes the columns from the open driver rowset instead of from a query. The driver's handle must
// already be set. Columns that exist are left alone, so repeated calls add nothing.
HRESULT CQERowset::buildColumnsFromRowset() {
    if (!rowsetColumns.empty())
        return S_OK;
    QE_ASSERT(dllRowsetHandle != NULL);
    HRESULT hr = ensureRowsetTable(false);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEFields> fields;
    hr = rowsetTable->get_Fields(&fields);
    if (FAILED(hr))
        return hr;
    return CQERowsetColumn::AppendForFields(rowsetColumns, *this, getQESession(), this, fields);
}

// Creates the table that presents the rowset, once; later calls keep the first table whatever
// fromColumns says. With fromColumns no field list is handed over, otherwise the driver is asked
// to describe its fields. The command text goes along only for a command text query and is empty
// for others.
HRESULT CQERowset::ensureRowsetTable(bool fromColumns) {
    if (rowsetTable)
        return S_OK;
    const SWCharString commandText = queryInfo && queryInfo->getQueryType() == QueryType_CommandText
                                         ? queryInfo->getCommandText()
                                         : SWCharString();
    HRESULT hr = S_OK;
    if (fromColumns) {
        hr = CQETable::CreateForRowset(&rowsetTable, getQESession(), connection, rowsetFace(),
                                       commandText, nullptr);
    } else {
        DbRecordList<DbFieldInfo> fields;
        DbErrorInfo* chain = nullptr;
        const DbResult result = dbDll->fetchRowsetFields(dllRowsetHandle, fields, &chain);
        if (result != 0)
            return raiseDriver(result, chain, __LINE__);
        // Unnamed fields get their names before duplicates are resolved, so the given names take
        // part in the check for uniqueness too.
        NameUnnamedDbFields(fields);
        MakeDbFieldNamesUnique(fields);
        // The list is built from plain pointers into the records that fields owns, so fields has
        // to stay alive until CreateForRowset has returned.
        std::vector<const DbFieldInfo*> pointers;
        pointers.reserve(fields.size());
        for (const DbRecordPtr<DbFieldInfo>& field : fields)
            pointers.push_back(field.get());
        const QEFieldInfoList list(pointers);
        hr = CQETable::CreateForRowset(&rowsetTable, getQESession(), connection, rowsetFace(),
                                       commandText, &list);
    }
    if (FAILED(hr))
        return hr;
    // The table is tied to the rowset only after it was created successfully.
    addChild(rowsetTable);
    return S_OK;
}

// Returns the one table of this rowset, creating it from the columns if there is none yet. The
// caller receives a reference of its own and must release it.
HRESULT CQERowset::BuildTableForRowset(IQETable** ppTable) {
    if (!ppTable)
        return E_POINTER;
    *ppTable = nullptr;
    if (!rowsetTable) {
        const HRESULT hr = ensureRowsetTable(true);
        if (FAILED(hr))
            return hr;
    }
    if (!rowsetTable)
        return raise(E_FAIL, 0, __LINE__);
    IQETable* face = rowsetTable;
    face->AddRef();
    *ppTable = face;
    return S_OK;
}

// The column list is fixed at the first successful call and used for every later collection. For a
// query on tables buildColumns has already saved it in field order; in the other cases it is a
// copy of rowsetColumns as they stand now.
HRESULT CQERowset::get_Columns(IQERowsetColumns** ppColumns) {
    if (!ppColumns)
        return E_POINTER;
    *ppColumns = nullptr;
    if (!collectionBuilt) {
        if (rowsetColumns.empty() && queryInfo) {
            const HRESULT hr = buildColumns();
            if (FAILED(hr))
                return hr;
        }
        if (!collectionBuilt) {
            collectionColumns = rowsetColumns;
            collectionBuilt = true;
        }
    }
    // Each collection holds a reference on the rowset, so that the columns it lists live as
    // long as it does.
    CQERowsetColumns* columns = nullptr;
    const HRESULT hr =
        CQERowsetColumns::CreateInstance(&columns, getQESession(), collectionColumns, rowsetFace());
    if (FAILED(hr))
        return hr;
    if (!columns)
        return raise(E_UNEXPECTED, 0, __LINE__);
    *ppColumns = columns;
    return S_OK;
}

// ---- Binding --------------------------------------------------------------------------------

HRESULT CQERowset::bindColumns() {
    if (validColumnBindings)
        return S_OK;
    const bool byName = !queryInfo || queryInfo->getQueryType() != QueryType_Tables;
    uint32_t ordinal = 0;
    for (CQERowsetColumn* column : rowsetColumns) {
        // Counted before the skip below, so that bound columns still take up their number. If the
        // first of three columns is already bound, the others get 2 and 3.
        ++ordinal;
        // A column that took over the binding of the column it replaced stays bound.
        if (column->getBindingHandle() != 0)
            continue;
        HRESULT hr = bindToField(column, byName, ordinal);
        if (FAILED(hr) && byName) {
            // The names given to unnamed fields ("Expr1000" ...) are not the driver's: such a
            // field is bound by its ordinal.
            const SWCharString fieldName = column->getFieldName();
            // Eight characters starting with "Expr1" leave three more, as in "Expr1002". If such a
            // column is third in the list, it is tried again with ordinal 3. Other names keep the
            // error of the first attempt.
            if (fieldName.length() == 8 && fieldName.startsWith(u"Expr1"))
                hr = bindToField(column, false, ordinal);
        }
        if (FAILED(hr)) {
            unbindColumns();
            return hr;
        }
    }
    validColumnBindings = true;
    return S_OK;
}

// Makes one driver binding and records it in the column, which must not have one yet. The column
// is changed only after the driver has accepted, so a failure leaves it unbound. The record and
// its name are freed on every way out.
HRESULT CQERowset::bindToField(CQERowsetColumn* column, bool byName, uint32_t ordinal) {
    QE_ASSERT(column->getBindingHandle() == 0);
    try {
        BindingRecord record;
        record.bindingKind = byName ? DbBinding_ByName : DbBinding_ByOrdinal;
        const SWCharString fieldName = column->getFieldName();
        std::u16string_view baseName;
        uint32_t nameIndex = 0;
        bool split = false;
        if (byName) {
            QE_ASSERT(!fieldName.isEmpty());
            // For most drivers "Amount(2)" is sent as the name "Amount" with index 2. The one
            // module named here gets the name whole with index 0.
            split = !moduleIs(dbDll->getDllName(), u"zxdb_zolvane.dll") &&
                    splitRepeatedName(fieldName.view(), baseName, nameIndex);
            record.setName(split ? baseName : fieldName.view());
            record.nameIndex = split ? nameIndex : 0;
        } else {
            QE_ASSERT(ordinal != 0);
            record.ordinal = ordinal;
        }
        if (!bindingInfos.empty() && driverTakesClientBuffers()) {
            CQEClientBindingInfo* info = nullptr;
            // The client's buffers are looked up by the full field name, not by the split base
            // name. Finding none is not an error: the record then simply offers no buffer.
            const HRESULT hr = findBindingInfo(fieldName, info);
            if (FAILED(hr))
                return hr;
            if (info) {
                record.bufferLocation = info->getBufLocation();
                record.bufferSize = info->getBufSize();
                record.bufferType = uint32_t(info->getBufType());
            }
        }
        uint16_t usesClientBuffer = 0;
        DbFieldBinding binding = nullptr;
        DbErrorInfo* chain = nullptr;
        DbResult result =
            dbDll->bindToField(dllRowsetHandle, &record, &usesClientBuffer, &binding, &chain);
        // The driver refused the split form, so the brackets may belong to the real name. The
        // first error chain is released before the second call reuses the variable, and the name
        // is sent whole with index 0.
        if (result == DbErr_BindNameNotAccepted && split) {
            ReleaseDbErrorInfo(chain);
            record.setName(fieldName.view());
            record.nameIndex = 0;
            result =
                dbDll->bindToField(dllRowsetHandle, &record, &usesClientBuffer, &binding, &chain);
        }
        if (result != 0)
            return raiseDriver(result, chain, __LINE__);
        if (!bindingInfos.empty() && IsLoggingLevelEnabled(kBindingTraceLevel)) {
            const std::string line = "bindToField succeeded: " + fieldName.toUtf8() +
                                     (usesClientBuffer ? " is" : " is not") +
                                     " using client buffer";
            LogRuntimeInfoA(kSourceFile, __LINE__, line.c_str(), kBindingTraceLevel);
        }
        column->setBindingHandle(reinterpret_cast<uintptr_t>(binding));
        column->setUsesClientBuffer(usesClientBuffer != 0);
        // The driver's answer decides, not the offer: only if it says it uses the buffer does the
        // column read from there. The column merely points at the client's memory, which must stay
        // valid while the binding lasts.
        if (usesClientBuffer) {
            column->setClientBuffer(static_cast<BYTE*>(record.bufferLocation),
                                    uint32_t(record.bufferSize));
            useClientBuffers = true;
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY, 0, __LINE__);
    }
    return S_OK;
}

// Frees the driver's binding of every bound column and makes the columns forget the client's
// buffers without freeing that memory. The handle is set to 0, so a second call skips the column
// and bindColumns can bind it again.
void CQERowset::unbindColumns() {
    for (CQERowsetColumn* column : rowsetColumns) {
        if (!column || column->getBindingHandle() == 0)
            continue;
        const DbResult result =
            dbDll->freeFieldBinding(reinterpret_cast<DbFieldBinding>(column->getBindingHandle()));
        // A driver that doesn't implement freeing is accepted; the column is reset either way.
        QE_ASSERT(result == 0 || result == DbErr_NotImplemented);
        (void)result;
        column->setBindingHandle(0);
        column->setUsesClientBuffer(false);
        column->setClientBuffer(nullptr, 0);
    }
    useClientBuffers = false;
    validColumnBindings = false;
}

// ---- Client buffers -------------------------------------------------------------------------

bool CQERowset::driverTakesClientBuffers() const {
    return dbDll && (moduleIs(dbDll->getDllName(), u"zxdb_qryfile.dll") ||
                     moduleIs(dbDll->getDllName(), u"zxdb_zolvane.dll"));
}

// Gives the first usable buffer description for the field. No match returns S_OK with found null,
// so callers must test found and not just the result. An error means an element that is not one of
// our own binding objects.
HRESULT CQERowset::findBindingInfo(const SWCharString& fieldName,
                                   CQEClientBindingInfo*& found) const {
    found = nullptr;
    for (IQEClientBindingInfo* element : bindingInfos) {
        CQEClientBindingInfo* info = CQEClientBindingInfo::FromObject(element);
        if (!info)
            return raise(E_UNEXPECTED, 0, __LINE__);
        // A buffer without an address or a size is never written to.
        if (info->namesField(fieldName.view()) && info->getBufLocation() &&
            info->getBufSize() > 0) {
            found = info;
            return S_OK;
        }
    }
    return S_OK;
}

// Turns the client's descriptions into driver records, starting from an empty list. Descriptions
// without an address or with a size of 0 or less are left out, so there may be fewer records than
// descriptions. On failure nothing half built remains.
HRESULT CQERowset::makeClientBindings() {
    freeDriverClientBindings();
    try {
        clientBindings.reserve(bindingInfos.size());
        for (IQEClientBindingInfo* element : bindingInfos) {
            CQEClientBindingInfo* info = CQEClientBindingInfo::FromObject(element);
            if (!info) {
                freeDriverClientBindings();
                return raise(E_UNEXPECTED, 0, __LINE__);
            }
            if (!info->getBufLocation() || info->getBufSize() <= 0)
                continue;
            DbClientBinding& record = clientBindings.emplace_back();
            SetDbBindingString(&record, info->getFieldName().c_str());
            // The record is already in the vector at this point, so the handler below releases it
            // together with the others.
            if (!record.fieldName)
                throw std::bad_alloc();
            record.bufferLocation = info->getBufLocation();
            record.bufferSize = info->getBufSize();
            record.bufferType = uint32_t(info->getBufType());
        }
        // The pointers are taken only once all records are in place, because adding to the vector
        // could move them.
        for (DbClientBinding& record : clientBindings)
            clientBindingPointers.push_back(&record);
    } catch (const std::bad_alloc&) {
        freeDriverClientBindings();
        return raise(E_OUTOFMEMORY, 0, __LINE__);
    }
    return S_OK;
}

void CQERowset::freeDriverClientBindings() noexcept {
    // The names are released before the vector is cleared, as clearing alone would drop the
    // records without freeing them. The pointer list refers to those records and has to go with
    // them.
    for (DbClientBinding& record : clientBindings)
        FreeDbBuffer(&record);
    clientBindings.clear();
    clientBindingPointers.clear();
}

void CQERowset::freeClientBindings() {
    bindingInfos.clear();
    freeDriverClientBindings();
}

// Replaces the client's buffer descriptions with the objects in an array. The old ones are dropped
// first, so passing anything that is not an array just clears them and succeeds.
HRESULT CQERowset::setClientBindingInfo(const VARIANT& bindingInfo) {
    freeClientBindings();
    if (!(bindingInfo.vt & VT_ARRAY) || !bindingInfo.parray)
        return S_OK;
    // With VT_BYREF the VARIANT holds a pointer to the array pointer, which may itself be null;
    // hence the second test below.
    SAFEARRAY* array = (bindingInfo.vt & VT_BYREF) ? *bindingInfo.pparray : bindingInfo.parray;
    LONG lower = 0;
    LONG upper = -1;
    if (!array || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return S_OK;
    const VARTYPE elementType = VARTYPE(bindingInfo.vt & VT_TYPEMASK);
    try {
        // The array's own bounds are used, so one running from 1 to 3 is read at 1, 2 and 3. An
        // empty array has its upper bound below the lower and gives no round.
        for (LONG i = lower; i <= upper; ++i) {
            CComPtr<IUnknown> object;
            LONG index = i;
            if (elementType == VT_VARIANT) {
                VARIANT element;
                VariantInit(&element);
                // SafeArrayGetElement hands out a copy that owns a reference. The object takes its
                // own reference before VariantClear gives the copy's back.
                if (SUCCEEDED(SafeArrayGetElement(array, &index, &element)) &&
                    (element.vt == VT_UNKNOWN || element.vt == VT_DISPATCH))
                    object = element.punkVal;
                VariantClear(&element);
            } else if (elementType == VT_UNKNOWN || elementType == VT_DISPATCH) {
                IUnknown* element = nullptr;
                if (SUCCEEDED(SafeArrayGetElement(array, &index, &element)) && element)
                    object.Attach(element);
            }
            CComPtr<IQEClientBindingInfo> info;
            if (object)
                object->QueryInterface(IID_IQEClientBindingInfo, reinterpret_cast<void**>(&info));
            QE_ASSERT(info != NULL);
            bindingInfos.push_back(info);
        }
    } catch (const std::bad_alloc&) {
        freeClientBindings();
        return raise(E_OUTOFMEMORY, 0, __LINE__);
    }
    return S_OK;
}
