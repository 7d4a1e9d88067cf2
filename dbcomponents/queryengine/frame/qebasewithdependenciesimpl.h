// QEBaseWithDependenciesImpl<I>: the base of an engine COM object over its dual interface I that
// other objects depend on.
#ifndef ZXQE_QEBASEWITHDEPENDENCIESIMPL_H
#define ZXQE_QEBASEWITHDEPENDENCIESIMPL_H

#include "qebasewithdependencies.h"
#include "qedualbaseimpl.h"

template <class I>
using QEBaseWithDependenciesImpl = QEDualBaseImpl<I, QEBaseWithDependencies>;

#endif
