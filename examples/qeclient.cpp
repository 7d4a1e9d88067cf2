// The example client: loads the engine module zxqe.so by path, gets the QESession class object
// through the module's DllGetClassObject, creates a session, prints the engine's version and a
// message of its string table, and releases everything again.
//
//     qeclient [path of zxqe.so]      (default: zxqe.so beside this program)
#include "iqesession.h"

#include "atl/comptr.h"
#include "nqlib/sfilesys.h"
#include "nqlib/sresmanager.h"
#include "nqlib/swcharstring.h"
#include "win/module.h"
#include "win/version.h"

#include <cstdio>
#include <vector>

using NQLib500::SWCharString;

namespace {

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();

constexpr uint32_t kQueryEngineVersionText = 132; // "Query Engine Version"
constexpr LCID kEnglish = 1033;

int fail(const char* what, HRESULT hr = E_FAIL) {
    std::fprintf(stderr, "qeclient: %s (0x%08X)\n", what, unsigned(hr));
    return 1;
}

SWCharString defaultModulePath() {
    std::vector<char16_t> buffer(4096);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (length == 0 || length >= buffer.size())
        return SWCharString(u"zxqe.so");
    SWCharString folder =
        NQLib500::SFileSys::getDirectory(std::u16string_view(buffer.data(), length));
    folder += u"zxqe.so";
    return folder;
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

int run(const SWCharString& path) {
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module)
        return fail(("cannot load " + path.toUtf8()).c_str());
    const auto getClassObject =
        reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
    const auto canUnloadNow =
        reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(module, "DllCanUnloadNow"));
    if (!getClassObject || !canUnloadNow) {
        FreeLibrary(module);
        return fail("the module does not export its entry points");
    }

    int result = 0;
    {
        CComPtr<IClassFactory> factory;
        HRESULT hr =
            getClassObject(CLSID_QESession, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        CComPtr<IQESession> session;
        if (SUCCEEDED(hr))
            hr = factory->CreateInstance(nullptr, IID_IQESession,
                                         reinterpret_cast<void**>(&session));
        if (FAILED(hr)) {
            result = fail("cannot create a session", hr);
        } else {
            std::printf("Engine module: %s\n", path.toUtf8().c_str());
            std::printf("%s: %s\n", versionLabel(module, path).toUtf8().c_str(),
                        versionOf(path).toUtf8().c_str());
            std::printf("Session created.\n");
        }
    }
    // Every object and factory is released: the engine may go.
    if (canUnloadNow() != S_OK && result == 0)
        result = fail("the engine still holds objects");
    FreeLibrary(module);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    return run(argc > 1 ? SWCharString::fromUtf8(argv[1]) : defaultModulePath());
}
