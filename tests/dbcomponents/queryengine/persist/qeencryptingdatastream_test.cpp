// Encrypting as bytes are written gives what encrypting them in place afterwards gives.
#include "configkeys.h"
#include "persisttesting.h"
#include "qecryptstream.h"
#include "qeencryptingdatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"
#include "qesaveddatakey.h"
#include "registryvalues.h"

#include <gtest/gtest.h>

namespace {

using zxtest::Bytes;

TEST(QEEncryptingDataStream, TheBytesOfEncryptionInPlace) {
    const Bytes iv = zxtest::pattern(kInitVectorLength, 5);
    // 200001 is 12500 * 16 + 1, so the data stops one byte past a multiple of 16 and the end of an
    // incomplete block is compared too.
    const Bytes plain = zxtest::pattern(200001, 9);
    // In place, after the bytes are written.
    QEMemoryDataStream inPlace(65536);
    inPlace.write(plain.data(), uint32_t(plain.size()));
    inPlace.seek(0, QEDataStreamBase::kFromStart);
    EncryptStream(iv.data(), inPlace, nullptr);
    for (const uint32_t piece : {1u, 15u, 16u, 17u, 65536u, 70000u}) {
        SCOPED_TRACE(piece);
        QEMemoryDataStream out(65536);
        QEEncryptingDataStream encrypting(out, iv.data());
        for (size_t done = 0; done < plain.size();) {
            // The last piece is cut to what is left: with 70000 the writes are 70000, 70000 and
            // 60001 bytes.
            const uint32_t n = uint32_t(std::min<size_t>(piece, plain.size() - done));
            encrypting.write(plain.data() + done, n);
            done += n;
        }
        // The encrypting stream is still alive here, so its last write must already have put
        // everything into out, without a flush or its destructor.
        EXPECT_EQ(zxtest::contents(out), zxtest::contents(inPlace));
    }
}

TEST(QEEncryptingDataStream, AKeySettingThatCannotBeUsed) {
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey, kSavedDataKeyValue, u"abc");
    QEMemoryDataStream out(4096);
    const Bytes iv(kInitVectorLength, 0);
    // The constructor alone has to throw; no byte is written first.
    EXPECT_EQ(zxtest::failureOf([&] { QEEncryptingDataStream encrypting(out, iv.data()); }),
              kQECipherFailed);
}

} // namespace
