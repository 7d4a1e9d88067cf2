// QEWeakSessionBase: the base of an engine object that may outlive its session (an error
// object kept as a thread's error information or by a client). It holds no reference on the
// session and no plain pointer to it: it holds the session's liveness anchor, so it sees the
// session while the session lives and null once the session's destruction has begun.
#ifndef ZXQE_FRAME_QEWEAKSESSIONBASE_H
#define ZXQE_FRAME_QEWEAKSESSIONBASE_H

#include "qebase.h"
#include "qesessionanchor.h"

class QEWeakSessionBase : public QEBase {
public:
    QEWeakSessionBase() noexcept : QEBase(nullptr, false) {}

    // Attaches the object to the session (null: to none) without a reference.
    void attachSession(CQESession* session) noexcept;

    // The session while it lives; null once it is going away or when there was none. These
    // hide QEBase's, which would see only its (always null) session pointer.
    CQESession* getQESession() const noexcept { return anchor ? anchor->getSession() : nullptr; }
    HRESULT getSessionInterface(IQESession** ppSession) const noexcept;

protected:
    ~QEWeakSessionBase() = default;

private:
    QESessionAnchorPtr anchor;
};

#endif
