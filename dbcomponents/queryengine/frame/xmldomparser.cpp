#include "xmldomparser.h"

#include "simpleerrorhandler.h"

#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationLS.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSParser.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

using xercesc::DOMConfiguration;
using xercesc::DOMDocument;
using xercesc::DOMLSParser;
using xercesc::XMLUni;

namespace {

// Expansions of entities a document declares (the predefined ones and character references do
// not count): far beyond what a document of the engine uses, and small enough that a document
// built to expand without end fails within a fraction of a second.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

// The call itself is not thread-safe and counts its calls: once per process.
bool initialiseXerces() {
    static const bool initialised = [] {
        xercesc::XMLPlatformUtils::Initialize();
        return true;
    }();
    return initialised;
}

} // namespace

XmlDomParser::XmlDomParser(uint32_t maxDepth) noexcept : depthFilter(maxDepth) {}

XmlDomParser::~XmlDomParser() { release(); }

bool XmlDomParser::initialisePlatform() noexcept {
    try {
        return initialiseXerces();
    } catch (...) {
        return false;
    }
}

void XmlDomParser::release() noexcept {
    if (parser) {
        parser->release(); // frees its documents too
        parser = nullptr;
    }
    parsed = nullptr;
    securityManager.reset();
}

bool XmlDomParser::prepare() noexcept {
    if (!initialisePlatform())
        return false;
    try {
        static constexpr XMLCh kLoadSave[] = u"LS";
        xercesc::DOMImplementation* implementation =
            xercesc::DOMImplementationRegistry::getDOMImplementation(kLoadSave);
        if (!implementation)
            return false;
        parser = implementation->createLSParser(xercesc::DOMImplementationLS::MODE_SYNCHRONOUS,
                                                nullptr,
                                                xercesc::XMLPlatformUtils::fgMemoryManager);
        if (!parser)
            return false;
        DOMConfiguration* config = parser->getDomConfig();
        securityManager = std::make_unique<xercesc::SecurityManager>();
        securityManager->setEntityExpansionLimit(kEntityExpansionLimit);
        config->setParameter(XMLUni::fgXercesSecurityManager, securityManager.get());
        config->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
        config->setParameter(XMLUni::fgXercesDisableDefaultEntityResolution, true);
        config->setParameter(XMLUni::fgDOMValidate, false);
        config->setParameter(XMLUni::fgXercesSchema, false);
        config->setParameter(XMLUni::fgXercesLoadSchema, false);
        parser->setFilter(&depthFilter);
        return true;
    } catch (...) {
        release();
        return false;
    }
}

template <class Parse>
DOMDocument* XmlDomParser::run(Parse parse) noexcept {
    release();
    hadError = false;
    depthFilter.reset();
    if (!prepare())
        return nullptr;
    try {
        SimpleErrorHandler handler(this);
        DOMConfiguration* config = parser->getDomConfig();
        config->setParameter(XMLUni::fgDOMErrorHandler,
                             static_cast<xercesc::DOMErrorHandler*>(&handler));
        try {
            parsed = parse(*parser);
        } catch (...) {
            hadError = true;
        }
        // The handler goes now; the parser must not keep its address.
        config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<const void*>(nullptr));
    } catch (...) {
        hadError = true;
    }
    if (hadError || !parsed || depthFilter.exceeded()) {
        // What was built of a failed document goes with the parser.
        release();
        return nullptr;
    }
    return parsed;
}

DOMDocument* XmlDomParser::parseUri(const char16_t* uri) noexcept {
    if (!uri || !*uri) {
        release();
        return nullptr;
    }
    return run([uri](DOMLSParser& p) { return p.parseURI(uri); });
}

DOMDocument* XmlDomParser::parse(xercesc::InputSource& source) noexcept {
    return run([&source](DOMLSParser& p) {
        // The wrapper does not own the source.
        const xercesc::Wrapper4InputSource input(&source, false);
        return p.parse(&input);
    });
}
