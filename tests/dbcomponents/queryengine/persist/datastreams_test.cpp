// The data streams over memory, files and IStreams, and the buffered stream in front of them:
// reading, writing and seeking, their failures, and the buffered window's edge cases.
#include "memoryistream.h"
#include "persisttesting.h"
#include "qebuffereddatastream.h"
#include "qefiledatastream.h"
#include "qeistreamdatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"
#include "tempfolder.h"

#include "atl/comptr.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using NQLib500::SWCharString;
using zxtest::Bytes;
using zxtest::failureOf;
using zxtest::pattern;
using zxtest::thrownBy;

// Test paths are UTF-8 std::string values, while the streams take their file names as
// SWCharString.
SWCharString wide(const std::string& path) { return SWCharString::fromUtf8(path); }

// Reads through the standard library instead of the streams under test, so an error made alike in
// their reading and writing would still show. A file that cannot be opened gives empty Bytes.
Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ---- memory

TEST(QEMemoryDataStream, ReadsWritesAndSeeks) {
    QEMemoryDataStream stream(16);
    const Bytes data = pattern(100);
    // 100 bytes in pieces of 7 make 14 full writes and a last one of 2 bytes at i = 98; std::min
    // keeps that one inside data.
    for (size_t i = 0; i < data.size(); i += 7)
        stream.write(data.data() + i, uint32_t(std::min<size_t>(7, data.size() - i)));
    EXPECT_EQ(stream.length(), 100);
    EXPECT_EQ(stream.tell(), 100);
    EXPECT_EQ(std::memcmp(stream.getData(), data.data(), 100), 0);

    EXPECT_EQ(stream.seek(3, QEDataStreamBase::kFromStart), 3);
    EXPECT_EQ(stream.seek(0, QEDataStreamBase::kFromEnd), 100);
    stream.seek(10, QEDataStreamBase::kFromStart);
    EXPECT_EQ(stream.seek(5, QEDataStreamBase::kFromCurrent), 15);
    uint8_t out[200];
    // From position 15 only 85 of the 100 bytes are left, so asking for 200 gives a short count
    // and no failure. The next read, at the end, gives 0.
    EXPECT_EQ(stream.read(out, 200), 85u);
    EXPECT_EQ(std::memcmp(out, data.data() + 15, 85), 0);
    EXPECT_EQ(stream.read(out, 1), 0u);
    EXPECT_TRUE(stream.isOpen());
    EXPECT_TRUE(stream.isBuffered());
}

TEST(QEMemoryDataStream, SeekFromTheEndGivesTheLengthWhateverThePosition) {
    QEMemoryDataStream stream(65536);
    const Bytes data = pattern(10);
    stream.write(data.data(), 10);
    // 25 lies past the 10 bytes written. Seeking there must not lengthen the stream, so the end is
    // still at 10.
    for (int64_t at : {0, 4, 10, 25}) {
        stream.seek(at, QEDataStreamBase::kFromStart);
        EXPECT_EQ(stream.seek(0, QEDataStreamBase::kFromEnd), 10) << at;
    }
}

TEST(QEMemoryDataStream, OverAnExistingBufferWithoutGrowth) {
    Bytes data = pattern(10);
    // With 0 as the last argument the stream works directly in data and cannot grow. It starts at
    // position 0 with all ten bytes readable.
    QEMemoryDataStream stream(data.data(), data.size(), 0);
    uint8_t out[10];
    EXPECT_EQ(stream.read(out, 10), 10u);
    EXPECT_EQ(std::memcmp(out, data.data(), 10), 0);
    // Within the buffer a write lands in it; past its end it is refused.
    stream.seek(2, QEDataStreamBase::kFromStart);
    const uint8_t x = 0xAB;
    stream.write(&x, 1);
    EXPECT_EQ(data[2], 0xAB);
    stream.seek(9, QEDataStreamBase::kFromStart);
    const uint8_t two[2] = {1, 2};
    // Two bytes from position 9 would end at 11, one past the buffer of 10.
    EXPECT_EQ(failureOf([&] { stream.write(two, 2); }), E_OUTOFMEMORY);
}

