// Reads one named section of an ELF file from the file itself, without loading it. Every offset
// and size taken from the file is checked against the file's length, so damaged or hostile files
// give an answer, never a crash.
#ifndef ZX_PLATFORM_ELFSECTION_H
#define ZX_PLATFORM_ELFSECTION_H

#include <cstddef>
#include <string>
#include <string_view>

namespace zx {

enum class ElfSectionResult {
    Found,
    NoFile,    ///< the file cannot be opened
    Malformed, ///< not an ELF file of this machine's byte order, or its headers are damaged
    NoSection, ///< no section of that name with at least the requested size
};

/// Copies the first `size` bytes of the section `name` of the ELF file at `path` (UTF-8).
ElfSectionResult readElfSection(const std::string& path, std::string_view name, void* out,
                                size_t size);

} // namespace zx

#endif
