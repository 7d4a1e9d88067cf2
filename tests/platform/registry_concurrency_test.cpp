#include "childprocess.h"
#include "registrytesting.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using zxtest::Key;

namespace {

constexpr const char16_t* kSharedKey = u"Software\\ZxTest\\Shared";
constexpr int kWritesEach = 25;

std::u16string valueName(const std::string& writer, int i) {
    return zx::toUtf16(writer + "-" + std::to_string(i));
}

// Writes kWritesEach values of its own to the shared key, each through a key opened for it.
LSTATUS writeValues(const std::string& writer) {
    for (int i = 0; i < kWritesEach; ++i) {
        Key key;
        if (const LSTATUS s = zxtest::createKey(HKEY_CURRENT_USER, kSharedKey, key);
            s != ERROR_SUCCESS) {
            return s;
        }
        const std::u16string name = valueName(writer, i);
        if (const LSTATUS s = zxtest::setValue(key.get(), name.c_str(), REG_DWORD,
                                               zxtest::numberData(uint32_t(i)));
            s != ERROR_SUCCESS) {
            return s;
        }
    }
    return ERROR_SUCCESS;
}

ZX_TEST_CHILD(writeSharedValues) {
    return int(writeValues(args.at(0)));
}

void expectAllValues(const std::vector<std::string>& writers) {
    Key key;
    ASSERT_EQ(zxtest::openKey(HKEY_CURRENT_USER, kSharedKey, key), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, writers.size() * kWritesEach);
    for (const auto& writer : writers) {
        for (int i = 0; i < kWritesEach; ++i) {
            EXPECT_EQ(zxtest::valueData(key.get(), valueName(writer, i).c_str()),
                      zxtest::numberData(uint32_t(i)))
                << writer << " " << i;
        }
    }
}

TEST(RegistryConcurrency, ThreadsWritingAtOnceLoseNothing) {
    std::vector<std::string> writers;
    for (int t = 0; t < 6; ++t) {
        writers.push_back("thread" + std::to_string(t));
    }
    std::vector<LSTATUS> results(writers.size(), ERROR_SUCCESS);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < writers.size(); ++t) {
        threads.emplace_back([&, t] { results[t] = writeValues(writers[t]); });
    }
    // A reader beside the writers always sees a whole tree.
    std::thread reader([] {
        for (int i = 0; i < 50; ++i) {
            Key key;
            if (zxtest::openKey(HKEY_CURRENT_USER, kSharedKey, key) == ERROR_SUCCESS) {
                DWORD values = 0;
                EXPECT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, &values, nullptr, nullptr, nullptr, nullptr),
                          ERROR_SUCCESS);
            }
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    reader.join();
    for (const LSTATUS result : results) {
        EXPECT_EQ(result, ERROR_SUCCESS);
    }
    expectAllValues(writers);
}

TEST(RegistryConcurrency, ProcessesWritingAtOnceLoseNothing) {
    std::vector<std::string> writers;
    std::vector<zxtest::ChildProcess> children;
    for (int p = 0; p < 4; ++p) {
        writers.push_back("process" + std::to_string(p));
        children.emplace_back("writeSharedValues", std::vector<std::string>{writers.back()});
    }
    // This process writes at the same time.
    writers.push_back("parent");
    EXPECT_EQ(writeValues(writers.back()), ERROR_SUCCESS);
    for (auto& child : children) {
        EXPECT_EQ(child.wait(), 0);
    }
    expectAllValues(writers);
}

} // namespace
