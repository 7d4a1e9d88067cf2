/*
 * Turns a query definition into text and text into the byte buffer used as logon data.
 * QueryDefinitionToText saves the context's text, has ClearQueryDefinitionContext set it to null,
 * serializes, and then puts the saved text back. TextToBinaryLogonData works independently on any
 * BSTR and hands its buffer to the caller.
 */
#include "kzxquerydefhelper.h"

#include "qeassert.h"

#include "atl/combstr.h"
#include "win/comactivation.h"
#include "win/oleauto.h"

#include <cstdlib>
#include <cstring>
#include <utility>

HRESULT QueryDefinitionToText(IKZXQueryDefinition* definition, BSTR* pText) {
    if (!definition || !pText)
        return E_POINTER;
    CComPtr<IKZXQueryContext> context;
    HRESULT hr = definition->get_Context(&context);
    if (FAILED(hr) || !context)
        return FAILED(hr) ? hr : E_FAIL;
    // Read before anything is cleared; if the read fails, the context has not been changed and
    // nothing needs restoring.
    CComBSTR savedText;
    hr = context->get_Text(&savedText);
    if (FAILED(hr))
        return hr;
    // ClearQueryDefinitionContext empties the holder it gets, so it is given a reference of its
    // own; the caller's definition stays valid for the serializer below.
    CComPtr<IKZXQueryDefinition> holder(definition);
    hr = ClearQueryDefinitionContext(holder);
    if (SUCCEEDED(hr)) {
        CComPtr<IKZXQueryDefinitionSerializer> serializer;
        hr = CoCreateInstance(CLSID_KZXQueryDefinitionSerializer, nullptr, CLSCTX_ALL,
                              IID_IKZXQueryDefinitionSerializer,
                              reinterpret_cast<void**>(&serializer));
        if (SUCCEEDED(hr)) {
            CComPtr<IKZXQueryDefinitionData> data;
            if (FAILED(definition->QueryInterface(IID_IKZXQueryDefinitionData,
                                                  reinterpret_cast<void**>(&data))) ||
                !data)
                hr = E_UNEXPECTED;
            else
                hr = serializer->Serialize(data, 0, pText);
        }
    }
    // The context keeps its text, whatever happened on the way.
    const HRESULT restored = context->put_Text(savedText);
    // A failed restore is only asserted; the result returned is still that of the serialization.
    QE_ASSERT(SUCCEEDED(restored));
    return hr;
}

HRESULT ClearQueryDefinitionContext(CComPtr<IKZXQueryDefinition>& holder) {
    // Moving the reference out empties the caller's holder on every path, also when a later call
    // fails.
    CComPtr<IKZXQueryDefinition> definition(std::move(holder));
    if (!definition)
        return E_INVALIDARG;
    CComPtr<IKZXQueryContext> context;
    HRESULT hr = definition->get_Context(&context);
    if (SUCCEEDED(hr) && !context)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = context->put_Text(nullptr);
    return hr;
}

HRESULT TextToBinaryLogonData(BSTR text, BYTE** ppData, uint32_t* pSize) {
    if (!ppData || !pSize)
        return E_POINTER;
    QE_ASSERT(*ppData == NULL);
    if (*ppData)
        return E_INVALIDARG;
    *pSize = 0;
    const uint32_t length = text ? SysStringLen(text) : 0;
    if (length == 0)
        return S_OK;
    // Two bytes for each code unit and two for the terminator: a text of 3 units takes 2 * (3 + 1)
    // = 8 bytes.
    const uint32_t size = 2 * (length + 1);
    auto* data = static_cast<BYTE*>(std::malloc(size));
    if (!data)
        return E_OUTOFMEMORY;
    // The length comes from the BSTR itself, so zeros inside the text are copied too.
    std::memcpy(data, text, 2 * size_t(length));
    data[size - 2] = 0;
    data[size - 1] = 0;
    *ppData = data;
    *pSize = size;
    return S_OK;
}
