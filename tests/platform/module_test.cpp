/*
 * Loads shared objects by Windows-style names and checks reference counts, lookups by name or
 * address, and the paths reported for modules. Loaded modules are state of the whole process, and
 * some tests expect a module to be absent at their start or end, so each test gives back the
 * references it takes. Loaded does this at scope exit; tests that follow the count call
 * FreeLibrary themselves. Failure cases also check the last error, which is usually cleared first
 * so that an old value cannot pass.
 */
#include "tempfolder.h"
#include "win/environment.h"
#include "win/module.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// The string is built from the returned length, which leaves out the terminator when the path
// fits; a return of 0 gives an empty string.
std::u16string moduleFileName(HMODULE module) {
    WCHAR buffer[4096];
    const DWORD n = GetModuleFileNameW(module, buffer, 4096);
    return std::u16string(buffer, n);
}

// The folder of the test program, where the build puts the test modules; ends with '/'.
std::u16string binFolder() {
    const std::u16string program = moduleFileName(nullptr);
    // Adding 1 keeps the slash: for "/a/b/test" the last one is at 4, so the first 5 characters,
    // "/a/b/", remain.
    return program.substr(0, program.rfind(u'/') + 1);
}

// Owns one reference to a module and gives it back on destruction. Null is accepted, so a failed
// load can be wrapped first and asserted on afterwards. Copying is barred because two owners would
// free the same reference twice.
class Loaded {
public:
    explicit Loaded(HMODULE module) : module_(module) {}
    ~Loaded() {
        if (module_) {
            FreeLibrary(module_);
        }
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

TEST(LoadLibrary, WindowsNamesFindTheSharedObject) {
    const std::u16string expected = binFolder() + u"zxdb_empty.so";
    const std::u16string names[] = {
        u"zxdb_empty.so",
        u"zxdb_empty.dll",
        u"ZXDB_EMPTY.DLL",
        u"Zxdb_Empty.Dll",
        u"zxdb_empty",
        binFolder() + u"ZXDB_EMPTY.DLL",
        binFolder() + u"./zxdb_empty.dll",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(zx::toUtf8(name));
        // The reference is dropped at the end of each pass, so a name cannot succeed merely
        // because the one before it left the module loaded.
        Loaded module(LoadLibraryW(name.c_str()));
        ASSERT_NE(module.get(), nullptr);
        // All spellings must report the same path: the real lower-case .so name, with the "./"
        // removed.
        EXPECT_EQ(moduleFileName(module.get()), expected);
    }
}

TEST(LoadLibrary, MissingModulesGiveNullAndModNotFound) {
    // Besides absent files the list has an empty name and two paths that name folders, which must
    // fail in the same way.
    const std::u16string names[] = {
        u"zxdb_missing.dll",
        u"zxdb_empty.", // a trailing "." asks for the file without an extension
        binFolder() + u"nowhere/zxdb_empty.dll",
        u"",
        u"/",
        binFolder() + u"..",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(zx::toUtf8(name));
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    }
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(LoadLibrary, ExactFileNameComesBeforeTheLowerCaseOne) {
    zxtest::TempFolder temp;
    const std::string source = zx::toUtf8(binFolder()) + "zxdb_empty.so";
    std::filesystem::create_directory(temp.file("Drivers"));
    // Two files that differ only in case show which one is chosen, so the temporary folder must be
    // on a case-sensitive file system. "Mixed.dll" becomes "Mixed.so", which exists; "MIXED.DLL"
    // has no "MIXED.so" and falls back to "mixed.so".
    for (const char* copy : {"Drivers/Mixed.so", "Drivers/mixed.so"}) {
        std::filesystem::copy_file(source, temp.file(copy));
    }
    const std::u16string folder = zx::toUtf16(temp.file("Drivers/"));
    const struct {
        const char16_t* name;
        const char16_t* loads;
    } cases[] = {
        {u"Mixed.dll", u"Mixed.so"},
        {u"Mixed.so", u"Mixed.so"},
        {u"MIXED.DLL", u"mixed.so"},
        {u"mixed.DLL", u"mixed.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(zx::toUtf8(c.name));
        Loaded module(LoadLibraryW((folder + c.name).c_str()));
        ASSERT_NE(module.get(), nullptr);
        EXPECT_EQ(moduleFileName(module.get()), folder + c.loads);
    }
    // Only the file name is tried in lower case, never the folder.
    EXPECT_EQ(LoadLibraryW(zx::toUtf16(temp.file("drivers/mixed.so")).c_str()), nullptr);
}

TEST(LoadLibrary, RelativePathsAreRecordedAbsolute) {
    const std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(::chdir(zx::toUtf8(binFolder()).c_str()), 0);
    Loaded module(LoadLibraryW(u"./zxdb_empty.dll"));
    // The old folder is restored before the module is checked, so a failed load does not leave
    // later tests in another folder. It also means that the path read below cannot depend on the
    // current folder.
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    ASSERT_NE(module.get(), nullptr);
    EXPECT_EQ(moduleFileName(module.get()), binFolder() + u"zxdb_empty.so");
}

TEST(LoadLibraryEx, AcceptsAlteredSearchPathAndRefusesWhatItCannotHonour) {
    const std::u16string path = binFolder() + u"zxdb_empty.dll";
    Loaded module(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    EXPECT_NE(module.get(), nullptr);
    for (DWORD flags :
         {LOAD_LIBRARY_AS_DATAFILE, DONT_RESOLVE_DLL_REFERENCES, LOAD_LIBRARY_SEARCH_SYSTEM32}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, flags), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // The second argument is reserved in the Windows API and must be null, so a non-null value
    // makes the load fail.
    int notAFile = 0;
    EXPECT_EQ(LoadLibraryExW(path.c_str(), &notAFile, 0), nullptr);
}

TEST(FreeLibrary, ModuleStaysLoadedUntilFreedAsOftenAsLoaded) {
    // The counts below hold only if nothing else has the module loaded at this point.
    ASSERT_EQ(GetModuleHandleW(u"zxdb_empty.dll"), nullptr);
    const HMODULE first = LoadLibraryW(u"zxdb_empty.dll");
    const HMODULE second = LoadLibraryW(u"ZXDB_EMPTY.DLL");
    ASSERT_NE(first, nullptr);
    // Two spellings of one module share a handle and a count, now 2. The first free leaves 1, so
    // the module is still found; the second unloads it. GetModuleHandleW adds no reference, or the
    // last lookup would still succeed.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleW(u"zxdb_empty.dll"), first);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(GetModuleHandleW(u"zxdb_empty.dll"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(GetProcAddress, FindsOnlyNamesTheModuleDefines) {
    Loaded probe(LoadLibraryW(u"zxprobe.dll"));
    Loaded empty(LoadLibraryW(u"zxdb_empty.dll"));
    ASSERT_NE(probe.get(), nullptr);
    ASSERT_NE(empty.get(), nullptr);
    // A lookup that succeeds comes first, so the failures below cannot be put down to a lookup
    // that finds nothing at all.
    EXPECT_NE(GetProcAddress(probe.get(), "ZxProbeOwnModule"), nullptr);
    const struct {
        HMODULE module;
        const char* name;
    } missing[] = {
        {empty.get(), "DbInitialize"},
        {empty.get(), "zxdb_empty_unused"}, // defined, but not exported
        {empty.get(), "malloc"},            // exported by a library it depends on
        {probe.get(), "LoadLibraryW"},      // likewise
        {probe.get(), reinterpret_cast<const char*>(uintptr_t(1))}, // an ordinal
    };
    for (const auto& m : missing) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(m.module, m.name), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    }
}

TEST(GetModuleHandleEx, AModuleFindsItsOwnHandleFromAnAddress) {
    Loaded probe(LoadLibraryW(u"zxprobe.dll"));
    ASSERT_NE(probe.get(), nullptr);
    // The function pointer is valid only while probe holds the module loaded.
    const auto ownModule =
        reinterpret_cast<HMODULE (*)()>(GetProcAddress(probe.get(), "ZxProbeOwnModule"));
    ASSERT_NE(ownModule, nullptr);
    EXPECT_EQ(ownModule(), probe.get());
    EXPECT_EQ(moduleFileName(ownModule()), binFolder() + u"zxprobe.so");

    // Being static, the variable lies in the program's own image; the address of a local would be
    // on the stack, which belongs to no module.
    static int inTheProgram;
    HMODULE program = nullptr;
    // The unchanged-count flag means that no FreeLibrary is owed for program.
    EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&inTheProgram), &program));
    EXPECT_EQ(program, GetModuleHandleW(nullptr));
}

TEST(GetModuleHandleEx, AddsAReferenceUnlessAskedNotTo) {
    const HMODULE module = LoadLibraryW(u"zxprobe.dll");
    ASSERT_NE(module, nullptr);
    // With the from-address flag the name parameter is read as an address, hence the cast of a
    // function pointer to LPCWSTR.
    const auto address = reinterpret_cast<LPCWSTR>(GetProcAddress(module, "ZxProbeOwnModule"));
    HMODULE found = nullptr;
    // The module now has two references, one from the load and one from this lookup, and each
    // needs its own FreeLibrary.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, address, &found));
    EXPECT_EQ(found, module);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(u"zxprobe.dll"), module); // held by the reference it added
    EXPECT_TRUE(FreeLibrary(found));
    EXPECT_EQ(GetModuleHandleW(u"zxprobe.dll"), nullptr);

