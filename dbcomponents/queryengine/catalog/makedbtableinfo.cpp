/*
 * Copies a table's properties into the driver's table record, replacing what the record held.
 * Texts, flags and type come through IQETable getters, the two owner and catalog switches from the
 * connection's properties, and the property collection is converted last. The steps fill the
 * record as they go, so a failure part way leaves it partly filled but still fit for the caller to
 * free. Lack of memory travels as an exception or a result inside and leaves as E_OUTOFMEMORY.
 */
#include "makedbtableinfo.h"

#include "iqeconnection.h"
#include "iqeproperties.h"
#include "qeconnection.h"
#include "qeproperties.h"
#include "qetable.h"
#include "variantbytes.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "nqlib/swcharstring.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_propcoll.h"
#include "zxdb_shared/zxdb_records.h"

#include <cstdlib>
#include <new>
#include <utility>

using NQLib500::SWCharString;

namespace {

using TextGetter = HRESULT (STDMETHODCALLTYPE IQETable::*)(BSTR*);

// A text read through a getter whose failure is ignored; null when it gives none.
CComBSTR textOf(IQETable* table, TextGetter getter) {
    CComBSTR text;
    (table->*getter)(&text);
    return text;
}

// Replaces a string of the record by a heap copy of the text (null stays null).
void setText(DbChar*& member, const DbChar* text) {
    // The copy exists before the old string is freed, so a throw leaves the member pointing at
    // valid text.
    DbChar* copy = nullptr;
    if (text) {
        copy = DuplicateWideString(text);
        if (!copy)
            throw std::bad_alloc();
    }
    std::free(member);
    member = copy;
}

DbFlag flagOf(IQETable* table, HRESULT (STDMETHODCALLTYPE IQETable::*getter)(VARIANT_BOOL*)) {
    // Starts as false, so a getter that fails without writing gives 0.
    VARIANT_BOOL value = VARIANT_FALSE;
    (table->*getter)(&value);
    return value != VARIANT_FALSE ? 1 : 0;
}

// The table's connection, read without raising when the table is one of the engine's.
CComPtr<IQEConnection> connectionOf(IQETable* table) {
    CComPtr<IQEConnection> connection;
    // One of the engine's own tables hands out its connection directly, and the smart pointer adds
    // the reference; another implementation is asked through the interface.
    if (auto* engineTable = dynamic_cast<CQETable*>(table)) {
        if (IQEConnection* owner = engineTable->getConnection())
            connection = owner;
    } else {
        table->get_Connection(&connection);
    }
    return connection;
}

// Whether the connection property of that name holds the text "FALSE": a property that is
// missing, or any other value, counts as "TRUE".
bool propertyIsFalse(IQEProperties* properties, const char16_t* name) {
    CComPtr<IQEProperty> property;
    CComVariant value;
    // The checks run in this order because each needs the one before it. A Boolean false does not
    // count, since only text is compared.
    if (!properties || FAILED(properties->get_Item(CComVariant(name), &property)) || !property ||
        FAILED(property->get_Value(&value)) || value.vt != VT_BSTR)
        return false;
    // The length comes from the BSTR itself; for a null one SysStringLen gives 0, which matches
    // the empty text used in its place.
    return SWCharString::equalsNoCase(
        std::u16string_view(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal)),
        u"FALSE");
}

