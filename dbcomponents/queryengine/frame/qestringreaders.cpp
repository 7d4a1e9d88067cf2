/*
 * Copies one BSTR property of an engine object into a wide string. Each exported overload picks a
 * getter and passes it with the object to one shared template, which makes the null check, the
 * call and the release of the BSTR. The overload follows the static interface type of the
 * argument, so the same function name reads different properties: GetDatabaseTypeString gives a
 * table's qualified name but a connection's database type.
 */
#include "qestringreaders.h"

#include "win/oleauto.h"

using NQLib500::SWCharString;

namespace {

// The one behaviour of every reader: the getter's HRESULT is not looked at, only its text.
template <class Object>
SWCharString readText(Object* object, HRESULT (STDMETHODCALLTYPE Object::*getter)(BSTR*)) {
    SWCharString text;
    if (!object)
        return text;
    // Starts null, so a getter that fails without writing leaves nothing to free and the result
    // stays empty.
    BSTR value = nullptr;
    (object->*getter)(&value);
    if (value) {
        // The length comes from the BSTR itself, not from a terminator, so embedded null
        // characters are kept. The view points into the BSTR, which is why the text is taken
        // before the free.
        text.assign(std::u16string_view(value, SysStringLen(value)));
        SysFreeString(value);
    }
    return text;
}

} // namespace

SWCharString GetNameString(IQEField* object) {
    return readText(object, &IQEField::get_Name);
}
SWCharString GetNameString(IQEProperty* object) {
    return readText(object, &IQEProperty::get_Name);
}
SWCharString GetNameString(IQEExplorerNode* object) {
    return readText(object, &IQEExplorerNode::get_Name);
}
SWCharString GetNameString(IQEConnection* object) {
    return readText(object, &IQEConnection::get_DatabaseDLL);
}
SWCharString GetNameString(IQEForeignKeyInfo* object) {
    return readText(object, &IQEForeignKeyInfo::get_PrimaryKeyName);
}

SWCharString GetDatabaseTypeString(IQEConnection* object) {
    return readText(object, &IQEConnection::get_DatabaseType);
}
SWCharString GetDatabaseTypeString(IQETable* object) {
    return readText(object, &IQETable::get_QualifiedName);
}
SWCharString GetDatabaseTypeString(IQEExplorerNode* object) {
    return readText(object, &IQEExplorerNode::get_DatabaseDLL);
}
SWCharString GetDatabaseTypeString(IQEProperty* object) {
    return readText(object, &IQEProperty::get_LocalizedName);
}

SWCharString GetServerNameString(IQEConnection* object) {
    return readText(object, &IQEConnection::get_ServerName);
}

SWCharString GetFullNameString(IQEField* object) {
    return readText(object, &IQEField::get_FullName);
}
SWCharString GetFullNameString(IQETable* object) {
    return readText(object, &IQETable::get_Alias);
}

SWCharString GetIdString(IQEField* object) {
    return readText(object, &IQEField::get_Id);
}

SWCharString GetCommandTextString(IQETable* object) {
    return readText(object, &IQETable::get_RowsetCommandText);
}
SWCharString GetCommandTextString(IQEExpressionField* object) {
    return readText(object, &IQEExpressionField::get_ExpressionText);
}
