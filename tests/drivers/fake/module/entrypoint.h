// The 78 entry points as numbers, with their exported names and what the thread checks know of
// them.
#ifndef ZXDB_FAKE_ENTRYPOINT_H
#define ZXDB_FAKE_ENTRYPOINT_H

#include "zxdb_shared/zxdb_entrypoints.h"

#include <cstdint>
#include <string_view>

namespace zxfake {

#define ZXFAKE_ENTRY_POINT_ID(number, name, ret, params) name = number,
enum class EntryPoint : uint32_t { ZXDB_ENTRY_POINTS(ZXFAKE_ENTRY_POINT_ID) };
#undef ZXFAKE_ENTRY_POINT_ID

constexpr uint32_t kEntryPointSlots = ZXDB_ENTRY_POINT_COUNT + 1; // indexed by number

const char* entryPointName(EntryPoint entryPoint);
// False for names that are not entry points.
bool findEntryPoint(std::string_view name, EntryPoint& entryPoint);
// Entry points the engine calls on the caller's thread also for a module that is not
// thread-safe: they may run beside the worker's calls, so the thread checks leave them out.
bool runsOnCallerThread(EntryPoint entryPoint);

} // namespace zxfake

#endif
