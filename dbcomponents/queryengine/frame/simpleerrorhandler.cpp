#include "simpleerrorhandler.h"

#include "configxmlreader.h"

#include <xercesc/dom/DOMError.hpp>

bool SimpleErrorHandler::handleError(const xercesc::DOMError& error) {
    if (error.getSeverity() == xercesc::DOMError::DOM_SEVERITY_WARNING) {
        return true;
    }
    m_reader->setHadError();
    return false;
}
