// Modules over dlopen: see win/module.h for the name rule and the search order.
#include "win/module.h"

#include "lasterror.h"
#include "modulename.h"
#include "win/environment.h"
#include "win/utf.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

using zx::failWith;

namespace {

// Both flags are accepted without changing how a module is opened. A bit outside this mask makes
// LoadLibraryExW fail, so a caller that relies on another loading mode gets an error instead of an
// ordinary load.
constexpr DWORD kHonouredLoadFlags = LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_IGNORE_CODE_AUTHZ_LEVEL;

// Set before any dynamic initialiser runs, so static constructors may call the two functions that
// use it. The value is only kept and handed back; no load here consults it.
constinit std::atomic<UINT> g_errorMode{0};

// Opens the first candidate of a name with the given dlopen mode (RTLD_NOLOAD finds only a
// module that is loaded already).
void* openByName(LPCWSTR name, int mode) {
    // The name must not be null, which both callers rule out first. Candidates come with the exact
    // spelling before the case-folded one, in the program's folder before bare names. A failed
    // dlopen just moves on to the next, and an empty list gives null.
    for (const std::string& path : zx::moduleCandidates(name)) {
        if (void* handle = ::dlopen(path.c_str(), mode)) {
            return handle;
        }
    }
    return nullptr;
}

// The loader keeps one link map for each loaded object, so comparing these pointers tells whether
// two things belong to the same module. The map is the loader's and must not be freed.
link_map* linkMapOf(HMODULE module) {
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) {
        return nullptr;
    }
    return map;
}

link_map* linkMapOfAddress(const void* address) {
    Dl_info info;
    link_map* map = nullptr;
    // Zero means that the address lies in no loaded object.
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
        return nullptr;
    }
    return map;
}

// A new reference to the module a link map describes (the main program has an empty name).
void* openLinkMap(const link_map* map, int extraMode) {
    // An empty name must become a null pointer, which is how dlopen is asked for the main program.
    // RTLD_NOLOAD keeps this from loading anything: it adds a reference or returns null.
    const char* name = map->l_name;
    return ::dlopen(name && *name ? name : nullptr, RTLD_NOW | RTLD_NOLOAD | extraMode);
}

// An empty result means failure. A null module and an empty link map name both stand for the main
// program.
std::string pathOf(HMODULE module) {
    if (!module) {
        return zx::programPath();
    }
    const link_map* map = linkMapOf(module);
    if (!map) {
        return {};
    }
    if (!map->l_name || !*map->l_name) {
        return zx::programPath();
    }
    // Loads by LoadLibrary are absolute; one that another loader made relative is completed.
    std::string path = map->l_name;
    if (path.front() != '/') {
        // getcwd allocates the buffer, hence the free below. If it fails, the path is returned
        // still relative.
        if (char* cwd = ::getcwd(nullptr, 0)) {
            path = std::string(cwd) + "/" + path;
            ::free(cwd);
        }
    }
    return path;
}

} // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
    return LoadLibraryExW(fileName, nullptr, 0);
}

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags) {
    // The file parameter has to be null, and unknown flags are refused before anything is opened.
    if (!fileName || file || (flags & ~kHonouredLoadFlags) != 0) {
        return failWith<HMODULE>(ERROR_INVALID_PARAMETER, nullptr);
    }
    // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
    // keeps the module's symbols from serving modules loaded later. Loading a module again returns
    // the same handle with one more reference, so each success needs its own FreeLibrary.
    if (void* handle = openByName(fileName, RTLD_NOW | RTLD_LOCAL)) {
        return static_cast<HMODULE>(handle);
    }
    return failWith<HMODULE>(ERROR_MOD_NOT_FOUND, nullptr);
}

