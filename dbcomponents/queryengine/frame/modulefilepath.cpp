#include "modulefilepath.h"

#include "win/module.h"

#include <vector>

bool GetModuleFilePath(HMODULE module, NQLib500::SWCharString& path) {
    path.clear();
    if (!module)
        return false;
    // A path that fills the buffer may have been cut short: ask again with a larger one.
    std::vector<WCHAR> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return false;
        if (length < buffer.size()) {
            path.assign(std::u16string_view(buffer.data(), length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}
