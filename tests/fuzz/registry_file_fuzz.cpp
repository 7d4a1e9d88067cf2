// Registry files read by the registry layer: the input becomes the per-user tree's file, whose
// keys and values are then walked through the Win32 calls and the utility library's reader.
// When the first byte is even the rest is the payload under a header that matches it (magic,
// format 1, its CRC-32 and length), so that the tree reader itself is fuzzed; otherwise the
// rest is the whole file.
#include "fuzzsupport.h"

#include "nqlib/registry.h"
#include "win/registry.h"

#include <zlib.h>

#include <vector>

namespace {

constexpr int kMaxWalkDepth = 600;

void putNumber(std::string& out, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        out.push_back(char(uint8_t(value >> (8 * i))));
}

std::string withHeader(std::string_view payload, uint64_t generation) {
    std::string file = "ZXREGTRE";
    putNumber(file, 1, 4);
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(payload.data()),
                            uInt(payload.size()));
    putNumber(file, crc, 4);
    putNumber(file, payload.size(), 8);
    putNumber(file, generation, 8);
    file.append(payload);
    return file;
}

void walk(HKEY key, const char16_t* path, int depth) {
    NQLib500::Registry reader;
    const bool readable = reader.open(HKEY_CURRENT_USER, path) == ERROR_SUCCESS;
    DWORD subkeys = 0, values = 0, longestValueName = 0, longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         &longestValueName, &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // Buffers on the heap: the walk goes as deep as the tree.
    std::vector<char16_t> name(16384);
    for (DWORD i = 0; i < values && i < 64; ++i) {
        DWORD nameLength = DWORD(name.size());
        DWORD type = 0;
        std::vector<BYTE> bytes(longestData + 2);
        DWORD dataLength = DWORD(bytes.size());
        if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, bytes.data(),
                          &dataLength) != ERROR_SUCCESS)
            continue;
        if (readable) {
            NQLib500::SWCharString text;
            reader.readValue(NQLib500::SWCharString(std::u16string_view(name.data(), nameLength)),
                             text);
        }
    }
    if (depth >= kMaxWalkDepth)
        return;
    for (DWORD i = 0; i < subkeys && i < 64; ++i) {
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            continue;
        const std::u16string subName(name.data(), nameLength);
        // A subkey without a name (which no path reaches) would reopen this key.
        if (subName.empty())
            continue;
        const std::u16string subPath =
            (*path ? std::u16string(path) + u"\\" : std::u16string()) + subName;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, subName.c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            walk(sub, subPath.c_str(), depth + 1);
            RegCloseKey(sub);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zxfuzz::useOwnRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint64_t generation = 0;
    zxfuzz::Input input(data, size);
    const bool whole = (input.byte() & 1) != 0;
    const std::string_view rest = input.rest();
    zxfuzz::Folder::instance().write("user64.zxreg",
                                     whole ? std::string(rest) : withHeader(rest, ++generation));
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, &root) == ERROR_SUCCESS) {
        walk(root, u"", 0);
        RegCloseKey(root);
    }
    return 0;
}
