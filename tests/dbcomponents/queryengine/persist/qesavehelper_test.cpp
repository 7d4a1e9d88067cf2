// Saving content through every combination of archive, layers and destination, and loading it
// back; the bytes of each layer; failures at every step, with nothing left in "Temp Path".
#include "configkeys.h"
#include "memoryistream.h"
#include "persisttesting.h"
#include "qebase64.h"
#include "qeloadhelper.h"
#include "qepersisterrors.h"
#include "qepersisttag.h"
#include "qerecordarchivebase.h"
#include "qesavehelper.h"
#include "qesaveddatakey.h"
#include "qespilldatastream.h"
#include "qetypelibenums.h"
#include "registryvalues.h"
#include "sessionproperties.h"
#include "sessiontesting.h"
#include "tempfolder.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "win/safearray.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using NQLib500::SWCharString;
using zxtest::Bytes;
using zxtest::failureOf;
using zxtest::thrownBy;

constexpr uint32_t kCompress = QESaveFormat_CompressData;
constexpr uint32_t kEncrypt = QESaveFormat_EncryptData;
constexpr uint32_t kBase64 = QESaveFormat_Base64Encode;

// The failure the content writer throws when told to.
constexpr HRESULT kContentFailure = ZX_HR(0x80041234u);

// Content shaped as rowset data: rows of three values and an end record.
class SampleSave final : public QESaveHelper {
public:
    SampleSave(CQESession* session, uint32_t rows_) : QESaveHelper(session), rows(rows_) {}

    void writeContent(QERecordArchiveBase& a) override {
        if (rows == 0 && a.getFormat() == 2)
            return; // no document at all
        a.beginRecord(kQETagRowset, 0, 2304);
        a.beginRecord(kQETagRowsetData, 0, 2304);
        for (uint32_t i = 0; i < rows; ++i) {
            if (i == failAtRow)
                throw QEException(kContentFailure);
            a.beginRecord(kQETagRow, 0, 2304);
            a.beginCollection(kQETagColumnValues, 3, 2304);
            a.writeVariant(u"ColumnValue", CComVariant(int32_t(i)), nullptr);
            const std::u16string text = u"row <" + zx::toUtf16(std::to_string(i * 7919)) + u"> & more";
            a.writeVariant(u"ColumnValue", CComVariant(std::u16string_view(text)), nullptr);
            a.writeVariant(u"ColumnValue", CComVariant(i * 0.5), nullptr);
            a.endCollection();
            a.endRecord();
        }
        if (failAtRow == rows)
            throw QEException(kContentFailure);
        if (whileWriting)
            whileWriting();
        a.beginRecord(kQETagRowsetDataEnd, 0, 2304);
        a.writeBool(u"EOF", true);
        a.endRecord();
        a.endRecord();
        a.endRecord();
    }

    uint32_t rows;
    // The row before which writing fails; none when beyond the rows + 1.
    uint32_t failAtRow = UINT32_MAX;
    // Called after the last row.
    std::function<void()> whileWriting;
};

// Reads what SampleSave wrote.
void readSample(QERecordArchiveBase& a, uint32_t rows) {
    QEPersistTag tag{};
    uint32_t id = 0;
    uint16_t version = 0;
    a.readRecord(tag, id, version);
    a.readRecord(tag, id, version);
    for (uint32_t i = 0; i < rows; ++i) {
        a.readRecord(tag, id, version);
        ASSERT_EQ(a.readCollection(kQETagColumnValues), 3u);
        CComVariant number;
        a.readVariant(u"ColumnValue", number, nullptr);
        ASSERT_EQ(number.vt, VT_I4);
        ASSERT_EQ(number.lVal, int32_t(i));
        CComVariant text;
        a.readVariant(u"ColumnValue", text, nullptr);
        ASSERT_EQ(text.vt, VT_BSTR);
        ASSERT_EQ(zx::toUtf8(text.bstrVal), "row <" + std::to_string(i * 7919) + "> & more");
        CComVariant half;
        a.readVariant(u"ColumnValue", half, nullptr);
        ASSERT_EQ(half.vt, VT_R8);
        ASSERT_EQ(half.dblVal, i * 0.5);
        a.endReadCollection();
        a.endReadRecord();
    }
    a.readRecord(tag, id, version);
    bool eof = false;
    a.readBool(u"EOF", eof);
    EXPECT_TRUE(eof);
    a.endReadRecord();
    a.endReadRecord();
    a.endReadRecord();
    EXPECT_EQ(a.openRecordCount(), 0u);
}

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes arrayBytes(const VARIANT& value) {
    EXPECT_EQ(value.vt, VT_ARRAY | VT_UI1);
    if (value.vt != (VT_ARRAY | VT_UI1))
        return {};
    const auto* data = static_cast<const uint8_t*>(value.parray->pvData);
    return Bytes(data, data + value.parray->rgsabound[0].cElements);
}

