// COM identity of two interface pointers.
#ifndef ZXQE_FRAME_COMIDENTITY_H
#define ZXQE_FRAME_COMIDENTITY_H

#include "win/unknwn.h"

// True when both are null, or both answer the same IUnknown. An object that does not answer
// IUnknown is the same only as the very same pointer.
bool IsSameObject(IUnknown* a, IUnknown* b) noexcept;

#endif
