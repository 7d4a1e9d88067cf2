/*
 * Turns a failure into an error collection and publishes it to the thread and the session.
 * SetQEError leads to SetQEErrorWithArgs, which builds the text, and on to SetQEErrorMessage,
 * which logs it, creates the collection and calls publish. The COM-call and exception routines
 * join that path, while SetQEDbError builds its collection from the driver's chain and goes
 * straight to publish. If the collection cannot be made, the HRESULT is still returned and nothing
 * is published.
 */
#include "qeerrorraise.h"

#include "qeerrors.h"
#include "qelogging.h"
#include "qemessage.h"
#include "qeresultmaps.h"
#include "qesession.h"

#include "atl/comptr.h"
#include "win/errorinfo.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <cstdlib>
#include <new>
#include <string>

using NQLib500::SWCharString;

namespace {

// The log line of a raised failure: the message, then where it was raised.
void logRaised(const SWCharString& message, const char* sourceFile, int32_t line) {
    // Checked first so that no text is built when the level is off. Otherwise message "Failed"
    // from "QEConnection", 42 becomes: Failed File Name: "QEConnection". Line: 42.
    if (!IsLoggingLevelEnabled(1))
        return;
    SWCharString text = message;
    text.append(u" File Name: \"");
    if (sourceFile)
        text.append(SWCharString::fromUtf8(sourceFile).view());
    text.append(u"\". Line: ");
    for (char c : std::to_string(line))
        text.append(char16_t(c));
    LogRuntimeInfo("qecommon", 117, text.c_str(), 1);
}

// Steps shared by the raising routines once the collection exists: it becomes the thread's
// error information and the owner's most recent error. The caller's reference is released.
void publish(CQEErrors* errors, CQESession* owner) noexcept {
    CComPtr<IQEErrors> held;
    // Attach takes over the caller's reference without adding one, and held drops it on return.
    // Callers must not use or release errors afterwards unless they hold another reference.
    held.Attach(errors);
    SetErrorInfo(0, errors);
    if (owner)
        owner->setErrors(held);
}

void freeChain(DbErrorInfo* chain) noexcept {
    // The head is freed second because FreeDbErrorInfo still has to read it.
    FreeDbErrorInfo(chain);
    std::free(chain);
}

} // namespace

HRESULT SetQEError(const char* sourceFile, int32_t line, HRESULT hr, uint32_t messageId,
                   CQESession* owner, const SWCharString& argument, bool mark) noexcept {
    if (SUCCEEDED(hr))
        return hr;
    // The span points at the caller's string without copying it, with length 0 when that string is
    // empty.
    const size_t count = argument.isEmpty() ? 0 : 1;
    return SetQEErrorWithArgs(sourceFile, line, hr, messageId, owner,
                              std::span<const SWCharString>(&argument, count), mark);
}

HRESULT SetQEErrorWithArgs(const char* sourceFile, int32_t line, HRESULT hr, uint32_t messageId,
                           CQESession* owner, std::span<const SWCharString> arguments,
                           bool mark) noexcept {
    if (SUCCEEDED(hr))
        return hr;
    // Loading and formatting the text may run out of memory. The exception must not leave a
    // noexcept function, so the plain HRESULT is returned.
    try {
        SWCharString message;
        if (messageId != 0) {
            message = LoadQEMessage(messageId, owner);
            FormatMessageArguments(message, arguments);
        }
        return SetQEErrorMessage(sourceFile, line, hr, message, owner, mark);
    } catch (const std::bad_alloc&) {
        return hr;
    }
}

HRESULT SetQEErrorMessage(const char* sourceFile, int32_t line, HRESULT hr,
                          const SWCharString& message, CQESession* owner, bool mark) noexcept {
    if (SUCCEEDED(hr))
        return hr;
    try {
        logRaised(message, sourceFile, line);
    } catch (const std::bad_alloc&) {
        // The failure is still raised, only not logged.
    }
    CQEErrors* errors = nullptr;
    if (FAILED(CQEErrors::Create(&errors, owner, sourceFile, line, hr, message, mark)))
        return hr;
    publish(errors, owner);
    return hr;
}

HRESULT SetQEDbError(const char* sourceFile, int32_t line, CQESession* owner, DbResult driverResult,
                     DbErrorInfo* chain, bool freeChainAfter) noexcept {
    const HRESULT hr = DbErrToHResult(driverResult);
    // Tests for S_OK, not FAILED, so any nonzero mapped result builds a collection.
    if (hr != S_OK) {
        CQEErrors* errors = nullptr;
        if (SUCCEEDED(CQEErrors::CreateFromDbError(&errors, owner, sourceFile, line, driverResult,
                                                   chain)))
            publish(errors, owner);
    }
    // Comes last because CreateFromDbError reads the chain. It runs even when the result was S_OK
    // or the collection could not be built.
    if (freeChainAfter && chain)
        freeChain(chain);
    return hr;
}

HRESULT SetQEErrorFromComCall(CQESession* owner, HRESULT failed, const char* sourceFile,
                              int32_t line) noexcept {
    uint32_t messageId = 0;
    const HRESULT mapped = MapOmnivarResult(failed, messageId);
    CComPtr<IErrorInfo> info;
    // GetErrorInfo takes the information off the thread, so it has to be read before the raising
    // routines set their own.
    if (GetErrorInfo(0, &info) != S_OK)
        info = nullptr;
    try {
        SWCharString text;
        if (info) {
            BSTR description = nullptr;
            const HRESULT read = info->GetDescription(&description);
            if (FAILED(read))
                return read;
            text = u" - ";
            if (description)
                text.append(std::u16string_view(description, SysStringLen(description)));
            SysFreeString(description);
        }
        // With a message id the text, such as " - timeout", is the argument for %1; with id 0 it
        // is the whole message. Without error information the argument is still passed, as an
        // empty string.
        if (messageId != 0)
            return SetQEErrorWithArgs(sourceFile, line, mapped, messageId, owner,
                                      std::span<const SWCharString>(&text, 1));
        return SetQEErrorMessage(sourceFile, line, mapped, text, owner);
    } catch (const std::bad_alloc&) {
        return mapped;
    }
}

HRESULT SetQEErrorFromException(const QEException& exception, CQESession* owner) noexcept {
    if (exception.resId == 0)
        return exception.hr;
    return SetQEErrorWithArgs("qecommon", 70, exception.hr, exception.resId, owner, exception.args);
}
