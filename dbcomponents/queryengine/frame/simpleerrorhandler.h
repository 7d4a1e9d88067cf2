// The Xerces error handler of a ConfigXmlReader: warnings let parsing go on, any other error
// marks the reader and stops the parse.
#ifndef ZXQE_FRAME_SIMPLEERRORHANDLER_H
#define ZXQE_FRAME_SIMPLEERRORHANDLER_H

#include <xercesc/dom/DOMErrorHandler.hpp>

class ConfigXmlReader;

class SimpleErrorHandler : public xercesc::DOMErrorHandler {
public:
    explicit SimpleErrorHandler(ConfigXmlReader* reader) : m_reader(reader) {}

    bool handleError(const xercesc::DOMError& error) override;

private:
    ConfigXmlReader* m_reader;
};

#endif
