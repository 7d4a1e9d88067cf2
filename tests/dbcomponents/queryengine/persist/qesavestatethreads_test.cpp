// Saves on many threads at once: each save's cookie names its own state while it lives, and no
// other thread's, and a finished save's cookie names none.
#include "persistnode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using zxtest::PersistNode;

class SaveStateThreads : public zxtest::PersistTest {};

TEST_F(SaveStateThreads, EachSavesCookieNamesItsOwnState) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<CComPtr<PersistNode>> objects;
    for (int t = 0; t < kThreads; ++t)
        objects.push_back(PersistNode::make(owner(), u"node"));
    // Shared by the threads, which count failures here; the one expectation after the join reports
    // them.
    std::atomic<int> wrong{0};
    std::atomic<UINT> lastFinished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // One object per thread, so the threads meet only in what the save states and cookies
            // share.
            PersistNode* object = objects[size_t(t)];
            for (int round = 0; round < kRounds; ++round) {
                zxtest::SaveArchive saving;
                std::unique_ptr<QESaveState> state;
                if (FAILED(QESaveState::Create(owner(), QESave_Default, &saving.archive, state))) {
                    ++wrong;
                    continue;
                }
                const UINT cookie = state->getCookie();
                // Each round has a new state and one object, so the id must be 1; a state mixed up
                // with another thread's would hand out a higher one.
                if (QESaveState::fromCookie(cookie) != state.get() ||
                    object->persist()->PrepareToSave(cookie) != S_OK ||
                    state->getSaveId(object->persist()) != 1 ||
                    object->persist()->SaveObject(cookie) != S_OK || saving.stream.length() == 0)
                    ++wrong;
                // Another thread's finished save names no state.
                const UINT finished = lastFinished.load();
                // Zero means that no save has finished yet. A value equal to this thread's live
                // cookie is left out, as that one must still name a state.
                if (finished != 0 && finished != cookie && QESaveState::fromCookie(finished))
                    ++wrong;
                // The state must be gone before its cookie is published. Stored first, the cookie
                // could be looked up by another thread while it still names a live state, and be
                // counted as wrong.
                state.reset();
                lastFinished.store(cookie);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, wrong.load());
}

} // namespace
