// Saves and loads through the whole chain on several threads at once: each has its own streams,
// archives, parser and temporary files, while the XML platform, the memory bound, the key
// setting and the tables of the layers are shared.
#include "qeexception.h"
#include "qeloadhelper.h"
#include "qepersisttag.h"
#include "qerecordarchivebase.h"
#include "qesavehelper.h"
#include "qespilldatastream.h"
#include "qetypelibenums.h"

#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "win/safearray.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each value is built from its index alone, so readRows can check a load knowing only the row
// count and the threads need no shared expected data.
class Rows final : public QESaveHelper {
public:
    explicit Rows(int rows_) : QESaveHelper(nullptr), rows(rows_) {}
    void writeContent(QERecordArchiveBase& a) override {
        a.beginRecord(kQETagRowset, 0, 2304);
        // The count goes out ahead of the values, so it must equal the number of writeVariant
        // calls below; readRows compares it before reading any value.
        a.beginCollection(kQETagRowsetColumns, uint32_t(rows), 2304);
        for (int i = 0; i < rows; ++i)
            a.writeVariant(u"ColumnValue", CComVariant(u"row " + zx::toUtf16(std::to_string(i))),
                           nullptr);
        a.endCollection();
        a.endRecord();
    }
    int rows;
};

// Reads what Rows wrote; false when anything differs or fails.
bool readRows(QERecordArchiveBase& a, int rows) {
    // Reads must follow the order of writeContent: record, collection count, values, then the two
    // ends from the inside out. The tag, id and version are read to move past them, not compared.
    try {
        QEPersistTag tag{};
        uint32_t id = 0;
        uint16_t version = 0;
        a.readRecord(tag, id, version);
        if (a.readCollection(kQETagRowsetColumns) != uint32_t(rows))
            return false;
        for (int i = 0; i < rows; ++i) {
            CComVariant value;
            a.readVariant(u"ColumnValue", value, nullptr);
            // The type is tested first because bstrVal is meaningful only in a VT_BSTR variant.
            if (value.vt != VT_BSTR || zx::toUtf8(value.bstrVal) != "row " + std::to_string(i))
                return false;
        }
        a.endReadCollection();
        a.endReadRecord();
        return true;
    } catch (const QEException&) {
        return false;
    }
}

TEST(SaveChain, SavesAndLoadsOnSeveralThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 6;
    // Low enough that the intermediate streams go to temporary files.
    QESpillDataStream::setMemoryBoundForTesting(8192);
    // Raised by several threads at once, hence atomic; the main thread reads it after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads still run.
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                // The count differs for every thread and round: thread 3 in round 5 writes 2000 +
                // 300 + 5 = 2305 rows. Data from another thread's save would therefore fail the
                // count check.
                const int rows = 2000 + 100 * t + round;
                // Odd rounds save XML and even rounds the compressed, encrypted Base64 form, three
                // of each per thread.
                const uint32_t format = (round % 2) ? uint32_t(QESaveFormat_Xml)
                                                    : QESaveFormat_Tslv | QESaveFormat_CompressData |
                                                          QESaveFormat_EncryptData |
                                                          QESaveFormat_Base64Encode;
                try {
                    Rows content(rows);
                    CComVariant saved;
                    content.save(format, {}, nullptr, &saved);
                    QELoadHelper loader(nullptr);
                    if (format == QESaveFormat_Xml) {
                        // The document text through a file of this thread's own.
                        const std::string path = ::testing::TempDir() + "savechain-" +
                                                 std::to_string(t) + ".xml";
                        FILE* file = std::fopen(path.c_str(), "wb");
                        const std::string text = zx::toUtf8(saved.bstrVal);
                        std::fwrite(text.data(), 1, text.size(), file);
                        std::fclose(file);
                        loader.open(format, NQLib500::SWCharString(zx::toUtf16(path)), nullptr,
                                    nullptr);
                        if (!readRows(*loader.getArchive(), rows))
                            ++failures;
                        // The name holds the thread but not the round, so the file is closed and
                        // removed before a later round writes it again.
                        loader.close();
                        std::remove(path.c_str());
                    } else {
                        loader.open(format, {}, nullptr, saved.parray);
                        if (!readRows(*loader.getArchive(), rows))
                            ++failures;
                    }
                } catch (const QEException&) {
                    // An exception leaving a thread's function would end the whole process, so it
                    // is counted instead.
                    ++failures;
                }
            }
        });
    }
    // Joining comes before the shared bound changes again and before failures is read or goes out
    // of scope.
    for (auto& thread : threads)
        thread.join();
    QESpillDataStream::setMemoryBoundForTesting(0);
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
