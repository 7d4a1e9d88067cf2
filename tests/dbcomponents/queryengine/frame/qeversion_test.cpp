// The version functions: the engine's own version from its module's version block (here the
// test program's, which carries the same block), and the version of any file.
#include "enginemodule.h"
#include "qeversion.h"

#include "tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using NQLib500::SWCharString;

// Checks the engine's version as text, as two packed DWORDs and as four separate parts, each
// against the same ZX_TEST_VERSION numbers. The fixture's EngineModule is built before each test
// body and destroyed after it, so the version functions run while the module object exists. The
// engine's own version and the version read from the module's path must agree, and a file that
// yields no version must fail without touching the caller's data.
class QEVersionTest : public ::testing::Test {
protected:
    zxtest::EngineModule module_;
};

TEST_F(QEVersionTest, TheEngineVersionComesFromTheModulesVersionBlock) {
    const std::string expected =
        std::to_string(ZX_TEST_VERSION_MAJOR) + "." + std::to_string(ZX_TEST_VERSION_MINOR) + "." +
        std::to_string(ZX_TEST_VERSION_BUILD) + "." + std::to_string(ZX_TEST_VERSION_REVISION);
    EXPECT_EQ(expected, GetQEVersionString().toUtf8());
    EXPECT_EQ(expected, GetQEVersionString().toUtf8()) << "the cached string";
    // Pins the major number itself, since the comparisons above would hold for whatever the macros
    // say.
    EXPECT_EQ("13", expected.substr(0, 2));

    DWORD ms = 1, ls = 1;
    ASSERT_EQ(S_OK, GetQEFileVersion(ms, ls));
    // The major number fills the high word: 13 and 2 would give 13 * 65536 + 2 = 851970.
    EXPECT_EQ(DWORD(ZX_TEST_VERSION_MAJOR) << 16 | ZX_TEST_VERSION_MINOR, ms);
    EXPECT_EQ(DWORD(ZX_TEST_VERSION_BUILD) << 16 | ZX_TEST_VERSION_REVISION, ls);
}

TEST_F(QEVersionTest, ReadingTheVersionOfAFile) {
    SWCharString program;
    char16_t path[4096] = {};
    ASSERT_GT(GetModuleFileNameW(module_.instance(), path, 4096), 0u);
    program = path;

    QEFileVersionParts parts;
    ASSERT_EQ(S_OK, GetFileVersionParts(program.c_str(), parts));
    EXPECT_EQ(ZX_TEST_VERSION_MAJOR, parts.major);
    EXPECT_EQ(ZX_TEST_VERSION_MINOR, parts.minor);
    EXPECT_EQ(ZX_TEST_VERSION_BUILD, parts.build);
    EXPECT_EQ(ZX_TEST_VERSION_REVISION, parts.revision);
    EXPECT_EQ(GetQEVersionString().view(), FormatVersionString(program.c_str()).view());
}

TEST_F(QEVersionTest, AFileWithoutVersionInformationIsAFailureNotZeros) {
    zxtest::TempFolder folder;
    const std::string text = folder.file("notes.txt");
    std::ofstream(text) << "no version block here";
    const std::u16string textPath = SWCharString::fromUtf8(text).str();
    const std::u16string missing = SWCharString::fromUtf8(folder.file("missing.so")).str();

    for (const std::u16string& file : {textPath, missing}) {
        QEFileVersionParts parts;
        parts.major = 7;
        EXPECT_EQ(E_FAIL, GetFileVersionParts(file.c_str(), parts));
        EXPECT_EQ(7, parts.major) << "the parts are left alone";
        EXPECT_TRUE(FormatVersionString(file.c_str()).isEmpty());
    }
}

} // namespace
