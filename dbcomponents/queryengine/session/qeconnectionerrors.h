// The failures a connection raises, with the string-table ids of their messages, and the names
// of the logon properties it reads itself.
#ifndef ZXQE_SESSION_QECONNECTIONERRORS_H
#define ZXQE_SESSION_QECONNECTIONERRORS_H

#include "win/hresult.h"

#include <cstdint>

inline constexpr HRESULT kQEConnectionOpenFailed = ZX_HR(0x80049001u);
inline constexpr HRESULT kQEConnectionNoDriver = ZX_HR(0x80049005u);
inline constexpr HRESULT kQEConnectionReadOnly = ZX_HR(0x80049006u);
inline constexpr HRESULT kQEConnectionClosed = ZX_HR(0x80049014u);

enum : uint32_t {
    kQEReadOnlyMessage = 122,
    kQEOpenConnectionMessage = 123,
    kQEClosedConnectionMessage = 124,
    kQENoDriverMessage = 125,
    kQENotLoadedMessage = 212,
    kQESsoCredentialsMessage = 297,
    kQEOpenFailedMessage = 1015,
    kQENotThisConnectionMessage = 1016,
};

// The logon properties that choose the driver.
enum : uint32_t {
    kQEDatabaseDllProperty = 184,
    kQEDataFileProperty = 185,
};

#endif
