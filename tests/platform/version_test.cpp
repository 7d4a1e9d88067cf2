/*
 * Reads the version block that is built into ELF modules through the Windows calls
 * GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueW. The helpers turn a module name
 * into a path beside the test program and chain the calls: ask for the size, fill a buffer, then
 * query the root of that buffer. One test compares the numbers with the build's macros, another
 * covers buffer size and query paths, and the last two feed in files that must give no version,
 * including damaged copies written to a temporary folder.
 */
#include "tempfolder.h"
#include "win/environment.h"
#include "win/module.h"
#include "win/utf.h"
#include "win/version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <elf.h>

namespace {

// A null module means the running program, as binFile relies on. The returned length bounds the
// view, so no terminator is needed.
std::string moduleFileName(HMODULE module) {
    WCHAR buffer[4096];
    const DWORD n = GetModuleFileNameW(module, buffer, 4096);
    return zx::toUtf8(std::u16string_view(buffer, n));
}

// Keeps the program's folder with its slash: "/b/tests" gives "/b/" and then the name. Without a
// slash, npos + 1 wraps to 0 and the bare name is left.
std::string binFile(const std::string& name) {
    const std::string program = moduleFileName(nullptr);
    return program.substr(0, program.rfind('/') + 1) + name;
}

// A file that can't be opened gives an empty vector, so callers must check the size before reading
// a header from it.
std::vector<char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed when the statement ends, and the file is
// complete before the next call reads it.
void writeFile(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The fixed block through the three calls, as the engine reads it; false when any step fails.
bool fixedInfoOf(const std::string& path, VS_FIXEDFILEINFO& info) {
    const std::u16string file = zx::toUtf16(path);
    // Starts at 1 so that the check for 0 proves the call wrote to it.
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0) {
        return false;
    }
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) {
        return false;
    }
    void* root = nullptr;
    UINT length = 0;
    // The length must match exactly, because the copy below reads sizeof info bytes from root.
    if (!VerQueryValueW(block.data(), u"\\", &root, &length) || length != sizeof info) {
        return false;
    }
    // Copied out because block, the buffer that was queried, is gone once this function returns.
    std::memcpy(&info, root, sizeof info);
    return true;
}

TEST(FileVersion, OurModulesCarryTheBuiltVersion) {
    for (const char* module : {"zxdb_empty.so", "zxprobe.so", "libzxplatform.so"}) {
        SCOPED_TRACE(module);
        VS_FIXEDFILEINFO info{};
        ASSERT_TRUE(fixedInfoOf(binFile(module), info));
        EXPECT_EQ(info.dwSignature, VS_FFI_SIGNATURE);
        // Two 16-bit parts share each DWORD, the first in the high half: 13 and 2 would pack to
        // 0x000D0002.
        EXPECT_EQ(info.dwFileVersionMS, DWORD(ZX_TEST_VERSION_MAJOR << 16 | ZX_TEST_VERSION_MINOR));
        EXPECT_EQ(info.dwFileVersionLS,
                  DWORD(ZX_TEST_VERSION_BUILD << 16 | ZX_TEST_VERSION_REVISION));
        EXPECT_EQ(info.dwProductVersionMS, info.dwFileVersionMS);
        EXPECT_EQ(info.dwProductVersionLS, info.dwFileVersionLS);
        EXPECT_EQ(info.dwFileType, VFT_DLL);
        // A literal rather than a macro, so a wrong major number in the build settings can't agree
        // with itself.
        EXPECT_EQ(info.dwFileVersionMS >> 16, 13u);
    }
}

