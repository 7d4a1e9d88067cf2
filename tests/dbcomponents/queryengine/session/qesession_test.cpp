// The session object: its locales and language, its most recent error, the anchor that objects
// outliving it hold, the dependents it tells when it goes, and creation through the class
// object of a program that links the engine.
#include "dllexports.h"
#include "enginemodule.h"
#include "qebaseimpl.h"
#include "iqesessionloader.h"
#include "iqesessionsaver.h"
#include "qesession.h"
#include "sessiontesting.h"

#include "atl/comptr.h"
#include "win/threadlocale.h"

#include <gtest/gtest.h>

namespace {

// Release returns the count that remains, so the pair reads the count and leaves it unchanged:
// with two holders AddRef makes three and Release answers 2. The number means something only while
// no other thread takes or drops references.
ULONG refCountOf(IUnknown* unknown) {
    unknown->AddRef();
    return unknown->Release();
}

// An error collection that only counts its references.
class StubErrors : public CComObjectRootEx<CComMultiThreadModel>, public QEBaseImpl<IQEErrors> {
public:
    BEGIN_COM_MAP(StubErrors)
    COM_INTERFACE_ENTRY(IQEErrors)
    END_COM_MAP()

    HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Item(LONG, IQEError**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BuildSchemaRowset(IQEConnection*, IQERowset**) override {
        return E_NOTIMPL;
    }

    static CComPtr<IQEErrors> make() {
        // CreateInstance hands out an object with no reference yet; the CComPtr in the return
        // statement takes the first one.
        CComObject<StubErrors>* p = nullptr;
        EXPECT_EQ(S_OK, CComObject<StubErrors>::CreateInstance(&p));
        p->setQESession(nullptr, false);
        return CComPtr<IQEErrors>(p);
    }
};

class QESessionTest : public zxtest::OwnSessionsTest {
protected:
    void TearDown() override {
        // The base class tears down first, so the lock count is read last. A COM object that a
        // test left alive would still hold a module lock and make it non-zero.
        OwnSessionsTest::TearDown();
        EXPECT_EQ(0, g_AtlModule.GetLockCount());
    }
};

TEST_F(QESessionTest, TheLocalesAreTheCreatingThreadsLocale) {
    // 1031 is German (Germany) and 1033 is English (United States). The thread's locale has to be
    // set before the session is created, since creation is when the session takes it.
    ASSERT_TRUE(SetThreadLocale(1031));
    CComPtr<IQESession2> german = newSession();
    ASSERT_TRUE(SetThreadLocale(1033));
    CComPtr<IQESession2> english = newSession();

    // By now the thread runs under 1033, yet the first session must still answer 1031: the locale
    // is captured at creation and not looked up at each call.
    const CQESession* g = objectOf(german);
    EXPECT_EQ(1031u, g->getProductLocale());
    EXPECT_EQ(1031u, g->getPreferredViewLocale());
    EXPECT_EQ(1031u, g->getProcessLocale());
    EXPECT_EQ("de-DE", g->getLanguageId().toUtf8());
    EXPECT_EQ("en-US", objectOf(english)->getLanguageId().toUtf8());
}

TEST_F(QESessionTest, TheMostRecentErrorIsKeptWithOneReference) {
    CComPtr<IQEErrors> first = StubErrors::make();
    CComPtr<IQEErrors> second = StubErrors::make();
    // The starting counts are measured, so the checks below depend only on the difference the
    // session makes.
    const ULONG firstRefs = refCountOf(first);
    const ULONG secondRefs = refCountOf(second);
    {
        CComPtr<IQESession2> session = newSession();
        CQESession* s = objectOf(session);
        EXPECT_EQ(nullptr, s->getErrors());
        EXPECT_EQ(E_POINTER, session->get_Errors(nullptr));

        s->setErrors(first);
        EXPECT_EQ(firstRefs + 1, refCountOf(first));
        CComPtr<IQEErrors> got;
        ASSERT_EQ(S_OK, session->get_Errors(&got));
        EXPECT_EQ(first.p, got.p);
        // The getter gave this pointer a reference of its own. It is dropped here so that the
        // counts below show only the session's reference.
        got = nullptr;

        // If the old reference were not released on this path, the count would be firstRefs + 2.
        s->setErrors(first); // the same collection again: still one reference
        EXPECT_EQ(firstRefs + 1, refCountOf(first));
        s->setErrors(second);
        EXPECT_EQ(firstRefs, refCountOf(first)) << "the previous one is released";
        EXPECT_EQ(secondRefs + 1, refCountOf(second));
    }
    EXPECT_EQ(secondRefs, refCountOf(second)) << "the session releases it when it goes";
}

TEST_F(QESessionTest, TheAnchorAnswersTheSessionUntilItGoes) {
    // Declared outside the block so that it survives the session. Holding an anchor does not keep
    // the session alive, which the null answer after the block proves.
    QESessionAnchorPtr anchor;
    {
        CComPtr<IQESession2> session = newSession();
        anchor = objectOf(session)->getAnchor();
        ASSERT_NE(nullptr, anchor);
        EXPECT_EQ(objectOf(session), anchor->getSession());
    }
    EXPECT_EQ(nullptr, anchor->getSession());
}

// Records that the session it depends on went away.
class SessionDependent final : public QEBase {
public:
    SessionDependent() : QEBase(nullptr, false) {}
    // The object is on its way out when this is called, so its address is only stored, never
    // followed.
    void dependencyDestroyed(QEBase* object) override { gone.push_back(object); }
    std::vector<QEBase*> gone;
};

TEST_F(QESessionTest, DependentsAreToldWhenTheSessionGoes) {
    // The dependent outlives the session's block, so it still exists when the session goes and
    // calls it.
    SessionDependent dependent;
    QEBase* sessionBase = nullptr;
    {
        CComPtr<IQESession2> session = newSession();
        // The conversion to the base pointer is made while the session lives. Afterwards the value
        // serves only as an address to compare.
        sessionBase = objectOf(session);
        ASSERT_EQ(S_OK, AddDependentObject(&dependent, objectOf(session)));
        EXPECT_TRUE(dependent.gone.empty());
    }
    // Comparing the whole vector checks that the notice came exactly once and named this session.
    EXPECT_EQ(std::vector<QEBase*>{sessionBase}, dependent.gone);
}

TEST_F(QESessionTest, TidiesAndMakesItsSaverAndLoader) {
    CComPtr<IQESession2> session = newSession();
    EXPECT_EQ(S_OK, session->Tidy()) << "no keep-alive driver instance: nothing to do";
    EXPECT_EQ(S_OK, session->NewDatabaseDllInstalled());
    CComPtr<IQESessionSaver> saver;
    EXPECT_EQ(S_OK, session->CreateSessionSaver(&saver));
    EXPECT_NE(nullptr, saver.p);
    CComPtr<IQESessionLoader> loader;
    EXPECT_EQ(S_OK, session->CreateSessionLoader(&loader));
    EXPECT_NE(nullptr, loader.p);
}

TEST_F(QESessionTest, AProgramLinkingTheEngineCreatesSessionsThroughItsClassObject) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_QESession, IID_IClassFactory,
                                      reinterpret_cast<void**>(&factory)));
    CComPtr<IQESession> session;
    ASSERT_EQ(S_OK,
              factory->CreateInstance(nullptr, IID_IQESession, reinterpret_cast<void**>(&session)));
    CComPtr<IQESession> owner;
    // The session answers itself as its own session and hands out a second reference to the same
    // object.
    ASSERT_EQ(S_OK, session->get_Session(&owner));
    EXPECT_EQ(session.p, owner.p);
    // The factory and the session are still held here, so the module has to report that it is in
    // use.
    EXPECT_EQ(S_FALSE, DllCanUnloadNow());
    // session and owner refer to one object, so both must be cleared before it can go. Only after
    // the factory is dropped too may the module be unloaded.
    session = nullptr;
    owner = nullptr;
    factory = nullptr;
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

} // namespace
