/*
 * Checks the per-thread slot for COM error information and the error object that CreateErrorInfo
 * makes. The slot tests put counting objects into SetErrorInfo and follow their reference counts
 * as the slot takes, replaces, hands over and drops them. They run on threads of their own, which
 * start with an empty slot and whose end releases what is left in it. The last test fills a
 * created object through ICreateErrorInfo, reads it through IErrorInfo and then passes it through
 * the slot.
 */
#include "win/errorinfo.h"
#include "win/oleauto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// An error object that counts its references. It may own another one, which its last release
// stores as the thread's error information before dropping its own reference (as a destructor
// that raises might).
class CountedErrorInfo final : public IErrorInfo {
public:
    // Starts at the creator's reference, so an object on the stack stays at 1 or more as long as
    // the others give back just what they took.
    std::atomic<ULONG> refs{1};
    std::atomic<bool> destroyed{false};
    IErrorInfo* setOnFinalRelease = nullptr;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown && riid != IID_IErrorInfo) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Does not delete the object at zero but only marks it, so a test can still read the flag and
    // the count afterwards. The memory stays with the test.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs;
        if (left == 0) {
            destroyed = true;
            if (setOnFinalRelease) {
                // The slot takes a reference of its own, so the object goes from 1 to 2 here and
                // back to 1 on the next line, leaving the slot as its owner.
                SetErrorInfo(0, setOnFinalRelease);
                setOnFinalRelease->Release();
            }
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD*) override { return E_NOTIMPL; }
};

// Reads one text through the getter passed in and frees the BSTR, which belongs to the caller. A
// null BSTR counts as empty text, for which SysStringLen gives 0.
std::u16string takeText(HRESULT (IErrorInfo::*get)(BSTR*), IErrorInfo* info) {
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, (info->*get)(&text));
    std::u16string result(text ? text : u"", SysStringLen(text));
    SysFreeString(text);
    return result;
}

} // namespace

TEST(ErrorInfo, GetHandsTheReferenceOverAndEmptiesTheSlot) {
    std::thread([] {
        // A pointer that is not null shows that the call clears it even when there is nothing to
        // fetch.
        IErrorInfo* got = reinterpret_cast<IErrorInfo*>(1);
        EXPECT_EQ(S_FALSE, GetErrorInfo(0, &got));
        EXPECT_EQ(nullptr, got);

        CountedErrorInfo first, second;
        ASSERT_EQ(S_OK, SetErrorInfo(0, &first));
        EXPECT_EQ(2u, first.refs);
        ASSERT_EQ(S_OK, SetErrorInfo(0, &second)); // replaces and releases the first
        EXPECT_EQ(1u, first.refs);
        EXPECT_EQ(2u, second.refs);

        ASSERT_EQ(S_OK, GetErrorInfo(0, &got));
        EXPECT_EQ(&second, got);
        EXPECT_EQ(2u, second.refs); // the slot's reference now belongs to the caller
        EXPECT_EQ(S_FALSE, GetErrorInfo(0, &got));
        EXPECT_EQ(nullptr, got);
        // Gives back the reference that came from the slot, which takes the count from 2 to 1.
        second.Release();

        ASSERT_EQ(S_OK, SetErrorInfo(0, &first));
        ASSERT_EQ(S_OK, SetErrorInfo(0, nullptr)); // null empties the slot
        EXPECT_EQ(1u, first.refs);
        EXPECT_EQ(S_FALSE, GetErrorInfo(0, &got));

        // The reserved argument must be 0. A refused call takes no reference, so the count below
        // is still 1.
        EXPECT_EQ(E_INVALIDARG, SetErrorInfo(1, &first));
        EXPECT_EQ(E_INVALIDARG, GetErrorInfo(1, &got));
        EXPECT_EQ(E_INVALIDARG, GetErrorInfo(0, nullptr));
        EXPECT_EQ(1u, first.refs);
    }).join();
}

