// Threads raising on one session at once, while others read its most recent error: the slot
// always holds one whole collection, no collection is released twice, and a reader never takes
// one that is being released.
#include "enginemodule.h"
#include "qeerrorraise.h"
#include "qesession.h"

#include "atl/comptr.h"
#include "iqeerrors.h"
#include "win/errorinfo.h"
#include "win/oleauto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRaisers = 4;
constexpr int kReaders = 2;
constexpr int kRaisesEach = 300;

// The one entry's message of a collection raised by the test, read through its interface.
std::u16string messageOf(IQEErrors* errors) {
    CComPtr<IQEError> entry;
    if (FAILED(errors->get_Item(0, &entry)))
        return u"";
    BSTR text = nullptr;
    entry->get_ErrorMessage(&text);
    std::u16string message = text ? std::u16string(text) : std::u16string();
    SysFreeString(text);
    return message;
}

TEST(RaiseThreading, ThreadsRaisingOnOneSessionLeaveOneWholeCollection) {
    zxtest::EngineModule module;
    ASSERT_TRUE(module.attached());
    CComPtr<IQESession2> session;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&session));
    CQESession* owner = static_cast<CQESession*>(session.p);

    std::atomic<bool> raising{true};
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kRaisers; ++t) {
        threads.emplace_back([owner, t] {
            const NQLib500::SWCharString name(u"thread" + std::u16string(1, char16_t(u'0' + t)));
            for (int i = 0; i < kRaisesEach; ++i) {
                SetQEError("QETest", i, HRESULT(0x80049006u), 126, owner, name);
                // Each thread's error information is its own last failure.
                CComPtr<IErrorInfo> mine;
                if (GetErrorInfo(0, &mine) == S_OK) {
                    BSTR text = nullptr;
                    mine->GetDescription(&text);
                    EXPECT_NE(std::u16string::npos,
                              std::u16string(text ? text : u"").find(name.view()));
                    SysFreeString(text);
                }
            }
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            while (raising.load()) {
                CComPtr<IQEErrors> errors;
                if (r == 0)
                    session->get_Errors(&errors);
                else
                    errors = owner->getErrors();
                if (!errors)
                    continue;
                LONG count = -1;
                errors->get_Count(&count);
                const std::u16string message = messageOf(errors);
                if (count > 1 || (count == 1 && message.find(u"thread") == std::u16string::npos))
                    ++badReads;
            }
        });
    }
    for (int t = 0; t < kRaisers; ++t)
        threads[size_t(t)].join();
    raising = false;
    for (size_t i = kRaisers; i < threads.size(); ++i)
        threads[i].join();

    EXPECT_EQ(0, badReads.load());
    CComPtr<IQEErrors> last = owner->getErrors();
    ASSERT_NE(nullptr, last.p);
    EXPECT_NE(std::u16string::npos, messageOf(last).find(u"thread"));
    // The test's reference and the slot's: nothing else holds the last collection.
    last->AddRef();
    EXPECT_EQ(2u, last->Release());
}

} // namespace
