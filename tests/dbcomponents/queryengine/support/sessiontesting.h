// A fixture for tests of one session's objects: the engine attached, a new session of the
// engine for each test, and the error information a test leaves on its thread taken at the end.
#ifndef ZX_TESTS_SESSIONTESTING_H
#define ZX_TESTS_SESSIONTESTING_H

#include "enginemodule.h"
#include "qesession.h"
#include "raisedtesting.h"

#include "atl/comptr.h"
#include "iqeconnections.h"

#include <gtest/gtest.h>

namespace zxtest {

// The number of connections the session lists (a new collection of them); -1 when it cannot be
// had.
inline LONG connectionCountOf(IQESession* session) {
    CComPtr<IQEConnections> connections;
    EXPECT_EQ(S_OK, session->get_Connections(&connections));
    LONG count = -1;
    if (connections) {
        EXPECT_EQ(S_OK, connections->get_Count(&count));
    }
    return count;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
    }
    void TearDown() override { takeRaised(); }

    CQESession* owner() const { return objectOf(session_); }

    static CComPtr<IQESession2> newSession() {
        CComPtr<IQESession2> session;
        EXPECT_EQ(S_OK, CQESession::CreateInstance(&session));
        return session;
    }
    static CQESession* objectOf(IQESession2* session) { return static_cast<CQESession*>(session); }

    EngineModule module_;
    CComPtr<IQESession2> session_;
};

// For tests that make their own sessions: none is made for them, and none of the process is left
// at the end.
class OwnSessionsTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        session_ = nullptr;
    }
    void TearDown() override {
        SessionTest::TearDown();
        EXPECT_EQ(0, CQESession::getSessionUseCount());
    }
};

} // namespace zxtest

#endif
