// The layers of saved data on several threads at once: each save or load has its own ciphers
// and streams, while the random source, the key setting and the character classes of element
// names are shared.
#include "persisttesting.h"
#include "qecompressstream.h"
#include "qecryptstream.h"
#include "qedecompressdatastream.h"
#include "qedecryptiondatastream.h"
#include "qememorydatastream.h"
#include "qexmlwriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using zxtest::Bytes;
using zxtest::contents;
using zxtest::pattern;
using zxtest::readAll;

TEST(PersistLayers, SavesAndLoadsOnSeveralThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    // The workers only count failures; the main thread checks the total once all have ended.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. failures outlives the
        // threads, which are joined below.
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                // Rounds stay below 100, so each thread and round has its own seed: thread 2,
                // round 5 uses 205.
                Bytes data = pattern(5000 + size_t(round) * 100, uint32_t(t * 100 + round));
                BYTE iv[kInitVectorLength];
                MakeInitVector(iv);

                QEMemoryDataStream source(data.data(), data.size(), 0);
                QEMemoryDataStream packed(65536);
                if (CompressStream(source, packed, true, nullptr) != S_OK)
                    ++failures;
                // Compressing leaves packed at its end, so it is rewound before encryption, and
                // again before reading.
                packed.seek(0, QEDataStreamBase::kFromStart);
                EncryptStream(iv, packed, nullptr);
                packed.seek(0, QEDataStreamBase::kFromStart);
                // Loading undoes the layers in reverse order, with the same iv: inflating pulls
                // from decrypting, which pulls from packed.
                QEDecryptionDataStream decrypting(packed, iv);
                QEDecompressDataStream inflating(decrypting);
                if (readAll(inflating) != data)
                    ++failures;

                QEMemoryDataStream text(4096);
                QEXmlWriter writer(nullptr, text, QEXmlWriter::kUtf8Output);
                // The space is not allowed in an XML name, so makeValidTagName has to change name
                // in place.
                NQLib500::SWCharString name(u"Gr\u00f6\u00dfe Order");
                writer.makeValidTagName(name);
                if (!QEXmlWriter::IsValidTagName(name))
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
