// The intermediate stream of the save chain: in memory within its bound, in a nameless file of
// its folder beyond it, the same bytes either way.
#include "persisttesting.h"
#include "qepersisterrors.h"
#include "qespilldatastream.h"
#include "tempfolder.h"

#include "win/utf.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using zxtest::Bytes;

class SpillTest : public ::testing::Test {
protected:
    // The bound is static, so a test's small value would otherwise carry over to the next test.
    // TheBoundDecidesWhereTheBytesAre expects 64 MiB before it sets a bound.
    void TearDown() override { QESpillDataStream::setMemoryBoundForTesting(0); }
    NQLib500::SWCharString folder() const {
        return NQLib500::SWCharString(zx::toUtf16(folder_.path()));
    }
    // Counts this process's descriptors that point into the folder. A file without a name there
    // still shows the folder's path in its link target, so it is found here though a directory
    // listing misses it.
    size_t openFiles() const {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            // A link that cannot be read gives an empty path, which does not match the folder.
            std::error_code ignored;
            // A prefix test; the added slash keeps a folder whose name merely begins with this one
            // from matching.
            if (std::filesystem::read_symlink(entry.path(), ignored).string().rfind(
                    folder_.path() + "/", 0) == 0)
                ++n;
        }
        return n;
    }
    zxtest::TempFolder folder_;
};

TEST_F(SpillTest, TheBoundDecidesWhereTheBytesAre) {
    EXPECT_EQ(QESpillDataStream::memoryBound(), 64u << 20);
    QESpillDataStream::setMemoryBoundForTesting(1000);
    const Bytes data = zxtest::pattern(5000);
    QESpillDataStream stream(folder());
    // Exactly the bound: 1000 bytes stay in memory, and the next single byte moves the stream to a
    // file.
    stream.write(data.data(), 1000);
    EXPECT_FALSE(stream.isSpilled());
    EXPECT_EQ(openFiles(), 0u);
    stream.write(data.data() + 1000, 1);
    EXPECT_TRUE(stream.isSpilled());
    EXPECT_EQ(openFiles(), 1u);
    // One descriptor is open while the folder lists nothing, so the file has no name and leaves
    // nothing behind to delete.
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
    stream.write(data.data() + 1001, uint32_t(data.size() - 1001));
    EXPECT_EQ(stream.length(), 5000);
    EXPECT_EQ(stream.tell(), 5000);
    // Rewritten in the middle and read back whole.
    const uint8_t patch[3] = {1, 2, 3};
    // The patch replaces bytes 10 to 12 of the spilled data and must not change the length.
    stream.seek(10, QEDataStreamBase::kFromStart);
    stream.write(patch, 3);
    stream.seek(0, QEDataStreamBase::kFromStart);
    Bytes expected = data;
    std::copy(patch, patch + 3, expected.begin() + 10);
    EXPECT_EQ(zxtest::readAll(stream, 777), expected);
    stream.close();
    EXPECT_EQ(openFiles(), 0u);
    EXPECT_EQ(stream.length(), 0);
    EXPECT_FALSE(stream.isSpilled());
}

TEST_F(SpillTest, ASeekBeyondTheBoundSpillsOnTheNextWrite) {
    QESpillDataStream::setMemoryBoundForTesting(100);
    QESpillDataStream stream(folder());
    const uint8_t byte = 7;
    // The seek alone writes nothing. The byte at 200 then makes the length 201, over the bound of
    // 100, and the gap before it reads as zeros.
    stream.seek(200, QEDataStreamBase::kFromStart);
    stream.write(&byte, 1);
    EXPECT_TRUE(stream.isSpilled());
    EXPECT_EQ(stream.length(), 201);
    stream.seek(0, QEDataStreamBase::kFromStart);
    const Bytes back = zxtest::readAll(stream);
    ASSERT_EQ(back.size(), 201u);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[200], 7);
}

TEST_F(SpillTest, AFolderThatTakesNoFile) {
    QESpillDataStream::setMemoryBoundForTesting(10);
    QESpillDataStream stream(NQLib500::SWCharString(zx::toUtf16(folder_.file("missing"))));
    const Bytes data = zxtest::pattern(100);
    stream.write(data.data(), 10);
    // Ten bytes fill the bound, so the eleventh needs a file, and that cannot be made in a folder
    // that does not exist.
    EXPECT_EQ(zxtest::failureOf([&] { stream.write(data.data(), 1); }), kQEFileOpenFailed);
    // The bytes so far are still there.
    EXPECT_EQ(stream.length(), 10);
}

} // namespace
