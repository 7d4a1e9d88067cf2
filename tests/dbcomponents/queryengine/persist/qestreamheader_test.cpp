// The stream header: its bytes for each combination of layers, reading it back, headers of
// newer writers, and data without a header.
#include "enginemodule.h"
#include "persisttesting.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"
#include "qestreamheader.h"
#include "raisedtesting.h"

#include <gtest/gtest.h>

namespace {

using zxtest::Bytes;
using zxtest::hexBytes;

class QEStreamHeaderTest : public ::testing::Test {
protected:
    // The outputs start at values that a read of data without a header must change, so a flag or
    // length that ReadStreamHeader leaves unset fails the test.
    struct Header {
        HRESULT hr = E_FAIL;
        bool hasHeader = true;
        bool compressed = true;
        uint32_t uncompressedLength = 1;
        bool encrypted = true;
        BYTE iv[16] = {};
        int64_t positionAfter = -1;
    };

    static Bytes written(bool compressed, uint32_t length, bool encrypted, const BYTE* iv) {
        QEMemoryDataStream stream(256);
        EXPECT_EQ(WriteStreamHeader(nullptr, stream, compressed, length, encrypted, iv), S_OK);
        // Writing ends at the end of the header, so the data can follow without a seek.
        EXPECT_EQ(stream.tell(), stream.length());
        return Bytes(stream.getData(), stream.getData() + stream.length());
    }

    // Reads a header that begins at the given offset and records where the stream stands
    // afterwards, on failure too.
    static Header read(Bytes data, int64_t start = 0) {
        QEMemoryDataStream stream(data.data(), data.size(), 0);
        stream.seek(start, QEDataStreamBase::kFromStart);
        Header h;
        h.hr = ReadStreamHeader(nullptr, stream, h.hasHeader, h.compressed, h.uncompressedLength,
                                h.encrypted, h.iv);
        h.positionAfter = stream.tell();
        return h;
    }

