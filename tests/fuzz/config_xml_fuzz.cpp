// Configuration documents: the input is the file the configuration reader loads, with the
// elements the session start-up looks for searched in it when it loads.
#include "fuzzsupport.h"

#include "configxmlreader.h"

#include "win/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = zxfuzz::Folder::instance().write(
        "ZXConfig.xml", std::string_view(reinterpret_cast<const char*>(data), size));
    ConfigXmlReader reader(NQLib500::SWCharString(zx::toUtf16(path)));
    if (reader.load()) {
        reader.findElement(nullptr, u"UseLegacyShowSQL");
        reader.findElement(nullptr, u"UseDBUSERInsteadOfSSO");
    }
    return 0;
}
