// CRC-32 (the IEEE polynomial of zip and PNG), used to detect damaged platform files.
#ifndef ZX_PLATFORM_CRC32_H
#define ZX_PLATFORM_CRC32_H

#include <cstddef>
#include <cstdint>

namespace zx {

uint32_t crc32(const void* data, size_t size) noexcept;

} // namespace zx

#endif
