// Readers of one text property of an engine object into a wide string. They never fail: a null
// object, a failing getter or a null BSTR give the empty string.
#ifndef ZXQE_FRAME_QESTRINGREADERS_H
#define ZXQE_FRAME_QESTRINGREADERS_H

#include "iqeconnection.h"
#include "iqeexplorernode.h"
#include "iqeexpressionfield.h"
#include "iqefield.h"
#include "iqeforeignkeyinfo.h"
#include "iqeproperty.h"
#include "iqetable.h"
#include "nqlib/swcharstring.h"

// Name of a field, parameter, property or explorer node; DatabaseDLL of a connection;
// PrimaryKeyName of a foreign key.
NQLib500::SWCharString GetNameString(IQEField* object);
NQLib500::SWCharString GetNameString(IQEProperty* object);
NQLib500::SWCharString GetNameString(IQEExplorerNode* object);
NQLib500::SWCharString GetNameString(IQEConnection* object);
NQLib500::SWCharString GetNameString(IQEForeignKeyInfo* object);

// DatabaseType of a connection; QualifiedName of a table; DatabaseDLL of an explorer node;
// LocalizedName of a property.
NQLib500::SWCharString GetDatabaseTypeString(IQEConnection* object);
NQLib500::SWCharString GetDatabaseTypeString(IQETable* object);
NQLib500::SWCharString GetDatabaseTypeString(IQEExplorerNode* object);
NQLib500::SWCharString GetDatabaseTypeString(IQEProperty* object);

// ServerName of a connection.
NQLib500::SWCharString GetServerNameString(IQEConnection* object);

// FullName of a field or parameter; Alias of a table.
NQLib500::SWCharString GetFullNameString(IQEField* object);
NQLib500::SWCharString GetFullNameString(IQETable* object);

// Id of a field or parameter.
NQLib500::SWCharString GetIdString(IQEField* object);

// RowsetCommandText of a table; ExpressionText of an expression field.
NQLib500::SWCharString GetCommandTextString(IQETable* object);
NQLib500::SWCharString GetCommandTextString(IQEExpressionField* object);

#endif
