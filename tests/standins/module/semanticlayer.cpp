// The semantic layer's stand-ins: a query definition with its context sub-object, and the
// serializer made by its class id.
//   query definition  values "Content" (text, what the serializer writes), "Context" (the
//                     context object, made with the definition), "NoData" (bool: the definition
//                     does not offer the interface the serializer reads)
//   context           value "Text"; put_Text keeps the text (a null text removes it)
//   serializer        writes "<" + the definition's content + ">", and keeps the context text
//                     it saw as the definition's value "SeenContextText" (empty: none)
#include "standinbase.h"

#include "ikzxquerydefinition.h"

namespace zxstandin {

namespace {

class QueryContext : public StandIn<IKZXQueryContext> {
public:
    QueryContext() : StandIn(u"QueryContext") {}
    HRESULT STDMETHODCALLTYPE get_Text(BSTR* pText) override {
        return giveText(u"get_Text", u"Text", pText);
    }
    HRESULT STDMETHODCALLTYPE put_Text(BSTR text) override {
        ZX_STANDIN_ENTER(u"put_Text");
        keep(u"Text", text ? CComVariant(text) : CComVariant());
        return scripted;
    }
};

class QueryDefinition : public StandIn<IKZXQueryDefinition, IKZXQueryDefinitionData> {
public:
    QueryDefinition() : StandIn(u"QueryDefinition") {
        IUnknown* context = static_cast<IZxStandIn*>(new QueryContext);
        keep(u"Context", CComVariant(context));
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        CComVariant noData;
        if (riid == IID_IKZXQueryDefinitionData && value(u"NoData", noData) &&
            noData.vt == VT_BOOL && noData.boolVal != VARIANT_FALSE) {
            if (ppv)
                *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return StandIn::QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE get_Context(IKZXQueryContext** ppContext) override {
        return giveObject(u"get_Context", u"Context", ppContext);
    }
    HRESULT STDMETHODCALLTYPE get_Content(BSTR* pContent) override {
        return giveText(u"get_Content", u"Content", pContent);
    }
};

class Serializer : public StandIn<IKZXQueryDefinitionSerializer> {
public:
    Serializer() : StandIn(u"KZXQueryDefinitionSerializer") {}
    HRESULT STDMETHODCALLTYPE Serialize(IKZXQueryDefinitionData* pDefinition, LONG flags,
                                        BSTR* pText) override {
        if (!pDefinition || !pText || flags != 0)
            return E_INVALIDARG;
        ZX_STANDIN_ENTER(u"Serialize");
        IZxStandIn* control = nullptr;
        IKZXQueryDefinition* definition = nullptr;
        if (SUCCEEDED(pDefinition->QueryInterface(IID_IZxStandIn,
                                                  reinterpret_cast<void**>(&control))) &&
            SUCCEEDED(pDefinition->QueryInterface(IID_IKZXQueryDefinition,
                                                  reinterpret_cast<void**>(&definition)))) {
            IKZXQueryContext* context = nullptr;
            BSTR seen = nullptr;
            if (SUCCEEDED(definition->get_Context(&context)) && context) {
                context->get_Text(&seen);
                context->Release();
            }
            const CComVariant kept(seen ? seen : u"");
            control->SetValue(u"SeenContextText", &kept);
            SysFreeString(seen);
        }
        if (definition)
            definition->Release();
        if (control)
            control->Release();
        BSTR content = nullptr;
        const HRESULT hr = pDefinition->get_Content(&content);
        if (FAILED(hr))
            return hr;
        std::u16string text = u"<";
        text.append(content ? content : u"", content ? SysStringLen(content) : 0);
        text += u">";
        SysFreeString(content);
        *pText = SysAllocStringLen(text.data(), UINT(text.size()));
        return scripted;
    }
};

} // namespace

IUnknown* CreateQueryDefinition() {
    return static_cast<IZxStandIn*>(new QueryDefinition);
}

IUnknown* CreateQueryDefinitionSerializer() {
    return static_cast<IZxStandIn*>(new Serializer);
}

} // namespace zxstandin
