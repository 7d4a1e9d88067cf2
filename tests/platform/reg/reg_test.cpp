// The registry tool: values of every type written, shown and deleted in both views, the
// listing of keys, the questions before overwriting and deleting, and the messages and exit
// codes of what goes wrong.
#include "freshregistry.h"
#include "programrun.h"
#include "readonlyregistry.h"
#include "registrytree.h"
#include "win/registry.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Given with the short root name; the tool prints the long one, so expected listings spell out
// HKEY_CURRENT_USER.
constexpr const char* kKey = "HKCU\\Software\\Zx Test";
constexpr const char* kDone = "The operation completed successfully.\n";
constexpr const char* kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\n";

// `input` becomes the tool's standard input. Left empty, it ends at once, so a question gets no
// answer and counts as a refusal.
zxtest::ProgramRun reg(const std::vector<std::string>& arguments, const std::string& input = {}) {
    return zxtest::runProgram(u"reg", arguments, input);
}

// The data of a value, read through the registry calls; "(none)" when it cannot be read.
std::vector<BYTE> dataOf(const char16_t* name, REGSAM view, DWORD* type = nullptr) {
    // A key that cannot be opened gives "(nokey)" and a missing value "(none)", so tests can tell
    // a deleted value from a deleted key. `type` is not written when the key does not open.
    HKEY key = nullptr;
    // A `view` of 0 adds no flag and reads the default view, as the tool does without a /reg
    // option.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Zx Test", 0, KEY_READ | view, &key) !=
        ERROR_SUCCESS)
        return {'(', 'n', 'o', 'k', 'e', 'y', ')'};
    DWORD size = 0;
    std::vector<BYTE> data;
    // The first call passes no buffer and learns the size, the second fetches the bytes. A stored
    // value of no bytes gives an empty vector, which differs from both markers.
    if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) == ERROR_SUCCESS) {
        data.resize(size);
        RegQueryValueExW(key, name, nullptr, type, data.data(), &size);
    } else {
        data = {'(', 'n', 'o', 'n', 'e', ')'};
    }
    RegCloseKey(key);
    return data;
}

