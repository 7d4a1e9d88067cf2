// What the fuzz entry points over the engine's sessions share: the engine attached as its
// module's load code does (the program exports its symbols, so that the string table is found
// through its own handle), and a session of it.
#ifndef ZX_TESTS_FUZZ_FUZZENGINE_H
#define ZX_TESTS_FUZZ_FUZZENGINE_H

#include "dllmain.h"
#include "qesession.h"

#include "win/module.h"

#include <cstdlib>

namespace zxfuzz {

// A new session with one reference, kept for the whole run; aborts when the engine cannot be
// attached.
inline IQESession2* attachEngineSession() {
    static int anchor = 0;
    HINSTANCE instance = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&anchor), &instance);
    IQESession2* session = nullptr;
    if (!DllMain(instance, DLL_PROCESS_ATTACH, nullptr) ||
        FAILED(CQESession::CreateInstance(&session)))
        std::abort();
    return session;
}

} // namespace zxfuzz

#endif
