// CQEParameterValues: the values given for parameters, one entry (an IQEParameterValue) per
// parameter, over the name-lookup collection template: writable, holding a reference on each
// entry, duplicates allowed; the lookup name of an entry is the Name of its parameter. An entry
// is also found by its parameter, comparing COM identity over the entries in order.
#ifndef ZXQE_QUERY_QEPARAMETERVALUES_H
#define ZXQE_QUERY_QEPARAMETERVALUES_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeparametervalues.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"
#include "zxdb_shared/zxdb_types.h"

#include <cstdint>

// The schema "QEParameterValues": a row per entry with its parameter's Name and its Value.
extern const QESchemaTable<IQEParameterValue> kQEParameterValuesTable;

class CQEParameterValues
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEParameterValues, &CLSID_QEParameterValues>,
      public ISupportErrorInfoImpl<&IID_IQEParameterValues>,
      public QENamedCollectionHooks<
          QEObjectCollectionWithNameLookup<IQEParameterValues, IQEParameterValue>,
          kQEParameterValuesTable> {
    using Base = QEObjectCollectionWithNameLookup<IQEParameterValues, IQEParameterValue>;

public:
    BEGIN_COM_MAP(CQEParameterValues)
    COM_INTERFACE_ENTRY(IQEParameterValues)
    COM_INTERFACE_ENTRY2(IQEBase, IQEParameterValues)
    COM_INTERFACE_ENTRY2(IDispatch, IQEParameterValues)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    using Base::Add;
    using Base::get_Item;

    // A new, empty collection of the session (held with a reference), with one reference for
    // the caller.
    static HRESULT CreateInstance(CQEParameterValues** ppValues, CQESession* session) noexcept;

    // The entry for an index: an object answering IQEParameter finds that parameter's entry,
    // any other index goes through Item. Raises DISP_E_BADINDEX when there is none.
    virtual HRESULT findValueItem(VARIANT index, IQEParameterValue** ppValue);

    // The driver arrays of a call with parameters: for each entry in order its parameter's
    // record, and its value converted only for an input or input-output parameter (a value the
    // driver form cannot hold is left out, null). An empty collection gives 0 and no arrays.
    // After a failure the arrays and the count of entries filled belong to the caller all the
    // same (FreeDbParameterAndValueArrays).
    HRESULT getDbParameterValues(uint32_t& count, DbParameter**& parameters, DbValue**& values);

    // IQEParameterValues, beyond the template's Item, Count, _NewEnum and BuildSchemaRowset.
    HRESULT STDMETHODCALLTYPE GetNthParameter(LONG index, IQEParameter** ppParameter) override;
    HRESULT STDMETHODCALLTYPE Add(IQEParameter* pParameter, VARIANT newValue) override;
    HRESULT STDMETHODCALLTYPE Remove(VARIANT pParameter) override;
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT index, VARIANT* pValue) override;

protected:
    CQEParameterValues() noexcept = default;
    ~CQEParameterValues() override = default;

private:
    // The driver value of the entry at the index for an input parameter; null for any other.
    HRESULT inputValueOf(LONG index, IQEParameter* parameter, DbValue*& out);
    // The first entry whose parameter is the same COM object as the given one; null for none.
    IQEParameterValue* findEntryOf(IUnknown* parameter) const noexcept;
};

#endif