TEST(QEMemoryDataStream, OverAnExistingBufferGrowsIntoItsOwnBlock) {
    Bytes data = pattern(10);
    const Bytes original = data;
    // A last argument other than 0 lets the stream grow. Appending 30 bytes to 10 cannot fit in
    // data, so the stream has to carry the first ten over into a block of its own.
    QEMemoryDataStream stream(data.data(), data.size(), 4);
    stream.seek(0, QEDataStreamBase::kFromEnd);
    const Bytes more = pattern(30, 7);
    stream.write(more.data(), 30);
    EXPECT_EQ(stream.length(), 40);
    EXPECT_EQ(std::memcmp(stream.getData(), original.data(), 10), 0);
    EXPECT_EQ(std::memcmp(stream.getData() + 10, more.data(), 30), 0);
    // The caller's buffer keeps its old contents; after the growth only getData gives the current
    // ones.
    EXPECT_EQ(data, original);
}

TEST(QEMemoryDataStream, WriteAfterAPositionPastTheEndFillsTheGapWithZeros) {
    QEMemoryDataStream stream(8);
    const uint8_t a = 1, b = 2;
    stream.write(&a, 1);
    // One byte is stored, so a write at 5 leaves indexes 1 to 4 as the gap. They must read as
    // zeros, and the length becomes 6.
    stream.seek(5, QEDataStreamBase::kFromStart);
    stream.write(&b, 1);
    EXPECT_EQ(Bytes(stream.getData(), stream.getData() + stream.length()),
              (Bytes{1, 0, 0, 0, 0, 2}));
}

TEST(QEMemoryDataStream, Failures) {
    QEMemoryDataStream stream(16);
    uint8_t byte = 0;
    // The memory stream reports a null buffer as E_POINTER, whereas the file stream uses
    // E_INVALIDARG for the same mistake.
    EXPECT_EQ(failureOf([&] { stream.read(nullptr, 1); }), E_POINTER);
    EXPECT_EQ(failureOf([&] { stream.write(nullptr, 1); }), E_POINTER);
    EXPECT_EQ(failureOf([&] { stream.seek(0, 3); }), E_INVALIDARG);
    EXPECT_EQ(failureOf([&] { stream.seek(-1, QEDataStreamBase::kFromStart); }), E_INVALIDARG);
    // A count of 0 is no failure in either direction, and a read from an empty stream gives 0
    // bytes instead of throwing.
    EXPECT_EQ(stream.read(&byte, 0), 0u);
    EXPECT_EQ(stream.read(&byte, 1), 0u);
    stream.write(&byte, 0);
    EXPECT_EQ(stream.length(), 0);
}

TEST(QEMemoryDataStream, CloseEmptiesAndTheStreamCanBeUsedAgain) {
    QEMemoryDataStream stream(16);
    const Bytes data = pattern(20);
    stream.write(data.data(), 20);
    stream.close();
    EXPECT_EQ(stream.length(), 0);
    EXPECT_EQ(stream.tell(), 0);
    EXPECT_EQ(stream.getData(), nullptr);
    // After close the position is back at 0, so these 3 bytes are the whole contents and nothing
    // of the earlier 20 returns.
    stream.write(data.data(), 3);
    EXPECT_EQ(stream.length(), 3);
}

