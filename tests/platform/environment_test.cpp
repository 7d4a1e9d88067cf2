/*
 * Checks the Win32-style environment, temporary-path and last-error calls, partly against the C
 * runtime's own view of the environment. Variables are mostly written through the fixture's
 * change(), which notes the old value first so that TearDown can restore it, and read back through
 * getVariable(), tempPath() or plain getenv. Where exact sizes matter, a test passes its own small
 * buffer prefilled with x, so that an unwanted write shows. The last two tests turn to threads:
 * the last error belongs to one thread, while the environment is shared.
 */
#include "win/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps the process environment as it was: variables that a test changes are put back.
class EnvironmentTest : public ::testing::Test {
protected:
    // Every call records the value it replaces, so a name changed three times in a test has three
    // entries. A null value removes the variable.
    void change(const char* name, const char16_t* value) {
        const char* old = std::getenv(name);
        // The text is copied because the pointer from getenv may go stale once the variable is
        // changed.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        // Widens char by char, which is right for ASCII names only.
        const std::u16string wide(name, name + std::strlen(name));
        ASSERT_TRUE(SetEnvironmentVariableW(wide.c_str(), value));
    }
    void TearDown() override {
        // Newest first, so the oldest entry wins. A variable that was unset and then became "abc"
        // and "" has the entries none and "abc"; going backwards ends with unset.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Gives an empty string both for a missing and for an empty variable. The value and its terminator
// must fit into 256 units, since otherwise the call returns the size it needs rather than a
// length.
std::u16string getVariable(const char16_t* name) {
    char16_t buffer[256];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 256);
    return std::u16string(buffer, length);
}

std::u16string tempPath() {
    char16_t buffer[256];
    const DWORD length = GetTempPathW(256, buffer);
    return std::u16string(buffer, length);
}

} // namespace

TEST_F(EnvironmentTest, BufferSizeRules) {
    change("ZX_ENV_TEST", u"abc");
    struct Case {
        DWORD size;
        DWORD result;
        const char16_t* buffer; // what the buffer holds afterwards
    };
    // "abc" needs 4 units with its terminator. Sizes 0 to 3 return that 4 and leave the buffer
    // alone; from 4 on the result is the length 3, without the terminator.
    const Case cases[] = {
        {0, 4, u"xxxxxx"}, {1, 4, u"xxxxxx"}, {3, 4, u"xxxxxx"}, {4, 3, u"abc"}, {6, 3, u"abc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char16_t buffer[7] = u"xxxxxx";
        EXPECT_EQ(c.result, GetEnvironmentVariableW(u"ZX_ENV_TEST", buffer, c.size));
        EXPECT_EQ(std::u16string(c.buffer), std::u16string(buffer));
    }
    EXPECT_EQ(4u, GetEnvironmentVariableW(u"ZX_ENV_TEST", nullptr, 0));

    // Empty value: length 0, told apart from a missing variable by the last error.
    change("ZX_ENV_TEST", u"");
    char16_t buffer[4] = u"xxx";
    // A preset error shows that a successful read of an empty value clears it.
    SetLastError(ERROR_INVALID_FUNCTION);
    EXPECT_EQ(0u, GetEnvironmentVariableW(u"ZX_ENV_TEST", buffer, 4));
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    EXPECT_EQ(u'\0', buffer[0]);
    EXPECT_EQ(1u, GetEnvironmentVariableW(u"ZX_ENV_TEST", buffer, 0));

    change("ZX_ENV_TEST", nullptr);
    for (const char16_t* name : {u"ZX_ENV_TEST", u"", u"ZX=ENV"}) {
        SetLastError(0);
        EXPECT_EQ(0u, GetEnvironmentVariableW(name, buffer, 4));
        EXPECT_EQ(ERROR_ENVVAR_NOT_FOUND, GetLastError());
    }
}

TEST_F(EnvironmentTest, SetConvertsToUtf8AndRefusesBadNames) {
    change("ZX_ENV_TEST", u"Gr\u00fc\u00dfe \U0001F600");
    // The literal is split because the hex escape before it would otherwise take in the letter e
    // as another digit.
    EXPECT_STREQ("Gr\xC3\xBC\xC3\x9F"
                 "e \xF0\x9F\x98\x80",
                 std::getenv("ZX_ENV_TEST"));
    EXPECT_EQ(u"Gr\u00fc\u00dfe \U0001F600", getVariable(u"ZX_ENV_TEST"));
    change("ZX_ENV_TEST", nullptr);
    EXPECT_EQ(nullptr, std::getenv("ZX_ENV_TEST"));

    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"", u"A=B", u"="}) {
        SetLastError(0);
        EXPECT_FALSE(SetEnvironmentVariableW(name, u"x"));
        EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    }
}

TEST_F(EnvironmentTest, TempPath) {
    struct Case {
        const char16_t* tmpdir; // null: unset
        const char16_t* path;
    };
    // Unset, empty and relative values fall back to /tmp/. A slash is added only where the value
    // does not end in one.
    const Case cases[] = {{nullptr, u"/tmp/"},
                          {u"", u"/tmp/"},
                          {u"/var/zx tmp", u"/var/zx tmp/"},
                          {u"/var/zx/", u"/var/zx/"},
                          {u"relative/dir", u"/tmp/"}};
    for (const Case& c : cases) {
        change("TMPDIR", c.tmpdir);
        EXPECT_EQ(std::u16string(c.path), tempPath());
    }
    change("TMPDIR", u"/abc");
    char16_t buffer[8] = u"xxxxxxx";
    EXPECT_EQ(6u, GetTempPathW(5, buffer)); // "/abc/" needs 6 with the terminator
    EXPECT_EQ(std::u16string(u"xxxxxxx"), std::u16string(buffer));
    EXPECT_EQ(5u, GetTempPathW(6, buffer));
    EXPECT_EQ(std::u16string(u"/abc/"), std::u16string(buffer));
}

TEST(LastError, IsPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    std::thread([] {
        EXPECT_EQ(0u, GetLastError());
        SetLastError(ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    }).join();
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

TEST_F(EnvironmentTest, ThreadsMayReadAndChangeAtOnce) {
    change("ZX_ENV_SHARED", u"start");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // One variable for each thread, ZX_ENV_T0 to ZX_ENV_T3, so a thread can expect to read
            // back exactly what it wrote.
            const std::u16string own = u"ZX_ENV_T" + std::u16string(1, char16_t(u'0' + t));
            for (int i = 0; i < 200; ++i) {
                // Lengths run from 1 to 50 and start again, so the stored value both grows and
                // shrinks.
                const std::u16string value(size_t(1 + i % 50), char16_t(u'a' + t));
                ASSERT_TRUE(SetEnvironmentVariableW(own.c_str(), value.c_str()));
                ASSERT_EQ(value, getVariable(own.c_str()));
                ASSERT_FALSE(getVariable(u"ZX_ENV_SHARED").empty());
            }
            // Removed here by hand: change() appends to a vector without a lock and so must stay
            // on the test's own thread.
            SetEnvironmentVariableW(own.c_str(), nullptr);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}
