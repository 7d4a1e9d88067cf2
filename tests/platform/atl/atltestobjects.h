// COM classes that the frame's tests create: an object with two interfaces (one of them dual),
// a class that refuses aggregation, and an outer object that aggregates the first.
#ifndef ZX_TESTS_ATLTESTOBJECTS_H
#define ZX_TESTS_ATLTESTOBJECTS_H

#include "atl/comcoclass.h"
#include "atl/comptr.h"
#include "atl/idispatchimpl.h"
#include "atl/isupporterrorinfoimpl.h"

#include <atomic>
#include <new>

// Deriving from IDispatch makes this the dual interface. The protected, non-virtual destructor
// stops deletion through an interface pointer, so lifetime has to go through Release.
struct IAtlTestA : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetValue(LONG* value) = 0;

protected:
    ~IAtlTestA() = default;
};
ZX_DECLARE_IID(IAtlTestA, "6A0F0C11-3B52-4C1E-9D7A-2F4E51A0B001")

struct IAtlTestB : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetValue(LONG value) = 0;

protected:
    ~IAtlTestB() = default;
};
ZX_DECLARE_IID(IAtlTestB, "6A0F0C11-3B52-4C1E-9D7A-2F4E51A0B002")

struct IAtlTestOuter : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Ping() = 0;

protected:
    ~IAtlTestOuter() = default;
};
ZX_DECLARE_IID(IAtlTestOuter, "6A0F0C11-3B52-4C1E-9D7A-2F4E51A0B003")

inline constexpr CLSID CLSID_AtlTestObject = zx::makeGuid("6A0F0C11-3B52-4C1E-9D7A-2F4E51A0C001");
inline constexpr CLSID CLSID_AtlTestUtil = zx::makeGuid("6A0F0C11-3B52-4C1E-9D7A-2F4E51A0C002");

// What the tests watch and steer in CAtlTestObject.
struct AtlTestState {
    // FinalConstruct acts on this choice: Succeed and TouchSelf return S_OK, Fail returns failure,
    // ThrowAtl throws with failure, and ThrowBadAlloc throws std::bad_alloc.
    enum class Construct { Succeed, Fail, ThrowAtl, ThrowBadAlloc, TouchSelf };
    static inline std::atomic<int> constructed{0};
    static inline std::atomic<int> destroyed{0};
    static inline std::atomic<int> finalReleased{0};
    static inline Construct construct = Construct::Succeed;
    static inline HRESULT failure = E_ACCESSDENIED;

    // The state is static and outlives the objects, so without this call counts and a chosen
    // failure would carry over into the next test.
    static void reset() {
        constructed = destroyed = finalReleased = 0;
        construct = Construct::Succeed;
        failure = E_ACCESSDENIED;
    }
};

class CAtlTestObject : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CAtlTestObject, &CLSID_AtlTestObject>,
                       public ISupportErrorInfoImpl<&IID_IAtlTestA>,
                       public IDispatchImpl<IAtlTestA>,
                       public IAtlTestB {
public:
    BEGIN_COM_MAP(CAtlTestObject)
    COM_INTERFACE_ENTRY(IAtlTestA)
    COM_INTERFACE_ENTRY2(IDispatch, IAtlTestA)
    COM_INTERFACE_ENTRY(IAtlTestB)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CAtlTestObject() { ++AtlTestState::constructed; }
    ~CAtlTestObject() override { ++AtlTestState::destroyed; }

    HRESULT FinalConstruct() {
        switch (AtlTestState::construct) {
        case AtlTestState::Construct::Fail:
            return AtlTestState::failure;
        case AtlTestState::Construct::ThrowAtl:
            // AtlThrow leaves by an exception, so control does not fall into the next case.
            AtlThrow(AtlTestState::failure);
        case AtlTestState::Construct::ThrowBadAlloc:
            throw std::bad_alloc();
        case AtlTestState::Construct::TouchSelf: {
            // A reference taken and dropped during construction must not end the object.
            IUnknown* self = GetControllingUnknown();
            // If construction ran with a count of 0, AddRef would raise it to 1 and Release would
            // bring it back to 0, deleting the object while it is still being built.
            self->AddRef();
            self->Release();
            return S_OK;
        }
        case AtlTestState::Construct::Succeed:
            break;
        }
        return S_OK;
    }
    void FinalRelease() { ++AtlTestState::finalReleased; }

    // Gives what SetValue of IAtlTestB stored, or 0 before that, so a test can see that both
    // interfaces reach one object: after SetValue(7) this writes 7. The pointer must not be null.
    HRESULT STDMETHODCALLTYPE GetValue(LONG* value) override {
        *value = m_value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(LONG value) override {
        m_value = value;
        return S_OK;
    }

    LONG m_value = 0;
};

class CAtlTestUtil : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CAtlTestUtil, &CLSID_AtlTestUtil>,
                     public IAtlTestB {
public:
    // Replaces the aggregatable creator inherited from CComCoClass, so creation with an outer
    // unknown is refused.
    DECLARE_NOT_AGGREGATABLE(CAtlTestUtil)

    BEGIN_COM_MAP(CAtlTestUtil)
    COM_INTERFACE_ENTRY(IAtlTestB)
    END_COM_MAP()

    HRESULT STDMETHODCALLTYPE SetValue(LONG) override { return S_OK; }
};

// Aggregates a CAtlTestObject: holds the inner object's own IUnknown and answers IAtlTestA and
// IAtlTestB through it.
class CAtlTestOuter : public CComObjectRootEx<CComMultiThreadModel>, public IAtlTestOuter {
public:
    // The aggregate entries pass the query on to m_inner, so FinalConstruct must have filled it
    // first. IDispatch has no entry here, although the inner object answers it.
    BEGIN_COM_MAP(CAtlTestOuter)
    COM_INTERFACE_ENTRY(IAtlTestOuter)
    COM_INTERFACE_ENTRY_AGGREGATE(IID_IAtlTestA, m_inner)
    COM_INTERFACE_ENTRY_AGGREGATE(IID_IAtlTestB, m_inner)
    END_COM_MAP()

    HRESULT FinalConstruct() {
        // COM lets an aggregated object be asked only for IUnknown at creation. A failure is
        // returned unchanged and so fails the creation of the outer object too.
        return CAtlTestObject::CreatorClass::CreateInstance(GetControllingUnknown(), IID_IUnknown,
                                                            reinterpret_cast<void**>(&m_inner));
    }
    void FinalRelease() { m_inner.Release(); }

    HRESULT STDMETHODCALLTYPE Ping() override { return S_OK; }

    // Must be the inner object's own IUnknown: its other interfaces count on the outer object,
    // which would then hold a reference to itself.
    CComPtr<IUnknown> m_inner;
};

#endif
