// The shell's default verb for programs (see win/shellapi.h).
#include "win/shellapi.h"

#include "commandline.h"
#include "lasterror.h"
#include "win/casefold.h"
#include "win/program.h"

#include <new>
#include <string>
#include <vector>

namespace {

// Any value above 32 tells the caller that the program runs.
constexpr INT_PTR kStarted = 42;

HINSTANCE resultOf(INT_PTR value) {
    return reinterpret_cast<HINSTANCE>(value);
}

// Each value returned here is at most 32, so a caller that tests for more than 32 sees a failure.
// Errors without a case of their own become 0.
INT_PTR failureResultOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_PARAMETER:
        return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
        return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED:
        return SE_ERR_ACCESSDENIED;
    case ERROR_BAD_FORMAT:
        return ERROR_BAD_FORMAT;
    default:
        return 0;
    }
}

HINSTANCE execute(LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory) {
    // A null or empty verb counts as "open", which is matched in any letter case. Another verb,
    // such as "print", ends here before a program is started.
    if (operation && *operation && !zx::equalsFolded(operation, u"open"))
        return zx::failWith(ERROR_NO_ASSOCIATION, resultOf(SE_ERR_NOASSOC));
    const std::vector<std::u16string> arguments =
        zx::splitCommandLine(parameters ? parameters : u"");
    // The pointers borrow the text held by arguments, so that vector must stay alive and unchanged
    // until ZxStartProgram returns.
    std::vector<LPCWSTR> pointers;
    pointers.reserve(arguments.size());
    for (const std::u16string& argument : arguments)
        pointers.push_back(argument.c_str());
    const DWORD error = ZxStartProgram(file ? file : u"", pointers.data(), DWORD(pointers.size()),
                                       directory, nullptr);
    if (error != ERROR_SUCCESS)
        return zx::failWith(error, resultOf(failureResultOf(error)));
    return resultOf(kStarted);
}

} // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, INT) {
    try {
        return execute(operation, file, parameters, directory);
    } catch (const std::bad_alloc&) {
        // Splitting the parameters and filling the vectors can run out of memory; the exception is
        // turned into result 0 here so that it does not reach the caller.
        return zx::failWith(DWORD(ERROR_NOT_ENOUGH_MEMORY), resultOf(0));
    }
}
