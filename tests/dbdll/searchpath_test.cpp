// Driver search paths: the expansion of environment references, the folder list, listing files
// on a search path, the default search path, and loading a driver from a search path.
#include "configkeys.h"
#include "dbdlltesting.h"
#include "loaddrivermodule.h"
#include "searchpath.h"

#include "nqlib/senv.h"
#include "registryvalues.h"
#include "tempfolder.h"
#include "win/environment.h"
#include "win/module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using dbdlltest::driverFolder;
using dbdlltest::specialFolder;
using dbdlltest::utf16;
using NQLib500::SWCharString;

// Sets environment variables for a scope and restores what they were.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char16_t*, const char16_t*>> values) {
        for (const auto& [name, value] : values) {
            char16_t buffer[32768];
            const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
            saved_.push_back({name, length ? std::optional<std::u16string>(buffer)
                                           : std::optional<std::u16string>()});
            SetEnvironmentVariableW(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_)
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }

private:
    std::vector<std::pair<std::u16string, std::optional<std::u16string>>> saved_;
};

std::vector<SWCharString> split(const SWCharString& searchPath) {
    SearchFolderList folders;
    EXPECT_EQ(0u, SplitSearchPath(searchPath, folders));
    return folders;
}

std::vector<SWCharString> folders(std::initializer_list<const char16_t*> texts) {
    return std::vector<SWCharString>(texts.begin(), texts.end());
}

TEST(SearchPath, SplitsIntoFoldersEachEndingInASeparator) {
    const ScopedEnvironment environment({{u"ZXT_DIR", u"b\\two\\"},
                                         {u"ZXT_EMPTY", u""},
                                         {u"ZXT_UNSET", nullptr},
                                         {u"ZXT_BASE", u"/base"},
                                         {u"ZXT_NESTED", u"%ZXT_BASE%/sub"}});
    struct Case {
        const char16_t* searchPath;
        std::vector<SWCharString> expected;
    };
    const Case cases[] = {
        // a folder without a separator gets one, the empty piece goes, a value ending in "\"
        // stays as it is
        {u"a/one;;%ZXT_DIR%", folders({u"a/one/", u"b\\two\\"})},
        {u"a/one/", folders({u"a/one/"})},
        {u"a;", folders({u"a/"})},
        {u";;", {}},
        {u"", {}},
        {u"%ZXT_EMPTY%", {}},
        {u"%ZXT_UNSET%x;y%ZXT_UNSET%", folders({u"x/", u"y/"})},
        {u"%ZXT_NESTED%", folders({u"/base/sub/"})},
        // an empty reference drops only the pair
        {u"pre%%post", folders({u"prepost/"})},
        // a "%" without its partner names a variable with the rest of the text
        {u"x%ZXT_BASE", folders({u"x/base/"})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(SWCharString(test.searchPath).toUtf8());
        EXPECT_EQ(test.expected, split(test.searchPath));
    }
}

// Values that keep their "%" do not keep the expansion going.
TEST(SearchPath, ExpansionEndsForReferencesThatNeverResolve) {
    const ScopedEnvironment environment({{u"ZXT_SELF", u"%ZXT_SELF%"},
                                         {u"ZXT_A", u"%ZXT_B%"},
                                         {u"ZXT_B", u"%ZXT_A%"},
                                         {u"ZXT_GROW", u"%ZXT_GROW%%ZXT_GROW%"}});
    SWCharString expanded;
    ExpandSearchPathVariables(u"x%ZXT_SELF%y", expanded);
    EXPECT_EQ(u"x%ZXT_SELF%y", expanded);

    ExpandSearchPathVariables(u"%ZXT_A%", expanded);
    EXPECT_TRUE(expanded == u"%ZXT_A%" || expanded == u"%ZXT_B%") << expanded.toUtf8();

    ExpandSearchPathVariables(u"%ZXT_GROW%", expanded);
    EXPECT_LT(expanded.length(), 200000u);
    EXPECT_TRUE(expanded.startsWith(u"%ZXT_GROW%"));

    ExpandSearchPathVariables(u"no references", expanded);
    EXPECT_EQ(u"no references", expanded);
}

TEST(SearchPath, FileNamePartIsTheNameAfterTheLastSeparator) {
    EXPECT_EQ(u"zxdb_x.so", GetFileNamePart(u"/a/b/zxdb_x.so"));
    EXPECT_EQ(u"zxdb_y.dll", GetFileNamePart(u"C:\\drivers\\zxdb_y.dll"));
    EXPECT_EQ(u"zxdb_z.so", GetFileNamePart(u"zxdb_z.so"));
}

TEST(SearchPath, ModuleDirectoryEndsWithASeparator) {
    SWCharString folder;
    ASSERT_EQ(S_OK, GetModuleDirectoryOfHandle(nullptr, folder));
    EXPECT_EQ(driverFolder() + u'/', folder);
}

// The program lies in the same folder as itself: that folder twice.
TEST(SearchPath, DefaultSearchPathIsTheProgramsFolderThenTheModules) {
    static int anchor;
    HMODULE self = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&anchor), &self));
    const SWCharString folder = driverFolder() + u'/';
    SWCharString searchPath;
    GetDefaultSearchPath(searchPath, self);
    EXPECT_EQ(folder + u';' + folder.view(), searchPath);
    GetDefaultSearchPath(searchPath, nullptr);
    EXPECT_EQ(folder, searchPath);
}

