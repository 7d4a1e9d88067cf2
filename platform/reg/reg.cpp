// reg: adds, shows and deletes keys and values of the registry (win/registry.h), for the
// settings a user keeps there:
//
//     reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f] [/reg:32 | /reg:64]
//     reg query  KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]
//     reg delete KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]
//
// The arguments are read as regcommand.h says, the data as regvaluetext.h says, and the
// operations run as regoperations.h says. Exit code 0 when the operation was done, 1 when it
// was not (wrong arguments, a failure, or a question answered no).
#include "regcommand.h"
#include "regoperations.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace zx::reg;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    Command command;
    CommandFault fault;
    if (!parseCommand(arguments, command, fault)) {
        const std::string hint = fault.operation.empty() ? "" : " " + fault.operation;
        std::fprintf(stderr, "ERROR: %s\nType \"reg%s /?\" for usage.\n", fault.text.c_str(),
                     hint.c_str());
        return 1;
    }
    if (command.help) {
        std::fputs(usageText(command.helpOfOperation ? &command.operation : nullptr).c_str(),
                   stdout);
        return 0;
    }
    switch (command.operation) {
    case Operation::Add:
        return runAdd(command);
    case Operation::Query:
        return runQuery(command);
    case Operation::Delete:
        return runDelete(command);
    }
    return 1;
}
