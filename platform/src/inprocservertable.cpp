#include "inprocservertable.h"

#include "win/module.h"

namespace zx {

InprocServerTable& InprocServerTable::instance() {
    // Never destroyed: objects may be created while the process exits.
    static InprocServerTable* const table = new InprocServerTable;
    return *table;
}

LPFNGETCLASSOBJECT InprocServerTable::entryOf(const std::u16string& path, HRESULT& failure) {
    {
        std::lock_guard guard(mutex_);
        if (auto it = entries_.find(path); it != entries_.end())
            return it->second;
    }
    // Loaded outside the lock: the module's start-up code may itself create objects.
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) {
        failure = CO_E_DLLNOTFOUND;
        return nullptr;
    }
    const auto entry =
        reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    if (!entry) {
        FreeLibrary(module);
        failure = CO_E_ERRORINDLL;
        return nullptr;
    }
    std::lock_guard guard(mutex_);
    // Another thread may have loaded it meanwhile; the module stays loaded either way.
    return entries_.emplace(path, entry).first->second;
}

} // namespace zx
