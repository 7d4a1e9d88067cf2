// The decoding reader's windows, positions, restarts and its guards against decoders that make
// no progress, through test decoders.
#include "persisttesting.h"
#include "qefowardreaderdatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using zxtest::Bytes;
using zxtest::failureOf;

// All three test decoders return this from decoderError, so a test that sees it knows that the
// failure was reported through that hook.
constexpr HRESULT kTestDecoderFailed = ZX_HR(0x80049ABCu);

// XORs every byte with 0x5A; finished once the input has ended and is used up.
class XorReader final : public QEFowardReaderDataStream {
public:
    explicit XorReader(QEDataStreamBase& source) : QEFowardReaderDataStream(source) {}
    // Closing happens here, while the object is still an XorReader. During the base destructor a
    // virtual call would no longer reach this class's closeDecoder.
    ~XorReader() override { close(); }

    // Counts the openings, which shows that construction opens nothing and that a restart opens
    // the decoder a second time.
    int opened = 0;
    int closed = 0;

protected:
    void openDecoder() override { ++opened; }
    void closeDecoder() override { ++closed; }
    // Each call handles the smaller of the input left and the output room, so it returns with at
    // least one of the two used up. The base class then has a reason to refill the input or hand
    // out the output.
    void decodeNextBlock() override {
        const uint16_t n = std::min(nInputBytesLeftToProcess, nFreeBytesInOutputBuffer);
        // Both counters run down to the end of their window, so the next byte is found by going
        // back from the end: with 100 input bytes left, it lies 100 before inputEnd().
        const BYTE* in = inputEnd() - nInputBytesLeftToProcess;
        BYTE* out = outputEnd() - nFreeBytesInOutputBuffer;
        for (uint16_t i = 0; i < n; ++i)
            out[i] = BYTE(in[i] ^ 0x5A);
        // n is at most either counter, so neither subtraction can drop below zero and wrap around
        // in 16 bits.
        nInputBytesLeftToProcess = uint16_t(nInputBytesLeftToProcess - n);
        nFreeBytesInOutputBuffer = uint16_t(nFreeBytesInOutputBuffer - n);
        // The end of the input is not enough by itself: when the output window fills first, bytes
        // are still waiting and another call must decode them.
        if (endOfInput && nInputBytesLeftToProcess == 0)
            finishedProcessingInput = true;
    }
    QEException decoderError() const override { return QEException(kTestDecoderFailed); }
};

// Copies bytes up to a final 0xFF byte, which ends the data: input that ends before it leaves
// the decoder without progress.
class TerminatedReader final : public QEFowardReaderDataStream {
public:
    explicit TerminatedReader(QEDataStreamBase& source) : QEFowardReaderDataStream(source) {}
    ~TerminatedReader() override { close(); }

protected:
    void openDecoder() override {}
    void closeDecoder() override {}
    // Stops at the terminator, at the end of the input window or at a full output window. Only the
    // terminator sets finishedProcessingInput; endOfInput is not looked at, so cut data never
    // counts as finished.
    void decodeNextBlock() override {
        const BYTE* in = inputEnd() - nInputBytesLeftToProcess;
        BYTE* out = outputEnd() - nFreeBytesInOutputBuffer;
        while (nInputBytesLeftToProcess > 0 && nFreeBytesInOutputBuffer > 0) {
            // Counted before the byte is examined, so the terminator is consumed as well, although
            // it is not copied to the output.
            --nInputBytesLeftToProcess;
            if (*in == 0xFF) {
                finishedProcessingInput = true;
                return;
            }
            *out++ = *in++;
            --nFreeBytesInOutputBuffer;
        }
    }
    QEException decoderError() const override { return QEException(kTestDecoderFailed); }
};

// Never consumes or produces anything, like an inflater waiting for a dictionary.
class StalledReader final : public QEFowardReaderDataStream {
public:
    explicit StalledReader(QEDataStreamBase& source) : QEFowardReaderDataStream(source) {}
    ~StalledReader() override { close(); }

protected:
    void openDecoder() override {}
    void closeDecoder() override {}
    // Both counters stay as they were and finishedProcessingInput stays unset, so calling it again
    // could never change anything.
    void decodeNextBlock() override {}
    QEException decoderError() const override { return QEException(kTestDecoderFailed); }
};

