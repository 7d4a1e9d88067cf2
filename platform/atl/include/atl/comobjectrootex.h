// The object root of a thread model: reference counting through the model and the
// per-object lock (re-entrant under the multi-threaded model).
#ifndef ZX_ATL_COMOBJECTROOTEX_H
#define ZX_ATL_COMOBJECTROOTEX_H

#include "atl/comobjectrootbase.h"
#include "atl/comthreadmodel.h"

template <class TThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    using ThreadModel = TThreadModel;

    ULONG InternalAddRef() noexcept { return ULONG(ThreadModel::Increment(&m_dwRef)); }
    ULONG InternalRelease() noexcept { return ULONG(ThreadModel::Decrement(&m_dwRef)); }

    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

    // Holds the object's lock for a scope.
    class ObjectLock {
    public:
        explicit ObjectLock(CComObjectRootEx* p) : m_p(p) {
            if (m_p)
                m_p->Lock();
        }
        ~ObjectLock() {
            if (m_p)
                m_p->Unlock();
        }
        ObjectLock(const ObjectLock&) = delete;
        ObjectLock& operator=(const ObjectLock&) = delete;

    private:
        CComObjectRootEx* m_p;
    };

private:
    typename ThreadModel::AutoCriticalSection m_critsec;
};

#endif