TEST(FileVersion, BufferAndSubBlockRules) {
    const std::u16string file = zx::toUtf16(binFile("zxdb_empty.so"));
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
    std::vector<BYTE> block(size);
    // Cleared first, so the error seen below must come from the call with a buffer one byte short.
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfoW(file.c_str(), 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    // Only the root query is answered; string tables are not, even on a block that was filled
    // correctly.
    EXPECT_FALSE(
        VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
    EXPECT_FALSE(VerQueryValueW(block.data(), u"", &value, &length));
    // A buffer of the right size that was never filled must be refused as well.
    std::vector<BYTE> notVersionInfo(size, 0);
    EXPECT_FALSE(VerQueryValueW(notVersionInfo.data(), u"\\", &value, &length));
}

TEST(FileVersion, FilesThatAreNotOursHaveNone) {
    zxtest::TempFolder temp;
    writeFile(temp.file("notes.txt"), {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    // The error tells two cases apart: a text file or a folder is a bad format, while a proper ELF
    // file without the block lacks the resource type.
    const struct {
        std::string path;
        DWORD error;
    } cases[] = {
        {temp.file("notes.txt"), ERROR_BAD_FORMAT},
        {temp.file("missing.so"), ERROR_FILE_NOT_FOUND},
        {temp.path(), ERROR_BAD_FORMAT},
        {moduleFileName(GetModuleHandleW(u"libc.so.6")), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {moduleFileName(nullptr), ERROR_RESOURCE_TYPE_NOT_FOUND}, // a program without one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeW(zx::toUtf16(c.path).c_str(), nullptr), 0u);
        EXPECT_EQ(GetLastError(), c.error);
        std::vector<BYTE> block(256);
        EXPECT_FALSE(GetFileVersionInfoW(zx::toUtf16(c.path).c_str(), 0, 256, block.data()));
    }
}

// Damaged copies of one of our modules: cut short, or with one header field pointing out of
// the file. None may be read past its end (the sanitizers watch) and none has version info.
TEST(FileVersion, DamagedCopiesOfOurModulesHaveNone) {
    const std::vector<char> original = readFile(binFile("zxdb_empty.so"));
    ASSERT_GT(original.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    std::memcpy(&header, original.data(), sizeof header);
    // sectionAt steps by sizeof(Elf64_Shdr), so the table's own entry size has to be the same.
    ASSERT_EQ(header.e_shentsize, sizeof(Elf64_Shdr));

    // Takes the table's place from the intact header, so it still finds an entry whatever was done
    // to the header inside bytes. The pointer is lost when the vector is resized.
    const auto sectionAt = [&](std::vector<char>& bytes, size_t index) {
        return reinterpret_cast<Elf64_Shdr*>(bytes.data() + header.e_shoff +
                                             index * sizeof(Elf64_Shdr));
    };
    std::vector<char> probe = original;
    const char* names = original.data() + sectionAt(probe, header.e_shstrndx)->sh_offset;
    // Index 0 is the reserved null section in ELF, so it can stand for "not found".
    size_t versionIndex = 0;
    for (size_t i = 0; i < header.e_shnum; ++i) {
        if (std::strcmp(names + sectionAt(probe, i)->sh_name, ".zxversion") == 0) {
            versionIndex = i;
        }
    }
    ASSERT_NE(versionIndex, 0u);
    auto ehdr = [](std::vector<char>& bytes) {
        return reinterpret_cast<Elf64_Ehdr*>(bytes.data());
    };

    // Apart from the cuts, a case changes one field and leaves the rest intact. Offsets close to
    // the 64-bit maximum are chosen to wrap: with e_shoff at ~0 - 8, adding one 64-byte header
    // gives 55, which a plain "offset + size" check would accept as inside the file.
    const struct {
        const char* what;
        std::function<void(std::vector<char>&)> damage;
    } cases[] = {
        {"empty", [](std::vector<char>& b) { b.clear(); }},
        {"cut in the identification", [](std::vector<char>& b) { b.resize(10); }},
        {"cut after the file header", [](std::vector<char>& b) { b.resize(sizeof(Elf64_Ehdr)); }},
        {"cut in half", [](std::vector<char>& b) { b.resize(b.size() / 2); }},
        {"last byte missing", [](std::vector<char>& b) { b.pop_back(); }},
        {"big-endian mark", [](std::vector<char>& b) { b[EI_DATA] = ELFDATA2MSB; }},
        {"unknown class", [](std::vector<char>& b) { b[EI_CLASS] = 7; }},
        {"section table beyond the end",
         [&](std::vector<char>& b) { ehdr(b)->e_shoff = ~0ull - 8; }},
        {"wrong section header size", [&](std::vector<char>& b) { ehdr(b)->e_shentsize = 12; }},
        {"too many sections", [&](std::vector<char>& b) { ehdr(b)->e_shnum = 0xFFF0; }},
        {"names index out of range", [&](std::vector<char>& b) { ehdr(b)->e_shstrndx = 0xFF00; }},
        {"names section beyond the end",
         [&](std::vector<char>& b) { sectionAt(b, header.e_shstrndx)->sh_offset = ~0ull - 4; }},
        {"names section too long",
         [&](std::vector<char>& b) { sectionAt(b, header.e_shstrndx)->sh_size = b.size(); }},
        {"name outside the names",
         [&](std::vector<char>& b) { sectionAt(b, versionIndex)->sh_name = 0x7FFFFFFF; }},
        {"version data beyond the end",
         [&](std::vector<char>& b) { sectionAt(b, versionIndex)->sh_offset = b.size() - 8; }},
        {"version section too small",
         [&](std::vector<char>& b) { sectionAt(b, versionIndex)->sh_size = 8; }},
        {"version section without data",
         [&](std::vector<char>& b) { sectionAt(b, versionIndex)->sh_type = SHT_NOBITS; }},
        {"wrong signature",
         [&](std::vector<char>& b) { b[sectionAt(b, versionIndex)->sh_offset] ^= 1; }},
    };
    zxtest::TempFolder temp;
    {
        // An undamaged copy must read first; otherwise the failures below could come from copying
        // the file instead of from the damage.
        writeFile(temp.file("copy.so"), original);
        VS_FIXEDFILEINFO info{};
        ASSERT_TRUE(fixedInfoOf(temp.file("copy.so"), info)) << "an intact copy reads";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so damage doesn't add up.
        std::vector<char> bytes = original;
        c.damage(bytes);
        const std::string path = temp.file("damaged.so");
        writeFile(path, bytes);
        VS_FIXEDFILEINFO info{};
        EXPECT_FALSE(fixedInfoOf(path, info));
        // fixedInfoOf may also fail at a later step; this pins the refusal to the size query.
        EXPECT_EQ(GetFileVersionInfoSizeW(zx::toUtf16(path).c_str(), nullptr), 0u);
    }
}

} // namespace
