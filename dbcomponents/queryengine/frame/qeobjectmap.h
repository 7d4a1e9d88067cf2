// The module's object map: the four classes that clients create through class factories.
#ifndef ZXQE_QEOBJECTMAP_H
#define ZXQE_QEOBJECTMAP_H

#include "atl/atlobjectmap.h"

extern AtlObjMapEntry QEObjectMap[];

#endif
