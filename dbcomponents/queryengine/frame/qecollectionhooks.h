// QECollectionHooks<Base, table>: a collection template instance (Base) whose schema hooks
// (describeSchema, getRowValue, rowsPerObject) come from a QESchemaTable; QENamedCollectionHooks
// adds the lookup key for the name-lookup template. Collection classes derive from one of them
// instead of repeating the hooks; a class without a schema keeps the template's answers.
#ifndef ZXQE_FRAME_QECOLLECTIONHOOKS_H
#define ZXQE_FRAME_QECOLLECTIONHOOKS_H

#include "qeassert.h"
#include "qeerrorraise.h"
#include "qeschematable.h"

#include <new>
#include <type_traits>
#include <vector>

// The table is a template argument, so the objects store nothing for it, and its Element type
// fixes the parameter type of the hooks. A null schemaName sends describeSchema and getRowValue
// back to Base, while rowsPerObject looks at table.rows alone.
template <class Base, const auto& table>
class QECollectionHooks : public Base {
protected:
    using Element = typename std::remove_cvref_t<decltype(table)>::Element;

public:
    HRESULT describeSchema(NQLib500::SWCharString& tableName,
                           std::vector<NQLib500::SWCharString>& fieldNames,
                           std::vector<QEValueTypeEnum>& fieldTypes) override {
        if (!table.schemaName)
            return Base::describeSchema(tableName, fieldNames, fieldTypes);
        // The outputs are filled in place, so after E_OUTOFMEMORY they may hold only part of the
        // schema.
        try {
            tableName = table.schemaName;
            fieldNames.clear();
            fieldTypes.clear();
            fieldNames.reserve(table.columns.size());
            fieldTypes.reserve(table.columns.size());
            for (const auto& column : table.columns) {
                fieldNames.emplace_back(column.name);
                fieldTypes.push_back(column.type);
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT getRowValue(Element* element, uint32_t column, uint32_t rowNForObject,
                        VARIANT* value) override {
        if (!table.schemaName)
            return Base::getRowValue(element, column, rowNForObject, value);
        if (!element) {
            // The table decides whether a null element is raised as an error on the session or
            // only returned as a code.
            return table.raiseNullElement
                       ? SetQEError(table.sourceFile, 0, E_POINTER, 0, this->getQESession())
                       : E_POINTER;
        }
        // Without a rows function an element gives a single row, so the only row number expected
        // here is 0.
        if (!table.rows)
            QE_ASSERT(rowNForObject == 0);
        // Columns count from 1: with three columns, 1 to 3 read columns[0] to columns[2], while 0
        // and 4 assert and return S_OK with the value not written.
        if (column == 0 || column > table.columns.size()) {
            QE_ASSERT(false);
            return S_OK;
        }
        return table.columns[column - 1].read(element, rowNForObject, value);
    }

    uint32_t rowsPerObject(Element* element) override {
        // A null element counts as one row, as does any element of a table without a rows
        // function.
        return table.rows && element ? table.rows(element) : 1;
    }

protected:
    ~QECollectionHooks() = default;
};

// The table must also have a name member that can be called with an element; a null element never
// reaches it and gets an empty string as its key.
template <class Base, const auto& table>
class QENamedCollectionHooks : public QECollectionHooks<Base, table> {
    using Element = typename QECollectionHooks<Base, table>::Element;

public:
    NQLib500::SWCharString getName(Element* element) override {
        return element ? table.name(element) : NQLib500::SWCharString();
    }

protected:
    ~QENamedCollectionHooks() = default;
};

#endif
