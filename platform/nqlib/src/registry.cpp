/*
 * Opens one registry key for reading and turns its values into text. A Registry object owns at
 * most one open key: open replaces it, close drops it, and move assignment takes it over from
 * another object. readValue fetches the raw bytes and type and hands them to valueText, which
 * picks a converter by type. keyExists needs no object of the caller's, as it opens the key
 * through a temporary one.
 */
#include "nqlib/registry.h"

#include "nqlib/swcharstringconv.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace NQLib500 {

namespace {

// The data as code units (copied: the bytes carry no alignment or type of their own). Empty
// data has no buffer at all, which memcpy must not be given.
std::u16string units(const std::vector<BYTE>& data) {
    // The division drops an odd last byte, so 5 bytes give 2 code units.
    std::u16string s(data.size() / sizeof(char16_t), u'\0');
    if (!s.empty()) {
        std::memcpy(s.data(), data.data(), s.size() * sizeof(char16_t));
    }
    return s;
}

// String data up to the first zero.
SWCharString stringData(const std::vector<BYTE>& data) {
    std::u16string s = units(data);
    // Without a zero, find gives npos, the largest size_t, and min keeps the whole length.
    s.resize(std::min(s.size(), s.find(u'\0')));
    return SWCharString(std::move(s));
}

// Joins the strings with ';': "a", 0, "b", 0, 0 gives "a;b". A list that lacks its final zeros
// still yields its last string.
SWCharString multiStringData(const std::vector<BYTE>& data) {
    const std::u16string all = units(data);
    std::u16string_view s = all;
    SWCharString out;
    bool first = true;
    while (!s.empty()) {
        const size_t end = s.find(u'\0');
        const std::u16string_view item = s.substr(0, end);
        if (item.empty()) {
            break; // the empty string that ends the list
        }
        if (!first) {
            out.append(u';');
        }
        out.append(item);
        first = false;
        if (end == std::u16string_view::npos) {
            break;
        }
        s.remove_prefix(end + 1);
    }
    return out;
}

SWCharString hexData(const std::vector<BYTE>& data) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    SWCharString out;
    out.reserve(data.size() * 2);
    for (BYTE b : data) {
        out.append(kDigits[b >> 4]);
        out.append(kDigits[b & 0xF]);
    }
    return out;
}

// Numbers become unsigned decimal text. A number of the wrong size, or any type without a case
// here, falls through to hex digits in byte order, so bytes 0A FF give "0aff".
SWCharString valueText(DWORD type, const std::vector<BYTE>& data) {
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return stringData(data);
    case REG_MULTI_SZ:
        return multiStringData(data);
    case REG_DWORD:
        if (data.size() == sizeof(uint32_t)) {
            uint32_t v;
            std::memcpy(&v, data.data(), sizeof v);
            return SWCharStringConv::fromUInt64(v);
        }
        break;
    case REG_QWORD:
        if (data.size() == sizeof(uint64_t)) {
            uint64_t v;
            std::memcpy(&v, data.data(), sizeof v);
            return SWCharStringConv::fromUInt64(v);
        }
        break;
    default:
        break;
    }
    return hexData(data);
}

} // namespace

Registry& Registry::operator=(Registry&& other) noexcept {
    if (this != &other) {
        // The key held so far must be closed before it is overwritten, or its handle would leak.
        close();
        m_key = other.m_key;
        other.m_key = nullptr;
    }
    return *this;
}

// The old key is closed first, so after a failed open the object holds no key.
LSTATUS Registry::open(HKEY root, const SWCharString& path, REGSAM viewFlags) {
    close();
    HKEY key = nullptr;
    const LSTATUS err = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | viewFlags, &key);
    if (err == ERROR_SUCCESS) {
        m_key = key;
    }
    return err;
}

void Registry::close() noexcept {
    if (m_key) {
        RegCloseKey(m_key);
        m_key = nullptr;
    }
}

// On any error the text stays empty and the registry's error code is returned.
LSTATUS Registry::readValue(const SWCharString& name, SWCharString& text) const {
    text.clear();
    if (!m_key) {
        return ERROR_INVALID_HANDLE;
    }
    std::vector<BYTE> data;
    // The value may grow between the size query and the read: ask again a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        LSTATUS err = RegQueryValueExW(m_key, name.c_str(), nullptr, &type, nullptr, &size);
        if (err != ERROR_SUCCESS) {
            return err;
        }
        data.resize(size);
        err = RegQueryValueExW(m_key, name.c_str(), nullptr, &type, data.data(), &size);
        if (err == ERROR_MORE_DATA) {
            continue;
        }
        if (err != ERROR_SUCCESS) {
            return err;
        }
        // The value may also have shrunk since the size query. The cut matters because valueText
        // judges numbers by their exact size.
        data.resize(size);
        text = valueText(type, data);
        return ERROR_SUCCESS;
    }
    return ERROR_MORE_DATA;
}

// Any failure to open counts as false, including a refused access; the optional error tells the
// cases apart.
bool Registry::keyExists(HKEY root, const SWCharString& path, REGSAM viewFlags, LSTATUS* error) {
    Registry key;
    const LSTATUS err = key.open(root, path, viewFlags);
    if (error) {
        *error = err;
    }
    return err == ERROR_SUCCESS;
}

} // namespace NQLib500
