// The Base64 layer: groups, buffers and strings, whole streams, the marker, and the decoding
// reader's windows, padding and bad characters.
#include "persisttesting.h"
#include "qebase64.h"
#include "qebase64decodedatastream.h"
#include "qefiledatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using NQLib500::SWCharString;
using zxtest::Bytes;
using zxtest::contents;
using zxtest::failureOf;
using zxtest::pattern;
using zxtest::readAll;

Bytes ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The decoded bytes of the text; none when decoding fails.
std::optional<Bytes> decodedString(std::u16string_view text) {
    std::unique_ptr<BYTE[]> bytes;
    uint32_t count = 0;
    if (failureOf([&] { Base64DecodeString(text, bytes, count); }) != S_OK)
        return std::nullopt;
    EXPECT_NE(bytes, nullptr);
    return Bytes(bytes.get(), bytes.get() + count);
}

// What the decoding reader yields for the text, read in pieces of the given size; none when
// reading fails (always with the coding failure).
std::optional<Bytes> decodedStream(Bytes text, uint32_t piece = 65536) {
    QEMemoryDataStream source(text.data(), text.size(), 0);
    QEBase64DecodeDataStream reader(source);
    Bytes bytes;
    const HRESULT hr = failureOf([&] { bytes = readAll(reader, piece); });
    if (hr != S_OK) {
        EXPECT_EQ(hr, kQECodingFailed);
        return std::nullopt;
    }
    return bytes;
}

TEST(Base64, BuffersAndStrings) {
    EXPECT_EQ(Base64EncodeBuffer(ascii("abc").data(), 3), u"YWJj");
    const BYTE ff = 0xFF;
    EXPECT_EQ(Base64EncodeBuffer(&ff, 1), u"/w==");
    EXPECT_EQ(Base64EncodeBuffer(ascii("ab").data(), 2), u"YWI=");
    EXPECT_EQ(Base64EncodeBuffer(nullptr, 5), u"");
    EXPECT_EQ(Base64EncodeBuffer(&ff, 0), u"");

    const struct {
        std::u16string text;
        std::optional<Bytes> bytes;
    } cases[] = {
        {u"YWI=", ascii("ab")},
        {u"YW==", ascii("a")},
        {u"YWJj", ascii("abc")},
        {u"", Bytes()},
        {u"/w==", Bytes{0xFF}},
        {u"+/+/", Bytes{0xFB, 0xFF, 0xBF}},
        // A fourth character outside the alphabet ends the group after two bytes.
        {u"YWI*", ascii("ab")},
        // Decoding stops at the padded group.
        {u"YW==YWJj", ascii("a")},
        {u"YWJ", std::nullopt},
        {u"YWJjY", std::nullopt},
        {u"YW J", std::nullopt},
        {u"YW\nJ", std::nullopt},
        {u"YWJj\r\nYWJj", std::nullopt},
        {u"=WJj", std::nullopt},
        {u"Y=Jj", std::nullopt},
        {u"YW*j", std::nullopt},
        // Characters above 127 are outside the alphabet, whatever their low byte.
        {u"Y\u0157Jj", std::nullopt},
        {u"YW\u0141j", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SWCharString(c.text).toUtf8());
        EXPECT_EQ(decodedString(c.text), c.bytes);
    }
    const Bytes all = pattern(3000);
    EXPECT_EQ(decodedString(Base64EncodeBuffer(all.data(), all.size())), all);
}

