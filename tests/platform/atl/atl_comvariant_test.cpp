// CComVariant: the types its constructors give, deep copies, interface references and the
// class library's exception when a copy fails.
#include "atl/comvariant.h"
#include "atltestobjects.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// One row of the table. The lambdas capture nothing, so they convert to the plain function
// pointer, and each reads the union member that belongs to the row's type.
struct ScalarCase {
    const char* name;
    CComVariant value;
    VARTYPE vt;
    bool (*holds)(const VARIANT&);
};

TEST(AtlComVariant, ScalarsTakeTheirOwnTypes) {
    CY cy;
    cy.int64 = -123456;
    // Where a constructor takes a type as well, that type must suit the argument: 7 with VT_INT is
    // kept, while 7 with VT_R8 gives a VT_ERROR value holding E_INVALIDARG.
    const ScalarCase cases[] = {
        {"i1", CComVariant(int8_t(-5)), VT_I1, [](const VARIANT& v) { return v.cVal == -5; }},
        {"ui1", CComVariant(uint8_t(250)), VT_UI1, [](const VARIANT& v) { return v.bVal == 250; }},
        {"i2", CComVariant(int16_t(-300)), VT_I2, [](const VARIANT& v) { return v.iVal == -300; }},
        {"ui2", CComVariant(uint16_t(60000)), VT_UI2,
         [](const VARIANT& v) { return v.uiVal == 60000; }},
        {"i4", CComVariant(-70000), VT_I4, [](const VARIANT& v) { return v.lVal == -70000; }},
        {"ui4", CComVariant(4000000000u), VT_UI4,
         [](const VARIANT& v) { return v.ulVal == 4000000000u; }},
        {"i8", CComVariant(int64_t(-1) << 40), VT_I8,
         [](const VARIANT& v) { return v.llVal == (int64_t(-1) << 40); }},
        {"ui8", CComVariant(~uint64_t(0)), VT_UI8,
         [](const VARIANT& v) { return v.ullVal == ~uint64_t(0); }},
        {"r4", CComVariant(1.5f), VT_R4, [](const VARIANT& v) { return v.fltVal == 1.5f; }},
        {"r8", CComVariant(-2.25), VT_R8, [](const VARIANT& v) { return v.dblVal == -2.25; }},
        {"cy", CComVariant(cy), VT_CY, [](const VARIANT& v) { return v.cyVal.int64 == -123456; }},
        {"true", CComVariant(true), VT_BOOL,
         [](const VARIANT& v) { return v.boolVal == VARIANT_TRUE; }},
        {"false", CComVariant(false), VT_BOOL,
         [](const VARIANT& v) { return v.boolVal == VARIANT_FALSE; }},
        {"error", CComVariant(E_FAIL, VT_ERROR), VT_ERROR,
         [](const VARIANT& v) { return v.scode == E_FAIL; }},
        {"int", CComVariant(7, VT_INT), VT_INT, [](const VARIANT& v) { return v.intVal == 7; }},
        {"date", CComVariant(2.5, VT_DATE), VT_DATE,
         [](const VARIANT& v) { return v.date == 2.5; }},
        {"misfit", CComVariant(7, VT_R8), VT_ERROR,
         [](const VARIANT& v) { return v.scode == E_INVALIDARG; }},
    };
    for (const ScalarCase& c : cases) {
        // All rows fail on the same source line, so the row's name is added to the message to tell
        // them apart.
        EXPECT_EQ(c.vt, c.value.vt) << c.name;
        EXPECT_TRUE(c.holds(c.value)) << c.name;
    }
    CComVariant assigned(u"text");
    // Assigning a scalar replaces the type along with the value: the VT_BSTR becomes VT_I2, and
    // the text it held has to be freed on the way.
    assigned = int16_t(9);
    EXPECT_EQ(VT_I2, assigned.vt);
    EXPECT_EQ(9, assigned.iVal);
}

