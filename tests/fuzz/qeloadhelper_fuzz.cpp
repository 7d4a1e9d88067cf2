// Fuzz target: saved binary data opened from a byte array with whatever layers it names (Base64,
// the stream header, encryption, compression), then read as a loader reads it: the reading
// script of archivescript.h (bit 7 of the first byte unused) over the byte array in the rest of
// the input. The only failures are those of the layers and of the binary archive; a failed open
// leaves nothing open.
#include "archivescript.h"
#include "fuzzsupport.h"

#include "qeloadhelper.h"
#include "qepersisterrors.h"
#include "qetypelibenums.h"

#include "win/safearray.h"

#include <cstdlib>
#include <cstring>

namespace {

// What reading through the layers may fail with, besides the archive's own failures.
bool isLayerFailure(HRESULT hr) {
    return hr == kQENewerFormat || hr == kQECodingFailed || hr == kQECompressionFailed ||
           hr == kQEEndOfData || hr == E_OUTOFMEMORY;
}

} // namespace

// The saved-data key comes from the registry: an empty one of this process gives the default.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zxfuzz::useOwnRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const zxfuzz::Script script = zxfuzz::readScript(input);
    const std::string_view bytes = input.rest();
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    if (!array)
        std::abort();
    if (!bytes.empty())
        std::memcpy(array->pvData, bytes.data(), bytes.size());
    QELoadHelper loader(nullptr);
    try {
        loader.open(QESaveFormat_Tslv, {}, nullptr, array);
    } catch (const QEException& failure) {
        if (!isLayerFailure(failure.hr) || loader.getArchive())
            std::abort();
    }
    SafeArrayDestroy(array);
    if (QERecordArchiveBase* archive = loader.getArchive()) {
        zxfuzz::runScript(*archive, script, [](HRESULT hr) {
            return isLayerFailure(hr) || hr == kQEPastRecordEnd || hr == E_UNEXPECTED ||
                   hr == E_FAIL;
        });
    }
    loader.close();
    return 0;
}
