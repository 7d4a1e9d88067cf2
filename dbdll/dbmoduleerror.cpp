#include "dbmoduleerror.h"

#include "dberrorinfo.h"
#include "resdllmgr.h"

#include <new>

using NQLib500::SWCharString;

namespace {

constexpr uint32_t kModuleNotLoadedMessage = 212;

// The message's "%1" becomes the argument, as the engine's message formatting does.
void formatMessageArgument(SWCharString& message, const SWCharString& argument) {
    const size_t at = message.find(u"%1");
    if (at == SWCharString::npos)
        return;
    SWCharString formatted = message.left(at);
    formatted.append(argument.view());
    formatted.append(message.view().substr(at + 2));
    message = std::move(formatted);
}

} // namespace

SWCharString LoadModuleNotLoadedMessage(const SWCharString& driverFileName,
                                        const SWCharString& languageId) {
    SWCharString message;
    try {
        if (g_ResDllManager)
            g_ResDllManager->loadString(message, kModuleNotLoadedMessage, languageId);
        // A NUL inside the name would cut the message short where it is kept as a C string.
        SWCharString shown = driverFileName;
        shown.replace(u'\0', u'\uFFFD');
        formatMessageArgument(message, shown);
    } catch (const std::bad_alloc&) {
        message.clear();
    }
    return message;
}

DbResult SetModuleNotLoadedError(const SWCharString& driverFileName, const SWCharString& languageId,
                                 DbErrorInfo** err) {
    if (err) {
        const SWCharString message = LoadModuleNotLoadedMessage(driverFileName, languageId);
        if (!message.isEmpty()) {
            if (DbErrorInfo* info = NewDbErrorInfo(DbErr_ModuleNotLoaded, message.c_str()))
                StoreDbErrorInfo(err, info);
        }
    }
    return DbErr_ModuleNotLoaded;
}