SAFEARRAY* newArray(const Bytes& bytes) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    if (!bytes.empty())
        std::memcpy(array->pvData, bytes.data(), bytes.size());
    return array;
}

CComPtr<zxtest::MemoryIStream> newStream(Bytes bytes = {}) {
    CComPtr<zxtest::MemoryIStream> stream;
    stream.Attach(zxtest::MemoryIStream::create(std::move(bytes)));
    return stream;
}

// The names of the files the process holds open in the folder (removed ones included).
std::vector<std::string> openFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (target.rfind(folder + "/", 0) == 0)
            found.push_back(target);
    }
    return found;
}

bool isEmptyFolder(const std::string& folder) {
    return std::filesystem::is_empty(folder);
}

enum class Destination { File, Stream, Memory };
const char* nameOf(Destination d) {
    return d == Destination::File ? "file" : d == Destination::Stream ? "IStream" : "memory";
}

class SaveChainTest : public zxtest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"Temp Path",
                                                   CComVariant(zx::toUtf16(temp_.path()))));
    }
    void TearDown() override {
        QESpillDataStream::setMemoryBoundForTesting(0);
        EXPECT_TRUE(isEmptyFolder(temp_.path()));
        SessionTest::TearDown();
    }

    // What one save produced, in the form its destination holds it.
    struct Saved {
        Bytes bytes;           // file, IStream, or a binary save to memory
        CComVariant memory;    // the memory output
        std::string file;
        CComPtr<zxtest::MemoryIStream> stream;
    };

    Saved save(SampleSave& content, uint32_t format, Destination destination) {
        Saved saved;
        const auto run = [&](const SWCharString& name, IStream* stream, VARIANT* memory) {
            content.save(format, name, stream, memory);
        };
        switch (destination) {
        case Destination::File:
            saved.file = files_.file("saved.dat");
            run(SWCharString(zx::toUtf16(saved.file)), nullptr, nullptr);
            saved.bytes = fileBytes(saved.file);
            break;
        case Destination::Stream:
            saved.stream = newStream();
            run({}, saved.stream, nullptr);
            saved.bytes = saved.stream->bytes;
            break;
        case Destination::Memory:
            run({}, nullptr, &saved.memory);
            if (saved.memory.vt == (VT_ARRAY | VT_UI1))
                saved.bytes = arrayBytes(saved.memory);
            break;
        }
        return saved;
    }

    // Loads what was saved from the same kind of source and checks the content.
    void loadBack(const Saved& saved, uint32_t format, Destination destination, uint32_t rows) {
        QELoadHelper loader(owner());
        switch (destination) {
        case Destination::File:
            loader.open(format, SWCharString(zx::toUtf16(saved.file)), nullptr, nullptr);
            break;
        case Destination::Stream:
            saved.stream->position = 0;
            loader.open(format, {}, saved.stream, nullptr);
            break;
        case Destination::Memory:
            if (format & QESaveFormat_Xml) {
                // Text in memory, which no loader takes: loaded from a stream of its UTF-8
                // form (without a byte-order mark or a declaration, UTF-16 is not recognised).
                ASSERT_EQ(saved.memory.vt, VT_BSTR);
                const std::string text = zx::toUtf8(
                    std::u16string_view(saved.memory.bstrVal, SysStringLen(saved.memory.bstrVal)));
                const auto stream = newStream(Bytes(text.begin(), text.end()));
                loader.open(format, {}, stream, nullptr);
            } else {
                SAFEARRAY* array = newArray(saved.bytes);
                loader.open(format, {}, nullptr, array);
                SafeArrayDestroy(array);
            }
            break;
        }
        ASSERT_NE(loader.getArchive(), nullptr);
        EXPECT_EQ(loader.getArchive()->getFormat(), (format & QESaveFormat_Xml) ? 2u : 1u);
        readSample(*loader.getArchive(), rows);
        loader.close();
        EXPECT_EQ(loader.getArchive(), nullptr);
    }

    zxtest::TempFolder temp_;
    zxtest::TempFolder files_;
};

