// The semantic layer's query definition as saved data: a connection to the semantic-layer driver
// holds the definition object in its logon property "Query Definition", and its saved record
// stores it as binary logon data, the definition's serialized text in UTF-16. The definition's
// context text is cleared while it is serialized and always put back.
#ifndef ZXQE_SESSION_KZXQUERYDEFHELPER_H
#define ZXQE_SESSION_KZXQUERYDEFHELPER_H

#include "ikzxquerydefinition.h"

#include "atl/comptr.h"
#include "win/oaidl.h"

#include <cstdint>

// The serialized text of the definition, made by the semantic layer's serializer (created by
// its class id). A definition without the interface the serializer reads: E_UNEXPECTED. Every
// failure of the definition, its context or the serializer is returned; the context text is
// the one it had on every path after it was read.
HRESULT QueryDefinitionToText(IKZXQueryDefinition* definition, BSTR* pText);

// Sets the text of the held definition's context to null, and releases the held reference. A
// null definition: E_INVALIDARG.
HRESULT ClearQueryDefinitionContext(CComPtr<IKZXQueryDefinition>& holder);

// A new buffer (C heap) with the text's UTF-16 code units and a terminating zero, 2 x length + 2
// bytes; none (null, size 0) for an empty text. *ppData must be null on entry (E_INVALIDARG
// otherwise). E_OUTOFMEMORY.
HRESULT TextToBinaryLogonData(BSTR text, BYTE** ppData, uint32_t* pSize);

#endif
