/*
 * Keeps parsing through Xerces warnings; at any other severity flags the parser and stops.
 */
#include "simpleerrorhandler.h"

#include "xmldomparser.h"

#include <xercesc/dom/DOMError.hpp>

bool SimpleErrorHandler::handleError(const xercesc::DOMError& error) {
    if (error.getSeverity() == xercesc::DOMError::DOM_SEVERITY_WARNING) {
        return true;
    }
    m_parser->setHadError();
    return false;
}
