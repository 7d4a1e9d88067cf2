#include "configxmlreader.h"

#include "configkeys.h"
#include "simpleerrorhandler.h"

#include "nqlib/registry.h"
#include "nqlib/senv.h"

#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationLS.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSParser.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <new>

using NQLib500::Registry;
using NQLib500::SEnv;
using NQLib500::SWCharString;
using xercesc::DOMNode;
using xercesc::XMLUni;

namespace {

constexpr char16_t kConfigPathVariable[] = u"ZXConfig11";

// Initialises the Xerces platform once per process (the call itself is not thread-safe and
// counts its calls); false when it fails, so a later reader tries again.
bool initialiseXerces() {
    static const bool initialised = [] {
        xercesc::XMLPlatformUtils::Initialize();
        return true;
    }();
    return initialised;
}

bool tryInitialiseXerces() noexcept {
    try {
        return initialiseXerces();
    } catch (...) {
        return false;
    }
}

// "ZXConfig.xml" in the folder "java" under the shared key's machine-wide "CommonFiles"; empty
// when that value is missing or empty.
SWCharString sharedConfigPath() {
    Registry key;
    SWCharString folder;
    if (key.open(HKEY_LOCAL_MACHINE, kSharedKey) != ERROR_SUCCESS ||
        key.readValue(kCommonFilesValue, folder) != ERROR_SUCCESS || folder.isEmpty()) {
        return {};
    }
    if (folder.last() != u'/') {
        folder.append(u'/');
    }
    folder.append(u"java/ZXConfig.xml");
    return folder;
}

// A node name matches without regard to case.
bool nameMatches(const DOMNode* node, const char16_t* name) {
    const XMLCh* nodeName = node->getNodeName();
    return nodeName && SWCharString::equalsNoCase(nodeName, name);
}

} // namespace

ConfigXmlReader::ConfigXmlReader(SWCharString path) : m_path(std::move(path)) {}

ConfigXmlReader::~ConfigXmlReader() {
    releaseParser();
}

void ConfigXmlReader::releaseParser() noexcept {
    if (m_parser) {
        m_parser->release(); // frees the document too
        m_parser = nullptr;
    }
    m_document = nullptr;
    m_securityManager.reset();
}

bool ConfigXmlReader::load() {
    releaseParser();
    m_hadError = false;
    if (!tryInitialiseXerces()) {
        return false;
    }
    try {
        static constexpr XMLCh kLoadSave[] = u"LS";
        xercesc::DOMImplementation* implementation =
            xercesc::DOMImplementationRegistry::getDOMImplementation(kLoadSave);
        if (!implementation) {
            return false;
        }
        m_parser =
            implementation->createLSParser(xercesc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr,
                                           xercesc::XMLPlatformUtils::fgMemoryManager);
        if (!m_parser) {
            return false;
        }
        std::unique_ptr<SimpleErrorHandler> handler(new (std::nothrow) SimpleErrorHandler(this));
        if (!handler) {
            releaseParser();
            return false;
        }
        xercesc::DOMConfiguration* config = m_parser->getDomConfig();
        config->setParameter(XMLUni::fgDOMErrorHandler,
                             static_cast<xercesc::DOMErrorHandler*>(handler.get()));
        // The file is configuration, not a document from anywhere: no external DTD or entity is
        // fetched and entity expansion is bounded.
        m_securityManager = std::make_unique<xercesc::SecurityManager>();
        config->setParameter(XMLUni::fgXercesSecurityManager, m_securityManager.get());
        config->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
        config->setParameter(XMLUni::fgXercesDisableDefaultEntityResolution, true);
        m_depthFilter.reset();
        m_parser->setFilter(&m_depthFilter);

        if (m_path.isEmpty()) {
            m_path = SEnv::GetEnv(kConfigPathVariable);
            if (m_path.isEmpty()) {
                m_path = sharedConfigPath();
            }
        }
        if (m_path.isEmpty()) {
            config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<const void*>(nullptr));
            return false;
        }
        try {
            m_document = m_parser->parseURI(m_path.c_str());
        } catch (...) {
            m_hadError = true;
        }
        // The handler goes now; the parser must not keep its address.
        config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<const void*>(nullptr));
    } catch (...) {
        releaseParser();
        return false;
    }
    if (m_hadError || !m_document) {
        m_document = nullptr;
        return false;
    }
    return true;
}

DOMNode* ConfigXmlReader::findElement(DOMNode* node, const char16_t* name) const {
    if (node) {
        return findElementRecursive(node, name);
    }
    if (!m_document) {
        return nullptr;
    }
    return findElementRecursive(m_document->getDocumentElement(), name);
}

// Walks the subtree in document order without recursion, so a deeply nested file cannot
// exhaust the stack.
DOMNode* ConfigXmlReader::findElementRecursive(DOMNode* node, const char16_t* name) {
    if (!name) {
        return nullptr;
    }
    DOMNode* current = node;
    while (current) {
        if (nameMatches(current, name)) {
            return current;
        }
        if (DOMNode* child = current->getFirstChild()) {
            current = child;
            continue;
        }
        while (current != node && !current->getNextSibling()) {
            current = current->getParentNode();
        }
        if (current == node) {
            return nullptr;
        }
        current = current->getNextSibling();
    }
    return nullptr;
}
