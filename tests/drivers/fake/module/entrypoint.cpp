/*
 * Maps entry point numbers to their exported names and back, and tells which calls the thread
 * checks leave out. The name table is expanded from the shared entry point list, the same one that
 * gives the enum its values.
 */
#include "entrypoint.h"

#include <algorithm>
#include <array>

namespace zxfake {

namespace {

#define ZXFAKE_ENTRY_POINT_NAME(number, name, ret, params) #name,
// Holds the names in list order. The lookups below need the list to be numbered from 1 without
// gaps.
constexpr std::array<const char*, ZXDB_ENTRY_POINT_COUNT> kNames = {
    ZXDB_ENTRY_POINTS(ZXFAKE_ENTRY_POINT_NAME)};
#undef ZXFAKE_ENTRY_POINT_NAME

constexpr EntryPoint kCallerThread[] = {EntryPoint::IsThreadSafe,
                                        EntryPoint::DbCanMakeThreadSafeConnection,
                                        EntryPoint::DbForceInitialize,
                                        EntryPoint::DbConvertValueToString,
                                        EntryPoint::DbCancelQuery,
                                        EntryPoint::DbGetNativeConnectionPtr,
                                        EntryPoint::DbHandleUIPropertyRequest,
                                        EntryPoint::DbFreePropertyCollection,
                                        EntryPoint::DbFreeBlob,
                                        EntryPoint::DbFreeFieldValue,
                                        EntryPoint::DbFreeErrorInfo,
                                        EntryPoint::DbFreeString};

} // namespace

const char* entryPointName(EntryPoint entryPoint) {
    // Number 1 is at index 0. There is no range check, so the value must be a real entry point.
    return kNames[static_cast<uint32_t>(entryPoint) - 1];
}

// Compares exactly, including case. On failure entryPoint keeps its old value.
bool findEntryPoint(std::string_view name, EntryPoint& entryPoint) {
    for (uint32_t i = 0; i < kNames.size(); ++i) {
        if (name == kNames[i]) {
            entryPoint = static_cast<EntryPoint>(i + 1);
            return true;
        }
    }
    return false;
}

bool runsOnCallerThread(EntryPoint entryPoint) {
    return std::find(std::begin(kCallerThread), std::end(kCallerThread), entryPoint) !=
           std::end(kCallerThread);
}

} // namespace zxfake
