// Fuzz target: the binary record archive read as a loader reads it. The first byte gives the
// number of read operations (up to 63) and the stream (bit 7: a buffered stream of the smallest
// window over memory, else memory), the next bytes choose the operations, the rest is the
// archive. Every operation runs whatever the ones before it threw, as a loader unwinding after
// a failure would; the values read are released again. The only failures are the archive's
// own: past a record's end, the end of the data, a damaged record (E_UNEXPECTED), a record of
// another tag (E_FAIL) and memory.
#include "fuzzsupport.h"

#include "igetobjectforid.h"
#include "qebuffereddatastream.h"
#include "qeexception.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"
#include "qepersisthelpers.h"
#include "qepersisttag.h"
#include "qetslvrecordarchive.h"

#include "win/oleauto.h"
#include "win/variant.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The object saved under id 1: object values read resolve to it.
class LoadedObject final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown)
            return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

class Objects final : public IGetObjectForId {
public:
    IUnknown* GetObjectForId(uint32_t id) override { return id == 1 ? &object : nullptr; }

private:
    LoadedObject object;
};

enum Operation : uint8_t {
    kReadRecord,
    kEndReadRecord,
    kReadCollection,
    kEndReadCollection,
    kReadBytes,
    kReadVariant,
    kReadBool,
    kReadDouble,
    kReadInt64,
    kReadUInt32,
    kReadInt32,
    kReadUInt16,
    kReadInt16,
    kReadUInt8,
    kReadInt8,
    kReadString,
    kReadEnum,
    kRemainingInRecord,
    kExpectRecord,
    kEndAllRecords,
    kOperationCount
};

constexpr std::u16string_view kName = u"Value";

// One value read into a local and dropped.
template <class T>
void readValue(QETslvRecordArchive& archive,
               void (QETslvRecordArchive::*read)(std::u16string_view, T&)) {
    T value{};
    (archive.*read)(kName, value);
}

void run(QETslvRecordArchive& archive, Operation operation, Objects& objects) {
    using A = QETslvRecordArchive;
    switch (operation) {
    case kReadRecord: {
        QEPersistTag tag{};
        uint32_t id = 0;
        uint16_t version = 0;
        archive.readRecord(tag, id, version);
        break;
    }
    case kEndReadRecord:
        archive.endReadRecord();
        break;
    case kReadCollection:
        archive.readCollection(kQETagLinks);
        break;
    case kEndReadCollection:
        archive.endReadCollection();
        break;
    case kReadBytes: {
        std::unique_ptr<BYTE[]> bytes;
        uint32_t count = 0;
        archive.readBytes(kName, bytes, count);
        break;
    }
    case kReadVariant: {
        VARIANT value;
        VariantInit(&value);
        try {
            archive.readVariant(kName, value, &objects);
        } catch (...) {
            VariantClear(&value);
            throw;
        }
        VariantClear(&value);
        break;
    }
    case kReadBool:
        return readValue(archive, &A::readBool);
    case kReadDouble:
        return readValue(archive, &A::readDouble);
    case kReadInt64:
        return readValue(archive, &A::readInt64);
    case kReadUInt32:
        return readValue(archive, &A::readUInt32);
    case kReadInt32:
        return readValue(archive, &A::readInt32);
    case kReadUInt16:
        return readValue(archive, &A::readUInt16);
    case kReadInt16:
        return readValue(archive, &A::readInt16);
    case kReadUInt8:
        return readValue(archive, &A::readUInt8);
    case kReadInt8:
        return readValue(archive, &A::readInt8);
    case kReadString:
        return readValue(archive, &A::readString);
    case kReadEnum: {
        int32_t value = 0;
        archive.readEnum(kName, value, nullptr);
        break;
    }
    case kRemainingInRecord:
        archive.remainingInRecord();
        break;
    case kExpectRecord: {
        uint32_t id = 0;
        uint16_t version = 0;
        ExpectRecord(archive, kQETagLink, id, version);
        break;
    }
    case kEndAllRecords:
        while (archive.openRecordCount() > 0)
            archive.endReadRecord();
        break;
    case kOperationCount:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const uint8_t control = input.byte();
    std::vector<Operation> operations;
    for (uint8_t i = 0; i < (control & 0x3F); ++i)
        operations.push_back(Operation(input.byte() % kOperationCount));
    const std::string_view rest = input.rest();
    std::vector<BYTE> bytes(rest.begin(), rest.end());
    QEMemoryDataStream memory(bytes.data(), bytes.size(), 0);
    std::unique_ptr<QEBufferedDataStream> window;
    if (control & 0x80)
        window = std::make_unique<QEBufferedDataStream>(memory, 0);
    QEDataStreamBase& stream = window ? static_cast<QEDataStreamBase&>(*window) : memory;

    Objects objects;
    QETslvRecordArchive archive(stream, false);
    for (const Operation operation : operations) {
        try {
            run(archive, operation, objects);
        } catch (const QEException& failure) {
            // A clear failure: the next operation goes on from wherever the archive stands.
            if (failure.hr != kQEPastRecordEnd && failure.hr != kQEEndOfData &&
                failure.hr != E_UNEXPECTED && failure.hr != E_FAIL && failure.hr != E_OUTOFMEMORY)
                std::abort();
        }
    }
    return 0;
}