// XOR with the same value undoes itself, so this is also the encoder for XorReader: 0x01 becomes
// 0x5B, and 0x5B becomes 0x01 again.
Bytes encoded(const Bytes& plain) {
    Bytes out = plain;
    for (auto& b : out)
        b ^= 0x5A;
    return out;
}

Bytes pattern(size_t n) {
    Bytes bytes(n);
    // The i / 251 term keeps the bytes from repeating every 256 positions: byte 0 is 0, while byte
    // 256 is (1792 + 1) & 0xFF = 1. Data taken from a wrong offset therefore shows up in a
    // comparison.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST(QEFowardReaderDataStream, DecodesAcrossWindows) {
    const Bytes plain = pattern(200000);
    Bytes source = encoded(plain);
    QEMemoryDataStream inner(source.data(), source.size(), 0);
    XorReader reader(inner);
    EXPECT_EQ(reader.opened, 0);
    // Ten bytes too many, so the second read asks for 200003 bytes and must return just the 199993
    // that remain.
    Bytes out(plain.size() + 10);
    EXPECT_EQ(reader.read(out.data(), 7), 7u);
    EXPECT_EQ(reader.read(out.data() + 7, uint32_t(out.size() - 7)), plain.size() - 7);
    out.resize(plain.size());
    EXPECT_EQ(out, plain);
    EXPECT_EQ(reader.tell(), int64_t(plain.size()));
    uint8_t more;
    EXPECT_EQ(reader.read(&more, 1), 0u);
    // Reading at the end returned 0 without starting the decoder again.
    EXPECT_EQ(reader.opened, 1);
    EXPECT_TRUE(reader.isOpen());
    EXPECT_TRUE(reader.isBuffered());
}

// A decoder only runs forwards, so a move to an earlier position has to close it and decode again
// from the first byte.
TEST(QEFowardReaderDataStream, SeekingBackDecodesAgainFromTheStart) {
    const Bytes plain = pattern(150000);
    Bytes source = encoded(plain);
    QEMemoryDataStream inner(source.data(), source.size(), 0);
    XorReader reader(inner);
    Bytes first(plain.size());
    ASSERT_EQ(reader.read(first.data(), uint32_t(first.size())), plain.size());
    EXPECT_EQ(reader.seek(0, QEDataStreamBase::kFromStart), 0);
    // The seek itself closes the decoder; it does not wait for the next read.
    EXPECT_EQ(reader.closed, 1);
    Bytes second(plain.size());
    ASSERT_EQ(reader.read(second.data(), uint32_t(second.size())), plain.size());
    EXPECT_EQ(first, second);
    EXPECT_EQ(reader.opened, 2);
    // Back into the middle, and forward by a relative move.
    EXPECT_EQ(reader.seek(70000, QEDataStreamBase::kFromStart), 70000);
    // A relative move counts in decoded bytes from the current position: 70000 + 5 = 70005.
    EXPECT_EQ(reader.seek(5, QEDataStreamBase::kFromCurrent), 70005);
    uint8_t b;
    ASSERT_EQ(reader.read(&b, 1), 1u);
    EXPECT_EQ(b, plain[70005]);
}

TEST(QEFowardReaderDataStream, SeekToTheDecodedEndAndBeyond) {
    // The sizes cover no data, part of a window, exactly one window, and two windows with one byte
    // in a third.
    for (size_t size : {size_t(0), size_t(100), size_t(QEFowardReaderDataStream::kBufferSize),
                        size_t(2 * QEFowardReaderDataStream::kBufferSize + 1)}) {
        const Bytes plain = pattern(size);
        Bytes source = encoded(plain);
        QEMemoryDataStream inner(source.data(), source.size(), 0);
        XorReader reader(inner);
        // The position just after the last decoded byte is a valid target, even for empty data; a
        // read from there gives 0 bytes and no error.
        EXPECT_EQ(reader.seek(int64_t(size), QEDataStreamBase::kFromStart), int64_t(size));
        uint8_t b;
        EXPECT_EQ(reader.read(&b, 1), 0u);
        XorReader again(inner);
        EXPECT_EQ(failureOf([&] { again.seek(int64_t(size) + 1, QEDataStreamBase::kFromStart); }),
                  kQEEndOfData)
            << size;
    }
}

