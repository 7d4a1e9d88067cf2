// Using the stand-ins (standins.h) in a test: their classes registered in the test's registry,
// objects created by class id, and their scripts set and read.
#ifndef ZX_TESTS_STANDINTESTING_H
#define ZX_TESTS_STANDINTESTING_H

#include "standins.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "registryvalues.h"
#include "win/comactivation.h"
#include "win/objbase.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace zxtest {

// Registers every stand-in class under HKEY_CLASSES_ROOT "CLSID\{...}\InprocServer32".
inline void registerStandIns() {
    for (const CLSID& clsid :
         {CLSID_ZxStandInSessionManager, CLSID_ZxStandInOrbitaneSession,
          CLSID_ZxStandInPlainOrbitaneSession, CLSID_ZxStandInUserInfo, CLSID_KZXConnectionInfo,
          CLSID_DataDefPropertyBag, CLSID_ZxStandInQueryDefinition,
          CLSID_KZXQueryDefinitionSerializer}) {
        WCHAR text[39];
        StringFromGUID2(&clsid, text, 39);
        setRegistryText(HKEY_CLASSES_ROOT, u"CLSID\\" + std::u16string(text) + u"\\InprocServer32",
                        u"", zx::toUtf16(ZX_STANDINS_PATH));
    }
}

// A new stand-in of the class, asked for I; null (and a test failure) when it cannot be made.
template <class I = IUnknown>
CComPtr<I> createStandIn(REFCLSID clsid) {
    CComPtr<I> made;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ZX_IID_OF(I),
                                     reinterpret_cast<void**>(&made)));
    return made;
}

inline void setStandInValue(IUnknown* standIn, const char16_t* name, const CComVariant& value) {
    CComQIPtr<IZxStandIn> control(standIn);
    ASSERT_TRUE(control);
    ASSERT_EQ(S_OK, control->SetValue(name, &value));
}

inline void setStandInResult(IUnknown* standIn, const char16_t* member, HRESULT result) {
    CComQIPtr<IZxStandIn> control(standIn);
    ASSERT_TRUE(control);
    ASSERT_EQ(S_OK, control->SetResult(member, result));
}

inline LONG standInCalls(IUnknown* standIn, const char16_t* member) {
    CComQIPtr<IZxStandIn> control(standIn);
    return control ? control->CallCount(member) : -1;
}

} // namespace zxtest

#endif
