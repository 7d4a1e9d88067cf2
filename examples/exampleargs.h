// The command line of the example programs: one optional argument, and --help.
//
//     program [--help | -h] [--] [ARGUMENT]
//
// --help prints the usage on standard output and the program ends with 0; an unknown option
// (an argument beginning with "-" before "--") or a second argument prints the fault and the
// usage on standard error and the program ends with 2.
#ifndef ZX_EXAMPLES_EXAMPLEARGS_H
#define ZX_EXAMPLES_EXAMPLEARGS_H

#include <optional>
#include <string>

namespace zxexample {

inline constexpr int kWrongArguments = 2;

/// Reads the arguments; a value when the program is to end with it (the usage was asked for or
/// the arguments are wrong), otherwise nothing, with the argument when one was given.
std::optional<int> readArguments(int argc, char** argv, const char* usage,
                                 std::optional<std::string>& argument);

} // namespace zxexample

#endif
