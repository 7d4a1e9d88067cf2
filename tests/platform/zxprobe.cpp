// A module that finds its own handle and file name the way the engine's module does.
#include "win/module.h"

namespace {
int anchor;
}

extern "C" __attribute__((visibility("default"))) HMODULE ZxProbeOwnModule() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&anchor), &self);
    return self;
}
