// Attaches the engine library linked into a test program, as the module's load code does for
// zxqe.so: DllMain with process attach and the program's own handle, and process detach at the
// end. The program exports the engine's string table, so the messages are found through that
// handle.
#ifndef ZX_TESTS_ENGINEMODULE_H
#define ZX_TESTS_ENGINEMODULE_H

#include "dllmain.h"
#include "win/module.h"

namespace zxtest {

class EngineModule {
public:
    EngineModule() {
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&anchor), &instance_);
        attached_ = DllMain(instance_, DLL_PROCESS_ATTACH, nullptr) != FALSE;
    }
    ~EngineModule() { DllMain(instance_, DLL_PROCESS_DETACH, nullptr); }
    EngineModule(const EngineModule&) = delete;
    EngineModule& operator=(const EngineModule&) = delete;

    HINSTANCE instance() const noexcept { return instance_; }
    bool attached() const noexcept { return attached_; }

private:
    static inline int anchor = 0;
    HINSTANCE instance_ = nullptr;
    bool attached_ = false;
};

} // namespace zxtest

#endif
