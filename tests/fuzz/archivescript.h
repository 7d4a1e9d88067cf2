// What the archive fuzz targets share: a reading script run over a loading archive as a loader
// reads it. The first byte of the input gives the number of read operations (up to 63) in its
// low six bits (bit 7 is the target's own choice), the next bytes choose the operations, the
// rest is the target's data. Every operation runs whatever the ones before it threw, as a loader
// unwinding after a failure would; values are read by one name and released again. A failure
// the target does not expect from its reader is a finding.
#ifndef ZX_TESTS_FUZZ_ARCHIVESCRIPT_H
#define ZX_TESTS_FUZZ_ARCHIVESCRIPT_H

#include "fuzzsupport.h"

#include "igetobjectforid.h"
#include "qeexception.h"
#include "qepersisthelpers.h"
#include "qepersisttag.h"
#include "qerecordarchivebase.h"
#include "qetslvrecordarchive.h"

#include "win/oleauto.h"
#include "win/variant.h"

#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace zxfuzz {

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
    // The binary archive only.
    kRemainingInRecord,
    kExpectRecord,
    kEndAllRecords,
    kOperationCount
};

// The name of every value read; the collections are "Links" and the records expected "Link".
inline constexpr std::u16string_view kValueName = u"Value";

struct Script {
    uint8_t control = 0;
    std::vector<Operation> operations;
};

// The control byte and the operations, read from the front of the input.
inline Script readScript(Input& input) {
    Script script;
    script.control = input.byte();
    for (uint8_t i = 0; i < (script.control & 0x3F); ++i)
        script.operations.push_back(Operation(input.byte() % kOperationCount));
    return script;
}

// One value read into a local and dropped.
template <class T>
void readValue(QERecordArchiveBase& archive,
               void (QERecordArchiveBase::*read)(std::u16string_view, T&)) {
    T value{};
    (archive.*read)(kValueName, value);
}

inline void runOperation(QERecordArchiveBase& archive, Operation operation, Objects& objects) {
    using A = QERecordArchiveBase;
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
        archive.readBytes(kValueName, bytes, count);
        break;
    }
    case kReadVariant: {
        VARIANT value;
        VariantInit(&value);
        try {
            archive.readVariant(kValueName, value, &objects);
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
        archive.readEnum(kValueName, value, nullptr);
        break;
    }
    case kRemainingInRecord:
        if (auto* binary = dynamic_cast<QETslvRecordArchive*>(&archive))
            binary->remainingInRecord();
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

// Runs every operation; a failure for which expected(hr) is false aborts.
template <class Expected>
void runScript(QERecordArchiveBase& archive, const Script& script, Expected expected) {
    Objects objects;
    for (const Operation operation : script.operations) {
        try {
            runOperation(archive, operation, objects);
        } catch (const QEException& failure) {
            // A clear failure: the next operation goes on from wherever the archive stands.
            if (!expected(failure.hr))
                std::abort();
        }
    }
}

} // namespace zxfuzz

#endif
