// A command of the registry tool, read from its arguments:
//
//     reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f] [/reg:32 | /reg:64]
//     reg query  KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]
//     reg delete KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]
//
// The operation and the options compare without regard to letter case; options begin with "/"
// or "-". KEY is a root (HKLM, HKCU, HKCR or their long names HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER, HKEY_CLASSES_ROOT), then "\" and the path of the key below it. /v, /t and
// /d take the next argument as it is. /? (or /h, --help) in place of KEY asks for the usage.
#ifndef ZX_REG_REGCOMMAND_H
#define ZX_REG_REGCOMMAND_H

#include "win/registry.h"

#include <string>
#include <vector>

namespace zx::reg {

enum class Operation { Add, Query, Delete };

// Which values an operation is about.
enum class Values {
    None,    // the key itself
    Named,   // /v NAME
    Default, // /ve
    All      // /va
};

struct Command {
    Operation operation = Operation::Query;
    bool help = false;            // the usage is asked for
    bool helpOfOperation = false; // of the operation, not of the tool
    HKEY root = nullptr;
    std::u16string rootName; // the root's long name
    std::u16string path;     // below the root, without a "\" at either end; empty for the root
    Values values = Values::None;
    std::u16string valueName; // for /v
    DWORD type = REG_SZ;
    std::vector<BYTE> data; // what add writes, converted from /d for the type
    bool force = false;     // /f: no question before overwriting or deleting
    bool recurse = false;   // /s
    REGSAM view = 0;        // KEY_WOW64_32KEY or KEY_WOW64_64KEY for /reg:32 or /reg:64

    /// The key as the tool shows it: the long root name and the path.
    std::u16string keyName() const;
    /// The value as the tool names it: its name, or "(Default)".
    std::u16string shownValueName() const;
};

/// Why the arguments do not make a command.
struct CommandFault {
    std::string text;      // the line after "ERROR: "
    std::string operation; // for the usage hint ("ADD", ...); empty before the operation
};

/// Reads the arguments after the program's name; false with the fault.
bool parseCommand(const std::vector<std::string>& arguments, Command& command, CommandFault& fault);

/// The usage of an operation, or of the tool when `operation` is null.
std::string usageText(const Operation* operation);

} // namespace zx::reg

#endif
