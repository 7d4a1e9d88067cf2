/*
 * Exercises the file system helpers in two ways: pure text functions (patterns, path splitting,
 * slashes) run through tables of cases, and the listing and existence functions run against a real
 * temporary folder. The folder fixture builds the same set of entries before each of its tests and
 * removes it afterwards, so a test may add entries of its own. The temporary folder test changes
 * TMPDIR for the whole process and puts it back at the end.
 */
#include "nqlib/sfilesys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using NQLib500::SFileSys;
using NQLib500::SIArray;
using NQLib500::SWCharString;

namespace {

// A pattern has to cover the whole name, "*" may stand for nothing and "?" needs exactly one
// character. "*.*" also matches a name without a dot. In "mississippi" the "si" at index 3 is
// followed by "s", so the matcher has to go on and find "sip" at index 6. Case is compared letter
// by letter: "ß" never equals "SS", but both forms of small sigma equal "Σ".
TEST(SFileSysTest, WindowsWildcardsWithoutCase) {
    const struct {
        const char16_t* name;
        const char16_t* pattern;
        bool match;
    } cases[] = {
        {u"zxdb_sqlite.dll", u"zxdb_*.dll", true},
        {u"ZXDB_SQLITE.DLL", u"zxdb_*.dll", true},
        {u"zxdb_.dll", u"zxdb_*.dll", true},
        {u"zxdb_x.dll.bak", u"zxdb_*.dll", false},
        {u"xzxdb_x.dll", u"zxdb_*.dll", false},
        {u"abc", u"a?c", true},
        {u"ac", u"a?c", false},
        {u"abbc", u"a?c", false},
        {u"a.b.c", u"*.c", true},
        {u"abc", u"*", true},
        {u"", u"*", true},
        {u"", u"?", false},
        {u"noext", u"*.*", true},
        {u"a.b", u"*.*", true},
        {u"aXbXc", u"a*b*c", true},
        {u"aXbXd", u"a*b*c", false},
        {u"mississippi", u"*sip*", true},
        {u"Größe.txt", u"GRÖSSE.TXT", false},
        {u"Größe.txt", u"GRÖßE.TXT", true},
        {u"ΣΑΣ.log", u"σας.*", true},
        {u"abc", u"abc*", true},
        {u"abc", u"abc**", true},
        {u"ab", u"abc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SFileSys::matchesPattern(c.name, c.pattern), c.match)
            << SWCharString(c.name).toUtf8() << " ~ " << SWCharString(c.pattern).toUtf8();
    }
}

// Gives each test a new folder with seven files and two folders; the counts and lists expected
// below depend on exactly these entries.
class SFileSysFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/nqlib_fs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        for (const char* name : {"zxdb_one.so", "ZXDB_Two.so", "zxdb_three.dll", "other.so",
                                 "zxdb_four.so.1", "Readme.TXT", "b\xC3\xA4r.txt"}) {
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the next step.
            std::ofstream(m_dir + "/" + name) << "x";
        }
        ASSERT_EQ(mkdir((m_dir + "/zxdb_folder.so").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((m_dir + "/sub").c_str(), 0700), 0);
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + m_dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    SWCharString dir() const { return SWCharString::fromUtf8(m_dir); }

    // Starts from an empty array each time, because listDirectory appends. The success check is
    // inside, so an empty result means that nothing matched and not that the folder could not be
    // read.
    std::vector<SWCharString> list(const char16_t* pattern,
                                   SFileSys::Entries entries = SFileSys::Entries::Files) {
        SIArray<SWCharString> names;
        EXPECT_TRUE(SFileSys::listDirectory(dir(), pattern, names, entries));
        return names.items();
    }

    std::string m_dir;
};

TEST_F(SFileSysFolderTest, ListingsByPattern) {
    // A ".dll" pattern also finds the ".so" modules, sorted without regard to case; folders are
    // not files.
    EXPECT_EQ(list(u"zxdb_*.dll"),
              (std::vector<SWCharString>{u"zxdb_one.so", u"zxdb_three.dll", u"ZXDB_Two.so"}));
    // The widening goes one way only: a ".so" pattern does not bring in zxdb_three.dll.
    EXPECT_EQ(list(u"ZXDB_*.SO"), (std::vector<SWCharString>{u"zxdb_one.so", u"ZXDB_Two.so"}));
    EXPECT_EQ(list(u"*.txt"), (std::vector<SWCharString>{u"bär.txt", u"Readme.TXT"}));
    EXPECT_EQ(list(u"?ÄR.*"), (std::vector<SWCharString>{u"bär.txt"}));
    EXPECT_EQ(list(u"nothing*"), std::vector<SWCharString>{});
    EXPECT_EQ(list(u"*", SFileSys::Entries::Folders),
              (std::vector<SWCharString>{u"sub", u"zxdb_folder.so"}));
    // Seven files and two folders; the entries "." and ".." are not counted, and "sub" matches
    // without having a dot.
    EXPECT_EQ(list(u"*.*", SFileSys::Entries::All).size(), 9u);

    // A listing appends to what the array holds.
    SIArray<SWCharString> names;
    names.add(u"kept");
    EXPECT_TRUE(SFileSys::listDirectory(dir(), u"other.*", names));
    EXPECT_EQ(names.items(), (std::vector<SWCharString>{u"kept", u"other.so"}));

    // A missing folder, a path that is a file and an empty path all fail, and the size check below
    // shows that they leave the array as it was.
    EXPECT_FALSE(SFileSys::listDirectory(dir() + u"/missing", u"*", names));
    EXPECT_FALSE(SFileSys::listDirectory(dir() + u"/other.so", u"*", names));
    EXPECT_FALSE(SFileSys::listDirectory(u"", u"*", names));
    EXPECT_EQ(names.getSize(), 2u);
}

TEST_F(SFileSysFolderTest, FileAndFolderTests) {
    EXPECT_TRUE(SFileSys::exists(dir()));
    EXPECT_TRUE(SFileSys::isDirectory(dir()));
    EXPECT_TRUE(SFileSys::isDirectory(dir() + u"/"));
    EXPECT_FALSE(SFileSys::isFile(dir()));
    EXPECT_TRUE(SFileSys::isFile(dir() + u"/bär.txt"));
    EXPECT_FALSE(SFileSys::isDirectory(dir() + u"/bär.txt"));
    EXPECT_FALSE(SFileSys::exists(dir() + u"/BÄR.txt")); // the file system keeps case
    EXPECT_FALSE(SFileSys::exists(u""));
    ASSERT_EQ(symlink((m_dir + "/sub").c_str(), (m_dir + "/link").c_str()), 0);
    // The link is followed, so it counts as the folder it points to.
    EXPECT_TRUE(SFileSys::isDirectory(dir() + u"/link"));
}

TEST(SFileSysTest, TemporaryFolder) {
    const char* saved = std::getenv("TMPDIR");
    // Copied because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(SFileSys::getTempDirname(), u"/var/tmp/");
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(SFileSys::getTempDirname(), u"/var/tmp/");
    // An empty TMPDIR counts as unset; using it as it stands would give "/", the root.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(SFileSys::getTempDirname(), u"/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(SFileSys::getTempDirname(), u"/tmp/");
    if (saved) {
        setenv("TMPDIR", keep.c_str(), 1);
    }
}

// The extension starts at the last dot of the last path component, so "/a.b/c" has none,
// "archive.tar.gz" gives ".gz" and ".profile" is all extension. A drive needs a letter before the
// colon, so "1:/" stays in the folder. The separators stay with the folder and the dot with the
// extension, so the four parts joined in order give the path again.
TEST(SFileSysTest, SplitPath) {
    const struct {
        const char16_t* path;
        const char16_t *drive, *folder, *name, *ext;
    } cases[] = {
        {u"/opt/zx/bin/zxqe.so", u"", u"/opt/zx/bin/", u"zxqe", u".so"},
        {u"C:\\Program Files\\zx\\zxqe.dll", u"C:", u"\\Program Files\\zx\\", u"zxqe", u".dll"},
        {u"c:name.txt", u"c:", u"", u"name", u".txt"},
        {u"name", u"", u"", u"name", u""},
        {u"dir/", u"", u"dir/", u"", u""},
        {u"/a.b/c", u"", u"/a.b/", u"c", u""},
        {u"/x/archive.tar.gz", u"", u"/x/", u"archive.tar", u".gz"},
        {u"/x/.profile", u"", u"/x/", u"", u".profile"},
        {u"1:/x", u"", u"1:/", u"x", u""},
        {u"", u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        SWCharString drive, folder, name, ext;
        SFileSys::splitPath(c.path, &drive, &folder, &name, &ext);
        const std::string path = SWCharString(c.path).toUtf8();
        EXPECT_EQ(drive, c.drive) << path;
        EXPECT_EQ(folder, c.folder) << path;
        EXPECT_EQ(name, c.name) << path;
        EXPECT_EQ(ext, c.ext) << path;
        EXPECT_EQ(SFileSys::getDirectory(c.path), SWCharString(c.drive) + c.folder) << path;
        EXPECT_EQ(SFileSys::getFileName(c.path), SWCharString(c.name) + c.ext) << path;
    }
    SWCharString only;
    // Parts that are not wanted may be null.
    SFileSys::splitPath(u"/a/b.c", nullptr, nullptr, &only, nullptr);
    EXPECT_EQ(only, u"b");
}

// An empty path stays empty, since a slash would turn it into the root folder. A path ending in a
// backslash gets no second separator.
TEST(SFileSysTest, AppendSlashToDir) {
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"/opt/zx", u"/opt/zx/"},
        {u"/opt/zx/", u"/opt/zx/"},
        {u"C:\\zx\\", u"C:\\zx\\"},
        {u"", u""},
        {u"/", u"/"},
    };
    for (const auto& c : cases) {
        SWCharString dir(c.in);
        NQLib500::AppendSlashToDir(dir);
        EXPECT_EQ(dir, c.out) << SWCharString(c.in).toUtf8();
    }
}

} // namespace