TEST(AtlComVariant, StringsAreCopiedDeeply) {
    CComVariant s(u"abc");
    EXPECT_EQ(VT_BSTR, s.vt);
    EXPECT_EQ(3u, SysStringLen(s.bstrVal));
    CComVariant copy(s);
    // Different pointers show that each variant owns its own BSTR; a shared one would be freed
    // twice.
    EXPECT_NE(s.bstrVal, copy.bstrVal);
    EXPECT_EQ(u"abc", std::u16string(copy.bstrVal));

    // The view carries its length, so all three characters arrive. A plain pointer would end at
    // the embedded zero.
    CComVariant withZero(std::u16string_view(u"a\0b", 3));
    EXPECT_EQ(3u, SysStringLen(withZero.bstrVal));
    CComBSTR b(std::u16string_view(u"x\0y", 3));
    CComVariant fromBstr(b);
    EXPECT_EQ(3u, SysStringLen(fromBstr.bstrVal));

    // A null text still gives a string variant, with a null BSTR, and not VT_EMPTY.
    CComVariant none(static_cast<const OLECHAR*>(nullptr));
    EXPECT_EQ(VT_BSTR, none.vt);
    EXPECT_EQ(nullptr, none.bstrVal);

    // Text that lives in the value being replaced.
    s = s.bstrVal + 1;
    EXPECT_EQ(u"bc", std::u16string(s.bstrVal));

    CComVariant moved(std::move(copy));
    // The moved-from variant must be empty, or its destructor would free the text that moved now
    // owns.
    EXPECT_EQ(VT_EMPTY, copy.vt);
    EXPECT_EQ(u"abc", std::u16string(moved.bstrVal));
    VARIANT raw;
    VariantInit(&raw);
    // Detach hands the text to raw, a plain VARIANT that frees nothing by itself. Attach takes it
    // back and leaves raw as VT_EMPTY, so no VariantClear is needed and the text has one owner
    // throughout.
    EXPECT_EQ(S_OK, moved.Detach(&raw));
    EXPECT_EQ(VT_EMPTY, moved.vt);
    EXPECT_EQ(VT_BSTR, raw.vt);
    EXPECT_EQ(S_OK, moved.Attach(&raw));
    EXPECT_EQ(VT_EMPTY, raw.vt);
    EXPECT_EQ(u"abc", std::u16string(moved.bstrVal));
}

TEST(AtlComVariant, InterfacesHoldOneReference) {
    AtlTestState::reset();
    CComObject<CAtlTestObject>* object = nullptr;
    ASSERT_EQ(S_OK, CComObject<CAtlTestObject>::CreateInstance(&object));
    // The test's own reference keeps the object alive beyond the inner scope, so its count can
    // still be read there.
    object->AddRef();
    {
        CComVariant dual(static_cast<IAtlTestA*>(object)); // a dual interface is an IDispatch
        EXPECT_EQ(VT_DISPATCH, dual.vt);
        CComVariant plain(static_cast<IAtlTestB*>(object));
        EXPECT_EQ(VT_UNKNOWN, plain.vt);
        CComVariant copy(plain);
        // The four references are the test's own and those of dual, plain and copy.
        EXPECT_EQ(4, object->m_dwRef.load());
        // The source is the very member being replaced, so a new reference has to be taken before
        // the old one is released. The count ends at 4 again.
        plain = plain.punkVal; // the value held may be its only reference
        EXPECT_EQ(4, object->m_dwRef.load());
        // Overwriting an interface with a number releases it, which takes the count from 4 to 3.
        copy = 1;
        EXPECT_EQ(3, object->m_dwRef.load());
        // A null interface keeps the type VT_UNKNOWN, and its destruction has nothing to release.
        CComVariant none(static_cast<IUnknown*>(nullptr));
        EXPECT_EQ(VT_UNKNOWN, none.vt);
    }
    EXPECT_EQ(1, object->m_dwRef.load());
    object->Release();
    EXPECT_EQ(1, AtlTestState::destroyed.load());
}

TEST(AtlComVariant, AFailingCopyRaisesTheLibraryException) {
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 15; // no such type
    CComVariant v(u"old");
    try {
        // The failed copy does not keep the old text: v ends as VT_ERROR with the same HRESULT
        // that the exception carries. The line after it is reached only if nothing was thrown.
        v = bad;
        ADD_FAILURE() << "no exception";
    } catch (const CAtlException& e) {
        EXPECT_TRUE(FAILED(HRESULT(e)));
        EXPECT_EQ(VT_ERROR, v.vt);
        EXPECT_EQ(HRESULT(e), v.scode);
    }
    // The constructor must throw as well. Braces are used because CComVariant(bad) as a statement
    // would declare a new variable named bad.
    EXPECT_THROW(CComVariant{bad}, CAtlException);
}

} // namespace
