/*
 * Drives the registry functions through their plain calls and checks the values, keys, views,
 * transactions and files behind them. The tests start from an empty registry in the folder that
 * ZX_REGISTRY_DIR names, so first counts and "created new" results hold without any clean-up. The
 * small helpers write and read back one shared list of values, and the child bodies repeat parts
 * of that in a process of their own, answering through their exit status. A test that points the
 * variable at another folder puts the old one back before it ends, since the functions look it up
 * again at later calls.
 */
#include "childprocess.h"
#include "freshregistry.h"
#include "registrytesting.h"
#include "registryvalues.h"
#include "tempfolder.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using zxtest::createKey;
using zxtest::Key;
using zxtest::openKey;

namespace {

// AKeyDeletedWhileOpen spells out the first two parts of this path again to delete the tree above
// it, so the two must change together.
constexpr const char16_t* kTestKey = u"Software\\Orvane Quillmark\\Zerlithnet\\Tests";

// What is written and what must come back, byte for byte. The enumeration test reads names and
// data into buffers of 64, so a new case needs a name of at most 63 characters and at most 64
// bytes of data.
struct ValueCase {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
};

// One value of every type, with names that exercise the default value and case folding.
std::vector<ValueCase> valueCases() {
    using namespace zxtest;
    // "Text" must stay first: the enumeration test sets it again and skips the data of index 0.
    // "Empty blob" and "Nothing" both have no data, so the type alone tells them apart.
    return {
        {u"Text", REG_SZ, textData(u"Zerlith Reports")},
        {u"Expandable", REG_EXPAND_SZ, textData(u"%HOME%/bin")},
        {u"List", REG_MULTI_SZ, multiTextData({u"one", u"two", u"three"})},
        {u"Number", REG_DWORD, numberData(uint32_t(0x400))},
        {u"Wide number", REG_QWORD, numberData(uint64_t(0x0123456789ABCDEFull))},
        {u"Blob", REG_BINARY, {0x00, 0x01, 0xFE, 0xFF, 0x00}},
        {u"Empty blob", REG_BINARY, {}},
        {u"Nothing", REG_NONE, {}},
        {u"Untyped bytes", REG_NONE, {0x42}},
        {u"", REG_SZ, textData(u"the default value")},
        {u"Grüße Ωmega", REG_SZ, textData(u"€ and ∑")},
    };
}

// A failed ASSERT leaves this function but not the test that called it; the caller goes on, and
// its later reads then report the values that are absent.
void writeValueCases(HKEY key) {
    for (const auto& c : valueCases()) {
        ASSERT_EQ(zxtest::setValue(key, c.name, c.type, c.data), ERROR_SUCCESS);
    }
}

// Reads every case back; returns how many differ (reported on standard error).
int countValueMismatches(HKEY key) {
    // Runs both in the test's process and in the checkValueCases child. The count is at most 11,
    // one for each case, which keeps it apart from the child's 100 for a key that can't be opened.
    int mismatches = 0;
    for (const auto& c : valueCases()) {
        // Starts as a type none of the cases has. Otherwise a read that finds nothing and leaves
        // the type alone could pass for "Nothing", whose type is REG_NONE and whose data is empty.
        DWORD type = 0xFFFF;
        const std::vector<BYTE> data = zxtest::valueData(key, c.name, &type);
        if (type != c.type || data != c.data) {
            // The returned number doesn't say which value was wrong, so the name goes to standard
            // error, where a child's findings can be seen too.
            std::fprintf(stderr, "value '%s' differs\n", zx::toUtf8(c.name).c_str());
            ++mismatches;
        }
    }
    return mismatches;
}

// Exit status 0 means every case was read back, 1 to 11 is the number that differ. The key is
// opened, not created, so a lost key shows as 100 and not as eleven lost values.
ZX_TEST_CHILD(checkValueCases) {
    Key key;
    if (openKey(HKEY_CURRENT_USER, kTestKey, key) != ERROR_SUCCESS) {
        return 100;
    }
    return countValueMismatches(key.get());
}

// Takes a value name and its text. It creates the key when there is none, so it works on an empty
// registry as well, and ends with the status of setting the value, 0 being ERROR_SUCCESS.
ZX_TEST_CHILD(setTextValue) {
    Key key;
    if (createKey(HKEY_CURRENT_USER, kTestKey, key) != ERROR_SUCCESS) {
        return 100;
    }
    const std::u16string name = zx::toUtf16(args.at(0));
    const std::u16string text = zx::toUtf16(args.at(1));
    return int(zxtest::setValue(key.get(), name.c_str(), REG_SZ, zxtest::textData(text)));
}

// Takes a value name and the text expected: 0 when they match, 1 when they differ, 100 without the
// key. A value that isn't there reads as empty text, so expecting "" can't tell a missing value
// from an empty one.
ZX_TEST_CHILD(expectTextValue) {
    Key key;
    if (openKey(HKEY_CURRENT_USER, kTestKey, key) != ERROR_SUCCESS) {
        return 100;
    }
    return zxtest::textValue(key.get(), zx::toUtf16(args.at(0)).c_str()) == zx::toUtf16(args.at(1))
               ? 0
               : 1;
}

// Binary mode keeps the bytes as they are, which the damage test needs to compare two files. A
// file that can't be opened gives an empty result, the same as an empty file.
std::vector<char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bare names, in no particular order and without looking into subfolders. The listing is complete
// before it is returned, so a caller can delete the files while going through it.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(RegistryValues, EveryTypeRoundTripsAndPersistsIntoANewProcess) {
    Key key;
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, kTestKey, key), ERROR_SUCCESS);
    writeValueCases(key.get());
    EXPECT_EQ(countValueMismatches(key.get()), 0);
    // Closed before the child starts, so that what the child reads depends on what was stored and
    // not on a handle still open here. The same object takes the reopened key further down.
    key.close();

    EXPECT_EQ(zxtest::ChildProcess("checkValueCases").wait(), 0);
    // And the other way: what another process writes is seen here, also with the tree cached.
    EXPECT_EQ(zxtest::ChildProcess("setTextValue", {"From child", "written there"}).wait(), 0);
    ASSERT_EQ(openKey(HKEY_CURRENT_USER, kTestKey, key), ERROR_SUCCESS);
    EXPECT_EQ(zxtest::textValue(key.get(), u"From child"), u"written there");
    // The child's write added a twelfth value; the eleven written here must have come through it
    // unchanged.
    EXPECT_EQ(countValueMismatches(key.get()), 0);
}

