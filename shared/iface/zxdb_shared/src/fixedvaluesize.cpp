// The sizes of the value types whose buffers have a fixed size, for the value converters.
#include "convertsource.h"
#include "dbassert.h"
#include "valuebuffer.h"

#include "zxdb_shared/zxdb_dbconvert.h"

extern "C" uint32_t FixedValueSize(uint32_t valueType) {
    const zxdb::BufferLayout layout = zxdb::bufferLayout(valueType);
    if (layout.kind == zxdb::BufferKind::None)
        ZXDB_REPORT("false", zxdb::convert::kSource);
    return layout.size;
}

extern "C" bool IsFixedSizeValue(uint32_t valueType) {
    const zxdb::BufferKind kind = zxdb::bufferKind(valueType);
    return kind != zxdb::BufferKind::Text && kind != zxdb::BufferKind::Blob;
}
