// CComBSTR owns one BSTR: deep copies, appends and hand-overs without leaks or double frees.
#include "atl/combstr.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// The length comes from the BSTR's own prefix, so text behind an embedded zero takes part in the
// comparisons.
std::u16string text(BSTR b) {
    return std::u16string(b, SysStringLen(b));
}

TEST(AtlComBstr, ConstructionCopyAndMove) {
    CComBSTR empty;
    EXPECT_EQ(nullptr, empty.m_str);
    EXPECT_EQ(0u, empty.Length());
    CComBSTR none(static_cast<const OLECHAR*>(nullptr));
    EXPECT_EQ(nullptr, none.m_str);

    // The explicit count of 3 is needed: built from the literal alone, the string would stop at
    // the zero and hold only "a".
    const std::u16string withZero(u"a\0b", 3);
    CComBSTR s(withZero);
    EXPECT_EQ(3u, s.Length());
    CComBSTR copy(s);
    EXPECT_NE(s.m_str, copy.m_str);
    EXPECT_EQ(withZero, text(copy));
    CComBSTR moved(std::move(copy));
    // The moved-from string must hold null, otherwise both destructors would free the same BSTR.
    EXPECT_EQ(nullptr, copy.m_str);
    EXPECT_EQ(withZero, text(moved));

    CComBSTR assigned(u"old");
    assigned = s;
    EXPECT_EQ(withZero, text(assigned));
    // The new text has to be copied before the old buffer is freed. Offset 2 in "a\0b" is the "b",
    // which is the expected result.
    assigned = assigned.m_str + 2; // text inside the string it replaces
    EXPECT_EQ(u"b", text(assigned));
    CComBSTR& self = assigned;
    assigned = self;
    EXPECT_EQ(u"b", text(assigned));
    CComBSTR sized(2, nullptr);
    EXPECT_EQ(2u, sized.Length());
    EXPECT_EQ(0, sized.m_str[0]);
}

TEST(AtlComBstr, CopyKeepsOddByteLengths) {
    CComBSTR odd;
    // Three bytes are one whole character and a half. A copy measured in characters would keep
    // only two bytes, so the checks compare byte lengths.
    odd.Attach(SysAllocStringByteLen("abc", 3));
    BSTR copy = odd.Copy();
    EXPECT_EQ(3u, SysStringByteLen(copy));
    SysFreeString(copy);
    BSTR out = nullptr;
    EXPECT_EQ(S_OK, odd.CopyTo(&out));
    EXPECT_EQ(3u, SysStringByteLen(out));
    SysFreeString(out);
    EXPECT_EQ(E_POINTER, odd.CopyTo(nullptr));
    CComBSTR none;
    // The slot starts with a non-null value that is never dereferenced, so the check proves that
    // copying an empty string writes null.
    out = reinterpret_cast<BSTR>(&odd);
    EXPECT_EQ(S_OK, none.CopyTo(&out));
    EXPECT_EQ(nullptr, out);
}

TEST(AtlComBstr, AppendAndCompare) {
    CComBSTR s;
    EXPECT_EQ(S_OK, s.Append(u"ab"));
    s += CComBSTR(u"cd");
    EXPECT_EQ(S_OK, s.Append(s)); // appending itself
    EXPECT_EQ(u"abcdabcd", text(s));
    EXPECT_EQ(S_OK, s.Append(nullptr, 0));
    // A null source is accepted only with a count of zero. The refused call leaves the text as it
    // was, as the next comparison shows.
    EXPECT_EQ(E_INVALIDARG, s.Append(nullptr, 2));
    EXPECT_TRUE(s == u"abcdabcd");
    EXPECT_FALSE(s == u"abcd");
    CComBSTR null;
    CComBSTR emptyText(u"");
    EXPECT_NE(nullptr, emptyText.m_str);
    EXPECT_TRUE(null == emptyText); // null is the empty text
    EXPECT_TRUE(null == static_cast<const OLECHAR*>(nullptr));
}

TEST(AtlComBstr, HandOversAndTheOutSlot) {
    CComBSTR s(u"held");
    BSTR raw = s.Detach();
    EXPECT_EQ(nullptr, s.m_str);
    s.Attach(raw);
    EXPECT_EQ(raw, s.m_str);
    s.Attach(raw); // attaching what it holds changes nothing
    // Filling a string that still holds one frees the old one first.
    BSTR* slot = &s;
    // Taking the address has already freed "held" and set the member to null. The BSTR stored
    // through the slot then belongs to s.
    EXPECT_EQ(nullptr, *slot);
    *slot = SysAllocString(u"new");
    EXPECT_EQ(u"new", text(s));
    s.Empty();
    EXPECT_TRUE(!s);
}

} // namespace
