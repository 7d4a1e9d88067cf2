// The engine's string table: messages and the names and descriptions of properties, by
// language (LCID) and id. Built from resources/strings/ at build time and linked into the engine
// module, where the resource-string collection serves it.
#ifndef ZXQE_STRINGS_H
#define ZXQE_STRINGS_H

#include <cstddef>
#include <cstdint>

/// One text of the string table.
struct ZxqeString {
    uint32_t lcid;
    uint32_t id;
    const char16_t* text;
};

/// The whole table, sorted by language and then by id, each pair once; *count gets its length.
const ZxqeString* zxqeStringTable(size_t* count);

/// The text of an id in a language, or null when the table has none.
const char16_t* zxqeFindString(uint32_t lcid, uint32_t id);

#endif
