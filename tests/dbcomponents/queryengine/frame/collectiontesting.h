// A small element interface and two collection interfaces over it, for the tests of the
// collection templates: TestElement has a name that can change and tells when it is destroyed;
// TestList is the plain template, TestNamedList the name-lookup one; both let a test refuse
// the removal of chosen elements and record what left.
#ifndef ZX_TESTS_FRAME_COLLECTIONTESTING_H
#define ZX_TESTS_FRAME_COLLECTIONTESTING_H

#include "comfake.h"
#include "qeobjectcollectionwithnamelookup.h"

#include "atl/comobject.h"
#include "atl/comobjectrootex.h"
#include "win/oleauto.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

struct ITestElement : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) = 0;

protected:
    ~ITestElement() = default;
};
ZX_DECLARE_IID(ITestElement, "5F3C2B61-7D0E-4C8A-9E21-6A4B8C0D1E2F")

// Item by position.
struct ITestList : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, ITestElement** ppItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(ITestElement* pItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(VARIANT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAll() = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~ITestList() = default;
};
ZX_DECLARE_IID(ITestList, "1B7E4D90-3C2A-4F65-8D1E-0A9B8C7D6E5F")

// Item by name, position or the element itself.
struct ITestNamedList : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, ITestElement** ppItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* pCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(ITestElement* pItem) = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove(VARIANT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection* pConnection,
                                                        IQERowset** ppRowset) = 0;

protected:
    ~ITestNamedList() = default;
};
ZX_DECLARE_IID(ITestNamedList, "9C8D7E6F-5A4B-4C3D-8E2F-1A0B9C8D7E6F")

namespace zxtest {

class TestElement : public ComFake<ITestElement> {
public:
    explicit TestElement(std::u16string elementName, bool* destroyedFlag = nullptr)
        : name(std::move(elementName)), destroyed(destroyedFlag) {}

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override {
        *pName = SysAllocStringLen(name.data(), UINT(name.size()));
        return S_OK;
    }

    std::u16string name;

protected:
    ~TestElement() override {
        if (destroyed)
            *destroyed = true;
    }

private:
    bool* destroyed;
};

// The hooks a test steers, over either template.
template <class Base>
class HookedCollection : public Base {
public:
    bool canRemove(ITestElement* element) override { return !refused.contains(element); }
    void onRemoved(ITestElement* element) override {
        removed.push_back(static_cast<TestElement*>(element)->name);
    }

    std::set<ITestElement*> refused;
    std::vector<std::u16string> removed;

protected:
    ~HookedCollection() = default;
};

class TestList : public CComObjectRootEx<CComMultiThreadModel>,
                 public HookedCollection<QEObjectCollection<ITestList, ITestElement>> {
public:
    BEGIN_COM_MAP(TestList)
    COM_INTERFACE_ENTRY(ITestList)
    END_COM_MAP()
};

class TestNamedList
    : public CComObjectRootEx<CComMultiThreadModel>,
      public HookedCollection<QEObjectCollectionWithNameLookup<ITestNamedList, ITestElement>> {
public:
    BEGIN_COM_MAP(TestNamedList)
    COM_INTERFACE_ENTRY(ITestNamedList)
    END_COM_MAP()

    NQLib500::SWCharString getName(ITestElement* element) override {
        return NQLib500::SWCharString(static_cast<TestElement*>(element)->name);
    }
};

// A new collection of the session with one reference held by the returned pointer.
template <class C>
CComPtr<CComObject<C>> makeCollection(CQESession* session) {
    CComObject<C>* created = nullptr;
    EXPECT_EQ(S_OK, CComObject<C>::CreateInstance(&created));
    CComPtr<CComObject<C>> held(created);
    held->setQESession(session, true);
    return held;
}

} // namespace zxtest

#endif