std::vector<BYTE> textBytes(const std::u16string& text) {
    // The terminator is part of the stored data, hence the extra unit of two bytes: an empty text
    // gives 2 zero bytes, and "top" would give 8.
    std::vector<BYTE> bytes((text.size() + 1) * 2);
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

TEST(Reg, EveryValueTypeRoundTripsInBothViews) {
    // `stored` is the raw data and `shown` the text of a query. Numbers are little-endian: 1024 is
    // 0x400, stored as 00 04 00 00. The list needs its length of 20 (4 + 10 + 6 units), as a plain
    // literal would end at the first null; `textBytes` adds the null that closes the list, making
    // 42 bytes.
    const struct {
        const char* type;
        DWORD typeCode;
        const char* data;
        std::vector<BYTE> stored;
        const char* shown;
    } cases[] = {
        {"REG_SZ", REG_SZ, "C:/Zerlith Reports/ and more", textBytes(u"C:/Zerlith Reports/ and more"),
         "C:/Zerlith Reports/ and more"},
        {"reg_sz", REG_SZ, "", textBytes(u""), ""},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, "%HOME%/zx", textBytes(u"%HOME%/zx"), "%HOME%/zx"},
        {"REG_MULTI_SZ", REG_MULTI_SZ, "one\\0two words\\0three",
         textBytes(std::u16string(u"one\0two words\0three\0", 20)), "one\\0two words\\0three"},
        {"REG_MULTI_SZ", REG_MULTI_SZ, "", textBytes(u""), ""},
        {"REG_DWORD", REG_DWORD, "1024", {0x00, 0x04, 0x00, 0x00}, "0x400"},
        {"REG_DWORD", REG_DWORD, "0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF}, "0xffffffff"},
        {"REG_QWORD", REG_QWORD, "0x0123456789abcdef",
         {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}, "0x123456789abcdef"},
        {"REG_QWORD", REG_QWORD, "18446744073709551615",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "0xffffffffffffffff"},
        {"REG_BINARY", REG_BINARY, "00ff7A10", {0x00, 0xFF, 0x7A, 0x10}, "00FF7A10"},
        {"REG_BINARY", REG_BINARY, "", {}, ""},
    };
    // `other` is the view that must stay without the key while `view` is written.
    const struct {
        const char* option;
        REGSAM view;
        REGSAM other;
    } views[] = {{"/reg:64", KEY_WOW64_64KEY, KEY_WOW64_32KEY},
                 {"/reg:32", KEY_WOW64_32KEY, KEY_WOW64_64KEY}};
    for (const auto& v : views) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(v.option) + " " + c.type + " '" + c.data + "'");
            // The first case creates the key along with the value. Later cases find the key empty,
            // because each one deletes its value again.
            zxtest::ProgramRun run =
                reg({"add", kKey, "/v", "Value", "/t", c.type, "/d", c.data, "/f", v.option});
            ASSERT_EQ(run.exitCode, 0u) << run.output;
            EXPECT_EQ(run.output, kDone);
            DWORD type = 0;
            EXPECT_EQ(dataOf(u"Value", v.view, &type), c.stored);
            EXPECT_EQ(type, c.typeCode);
            // "(nokey)" is stricter than "(none)": not even the key may appear in the other view.
            // For /reg:32 this also relies on the first round having deleted its key.
            EXPECT_EQ(dataOf(u"Value", v.other), (std::vector<BYTE>{'(', 'n', 'o', 'k', 'e', 'y', ')'}))
                << "the other view has none of it";

            // The name is asked for in lower case and shown as it was stored.
            run = reg({"query", kKey, "/v", "value", v.option});
            EXPECT_EQ(run.exitCode, 0u);
            // Type names are accepted in any case but shown in upper case, so the `reg_sz` row
            // needs its own spelling here.
            EXPECT_EQ(run.output, std::string("\nHKEY_CURRENT_USER\\Software\\Zx Test\n    Value    ") +
                                      (std::string(c.type) == "reg_sz" ? "REG_SZ" : c.type) +
                                      "    " + c.shown + "\n\n");

            run = reg({"delete", kKey, "/v", "Value", "/f", v.option});
            EXPECT_EQ(run.exitCode, 0u);
            EXPECT_EQ(run.output, kDone);
            // The value is gone but its key is still there, which the next case builds on.
            EXPECT_EQ(dataOf(u"Value", v.view), (std::vector<BYTE>{'(', 'n', 'o', 'n', 'e', ')'}));
        }
        // The key itself goes too.
        EXPECT_EQ(reg({"delete", kKey, "/f", v.option}).exitCode, 0u);
        // Now the key cannot be opened either, so the marker changes from "(none)" to "(nokey)".
        EXPECT_EQ(dataOf(u"Value", v.view), (std::vector<BYTE>{'(', 'n', 'o', 'k', 'e', 'y', ')'}));
    }
}