// Goes through the values by index and compares each with the case at the same place in the list,
// so a wrong order fails just as a wrong value does.
TEST(RegistryValues, EnumerationGivesEveryValueInTheOrderItWasSet) {
    Key key;
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, kTestKey, key), ERROR_SUCCESS);
    writeValueCases(key.get());
    // Setting a value again keeps its place (and the case of its name).
    ASSERT_EQ(zxtest::setValue(key.get(), u"TEXT", REG_SZ, zxtest::textData(u"again")),
              ERROR_SUCCESS);
    const auto cases = valueCases();
    // Eleven cases give indexes 0 to 10. Had "TEXT" been stored as a value of its own, index 11
    // would hold it and the last check below would fail.
    for (DWORD i = 0; i < cases.size(); ++i) {
        WCHAR name[64];
        // Both sizes go in as the room there is and come out as the length used, so they are set
        // afresh in every round. This one counts characters, cbData counts bytes.
        DWORD cchName = 64;
        DWORD type = 0;
        BYTE data[64];
        DWORD cbData = sizeof data;
        ASSERT_EQ(RegEnumValueW(key.get(), i, name, &cchName, nullptr, &type, data, &cbData),
                  ERROR_SUCCESS);
        // For index 0 this expects "Text", though the value was last set as "TEXT".
        EXPECT_EQ(std::u16string(name, cchName), cases[i].name);
        EXPECT_EQ(type, cases[i].type);
        // The data of "Text" was replaced by "again" above, so it no longer matches its case. It
        // is checked by itself after the loop.
        if (i != 0) {
            EXPECT_EQ(std::vector<BYTE>(data, data + cbData), cases[i].data);
        }
    }
    EXPECT_EQ(zxtest::textValue(key.get(), u"text"), u"again");
    WCHAR name[64];
    DWORD cchName = 64;
    EXPECT_EQ(RegEnumValueW(key.get(), DWORD(cases.size()), name, &cchName, nullptr, nullptr,
                            nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

// Follows one value through the ways to ask for its size and data: no buffer, a buffer one byte
// short, one that fits, and a buffer without a size. Then it does the same for the name and data
// of an enumerated value.
TEST(RegistryValues, BufferSizeRules) {
    Key key;
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, kTestKey, key), ERROR_SUCCESS);
    const std::vector<BYTE> text = zxtest::textData(u"twelve chars");
    ASSERT_EQ(zxtest::setValue(key.get(), u"Text", REG_SZ, text), ERROR_SUCCESS);
    const DWORD needed = DWORD(text.size());

    // Without a buffer the call succeeds and reports the size, although the size passed in is 0.
    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, needed);

    std::vector<BYTE> buffer(needed);
    // One byte short: the call fails but puts the needed size into the variable, and so the next
    // call can pass it on unchanged and succeed.
    size = needed - 1;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Text", nullptr, nullptr, buffer.data(), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Text", nullptr, nullptr, buffer.data(), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(buffer, text);
    // With a buffer but no size the call can't know how much room there is, and refuses.
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Text", nullptr, nullptr, buffer.data(), nullptr),
              ERROR_INVALID_PARAMETER);

    // A value the call wouldn't set by itself, so the check below shows that a failed read leaves
    // the caller's type untouched.
    type = 1234;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Missing", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(type, 1234u);
    // A null name asks for the default value, which is missing like any other until it is set.
    EXPECT_EQ(RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND)
        << "the default value was never set";

    // A value name needs room for its terminator; a too small buffer leaves the size alone.
    WCHAR name[8];
    // "Text" has 4 characters and needs 5 with its terminator. With 4 the call fails, and unlike
    // the data size, this size isn't raised to what is needed.
    DWORD cchName = 4;
    EXPECT_EQ(RegEnumValueW(key.get(), 0, name, &cchName, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    EXPECT_EQ(cchName, 4u);
    // Now the name fits and the 2 bytes for data don't. This failure does report the data size
    // needed.
    cchName = 5;
    DWORD cbData = 2;
    EXPECT_EQ(RegEnumValueW(key.get(), 0, name, &cchName, nullptr, nullptr, buffer.data(), &cbData),
              ERROR_MORE_DATA);
    EXPECT_EQ(cbData, needed);
    cchName = 5;
    // A data size of 0 would be too small for a buffer, but with a null buffer it is a plain
    // question for the size, and the call succeeds. The name length then comes back as 4, without
    // the terminator.
    cbData = 0;
    EXPECT_EQ(RegEnumValueW(key.get(), 0, name, &cchName, nullptr, nullptr, nullptr, &cbData),
              ERROR_SUCCESS);
    EXPECT_EQ(cchName, 4u);
    EXPECT_EQ(std::u16string(name), u"Text");
    EXPECT_EQ(cbData, needed);
}

// Creates a path with letters outside ASCII and opens it in other spellings. Value names are held
// to the same rule as key names.
TEST(RegistryKeys, NamesCompareWithoutRegardToCase) {
    Key created;
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, u"Software\\ZxTest\\Größe\\Σίσυφος", created),
              ERROR_SUCCESS);
    ASSERT_EQ(
        zxtest::setValue(created.get(), u"ValueName", REG_DWORD, zxtest::numberData(uint32_t(7))),
        ERROR_SUCCESS);
    // The sigma has two small forms, σ and ς (the latter used at the end of a word), and one
    // capital, Σ; all three must match. ẞ is the capital of ß. The last spelling mixes cases
    // within a name.
    const char16_t* spellings[] = {
        u"software\\zxtest\\größe\\σίσυφος",
        u"SOFTWARE\\ZXTEST\\GRÖẞE\\ΣΊΣΥΦΟΣ",
        u"Software\\ZxTest\\GRÖßE\\ΣΊΣΥΦΟς",
    };
    for (const char16_t* path : spellings) {
        SCOPED_TRACE(zx::toUtf8(path));
        Key key;
        ASSERT_EQ(openKey(HKEY_CURRENT_USER, path, key), ERROR_SUCCESS);
        EXPECT_EQ(zxtest::valueData(key.get(), u"VALUENAME"), zxtest::numberData(uint32_t(7)));
    }
    Key again;
    DWORD disposition = 0;
    ASSERT_EQ(
        createKey(HKEY_CURRENT_USER, u"SOFTWARE\\zxtest", again, KEY_ALL_ACCESS, &disposition),
        ERROR_SUCCESS);
    // This key was made on the way to the longer path at the start of the test, so creating it
    // again in another case finds it and makes no second one.
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // Enumeration shows the names as they were created.
    WCHAR name[32];
    DWORD cchName = 32;
    ASSERT_EQ(RegEnumKeyExW(again.get(), 0, name, &cchName, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, cchName), u"Größe");
    Key wrong;
    // Letters are matched one for one: ß equals ẞ but not the two letters "ss", so this is a
    // different name.
    EXPECT_EQ(openKey(HKEY_CURRENT_USER, u"Software\\ZxTest\\Grosse", wrong), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryKeys, PathsAndLimits) {
    Key key;
    DWORD disposition = 0;
    ASSERT_EQ(
        createKey(HKEY_CURRENT_USER, u"Software\\ZxTest\\A\\B", key, KEY_ALL_ACCESS, &disposition),
        ERROR_SUCCESS);
    // Holds because the test starts with an empty registry; with keys left by an earlier run it
    // would be REG_OPENED_EXISTING_KEY.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // Opened against the tree holding just Software\ZxTest\A\B. A doubled "\" counts as one and a
    // trailing one is ignored, but a leading one makes the path invalid. "Software\ZxTest\B" is
    // well formed and not found, since B lies below A.
    const struct {
        const char16_t* path;
        LSTATUS open;
    } cases[] = {
        {u"Software\\ZxTest\\A\\B\\", ERROR_SUCCESS}, // a trailing "\" is allowed
        {u"Software\\\\ZxTest\\A", ERROR_SUCCESS},
        {u"\\Software\\ZxTest", ERROR_BAD_PATHNAME},
        {u"Software\\ZxTest\\B", ERROR_FILE_NOT_FOUND},
        {u"", ERROR_SUCCESS}, // the root itself
        {nullptr, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        // The null path is one of the cases and can't be converted to text for the trace.
        SCOPED_TRACE(c.path ? zx::toUtf8(c.path) : "null");
        Key opened;
        EXPECT_EQ(openKey(HKEY_CURRENT_USER, c.path, opened), c.open);
    }
    // The limit is for one name in the path, not for the whole path: 255 characters are accepted
    // below a key that is itself four levels deep, 256 are refused.
    const std::u16string longest(255, u'k');
    Key longKey;
    EXPECT_EQ(createKey(key.get(), longest.c_str(), longKey), ERROR_SUCCESS);
    Key tooLong;
    EXPECT_EQ(createKey(key.get(), (longest + u"k").c_str(), tooLong), ERROR_INVALID_PARAMETER);
    Key none;
    EXPECT_EQ(createKey(HKEY_CURRENT_USER, u"\\Software", none), ERROR_BAD_PATHNAME);
}

// Writes a different text to the same path in each view. If the views shared a tree, the second
// write would replace the first and the reads would show "32" throughout.
TEST(RegistryViews, TheTwoViewsAreSeparate) {
    for (const REGSAM view : {REGSAM(KEY_WOW64_64KEY), REGSAM(KEY_WOW64_32KEY)}) {
        Key key;
        ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZxTest", key, KEY_ALL_ACCESS | view),
                  ERROR_SUCCESS);
        const std::u16string text = view == KEY_WOW64_32KEY ? u"32" : u"64";
        ASSERT_EQ(zxtest::setValue(key.get(), u"View", REG_SZ, zxtest::textData(text)),
                  ERROR_SUCCESS);
    }
    // Access flags without a view mean the 64-bit one, hence "64" for 0.
    const struct {
        REGSAM sam;
        const char16_t* view;
    } reads[] = {{0, u"64"}, {KEY_WOW64_64KEY, u"64"}, {KEY_WOW64_32KEY, u"32"}};
    for (const auto& r : reads) {
        Key key;
        ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZxTest", key, KEY_READ | r.sam),
                  ERROR_SUCCESS);
        EXPECT_EQ(zxtest::textValue(key.get(), u"View"), r.view);
    }
    // A key opened below an open key keeps that key's view.
    Key software;
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE", software, KEY_READ | KEY_WOW64_32KEY),
              ERROR_SUCCESS);
    Key below;
    // No view is named here. If the view came from the flags of this call, the answer would be
    // "64".
    ASSERT_EQ(openKey(software.get(), u"ZxTest", below), ERROR_SUCCESS);
    EXPECT_EQ(zxtest::textValue(below.get(), u"View"), u"32");

    // A key only the 32-bit view has is not found in the 64-bit one.
    Key only32;
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZxOnly32", only32,
                        KEY_ALL_ACCESS | KEY_WOW64_32KEY),
              ERROR_SUCCESS);
    Key probe;
    EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZxOnly32", probe), ERROR_FILE_NOT_FOUND);
    // Asking for both views at once is an error of the call, reported as such even though the key
    // exists in one of them.
    EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZxOnly32", probe,
                      KEY_READ | KEY_WOW64_32KEY | KEY_WOW64_64KEY),
              ERROR_INVALID_PARAMETER);
    // HKEY_CURRENT_USER is apart from both.
    EXPECT_EQ(openKey(HKEY_CURRENT_USER, u"SOFTWARE\\ZxTest", probe), ERROR_FILE_NOT_FOUND);
}

