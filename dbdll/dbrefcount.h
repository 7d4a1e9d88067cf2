// DbRefCount: the base of the reference-counted objects of the driver layer. The count starts
// at 0 (the creator's first AddRef makes it 1) and changes only atomically; the object deletes
// itself when Release brings it back to 0.
#ifndef ZXQE_DBDLL_DBREFCOUNT_H
#define ZXQE_DBDLL_DBREFCOUNT_H

#include "nqlib/sinterlockedint32s.h"

#include <cstdint>

class DbRefCount {
public:
    DbRefCount(const DbRefCount&) = delete;
    DbRefCount& operator=(const DbRefCount&) = delete;

    // Each returns the new count.
    virtual int32_t AddRef();
    virtual int32_t Release();
    // The count must be 0 by now.
    virtual ~DbRefCount();

protected:
    DbRefCount() = default;

private:
    NQLib500::SInterlockedInt32s m_lRefCount{0};
};

#endif
