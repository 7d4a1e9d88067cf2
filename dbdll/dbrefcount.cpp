/*
 * Counts references atomically and deletes the object on the thread whose Release brings the count
 * to 0.
 */
#include "dbrefcount.h"

#include "nqlib/sassert.h"

int32_t DbRefCount::AddRef() {
    return m_lRefCount.increment();
}

int32_t DbRefCount::Release() {
    const int32_t count = m_lRefCount.decrement();
    if (count == 0)
        delete this;
    // Returns the local copy, since the member may be gone by now.
    return count;
}

DbRefCount::~DbRefCount() {
    NQ_ASSERT(SNonInterlockedRead(&m_lRefCount) == 0);
}
