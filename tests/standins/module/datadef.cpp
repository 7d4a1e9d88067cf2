// The report model's data-definition stand-ins: a connection information (made with an empty
// attributes bag; the second interface only while it has a value "StoredPassword") and a
// property bag.
#include "standinbase.h"

#include "idatadefpropertybag.h"
#include "ikzxconnectioninfo.h"

namespace zxstandin {

namespace {

// Each setting is a value held by name in the base class. A getter and its setter meet only
// through that name, so the two literals must stay equal.
class ConnectionInfo : public StandIn<IKZXConnectionInfo, IKZXConnectionInfo2> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    // Made with an empty attributes bag, as the report model makes one.
    ConnectionInfo() : StandIn(u"KZXConnectionInfo") {
        keep(u"Attributes", CComVariant(CreatePropertyBag()));
    }

    // The second interface only while a value "StoredPassword" is set.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        CComVariant stored;
        // Only the presence of the value counts, not its text: an empty password still opens the
        // second interface. The answer can change during the object's life, as a query that failed
        // succeeds once the value is set.
        if (riid == IID_IKZXConnectionInfo2 && !value(u"StoredPassword", stored)) {
            // COM wants the out pointer null when a query fails, so callers that test only the
            // pointer also see the failure.
            if (ppv)
                *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return StandIn::QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE get_StoredPassword(BSTR* pPassword) override {
        return giveText(u"get_StoredPassword", u"StoredPassword", pPassword);
    }
    HRESULT STDMETHODCALLTYPE put_StoredPassword(BSTR password) override {
        // A null BSTR means empty text in COM. It is stored as such, so the value exists after the
        // call even for a null password.
        return keepValue(u"put_StoredPassword", u"StoredPassword",
                         CComVariant(password ? password : u""));
    }

    HRESULT STDMETHODCALLTYPE get_Kind(LONG* pKind) override {
        // The pointer is checked before the script is entered, so a call with a null pointer never
        // reaches the script.
        if (!pKind)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_Kind");
        // A kind that was never set, or is held as another type than VT_I4, reads as 0 and not as
        // an error.
        CComVariant kind;
        *pKind = value(u"Kind", kind) && kind.vt == VT_I4 ? kind.lVal : 0;
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE put_Kind(LONG kind) override {
        // The cast picks the 32-bit integer constructor, so the value is held as VT_I4, the one
        // type get_Kind accepts.
        return keepValue(u"put_Kind", u"Kind", CComVariant(int32_t(kind)));
    }
    HRESULT STDMETHODCALLTYPE get_Attributes(IDataDefPropertyBag** ppAttributes) override {
        return giveObject(u"get_Attributes", u"Attributes", ppAttributes);
    }
    HRESULT STDMETHODCALLTYPE putref_Attributes(IDataDefPropertyBag* pAttributes) override {
        return keepValue(u"putref_Attributes", u"Attributes",
                         CComVariant(static_cast<IUnknown*>(pAttributes)));
    }
    HRESULT STDMETHODCALLTYPE get_UserID(BSTR* pUserID) override {
        return giveText(u"get_UserID", u"UserID", pUserID);
    }
    HRESULT STDMETHODCALLTYPE put_UserID(BSTR userID) override {
        return keepValue(u"put_UserID", u"UserID", CComVariant(userID ? userID : u""));
    }
    HRESULT STDMETHODCALLTYPE get_Password(BSTR* pPassword) override {
        return giveText(u"get_Password", u"Password", pPassword);
    }
    HRESULT STDMETHODCALLTYPE put_Password(BSTR password) override {
        return keepValue(u"put_Password", u"Password", CComVariant(password ? password : u""));
    }
};

// The typed getters share get and the setters share put. Conversion happens on reading only: a
// text "12" put with PutStringValue stays text and can be read with GetIntegerValue as 12.
class PropertyBag : public StandIn<IDataDefPropertyBag> {
public:
    ZX_STANDIN_NO_LATE_BINDING
    PropertyBag() : StandIn(u"DataDefPropertyBag") {}

    HRESULT STDMETHODCALLTYPE GetStringValue(BSTR name, BSTR* pValue) override {
        return get(u"GetStringValue", name, VT_BSTR, pValue, [&](VARIANT& item) {
            *pValue = item.bstrVal;
            // The string now belongs to the caller. Marking the variant empty stops its destructor
            // from freeing that string.
            item.vt = VT_EMPTY;
        });
    }
    HRESULT STDMETHODCALLTYPE PutStringValue(BSTR name, BSTR value) override {
        return put(u"PutStringValue", name, CComVariant(value ? value : u""));
    }
    HRESULT STDMETHODCALLTYPE GetBooleanValue(BSTR name, VARIANT_BOOL* pValue) override {
        return get(u"GetBooleanValue", name, VT_BOOL, pValue,
                   [&](VARIANT& item) { *pValue = item.boolVal; });
    }
    HRESULT STDMETHODCALLTYPE PutBooleanValue(BSTR name, VARIANT_BOOL value) override {
        // Every nonzero input is stored as a proper true, so putting 1 reads back as VARIANT_TRUE,
        // which is -1.
        return put(u"PutBooleanValue", name, CComVariant(value != VARIANT_FALSE));
    }
    HRESULT STDMETHODCALLTYPE GetIntegerValue(BSTR name, LONG* pValue) override {
        return get(u"GetIntegerValue", name, VT_I4, pValue,
                   [&](VARIANT& item) { *pValue = item.lVal; });
    }
    HRESULT STDMETHODCALLTYPE PutIntegerValue(BSTR name, LONG value) override {
        return put(u"PutIntegerValue", name, CComVariant(int32_t(value)));
    }
    HRESULT STDMETHODCALLTYPE GetVariantValue(BSTR name, VARIANT* pValue) override {
        // VT_EMPTY asks get for no conversion, so the caller receives the type that was put.
        return get(u"GetVariantValue", name, VT_EMPTY, pValue, [&](VARIANT& item) {
            *pValue = item;
            // The assignment above copied the bare structure, so string or object ownership moves
            // with it and the local variant must let go.
            item.vt = VT_EMPTY;
        });
    }
    HRESULT STDMETHODCALLTYPE PutVariantValue(BSTR name, VARIANT value) override {
        return put(u"PutVariantValue", name, CComVariant(value));
    }
    HRESULT STDMETHODCALLTYPE GetObjectValue(BSTR name, IUnknown** ppValue) override {
        return get(u"GetObjectValue", name, VT_UNKNOWN, ppValue, [&](VARIANT& item) {
            *ppValue = item.punkVal;
            // The reference held by the variant passes to the caller, without an extra AddRef.
            item.vt = VT_EMPTY;
        });
    }
    HRESULT STDMETHODCALLTYPE PutObjectValue(BSTR name, IUnknown* value) override {
        return put(u"PutObjectValue", name, CComVariant(value));
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) override {
        if (!pCount)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_Count");
        *pCount = LONG(script_.names().size());
        return scripted;
    }
    HRESULT STDMETHODCALLTYPE get_Item(LONG index, BSTR* pName) override {
        if (!pName)
            return E_POINTER;
        ZX_STANDIN_ENTER(u"get_Item");
        // The names are taken once, so the range check and the reads below use the same list.
        // Valid indexes run from 0 to the size minus 1.
        const std::vector<std::u16string> names = script_.names();
        if (index < 0 || size_t(index) >= names.size())
            return DISP_E_BADINDEX;
        *pName = SysAllocStringLen(names[size_t(index)].data(), UINT(names[size_t(index)].size()));
        return scripted;
    }

private:
    // The item of that name coerced to the type (VT_EMPTY: as it is), handed to take.
    template <class Out, class Take>
    HRESULT get(const char16_t* member, BSTR name, VARTYPE type, Out* out, Take take) {
        if (!out)
            return E_POINTER;
        ZX_STANDIN_ENTER(member);
        CComVariant item;
        // A null name is looked up as the empty name. For an unknown name the result is
        // DISP_E_BADINDEX and the out value is not written.
        if (!value(name ? name : u"", item))
            return DISP_E_BADINDEX;
        if (type != VT_EMPTY && item.vt != type) {
            // The conversion works in place on the local variant. Text such as "abc" asked for as
            // VT_I4 fails here, and that error goes back to the caller before take runs.
            const HRESULT hr = VariantChangeType(&item, &item, 0, type);
            if (FAILED(hr))
                return hr;
        }
        // take runs only after every check has passed, so it may read the union member of the
        // requested type without testing it.
        take(item);
        return scripted;
    }
    HRESULT put(const char16_t* member, BSTR name, const CComVariant& item) {
        return keepValue(member, name ? name : u"", item);
    }
};

} // namespace

// The object inherits IUnknown once per interface, so a direct conversion would be ambiguous.
// Going through IZxStandIn names the base to use.
IUnknown* CreateConnectionInfo() {
    return static_cast<IZxStandIn*>(new ConnectionInfo);
}

IUnknown* CreatePropertyBag() {
    return static_cast<IZxStandIn*>(new PropertyBag);
}

} // namespace zxstandin
