// A rowset column: its value read from the rowset once per record and converted to its field's
// type, a rowset that has not moved positioned on its first record, the null-record mode, the
// FetchValue event, and its getters.
#include "enginemodule.h"
#include "iqerowsetcolumnevents.h"
#include "raisedtesting.h"
#include "rowsettesting.h"

#include "atl/comvariant.h"
#include "win/ocidl.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using zxtest::ColumnPtr;
using zxtest::TestRowset;
using zxtest::TestRowsetPtr;

// A FetchValue sink that may replace the value on its way out.
class ValueSink final : public _IQERowsetColumnEvents {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID__IQERowsetColumnEvents) {
            AddRef();
            *ppv = static_cast<_IQERowsetColumnEvents*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE FetchValue(IQEField* field, VARIANT* value) override {
        ++calls;
        lastField = field;
        if (replacement) {
            VariantClear(value);
            value->vt = VT_I4;
            value->lVal = replacement;
        }
        return E_FAIL; // not consulted
    }

    int calls = 0;
    LONG replacement = 0;
    IQEField* lastField = nullptr;

private:
    ~ValueSink() = default;
    std::atomic<ULONG> refs{0};
};

class RowsetColumnTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
        rowset_ = TestRowset::make(owner_, 3);
        field_ = zxtest::makeField(u"Amount", u"Orders.Amount");
    }
    void TearDown() override {
        zxtest::takeRaised();
        field_ = nullptr;
        rowset_ = nullptr;
        owner_ = nullptr;
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    ColumnPtr column(uintptr_t ordinal = 0) {
        return zxtest::makeColumn(owner_, rowset_, field_, ordinal);
    }
    static CComVariant valueOf(IQERowsetColumn* c) {
        CComVariant v;
        EXPECT_EQ(S_OK, c->get_Value(&v));
        return v;
    }

    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    CQESession* owner_ = nullptr;
    TestRowsetPtr rowset_;
    CComPtr<zxtest::MockField> field_;
};

TEST_F(RowsetColumnTest, AFreshRowsetIsPositionedOnItsFirstRecord) {
    ColumnPtr c = column(3);
    const CComVariant v = valueOf(c);
    EXPECT_EQ(VT_I4, v.vt);
    EXPECT_EQ(13, v.lVal) << "record 1, column 3";
    EXPECT_EQ(1, rowset_->getPosition());
    EXPECT_EQ((std::vector<std::string>{"WillMove 0", "MoveComplete 0 ok"}), rowset_->events);
    EXPECT_TRUE(c->isValueRequested());
}

TEST_F(RowsetColumnTest, TheValueIsReadOncePerRecord) {
    ColumnPtr c = column();
    ASSERT_EQ(S_OK, rowset_->MoveFirst());
    valueOf(c);
    valueOf(c);
    EXPECT_EQ(1, rowset_->fetches);
    ASSERT_EQ(S_OK, rowset_->MoveNext());
    c->clearCachedValue();
    EXPECT_FALSE(c->isValueRead());
    EXPECT_EQ(20, valueOf(c).lVal);
    EXPECT_EQ(2, rowset_->fetches);
}

TEST_F(RowsetColumnTest, TheValueTakesTheFieldsType) {
    field_ = zxtest::makeField(u"Code", u"Orders.Code", QEStringValue);
    ColumnPtr c = column(5);
    EXPECT_EQ(QEStringValue, c->getValueType());
    const CComVariant v = valueOf(c);
    ASSERT_EQ(VT_BSTR, v.vt);
    EXPECT_EQ(u"15", std::u16string(v.bstrVal));
}

TEST_F(RowsetColumnTest, InNullRecordModeTheValueIsEmpty) {
    ColumnPtr c = column(1);
    CComQIPtr<IQERowsetHierarchy> hierarchy(static_cast<IQERowset*>(rowset_.p));
    ASSERT_EQ(S_OK, hierarchy->UseNullRecord());
    EXPECT_EQ(VT_EMPTY, valueOf(c).vt);
    EXPECT_EQ(0, rowset_->fetches);
}

TEST_F(RowsetColumnTest, AFetchValueSinkChangesWhatGoesOutButNotTheValueKept) {
    ColumnPtr c = column(2);
    CComPtr<ValueSink> sink(new ValueSink);
    sink->replacement = 99;
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, c->FindConnectionPoint(IID__IQERowsetColumnEvents, &point));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(sink, &cookie));

    EXPECT_EQ(99, valueOf(c).lVal);
    EXPECT_EQ(1, sink->calls);
    EXPECT_EQ(static_cast<IQEField*>(field_.p), sink->lastField);
    EXPECT_EQ(99, valueOf(c).lVal) << "the event fires on every read";
    EXPECT_EQ(2, sink->calls);
    EXPECT_EQ(1, rowset_->fetches) << "the column still holds the rowset's value";
    ASSERT_EQ(S_OK, point->Unadvise(cookie));
    EXPECT_EQ(12, valueOf(c).lVal);
}

TEST_F(RowsetColumnTest, TheColumnKnowsItsRowsetAndField) {
    ColumnPtr c = column();
    CComPtr<IQERowset> r;
    ASSERT_EQ(S_OK, c->get_Rowset(&r));
    EXPECT_EQ(static_cast<IQERowset*>(rowset_.p), r.p);
    CComPtr<IQEField> f;
    ASSERT_EQ(S_OK, c->get_Field(&f));
    EXPECT_EQ(static_cast<IQEField*>(field_.p), f.p);
    EXPECT_EQ(u"Amount", std::u16string(c->getFieldName().view()));
    EXPECT_EQ(u"Orders.Amount", std::u16string(c->getFieldFullName().view()));
    EXPECT_EQ(QEFieldKind_Database, c->getFieldKind());
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(S_OK, c->get_UsingClientBindingInfo(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);
    EXPECT_EQ(S_OK, c->get_IsCurrentValueNull(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);

    const std::vector<std::function<HRESULT()>> nullOut = {
        [&] { return c->get_Rowset(nullptr); },
        [&] { return c->get_Field(nullptr); },
        [&] { return c->get_Value(nullptr); },
        [&] { return c->get_UsingClientBindingInfo(nullptr); },
        [&] { return c->get_IsCurrentValueNull(nullptr); },
    };
    for (const auto& operation : nullOut) {
        EXPECT_EQ(E_POINTER, operation());
        EXPECT_EQ(E_POINTER, zxtest::takeRaised().code) << "raised";
    }
}

TEST_F(RowsetColumnTest, AColumnNeedsARowsetAndAField) {
    CQERowsetColumn* created = nullptr;
    EXPECT_EQ(E_POINTER, CQERowsetColumn::CreateInstance(&created, owner_, rowset_, nullptr));
    EXPECT_EQ(nullptr, created);
    EXPECT_EQ(E_POINTER, zxtest::takeRaised().code);
    EXPECT_EQ(E_POINTER, CQERowsetColumn::CreateInstance(&created, owner_, nullptr, field_));
    EXPECT_EQ(nullptr, created);
}

} // namespace
