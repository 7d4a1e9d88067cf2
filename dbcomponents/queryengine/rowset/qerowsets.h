// CQERowsets: the child rowsets of a rowset, over the plain collection template: writable,
// holding a reference on each child. The rowset base makes it on first use and adds the
// children it attaches. Item is by position or by a child's name.
#ifndef ZXQE_ROWSET_QEROWSETS_H
#define ZXQE_ROWSET_QEROWSETS_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqerowsets.h"
#include "qeobjectcollection.h"

class CQERowsets : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CQERowsets, &CLSID_QERowsets>,
                   public ISupportErrorInfoImpl<&IID_IQERowsets>,
                   public QEObjectCollection<IQERowsets, IQERowset> {
public:
    BEGIN_COM_MAP(CQERowsets)
    COM_INTERFACE_ENTRY(IQERowsets)
    COM_INTERFACE_ENTRY2(IQEBase, IQERowsets)
    COM_INTERFACE_ENTRY2(IDispatch, IQERowsets)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    using QEObjectCollection::get_Item;

    // A new, empty collection of the session (held with a reference), with one reference for
    // the caller.
    static HRESULT CreateInstance(CQERowsets** ppRowsets, CQESession* session) noexcept;

    // A string finds the first child whose Name equals it without regard to case; an integer
    // is a zero-based position.
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IQERowset** ppRowset) override;

protected:
    CQERowsets() noexcept = default;
    ~CQERowsets() override = default;
};

#endif
