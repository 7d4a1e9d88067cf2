/*
 * Keeps one key's values and subkeys in vectors and walks paths through them. Subkeys stay sorted
 * by folded name, so lookup, insertion and removal all start from the same binary search; values
 * are searched one by one in their own order. Subkeys are stored by value, so adding or removing
 * one can move its siblings and invalidate pointers to them and to the keys below.
 */
#include "registrykey.h"

#include "win/casefold.h"

#include <algorithm>
#include <utility>

namespace zx {

RegistryKey::RegistryKey(std::u16string name, uint64_t lastWrite)
    : name_(std::move(name)), lastWrite_(lastWrite) {}

// Gives the first subkey not less than the name, which may be a different key or the end. Callers
// therefore test for equality before using it, and addSubkey() inserts there to keep the order.
std::vector<RegistryKey>::const_iterator RegistryKey::lowerBound(std::u16string_view name) const {
    return std::lower_bound(subkeys_.begin(), subkeys_.end(), name,
                            [](const RegistryKey& key, std::u16string_view n) {
                                return compareFolded(key.name_, n) < 0;
                            });
}

const RegistryKey* RegistryKey::findSubkey(std::u16string_view name) const {
    const auto it = lowerBound(name);
    return it != subkeys_.end() && equalsFolded(it->name_, name) ? &*it : nullptr;
}

RegistryKey* RegistryKey::findSubkey(std::u16string_view name) {
    // Casting const away is valid because this overload runs only on a non-const key.
    return const_cast<RegistryKey*>(std::as_const(*this).findSubkey(name));
}

bool RegistryKey::addSubkey(RegistryKey key) {
    const auto it = lowerBound(key.name_);
    if (it != subkeys_.end() && equalsFolded(it->name_, key.name_)) {
        return false;
    }
    subkeys_.insert(it, std::move(key));
    return true;
}

bool RegistryKey::removeSubkey(std::u16string_view name) {
    const auto it = lowerBound(name);
    if (it == subkeys_.end() || !equalsFolded(it->name_, name)) {
        return false;
    }
    subkeys_.erase(it);
    return true;
}

const RegistryValue* RegistryKey::findValue(std::u16string_view name) const {
    const auto it = std::find_if(values_.begin(), values_.end(), [name](const RegistryValue& v) {
        return equalsFolded(v.name, name);
    });
    return it != values_.end() ? &*it : nullptr;
}

void RegistryKey::setValue(std::u16string_view name, DWORD type, std::vector<BYTE> data) {
    // An existing value keeps its place and the letter case of its name; only type and data
    // change.
    if (auto* existing = const_cast<RegistryValue*>(findValue(name))) {
        existing->type = type;
        existing->data = std::move(data);
        return;
    }
    values_.push_back(RegistryValue{std::u16string(name), type, std::move(data)});
}

bool RegistryKey::removeValue(std::u16string_view name) {
    const auto it = std::find_if(values_.begin(), values_.end(), [name](const RegistryValue& v) {
        return equalsFolded(v.name, name);
    });
    if (it == values_.end()) {
        return false;
    }
    values_.erase(it);
    return true;
}

void RegistryKey::clear() {
    values_.clear();
    subkeys_.clear();
}

const RegistryKey* RegistryKey::find(std::span<const std::u16string> path) const {
    const RegistryKey* key = this;
    for (const auto& part : path) {
        key = key->findSubkey(part);
        if (!key) {
            return nullptr;
        }
    }
    return key;
}

RegistryKey* RegistryKey::find(std::span<const std::u16string> path) {
    return const_cast<RegistryKey*>(std::as_const(*this).find(path));
}

RegistryKey& RegistryKey::createPath(std::span<const std::u16string> path, uint64_t time,
                                     bool& created) {
    // `created` is only ever set to true, so the caller must start it as false.
    RegistryKey* key = this;
    for (const auto& part : path) {
        RegistryKey* next = key->findSubkey(part);
        if (!next) {
            key->addSubkey(RegistryKey(part, time));
            // Only a parent that gains a subkey gets the new time. For the path A, B where A
            // exists, A is stamped and this key is not.
            key->lastWrite_ = time;
            // addSubkey() took the key by value, so the stored one has to be looked up again.
            next = key->findSubkey(part);
            created = true;
        }
        key = next;
    }
    return *key;
}

} // namespace zx
