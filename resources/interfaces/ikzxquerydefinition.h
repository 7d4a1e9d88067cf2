// The semantic layer's query definition, as a connection to the semantic-layer driver holds it
// in its logon property "Query Definition": the definition with its context sub-object (whose
// one text the engine clears while the definition is serialized), the second interface that
// the serializer takes, and the serializer, made by its class id.
#ifndef ZXQE_IKZXQUERYDEFINITION_H
#define ZXQE_IKZXQUERYDEFINITION_H

#include "qeguids.h"
#include "win/oaidl.h"

struct IKZXQueryContext : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Text(BSTR* pText) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Text(BSTR text) = 0;

protected:
    ~IKZXQueryContext() = default;
};

struct IKZXQueryDefinition : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Context(IKZXQueryContext** ppContext) = 0;

protected:
    ~IKZXQueryDefinition() = default;
};

// What the serializer reads of a definition: its content.
struct IKZXQueryDefinitionData : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Content(BSTR* pContent) = 0;

protected:
    ~IKZXQueryDefinitionData() = default;
};

struct IKZXQueryDefinitionSerializer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Serialize(IKZXQueryDefinitionData* pDefinition, LONG flags,
                                                BSTR* pText) = 0;

protected:
    ~IKZXQueryDefinitionSerializer() = default;
};

#endif
