// Walking properties through their interfaces: the properties of a collection, and the children
// of a property without making an empty child collection for the asking.
#ifndef ZXQE_SESSION_QEPROPERTYITEMS_H
#define ZXQE_SESSION_QEPROPERTYITEMS_H

#include "iqeproperties.h"

#include "atl/comptr.h"

#include <vector>

// Every property of the collection, in order, with a reference; none for a null collection or
// one that cannot be counted.
std::vector<CComPtr<IQEProperty>> PropertyItems(IQEProperties* properties);

// The property's child collection; null when it has none (the engine's own properties make
// theirs only when asked through COM).
CComPtr<IQEProperties> ExistingChildProperties(IQEProperty* property);

#endif
