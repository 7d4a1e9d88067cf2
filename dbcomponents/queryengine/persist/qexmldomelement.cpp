/*
 * Reads a Xerces element through a handle that may be null: names, attributes and text then come
 * back empty, navigation gives another null handle and the count is zero. A walk can therefore
 * chain calls and test only the last result. Names and attributes are views into the document's
 * strings and must not outlive it, while text is a copy.
 */
#include "qexmldomelement.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include <algorithm>
#include <limits>

using NQLib500::SWCharString;
using xercesc::DOMNode;

namespace {

// A string view must not be built from a null pointer, so null becomes an empty view.
std::u16string_view viewOf(const XMLCh* text) noexcept {
    return text ? std::u16string_view(text) : std::u16string_view();
}

bool isBlank(std::u16string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
    });
}

} // namespace

std::u16string_view QEXmlDomElement::name() const noexcept {
    return element ? viewOf(element->getTagName()) : std::u16string_view();
}

std::u16string_view QEXmlDomElement::attribute(const char16_t* attributeName) const noexcept {
    return element ? viewOf(element->getAttribute(attributeName)) : std::u16string_view();
}

SWCharString QEXmlDomElement::text() const {
    SWCharString joined;
    if (!element)
        return joined;
    const bool hasChildElements = element->getFirstElementChild() != nullptr;
    for (const DOMNode* node = element->getFirstChild(); node; node = node->getNextSibling()) {
        std::u16string_view part;
        switch (node->getNodeType()) {
        case DOMNode::TEXT_NODE:
            part = viewOf(node->getNodeValue());
            // With a child element, a blank run is taken as layout: in "<a> <b/> x </a>" the first
            // blank is dropped, but " x " is kept whole.
            if (hasChildElements && isBlank(part))
                continue;
            break;
        case DOMNode::CDATA_SECTION_NODE:
            part = viewOf(node->getNodeValue());
            break;
        case DOMNode::ENTITY_REFERENCE_NODE:
            // An entity reference node has no value of its own; its text lies in its descendants.
            part = viewOf(node->getTextContent());
            break;
        default:
            continue;
        }
        joined.append(part);
    }
    return joined;
}

QEXmlDomElement QEXmlDomElement::firstChild() const noexcept {
    return QEXmlDomElement(element ? element->getFirstElementChild() : nullptr);
}

QEXmlDomElement QEXmlDomElement::nextSibling() const noexcept {
    return QEXmlDomElement(element ? element->getNextElementSibling() : nullptr);
}

uint32_t QEXmlDomElement::childCount() const noexcept {
    if (!element)
        return 0;
    // Clamped because a plain cast would wrap a 64-bit count: 4294967296 would become 0.
    return uint32_t(std::min<XMLSize_t>(element->getChildElementCount(),
                                        std::numeric_limits<uint32_t>::max()));
}