    zxtest::EngineModule module_;
    // Sixteen different bytes, so a vector that is shifted or cut short does not compare equal.
    const BYTE iv_[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                          0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
};

// The numbers are big-endian. After four leading bytes come the format (2 bytes), the header's own
// length (4), the flags (4) and the uncompressed length (4), then two version bytes for each layer
// in use and the vector if encrypted. Compression alone gives 20 bytes (0x14), encryption alone 36
// (0x24), both 38 (0x26).
TEST_F(QEStreamHeaderTest, BytesOfEachLayerCombination) {
    const std::string ivHex = "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F";
    EXPECT_EQ(written(true, 0x01020304, false, nullptr),
              hexBytes("51 45 4E 47 01 00 00 00 00 14 00 00 00 01 01 02 03 04 01 00"));
    // Without compression the uncompressed length stays in the header as zero, but there is no
    // compression version.
    EXPECT_EQ(written(false, 0, true, iv_),
              hexBytes("51 45 4E 47 01 00 00 00 00 24 00 00 00 02 00 00 00 00 01 00 " + ivHex));
    EXPECT_EQ(written(true, 77, true, iv_),
              hexBytes("51 45 4E 47 01 00 00 00 00 26 00 00 00 03 00 00 00 4D 01 00 01 00 " +
                       ivHex));
    // With neither layer the version bytes and the vector drop out, which leaves the smallest
    // header.
    EXPECT_EQ(written(false, 0, false, nullptr).size(), MinimumHeaderLength);
}

TEST_F(QEStreamHeaderTest, ReadBackWithTheDataBehindIt) {
    Bytes data = written(true, 5000, true, iv_);
    // One byte of data behind the header; the read must stop in front of it, at 38.
    data.push_back(0xAA);
    const Header h = read(data);
    EXPECT_EQ(h.hr, S_OK);
    EXPECT_TRUE(h.hasHeader);
    EXPECT_TRUE(h.compressed);
    EXPECT_TRUE(h.encrypted);
    EXPECT_EQ(h.uncompressedLength, 5000u);
    EXPECT_EQ(std::memcmp(h.iv, iv_, 16), 0);
    EXPECT_EQ(h.positionAfter, 38);

    // The IV may be left out.
    QEMemoryDataStream stream(data.data(), data.size(), 0);
    bool has, compressed, encrypted;
    uint32_t length;
    // The vector's 16 bytes are passed over even when the caller does not ask for them, so the
    // position is again 38.
    EXPECT_EQ(ReadStreamHeader(nullptr, stream, has, compressed, length, encrypted, nullptr), S_OK);
    EXPECT_EQ(stream.tell(), 38);
}

TEST_F(QEStreamHeaderTest, AHeaderAtAnOffset) {
    QEMemoryDataStream stream(256);
    stream.writeInt32u(0xDEADBEEF);
    EXPECT_EQ(WriteStreamHeader(nullptr, stream, true, 9, false, nullptr), S_OK);
    Bytes data(stream.getData(), stream.getData() + stream.length());
    // The length field lies 9 bytes into the header, here at 4 + 9 = 13. It holds 20, the header's
    // own size, not the end position 24.
    EXPECT_EQ(data[13], 0x14);
    const Header h = read(data, 4);
    EXPECT_EQ(h.hr, S_OK);
    EXPECT_EQ(h.uncompressedLength, 9u);
    EXPECT_EQ(h.positionAfter, 24);
}

TEST_F(QEStreamHeaderTest, ALongerHeaderIsSkippedAndANewerFormatAccepted) {
    // Format 0x0200, length 30: twelve bytes of fields this reader does not know.
    Bytes data = hexBytes("51 45 4E 47 02 00 00 00 00 1E 00 00 00 01 00 00 00 10 01 00");
    // The bytes 1 to 10 bring the header from 20 to its stated 30. 0xBB and 0xCC lie behind it, so
    // the stream must stop at 30.
    data.insert(data.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xBB, 0xCC});
    const Header h = read(data);
    EXPECT_EQ(h.hr, S_OK);
    EXPECT_TRUE(h.hasHeader);
    EXPECT_TRUE(h.compressed);
    EXPECT_EQ(h.uncompressedLength, 16u);
    EXPECT_EQ(h.positionAfter, 30);
}

// A longer header can be skipped, but a layer of a newer version cannot be undone. The last two
// cases state 18 bytes where compression needs 20, and 20 where both layers need 38.
TEST_F(QEStreamHeaderTest, NewerLayerVersionsAndShortLengthsAreRefused) {
    const std::u16string message =
        u"Unable to load data saved in an incompatible format from a newer version.";
    const std::string ivHex = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    for (const std::string& hex : {
             // compression version 0x0101
             std::string("51 45 4E 47 01 00 00 00 00 14 00 00 00 01 00 00 00 10 01 01"),
             // encryption version 0x0101
             "51 45 4E 47 01 00 00 00 00 24 00 00 00 02 00 00 00 00 01 01" + ivHex,
             // a header length below the fields its flags announce
             std::string("51 45 4E 47 01 00 00 00 00 12 00 00 00 01 00 00 00 10 01 00"),
             "51 45 4E 47 01 00 00 00 00 14 00 00 00 03 00 00 00 10 01 00 01 00" + ivHex,
         }) {
        const Header h = read(hexBytes(hex));
        EXPECT_EQ(h.hr, kQENewerFormat) << hex;
        const zxtest::Raised raised = zxtest::takeRaised();
        EXPECT_TRUE(raised.present);
        // Compares the beginning only, so the raised text may go on after this sentence.
        EXPECT_EQ(raised.message.substr(0, message.size()), message) << hex;
    }
}

// Data without a header is no error: the call returns S_OK and puts the stream back where it was,
// so the caller can read the data from there. The cases are no bytes, too few bytes, a fourth byte
// that differs (48 for 47), and other data as long as a header.
TEST_F(QEStreamHeaderTest, ShortOrForeignDataIsLeftAtItsStart) {
    for (const std::string& hex : {std::string(""), std::string("51 45 4E"),
                                   std::string("51 45 4E 48 01 00"),
                                   std::string("00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                               "00 00 00")}) {
        // Three bytes in front make the start 3, so a reader that goes back to 0 is caught.
        Bytes data = hexBytes("99 98 97 " + hex);
        const Header h = read(data, 3);
        EXPECT_EQ(h.hr, S_OK) << hex;
        EXPECT_FALSE(h.hasHeader);
        EXPECT_FALSE(h.compressed);
        EXPECT_FALSE(h.encrypted);
        EXPECT_EQ(h.uncompressedLength, 0u);
        EXPECT_EQ(h.positionAfter, 3) << hex;
        const BYTE zeros[16] = {};
        EXPECT_EQ(std::memcmp(h.iv, zeros, 16), 0);
    }
}

TEST_F(QEStreamHeaderTest, TruncatedHeaderAndMissingVector) {
    // The four leading bytes match, so this counts as a header; it ends inside the length field
    // and the read fails instead of treating it as plain data.
    const Header h = read(hexBytes("51 45 4E 47 01 00 00 00"));
    EXPECT_EQ(h.hr, kQEEndOfData);
    EXPECT_TRUE(h.hasHeader);
    // Takes away what the failed read raised before the next call.
    zxtest::takeRaised();
    QEMemoryDataStream stream(64);
    EXPECT_EQ(WriteStreamHeader(nullptr, stream, false, 0, true, nullptr), E_POINTER);
    // The missing vector is noticed before the first byte is written, so the stream stays empty.
    EXPECT_EQ(stream.length(), 0);
}

} // namespace
