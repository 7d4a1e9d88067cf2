// DbDllModule: the engine's record of one loaded driver library: its handle and its 78 entry
// points resolved by name, the limiter of direct calls into it, and the threads that ran its
// per-thread initialisation. Created and found through the module table (dbdllmodulemap.h); it
// lives while a driver instance holds a reference. The library itself stays loaded for the life
// of the process.
#ifndef ZXQE_DBDLL_DBDLLMODULE_H
#define ZXQE_DBDLL_DBDLLMODULE_H

#include "dbrefcount.h"

#include "nqlib/swcharstring.h"
#include "win/criticalsection.h"
#include "zxdb_shared/zxdb_driver.h"

#include <atomic>
#include <cstdint>
#include <map>

class DbDllModule : public DbRefCount {
public:
    // At most this many direct calls are inside one module at a time.
    static constexpr int32_t kMaxDirectCalls = 20;
    // How long a caller waiting for a free place sleeps between two looks, in milliseconds.
    static constexpr uint32_t kCallPollMilliseconds = 10;

    explicit DbDllModule(const NQLib500::SWCharString& driverFileName);
    // Removes the module's entry from the module table.
    ~DbDllModule() override;

    // Loads the library from the search path and resolves its entry points: 0, or 700 with the
    // "could not be loaded" message in the language of the tag.
    DbResult load(const NQLib500::SWCharString& searchPath,
                  const NQLib500::SWCharString& languageId, DbErrorInfo** err);

    // The call limiter: enterCall waits until fewer than kMaxDirectCalls are inside. One waiter
    // polls; later ones queue behind it. A call that finds a free place takes it without a lock,
    // as every record read does.
    void enterCall();
    void leaveCall();
    // The number of direct calls inside now.
    int32_t getActiveCallCount();

    // The module's per-thread initialisation, counted per thread: InitPerThread runs for the
    // thread's first count, UninitPerThread when its last one goes. 0, or 11 without a library
    // or for a thread without a count.
    DbResult initPerThread();
    DbResult uninitPerThread();

    const NQLib500::SWCharString& getDllName() const noexcept { return dllName; }
    // The name's key in the module table.
    const NQLib500::SWCharString& getDllKey() const noexcept { return dllKey; }
    HMODULE getModuleHandle() const noexcept { return hModule; }

    // The entry points, null where the library exports none.
#define ZXQE_DBDLL_ENTRY_POINT_FIELD(number, name, ret, params) Pfn##name pfn##name = nullptr;
    ZXDB_ENTRY_POINTS(ZXQE_DBDLL_ENTRY_POINT_FIELD)
#undef ZXQE_DBDLL_ENTRY_POINT_FIELD

private:
    void resolveEntryPoints();

    // Takes a place when one is free.
    bool tryEnterCall() noexcept;

    std::atomic<int32_t> activeCallCount{0};
    CRITICAL_SECTION callWaitLock;
    NQLib500::SWCharString dllName;
    NQLib500::SWCharString dllKey;
    HMODULE hModule = nullptr;
    CRITICAL_SECTION perThreadLock;
    std::map<uint32_t, int32_t> threadInitCountMap;
};

#endif