// Writes through HKEY_CLASSES_ROOT and reads through the full path under HKEY_LOCAL_MACHINE, in
// both views. The two roots must lead to the same key, not to copies.
TEST(RegistryViews, ClassesRootIsTheMachinesSoftwareClasses) {
    const char16_t* server = u"CLSID\\{4B1E5D0A-6C2F-4E8B-9A70-1D2C3B4A5F60}\\InprocServer32";
    for (const REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY)}) {
        SCOPED_TRACE(view);
        Key key;
        ASSERT_EQ(createKey(HKEY_CLASSES_ROOT, server, key, KEY_ALL_ACCESS | view), ERROR_SUCCESS);
        // A different text for each view, so that a read from the wrong view can't give the right
        // answer.
        const std::u16string path = view ? u"/opt/zx32/zxqe.so" : u"/opt/zx/zxqe.so";
        ASSERT_EQ(zxtest::setValue(key.get(), nullptr, REG_SZ, zxtest::textData(path)),
                  ERROR_SUCCESS);
        Key same;
        ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE,
                          (std::u16string(u"SOFTWARE\\Classes\\") + server).c_str(), same,
                          KEY_READ | view),
                  ERROR_SUCCESS);
        // The value was set with a null name and is read with an empty one; both mean the default
        // value.
        EXPECT_EQ(zxtest::textValue(same.get(), u""), path);
    }
    // An empty classes root reads as an empty key, and the root itself is never deleted.
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes"), ERROR_SUCCESS);
    // The key that this root stands for has just been deleted. Opening the root must succeed all
    // the same, and the enumeration must end at once instead of failing with a missing key.
    Key root;
    ASSERT_EQ(openKey(HKEY_CLASSES_ROOT, u"", root), ERROR_SUCCESS);
    WCHAR name[64];
    DWORD cchName = 64;
    EXPECT_EQ(RegEnumKeyExW(root.get(), 0, name, &cchName, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    // An empty path names the root itself, which is refused for both kinds of root.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
}

TEST(RegistryKeys, EnumerationAndInformation) {
    Key tree;
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, kTestKey, tree), ERROR_SUCCESS);
    // The third path makes three keys, of which c alone is directly below the tree key. That is
    // why three subkeys are counted further down, not five.
    for (const char16_t* sub : {u"b", u"Alpha", u"c\\d\\e"}) {
        Key key;
        ASSERT_EQ(createKey(tree.get(), sub, key), ERROR_SUCCESS);
    }
    ASSERT_EQ(zxtest::setValue(tree.get(), u"Longer name", REG_BINARY, std::vector<BYTE>(40, 1)),
              ERROR_SUCCESS);
    std::vector<std::u16string> names;
    // Has no upper bound of its own: ERROR_NO_MORE_ITEMS ends the loop, and any other failure ends
    // the test through the ASSERT.
    for (DWORD i = 0;; ++i) {
        WCHAR name[16];
        DWORD cchName = 16;
        FILETIME written{};
        const LSTATUS s =
            RegEnumKeyExW(tree.get(), i, name, &cchName, nullptr, nullptr, nullptr, &written);
        if (s == ERROR_NO_MORE_ITEMS) {
            break;
        }
        ASSERT_EQ(s, ERROR_SUCCESS);
        // A FILETIME counts steps of 100 nanoseconds from 1601, and its upper half is above 0
        // after about seven minutes. A zero there means that the time wasn't filled in.
        EXPECT_NE(written.dwHighDateTime, 0u);
        names.emplace_back(name, cchName);
    }
    // Subkeys come sorted by name, though "b" was created before "Alpha". Values, in contrast,
    // come in the order they were set.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"b", u"c"}));

    WCHAR name[8];
    DWORD cchName = 5; // "Alpha" and no room for the terminator
    EXPECT_EQ(RegEnumKeyExW(tree.get(), 0, name, &cchName, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyW(tree.get(), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                               &values, &maxValueName, &maxValue, nullptr, &written),
              ERROR_SUCCESS);
    // Lengths are in characters without terminators: 5 for "Alpha" and 11 for "Longer name". The
    // largest value is counted in bytes, 40. A caller that sizes a name buffer from these has to
    // add one.
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(maxSubKey, 5u);
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(maxValueName, 11u);
    EXPECT_EQ(maxValue, 40u);
    EXPECT_NE(written.dwHighDateTime, 0u);
}