TEST(SearchPath, FindsFilesInTheFoldersThatExist) {
    zxtest::TempFolder first, second;
    for (const std::string& file : {first.file("zxdb_one.so"), first.file("zxdb_two.so"),
                                    first.file("other.so"), second.file("zxdb_three.so")})
        std::ofstream(file) << "x";
    const SWCharString missing = utf16(first.file("missing"));
    const SWCharString searchPath =
        missing + u';' + utf16(first.path()).view() + u';' + utf16(second.path()).view();

    SearchFolderList files;
    EXPECT_EQ(S_OK, FindFilesOnSearchPath(u"zxdb_*.dll", searchPath, files));
    const std::vector<SWCharString> expected = {utf16(first.file("zxdb_one.so")),
                                                utf16(first.file("zxdb_two.so")),
                                                utf16(second.file("zxdb_three.so"))};
    EXPECT_EQ(expected, files);

    SearchFolderList none;
    EXPECT_EQ(E_INVALIDARG, FindFilesOnSearchPath(u"", searchPath, none));
    EXPECT_EQ(E_INVALIDARG, FindFilesOnSearchPath(u"zxdb_*.dll", u"", none));
    EXPECT_EQ(S_OK, FindFilesOnSearchPath(u"zxdb_*.dll", missing, none));
    EXPECT_TRUE(none.empty());
}

TEST(SearchPath, SkipsFoldersThatCannotBeListed) {
    if (geteuid() == 0)
        GTEST_SKIP() << "a folder's permissions do not keep root out";
    zxtest::TempFolder locked, open;
    std::ofstream(locked.file("zxdb_hidden.so")) << "x";
    std::ofstream(open.file("zxdb_seen.so")) << "x";
    ASSERT_EQ(0, chmod(locked.path().c_str(), 0));
    SearchFolderList files;
    EXPECT_EQ(S_OK, FindFilesOnSearchPath(u"zxdb_*.dll",
                                          utf16(locked.path()) + u';' + utf16(open.path()).view(),
                                          files));
    chmod(locked.path().c_str(), 0700);
    EXPECT_EQ(std::vector<SWCharString>{utf16(open.file("zxdb_seen.so"))}, files);
}

