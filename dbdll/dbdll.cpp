// DbDll: construction, initialisation on demand, the keep-alive instances and destruction.
#include "dbdll.h"

#include "configregistry.h"
#include "dbdllinstancemap.h"
#include "dbdllmodulemap.h"
#include "dberrorinfo.h"
#include "dblockguard.h"
#include "dbmoduleerror.h"
#include "dbthreadpool.h"
#include "drivername.h"
#include "qeassert.h"
#include "qelogging.h"

#include "nqlib/slocale.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <new>

using NQLib500::SWCharString;

namespace {

// The level of the driver layer's log lines.
constexpr int32_t kDriverLogLevel = 20;

constexpr char16_t kNetFramework4Key[] = u"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4";

// The copies of the two paths that the driver initialisation block holds for the call.
class DbInitInfoBlock {
public:
    DbInitInfoBlock() { InitDbInitInfo(&info); }
    // Frees the duplicated paths on every way out of initialize, after the driver call that reads
    // them.
    ~DbInitInfoBlock() { FreeDbInitInfoStrings(&info); }
    DbInitInfoBlock(const DbInitInfoBlock&) = delete;
    DbInitInfoBlock& operator=(const DbInitInfoBlock&) = delete;

    DbInitInfo info;
};

} // namespace

// Only stores the settings and makes the name's key; the driver's module is fetched on first use,
// by initialize.
DbDll::DbDll(const SWCharString& driverFileName, LCID product, LCID preferredView, LCID process,
             const SWCharString& driverSearchPath, const SWCharString& driverTempPath,
             bool driverThread, int32_t location, DbServiceCallback serviceCallback,
             uint32_t poolSize)
    : dllName(driverFileName), dllKey(DriverNameKey(driverFileName.view())),
      searchPath(driverSearchPath), tempPath(driverTempPath), useDriverThread(driverThread),
      productLocale(product), preferredViewLocale(preferredView), processLocale(process),
      recordPoolSize(poolSize), runtimeLocation(location), callback(serviceCallback) {
    InitializeCriticalSection(&initializationLock);
}

// The mark is set after the delegated constructor but before any initialisation. It makes
// initialize stop short of ensureKeepAliveInstance, so a keep-alive instance never creates another
// one.
DbDll::DbDll(const DbDll& model, KeepAliveTag)
    : DbDll(model.dllName, model.productLocale, model.preferredViewLocale, model.processLocale,
            model.searchPath, model.tempPath, model.useDriverThread, model.runtimeLocation,
            model.callback, model.recordPoolSize) {
    keepAlive = true;
}

DbDll::~DbDll() {
    // Undoes initialize in reverse: the driver is terminated, then the per-thread initialisation,
    // and the module goes last because both calls need it. The worker is forgotten only after
    // them, since they may be carried to it.
    if (dllModule) {
        DbErrorInfo* info = nullptr;
        const DbResult err = terminate(&info);
        // A driver without DbTerminate has nothing to terminate.
        QE_ASSERT(err == DbErr_NoError || err == DbErr_NotImplemented);
        ReleaseDbErrorInfo(info);
        uninitPerThread();
        initialized = false;
    }
    // A worker of the instance's own has nothing left to do.
    if (g_DbThreadPool)
        g_DbThreadPool->forgetInstance(*this);
    releaseModule();
    DeleteCriticalSection(&initializationLock);
}

void DbDll::releaseModule() {
    DbLockGuard lock(g_DbDllModuleMapLock);
    // The plain pointer is cleared before the reference that keeps its module alive is given up.
    dllModule = nullptr;
    moduleReference.reset();
}

DbResult DbDll::verifyInitialized(DbErrorInfo** err) {
    return ensureInitialized(err);
}

DbResult DbDll::ensureInitialized(DbErrorInfo** err) {
    // The acquire pairs with the release store below: a caller that sees true also sees the module
    // and threading choice made under the lock, and skips the lock. A caller that waited for the
    // lock finds initialized set and goes on to the module check.
    if (!initializationDone.load(std::memory_order_acquire)) {
        DbLockGuard lock(initializationLock);
        if (!initialized) {
            const DbResult result = initialize(err);
            // Stored after a failed attempt as well. If the first call gives 13, for example, the
            // next one finds no module and gives 700, until resetIfNotLoaded clears both flags.
            initializationDone.store(true, std::memory_order_release);
            return result;
        }
    }
    if (!dllModule)
        return SetModuleNotLoadedError(dllName, getLanguageId(), err);
    return DbErr_NoError;
}

DbResult DbDll::resetIfNotLoaded() {
    DbLockGuard lock(initializationLock);
    // An instance that holds a module is left alone, so a working driver is not initialised twice.
    if (!dllModule) {
        initialized = false;
        initializationDone.store(false, std::memory_order_release);
    }
    return DbErr_NoError;
}

