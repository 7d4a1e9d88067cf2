// QEBaseImpl<I>: the base of an engine COM object over its dual interface I, with its session.
#ifndef ZXQE_QEBASEIMPL_H
#define ZXQE_QEBASEIMPL_H

#include "qedualbaseimpl.h"

template <class I>
using QEBaseImpl = QEDualBaseImpl<I, QEBase>;

#endif
