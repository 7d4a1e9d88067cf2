// The frame's lock: a re-entrant critical section with explicit Init and Term (so that the
// module object can be constant-initialised), the variant that lives with its owner, and a
// no-op stand-in for objects that need no lock. This is the one place that picks the
// underlying primitive.
#ifndef ZX_ATL_COMCRITICALSECTION_H
#define ZX_ATL_COMCRITICALSECTION_H

#include "win/hresult.h"

#include <mutex>
#include <optional>

class CComCriticalSection {
public:
    constexpr CComCriticalSection() noexcept = default;
    CComCriticalSection(const CComCriticalSection&) = delete;
    CComCriticalSection& operator=(const CComCriticalSection&) = delete;

    HRESULT Init() noexcept {
        if (!m_sec)
            m_sec.emplace();
        return S_OK;
    }
    HRESULT Term() noexcept {
        m_sec.reset();
        return S_OK;
    }
    // Lock and Unlock require Init; the same thread may lock again.
    void Lock() { m_sec->lock(); }
    void Unlock() { m_sec->unlock(); }

private:
    std::optional<std::recursive_mutex> m_sec;
};

class CComAutoCriticalSection : public CComCriticalSection {
public:
    CComAutoCriticalSection() noexcept { Init(); }
};

class CComFakeCriticalSection {
public:
    HRESULT Init() noexcept { return S_OK; }
    HRESULT Term() noexcept { return S_OK; }
    void Lock() noexcept {}
    void Unlock() noexcept {}
};

#endif