HRESULT fill(IQETable* table, DbTableInfo& record) {
    const CComBSTR name = textOf(table, &IQETable::get_Name);
    const CComBSTR qualifiedName = textOf(table, &IQETable::get_QualifiedName);
    const CComBSTR description = textOf(table, &IQETable::get_Description);
    const CComBSTR alias = textOf(table, &IQETable::get_Alias);
    QETableTypeEnum type = QETableTypeEnum(0);
    table->get_Type(&type);
    LONG nQualifiers = 0;
    table->get_NQualifiers(&nQualifiers);
    const CComBSTR externalIndexes = textOf(table, &IQETable::get_ExternalIndexes);
    const CComBSTR overridden = textOf(table, &IQETable::get_OverriddenQualifiedTableName);
    const CComBSTR fileName = textOf(table, &IQETable::get_FileName);
    CComVariant binaryData;
    table->get_BinaryData(&binaryData);
    CComPtr<IQEProperties> tableProperties;
    table->get_Properties(&tableProperties);

    // Both stay false when the table has no connection or its properties cannot be read.
    bool noOwner = false;
    bool noCatalog = false;
    if (CComPtr<IQEConnection> connection = connectionOf(table)) {
        CComPtr<IQEProperties> properties;
        if (SUCCEEDED(connection->get_Properties(&properties))) {
            noOwner = propertyIsFalse(properties, u"QE_UseOwnerProperty");
            noCatalog = propertyIsFalse(properties, u"QE_UseCatalogProperty");
        }
    }

    setText(record.tableName, name);
    const bool useOverridden = overridden.Length() != 0;
    // An overridden name replaces the qualified name whole, which is why the qualifier entries are
    // left null further down.
    setText(record.qualifiedName, useOverridden ? overridden : qualifiedName);
    setText(record.description, description);
    setText(record.alias, alias);
    record.tableType = uint32_t(type);
    record.isFlat = flagOf(table, &IQETable::get_IsFlat);
    record.isLinkable = flagOf(table, &IQETable::get_IsLinkable);
    setText(record.externalIndexes, externalIndexes);
    record.maintainPre9Behaviour = flagOf(table, &IQETable::get_MaintainPre9Behaviour);
    setText(record.fileName, fileName);

    BYTE* bytes = nullptr;
    uint32_t byteCount = 0;
    // Converted into locals first, so a failure returns while the record still has its earlier
    // buffer.
    HRESULT hr = ByteArrayVariantToBuffer(binaryData, &bytes, &byteCount);
    if (FAILED(hr))
        return hr;
    // The earlier buffer is freed only if the record owns it; the new one is then marked as owned.
    if (record.canFreeBinaryData)
        std::free(record.binaryData);
    record.binaryData = bytes;
    record.binaryDataLength = byteCount;
    record.canFreeBinaryData = 1;

    // By meaning: the owner flag is the one at offset 120, the catalog flag the one at 122.
    record.noOwner = noOwner ? 1 : 0;
    record.noCatalog = noCatalog ? 1 : 0;

    // A count of zero or less leaves the record's qualifiers as they were.
    if (nQualifiers > 0) {
        auto** qualifiers =
            static_cast<DbChar**>(std::calloc(size_t(nQualifiers), sizeof(DbChar*)));
        if (!qualifiers)
            return E_OUTOFMEMORY;
        for (uint32_t i = 0; i < record.nQualifiers; ++i)
            std::free(record.qualifiers[i]);
        std::free(record.qualifiers);
        // The zeroed array and its count go into the record before the entries are filled, so if a
        // copy fails, the entries made so far are freed with the record.
        record.qualifiers = qualifiers;
        record.nQualifiers = uint32_t(nQualifiers);
        // With an overridden name the loop does not run: a table with 2 qualifiers then reports 2
        // null entries. A qualifier that cannot be read also leaves its entry null.
        for (LONG i = 0; i < nQualifiers && !useOverridden; ++i) {
            CComBSTR qualifier;
            table->get_NthQualifier(i, &qualifier);
            if (qualifier && !(qualifiers[i] = DuplicateWideString(qualifier)))
                return E_OUTOFMEMORY;
        }
    }

    // These fallbacks come after the texts are set, because they test what the record really
    // holds.
    if (!record.qualifiedName || !*record.qualifiedName)
        setText(record.qualifiedName, name);
    if (!record.alias || !*record.alias)
        setText(record.alias, name);

    if (!tableProperties)
        return S_OK;
    // An existing collection is reused; a new one is stored in the record before the conversion,
    // so it is freed with the record even if that fails.
    if (!record.properties) {
        void* memory = std::malloc(sizeof(DbPropertyCollection));
        if (!memory)
            return E_OUTOFMEMORY;
        record.properties = InitDbPropertyCollection(static_cast<DbPropertyCollection*>(memory));
    }
    // Only an engine table can supply a session; for others the conversion runs with none.
    auto* engineTable = dynamic_cast<CQETable*>(table);
    return CQEProperties::toDriverPropertyCollection(
        tableProperties, *record.properties, engineTable ? engineTable->getQESession() : nullptr);
}

} // namespace

HRESULT MakeDbTableInfo(IQETable* table, DbTableInfo* record) {
    if (!table || !record)
        return E_POINTER;
    try {
        return fill(table, *record);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
