// CQEDatabaseField: one column of a table. It belongs to exactly one table (held without a
// reference) and is a connected child of it. Fields are made from a driver field record or as
// a copy of any IQEField.
#ifndef ZXQE_CATALOG_QEDATABASEFIELD_H
#define ZXQE_CATALOG_QEDATABASEFIELD_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqedatabasefield.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "qeconnectedobject.h"
#include "qepersistimpl.h"
#include "zxdb_shared/zxdb_types.h"

#include <cstdint>

class CQETable;
class QELoadState;
class QERecordArchiveBase;
class QESaveState;

class CQEDatabaseField : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CQEDatabaseField, &CLSID_QEDatabaseField>,
                         public ISupportErrorInfoImpl<&IID_IQEDatabaseField>,
                         public QEBaseImpl<IQEDatabaseField>,
                         public QEConnectedObject,
                         public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQEDatabaseField)
    COM_INTERFACE_ENTRY(IQEDatabaseField)
    COM_INTERFACE_ENTRY2(IQEField, IQEDatabaseField)
    COM_INTERFACE_ENTRY2(IQEBase, IQEDatabaseField)
    COM_INTERFACE_ENTRY2(IDispatch, IQEDatabaseField)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new field of the table, holding its session, with no reference for the caller: the
    // caller registers it as the table's child. From the driver's record (none: the defaults),
    // or with the description of another field.
    static HRESULT CreateFromDriverInfo(CQEDatabaseField** ppField, CQESession* session,
                                        IQETable* owner, const DbFieldInfo* record) noexcept;
    static HRESULT CreateCopy(CQEDatabaseField** ppField, CQESession* session, IQETable* owner,
                              IQEField* source) noexcept;

    // IQEField
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* pDescription) override;
    HRESULT STDMETHODCALLTYPE get_IsConstant(VARIANT_BOOL* pIsConstant) override;
    HRESULT STDMETHODCALLTYPE get_DataType(QEValueTypeEnum* pDataType) override;
    HRESULT STDMETHODCALLTYPE get_FieldSize(LONG* pFieldSize) override;
    HRESULT STDMETHODCALLTYPE get_FieldKind(QEFieldKindEnum* pFieldKind) override;
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* pFullName) override;
    HRESULT STDMETHODCALLTYPE get_Attributes(LONG* pAttributes) override;
    HRESULT STDMETHODCALLTYPE get_Precision(LONG* pPrecision) override;
    HRESULT STDMETHODCALLTYPE get_Id(BSTR* pId) override;
    HRESULT STDMETHODCALLTYPE get_CanBeProcessedOnServer(VARIANT_BOOL* pCanBeProcessed) override;
    HRESULT STDMETHODCALLTYPE put_CanBeProcessedOnServer(VARIANT_BOOL canBeProcessed) override;
    HRESULT STDMETHODCALLTYPE put_Description(BSTR description) override;
    HRESULT STDMETHODCALLTYPE get_FieldLineage(ULONG* pFieldLineage) override;
    HRESULT STDMETHODCALLTYPE reserved3() override;
    HRESULT STDMETHODCALLTYPE reserved2() override;
    HRESULT STDMETHODCALLTYPE reserved1() override;

    // IQEDatabaseField
    HRESULT STDMETHODCALLTYPE get_table(IQETable** ppTable) override;
    // Takes over the description of the newer field and tells how much changed:
    // QEChange_Modified (4) when the column's identity (name, description, type, id, lineage)
    // or a string column's size changed, QEChanged_MinimallyModified (16) when it stays usable as
    // before (same id and type, a switch between Number and Decimal under the same name, or only
    // the size of another type, the attributes or the precision), else QEChange_None. The field
    // is no longer offline.
    HRESULT STDMETHODCALLTYPE Update(IQEDatabaseField* pNewField,
                                     QEChangeTypeEnum* pChange) override;


    // ---- Saved data: the record "DatabaseField" -------------------------------------------------

    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // A new databasefield of the owner read from the next record, offline, the owner's child; null and
    // the failure (raised for the session) when the record does not load.
    static HRESULT CreateFromArchive(CQEDatabaseField** ppObject, CQESession* session, CQETable& owner,
                                     QELoadState& state, QERecordArchiveBase& archive) noexcept;
    // Reads the record into this object; failures are thrown.
    void load(QELoadState& state, QERecordArchiveBase& archive);

protected:
    CQEDatabaseField() noexcept = default;
    ~CQEDatabaseField() override = default;

private:
    void bind(CQESession* session, IQETable* owner) noexcept;
    void initFromDriverInfo(const DbFieldInfo& record);
    HRESULT initFromField(IQEField* source);
    HRESULT raise(HRESULT hr) const noexcept;
    template <class Io>
    void persistItems(Io& io);

    IQETable* table = nullptr;
    bool canBeProcessedOnServer = true;
    NQLib500::SWCharString id;
    NQLib500::SWCharString name;
    NQLib500::SWCharString description;
    QEValueTypeEnum dataType = QEUnknownValue;
    uint32_t fieldSize = 0;
    uint32_t fieldLineage = 0;
    int32_t attributes = 0;
    int32_t precision = 0;
};

#endif
