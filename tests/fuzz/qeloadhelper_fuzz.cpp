// Fuzz target: opening saved binary data from a byte array, with whatever layers the data
// names (Base64, the stream header, encryption, compression), and reading the archive on top.
// The first byte is the length of the reading script that follows it (archivescript.h); the
// rest is the byte array.
#include "archivescript.h"
#include "fuzzsupport.h"

#include "qeloadhelper.h"
#include "qetypelibenums.h"

#include "win/safearray.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

std::string registryFolder;

void removeRegistryFolder() {
    const std::string folder = registryFolder;
    for (const char* name : {"machine64.zxreg", "machine32.zxreg", "user64.zxreg", "user32.zxreg"})
        unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
}

} // namespace

// The saved-data key comes from the registry: an empty one of its own gives the default key.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/zxqe-fuzz-registry-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    registryFolder = folder;
    setenv("ZX_REGISTRY_DIR", folder, 1);
    std::atexit(removeRegistryFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const size_t scriptLength = std::min<size_t>(input.byte(), input.left());
    const std::string script(reinterpret_cast<const char*>(data) + 1, scriptLength);
    for (size_t i = 0; i < scriptLength; ++i)
        input.byte();
    const std::string_view bytes = input.rest();
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    if (!array)
        std::abort();
    if (!bytes.empty())
        std::memcpy(array->pvData, bytes.data(), bytes.size());
    QELoadHelper loader(nullptr);
    try {
        loader.open(QESaveFormat_Tslv, {}, nullptr, array);
    } catch (const QEException&) {
        // Data whose layers do not open: nothing may be left open.
        if (loader.getArchive())
            std::abort();
    }
    SafeArrayDestroy(array);
    if (QERecordArchiveBase* archive = loader.getArchive())
        zxfuzz::runArchiveScript(*archive, script);
    loader.close();
    return 0;
}
