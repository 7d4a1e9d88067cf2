// A filter for the engine's DOM loads that stops the load once elements nest deeper than a
// bound, while the document is parsed: a hostile document can neither exhaust the stack of the
// code that walks it nor make the load take time out of proportion to its use. The load then
// fails as for a document that is not well formed.
#ifndef ZXQE_FRAME_XMLDEPTHFILTER_H
#define ZXQE_FRAME_XMLDEPTHFILTER_H

#include <xercesc/dom/DOMLSParserFilter.hpp>

#include <cstdint>

class XmlDepthFilter : public xercesc::DOMLSParserFilter {
public:
    // No document the engine reads or writes nests deeper.
    static constexpr uint32_t kMaxDepth = 1024;

    explicit XmlDepthFilter(uint32_t maxDepth = kMaxDepth) noexcept : m_maxDepth(maxDepth) {}

    // Counts an element in (the document element is at depth 1) and interrupts the load
    // beyond the bound.
    FilterAction startElement(xercesc::DOMElement* element) override;
    // Counts an element out once it is complete; every node is kept.
    FilterAction acceptNode(xercesc::DOMNode* node) override;
    xercesc::DOMNodeFilter::ShowType getWhatToShow() const override;

    // Whether the last load went beyond the bound; a new load starts from depth 0.
    bool exceeded() const noexcept { return m_exceeded; }
    void reset() noexcept {
        m_depth = 0;
        m_exceeded = false;
    }

private:
    uint32_t m_maxDepth;
    uint32_t m_depth = 0;
    bool m_exceeded = false;
};

#endif
