// QEException: the failure that persistence code throws instead of returning an HRESULT, up to
// the COM method that reports it through SetQEErrorFromException. Thrown by value, caught by
// reference.
#ifndef ZXQE_FRAME_QEEXCEPTION_H
#define ZXQE_FRAME_QEEXCEPTION_H

#include "nqlib/swcharstring.h"
#include "win/hresult.h"

#include <cstdint>
#include <utility>
#include <vector>

class QEException {
public:
    // An empty argument is not kept: the message then keeps its %1.
    explicit QEException(HRESULT failure, uint32_t messageId = 0,
                         NQLib500::SWCharString argument = {})
        : hr(failure), resId(messageId) {
        if (!argument.isEmpty())
            args.push_back(std::move(argument));
    }

    HRESULT hr;
    // The string-table id of the message; 0 for none.
    uint32_t resId;
    // The message arguments, the one for %1 first.
    std::vector<NQLib500::SWCharString> args;
};

#endif
