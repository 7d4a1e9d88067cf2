/*
 * Builds the error for a driver module that is not loaded: the text comes from the resource
 * manager, gets the driver name filled in, and is wrapped in a new error chain. Failing to build
 * the text never changes the returned code.
 */
#include "dbmoduleerror.h"

#include "dberrorinfo.h"
#include "qemessage.h"
#include "resdllmgr.h"

#include <new>

using NQLib500::SWCharString;

namespace {

constexpr uint32_t kModuleNotLoadedMessage = 212;

} // namespace

SWCharString LoadModuleNotLoadedMessage(const SWCharString& driverFileName,
                                        const SWCharString& languageId) {
    SWCharString message;
    try {
        if (g_ResDllManager)
            g_ResDllManager->loadString(message, kModuleNotLoadedMessage, languageId);
        if (!message.isEmpty()) {
            // A NUL inside the name would cut the message short where it is kept as a C string.
            SWCharString shown = driverFileName;
            shown.replace(u'\0', u'\uFFFD');
            FormatMessageArgument(message, shown);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory midway could leave the placeholder unfilled; an empty message
        // makes the caller store nothing.
        message.clear();
    }
    return message;
}

DbResult SetModuleNotLoadedError(const SWCharString& driverFileName, const SWCharString& languageId,
                                 DbErrorInfo** err) {
    // Without an out argument the text is not loaded at all.
    if (err) {
        const SWCharString message = LoadModuleNotLoadedMessage(driverFileName, languageId);
        if (!message.isEmpty()) {
            if (DbErrorInfo* info = NewDbErrorInfo(DbErr_ModuleNotLoaded, message.c_str()))
                StoreDbErrorInfo(err, info);
        }
    }
    return DbErr_ModuleNotLoaded;
}
