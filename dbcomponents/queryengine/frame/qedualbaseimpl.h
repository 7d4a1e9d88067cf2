// The dual-interface part of an engine COM object: the IDispatch of interface I (derived from
// IQEBase) over the engine's type library, joined with the engine base B, which answers
// IQEBase's Session. Classes use it through QEBaseImpl and QEBaseWithDependenciesImpl.
#ifndef ZXQE_QEDUALBASEIMPL_H
#define ZXQE_QEDUALBASEIMPL_H

#include "atl/idispatchimpl.h"
#include "qebase.h"

#include <concepts>

template <class I, class B>
requires std::derived_from<I, IQEBase> && std::derived_from<B, QEBase>
class QEDualBaseImpl : public IDispatchImpl<I, &ZX_IID_OF(I), &LIBID_ZXQUERYENGINE,
                                            ZXQE_TYPELIB_MAJOR, ZXQE_TYPELIB_MINOR>,
                       public B {
public:
    using B::B;

    // The owning session's IQESession with one added reference; E_POINTER for a null out
    // pointer, E_UNEXPECTED (without error information) when there is no session.
    HRESULT STDMETHODCALLTYPE get_Session(IQESession** ppSession) override {
        return this->getSessionInterface(ppSession);
    }

protected:
    ~QEDualBaseImpl() = default;
};

#endif
