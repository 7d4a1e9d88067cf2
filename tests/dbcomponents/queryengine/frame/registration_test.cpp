// The module zxqe.so registered and unregistered as a client or the regsvr32 tool does it:
// the keys its registration leaves, what unregistration removes and keeps, the registration
// again of a copy still registered in the other registry view, and objects created by class id
// and by ProgID through the registry.
#include "ikzxorbitanesessionmanager.h"
#include "ikzxquerytrimmer.h"
#include "iqesession.h"
#include "iqeutil.h"

#include "atl/comptr.h"
#include "programrecorder.h"
#include "registrytree.h"
#include "registryvalues.h"
#include "win/module.h"
#include "win/objbase.h"
#include "win/program.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using DllEntryFn = HRESULT (*)();
using DllCanUnloadNowFn = HRESULT (*)();

struct RegisteredClass {
    const char* name;
    const CLSID* clsid;
    const IID* iid; // its default interface
};

// The expected keys and the creation test both loop over this table, so a class added to the
// module needs a row here or the comparison of the whole registry fails.
const RegisteredClass kClasses[] = {
    {"QESession", &CLSID_QESession, &IID_IQESession},
    {"KZXQueryTrimmer", &CLSID_KZXQueryTrimmer, &IID_IKZXQueryTrimmer},
    {"KZXOrbitaneSessionManager", &CLSID_KZXOrbitaneSessionManager,
     &IID_IKZXOrbitaneSessionManager},
    {"QEUtil", &CLSID_QEUtil, &IID_IQEUtil},
};

const std::string kModulePath = ZXQE_MODULE_PATH;
constexpr const char* kClasses64 = "HKLM\\SOFTWARE\\Classes";
constexpr const char* kCompatibility =
    "HKLM\\SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility";

std::string textOf(REFGUID id) {
    // A GUID in braces has 38 characters, and the terminating null makes 39.
    WCHAR text[39];
    StringFromGUID2(&id, text, 39);
    return zx::toUtf8(text);
}

// The path is relative to HKEY_CLASSES_ROOT, so the caller chooses the registry view when it opens
// the key.
std::u16string serverKeyOf(REFCLSID clsid) {
    return u"CLSID\\" + zx::toUtf16(textOf(clsid)) + u"\\InprocServer32";
}

Lines sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The keys that unregistration keeps: the roots of what registration wrote.
Lines keptKeys() {
    return {"HKLM\\SOFTWARE",
            kClasses64,
            std::string(kClasses64) + "\\CLSID",
            "HKLM\\SOFTWARE\\Microsoft",
            "HKLM\\SOFTWARE\\Microsoft\\Internet Explorer",
            kCompatibility};
}

// Everything one registration of the module writes, sorted.
Lines registeredKeys() {
    Lines lines = keptKeys();
    const std::string library = textOf(LIBID_ZXQUERYENGINE);
    for (const RegisteredClass& c : kClasses) {
        const std::string id = textOf(*c.clsid);
        const std::string help = "Zerlith QueryEngine " + std::string(c.name) + " 13";
        // For QEUtil, vi ends in QueryEngine.QEUtil and progId in QueryEngine.QEUtil.13; both keys
        // lead to the same class id, while CurVer points from the first to the second.
        const std::string vi = std::string(kClasses64) + "\\QueryEngine." + c.name;
        const std::string progId = vi + ".13";
        const std::string key = std::string(kClasses64) + "\\CLSID\\" + id;
        // A line without brackets is a key, and one with [] is that key's default value.
        // Programmable has a key line only, because its presence is all that is written.
        const Lines classLines = {
            vi,
            vi + " [] sz '" + help + "'",
            vi + "\\CLSID",
            vi + "\\CLSID [] sz '" + id + "'",
            vi + "\\CurVer",
            vi + "\\CurVer [] sz 'QueryEngine." + c.name + ".13'",
            progId,
            progId + " [] sz '" + help + "'",
            progId + "\\CLSID",
            progId + "\\CLSID [] sz '" + id + "'",
            key,
            key + " [] sz '" + help + "'",
            key + "\\ProgID",
            key + "\\ProgID [] sz 'QueryEngine." + c.name + ".13'",
            key + "\\VersionIndependentProgID",
            key + "\\VersionIndependentProgID [] sz 'QueryEngine." + c.name + "'",
            key + "\\Programmable",
            key + "\\InprocServer32",
            key + "\\InprocServer32 [] sz '" + kModulePath + "'",
            key + "\\InprocServer32 [ThreadingModel] sz 'Both'",
            key + "\\TypeLib",
            key + "\\TypeLib [] sz '" + library + "'",
            key + "\\Version",
            key + "\\Version [] sz '13'",
            std::string(kCompatibility) + "\\" + id,
            std::string(kCompatibility) + "\\" + id + " [Compatibility Flags] dword 1024",
        };
        lines.insert(lines.end(), classLines.begin(), classLines.end());
    }
    return sorted(lines);
}

