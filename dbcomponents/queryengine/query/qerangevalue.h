// CQERangeValue: a range of values, a start and an end, each bound inclusive or not; an empty
// or null bound leaves that side open. Start and end are independent: nothing checks that the
// start is not greater than the end. A bound may be a field or a parameter, never an array. A
// read-only range value (one made from a driver value) refuses every change.
//
// It holds its session without a reference, as a dependent of the session, and forgets it when
// the session goes first.
#ifndef ZXQE_QUERY_QERANGEVALUE_H
#define ZXQE_QUERY_QERANGEVALUE_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comvariant.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqerangevalue.h"
#include "qebaseimpl.h"

// The bounds and flags of any range value, as the conversions, the local test and the mapping
// of fields read them: a bound that cannot be read is empty, a flag that cannot be read counts
// as inclusive.
struct QERangeBounds {
    CComVariant start;
    CComVariant end;
    bool startInclusive = true;
    bool endInclusive = true;
};
QERangeBounds ReadRangeBounds(IQERangeValue& range);

class CQERangeValue : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CQERangeValue, &CLSID_QERangeValue>,
                      public ISupportErrorInfoImpl<&IID_IQERangeValue>,
                      public QEBaseImpl<IQERangeValue> {
public:
    BEGIN_COM_MAP(CQERangeValue)
    COM_INTERFACE_ENTRY(IQERangeValue)
    COM_INTERFACE_ENTRY2(IQEBase, IQERangeValue)
    COM_INTERFACE_ENTRY2(IDispatch, IQERangeValue)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new range value with one reference for the caller; a null bound is an empty one.
    // E_OUTOFMEMORY and no object when it cannot be made.
    static HRESULT CreateInstance(CQERangeValue** ppRange, CQESession* session,
                                  const VARIANT* start, const VARIANT* end, bool startInclusive,
                                  bool endInclusive, bool readOnly) noexcept;

    // IQERangeValue. The getters hand out copies with by-reference values resolved.
    HRESULT STDMETHODCALLTYPE get_StartValue(VARIANT* pStartValue) override;
    HRESULT STDMETHODCALLTYPE put_StartValue(VARIANT startValue) override;
    HRESULT STDMETHODCALLTYPE get_StartInclusive(VARIANT_BOOL* pStartInclusive) override;
    HRESULT STDMETHODCALLTYPE put_StartInclusive(VARIANT_BOOL startInclusive) override;
    HRESULT STDMETHODCALLTYPE get_EndValue(VARIANT* pEndValue) override;
    HRESULT STDMETHODCALLTYPE put_EndValue(VARIANT endValue) override;
    HRESULT STDMETHODCALLTYPE get_EndInclusive(VARIANT_BOOL* pEndInclusive) override;
    HRESULT STDMETHODCALLTYPE put_EndInclusive(VARIANT_BOOL endInclusive) override;
    // A range value has no text form: ToString gives a null string, FromString changes nothing.
    HRESULT STDMETHODCALLTYPE ToString(BSTR* pText) override;
    HRESULT STDMETHODCALLTYPE FromString(BSTR text) override;

    // The session went away first.
    void dependencyDestroyed(QEBase* object) override;

    bool isReadOnly() const noexcept { return readOnly; }

protected:
    CQERangeValue() noexcept = default;
    ~CQERangeValue() override;

private:
    HRESULT getBound(const CComVariant& bound, VARIANT* out);
    HRESULT putBound(CComVariant& bound, const VARIANT& value);
    HRESULT getFlag(bool flag, VARIANT_BOOL* out);
    HRESULT putFlag(bool& flag, VARIANT_BOOL value);

    CComVariant startValue;
    CComVariant endValue;
    bool startInclusive = true;
    bool endInclusive = true;
    bool readOnly = false;
};

#endif
