// The description of a collection class as data, for the collection hooks (qecollectionhooks.h):
// the source file its failures are raised with, its lookup key, its schema (table name and
// columns, each with the reader of one cell) and how many rows an element gives in the schema
// rowset. A class without a schema leaves schemaName null.
#ifndef ZXQE_FRAME_QESCHEMATABLE_H
#define ZXQE_FRAME_QESCHEMATABLE_H

#include "nqlib/swcharstring.h"
#include "win/oaidl.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <cstdint>
#include <span>

template <class T>
struct QESchemaColumn {
    const char16_t* name;
    QEValueTypeEnum type;
    // The cell of the element's row (counted from 0); the VARIANT arrives empty.
    HRESULT (*read)(T* element, uint32_t rowNForObject, VARIANT* value);
};

template <class T>
struct QESchemaTable {
    using Element = T;

    const char* sourceFile;
    const char16_t* schemaName;
    std::span<const QESchemaColumn<T>> columns;
    // Rows of a non-null element; null for one row each.
    uint32_t (*rows)(T* element);
    // The lookup key of a non-null element (name-lookup classes only).
    NQLib500::SWCharString (*name)(T* element);
    // Whether a null element given to the row reader is raised or only returned.
    bool raiseNullElement;
};

#endif
