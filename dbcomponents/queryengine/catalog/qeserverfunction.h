// CQEServerFunction: one function a database offers for expressions, as the driver describes
// it: its category's name, its name, return type and attribute word (passed through as the
// driver gives them), its arguments and, when the driver gives one, its type mapping.
#ifndef ZXQE_CATALOG_QESERVERFUNCTION_H
#define ZXQE_CATALOG_QESERVERFUNCTION_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/comptr.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeserverfunction.h"
#include "iqeserverfunctionarguments.h"
#include "iqetypemappingitems.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "zxdb_shared/zxdb_records.h"

#include <cstdint>

class CQEServerFunction : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CQEServerFunction, &CLSID_QEServerFunction>,
                          public ISupportErrorInfoImpl<&IID_IQEServerFunction>,
                          public QEBaseImpl<IQEServerFunction> {
public:
    BEGIN_COM_MAP(CQEServerFunction)
    COM_INTERFACE_ENTRY(IQEServerFunction)
    COM_INTERFACE_ENTRY2(IQEBase, IQEServerFunction)
    COM_INTERFACE_ENTRY2(IDispatch, IQEServerFunction)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new function of the session (held with a reference) in the named category, with one
    // reference for the caller. A missing record: E_POINTER (raised); an argument list or type
    // mapping that cannot be made fails the function.
    static HRESULT Create(CQEServerFunction** ppFunction, CQESession* session,
                          const DbServerFunction* record,
                          const NQLib500::SWCharString& categoryName) noexcept;

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE get_ReturnType(QEValueTypeEnum* pReturnType) override;
    HRESULT STDMETHODCALLTYPE get_Arguments(IQEServerFunctionArguments** ppArguments) override;
    HRESULT STDMETHODCALLTYPE get_Attributes(LONG* pAttributes) override;
    // E_FAIL (raised) for a function without type mapping.
    HRESULT STDMETHODCALLTYPE get_TypeMappingInfo(IQETypeMappingItems** ppItems) override;
    HRESULT STDMETHODCALLTYPE get_TypeMappingArgumentIndex(LONG* pIndex) override;
    HRESULT STDMETHODCALLTYPE get_CategoryName(BSTR* pName) override;

protected:
    CQEServerFunction() noexcept = default;
    ~CQEServerFunction() override = default;

private:
    HRESULT init(CQESession* session, const DbServerFunction* record,
                 const NQLib500::SWCharString& category);

    NQLib500::SWCharString categoryName;
    NQLib500::SWCharString name;
    QEValueTypeEnum returnType = QEUnknownValue;
    uint32_t attributes = 0;
    CComPtr<IQEServerFunctionArguments> arguments;
    CComPtr<IQETypeMappingItems> typeMappingInfo;
    int32_t typeMappingArgumentIndex = 0;
};

#endif