TEST(LoadDriverModule, LoadsFromTheFirstFolderThatHoldsTheDriver) {
    zxtest::TempFolder empty;
    const SWCharString emptyFolder = utf16(empty.path());
    HMODULE fromPath =
        LoadDriverModule(u"zxdb_fake.dll", emptyFolder + u';' + driverFolder().view());
    ASSERT_NE(nullptr, fromPath);
    // The system's own search order (the program's folder) only for an empty search path.
    EXPECT_EQ(fromPath, LoadDriverModule(u"ZXDB_FAKE.DLL", u""));
    EXPECT_EQ(nullptr, LoadDriverModule(u"zxdb_fake.dll", emptyFolder));
    EXPECT_EQ(nullptr, LoadDriverModule(u"zxdb_nosuchdriver.dll", driverFolder()));
    EXPECT_EQ(nullptr, LoadDriverModule(u"zxdb_fakebroken.dll", driverFolder()));
}

// A driver name is a file name: a name that leads elsewhere loads nothing, also with an empty
// search path, where the system would otherwise take the folder from the name.
TEST(LoadDriverModule, RefusesNamesThatHoldAFolder) {
    const std::string fullPath = std::string(ZXFAKE_MODULE_DIR) + "/zxdb_fake.so";
    ASSERT_NE(nullptr, LoadDriverModule(u"zxdb_fake.dll", u""));
    for (const SWCharString& name : {utf16(fullPath), SWCharString(u"../bin/zxdb_fake.dll"),
                                     SWCharString(u"sub\\zxdb_fake.dll"), SWCharString(u"."),
                                     SWCharString(u".."), SWCharString(u"")}) {
        SCOPED_TRACE(name.toUtf8());
        EXPECT_EQ(nullptr, LoadDriverModule(name, u""));
        EXPECT_EQ(nullptr, LoadDriverModule(name, driverFolder()));
    }
    const char16_t withNul[] = u"zxdb_fake.dll\0x";
    EXPECT_EQ(nullptr, LoadDriverModule(SWCharString(withNul, 15), driverFolder()));
}

// The semantic-layer driver's binaries folder goes in front of PATH once, under any letter
// case of its name.
TEST(LoadDriverModule, PutsTheSemanticLayerFolderOnPathOnce) {
    const ScopedEnvironment environment({{u"PATH", u"/usr/bin:/bin"}});
    zxtest::setRegistryText(HKEY_CURRENT_USER, kDefaultKey, u"BINDIR", u"/opt/zolvane/bin");

    ASSERT_NE(nullptr, LoadDriverModule(u"ZXDB_Zolvane.DLL", specialFolder()));
    EXPECT_EQ(u"/opt/zolvane/bin:/usr/bin:/bin", NQLib500::SEnv::GetEnv(u"PATH"));
    ASSERT_NE(nullptr, LoadDriverModule(u"zxdb_zolvane.dll", specialFolder()));
    EXPECT_EQ(u"/opt/zolvane/bin:/usr/bin:/bin", NQLib500::SEnv::GetEnv(u"PATH"));

    // Other drivers leave PATH alone, and so does a load without BINDIR.
    SetEnvironmentVariableW(u"PATH", u"/usr/bin");
    ASSERT_NE(nullptr, LoadDriverModule(u"zxdb_fake.dll", driverFolder()));
    EXPECT_EQ(u"/usr/bin", NQLib500::SEnv::GetEnv(u"PATH"));
    zxtest::deleteRegistryValue(HKEY_CURRENT_USER, kDefaultKey, u"BINDIR");
    ASSERT_NE(nullptr, LoadDriverModule(u"zxdb_zolvane.dll", specialFolder()));
    EXPECT_EQ(u"/usr/bin", NQLib500::SEnv::GetEnv(u"PATH"));

    // An empty PATH gets the folder alone, never an empty entry (the current folder).
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kDefaultKey, u"BINDIR", u"/opt/zolvane/bin");
    SetEnvironmentVariableW(u"PATH", nullptr);
    ASSERT_NE(nullptr, LoadDriverModule(u"zxdb_zolvane.dll", specialFolder()));
    EXPECT_EQ(u"/opt/zolvane/bin", NQLib500::SEnv::GetEnv(u"PATH"));
}

} // namespace
