// Fuzz target: a session loader reading saved data from an IStream that holds the input after
// its first byte, whose bit 0 picks the format (set: XML, clear: binary with whatever layers it
// names). The loaded objects are dropped again with LoadFinished. A load either succeeds or
// fails with an error; its connections find no driver module (the session's search path is an
// empty folder), so nothing logs on or loads a driver.
#include "fuzzengine.h"
#include "fuzzsupport.h"

#include "iqeconnections.h"
#include "iqeproperties.h"
#include "iqeproperty.h"
#include "iqesessionloader.h"
#include "memoryistream.h"
#include "qetypelibenums.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

IQESession2* session = nullptr;

} // namespace

// The engine attached as its module's load code does, and one session for every input, whose
// drivers come from an empty folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zxfuzz::useOwnRegistry();
    session = zxfuzz::attachEngineSession();
    const std::string drivers = zxfuzz::Folder::instance().path() + "/drivers";
    std::filesystem::create_directories(drivers);
    CComPtr<IQEProperties> properties;
    CComPtr<IQEProperty> searchPath;
    if (FAILED(session->get_Properties(&properties)) ||
        FAILED(properties->get_Item(CComVariant(u"DLL Search Path"), &searchPath)) ||
        FAILED(searchPath->put_Value(CComVariant(NQLib500::SWCharString::fromUtf8(drivers).view()
                                                     .data()))))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const bool xml = (input.byte() & 1) != 0;
    const std::string_view bytes = input.rest();
    CComPtr<zxtest::MemoryIStream> stream;
    stream.Attach(zxtest::MemoryIStream::create(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    {
        CComPtr<IQESessionLoader> loader;
        if (FAILED(session->CreateSessionLoader(&loader)) || FAILED(loader->put_Stream(stream)))
            std::abort();
        const HRESULT hr = loader->Load(xml ? QESaveFormat_Xml : QESaveFormat_Tslv);
        if (SUCCEEDED(hr)) {
            CComPtr<IQEObjects> objects;
            if (FAILED(loader->get_PersistedObjects(&objects)))
                std::abort();
        } else if (hr == E_POINTER) {
            // A loader never fails for a pointer of its own.
            std::abort();
        }
        loader->LoadFinished();
    }
    // Every reference to the stream went with the loader, and every loaded connection with
    // the load.
    CComPtr<IQEConnections> connections;
    LONG count = 0;
    if (stream->refCount() != 1 || FAILED(session->get_Connections(&connections)) ||
        FAILED(connections->get_Count(&count)) || count != 0)
        std::abort();
    return 0;
}