DbResult DbDll::initialize(DbErrorInfo** err) {
    QE_ASSERT(!initialized);
    // Runs under initializationLock. Set before the first step, so that a failure at any later
    // point still counts as the one attempt.
    initialized = true;

    // Checked before the module is fetched, so without the framework key this driver is not loaded
    // at all.
    if (IsDriverNamed(dllName.view(), u"zxdb_netado")) {
        if (!RegistryKeyExists(HKEY_LOCAL_MACHINE, kNetFramework4Key)) {
            LogRuntimeInfo("dbdll", __LINE__,
                           u"As .Net Framework 4.0 or above is not installed, the ADO.NET will not "
                           u"be valide",
                           kDriverLogLevel);
            return DbErr_NotImplemented;
        }
        LogRuntimeInfo("dbdll", __LINE__, u"Net Framework 4.0 or above is installed",
                       kDriverLogLevel);
    }

    DbResult result = GetDriverModule(dllName, searchPath, getLanguageId(), moduleReference, err);
    if (result != DbErr_NoError)
        return result;
    dllModule = moduleReference.get();
    QE_ASSERT(dllModule != NULL);

    // Must come before initPerThread: whether that call is carried to the worker depends on the
    // choice made here.
    decideThreading();
    initPerThread();

    DbInitInfoBlock block;
    block.info.callback = callback;
    block.info.runtimeLocation = uint32_t(runtimeLocation);
    // The block gets copies of its own because its destructor frees them; the instance's strings
    // stay untouched.
    block.info.searchPath = DuplicateWideString(searchPath.c_str());
    block.info.tempPath = DuplicateWideString(tempPath.c_str());
    block.info.threadSafeMode = useDriverThread ? 1 : 0;
    result = initializeDriver(&block.info, err);
    if (result == DbErr_NotImplemented)
        return DbErr_NoError; // no DbInitialize: usable as it is, without a keep-alive instance
    if (result != DbErr_NoError) {
        // The thread's initialisation is undone with the module it was made for.
        uninitPerThread();
        releaseModule();
        return result;
    }
    // Ends the chain after one step: an ordinary instance makes the keep-alive one, which returns
    // here.
    if (keepAlive)
        return DbErr_NoError;
    return ensureKeepAliveInstance();
}

void DbDll::decideThreading() {
    // Without "ThreadSafe Mode" the driver counts as thread-safe whatever it answers.
    const bool answer =
        !useDriverThread || (dllModule->pfnIsThreadSafe && dllModule->pfnIsThreadSafe() != 0);
    // With useDriverThread set, a missing entry point or an answer of 0 gives false, and any other
    // answer true. With it clear, the result is true without asking the driver.
    threadSafe.store(answer, std::memory_order_relaxed);
    // An instance that pools records has a worker in either mode: its calls are carried there.
    if ((!answer || recordPoolSize != 0) && g_DbThreadPool)
        driverThreadId.store(g_DbThreadPool->getThreadId(*this), std::memory_order_relaxed);
}

DbResult DbDll::ensureKeepAliveInstance() {
    // One keep-alive instance serves all instances of the same driver name, so later ones stop
    // here.
    if (HasKeepAliveDbDll(dllName))
        return DbErr_NoError;
    DbDll* instance = nullptr;
    try {
        instance = new DbDll(*this, KeepAliveTag{});
    } catch (const std::bad_alloc&) {
        return DbErr_OutOfMemory;
    }
    // Initialised before it is published, so that nothing destroys it on the way; a failed one
    // is kept as well.
    DbErrorInfo* discarded = nullptr;
    // The outcome is dropped on purpose: the caller's own initialisation has already succeeded,
    // and a failure here must not turn it into an error.
    instance->verifyInitialized(&discarded);
    ReleaseDbErrorInfo(discarded);
    AddKeepAliveDbDll(instance);
    return DbErr_NoError;
}

void DbDll::setLocale(uint32_t index, LCID locale) {
    switch (index) {
    case 0:
        // Takes effect on later driver calls, since getLanguageId derives the tag from this value
        // each time it is called.
        productLocale = locale;
        break;
    case 1:
        preferredViewLocale = locale;
        break;
    case 2:
        processLocale = locale;
        break;
    default:
        break;
    }
}

LCID DbDll::getLocale(uint32_t index) const noexcept {
    switch (index) {
    case 0:
        return productLocale;
    case 1:
        return preferredViewLocale;
    case 2:
        return processLocale;
    default:
        // An unknown index gives 0 rather than an error, matching setLocale, which ignores it.
        return 0;
    }
}

SWCharString DbDll::getLanguageId() const {
    return NQLib500::SLocale::LCIDToLanguageId(productLocale);
}

bool DbDll::isSameDriver(std::u16string_view filePath) const {
    // Both sides are reduced by DriverNameKey, so a full path to ZXDB_NETADO.dll matches an
    // instance made for zxdb_netado.
    return DriverNameKey(filePath) == dllKey;
}
