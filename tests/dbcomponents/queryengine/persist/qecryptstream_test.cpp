// The encryption layer: AES blocks, the cipher-feedback key stream in pieces of any size, whole
// streams into another stream and in place, the decrypting reader, the initialisation vectors
// and the saved-data key setting.
#include "cfbcipher.h"
#include "configkeys.h"
#include "memoryistream.h"
#include "persisttesting.h"
#include "qecryptstream.h"
#include "qedecryptiondatastream.h"
#include "qefiledatastream.h"
#include "qeistreamdatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"
#include "qesaveddatakey.h"
#include "registryvalues.h"
#include "rijndael.h"
#include "tempfolder.h"

#include "atl/comptr.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using zxtest::Bytes;
using zxtest::contents;
using zxtest::failureOf;
using zxtest::hexBytes;
using zxtest::pattern;
using zxtest::readAll;

// The CFB128-AES128 example of NIST SP 800-38A (F.3.13).
const Bytes kNistKey = hexBytes("2b7e151628aed2a6abf7158809cf4f3c");
const Bytes kNistIv = hexBytes("000102030405060708090a0b0c0d0e0f");
// Four blocks of 16 bytes. The chunk sizes in the tests below are measured against these 64 bytes:
// 1024 takes them in one call, while 15 and 17 split blocks at changing offsets.
const Bytes kNistPlaintext = hexBytes("6bc1bee22e409f96e93d7e117393172a"
                                      "ae2d8a571e03ac9c9eb76fac45af8e51"
                                      "30c81c46a35ce411e5fbc1191a0a52ef"
                                      "f69f2445df4f9b17ad2b417be66c3710");
const Bytes kNistCiphertext = hexBytes("3b3fd92eb72dad20333449f8e83cfb4a"
                                       "c8a64537a0b3a93fcde3cdad9f1ce58b"
                                       "26751f67a3cbb140b1808cf187a4f4df"
                                       "c04b05357c5d1c0eeac4c66f9ff7f2e6");
// Cipher feedback encrypts the vector and XORs the result with the first block, so with this
// vector a zero block comes out as the plain AES encryption of a zero block.
const Bytes kZeroIv(16, 0);

// The setting is looked up for each operation, not once per process: tests below change it between
// two calls of crypted and expect the second call to follow the new value.
void setKeySetting(std::u16string_view text) {
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey, kSavedDataKeyValue, text);
}

// CryptStream of the data into a new stream.
Bytes crypted(const Bytes& iv, Bytes data, bool encrypt) {
    // The stream works on this function's own copy of the data, so the caller's bytes stay as they
    // were and can be compared afterwards.
    QEMemoryDataStream source(data.data(), data.size(), 0);
    QEMemoryDataStream destination(65536);
    // A failure leaves here as a QEException, which is why callers that expect one wrap crypted in
    // failureOf or thrownBy.
    CryptStream(iv.data(), source, &destination, encrypt);
    return contents(destination);
}

// What the decrypting reader yields, read in pieces of the given size.
Bytes decrypted(const Bytes& iv, Bytes data, uint32_t piece = 65536) {
    QEMemoryDataStream source(data.data(), data.size(), 0);
    QEDecryptionDataStream reader(source, iv.data());
    return readAll(reader, piece);
}

TEST(Rijndael, BlocksOfEachKeyLength) {
    // FIPS-197, appendix C.
    const Bytes plaintext = hexBytes("00112233445566778899aabbccddeeff");
    // The number of rounds follows from the key length, in 32-bit words plus six: 16 bytes give 4
    // + 6 = 10, 24 give 12 and 32 give 14.
    const struct {
        Bytes key;
        int32_t rounds;
        Bytes ciphertext;
    } cases[] = {
        {hexBytes("000102030405060708090a0b0c0d0e0f"), 10,
         hexBytes("69c4e0d86a7b0430d8cdb78070b4c55a")},
        {hexBytes("000102030405060708090a0b0c0d0e0f1011121314151617"), 12,
         hexBytes("dda97ca4864cdfe06eaf70a0ec0d7191")},
        {hexBytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"), 14,
         hexBytes("8ea2b7ca516745bfeafc49904b496089")},
    };
    for (const auto& c : cases) {
        RijndaelEncryption aes(c.key.data(), uint32_t(c.key.size()));
        EXPECT_EQ(aes.getRounds(), c.rounds);
        Bytes out(16);
        aes.encryptBlock(plaintext.data(), out.data());
        EXPECT_EQ(out, c.ciphertext) << c.rounds;
        // Input and output are the same buffer here, so the cipher must not read a plaintext byte
        // again after overwriting it.
        Bytes inPlace = plaintext;
        aes.encryptBlockInPlace(inPlace.data());
        EXPECT_EQ(inPlace, c.ciphertext) << c.rounds;
    }
    // The key array holds only 16 bytes, so the length has to be refused before any key byte is
    // read; expanding 20 bytes would run past its end.
    EXPECT_EQ(failureOf([] { RijndaelEncryption(kNistKey.data(), 20); }), E_INVALIDARG);
    EXPECT_EQ(failureOf([] { RijndaelEncryption(nullptr, 16); }), E_INVALIDARG);
}

