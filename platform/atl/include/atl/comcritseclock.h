// Holds a critical section for a scope; Unlock may end the hold early.
#ifndef ZX_ATL_COMCRITSECLOCK_H
#define ZX_ATL_COMCRITSECLOCK_H

template <class TLock>
class CComCritSecLock {
public:
    explicit CComCritSecLock(TLock& cs, bool bInitialLock = true) : m_cs(cs) {
        if (bInitialLock)
            Lock();
    }
    ~CComCritSecLock() {
        if (m_bLocked)
            Unlock();
    }
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;

    void Lock() {
        m_cs.Lock();
        m_bLocked = true;
    }
    void Unlock() {
        m_bLocked = false;
        m_cs.Unlock();
    }

private:
    TLock& m_cs;
    bool m_bLocked = false;
};

#endif
