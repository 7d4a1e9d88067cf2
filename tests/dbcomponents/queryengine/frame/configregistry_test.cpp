/*
 * Runs the registry-backed configuration readers against values that the tests write themselves,
 * and checks the splitting of a separated list. Most tests are tables: a row is stored, the
 * function is called, and its result is compared under a trace that names the row. The registry
 * outlives a row, so the tables that store values per row first delete what the row before left in
 * both roots. The one case that expects an assertion record runs in a child process, where a
 * recording logger is loaded, and reports back through the exit code.
 */
#include "configkeys.h"
#include "configregistry.h"
#include "qeassert.h"
#include "qelogging.h"

#include "childchecks.h"
#include "childprocess.h"
#include "loggertesting.h"
#include "registryvalues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using NQLib500::SWCharString;

namespace {

constexpr char16_t kTestKey[] = u"Software\\Orvane Quillmark\\Zerlithnet\\ConfigTest";

// A string value, or a number, or nothing.
struct Stored {
    // If both members were set, store() would write the text and ignore the number.
    std::optional<std::u16string> text;
    std::optional<DWORD> number;
};

// With neither member set nothing is written and an existing value stays, so a row that means
// "absent" depends on the value having been deleted beforehand.
void store(HKEY root, const char16_t* key, const char16_t* name, const Stored& value) {
    if (value.text) {
        zxtest::setRegistryText(root, key, name, *value.text);
    } else if (value.number) {
        // The inner dereference reaches the DWORD inside the optional, so the address and the size
        // describe the bare number and not the optional around it.
        zxtest::setRegistryData(root, key, name, REG_DWORD, &*value.number, sizeof(DWORD));
    }
}

Stored text(std::u16string s) {
    return Stored{std::move(s), std::nullopt};
}

TEST(ReadConfigString, PerUserFirstThenMachineWide) {
    const struct {
        const char* name;
        Stored user;
        Stored machine;
        // Counted in characters with the terminator. With 10, "012345678" needs 9 + 1 and fits;
        // "0123456789" needs 10 + 1 and does not, so the lookup goes on to the machine-wide
        // "short" instead of cutting the text off.
        uint32_t bufferSize;
        std::optional<std::u16string> expected;
    } cases[] = {
        {"per user wins", text(u"user"), text(u"machine"), 64, u"user"},
        {"machine-wide when absent per user", {}, text(u"machine"), 64, u"machine"},
        {"an empty per-user value is absent", text(u""), text(u"machine"), 64, u"machine"},
        {"a per-user value that does not fit is absent", text(u"0123456789"), text(u"short"), 10,
         u"short"},
        {"a value that fits exactly with its terminator", text(u"012345678"), text(u"short"), 10,
         u"012345678"},
        {"neither fits", text(u"0123456789"), text(u"9876543210"), 10, std::nullopt},
        {"both empty", text(u""), text(u""), 10, std::nullopt},
        {"neither there", {}, {}, 64, std::nullopt},
        {"a number reads as text", Stored{std::nullopt, 42}, text(u"machine"), 64, u"42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both roots are cleared, or a row without a value would read what the previous row
        // stored.
        zxtest::deleteRegistryValue(HKEY_CURRENT_USER, kTestKey, u"Value");
        zxtest::deleteRegistryValue(HKEY_LOCAL_MACHINE, kTestKey, u"Value");
        store(HKEY_CURRENT_USER, kTestKey, u"Value", c.user);
        store(HKEY_LOCAL_MACHINE, kTestKey, u"Value", c.machine);
        // Filled with a visible character instead of zeros, so that a result written without its
        // terminator would not compare equal by luck.
        std::vector<char16_t> buffer(c.bufferSize, u'#');
        const bool found =
            ReadConfigString(kTestKey, nullptr, u"Value", buffer.data(), c.bufferSize);
        EXPECT_EQ(found, c.expected.has_value());
        // A mismatch in presence is already reported above; the second condition keeps an empty
        // optional from being dereferenced.
        if (found && c.expected) {
            EXPECT_EQ(std::u16string(buffer.data()), *c.expected);
        }
    }
}

TEST(ReadConfigString, SubkeysAndRefusedArguments) {
    // The two keys hold different texts, so the result shows which key was read. The first three
    // rows expect kReportsKey joined with "Database" to be kDatabaseKey, whether the separator is
    // missing, leads the subkey or ends the key path.
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kDatabaseKey, u"Value", u"in Database");
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kReportsKey, u"Value", u"in reports");
    // A named string, because the table keeps only the pointer from c_str().
    const std::u16string reportsWithSeparator = std::u16string(kReportsKey) + u"\\";
    char16_t buffer[64];
    // A null subkey is valid and reads the key itself. A null or empty key path, a null value
    // name, a null buffer and a size of 0 are each answered with false.
    const struct {
        const char16_t* keyPath;
        const char16_t* subkey;
        const char16_t* valueName;
        char16_t* buffer;
        uint32_t size;
        const char16_t* expected; // null: not found
    } cases[] = {
        {kReportsKey, u"Database", u"Value", buffer, 64, u"in Database"},
        {kReportsKey, u"\\Database", u"Value", buffer, 64, u"in Database"},
        {reportsWithSeparator.c_str(), u"Database", u"Value", buffer, 64, u"in Database"},
        {kReportsKey, nullptr, u"Value", buffer, 64, u"in reports"},
        {kReportsKey, u"Missing", u"Value", buffer, 64, nullptr},
        {nullptr, u"Database", u"Value", buffer, 64, nullptr},
        {u"", u"Database", u"Value", buffer, 64, nullptr},
        {kReportsKey, u"Database", nullptr, buffer, 64, nullptr},
        {kReportsKey, u"Database", u"Value", nullptr, 64, nullptr},
        {kReportsKey, u"Database", u"Value", buffer, 0, nullptr},
    };
    // The buffer is shared by the rows and not reset, so its content means something only when the
    // call reports a find.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const bool found = ReadConfigString(c.keyPath, c.subkey, c.valueName, c.buffer, c.size);
        EXPECT_EQ(found, c.expected != nullptr);
        if (found && c.expected) {
            EXPECT_EQ(std::u16string(buffer), c.expected);
        }
    }
}

