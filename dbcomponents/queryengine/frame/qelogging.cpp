/*
 * Loads the logger DLL from a folder named in the registry and forwards log calls to its entry
 * points. LoadLogger resolves the functions, runs the DLL's initialiser and then sets g_state to
 * Loaded; the logging calls do nothing in any other state. Loading and unloading are serialised by
 * g_LoggerLock, while logging threads take no lock and rely on the atomic state and pointers.
 * UnloadLogger only changes the state, so a call already under way still has valid code to run.
 */
#include "qelogging.h"

#include "configkeys.h"
#include "criticalsectionguard.h"
#include "qeassert.h"

#include "win/module.h"
#include "win/registry.h"
#include "zxlogger/zxlogger.h"

#include <algorithm>
#include <array>
#include <string_view>

// True only after the DLL's initialiser has asked for assertions; a failed load or an unload turns
// it off.
constinit std::atomic<bool> g_AssertionsEnabled{false};

namespace {

// Guards loading and unloading.
constinit LockableCriticalSection g_LoggerLock;

enum class LoggerState : uint8_t { NotTried, Loaded, Failed };
constinit std::atomic<LoggerState> g_state{LoggerState::NotTried};

// The module last loaded (under g_LoggerLock). It is never freed: see qelogging.h.
constinit HMODULE g_module = nullptr;

// The values index both kEntryPointNames and g_entryPoints, so a new entry must go in at the same
// place in the name list, before EntryPointCount.
enum EntryPoint : size_t {
    Initialize,
    Assert,
    RuntimeInfo,
    RuntimeInfoA,
    RuntimeInfoBinary,
    RuntimeInfoArglist,
    GetLevel,
    SetLevel,
    EntryPointCount
};

constexpr std::array<const char*, EntryPointCount> kEntryPointNames = {
    ZXLOGGER_INITIALIZE,          ZXLOGGER_ASSERT,
    ZXLOGGER_RUNTIME_INFO,        ZXLOGGER_RUNTIME_INFO_A,
    ZXLOGGER_RUNTIME_INFO_BINARY, ZXLOGGER_RUNTIME_INFO_ARGLIST,
    ZXLOGGER_GET_LEVEL,           ZXLOGGER_SET_LEVEL};

// As resolved; any may be null.
constinit std::array<std::atomic<FARPROC>, EntryPointCount> g_entryPoints{};

template <class Fn>
Fn entryPoint(EntryPoint which) {
    return reinterpret_cast<Fn>(g_entryPoints[which].load(std::memory_order_acquire));
}

constexpr std::u16string_view kModuleName = u"zxlogger.dll";
// The most the value may hold: 520 bytes.
constexpr size_t kCommonFilesMaxChars = 260;

// The module's path: the "CommonFiles" string value of the reports key, followed directly by
// the module name. False when the value is missing, not a string, empty, or the path would be
// longer than MAX_PATH - 1 characters.
bool loggerModulePath(std::array<char16_t, MAX_PATH>& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kReportsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    std::array<char16_t, kCommonFilesMaxChars + 1> folder{};
    DWORD type = REG_NONE;
    // One character less than the buffer, so the terminator written below fits even at 520 bytes
    // (index 260). A longer value makes the query fail.
    DWORD size = kCommonFilesMaxChars * sizeof(char16_t);
    const LSTATUS err = RegQueryValueExW(key, kCommonFilesValue, nullptr, &type,
                                         reinterpret_cast<BYTE*>(folder.data()), &size);
    RegCloseKey(key);
    if (err != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return false;
    }
    // The stored data need not carry its own terminator.
    folder[size / sizeof(char16_t)] = u'\0';
    // The view ends at the first null character. The module name adds 12 characters, so with
    // MAX_PATH 260 a folder of 247 fits (259 plus the terminator) and one of 248 is refused. No
    // separator is inserted, so the value must end with its own.
    const std::u16string_view text(folder.data());
    // An empty folder would leave a bare module name to the loader's search.
    if (text.empty() || text.size() + kModuleName.size() >= path.size()) {
        return false;
    }
    auto end = std::copy(text.begin(), text.end(), path.begin());
    end = std::copy(kModuleName.begin(), kModuleName.end(), end);
    *end = u'\0';
    return true;
}

// Called with g_LoggerLock held. Failed also counts as settled, so later calls with a negative
// level do not try the disk again.
void markFailed() {
    g_AssertionsEnabled.store(false, std::memory_order_relaxed);
    g_state.store(LoggerState::Failed, std::memory_order_release);
}

template <class Fn, class... Args>
void forward(EntryPoint which, int32_t level, Args... args) {
    if (!IsLoggingLevelEnabled(level)) {
        return;
    }
    if (const auto fn = entryPoint<Fn>(which)) {
        fn(args...);
    }
}

} // namespace

