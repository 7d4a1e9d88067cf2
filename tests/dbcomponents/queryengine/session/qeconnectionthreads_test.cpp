// Connections on several threads at once: each thread's session logs on and off through the
// fake driver (whose calls all go to its one worker thread) and through the SQLite driver
// (called on the callers' threads), and a logon begun on one thread is completed on another.
#include "connectiontesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// Keep this even. Odd-numbered threads use SQLite and even-numbered ones the fake driver, and the
// logon count below takes kThreads / 2 as the fake driver's share. With 5 threads, three would use
// the fake driver while 5 / 2 gives 2.
constexpr int kThreads = 6;
constexpr int kRounds = 15;

class ConnectionThreadsTest : public zxtest::DriverConnectionTest {};

// One thread's work: its own session and a connection on the driver, opened and closed.
int logOnAndOff(const char16_t* driver, bool sample) {
    // Failures are counted and returned, so the test thread makes one assertion on the sum after
    // joining.
    int failures = 0;
    CComPtr<IQESession2> session;
    if (FAILED(CQESession::CreateInstance(&session)))
        return 1;
    if (FAILED(zxtest::setSessionProperty(session, u"DLL Search Path",
                                          CComVariant(zxtest::testDriverFolder()))))
        return 1;
    CComPtr<IQEConnection> connection;
    if (FAILED(session->CreateConnection(&connection)))
        return 1;
    CComBSTR name(driver);
    failures += FAILED(connection->put_DatabaseDLL(name));
    if (sample) {
        const std::filesystem::path file(ZXSQLITE_SAMPLE_DB);
        failures += FAILED(zxtest::setLogonProperty(connection, session, u"Data File",
                                                    CComVariant(zxtest::utf16Of(file.string()))));
    }
    for (int round = 0; round < kRounds; ++round) {
        // Compared with S_OK instead of tested with FAILED, so a success code such as S_FALSE
        // counts as a failure too.
        failures += connection->Open(QEOpenConnection_Default) != S_OK;
        CComPtr<IQEProperties> properties;
        failures += FAILED(connection->get_Properties(&properties));
        // Starts as null so that a failed call still leaves something SysFreeString accepts.
        // SysStringLen of null is 0, which counts as a failure.
        BSTR type = nullptr;
        failures += FAILED(connection->get_DatabaseType(&type)) || SysStringLen(type) == 0;
        SysFreeString(type);
        failures += connection->Close() != S_OK;
    }
    connection = nullptr;
    session = nullptr;
    return failures;
}

TEST_F(ConnectionThreadsTest, SessionsOnManyThreadsLogOnAndOff) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        const bool sqlite = i % 2 == 1;
        threads.emplace_back([&failures, sqlite] {
            // The sum is atomic because several threads may add to it at the same moment.
            failures +=
                sqlite ? logOnAndOff(u"zxdb_sqlite", true) : logOnAndOff(u"zxdb_fake", false);
        });
    }
    // The statistics are read after every thread has ended, so no logon or logoff is still under
    // way when they are checked.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    const ZxFakeStats stats = fake_.stats();
    EXPECT_EQ(0u, stats.violations) << ::testing::PrintToString(fake_.violations());
    // Three fake-driver threads with 15 rounds each make 45 logons.
    EXPECT_EQ(uint32_t(kRounds * (kThreads / 2)), uint32_t(fake_.callsTo("DbLogonServer2").size()));
    std::set<uint32_t> logonThreads;
    for (const auto& call : fake_.callsTo("DbLogonServer2"))
        logonThreads.insert(call.threadId);
    EXPECT_EQ(1u, logonThreads.size()) << "a driver that is not thread-safe has one worker";
    EXPECT_EQ(0u, stats.openConnections);
}

TEST_F(ConnectionThreadsTest, ALogonBegunOnOneThreadIsCompletedOnAnother) {
    // Three logon calls answer DbErr_StillRunning and a fourth completes the logon, hence the four
    // calls expected below.
    scriptResult("DbLogonServer2", 1, 3, DbErr_StillRunning);
    CComPtr<IQEConnection> connection = connect();
    // Joined at once, so the threads of this test run one after another and can share the
    // connection and state without a lock.
    std::thread([&] { EXPECT_EQ(S_OK, connection->Open(QEOpenConnection_Asynchronous)); }).join();
    QEConnectionStateEnum state = QEConnectionOpening;
    std::thread([&] {
        // The limit of ten polls makes a logon that does not complete fail the test instead of
        // hanging it.
        for (int poll = 0; poll < 10 && state == QEConnectionOpening; ++poll) {
            EXPECT_EQ(S_OK, connection->get_State(&state));
        }
    }).join();
    EXPECT_EQ(QEConnectionOpen, state);
    EXPECT_EQ(4u, fake_.callsTo("DbLogonServer2").size());
    std::thread([&] { EXPECT_EQ(S_OK, connection->Close()); }).join();
    EXPECT_EQ(0u, fake_.stats().violations) << ::testing::PrintToString(fake_.violations());
}

} // namespace
