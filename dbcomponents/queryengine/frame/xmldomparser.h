// XmlDomParser: the engine's one way to turn an XML document into a DOM (Xerces-C), set up for
// documents from anywhere: no external DTD or entity is fetched (a document that names one opens
// no file), nothing is validated, entity expansion is bounded, and elements nested deeper than
// the parser's bound stop the parse while it runs (XmlDepthFilter). Any error but a warning fails
// the parse. The document belongs to the parser and lives until the next parse or the parser's
// end.
#ifndef ZXQE_FRAME_XMLDOMPARSER_H
#define ZXQE_FRAME_XMLDOMPARSER_H

#include "xmldepthfilter.h"

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <memory>
#include <type_traits>

static_assert(std::is_same_v<XMLCh, char16_t>, "engine text passes to Xerces unconverted");

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMLSInput;
class DOMLSParser;
class InputSource;
class SecurityManager;
XERCES_CPP_NAMESPACE_END

class XmlDomParser {
public:
    explicit XmlDomParser(uint32_t maxDepth = XmlDepthFilter::kMaxDepth) noexcept;
    ~XmlDomParser();
    XmlDomParser(const XmlDomParser&) = delete;
    XmlDomParser& operator=(const XmlDomParser&) = delete;

    // Sets Xerces-C up once per process; false when that fails (a later call tries again).
    static bool initialisePlatform() noexcept;

    // The document of the file or URI, or of the source; null when there is nothing to parse
    // or it does not parse. The previous document goes first.
    xercesc::DOMDocument* parseUri(const char16_t* uri) noexcept;
    xercesc::DOMDocument* parse(xercesc::InputSource& source) noexcept;

    // Whether the last parse stopped at the nesting bound.
    bool tooDeep() const noexcept { return depthFilter.exceeded(); }
    // The document of the last parse; null when it failed.
    xercesc::DOMDocument* document() const noexcept { return parsed; }

    // Frees the document and the parser.
    void release() noexcept;

    // Called by the error handler.
    void setHadError() noexcept { hadError = true; }

private:
    template <class Parse>
    xercesc::DOMDocument* run(Parse parse) noexcept;
    bool prepare() noexcept;

    xercesc::DOMLSParser* parser = nullptr;
    xercesc::DOMDocument* parsed = nullptr;
    std::unique_ptr<xercesc::SecurityManager> securityManager;
    XmlDepthFilter depthFilter;
    bool hadError = false;
};

#endif