TEST(QEDataStreamBase, BigEndianHelpersAndTheWideTerminator) {
    QEMemoryDataStream stream(16);
    // The high byte goes first: 0x0102 is stored as 1, 2. The wide terminator adds two zero bytes,
    // which makes 8 in all.
    stream.writeInt16u(0x0102);
    stream.writeInt32u(0x03040506);
    stream.writeWideTerminator();
    EXPECT_EQ(Bytes(stream.getData(), stream.getData() + stream.length()),
              (Bytes{1, 2, 3, 4, 5, 6, 0, 0}));
    stream.seek(0, QEDataStreamBase::kFromStart);
    EXPECT_EQ(stream.readInt16u(), 0x0102);
    EXPECT_EQ(stream.readInt32u(), 0x03040506u);
    // At 7 of 8 only one byte is left. Unlike read, which would return a short count, the integer
    // helpers throw when they cannot get all their bytes.
    stream.seek(7, QEDataStreamBase::kFromStart);
    const auto failure = thrownBy([&] { stream.readInt16u(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->hr, kQEEndOfData);
    EXPECT_EQ(failure->resId, kQEEndOfDataMessage);
}

// ---- files

class QEFileDataStreamTest : public ::testing::Test {
protected:
    // Googletest builds a new fixture for each test, so every test has its own folder object. It
    // outlives the streams local to a test body.
    zxtest::TempFolder folder;
};

TEST_F(QEFileDataStreamTest, WritesReadsAndSeeks) {
    const std::string path = folder.file("data.bin");
    const Bytes data = pattern(1000);
    {
        // The block destroys this stream without a close, and the file must then hold all the
        // data.
        QEFileDataStream stream;
        EXPECT_FALSE(stream.isOpen());
        stream.openForWriting(wide(path), false);
        EXPECT_TRUE(stream.isOpen());
        EXPECT_FALSE(stream.isBuffered());
        stream.write(data.data(), 1000);
        EXPECT_EQ(stream.tell(), 1000);
        EXPECT_EQ(stream.length(), 1000);
        // A negative offset from the end is allowed as long as the result is not negative: 1000 -
        // 10 = 990. The read of 20 then finds 10 bytes, and it works although the file was opened
        // for writing.
        EXPECT_EQ(stream.seek(-10, QEDataStreamBase::kFromEnd), 990);
        uint8_t tail[20];
        EXPECT_EQ(stream.read(tail, 20), 10u);
        EXPECT_EQ(std::memcmp(tail, data.data() + 990, 10), 0);
    }
    EXPECT_EQ(fileBytes(path), data);

    QEFileDataStream stream;
    stream.openForReading(wide(path));
    stream.seek(100, QEDataStreamBase::kFromStart);
    // The offset counts from the 100 set just before, and the result is the absolute position,
    // 150.
    EXPECT_EQ(stream.seek(50, QEDataStreamBase::kFromCurrent), 150);
    uint8_t out[10];
    EXPECT_EQ(stream.read(out, 10), 10u);
    EXPECT_EQ(std::memcmp(out, data.data() + 150, 10), 0);
    EXPECT_EQ(stream.read(out, 0), 0u);
    EXPECT_EQ(stream.getFileName(), wide(path));
    // Read-only: a write fails.
    EXPECT_EQ(failureOf([&] { stream.write(out, 1); }), kQEFileWriteFailed);
    stream.close();
    EXPECT_FALSE(stream.isOpen());
    // Closed, it may be opened again.
    stream.openForReading(wide(path));
    EXPECT_EQ(stream.length(), 1000);
}

TEST_F(QEFileDataStreamTest, ReadingAStreamThatIsNotOpenNamesTheFile) {
    // Opening and closing first gives the stream a name to report. The name outlives close, so the
    // failure can carry it as its one message argument.
    QEFileDataStream stream;
    stream.openForWriting(wide(folder.file("named.bin")), true);
    stream.close();
    uint8_t byte;
    const auto failure = thrownBy([&] { stream.read(&byte, 1); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->hr, kQEFileOpenFailed);
    EXPECT_EQ(failure->resId, kQEFileOpenFailedMessage);
    ASSERT_EQ(failure->args.size(), 1u);
    EXPECT_EQ(failure->args[0], wide(folder.file("named.bin")));
    // A write to a closed stream reports the failed open too, not kQEFileWriteFailed, which is for
    // a file that is open but refuses the bytes.
    EXPECT_EQ(failureOf([&] { stream.write(&byte, 1); }), kQEFileOpenFailed);
}

TEST_F(QEFileDataStreamTest, OpenFailures) {
    const std::string path = folder.file("exists.bin");
    // The temporary ofstream is destroyed at the end of this statement, so the three bytes are in
    // the file before the stream tries to open it.
    std::ofstream(path) << "abc";
    QEFileDataStream stream;
    // Without overwrite the file must be new.
    EXPECT_EQ(failureOf([&] { stream.openForWriting(wide(path), false); }), kQEFileOpenFailed);
    EXPECT_EQ(failureOf([&] { stream.openForReading(wide(folder.file("missing.bin"))); }),
              kQEFileOpenFailed);
    // Overwriting covers the file only: the missing parent folders are not created. The failed
    // opens leave the stream closed, and the same object opens normally below.
    EXPECT_EQ(failureOf([&] { stream.openForWriting(wide(folder.file("no/such/dir")), true); }),
              kQEFileOpenFailed);
    // With overwrite it is truncated.
    stream.openForWriting(wide(path), true);
    EXPECT_EQ(stream.length(), 0);
    // An open stream cannot be opened again.
    EXPECT_EQ(failureOf([&] { stream.openForReading(wide(path)); }), kQEFileOpenFailed);
}

TEST_F(QEFileDataStreamTest, ArgumentFailures) {
    QEFileDataStream stream;
    stream.openForWriting(wide(folder.file("args.bin")), true);
    EXPECT_EQ(failureOf([&] { stream.read(nullptr, 1); }), E_INVALIDARG);
    EXPECT_EQ(failureOf([&] { stream.write(nullptr, 1); }), E_INVALIDARG);
    EXPECT_EQ(failureOf([&] { stream.seek(0, 7); }), E_INVALIDARG);
    // A negative position in a file comes back as kQEFileWriteFailed, while the memory and
    // buffered streams answer E_INVALIDARG.
    EXPECT_EQ(failureOf([&] { stream.seek(-5, QEDataStreamBase::kFromStart); }),
              kQEFileWriteFailed);
    stream.close();
    // On a closed stream length and tell report kQEFileAccessFailed, unlike read and write, which
    // report kQEFileOpenFailed.
    EXPECT_EQ(failureOf([&] { stream.length(); }), kQEFileAccessFailed);
    EXPECT_EQ(failureOf([&] { stream.tell(); }), kQEFileAccessFailed);
}

TEST_F(QEFileDataStreamTest, TemporaryFilesAreNewPrivateAndUnique) {
    // Empty prefix and suffix are allowed. The call creates the file as well as choosing its name,
    // so the second call in the same folder finds the first name taken.
    const SWCharString first = QEFileDataStream::createTempFile(wide(folder.path()), u"", u"");
    const SWCharString second =
        QEFileDataStream::createTempFile(wide(folder.path()), u"qe", u".tmp");
    EXPECT_NE(first, second);
    for (const SWCharString& name : {first, second}) {
        // The keyword struct is needed because the function stat has the same name as the type.
        struct stat status {};
        ASSERT_EQ(::stat(name.toUtf8().c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // The mask removes the file type bits; 0600 leaves reading and writing to the owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(status.st_size, 0);
        EXPECT_EQ(std::filesystem::path(name.toUtf8()).parent_path(),
                  std::filesystem::path(folder.path()));
    }
    const std::string name = std::filesystem::path(second.toUtf8()).filename();
    // Searching backwards from index 0 can match only at the very start, so this tests the prefix.
    EXPECT_EQ(name.rfind("qe", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    // The save chain then opens it for writing.
    QEFileDataStream stream;
    stream.openForWriting(first, true);
    stream.writeInt32u(1);
    stream.close();
    struct stat status {};
    ASSERT_EQ(::stat(first.toUtf8().c_str(), &status), 0);
    // Opening with overwrite empties the existing file but must leave its permissions as
    // createTempFile set them.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(QEFileDataStreamTest, TemporaryFileInTheSystemFolderAndFailure) {
    // The value is copied because setenv may invalidate the pointer getenv returned. hadTmp tells
    // an unset variable from an empty one, which saved alone cannot.
    const std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    const bool hadTmp = getenv("TMPDIR") != nullptr;
    setenv("TMPDIR", folder.path().c_str(), 1);
    // An empty folder name selects the system's temporary folder, here the one TMPDIR names. The
    // variable belongs to the whole process, so it is put back before the results are checked.
    const SWCharString made = QEFileDataStream::createTempFile(u"", u"", u"");
    if (hadTmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(std::filesystem::path(made.toUtf8()).parent_path(),
              std::filesystem::path(folder.path()));
    EXPECT_EQ(failureOf([&] {
                  QEFileDataStream::createTempFile(wide(folder.file("missing")), u"", u"");
              }),
              E_UNEXPECTED);
}

// ---- IStream

TEST(QEIStreamDataStream, ReadRepeatsUntilTheCountOrTheEnd) {
    const Bytes data = pattern(100);
    CComPtr<zxtest::MemoryIStream> com;
    // Attach takes over the reference from create without adding one. The count is therefore 2
    // once the stream holds its own, and 1 again after close.
    com.Attach(zxtest::MemoryIStream::create(data));
    // At 3 bytes a call, the read of 60 needs 20 calls on the IStream. A stream that took the
    // first short count for the end would return 3.
    com->maxRead = 3;
    QEIStreamDataStream stream(com);
    EXPECT_EQ(com->refCount(), 2u);
    uint8_t out[150];
    EXPECT_EQ(stream.read(out, 60), 60u);
    EXPECT_EQ(stream.read(out + 60, 90), 40u);
    EXPECT_EQ(std::memcmp(out, data.data(), 100), 0);
    EXPECT_EQ(stream.read(out, 5), 0u);
    EXPECT_EQ(stream.tell(), 100);
    EXPECT_EQ(stream.length(), 100);
    // STATFLAG_NONAME asks Stat to leave out the name, which the caller would otherwise have to
    // free.
    EXPECT_EQ(com->lastStatFlags, DWORD(STATFLAG_NONAME));
    EXPECT_TRUE(stream.isOpen());
    EXPECT_FALSE(stream.isBuffered());
    stream.close();
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(com->refCount(), 1u);
    EXPECT_EQ(failureOf([&] { stream.read(out, 1); }), E_POINTER);
}

TEST(QEIStreamDataStream, WritesAndSeeks) {
    CComPtr<zxtest::MemoryIStream> com;
    com.Attach(zxtest::MemoryIStream::create());
    QEIStreamDataStream stream(com);
    const Bytes data = pattern(10);
    stream.write(data.data(), 10);
    // Nothing is held back: the bytes are in the IStream without a flush.
    EXPECT_EQ(com->bytes, data);
    EXPECT_EQ(stream.seek(-4, QEDataStreamBase::kFromEnd), 6);
    EXPECT_EQ(stream.seek(2, QEDataStreamBase::kFromCurrent), 8);
    EXPECT_EQ(stream.seek(1, QEDataStreamBase::kFromStart), 1);
}

TEST(QEIStreamDataStream, FailuresCarryTheStreamsResult) {
    CComPtr<zxtest::MemoryIStream> com;
    com.Attach(zxtest::MemoryIStream::create(pattern(10)));
    QEIStreamDataStream stream(com);
    uint8_t out[10];
    struct Case {
        uint32_t call;
        std::function<void()> action;
    };
    // Each case names the call that fails. In the last one, 2 bytes a call give 4 bytes before the
    // third call fails, and the read must throw instead of returning those 4.
    for (const Case& c : {Case{1, [&] { stream.read(out, 5); }},
                          Case{1, [&] { stream.write(out, 5); }},
                          Case{1, [&] { stream.tell(); }},
                          Case{1, [&] { stream.length(); }},
                          Case{3, [&] { stream.read(out, 10); }}}) {
        // The case before has moved the counter and the position, so both are reset to make the
        // call numbers count from this action.
        com->calls = 0;
        com->maxRead = 2;
        com->position = 0;
        com->failAtCall = c.call;
        com->failure = STG_E_READFAULT;
        EXPECT_EQ(failureOf(c.action), STG_E_READFAULT);
    }
    // Calls are counted from 1, so 0 lets every call through again.
    com->failAtCall = 0;
    com->seekable = false;
    EXPECT_EQ(failureOf([&] { stream.tell(); }), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(failureOf([&] { stream.read(nullptr, 1); }), E_POINTER);

    // A null IStream is accepted by the constructor; each operation then fails with E_POINTER, as
    // after close.
    QEIStreamDataStream none(nullptr);
    EXPECT_FALSE(none.isOpen());
    EXPECT_EQ(failureOf([&] { none.read(out, 1); }), E_POINTER);
    EXPECT_EQ(failureOf([&] { none.write(out, 1); }), E_POINTER);
    EXPECT_EQ(failureOf([&] { none.seek(0, 0); }), E_POINTER);
    EXPECT_EQ(failureOf([&] { none.length(); }), E_POINTER);
}

// ---- buffered

TEST(QEBufferedDataStream, OverAnEmptyStream) {
    // The inner stream has to be declared first, here and below: the buffered stream's destructor
    // still writes to it.
    QEMemoryDataStream inner(65536);
    QEBufferedDataStream stream(inner, 65536);
    uint8_t out[4];
    EXPECT_EQ(stream.read(out, 4), 0u);
    EXPECT_EQ(stream.length(), 0);
    const Bytes data = pattern(10);
    stream.write(data.data(), 10);
    // The length includes bytes that are only in the window. The inner stream stays at 0 until
    // flush.
    EXPECT_EQ(stream.length(), 10);
    EXPECT_EQ(inner.length(), 0);
    stream.flush();
    EXPECT_EQ(inner.length(), 10);
    EXPECT_TRUE(stream.isOpen());
    EXPECT_TRUE(stream.isBuffered());
}

TEST(QEBufferedDataStream, ASmallWindowIsRaisedTo256Bytes) {
    QEMemoryDataStream inner(65536);
    QEBufferedDataStream stream(inner, 100);
    EXPECT_EQ(stream.getBufferSize(), 256u);
    const Bytes data = pattern(256);
    // 256 bytes fill the window exactly and stay there. The next byte finds no room, so the full
    // window is written and that byte alone remains buffered.
    stream.write(data.data(), 256);
    EXPECT_EQ(inner.length(), 0);
    stream.write(data.data(), 1);
    EXPECT_EQ(inner.length(), 256);
}

TEST(QEBufferedDataStream, OneLargeReadEqualsManySmallOnes) {
    const Bytes data = pattern(300000);
    // The cast is needed because the constructor takes a writable pointer. The test only reads, so
    // data stays unchanged.
    QEMemoryDataStream inner(const_cast<uint8_t*>(data.data()), data.size(), 0);
    Bytes large(200000);
    {
        QEBufferedDataStream stream(inner, 65536);
        uint8_t first[5];
        // These 5 bytes make the large read start inside a filled window. It must join the rest of
        // the window to what follows, over a length of more than three windows.
        ASSERT_EQ(stream.read(first, 5), 5u);
        ASSERT_EQ(stream.read(large.data(), 200000), 200000u);
        EXPECT_EQ(stream.tell(), 200005);
        uint8_t after[3];
        ASSERT_EQ(stream.read(after, 3), 3u);
        EXPECT_EQ(std::memcmp(after, data.data() + 200005, 3), 0);
    }
    EXPECT_EQ(std::memcmp(large.data(), data.data() + 5, 200000), 0);
    // A buffered stream starts where its inner stream stands, and the one above has moved it.
    inner.seek(0, QEDataStreamBase::kFromStart);
    QEBufferedDataStream stream(inner, 65536);
    Bytes small(300000);
    size_t done = 0;
    // The piece sizes run from 1 to 13 and start over (13 % 13 + 1 = 1), so reads meet the
    // window's end at varying offsets. Both buffers hold 300000 bytes, so the last piece cannot
    // overrun small.
    for (uint32_t piece = 1; done < small.size(); piece = piece % 13 + 1) {
        const uint32_t n = stream.read(small.data() + done, piece);
        if (n == 0)
            break;
        done += n;
    }
    EXPECT_EQ(done, data.size());
    EXPECT_EQ(small, data);
}

TEST(QEBufferedDataStream, LargeAndSmallWritesReachTheInnerStream) {
    const Bytes data = pattern(200003);
    // The first write is empty, a single byte, exactly one window, or more than a window. What
    // remains is larger than the window each time, for example 200003 - 65536 = 134467.
    for (uint32_t firstPiece : {0u, 1u, 65536u, 70000u}) {
        QEMemoryDataStream inner(65536);
        {
            QEBufferedDataStream stream(inner, 65536);
            stream.write(data.data(), firstPiece);
            stream.write(data.data() + firstPiece, uint32_t(data.size() - firstPiece));
        }
        ASSERT_EQ(inner.length(), int64_t(data.size())) << firstPiece;
        EXPECT_EQ(std::memcmp(inner.getData(), data.data(), data.size()), 0) << firstPiece;
    }
}

TEST(QEBufferedDataStream, OverwritingInsideExistingDataAndReadingOn) {
    const Bytes data = pattern(1000);
    // The small window holds only part of the 1000 bytes, so it must move during the test; the
    // large one can hold them all.
    for (uint32_t window : {256u, 65536u}) {
        QEMemoryDataStream inner(4096);
        inner.write(data.data(), 1000);
        inner.seek(0, QEDataStreamBase::kFromStart);
        Bytes expected = data;
        QEBufferedDataStream stream(inner, window);
        uint8_t out[300];
        ASSERT_EQ(stream.read(out, 300), 300u);
        const Bytes patch = pattern(20, 9);
        // Reading and writing share one position: the patch covers 300 to 319, and the next read
        // goes on at 320.
        stream.write(patch.data(), 20);
        std::copy(patch.begin(), patch.end(), expected.begin() + 300);
        ASSERT_EQ(stream.read(out, 100), 100u);
        EXPECT_EQ(std::memcmp(out, expected.data() + 320, 100), 0);
        // Back into an earlier part and forward past the end.
        stream.seek(10, QEDataStreamBase::kFromStart);
        stream.write(patch.data(), 5);
        std::copy(patch.begin(), patch.begin() + 5, expected.begin() + 10);
        // Overwriting has not changed the length, so the end is still 1000. The two bytes written
        // there make it 1002.
        EXPECT_EQ(stream.seek(0, QEDataStreamBase::kFromEnd), 1000);
        stream.write(patch.data(), 2);
        expected.insert(expected.end(), patch.begin(), patch.begin() + 2);
        // Closing writes the window but leaves the inner stream open, since closing a memory
        // stream would have dropped the data compared below.
        stream.close();
        EXPECT_EQ(stream.tell(), 0);
        EXPECT_EQ(Bytes(inner.getData(), inner.getData() + inner.length()), expected) << window;
    }
}

TEST(QEBufferedDataStream, SeekingInsideTheWindowAndItsEnd) {
    QEMemoryDataStream inner(65536);
    QEBufferedDataStream stream(inner, 256);
    const Bytes data = pattern(100);
    stream.write(data.data(), 100);
    EXPECT_EQ(stream.seek(40, QEDataStreamBase::kFromStart), 40);
    EXPECT_EQ(inner.length(), 0);
    // The end of the buffered bytes still counts as inside the window, so this seek writes nothing
    // either.
    EXPECT_EQ(stream.seek(100, QEDataStreamBase::kFromStart), 100);
    EXPECT_EQ(inner.length(), 0);
    EXPECT_EQ(stream.seek(-30, QEDataStreamBase::kFromCurrent), 70);
    uint8_t out[30];
    EXPECT_EQ(stream.read(out, 30), 30u);
    EXPECT_EQ(std::memcmp(out, data.data() + 70, 30), 0);
    // Outside the window: written first.
    EXPECT_EQ(stream.seek(500, QEDataStreamBase::kFromStart), 500);
    // The 100 bytes had to be written before the window could move to 500, or they would be lost.
    // The length stays 100, because a seek alone adds nothing.
    EXPECT_EQ(inner.length(), 100);
    EXPECT_EQ(stream.length(), 100);
    EXPECT_EQ(failureOf([&] { stream.seek(-1, QEDataStreamBase::kFromStart); }), E_INVALIDARG);
    EXPECT_EQ(failureOf([&] { stream.seek(0, 9); }), E_INVALIDARG);
}

TEST(QEBufferedDataStream, StartsAtTheInnerStreamsPosition) {
    const Bytes data = pattern(50);
    QEMemoryDataStream inner(const_cast<uint8_t*>(data.data()), data.size(), 0);
    inner.seek(20, QEDataStreamBase::kFromStart);
    QEBufferedDataStream stream(inner, 256);
    EXPECT_EQ(stream.tell(), 20);
    uint8_t out[5];
    ASSERT_EQ(stream.read(out, 5), 5u);
    EXPECT_EQ(std::memcmp(out, data.data() + 20, 5), 0);
}

TEST(QEBufferedDataStream, OverEveryKindOfStream) {
    const Bytes data = pattern(150000);
    zxtest::TempFolder folder;
    // The contents come through a callback because they are complete only after the buffered
    // stream is destroyed, and a memory stream may have moved its block by then.
    auto check = [&](QEDataStreamBase& inner, const std::function<Bytes()>& written) {
        {
            QEBufferedDataStream stream(inner, 65536);
            // 1000 does not divide the window size: the piece from 65000 to 66000 crosses the
            // first window's end at 65536.
            for (size_t i = 0; i < data.size(); i += 1000)
                stream.write(data.data() + i, uint32_t(std::min<size_t>(1000, data.size() - i)));
            stream.seek(0, QEDataStreamBase::kFromStart);
            Bytes back(data.size());
            ASSERT_EQ(stream.read(back.data(), uint32_t(back.size())), data.size());
            EXPECT_EQ(back, data);
        }
        EXPECT_EQ(written(), data);
    };
    QEMemoryDataStream memory(65536);
    check(memory, [&] { return Bytes(memory.getData(), memory.getData() + memory.length()); });
    QEFileDataStream file;
    file.openForWriting(wide(folder.file("b.bin")), true);
    // The file stream is still open here; it buffers nothing itself, so a second reader sees all
    // the bytes.
    check(file, [&] { return fileBytes(folder.file("b.bin")); });
    CComPtr<zxtest::MemoryIStream> com;
    com.Attach(zxtest::MemoryIStream::create());
    com->maxRead = 1000;
    QEIStreamDataStream istream(com);
    check(istream, [&] { return com->bytes; });
}

TEST(QEBufferedDataStream, PositionsBeyondFourGigabytes) {
    zxtest::TempFolder folder;
    QEFileDataStream file;
    file.openForWriting(wide(folder.file("sparse.bin")), true);
    // The cast comes before the shift because 5 << 30 does not fit in a 32-bit int. The result,
    // 5368709120, is above 2^32 and would show a position cut to 32 bits.
    const int64_t far = int64_t(5) << 30;
    file.seek(far, QEDataStreamBase::kFromStart);
    QEBufferedDataStream stream(file, 65536);
    EXPECT_EQ(stream.tell(), far);
    const Bytes data = pattern(100);
    try {
        stream.write(data.data(), 100);
        // Flushing inside the try brings a refusal by the file system out here, where it skips the
        // test.
        stream.flush();
    } catch (const QEException&) {
        GTEST_SKIP() << "the file system holds no file this large";
    }
    EXPECT_EQ(stream.tell(), far + 100);
    EXPECT_EQ(stream.length(), far + 100);
    stream.seek(far + 10, QEDataStreamBase::kFromStart);
    uint8_t out[10];
    ASSERT_EQ(stream.read(out, 10), 10u);
    EXPECT_EQ(std::memcmp(out, data.data() + 10, 10), 0);
}

TEST(QEBufferedDataStream, ADestructorWritesTheWindow) {
    QEMemoryDataStream inner(65536);
    const Bytes data = pattern(30);
    {
        QEBufferedDataStream stream(inner, 65536);
        // Neither flush nor close is called, so only the end of the block can bring these bytes to
        // the inner stream.
        stream.write(data.data(), 30);
    }
    EXPECT_EQ(inner.length(), 30);
}

} // namespace
