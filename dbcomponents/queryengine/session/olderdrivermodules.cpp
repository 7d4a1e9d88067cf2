/*
 * Answers from one table which module replaces an older driver module and whether a driver-name
 * key belongs to an older one, so a new row serves both lookups.
 */
#include "olderdrivermodules.h"

#include "drivername.h"

#include <algorithm>
#include <iterator>

using NQLib500::SWCharString;

namespace {

struct OlderModule {
    std::u16string_view name;
    std::u16string_view successor;
};

constexpr OlderModule kOlderModules[] = {
    {u"zxdb_dbtwo.dll", u"zxdb_dbtwocli.dll"},
    {u"zxdb_hrqlegacy.dll", u"zxdb_hrquery.dll"},
};

} // namespace

void RenameOlderDriverModule(const SWCharString& name, SWCharString& replacement) {
    // Clearing first makes a name without a row give an empty result; replacement must not be the
    // same object as name, which is read afterwards.
    replacement.clear();
    const auto found =
        std::find_if(std::begin(kOlderModules), std::end(kOlderModules),
                     [&](const OlderModule& older) { return older.name == name.view(); });
    if (found != std::end(kOlderModules))
        replacement.assign(found->successor);
}

bool IsOlderDriverModule(std::u16string_view key) {
    return std::any_of(std::begin(kOlderModules), std::end(kOlderModules),
                       [&](const OlderModule& older) { return DriverNameKey(older.name) == key; });
}
