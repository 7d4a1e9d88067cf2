// Reading a connection's capability properties by the string-table id of their name, through the
// connection's COM Properties, as every reader of capabilities does.
#ifndef ZXQE_SESSION_CONNECTIONPROPERTIES_H
#define ZXQE_SESSION_CONNECTIONPROPERTIES_H

#include "iqeconnection.h"

#include <cstdint>

// The value of the property named by the id's default-language text; false when the name is
// empty, the connection has no properties or the property is missing.
bool GetConnectionPropertyValue(IQEConnection* connection, uint32_t nameId, VARIANT* value);
// The value as a boolean (true when non-zero); the default when it is missing or does not
// convert.
bool GetConnectionPropertyBool(IQEConnection* connection, uint32_t nameId, bool defaultValue);
// The value as an unsigned 32-bit number: a VT_I4 or VT_UI4 by its 32 bits (-1 reads
// 0xFFFFFFFF), another value converted; the default when it is missing or does not convert.
uint32_t GetConnectionPropertyUInt(IQEConnection* connection, uint32_t nameId,
                                   uint32_t defaultValue);

#endif