TEST(CfbCipher, TheStandardVectorsInPiecesOfAnySize) {
    RijndaelEncryption aes(kNistKey.data(), 16);
    // The cipher must carry its place within a key stream block from call to call. With pieces of
    // 15 the calls end at bytes 15, 30, 45, 60 and 64, so four of the five stop inside a block.
    for (const uint32_t piece : {1u, 15u, 16u, 17u, 1024u}) {
        CfbCipher encrypting(aes, kNistIv.data(), 0);
        Bytes data = kNistPlaintext;
        // The last call gets only what is left: with pieces of 17 the fourth one starts at 51 and
        // takes 13 bytes.
        for (uint32_t done = 0; done < data.size(); done += piece)
            encrypting.encrypt(data.data() + done,
                               std::min<uint32_t>(piece, uint32_t(data.size()) - done));
        EXPECT_EQ(data, kNistCiphertext) << piece;

        // Decrypting needs a new cipher, because the first one has moved on from the
        // initialisation vector and is bound to encrypting. The feedback size is 16 here and 0
        // above; both give the standard's 128-bit feedback. The same AES object serves both ways,
        // since this mode uses the block encryption in either direction.
        CfbCipher decrypting(aes, kNistIv.data(), 16);
        for (uint32_t done = 0; done < data.size(); done += piece)
            decrypting.decrypt(data.data() + done,
                               std::min<uint32_t>(piece, uint32_t(data.size()) - done));
        EXPECT_EQ(data, kNistPlaintext) << piece;
    }
}

TEST(CfbCipher, OneDirectionAndOneFeedbackSize) {
    RijndaelEncryption aes(kNistKey.data(), 16);
    EXPECT_EQ(failureOf([&] { CfbCipher(aes, kNistIv.data(), 8); }), E_INVALIDARG);
    EXPECT_EQ(failureOf([&] { CfbCipher(aes, nullptr, 0); }), E_INVALIDARG);
    CfbCipher cipher(aes, kNistIv.data(), 0);
    BYTE bytes[4] = {};
    // The first call fixes the direction. The decrypt that follows is refused, and after release
    // even encrypt, which worked before, fails.
    cipher.encrypt(bytes, 4);
    EXPECT_EQ(failureOf([&] { cipher.decrypt(bytes, 4); }), E_UNEXPECTED);
    cipher.release();
    EXPECT_EQ(failureOf([&] { cipher.encrypt(bytes, 4); }), E_UNEXPECTED);
}

TEST(CryptStream, TheStandardVectorsThroughTheKeySetting) {
    // This is kNistKey in upper case; the default key test spells its setting in lower case, so
    // both forms of the digits must be read.
    setKeySetting(u"2B7E151628AED2A6ABF7158809CF4F3C");
    EXPECT_EQ(crypted(kNistIv, kNistPlaintext, true), kNistCiphertext);
    EXPECT_EQ(crypted(kNistIv, kNistCiphertext, false), kNistPlaintext);
    for (const uint32_t piece : {1u, 15u, 17u, 1024u}) {
        EXPECT_EQ(decrypted(kNistIv, kNistCiphertext, piece), kNistPlaintext) << piece;
        // A source that hands its bytes out in pieces.
        CComPtr<zxtest::MemoryIStream> pieces;
        pieces.Attach(zxtest::MemoryIStream::create(kNistPlaintext));
        // A read may now return fewer bytes than were asked for. CryptStream must take that as a
        // short read and not as the end, and the ciphertext must not depend on where the reads
        // break.
        pieces->maxRead = piece;
        QEIStreamDataStream source(pieces);
        QEMemoryDataStream destination(64);
        CryptStream(kNistIv.data(), source, &destination, true);
        EXPECT_EQ(contents(destination), kNistCiphertext) << piece;
    }
}

