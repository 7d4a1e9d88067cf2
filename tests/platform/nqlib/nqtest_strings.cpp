// A module that carries a small string table, as the engine module does, for the resource
// manager's tests.
#include "nqlib/sresstringtable.h"

namespace {

using NQLib500::SResString;

// Sorted by LCID, then id.
constexpr SResString kStrings[] = {
    {1031, 100, u"Hallo"},      {1033, 100, u"Hello"}, {1033, 101, u"World %1"},
    {1033, 200, u"Ünïcödé ✓"},  {1033, 201, u""},      {1034, 103, u"Adiós (tradicional)"},
    {2057, 101, u"World (GB)"}, {3082, 102, u"Hola"},
};

} // namespace

extern "C" __attribute__((visibility("default"))) const SResString* ZxStringTable(size_t* count) {
    *count = sizeof kStrings / sizeof kStrings[0];
    return kStrings;
}
