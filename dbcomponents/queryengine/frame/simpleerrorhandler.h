// The Xerces error handler of an XmlDomParser: warnings let parsing go on, any other error
// marks the parser and stops the parse.
#ifndef ZXQE_FRAME_SIMPLEERRORHANDLER_H
#define ZXQE_FRAME_SIMPLEERRORHANDLER_H

#include <xercesc/dom/DOMErrorHandler.hpp>

class XmlDomParser;

class SimpleErrorHandler : public xercesc::DOMErrorHandler {
public:
    explicit SimpleErrorHandler(XmlDomParser* parser) : m_parser(parser) {}

    bool handleError(const xercesc::DOMError& error) override;

private:
    XmlDomParser* m_parser;
};

#endif