// Starts "REGSVR32.EXE" with the arguments and waits for it.
DWORD runRegsvr32(const std::vector<std::u16string>& arguments) {
    // The pointers borrow the text of the arguments, which must stay unchanged until the program
    // has been started.
    std::vector<LPCWSTR> pointers;
    for (const std::u16string& argument : arguments)
        pointers.push_back(argument.c_str());
    // The start value is not 0, so a program that never ran cannot look like a success.
    DWORD exitCode = 0xFFFFFFFF;
    EXPECT_EQ(DWORD(ERROR_SUCCESS), ZxStartProgram(u"REGSVR32.EXE", pointers.data(),
                                                   DWORD(pointers.size()), nullptr, &exitCode));
    return exitCode;
}

// The module and its entry points are static because they are shared by the whole suite; a test
// that leaves an object behind is caught by its own TearDown and not by a later test.
class Registration : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryW(zx::toUtf16(kModulePath).c_str());
        ASSERT_NE(nullptr, module_) << kModulePath;
        register_ = reinterpret_cast<DllEntryFn>(GetProcAddress(module_, "DllRegisterServer"));
        unregister_ = reinterpret_cast<DllEntryFn>(GetProcAddress(module_, "DllUnregisterServer"));
        canUnloadNow_ =
            reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(module_, "DllCanUnloadNow"));
        ASSERT_NE(nullptr, register_);
        ASSERT_NE(nullptr, unregister_);
        ASSERT_NE(nullptr, canUnloadNow_);
    }
    static void TearDownTestSuite() {
        // The handle is null when the load failed, and then there is nothing to free.
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }
    // DllCanUnloadNow answers S_OK only when nothing from the module is in use. The smart pointers
    // of a test body are locals, so they have released their objects before this runs.
    void TearDown() override { EXPECT_EQ(S_OK, canUnloadNow_()) << "the test left objects"; }

    // The QESession registration of another copy of the module, in the 32-bit view.
    static void registerOtherCopy(const std::u16string& path, DWORD type = REG_SZ) {
        // KEY_WOW64_32KEY puts the key in the other registry view, where the module's own
        // registration does not overwrite it.
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(HKEY_CLASSES_ROOT, serverKeyOf(CLSID_QESession).c_str(), 0,
                                  nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr));
        // The size is in bytes and includes the terminating null: /opt/zxqe.so has 12 characters,
        // so 13 * 2 = 26 bytes are written.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(path.c_str()),
                                 DWORD((path.size() + 1) * sizeof(char16_t))));
        RegCloseKey(key);
    }

    static inline HMODULE module_ = nullptr;
    static inline DllEntryFn register_ = nullptr;
    static inline DllEntryFn unregister_ = nullptr;
    static inline DllCanUnloadNowFn canUnloadNow_ = nullptr;
};

// The second registration must give exactly the keys of the first, even with a foreign subkey
// planted in between; merely writing over the old values would leave Stale in place.
TEST_F(Registration, RegisteringTwiceLeavesOneSetOfKeys) {
    ASSERT_EQ(S_OK, register_());
    EXPECT_EQ(registeredKeys(), sorted(zxtest::wholeRegistry()));
    // The class key is removed whole before it is written again.
    zxtest::setRegistryText(HKEY_CLASSES_ROOT,
                            u"CLSID\\" + zx::toUtf16(textOf(CLSID_QESession)) + u"\\Stale", u"",
                            u"left over");
    ASSERT_EQ(S_OK, register_());
    EXPECT_EQ(registeredKeys(), sorted(zxtest::wholeRegistry()));
    EXPECT_EQ(Lines{}, zxtest::wholeRegistry(KEY_WOW64_32KEY)) << "the 32-bit view stays empty";
}

// The kept keys are roots shared with other software, so removing them would take away
// registrations that are not the module's.
TEST_F(Registration, UnregisteringRemovesTheKeysButKeepsTheClassIdKey) {
    ASSERT_EQ(S_OK, register_());
    ASSERT_EQ(S_OK, unregister_());
    EXPECT_EQ(sorted(keptKeys()), sorted(zxtest::wholeRegistry()));
    // Unregistering what is not registered succeeds too.
    ASSERT_EQ(S_OK, unregister_());
    EXPECT_EQ(sorted(keptKeys()), sorted(zxtest::wholeRegistry()));
}

