// Creating objects by class id and finding class ids by ProgID through the registry: the
// failures of each step and the ProgID rules. (Objects of a real server are created in the
// engine's registration tests.)
#include "registryvalues.h"
#include "win/objbase.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr CLSID kClassA = zx::makeGuid("1B6A1F0E-5C1D-4E8A-9D55-0A7C2E3B4F01");
constexpr CLSID kClassB = zx::makeGuid("1B6A1F0E-5C1D-4E8A-9D55-0A7C2E3B4F02");
constexpr CLSID kClassC = zx::makeGuid("1B6A1F0E-5C1D-4E8A-9D55-0A7C2E3B4F03");
// What an out argument holds before the call: a failing call clears it.
constexpr CLSID kUnset = zx::makeGuid("1B6A1F0E-5C1D-4E8A-9D55-0A7C2E3B4FFF");

// A non-null marker that is never dereferenced: finding null afterwards proves that the call wrote
// to the out pointer.
void* const kGarbage = reinterpret_cast<void*>(uintptr_t(0xDEADBEEF));

// A GUID in braces takes 38 characters, and the terminator makes 39.
std::u16string textOf(REFCLSID clsid) {
    WCHAR text[39];
    StringFromGUID2(&clsid, text, 39);
    return text;
}

std::u16string serverKeyOf(REFCLSID clsid) {
    return u"CLSID\\" + textOf(clsid) + u"\\InprocServer32";
}

// Writes the module path as the default value of the class's server key. The view flag joins the
// access mask and so selects the 32-bit or 64-bit registry view. A failed ASSERT returns from this
// helper only, and the calling test goes on.
void registerServer(REFCLSID clsid, const std::u16string& module, REGSAM view = 0) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, serverKeyOf(clsid).c_str(), 0,
                                             nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_ALL_ACCESS | view, nullptr, &key, nullptr));
    // The size is in bytes and includes the terminator, so an empty path is stored as 2 bytes.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                             DWORD((module.size() + 1) * sizeof(char16_t))));
    RegCloseKey(key);
}

// Only for calls that are expected to fail, since a created object would break the null check and
// would not be released.
HRESULT create(REFCLSID clsid, DWORD context = CLSCTX_INPROC_SERVER) {
    void* object = kGarbage;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, context, IID_IUnknown, &object);
    EXPECT_EQ(nullptr, object) << "the out pointer on failure";
    return hr;
}

TEST(CoCreateInstance, EachMissingStepHasItsOwnResult) {
    // Needs a registry in which no other test has left kClassA registered.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, create(kClassA)) << "not registered";

    registerServer(kClassA, u"/zx-no-such-folder/server.so");
    EXPECT_EQ(CO_E_DLLNOTFOUND, create(kClassA)) << "the module does not load";

    registerServer(kClassB, u"zxdb_empty.so");
    EXPECT_EQ(CO_E_ERRORINDLL, create(kClassB)) << "the module has no DllGetClassObject";
    // Asking for the class object directly must give the same result as creating an instance, and
    // must also clear the out pointer.
    void* object = kGarbage;
    EXPECT_EQ(CO_E_ERRORINDLL,
              CoGetClassObject(kClassB, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object));
    EXPECT_EQ(nullptr, object);

    registerServer(kClassC, u"");
    EXPECT_EQ(REGDB_E_CLASSNOTREG, create(kClassC)) << "an empty module path";
    // Overwrites the default value of the same key with a number, so the key and value still exist
    // and only the type is wrong.
    const DWORD notText = 1;
    zxtest::setRegistryData(HKEY_CLASSES_ROOT, serverKeyOf(kClassC), u"", REG_DWORD, &notText,
                            sizeof notText);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, create(kClassC)) << "a module path that is not text";
}

