// CQEParameterValue: the value given for one parameter: a scalar, an array of values or a range
// value. A value put is coerced to the parameter's type, when it has one.
#ifndef ZXQE_QUERY_QEPARAMETERVALUE_H
#define ZXQE_QUERY_QEPARAMETERVALUE_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeparameter.h"
#include "iqeparametervalue.h"
#include "qebaseimpl.h"
#include "qepersistimpl.h"

class QELoadState;

class CQEParameterValue : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CQEParameterValue, &CLSID_QEParameterValue>,
                          public ISupportErrorInfoImpl<&IID_IQEParameterValue>,
                          public QEBaseImpl<IQEParameterValue>,
                          public IQEPersistImpl {
public:
    BEGIN_COM_MAP(CQEParameterValue)
    COM_INTERFACE_ENTRY(IQEParameterValue)
    COM_INTERFACE_ENTRY2(IQEBase, IQEParameterValue)
    COM_INTERFACE_ENTRY2(IDispatch, IQEParameterValue)
    COM_INTERFACE_ENTRY(IQEPersist)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new value of the session (held with a reference) for the parameter (may be null), with
    // one reference for the caller. A given value is put as Value put puts it; a value that does
    // not convert leaves the new object empty, and the result of that put is not returned.
    static HRESULT CreateInstance(CQEParameterValue** ppValue, CQESession* session,
                                  IQEParameter* parameter, const VARIANT* value) noexcept;

    // IQEParameterValue. A parameter that is not set reads as E_FAIL; a null one put is refused.
    HRESULT STDMETHODCALLTYPE get_Parameter(IQEParameter** ppParameter) override;
    HRESULT STDMETHODCALLTYPE put_Parameter(IQEParameter* pParameter) override;
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pValue) override;
    // Stores a copy of the value, coerced to the parameter's DataType unless the value has no
    // parameter or the type is unknown (255). A value that does not coerce returns the
    // coercion's failure and the old value stays.
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) override;

    // Persistence: the value registers after its parameter, which its
    // record names by its save id, and holds its value element.
    HRESULT prepareToSave(QESaveState& state) override;
    HRESULT saveObject(QESaveState& state, QERecordArchiveBase& archive) override;
    // A parameter value read from the archive's next record, with one reference for the caller.
    static HRESULT CreateFromArchive(CQEParameterValue** ppObject, CQESession* session, QELoadState& state,
                                     QERecordArchiveBase& archive) noexcept;
    void load(QELoadState& state, QERecordArchiveBase& archive);

protected:
    CQEParameterValue() noexcept = default;
    ~CQEParameterValue() override = default;

private:
    CComPtr<IQEParameter> parameter;
    CComVariant value;
};

#endif
