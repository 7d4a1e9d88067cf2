// Connection points: advising and unadvising sinks, the cookies, firing in slot order, the
// references the point and the firing hold, and the enumerators of sinks and points.
#include "atlconnectiontesting.h"

#include <gtest/gtest.h>

namespace {

// Every test gets a fresh source object and its point for IID_IAtlTestEvents. The module's lock
// count serves as the leak check, since it returns to zero only when all the objects are gone.
class ConnectionPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A count left over from an earlier test would make this test's own checks meaningless, so
        // the setup stops here.
        ASSERT_EQ(0, g_AtlModule.GetLockCount());
        source = CAtlTestSource::make();
        ping = pointOf(source, IID_IAtlTestEvents);
    }
    void TearDown() override {
        // The point keeps its object alive, so both pointers have to be dropped before the count
        // is checked. Pointers local to the test body are already gone by then.
        ping = nullptr;
        source = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    // A new sink with one reference held by the pointer.
    static CComPtr<AtlTestSink> sink(HRESULT answer = S_OK, bool* destroyed = nullptr) {
        return CComPtr<AtlTestSink>(new AtlTestSink(answer, destroyed));
    }
    // Advises on the ping point and returns the cookie. If the call fails, the test is marked as
    // failed and the result is normally 0, which is never a valid cookie.
    DWORD advise(IUnknown* s) {
        DWORD cookie = 0;
        EXPECT_EQ(S_OK, ping->Advise(s, &cookie));
        return cookie;
    }

    CComPtr<CAtlTestSource> source;
    CComPtr<IConnectionPoint> ping;
};

TEST_F(ConnectionPointTest, SinksAreCalledInSlotOrderAndFreedSlotsAreReused) {
    CComPtr<AtlTestSink> first = sink(E_FAIL);
    CComPtr<AtlTestSink> second = sink(S_FALSE);
    CComPtr<AtlTestSink> third = sink(S_OK);
    // Cookies are the slot number counted from 1, which is why later tests can unadvise with a
    // literal 1.
    EXPECT_EQ(1u, advise(first));
    EXPECT_EQ(2u, advise(second));

    std::vector<int> order;
    first->onPing = [&](LONG) {
        order.push_back(1);
        return E_FAIL;
    };
    second->onPing = [&](LONG) {
        order.push_back(2);
        return S_FALSE;
    };
    third->onPing = [&](LONG) {
        order.push_back(3);
        return S_OK;
    };
    // The first sink's E_FAIL neither stops the firing nor becomes its result. The third sink is
    // not advised yet, so the second one gives the answer.
    EXPECT_EQ(S_FALSE, source->firePing(7)) << "the answer of the last sink called";
    EXPECT_EQ((std::vector<int>{1, 2}), order);

    EXPECT_EQ(S_OK, ping->Unadvise(1));
    EXPECT_EQ(1u, advise(third)) << "the freed slot is taken again";
    order.clear();
    // The third sink now sits in slot 1 and is called before the second, although it was advised
    // later. The result is therefore still the second sink's S_FALSE.
    EXPECT_EQ(S_FALSE, source->firePing(8));
    EXPECT_EQ((std::vector<int>{3, 2}), order);
    EXPECT_EQ(2u, source->AtlTestPingPoint::sinkCount());
    // The first sink saw 7 but not 8, because it was unadvised between the two firings.
    EXPECT_EQ((std::vector<LONG>{7}), first->values());
}

TEST_F(ConnectionPointTest, FiringWithoutSinksSucceeds) {
    EXPECT_EQ(S_OK, source->firePing(1));
}

