// The failures a semantic-view (Omnivar) connection raises, with the string-table ids of their
// messages and of the logon properties it keeps.
#ifndef ZXQE_VIEWS_QEOMNIVARERRORS_H
#define ZXQE_VIEWS_QEOMNIVARERRORS_H

#include "win/hresult.h"

#include <cstdint>

// The connection has no repository id.
inline constexpr HRESULT kQEOmnivarNoViewId = ZX_HR(0x80049305u);
// No metadata session can be had from the report server.
inline constexpr HRESULT kQEOmnivarNoMetaDataSession = ZX_HR(0x80047003u);
// The view of a connection disconnected from its repository cannot be loaded (message 1012).
inline constexpr HRESULT kQEOmnivarDisconnected = ZX_HR(0x80049209u);
// The view cannot be loaded.
inline constexpr HRESULT kQEOmnivarLoadFailed = ZX_HR(0x80049204u);

enum : uint32_t {
    kQEQuorixIdName = 284,                // "QuorixID"
    kQEQuorixDescriptionName = 285,       // "Quorix Object Description"
    kQEQuorixTimeStampName = 286,         // "Quorix Object TimeStamp"
    kQEDisconnectedOmnivarName = 292,     // "Disconnected Omnivar"
    kQEOmnivarDisconnectedMessage = 1012,
    kQEMetaDataServiceMessage = 1021,
    kQEChildLogonFailedMessage = 1030,
};

#endif
