// Fuzz target: the XML record archive over any document, read as a loader reads it: the reading
// script of archivescript.h (bit 7 of the first byte unused) over the document in the rest of
// the input, which the archive parses from a file first. The only failures are the archive's
// own: a document that does not load, no document, an element missing or of another name or
// whose text does not convert, text that is not Base64, a record of another tag (E_FAIL), no
// open record (E_UNEXPECTED) and memory.
#include "archivescript.h"
#include "fuzzsupport.h"

#include "qepersisterrors.h"
#include "qexmlrecordarchive.h"

#include "win/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const zxfuzz::Script script = zxfuzz::readScript(input);
    const std::string path = zxfuzz::Folder::instance().write("document.xml", input.rest());
    QEXmlRecordArchive archive;
    VARIANT source;
    VariantInit(&source);
    const std::u16string name = zx::toUtf16(path);
    V_BSTR(&source) = SysAllocStringLen(name.data(), UINT(name.size()));
    V_VT(&source) = VT_BSTR;
    try {
        archive.loadDocument(source);
    } catch (const QEException& failure) {
        // The script then meets an archive without a document.
        if (failure.hr != kQEXmlLoadFailed && failure.hr != E_OUTOFMEMORY)
            std::abort();
    }
    VariantClear(&source);
    zxfuzz::runScript(archive, script, [](HRESULT hr) {
        return hr == kQEXmlInvalidFormat || hr == kQENoSource || hr == kQECodingFailed ||
               hr == E_FAIL || hr == E_UNEXPECTED || hr == E_OUTOFMEMORY;
    });
    return 0;
}
