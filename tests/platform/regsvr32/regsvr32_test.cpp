// The regsvr32 tool, started as programs start it ("REGSVR32.EXE"): it calls the registration
// entry points of the modules it is given, and its exit codes and messages tell what happened.
#include "win/environment.h"
#include "win/program.h"
#include "win/registry.h"
#include "win/utf.h"

#include "tempfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct ToolRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output; // standard output and error together
};

// Runs the tool with the arguments and waits for it; its output goes to a file meanwhile.
ToolRun runTool(const std::vector<std::string>& arguments) {
    zxtest::TempFolder folder;
    const std::string outputFile = folder.file("output");
    std::vector<std::u16string> texts;
    for (const std::string& argument : arguments)
        texts.push_back(zx::toUtf16(argument));
    std::vector<LPCWSTR> pointers;
    for (const std::u16string& text : texts)
        pointers.push_back(text.c_str());

    ToolRun run;
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved[2] = {::dup(1), ::dup(2)};
    const int file = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 1);
    ::dup2(file, 2);
    ::close(file);
    const DWORD error = ZxStartProgram(u"REGSVR32.EXE", pointers.data(), DWORD(pointers.size()),
                                       nullptr, &run.exitCode);
    ::dup2(saved[0], 1);
    ::dup2(saved[1], 2);
    ::close(saved[0]);
    ::close(saved[1]);
    EXPECT_EQ(DWORD(ERROR_SUCCESS), error) << "the tool did not start";
    std::ifstream in(outputFile);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

std::string probeCalls() {
    WCHAR calls[1024] = {};
    DWORD size = sizeof calls - sizeof(WCHAR);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ZxRegProbe", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return {};
    RegQueryValueExW(key, u"Calls", nullptr, nullptr, reinterpret_cast<BYTE*>(calls), &size);
    RegCloseKey(key);
    return zx::toUtf8(calls);
}

const std::string kProbe = ZX_REGPROBE_PATH;
const std::string kNoEntryPoints = ZX_EMPTY_MODULE_PATH;

TEST(Regsvr32, RegistersAndUnregistersAModule) {
    ToolRun run = runTool({kProbe});
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("DllRegisterServer in " + kProbe + " succeeded.\n", run.output);
    EXPECT_EQ("register;", probeCalls());

    run = runTool({"/u", kProbe});
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("DllUnregisterServer in " + kProbe + " succeeded.\n", run.output);
    EXPECT_EQ("register;unregister;", probeCalls());

    // Options in either form and letter case, several modules, "--" before a module.
    run = runTool({"-U", "/S", kProbe, "--", kProbe});
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("", run.output);
    EXPECT_EQ("register;unregister;unregister;unregister;", probeCalls());
}

TEST(Regsvr32, ExitCodesAndMessagesTellWhatWentWrong) {
    SetEnvironmentVariableW(u"ZX_REGPROBE_RESULT", u"80070005");
    struct Case {
        std::vector<std::string> arguments;
        DWORD exitCode;
        const char* message; // a part of the output
    };
    const Case cases[] = {
        {{}, 1, "regsvr32: no module given"},
        {{"/x", kProbe}, 1, "unrecognized option '/x'"},
        {{"/i", kProbe}, 1, "Usage: regsvr32"},
        {{"/zx-no-such-folder/module.so"},
         3,
         "The module \"/zx-no-such-folder/module.so\" failed to load."},
        {{kNoEntryPoints}, 4, "the entry point DllRegisterServer was not found"},
        {{"/u", kNoEntryPoints}, 4, "the entry point DllUnregisterServer was not found"},
        {{kProbe}, 5, "the call to DllRegisterServer failed with error code 0x80070005"},
        // The first failure ends the run: the probe after the missing module is not called.
        {{"/zx-no-such-folder/module.so", kProbe}, 3, "failed to load"},
        {{"/?"}, 0, "Usage: regsvr32"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += a + " ";
        SCOPED_TRACE(line);
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(c.exitCode, run.exitCode);
        EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;

        // Silent: the same result without a word.
        std::vector<std::string> silent = c.arguments;
        silent.insert(silent.begin(), "/s");
        const ToolRun quiet = runTool(silent);
        EXPECT_EQ(c.exitCode, quiet.exitCode);
        EXPECT_EQ("", quiet.output);
    }
    EXPECT_EQ("register;register;", probeCalls());
    SetEnvironmentVariableW(u"ZX_REGPROBE_RESULT", nullptr);
}

} // namespace
