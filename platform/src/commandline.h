// The C run-time's rules for splitting a command-line text into arguments (see win/shellapi.h).
#ifndef ZX_PLATFORM_COMMANDLINE_H
#define ZX_PLATFORM_COMMANDLINE_H

#include <string>
#include <string_view>
#include <vector>

namespace zx {

/// The arguments of `text`; none for a text of only spaces and tabs. A quoted part that is not
/// closed runs to the end of the text.
std::vector<std::u16string> splitCommandLine(std::u16string_view text);

} // namespace zx

#endif