TEST(ErrorInfo, EachThreadHasItsOwnSlotReleasedWhenTheThreadEnds) {
    auto* inner = new CountedErrorInfo;
    auto* outer = new CountedErrorInfo;
    outer->setOnFinalRelease = inner; // outer owns inner's one reference
    std::thread([&] {
        ASSERT_EQ(S_OK, SetErrorInfo(0, outer));
        outer->Release(); // the slot holds the only reference
        // A nested thread finds its slot empty although the enclosing thread's slot is filled, and
        // its end must not release the enclosing thread's object.
        std::thread([] {
            IErrorInfo* got = nullptr;
            EXPECT_EQ(S_FALSE, GetErrorInfo(0, &got));
        }).join();
        EXPECT_FALSE(outer->destroyed);
    }).join();
    // The thread's end released outer, whose release stored inner, which was released too.
    EXPECT_TRUE(outer->destroyed);
    // Fails if the slot is emptied only once at thread end, because inner is stored while outer is
    // being released.
    EXPECT_TRUE(inner->destroyed);
    // Release leaves the memory alone, so both objects are deleted here, once their thread has
    // ended.
    delete outer;
    delete inner;
}

TEST(ErrorInfo, CreatedObjectAnswersBothInterfacesWithOneIdentity) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(S_OK, CreateErrorInfo(&create));
    ASSERT_NE(nullptr, create);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)));

    // Fresh: empty texts, the zero GUID, context 0.
    GUID guid = zx::makeGuid("01234567-89ab-cdef-0123-456789abcdef");
    // The GUID was set to other digits before, so the zero GUID must have been written by the
    // call. The 7 in context serves the same end.
    EXPECT_EQ(S_OK, info->GetGUID(&guid));
    EXPECT_EQ(GUID{}, guid);
    EXPECT_EQ(u"", takeText(&IErrorInfo::GetDescription, info));
    DWORD context = 7;
    EXPECT_EQ(S_OK, info->GetHelpContext(&context));
    EXPECT_EQ(0u, context);

    const GUID source = zx::makeGuid("11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(S_OK, create->SetGUID(source));
    EXPECT_EQ(S_OK, create->SetSource(u"Zx.Source"));
    EXPECT_EQ(S_OK, create->SetDescription(u"Ein Fehler \u00e4"));
    EXPECT_EQ(S_OK, create->SetHelpFile(u"help.txt"));
    EXPECT_EQ(S_OK, create->SetHelpContext(42));
    EXPECT_EQ(S_OK, info->GetGUID(&guid));
    EXPECT_EQ(source, guid);
    EXPECT_EQ(u"Zx.Source", takeText(&IErrorInfo::GetSource, info));
    EXPECT_EQ(u"Ein Fehler \u00e4", takeText(&IErrorInfo::GetDescription, info));
    EXPECT_EQ(u"help.txt", takeText(&IErrorInfo::GetHelpFile, info));
    EXPECT_EQ(S_OK, info->GetHelpContext(&context));
    EXPECT_EQ(42u, context);
    // A null text is accepted and clears the field.
    EXPECT_EQ(S_OK, create->SetSource(nullptr));
    EXPECT_EQ(u"", takeText(&IErrorInfo::GetSource, info));
    EXPECT_EQ(E_POINTER, info->GetDescription(nullptr));

    IUnknown* viaCreate = nullptr;
    IUnknown* viaInfo = nullptr;
    // COM identity is compared through IUnknown: both interfaces must answer with the same
    // pointer, even if their own pointers differ.
    ASSERT_EQ(S_OK, create->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaCreate)));
    ASSERT_EQ(S_OK, info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaInfo)));
    EXPECT_EQ(viaCreate, viaInfo);
    void* other = &context;
    EXPECT_EQ(E_NOINTERFACE, info->QueryInterface(IID_ISupportErrorInfo, &other));
    EXPECT_EQ(nullptr, other);
    viaCreate->Release();
    viaInfo->Release();

    // Handed over through the thread's slot and back.
    ASSERT_EQ(S_OK, SetErrorInfo(0, info));
    // Three references exist now: create, info and the slot's. These two releases leave the
    // slot's, which GetErrorInfo hands to got, so the last Release returns 0.
    info->Release();
    create->Release();
    IErrorInfo* got = nullptr;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &got));
    EXPECT_EQ(u"Ein Fehler \u00e4", takeText(&IErrorInfo::GetDescription, got));
    EXPECT_EQ(0u, got->Release());
    EXPECT_EQ(E_INVALIDARG, CreateErrorInfo(nullptr));
}
