#include "backgroundthreadrequest.h"

#include "qeassert.h"

void BackgroundThreadRequest::runNow() noexcept {
    bool succeeded = false;
    try {
        succeeded = execute();
    } catch (...) {
        QE_ASSERT(false);
        onException();
        succeeded = false;
    }
    finish(succeeded);
}

void BackgroundThreadRequest::cancelNow() noexcept {
    result = false;
    cancel();
    doneEvent.set();
}

void BackgroundThreadRequest::finish(bool succeeded) noexcept {
    result = succeeded;
    doneEvent.set();
}
