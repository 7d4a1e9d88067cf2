// The configuration document: one XML file whose elements are looked up by name. The file is
// the one named by the constructor, else by the environment variable "ZXConfig11", else
// "ZXConfig.xml" in the folder "java" under the machine-wide "CommonFiles" folder of the shared
// key. A reader lives for one look-up: constructed, loaded, asked, destroyed.
#ifndef ZXQE_FRAME_CONFIGXMLREADER_H
#define ZXQE_FRAME_CONFIGXMLREADER_H

#include "nqlib/swcharstring.h"
#include "xmldomparser.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

class ConfigXmlReader {
public:
    // An empty path lets load() find the file.
    explicit ConfigXmlReader(NQLib500::SWCharString path = {});
    ~ConfigXmlReader();
    ConfigXmlReader(const ConfigXmlReader&) = delete;
    ConfigXmlReader& operator=(const ConfigXmlReader&) = delete;

    // Parses the file. False when there is no file to parse, it cannot be read, it is not
    // well formed (warnings do not count) or its elements nest deeper than
    // XmlDepthFilter::kMaxDepth; the document is then absent.
    bool load();

    // The first node, depth first from `node` (from the document element when null), whose
    // node name equals `name` without regard to case. Nodes of every kind are compared.
    xercesc::DOMNode* findElement(xercesc::DOMNode* node, const char16_t* name) const;
    static xercesc::DOMNode* findElementRecursive(xercesc::DOMNode* node, const char16_t* name);

    // The file parsed (or to be parsed); set by load() when the constructor gave none.
    const NQLib500::SWCharString& path() const noexcept { return m_path; }
    // The document, owned by the parser; null until a load succeeded.
    xercesc::DOMDocument* document() const noexcept { return m_parser.document(); }

private:
    NQLib500::SWCharString m_path;
    XmlDomParser m_parser;
};

#endif
