/*
 * Finds the configuration file, parses it and looks nodes up by name. load() settles the path
 * once, keeps it in m_path and hands it to the parser, which owns the resulting document. The
 * look-ups walk that document, so they find nothing until a load has succeeded, and the nodes they
 * return belong to it.
 */
#include "configxmlreader.h"

#include "configkeys.h"

#include "nqlib/registry.h"
#include "nqlib/senv.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

using NQLib500::Registry;
using NQLib500::SEnv;
using NQLib500::SWCharString;
using xercesc::DOMNode;

namespace {

constexpr char16_t kConfigPathVariable[] = u"ZXConfig11";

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
    // The separator is added only when missing: "/opt/common" and "/opt/common/" both give
    // "/opt/common/java/ZXConfig.xml".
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

ConfigXmlReader::~ConfigXmlReader() = default;

bool ConfigXmlReader::load() {
    // The previous document goes first, so a load that fails leaves none behind; nodes found
    // earlier must not be used after this.
    m_parser.release();
    try {
        // A path found here stays in m_path, so a second load() parses the same file without
        // looking at the environment or registry again.
        if (m_path.isEmpty()) {
            m_path = SEnv::GetEnv(kConfigPathVariable);
            if (m_path.isEmpty()) {
                m_path = sharedConfigPath();
            }
        }
    } catch (...) {
        return false;
    }
    return m_parser.parseUri(m_path.c_str()) != nullptr;
}

DOMNode* ConfigXmlReader::findElement(DOMNode* node, const char16_t* name) const {
    if (node) {
        return findElementRecursive(node, name);
    }
    const xercesc::DOMDocument* parsed = document();
    if (!parsed) {
        return nullptr;
    }
    return findElementRecursive(parsed->getDocumentElement(), name);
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
        // Climbs to the nearest ancestor with a next sibling, but never above the start node,
        // whose own siblings are outside the search. With a holding b and d, and b holding c, the
        // order is a, b, c, d; from d the climb reaches a and the walk ends.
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