TEST(Reg, KeysAreListedWithTheirValuesAndSubkeys) {
    // Without /t the type is REG_SZ, as the listings below show. `Sub` is added before `Empty`,
    // yet `Empty` is listed first, so the output does not follow the order of creation. The last
    // key ends in a backslash, which is accepted and dropped.
    for (const std::vector<std::string>& add :
         {std::vector<std::string>{"add", kKey, "/ve", "/d", "top"},
          {"add", kKey, "/v", "Number", "/t", "REG_DWORD", "/d", "7"},
          {"add", std::string(kKey) + "\\Sub", "/v", "Deep", "/d", "below"},
          {"add", "HKEY_CURRENT_USER\\Software\\Zx Test\\Empty\\"}}) {
        const zxtest::ProgramRun run = reg(add);
        ASSERT_EQ(run.exitCode, 0u) << run.output;
    }
    const std::string name = "HKEY_CURRENT_USER\\Software\\Zx Test";
    // The key is shown as it was given, with the root's long name; the subkeys as they are.
    const std::string given = "HKEY_CURRENT_USER\\Software\\zx test";
    zxtest::ProgramRun run = reg({"query", "hkcu\\Software\\zx test\\"});
    EXPECT_EQ(run.exitCode, 0u);
    // Without /s the subkeys are only named, after a blank line, and no count of matches follows.
    EXPECT_EQ(run.output, "\n" + given + "\n    (Default)    REG_SZ    top\n    Number    REG_DWORD    0x7\n\n" +
                              given + "\\Empty\n" + given + "\\Sub\n\n");

    run = reg({"query", kKey, "/s"});
    EXPECT_EQ(run.exitCode, 0u);
    // The three matches are values: the default, `Number` and `Deep`. `Empty` gets its heading but
    // adds nothing to the count.
    EXPECT_EQ(run.output, "\n" + name + "\n    (Default)    REG_SZ    top\n    Number    REG_DWORD    0x7\n\n" +
                              name + "\\Empty\n\n" + name +
                              "\\Sub\n    Deep    REG_SZ    below\n\nEnd of search: 3 match(es) found.\n");

    run = reg({"query", "HKCU\\Software", "/v", "Deep", "/s"});
    EXPECT_EQ(run.exitCode, 0u);
    // With a value name, keys that lack the value are left out altogether, headings included. The
    // path is in the stored spelling because the search found the key itself.
    EXPECT_EQ(run.output, "\n" + name + "\\Sub\n    Deep    REG_SZ    below\n\nEnd of search: 1 match(es) found.\n");

    run = reg({"query", kKey, "/ve"});
    EXPECT_EQ(run.output, "\n" + name + "\n    (Default)    REG_SZ    top\n\n");

    // /va takes the values and leaves the subkeys.
    run = reg({"delete", kKey, "/va", "/f"});
    EXPECT_EQ(run.exitCode, 0u);
    run = reg({"query", kKey});
    // The heading of the key stays although no value is left under it.
    EXPECT_EQ(run.output, "\n" + name + "\n\n" + name + "\\Empty\n" + name + "\\Sub\n\n");
    // The default value went with the others under /va, so deleting it again finds nothing.
    EXPECT_EQ(reg({"delete", kKey, "/ve", "/f"}).output, kNotFound);
}

TEST(Reg, OverwritingAndDeletingAskFirst) {
    // Nothing is there to overwrite yet, so this add asks no question and succeeds without input
    // or /f.
    ASSERT_EQ(reg({"add", kKey, "/v", "Kept", "/d", "first"}).exitCode, 0u);
    zxtest::ProgramRun run = reg({"add", kKey, "/v", "Kept", "/d", "second"}, "n\n");
    EXPECT_EQ(run.exitCode, 1u);
    // The answer comes through standard input and is not echoed, so the next message follows the
    // question on the same line.
    EXPECT_EQ(run.output, "Value Kept exists, overwrite (Yes/No)? The operation was cancelled.\n");
    // Read through the registry calls and not through the tool, so a wrong message cannot hide a
    // changed value.
    EXPECT_EQ(dataOf(u"Kept", 0), textBytes(u"first"));
    // No answer at all (the input ends) cancels too.
    EXPECT_EQ(reg({"add", kKey, "/v", "Kept", "/d", "second"}).exitCode, 1u);

    // The answers in this test vary between whole words and single letters, and `Yes` has a
    // capital; each form has to be understood.
    run = reg({"add", kKey, "/v", "Kept", "/d", "second"}, "Yes\n");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(dataOf(u"Kept", 0), textBytes(u"second"));

    run = reg({"delete", kKey, "/v", "Kept"}, "no\n");
    EXPECT_EQ(run.output, "Delete the registry value Kept (Yes/No)? The operation was cancelled.\n");
    EXPECT_EQ(dataOf(u"Kept", 0), textBytes(u"second"));
    run = reg({"delete", kKey}, "y\n");
    EXPECT_EQ(run.exitCode, 0u);
    // The question names the key with its long root, whereas the question for a value gives just
    // the value's name.
    EXPECT_EQ(run.output, "Permanently delete the registry key HKEY_CURRENT_USER\\Software\\Zx Test "
                          "(Yes/No)? " + std::string(kDone));
    EXPECT_EQ(dataOf(u"Kept", 0), (std::vector<BYTE>{'(', 'n', 'o', 'k', 'e', 'y', ')'}));
}

