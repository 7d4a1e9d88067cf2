// After unregistration: a copy of the module that is still registered for QESession, in the
// 64-bit or else the 32-bit view of the registry, is registered again by the registration tool.
#ifndef ZXQE_QEREREGISTRATION_H
#define ZXQE_QEREREGISTRATION_H

#include <string>

// The module path of HKEY_CLASSES_ROOT "CLSID\{QESession}\InprocServer32" in the 64-bit view,
// else in the 32-bit one. Empty when neither view has the key, or when the path is empty,
// longer than 511 characters, not a string or holds a double quotation mark. Never fails.
std::u16string RemainingServerPath() noexcept;

// Starts "REGSVR32.EXE" with the arguments "/s" and the path, without waiting for it; nothing
// for an empty path. Never fails.
void ReregisterServer(const std::u16string& path) noexcept;

#endif
