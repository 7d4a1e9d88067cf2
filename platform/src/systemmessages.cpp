/*
 * Finds the English text of a failure code by searching one of two constant tables, the first for
 * plain Win32 codes and the second for full HRESULT values. The numeric form of the code alone
 * decides which table is searched, and an HRESULT that wraps a Win32 error is first reduced to
 * that error, so both forms share one entry. The tables are built at compile time and never
 * change, so lookups need no lock and allocate nothing. A code without an entry gives an empty
 * view.
 */
#include "systemmessages.h"

#include "win/hresult.h"

#include <algorithm>
#include <array>

namespace zx {

namespace {

struct Message {
    // Held unsigned, while HRESULT is a signed type whose failure values are negative. The COM
    // entries therefore cast to DWORD, as braces reject a negative constant for an unsigned
    // member.
    DWORD code;
    // Views a string literal, so a text handed out by systemMessage stays valid for the whole run
    // and must not be freed.
    std::u16string_view text;
};

// Win32 error codes; an HRESULT of FACILITY_WIN32 finds its code here.
constexpr std::array kWin32Messages{
    Message{ERROR_SUCCESS, u"The operation completed successfully."},
    Message{ERROR_INVALID_FUNCTION, u"Incorrect function."},
    Message{ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    Message{ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    Message{ERROR_ACCESS_DENIED, u"Access is denied."},
    Message{ERROR_INVALID_HANDLE, u"The handle is invalid."},
    Message{ERROR_NOT_ENOUGH_MEMORY,
            u"Not enough memory resources are available to process this command."},
    Message{ERROR_BAD_FORMAT, u"An attempt was made to load a program with an incorrect format."},
    Message{ERROR_OUTOFMEMORY,
            u"Not enough memory resources are available to complete this operation."},
    Message{ERROR_NOT_SUPPORTED, u"The request is not supported."},
    Message{ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    Message{ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    Message{ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
    Message{ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found."},
    Message{ERROR_NOT_LOCKED, u"The segment is already unlocked."},
    Message{ERROR_BAD_PATHNAME, u"The specified path is invalid."},
    Message{ERROR_ENVVAR_NOT_FOUND,
            u"The system could not find the environment option that was entered."},
    Message{ERROR_MORE_DATA, u"More data is available."},
    Message{ERROR_NO_MORE_ITEMS, u"No more data is available."},
    Message{ERROR_MR_MID_NOT_FOUND, u"The system cannot find message text for the message number."},
    Message{ERROR_BADDB, u"The configuration registry database is corrupt."},
    Message{ERROR_BADKEY, u"The configuration registry key is invalid."},
    Message{ERROR_CANTOPEN, u"The configuration registry key could not be opened."},
    Message{ERROR_CANTREAD, u"The configuration registry key could not be read."},
    Message{ERROR_CANTWRITE, u"The configuration registry key could not be written."},
    Message{ERROR_KEY_DELETED,
            u"Illegal operation attempted on a registry key that has been marked for deletion."},
    Message{ERROR_NO_ASSOCIATION,
            u"No application is associated with the specified file for this operation."},
    Message{ERROR_INVALID_WINDOW_HANDLE, u"Invalid window handle."},
    Message{ERROR_INVALID_THREAD_ID, u"The thread identifier is invalid."},
    Message{ERROR_RESOURCE_DATA_NOT_FOUND,
            u"The specified image file did not contain a resource section."},
    Message{ERROR_RESOURCE_TYPE_NOT_FOUND,
            u"The specified resource type cannot be found in the image file."},
    Message{ERROR_RESOURCE_LANG_NOT_FOUND,
            u"The specified resource language ID cannot be found in the image file."},
};

// HRESULTs of COM and OLE Automation that are not specific to one interface.
constexpr std::array kComMessages{
    Message{DWORD(E_UNEXPECTED), u"Catastrophic failure."},
    Message{DWORD(E_NOTIMPL), u"Not implemented."},
    Message{DWORD(E_NOINTERFACE), u"No such interface supported."},
    Message{DWORD(E_POINTER), u"Invalid pointer."},
    Message{DWORD(E_ABORT), u"Operation aborted."},
    Message{DWORD(E_FAIL), u"Unspecified error."},
    Message{DWORD(E_PENDING),
            u"The data necessary to complete this operation is not yet available."},
    Message{DWORD(CLASS_E_NOAGGREGATION), u"Class does not support aggregation."},
    Message{DWORD(CLASS_E_CLASSNOTAVAILABLE), u"ClassFactory cannot supply requested class."},
    Message{DWORD(REGDB_E_READREGDB), u"Could not read key from registry."},
    Message{DWORD(REGDB_E_WRITEREGDB), u"Could not write key to registry."},
    Message{DWORD(REGDB_E_CLASSNOTREG), u"Class not registered."},
    Message{DWORD(REGDB_E_IIDNOTREG), u"Interface not registered."},
    Message{DWORD(CO_E_NOTINITIALIZED), u"CoInitialize has not been called."},
    Message{DWORD(CO_E_CLASSSTRING), u"Invalid class string."},
    Message{DWORD(CO_E_DLLNOTFOUND), u"The module of the class was not found."},
    Message{DWORD(CO_E_ERRORINDLL), u"The module of the class has an error."},
    Message{DWORD(RPC_E_CHANGED_MODE), u"Cannot change thread mode after it is set."},
    Message{DWORD(DISP_E_UNKNOWNINTERFACE), u"Unknown interface."},
    Message{DWORD(DISP_E_MEMBERNOTFOUND), u"Member not found."},
    Message{DWORD(DISP_E_PARAMNOTFOUND), u"Parameter not found."},
    Message{DWORD(DISP_E_TYPEMISMATCH), u"Type mismatch."},
    Message{DWORD(DISP_E_UNKNOWNNAME), u"Unknown name."},
    Message{DWORD(DISP_E_NONAMEDARGS), u"No named arguments."},
    Message{DWORD(DISP_E_BADVARTYPE), u"Bad variable type."},
    Message{DWORD(DISP_E_EXCEPTION), u"Exception occurred."},
    Message{DWORD(DISP_E_OVERFLOW), u"Out of present range."},
    Message{DWORD(DISP_E_BADINDEX), u"Invalid index."},
    Message{DWORD(DISP_E_UNKNOWNLCID), u"Unknown language."},
    Message{DWORD(DISP_E_ARRAYISLOCKED), u"Memory is locked."},
    Message{DWORD(DISP_E_BADPARAMCOUNT), u"Invalid number of parameters."},
    Message{DWORD(DISP_E_PARAMNOTOPTIONAL), u"Parameter not optional."},
    Message{DWORD(DISP_E_DIVBYZERO), u"Division by zero."},
    Message{DWORD(TYPE_E_LIBNOTREGISTERED), u"Library not registered."},
    Message{DWORD(TYPE_E_ELEMENTNOTFOUND), u"Element not found."},
    Message{DWORD(STG_E_INVALIDFUNCTION), u"Unable to perform requested operation."},
    Message{DWORD(STG_E_ACCESSDENIED), u"Access Denied."},
    Message{DWORD(STG_E_INVALIDPOINTER), u"Invalid pointer error."},
    Message{DWORD(STG_E_WRITEFAULT), u"A disk error occurred during a write operation."},
    Message{DWORD(STG_E_READFAULT), u"A disk error occurred during a read operation."},
    Message{DWORD(STG_E_MEDIUMFULL), u"There is insufficient disk space to complete operation."},
};

// A template because the two tables have different lengths, and the length is part of the
// std::array type.
template <size_t N>
std::u16string_view find(const std::array<Message, N>& table, DWORD code) {
    // A linear scan, so entries may stand in any order and a new one can go anywhere. The first
    // match wins: a second entry with the same code would never be found.
    const auto found =
        std::find_if(table.begin(), table.end(), [code](const Message& m) { return m.code == code; });
    // The end iterator must not be dereferenced, hence the test first. The empty view has a null
    // data pointer, so callers have to check its length before using the text.
    return found == table.end() ? std::u16string_view() : found->text;
}

} // namespace

std::u16string_view systemMessage(DWORD code) {
    // A failed HRESULT has its top bit set and so never falls in this range. Zero does, and gets
    // the text of ERROR_SUCCESS rather than an empty result.
    if (code <= 0xFFFF) {
        return find(kWin32Messages, code);
    }
    // Both tests are needed: 0x80070005 passes, while 0x00070005 has the same facility but success
    // severity, goes on to the COM table and finds no text there.
    if (HRESULT_FACILITY(code) == FACILITY_WIN32 && HRESULT_SEVERITY(code) == SEVERITY_ERROR) {
        // Keeps the low 16 bits: 0x80070057 becomes 0x57, which is 87, ERROR_INVALID_PARAMETER. An
        // entry for such an HRESULT belongs in the Win32 table, since one in the COM table would
        // not be reached.
        return find(kWin32Messages, HRESULT_CODE(code));
    }
    // The whole 32-bit value has to match here, so 0x80004005 gives "Unspecified error." and the
    // same low bits under another facility do not.
    return find(kComMessages, code);
}

} // namespace zx
