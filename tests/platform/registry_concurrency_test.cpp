#include "childprocess.h"
#include "freshregistry.h"
#include "registrytesting.h"
#include "registrytree.h"
#include "tempfolder.h"
#include "win/module.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using zxtest::Key;

namespace {

constexpr const char16_t* kSharedKey = u"Software\\ZxTest\\Shared";
constexpr int kWritesEach = 25;

std::u16string valueName(const std::string& writer, int i) {
    return zx::toUtf16(writer + "-" + std::to_string(i));
}

// Writes kWritesEach values of its own to the shared key, each through a key opened for it.
LSTATUS writeValues(const std::string& writer) {
    for (int i = 0; i < kWritesEach; ++i) {
        Key key;
        if (const LSTATUS s = zxtest::createKey(HKEY_CURRENT_USER, kSharedKey, key);
            s != ERROR_SUCCESS) {
            return s;
        }
        const std::u16string name = valueName(writer, i);
        if (const LSTATUS s = zxtest::setValue(key.get(), name.c_str(), REG_DWORD,
                                               zxtest::numberData(uint32_t(i)));
            s != ERROR_SUCCESS) {
            return s;
        }
    }
    return ERROR_SUCCESS;
}

ZX_TEST_CHILD(writeSharedValues) {
    return int(writeValues(args.at(0)));
}

void expectAllValues(const std::vector<std::string>& writers) {
    Key key;
    ASSERT_EQ(zxtest::openKey(HKEY_CURRENT_USER, kSharedKey, key), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, writers.size() * kWritesEach);
    for (const auto& writer : writers) {
        for (int i = 0; i < kWritesEach; ++i) {
            EXPECT_EQ(zxtest::valueData(key.get(), valueName(writer, i).c_str()),
                      zxtest::numberData(uint32_t(i)))
                << writer << " " << i;
        }
    }
}

TEST(RegistryConcurrency, ThreadsWritingAtOnceLoseNothing) {
    std::vector<std::string> writers;
    for (int t = 0; t < 6; ++t) {
        writers.push_back("thread" + std::to_string(t));
    }
    std::vector<LSTATUS> results(writers.size(), ERROR_SUCCESS);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < writers.size(); ++t) {
        threads.emplace_back([&, t] { results[t] = writeValues(writers[t]); });
    }
    // A reader beside the writers always sees a whole tree.
    std::thread reader([] {
        for (int i = 0; i < 50; ++i) {
            Key key;
            if (zxtest::openKey(HKEY_CURRENT_USER, kSharedKey, key) == ERROR_SUCCESS) {
                DWORD values = 0;
                EXPECT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, &values, nullptr, nullptr, nullptr, nullptr),
                          ERROR_SUCCESS);
            }
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    reader.join();
    for (const LSTATUS result : results) {
        EXPECT_EQ(result, ERROR_SUCCESS);
    }
    expectAllValues(writers);
}

TEST(RegistryConcurrency, ProcessesWritingAtOnceLoseNothing) {
    std::vector<std::string> writers;
    std::vector<zxtest::ChildProcess> children;
    for (int p = 0; p < 4; ++p) {
        writers.push_back("process" + std::to_string(p));
        children.emplace_back("writeSharedValues", std::vector<std::string>{writers.back()});
    }
    // This process writes at the same time.
    writers.push_back("parent");
    EXPECT_EQ(writeValues(writers.back()), ERROR_SUCCESS);
    for (auto& child : children) {
        EXPECT_EQ(child.wait(), 0);
    }
    expectAllValues(writers);
}

// A transaction's changes are seen whole or not at all: other threads and processes read the
// tree as it was until the end writes it, and a change of another thread waits for the end.
ZX_TEST_CHILD(readSharedValue) {
    Key key;
    const bool open = zxtest::openKey(HKEY_CURRENT_USER, kSharedKey, key) == ERROR_SUCCESS;
    const bool there = open && !zxtest::valueData(key.get(), u"inside").empty();
    return there == (args.at(0) == "there") ? 0 : 1;
}

TEST(RegistryConcurrency, ATransactionIsSeenWholeWhenItEnds) {
    std::atomic<bool> begun{false};
    std::atomic<bool> ending{false};
    std::atomic<bool> otherDone{false};
    std::atomic<bool> otherWaited{false};
    std::thread holder([&] {
        ASSERT_EQ(ZxRegBeginTransaction(HKEY_CURRENT_USER, 0), ERROR_SUCCESS);
        Key key;
        ASSERT_EQ(zxtest::createKey(HKEY_CURRENT_USER, kSharedKey, key), ERROR_SUCCESS);
        ASSERT_EQ(zxtest::setValue(key.get(), u"inside", REG_DWORD, zxtest::numberData(1u)),
                  ERROR_SUCCESS);
        begun = true;
        while (!ending) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        otherWaited = !otherDone;
        EXPECT_EQ(ZxRegEndTransaction(HKEY_CURRENT_USER, 0, TRUE), ERROR_SUCCESS);
    });
    while (!begun) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Key key;
    EXPECT_EQ(zxtest::openKey(HKEY_CURRENT_USER, kSharedKey, key), ERROR_FILE_NOT_FOUND)
        << "another thread reads the tree as it was";
    EXPECT_EQ(zxtest::ChildProcess("readSharedValue", {"missing"}).wait(), 0)
        << "so does another process";
    std::thread other([&] {
        Key mine;
        EXPECT_EQ(zxtest::createKey(HKEY_CURRENT_USER, kSharedKey, mine), ERROR_SUCCESS);
        EXPECT_EQ(zxtest::setValue(mine.get(), u"after", REG_DWORD, zxtest::numberData(2u)),
                  ERROR_SUCCESS);
        otherDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ending = true;
    holder.join();
    other.join();
    EXPECT_TRUE(otherWaited) << "the other thread's change waited for the end";
    ASSERT_EQ(zxtest::openKey(HKEY_CURRENT_USER, kSharedKey, key), ERROR_SUCCESS);
    EXPECT_EQ(zxtest::valueData(key.get(), u"inside"), zxtest::numberData(1u));
    EXPECT_EQ(zxtest::valueData(key.get(), u"after"), zxtest::numberData(2u));
    EXPECT_EQ(zxtest::ChildProcess("readSharedValue", {"there"}).wait(), 0);
}

#ifdef ZXQE_MODULE_PATH

// The engine module registered and unregistered by many processes at once, with readers beside
// them.
using Lines = std::vector<std::string>;
using DllEntryFn = HRESULT (*)();

constexpr int kRegisteringProcesses = 8;
constexpr auto kRegisteringTime = std::chrono::seconds(3);

struct EngineModule {
    EngineModule() {
        module = LoadLibraryW(zx::toUtf16(ZXQE_MODULE_PATH).c_str());
        if (module) {
            registerServer =
                reinterpret_cast<DllEntryFn>(GetProcAddress(module, "DllRegisterServer"));
            unregisterServer =
                reinterpret_cast<DllEntryFn>(GetProcAddress(module, "DllUnregisterServer"));
        }
    }
    bool loaded() const { return registerServer && unregisterServer; }

    HMODULE module = nullptr; // stays loaded: the engine's modules stay for the process
    DllEntryFn registerServer = nullptr;
    DllEntryFn unregisterServer = nullptr;
};

// Registers and unregisters in turn (starting with registration for an even index) until the
// time is up; the number of failed runs.
ZX_TEST_CHILD(registerInTurns) {
    const EngineModule engine;
    if (!engine.loaded()) {
        return 100;
    }
    bool registering = std::stoi(args.at(0)) % 2 == 0;
    const auto end = std::chrono::steady_clock::now() + kRegisteringTime;
    int failures = 0;
    int runs = 0;
    // At least one registration and one unregistration each, however slowly a loaded machine
    // lets the processes take turns at the registry's lock.
    while (runs < 2 || std::chrono::steady_clock::now() < end) {
        const HRESULT hr = registering ? engine.registerServer() : engine.unregisterServer();
        if (FAILED(hr)) {
            std::fprintf(stderr, "%s failed: 0x%08X\n", registering ? "registration" : "unregistration",
                         unsigned(hr));
            ++failures;
        }
        registering = !registering;
        ++runs;
    }
    return std::min(failures, 99);
}

// The default value of a key as text, and the status of reading it.
LSTATUS readText(HKEY root, const std::u16string& path, std::u16string& text) {
    Key key;
    if (const LSTATUS s = zxtest::openKey(root, path.c_str(), key); s != ERROR_SUCCESS) {
        return s;
    }
    WCHAR buffer[1024];
    DWORD size = sizeof buffer - sizeof(WCHAR);
    const LSTATUS s =
        RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    buffer[size / sizeof(WCHAR)] = 0;
    text = buffer;
    return s;
}

// Reads the session's ProgID and server key while the others change them, each read in a call
// of its own: every read finds the registration or finds none (a key that goes between opening
// it and reading it is deleted), and never fails otherwise.
ZX_TEST_CHILD(readRegistration) {
    const auto end = std::chrono::steady_clock::now() + kRegisteringTime;
    int failures = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::u16string id;
        LSTATUS s = readText(HKEY_CLASSES_ROOT, u"QueryEngine.QESession.13\\CLSID", id);
        if (s == ERROR_SUCCESS) {
            std::u16string path;
            s = readText(HKEY_CLASSES_ROOT, u"CLSID\\" + id + u"\\InprocServer32", path);
            if (s == ERROR_SUCCESS && path != zx::toUtf16(ZXQE_MODULE_PATH)) {
                s = ERROR_BADKEY;
            }
        }
        if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND && s != ERROR_KEY_DELETED) {
            std::fprintf(stderr, "read failed: %d\n", int(s));
            ++failures;
        }
    }
    return std::min(failures, 99);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole registry as the tree file of the folder holds it now: one read of the file (a
// whole version of it, since a file is replaced by renaming), read back from a copy in
// `snapshot`. Empty when there is no file yet.
Lines machineTreeNow(const std::string& folder, const std::string& snapshot) {
    const std::string bytes = readFile(folder + "/machine64.zxreg");
    if (bytes.empty()) {
        return {};
    }
    const std::string copy = snapshot + "/machine64.zxreg";
    std::ofstream(copy + ".new", std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::rename(copy + ".new", copy);
    ::setenv("ZX_REGISTRY_DIR", snapshot.c_str(), 1);
    Lines lines = zxtest::wholeRegistry();
    ::setenv("ZX_REGISTRY_DIR", folder.c_str(), 1);
    return lines;
}

TEST(RegistryConcurrency, RegistrationsAtOnceAllSucceedAndLeaveOneRegistration) {
    const EngineModule engine;
    ASSERT_TRUE(engine.loaded()) << ZXQE_MODULE_PATH;
    const std::string shared = zxtest::FreshRegistry::folder();

    // One registration, and what unregistration leaves, each on a fresh registry.
    Lines registered;
    Lines unregistered;
    {
        zxtest::TempFolder fresh;
        ::setenv("ZX_REGISTRY_DIR", fresh.path().c_str(), 1);
        ASSERT_EQ(engine.registerServer(), S_OK);
        registered = zxtest::wholeRegistry();
        ULONGLONG writes = 0;
        ASSERT_EQ(ZxRegQueryStore(HKEY_LOCAL_MACHINE, 0, nullptr, nullptr, &writes), ERROR_SUCCESS);
        EXPECT_EQ(writes, 1u) << "a registration writes the registry file once";
        ASSERT_EQ(engine.unregisterServer(), S_OK);
        unregistered = zxtest::wholeRegistry();
        ASSERT_EQ(ZxRegQueryStore(HKEY_LOCAL_MACHINE, 0, nullptr, nullptr, &writes), ERROR_SUCCESS);
        EXPECT_EQ(writes, 2u) << "so does an unregistration";
        ::setenv("ZX_REGISTRY_DIR", shared.c_str(), 1);
    }
    ASSERT_GT(registered.size(), unregistered.size());

    std::vector<zxtest::ChildProcess> children;
    for (int i = 0; i < kRegisteringProcesses; ++i) {
        children.emplace_back("registerInTurns", std::vector<std::string>{std::to_string(i)});
    }
    for (int i = 0; i < 2; ++i) {
        children.emplace_back("readRegistration");
    }
    // Meanwhile every version of the registry file holds one registration or none of it.
    zxtest::TempFolder snapshot;
    int seen[2] = {0, 0};
    const auto end = std::chrono::steady_clock::now() + kRegisteringTime;
    while (std::chrono::steady_clock::now() < end) {
        const Lines now = machineTreeNow(shared, snapshot.path());
        if (now == registered) {
            ++seen[0];
        } else if (now == unregistered) {
            ++seen[1];
        } else if (!now.empty()) {
            ADD_FAILURE() << "a registry half-registered: " << ::testing::PrintToString(now);
            break;
        }
    }
    for (auto& child : children) {
        EXPECT_EQ(child.wait(), 0);
    }
    EXPECT_GT(seen[0] + seen[1], 0);

    ASSERT_EQ(engine.registerServer(), S_OK);
    EXPECT_EQ(zxtest::wholeRegistry(), registered)
        << "after a last registration the registry holds one registration";
}

#endif

} // namespace
