// The name rule of LoadLibrary: which files a module name stands for, in the order they are tried.
#ifndef ZX_PLATFORM_MODULENAME_H
#define ZX_PLATFORM_MODULENAME_H

#include <string>
#include <string_view>
#include <vector>

namespace zx {

/// The paths to hand to the dynamic loader for a module name, UTF-8, in order (see win/module.h).
/// A path without '/' is a bare file name left to the loader's own search. Empty for a name
/// without a file name.
std::vector<std::string> moduleCandidates(std::u16string_view name);

/// The absolute path of the process's main program; empty when it cannot be read.
const std::string& programPath();

} // namespace zx

#endif
