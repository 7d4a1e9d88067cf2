// QEBase: what every engine object shares: the session it belongs to, and whether it holds one
// COM reference on that session.
#ifndef ZXQE_QEBASE_H
#define ZXQE_QEBASE_H

#include "iqesession.h"
#include "nqlib/swcharstring.h"

#include <cstdint>

class CQESession;

class QEBase {
public:
    // No session yet; the object will hold a reference on the one it is given.
    QEBase() noexcept = default;
    // Holds a reference on the session when refCountSession is set and there is a session.
    QEBase(CQESession* session, bool refCountSession) noexcept;
    QEBase(const QEBase&) = delete;
    QEBase& operator=(const QEBase&) = delete;

    // Binds an object that exists already, as the constructor does; every engine object's
    // initialisation calls it first. A reference held on a previous session is released after
    // the new one is taken.
    HRESULT setQESession(CQESession* session, bool refCountSession) noexcept;

    CQESession* getQESession() const noexcept { return qeSession; }
    bool getRefCountSession() const noexcept { return refCountSession; }

    // Called by an object this one depends on when that object goes away. Does nothing here;
    // objects that must forget the other one override it.
    virtual void dependencyDestroyed(QEBase* object);

    // The session's IQESession with one added reference: E_POINTER for a null out pointer,
    // E_UNEXPECTED without a session.
    HRESULT getSessionInterface(IQESession** ppSession) const noexcept;

    // The string-table text of the id: in the language of the object's session when
    // inSessionLanguage is set (and there is a session), otherwise in the default language.
    void loadQEMessage(NQLib500::SWCharString& text, uint32_t messageId,
                       bool inSessionLanguage) const;

protected:
    // Engine objects are never deleted through this base.
    ~QEBase();

    CQESession* qeSession = nullptr;
    bool refCountSession = true;
};

#endif
