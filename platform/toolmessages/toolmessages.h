// What the command-line tools tell about a failure: the system's text of its code and, for a
// failure of the registry's files, the folder that holds the registry of a root.
#ifndef ZX_TOOLMESSAGES_H
#define ZX_TOOLMESSAGES_H

#include "win/registry.h"

#include <string>

namespace zx::tools {

/// The system's text of a Win32 code or an HRESULT (FormatMessageW), one line without a line
/// break; "Error 0x<code>." when it has none.
std::string systemMessage(DWORD code);

/// Whether a Win32 code or an HRESULT says that the registry's files could not be read or
/// written (access denied, cannot open, read or write, damaged).
bool isRegistryFileFailure(DWORD code);

/// For a registry file failure: the lines (each ended by a line break) that name the folder of
/// the root's tree in the view of `sam`, and, when access was denied and ZX_REGISTRY_DIR is not
/// set, how to use a folder of one's own. Empty for any other code.
std::string registryFolderNote(HKEY root, REGSAM sam, DWORD code);

} // namespace zx::tools

#endif
