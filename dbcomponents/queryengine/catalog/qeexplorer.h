// CQEExplorer: a database explorer of a session, as the session sees it. The session lists its
// explorers (without references) and passes each connection's opening and closing on to them;
// an explorer that goes away leaves the session's list through the session's dependency hook.
// The explorer object itself, with its tree of nodes, builds on this.
#ifndef ZXQE_CATALOG_QEEXPLORER_H
#define ZXQE_CATALOG_QEEXPLORER_H

#include "qebasewithdependencies.h"

class CQEConnection;

class CQEExplorer : public QEBaseWithDependencies {
public:
    using QEBaseWithDependencies::QEBaseWithDependencies;

    // A connection of the explorer's session has opened, or closed.
    virtual void onConnectionOpened(CQEConnection* connection) = 0;
    virtual void onConnectionClosed(CQEConnection* connection) = 0;

protected:
    ~CQEExplorer() = default;
};

#endif
