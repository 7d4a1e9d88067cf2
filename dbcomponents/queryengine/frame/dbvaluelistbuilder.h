// A list of driver values built from the elements of an array of VARIANT: each entry a new
// value holding the element's value buffer. Until it is handed over, the list is released with
// everything in it, so that a conversion failing half-way leaves nothing behind.
#ifndef ZXQE_FRAME_DBVALUELISTBUILDER_H
#define ZXQE_FRAME_DBVALUELISTBUILDER_H

#include "win/oaidl.h"
#include "zxdb_shared/zxdb_values.h"

#include <cstdint>

class DbValueListBuilder {
public:
    DbValueListBuilder() = default;
    ~DbValueListBuilder();
    DbValueListBuilder(const DbValueListBuilder&) = delete;
    DbValueListBuilder& operator=(const DbValueListBuilder&) = delete;

    // An empty list of `count` entries.
    DbResult create(int32_t count);
    // Entry i becomes a value holding the element's value buffer (ConvertVariantToValue); an
    // element that is an array does not convert.
    DbResult convert(uint32_t i, const VARIANT& element);
    // Entry i becomes a new empty value of type 255, for the caller to fill; null when it
    // cannot be allocated.
    DbValue* add(uint32_t i);
    // The type of the first entry that has one, or 255.
    uint32_t firstValueType() const;
    // Hands the list over to its new owner.
    DbValueList* release();

private:
    DbValueList* list_ = nullptr;
};

#endif
