// The regsvr32 tool, started as programs start it ("REGSVR32.EXE"): it calls the registration
// entry points of the modules it is given, and its exit codes and messages tell what happened.
#include "win/environment.h"
#include "win/program.h"
#include "win/registry.h"
#include "win/utf.h"

#include "freshregistry.h"
#include "programrun.h"
#include "readonlyregistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs the tool with the arguments and waits for it.
zxtest::ProgramRun runTool(const std::vector<std::string>& arguments) {
    return zxtest::runProgram(u"REGSVR32.EXE", arguments);
}

// Reads the log that the probe module appends to. The module runs inside the tool's process, so
// the registry is the channel by which its calls reach this test. The result is empty when the key
// does not exist.
std::string probeCalls() {
    WCHAR calls[1024] = {};
    // One character is held back, so the zeroed last element still terminates a value that fills
    // the rest of the buffer.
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

// The log grows over the whole test: each expectation lists all calls so far, and the first one
// holds only if no log existed at the start.
TEST(Regsvr32, RegistersAndUnregistersAModule) {
    zxtest::ProgramRun run = runTool({kProbe});
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("DllRegisterServer in " + kProbe + " succeeded.\n", run.output);
    EXPECT_EQ("register;", probeCalls());

    run = runTool({"/u", kProbe});
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("DllUnregisterServer in " + kProbe + " succeeded.\n", run.output);
    EXPECT_EQ("register;unregister;", probeCalls());

    // Options in either form and letter case, several modules, "--" before a module.
    run = runTool({"-U", "/S", kProbe, "--", kProbe});
    // The module is named twice, once before and once after "--", so this single run adds two
    // "unregister;" entries.
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("", run.output);
    EXPECT_EQ("register;unregister;unregister;unregister;", probeCalls());
}

TEST(Regsvr32, ExitCodesAndMessagesTellWhatWentWrong) {
    // The probe reads this as hexadecimal and returns it from its entry points, which makes each
    // call fail with access denied. It notes the call before it answers, so failed calls appear in
    // the log too.
    SetEnvironmentVariableW(u"ZX_REGPROBE_RESULT", u"80070005");
    struct Case {
        std::vector<std::string> arguments;
        DWORD exitCode;
        const char* message; // a part of the output
    };
    // The exit codes separate the stages: 1 for bad arguments, 3 for a module that does not load,
    // 4 for a missing entry point, 5 for an entry point that fails, and 0 when help is asked for.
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
        const zxtest::ProgramRun run = runTool(c.arguments);
        EXPECT_EQ(c.exitCode, run.exitCode);
        EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;

        // Silent: the same result without a word.
        std::vector<std::string> silent = c.arguments;
        // The option goes in front so that it precedes the modules. The case without arguments
        // becomes a lone "/s", which still names no module and must still give 1.
        silent.insert(silent.begin(), "/s");
        const zxtest::ProgramRun quiet = runTool(silent);
        EXPECT_EQ(c.exitCode, quiet.exitCode);
        EXPECT_EQ("", quiet.output);
    }
    // Of all the cases just {kProbe} reaches an entry point, once aloud and once silently, hence
    // two entries. A third would mean that the run went on after the missing module.
    EXPECT_EQ("register;register;", probeCalls());
    // The variable belongs to the whole test process; left set, it would make the probe fail in
    // tests that run later.
    SetEnvironmentVariableW(u"ZX_REGPROBE_RESULT", nullptr);
}

#ifdef ZXQE_MODULE_PATH
// A registration that the registry folder refuses is told with the system's text and the folder.
TEST(Regsvr32, ARegistryFolderThisUserMayNotWriteIsNamed) {
    if (!zxtest::unprivilegedIsKeptOut())
        GTEST_SKIP() << "root that cannot become another user is not kept out of a folder";
    // Has to live through both runs, since its folder is the one the tool is refused and names in
    // its message.
    const zxtest::ReadOnlyRegistry registry;
    const struct {
        std::vector<std::string> arguments;
        const char* entry;
    } cases[] = {{{ZXQE_MODULE_PATH}, "DllRegisterServer"},
                 {{"/u", ZXQE_MODULE_PATH}, "DllUnregisterServer"}};
    for (const auto& c : cases) {
        const std::string entry = c.entry;
        const zxtest::ProgramRun run =
            zxtest::runProgramUnprivileged(ZX_REGSVR32_PATH, c.arguments);
        EXPECT_EQ(5u, run.exitCode);
        // The whole error text is compared, not a part, so additional advice after the folder
        // would fail here. 0x80070005 is the HRESULT form of system error 5, whose text is "Access
        // is denied."
        EXPECT_EQ("regsvr32: The module \"" + std::string(ZXQE_MODULE_PATH) +
                      "\" was loaded but the call to " + entry +
                      " failed with error code 0x80070005.\nAccess is denied.\nThe registry folder "
                      "in use for machine-wide keys is " +
                      registry.folder() + ".\n",
                  run.standardError);
    }
}

TEST(Regsvr32, WithoutARegistryFolderAUserWhoCannotWriteTheMachineFolderIsToldToSetOne) {
    if (!zxtest::unprivilegedIsAnotherUser())
        GTEST_SKIP() << "the machine-wide folder may be this user's to write";
    // The folder is copied before the variable is removed, because it is needed to put the
    // variable back. The started tool inherits the environment without it and falls back to the
    // machine-wide folder.
    const std::string own = zxtest::FreshRegistry::folder();
    ::unsetenv("ZX_REGISTRY_DIR");
    const zxtest::ProgramRun run =
        zxtest::runProgramUnprivileged(ZX_REGSVR32_PATH, {ZXQE_MODULE_PATH});
    ::setenv("ZX_REGISTRY_DIR", own.c_str(), 1);
    // The variable is already restored at this point, so a failed expectation leaves nothing
    // changed for other tests.
    EXPECT_EQ(5u, run.exitCode);
    EXPECT_NE(std::string::npos,
              run.standardError.find("Access is denied.\nThe registry folder in use for "
                                     "machine-wide keys is /var/lib/zxqe/registry.\nThis user may "
                                     "not write there. Set ZX_REGISTRY_DIR to a folder of your own "
                                     "to keep the registry there.\n"))
        << run.standardError;
}
#endif

} // namespace
