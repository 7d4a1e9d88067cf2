// Helpers of the record archive tests: objects whose identity save ids name, tables of ids both
// ways, and the comparison of VARIANTs read back.
#ifndef ZX_TESTS_ARCHIVETESTING_H
#define ZX_TESTS_ARCHIVETESTING_H

#include "comfake.h"
#include "igetidforobject.h"
#include "igetobjectforid.h"

#include "atl/comptr.h"
#include "win/oleauto.h"
#include "win/variant.h"

#include <cstring>
#include <map>

namespace zxtest {

// A persistable test object, whose identity the id tables below use.
class TestObject final : public zxtest::ComFake<IQEBase> {
public:
    // With one reference, which the caller owns.
    static TestObject* create() {
        TestObject* made = new TestObject;
        made->AddRef();
        return made;
    }
};

// Save ids by object identity, and objects by id.
class TestIds final : public IGetIdForObject, public IGetObjectForId {
public:
    void add(IUnknown* object, uint32_t id) {
        CComPtr<IUnknown> identity;
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        ids[identity.p] = id;
        objects[id] = identity.p;
    }
    uint32_t GetIdForObject(IUnknown* object) override {
        CComPtr<IUnknown> identity;
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        const auto found = ids.find(identity.p);
        return found == ids.end() ? 0 : found->second;
    }
    IUnknown* GetObjectForId(uint32_t id) override {
        const auto found = objects.find(id);
        return found == objects.end() ? nullptr : found->second;
    }

private:
    std::map<IUnknown*, uint32_t> ids;
    std::map<uint32_t, IUnknown*> objects;
};

// The same type and value; texts, decimals and byte arrays by content, objects by pointer.
inline bool sameVariant(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_I2:
    case VT_BOOL:
        return a.iVal == b.iVal;
    case VT_I4:
    case VT_ERROR:
    case VT_INT:
    case VT_UI4:
    case VT_UINT:
        return a.lVal == b.lVal;
    case VT_R4:
        return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE:
        return std::memcmp(&a.dblVal, &b.dblVal, 8) == 0;
    case VT_CY:
    case VT_I8:
    case VT_UI8:
        return a.cyVal.int64 == b.cyVal.int64;
    case VT_BSTR:
        return SysStringLen(a.bstrVal) == SysStringLen(b.bstrVal) &&
               std::memcmp(a.bstrVal, b.bstrVal, SysStringLen(a.bstrVal) * 2) == 0;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return a.punkVal == b.punkVal;
    case VT_DECIMAL:
        return a.decVal.scale == b.decVal.scale && a.decVal.sign == b.decVal.sign &&
               a.decVal.Hi32 == b.decVal.Hi32 && a.decVal.Lo64 == b.decVal.Lo64;
    case VT_I1:
    case VT_UI1:
        return a.bVal == b.bVal;
    case VT_UI2:
        return a.uiVal == b.uiVal;
    case VT_ARRAY | VT_UI1:
        return a.parray->rgsabound[0].cElements == b.parray->rgsabound[0].cElements &&
               std::memcmp(a.parray->pvData, b.parray->pvData,
                           a.parray->rgsabound[0].cElements) == 0;
    default:
        return false;
    }
}

} // namespace zxtest

#endif
