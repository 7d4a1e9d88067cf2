// The report server's repository objects that a semantic-view (Omnivar) connection reads: the
// metadata session (made by the MetaDataService object for a report-server session), the view
// kept in the repository, and the data foundation a view is built on. The engine tells a
// semantic-view connection by its native connection object answering the view or the
// data-foundation interface.
#ifndef ZXQE_IKZXOMNIVAR_H
#define ZXQE_IKZXOMNIVAR_H

#include "qeguids.h"
#include "win/oaidl.h"

// Repository object kinds the metadata session gives.
inline constexpr LONG kOmnivarRepositoryView = 1;

struct IKZXMetaDataSession : IDispatch {
    // The repository object of the kind with the id.
    virtual HRESULT STDMETHODCALLTYPE GetRepositoryObject(LONG kind, BSTR objectId,
                                                          IUnknown** ppObject) = 0;
    // The runtime object of a view: its elements by id, its parameters and filter information.
    virtual HRESULT STDMETHODCALLTYPE GetViewRuntime(IUnknown* pView, IUnknown** ppRuntime) = 0;
    // The filter inspector of a view: the view fields a filter element uses.
    virtual HRESULT STDMETHODCALLTYPE GetFilterInspector(IUnknown* pView,
                                                         IUnknown** ppInspector) = 0;

protected:
    ~IKZXMetaDataSession() = default;
};

// A view of the repository. Its members are those the view load reads.
struct IKZXOmnivarView : IDispatch {
protected:
    ~IKZXOmnivarView() = default;
};

// The data foundation a view is built on.
struct IKZXDataFoundation : IDispatch {
protected:
    ~IKZXDataFoundation() = default;
};

#endif
