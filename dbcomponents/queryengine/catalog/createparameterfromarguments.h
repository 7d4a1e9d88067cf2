// A parameter made from the values a caller gives (the table's MakeParameter, the connection's
// MakeConnectionParameter, the parameter collection's MakeParameterWithId).
#ifndef ZXQE_CATALOG_CREATEPARAMETERFROMARGUMENTS_H
#define ZXQE_CATALOG_CREATEPARAMETERFROMARGUMENTS_H

#include "iqeparameter.h"
#include "iqetable.h"

class CQEParameter;
class CQEParameters;
class CQESession;
class CQETable;

// The arguments of the Make...Parameter methods, as the caller gave them.
struct QEParameterArguments {
    BSTR name = nullptr;
    BSTR description = nullptr;
    QEParameterDirectionEnum direction = QEParameterDirectionEnum(0);
    QEValueTypeEnum dataType = QEUnknownValue;
    LONG size = 0;
    LONG attributes = 0;
    VARIANT_BOOL nullable = VARIANT_FALSE;
    VARIANT_BOOL multipleValues = VARIANT_FALSE;
    VARIANT_BOOL ranges = VARIANT_FALSE;
    const VARIANT* defaultValue = nullptr;

    QEParameterArguments(BSTR name_, BSTR description_, QEParameterDirectionEnum direction_,
                         QEValueTypeEnum dataType_, LONG size_, LONG attributes_,
                         VARIANT_BOOL nullable_, VARIANT_BOOL multipleValues_,
                         VARIANT_BOOL ranges_, const VARIANT* defaultValue_) noexcept
        : name(name_), description(description_), direction(direction_), dataType(dataType_),
          size(size_), attributes(attributes_), nullable(nullable_),
          multipleValues(multipleValues_), ranges(ranges_), defaultValue(defaultValue_) {}
};

// A new parameter of the table (null allowed; not made its child) built from the arguments as
// a driver record would carry them; a default value that does not convert is left out. No
// reference is held for the caller. Failures are raised with the source text.
HRESULT MakeParameterFromArguments(CQESession* session, IQETable* table,
                                   const QEParameterArguments& arguments, const char* source,
                                   CQEParameter** ppParameter);

// A new parameter of the owning table (null for a connection parameter) made from the
// arguments, made the table's child when there is one, offline, appended to the collection and
// returned with one reference. No session: E_INVALIDARG; null out: E_POINTER (both raised).
HRESULT CreateParameterFromArguments(CQESession* session, CQETable* owningTable,
                                     const QEParameterArguments& arguments,
                                     CQEParameters* parameters, IQEParameter** ppParameter);

#endif
