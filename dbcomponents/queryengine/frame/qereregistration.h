// After unregistration: a copy of the module that is still registered for QESession, in the
// 64-bit or else the 32-bit view of the registry, is registered again by the registration tool.
#ifndef ZXQE_QEREREGISTRATION_H
#define ZXQE_QEREREGISTRATION_H

// Reads the module path of HKEY_CLASSES_ROOT "CLSID\{QESession}\InprocServer32" and starts
// "REGSVR32.EXE" with the arguments "/s" and that path, without waiting for it. Nothing is
// started when neither view has the key, or when the path is empty, longer than 511
// characters, not a string or holds a double quotation mark. Never fails.
void ReregisterRemainingServer() noexcept;

#endif
