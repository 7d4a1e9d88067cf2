// The process-wide part of the session: the count of live sessions, the start-up that the first
// session runs and the shut-down that the last one runs, both under the session lock, and the
// options the start-up reads for the whole process.
#include "qesession.h"

#include "configkeys.h"
#include "configregistry.h"
#include "configxmlreader.h"
#include "dbdllinstancemap.h"
#include "dbthreadpool.h"
#include "qeassert.h"
#include "qelogging.h"
#include "sessionlock.h"

#include "nqlib/swcharstring.h"

#include <atomic>

namespace {

// Guarded by the session lock.
constinit int32_t SessionUseCount = 0;

// Set by the start-up, read by any thread.
constinit std::atomic<bool> UseLegacyShowSQL{false};
constinit std::atomic<bool> UseDBUSERInsteadOfSSO{false};
constinit std::atomic<bool> TrimTrailingSpace{true};

// The level of the process's start-up and shut-down traces.
constexpr int32_t kStateChangeLevel = 20;

// The two options of the configuration file are on when their elements are present anywhere in
// it (their content is not read). An option once on stays on.
void readConfigurationFile() noexcept {
    try {
        ConfigXmlReader reader;
        if (!reader.load())
            return;
        if (reader.findElement(nullptr, u"UseLegacyShowSQL"))
            UseLegacyShowSQL.store(true, std::memory_order_release);
        if (reader.findElement(nullptr, u"UseDBUSERInsteadOfSSO"))
            UseDBUSERInsteadOfSSO.store(true, std::memory_order_release);
    } catch (...) {
        // A file that cannot be read leaves the options as they are.
    }
}

// "No" in any letter case turns trimming off; any other value leaves it as it is.
void readTrimTrailingSpace() noexcept {
    char16_t value[20] = {};
    if (ReadConfigString(kDatabaseOptionsKey, nullptr, u"TrimTrailingSpace", value, 20) &&
        NQLib500::SWCharString::equalsNoCase(value, u"No"))
        TrimTrailingSpace.store(false, std::memory_order_release);
}

class SessionLockGuard {
public:
    SessionLockGuard() noexcept : lock_(SessionLock) {
        if (lock_)
            EnterCriticalSection(lock_);
    }
    ~SessionLockGuard() {
        if (lock_)
            LeaveCriticalSection(lock_);
    }
    SessionLockGuard(const SessionLockGuard&) = delete;
    SessionLockGuard& operator=(const SessionLockGuard&) = delete;

private:
    CRITICAL_SECTION* lock_;
};

} // namespace

void CQESession::countSessionIn() noexcept {
    SessionLockGuard guard;
    if (++SessionUseCount == 1)
        globalInitialize();
}

void CQESession::countSessionOut() noexcept {
    SessionLockGuard guard;
    QE_ASSERT(SessionUseCount > 0);
    if (SessionUseCount > 0 && --SessionUseCount == 0)
        globalTerminate();
}

int32_t CQESession::getSessionUseCount() noexcept {
    SessionLockGuard guard;
    return SessionUseCount;
}

bool CQESession::getUseLegacyShowSQL() noexcept {
    return UseLegacyShowSQL.load(std::memory_order_acquire);
}

bool CQESession::getUseDBUSERInsteadOfSSO() noexcept {
    return UseDBUSERInsteadOfSSO.load(std::memory_order_acquire);
}

bool CQESession::getTrimTrailingSpace() noexcept {
    return TrimTrailingSpace.load(std::memory_order_acquire);
}

HRESULT CQESession::globalInitialize() noexcept {
    LoadLogger(-1, 0);
    LogRuntimeInfo("QESession", __LINE__, u"Process start-up", kStateChangeLevel);

    // The driver thread pool, without a thread yet. (The mark of a thread that runs a carried
    // request is a thread-local of the driver layer: nothing to allocate for it.)
    const DbResult err = InitDbThreadPool();
    QE_ASSERT(err == DbErr_NoError);
    (void)err;

    readConfigurationFile();
    readTrimTrailingSpace();
    // Nothing in the start-up fails the creation of the session.
    return S_OK;
}

HRESULT CQESession::globalTerminate() noexcept {
    // The host's objects go first.
    releaseDteObjects();

    // The keep-alive driver instances go first, each terminating its driver, while the
    // driver threads that may serve them still run.
    DeleteKeepAliveDbDlls();
    // Then every driver thread is stopped and joined.
    const DbResult err = TermDbThreadPool();
    QE_ASSERT(err == DbErr_NoError);
    (void)err;

    LogRuntimeInfo("QESession", __LINE__, u"Process shut-down", kStateChangeLevel);
    UnloadLogger();
    return S_OK;
}
