// Everything a registry tree holds, one line per key and per value, for tests that compare what
// a registration wrote with what they expect:
//
//   HKCU\Software\Test                    a key
//   HKCU\Software\Test [] sz 'top'        its default value (REG_SZ with its terminator)
//   HKCU\Software\Test [Name] dword 1024  a named REG_DWORD value
//
// Other types: "sz-unterminated '...'", "expand-sz '...'", "type<N> <hex bytes>". Keys come in
// the registry's enumeration order, each key before its values and subkeys.
#ifndef ZX_TESTS_REGISTRYTREE_H
#define ZX_TESTS_REGISTRYTREE_H

#include "win/registry.h"

#include <string>
#include <string_view>
#include <vector>

namespace zxtest {

/// The keys below root\path (not path itself) and their values, each line starting with
/// `prefix` and the key's path below root\path. Empty when the key does not exist.
std::vector<std::string> registryTree(HKEY root, std::u16string_view path, std::string_view prefix,
                                      REGSAM view = 0);

/// The per-user and machine-wide trees of the running test's registry (64-bit view unless
/// `view` says otherwise), prefixed "HKCU\" and "HKLM\". HKEY_CLASSES_ROOT is in the machine
/// tree, under "HKLM\SOFTWARE\Classes".
std::vector<std::string> wholeRegistry(REGSAM view = 0);

} // namespace zxtest

#endif
