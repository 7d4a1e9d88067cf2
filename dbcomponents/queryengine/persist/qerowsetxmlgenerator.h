// QERowsetXmlGenerator: a rowset as an XML document with an inline XML Schema: the top rowset
// declared as an element holding a sequence of its columns, each child rowset as a named complex
// type after it, then one element per row holding one element per non-null value, with the rows
// of the child rowsets nested in each parent row. The rowsets are read only through IQERowset,
// IQERowsetColumn and IQEField.
#ifndef ZXQE_PERSIST_QEROWSETXMLGENERATOR_H
#define ZXQE_PERSIST_QEROWSETXMLGENERATOR_H

#include "qexmldocumentgenerator.h"

#include "atl/comptr.h"
#include "iqerowset.h"
#include "iqerowsetcolumn.h"
#include "nqlib/swcharstring.h"
#include "zxdb_shared/zxdb_qeenums.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class QERowsetXmlGenerator final : public QEXmlDocumentGenerator {
public:
    // Null rowset: E_INVALIDARG. At most rowLimit rows of the top rowset when it is 1 or more.
    QERowsetXmlGenerator(CQESession* session, QEXmlWriter& writer, IQERowset* rowset,
                         bool includeRowNumbers, bool includeChildRowsets, int32_t rowLimit);
    ~QERowsetXmlGenerator() override;

    // The element name of the rowset (its Name, or the string table's "Rowset" when that is
    // empty) and of the column (its field's Name), each made valid and unique in the document
    // once and kept for the object, so that the schema and the rows agree.
    const NQLib500::SWCharString& rowsetElementName(IQERowset* rowset);
    const NQLib500::SWCharString& columnElementName(IQERowsetColumn* column);

protected:
    void writeSchema() override;
    void writeData() override;

private:
    // A column of the rowset being written, with what every row needs of it.
    struct Column {
        CComPtr<IQERowsetColumn> column;
        const NQLib500::SWCharString* elementName;
        QEValueTypeEnum dataType;
    };
    struct NamedObject {
        // Held so that the identity cannot be taken by another object during the export.
        CComPtr<IUnknown> object;
        NQLib500::SWCharString elementName;
    };

    void writeRowsetSchema(IQERowset* rowset, bool top);
    void writeColumnSchema(const Column& column);
    void writeRowsetData(IQERowset* rowset, bool top);
    void writeColumnValue(const Column& column);

    // What the export takes of a rowset once: its columns, in collection order with their element
    // names and data types, and its child rowsets, in collection order.
    struct RowsetParts {
        CComPtr<IQERowset> rowset;
        std::vector<Column> columns;
        bool columnsTaken = false;
        std::vector<CComPtr<IQERowset>> children;
        bool childrenTaken = false;
    };
    RowsetParts& partsOf(IQERowset* rowset);
    const std::vector<Column>& columnsOf(RowsetParts& parts);
    const std::vector<CComPtr<IQERowset>>& childRowsetsOf(RowsetParts& parts);
    // The element name remembered for the object (null: E_INVALIDARG); on first use made valid
    // and unique from the name nameOf gives.
    const NQLib500::SWCharString& elementNameOf(
        IUnknown* object, const std::function<NQLib500::SWCharString()>& nameOf);

    CComPtr<IQERowset> rowset;
    std::unordered_map<IUnknown*, NamedObject> elementNames;
    // By the interface pointer the rowset was reached through (held by its entry).
    std::unordered_map<IQERowset*, RowsetParts> rowsetParts;
    bool includeRowNumbers;
    bool includeChildRowsets;
    int32_t rowLimit;
};

#endif
