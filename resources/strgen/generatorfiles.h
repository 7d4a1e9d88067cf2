// File handling shared by the build tools that turn files under resources/ into C++ sources.
#ifndef ZX_STRGEN_GENERATORFILES_H
#define ZX_STRGEN_GENERATORFILES_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zx::strgen {

/// The number that ends a file name "<module>_<number><extension>": the decimal digits after
/// the last '_', 1 to maxNumber. False for any other name.
bool numberFromFileName(const std::filesystem::path& path, std::string_view extension,
                        uint32_t maxNumber, uint32_t& number);

/// The whole file; false when it cannot be read.
bool readFile(const std::filesystem::path& path, std::string& content);

/// Writes beside the target and renames, so an interrupted build never leaves half a source.
/// Reports a failure on standard error.
bool writeFile(const std::filesystem::path& path, const std::string& content);

} // namespace zx::strgen

#endif
