// What the archive fuzz targets share: a reading script that walks an archive as loaders do.
// Each byte of the script is one step: its low four bits choose the operation (a record opened
// or closed, a collection, a value of each kind), its high bits the name the value is asked by
// (the names the engine's records use). Failures the archive throws are expected and the walk
// goes on, as far as the archive lets it; anything else escaping is a finding. The records left
// open are closed at the end, as a loader's failure path closes them.
#ifndef ZX_TESTS_FUZZ_ARCHIVESCRIPT_H
#define ZX_TESTS_FUZZ_ARCHIVESCRIPT_H

#include "igetobjectforid.h"
#include "qeexception.h"
#include "qepersisttag.h"
#include "qerecordarchivebase.h"

#include "win/oleauto.h"
#include "win/variant.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace zxfuzz {

// The one object every non-zero id resolves to: it never goes.
class ScriptObject final : public IUnknown, public IGetObjectForId {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown)
            return E_NOINTERFACE;
        *ppv = static_cast<IUnknown*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    IUnknown* GetObjectForId(uint32_t id) override { return id % 2 ? this : nullptr; }
};

inline void runArchiveScript(QERecordArchiveBase& archive, std::string_view script) {
    static constexpr std::u16string_view kNames[] = {u"ColumnValue", u"Name", u"v",
                                                     u"EOF",         u"DataType", u"FieldSize",
                                                     u"Description", u""};
    static constexpr const QEPersistTag* kTags[] = {&kQETagColumnValues, &kQETagRowsetColumns,
                                                    &kQETagProperties, &kQETagFields};
    static ScriptObject objects;
    for (const char step : script) {
        const uint8_t op = uint8_t(step);
        const std::u16string_view name = kNames[(op >> 4) % std::size(kNames)];
        try {
            switch (op & 0x0F) {
            case 0: {
                QEPersistTag tag{};
                uint32_t id = 0;
                uint16_t version = 0;
                archive.readRecord(tag, id, version);
                break;
            }
            case 1:
                archive.endReadRecord();
                break;
            case 2:
                archive.readCollection(*kTags[(op >> 4) % std::size(kTags)]);
                break;
            case 3:
                archive.endReadCollection();
                break;
            case 4: {
                VARIANT value;
                VariantInit(&value);
                archive.readVariant(name, value, (op & 0x10) ? &objects : nullptr);
                VariantClear(&value);
                break;
            }
            case 5: {
                NQLib500::SWCharString text;
                archive.readString(name, text);
                break;
            }
            case 6: {
                std::unique_ptr<BYTE[]> bytes;
                uint32_t count = 0;
                archive.readBytes(name, bytes, count);
                break;
            }
            case 7: {
                bool b = false;
                archive.readBool(name, b);
                break;
            }
            case 8: {
                double d = 0;
                archive.readDouble(name, d);
                break;
            }
            case 9: {
                int64_t i = 0;
                archive.readInt64(name, i);
                break;
            }
            case 10: {
                uint32_t i = 0;
                archive.readUInt32(name, i);
                break;
            }
            case 11: {
                int32_t i = 0;
                archive.readEnum(name, i, nullptr);
                break;
            }
            case 12: {
                uint16_t i = 0;
                archive.readUInt16(name, i);
                break;
            }
            case 13: {
                int16_t i = 0;
                archive.readInt16(name, i);
                break;
            }
            case 14: {
                uint8_t i = 0;
                archive.readUInt8(name, i);
                break;
            }
            default: {
                int8_t i = 0;
                archive.readInt8(name, i);
                break;
            }
            }
        } catch (const QEException&) {
            // The archive refused: the walk goes on from where it left the archive.
        }
    }
    while (archive.openRecordCount() > 0) {
        try {
            archive.endReadRecord();
        } catch (const QEException&) {
            break;
        }
    }
}

} // namespace zxfuzz

#endif
