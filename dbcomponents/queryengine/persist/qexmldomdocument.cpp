/*
 * Loads a document through the parser and turns each outcome into an engine exception. The file
 * path opens a stream and hands it to the stream path, which does the parsing.
 */
#include "qexmldomdocument.h"

#include "qedatastreaminputsource.h"
#include "qeexception.h"
#include "qefiledatastream.h"
#include "qepersisterrors.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

namespace {

[[noreturn]] void loadFailed() {
    throw QEException(kQEXmlLoadFailed, kQEXmlLoadFailedMessage);
}

} // namespace

void QEXmlDomDocument::loadFile(const NQLib500::SWCharString& path) {
    // Released here as well, since a failed open never reaches loadStream and would leave the old
    // document in place.
    parser.release();
    QEFileDataStream file;
    try {
        file.openForReading(path);
    } catch (const QEException&) {
        loadFailed();
    }
    loadStream(file);
    file.close();
}

void QEXmlDomDocument::loadStream(QEDataStreamBase& stream) {
    parser.release();
    // The input source takes Xerces' memory manager, there once the platform is set up.
    if (!XmlDomParser::initialisePlatform())
        loadFailed();
    QEDataStreamInputSource source(stream);
    const bool parsed = parser.parse(source) != nullptr;
    // Tested before the parse result, so the caller gets the read error and not the general load
    // error. Releasing drops whatever was parsed from the incomplete data.
    if (const auto& failure = source.getStreamFailure()) {
        parser.release();
        throw *failure;
    }
    if (!parsed)
        loadFailed();
}

QEXmlDomElement QEXmlDomDocument::documentElement() const noexcept {
    const xercesc::DOMDocument* document = parser.document();
    return QEXmlDomElement(document ? document->getDocumentElement() : nullptr);
}
