// regsvr32: registers a component module (calls its DllRegisterServer) or, with /u, unregisters
// it (DllUnregisterServer).
//
//     regsvr32 [/u] [/s] [--] <module>...
//
// Options are "/" or "-" and one letter, in any letter case: /u unregisters, /s prints nothing,
// /? and /h (and --help) print the usage.
// Every other argument, and every argument after "--", is a module: a path, or a bare file name
// looked for beside this program and then by the dynamic loader (as LoadLibrary does). Modules
// are handled in order until one fails.
//
// Exit codes: 0 done, 1 wrong arguments, 2 the component library did not start, 3 a module did
// not load, 4 it has no such entry point, 5 the entry point failed.
//
// A failure is told with the system's text of its code; a failure of the registry's files also
// names the registry folder in use (see toolmessages.h).
#include "toolmessages.h"
#include "win/environment.h"
#include "win/module.h"
#include "win/objbase.h"
#include "win/utf.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum ExitCode {
    kDone = 0,
    kFailArgs = 1,
    kFailOle = 2,
    kFailLoad = 3,
    kFailEntry = 4,
    kFailReg = 5
};

struct Options {
    bool unregister = false;
    bool silent = false;
    bool help = false;
    std::vector<std::string> modules;
};

void printUsage(std::FILE* out) {
    std::fputs("Usage: regsvr32 [/u] [/s] [--] <module>...\n"
               "Registers each module by calling its DllRegisterServer.\n"
               "  /u  unregister instead: call DllUnregisterServer\n"
               "  /s  silent: print no messages\n",
               out);
}

// "/x" or "-x": the option letter in lower case, else 0.
char optionLetter(std::string_view argument) {
    if (argument.size() != 2 || (argument[0] != '/' && argument[0] != '-'))
        return 0;
    const char c = argument[1];
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool parse(int argc, char** argv, Options& options, std::string& fault) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (!optionsEnded) {
            if (argument == "--") {
                optionsEnded = true;
                continue;
            }
            if (argument == "--help") {
                options.help = true;
                continue;
            }
            if (const char letter = optionLetter(argument)) {
                if (letter == 'u')
                    options.unregister = true;
                else if (letter == 's')
                    options.silent = true;
                else if (letter == '?' || letter == 'h')
                    options.help = true;
                else if (fault.empty())
                    fault = "unrecognized option '" + std::string(argument) + "'";
                continue;
            }
        }
        options.modules.emplace_back(argument);
    }
    if (fault.empty() && options.modules.empty() && !options.help)
        fault = "no module given";
    return fault.empty();
}

// Messages of the tool: results on standard output, failures on standard error; none at all
// when silent.
class Reporter {
public:
    explicit Reporter(bool silent) : silent_(silent) {}

    __attribute__((format(printf, 2, 3))) void done(const char* format, ...) const {
        va_list arguments;
        va_start(arguments, format);
        if (!silent_)
            std::vprintf(format, arguments);
        va_end(arguments);
    }
    __attribute__((format(printf, 2, 3))) void failed(const char* format, ...) const {
        va_list arguments;
        va_start(arguments, format);
        if (!silent_)
            std::vfprintf(stderr, format, arguments);
        va_end(arguments);
    }

private:
    bool silent_;
};

using EntryPoint = HRESULT (*)();

int runModule(const std::string& name, const char* entryName, const Reporter& report) {
    const std::u16string path = zx::toUtf16(name);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        const std::string reason = zx::tools::systemMessage(GetLastError());
        report.failed("regsvr32: The module \"%s\" failed to load.\n%s\n"
                      "Make sure the file is stored at the given path and that the modules it "
                      "needs can be found.\n",
                      name.c_str(), reason.c_str());
        return kFailLoad;
    }
    const auto entry = reinterpret_cast<EntryPoint>(GetProcAddress(module, entryName));
    if (!entry) {
        report.failed("regsvr32: The module \"%s\" was loaded but the entry point %s was not "
                      "found.\nMake sure that \"%s\" is a component module and try again.\n",
                      name.c_str(), entryName, name.c_str());
        FreeLibrary(module);
        return kFailEntry;
    }
    const HRESULT hr = entry();
    FreeLibrary(module);
    if (FAILED(hr)) {
        // A module registers its classes under the machine-wide roots.
        const std::string note = zx::tools::registryFolderNote(HKEY_LOCAL_MACHINE, 0, DWORD(hr));
        report.failed("regsvr32: The module \"%s\" was loaded but the call to %s failed with "
                      "error code 0x%08X.\n%s\n%s",
                      name.c_str(), entryName, unsigned(hr),
                      zx::tools::systemMessage(DWORD(hr)).c_str(), note.c_str());
        return kFailReg;
    }
    report.done("%s in %s succeeded.\n", entryName, name.c_str());
    return kDone;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string fault;
    if (!parse(argc, argv, options, fault)) {
        if (!options.silent) {
            std::fprintf(stderr, "regsvr32: %s\n", fault.c_str());
            printUsage(stderr);
        }
        return kFailArgs;
    }
    if (options.help) {
        if (!options.silent)
            printUsage(stdout);
        return kDone;
    }
    const Reporter report(options.silent);
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(init)) {
        report.failed("regsvr32: the component library did not start (0x%08X).\n%s\n",
                      unsigned(init), zx::tools::systemMessage(DWORD(init)).c_str());
        return kFailOle;
    }
    const char* entryName = options.unregister ? "DllUnregisterServer" : "DllRegisterServer";
    int result = kDone;
    for (const std::string& module : options.modules) {
        result = runModule(module, entryName, report);
        if (result != kDone)
            break;
    }
    CoUninitialize();
    return result;
}
