// QEXmlDomElement: an element of a parsed XML document as the XML record archive reads it: its
// name, its attributes, its text, and its child elements in document order (other nodes, such
// as comments and text beside child elements, are not children here). A light handle: it does
// not own the element, which lives as long as its document.
#ifndef ZXQE_PERSIST_QEXMLDOMELEMENT_H
#define ZXQE_PERSIST_QEXMLDOMELEMENT_H

#include "nqlib/swcharstring.h"

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <string_view>
#include <type_traits>

static_assert(std::is_same_v<XMLCh, char16_t>, "engine text passes to Xerces unconverted");

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class QEXmlDomElement {
public:
    QEXmlDomElement() noexcept = default;
    explicit QEXmlDomElement(xercesc::DOMElement* element_) noexcept : element(element_) {}

    explicit operator bool() const noexcept { return element != nullptr; }

    std::u16string_view name() const noexcept;
    // The attribute's value; empty when the element has no attribute of that name.
    std::u16string_view attribute(const char16_t* name) const noexcept;
    // Its text and CDATA children joined (entity references expanded). Text of blanks only is
    // kept in an element without child elements, and dropped between child elements.
    NQLib500::SWCharString text() const;

    // The first child element, and the next element of the same parent; null when there is none.
    QEXmlDomElement firstChild() const noexcept;
    QEXmlDomElement nextSibling() const noexcept;
    uint32_t childCount() const noexcept;

    bool operator==(const QEXmlDomElement& other) const noexcept = default;

private:
    xercesc::DOMElement* element = nullptr;
};

#endif
