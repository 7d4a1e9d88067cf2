// Properties of one session made, turned into passwords, read for a driver and released on many
// threads at once: the session's dependents and its password map stay whole.
#include "enginemodule.h"
#include "qeproperty.h"
#include "qesession.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/errorinfo.h"
#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_propcoll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Eight threads run 300 rounds each, so 2400 properties pass through the one session. Worker
// threads only count failures in an atomic; the assertions wait until the threads are joined.
TEST(PropertyThreads, PasswordPropertiesComeAndGoOnAnyThread) {
    zxtest::EngineModule module;
    ASSERT_TRUE(module.attached());
    CComPtr<IQESession2> session;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&session));
    // A borrowed pointer, valid while session holds its reference. The cast holds because
    // CQESession::CreateInstance made the object.
    CQESession* owner = static_cast<CQESession*>(session.p);

    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // The text names its thread and round: thread 2 in round 13 uses "secret-c3". A
                // password read from another thread's property, or from this thread's previous
                // round, therefore compares unequal.
                const std::u16string secret =
                    u"secret-" + std::u16string(1, char16_t(u'a' + t)) +
                    std::u16string(1, char16_t(u'0' + round % 10));
                CComPtr<IQEProperty> property;
                // The value goes in before the attribute, so the property already has its text
                // when it becomes a password. The first failing call ends the chain.
                if (FAILED(session->CreateProperty(&property)) ||
                    FAILED(property->put_Name(CComBSTR(u"Password"))) ||
                    FAILED(property->put_DataType(QEStringValue)) ||
                    FAILED(property->put_Value(CComVariant(secret.c_str()))) ||
                    FAILED(property->put_Attributes(QEPropAttribute_Password))) {
                    ++wrong;
                    continue;
                }
                DbProperty record;
                // Initialised before the conversion, because FreeDbProperty below runs on the
                // failure branch too.
                InitDbProperty(&record);
                if (FAILED(CQEProperty::toDriverProperty(property, record, owner))) {
                    ++wrong;
                } else {
                    // The text belongs to the caller and is freed here. A null result counts as
                    // wrong, and free accepts null.
                    DbChar* text = DbValueToString(record.value);
                    if (!text || secret != text)
                        ++wrong;
                    std::free(text);
                }
                FreeDbProperty(&record);
            }
            // Error information is kept per thread. Fetching it clears the thread's slot, and the
            // pointer releases whatever was there before the thread ends.
            CComPtr<IErrorInfo> pending;
            GetErrorInfo(0, &pending);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, wrong.load());
    // Read after the joins, when the properties of the 2400 rounds have been released. A
    // registration left behind by a race would show as a count above zero.
    EXPECT_EQ(0u, owner->getDependentCount()) << "every property left the session's dependents";
}

} // namespace
