// CQESummaryField: an aggregate operation (sum, average, count ...) over another field, the
// summarized field, presented as a field of its own. Every property is derived on each call
// from the operation and the summarized field, so a change of either shows at once. It holds
// its session with a reference; it has no parent and is kept alive by whoever refers to it.
#ifndef ZXQE_QUERY_QESUMMARYFIELD_H
#define ZXQE_QUERY_QESUMMARYFIELD_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqesummaryfield.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "qepersistimpl.h"

class QELoadState;

class CQESummaryField : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CQESummaryField, &CLSID_QESummaryField>,
                        public ISupportErrorInfoImpl<&IID_IQESummaryField>,
                        public QEBaseImpl<IQESummaryField>,
                        public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQESummaryField)
    COM_INTERFACE_ENTRY(IQESummaryField)
    COM_INTERFACE_ENTRY2(IQEField, IQESummaryField)
    COM_INTERFACE_ENTRY2(IQEBase, IQESummaryField)
    COM_INTERFACE_ENTRY2(IDispatch, IQESummaryField)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new summary field of the session with one reference for the caller; the summarized
    // field may be none. E_OUTOFMEMORY raised when it cannot be made.
    static HRESULT CreateInstance(CQESummaryField** ppField, CQESession* session,
                                  IQEField* summarizedField,
                                  QESummaryOpTypeEnum operation) noexcept;

    // IQEField. A getter of the summarized field that fails leaves the preset value.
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

    // IQESummaryField
    HRESULT STDMETHODCALLTYPE get_SummaryOperation(QESummaryOpTypeEnum* pOperation) override;
    // Any operation but QESummaryOp_None (E_INVALIDARG, unchanged).
    HRESULT STDMETHODCALLTYPE put_SummaryOperation(QESummaryOpTypeEnum operation) override;
    // E_FAIL when none is set.
    HRESULT STDMETHODCALLTYPE get_SummarizedField(IQEField** ppField) override;
    HRESULT STDMETHODCALLTYPE put_SummarizedField(IQEField* field) override;

    // Persistence: the summary field registers after its summarized field
    // and joins the save's summary fields; an operation outside 1-10 is neither saved nor loaded
    // (E_INVALIDARG).
    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // A summary field read from the archive's next record, with one reference for the caller.
    static HRESULT CreateFromArchive(CQESummaryField** ppObject, CQESession* session, QELoadState& state,
                                     QERecordArchiveBase& archive) noexcept;
    void load(QELoadState& state, QERecordArchiveBase& archive);

protected:
    CQESummaryField() noexcept = default;
    ~CQESummaryField() override = default;

private:
    HRESULT raise(HRESULT hr) const noexcept;
    // The summarized field's FullName; empty without one.
    NQLib500::SWCharString summarizedFullName() const;
    NQLib500::SWCharString description() const;
    // Size, attributes or precision: the summarized field's where the operation keeps them.
    HRESULT derivedNumber(LONG* out, HRESULT (STDMETHODCALLTYPE IQEField::*getter)(LONG*),
                          bool isSize) const;

    NQLib500::SWCharString id;
    CComPtr<IQEField> summarizedField;
    int32_t summaryOperation = QESummaryOp_Sum; // any number but 0 is taken
};

#endif
