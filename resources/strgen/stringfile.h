// Reader of the string files under resources/strings/: one `<id> "<text>"` per line, the text
// in UTF-8 with \" for a quotation mark, \\ for a backslash, \n and \t; blank lines and lines
// starting with # are skipped. Any other line is a fault, so a typing mistake fails the build
// instead of dropping a message.
#ifndef ZX_STRGEN_STRINGFILE_H
#define ZX_STRGEN_STRINGFILE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx::strgen {

struct StringEntry {
    uint32_t id;
    std::u16string text;
    unsigned line;
};

struct ParseError {
    unsigned line = 0;
    std::string message;
};

/// Appends the entries of one file in file order. Ids are 1 to 65535, each at most once per
/// file, and texts are not empty. Returns false with the first fault in error.
bool parseStringFile(std::string_view content, std::vector<StringEntry>& entries,
                     ParseError& error);

} // namespace zx::strgen

#endif
