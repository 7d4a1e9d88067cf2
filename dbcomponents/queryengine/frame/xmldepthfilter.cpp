/*
 * Bounds element nesting during a DOM load by counting elements in at their start and out on
 * completion. An interrupted load leaves its count behind, so reset() must come before the
 * filter's next load.
 */
#include "xmldepthfilter.h"

#include <xercesc/dom/DOMNode.hpp>

using xercesc::DOMLSParserFilter;
using xercesc::DOMNode;
using xercesc::DOMNodeFilter;

DOMLSParserFilter::FilterAction XmlDepthFilter::startElement(xercesc::DOMElement*) {
    if (++m_depth > m_maxDepth) {
        m_exceeded = true;
        return FILTER_INTERRUPT;
    }
    return FILTER_ACCEPT;
}

DOMLSParserFilter::FilterAction XmlDepthFilter::acceptNode(DOMNode* node) {
    if (node && node->getNodeType() == DOMNode::ELEMENT_NODE && m_depth > 0)
        --m_depth;
    return FILTER_ACCEPT;
}

DOMNodeFilter::ShowType XmlDepthFilter::getWhatToShow() const {
    return DOMNodeFilter::SHOW_ELEMENT;
}