TEST(Reg, WrongArgumentsAndMissingKeysTellWhatIsWrong) {
    // `message` is searched for inside the error text, so a row may give just the part that
    // matters. The number rows sit at the limits: 4294967296 is 2^32, one more than 32 bits hold,
    // and 0x10000000000000000 is 2^64, one more than 64 bits hold. "0x" has a prefix but no
    // digits.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "ERROR: Invalid syntax.\nType \"reg /?\" for usage.\n"},
        {{"copy", kKey}, "ERROR: Invalid syntax: unknown operation 'copy'.\nType \"reg /?\" for usage.\n"},
        {{"add"}, "ERROR: Invalid syntax: no key given.\nType \"reg ADD /?\" for usage.\n"},
        {{"add", "HKU\\Software"}, "ERROR: Invalid key name 'HKU\\Software'."},
        {{"add", "Software\\Zx"}, "ERROR: Invalid key name"},
        {{"query", "HKCU\\\\Software"}, "ERROR: Invalid key name"},
        {{"add", kKey, "/x"}, "'/x' is not an option of reg ADD."},
        {{"query", kKey, "/f"}, "'/f' is not an option of reg QUERY."},
        {{"add", kKey, "/va"}, "'/va' is not an option of reg ADD."},
        {{"add", kKey, "/v"}, "/v needs a parameter."},
        {{"add", kKey, "/v", "a", "/ve"}, "/ve with another of /v, /ve and /va."},
        {{"add", kKey, "/f", "/f"}, "/f given twice."},
        {{"add", kKey, "/reg:32", "/reg:64"}, "give /reg:32 or /reg:64 once."},
        {{"add", kKey, "/d", "x"}, "/t and /d need /v or /ve."},
        {{"add", kKey, "/v", "a", "/t", "REG_FLOAT"}, "'REG_FLOAT' is not one of REG_SZ"},
        {{"add", kKey, "/v", "a", "/t", "REG_NONE"}, "'REG_NONE' is not one of REG_SZ"},
        {{"add", kKey, "/v", "a", "/t", "REG_DWORD", "/d", "-1"},
         "ERROR: Invalid data for REG_DWORD: '-1' is not a number of 32 bits."},
        {{"add", kKey, "/v", "a", "/t", "REG_DWORD", "/d", "4294967296"}, "not a number of 32 bits"},
        {{"add", kKey, "/v", "a", "/t", "REG_QWORD", "/d", "0x10000000000000000"},
         "not a number of 64 bits"},
        {{"add", kKey, "/v", "a", "/t", "REG_QWORD", "/d", "0x"}, "not a number of 64 bits"},
        {{"add", kKey, "/v", "a", "/t", "REG_BINARY", "/d", "abc"},
         "an odd number of hexadecimal digits."},
        {{"add", kKey, "/v", "a", "/t", "REG_BINARY", "/d", "zz"}, "is not hexadecimal digits."},
        {{"add", kKey, "/v", "a", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b"},
         "a text of the list is empty."},
        {{"query", kKey}, kNotFound},
        {{"query", "HKCU\\Software", "/v", "Nothing", "/s"}, kNotFound},
        {{"delete", kKey, "/f"}, kNotFound},
        {{"delete", "HKCU", "/f"}, "ERROR: A root key cannot be deleted.\n"},
    };
    // This makes HKCU\Software exist, so the search for `Nothing` fails for want of the value and
    // not of the key. It also gives the final check something that must survive.
    ASSERT_EQ(reg({"add", "HKCU\\Software\\Other"}).exitCode, 0u);
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += a + " ";
        SCOPED_TRACE(line);
        const zxtest::ProgramRun run = reg(c.arguments);
        EXPECT_EQ(run.exitCode, 1u);
        // The message has to go to standard error alone, so that output passed on to another
        // program stays empty after a failure.
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_NE(run.standardError.find(c.message), std::string::npos) << run.standardError;
    }
    // The full list has to match, so a key created before its options were found wrong would show
    // up. This holds only if the registry was empty when the test began.
    EXPECT_EQ(zxtest::wholeRegistry(), (Lines{"HKCU\\Software", "HKCU\\Software\\Other"}))
        << "nothing was changed";

    // Help is asked for with and without an operation, in three spellings of the option and with
    // an operation in upper case.
    for (const std::vector<std::string>& help :
         {std::vector<std::string>{"/?"}, {"add", "/?"}, {"QUERY", "-?"}, {"delete", "--help"}}) {
        const zxtest::ProgramRun run = reg(help);
        EXPECT_EQ(run.exitCode, 0u);
        // `rfind` with position 0 can match only at the start, so this says the output begins with
        // the usage line.
        EXPECT_EQ(run.standardOutput.rfind("Usage: reg ", 0), 0u) << run.output;
    }
}

