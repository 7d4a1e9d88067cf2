// The file format of one registry tree.
//
// Little-endian throughout. A 32-byte header:
//   magic "ZXREGTRE", format version (u32, 1), CRC-32 of the payload (u32), payload length in
//   bytes (u64), generation (u64, one more on every write, so a reader can tell a changed file
//   from the header alone).
// The payload is the root key, each key written as:
//   name length in UTF-16 units (u32), the name, last-write time (u64 FILETIME count),
//   value count (u32) and per value: name length (u32), name, type (u32), data length (u32),
//   data; subkey count (u32) and the subkeys in order.
// A file whose header, length or checksum does not match, or whose payload does not parse to
// its exact end, is damaged.
#ifndef ZX_PLATFORM_REGISTRYFORMAT_H
#define ZX_PLATFORM_REGISTRYFORMAT_H

#include "registrykey.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zx {

struct RegistryFileHeader {
    static constexpr size_t kSize = 32;
    uint32_t checksum = 0;
    uint64_t payloadLength = 0;
    uint64_t generation = 0;

    bool operator==(const RegistryFileHeader&) const = default;
};

/// Keys nest at most this deep (the depth of the registry on Windows).
constexpr size_t kRegistryMaxDepth = 512;

std::vector<uint8_t> encodeRegistry(const RegistryKey& root, uint64_t generation);

/// The header of a file's first RegistryFileHeader::kSize bytes; null when it is not one.
std::optional<RegistryFileHeader> decodeRegistryHeader(std::span<const uint8_t> bytes);

/// Decodes a whole file into root; on failure returns false with the reason in `why`.
bool decodeRegistry(std::span<const uint8_t> bytes, RegistryKey& root, RegistryFileHeader& header,
                    std::string& why);

} // namespace zx

#endif
