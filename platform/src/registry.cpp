// The Win32 registry calls over the registry stores (see win/registry.h).
#include "win/registry.h"

#include "registryhandles.h"
#include "registrykey.h"
#include "registrylocator.h"
#include "win/utf.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string_view>

using zx::OpenRegistryKey;
using zx::RegistryKey;
using zx::RegistryValue;

namespace {

// Counted in UTF-16 units for one name of a path, not for the whole path; RegCreateKeyExW applies
// it to the names it is given.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
// These bits of a REGSAM choose a view and grant nothing, so openHandle strips them before the
// rights are stored.
constexpr REGSAM kViewFlags = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

uint64_t fileTimeNow() {
    // FILETIME counts 100 ns steps from 1601-01-01; the Unix epoch is 11644473600 s later.
    const auto sinceUnix = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Nanoseconds become 100 ns steps before the shift: one second after the Unix epoch adds
    // 10000000 to the constant.
    return uint64_t(sinceUnix.count() / 100) + 116444736000000000ull;
}

// Splits the 64-bit time into its two halves; a null pointer means the caller does not want it.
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

bool isPredefined(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// The key a call is given: a predefined root in the view that `sam` selects, or an open key
// (whose view was fixed when it was opened).
LSTATUS resolve(HKEY key, REGSAM sam, OpenRegistryKey& out) {
    if (isPredefined(key)) {
        // The two flags contradict each other, so a root cannot be given a view. For an open key
        // the flags are not looked at.
        if ((sam & kViewFlags) == kViewFlags) {
            return ERROR_INVALID_PARAMETER;
        }
        const auto view =
            (sam & KEY_WOW64_32KEY) ? zx::RegistryView::Wow32 : zx::RegistryView::Native;
        // HKEY_CLASSES_ROOT has no store of its own: it is the SOFTWARE\Classes branch of the
        // local machine hive.
        const auto hive = key == HKEY_CURRENT_USER ? zx::RegistryHive::CurrentUser
                                                   : zx::RegistryHive::LocalMachine;
        out.store = zx::registryStore(hive, view);
        out.path.clear();
        if (key == HKEY_CLASSES_ROOT) {
            out.path = {u"SOFTWARE", u"Classes"};
        }
        // The depth is 2 for HKEY_CLASSES_ROOT and 0 for the other roots. isRoot relies on it, so
        // it must be taken before a subkey path is appended.
        out.rootDepth = out.path.size();
        // A predefined root grants every right, so checkAccess does not refuse it; limits can
        // still come from the store.
        out.access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    const auto open = zx::RegistryHandles::instance().find(key);
    if (!open) {
        return ERROR_INVALID_HANDLE;
    }
    // A copy, so that callers can append a subkey path without changing what the handle stands
    // for.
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
    // A missing backslash is clipped to the end of the text, which ends the loop after the last
    // name. The text "a\\b\" has ends at 1, 2, 4 and 5, and only "a" and "b" are added.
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
    // All bits of the right have to be granted; a part of them is not enough.
    return (key.access & right) == right ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The key a call names by a key and a subkey path below it; baseDepth is the depth of the key.
LSTATUS resolvePath(HKEY key, REGSAM sam, LPCWSTR subKey, OpenRegistryKey& out, size_t& baseDepth) {
    if (const LSTATUS s = resolve(key, sam, out); s != ERROR_SUCCESS) {
        return s;
    }
    // Taken before the subkey names are appended. It lets notFound tell a missing subkey from a
    // starting key that has been deleted.
    baseDepth = out.path.size();
    return appendPath(subKey, out.path);
}

// An open key (or a root) that must grant `right`.
LSTATUS resolveFor(HKEY key, REGSAM right, OpenRegistryKey& out) {
    // With no view flags a predefined root means the native view here; an open key keeps its own.
    if (const LSTATUS s = resolve(key, 0, out); s != ERROR_SUCCESS) {
        return s;
    }
    return checkAccess(out, right);
}

// Hands out a handle to the key, with the rights that `sam` asks for.
LSTATUS openHandle(OpenRegistryKey&& key, REGSAM sam, PHKEY result) {
    // The rights asked for replace those copied from the key the path started at. Later calls on
    // the new handle are checked against these.
    key.access = sam & ~kViewFlags;
    *result = zx::RegistryHandles::instance().add(std::move(key));
    return ERROR_SUCCESS;
}

const RegistryKey& emptyKey() {
    // One shared object stands for every root without content. It is const because all readers get
    // the same one.
    static const RegistryKey* const empty = new RegistryKey; // never destroyed
    return *empty;
}

// What a path that is not in the tree means: a root that has no content yet is an empty key,
// anything else was deleted while it was open.
bool isRoot(const OpenRegistryKey& key, size_t depth) {
    // For HKEY_CLASSES_ROOT the depths 0 to 2 count as root, so SOFTWARE and SOFTWARE\Classes are
    // taken to exist even before anything is stored there.
    return depth <= key.rootDepth;
}

const RegistryKey* keyIn(const RegistryKey& root, const OpenRegistryKey& key) {
    if (const RegistryKey* found = root.find(key.path)) {
        return found;
    }
    // A root without content thus enumerates as empty instead of failing; null tells the caller
    // that the key was deleted.
    return isRoot(key, key.path.size()) ? &emptyKey() : nullptr;
}

// The key for a change; a root without content yet is created.
RegistryKey* keyIn(RegistryKey& root, const OpenRegistryKey& key, uint64_t now, bool& changed) {
    if (RegistryKey* found = root.find(key.path)) {
        return found;
    }
    // Creation is limited to roots: a deleted key must not come back because somebody still holds
    // a handle to it and sets a value.
    return isRoot(key, key.path.size()) ? &root.createPath(key.path, now, changed) : nullptr;
}

// Whether the key the first `depth` names of the path lead to is there (or is a root).
bool pathExists(const RegistryKey& root, const OpenRegistryKey& key, size_t depth) {
    // The depth must not exceed the length of the path, since the span takes that many names from
    // it.
    return root.find(std::span<const std::u16string>(key.path.data(), depth)) || isRoot(key, depth);
}

// Why a key below `baseDepth` names of the path was not found.
LSTATUS notFound(const RegistryKey& root, const OpenRegistryKey& key, size_t baseDepth) {
    // With a handle to A and the path B\C, a missing B or C gives ERROR_FILE_NOT_FOUND while A is
    // there, and ERROR_KEY_DELETED once A itself is gone.
    return pathExists(root, key, baseDepth) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

// The parent of the key that the path names (which is not a root).
RegistryKey* parentIn(RegistryKey& root, const OpenRegistryKey& key) {
    // The path must hold at least one name, or the length would wrap around. The result is null
    // when the parent is missing as well.
    return root.find(std::span<const std::u16string>(key.path.data(), key.path.size() - 1));
}

// Records a change of the key (its last-write time) and that the tree is to be saved.
LSTATUS written(RegistryKey& key, bool& changed, uint64_t now) {
    // Call it after the change has been made. It returns success so that a modify callback can end
    // with it.
    key.setLastWrite(now);
    changed = true;
    return ERROR_SUCCESS;
}

// Runs use(const RegistryKey&) on an open key (or a root) that grants `right`, under the
// store's read lock; a key deleted while it was open answers ERROR_KEY_DELETED.
template <typename Use>
LSTATUS readKey(HKEY key, REGSAM right, Use&& use) {
    OpenRegistryKey open;
    if (const LSTATUS s = resolveFor(key, right, open); s != ERROR_SUCCESS) {
        return s;
    }
    // The callback copies what it finds into the caller's buffers while the lock is held, so no
    // reference into the tree outlives it.
    return open.store->read([&](const RegistryKey& root) -> LSTATUS {
        const RegistryKey* target = keyIn(root, open);
        return target ? use(*target) : ERROR_KEY_DELETED;
    });
}

LSTATUS copyName(std::u16string_view name, LPWSTR out, LPDWORD cchOut) {
    // The count includes the terminator on the way in and leaves it out on the way back: a name of
    // 3 units needs a count of 4 and returns 3. When the room is too small, neither the buffer nor
    // the count is changed.
    if (*cchOut <= name.size()) {
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), out);
    out[name.size()] = 0;
    *cchOut = DWORD(name.size());
    return ERROR_SUCCESS;
}

// Serves three kinds of request. Without cbData only the type is reported; with cbData but no
// buffer the size is reported as a success; with a buffer that is too small the needed size comes
// back with ERROR_MORE_DATA and no data is copied. The type is written in each case.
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
    // An empty value may have a null data pointer, which memcpy must not be given.
    if (data && size != 0) {
        std::memcpy(data, value.data.data(), size);
    }
    *cbData = size;
    return ERROR_SUCCESS;
}

// Keys have no class here: an empty one.
LSTATUS copyClass(LPWSTR keyClass, LPDWORD cchClass) {
    // The callers have made sure that a buffer comes with a count. Even the empty class needs room
    // for its terminator, so a count of 0 gives ERROR_MORE_DATA.
    if (keyClass) {
        return copyName(u"", keyClass, cchClass);
    }
    if (cchClass) {
        *cchClass = 0;
    }
    return ERROR_SUCCESS;
}

// A null name and an empty one both mean the key's default value. The test is needed because a
// string_view cannot be built from null.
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
        // REG_OPTION_OPEN_LINK is accepted but changes nothing below; other options are refused.
        if ((options & ~REG_OPTION_OPEN_LINK) != 0) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenRegistryKey open;
        size_t baseDepth = 0;
        // A null or empty subkey leaves the path as it is, which gives a second handle to the same
        // key with its own rights.
        if (const LSTATUS s = resolvePath(key, sam, subKey, open, baseDepth); s != ERROR_SUCCESS) {
            return s;
        }
        // The handle is made after the read lock is released. It holds a path and no pointer into
        // the tree, so if the key is deleted in between, later reads through the handle answer
        // ERROR_KEY_DELETED.
        const LSTATUS s = open.store->read([&](const RegistryKey& root) -> LSTATUS {
            return keyIn(root, open) ? ERROR_SUCCESS : notFound(root, open, baseDepth);
        });
        return s == ERROR_SUCCESS ? openHandle(std::move(open), sam, result) : s;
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
        size_t baseDepth = 0;
        if (const LSTATUS s = resolvePath(key, sam, subKey, open, baseDepth); s != ERROR_SUCCESS) {
            return s;
        }
        // The depth limit covers the whole path, with SOFTWARE\Classes counted for
        // HKEY_CLASSES_ROOT. The length limit is applied to the names from baseDepth on, which are
        // the ones this call brings in.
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
            // The right is needed just for creating, so an existing key opens without it. It is
            // checked against the key the call was given, before openHandle puts the new rights in
            // its place.
            if (const LSTATUS denied = checkAccess(open, KEY_CREATE_SUB_KEY);
                denied != ERROR_SUCCESS) {
                return denied;
            }
            s = open.store->modify([&](RegistryKey& root, bool& changed) -> LSTATUS {
                // The tree may have changed since the read, so the starting key is looked up
                // again. Without this, createPath would rebuild a deleted key as part of the path.
                if (!pathExists(root, open, baseDepth)) {
                    return ERROR_KEY_DELETED;
                }
                root.createPath(open.path, fileTimeNow(), created);
                // The flag comes from createPath under the write lock, not from the earlier read,
                // so both the saving and the disposition follow what happened here.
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
        return openHandle(std::move(open), sam, result);
    });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD cbData) {
    return guarded([&]() -> LSTATUS {
        // Without cbData the size of the buffer would be unknown.
        if (reserved || (data && !cbData)) {
            return ERROR_INVALID_PARAMETER;
        }
        return readKey(key, KEY_QUERY_VALUE, [&](const RegistryKey& target) -> LSTATUS {
            const RegistryValue* value = target.findValue(valueNameOf(valueName));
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
        if (const LSTATUS s = resolveFor(key, KEY_SET_VALUE, open); s != ERROR_SUCCESS) {
            return s;
        }
        // Copied before the store is locked, so a failed allocation leaves the registry untouched.
        // Null data with a size of 0 makes an empty value.
        std::vector<BYTE> bytes(data, data + cbData);
        return open.store->modify([&](RegistryKey& root, bool& changed) -> LSTATUS {
            // One time serves both a root created here and the last write of the key.
            const uint64_t now = fileTimeNow();
            RegistryKey* target = keyIn(root, open, now, changed);
            if (!target) {
                return ERROR_KEY_DELETED;
            }
            target->setValue(name, type, std::move(bytes));
            return written(*target, changed, now);
        });
    });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    return guarded([&]() -> LSTATUS {
        OpenRegistryKey open;
        if (const LSTATUS s = resolveFor(key, KEY_SET_VALUE, open); s != ERROR_SUCCESS) {
            return s;
        }
        return open.store->modify([&](RegistryKey& root, bool& changed) -> LSTATUS {
            // Uses find instead of keyIn, because a root without content should not be created
            // just to report that the value is missing.
            RegistryKey* target = root.find(open.path);
            if (!target) {
                return isRoot(open, open.path.size()) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
            }
            if (!target->removeValue(valueNameOf(valueName))) {
                return ERROR_FILE_NOT_FOUND;
            }
            return written(*target, changed, fileTimeNow());
        });
    });
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    // Passing no view flags selects the native view when the key is a predefined root.
    return RegDeleteKeyExW(key, subKey, 0, 0);
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM sam, DWORD /*reserved*/) {
    return guarded([&]() -> LSTATUS {
        if (!subKey) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenRegistryKey open;
        size_t baseDepth = 0;
        if (const LSTATUS s = resolvePath(key, sam, subKey, open, baseDepth); s != ERROR_SUCCESS) {
            return s;
        }
        // Reached with an empty subkey on a predefined root. On any other open key an empty subkey
        // names that key itself, which can be deleted.
        if (isRoot(open, open.path.size())) {
            return ERROR_ACCESS_DENIED; // the roots themselves are never deleted
        }
        return open.store->modify([&](RegistryKey& root, bool& changed) -> LSTATUS {
            RegistryKey* parent = parentIn(root, open);
            const RegistryKey* target = parent ? parent->findSubkey(open.path.back()) : nullptr;
            if (!target) {
                // The depth is capped at the parent because the key itself is already known to be
                // missing. With a handle to A\B and an empty subkey, A is tested: if it is there
                // the answer is ERROR_FILE_NOT_FOUND.
                return notFound(root, open, std::min(baseDepth, open.path.size() - 1));
            }
            if (!target->subkeys().empty()) {
                return ERROR_ACCESS_DENIED; // only a key without subkeys is deleted
            }
            // The target belongs to its parent, so the pointer must not be used after this call.
            parent->removeSubkey(open.path.back());
            return written(*parent, changed, fileTimeNow());
        });
    });
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    return guarded([&]() -> LSTATUS {
        OpenRegistryKey open;
        size_t baseDepth = 0;
        if (const LSTATUS s = resolvePath(key, 0, subKey, open, baseDepth); s != ERROR_SUCCESS) {
            return s;
        }
        // True when the subkey added at least one name. The path is then longer than that of the
        // starting key, so it cannot name a root and has a parent.
        const bool wholeKey = open.path.size() > baseDepth;
        return open.store->modify([&](RegistryKey& root, bool& changed) -> LSTATUS {
            if (wholeKey) {
                // The named key goes with everything below it.
                RegistryKey* parent = parentIn(root, open);
                if (!parent || !parent->removeSubkey(open.path.back())) {
                    return notFound(root, open, std::min(baseDepth, open.path.size() - 1));
                }
                return written(*parent, changed, fileTimeNow());
            }
            // Without a subkey the key stays and loses its values and subkeys.
            RegistryKey* target = root.find(open.path);
            if (!target) {
                // A root without content has nothing to clear, which counts as done.
                return isRoot(open, open.path.size()) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
            }
            // Leaving early keeps the last-write time and does not mark the tree for saving when
            // there is nothing to remove.
            if (target->values().empty() && target->subkeys().empty()) {
                return ERROR_SUCCESS;
            }
            target->clear();
            return written(*target, changed, fileTimeNow());
        });
    });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved,
                      LPWSTR keyClass, LPDWORD cchClass, FILETIME* lastWriteTime) {
    return guarded([&]() -> LSTATUS {
        if (!name || !cchName || reserved || (keyClass && !cchClass)) {
            return ERROR_INVALID_PARAMETER;
        }
        return readKey(key, KEY_ENUMERATE_SUB_KEYS, [&](const RegistryKey& target) -> LSTATUS {
            // Each call locks and looks up the key anew, so a subkey added or deleted between two
            // calls can change what an index stands for.
            if (index >= target.subkeys().size()) {
                return ERROR_NO_MORE_ITEMS;
            }
            const RegistryKey& sub = target.subkeys()[index];
            // The name goes first: if it does not fit, the class and the time are left unwritten
            // and the same index can be asked again.
            if (const LSTATUS s = copyName(sub.name(), name, cchName); s != ERROR_SUCCESS) {
                return s;
            }
            if (const LSTATUS s = copyClass(keyClass, cchClass); s != ERROR_SUCCESS) {
                return s;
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
        return readKey(key, KEY_QUERY_VALUE, [&](const RegistryKey& target) -> LSTATUS {
            if (index >= target.values().size()) {
                return ERROR_NO_MORE_ITEMS;
            }
            const RegistryValue& value = target.values()[index];
            // On success this has already replaced the count with the length of the name. If the
            // data then turns out not to fit, a caller who tries again has to set the count back
            // to the size of its buffer.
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
        return readKey(key, KEY_QUERY_VALUE, [&](const RegistryKey& target) -> LSTATUS {
            if (const LSTATUS s = copyClass(keyClass, cchClass); s != ERROR_SUCCESS) {
                return s;
            }
            // The longest lengths leave out the terminator, so a buffer for RegEnumKeyExW or
            // RegEnumValueW needs one unit more. The data length is in bytes. A key without
            // entries reports 0.
            DWORD longestKey = 0;
            for (const auto& sub : target.subkeys()) {
                longestKey = std::max(longestKey, DWORD(sub.name().size()));
            }
            DWORD longestName = 0;
            DWORD longestData = 0;
            for (const auto& value : target.values()) {
                longestName = std::max(longestName, DWORD(value.name.size()));
                longestData = std::max(longestData, DWORD(value.data.size()));
            }
            // Each output is optional, and a null pointer skips it.
            const auto put = [](LPDWORD out, DWORD v) {
                if (out) {
                    *out = v;
                }
            };
            put(subKeys, DWORD(target.subkeys().size()));
            put(maxSubKeyLen, longestKey);
            put(maxClassLen, 0);
            put(values, DWORD(target.values().size()));
            put(maxValueNameLen, longestName);
            put(maxValueLen, longestData);
            put(securityDescriptor, 0);
            putFileTime(target.lastWrite(), lastWriteTime);
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegCloseKey(HKEY key) {
    // Predefined roots are not in the handle table, so closing one does nothing and it stays
    // usable.
    if (isPredefined(key)) {
        return ERROR_SUCCESS;
    }
    return zx::RegistryHandles::instance().remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS ZxRegBeginTransaction(HKEY key, REGSAM sam) {
    return guarded([&]() -> LSTATUS {
        OpenRegistryKey open;
        // The key serves to pick the store by hive and view; its path and rights play no part.
        // Ending the transaction takes a key that leads to the same store.
        if (const LSTATUS s = resolve(key, sam, open); s != ERROR_SUCCESS) {
            return s;
        }
        return open.store->beginTransaction();
    });
}

LSTATUS ZxRegEndTransaction(HKEY key, REGSAM sam, BOOL commit) {
    return guarded([&]() -> LSTATUS {
        OpenRegistryKey open;
        if (const LSTATUS s = resolve(key, sam, open); s != ERROR_SUCCESS) {
            return s;
        }
        // Any nonzero value commits, not just TRUE.
        return open.store->endTransaction(commit != FALSE);
    });
}

LSTATUS ZxRegQueryStore(HKEY key, REGSAM sam, LPWSTR folder, LPDWORD cchFolder,
                        ULONGLONG* writeCount) {
    return guarded([&]() -> LSTATUS {
        if (folder && !cchFolder) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenRegistryKey open;
        if (const LSTATUS s = resolve(key, sam, open); s != ERROR_SUCCESS) {
            return s;
        }
        if (folder) {
            const std::string& path = open.store->path();
            const size_t slash = path.rfind('/');
            // The folder comes without its trailing slash: "/a/b" gives "/a". A path without a
            // slash gives an empty text.
            const std::u16string name =
                zx::toUtf16(slash == std::string::npos ? std::string() : path.substr(0, slash));
            // The enumeration calls leave the count alone when the name does not fit; here it is
            // set, terminator included, so the caller can allocate and ask again.
            if (const LSTATUS s = copyName(name, folder, cchFolder); s != ERROR_SUCCESS) {
                *cchFolder = DWORD(name.size() + 1); // the size it needs
                return s;
            }
        }
        if (writeCount) {
            // Read into a local first, so the caller's variable is written only when the store
            // could tell the count.
            uint64_t count = 0;
            if (const LSTATUS s = open.store->writeCount(count); s != ERROR_SUCCESS) {
                return s;
            }
            *writeCount = count;
        }
        return ERROR_SUCCESS;
    });
}
