// The string table that a module carries, as the resource manager finds it: the module exports
// one function, named kStringTableExport ("ZxStringTable") with C linkage, of type
// StringTableFunction, that returns its table and sets the count. The table is an array of
// SResString sorted by LCID and then by id, one entry per (LCID, id); the texts are
// zero-terminated UTF-16 and live as long as the module is loaded.
//
//     extern "C" __attribute__((visibility("default")))
//     const NQLib500::SResString* ZxStringTable(size_t* count);
#ifndef NQLIB_SRESSTRINGTABLE_H
#define NQLIB_SRESSTRINGTABLE_H

#include <cstddef>
#include <cstdint>

namespace NQLib500 {

struct SResString {
    uint32_t lcid;
    uint32_t id;
    const char16_t* text;
};

using StringTableFunction = const SResString* (*)(size_t* count);

inline constexpr char kStringTableExport[] = "ZxStringTable";

} // namespace NQLib500

#endif
