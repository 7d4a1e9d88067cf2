// The system's texts of failure codes: every code the layer returns has one, an HRESULT that
// wraps a Win32 code has the code's text, and the buffer, flag and language rules.
#include "win/environment.h"
#include "win/formatmessage.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text of a code, or "(none: <last error>)".
std::string textOf(DWORD code, DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM, DWORD language = 0,
                   DWORD size = 512) {
    // The size parameter is what the call is told, so it may be smaller than this buffer but must
    // not exceed 512.
    WCHAR buffer[512];
    // Cleared first, so that the number in "(none: ...)" comes from this call and not from an
    // earlier one.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = FormatMessageW(flags, nullptr, code, language, buffer, size, nullptr);
    if (length == 0)
        return "(none: " + std::to_string(GetLastError()) + ")";
    // The returned length leaves out the terminator, which therefore stands at that index.
    EXPECT_EQ(buffer[length], 0) << "terminated";
    return zx::toUtf8(std::u16string_view(buffer, length));
}

TEST(FormatMessage, EveryCodeOfTheLayerHasItsText) {
    // With the default flags each text ends in one line feed. E_ACCESSDENIED and E_OUTOFMEMORY are
    // themselves wrapped Win32 codes and show those codes' texts, while E_FAIL or DISP_E_EXCEPTION
    // have texts of their own.
    const struct {
        DWORD code;
        const char* text;
    } cases[] = {
        {ERROR_SUCCESS, "The operation completed successfully.\n"},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\n"},
        {ERROR_ACCESS_DENIED, "Access is denied.\n"},
        {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\n"},
        {ERROR_CANTWRITE, "The configuration registry key could not be written.\n"},
        {ERROR_KEY_DELETED,
         "Illegal operation attempted on a registry key that has been marked for deletion.\n"},
        {DWORD(E_ACCESSDENIED), "Access is denied.\n"},
        {DWORD(HRESULT_FROM_WIN32(ERROR_CANTWRITE)),
         "The configuration registry key could not be written.\n"},
        {DWORD(E_OUTOFMEMORY),
         "Not enough memory resources are available to complete this operation.\n"},
        {DWORD(REGDB_E_CLASSNOTREG), "Class not registered.\n"},
        {DWORD(DISP_E_EXCEPTION), "Exception occurred.\n"},
        {DWORD(CO_E_NOTINITIALIZED), "CoInitialize has not been called.\n"},
        {DWORD(E_FAIL), "Unspecified error.\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(c.code), c.text) << std::hex << c.code;

    // Every Win32 code of the layer's calls, and its HRESULT.
    for (const DWORD code :
         {ERROR_INVALID_FUNCTION, ERROR_PATH_NOT_FOUND, ERROR_INVALID_HANDLE,
          ERROR_NOT_ENOUGH_MEMORY, ERROR_BAD_FORMAT, ERROR_OUTOFMEMORY, ERROR_NOT_SUPPORTED,
          ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER, ERROR_PROC_NOT_FOUND,
          ERROR_NOT_LOCKED, ERROR_BAD_PATHNAME, ERROR_ENVVAR_NOT_FOUND, ERROR_MORE_DATA,
          ERROR_NO_MORE_ITEMS, ERROR_BADDB, ERROR_BADKEY, ERROR_CANTOPEN, ERROR_CANTREAD,
          ERROR_NO_ASSOCIATION, ERROR_INVALID_WINDOW_HANDLE, ERROR_INVALID_THREAD_ID,
          ERROR_RESOURCE_DATA_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND}) {
        // Only the presence of a text is checked here, not its wording. The same code wrapped as
        // an HRESULT, such as 0x80070006 for 6, must then give the same text.
        const std::string text = textOf(code);
        EXPECT_EQ(text.find("(none"), std::string::npos) << code;
        EXPECT_EQ(textOf(DWORD(HRESULT_FROM_WIN32(code))), text) << code;
    }
}

TEST(FormatMessage, FlagsBufferAndLanguage) {
    // The width mask drops the line break at the end, so the text can be used inside a line.
    const DWORD oneLine = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                          FORMAT_MESSAGE_MAX_WIDTH_MASK;
    EXPECT_EQ(textOf(ERROR_ACCESS_DENIED, oneLine), "Access is denied.");
    for (const DWORD language : {0x0400u, 0x0800u, 0x0009u, 0x0409u})
        EXPECT_EQ(textOf(ERROR_ACCESS_DENIED, oneLine, language), "Access is denied.");
    // A language without texts is an error; the call does not fall back to English.
    EXPECT_EQ(textOf(ERROR_ACCESS_DENIED, oneLine, 0x0407), "(none: 15100)") << "German";

    // The text with its terminator must fit.
    EXPECT_EQ(textOf(ERROR_ACCESS_DENIED, oneLine, 0, 18), "Access is denied.");
    EXPECT_EQ(textOf(ERROR_ACCESS_DENIED, oneLine, 0, 17), "(none: 122)");
    EXPECT_EQ(textOf(ERROR_ACCESS_DENIED, FORMAT_MESSAGE_FROM_SYSTEM, 0, 18), "(none: 122)")
        << "the line break needs room too";

    // Unknown codes, and what is not offered.
    EXPECT_EQ(textOf(4242), "(none: 317)");
    // A failure code of another facility is not unwrapped, so its low 16 bits are not looked up as
    // a Win32 code.
    EXPECT_EQ(textOf(0x80041234u), "(none: 317)");
    // Differs from 0x80070005 only in the top bit, which marks a failure; without that bit the 5
    // inside is not used.
    EXPECT_EQ(textOf(0x00070005u), "(none: 317)") << "a success code of the Win32 facility";
    EXPECT_EQ(textOf(ERROR_ACCESS_DENIED, 0), "(none: 87)") << "not from the system";
    // This flag would turn the buffer argument into the address of a pointer to fill, and it is
    // refused with 87, an invalid parameter.
    EXPECT_EQ(textOf(ERROR_ACCESS_DENIED,
                     FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER),
              "(none: 87)");
    // Called directly because textOf() always passes a buffer.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, nullptr, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

} // namespace
