// The class base of a creatable COM class: its class id, the creators the object map uses
// (aggregatable unless the class says otherwise) and typed creation helpers.
#ifndef ZX_ATL_COMCOCLASS_H
#define ZX_ATL_COMCOCLASS_H

#include "atl/comaggobject.h"
#include "atl/comclassfactory.h"
#include "atl/comcreator.h"
#include "atl/comobject.h"
#include "atl/comobjectcached.h"

#define DECLARE_CLASSFACTORY()                                                                     \
    using ClassFactoryCreatorClass = CComCreator<CComObjectCached<CComClassFactory>>;

// With an outer unknown, the aggregatable form; without, the ordinary form.
#define DECLARE_AGGREGATABLE(x)                                                                    \
    using CreatorClass = CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>>;

// With an outer unknown, CLASS_E_NOAGGREGATION; without, the ordinary form.
#define DECLARE_NOT_AGGREGATABLE(x)                                                                \
    using CreatorClass =                                                                           \
        CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>>;

template <class T, const CLSID* pclsid>
class CComCoClass {
public:
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)

    static const CLSID& GetObjectCLSID() noexcept { return *pclsid; }

    // A new object of class T asked for interface Q, through the class's creator.
    template <class Q>
    static HRESULT CreateInstance(IUnknown* pUnkOuter, Q** pp) {
        return T::CreatorClass::CreateInstance(pUnkOuter, ZX_IID_OF(Q),
                                               reinterpret_cast<void**>(pp));
    }
    template <class Q>
    static HRESULT CreateInstance(Q** pp) {
        return CreateInstance(nullptr, pp);
    }
};

#endif
