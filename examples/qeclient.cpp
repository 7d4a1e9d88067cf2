// The example client: registers the engine module with the regsvr32 tool, in a registry of its
// own, creates a session by the ProgID "QueryEngine.QESession.13" through CoCreateInstance,
// prints the engine's version and a message of its string table, and releases everything again.
//
//     qeclient [--help] [path of zxqe.so]      (default: zxqe.so beside this program)
//
// The registry is the folder that ZX_REGISTRY_DIR names; when it is not set, the folder
// "registry" beside this program (in the build tree), so the example never writes to the
// registry of the user or of the machine. The tool's messages (its success, or what went wrong)
// are shown as it prints them. Exit code 0 done, 1 failed, 2 wrong arguments (exampleargs.h).
#include "exampleargs.h"
#include "iqesession.h"

#include "atl/comptr.h"
#include "nqlib/sfilesys.h"
#include "nqlib/sresmanager.h"
#include "nqlib/swcharstring.h"
#include "win/environment.h"
#include "win/module.h"
#include "win/objbase.h"
#include "win/program.h"
#include "win/version.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using NQLib500::SWCharString;

namespace {

using DllCanUnloadNowFn = HRESULT (*)();

constexpr uint32_t kQueryEngineVersionText = 132; // "Query Engine Version"
constexpr LCID kEnglish = 1033;
constexpr const char16_t* kSessionProgId = u"QueryEngine.QESession.13";

int fail(const char* what, HRESULT hr = E_FAIL) {
    std::fprintf(stderr, "qeclient: %s (0x%08X)\n", what, unsigned(hr));
    return 1;
}

// The folder of this program, with a trailing separator; empty when it cannot be read.
SWCharString programFolder() {
    std::vector<char16_t> buffer(4096);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (length == 0 || length >= buffer.size())
        return {};
    return NQLib500::SFileSys::getDirectory(std::u16string_view(buffer.data(), length));
}

SWCharString defaultModulePath() {
    SWCharString path = programFolder();
    path += u"zxqe.so";
    return path;
}

void useOwnRegistry() {
    if (GetEnvironmentVariableW(u"ZX_REGISTRY_DIR", nullptr, 0) != 0)
        return;
    SWCharString folder = programFolder();
    folder += u"registry";
    SetEnvironmentVariableW(u"ZX_REGISTRY_DIR", folder.c_str());
}

constexpr const char* kUsage =
    "Usage: qeclient [--help] [ENGINE]\n"
    "Registers the engine module ENGINE (default: zxqe.so beside this program) with the regsvr32\n"
    "tool, creates a session by its ProgID \"QueryEngine.QESession.13\" and prints the engine's\n"
    "version. The registry is the folder ZX_REGISTRY_DIR names; unset, the folder \"registry\"\n"
    "beside this program.\n"
    "  -h, --help  print this and end\n";

// Runs "regsvr32 <module>" and waits for it; the tool tells what it did.
bool registerEngine(const SWCharString& path) {
    const LPCWSTR arguments[] = {path.c_str()};
    DWORD exitCode = 0;
    std::fflush(stdout);
    const DWORD error = ZxStartProgram(u"REGSVR32.EXE", arguments, 1, nullptr, &exitCode);
    if (error != ERROR_SUCCESS) {
        fail("cannot start the regsvr32 tool", HRESULT_FROM_WIN32(error));
        return false;
    }
    if (exitCode != 0) {
        std::fprintf(stderr, "qeclient: regsvr32 could not register %s (exit code %u)\n",
                     path.toUtf8().c_str(), unsigned(exitCode));
        return false;
    }
    return true;
}

// "major.minor.build.revision" from the module file's version block.
SWCharString versionOf(const SWCharString& path) {
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    if (size == 0)
        return {};
    std::vector<BYTE> block(size);
    void* root = nullptr;
    UINT rootLength = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), u"\\", &root, &rootLength) ||
        rootLength < sizeof(VS_FIXEDFILEINFO))
        return {};
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(root);
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(info->dwFileVersionMS >> 16),
                  unsigned(info->dwFileVersionMS & 0xFFFF), unsigned(info->dwFileVersionLS >> 16),
                  unsigned(info->dwFileVersionLS & 0xFFFF));
    return SWCharString::fromUtf8(text);
}

// The label of the engine's version from its string table, read the way the engine reads it:
// through the module's resource-string collection.
SWCharString versionLabel(HMODULE module, const SWCharString& path) {
    NQLib500::SResManager::Initialize();
    SWCharString text;
    if (auto strings = NQLib500::SResManager::GetCollection(
            u"zxqe", NQLib500::SFileSys::getDirectory(path), module))
        strings->LoadString(kQueryEngineVersionText, kEnglish, text);
    NQLib500::SResManager::Terminate();
    return text;
}

int useSession(const SWCharString& path) {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(kSessionProgId, &clsid);
    if (FAILED(hr))
        return fail("the session's ProgID is not registered", hr);
    {
        CComPtr<IQESession> session;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQESession,
                              reinterpret_cast<void**>(&session));
        if (FAILED(hr))
            return fail("cannot create a session", hr);
        std::printf("Engine module: %s\n", path.toUtf8().c_str());
        std::printf("%s: %s\n", versionLabel(GetModuleHandleW(path.c_str()), path).toUtf8().c_str(),
                    versionOf(path).toUtf8().c_str());
        std::printf("Session created.\n");
    }
    // Every object is released: the engine may go.
    const auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(
        GetProcAddress(GetModuleHandleW(path.c_str()), "DllCanUnloadNow"));
    if (!canUnloadNow)
        return fail("the module does not export DllCanUnloadNow");
    if (canUnloadNow() != S_OK)
        return fail("the engine still holds objects");
    return 0;
}

int run(const SWCharString& path) {
    useOwnRegistry();
    if (!registerEngine(path))
        return 1;
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr))
        return fail("cannot start the component library", hr);
    const int result = useSession(path);
    CoUninitialize();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> engine;
    if (const std::optional<int> end = zxexample::readArguments(argc, argv, kUsage, engine))
        return *end;
    return run(engine ? SWCharString::fromUtf8(*engine) : defaultModulePath());
}