TEST(CryptStream, TheDefaultKey) {
    // From an independent AES: the default key over a zero block.
    const Bytes expected = hexBytes("0856e062b13ee1b04b1eb634467a5242");
    // Vector and data are both zero, so the result is the bare AES block. That lets the same
    // expected value check the stream here and the cipher object from CreateSavedDataCipher below.
    EXPECT_EQ(crypted(kZeroIv, Bytes(16, 0), true), expected);
    const auto aes = CreateSavedDataCipher();
    Bytes block(16, 0);
    aes->encryptBlockInPlace(block.data());
    EXPECT_EQ(block, expected);
    // Spelled out in the setting, it is the same key.
    setKeySetting(u"9d3f07b2e15ac46870f2b9d13e6a0c54");
    EXPECT_EQ(crypted(kZeroIv, Bytes(16, 0), true), expected);
}

TEST(CryptStream, EverySizeRoundTripsThroughTheReader) {
    const Bytes iv = hexBytes("f0e1d2c3b4a5968778695a4b3c2d1e0f");
    // The sizes sit on and just beside block edges: 16 and 17, and 64512, which is 4032 whole
    // blocks, with one byte more.
    for (const size_t size : {0, 1, 16, 17, 1025, 64512, 64513, 200000}) {
        const Bytes data = pattern(size);
        const Bytes encrypted = crypted(iv, data, true);
        // The key stream is XORed onto the data without padding, so 17 bytes stay 17 bytes.
        EXPECT_EQ(encrypted.size(), data.size());
        // Very short data may equal its ciphertext: empty data does in every case, and a single
        // byte does whenever its key stream byte happens to be zero. From 16 bytes on, a match by
        // chance is out of the question.
        if (size >= 16) {
            EXPECT_NE(encrypted, data);
        }
        EXPECT_EQ(decrypted(iv, encrypted), data) << size;
        // 999 is 62 blocks and 7 bytes, so the reads end at changing places inside a block.
        EXPECT_EQ(decrypted(iv, encrypted, 999), data) << size;
        EXPECT_EQ(crypted(iv, encrypted, false), data) << size;
    }
}

TEST(CryptStream, InPlaceKeepsWhatLiesBeforeThePosition) {
    const Bytes iv = hexBytes("00112233445566778899aabbccddeeff");
    const Bytes prefix = pattern(100, 5);
    const Bytes data = pattern(70000, 9);
    Bytes all = prefix;
    all.insert(all.end(), data.begin(), data.end());
    Bytes expected = prefix;
    // The expected bytes come from encrypting the data alone. The vector therefore applies at the
    // stream's position and blocks are counted from there, although 100 is not a multiple of 16.
    const Bytes encrypted = crypted(iv, data, true);
    expected.insert(expected.end(), encrypted.begin(), encrypted.end());

    // In memory, and in a file, which does not buffer by itself.
    zxtest::TempFolder folder;
    QEMemoryDataStream memory(65536);
    QEFileDataStream file;
    file.openForWriting(NQLib500::SWCharString::fromUtf8(folder.file("data")), true);
    for (QEDataStreamBase* stream :
         {static_cast<QEDataStreamBase*>(&memory), static_cast<QEDataStreamBase*>(&file)}) {
        stream->write(all.data(), uint32_t(all.size()));
        stream->seek(100, QEDataStreamBase::kFromStart);
        // Without a destination the result is written back over the source, from the current
        // position to the end.
        EncryptStream(iv.data(), *stream, nullptr);
        stream->seek(0, QEDataStreamBase::kFromStart);
        EXPECT_EQ(readAll(*stream), expected) << stream->isBuffered();
        // readAll left the position at the end, so it has to be set again; decrypting must start
        // at the byte where encrypting did, or the key stream would not match.
        stream->seek(100, QEDataStreamBase::kFromStart);
        CryptStream(iv.data(), *stream, nullptr, false);
        stream->seek(0, QEDataStreamBase::kFromStart);
        EXPECT_EQ(readAll(*stream), all) << stream->isBuffered();
    }
}

TEST(CryptStream, FailuresAndAnEmptySource) {
    const Bytes iv(16, 7);
    // An empty source is no failure here and gives empty output, whereas Base64EncodeStream throws
    // for one.
    EXPECT_EQ(crypted(iv, {}, true), Bytes());
    QEFileDataStream closed;
    QEMemoryDataStream memory(64);
    EXPECT_EQ(failureOf([&] { CryptStream(iv.data(), closed, &memory, true); }), kQECipherFailed);
    // The source is empty, so there is nothing to write; the closed destination has to be noticed
    // by itself and not through a failing write.
    EXPECT_EQ(failureOf([&] { CryptStream(iv.data(), memory, &closed, true); }), kQECipherFailed);
    zxtest::CountingDataStream lying;
    // The stream announces 10 bytes but each read returns 0. CryptStream must report the shortfall
    // instead of ending quietly or reading on forever.
    lying.end = 10;
    EXPECT_EQ(failureOf([&] { CryptStream(iv.data(), lying, &memory, true); }), kQECipherFailed);
}

