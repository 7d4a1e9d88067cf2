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

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zxtest {

// Registers every stand-in class under HKEY_CLASSES_ROOT "CLSID\{...}\InprocServer32".
inline void registerStandIns() {
    for (const CLSID& clsid :
         {CLSID_ZxStandInSessionManager, CLSID_ZxStandInOrbitaneSession,
          CLSID_ZxStandInPlainOrbitaneSession, CLSID_ZxStandInUserInfo, CLSID_KZXConnectionInfo,
          CLSID_DataDefPropertyBag, CLSID_ZxStandInQueryDefinition,
          CLSID_KZXQueryDefinitionSerializer, CLSID_ZxStandInModule,
          CLSID_KZXOrbitaneServerSessionMgr, CLSID_KZXOrbitaneInteractiveLogon,
          CLSID_KZXMetaDataService, CLSID_ZxStandInMetaDataSession,
          CLSID_ZxStandInOmnivarView, CLSID_ZxStandInLogonTokenMgr, CLSID_KZXTable,
          CLSID_KZXProcedure, CLSID_KZXCommandTable, CLSID_KZXField, CLSID_KZXParameterField,
          CLSID_KZXDiscreteValue, CLSID_DataDefFields, CLSID_ZxStandInDataDefDatabaseField,
          CLSID_ZxStandInDataDefMultiTableField, CLSID_ZxStandInDataDefTableList,
          CLSID_DataDefTableJoins, CLSID_DataDefTableJoin, CLSID_DataDefJoinLinks,
          CLSID_DataDefJoinLink, CLSID_DataDefStringList, CLSID_DataDefTableMap,
          CLSID_ZxStandInDataDefFilter}) {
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

// The module's control: class-wide results and values ("Kind.member", "Kind.name") and the call
// log.
inline CComPtr<IZxStandIn> standInModule() {
    return createStandIn<IZxStandIn>(CLSID_ZxStandInModule);
}

// The module's call log, one line per call; with a filter only the lines that begin with one of
// its kinds ("ServerSessionMgr." ...), joined by "; ".
inline std::u16string standInLog(std::initializer_list<std::u16string_view> kinds = {}) {
    CComVariant log;
    if (const CComPtr<IZxStandIn> module = standInModule())
        module->GetValue(u"CallLog", &log);
    std::u16string all = log.vt == VT_BSTR ? std::u16string(log.bstrVal) : std::u16string();
    std::u16string kept;
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = std::min(all.find(u'\n', start), all.size());
        const std::u16string_view line(all.data() + start, end - start);
        bool keep = kinds.size() == 0;
        for (std::u16string_view kind : kinds)
            keep = keep || line.starts_with(kind);
        if (keep) {
            if (!kept.empty())
                kept += u"; ";
            kept += line;
        }
        start = end + 1;
    }
    return kept;
}

// Forgets the class-wide scripts and the log.
inline void resetStandIns() {
    if (const CComPtr<IZxStandIn> module = standInModule()) {
        const CComVariant any(true);
        module->SetValue(u"Reset", &any);
    }
}

} // namespace zxtest

#endif