TEST_F(SaveChainTest, EveryArchiveLayerAndDestinationRoundTrips) {
    constexpr uint32_t kRows = 200;
    const uint32_t layerSets[] = {0, kCompress, kEncrypt, kCompress | kEncrypt};
    std::optional<Bytes> plainBinary;
    std::optional<Bytes> plainXml;
    for (const uint32_t archive : {uint32_t(QESaveFormat_Tslv), uint32_t(QESaveFormat_Xml)}) {
        for (const uint32_t layers : layerSets) {
            for (const uint32_t base64 : {0u, kBase64}) {
                for (const Destination destination :
                     {Destination::File, Destination::Stream, Destination::Memory}) {
                    const uint32_t format = archive | layers | base64;
                    SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << format << " to "
                                                    << nameOf(destination));
                    SampleSave content(owner(), kRows);
                    Saved saved;
                    ASSERT_EQ(failureOf([&] { saved = save(content, format, destination); }), S_OK);
                    ASSERT_EQ(failureOf([&] { loadBack(saved, format, destination, kRows); }), S_OK);
                    if (destination == Destination::Memory) {
                        if (archive == QESaveFormat_Xml) {
                            // The text of the document as a BSTR, whatever layers were asked.
                            ASSERT_EQ(saved.memory.vt, VT_BSTR);
                            ASSERT_TRUE(plainXml);
                            EXPECT_EQ(zx::toUtf8(saved.memory.bstrVal),
                                      std::string(plainXml->begin(), plainXml->end()));
                        } else {
                            EXPECT_EQ(saved.memory.vt, VT_ARRAY | VT_UI1);
                        }
                        continue;
                    }
                    if (archive == QESaveFormat_Xml) {
                        // The layer flags change nothing of an XML document.
                        if (!plainXml)
                            plainXml = saved.bytes;
                        EXPECT_EQ(saved.bytes, *plainXml);
                        EXPECT_EQ(std::string(saved.bytes.begin(), saved.bytes.begin() + 8),
                                  "<Rowset>");
                        continue;
                    }
                    if (format == QESaveFormat_Tslv) {
                        // The archive alone: its first record (Rowset, masked) at offset 0.
                        plainBinary = saved.bytes;
                        ASSERT_GE(saved.bytes.size(), 10u);
                        EXPECT_EQ(saved.bytes[0], 0xD8);
                        EXPECT_EQ(saved.bytes[1], 16);
                        continue;
                    }
                    ASSERT_TRUE(plainBinary);
                    Bytes layered = saved.bytes;
                    if (base64) {
                        ASSERT_GE(layered.size(), 8u);
                        EXPECT_EQ(std::string(layered.begin(), layered.begin() + 8), "BASE64++");
                        std::unique_ptr<BYTE[]> decoded;
                        uint32_t count = 0;
                        const std::u16string text(layered.begin() + 8, layered.end());
                        Base64DecodeString(text, decoded, count);
                        layered.assign(decoded.get(), decoded.get() + count);
                        if (layers == 0) {
                            EXPECT_EQ(layered, *plainBinary);
                            continue;
                        }
                    }
                    // The header in the clear: its length, flags and the archive's length.
                    ASSERT_GE(layered.size(), 38u);
                    EXPECT_EQ(std::string(layered.begin(), layered.begin() + 4), "QENG");
                    const auto number = [&](size_t at) {
                        return uint32_t(layered[at]) << 24 | uint32_t(layered[at + 1]) << 16 |
                               uint32_t(layered[at + 2]) << 8 | layered[at + 3];
                    };
                    const bool compressed = (layers & kCompress) != 0;
                    const bool encrypted = (layers & kEncrypt) != 0;
                    EXPECT_EQ(number(6), 18u + (compressed ? 2 : 0) + (encrypted ? 18 : 0));
                    EXPECT_EQ(number(10), (compressed ? 1u : 0u) | (encrypted ? 2u : 0u));
                    EXPECT_EQ(number(14), compressed ? plainBinary->size() : 0u);
                    const size_t body = number(6);
                    if (compressed && !encrypted) {
                        // zlib at level 3 right after the header.
                        EXPECT_EQ(layered[body], 0x78);
                        EXPECT_EQ(layered[body + 1], 0x5E);
                    }
                    if (encrypted && !compressed) {
                        EXPECT_EQ(layered.size(), body + plainBinary->size());
                        EXPECT_FALSE(std::equal(plainBinary->begin(), plainBinary->end(),
                                                layered.begin() + long(body)));
                    }
                }
            }
        }
    }
}