// Deleting a key works on a key without subkeys, while deleting a tree takes everything below it.
// The steps build on each other: later checks count on what the earlier ones removed and left.
TEST(RegistryKeys, DeletingKeysAndTrees) {
    Key tree;
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, kTestKey, tree), ERROR_SUCCESS);
    for (const char16_t* sub : {u"Leaf", u"Branch\\Twig\\Bud", u"Branch\\Other"}) {
        Key key;
        ASSERT_EQ(createKey(tree.get(), sub, key), ERROR_SUCCESS);
        ASSERT_EQ(zxtest::setValue(key.get(), u"v", REG_DWORD, zxtest::numberData(uint32_t(1))),
                  ERROR_SUCCESS);
    }
    // The refusal must leave the branch whole, as the tree deletions below still need
    // "Branch\Twig" and "Branch\Other".
    EXPECT_EQ(RegDeleteKeyW(tree.get(), u"Branch"), ERROR_ACCESS_DENIED) << "it has subkeys";
    EXPECT_EQ(RegDeleteKeyW(tree.get(), u"LEAF"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(tree.get(), u"Leaf"), ERROR_FILE_NOT_FOUND);
    // A null subkey is an error here, whereas RegDeleteTreeW takes it to mean the contents of the
    // open key.
    EXPECT_EQ(RegDeleteKeyW(tree.get(), nullptr), ERROR_INVALID_PARAMETER);

    EXPECT_EQ(RegDeleteTreeW(tree.get(), u"Branch\\Twig"), ERROR_SUCCESS);
    Key probe;
    EXPECT_EQ(openKey(tree.get(), u"Branch\\Twig\\Bud", probe), ERROR_FILE_NOT_FOUND);
    // Deleting one branch must not touch its neighbour under the same parent.
    EXPECT_EQ(openKey(tree.get(), u"Branch\\Other", probe), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(tree.get(), u"Branch\\Twig"), ERROR_FILE_NOT_FOUND);

    // Without a subkey the key stays and loses its values and subkeys.
    ASSERT_EQ(zxtest::setValue(tree.get(), u"top", REG_SZ, zxtest::textData(u"x")), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(tree.get(), nullptr), ERROR_SUCCESS);
    // Start values that can't be right, so the zeros checked below must come from the call.
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKeyW(tree.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);

    // "top" was set just before the tree was emptied, so this shows that the values went along
    // with the subkeys. It is then set again, as the key itself is still usable.
    EXPECT_EQ(RegDeleteValueW(tree.get(), u"top"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(zxtest::setValue(tree.get(), u"top", REG_SZ, zxtest::textData(u"x")), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(tree.get(), u"TOP"), ERROR_SUCCESS);
    EXPECT_EQ(zxtest::valueData(tree.get(), u"top"), std::vector<BYTE>());
}

// Deletes a tree from above while a key inside it is open. The handle stays valid as a handle, but
// its calls report ERROR_KEY_DELETED.
TEST(RegistryKeys, AKeyDeletedWhileOpen) {
    Key key;
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, kTestKey, key), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Orvane Quillmark"), ERROR_SUCCESS);
    DWORD size = 0;
    // The value "x" was never set, yet the answer is about the key: its deletion is reported ahead
    // of the missing value.
    EXPECT_EQ(RegQueryValueExW(key.get(), u"x", nullptr, nullptr, nullptr, &size),
              ERROR_KEY_DELETED);
    EXPECT_EQ(zxtest::setValue(key.get(), u"x", REG_SZ, zxtest::textData(u"y")), ERROR_KEY_DELETED);
    Key below;
    EXPECT_EQ(createKey(key.get(), u"Below", below), ERROR_KEY_DELETED);
    Key again;
    // By path the key is simply missing. This also shows that the failed write and the failed
    // creation above didn't bring it back.
    EXPECT_EQ(openKey(HKEY_CURRENT_USER, kTestKey, again), ERROR_FILE_NOT_FOUND);
}

// The rights belong to the handle, not to the key: three handles to one key are used side by side,
// and each allows what it was opened for.
TEST(RegistryKeys, AccessIsWhatTheKeyWasOpenedFor) {
    Key writable;
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, kTestKey, writable), ERROR_SUCCESS);
    ASSERT_EQ(zxtest::setValue(writable.get(), u"v", REG_SZ, zxtest::textData(u"x")),
              ERROR_SUCCESS);
    Key existing;
    ASSERT_EQ(createKey(writable.get(), u"Existing", existing), ERROR_SUCCESS);

    Key readOnly;
    ASSERT_EQ(openKey(HKEY_CURRENT_USER, kTestKey, readOnly, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(zxtest::setValue(readOnly.get(), u"v", REG_SZ, zxtest::textData(u"y")),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(readOnly.get(), u"v"), ERROR_ACCESS_DENIED);
    Key sub;
    // Creating a new subkey needs a right that KEY_READ doesn't include. The next call uses the
    // same function on a subkey that is already there, which merely opens it and is allowed.
    EXPECT_EQ(createKey(readOnly.get(), u"New", sub), ERROR_ACCESS_DENIED);
    EXPECT_EQ(createKey(readOnly.get(), u"Existing", sub), ERROR_SUCCESS);
    // The value still has its first text, so the refused write and the refused deletion changed
    // nothing.
    EXPECT_EQ(zxtest::textValue(readOnly.get(), u"v"), u"x");

    Key writeOnly;
    // Opened for setting values alone, which includes neither reading values nor listing subkeys.
    ASSERT_EQ(openKey(HKEY_CURRENT_USER, kTestKey, writeOnly, KEY_SET_VALUE), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(writeOnly.get(), u"v", nullptr, nullptr, nullptr, &size),
              ERROR_ACCESS_DENIED);
    WCHAR name[8];
    DWORD cchName = 8;
    EXPECT_EQ(RegEnumKeyExW(writeOnly.get(), 0, name, &cchName, nullptr, nullptr, nullptr, nullptr),
              ERROR_ACCESS_DENIED);
}

TEST(RegistryKeys, ClosedAndForgedHandlesAreRefused) {
    // A bare handle instead of a Key, because the test has to close it itself and then go on using
    // the closed handle.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    int notAKey = 0;
    // A closed key, the address of something else, null, and a number in the form of a root key
    // that isn't one of the accepted roots. No key is opened after the close above, so the old
    // handle can't have been given out again.
    for (HKEY bad : {key, reinterpret_cast<HKEY>(&notAKey), HKEY(nullptr),
                     reinterpret_cast<HKEY>(uintptr_t(0x80000005u))}) {
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExW(bad, u"v", nullptr, nullptr, nullptr, &size),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(zxtest::setValue(bad, u"v", REG_SZ, zxtest::textData(u"x")),
                  ERROR_INVALID_HANDLE);
    }
    // A root isn't opened by the caller, and closing one reports success.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

// How many times the file behind this root and view has been written, 0 when there is no file yet.
// The tests compare counts to see whether a step reached the file.
ULONGLONG writeCount(HKEY root, REGSAM sam = 0) {
    // Starts at the largest number, so a call that fails without setting it can't be taken for a
    // count of 0.
    ULONGLONG count = ~0ull;
    EXPECT_EQ(ZxRegQueryStore(root, sam, nullptr, nullptr, &count), ERROR_SUCCESS);
    return count;
}

// The text "(no key)" separates a key that can't be opened from a value that is missing, which
// reads as empty text.
std::u16string valueIn(HKEY root, const char16_t* path, const char16_t* name) {
    Key key;
    return openKey(root, path, key) == ERROR_SUCCESS ? zxtest::textValue(key.get(), name)
                                                     : std::u16string(u"(no key)");
}

// Makes several changes inside one transaction and follows the write count: 0 before and during
// it, 1 after the end. Then a second transaction that just reads leaves the count at 1.
TEST(RegistryTransactions, ChangesAreReadInsideAndWrittenOnceAtTheEnd) {
    EXPECT_EQ(writeCount(HKEY_CURRENT_USER), 0u) << "no file yet";
    ASSERT_EQ(ZxRegBeginTransaction(HKEY_CURRENT_USER, 0), ERROR_SUCCESS);
    {
        Key key;
        ASSERT_EQ(createKey(HKEY_CURRENT_USER, kTestKey, key), ERROR_SUCCESS);
        for (const char16_t* name : {u"a", u"b", u"c"}) {
            ASSERT_EQ(zxtest::setValue(key.get(), name, REG_SZ, zxtest::textData(name)),
                      ERROR_SUCCESS);
        }
        // Removes a value set in the same transaction. With the key's creation and three values
        // set, that makes five changes for a single write.
        ASSERT_EQ(RegDeleteValueW(key.get(), u"b"), ERROR_SUCCESS);
        EXPECT_EQ(zxtest::textValue(key.get(), u"a"), u"a") << "the thread reads its changes";
        EXPECT_EQ(writeCount(HKEY_CURRENT_USER), 0u) << "nothing written yet";
    }
    ASSERT_EQ(ZxRegEndTransaction(HKEY_CURRENT_USER, 0, TRUE), ERROR_SUCCESS);
    EXPECT_EQ(writeCount(HKEY_CURRENT_USER), 1u);
    EXPECT_EQ(valueIn(HKEY_CURRENT_USER, kTestKey, u"c"), u"c");
    EXPECT_EQ(valueIn(HKEY_CURRENT_USER, kTestKey, u"b"), u"");
    EXPECT_EQ(zxtest::ChildProcess("expectTextValue", {"a", "a"}).wait(), 0)
        << "another process reads what was written";

    // Nothing changed: nothing written.
    ASSERT_EQ(ZxRegBeginTransaction(HKEY_CURRENT_USER, 0), ERROR_SUCCESS);
    // The end below asks for the changes to be written, but there are none, so the file is left
    // alone.
    EXPECT_EQ(valueIn(HKEY_CURRENT_USER, kTestKey, u"a"), u"a");
    ASSERT_EQ(ZxRegEndTransaction(HKEY_CURRENT_USER, 0, TRUE), ERROR_SUCCESS);
    EXPECT_EQ(writeCount(HKEY_CURRENT_USER), 1u);
}

// Three parts in turn: a nested transaction that is written, one that is dropped, and ends that
// don't match a begin.
TEST(RegistryTransactions, NestedBeginsOnlyCountAndDroppedChangesLeaveNoTrace) {
    Key key;
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, kTestKey, key), ERROR_SUCCESS);
    // The key above was created outside a transaction and has been written already, so the dropped
    // changes are measured against this count and not against 0.
    const ULONGLONG before = writeCount(HKEY_CURRENT_USER);

    // HKEY_CLASSES_ROOT is in the machine-wide tree: beginning on both nests.
    ASSERT_EQ(ZxRegBeginTransaction(HKEY_LOCAL_MACHINE, 0), ERROR_SUCCESS);
    // The second begin names the 64-bit view and its end names none. Both mean the same tree as
    // the first begin, so the depth goes from 1 to 2 and back to 1.
    ASSERT_EQ(ZxRegBeginTransaction(HKEY_CLASSES_ROOT, KEY_WOW64_64KEY), ERROR_SUCCESS);
    zxtest::setRegistryText(HKEY_CLASSES_ROOT, u"Zx.Test", u"", u"class");
    ASSERT_EQ(ZxRegEndTransaction(HKEY_CLASSES_ROOT, 0, FALSE), ERROR_SUCCESS)
        << "an inner end neither writes nor drops";
    EXPECT_EQ(writeCount(HKEY_LOCAL_MACHINE), 0u);
    // The inner end asked for the changes to be dropped. They are still readable because the outer
    // transaction decides, and it writes them at its own end.
    EXPECT_EQ(valueIn(HKEY_CLASSES_ROOT, u"Zx.Test", u""), u"class");
    ASSERT_EQ(ZxRegEndTransaction(HKEY_LOCAL_MACHINE, 0, TRUE), ERROR_SUCCESS);
    EXPECT_EQ(writeCount(HKEY_LOCAL_MACHINE), 1u);
    EXPECT_EQ(valueIn(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Zx.Test", u""), u"class");

    // Dropped: the key opened before the begin changes the copy, which goes.
    ASSERT_EQ(ZxRegBeginTransaction(HKEY_CURRENT_USER, 0), ERROR_SUCCESS);
    ASSERT_EQ(zxtest::setValue(key.get(), u"gone", REG_SZ, zxtest::textData(u"x")), ERROR_SUCCESS);
    // Deletes the very key that is open, inside the transaction. After the drop, both the open
    // handle and the path must work as they did before.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software"), ERROR_SUCCESS);
    ASSERT_EQ(ZxRegEndTransaction(HKEY_CURRENT_USER, 0, FALSE), ERROR_SUCCESS);
    EXPECT_EQ(writeCount(HKEY_CURRENT_USER), before);
    EXPECT_EQ(zxtest::valueData(key.get(), u"gone"), std::vector<BYTE>());
    Key again;
    EXPECT_EQ(openKey(HKEY_CURRENT_USER, kTestKey, again), ERROR_SUCCESS);

    // The views are trees of their own; an end needs its begin.
    ASSERT_EQ(ZxRegBeginTransaction(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), ERROR_SUCCESS);
    // The transaction was begun on the 32-bit view, so the 64-bit tree has nothing to end. The
    // failed call must not end the other one, which the next line does with success.
    EXPECT_EQ(ZxRegEndTransaction(HKEY_LOCAL_MACHINE, 0, TRUE), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(ZxRegEndTransaction(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, TRUE), ERROR_SUCCESS);
    EXPECT_EQ(ZxRegEndTransaction(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, TRUE),
              ERROR_INVALID_FUNCTION);
    EXPECT_EQ(ZxRegBeginTransaction(reinterpret_cast<HKEY>(uintptr_t(0x80000005u)), 0),
              ERROR_INVALID_HANDLE);
    // An open key names its tree too.
    ASSERT_EQ(ZxRegBeginTransaction(key.get(), 0), ERROR_SUCCESS);
    // Begun through an open key and ended through its root: both lead to the same tree, so the
    // pair matches.
    EXPECT_EQ(ZxRegEndTransaction(HKEY_CURRENT_USER, 0, TRUE), ERROR_SUCCESS);
}

// Changes the folder in the middle of a transaction. The write below and the final one must still
// go to the folder in use at the begin.
TEST(RegistryTransactions, ATransactionKeepsItsFolderToTheEnd) {
    const std::string mine = zxtest::FreshRegistry::folder();
    zxtest::TempFolder other;
    ASSERT_EQ(ZxRegBeginTransaction(HKEY_CURRENT_USER, 0), ERROR_SUCCESS);
    ::setenv("ZX_REGISTRY_DIR", other.path().c_str(), 1);
    zxtest::setRegistryText(HKEY_CURRENT_USER, kTestKey, u"v", u"in mine");
    // From the change of the variable onwards the checks are EXPECTs, which let the test continue
    // after a failure and reach the line that restores the folder for the tests after it.
    EXPECT_EQ(ZxRegEndTransaction(HKEY_CURRENT_USER, 0, TRUE), ERROR_SUCCESS);
    // With the transaction over, the new folder applies, and nothing has been written there.
    EXPECT_EQ(valueIn(HKEY_CURRENT_USER, kTestKey, u"v"), u"(no key)") << "now the other folder";
    ::setenv("ZX_REGISTRY_DIR", mine.c_str(), 1);
    EXPECT_EQ(valueIn(HKEY_CURRENT_USER, kTestKey, u"v"), u"in mine");
}

TEST(RegistryFolder, TheStoreTellsItsFolder) {
    const std::u16string folder = zx::toUtf16(zxtest::FreshRegistry::folder());
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) {
        WCHAR buffer[4096];
        DWORD size = 4096;
        ASSERT_EQ(ZxRegQueryStore(root, KEY_WOW64_32KEY, buffer, &size, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(std::u16string(buffer, size), folder);
        // The length of the folder without its terminator, one character too few. For a folder of
        // 20 characters, 20 is refused and 21 comes back; on success above, the size came back as
        // 20.
        size = DWORD(folder.size());
        EXPECT_EQ(ZxRegQueryStore(root, 0, buffer, &size, nullptr), ERROR_MORE_DATA);
        EXPECT_EQ(size, folder.size() + 1) << "the size it needs";
    }
    // All outputs are optional, but a buffer must come with its size.
    EXPECT_EQ(ZxRegQueryStore(HKEY_CURRENT_USER, 0, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    WCHAR buffer[8];
    EXPECT_EQ(ZxRegQueryStore(HKEY_CURRENT_USER, 0, buffer, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
}

// Writes to two trees, checks their files, then switches the folder and back. The contents must
// follow the variable both ways, though this process has already read the first folder.
TEST(RegistryFolder, TheFolderComesFromTheEnvironmentAtEachCall) {
    const std::string mine = zxtest::FreshRegistry::folder();
    Key key;
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, kTestKey, key), ERROR_SUCCESS);
    ASSERT_EQ(zxtest::setValue(key.get(), u"v", REG_SZ, zxtest::textData(u"x")), ERROR_SUCCESS);
    Key machine;
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZxTest", machine,
                        KEY_ALL_ACCESS | KEY_WOW64_32KEY),
              ERROR_SUCCESS);
    ASSERT_EQ(zxtest::setValue(machine.get(), u"v", REG_SZ, zxtest::textData(u"x")), ERROR_SUCCESS);
    // The root and the view together choose the file: the current user without a view flag goes to
    // the first, the machine's 32-bit view to the second.
    for (const char* file : {"user64.zxreg", "machine32.zxreg"}) {
        EXPECT_TRUE(std::filesystem::exists(mine + "/" + file)) << file;
    }
    {
        zxtest::TempFolder other;
        ::setenv("ZX_REGISTRY_DIR", other.path().c_str(), 1);
        Key elsewhere;
        EXPECT_EQ(openKey(HKEY_CURRENT_USER, kTestKey, elsewhere), ERROR_FILE_NOT_FOUND);
        ::setenv("ZX_REGISTRY_DIR", mine.c_str(), 1);
    }
    Key back;
    ASSERT_EQ(openKey(HKEY_CURRENT_USER, kTestKey, back), ERROR_SUCCESS);
    EXPECT_EQ(zxtest::textValue(back.get(), u"v"), u"x");
}

// A registry file damaged in each of these ways reads as empty, is reported once, and is kept
// beside the new file by the next change.
TEST(RegistryDamage, ADamagedFileReadsAsEmptyAndIsKeptOnTheNextWrite) {
    // Each entry changes the bytes of a sound file in memory. The file has to be longer than 32
    // bytes, as resize would otherwise lengthen it instead of cutting it. Flipping one bit with ^=
    // makes sure that the byte differs, whatever it was.
    const struct {
        const char* what;
        void (*damage)(std::vector<char>&);
    } cases[] = {
        {"emptied", [](std::vector<char>& b) { b.clear(); }},
        {"cut in the header", [](std::vector<char>& b) { b.resize(20); }},
        {"only the header left", [](std::vector<char>& b) { b.resize(32); }},
        {"last byte missing", [](std::vector<char>& b) { b.pop_back(); }},
        {"cut in half", [](std::vector<char>& b) { b.resize(b.size() / 2); }},
        {"one byte changed", [](std::vector<char>& b) { b[b.size() - 3] ^= 0x20; }},
        {"a byte too many", [](std::vector<char>& b) { b.push_back(0); }},
        {"not a registry file", [](std::vector<char>& b) { b.assign(100, 'x'); }},
    };
    const std::string file = zxtest::FreshRegistry::folder() + "/user64.zxreg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left, its kept copy included, so that the count of kept
        // files at the end belongs to this case alone.
        for (const auto& name : filesIn(zxtest::FreshRegistry::folder())) {
            std::filesystem::remove(zxtest::FreshRegistry::folder() + "/" + name);
        }
        {
            Key key;
            ASSERT_EQ(createKey(HKEY_CURRENT_USER, kTestKey, key), ERROR_SUCCESS);
            ASSERT_EQ(zxtest::setValue(key.get(), u"Old", REG_SZ, zxtest::textData(u"old")),
                      ERROR_SUCCESS);
        }
        std::vector<char> bytes = readFile(file);
        c.damage(bytes);
        // The stream is a temporary, so it is closed at the end of the statement and the damaged
        // bytes are in the file before the next open reads it.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));

        ::testing::internal::CaptureStderr();
        Key key;
        EXPECT_EQ(openKey(HKEY_CURRENT_USER, kTestKey, key), ERROR_FILE_NOT_FOUND);
        // Even the topmost key is gone, so nothing of the damaged tree is used. This second read
        // also gives the message a chance to appear twice.
        EXPECT_EQ(openKey(HKEY_CURRENT_USER, u"Software", key), ERROR_FILE_NOT_FOUND);
        const std::string reported = ::testing::internal::GetCapturedStderr();
        const size_t first = reported.find("is damaged");
        EXPECT_NE(first, std::string::npos) << reported;
        // Searches on from just behind the first hit. If there was none, npos + 1 wraps to 0 and
        // the search covers the whole text again, without finding anything.
        EXPECT_EQ(reported.find("is damaged", first + 1), std::string::npos) << "reported once";

        ASSERT_EQ(createKey(HKEY_CURRENT_USER, kTestKey, key), ERROR_SUCCESS);
        ASSERT_EQ(zxtest::setValue(key.get(), u"New", REG_SZ, zxtest::textData(u"new")),
                  ERROR_SUCCESS);
        // The new file starts from an empty tree; nothing is carried over from the damaged one.
        EXPECT_EQ(zxtest::valueData(key.get(), u"Old"), std::vector<BYTE>());
        EXPECT_EQ(zxtest::textValue(key.get(), u"New"), u"new");

        int kept = 0;
        for (const auto& name : filesIn(zxtest::FreshRegistry::folder())) {
            if (name.rfind("user64.zxreg.damaged-", 0) == 0) {
                ++kept;
                // The kept file must hold the damaged bytes exactly, as they were before the first
                // change replaced the file.
                EXPECT_EQ(readFile(zxtest::FreshRegistry::folder() + "/" + name), bytes);
            }
        }
        // Creating the key and setting the value are two changes, yet one copy is kept: after the
        // first of them the file is sound again.
        EXPECT_EQ(kept, 1);
        EXPECT_EQ(zxtest::ChildProcess("setTextValue", {"Child", "sound"}).wait(), 0)
            << "the new file is sound for another process";
    }
}

} // namespace