    HMODULE none = nullptr;
    // Pinning a module and leaving its count unchanged contradict each other, so the combination
    // is refused.
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN |
                                        GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    nullptr, &none));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetModuleHandleExW(0, u"zxdb_missing.dll", &none));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    // Heap memory is a valid address that lies in no module.
    const auto onTheHeap = std::make_unique<int>(0);
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                    reinterpret_cast<LPCWSTR>(onTheHeap.get()), &none));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(none, nullptr);
}

TEST(GetModuleHandle, FindsSystemLibrariesByTheirName) {
    // The process already has the C library loaded, so it is found without a load, and no
    // reference is taken that would have to be freed.
    const HMODULE libc = GetModuleHandleW(u"libc.so.6");
    ASSERT_NE(libc, nullptr);
    const std::u16string path = moduleFileName(libc);
    EXPECT_EQ(path.substr(path.rfind(u'/') + 1), u"libc.so.6");
    EXPECT_EQ(path.front(), u'/');
}

TEST(GetModuleFileName, MainProgramAndBufferRules) {
    char target[4096];
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target);
    ASSERT_GT(length, 0);
    // readlink writes no terminator, so the string must be built from the returned length.
    const std::u16string program = zx::toUtf16(std::string(target, size_t(length)));
    EXPECT_EQ(moduleFileName(nullptr), program);

    const DWORD n = DWORD(program.size());
    // The filler shows that the final zero was written by the call and was not there before.
    std::u16string buffer(n + 1, u'#');
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), n + 1), n);
    EXPECT_EQ(buffer.substr(0, n), program);
    EXPECT_EQ(buffer[n], u'\0');

    // One character short: the path is cut, still terminated, and the size is returned.
    std::u16string small(n, u'#');
    SetLastError(0);
    // With n = 5 and the path "/a/bc", the buffer would hold "/a/b" and a terminator. The return
    // value equals that of a full copy, so only the last error shows the cut.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small.data(), n), n);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small.substr(0, n - 1), program.substr(0, n - 1));
    EXPECT_EQ(small[n - 1], u'\0');
}

TEST(SetErrorMode, KeepsTheModeAndReturnsThePreviousOne) {
    // The error mode belongs to the whole process, so it is saved here and put back by the last
    // call.
    const UINT original = GetErrorMode();
    EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX), original);
    // The two flags are 0x0001 and 0x8000, which combine to 0x8001.
    EXPECT_EQ(GetErrorMode(), UINT(0x8001));
    EXPECT_EQ(SetErrorMode(original), UINT(0x8001));
}

} // namespace