TEST(Reg, ChangesInAFolderThisUserMayNotWriteAreDeniedWithTheFolderNamed) {
    // A root user can write despite the folder's permissions, so without a switch to another user
    // the denial under test would not occur.
    if (!zxtest::unprivilegedIsKeptOut())
        GTEST_SKIP() << "root that cannot become another user is not kept out of a folder";
    // Has to outlive every run in this test, the final query included.
    const zxtest::ReadOnlyRegistry registry;
    for (const char* root : {"HKCU", "HKLM"}) {
        SCOPED_TRACE(root);
        // The tool is started by its path here, not by name as `reg` does, and as a user without
        // the right to write.
        const zxtest::ProgramRun run = zxtest::runProgramUnprivileged(
            ZX_REG_PATH, {"add", std::string(root) + "\\Software\\Zx", "/v", "a", "/d", "b", "/f"});
        EXPECT_EQ(run.exitCode, 1u);
        // The whole text is compared, so nothing may follow the folder. Both roots name the same
        // folder and differ only in the kind of key. Turning one side into a string makes the
        // comparison one of text, not of pointers.
        EXPECT_EQ(run.standardError,
                  "ERROR: Access is denied.\nThe registry folder in use for " +
                      std::string(root == std::string("HKCU") ? "per-user" : "machine-wide") +
                      " keys is " + registry.folder() + ".\n");
    }
    // Reading is allowed: the key is not there.
    const zxtest::ProgramRun run =
        zxtest::runProgramUnprivileged(ZX_REG_PATH, {"query", "HKLM\\Software\\Zx"});
    // An access error here would mean that the query tried to write or to create the key; the
    // ordinary message for a missing key shows it only read.
    EXPECT_EQ(run.standardError, kNotFound);
}

TEST(Reg, WithoutARegistryFolderAUserWhoCannotWriteTheMachineFolderIsToldToSetOne) {
    // The denial depends on the system's own folder, so the run needs a user other than the
    // present one, who might own it.
    if (!zxtest::unprivilegedIsAnotherUser())
        GTEST_SKIP() << "the machine-wide folder may be this user's to write";
    ::unsetenv("ZX_REGISTRY_DIR");
    const zxtest::ProgramRun run = zxtest::runProgramUnprivileged(
        ZX_REG_PATH, {"add", "HKLM\\Software\\Zx", "/v", "a", "/d", "b", "/f"});
    ::setenv("ZX_REGISTRY_DIR", zxtest::FreshRegistry::folder().c_str(), 1);
    // Checked after ZX_REGISTRY_DIR is set again, so tests that follow in this process use the
    // test folder whatever the result.
    EXPECT_EQ(run.exitCode, 1u);
    // Unlike the message in the test before, this one goes on to advise setting ZX_REGISTRY_DIR,
    // which was unset for the run. The path is the machine-wide default, so a change of that
    // default has to be made here too.
    EXPECT_EQ(run.standardError,
              "ERROR: Access is denied.\nThe registry folder in use for machine-wide keys is "
              "/var/lib/zxqe/registry.\nThis user may not write there. Set ZX_REGISTRY_DIR to a "
              "folder of your own to keep the registry there.\n");
}

} // namespace
