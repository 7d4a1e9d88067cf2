// One key of a registry tree in memory: its values in the order they were first set and its
// subkeys ordered by case-folded name. Names keep the letter case they were created with and are
// found without regard to case.
#ifndef ZX_PLATFORM_REGISTRYKEY_H
#define ZX_PLATFORM_REGISTRYKEY_H

#include "win/wintypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

struct RegistryValue {
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

class RegistryKey {
public:
    explicit RegistryKey(std::u16string name = {}, uint64_t lastWrite = 0);

    const std::u16string& name() const { return name_; }
    /// Time of the last change of the key's values or subkey list, as a FILETIME count.
    uint64_t lastWrite() const { return lastWrite_; }
    void setLastWrite(uint64_t time) { lastWrite_ = time; }

    const std::vector<RegistryKey>& subkeys() const { return subkeys_; }
    const RegistryKey* findSubkey(std::u16string_view name) const;
    RegistryKey* findSubkey(std::u16string_view name);
    /// Adds a subkey; false when one of that name (under case folding) exists already.
    bool addSubkey(RegistryKey key);
    bool removeSubkey(std::u16string_view name);

    const std::vector<RegistryValue>& values() const { return values_; }
    const RegistryValue* findValue(std::u16string_view name) const;
    /// Replaces the value of that name in place, or appends a new one.
    void setValue(std::u16string_view name, DWORD type, std::vector<BYTE> data);
    bool removeValue(std::u16string_view name);
    /// Appends a value as it is, for reading a tree back from its file.
    void appendValue(RegistryValue value) { values_.push_back(std::move(value)); }
    /// Removes every value and subkey.
    void clear();

    /// The key at a path of subkey names below this one (an empty path is this key).
    const RegistryKey* find(std::span<const std::u16string> path) const;
    RegistryKey* find(std::span<const std::u16string> path);
    /// The key at a path, creating what is missing with the given time; `created` tells
    /// whether anything was.
    RegistryKey& createPath(std::span<const std::u16string> path, uint64_t time, bool& created);

private:
    std::vector<RegistryKey>::const_iterator lowerBound(std::u16string_view name) const;

    std::u16string name_;
    uint64_t lastWrite_;
    std::vector<RegistryValue> values_;
    std::vector<RegistryKey> subkeys_;
};

} // namespace zx

#endif
