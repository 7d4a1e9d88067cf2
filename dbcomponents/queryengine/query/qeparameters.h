// CQEParameters: the parameters of a table, read-only, looked up by the parameter's Name. Its
// schema "QEParameters" has a row per parameter.
#ifndef ZXQE_QUERY_QEPARAMETERS_H
#define ZXQE_QUERY_QEPARAMETERS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeparameters.h"
#include "qecollectionhooks.h"
#include "qeobjectcollectionwithnamelookup.h"

extern const QESchemaTable<IQEParameter> kQEParametersTable;

class CQEParameters
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQEParameters, &CLSID_QEParameters>,
      public ISupportErrorInfoImpl<&IID_IQEParameters>,
      public QENamedCollectionHooks<QEObjectCollectionWithNameLookup<IQEParameters, IQEParameter>,
                                    kQEParametersTable> {
public:
    BEGIN_COM_MAP(CQEParameters)
    COM_INTERFACE_ENTRY(IQEParameters)
    COM_INTERFACE_ENTRY2(IQEBase, IQEParameters)
    COM_INTERFACE_ENTRY2(IDispatch, IQEParameters)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new, empty collection of the session (held with a reference), with one reference for
    // the caller.
    static HRESULT CreateInstance(CQEParameters** ppParameters, CQESession* session) noexcept;

    // A new parameter of the table (unchecked, null allowed) made from the values as a driver
    // record would carry them, offline, with the id; appended here (not to the table's own
    // parameters) and returned. A default value that does not convert is left out.
    HRESULT STDMETHODCALLTYPE MakeParameterWithId(IQETable* table, BSTR pId, BSTR pName, BSTR pDesc,
                                                  QEParameterDirectionEnum direction,
                                                  QEValueTypeEnum pDataType, LONG size,
                                                  LONG attributes_, VARIANT_BOOL nullable,
                                                  VARIANT_BOOL multipleVals, VARIANT_BOOL ranges,
                                                  VARIANT defValue,
                                                  IQEParameter** ppParam) override;

protected:
    CQEParameters() noexcept = default;
    ~CQEParameters() override = default;
};

#endif