TEST_F(Registration, ACopyStillRegisteredInTheOtherViewIsRegisteredAgain) {
    // The recorder takes the tool's name, so the start is written down and no real registration of
    // the other path is tried.
    zxtest::ProgramRecorder recorder;
    recorder.registerAs(u"REGSVR32.EXE");
    // Spaces and a single quotation mark are plain characters of the one argument.
    const std::string otherCopy = "/opt/other copy/it's zxqe.so";
    registerOtherCopy(zx::toUtf16(otherCopy));
    ASSERT_EQ(S_OK, register_());
    // It is the unregistration that looks into the other view and starts the tool for the copy
    // found there.
    ASSERT_EQ(S_OK, unregister_());
    // The record is written by the started program, so the test has to wait for it and cannot look
    // at once.
    const std::vector<zxtest::ProgramRecord> records = recorder.waitForRecords(1);
    ASSERT_EQ(1u, records.size());
    // The path arrives as one argument, not split at its spaces, and /s comes before it.
    EXPECT_EQ((std::vector<std::string>{"/s", otherCopy}), records[0].arguments);
}

TEST_F(Registration, NothingIsStartedWithoutARegistrationToRenew) {
    zxtest::ProgramRecorder recorder;
    recorder.registerAs(u"REGSVR32.EXE");
    // Registered nowhere.
    EXPECT_EQ(S_OK, unregister_());
    // Paths that are refused: one with a double quotation mark (it would end the tool's
    // argument in a command line), one too long for the path buffer, one that is not text.
    registerOtherCopy(u"/opt/x\" /u \"/opt/victim.so");
    EXPECT_EQ(S_OK, unregister_());
    // The path has 5 + 600 + 8 = 613 characters.
    registerOtherCopy(u"/opt/" + std::u16string(600, u'd') + u"/zxqe.so");
    EXPECT_EQ(S_OK, unregister_());
    // The bytes are those of a usable path; the value's type alone makes it refused.
    registerOtherCopy(u"/opt/zxqe.so", REG_BINARY);
    EXPECT_EQ(S_OK, unregister_());
    // A tool that was started would have written its record by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // That nothing was started can only be judged after a wait; checked at once, this would also
    // pass with a tool still starting.
    EXPECT_TRUE(recorder.records().empty());
}

TEST_F(Registration, ClientsCreateTheClassesByClassIdAndByProgID) {
    ASSERT_EQ(S_OK, register_());
    for (const RegisteredClass& c : kClasses) {
        SCOPED_TRACE(c.name);
        CComPtr<IUnknown> byId;
        // The pointer received is of the class's default interface, not IUnknown. Holding it as
        // IUnknown works because every COM interface begins with the IUnknown methods, so the
        // release at the end of the loop is the right one.
        EXPECT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid,
                                         reinterpret_cast<void**>(&byId)));
        EXPECT_NE(nullptr, byId.p);
        // The versioned and the plain ProgID must both resolve, and to the same class id.
        for (const std::string& progId :
             {"QueryEngine." + std::string(c.name) + ".13", "QueryEngine." + std::string(c.name)}) {
            CLSID clsid{};
            EXPECT_EQ(S_OK, CLSIDFromProgID(zx::toUtf16(progId).c_str(), &clsid)) << progId;
            EXPECT_EQ(*c.clsid, clsid) << progId;
        }
    }
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"QueryEngine.QESession.13", &clsid));
    CComPtr<IQESession> session;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IQESession,
                                     reinterpret_cast<void**>(&session)));
    EXPECT_NE(nullptr, session.p);
}

TEST_F(Registration, AnUnregisteredClassIsNotRegistered) {
    // The address is a marker that is never followed: a failed creation has to set the caller's
    // pointer to null, which a null start value could not show.
    IQESession* session = reinterpret_cast<IQESession*>(uintptr_t(0xDEADBEEF));
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_QESession, nullptr, CLSCTX_INPROC_SERVER, IID_IQESession,
                               reinterpret_cast<void**>(&session)));
    EXPECT_EQ(nullptr, session);
    ASSERT_EQ(S_OK, register_());
    ASSERT_EQ(S_OK, unregister_());
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_QESession, nullptr, CLSCTX_INPROC_SERVER, IID_IQESession,
                               reinterpret_cast<void**>(&session)));
    CLSID clsid{};
    // The ProgID lookup fails with its own code, since the ProgID key is gone and no class id is
    // reached.
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"QueryEngine.QESession.13", &clsid));
}

TEST_F(Registration, TheRegsvr32ToolRegistersAndUnregistersTheModule) {
    const std::u16string path = zx::toUtf16(kModulePath);
    // The tool is a program of its own, so its work is visible here only through the registry. The
    // lists are the ones used for the direct calls, which shows that both ways leave the same
    // keys.
    ASSERT_EQ(0u, runRegsvr32({u"/s", path}));
    EXPECT_EQ(registeredKeys(), sorted(zxtest::wholeRegistry()));
    ASSERT_EQ(0u, runRegsvr32({u"/s", u"/u", path}));
    EXPECT_EQ(sorted(keptKeys()), sorted(zxtest::wholeRegistry()));
}

} // namespace
