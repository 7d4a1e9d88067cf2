// The binary record archive read as a loader reads it: the first byte gives the number of read
// operations (up to 63) and the stream (bit 7: a buffered stream of the smallest window over
// memory, else memory), the next bytes choose the operations, the rest is the archive. Every
// operation runs whatever the ones before it threw, as a loader unwinding after a failure
// would; the values read are released again.
#include "fuzzsupport.h"

#include "igetobjectforid.h"
#include "qebuffereddatastream.h"
#include "qeexception.h"
#include "qememorydatastream.h"
#include "qepersisthelpers.h"
#include "qepersisttag.h"
#include "qetslvrecordarchive.h"

#include "win/oleauto.h"
#include "win/variant.h"

#include <memory>
#include <vector>

namespace {

// The object saved under id 1: object values read resolve to it.
class LoadedObject final : public IUnknown {
public:
    // The out pointer is cleared before the interface is checked, so a refused request leaves null
    // behind it and not an old value.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown)
            return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    // The counts are constants because the object is a member of Objects, which lives on the stack
    // of the fuzz entry point. No number of Release calls from the values read can delete it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

class Objects final : public IGetObjectForId {
public:
    // The pointer is handed out without an added reference. An id other than 1 gives null, so
    // object values that name an unknown id are exercised as well.
    IUnknown* GetObjectForId(uint32_t id) override { return id == 1 ? &object : nullptr; }

private:
    LoadedObject object;
};

// An input byte picks its operation modulo kOperationCount, which is 20 here: byte 25 gives 5,
// kReadVariant. Inserting or reordering entries changes what existing inputs do, and
// kOperationCount must stay last.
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

// Runs one operation and lets whatever it throws pass to the caller. The values read are locals of
// their case, so they are gone before the next operation starts; only the archive's state carries
// over.
void run(QETslvRecordArchive& archive, Operation operation, Objects& objects) {
    constexpr std::u16string_view name = u"Value";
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
        archive.readBytes(name, bytes, count);
        break;
    }
    case kReadVariant: {
        VARIANT value;
        VariantInit(&value);
        // VARIANT is a plain struct without a destructor, so a value partly read before a throw
        // has to be cleared by hand. The rethrow keeps the exception's type, which the caller's
        // handler depends on.
        try {
            archive.readVariant(name, value, &objects);
        } catch (...) {
            VariantClear(&value);
            throw;
        }
        VariantClear(&value);
        break;
    }
    case kReadBool: {
        bool value = false;
        archive.readBool(name, value);
        break;
    }
    case kReadDouble: {
        double value = 0;
        archive.readDouble(name, value);
        break;
    }
    case kReadInt64: {
        int64_t value = 0;
        archive.readInt64(name, value);
        break;
    }
    case kReadUInt32: {
        uint32_t value = 0;
        archive.readUInt32(name, value);
        break;
    }
    case kReadInt32: {
        int32_t value = 0;
        archive.readInt32(name, value);
        break;
    }
    case kReadUInt16: {
        uint16_t value = 0;
        archive.readUInt16(name, value);
        break;
    }
    case kReadInt16: {
        int16_t value = 0;
        archive.readInt16(name, value);
        break;
    }
    case kReadUInt8: {
        uint8_t value = 0;
        archive.readUInt8(name, value);
        break;
    }
    case kReadInt8: {
        int8_t value = 0;
        archive.readInt8(name, value);
        break;
    }
    case kReadString: {
        NQLib500::SWCharString value;
        archive.readString(name, value);
        break;
    }
    case kReadEnum: {
        int32_t value = 0;
        archive.readEnum(name, value, nullptr);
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
        // The loop ends only because each endReadRecord either lowers the open count or throws. A
        // throw leaves the remaining records open for the next operation.
        while (archive.openRecordCount() > 0)
            archive.endReadRecord();
        break;
    // The modulo in the entry point never yields this value; the case only makes the switch cover
    // the whole enumeration.
    case kOperationCount:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const uint8_t control = input.byte();
    std::vector<Operation> operations;
    // The low six bits are the count: a control byte of 0x85 means five operations over the
    // buffered stream. These bytes must be taken before rest(), so that the archive starts after
    // them.
    for (uint8_t i = 0; i < (control & 0x3F); ++i)
        operations.push_back(Operation(input.byte() % kOperationCount));
    const std::string_view rest = input.rest();
    std::vector<BYTE> bytes(rest.begin(), rest.end());
    // The stream is given a pointer into the vector, so the vector is declared first and not
    // resized afterwards. Destruction runs in reverse: archive, window, memory stream, then the
    // bytes.
    QEMemoryDataStream memory(bytes.data(), bytes.size(), 0);
    std::unique_ptr<QEBufferedDataStream> window;
    if (control & 0x80)
        window = std::make_unique<QEBufferedDataStream>(memory, 0);
    // The cast gives both branches the same base type, so the reference binds to the chosen stream
    // itself.
    QEDataStreamBase& stream = window ? static_cast<QEDataStreamBase&>(*window) : memory;

    Objects objects;
    QETslvRecordArchive archive(stream, false);
    for (const Operation operation : operations) {
        // The try stands inside the loop so that a QEException ends one operation and not the run.
        // An exception of another type is not caught here and surfaces as a finding.
        try {
            run(archive, operation, objects);
        } catch (const QEException&) {
            // A clear failure: the next operation goes on from wherever the archive stands.
        }
    }
    return 0;
}