TEST(Base64, Groups) {
    char16_t chars[4];
    const Bytes abcd = ascii("abcd");
    Base64EncodeGroup(abcd.data(), 4, chars);
    EXPECT_EQ(std::u16string(chars, 4), u"YWJj");
    Base64EncodeGroup(abcd.data(), 1, chars);
    EXPECT_EQ(std::u16string(chars, 4), u"YQ==");
    EXPECT_EQ(failureOf([&] { Base64EncodeGroup(abcd.data(), 0, chars); }), kQECodingFailed);
    EXPECT_EQ(failureOf([&] { Base64EncodeGroup(nullptr, 2, chars); }), kQECodingFailed);

    BYTE bytes[3];
    uint32_t count = 0;
    Base64DecodeGroup(u"YWI=", bytes, count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Bytes(bytes, bytes + 2), ascii("ab"));
    EXPECT_EQ(failureOf([&] { Base64DecodeGroup(u"Y===", bytes, count); }), kQECodingFailed);
    EXPECT_EQ(failureOf([&] { Base64DecodeGroup(nullptr, bytes, count); }), kQECodingFailed);
    const auto failure = zxtest::thrownBy([&] { Base64DecodeGroup(u"Y!==", bytes, count); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->resId, kQECodingFailedMessage);
}

TEST(Base64, TheMarker) {
    const struct {
        std::string data;
        bool found;
        int64_t position;
    } cases[] = {
        {"BASE64++YWJj", true, 8}, {"BASE64++", true, 8}, {"BASE64+-YWJj", false, 0},
        {"BASE64+", false, 0},     {"", false, 0},        {"QENG....", false, 0},
    };
    for (const auto& c : cases) {
        Bytes data = ascii(c.data);
        QEMemoryDataStream stream(data.data(), data.size(), 0);
        bool found = !c.found;
        ReadBase64Marker(stream, found);
        EXPECT_EQ(found, c.found) << c.data;
        EXPECT_EQ(stream.tell(), c.position) << c.data;
    }
    // From a position inside the data, and back to it when not found.
    Bytes data = ascii("xxBASE64+!");
    QEMemoryDataStream stream(data.data(), data.size(), 0);
    stream.seek(2, QEDataStreamBase::kFromStart);
    bool found = true;
    ReadBase64Marker(stream, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(stream.tell(), 2);

    QEMemoryDataStream written(64);
    WriteBase64Marker(written);
    EXPECT_EQ(contents(written), ascii("BASE64++"));
}

TEST(Base64, WholeStreams) {
    for (const size_t size : {1, 2, 3, 4, 49151, 49152, 49153, 200000}) {
        Bytes data = pattern(size);
        QEMemoryDataStream source(data.data(), data.size(), 0);
        QEMemoryDataStream text(65536);
        Base64EncodeStream(source, text);
        const Bytes encoded = contents(text);
        EXPECT_EQ(SWCharString::fromUtf8(std::string(encoded.begin(), encoded.end())),
                  Base64EncodeBuffer(data.data(), data.size()))
            << size;
        EXPECT_EQ(decodedStream(encoded), data) << size;
        EXPECT_EQ(decodedStream(encoded, 1001), data) << size;
    }
    // From the source's position.
    Bytes data = ascii("xxxabc");
    QEMemoryDataStream source(data.data(), data.size(), 0);
    source.seek(3, QEDataStreamBase::kFromStart);
    QEMemoryDataStream text(64);
    Base64EncodeStream(source, text);
    EXPECT_EQ(contents(text), ascii("YWJj"));

    // Nothing to encode, closed streams and a source that gives less than it announces.
    QEMemoryDataStream empty(64);
    EXPECT_EQ(failureOf([&] { Base64EncodeStream(empty, text); }), kQECodingFailed);
    QEFileDataStream closed;
    EXPECT_EQ(failureOf([&] { Base64EncodeStream(closed, text); }), kQECodingFailed);
    source.seek(0, QEDataStreamBase::kFromStart);
    EXPECT_EQ(failureOf([&] { Base64EncodeStream(source, closed); }), kQECodingFailed);
    zxtest::CountingDataStream lying;
    lying.end = 10;
    EXPECT_EQ(failureOf([&] { Base64EncodeStream(lying, text); }), kQECodingFailed);
}

TEST(QEBase64DecodeDataStream, PaddingBadCharactersAndTrailingCharacters) {
    const struct {
        std::string text;
        std::optional<Bytes> bytes;
    } cases[] = {
        {"YWJj", ascii("abc")},
        {"", Bytes()},
        // Stops at the padded group; what follows is never read.
        {"YWI=YWJj", ascii("ab")},
        {"YW==!!!!", ascii("a")},
        // Up to three characters after the last whole group are ignored.
        {"YWJjYW", ascii("abc")},
        {"YWJjYWJ", ascii("abc")},
        {"YWJj YWJj", std::nullopt},
        {"YWJj\nYWJj", std::nullopt},
        {"YWJj\xC3\xA9YWJ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodedStream(ascii(c.text)), c.bytes) << c.text;

    // Reading on after the padded group gives nothing.
    Bytes text = ascii("YWI=YWJj");
    QEMemoryDataStream source(text.data(), text.size(), 0);
    QEBase64DecodeDataStream reader(source);
    BYTE bytes[8];
    EXPECT_EQ(reader.read(bytes, sizeof(bytes)), 2u);
    EXPECT_EQ(reader.read(bytes, sizeof(bytes)), 0u);
    EXPECT_EQ(reader.read(bytes, sizeof(bytes)), 0u);
}

TEST(QEBase64DecodeDataStream, WholeWindowsAndABadCharacterLater) {
    // Exactly two input windows of 64,512 characters.
    const Bytes data = pattern(96768);
    const std::string encoded = Base64EncodeBuffer(data.data(), data.size()).toUtf8();
    ASSERT_EQ(encoded.size(), 129024u);
    EXPECT_EQ(decodedStream(ascii(encoded)), data);

    // A bad character behind the first decoded window (86,016 characters) fails only when the
    // next window is read.
    Bytes damaged = ascii(encoded);
    damaged[100000] = '-';
    QEMemoryDataStream source(damaged.data(), damaged.size(), 0);
    QEBase64DecodeDataStream reader(source);
    Bytes first(40000);
    EXPECT_EQ(reader.read(first.data(), uint32_t(first.size())), first.size());
    EXPECT_EQ(first, Bytes(data.begin(), data.begin() + 40000));
    EXPECT_EQ(failureOf([&] { readAll(reader); }), kQECodingFailed);

    // Seeking back decodes again from the start.
    Bytes good = ascii(encoded);
    QEMemoryDataStream again(good.data(), good.size(), 0);
    QEBase64DecodeDataStream rereader(again);
    readAll(rereader);
    EXPECT_EQ(rereader.seek(5, QEDataStreamBase::kFromStart), 5);
    EXPECT_EQ(readAll(rereader), Bytes(data.begin() + 5, data.end()));
}

} // namespace
