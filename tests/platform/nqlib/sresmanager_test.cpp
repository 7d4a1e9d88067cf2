/*
 * Loads the small string table module and checks how SResManager turns its handle into a shared
 * collection of texts. Initialize and Terminate are counted for the whole process, so each test
 * ends its own initialisations; otherwise the next one could not rely on starting without a
 * manager. The last test asks for the same collection from several threads at once.
 */
#include "nqlib/sresmanager.h"
#include "win/module.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using NQLib500::SResCollection;
using NQLib500::SResManager;
using NQLib500::SWCharString;

namespace {

// Keeps the module loaded for the whole test. TearDown runs after the test's local variables are
// gone, so the collections held there never outlive the module.
class SResManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_module = LoadLibraryW(u"nqtest_strings.dll");
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override { FreeLibrary(m_module); }

    HMODULE m_module = nullptr;
};

TEST_F(SResManagerTest, CollectionOfAModuleThroughItsHandle) {
    ASSERT_EQ(SResManager::Initialize(), S_OK);
    const auto collection = SResManager::GetCollection(u"nqtest_strings", u"/folder/", m_module);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->folder(), u"/folder/");

    // Id 101 has no German entry and falls back to 1033, while 103 in es-ES takes the text of the
    // other Spanish LCID. Id 201 is found although its text is empty, which differs from 102 in
    // Japanese: only Spanish has that one, so it is not found.
    const struct {
        uint32_t id;
        LCID lcid;
        bool found;
        const char16_t* text;
    } cases[] = {
        {100, 1033, true, u"Hello"},
        {100, 1031, true, u"Hallo"},
        {101, 2057, true, u"World (GB)"},
        {101, 1031, true, u"World %1"},
        {200, 1033, true, u"Ünïcödé ✓"},
        {201, 1033, true, u""},
        {103, 3082, true, u"Adiós (tradicional)"},
        {102, 1041, false, u""},
        {297, 1033, false, u""},
    };
    for (const auto& c : cases) {
        SWCharString text(u"stale");
        EXPECT_EQ(collection->LoadString(c.id, c.lcid, text), c.found) << c.id;
        EXPECT_EQ(text, c.text) << c.id;
    }

    // The same module name (in any case) and handle give the same collection.
    EXPECT_EQ(SResManager::GetCollection(u"NQTEST_STRINGS", u"/folder/", m_module), collection);

    SResManager::Terminate();
    // A collection handed out stays usable after the manager has ended.
    SWCharString text;
    EXPECT_TRUE(collection->LoadString(100, 1033, text));
    EXPECT_EQ(text, u"Hello");
}

TEST_F(SResManagerTest, NoCollectionWithoutManagerHandleOrTable) {
    // No Initialize has run yet, so even a valid handle gives nothing.
    EXPECT_EQ(SResManager::GetCollection(u"nqtest_strings", u"", m_module), nullptr);

    ASSERT_EQ(SResManager::Initialize(), S_OK);
    EXPECT_EQ(SResManager::GetCollection(u"nqtest_strings", u"", nullptr), nullptr);
    // The test program exports no string table.
    EXPECT_EQ(SResManager::GetCollection(u"program", u"", GetModuleHandleW(nullptr)), nullptr);

    // Initialisation is counted: the manager works until the last Terminate.
    ASSERT_EQ(SResManager::Initialize(), S_OK);
    SResManager::Terminate();
    EXPECT_NE(SResManager::GetCollection(u"nqtest_strings", u"", m_module), nullptr);
    SResManager::Terminate();
    // The count went 1, 2, 1, 0, so this second Terminate was the one that ended the manager.
    EXPECT_EQ(SResManager::GetCollection(u"nqtest_strings", u"", m_module), nullptr);
    SResManager::Terminate(); // one too many does no harm
}

TEST_F(SResManagerTest, ThreadsShareOneCollection) {
    ASSERT_EQ(SResManager::Initialize(), S_OK);
    constexpr int kThreads = 8;
    // Sized before the threads start, so each writes only its own slot and no lock is needed.
    std::vector<std::shared_ptr<SResCollection>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, &seen, t] {
            for (int i = 0; i < 200; ++i) {
                auto collection = SResManager::GetCollection(u"nqtest_strings", u"", m_module);
                SWCharString text;
                if (!collection || !collection->LoadString(101, 2057, text) ||
                    text != u"World (GB)") {
                    // A thread that never succeeds leaves its slot null, which the check after the
                    // joins reports.
                    return;
                }
                seen[size_t(t)] = std::move(collection);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const auto& c : seen) {
        ASSERT_NE(c, nullptr);
        // Compares pointers: threads racing to make the first collection must all end up with the
        // same one.
        EXPECT_EQ(c, seen[0]);
    }
    SResManager::Terminate();
}

} // namespace
