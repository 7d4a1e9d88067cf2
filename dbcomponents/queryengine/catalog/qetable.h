// CQETable: one data source object of a connection (a base table, view, synonym, stored
// procedure, alias, or a rowset presented as a table). It is a connected object: its fields are
// its children, and it is itself the child of whatever made it (its connection's catalog, or
// the rowset it stands for). It belongs to the connection's set of table objects from creation
// until its deletion or a move to another connection.
//
// Its fields and indexes are fetched through the connection when they are first asked for: a
// table that is offline (made by the catalog's MakeTable, or loaded) fetches only while its
// connection is open. The field and index collections are read-only for callers and hold their
// items without references; a caller that still holds one when the table goes finds it empty.
#ifndef ZXQE_CATALOG_QETABLE_H
#define ZXQE_CATALOG_QETABLE_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqetable.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "qeconnectedobject.h"
#include "qepersistimpl.h"
#include "dbrecord.h"
#include "zxdb_shared/zxdb_types.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class CQEConnection;
class DbDll;
class CQEDatabaseField;
class CQEFields;
class CQEIndex;
class CQEIndexes;
class CQEParameter;
class CQEParameters;
class CQEProperties;

// Driver field records that a table's fields are made from, in field order.
using QEFieldInfoList = std::span<const DbFieldInfo* const>;

