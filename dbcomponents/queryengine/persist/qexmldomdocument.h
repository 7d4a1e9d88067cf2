// QEXmlDomDocument: an XML document parsed whole, from a file or a data stream, before any of it
// is read; the XML record archive walks its elements. The parser is the engine's one set-up for
// documents from outside (XmlDomParser): nothing external is fetched, nothing validated, entity
// expansion is bounded, and nesting deeper than the document's bound fails while it parses.
#ifndef ZXQE_PERSIST_QEXMLDOMDOCUMENT_H
#define ZXQE_PERSIST_QEXMLDOMDOCUMENT_H

#include "qedatastreambase.h"
#include "qexmldomelement.h"
#include "xmldomparser.h"

#include "nqlib/swcharstring.h"

#include <cstdint>

class QEXmlDomDocument {
public:
    // Elements nested deeper than maxDepth (the document element is at depth 1) fail to load.
    explicit QEXmlDomDocument(uint32_t maxDepth) noexcept : parser(maxDepth) {}
    QEXmlDomDocument(const QEXmlDomDocument&) = delete;
    QEXmlDomDocument& operator=(const QEXmlDomDocument&) = delete;

    // Parses the file (its UTF-8 path) or the stream from its position to its end, replacing
    // what was loaded before. A file that cannot be opened, or a document that does not parse:
    // 0x80049205 (message 230); a failure of reading the stream or the file passes unchanged.
    void loadFile(const NQLib500::SWCharString& path);
    void loadStream(QEDataStreamBase& stream);

    bool isLoaded() const noexcept { return parser.document() != nullptr; }
    // Null when nothing is loaded.
    QEXmlDomElement documentElement() const noexcept;

private:
    XmlDomParser parser;
};

#endif