// The whole value has to match: "Y", "1" and a "Yes" with a space on either side are false. A
// per-user "No" ends the lookup even if the machine-wide value is "Yes", whereas an empty per-user
// value lets the machine-wide one decide.
TEST(ReadConfigYesNo, OnlyYesInAnyCaseIsTrue) {
    const struct {
        const char16_t* user;    // null: absent
        const char16_t* machine; // null: absent
        bool expected;
    } cases[] = {
        {u"Yes", nullptr, true},   {u"yes", nullptr, true},   {u"YES", nullptr, true},
        {u"yEs", nullptr, true},   {u"Y", nullptr, false},    {u"1", nullptr, false},
        {u"true", nullptr, false}, {u"No", nullptr, false},   {u" Yes", nullptr, false},
        {u"Yes ", nullptr, false}, {nullptr, nullptr, false}, {nullptr, u"yes", true},
        {u"", u"Yes", true},       {u"No", u"Yes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            zxtest::deleteRegistryValue(root, kDatabaseKey, u"AvoidEmptyPasswordLogon");
        }
        if (c.user) {
            zxtest::setRegistryText(HKEY_CURRENT_USER, kDatabaseKey, u"AvoidEmptyPasswordLogon",
                                    c.user);
        }
        if (c.machine) {
            zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kDatabaseKey, u"AvoidEmptyPasswordLogon",
                                    c.machine);
        }
        // The null subkey makes the function read directly under kDatabaseKey, where the row was
        // stored.
        EXPECT_EQ(ReadConfigYesNo(nullptr, u"AvoidEmptyPasswordLogon"), c.expected);
    }
}

TEST(ReadConfigYesNo, ReadsUnderTheSubkeyOfTheDatabaseKey) {
    const std::u16string queryEngine = std::u16string(kDatabaseKey) + u"\\QueryEngine";
    zxtest::setRegistryText(HKEY_CURRENT_USER, queryEngine, u"AllAtOnce_BackwardCompatible",
                            u"yes");
    // The value exists only in the subkey, so the same name asked for without a subkey must not
    // find it: the search does not descend.
    EXPECT_TRUE(ReadConfigYesNo(u"QueryEngine", u"AllAtOnce_BackwardCompatible"));
    EXPECT_FALSE(ReadConfigYesNo(nullptr, u"AllAtOnce_BackwardCompatible"));
}

TEST(RegistryKeyExists, PresentAndMissingKeys) {
    // The key is created under the machine root only. The false expected for the same path per
    // user needs that root to be without the key.
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kTestKey, u"Value", u"x");
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kTestKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kTestKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE,
                                   u"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4"));
}

// A key that cannot be opened for another reason than its absence is asserted.
ZX_TEST_CHILD(keyExistsAsserts) {
    // Gathers the failed checks, whose count becomes the exit code of the child.
    zxtest::ChildChecks checks;
    zxtest::RecordingLogger recorder;
    recorder.setAssertionsEnabled(true);
    // The folder is set before LoadLogger, which has to find the recording logger there.
    zxtest::setLoggerFolder(zxtest::recordingLoggerFolder());
    LoadLogger(-1, 0);
    // A key that is merely absent is an ordinary "no" and leaves no record.
    ZX_CHILD_CHECK(checks, !RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Software\\Missing"));
    ZX_CHILD_CHECK(checks, recorder.take().empty());
    // The leading backslash makes opening fail with an error other than ERROR_FILE_NOT_FOUND. The
    // answer is still false, but exactly one assertion is recorded.
    ZX_CHILD_CHECK(checks, !RegistryKeyExists(HKEY_LOCAL_MACHINE, u"\\Software"));
    const auto records = recorder.take();
    // The size is tested first, so records[0] is not touched when nothing was recorded.
    ZX_CHILD_CHECK(checks, records.size() == 1 && records[0].kind == RecordingLoggerAssertion &&
                               records[0].text == "err == ERROR_FILE_NOT_FOUND");
    return checks.failures();
}

TEST(RegistryKeyExists, OtherFailuresAreAsserted) {
    // The name has to match the ZX_TEST_CHILD above; 0 means that no check failed there.
    EXPECT_EQ(zxtest::ChildProcess("keyExistsAsserts").wait(), 0);
}

// Each character of the separators splits on its own, so "a,b;c" with ";," gives three tokens.
// Empty tokens are dropped: ";a;;b;" gives only a and b, and ";;" gives none.
TEST(SplitStringToList, AppendsTheTokensInOrder) {
    const struct {
        const char16_t* text;
        const char16_t* separators;
        std::vector<SWCharString> expected;
    } cases[] = {
        {u"zxdb_a.dll;zxdb_b.dll", u";", {u"zxdb_a.dll", u"zxdb_b.dll"}},
        {u";a;;b;", u";", {u"a", u"b"}},
        {u"a,b;c", u";,", {u"a", u"b", u"c"}},
        {u"single", u";", {u"single"}},
        {u"", u";", {}},
        {u";;", u";", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // The list starts with an entry to show that the function appends and does not clear what
        // the caller already has.
        std::vector<SWCharString> list{u"kept"};
        SplitStringToList(c.text, c.separators, list);
        std::vector<SWCharString> expected{u"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(list, expected);
    }
}

} // namespace
