// IGetIdForObject: where an archive that writes an object value finds the object's save id.
#ifndef ZXQE_PERSIST_IGETIDFOROBJECT_H
#define ZXQE_PERSIST_IGETIDFOROBJECT_H

#include "win/unknwn.h"

#include <cstdint>

class IGetIdForObject {
public:
    // The save id of the object, given through any of its interfaces; 0 when it has none.
    virtual uint32_t GetIdForObject(IUnknown* object) = 0;

protected:
    ~IGetIdForObject() = default;
};

#endif