class CQETable : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CQETable, &CLSID_QETable>,
                 public ISupportErrorInfoImpl<&IID_IQETable>,
                 public QEConnectedObject,
                 public QEBaseImpl<IQETable>,
                 public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQETable)
    COM_INTERFACE_ENTRY(IQETable)
    COM_INTERFACE_ENTRY2(IQEBase, IQETable)
    COM_INTERFACE_ENTRY2(IDispatch, IQETable)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A table of the connection (which may be null) filled from the driver's record: names,
    // qualifiers, type, alias, flags, external indexes, file name, a copy of the binary data and
    // the record's properties; without a record, an empty table. It joins the connection's set
    // of table objects. No reference is held for the caller: the caller registers the table as
    // its connected child. The record stays the caller's.
    static HRESULT CreateFromDriverInfo(CQETable** ppTable, CQESession* session,
                                        CQEConnection* connection,
                                        const DbTableInfo* record) noexcept;

    // A table (QETableType_RowsetTable) that presents the rowset: named by the rowset's Name
    // ("Table1" when it has none), with the command text, its fields made from the driver
    // records when there are any and else from the rowset's columns (a field that cannot be
    // made fails the creation), and registered with the connection when there is one. The
    // table holds no reference on the rowset: the rowset tells it when it goes
    // (detachRowset). No reference is held for the caller: the caller registers
    // the table as its connected child.
    static HRESULT CreateForRowset(CQETable** ppTable, CQESession* session,
                                   CQEConnection* connection, IQERowset* rowset,
                                   const NQLib500::SWCharString& commandText,
                                   const QEFieldInfoList* fieldInfos) noexcept;

    // Empties the field collection (a caller may still hold it) and leaves the connection's set
    // of table objects.
    void prepareForDeletion() override;

    // The texts that the rowset a table stands for sets directly.
    void setName(const NQLib500::SWCharString& text) { name = text; }
    void setQualifiedName(const NQLib500::SWCharString& text) { qualifiedName = text; }
    const NQLib500::SWCharString& getName() const noexcept { return name; }
    CQEConnection* getConnection() const noexcept { return connection; }
    void setTableId(const NQLib500::SWCharString& id) { tableId = id; }

    // Moves the table to the connection: it leaves the old connection's set of table objects
    // and joins the new one's. A table that stands for a rowset keeps its parent (the rowset);
    // any other leaves its parent and becomes the new connection's child, unless leaving its
    // parent deleted it (nothing held it), which ends the move. Null: E_POINTER (raised).
    HRESULT setConnection(CQEConnection* newConnection);
    // Hands a copy of each database field of this table, made a child of the target table, to
    // the target collection's Add (nothing without fields of this table or without a target). A
    // copy the target refuses is released again; the first refusal is returned once every field
    // was tried. A copy that cannot be made ends the operation with its failure.
    HRESULT copyFieldsTo(IQEFields* target, CQETable* targetTable);
    // Whether the connection's State is Open, or OpenDesignOnly when that is allowed; false
    // without a connection.
    bool isConnectionOpen(bool allowDesignOnly);
    // The connection's capability "Can Handle Parameterized Command"; false without one.
    bool canHandleParameterizedCommand();

    // The driver's check of an alias for this table (DbCheckValidAlias with the table's driver
    // record carrying the alias): 0 with the only valid alias in driverAlias, or none when the
    // alias is valid as it is; 11 without a connection, a driver or a record; 13 when the
    // driver does not check; else the driver's result.
    DbResult checkAliasWithDriver(const NQLib500::SWCharString& alias,
                                  NQLib500::SWCharString& driverAlias);
    // A usable alias made from the proposal: the driver's, or the proposal with the characters
    // the built-in rules do not allow replaced by '_' when the driver does not check. Empty for
    // an empty proposal.
    NQLib500::SWCharString getValidAlias(const NQLib500::SWCharString& proposed);

    // The field collection, made empty when there is none; it holds its fields without
    // references (they are the table's children).
    HRESULT ensureFields() noexcept;
    // Fetches the fields through the connection into a new collection unless one exists (which
    // stays, empty, when the fetch fails). No connection: E_UNEXPECTED (raised).
    HRESULT fetchFields(IQEParameterValues* parameterValues);
    // The index collection, made empty when there is none; it holds its indexes without
    // references (they are the table's children).
    HRESULT ensureIndexes() noexcept;
    // Fetches the indexes from the driver (the fields first) into a new collection unless one
    // exists; a driver without the entry point gives none, another driver failure is raised and
    // leaves the collection empty. No connection or no driver: E_UNEXPECTED (raised); no
    // driver connection 0x80049014 (message 124, raised).
    HRESULT fetchIndexes();
    // The parameter collection, made empty when there is none; it holds its parameters
    // without references (they are the table's children).
    HRESULT ensureParameters() noexcept;
    // Fetches the parameters from the driver into a new collection unless one exists; a driver
    // without the entry point gives none, another driver failure is raised and leaves the
    // table without a collection. No connection or no driver: E_UNEXPECTED; no driver
    // connection 0x80049014 (message 124) (raised).
    HRESULT fetchParameters();
    // The steps of a resynchronisation, each ORing its change flags into the value: the
    // table's own information (removed when the driver says there is no such table), its
    // fields, parameters and indexes, and the fields of a rowset table from a rowset opened
    // for its schema.
    HRESULT resyncTableInfo(uint32_t& changes);
    HRESULT resyncFields(IQEParameterValues* parameterValues, uint32_t& changes);
    HRESULT resyncParameters(uint32_t& changes);
    HRESULT resyncIndexes(uint32_t& changes);
    HRESULT resyncRowsetTable(IQEParameterValues* parameterValues, uint32_t& changes);
    // Compares the new fields with the table's (an old field of the same name is updated in
    // place from the new one) and, with build, makes the table's field collection the old
    // fields that are still there and the new fields taken over, in the new order. A field of
    // another kind than a database field on either side: E_UNEXPECTED (raised), nothing
    // changed.
    HRESULT mergeFields(IQEFields* newFields, uint32_t& changes, bool build);
    // The parameters once made; null before. No reference is added.
    CQEParameters* peekParameters() const noexcept { return parameters; }
    // The rowset a rowset table stands for goes: the table forgets it, and from then on opens
    // its rowset through the connection like a table made without one.
    void detachRowset(IQERowset* rowset) noexcept;
    // The rowset a rowset table stands for, with one reference; otherwise a new rowset opened
    // through the connection.
    HRESULT getRowset(const VARIANT& parameterValueInfo, const VARIANT& clientBindingInfo,
                      IQERowset** ppRowset, bool dataRequested, bool isFromQueryOrZolvane);

    // IQETable
    HRESULT STDMETHODCALLTYPE get_Connection(IQEConnection** ppConnection) override;
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE get_QualifiedName(BSTR* pQualifiedName) override;
    HRESULT STDMETHODCALLTYPE get_NQualifiers(LONG* pCount) override;
    HRESULT STDMETHODCALLTYPE get_NthQualifier(LONG index, BSTR* pQualifier) override;
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) override;
    HRESULT STDMETHODCALLTYPE get_Alias(BSTR* pAlias) override;
    HRESULT STDMETHODCALLTYPE put_Alias(BSTR alias) override;
    HRESULT STDMETHODCALLTYPE get_Type(QETableTypeEnum* pType) override;
    HRESULT STDMETHODCALLTYPE get_Fields(IQEFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE get_Parameters(IQEParameters** ppParameters) override;
    HRESULT STDMETHODCALLTYPE get_Indexes(IQEIndexes** ppIndexes) override;
    HRESULT STDMETHODCALLTYPE Resync(IQEParameterValues* parameterValues,
                                     QEChangeTypeEnum* pTableChanges,
                                     QEChangeTypeEnum* pFieldChanges,
                                     QEChangeTypeEnum* pParameterChanges,
                                     QEChangeTypeEnum* pIndexChanges) override;
    HRESULT STDMETHODCALLTYPE get_IsFlat(VARIANT_BOOL* pIsFlat) override;
    HRESULT STDMETHODCALLTYPE get_IsLinkable(VARIANT_BOOL* pIsLinkable) override;
    HRESULT STDMETHODCALLTYPE get_Rowset(VARIANT parameterValueInfo, IQERowset** ppRowset) override;
    HRESULT STDMETHODCALLTYPE MakeCopy(IQETable** ppTable) override;
    HRESULT STDMETHODCALLTYPE MakeField(BSTR name, BSTR description, QEValueTypeEnum dataType,
                                        QEFieldKindEnum fieldKind, LONG size, LONG attributes,
                                        IQEField** ppField) override;
    HRESULT STDMETHODCALLTYPE MakeParameter(BSTR name, BSTR description,
                                            QEParameterDirectionEnum direction,
                                            QEValueTypeEnum dataType, LONG size, LONG attributes,
                                            VARIANT_BOOL nullable, VARIANT_BOOL multipleVals,
                                            VARIANT_BOOL ranges, VARIANT defValue,
                                            IQEParameter** ppParameter) override;
    HRESULT STDMETHODCALLTYPE get_RowsetCommandText(BSTR* pCommandText) override;
    HRESULT STDMETHODCALLTYPE put_RowsetCommandText(BSTR commandText) override;
    HRESULT STDMETHODCALLTYPE get_ExternalIndexes(BSTR* pExternalIndexes) override;
    HRESULT STDMETHODCALLTYPE put_ExternalIndexes(BSTR externalIndexes) override;
    HRESULT STDMETHODCALLTYPE get_MaintainPre9Behaviour(VARIANT_BOOL* pMaintain) override;
    HRESULT STDMETHODCALLTYPE put_MaintainPre9Behaviour(VARIANT_BOOL maintain) override;
    HRESULT STDMETHODCALLTYPE ResyncParameters(QEChangeTypeEnum* pTableChanges,
                                               QEChangeTypeEnum* pParameterChanges) override;
    HRESULT STDMETHODCALLTYPE get_OverriddenQualifiedTableName(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE put_OverriddenQualifiedTableName(BSTR name) override;
    HRESULT STDMETHODCALLTYPE MakeFieldWithId(BSTR id, BSTR name, BSTR description,
                                              QEValueTypeEnum dataType, QEFieldKindEnum fieldKind,
                                              LONG size, LONG attributes,
                                              IQEField** ppField) override;
    HRESULT STDMETHODCALLTYPE get_TableId(BSTR* pTableId) override;
    HRESULT STDMETHODCALLTYPE get_FileName(BSTR* pFileName) override;
    HRESULT STDMETHODCALLTYPE put_FileName(BSTR fileName) override;
    HRESULT STDMETHODCALLTYPE get_BinaryData(VARIANT* pData) override;
    HRESULT STDMETHODCALLTYPE put_BinaryData(VARIANT data) override;
    HRESULT STDMETHODCALLTYPE get_CurrentFields(IQEFields** ppFields) override;
    HRESULT STDMETHODCALLTYPE ResyncEx(IQEParameterValues* parameterValues,
                                       QEChangeTypeEnum* pTableChanges,
                                       QEChangeTypeEnum* pFieldChanges,
                                       QEChangeTypeEnum* pParameterChanges,
                                       QEChangeTypeEnum* pIndexChanges,
                                       QEResyncOptionEnum resyncOptions) override;
    HRESULT STDMETHODCALLTYPE get_RowsetWithBindingInfo(VARIANT vClientInfo,
                                                        VARIANT parameterValueInfo,
                                                        IQERowset** ppRowset) override;
    HRESULT STDMETHODCALLTYPE ChangeConnection(IQEConnection* pConnection) override;
    HRESULT STDMETHODCALLTYPE get_ChildTables(IQETables** ppTables) override;
    HRESULT STDMETHODCALLTYPE get_Properties(IQEProperties** ppProperties) override;
    HRESULT STDMETHODCALLTYPE UpdateFields(IQEFields* pNewFields,
                                           QEChangeTypeEnum* pFieldChanges) override;
    HRESULT STDMETHODCALLTYPE get_RowsetWithBindingInfoEx(VARIANT vClientInfo,
                                                          VARIANT parameterValueInfo,
                                                          VARIANT_BOOL isFromQueryOrZolvane,
                                                          IQERowset** ppRowset) override;

protected:
    CQETable() noexcept = default;
    ~CQETable() override;

private:
    // Allocates a table and runs the initialiser under a temporary reference; a failing
    // initialiser discards the table (it leaves the parent and the set it joined).
    static HRESULT create(CQETable** ppTable, CQESession* session,
                          const std::function<HRESULT(CQETable&)>& init) noexcept;
    HRESULT initFromDriverInfo(CQESession* session, CQEConnection* owner,
                               const DbTableInfo* record);
    // What MakeCopy takes over from the source, the fields included.
    HRESULT initCopy(CQETable& source);
    HRESULT initForRowset(CQESession* session, CQEConnection* owner, IQERowset* rowset,
                          const NQLib500::SWCharString& text, const QEFieldInfoList* fieldInfos);
    // Lets the index collection and its indexes go (an index a caller still holds stays,
    // disconnected from the table).
    void dropIndexes() noexcept;
    // A copy of each index of the source, owned by this table.
    HRESULT copyIndexes(CQETable& source);
    // Makes the index a child of the table and appends it.
    HRESULT adoptIndex(CQEIndex* index);
    // The driver's parameter records of the table (none for a semantic view's table or a
    // driver without them), unnamed ones named; failures as fetchParameters'.
    HRESULT fetchDriverParameters(DbRecordList<DbParameter>& records);
    // A driver call about the table with its driver record: S_OK after the driver's success,
    // S_FALSE when the driver does not have the entry point or the table is a semantic
    // view's (no call); no connection or driver E_UNEXPECTED, no driver connection 0x80049014
    // (message 124), a driver failure with its chain (all raised).
    using DriverTableCall = std::function<DbResult(DbDll&, DbConnectionHandle, const DbTableInfo*,
                                                   DbErrorInfo**)>;
    HRESULT callDriverWithRecord(const DriverTableCall& call);
    // The driver's index records of the table (none for a semantic view's table or a driver
    // without them); failures as fetchIndexes'.
    HRESULT fetchDriverIndexes(DbRecordList<DbIndexInfo>& records);
    // Whether the field is in the table's field collection.
    bool inFields(IQEField* field) const noexcept;
    // Makes the parameter a child of the table and appends it.
    HRESULT adoptParameter(CQEParameter* parameter);
    // A copy of each parameter of the source, owned by this table.
    HRESULT copyParameters(CQETable& source);
    HRESULT fieldsFromDriverInfo(const QEFieldInfoList& fieldInfos);
    HRESULT fieldsFromRowset(IQERowset* rowset);
    // Appends a new field as the table's child.
    HRESULT adoptField(CQEDatabaseField* field);
    // A copy of each database field, owned by the owner table (its child), handed to put; a
    // copy put refuses is released and the first refusal kept.
    HRESULT copyFieldsFor(CQETable& owner, const std::function<HRESULT(CQEDatabaseField*)>& put,
                          HRESULT& firstRefusal);
    // Whether Fields may fetch: not for a rowset table, nor for a table of a semantic view that
    // is not loaded, nor for an offline table while the connection is neither open nor open for
    // design.
    bool mayFetchFields();
    HRESULT ensureProperties() noexcept;
    HRESULT openRowset(const VARIANT& parameterValueInfo, const VARIANT& clientBindingInfo,
                       IQERowset** ppRowset, bool dataRequested, bool isFromQueryOrZolvane);
    // The outcome shared by the three Rowset getters.
    HRESULT rowsetOut(const VARIANT& parameterValueInfo, const VARIANT& clientBindingInfo,
                      IQERowset** ppRowset, bool isFromQueryOrZolvane);
    HRESULT raise(HRESULT hr, uint32_t messageId = 0,
                  const NQLib500::SWCharString& argument = {}) const noexcept;
    HRESULT textOut(BSTR* out, const NQLib500::SWCharString& text) const noexcept;
    HRESULT textIn(NQLib500::SWCharString& member, BSTR text) noexcept;

    CQEConnection* connection = nullptr;
    NQLib500::SWCharString name;
    NQLib500::SWCharString description;
    NQLib500::SWCharString qualifiedName;
    std::vector<NQLib500::SWCharString> qualifiers;
    // 0 while the type is not known.
    QETableTypeEnum tableType = QETableTypeEnum(0);
    NQLib500::SWCharString alias;
    bool isFlat = false;
    bool isLinkable = false;
    // One reference each, made on first use.
    CQEFields* fields = nullptr;
    CQEParameters* parameters = nullptr;
    CQEIndexes* indexes = nullptr;
    IQERowset* attachedRowset = nullptr;
    NQLib500::SWCharString commandText;
    NQLib500::SWCharString externalIndexes;
    bool maintainPre9Behaviour = false;
    NQLib500::SWCharString overriddenQualifiedTableName;
    NQLib500::SWCharString tableId;
    NQLib500::SWCharString fileName;
    // On the C heap.
    BYTE* binaryData = nullptr;
    uint32_t binaryDataLength = 0;
    // One reference, made on first use.
    CQEProperties* tableProperties = nullptr;
};

// The default values of the table's parameters as parameter values for opening its rowset:
// one as VT_UNKNOWN, several as a VT_ARRAY|VT_UNKNOWN in order, none leaving the VARIANT as it
// was. A null table: E_POINTER (raised).
HRESULT MakeDefaultParameterValues(IQETable* table, VARIANT* values, CQESession* session);

#endif
