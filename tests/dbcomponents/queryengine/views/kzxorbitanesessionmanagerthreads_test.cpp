// Two threads that ask the report-server session manager for its session at once log on once
// and get the same session; so do two that ask for the metadata session.
#include "kzxorbitanesessionmanager.h"
#include "standinfixture.h"

#include <thread>

namespace {

class SessionManagerThreadsTest : public zxtest::StandInTest {};

TEST_F(SessionManagerThreadsTest, TwoThreadsLogOnOnce) {
    auto reportSession = zxtest::createStandIn(CLSID_ZxStandInOrbitaneSession);
    setClassWide(u"ServerSessionMgr.Session", CComVariant(reportSession.p));
    // The first pass asks for the plain session, the second for the metadata session, which also
    // has to go through the logon.
    for (bool metaData : {false, true}) {
        SCOPED_TRACE(metaData ? "metadata session" : "session");
        zxtest::resetStandIns();
        // Set again after the reset, so each pass has its session in place before its own manager
        // exists.
        setClassWide(u"ServerSessionMgr.Session", CComVariant(reportSession.p));
        CComPtr<IKZXOrbitaneSessionManager> manager;
        ASSERT_EQ(S_OK, CKZXOrbitaneSessionManager::CreateInstance(&manager));
        ASSERT_EQ(S_OK, manager->put_OrbitaneLogonInfo(CComBSTR(u"ann"), CComBSTR(u"pw"),
                                                       CComBSTR(u"srv"), CComBSTR(u"")));
        CComPtr<IUnknown> got[2];
        // Starting from E_UNEXPECTED, a call that did not run cannot pass for S_OK.
        HRESULT results[2] = {E_UNEXPECTED, E_UNEXPECTED};
        // Each thread writes its own slot of both arrays, and the slots are read after both joins,
        // so they need no lock.
        auto ask = [&](int i) {
            results[i] = metaData ? manager->get_MetaDataSession(&got[i])
                                  : manager->get_OrbitaneSession(&got[i]);
        };
        std::thread first(ask, 0);
        std::thread second(ask, 1);
        first.join();
        second.join();
        EXPECT_EQ(S_OK, results[0]);
        EXPECT_EQ(S_OK, results[1]);
        // The first pointer is tested too, so two null results cannot count as one shared session.
        EXPECT_TRUE(got[0] && IsSameObject(got[0], got[1]));
        EXPECT_EQ(1, classWideCalls(u"ServerSessionMgr.LogonWithOptions"));
        if (metaData) {
            EXPECT_EQ(1, classWideCalls(u"MetaDataService.GetMetaDataSession"));
        }
    }
}

} // namespace