TEST(QEFowardReaderDataStream, RefusedOperations) {
    Bytes source = pattern(10);
    QEMemoryDataStream inner(source.data(), source.size(), 0);
    XorReader reader(inner);
    EXPECT_EQ(failureOf([&] { reader.seek(0, QEDataStreamBase::kFromEnd); }), kQESeekFromEnd);
    EXPECT_EQ(failureOf([&] { reader.write(source.data(), 1); }), E_NOTIMPL);
    EXPECT_EQ(failureOf([&] { reader.length(); }), E_NOTIMPL);
    EXPECT_EQ(failureOf([&] { reader.seek(-1, QEDataStreamBase::kFromStart); }), E_INVALIDARG);
    // Another origin counts as the start.
    EXPECT_EQ(reader.seek(5, 7), 0);
}

TEST(QEFowardReaderDataStream, DecodingBeginsWhereTheInnerStreamStood) {
    const Bytes plain = pattern(1000);
    // Three bytes that are not encoded stand in front of the body. Decoding them too would shift
    // the whole output.
    Bytes source = Bytes{1, 2, 3};
    const Bytes body = encoded(plain);
    source.insert(source.end(), body.begin(), body.end());
    QEMemoryDataStream inner(source.data(), source.size(), 0);
    inner.seek(3, QEDataStreamBase::kFromStart);
    XorReader reader(inner);
    Bytes out(1000);
    ASSERT_EQ(reader.read(out.data(), 1000), 1000u);
    EXPECT_EQ(out, plain);
    // Someone else moved the inner stream: a restart goes back to where decoding begins.
    inner.seek(0, QEDataStreamBase::kFromStart);
    // Closing makes the next read begin again, and it must go back to offset 3 by itself, since
    // the inner stream now stands at 0.
    reader.close();
    ASSERT_EQ(reader.read(out.data(), 1000), 1000u);
    EXPECT_EQ(out, plain);
}

TEST(QEFowardReaderDataStream, DataCutAtAWindowBoundaryIsReported) {
    // Complete data ends with its terminator; data cut exactly where an input block ends leaves
    // the decoder waiting for more, which the reader reports instead of a clean end.
    Bytes complete = pattern(QEFowardReaderDataStream::kBufferSize);
    // The pattern contains 0xFF bytes of its own, which TerminatedReader would take for the end of
    // the data.
    std::replace(complete.begin(), complete.end(), uint8_t(0xFF), uint8_t(0));
    Bytes withEnd = complete;
    withEnd.push_back(0xFF);
    QEMemoryDataStream whole(withEnd.data(), withEnd.size(), 0);
    TerminatedReader good(whole);
    // One byte more than the data, so the read cannot be satisfied by the data bytes alone and has
    // to find out how the input ends.
    Bytes out(complete.size() + 1);
    EXPECT_EQ(good.read(out.data(), uint32_t(out.size())), complete.size());

    QEMemoryDataStream cut(complete.data(), complete.size(), 0);
    TerminatedReader bad(cut);
    EXPECT_EQ(failureOf([&] { bad.read(out.data(), uint32_t(out.size())); }), kTestDecoderFailed);
    // An empty source has no terminator either, so it is an error and not an empty result.
    QEMemoryDataStream empty(65536);
    TerminatedReader none(empty);
    EXPECT_EQ(failureOf([&] { none.read(out.data(), 1); }), kTestDecoderFailed);
}

TEST(QEFowardReaderDataStream, ADecoderWithoutProgressFailsInsteadOfLooping) {
    Bytes source = pattern(100);
    QEMemoryDataStream inner(source.data(), source.size(), 0);
    StalledReader reader(inner);
    uint8_t out[10];
    // There are 100 input bytes and room for output, so the missing progress is the only cause of
    // failure.
    EXPECT_EQ(failureOf([&] { reader.read(out, 10); }), kTestDecoderFailed);
    // A forward seek decodes the bytes it passes over, so it needs the same guard as a read.
    EXPECT_EQ(failureOf([&] { reader.seek(5, QEDataStreamBase::kFromStart); }), kTestDecoderFailed);
}

} // namespace
