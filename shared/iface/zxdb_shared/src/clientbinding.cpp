// DbClientBinding: one client-bound column of a rowset.
#include "heap.h"

#include "zxdb_shared/zxdb_dbapi.h"

#include <new>

// Sets up a column binding and manages its field name, a heap string the binding owns. A new
// binding goes by ordinal and has no name; SetDbBindingString gives it one and switches it to
// binding by name. InitDbClientBinding has to run first on raw memory, since the other functions
// release whatever fieldName holds. SetDbBindingString copies before it releases.
DbClientBinding::DbClientBinding()
    : size(sizeof(DbClientBinding)), bindingKind(DbBinding_ByOrdinal), ordinal(0),
      fieldName(nullptr), reserved(0), nameIndex(0), bufferLocation(nullptr), bufferSize(0),
      bufferType(QEUnknownValue) {}

extern "C" DbClientBinding* InitDbClientBinding(DbClientBinding* memory) {
    return new (memory) DbClientBinding();
}

extern "C" void FreeDbBuffer(DbClientBinding* binding) {
    static_assert(offsetof(DbClientBinding, fieldName) == 16);
    if (binding != nullptr)
        zxdb::heap::release(binding->fieldName);
}

extern "C" void SetDbBindingString(DbClientBinding* binding, const DbChar* fieldName) {
    if (binding == nullptr)
        return;
    DbChar* copy = zxdb::heap::duplicate(fieldName);
    zxdb::heap::release(binding->fieldName);
    binding->fieldName = copy;
    binding->bindingKind = DbBinding_ByName;
}