TEST(MakeInitVector, EverySaveDrawsItsOwn) {
    // A set drops duplicates, so 100 entries at the end mean that no two draws were equal.
    std::set<Bytes> vectors;
    for (int i = 0; i < 100; ++i) {
        Bytes iv(16);
        MakeInitVector(iv.data());
        vectors.insert(iv);
    }
    EXPECT_EQ(vectors.size(), 100u);

    // Two saves of the same data differ.
    Bytes first(16), second(16);
    MakeInitVector(first.data());
    MakeInitVector(second.data());
    const Bytes data = pattern(1000);
    EXPECT_NE(crypted(first, data, true), crypted(second, data, true));
}

TEST(SavedDataKey, ASettingThatIsNotThirtyTwoHexDigitsFails) {
    const Bytes iv(16, 1);
    Bytes data = pattern(100);
    // Encrypted under the default key, before the setting is touched. The bytes serve below as
    // input for the failing reads and, at the end, as proof that the default key is back.
    const Bytes encrypted = crypted(iv, data, true);
    // Length alone does not decide: the entries with a g, a leading space or a 0x prefix are 32
    // characters long and still fail. Others have 31 or 33 digits.
    for (const std::u16string bad :
         {u"", u"9d3f07b2e15ac46870f2b9d13e6a0c5", u"9d3f07b2e15ac46870f2b9d13e6a0c545",
          u"9d3f07b2e15ac46870f2b9d13e6a0c5g", u" 9d3f07b2e15ac46870f2b9d13e6a0c5",
          u"0x93a799459939f28789fe03f7e3a76b", u"secret"}) {
        setKeySetting(bad);
        const auto failure = zxtest::thrownBy([&] { crypted(iv, data, true); });
        // The checks below dereference the optional, so the test has to stop here when nothing was
        // thrown.
        ASSERT_TRUE(failure) << NQLib500::SWCharString(bad).toUtf8();
        EXPECT_EQ(failure->hr, kQECipherFailed);
        EXPECT_EQ(failure->resId, kQECipherFailedMessage);
        // Nothing of the setting travels with the failure.
        EXPECT_TRUE(failure->args.empty());
        // The reader is built and read inside the call, so the failure counts whether the
        // constructor or the first read throws it.
        EXPECT_EQ(failureOf([&] { decrypted(iv, encrypted); }), kQECipherFailed);
    }
    // Another value type that does not read as 32 digits fails too.
    const DWORD number = 42;
    zxtest::setRegistryData(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey, kSavedDataKeyValue, REG_DWORD,
                            &number, sizeof(number));
    EXPECT_EQ(failureOf([&] { crypted(iv, data, true); }), kQECipherFailed);

    // Without the setting, the default key serves again.
    zxtest::deleteRegistryValue(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey, kSavedDataKeyValue);
    EXPECT_EQ(decrypted(iv, encrypted), data);
}

TEST(QEDecryptionDataStream, SeekingBackDecryptsAgainFromTheStart) {
    const Bytes iv(16, 3);
    const Bytes data = pattern(150000);
    Bytes encrypted = crypted(iv, data, true);
    QEMemoryDataStream source(encrypted.data(), encrypted.size(), 0);
    QEDecryptionDataStream reader(source, iv.data());
    EXPECT_EQ(readAll(reader, 4096), data);
    // Each key stream block depends on the ciphertext before it, so going back must also restore
    // the matching feedback state and not just move the source.
    EXPECT_EQ(reader.seek(70000, QEDataStreamBase::kFromStart), 70000);
    EXPECT_EQ(readAll(reader), Bytes(data.begin() + 70000, data.end()));
    EXPECT_EQ(reader.seek(0, QEDataStreamBase::kFromStart), 0);
    EXPECT_EQ(readAll(reader), data);
    // The exact end is a position; one byte further is not.
    EXPECT_EQ(reader.seek(150000, QEDataStreamBase::kFromStart), 150000);
    EXPECT_EQ(failureOf([&] { reader.seek(150001, QEDataStreamBase::kFromStart); }), kQEEndOfData);
}

} // namespace