void LoadLogger(int32_t level, int64_t argument) {
    // A negative level means load only if not yet tried; zero or above always loads and
    // initialises again. After a failure, LoadLogger(-1) returns at once but LoadLogger(2)
    // retries.
    const auto settled = [level] {
        return level < 0 && g_state.load(std::memory_order_acquire) != LoggerState::NotTried;
    };
    if (settled()) {
        return;
    }
    CriticalSectionGuard guard(g_LoggerLock);
    // Checked again because another thread may have finished loading while this one waited for the
    // lock.
    if (settled()) {
        return;
    }
    std::array<char16_t, MAX_PATH> path;
    if (!loggerModulePath(path)) {
        markFailed();
        return;
    }
    // With this flag the DLL's own dependencies are looked for in its folder first, which needs a
    // full path.
    const HMODULE module = LoadLibraryExW(path.data(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        markFailed();
        return;
    }
    std::array<FARPROC, EntryPointCount> resolved;
    for (size_t i = 0; i < EntryPointCount; ++i) {
        resolved[i] = GetProcAddress(module, kEntryPointNames[i]);
    }
    // The resolved functions are still local here, so the pointers of an earlier load remain
    // untouched.
    if (!resolved[Initialize]) {
        markFailed(); // the module stays loaded
        return;
    }
    // Each successful LoadLibraryExW adds a reference, so a repeated load gives the extra one
    // back.
    if (module == g_module) {
        FreeLibrary(module); // loaded again: it holds one reference already
    }
    g_module = module;
    for (size_t i = 0; i < EntryPointCount; ++i) {
        g_entryPoints[i].store(resolved[i], std::memory_order_release);
    }
    uint8_t assertionsEnabled = 0;
    reinterpret_cast<InitializeLoggerFn>(resolved[Initialize])(&assertionsEnabled, level, argument);
    g_AssertionsEnabled.store(assertionsEnabled != 0, std::memory_order_relaxed);
    // Stored last: a thread that reads Loaded with acquire also sees the entry points and the
    // finished initialisation.
    g_state.store(LoggerState::Loaded, std::memory_order_release);
}

void UnloadLogger() {
    if (g_state.load(std::memory_order_acquire) != LoggerState::Loaded) {
        return;
    }
    CriticalSectionGuard guard(g_LoggerLock);
    if (g_state.load(std::memory_order_acquire) != LoggerState::Loaded) {
        return;
    }
    g_AssertionsEnabled.store(false, std::memory_order_relaxed);
    // NotTried rather than Failed, so that even a negative level loads again.
    g_state.store(LoggerState::NotTried, std::memory_order_release);
}

bool IsLoggerLoaded() {
    return g_state.load(std::memory_order_acquire) == LoggerState::Loaded;
}

int32_t GetCappedLoggingLevel() {
    const auto getLevel = entryPoint<GetLoggingLevelFn>(GetLevel);
    // Without the level function the result is 0, so a loaded logger then takes level 0 messages
    // but not level 1. A negative level passes through the cap.
    return getLevel ? std::min(getLevel(), kMaxLoggingLevel) : 0;
}

bool IsLoggingLevelEnabled(int32_t level) {
    if (!IsLoggerLoaded()) {
        return false;
    }
    const int32_t current = GetCappedLoggingLevel();
    // A negative current level turns everything off, even a message with a lower level. At current
    // level 2, levels 1 and 2 pass and 3 does not.
    return current >= 0 && level <= current;
}

void LogRuntimeInfo(const char* sourceFile, int32_t line, const char16_t* message, int32_t level) {
    forward<RuntimeInfoToLogfileFn>(RuntimeInfo, level, sourceFile, line, message, level);
}

void LogRuntimeInfoA(const char* sourceFile, int32_t line, const char* message, int32_t level) {
    forward<RuntimeInfoToLogfileAFn>(RuntimeInfoA, level, sourceFile, line, message, level);
}

void LogRuntimeInfoBinary(const char* sourceFile, int32_t line, const void* data, uint32_t length,
                          int32_t level) {
    forward<RuntimeInfoToLogfileBinaryFn>(RuntimeInfoBinary, level, sourceFile, line, data, length,
                                          level);
}

void LogRuntimeInfoArglist(const char* sourceFile, int32_t line, const char16_t* format,
                           int32_t level, va_list arguments) {
    // Makes the same two checks as forward: the level first, then whether the DLL exports the
    // function.
    if (!IsLoggingLevelEnabled(level)) {
        return;
    }
    if (const auto fn = entryPoint<RuntimeInfoToLogfileArglistFn>(RuntimeInfoArglist)) {
        fn(sourceFile, line, format, level, arguments);
    }
}

void LogRuntimeInfoFormat(const char* sourceFile, int32_t line, const char16_t* format,
                          int32_t level, ...) {
    va_list arguments;
    // The variable arguments begin after level, the last named parameter. The callee may consume
    // the list, so it is used once and then ended.
    va_start(arguments, level);
    LogRuntimeInfoArglist(sourceFile, line, format, level, arguments);
    va_end(arguments);
}

void AssertToLog(const char* sourceFile, int32_t line, const char* expression) {
    // Assertions depend only on the logger being loaded, not on the logging level.
    if (!IsLoggerLoaded()) {
        return;
    }
    if (const auto fn = entryPoint<AssertToLogfileFn>(Assert)) {
        fn(sourceFile, line, expression);
    }
}
