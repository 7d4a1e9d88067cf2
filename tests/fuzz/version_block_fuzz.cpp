// Version information read from files: the input is a file's content (an ELF file carries the
// fixed block in a section of its own) given to the version calls, which read it without
// loading it; the same bytes are also given to VerQueryValueW as a block.
#include "fuzzsupport.h"

#include "win/utf.h"
#include "win/version.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string path = zx::toUtf16(zxfuzz::Folder::instance().write("module.so", bytes));
    DWORD handle = 0;
    const DWORD length = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (length > 0) {
        std::vector<BYTE> block(length);
        if (GetFileVersionInfoW(path.c_str(), handle, length, block.data())) {
            LPVOID fixed = nullptr;
            UINT fixedLength = 0;
            VerQueryValueW(block.data(), u"\\", &fixed, &fixedLength);
        }
    }
    // A block as a caller might hand one over: at least the size the call reads.
    std::vector<BYTE> given(std::max<size_t>(size, 92), 0);
    std::memcpy(given.data(), data, size);
    LPVOID fixed = nullptr;
    UINT fixedLength = 0;
    VerQueryValueW(given.data(), u"\\", &fixed, &fixedLength);
    VerQueryValueW(given.data(), u"\\StringFileInfo", &fixed, &fixedLength);
    return 0;
}
