// The report server's repository stand-ins: the metadata session that the MetaDataService
// object makes, and the view of the repository.
//   metadata session  GetRepositoryObject gives value "RepositoryObject", or a new view when
//                     unset (logged with the kind and the id); GetViewRuntime gives
//                     "ViewRuntime" and GetFilterInspector "FilterInspector", or a new object
//                     when unset
//   view              answers the view interface only
#include "standinbase.h"

#include "ikzxomnivar.h"

#include <string>

namespace zxstandin {

namespace {

class OmnivarView : public StandIn<IKZXOmnivarView> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    OmnivarView() : StandIn(u"OmnivarView") {}
};

class MetaDataSession : public StandIn<IKZXMetaDataSession> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    MetaDataSession() : StandIn(u"MetaDataSession") {}

    HRESULT STDMETHODCALLTYPE GetRepositoryObject(LONG kind, BSTR objectId,
                                                  IUnknown** ppObject) override {
        if (!ppObject)
            return E_POINTER;
        const std::u16string id = objectId ? std::u16string(objectId, SysStringLen(objectId))
                                           : std::u16string();
        const std::string number = std::to_string(kind);
        ZX_STANDIN_ENTER(u"GetRepositoryObject",
                         std::u16string(number.begin(), number.end()) + u"," + id);
        return giveOrMake(u"RepositoryObject", ppObject,
                          [] { return static_cast<IUnknown*>(static_cast<IZxStandIn*>(
                                   new OmnivarView)); },
                          scripted);
    }
    HRESULT STDMETHODCALLTYPE GetViewRuntime(IUnknown* pView, IUnknown** ppRuntime) override {
        if (!ppRuntime)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"GetViewRuntime", pView ? u"view" : u"");
        return giveOrMake(u"ViewRuntime", ppRuntime,
                          [] { return CreatePlainObject(u"ViewRuntime"); }, scripted);
    }
    HRESULT STDMETHODCALLTYPE GetFilterInspector(IUnknown* pView,
                                                 IUnknown** ppInspector) override {
        if (!ppInspector)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"GetFilterInspector", pView ? u"view" : u"");
        return giveOrMake(u"FilterInspector", ppInspector,
                          [] { return CreatePlainObject(u"FilterInspector"); }, scripted);
    }

private:
    template <class Make>
    HRESULT giveOrMake(const char16_t* name, IUnknown** out, Make make, HRESULT scripted) {
        *out = object(name);
        if (!*out) {
            *out = make();
            (*out)->AddRef();
        }
        return scripted;
    }
};

} // namespace

IUnknown* CreateMetaDataSession() {
    return static_cast<IZxStandIn*>(new MetaDataSession);
}

IUnknown* CreateOmnivarView() {
    return static_cast<IZxStandIn*>(new OmnivarView);
}

} // namespace zxstandin