TEST_F(SaveChainTest, TheSameBytesFromEverySource) {
    constexpr uint32_t kRows = 50;
    const uint32_t format = QESaveFormat_Tslv | kCompress | kEncrypt | kBase64;
    SampleSave content(owner(), kRows);
    CComVariant memory;
    content.save(format, {}, nullptr, &memory);
    const Bytes bytes = arrayBytes(memory);
    // Base64 text: printable ASCII bytes.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b > 32 && b < 127; }));

    const std::string path = files_.file("copy.dat");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    const auto stream = newStream(bytes);
    stream->maxRead = 7; // an IStream that hands out little at a time
    SAFEARRAY* array = newArray(bytes);
    for (int source = 0; source < 3; ++source) {
        SCOPED_TRACE(source);
        QELoadHelper loader(owner());
        loader.open(format, source == 0 ? SWCharString(zx::toUtf16(path)) : SWCharString(),
                    source == 1 ? stream.p : nullptr, source == 2 ? array : nullptr);
        readSample(*loader.getArchive(), kRows);
    }
    SafeArrayDestroy(array);
    // The loader keeps no reference on the stream once closed.
    EXPECT_EQ(stream->refCount(), 1u);
    // The format given to the loader does not matter for binary data: the layers are found.
    QELoadHelper loader(owner());
    SAFEARRAY* again = newArray(bytes);
    loader.open(QESaveFormat_Default, {}, nullptr, again);
    SafeArrayDestroy(again);
    readSample(*loader.getArchive(), kRows);
}

