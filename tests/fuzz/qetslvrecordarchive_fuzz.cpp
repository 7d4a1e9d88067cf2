// Fuzz target: the binary record archive read as a loader reads it. The first byte gives the
// number of read operations (up to 63) and the stream (bit 7: a buffered stream of the smallest
// window over memory, else memory), the next bytes choose the operations, the rest is the
// archive. Every operation runs whatever the ones before it threw, as a loader unwinding after
// a failure would; the values read are released again. The only failures are the archive's
// own: past a record's end, the end of the data, a damaged record (E_UNEXPECTED), a record of
// another tag (E_FAIL) and memory.
#include "archivescript.h"

#include "qebuffereddatastream.h"
#include "qememorydatastream.h"
#include "qepersisterrors.h"
#include "qetslvrecordarchive.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const zxfuzz::Script script = zxfuzz::readScript(input);
    const std::string_view rest = input.rest();
    std::vector<BYTE> bytes(rest.begin(), rest.end());
    QEMemoryDataStream memory(bytes.data(), bytes.size(), 0);
    std::unique_ptr<QEBufferedDataStream> window;
    if (script.control & 0x80)
        window = std::make_unique<QEBufferedDataStream>(memory, 0);
    QEDataStreamBase& stream = window ? static_cast<QEDataStreamBase&>(*window) : memory;

    QETslvRecordArchive archive(stream, false);
    zxfuzz::runScript(archive, script, [](HRESULT hr) {
        return hr == kQEPastRecordEnd || hr == kQEEndOfData || hr == E_UNEXPECTED || hr == E_FAIL ||
               hr == E_OUTOFMEMORY;
    });
    return 0;
}
