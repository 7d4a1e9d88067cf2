// The planning pass.
#include "qecompositequeryinfo.h"

#include "qequerynode.h"

HRESULT CQECompositeQueryInfo::build(CQESession*, IQEQueryInfo*, int16_t, int16_t) {
    return E_NOTIMPL;
}
