/*
 * Fetches one text value from the registry in a single call, asking for its size before reading
 * it.
 */
#include "registrytext.h"

#include <vector>

namespace zx {

std::optional<std::u16string> readRegistryText(HKEY root, std::u16string_view path,
                                               std::u16string_view name, REGSAM view) {
    const std::u16string keyPath(path);
    const std::u16string valueName(name);
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::u16string> text;
    // The value may change between asking for its size and reading it: ask again then.
    std::vector<WCHAR> buffer;
    // Four rounds at most; a value that outgrows its buffer each time gives nothing, like a
    // missing one.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) !=
                ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            break;
        // The extra unit absorbs an odd byte and keeps the buffer non-empty: 7 bytes give 3 + 1
        // units, so 8 bytes are offered.
        buffer.assign(size / sizeof(WCHAR) + 1, 0);
        size = DWORD(buffer.size() * sizeof(WCHAR));
        const LSTATUS status = RegQueryValueExW(key, valueName.c_str(), nullptr, &type,
                                                reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
            // Without a stored zero, find returns npos and substr takes the whole text.
            const std::u16string_view stored(buffer.data(), size / sizeof(WCHAR));
            text.emplace(stored.substr(0, stored.find(u'\0')));
        }
        break;
    }
    RegCloseKey(key);
    return text;
}

} // namespace zx
