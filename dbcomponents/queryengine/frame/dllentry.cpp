// The load and unload code of the module zxqe.so, as the system loader calls the module's entry
// routine on attach and detach. It is not part of the engine library: a program that links that
// library calls DllMain itself.
//
// Attach runs when the dynamic loader maps the module (an ELF constructor). Detach runs as an
// exit handler that attach registers last: the module stays mapped until the process ends, and
// exit handlers run in the reverse order of their registration, so detach runs while the
// function-local statics that attach brought to life (in the utility library, for one) still
// exist. An ELF destructor would run after them.
#include "dllmain.h"

#include "win/module.h"

#include <cstdlib>

namespace {

constinit HINSTANCE g_moduleInstance = nullptr;

void onModuleUnload() {
    DllMain(g_moduleInstance, DLL_PROCESS_DETACH, nullptr);
}

__attribute__((constructor)) void onModuleLoad() {
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&g_moduleInstance), &g_moduleInstance);
    // The loader cannot be told that the attach failed (it fails only when memory runs out);
    // the module then goes on without its messages or its session lock.
    DllMain(g_moduleInstance, DLL_PROCESS_ATTACH, nullptr);
    std::atexit(onModuleUnload);
}

} // namespace
