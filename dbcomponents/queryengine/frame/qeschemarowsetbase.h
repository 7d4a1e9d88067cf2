// CQESchemaRowsetBase: the part of every schema rowset (CQESchemaRowset<I, T, B>, the rowset
// that shows an engine collection) that does not depend on the collection: the object's COM
// faces and its _IQERowsetEvents, the rowset table made from the schema and one rowset column
// per field of it, the rowset's Name, and the internal operations of the rowset base that all
// schema rowsets answer alike. A schema rowset is read-only and forward-only.
//
// The rowset is the root of a connected tree whose children are the rowset table and the
// columns: a client that keeps the table or a column keeps the whole rowset alive.
#ifndef ZXQE_FRAME_QESCHEMAROWSETBASE_H
#define ZXQE_FRAME_QESCHEMAROWSETBASE_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/connectionpointcontainer.h"
#include "nqlib/swcharstring.h"
#include "proxy_iqerowsetevents.h"
#include "qeconnectedobject.h"
#include "qerowsetbase.h"
#include "zxdb_shared/zxdb_records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CQEConnection;
class CQERowsetColumn;
class CQETable;

class CQESchemaRowsetBase
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQESchemaRowsetBase, &CLSID_QERowset>,
      public QEConnectedObject,
      public IConnectionPointContainerImpl<CQESchemaRowsetBase,
                                           CProxy_IQERowsetEvents<CQESchemaRowsetBase>>,
      public CProxy_IQERowsetEvents<CQESchemaRowsetBase>,
      public CQERowsetBase {
public:
    BEGIN_COM_MAP(CQESchemaRowsetBase)
    COM_INTERFACE_ENTRY(IQERowset)
    COM_INTERFACE_ENTRY2(IQEBase, IQERowset)
    COM_INTERFACE_ENTRY2(IDispatch, IQERowset)
    COM_INTERFACE_ENTRY(IQERowsetHierarchy)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    // IQERowset
    HRESULT STDMETHODCALLTYPE Cancel() override;
    // A new collection of the rowset's columns on every call; it holds a reference on the
    // rowset, so the columns stay valid while the collection lives.
    HRESULT STDMETHODCALLTYPE get_Columns(IQERowsetColumns** ppColumns) override;
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    // Also the Name, QualifiedName and Alias of the rowset table.
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
    HRESULT STDMETHODCALLTYPE BuildTableForRowset(IQETable** ppTable) override;

    // IQERowsetHierarchy: the rowset base's, then every column forgets its value. The current
    // element and row are kept.
    HRESULT STDMETHODCALLTYPE Invalidate() override;

    // The rowset base's internal operations that every schema rowset answers alike.
    void clearColumnValues() override {}
    bool canMoveBackward() override { return false; }
    bool supportsBookmarks() override { return false; }
    HRESULT readLastRecord() override;
    // The rowset base's, then every column forgets its value.
    void invalidateRecord() override;
    HRESULT fireWillMove(QEMoveTypeEnum moveType) override;
    HRESULT fireMoveComplete(QEMoveTypeEnum moveType, bool succeeded) override;
    HRESULT setClientBindingInfo(const VARIANT&) override { return S_OK; }
    bool usesLookupCache() override { return false; }
    bool useJoinedTableCache() override { return false; }
    void traceState() override {}
    bool usesBatchLookup() override { return false; }
    uint32_t getBatchLookupSize() override { return 0; }

    CQETable* getRowsetTable() const noexcept { return rowsetTable; }
    const std::vector<CQERowsetColumn*>& getRowsetColumns() const noexcept { return rowsetColumns; }

protected:
    CQESchemaRowsetBase() noexcept = default;
    ~CQESchemaRowsetBase() override;

    // The first steps of the initialisation: the session (with a reference) and the
    // connection (with a reference, when there is one).
    void bind(CQESession* session, CQEConnection* owner) noexcept;
    // The rowset table of the schema, with one field per column name and type, as the
    // rowset's connected child; the rowset's Name becomes the schema's table name.
    HRESULT buildSchemaTable(const NQLib500::SWCharString& schemaTableName,
                             const std::vector<NQLib500::SWCharString>& fieldNames,
                             const std::vector<QEValueTypeEnum>& fieldTypes);
    // Driver field records whose strings are freed with it, on every path.
    class FieldDescriptors {
    public:
        explicit FieldDescriptors(size_t count);
        ~FieldDescriptors();
        FieldDescriptors(const FieldDescriptors&) = delete;
        FieldDescriptors& operator=(const FieldDescriptors&) = delete;

        size_t size() const noexcept { return records.size(); }
        DbFieldInfo& operator[](size_t i) noexcept { return records[i]; }
        std::vector<const DbFieldInfo*> pointers() const;

    private:
        std::vector<DbFieldInfo> records;
    };
    // The rowset table with one field per record (the table's name empty), as the rowset's
    // connected child.
    HRESULT buildRowsetTable(const FieldDescriptors& descriptors);
    // One column per field of the rowset table, in field order, each a connected child.
    HRESULT addColumns();
    // Each column's position in the schema (from 1; a name given twice maps to its later
    // position) into its binding handle.
    HRESULT mapColumnsToSchema(const std::vector<NQLib500::SWCharString>& fieldNames);
    // The rowset table forgets the rowset, which is going.
    void detachRowsetTable() noexcept;
    // What every schema rowset releases when it is prepared for deletion.
    void releaseConnectionAndColumns() noexcept;
    // Deletes a rowset whose initialisation failed, with the children made so far, so that
    // nothing it took outlives it.
    static void dispose(CQESchemaRowsetBase* rowset) noexcept;
    // Raised with the schema rowset's source name.
    HRESULT raise(HRESULT hr, uint32_t messageId, int32_t line) const noexcept;

    CQEConnection* connection = nullptr;
    NQLib500::SWCharString tableName;
    // A connected child, without a COM reference.
    CQETable* rowsetTable = nullptr;
    // Connected children in the field order of the table, without COM references.
    std::vector<CQERowsetColumn*> rowsetColumns;
    uint32_t rowNForCurrentObject = 0;
    uint32_t nRowsForCurrentObject = 0;

private:
    HRESULT addColumn(IQEField* field);
    void clearColumnCaches() noexcept;
};

#endif
