// The in-process server modules that CoGetClassObject has loaded, each with its
// DllGetClassObject. A module stays loaded for the life of the process.
#ifndef ZX_PLATFORM_INPROCSERVERTABLE_H
#define ZX_PLATFORM_INPROCSERVERTABLE_H

#include "win/comactivation.h"

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zx {

class InprocServerTable {
public:
    static InprocServerTable& instance();

    /// The DllGetClassObject of the module at `path`, loaded on the first request; null with
    /// CO_E_DLLNOTFOUND or CO_E_ERRORINDLL in `failure`.
    LPFNGETCLASSOBJECT entryOf(const std::u16string& path, HRESULT& failure);

private:
    InprocServerTable() = default;

    std::mutex mutex_;
    std::unordered_map<std::u16string, LPFNGETCLASSOBJECT> entries_;
};

} // namespace zx

#endif
