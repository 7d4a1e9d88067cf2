// IGetObjectForId: where an archive that reads an object value finds the object saved under an
// id.
#ifndef ZXQE_PERSIST_IGETOBJECTFORID_H
#define ZXQE_PERSIST_IGETOBJECTFORID_H

#include "win/unknwn.h"

#include <cstdint>

class IGetObjectForId {
public:
    // The object loaded under the id (its persistence interface), without a reference; null
    // for an unknown id.
    virtual IUnknown* GetObjectForId(uint32_t id) = 0;

protected:
    ~IGetObjectForId() = default;
};

#endif