BOOL FreeLibrary(HMODULE module) {
    if (!module || ::dlclose(module) != 0) {
        return failWith<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    // dlsym would take a null handle as RTLD_DEFAULT and search the whole process.
    if (!module) {
        return failWith<FARPROC>(ERROR_INVALID_HANDLE, nullptr);
    }
    if (!procName) {
        return failWith<FARPROC>(ERROR_INVALID_PARAMETER, nullptr);
    }
    // Values below 0x10000 are ordinals on Windows; they have no meaning here.
    if (reinterpret_cast<uintptr_t>(procName) < 0x10000u) {
        return failWith<FARPROC>(ERROR_PROC_NOT_FOUND, nullptr);
    }
    // A symbol whose address is null counts as not found too.
    void* symbol = ::dlsym(module, procName);
    // dlsym also searches the module's dependencies; only the module's own names count.
    if (!symbol || linkMapOfAddress(symbol) != linkMapOf(module)) {
        return failWith<FARPROC>(ERROR_PROC_NOT_FOUND, nullptr);
    }
    // The bits are copied because C++ does not guarantee a cast from an object pointer to a
    // function pointer.
    FARPROC proc;
    static_assert(sizeof proc == sizeof symbol);
    std::memcpy(&proc, &symbol, sizeof proc);
    return proc;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    if (!fileName && size != 0) {
        return failWith<DWORD>(ERROR_INVALID_PARAMETER, 0);
    }
    const std::string path = pathOf(module);
    if (path.empty()) {
        return failWith<DWORD>(module ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND, 0);
    }
    // This must come before the copy below, where size - 1 would wrap around for 0.
    if (size == 0) {
        return failWith<DWORD>(ERROR_INSUFFICIENT_BUFFER, 0);
    }
    const std::u16string wide = zx::toUtf16(path);
    // The terminator needs a place of its own, hence >=. For "/bin/a", 6 units, a size of 7
    // succeeds and returns 6, while a size of 6 stores "/bin/" and returns 6 with
    // ERROR_INSUFFICIENT_BUFFER; only the last error tells them apart.
    if (wide.size() >= size) {
        std::memcpy(fileName, wide.data(), (size - 1) * sizeof(WCHAR));
        fileName[size - 1] = 0;
        return failWith<DWORD>(ERROR_INSUFFICIENT_BUFFER, size);
    }
    std::memcpy(fileName, wide.data(), wide.size() * sizeof(WCHAR));
    fileName[wide.size()] = 0;
    return DWORD(wide.size());
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    HMODULE module = nullptr;
    // The result can be ignored because module stays null on failure. The handle carries no
    // reference, so the caller must not free it.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, moduleName, &module);
    return module;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
    constexpr DWORD known = GET_MODULE_HANDLE_EX_FLAG_PIN |
                            GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    if (!module) {
        return failWith<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    }
    *module = nullptr;
    // The caller's handle is already null here, so every failure below leaves it null.
    const bool pin = flags & GET_MODULE_HANDLE_EX_FLAG_PIN;
    const bool unchanged = flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if ((flags & ~known) != 0 || (pin && unchanged)) {
        return failWith<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    }
    // Added to a module that is already loaded, RTLD_NODELETE keeps it in memory even after its
    // last reference is closed.
    const int extraMode = pin ? RTLD_NODELETE : 0;
    void* handle = nullptr;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        // With this flag moduleName is an address inside a module, not text, and is never read as
        // a string.
        if (const link_map* map = linkMapOfAddress(moduleName)) {
            handle = openLinkMap(map, extraMode);
        }
    } else if (!moduleName) {
        handle = ::dlopen(nullptr, RTLD_NOW | extraMode);
    } else {
        // The same candidates as in LoadLibraryExW, so a name finds the module that was loaded
        // under it.
        handle = openByName(moduleName, RTLD_NOW | RTLD_NOLOAD | extraMode);
    }
    if (!handle) {
        return failWith<BOOL>(ERROR_MOD_NOT_FOUND, FALSE);
    }
    // The module stays loaded through the references its loaders hold.
    if (unchanged) {
        ::dlclose(handle);
    }
    *module = static_cast<HMODULE>(handle);
    return TRUE;
}

UINT SetErrorMode(UINT mode) {
    // Reading the old mode and storing the new one is a single atomic step, so concurrent callers
    // each get the value they replaced.
    return g_errorMode.exchange(mode);
}

UINT GetErrorMode(void) {
    return g_errorMode.load();
}