TEST(CoCreateInstance, TheContextChoosesTheServerAndTheView) {
    // Registers the class in the 32-bit view alone, so the results below depend on which view the
    // context flags select.
    registerServer(kClassA, u"zxdb_empty.so", KEY_WOW64_32KEY);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, create(kClassA)) << "the 64-bit view has no server";
    EXPECT_EQ(CO_E_ERRORINDLL,
              create(kClassA, CLSCTX_INPROC_SERVER | CLSCTX_ACTIVATE_32_BIT_SERVER))
        << "found in the 32-bit view";
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              create(kClassA, CLSCTX_LOCAL_SERVER | CLSCTX_ACTIVATE_32_BIT_SERVER))
        << "only in-process servers exist";
    // The two flags ask for opposite views, so the combination is refused even though the 32-bit
    // view holds a server.
    EXPECT_EQ(E_INVALIDARG, create(kClassA, CLSCTX_INPROC_SERVER | CLSCTX_ACTIVATE_32_BIT_SERVER |
                                                CLSCTX_ACTIVATE_64_BIT_SERVER));
    int serverInfo = 0;
    void* object = kGarbage;
    EXPECT_EQ(E_INVALIDARG,
              CoGetClassObject(kClassA, CLSCTX_ALL, &serverInfo, IID_IClassFactory, &object));
    EXPECT_EQ(nullptr, object);
    // The null out pointer is reported ahead of the missing registration: this context looks in
    // the default view, where kClassA has no server.
    EXPECT_EQ(E_POINTER, CoCreateInstance(kClassA, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr));
    EXPECT_EQ(E_POINTER, CoGetClassObject(kClassA, CLSCTX_ALL, nullptr, IID_IUnknown, nullptr));
}

TEST(CLSIDFromProgID, FollowsTheCurrentVersionOfAVersionIndependentProgID) {
    using zxtest::setRegistryText;
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.Direct\\CLSID", u"", textOf(kClassA));
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.Unterminated\\CLSID", u"", textOf(kClassA), REG_SZ,
                    false);
    // Test.Versioned also has a CLSID of its own, kClassC, so getting kClassB shows that CurVer is
    // preferred.
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.Versioned.2\\CLSID", u"", textOf(kClassB));
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.Versioned\\CurVer", u"", u"Test.Versioned.2");
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.Versioned\\CLSID", u"", textOf(kClassC));
    // CurVer names a ProgID that does not exist, so the lookup has to fall back to the CLSID
    // beside it.
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.Stale\\CurVer", u"", u"Test.Gone.1");
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.Stale\\CLSID", u"", textOf(kClassC));
    // The two CurVer values point at each other and only Test.LoopA has a CLSID, so the lookup
    // must end and give kClassA from either start.
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.LoopA\\CurVer", u"", u"Test.LoopB");
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.LoopA\\CLSID", u"", textOf(kClassA));
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.LoopB\\CurVer", u"", u"Test.LoopA");
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.Self\\CurVer", u"", u"Test.Self");
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.Self\\CLSID", u"", textOf(kClassB));
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.BadId\\CLSID", u"", u"not a class id");
    setRegistryText(HKEY_CLASSES_ROOT, u"Test.NoClass\\CurVer", u"", u"Test.Gone.1");
    // This key exists, so a plain path lookup would find a class id. The expected failure shows
    // that a backslash is not accepted in a ProgID.
    setRegistryText(HKEY_CLASSES_ROOT, u"Test\\Nested\\CLSID", u"", textOf(kClassA));

    struct Case {
        const char16_t* progId;
        HRESULT result;
        CLSID clsid;
    };
    // Failing cases expect a zero class id, and TEST.DIRECT shows that letter case does not
    // matter.
    const Case cases[] = {
        {u"Test.Direct", S_OK, kClassA},
        {u"TEST.DIRECT", S_OK, kClassA},
        {u"Test.Unterminated", S_OK, kClassA},
        {u"Test.Versioned", S_OK, kClassB},
        {u"Test.Versioned.2", S_OK, kClassB},
        {u"Test.Stale", S_OK, kClassC},
        {u"Test.LoopA", S_OK, kClassA},
        {u"Test.Self", S_OK, kClassB},
        {u"Test.LoopB", S_OK, kClassA},
        {u"Test.BadId", CO_E_CLASSSTRING, CLSID{}},
        {u"Test.NoClass", CO_E_CLASSSTRING, CLSID{}},
        {u"Test.Missing", CO_E_CLASSSTRING, CLSID{}},
        {u"Test\\Nested", CO_E_CLASSSTRING, CLSID{}},
        {u"", CO_E_CLASSSTRING, CLSID{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zx::toUtf8(c.progId));
        // Starting from kUnset makes a cleared result differ from one the call never touched.
        CLSID clsid = kUnset;
        EXPECT_EQ(c.result, CLSIDFromProgID(c.progId, &clsid));
        EXPECT_EQ(c.clsid, clsid);
    }
    CLSID clsid = kUnset;
    EXPECT_EQ(E_INVALIDARG, CLSIDFromProgID(nullptr, &clsid));
    EXPECT_EQ(CLSID{}, clsid);
    EXPECT_EQ(E_INVALIDARG, CLSIDFromProgID(u"Test.Direct", nullptr));
}

} // namespace
