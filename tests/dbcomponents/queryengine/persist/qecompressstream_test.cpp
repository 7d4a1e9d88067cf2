// The compression layer: the zlib wrapper's counts and results, compressing whole streams, and
// the inflating reader over complete, truncated and damaged zlib streams.
#include "czlib.h"
#include "enginemodule.h"
#include "persisttesting.h"
#include "qecompressstream.h"
#include "qedecompressdatastream.h"
#include "qefiledatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"
#include "raisedtesting.h"

#include <gtest/gtest.h>

#define ZLIB_CONST
#include <zlib.h>

#include <optional>

namespace {

using zxtest::Bytes;
using zxtest::contents;
using zxtest::failureOf;
using zxtest::hexBytes;
using zxtest::pattern;
using zxtest::readAll;

// Text that compresses well, so that several windows come out of one input block.
Bytes text(size_t n) {
    const std::string line = "SELECT name, total FROM orders WHERE total > 100 ORDER BY name;\n";
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(line[i % line.size()] + (i / 4096) % 3);
    return bytes;
}

// zlib's own inflate of the data, independent of the engine's code; none when zlib refuses it
// or the stream does not end.
std::optional<Bytes> zlibInflate(const Bytes& data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = data.data();
    z.avail_in = uInt(data.size());
    Bytes out;
    BYTE buffer[4096];
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof(buffer);
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof(buffer) - z.avail_out));
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? std::optional<Bytes>(out) : std::nullopt;
}

class CompressionTest : public ::testing::Test {
protected:
    // CompressStream of the data from the position on.
    static Bytes compressed(Bytes data, int64_t from = 0) {
        QEMemoryDataStream source(data.data(), data.size(), 0);
        source.seek(from, QEDataStreamBase::kFromStart);
        QEMemoryDataStream destination(65536);
        EXPECT_EQ(CompressStream(source, destination, true, nullptr), S_OK);
        return contents(destination);
    }

    // What the inflating reader yields, read in pieces of the given size.
    static Bytes inflated(Bytes data, uint32_t piece) {
        QEMemoryDataStream source(data.data(), data.size(), 0);
        QEDecompressDataStream reader(source);
        return readAll(reader, piece);
    }

    zxtest::EngineModule module_;
};

TEST_F(CompressionTest, AnEmptySourceGivesACompleteStreamWithoutData) {
    EXPECT_EQ(compressed({}), hexBytes("78 5E 03 00 00 00 00 01"));
}

TEST_F(CompressionTest, TheSourceIsCompressedFromItsPosition) {
    const Bytes data = pattern(1000);
    EXPECT_EQ(zlibInflate(compressed(data, 400)), Bytes(data.begin() + 400, data.end()));
}

TEST_F(CompressionTest, EverySizeRoundTripsAndZlibReadsIt) {
    for (const size_t size : {size_t(0), size_t(1), size_t(64512), size_t(64513), size_t(200000)}) {
        for (const Bytes& data : {pattern(size), text(size)}) {
            const Bytes packed = compressed(data);
            EXPECT_EQ(zlibInflate(packed), data) << size;
            EXPECT_EQ(inflated(packed, 65536), data) << size;
            EXPECT_EQ(inflated(packed, 1000), data) << size;

            // The same routine inflates.
            QEMemoryDataStream source(const_cast<BYTE*>(packed.data()), packed.size(), 0);
            QEMemoryDataStream destination(65536);
            EXPECT_EQ(CompressStream(source, destination, false, nullptr), S_OK);
            EXPECT_EQ(contents(destination), data) << size;
        }
    }
}

TEST_F(CompressionTest, SeekingBackToTheStartReadsTheSameBytesAgain) {
    Bytes packed = compressed(text(150000));
    QEMemoryDataStream source(packed.data(), packed.size(), 0);
    QEDecompressDataStream reader(source);
    const Bytes first = readAll(reader, 7000);
    EXPECT_EQ(reader.seek(0, QEDataStreamBase::kFromStart), 0);
    EXPECT_EQ(readAll(reader, 65536), first);
    // Into the middle, from the start again.
    EXPECT_EQ(reader.seek(100000, QEDataStreamBase::kFromStart), 100000);
    EXPECT_EQ(readAll(reader), Bytes(first.begin() + 100000, first.end()));
    EXPECT_EQ(first, text(150000));
}

TEST_F(CompressionTest, APresetDictionaryFailsPromptly) {
    // A zlib header that asks for a dictionary (its id follows), then compressed data.
    Bytes data = hexBytes("78 BB 12 34 56 78");
    const Bytes rest = compressed(text(100));
    data.insert(data.end(), rest.begin() + 2, rest.end());
    QEMemoryDataStream source(data.data(), data.size(), 0);
    QEDecompressDataStream reader(source);
    BYTE buffer[100];
    EXPECT_EQ(failureOf([&] { reader.read(buffer, sizeof(buffer)); }), kQECompressionFailed);
    // Reading again fails again rather than waiting for more.
    EXPECT_EQ(failureOf([&] { reader.read(buffer, sizeof(buffer)); }), kQECompressionFailed);

    QEMemoryDataStream again(data.data(), data.size(), 0);
    QEMemoryDataStream destination(65536);
    EXPECT_EQ(CompressStream(again, destination, false, nullptr), kQECompressionFailed);
}

