/*
 * Turns registry keys into lines of text that tests can compare. registryTree opens the start key
 * and dumpKey walks it depth first: a key's own line, its values, then its subkeys. Names are
 * built relative to the start key, and the prefix is put before them at the end.
 */
#include "registrytree.h"

#include "win/utf.h"

#include <cstdio>
#include <cstring>

namespace zxtest {

namespace {

std::string valueText(DWORD type, const std::vector<BYTE>& data) {
    const auto text = [&](size_t bytes) {
        // Halving drops an odd last byte, and the copy is limited to whole characters.
        std::u16string value(bytes / 2, u'\0');
        std::memcpy(value.data(), data.data(), value.size() * 2);
        std::string quoted(1, '\'');
        quoted += zx::toUtf8(value);
        quoted += '\'';
        return quoted;
    };
    // Terminated means an even size with a zero last character. The REG_SZ bytes 61 00 00 00 give
    // "sz 'a'"; without the last two they give "sz-unterminated 'a'".
    const bool terminated = data.size() >= 2 && data[data.size() - 1] == 0 &&
                            data[data.size() - 2] == 0 && data.size() % 2 == 0;
    if (type == REG_SZ)
        return terminated ? "sz " + text(data.size() - 2) : "sz-unterminated " + text(data.size());
    if (type == REG_EXPAND_SZ && terminated)
        return "expand-sz " + text(data.size() - 2);
    if (type == REG_DWORD && data.size() == 4) {
        DWORD value = 0;
        std::memcpy(&value, data.data(), 4);
        return "dword " + std::to_string(value);
    }
    // Everything else is shown as raw bytes, including known types with an unexpected shape: a
    // REG_DWORD of two bytes 01 00 becomes "type4 01 00".
    std::string out = "type" + std::to_string(type);
    for (const BYTE b : data) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", unsigned(b));
        out += hex;
    }
    return out;
}

void dumpKey(HKEY key, const std::string& name, std::vector<std::string>& out) {
    // The start key has an empty name and gets no line of its own, but its values are still
    // listed.
    if (!name.empty())
        out.push_back(name);
    for (DWORD i = 0;; ++i) {
        WCHAR valueName[16384];
        DWORD nameLength = 16384;
        DWORD type = 0;
        DWORD size = 0;
        // This first call passes no data buffer and only learns the size.
        if (RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(size);
        // The first call replaced nameLength with the name's actual length, so the full capacity
        // is set again.
        nameLength = 16384;
        RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, data.data(), &size);
        data.resize(size);
        out.push_back(name + " [" + zx::toUtf8(std::u16string_view(valueName, nameLength)) + "] " +
                      valueText(type, data));
    }
    for (DWORD i = 0;; ++i) {
        // Key names have at most 255 characters, which leaves room for the terminator.
        WCHAR subkey[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, subkey, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY child = nullptr;
        // A subkey that cannot be opened is left out together with everything below it.
        if (RegOpenKeyExW(key, subkey, 0, KEY_READ, &child) != ERROR_SUCCESS)
            continue;
        const std::string childName = zx::toUtf8(std::u16string_view(subkey, length));
        // At the top level the name stands alone, so no line starts with a backslash: "A", then
        // "A\B".
        dumpKey(child, name.empty() ? childName : name + "\\" + childName, out);
        RegCloseKey(child);
    }
}

} // namespace

std::vector<std::string> registryTree(HKEY root, std::u16string_view path, std::string_view prefix,
                                      REGSAM view) {
    std::vector<std::string> lines;
    const std::u16string keyPath(path);
    HKEY key = nullptr;
    // A missing key gives an empty list, the same as a key without values and subkeys.
    if (RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return lines;
    dumpKey(key, {}, lines);
    RegCloseKey(key);
    for (std::string& line : lines)
        line.insert(0, prefix);
    return lines;
}

std::vector<std::string> wholeRegistry(REGSAM view) {
    // Current user lines come before machine lines; within each part the order is that of the
    // enumeration, as nothing is sorted.
    std::vector<std::string> lines = registryTree(HKEY_CURRENT_USER, u"", "HKCU\\", view);
    const std::vector<std::string> machine = registryTree(HKEY_LOCAL_MACHINE, u"", "HKLM\\", view);
    lines.insert(lines.end(), machine.begin(), machine.end());
    return lines;
}

} // namespace zxtest