TEST_F(ConnectionPointTest, RefusedAdviseAndUnadvise) {
    // The cookie starts at 99 so that the zero expected after a refusal can only have been written
    // by the call.
    DWORD cookie = 99;
    EXPECT_EQ(E_POINTER, ping->Advise(nullptr, &cookie));
    EXPECT_EQ(0u, cookie);
    CComPtr<AtlTestSink> s = sink();
    EXPECT_EQ(E_POINTER, ping->Advise(s, nullptr));

    // An object that does not answer the outgoing interface.
    CComPtr<IConnectionPoint> pong = pointOf(source, IID_IAtlTestOtherEvents);
    ASSERT_NE(nullptr, pong.p);
    cookie = 99;
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, pong->Advise(s, &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(1u, s->refCount()) << "a refused sink keeps no reference";

    EXPECT_EQ(CONNECT_E_NOCONNECTION, ping->Unadvise(0));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, ping->Unadvise(1));
    const DWORD advised = advise(s);
    // The only slot in use has cookie 1, so 2 names no connection. The failed attempt must leave
    // the real one in place for the next line.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, ping->Unadvise(advised + 1));
    EXPECT_EQ(S_OK, ping->Unadvise(advised));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, ping->Unadvise(advised)) << "only once";
}

TEST_F(ConnectionPointTest, TheContainerFindsItsPoints) {
    CComPtr<IConnectionPoint> point;
    // The query fails although every COM object answers IUnknown: the container looks for an
    // outgoing interface it has a point for. The out pointer is null afterwards.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, source->FindConnectionPoint(IID_IUnknown, &point));
    EXPECT_EQ(nullptr, point.p);
    EXPECT_EQ(E_POINTER, source->FindConnectionPoint(IID_IAtlTestEvents, nullptr));

    IID iid{};
    EXPECT_EQ(S_OK, ping->GetConnectionInterface(&iid));
    EXPECT_EQ(IID_IAtlTestEvents, iid);
    EXPECT_EQ(E_POINTER, ping->GetConnectionInterface(nullptr));

    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, ping->GetConnectionPointContainer(&container));
    EXPECT_TRUE(container.IsEqualObject(source->GetUnknown()));

    CComPtr<IConnectionPoint> asPoint;
    ASSERT_EQ(S_OK, ping->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(&asPoint)));
    EXPECT_EQ(ping.p, asPoint.p);
    CComPtr<IUnknown> other;
    // The point answers for itself and not for its object, so the container is reached only
    // through GetConnectionPointContainer.
    EXPECT_EQ(E_NOINTERFACE, ping->QueryInterface(IID_IConnectionPointContainer,
                                                  reinterpret_cast<void**>(&other)));
}

TEST_F(ConnectionPointTest, ThePointCountsOnItsObjectAndTheObjectReleasesItsSinks) {
    bool destroyed = false;
    CComPtr<AtlTestSink> s = sink(S_OK, &destroyed);
    advise(s);
    EXPECT_EQ(2u, s->refCount()) << "the point holds one reference";
    // Detach moves the fixture's reference into a raw pointer without releasing it. Once source is
    // dropped, this is the only thing holding the object.
    IConnectionPoint* kept = ping.Detach();
    source = nullptr;
    EXPECT_EQ(1, g_AtlModule.GetLockCount()) << "the point keeps its object alive";
    // The last reference to the point destroys the object, which releases the sink that was never
    // unadvised: its count goes from 2 to 1.
    kept->Release();
    EXPECT_EQ(0, g_AtlModule.GetLockCount());
    EXPECT_EQ(1u, s->refCount()) << "the object released the sink still advised";
    s = nullptr;
    EXPECT_TRUE(destroyed);
}

