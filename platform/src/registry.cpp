// The Win32 registry calls over the registry stores (see win/registry.h).
#include "win/registry.h"

#include "registryhandles.h"
#include "registrykey.h"
#include "registrylocator.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string_view>

using zx::OpenRegistryKey;
using zx::RegistryKey;
using zx::RegistryValue;

namespace {

constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr REGSAM kViewFlags = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

uint64_t fileTimeNow() {
    // FILETIME counts 100 ns steps from 1601-01-01; the Unix epoch is 11644473600 s later.
    const auto sinceUnix = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return uint64_t(sinceUnix.count() / 100) + 116444736000000000ull;
}

void putFileTime(uint64_t time, FILETIME* out) {
    if (out) {
        out->dwLowDateTime = DWORD(time);
        out->dwHighDateTime = DWORD(time >> 32);
    }
}

// Only allocation can throw below the calls; it must not cross the C interface.
template <typename Call>
LSTATUS guarded(Call&& call) noexcept {
    try {
        return call();
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// The key a call is given: a predefined root in the view that `sam` selects, or an open key
// (whose view was fixed when it was opened).
LSTATUS resolve(HKEY key, REGSAM sam, OpenRegistryKey& out) {
    const bool classes = key == HKEY_CLASSES_ROOT;
    if (classes || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
        if ((sam & kViewFlags) == kViewFlags) {
            return ERROR_INVALID_PARAMETER;
        }
        const auto view =
            (sam & KEY_WOW64_32KEY) ? zx::RegistryView::Wow32 : zx::RegistryView::Native;
        const auto hive = key == HKEY_CURRENT_USER ? zx::RegistryHive::CurrentUser
                                                   : zx::RegistryHive::LocalMachine;
        out.store = zx::registryStore(hive, view);
        out.path.clear();
        if (classes) {
            out.path = {u"SOFTWARE", u"Classes"};
        }
        out.rootDepth = out.path.size();
        out.access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    const auto open = zx::RegistryHandles::instance().find(key);
    if (!open) {
        return ERROR_INVALID_HANDLE;
    }
    out = *open;
    return ERROR_SUCCESS;
}

// Appends the names of a subkey path ("a\b\c"); empty names (a trailing or doubled "\") are
// skipped, a leading "\" is refused as on Windows.
LSTATUS appendPath(LPCWSTR subKey, std::vector<std::u16string>& path) {
    if (!subKey) {
        return ERROR_SUCCESS;
    }
    const std::u16string_view text(subKey);
    if (!text.empty() && text.front() == u'\\') {
        return ERROR_BAD_PATHNAME;
    }
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(u'\\', start), text.size());
        if (end > start) {
            path.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

LSTATUS checkAccess(const OpenRegistryKey& key, REGSAM right) {
    return (key.access & right) == right ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

const RegistryKey& emptyKey() {
    static const RegistryKey* const empty = new RegistryKey; // never destroyed
    return *empty;
}

// What a path that is not in the tree means: a root that has no content yet is an empty key,
// anything else was deleted while it was open.
bool isRoot(const OpenRegistryKey& key, size_t depth) {
    return depth <= key.rootDepth;
}

const RegistryKey* keyIn(const RegistryKey& root, const OpenRegistryKey& key) {
    if (const RegistryKey* found = root.find(key.path)) {
        return found;
    }
    return isRoot(key, key.path.size()) ? &emptyKey() : nullptr;
}

// The key for a change; a root without content yet is created.
RegistryKey* keyIn(RegistryKey& root, const OpenRegistryKey& key, uint64_t now, bool& changed) {
    if (RegistryKey* found = root.find(key.path)) {
        return found;
    }
    return isRoot(key, key.path.size()) ? &root.createPath(key.path, now, changed) : nullptr;
}

// Why a key below `baseDepth` names of the path was not found.
LSTATUS notFound(const RegistryKey& root, const OpenRegistryKey& key, size_t baseDepth) {
    const std::span<const std::u16string> base(key.path.data(), baseDepth);
    return root.find(base) || isRoot(key, baseDepth) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

LSTATUS copyName(std::u16string_view name, LPWSTR out, LPDWORD cchOut) {
    if (*cchOut <= name.size()) {
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), out);
    out[name.size()] = 0;
    *cchOut = DWORD(name.size());
    return ERROR_SUCCESS;
}

LSTATUS copyData(const RegistryValue& value, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (type) {
        *type = value.type;
    }
    if (!cbData) {
        return ERROR_SUCCESS;
    }
    const DWORD size = DWORD(value.data.size());
    if (data && *cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    if (data && size != 0) {
        std::memcpy(data, value.data.data(), size);
    }
    *cbData = size;
    return ERROR_SUCCESS;
}

std::u16string_view valueNameOf(LPCWSTR name) {
    return name ? std::u16string_view(name) : std::u16string_view();
}

} // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result) {
    return guarded([&]() -> LSTATUS {
        if (!result) {
            return ERROR_INVALID_PARAMETER;
        }
        *result = nullptr;
        if ((options & ~REG_OPTION_OPEN_LINK) != 0) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenRegistryKey open;
        if (const LSTATUS s = resolve(key, sam, open); s != ERROR_SUCCESS) {
            return s;
        }
        const size_t baseDepth = open.path.size();
        if (const LSTATUS s = appendPath(subKey, open.path); s != ERROR_SUCCESS) {
            return s;
        }
        const LSTATUS s = open.store->read([&](const RegistryKey& root) -> LSTATUS {
            return keyIn(root, open) ? ERROR_SUCCESS : notFound(root, open, baseDepth);
        });
        if (s != ERROR_SUCCESS) {
            return s;
        }
        open.access = sam & ~kViewFlags;
        *result = zx::RegistryHandles::instance().add(std::move(open));
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*keyClass*/,
                        DWORD options, REGSAM sam, void* /*security*/, PHKEY result,
                        LPDWORD disposition) {
    return guarded([&]() -> LSTATUS {
        if (!result) {
            return ERROR_INVALID_PARAMETER;
        }
        *result = nullptr;
        if (!subKey || options != REG_OPTION_NON_VOLATILE) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenRegistryKey open;
        if (const LSTATUS s = resolve(key, sam, open); s != ERROR_SUCCESS) {
            return s;
        }
        const size_t baseDepth = open.path.size();
        if (const LSTATUS s = appendPath(subKey, open.path); s != ERROR_SUCCESS) {
            return s;
        }
        if (open.path.size() > zx::kRegistryMaxDepth ||
            std::any_of(open.path.begin() + ptrdiff_t(baseDepth), open.path.end(),
                        [](const std::u16string& n) { return n.size() > kMaxKeyNameLength; })) {
            return ERROR_INVALID_PARAMETER;
        }
        // An existing key is opened without taking the write lock (which a reader of the
        // machine-wide registry may not be able to).
        bool exists = false;
        LSTATUS s = open.store->read([&](const RegistryKey& root) -> LSTATUS {
            exists = root.find(open.path) != nullptr;
            return ERROR_SUCCESS;
        });
        bool created = false;
        if (s == ERROR_SUCCESS && !exists) {
            if (const LSTATUS denied = checkAccess(open, KEY_CREATE_SUB_KEY);
                denied != ERROR_SUCCESS) {
                return denied;
            }
            s = open.store->modify([&](RegistryKey& root, bool& changed) -> LSTATUS {
                const std::span<const std::u16string> base(open.path.data(), baseDepth);
                if (!root.find(base) && !isRoot(open, baseDepth)) {
                    return ERROR_KEY_DELETED;
                }
                root.createPath(open.path, fileTimeNow(), created);
                changed = created;
                return ERROR_SUCCESS;
            });
        }
        if (s != ERROR_SUCCESS) {
            return s;
        }
        if (disposition) {
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        }
        open.access = sam & ~kViewFlags;
        *result = zx::RegistryHandles::instance().add(std::move(open));
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD cbData) {
    return guarded([&]() -> LSTATUS {
        if (reserved || (data && !cbData)) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenRegistryKey open;
        if (const LSTATUS s = resolve(key, 0, open); s != ERROR_SUCCESS) {
            return s;
        }
        if (const LSTATUS s = checkAccess(open, KEY_QUERY_VALUE); s != ERROR_SUCCESS) {
            return s;
        }
        return open.store->read([&](const RegistryKey& root) -> LSTATUS {
            const RegistryKey* target = keyIn(root, open);
            if (!target) {
                return ERROR_KEY_DELETED;
            }
            const RegistryValue* value = target->findValue(valueNameOf(valueName));
            return value ? copyData(*value, type, data, cbData) : ERROR_FILE_NOT_FOUND;
        });
    });
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type,
                       const BYTE* data, DWORD cbData) {
    return guarded([&]() -> LSTATUS {
        const std::u16string_view name = valueNameOf(valueName);
        if ((!data && cbData != 0) || name.size() > kMaxValueNameLength) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenRegistryKey open;
        if (const LSTATUS s = resolve(key, 0, open); s != ERROR_SUCCESS) {
            return s;
        }
        if (const LSTATUS s = checkAccess(open, KEY_SET_VALUE); s != ERROR_SUCCESS) {
            return s;
        }
        std::vector<BYTE> bytes(data, data + cbData);
        return open.store->modify([&](RegistryKey& root, bool& changed) -> LSTATUS {
            const uint64_t now = fileTimeNow();
            RegistryKey* target = keyIn(root, open, now, changed);
            if (!target) {
                return ERROR_KEY_DELETED;
            }
            target->setValue(name, type, std::move(bytes));
            target->setLastWrite(now);
            changed = true;
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    return guarded([&]() -> LSTATUS {
        OpenRegistryKey open;
        if (const LSTATUS s = resolve(key, 0, open); s != ERROR_SUCCESS) {
            return s;
        }
        if (const LSTATUS s = checkAccess(open, KEY_SET_VALUE); s != ERROR_SUCCESS) {
            return s;
        }
        return open.store->modify([&](RegistryKey& root, bool& changed) -> LSTATUS {
            RegistryKey* target = root.find(open.path);
            if (!target) {
                return isRoot(open, open.path.size()) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
            }
            if (!target->removeValue(valueNameOf(valueName))) {
                return ERROR_FILE_NOT_FOUND;
            }
            target->setLastWrite(fileTimeNow());
            changed = true;
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    return RegDeleteKeyExW(key, subKey, 0, 0);
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM sam, DWORD /*reserved*/) {
    return guarded([&]() -> LSTATUS {
        if (!subKey) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenRegistryKey open;
        if (const LSTATUS s = resolve(key, sam, open); s != ERROR_SUCCESS) {
            return s;
        }
        const size_t baseDepth = open.path.size();
        if (const LSTATUS s = appendPath(subKey, open.path); s != ERROR_SUCCESS) {
            return s;
        }
        if (isRoot(open, open.path.size())) {
            return ERROR_ACCESS_DENIED; // the roots themselves are never deleted
        }
        return open.store->modify([&](RegistryKey& root, bool& changed) -> LSTATUS {
            const std::span<const std::u16string> parentPath(open.path.data(),
                                                             open.path.size() - 1);
            RegistryKey* parent = root.find(parentPath);
            const RegistryKey* target = parent ? parent->findSubkey(open.path.back()) : nullptr;
            if (!target) {
                return notFound(root, open, std::min(baseDepth, open.path.size() - 1));
            }
            if (!target->subkeys().empty()) {
                return ERROR_ACCESS_DENIED; // only a key without subkeys is deleted
            }
            parent->removeSubkey(open.path.back());
            parent->setLastWrite(fileTimeNow());
            changed = true;
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    return guarded([&]() -> LSTATUS {
        OpenRegistryKey open;
        if (const LSTATUS s = resolve(key, 0, open); s != ERROR_SUCCESS) {
            return s;
        }
        const size_t baseDepth = open.path.size();
        if (const LSTATUS s = appendPath(subKey, open.path); s != ERROR_SUCCESS) {
            return s;
        }
        const bool wholeKey = open.path.size() > baseDepth;
        return open.store->modify([&](RegistryKey& root, bool& changed) -> LSTATUS {
            if (wholeKey) {
                // The named key goes with everything below it.
                const std::span<const std::u16string> parentPath(open.path.data(),
                                                                 open.path.size() - 1);
                RegistryKey* parent = root.find(parentPath);
                if (!parent || !parent->removeSubkey(open.path.back())) {
                    return notFound(root, open, std::min(baseDepth, open.path.size() - 1));
                }
                parent->setLastWrite(fileTimeNow());
                changed = true;
                return ERROR_SUCCESS;
            }
            // Without a subkey the key stays and loses its values and subkeys.
            RegistryKey* target = root.find(open.path);
            if (!target) {
                return isRoot(open, open.path.size()) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
            }
            if (!target->values().empty() || !target->subkeys().empty()) {
                target->clear();
                target->setLastWrite(fileTimeNow());
                changed = true;
            }
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved,
                      LPWSTR keyClass, LPDWORD cchClass, FILETIME* lastWriteTime) {
    return guarded([&]() -> LSTATUS {
        if (!name || !cchName || reserved || (keyClass && !cchClass)) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenRegistryKey open;
        if (const LSTATUS s = resolve(key, 0, open); s != ERROR_SUCCESS) {
            return s;
        }
        if (const LSTATUS s = checkAccess(open, KEY_ENUMERATE_SUB_KEYS); s != ERROR_SUCCESS) {
            return s;
        }
        return open.store->read([&](const RegistryKey& root) -> LSTATUS {
            const RegistryKey* target = keyIn(root, open);
            if (!target) {
                return ERROR_KEY_DELETED;
            }
            if (index >= target->subkeys().size()) {
                return ERROR_NO_MORE_ITEMS;
            }
            const RegistryKey& sub = target->subkeys()[index];
            if (const LSTATUS s = copyName(sub.name(), name, cchName); s != ERROR_SUCCESS) {
                return s;
            }
            if (keyClass) {
                if (const LSTATUS s = copyName(u"", keyClass, cchClass); s != ERROR_SUCCESS) {
                    return s;
                }
            } else if (cchClass) {
                *cchClass = 0;
            }
            putFileTime(sub.lastWrite(), lastWriteTime);
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName,
                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    return guarded([&]() -> LSTATUS {
        if (!valueName || !cchValueName || reserved || (data && !cbData)) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenRegistryKey open;
        if (const LSTATUS s = resolve(key, 0, open); s != ERROR_SUCCESS) {
            return s;
        }
        if (const LSTATUS s = checkAccess(open, KEY_QUERY_VALUE); s != ERROR_SUCCESS) {
            return s;
        }
        return open.store->read([&](const RegistryKey& root) -> LSTATUS {
            const RegistryKey* target = keyIn(root, open);
            if (!target) {
                return ERROR_KEY_DELETED;
            }
            if (index >= target->values().size()) {
                return ERROR_NO_MORE_ITEMS;
            }
            const RegistryValue& value = target->values()[index];
            if (const LSTATUS s = copyName(value.name, valueName, cchValueName);
                s != ERROR_SUCCESS) {
                return s;
            }
            return copyData(value, type, data, cbData);
        });
    });
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD cchClass, LPDWORD reserved,
                         LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values,
                         LPDWORD maxValueNameLen, LPDWORD maxValueLen, LPDWORD securityDescriptor,
                         FILETIME* lastWriteTime) {
    return guarded([&]() -> LSTATUS {
        if (reserved || (keyClass && !cchClass)) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenRegistryKey open;
        if (const LSTATUS s = resolve(key, 0, open); s != ERROR_SUCCESS) {
            return s;
        }
        if (const LSTATUS s = checkAccess(open, KEY_QUERY_VALUE); s != ERROR_SUCCESS) {
            return s;
        }
        return open.store->read([&](const RegistryKey& root) -> LSTATUS {
            const RegistryKey* target = keyIn(root, open);
            if (!target) {
                return ERROR_KEY_DELETED;
            }
            if (keyClass) {
                if (const LSTATUS s = copyName(u"", keyClass, cchClass); s != ERROR_SUCCESS) {
                    return s;
                }
            } else if (cchClass) {
                *cchClass = 0;
            }
            DWORD longestKey = 0;
            for (const auto& sub : target->subkeys()) {
                longestKey = std::max(longestKey, DWORD(sub.name().size()));
            }
            DWORD longestName = 0;
            DWORD longestData = 0;
            for (const auto& value : target->values()) {
                longestName = std::max(longestName, DWORD(value.name.size()));
                longestData = std::max(longestData, DWORD(value.data.size()));
            }
            const auto put = [](LPDWORD out, DWORD v) {
                if (out) {
                    *out = v;
                }
            };
            put(subKeys, DWORD(target->subkeys().size()));
            put(maxSubKeyLen, longestKey);
            put(maxClassLen, 0);
            put(values, DWORD(target->values().size()));
            put(maxValueNameLen, longestName);
            put(maxValueLen, longestData);
            put(securityDescriptor, 0);
            putFileTime(target->lastWrite(), lastWriteTime);
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegCloseKey(HKEY key) {
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
        return ERROR_SUCCESS;
    }
    return zx::RegistryHandles::instance().remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