TEST_F(SaveChainTest, MemoryResults) {
    // An XML save of no text at all gives an empty value.
    SampleSave nothing(owner(), 0);
    CComVariant memory;
    nothing.save(QESaveFormat_Xml, {}, nullptr, &memory);
    EXPECT_EQ(memory.vt, VT_EMPTY);
    // The text of an XML save is the UTF-16 of the document, without a terminator.
    SampleSave one(owner(), 1);
    one.save(QESaveFormat_Xml | kCompress, {}, nullptr, &memory);
    ASSERT_EQ(memory.vt, VT_BSTR);
    const std::string text = zx::toUtf8(std::u16string_view(memory.bstrVal, SysStringLen(memory.bstrVal)));
    EXPECT_EQ(text.rfind("<Rowset>\r\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 11), "</Rowset>\r\n");
    // A file named and a stream given: the file is written.
    const auto stream = newStream();
    const std::string path = files_.file("preferred.dat");
    one.save(QESaveFormat_Tslv, SWCharString(zx::toUtf16(path)), stream, &memory);
    EXPECT_TRUE(stream->bytes.empty());
    EXPECT_FALSE(fileBytes(path).empty());
    EXPECT_EQ(memory.vt, VT_BSTR);
}

TEST_F(SaveChainTest, NoDestinationNoSource) {
    SampleSave content(owner(), 1);
    auto failure = thrownBy([&] { content.save(QESaveFormat_Tslv, {}, nullptr, nullptr); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->hr, kQENoDestination);
    EXPECT_EQ(failure->resId, 227u);

    QELoadHelper loader(owner());
    for (const uint32_t format : {uint32_t(QESaveFormat_Tslv), uint32_t(QESaveFormat_Xml)}) {
        failure = thrownBy([&] { loader.open(format, {}, nullptr, nullptr); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->hr, kQENoSource);
        EXPECT_EQ(failure->resId, 229u);
    }
    // XML is not loaded from a byte array.
    SAFEARRAY* array = newArray({'<', 'a', '/', '>'});
    failure = thrownBy([&] { loader.open(QESaveFormat_Xml, {}, nullptr, array); });
    SafeArrayDestroy(array);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->hr, kQENoSource);
    EXPECT_EQ(loader.getArchive(), nullptr);
}

TEST_F(SaveChainTest, FailedLoadsLeaveNothingOpen) {
    const auto opened = [&](uint32_t format, const Bytes& bytes) {
        const auto stream = newStream(bytes);
        QELoadHelper loader(owner());
        const HRESULT hr = failureOf([&] { loader.open(format, {}, stream, nullptr); });
        EXPECT_EQ(loader.getArchive(), nullptr);
        EXPECT_EQ(stream->refCount(), 1u);
        return hr;
    };
    EXPECT_EQ(opened(QESaveFormat_Xml, {'<', 'a', '>'}), kQEXmlLoadFailed);
    // A header of a newer layer version, Base64 that is not, a file that is not there.
    Bytes newer = zxtest::hexBytes("51454E47 0100 00000014 00000001 00000000 0200");
    EXPECT_EQ(opened(QESaveFormat_Tslv, newer), kQENewerFormat);
    const std::string notBase64 = "BASE64++QENG!!!!";
    EXPECT_EQ(opened(QESaveFormat_Tslv, Bytes(notBase64.begin(), notBase64.end())), kQECodingFailed);
    QELoadHelper loader(owner());
    EXPECT_EQ(failureOf([&] {
                  loader.open(QESaveFormat_Tslv, SWCharString(zx::toUtf16(files_.file("none"))),
                              nullptr, nullptr);
              }),
              kQEFileOpenFailed);
    EXPECT_EQ(failureOf([&] {
                  loader.open(QESaveFormat_Xml, SWCharString(zx::toUtf16(files_.file("none"))),
                              nullptr, nullptr);
              }),
              kQEXmlLoadFailed);
    EXPECT_EQ(loader.getArchive(), nullptr);
    // A stream that fails while its header is read.
    const auto failing = newStream(zxtest::hexBytes("51454E47 0100 00000014"));
    failing->failAtCall = 2;
    EXPECT_EQ(failureOf([&] { loader.open(QESaveFormat_Tslv, {}, failing, nullptr); }),
              STG_E_READFAULT);
    EXPECT_EQ(loader.getArchive(), nullptr);
    EXPECT_EQ(failing->refCount(), 1u);
}

// Large enough content and a low bound make every intermediate stream spill into Temp Path;
// while the archive is written, its file is open there without a name.
TEST_F(SaveChainTest, IntermediateStreamsSpillIntoTempPathAndLeaveNothing) {
    constexpr uint32_t kRows = 3000;
    QESpillDataStream::setMemoryBoundForTesting(4096);
    const uint32_t formats[] = {kCompress, kEncrypt | kCompress, kBase64, kBase64 | kCompress | kEncrypt};
    for (const uint32_t layers : formats) {
        SCOPED_TRACE(layers);
        SampleSave content(owner(), kRows);
        std::vector<std::string> seen;
        content.whileWriting = [&] {
            seen = openFilesIn(temp_.path());
            EXPECT_TRUE(isEmptyFolder(temp_.path()));
        };
        const Saved saved = save(content, QESaveFormat_Tslv | layers, Destination::Memory);
        ASSERT_FALSE(seen.empty());
        for (const std::string& file : seen)
            EXPECT_NE(file.find(" (deleted)"), std::string::npos) << file;
        EXPECT_TRUE(openFilesIn(temp_.path()).empty());
        loadBack(saved, QESaveFormat_Tslv | layers, Destination::Memory, kRows);
    }
    // Within the bound nothing reaches the folder.
    QESpillDataStream::setMemoryBoundForTesting(0);
    SampleSave small(owner(), 10);
    std::vector<std::string> seen{"none yet"};
    small.whileWriting = [&] { seen = openFilesIn(temp_.path()); };
    save(small, QESaveFormat_Tslv | kBase64 | kCompress, Destination::Memory);
    EXPECT_TRUE(seen.empty());
}

// A failure in each layer passes unchanged and leaves no file in Temp Path, open or not.
TEST_F(SaveChainTest, FailuresInEveryLayerLeaveNoTemporaryFile) {
    const uint32_t layerSets[] = {0, kCompress, kEncrypt, kCompress | kEncrypt, kBase64,
                                  kBase64 | kCompress, kBase64 | kEncrypt,
                                  kBase64 | kCompress | kEncrypt};
    for (const uint64_t bound : {uint64_t(0), uint64_t(1024)}) {
        QESpillDataStream::setMemoryBoundForTesting(bound);
        for (const uint32_t layers : layerSets) {
            SCOPED_TRACE(testing::Message() << "bound " << bound << " layers 0x" << std::hex << layers);
            // The content writer fails, at its start and at its end.
            for (const uint32_t failAt : {0u, 400u}) {
                SampleSave content(owner(), 400);
                content.failAtRow = failAt;
                CComVariant memory;
                EXPECT_EQ(failureOf([&] {
                              content.save(QESaveFormat_Tslv | layers, {}, nullptr, &memory);
                          }),
                          kContentFailure);
                EXPECT_EQ(memory.vt, VT_EMPTY);
                EXPECT_TRUE(isEmptyFolder(temp_.path()));
                EXPECT_TRUE(openFilesIn(temp_.path()).empty());
            }
            // The destination stream fails at each of its calls in turn, until none is left.
            // Content larger than the buffered window, so that every layer writes to the
            // stream while it works.
            bool succeeded = false;
            for (uint32_t call = 1; call < 1000 && !succeeded; ++call) {
                SampleSave content(owner(), 4000);
                const auto stream = newStream();
                stream->failAtCall = call;
                stream->failure = STG_E_MEDIUMFULL;
                const HRESULT hr =
                    failureOf([&] { content.save(QESaveFormat_Tslv | layers, {}, stream, nullptr); });
                succeeded = hr == S_OK;
                if (!succeeded) {
                    EXPECT_EQ(hr, STG_E_MEDIUMFULL) << "call " << call;
                }
                EXPECT_TRUE(isEmptyFolder(temp_.path()));
                EXPECT_TRUE(openFilesIn(temp_.path()).empty());
                EXPECT_EQ(stream->refCount(), 1u);
            }
            EXPECT_TRUE(succeeded);
        }
    }
    // A Temp Path that cannot take a file: the file stream's failure.
    QESpillDataStream::setMemoryBoundForTesting(16);
    ASSERT_EQ(S_OK, zxtest::setSessionProperty(session_, u"Temp Path",
                                               CComVariant(zx::toUtf16(temp_.file("missing")))));
    SampleSave content(owner(), 10);
    CComVariant memory;
    EXPECT_EQ(failureOf([&] { content.save(QESaveFormat_Tslv | kCompress, {}, nullptr, &memory); }),
              kQEFileOpenFailed);
    // A key setting that cannot be used fails the encryption.
    QESpillDataStream::setMemoryBoundForTesting(0);
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey, kSavedDataKeyValue, u"xyz");
    EXPECT_EQ(failureOf([&] { content.save(QESaveFormat_Tslv | kEncrypt, {}, nullptr, &memory); }),
              kQECipherFailed);
    EXPECT_EQ(memory.vt, VT_EMPTY);
}

// The key is read afresh for every save and every load.
TEST_F(SaveChainTest, TheKeySettingIsReadForEverySaveAndLoad) {
    SampleSave content(owner(), 20);
    CComVariant first;
    content.save(QESaveFormat_Tslv | kEncrypt, {}, nullptr, &first);
    zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey, kSavedDataKeyValue,
                            u"00112233445566778899aabbccddeeff");
    CComVariant second;
    content.save(QESaveFormat_Tslv | kEncrypt, {}, nullptr, &second);
    const Saved withNewKey{arrayBytes(second), CComVariant(), {}, {}};
    loadBack(withNewKey, QESaveFormat_Tslv, Destination::Memory, 20);
    // Data of the old key read with the new one: garbage, which the archive refuses.
    QELoadHelper loader(owner());
    SAFEARRAY* array = newArray(arrayBytes(first));
    loader.open(QESaveFormat_Tslv, {}, nullptr, array);
    SafeArrayDestroy(array);
    QEPersistTag tag{};
    uint32_t id = 0;
    uint16_t version = 0;
    const HRESULT hr = failureOf([&] { loader.getArchive()->readRecord(tag, id, version); });
    EXPECT_TRUE(FAILED(hr) || tag.id != kQETagRowset.id);
    zxtest::deleteRegistryValue(HKEY_LOCAL_MACHINE, kDatabaseOptionsKey, kSavedDataKeyValue);
    const Saved withOldKey{arrayBytes(first), CComVariant(), {}, {}};
    loadBack(withOldKey, QESaveFormat_Tslv, Destination::Memory, 20);
}

} // namespace
