// Where a program name leads: the lookup rule of win/program.h.
#ifndef ZX_PLATFORM_PROGRAMLOOKUP_H
#define ZX_PLATFORM_PROGRAMLOOKUP_H

#include <string>
#include <string_view>

namespace zx {

/// The path of the program file that `name` stands for (UTF-8); empty when there is none. A name
/// with '/' is returned as it is, without looking at the file.
std::string findProgram(std::u16string_view name);

} // namespace zx

#endif
