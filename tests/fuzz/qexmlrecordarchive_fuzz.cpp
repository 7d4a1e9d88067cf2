// Fuzz target: the XML record archive over any document. The first byte is the length of the
// reading script that follows it (archivescript.h); the rest is the document, which the archive
// parses from a file and then walks as the script says.
#include "archivescript.h"
#include "fuzzsupport.h"

#include "qexmlrecordarchive.h"

#include "win/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const size_t scriptLength = std::min<size_t>(input.byte(), input.left());
    const std::string script(reinterpret_cast<const char*>(data) + 1, scriptLength);
    for (size_t i = 0; i < scriptLength; ++i)
        input.byte();
    const std::string path = zxfuzz::Folder::instance().write("document.xml", input.rest());
    QEXmlRecordArchive archive;
    VARIANT source;
    VariantInit(&source);
    const std::u16string name = zx::toUtf16(path);
    V_BSTR(&source) = SysAllocStringLen(name.data(), UINT(name.size()));
    V_VT(&source) = VT_BSTR;
    try {
        archive.loadDocument(source);
    } catch (const QEException&) {
        // A document that does not load: the script meets an archive without one.
    }
    VariantClear(&source);
    zxfuzz::runArchiveScript(archive, script);
    return 0;
}