TEST_F(ConnectionPointTest, ASinkThatUnadvisesItselfDuringItsCall) {
    bool destroyed = false;
    // The test deliberately keeps no reference in this raw pointer. After Advise the point holds
    // the only one, so unadvising would destroy the sink if the firing did not hold its own.
    AtlTestSink* leaving = new AtlTestSink(S_OK, &destroyed);
    CComPtr<AtlTestSink> staying = sink();
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, ping->Advise(leaving, &cookie));
    advise(staying);
    leaving->onPing = [&](LONG) {
        // The point held the sink's only reference; the firing holds another one.
        EXPECT_EQ(S_OK, ping->Unadvise(cookie));
        // The sink must survive until its call returns, because the function running here is
        // stored in the sink itself.
        EXPECT_FALSE(destroyed);
        return S_OK;
    };
    EXPECT_EQ(S_OK, source->firePing(5));
    EXPECT_TRUE(destroyed) << "gone once the call returned";
    EXPECT_EQ((std::vector<LONG>{5}), staying->values()) << "the next sink is still called";
    EXPECT_EQ(S_OK, source->firePing(6));
    EXPECT_EQ((std::vector<LONG>{5, 6}), staying->values());
}

TEST_F(ConnectionPointTest, TheSinkEnumeratorIsASnapshot) {
    CComPtr<AtlTestSink> first = sink();
    CComPtr<AtlTestSink> second = sink();
    advise(first);
    advise(second);
    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(S_OK, ping->EnumConnections(&connections));
    // Unadvising after the enumerator was made takes away the point's reference but not the
    // enumerator's entry, so both sinks are still listed below.
    EXPECT_EQ(S_OK, ping->Unadvise(1));
    EXPECT_EQ(2u, first->refCount()) << "the snapshot keeps its reference";

    CONNECTDATA data[3] = {};
    ULONG fetched = 0;
    // Three are asked for and two exist, so the answer is S_FALSE and fetched tells how many
    // entries of the array are filled.
    EXPECT_EQ(S_FALSE, connections->Next(3, data, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(static_cast<IUnknown*>(first.p), data[0].pUnk);
    EXPECT_EQ(1u, data[0].dwCookie);
    EXPECT_EQ(static_cast<IUnknown*>(second.p), data[1].pUnk);
    EXPECT_EQ(2u, data[1].dwCookie);
    // Each entry returned carries a reference that the caller has to release; otherwise the count
    // at the end would not come back to 1.
    data[0].pUnk->Release();
    data[1].pUnk->Release();

    // The fetched count may be left out only when a single entry is asked for, as the call on the
    // clone does.
    EXPECT_EQ(E_POINTER, connections->Next(2, data, nullptr));
    EXPECT_EQ(S_OK, connections->Reset());
    EXPECT_EQ(S_OK, connections->Skip(1));
    CComPtr<IEnumConnections> clone;
    ASSERT_EQ(S_OK, connections->Clone(&clone));
    // Only one entry is left after the first skip, so skipping two falls short. The clone has its
    // own position and still returns the second sink, cookie 2.
    EXPECT_EQ(S_FALSE, connections->Skip(2));
    EXPECT_EQ(S_OK, clone->Next(1, data, nullptr)) << "the clone starts where it was made";
    EXPECT_EQ(2u, data[0].dwCookie);
    data[0].pUnk->Release();

    // The clone shares in keeping the sinks alive, so both enumerators must go before the first
    // sink is back to the test's own reference.
    connections = nullptr;
    clone = nullptr;
    EXPECT_EQ(1u, first->refCount());
}

TEST_F(ConnectionPointTest, ThePointEnumeratorListsBothPoints) {
    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, source->EnumConnectionPoints(&points));
    IConnectionPoint* found[3] = {};
    ULONG fetched = 0;
    // As with the sinks, asking for three of two gives S_FALSE. The points come in a fixed order,
    // ping first.
    EXPECT_EQ(S_FALSE, points->Next(3, found, &fetched));
    ASSERT_EQ(2u, fetched);
    IID iid{};
    found[0]->GetConnectionInterface(&iid);
    EXPECT_EQ(IID_IAtlTestEvents, iid);
    found[1]->GetConnectionInterface(&iid);
    EXPECT_EQ(IID_IAtlTestOtherEvents, iid);
    // A point keeps its object alive, so a reference forgotten here would show up as a lock count
    // above zero in TearDown.
    found[0]->Release();
    found[1]->Release();
}

} // namespace
