/*
 * Describes the columns of the table schema and the key by which its collections look tables up.
 * Each column joins a name and a value type to a function that reads one property of a table; the
 * qualifiers are a list and so need a function of their own.
 */
#include "qetablesschema.h"

#include "qeassert.h"
#include "qeschemacells.h"

using namespace zx::qe;
using NQLib500::SWCharString;

namespace {

using T = IQETable;

// The qualifiers joined with ", "; a qualifier that cannot be read is left out.
HRESULT qualifiersCell(T* table, uint32_t, VARIANT* value) {
    LONG count = 0;
    // The cell is left untouched and S_OK returned, so one unreadable property does not fail the
    // caller.
    if (FAILED(table->get_NQualifiers(&count)))
        return S_OK;
    SWCharString joined;
    for (LONG i = 0; i < count; ++i) {
        BSTR qualifier = nullptr;
        if (SUCCEEDED(table->get_NthQualifier(i, &qualifier))) {
            // The test is on the joined text, not the index: "db" and "dbo" give "db, dbo", while
            // an empty first qualifier brings no leading separator.
            if (!joined.isEmpty())
                joined += u", ";
            joined += std::u16string_view(qualifier ? qualifier : u"", SysStringLen(qualifier));
        }
        // Runs after a failed read too; SysFreeString accepts null.
        SysFreeString(qualifier);
    }
    return PutTextCell(value, joined);
}

constexpr QESchemaColumn<T> kColumns[] = {
    {u"Name", QEStringValue, TextCell<T, &T::get_Name>},
    {u"QualifiedName", QEStringValue, TextCell<T, &T::get_QualifiedName>},
    {u"Qualifiers", QEStringValue, qualifiersCell},
    {u"Description", QEStringValue, TextCell<T, &T::get_Description>},
    {u"Alias", QEStringValue, TextCell<T, &T::get_Alias>},
    {u"Type", QEInt32sValue, IntCell<T, &T::get_Type, 0>},
    {u"IsFlat", QEBooleanValue, BoolCell<T, &T::get_IsFlat, 0>},
    {u"IsLinkable", QEBooleanValue, BoolCell<T, &T::get_IsLinkable, 0>},
    {u"RowsetCommandText", QEStringValue, TextCell<T, &T::get_RowsetCommandText>},
    {u"ExternalIndexes", QEStringValue, TextCell<T, &T::get_ExternalIndexes>},
};

SWCharString qualifiedName(T* table) {
    SWCharString name = TextOf<T, &T::get_QualifiedName>(table);
    QE_ASSERT(!name.isEmpty());
    return name;
}

} // namespace

// A null table is answered without error information.
const QESchemaTable<IQETable> kQETablesTable = {"QETables.cpp", u"QETables",   kColumns,
                                                nullptr,        qualifiedName, false};