TEST_F(CompressionTest, TruncatedAndDamagedStreamsFailWhenRead) {
    const Bytes packed = compressed(pattern(200000));
    ASSERT_GT(packed.size(), 2 * 64512u);
    Bytes damaged = packed;
    damaged[5000] ^= 0xFF;
    Bytes badTrailer = packed;
    badTrailer.back() ^= 1;
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"nothing", {}},
        {"the header only", Bytes(packed.begin(), packed.begin() + 2)},
        {"one byte short", Bytes(packed.begin(), packed.end() - 1)},
        {"cut at the end of the first input block", Bytes(packed.begin(), packed.begin() + 64512)},
        {"cut one byte after it", Bytes(packed.begin(), packed.begin() + 64513)},
        {"cut at the end of the second", Bytes(packed.begin(), packed.begin() + 2 * 64512)},
        {"a damaged byte", damaged},
        {"a wrong checksum", badTrailer},
        {"not zlib at all", pattern(100)},
    };
    for (const auto& c : cases) {
        Bytes data = c.data;
        QEMemoryDataStream source(data.data(), data.size(), 0);
        std::optional<QEDecompressDataStream> reader;
        // Creating the reader reads nothing.
        EXPECT_EQ(failureOf([&] { reader.emplace(source); }), S_OK) << c.name;
        EXPECT_EQ(failureOf([&] { readAll(*reader); }), kQECompressionFailed) << c.name;

        QEMemoryDataStream again(data.data(), data.size(), 0);
        QEMemoryDataStream destination(65536);
        EXPECT_EQ(CompressStream(again, destination, false, nullptr), kQECompressionFailed)
            << c.name;
        EXPECT_EQ(zlibInflate(data), std::nullopt) << c.name;
    }
}

TEST_F(CompressionTest, FailuresAreRaisedForTheOwnerAndReturned) {
    QEFileDataStream closed;
    QEMemoryDataStream memory(65536);
    EXPECT_EQ(CompressStream(closed, memory, true, nullptr), kQECompressionFailed);
    const zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_TRUE(raised.present);
    EXPECT_EQ(raised.message, u"An error occured during data compression or decompression.");
    EXPECT_EQ(CompressStream(memory, closed, true, nullptr), kQECompressionFailed);

    // A source that announces more bytes than it gives.
    zxtest::CountingDataStream lying;
    lying.end = 10;
    EXPECT_EQ(CompressStream(lying, memory, true, nullptr), kQECompressionFailed);

    // The destination's own failure passes through.
    Bytes small(4);
    QEMemoryDataStream full(small.data(), small.size(), 0);
    Bytes data = pattern(100000);
    QEMemoryDataStream source(data.data(), data.size(), 0);
    EXPECT_EQ(CompressStream(source, full, true, nullptr), E_OUTOFMEMORY);
}

TEST(CZlibWrapper, CountsAndResults) {
    CZStream* state = nullptr;
    EXPECT_EQ(CZDeflateInit(state, 10), CZ_ERROR);
    EXPECT_EQ(CZDeflateInit(state, -2), CZ_ERROR);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(CZDeflateEnd(state), CZ_ERROR);
    EXPECT_EQ(CZInflateEnd(state), CZ_ERROR);

    const Bytes original = text(1000);
    Bytes packed(compressBound(uLong(original.size())));
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(compress2(packed.data(), &packedSize, original.data(), uLong(original.size()), 3),
              Z_OK);
    ASSERT_EQ(CZInflateInit(state), CZ_OK);
    Bytes output(original.size());
    uint16_t inputCount = uint16_t(packedSize);
    uint16_t space = 0;
    EXPECT_EQ(CZInflate(state, packed.data(), inputCount, output.data(), space), CZ_ERROR);

    // One byte of room: most of the input stays with the record, which then insists on the
    // count it holds.
    space = 1;
    EXPECT_EQ(CZInflate(state, packed.data(), inputCount, output.data(), space), CZ_OK);
    EXPECT_EQ(space, 0);
    ASSERT_GT(inputCount, 0);
    uint16_t wrongCount = uint16_t(inputCount - 1);
    space = uint16_t(output.size() - 1);
    EXPECT_EQ(CZInflate(state, packed.data(), wrongCount, output.data() + 1, space), CZ_ERROR);
    EXPECT_EQ(CZInflate(state, packed.data(), inputCount, output.data() + 1, space), CZ_STREAM_END);
    EXPECT_EQ(inputCount, 0);
    EXPECT_EQ(space, 0);
    EXPECT_EQ(output, original);
    EXPECT_EQ(CZInflateEnd(state), CZ_OK);
    EXPECT_EQ(state, nullptr);

    // A stream that asks for a preset dictionary is an error, not a stall.
    ASSERT_EQ(CZInflateInit(state), CZ_OK);
    Bytes dictionary = hexBytes("78 BB 12 34 56 78 4B 4C 4A 06 00");
    inputCount = uint16_t(dictionary.size());
    space = uint16_t(output.size());
    EXPECT_EQ(CZInflate(state, dictionary.data(), inputCount, output.data(), space), CZ_ERROR);
    EXPECT_EQ(CZInflateEnd(state), CZ_OK);

    // Deflating: no input and no finish does nothing; finishing ends the stream.
    ASSERT_EQ(CZDeflateInit(state, -1), CZ_OK);
    BYTE buffer[64];
    uint16_t none = 0;
    space = sizeof(buffer);
    EXPECT_EQ(CZDeflate(state, false, buffer, none, buffer, space), CZ_OK);
    EXPECT_EQ(space, sizeof(buffer));
    EXPECT_EQ(CZDeflate(state, true, buffer, none, buffer, space), CZ_STREAM_END);
    EXPECT_EQ(CZDeflateEnd(state), CZ_OK);
}

} // namespace
