// The per-class value under the browser's ActiveX compatibility key that registration writes and
// unregistration removes: HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Internet Explorer\ActiveX
// Compatibility\{class id}", value "Compatibility Flags" = 0x400 (REG_DWORD).
#ifndef ZXQE_QECOMPATIBILITYFLAGS_H
#define ZXQE_QECOMPATIBILITYFLAGS_H

// For QESession, QEUtil, KZXOrbitaneSessionManager and KZXQueryTrimmer in this order. A key
// that cannot be written or removed is passed over; running out of memory throws
// std::bad_alloc.
void WriteCompatibilityFlags();
void RemoveCompatibilityFlags();

#endif
